#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

namespace fwwait {

// Asked by work between its calls (a read loop over units): true once what
// waited for it is gone or cancelled, or its synchronizer closed. Copies
// share one flag; it travels with the work into whatever thread runs it.
class CStopToken {
public:
    CStopToken() : m_flag(std::make_shared<std::atomic<bool>>(false)) {}
    bool StopRequested() const { return m_flag->load(); }
    void RequestStop() const { m_flag->store(true); }
    bool operator<(const CStopToken& other) const { return m_flag < other.m_flag; }

private:
    std::shared_ptr<std::atomic<bool>> m_flag;
};

// What the exit does with a worker still running once the windows went.
enum class EAtExit {
    kAbandon, // nobody takes its result: left running, the process ends under it
    kWait,    // a write the operator started: waited for within the exit's bound
};

// Runs the client's background work and ends it at exit: a pool of at most
// kWorkerThreads threads for calls, a thread of its own for each loop that
// lives as long as what started it (the polling loop, a document's session
// watch), a stop token per worker, the count of what runs and the bounded
// wait. Workers hold it, so a late one never reaches a freed one.
//
// The exit: Close() asks every worker to stop (and one started later), then
// WaitAtExit(bound) waits for the workers marked kWait within the bound and
// counts the rest as abandoned.
class CSynchronizer : public std::enable_shared_from_this<CSynchronizer> {
public:
    static constexpr int kWorkerThreads = 32;
    using Body = std::function<void(const CStopToken&)>;

    static std::shared_ptr<CSynchronizer> Make();
    CSynchronizer(const CSynchronizer&) = delete;
    CSynchronizer& operator=(const CSynchronizer&) = delete;

    // Runs `body` on a thread of the pool with `stop` (set by Close() too).
    void Start(Body body, CStopToken stop = CStopToken(), EAtExit atExit = EAtExit::kAbandon);
    // Runs `body` on a thread of its own, outside the pool's places, for
    // work that runs until its token or its own stop ends it.
    void StartLoop(Body body, CStopToken stop = CStopToken());

    // Starts a loop that takes no token (one that stops itself, as the
    // polling manager's), for code below this layer.
    std::function<void(std::function<void()>)> LoopStarter();

    // Workers of the pool queued or running now.
    int Running() const;
    // Loops running now.
    int Loops() const;
    // Held until no worker of the pool runs any more, then let go on the
    // last one's thread: what a cancelled wait's worker may still use (a
    // closed document's model). A loop holds what it uses itself.
    void KeepUntilWorkersEnd(std::shared_ptr<void> keep);

    // Every worker's token asks it to stop, and that of one started later.
    void Close();
    bool Closing() const { return m_closing.load(); }
    // True when every worker of the pool, and every loop asked to stop,
    // ended within `bound`; otherwise those still running are counted in
    // Abandoned().
    bool WaitForWorkers(std::chrono::milliseconds bound = std::chrono::minutes(1));
    // The exit's wait: for the kWait workers within `bound`, then for the
    // rest within kExitGrace (what ends at once once stopped: a loop woken,
    // a read between its calls). True when no worker and no loop runs then;
    // otherwise those left are counted in Abandoned().
    bool WaitAtExit(std::chrono::milliseconds bound);
    static constexpr std::chrono::milliseconds kExitGrace{200};
    int Abandoned() const;

private:
    CSynchronizer() = default;
    void Launch(bool loop, Body body, CStopToken stop, EAtExit atExit);
    void EndWorker(bool loop, const CStopToken& stop, EAtExit atExit);
    // Loops asked to stop and still running (under the lock).
    int LoopsStopping() const;

    std::atomic<bool> m_closing{false};
    mutable std::mutex m_lock;
    std::condition_variable m_ended;
    int m_running = 0;
    int m_loops = 0;
    int m_waitedAtExit = 0;
    int m_abandoned = 0;
    std::multiset<CStopToken> m_stops;
    std::multiset<CStopToken> m_loopStops;
    std::vector<std::shared_ptr<void>> m_kept;
};

} // namespace fwwait
