#pragma once

#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

class QObject;
class QWidget;

namespace fwwait {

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
    ILineSink();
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
    bool m_left = false;
};

// A sink from a function, for tests and windows without a status bar.
class CLineFunction : public ILineSink {
public:
    explicit CLineFunction(std::function<void(const QString&, ELine)> say) : m_say(std::move(say)) {}
    ~CLineFunction() override { LeaveLines(); }
    void SayLine(const QString& line, ELine kind) override { m_say(line, kind); }

private:
    std::function<void(const QString&, ELine)> m_say;
};

// Asked by work between its calls (a read loop over units): true once what
// waited for it is gone or cancelled, or the application is ending. False
// outside work of the owner's.
bool StopRequested();

// The one owner of the client's background work: every worker runs on the
// process's pool of at most kWorkerThreads threads (torn down at the
// process's normal end, which waits for its workers), with a stop token it
// can ask. The owner counts the waits whose continuation is due, holds what
// must outlive the workers and the units a write runs to, and counts the
// calls abandoned at exit. Workers and waits hold it, so a late one never
// reaches a freed owner.
//
// The application makes one and ends it in this order:
//   1. Close(): no continuation runs from then on, no line is said, and
//      every worker's token asks it to stop (so does that of a worker
//      started later, by a window as it goes);
//   2. the windows go (what they hold of the work ends with nothing said);
//   3. WaitForWorkers(bound): the workers get what is left of the bound;
//      those still in a call then are counted as abandoned.
// Where no application made one (the tools' and the tests' processes) the
// first use makes one that lives as long as the process.
class CWorkOwner : public std::enable_shared_from_this<CWorkOwner> {
public:
    static constexpr int kWorkerThreads = 32;

    // A new owner, Current() until Retire().
    static std::shared_ptr<CWorkOwner> Make();
    // The last owner made and not retired, else the process's own.
    static std::shared_ptr<CWorkOwner> Current();
    // The application that made it is gone: work started from then on
    // (none should be) goes to the next owner.
    void Retire() { m_retired = true; }

    CWorkOwner(const CWorkOwner&) = delete;
    CWorkOwner& operator=(const CWorkOwner&) = delete;

    // Exit, step 1 (GUI thread).
    void Close();
    bool Closing() const { return m_closing.load(); }
    // Exit, step 3: true when every worker ended within `bound`; otherwise
    // those still running are counted in Abandoned().
    bool WaitForWorkers(std::chrono::milliseconds bound);
    int Abandoned() const;

    // Runs `body` on a worker of the pool; `stop` is what StopRequested()
    // answers meanwhile (null: a token of its own, set only by Close()).
    void Start(std::function<void()> body, std::shared_ptr<std::atomic<bool>> stop = nullptr);
    // Workers queued or running now, cancelled waits' included.
    int Running() const;
    // Held until no worker runs any more, then let go on the last one's
    // thread: what a cancelled wait's worker may still use (a closed
    // document's model).
    void KeepUntilWorkersEnd(std::shared_ptr<void> keep);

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

private:
    CWorkOwner() = default;
    friend class ILineSink;
    void SayOn(QWidget* window, const QString& line, ELine kind);
    void EndWorker(const std::shared_ptr<std::atomic<bool>>& stop);

    std::atomic<bool> m_closing{false};
    std::atomic<bool> m_retired{false};
    int m_pending = 0; // GUI thread only

    mutable std::mutex m_lock;
    std::condition_variable m_ended;
    int m_running = 0;
    int m_abandoned = 0;
    std::set<std::shared_ptr<std::atomic<bool>>> m_stops;
    std::vector<std::shared_ptr<void>> m_kept;
    std::set<std::string> m_writeUnits;
};

} // namespace fwwait
