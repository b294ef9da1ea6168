#include "client/async/Synchronizer.h"

#include <omnithread.h>

#include <QRunnable>
#include <QThreadPool>

#include <algorithm>
#include <thread>

namespace fwwait {
namespace {

// The call pool of the process. A normal end of the process tears it down
// after its workers ended, before the ORB's statics go under them; an
// exit that abandoned calls still running must end the process without
// that (the client program does, see its main).
QThreadPool& CallPool()
{
    static QThreadPool pool;
    static const bool bounded = [] {
        pool.setMaxThreadCount(CSynchronizer::kWorkerThreads);
        return true;
    }();
    (void)bounded;
    return pool;
}

// A loop runs on a std::thread of its own: it holds its thread for as long
// as it runs, and the handoff to it is one the thread sanitizer sees (a Qt
// pool hands work over under futexes it does not). A normal end of the
// process waits here for the loops still running, as a pool's end would.
class CLoopThreads {
public:
    ~CLoopThreads()
    {
        std::unique_lock<std::mutex> guard(m_lock);
        m_ended.wait(guard, [this] { return m_running == 0; });
    }
    void Begun()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        ++m_running;
    }
    void Ended()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        --m_running;
        m_ended.notify_all();
    }

private:
    std::mutex m_lock;
    std::condition_variable m_ended;
    int m_running = 0;
};

CLoopThreads& LoopThreads()
{
    static CLoopThreads threads;
    return threads;
}

} // namespace

std::shared_ptr<CSynchronizer> CSynchronizer::Make()
{
    return std::shared_ptr<CSynchronizer>(new CSynchronizer);
}

void CSynchronizer::Start(Body body, CStopToken stop, EAtExit atExit)
{
    Launch(false, std::move(body), std::move(stop), atExit);
}

void CSynchronizer::StartLoop(Body body, CStopToken stop)
{
    Launch(true, std::move(body), std::move(stop), EAtExit::kAbandon);
}

void CSynchronizer::Launch(bool loop, Body body, CStopToken stop, EAtExit atExit)
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        ++(loop ? m_loops : m_running);
        if (atExit == EAtExit::kWait) {
            ++m_waitedAtExit;
        }
        m_stops.insert(stop);
        if (loop) {
            m_loopStops.insert(stop);
        }
        if (Closing()) {
            stop.RequestStop();
        }
    }
    auto run = [self = shared_from_this(), loop, stop, atExit, body = std::move(body)]() mutable {
        {
            // Known to the ORB for its whole run, instead of as a passing
            // stranger on every remote call.
            omni_thread::ensure_self known;
            body(stop);
            // What the work held goes before it counts as ended.
            body = nullptr;
        }
        self->EndWorker(loop, stop, atExit);
        self.reset();
    };
    if (!loop) {
        CallPool().start(QRunnable::create(std::move(run)));
        return;
    }
    CLoopThreads& threads = LoopThreads();
    threads.Begun();
    try {
        std::thread([&threads, run = std::move(run)]() mutable {
            // run lets go of the work and the synchronizer before it returns.
            run();
            threads.Ended();
        }).detach();
    } catch (...) {
        // No thread for it: it never ran, so it is not counted as running.
        threads.Ended();
        EndWorker(loop, stop, atExit);
        throw;
    }
}

void CSynchronizer::EndWorker(bool loop, const CStopToken& stop, EAtExit atExit)
{
    std::vector<std::shared_ptr<void>> released;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_stops.erase(m_stops.find(stop));
        if (loop) {
            m_loopStops.erase(m_loopStops.find(stop));
        }
        if (atExit == EAtExit::kWait) {
            --m_waitedAtExit;
        }
        if (loop) {
            --m_loops;
        } else if (--m_running == 0) {
            released.swap(m_kept);
        }
        m_ended.notify_all();
    }
    // Let go here, off the lock: a closed document's model goes with it.
}

std::function<void(std::function<void()>)> CSynchronizer::LoopStarter()
{
    return [self = shared_from_this()](std::function<void()> loop) {
        self->StartLoop([loop = std::move(loop)](const CStopToken&) { loop(); });
    };
}

int CSynchronizer::Running() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_running;
}

int CSynchronizer::Loops() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_loops;
}

void CSynchronizer::KeepUntilWorkersEnd(std::shared_ptr<void> keep)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_running > 0) {
        m_kept.push_back(std::move(keep));
    }
}

void CSynchronizer::Close()
{
    m_closing = true;
    std::lock_guard<std::mutex> guard(m_lock);
    for (const CStopToken& stop : m_stops) {
        stop.RequestStop();
    }
}

int CSynchronizer::LoopsStopping() const
{
    return static_cast<int>(
        std::count_if(m_loopStops.begin(), m_loopStops.end(), [](const CStopToken& t) { return t.StopRequested(); }));
}

bool CSynchronizer::WaitForWorkers(std::chrono::milliseconds bound)
{
    std::unique_lock<std::mutex> guard(m_lock);
    if (m_ended.wait_for(guard, bound, [this] { return m_running + LoopsStopping() == 0; })) {
        return true;
    }
    m_abandoned = m_running + LoopsStopping();
    return false;
}

bool CSynchronizer::WaitAtExit(std::chrono::milliseconds bound)
{
    const auto deadline = std::chrono::steady_clock::now() + bound;
    std::unique_lock<std::mutex> guard(m_lock);
    m_ended.wait_until(guard, deadline, [this] { return m_waitedAtExit == 0; });
    m_ended.wait_until(guard, std::min(deadline, std::chrono::steady_clock::now() + kExitGrace),
                       [this] { return m_running + m_loops == 0; });
    m_abandoned = m_running + m_loops;
    return m_abandoned == 0;
}

int CSynchronizer::Abandoned() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_abandoned;
}

} // namespace fwwait
