/*
 * Refreshes the units of registered documents in passes, one per period, on threads that the given
 * start function supplies. Start makes a run and hands PollingThread to that function; the loop
 * waits on the run's wake signal, copies the document list and works through it with PollDocument.
 * Stop marks the run, wakes it and returns; it also disables the manager, so a new Start needs
 * Enable first. Period, document list and thread count sit in shared state that the manager and
 * its threads both hold, each under its own lock.
 */
#include "client/session/CollectionPollingManager.h"

#include <algorithm>
#include <atomic>
#include <ctime>
#include <thread>

#include "client/session/CorbaException.h"
#include "client/session/FleetwardenClientDoc.h"

namespace {

std::atomic<CCollectionPollingManager*> g_instance{nullptr};

}  // namespace

void CWakeSignal::Release()
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_signalled = true;
    }
    m_changed.notify_all();
}

// A release made before the wait counts too, and several before one wait count as a single
// wake-up, since only a flag is kept.
bool CWakeSignal::WaitUntil(std::chrono::steady_clock::time_point deadline)
{
    std::unique_lock<std::mutex> guard(m_lock);
    if (!m_changed.wait_until(guard, deadline, [this] { return m_signalled; })) {
        return false;
    }
    m_signalled = false;
    return true;
}

bool CWakeSignal::TryAcquire()
{
    std::lock_guard<std::mutex> guard(m_lock);
    const bool was = m_signalled;
    m_signalled = false;
    return was;
}

int64_t CSystemPollingClock::NowSeconds()
{
    return static_cast<int64_t>(std::time(nullptr));
}

bool CSystemPollingClock::WaitForWake(CWakeSignal& wake, int seconds)
{
    // Measured on the steady clock, so setting the system time does not stretch or cut a wait
    // already begun.
    return wake.WaitUntil(std::chrono::steady_clock::now() + std::chrono::seconds(seconds));
}

