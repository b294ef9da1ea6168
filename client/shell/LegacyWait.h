#pragma once

// The blocking forms the windows used before every wait became a
// continuation; they go once no caller is left.

#include <QString>

#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "client/shell/BackgroundCall.h"

struct CWaitCancelled {
    QString what;
};

namespace fwlegacy {

void ServeEventsRefusingInput();
int Depth();

namespace detail {
// Shared by a wait and its worker; the worker holds it for as long as it
// runs, so a cancelled wait leaves nothing of the caller's in its reach.
struct CShared {
    ~CShared();
    std::mutex lock;
    std::condition_variable ended;
    void* loop = nullptr; // the waiting side's QEventLoop; null once it left
    bool done = false;
    bool taken = false; // the waiting side took `failure`
    std::exception_ptr failure;
    // Set at a cancel of a write: what to say when the worker ends.
    QString lateWrite;
    // Describes a value of the write's own as a failure ("" when done).
    std::function<std::string()> describeResult;
};

enum class EEnd { kDone, kCancelled, kLeft };

// Runs `body` on a detached thread that holds `shared`.
void Start(const std::shared_ptr<CShared>& shared, std::function<void()> body);
// Serves events until the worker of `shared` is done or the operator
// cancels. kLeft: the loop was ended by something else (the application
// quitting), which leaves the worker to itself as a cancel does.
EEnd Wait(const std::shared_ptr<CShared>& shared, const QString& what, bool cancellable);
// After a cancel: serves events (input allowed) until the worker is done;
// blocks without events once the application quits, where a loop would
// return at once and spin.
void WaitUntilDone(const std::shared_ptr<CShared>& shared);
// A write's wait was cancelled: says the write goes on, and has its
// outcome said when it ends (at once if it just did).
void LeaveWrite(const std::shared_ptr<CShared>& shared, const QString& what);
// Rethrows what the worker threw, if anything.
void RethrowFailure(CShared& shared);
// The text of a failure: a CCorbaException*'s or std::exception's.
std::string FailureText(const std::exception_ptr& failure);

// Where a worker leaves what `work` returned (true for a void `work`).
template <class R>
using Value = std::conditional_t<std::is_void_v<R>, bool, R>;
template <class R>
using Slot = std::optional<Value<R>>;

template <class R, class F>
void RunInto(Slot<R>& slot, F& work)
{
    if constexpr (std::is_void_v<R>) {
        work();
        slot.emplace(true);
    } else {
        slot.emplace(work());
    }
}

} // namespace detail
} // namespace fwlegacy

// A read of the server or a unit: `work` runs on a thread of its own while
// the windows paint and refuse input; after a moment the operator sees
// `what` ("Reading unit 02005EA10002…") with Cancel. Returns what `work`
// returned or throws what it threw (a CCorbaException* included); throws
// CWaitCancelled on Cancel, which returns at once and logs
// "<what>: cancelled.": `work` runs on, and its result is dropped. `work` is
// moved to its thread and must capture by value what it uses, bar a
// document's model (see fwwait::KeepUntilWorkersEnd): a cancelled wait
// returns before it ends.
template <class F>
auto RunOffGuiThread(const QString& what, F&& work) -> decltype(work())
{
    using R = decltype(work());
    auto shared = std::make_shared<fwlegacy::detail::CShared>();
    auto slot = std::make_shared<fwlegacy::detail::Slot<R>>();
    fwlegacy::detail::Start(shared,
                          [slot, work = std::forward<F>(work)]() mutable { fwlegacy::detail::RunInto<R>(*slot, work); });
    if (fwlegacy::detail::Wait(shared, what, true) != fwlegacy::detail::EEnd::kDone) {
        fwwait::Report(fwwait::CancelledLine(what), fwwait::ELine::kReadCancelled);
        throw CWaitCancelled{what};
    }
    fwlegacy::detail::RethrowFailure(*shared);
    if constexpr (!std::is_void_v<R>) {
        return std::move(**slot);
    }
}

// A write to the server or a unit, as RunOffGuiThread but for what Cancel
// says: it returns at once (CWaitCancelled) while the write goes on, the log
// says so, and the write's outcome is logged when it ends. A write that
// reports a failure in its result rather than by throwing names it through
// `failureOf` (the failure's text, "" when the write was done).
template <class F>
auto RunWriteOffGuiThread(const QString& what, F&& work,
                          std::function<std::string(const fwlegacy::detail::Value<decltype(work())>&)> failureOf = {})
    -> decltype(work())
{
    using R = decltype(work());
    auto shared = std::make_shared<fwlegacy::detail::CShared>();
    auto slot = std::make_shared<fwlegacy::detail::Slot<R>>();
    if constexpr (!std::is_void_v<R>) {
        if (failureOf) {
            // Read on the worker's thread once the slot holds the result.
            shared->describeResult = [slot, failureOf] { return *slot ? failureOf(**slot) : std::string(); };
        }
    }
    fwlegacy::detail::Start(shared,
                          [slot, work = std::forward<F>(work)]() mutable { fwlegacy::detail::RunInto<R>(*slot, work); });
    if (fwlegacy::detail::Wait(shared, what, true) != fwlegacy::detail::EEnd::kDone) {
        fwlegacy::detail::LeaveWrite(shared, what);
        throw CWaitCancelled{what};
    }
    fwlegacy::detail::RethrowFailure(*shared);
    if constexpr (!std::is_void_v<R>) {
        return std::move(**slot);
    }
}

// A long step on the window's own data (a sort of 100,000 keys): it runs
// on a thread of its own under the same rule, with no Cancel, so `body` may
// use the caller's locals. Rethrows what `body` threw.
void RunLocalStepOffGuiThread(const QString& what, const std::function<void()>& body);

// For work that fills the caller's own objects (a dialog's copies): Cancel
// ends the notice and the refusal of input at once, and the caller's frame
// waits on, the windows usable, until the work is over; then
// CWaitCancelled, whatever the work returned. `onCancel`, when given, runs
// at the cancel, before that rest of the wait: the caller shuts off what
// would reach the objects the work still fills.
template <class F>
auto RunFillingOffGuiThread(const QString& what, F&& work, const std::function<void()>& onCancel = {})
    -> decltype(work())
{
    using R = decltype(work());
    auto shared = std::make_shared<fwlegacy::detail::CShared>();
    fwlegacy::detail::Slot<R> result;
    fwlegacy::detail::Start(shared, [&] { fwlegacy::detail::RunInto<R>(result, work); });
    if (fwlegacy::detail::Wait(shared, what, true) != fwlegacy::detail::EEnd::kDone) {
        fwwait::Report(fwwait::CancelledLine(what), fwwait::ELine::kReadCancelled);
        if (onCancel) {
            onCancel();
        }
        fwlegacy::detail::WaitUntilDone(shared);
        throw CWaitCancelled{what};
    }
    fwlegacy::detail::RethrowFailure(*shared);
    if constexpr (!std::is_void_v<R>) {
        return std::move(*result);
    }
}
