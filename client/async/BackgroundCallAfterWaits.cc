#include "client/async/BackgroundCall.h"

#include <vector>

#include "client/async/BackgroundCallDetail.h"
#include "client/async/WindowHold.h"

// Reports that come while a window is held, kept until none is.

namespace fwwait {
namespace {

// Used on the GUI thread only.
std::vector<std::function<void()>> g_afterWaits;

} // namespace

using detail::Queue;

void AfterWaits(std::function<void()> report)
{
    // Queued even when no window is held: it opens from the event loop, not
    // inside its caller, unless a wait has begun by then.
    Queue([report = std::move(report)]() mutable {
        if (Waiting()) {
            g_afterWaits.push_back(std::move(report));
        } else {
            report();
        }
    });
}

bool Waiting()
{
    return CWindowHold::Count() > 0;
}

namespace detail {

void HoldEnded()
{
    if (Waiting() || g_afterWaits.empty()) {
        return;
    }
    std::vector<std::function<void()>> due;
    due.swap(g_afterWaits);
    for (auto& report : due) {
        AfterWaits(std::move(report));
    }
}

} // namespace detail
} // namespace fwwait