void CSystemPollingClock::Pause(int milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

// What the polling threads use: it outlives the manager while one of them
// still waits in a call.
struct CCollectionPollingManager::CShared {
    // A given clock is not owned and must outlive the polling threads, which may outlive the
    // manager.
    explicit CShared(IPollingClock* given) : clock(given != nullptr ? given : &systemClock) {}

    // The registered document `which` names, held for one step; null when
    // it is gone or no longer registered.
    std::shared_ptr<IPolledDocument> Registered(const std::weak_ptr<IPolledDocument>& which)
    {
        // Declared before the lock, so it is let go after it: should this be the last hold, the
        // document ends with listLock free.
        std::shared_ptr<IPolledDocument> document = which.lock();
        std::lock_guard<std::mutex> guard(listLock);
        const bool listed = document && std::any_of(documents.begin(), documents.end(),
                                                     [&](const auto& d) { return d == document; });
        return listed ? document : nullptr;
    }

    CSystemPollingClock systemClock;
    IPollingClock* const clock;
    std::mutex enabledLock;
    bool enabled = false;
    std::mutex periodLock;
    int period = 10;
    int periodSeconds = 600;
    std::mutex listLock;
    std::list<std::shared_ptr<IPolledDocument>> documents;
    std::atomic<int> steps{0};
    std::mutex threadsLock;
    std::condition_variable threadsEnded;
    int threads = 0;
};

// One Start to its Stop: a thread of a stopped run ends its step and goes,
// whatever a later Start began.
struct CCollectionPollingManager::CRun {
    std::atomic<bool> stopped{false};
    // Signalled at first: the first wait ends at once.
    CWakeSignal wake{true};
};

namespace {

// Counts a step on a document while it runs.
class CStepUnderWay {
public:
    explicit CStepUnderWay(std::atomic<int>& steps) : m_steps(steps) { ++m_steps; }
    ~CStepUnderWay() { --m_steps; }
    CStepUnderWay(const CStepUnderWay&) = delete;
    CStepUnderWay& operator=(const CStepUnderWay&) = delete;

private:
    std::atomic<int>& m_steps;
};

}  // namespace

CCollectionPollingManager::CCollectionPollingManager(StartLoop startLoop, IPollingClock* clock)
    : m_startLoop(std::move(startLoop)), m_shared(std::make_shared<CShared>(clock))
{
    g_instance.store(this);
}

CCollectionPollingManager::~CCollectionPollingManager()
{
    Stop();
    WaitForThreads(kEndBound);
    CCollectionPollingManager* self = this;
    // Clears the pointer only if it still names this manager, so a newer one stays registered.
    g_instance.compare_exchange_strong(self, nullptr);
}

CCollectionPollingManager* CCollectionPollingManager::GetInstance()
{
    return g_instance.load();
}

void CCollectionPollingManager::Enable()
{
    std::lock_guard<std::mutex> guard(m_shared->enabledLock);
    m_shared->enabled = true;
}

bool CCollectionPollingManager::IsEnabled()
{
    std::lock_guard<std::mutex> guard(m_shared->enabledLock);
    return m_shared->enabled;
}

bool CCollectionPollingManager::IsRunning()
{
    std::lock_guard<std::mutex> guard(m_runLock);
    return m_run != nullptr;
}

void CCollectionPollingManager::Start()
{
    if (!IsEnabled()) {
        return;
    }
    std::lock_guard<std::mutex> guard(m_runLock);
    if (m_run) {
        return;
    }
    auto run = std::make_shared<CRun>();
    {
        std::lock_guard<std::mutex> threads(m_shared->threadsLock);
        // Counted before the thread exists, so WaitForThreads cannot see zero between the start
        // and the loop's first step.
        ++m_shared->threads;
    }
    try {
        // The loop captures the shared state and the run, not `this`, as the manager may go first.
        // m_runLock is held here and Stop needs it, so the start function must not run the loop
        // itself before returning.
        m_startLoop([shared = m_shared, run] {
            PollingThread(shared, run);
            {
                std::lock_guard<std::mutex> threads(shared->threadsLock);
                --shared->threads;
            }
            shared->threadsEnded.notify_all();
        });
    } catch (...) {
        std::lock_guard<std::mutex> threads(m_shared->threadsLock);
        // A throw is taken to mean that no loop began. m_run stays null, so Start can be tried
        // again.
        --m_shared->threads;
        throw;
    }
    m_run = run;
}

void CCollectionPollingManager::Stop()
{
    std::shared_ptr<CRun> run;
    {
        std::lock_guard<std::mutex> guard(m_runLock);
        run = std::move(m_run);
    }
    // Stopped before disabled: a step that watches IsEnabled sees a stopped
    // run when it ends.
    if (run) {
        run->stopped = true;
    }
    {
        std::lock_guard<std::mutex> guard(m_shared->enabledLock);
        m_shared->enabled = false;
    }
    if (run) {
        // Ends a wait in progress; without it the thread would notice the stop only after the rest
        // of its period.
        run->wake.Release();
    }
}

bool CCollectionPollingManager::WaitForThreads(std::chrono::milliseconds bound)
{
    std::unique_lock<std::mutex> guard(m_shared->threadsLock);
    return m_shared->threadsEnded.wait_for(guard, bound, [this] { return m_shared->threads == 0; });
}

int CCollectionPollingManager::StepsUnderWay()
{
    return m_shared->steps.load();
}

void CCollectionPollingManager::SetPeriod(int minutes)
{
    {
        std::lock_guard<std::mutex> guard(m_shared->periodLock);
        m_shared->period = minutes;
        // SetPeriod(5) gives waits of 300 seconds; SetPeriodSeconds(30) after it gives 30, while
        // GetPeriod still says 5.
        m_shared->periodSeconds = minutes * 60;
    }
    // The wake-up makes the loop count a whole new period from now, rather than poll at once.
    WakeRun();
}

void CCollectionPollingManager::SetPeriodSeconds(int seconds)
{
    {
        std::lock_guard<std::mutex> guard(m_shared->periodLock);
        m_shared->periodSeconds = seconds;
    }
    WakeRun();
}

void CCollectionPollingManager::WakeRun()
{
    std::lock_guard<std::mutex> guard(m_runLock);
    if (m_run) {
        m_run->wake.Release();
    }
}

int CCollectionPollingManager::GetPeriod()
{
    std::lock_guard<std::mutex> guard(m_shared->periodLock);
    return m_shared->period;
}

void CCollectionPollingManager::RegisterDocument(std::shared_ptr<IPolledDocument> document)
{
    std::lock_guard<std::mutex> guard(m_shared->listLock);
    // Duplicates are kept: a document registered twice is polled twice a pass and takes two
    // UnregisterDocument calls to leave.
    m_shared->documents.push_back(std::move(document));
}

bool CCollectionPollingManager::UnregisterDocument(const IPolledDocument* document)
{
    std::shared_ptr<IPolledDocument> leaving;
    {
        std::lock_guard<std::mutex> guard(m_shared->listLock);
        auto& list = m_shared->documents;
        auto it = std::find_if(list.begin(), list.end(), [document](const auto& d) { return d.get() == document; });
        if (it == list.end()) {
            return false;
        }
        leaving = std::move(*it);
        list.erase(it);
    }
    // Let go outside the lock: the document may end here.
    leaving.reset();
    return true;
}

bool CCollectionPollingManager::IsDocumentRegistered(const IPolledDocument* document)
{
    std::lock_guard<std::mutex> guard(m_shared->listLock);
    const auto& list = m_shared->documents;
    return std::any_of(list.begin(), list.end(), [document](const auto& d) { return d.get() == document; });
}

int CCollectionPollingManager::GetSecondsToNextPoll(int64_t lastPoll)
{
    return SecondsToNextPoll(*m_shared, lastPoll);
}

int CCollectionPollingManager::SecondsToNextPoll(CShared& shared, int64_t lastPoll)
{
    int64_t period = 0;
    {
        std::lock_guard<std::mutex> guard(shared.periodLock);
        period = shared.periodSeconds;
    }
    const int64_t elapsed = shared.clock->NowSeconds() - lastPoll;
    // With a period of 600 and 150 elapsed the wait is 450. Once the period has passed, as after a
    // long pass, it is 10, so the loop still pauses between passes.
    return elapsed < period ? static_cast<int>(period - elapsed) : 10;
}

// The document is looked up again for each unit and held only for that call, so unregistering it
// ends the work before the next unit.
void CCollectionPollingManager::PollDocument(CShared& shared, CRun& run, const std::weak_ptr<IPolledDocument>& which)
{
    std::vector<CUnitId> units;
    {
        const std::shared_ptr<IPolledDocument> document = shared.Registered(which);
        if (!document) {
            return;
        }
        CStepUnderWay step(shared.steps);
        units = document->GetPolledUnitIds();
    }
    for (const CUnitId& unit : units) {
        if (run.stopped) {
            return;
        }
        bool changed = false;
        {
            const std::shared_ptr<IPolledDocument> document = shared.Registered(which);
            if (!document) {
                return;
            }
            CStepUnderWay step(shared.steps);
            changed = document->RefreshPolledUnit(unit);
        }
        // Paused with no hold on the document. For 100 units of which 10 changed, the pauses add
        // up to 10 * 50 + 90 * 5 = 950 ms.
        shared.clock->Pause(changed ? 50 : 5);
    }
}

void CCollectionPollingManager::PollingThread(const std::shared_ptr<CShared>& shared, const std::shared_ptr<CRun>& run)
{
    IPollingClock& clock = *shared->clock;
    int64_t last = clock.NowSeconds();
    while (!run->stopped) {
        const bool woken = clock.WaitForWake(run->wake, SecondsToNextPoll(*shared, last));
        if (run->stopped) {
            break;
        }
        // Set before the pass, so a pass of 100 seconds in a period of 600 leaves a wait of 500. A
        // wake-up moves it too, which puts the first pass a full period after Start.
        last = clock.NowSeconds();
        if (woken) {
            continue;
        }
        std::vector<std::weak_ptr<IPolledDocument>> documents;
        {
            std::lock_guard<std::mutex> guard(shared->listLock);
            // Weak copies: the pass runs without listLock and keeps no unregistered document
            // alive.
            documents.assign(shared->documents.begin(), shared->documents.end());
        }
        for (const auto& document : documents) {
            if (run->stopped) {
                break;
            }
            try {
                // A failure gives up the rest of this document's units until the next pass; the
                // other documents still get their turn.
                PollDocument(*shared, *run, document);
            } catch (CCorbaException* e) {
                e->Delete();
            } catch (...) {
            }
        }
    }
}
