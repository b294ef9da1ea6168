#pragma once

#include <QString>

#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

// The operator cancelled a wait: what the wait was for must not go on (a
// read) or goes on without the caller (a write). Thrown by the waits below
// once the cancel was reported; callers let it end what they were doing.
struct CWaitCancelled {
    QString what;
};

// Every wait of a window on the server or a unit goes through here: the
// windows keep painting; input to the windows that were open when the wait
// began is refused (dropped, never replayed after the wait, when the tree
// may show something else under the pointer); a window that opens during
// the wait (its notice, a message box) takes input. After kNoticeDelayMs a
// window-modal notice says what is waited on, with Cancel where the wait
// may be given up.
//
// The forms differ in what a Cancel means:
//   RunOffGuiThread        a read: Cancel returns at once, the result is dropped.
//   RunWriteOffGuiThread   a write: Cancel returns at once, the write goes on
//                          and its outcome is logged when it ends.
//   RunLocalStepOffGuiThread  a step on the window's own data: no Cancel.
//   RunFillingOffGuiThread    work that fills the caller's objects: Cancel
//                          gives the windows back, the caller's frame waits on.
//   StartOffGuiThread (BackgroundRead.h)  a read nothing waits for: it
//                          returns at once and its result comes back queued.
namespace fwwait {

constexpr int kNoticeDelayMs = 500;

// Where the waits' lines go (the message log); set once by the application,
// called on the GUI thread. Null: the lines go nowhere.
void SetCancelReporter(std::function<void(const QString& line)> reporter);
// Hands `line` to the reporter on the GUI thread: at once there, queued
// from a worker. A reporter that opens a window opens it through AfterWaits.
void Report(const QString& line);

// Runs `report` on the GUI thread once no wait is running: a report queued
// during a wait (an error box, a "Cancelled" log) opens after it, instead
// of inside the wait's loop, which could not end before the report closed.
void AfterWaits(std::function<void()> report);
// Whether a wait runs on the GUI thread now.
bool Waiting();

// Serves the events pending now with input to the windows open now dropped:
// a step of the GUI thread's own long work (filling the tree), which shows
// no notice and has nothing to cancel. It counts as a wait (Waiting,
// AfterWaits).
void ServeEventsRefusingInput();

// What a wait on one unit says: UnitText("Reading", mac) is
// "Reading unit 02005EA10002…".
QString UnitText(const char* doing, const std::string& mac);
// The line a cancelled read leaves: "Reading unit M: cancelled."
QString CancelledLine(const QString& what);
// The lines a cancelled write leaves: at the cancel
// "Writing to unit M: cancel asked; the write goes on, its outcome will be
// logged.", at its end "Writing to unit M: done." or
// "Writing to unit M: failed: <reason>.".
QString WriteGoesOnLine(const QString& what);
QString WriteOutcomeLine(const QString& what, const std::string& failure);
// Whether a line of the reporter is a write's outcome (else a cancel).
bool IsWriteOutcomeLine(const QString& line);

// Background work no window waits for (a loop over units with its own
// progress and Cancel in the status bar): counted with the waits' workers,
// so that what it uses outlives it (see KeepUntilWorkersEnd).
void RunDetached(std::function<void()> body);

// Workers of cancelled waits run on until their call returns (no client
// call time-out bounds that). What they use must outlive them: `keep` is
// held until no worker runs any more, then let go on the last one's
// thread. A closing document hands its model here and returns at once.
void KeepUntilWorkersEnd(std::shared_ptr<void> keep);
// Workers of waits running now, cancelled ones included.
int RunningWorkers();
// Waits up to `bound` for every worker to end; true when none runs. For the
// application's exit, before the ORB goes, and for tests; never while
// windows are in use.
bool WaitForAbandonedCalls(std::chrono::milliseconds bound = std::chrono::minutes(1));

// The pieces of the forms below.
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
} // namespace fwwait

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
    auto shared = std::make_shared<fwwait::detail::CShared>();
    auto slot = std::make_shared<fwwait::detail::Slot<R>>();
    fwwait::detail::Start(shared,
                          [slot, work = std::forward<F>(work)]() mutable { fwwait::detail::RunInto<R>(*slot, work); });
    if (fwwait::detail::Wait(shared, what, true) != fwwait::detail::EEnd::kDone) {
        fwwait::Report(fwwait::CancelledLine(what));
        throw CWaitCancelled{what};
    }
    fwwait::detail::RethrowFailure(*shared);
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
                          std::function<std::string(const fwwait::detail::Value<decltype(work())>&)> failureOf = {})
    -> decltype(work())
{
    using R = decltype(work());
    auto shared = std::make_shared<fwwait::detail::CShared>();
    auto slot = std::make_shared<fwwait::detail::Slot<R>>();
    if constexpr (!std::is_void_v<R>) {
        if (failureOf) {
            // Read on the worker's thread once the slot holds the result.
            shared->describeResult = [slot, failureOf] { return *slot ? failureOf(**slot) : std::string(); };
        }
    }
    fwwait::detail::Start(shared,
                          [slot, work = std::forward<F>(work)]() mutable { fwwait::detail::RunInto<R>(*slot, work); });
    if (fwwait::detail::Wait(shared, what, true) != fwwait::detail::EEnd::kDone) {
        fwwait::detail::LeaveWrite(shared, what);
        throw CWaitCancelled{what};
    }
    fwwait::detail::RethrowFailure(*shared);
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
    auto shared = std::make_shared<fwwait::detail::CShared>();
    fwwait::detail::Slot<R> result;
    fwwait::detail::Start(shared, [&] { fwwait::detail::RunInto<R>(result, work); });
    if (fwwait::detail::Wait(shared, what, true) != fwwait::detail::EEnd::kDone) {
        fwwait::Report(fwwait::CancelledLine(what));
        if (onCancel) {
            onCancel();
        }
        fwwait::detail::WaitUntilDone(shared);
        throw CWaitCancelled{what};
    }
    fwwait::detail::RethrowFailure(*shared);
    if constexpr (!std::is_void_v<R>) {
        return std::move(*result);
    }
}
