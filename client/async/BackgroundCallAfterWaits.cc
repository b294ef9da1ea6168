#include "client/async/BackgroundCall.h"

// Reports that come while a window is held, kept by the owner until none is.

namespace fwwait {

void AfterWaits(std::function<void()> report)
{
    CWorkOwner::Current()->AfterWaits(std::move(report));
}

bool Waiting()
{
    return !CWorkOwner::Current()->Holds().empty();
}

} // namespace fwwait
