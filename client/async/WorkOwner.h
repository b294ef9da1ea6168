#pragma once

#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "client/async/Synchronizer.h"

class QObject;
class QWidget;

namespace fwwait {

class CFailure;
class CWindowHold;
class CWorkOwner;

// What a line of the waits says, for where the window shows it.
enum class ELine {
    kReadCancelled, // "Reading unit M: cancelled."
    kWriteGoesOn,   // "...: cancel asked; the write goes on, its outcome will be logged."
    kWriteOutcome,  // "...: done." or "...: failed: <reason>."
};

// A window that shows the waits' lines (the main window's status bar and
// write log). It takes them while it exists: from its construction until
// LeaveLines() or its destruction, whichever comes first.
class ILineSink {
public:
    explicit ILineSink(CWorkOwner& owner);
    virtual ~ILineSink();
    ILineSink(const ILineSink&) = delete;
    ILineSink& operator=(const ILineSink&) = delete;
    // Called on the GUI thread.
    virtual void SayLine(const QString& line, ELine kind) = 0;
    // The window whose waits' lines it shows; null: any window's.
    virtual QWidget* LineWindow() const { return nullptr; }

protected:
    // A window calls this first in its destructor, before its children
    // (the status bar, the views whose work ends now) go.
    void LeaveLines();

private:
    // The owner it registered with.
    std::shared_ptr<CWorkOwner> m_owner;
    bool m_left = false;
};

// A sink from a function, for tests and windows without a status bar.
class CLineFunction : public ILineSink {
public:
    CLineFunction(CWorkOwner& owner, std::function<void(const QString&, ELine)> say)
        : ILineSink(owner), m_say(std::move(say))
    {
    }
    ~CLineFunction() override { LeaveLines(); }
    void SayLine(const QString& line, ELine kind) override { m_say(line, kind); }

private:
    std::function<void(const QString&, ELine)> m_say;
};

// A window that handles what its waits' work threw (the lost session's
// offer, an error box): the failures of waits that name it, a window inside
// it or one opened over it. One that names no window takes the failures of
// waits that name none, and of windows no other sink takes. Registered from
// its construction until LeaveFailures() or its destruction.
class IFailureSink {
public:
    explicit IFailureSink(CWorkOwner& owner);
    virtual ~IFailureSink();
    IFailureSink(const IFailureSink&) = delete;
    IFailureSink& operator=(const IFailureSink&) = delete;
    // Called on the GUI thread; `window` is the wait's (null: none).
    virtual void TakeFailure(CFailure& failure, QWidget* window) = 0;
    // The window whose waits' failures it takes; null: the catch-all.
    virtual QWidget* FailureWindow() const = 0;

protected:
    void LeaveFailures();

private:
    std::shared_ptr<CWorkOwner> m_owner;
    bool m_left = false;
};

// A sink from a function: a window's member, or the application's catch-all.
class CFailureFunction : public IFailureSink {
public:
    CFailureFunction(CWorkOwner& owner, QWidget* window, std::function<void(CFailure&, QWidget*)> take)
        : IFailureSink(owner), m_window(window), m_take(std::move(take))
    {
    }
    ~CFailureFunction() override { LeaveFailures(); }
    void TakeFailure(CFailure& failure, QWidget* window) override { m_take(failure, window); }
    QWidget* FailureWindow() const override { return m_window; }

private:
    QWidget* m_window;
    std::function<void(CFailure&, QWidget*)> m_take;
};

// What faces the windows of the client's background work: the waits whose
// continuation is due, the units a write runs to, the window holds and the
// reports kept until none is, and the windows that take the waits' lines
// and failures. Its workers run on the synchronizer it was made with.
// Workers and waits hold it, so a late one never reaches a freed owner.
//
// The application makes the synchronizer and the owner and ends them in
// this order:
//   1. Close(): no continuation runs from then on, no line is said, and the
//      synchronizer asks every worker to stop (and one started later, by a
//      window as it goes);
//   2. the windows go (what they hold of the work ends with nothing said);
//   3. the synchronizer's WaitAtExit(bound): a write the operator started
//      gets what is left of the bound; the rest is abandoned.
// Whoever runs work in the tools' and the tests' processes makes its own
// and hands it on the same way.
class CWorkOwner : public std::enable_shared_from_this<CWorkOwner> {
public:
    // A new owner whose workers run on `synchronizer`.
    static std::shared_ptr<CWorkOwner> Make(std::shared_ptr<CSynchronizer> synchronizer);

    CWorkOwner(const CWorkOwner&) = delete;
    CWorkOwner& operator=(const CWorkOwner&) = delete;

    // The synchronizer its workers run on.
    CSynchronizer& Workers() const { return *m_workers; }

    // Exit, step 1 (GUI thread): closes the synchronizer too.
    void Close();
    bool Closing() const { return m_closing.load(); }

    // Waits whose continuation has neither run nor been dropped (GUI thread).
    int Pending() const { return m_pending; }
    void AddPending() { ++m_pending; }
    void DropPending() { --m_pending; }

    // A write to `unit` begins: false when one runs already.
    bool BeginWrite(const std::string& unit);
    void EndWrite(const std::string& unit);
    bool WriteUnderWay(const std::string& unit) const;

    // Says `line` on the window of `context` (that window's own sink, else
    // the last sink that takes any window's), on the GUI thread: at once
    // there, queued from a worker; nothing once closed.
    void Say(QObject* context, const QString& line, ELine kind);
    // Runs `step` on the GUI thread from the event loop while the owner is
    // open; dropped when there is no application or it closed meanwhile.
    void Queue(std::function<void()> step);

    // Hands a failure met by work of `widget`'s to the nearest sink of it,
    // the widgets it lies in and the windows it is opened over, else to the
    // catch-all; the sink is told the window of `widget` (null: none).
    // Nothing once closed (GUI thread).
    void TakeFailure(CFailure& failure, QWidget* widget);

    // The window holds now, in the order they came (GUI thread).
    const std::vector<CWindowHold*>& Holds() const { return m_holds; }
    // Whether a window is held now.
    bool Waiting() const { return !m_holds.empty(); }
    void AddHold(CWindowHold* hold) { m_holds.push_back(hold); }
    // A hold ended: the reports kept meanwhile are due once none is left.
    void DropHold(CWindowHold* hold);
    // Runs `report` from the event loop once no window is held: a report
    // (an error box) that comes while a command waits opens after it, and
    // never takes input meant for the window it waits on.
    void AfterWaits(std::function<void()> report);

    // The watch of close requests to its holds' windows (see
    // WatchCloseRequests), kept while the owner lives.
    const std::shared_ptr<void>& CloseWatch() const { return m_closeWatch; }
    void KeepCloseWatch(std::shared_ptr<void> watch) { m_closeWatch = std::move(watch); }

private:
    explicit CWorkOwner(std::shared_ptr<CSynchronizer> synchronizer) : m_workers(std::move(synchronizer)) {}
    friend class ILineSink;
    friend class IFailureSink;
    void SayOn(QWidget* window, const QString& line, ELine kind);

    const std::shared_ptr<CSynchronizer> m_workers;
    std::atomic<bool> m_closing{false};
    // GUI thread only.
    int m_pending = 0;
    std::vector<ILineSink*> m_lineSinks;
    std::vector<IFailureSink*> m_failureSinks;
    std::vector<CWindowHold*> m_holds;
    std::vector<std::function<void()>> m_afterWaits;
    std::shared_ptr<void> m_closeWatch;

    // Taken by workers too.
    mutable std::mutex m_writeLock;
    std::set<std::string> m_writeUnits;
};

} // namespace fwwait
