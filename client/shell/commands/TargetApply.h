#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/controls/UnitApply.h"

class CLeftView;

// One multi-unit apply: the edited unit, the targets in the order they are
// written, the writes, and what the writes read that must outlive them (the
// dialog their values come from; let go on the worker's thread, so it frees
// itself on the GUI thread).
struct SApply {
    CUnitId source;
    std::vector<CUnitId> targets;
    std::vector<SGroupWrite> writes;
    std::shared_ptr<void> keep;
};

// Writes to the targets unit by unit on a worker, while a progress window
// window-modal over the view's window counts the units: Cancel stops before
// the next unit, and so does a close request to the window, which closes
// once the apply is over. Returns at once; `then(lines)` runs on the GUI
// thread with the result lines once the writes are over, while the view
// stands. When the view goes first, the apply stops before the next unit
// and its lines go to the message log. False when nothing started.
bool ApplyToTargets(CLeftView& view, SApply apply, std::function<void(std::vector<std::string>)> then);
