#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <chrono>
#include <condition_variable>
#include <exception>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "client/async/WorkOwner.h"

class CCorbaException;

// Every call to the server or a unit leaves the GUI thread: a command's
// handler starts the work and returns, and what follows the work runs as a
// continuation from the event loop, only while the object it touches (its
// context) is still there and the work's owner (the one handed to the wait,
// the application's) has not closed. No wait serves events on the stack of the
// handler that asked for it. The work itself runs on the owner's
// synchronizer and may take the worker's CStopToken, which it asks between
// its calls: stop is asked once its wait was cancelled or its context went
// (a write's only at the exit).
//
// The forms differ in what holds the window and what Cancel means:
//   fwwait::Read    a read: the window is held; Cancel drops the result.
//   fwwait::Write   a write: the window is held; Cancel gives the window back,
//                   the write goes on and its outcome is logged when it ends.
//                   A second write to the same unit is refused meanwhile.
//   fwwait::Step    work on the window's own data: held, no Cancel.
//   fwwait::Background  nothing held, nothing shown (a page's read, which
//                   draws its own state): the result comes back queued.
namespace fwwait {

constexpr int kNoticeDelayMs = 500;

// What a wait says: UnitText("Reading", mac) is "Reading unit 02005EA10002…".
QString UnitText(const char* doing, const std::string& mac);
QString CancelledLine(const QString& what);
QString WriteGoesOnLine(const QString& what);
QString WriteOutcomeLine(const QString& what, const std::string& failure);

// The text of what work threw: a CCorbaException*'s or std::exception's.
std::string FailureText(const std::exception_ptr& failure);

// The line that refuses a second write: "A write to unit M is still under
// way; try again once its outcome is logged."
QString WriteUnderWayText(const std::string& unit);

// What work threw, handed to a continuation's failure handler. A
// CCorbaException* stays the failure's until taken.
class CFailure {
public:
    explicit CFailure(std::exception_ptr error) : m_error(std::move(error)) {}
    ~CFailure();
    CFailure(const CFailure&) = delete;
    CFailure& operator=(const CFailure&) = delete;
    std::string Text() const { return FailureText(m_error); }
    // Hands the CCorbaException* over (null when it is something else).
    CCorbaException* TakeCorbaException();

private:
    std::exception_ptr m_error;
    bool m_taken = false;
};
using FailureHandler = std::function<void(CFailure&)>;

// Every wait is started on the owner handed to its caller (the
// application's), whose synchronizer runs its worker: what a wait counts,
// says and hands on is that owner's.
//
// Where a wait starts from: the object its continuation touches (dropped
// with it), the window held meanwhile (null: none) and what it says.
struct SWait {
    QObject* context = nullptr;
    QWidget* window = nullptr;
    QString what;
    // Handles what the work threw; null: the sink of the wait's window (its
    // `window`, else that of its context), dropped when that window went.
    FailureHandler onFailure;
    // Runs from the event loop once the wait was cancelled (Cancel, Escape,
    // a close request), while `context` is there: what follows a wait that
    // ends without its result. Counted in the owner's Pending() until it
    // ran or was dropped.
    std::function<void()> onCancel = nullptr;
};

namespace detail {

enum class EKind { kRead, kWrite, kStep, kBackground };

// Shared by a wait and its worker; the worker holds it for as long as it
// runs, so a wait dropped early leaves nothing of its caller in its reach.
struct CShared {
    ~CShared();
    // The worker's token.
    CStopToken stop;
    // A write the operator started in a window: the exit waits for it.
    bool waitAtExit = false;
    std::mutex lock;
    bool done = false;
    std::exception_ptr failure;
    bool failureTaken = false;
    // Set when a write's wait ended before the write: what to say at its end.
    QString lateWrite;
    // Describes a value of the write's own as a failure ("" when done).
    std::function<std::string()> describeResult;
    // The unit a write goes to ("" for other work).
    std::string writeUnit;
};

// Calls `work` with the worker's token where it takes one.
template <class F>
decltype(auto) Call(F& work, const CStopToken& stop)
{
    if constexpr (std::is_invocable_v<F&, const CStopToken&>) {
        return work(stop);
    } else {
        return work();
    }
}
template <class F>
using ResultOf = decltype(Call(std::declval<std::decay_t<F>&>(), std::declval<const CStopToken&>()));

// Where a worker leaves what `work` returned (true for a void `work`).
template <class R>
using Value = std::conditional_t<std::is_void_v<R>, bool, R>;
template <class R>
using Slot = std::optional<Value<R>>;

template <class R, class F>
void RunInto(Slot<R>& slot, F& work, const CStopToken& stop)
{
    if constexpr (std::is_void_v<R>) {
        Call(work, stop);
        slot.emplace(true);
    } else {
        slot.emplace(Call(work, stop));
    }
}

// The GUI side of one wait: holds the window, answers Cancel, runs the
// continuation when the worker is done. A child of the context, so that it
// goes with it.
class COperation;

// Begins a wait: null when it cannot start (the context is gone, or a write
// to the same unit runs). `finish` runs the continuation on success.
COperation* Begin(CWorkOwner& owner, EKind kind, SWait wait, const std::shared_ptr<CShared>& shared,
                  std::function<void()> finish);
// Runs `body` on a worker of the owner's that holds `shared`, then hands the
// end to `operation` on the GUI thread (or logs a write's late outcome).
void Start(CWorkOwner& owner, const std::shared_ptr<CShared>& shared, COperation* operation,
           std::function<void(const CStopToken&)> body);

template <class R, class Then>
std::function<void()> Continuation(std::shared_ptr<Slot<R>> slot, Then&& then)
{
    return [slot, then = std::forward<Then>(then)]() mutable {
        if constexpr (std::is_void_v<R>) {
            then();
        } else {
            then(std::move(**slot));
        }
    };
}

template <class F, class Then>
bool Run(CWorkOwner& owner, EKind kind, SWait wait, F&& work, Then&& then, const std::shared_ptr<CShared>& shared,
         std::shared_ptr<Slot<ResultOf<F>>> slot)
{
    using R = ResultOf<F>;
    COperation* operation =
        Begin(owner, kind, std::move(wait), shared, Continuation<R>(slot, std::forward<Then>(then)));
    if (operation == nullptr) {
        return false;
    }
    Start(owner, shared, operation,
          [slot, work = std::forward<F>(work)](const CStopToken& stop) mutable { RunInto<R>(*slot, work, stop); });
    return true;
}

} // namespace detail

// A read of the server or a unit. `work` (taking nothing, or the worker's
// const CStopToken&) runs on a worker and must capture by value what it
// uses (bar a document's model, see CSynchronizer::KeepUntilWorkersEnd);
// `then(result)` runs on the GUI thread once it returned, while
// `wait.context` is there. The window is held meanwhile;
// Cancel logs "<what>: cancelled." and drops the result. False when the
// wait could not start (its context is gone).
template <class F, class Then>
bool Read(CWorkOwner& owner, SWait wait, F&& work, Then&& then)
{
    using R = detail::ResultOf<F>;
    return detail::Run(owner, detail::EKind::kRead, std::move(wait), std::forward<F>(work), std::forward<Then>(then),
                       std::make_shared<detail::CShared>(), std::make_shared<detail::Slot<R>>());
}

// A write to the server or to `unit`, as Read but for what Cancel says: the
// window is given back, the write goes on and its outcome is logged when it
// ends (`failureOf` names a failure the write reports in its result rather
// than by throwing, "" when it was done). False, with nothing started, when
// a write to `unit` still runs (see CWorkOwner::WriteUnderWay) or the
// context is gone.
template <class F, class Then>
bool Write(CWorkOwner& owner, SWait wait, const std::string& unit, F&& work,
           std::function<std::string(const detail::Value<detail::ResultOf<F>>&)> failureOf, Then&& then)
{
    using R = detail::ResultOf<F>;
    auto shared = std::make_shared<detail::CShared>();
    auto slot = std::make_shared<detail::Slot<R>>();
    shared->writeUnit = unit;
    if (failureOf) {
        // Read on the worker's thread once the slot holds the result.
        shared->describeResult = [slot, failureOf] { return *slot ? failureOf(**slot) : std::string(); };
    }
    return detail::Run(owner, detail::EKind::kWrite, std::move(wait), std::forward<F>(work), std::forward<Then>(then),
                       shared, slot);
}

// Work on the window's own data that is too long for the GUI thread (a
// sort of 100,000 keys): held, no Cancel.
template <class F, class Then>
bool Step(CWorkOwner& owner, SWait wait, F&& work, Then&& then)
{
    using R = detail::ResultOf<F>;
    return detail::Run(owner, detail::EKind::kStep, std::move(wait), std::forward<F>(work), std::forward<Then>(then),
                       std::make_shared<detail::CShared>(), std::make_shared<detail::Slot<R>>());
}

// Work nothing waits for: no window held, no notice. `then(result)` runs
// while `wait.context` is there; whoever keeps the result decides whether it
// is still wanted (its own ticket).
template <class F, class Then>
bool Background(CWorkOwner& owner, SWait wait, F&& work, Then&& then)
{
    using R = detail::ResultOf<F>;
    wait.window = nullptr;
    return detail::Run(owner, detail::EKind::kBackground, std::move(wait), std::forward<F>(work),
                       std::forward<Then>(then), std::make_shared<detail::CShared>(),
                       std::make_shared<detail::Slot<R>>());
}

} // namespace fwwait
