/*
 * Checks registered units in passes, using a fixed pool of worker threads, and records whether
 * each one still answers at its address. A pass reads the unit keys, gives each due unit to an
 * idle worker and ends when the whole pool is idle again. The worker polls, rejoins the pool,
 * releases the pass semaphore and sleeps until its next unit. Run repeats passes until Stop, while
 * PollOnce makes a single pass on the caller's thread. Workers must be stopped before they are
 * deleted, because their threads use the manager's pool and semaphore.
 */
#include "server/units/PollingManager.h"

#include <chrono>
#include <cstdio>
#include <ctime>

#include "server/snmp/SnmpRequestManager.h"
#include "server/units/registry/UnitRegistry.h"

namespace {
// Progress lines for a debugging session; silent otherwise.
void TraceDebug(const char* format, const std::string& mac = std::string())
{
#ifdef FW_POLLING_TRACE
    // Formats without a %s are fine: printf ignores surplus arguments.
    std::fprintf(stderr, format, mac.c_str());
#else
    (void)format;
    (void)mac;
#endif
}
}  // namespace

// ---------------------------------------------------------------------------
// CPollingManager

CPollingManager::CPollingManager(CUnitRegistry* registry, SnmpRequestManager* manager)
    : m_registry(registry != nullptr ? registry : CUnitRegistry::Instance()),
      m_manager(manager != nullptr ? manager : SnmpRequestManager::GetInstance())
{
    SetName("CPollingManager");
}

// Joins first, since Run may still be using the workers. The deletion then matters for workers
// made by PollOnce; Run deletes its own.
CPollingManager::~CPollingManager()
{
    Join();
    DeleteWorkers();
}

// The workers are kept for the next call, hence the check: creating them again would double the
// pool.
void CPollingManager::PollOnce()
{
    if (m_workers.empty())
        CreateWorkers();
    RunPass();
}

// A wait already under way in Run keeps its old length; the new value counts from the next time it
// is read.
void CPollingManager::SetInterval(unsigned long milliseconds)
{
    std::lock_guard<std::mutex> lock(m_intervalLock);
    m_intervalMs = milliseconds;
}

void CPollingManager::SetPause(unsigned long milliseconds)
{
    std::lock_guard<std::mutex> lock(m_intervalLock);
    m_pauseMs = milliseconds;
}

unsigned long CPollingManager::Interval()
{
    std::lock_guard<std::mutex> lock(m_intervalLock);
    return m_intervalMs;
}

bool CPollingManager::Start(CSemaphoreObject* endSemaphore)
{
    return CThread::Start(endSemaphore);
}

// The flag is cleared before the release, so a Run woken from its wait sees it. During a pass, no
// further unit is started, but polls in progress finish.
void CPollingManager::Stop()
{
    {
        std::lock_guard<std::mutex> lock(m_runningLock);
        m_running = false;
    }
    m_stopSemaphore.Release();
}

bool CPollingManager::KeepRunning()
{
    std::lock_guard<std::mutex> lock(m_runningLock);
    return m_running;
}

int32_t CPollingManager::Now() const
{
    return static_cast<int32_t>(std::time(nullptr));
}

// Called for new workers, by a worker after its poll, and by RunPass when a start fails. The
// notification lets WaitForIdleWorkers count again.
uint32_t CPollingManager::ReturnWorker(CPollingWorker* worker)
{
    std::lock_guard<std::mutex> lock(m_poolLock);
    if (m_idle.size() > kWorkerCount)
        return kInternalPollingError;
    m_idle.push_back(worker);
    m_poolChanged.notify_all();
    return 0;
}

// Never blocks: null means no idle worker. Taking from the front while returns go to the back
// makes the workers take turns.
CPollingWorker* CPollingManager::TakeIdleWorker()
{
    std::lock_guard<std::mutex> lock(m_poolLock);
    if (m_idle.empty())
        return nullptr;
    CPollingWorker* worker = m_idle.front();
    m_idle.pop_front();
    return worker;
}

