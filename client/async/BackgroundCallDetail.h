#pragma once

// What the pieces of the wait rule share: the hand-off of a wait's failure
// (in BackgroundCallLines.cc).

#include "client/async/BackgroundCall.h"

#include <functional>

namespace fwwait::detail {

// Hands what a wait's work threw to the wait's own handler, else to the sink
// of `window` (the owner's): the catch-all's when the wait named none, nobody's when the
// one it named went.
void HandleFailure(CWorkOwner& owner, CFailure& failure, const FailureHandler& own, bool namedWindow, QWidget* window);

} // namespace fwwait::detail