void CPollingManager::CreateWorkers()
{
    for (size_t i = 0; i < kWorkerCount; ++i) {
        // No thread runs yet; it is created by the worker's first Start.
        m_workers.push_back(new CPollingWorker(*this));
        ReturnWorker(m_workers.back());
    }
}

// Needs a full pool to have been created, and every worker taken from it to be returned; one lost
// worker would block this wait forever.
void CPollingManager::WaitForIdleWorkers()
{
    std::unique_lock<std::mutex> lock(m_poolLock);
    m_poolChanged.wait(lock, [this] { return m_idle.size() >= kWorkerCount; });
}

void CPollingManager::DeleteWorkers()
{
    for (CPollingWorker* worker : m_workers) {
        // Stop returns only after the worker's thread has ended. The pool lock is not held here,
        // because a worker finishing its poll needs it in ReturnWorker.
        worker->Stop();
        delete worker;
    }
    m_workers.clear();
    std::lock_guard<std::mutex> lock(m_poolLock);
    m_idle.clear();
}

void CPollingManager::RunPass()
{
    TraceDebug("\nStart Polling \n");
    // Only the key and the update time: a pass must not copy every entry.
    std::vector<CUnitKey> units;
    if (m_registry != nullptr)
        m_registry->GetUnitKeys(units);
    const int32_t passStart = Now();
    // A unit is due when its update time is at least one interval old. With a pass start of 1000
    // and an interval of 60000 ms the limit is 940: a unit stamped 940 is polled, one stamped 941
    // is skipped. The limit stays fixed for the whole pass, and parts of a second in the interval
    // are dropped.
    const int64_t dueBefore = static_cast<int64_t>(passStart) - static_cast<int64_t>(Interval() / 1000);
    for (const CUnitKey& unit : units) {
        if (!KeepRunning())
            break;
        if (static_cast<int64_t>(unit.updateTime) > dueBefore)
            continue;
        // A worker rejoins the pool before its release, so after a wait one
        // is always idle; without one the permit is not taken, so the
        // semaphore never loses one for good.
        CPollingWorker* worker = TakeIdleWorker();
        if (worker == nullptr)
            continue;
        // Set before Start, because the worker reads the address as soon as it runs.
        worker->SetUnit(unit.macAddress);
        if (!worker->Start(&m_passSemaphore)) {
            // The worker's loop did not run, so it cannot return itself; without this the wait at
            // the end of the pass would never finish.
            ReturnWorker(worker);
            continue;
        }
        // One wait per started worker balances the one release after its poll; the loop blocks
        // here while no permit is left.
        m_passSemaphore.Wait();
    }
    WaitForIdleWorkers();
    TraceDebug("\nAll threads are terminated \n");
}

int CPollingManager::Run()
{
    CreateWorkers();
    while (KeepRunning()) {
        const auto started = std::chrono::steady_clock::now();
        RunPass();
        if (!KeepRunning())
            break;
        const unsigned long interval = Interval();
        const unsigned long elapsed = static_cast<unsigned long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started)
                .count());
        unsigned long wait = 0;
        {
            std::lock_guard<std::mutex> lock(m_intervalLock);
            // With an interval of 60000 ms, a pass of 45000 ms is followed by a wait of 15000 ms.
            // A pass that took the whole interval or longer is followed by the pause instead.
            // Interval() was read earlier because it takes this same non-recursive lock.
            wait = elapsed < interval ? interval - elapsed : m_pauseMs;
        }
        m_stopSemaphore.Wait(wait);
    }
    DeleteWorkers();
    Stop();
    return 0;
}

// ---------------------------------------------------------------------------
// CPollingWorker

CPollingWorker::CPollingWorker(CPollingManager& owner) : m_owner(owner)
{
    SetName("CPollingWorker");
}

CPollingWorker::~CPollingWorker()
{
    Join();
}

void CPollingWorker::SetUnit(const std::string& macAddress)
{
    std::lock_guard<std::mutex> lock(m_unitLock);
    m_mac = macAddress;
}

// The first call creates the thread, which polls at once; later calls only wake it through m_go.
// If the thread cannot be created, m_started stays false and the next call tries again.
bool CPollingWorker::Start(CSemaphoreObject* passSemaphore)
{
    {
        std::lock_guard<std::mutex> lock(m_unitLock);
        m_pass = passSemaphore;
    }
    std::lock_guard<std::mutex> lock(m_startedLock);
    if (m_started) {
        m_go.Release();
        return true;
    }
    m_started = CThread::Start(&m_end);
    return m_started;
}

bool CPollingWorker::KeepRunning()
{
    std::lock_guard<std::mutex> lock(m_runningLock);
    return m_running;
}

// Clears the flag before waking the thread, which would otherwise poll its old unit once more. The
// end is awaited only if a thread was started, as nothing else would release m_end.
void CPollingWorker::Stop()
{
    {
        std::lock_guard<std::mutex> lock(m_runningLock);
        m_running = false;
    }
    m_go.Release();
    bool started = false;
    {
        std::lock_guard<std::mutex> lock(m_startedLock);
        started = m_started;
    }
    if (started)
        m_end.Wait();
}

int CPollingWorker::Run()
{
    while (KeepRunning()) {
        std::string mac;
        CSemaphoreObject* pass = nullptr;
        {
            // Copied because, once back in the pool, the worker may be given its next unit and
            // semaphore while this round is still finishing.
            std::lock_guard<std::mutex> lock(m_unitLock);
            mac = m_mac;
            pass = m_pass;
        }
        PollUnit(m_owner, mac);
        m_owner.ReturnWorker(this);
        if (pass != nullptr)
            pass->Release();
        // A Start that comes before this wait is not lost, since its permit stays in the
        // semaphore.
        m_go.Wait();
    }
    return 0;
}

// Asks the unit's address for its MAC address and compares the answer with the registered one. No
// answer or a different MAC makes the unit offline. Only a change from the state read at the
// beginning is written back.
void CPollingWorker::PollUnit(CPollingManager& owner, const std::string& macAddress)
{
    TraceDebug("POLLING --> Begin thread of unit : %s \n", macAddress);
    CUnitRegistry* registry = owner.Registry();
    SnmpRequestManager* manager = owner.Manager();
    CUnitEntry unit;
    CSnmpPreferences prefs;
    // A unit that can no longer be looked up is left alone, with no state change.
    if (registry == nullptr || manager == nullptr ||
        registry->GetUnitSnmpPref(macAddress, unit, prefs).IsFailure()) {
        TraceDebug("POLLING --> End thread of unit : %s \n", macAddress);
        return;
    }
    VxCore::CString answered;
    bool reachable = false;
    if (manager->GetMacAddress(unit.ipAddress, prefs, answered).IsSuccess()) {
        const std::string other(answered.GetText());
        reachable = other == unit.macAddress;
        // Another registered unit answers here: it has moved to this address,
        // unless its own secret cannot be read (it answered this unit's
        // preferences, which prove nothing of it).
        CUnitEntry moved;
        CSnmpPreferences movedPrefs;
        // If unit B answers at the address of unit A, A counts as unreachable and B is moved here.
        // B's online state is not touched; that is left to B's own poll. An unregistered MAC moves
        // nothing.
        if (!reachable && registry->GetUnitSnmpPref(other, moved, movedPrefs).IsSuccess() &&
            !NeedsUnreadableSecret(movedPrefs) && registry->MoveUnitToAddress(other, unit.ipAddress).IsSuccess())
            TraceDebug("POLLING --> Update status of Mac = %s \n", other);
    }
    // A unit deleted meanwhile is not found here and stays deleted.
    // The change is stamped in memory first, so the unit's due time holds
    // even when the row cannot be written; the row lets the next start
    // begin from this state.
    if (reachable != unit.online && registry->SetUnitState(unit.macAddress, reachable).IsSuccess() &&
        registry->StoreUnitOnlineState(unit.macAddress, reachable).IsSuccess())
        TraceDebug("POLLING --> Update database for : %s \n", unit.macAddress);
    TraceDebug("POLLING --> End thread of unit : %s \n", macAddress);
}
