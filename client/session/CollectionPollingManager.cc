#include "client/session/CollectionPollingManager.h"

#include <algorithm>
#include <atomic>
#include <ctime>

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
    return wake.WaitUntil(std::chrono::steady_clock::now() + std::chrono::seconds(seconds));
}

void CSystemPollingClock::Pause(int milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

CCollectionPollingManager::CCollectionPollingManager(IPollingClock* clock)
    : m_clock(clock != nullptr ? clock : &m_systemClock)
{
    g_instance.store(this);
}

CCollectionPollingManager::~CCollectionPollingManager()
{
    Stop();
    CCollectionPollingManager* self = this;
    g_instance.compare_exchange_strong(self, nullptr);
}

CCollectionPollingManager* CCollectionPollingManager::GetInstance()
{
    return g_instance.load();
}

void CCollectionPollingManager::Enable()
{
    std::lock_guard<std::mutex> guard(m_enabledLock);
    m_enabled = true;
}

bool CCollectionPollingManager::IsEnabled()
{
    std::lock_guard<std::mutex> guard(m_enabledLock);
    return m_enabled;
}

bool CCollectionPollingManager::IsRunning()
{
    std::lock_guard<std::mutex> guard(m_runningLock);
    return m_running;
}

void CCollectionPollingManager::SetRunning(bool running)
{
    std::lock_guard<std::mutex> guard(m_runningLock);
    m_running = running;
}

void CCollectionPollingManager::Start()
{
    if (!IsEnabled() || IsRunning()) {
        return;
    }
    if (m_thread.joinable()) {
        m_thread.join();
    }
    SetRunning(true);
    m_thread = std::thread([this] { PollingThread(); });
}

void CCollectionPollingManager::Stop()
{
    {
        std::lock_guard<std::mutex> guard(m_enabledLock);
        m_enabled = false;
    }
    m_wake.Release();
    if (m_thread.joinable()) {
        m_thread.join();
    }
    SetRunning(false);
}

void CCollectionPollingManager::SetPeriod(int minutes)
{
    {
        std::lock_guard<std::mutex> guard(m_periodLock);
        m_period = minutes;
        m_periodSeconds = minutes * 60;
    }
    m_wake.Release();
}

void CCollectionPollingManager::SetPeriodSeconds(int seconds)
{
    {
        std::lock_guard<std::mutex> guard(m_periodLock);
        m_periodSeconds = seconds;
    }
    m_wake.Release();
}

int CCollectionPollingManager::GetPeriod()
{
    std::lock_guard<std::mutex> guard(m_periodLock);
    return m_period;
}

void CCollectionPollingManager::RegisterDocument(IPolledDocument* document)
{
    std::lock_guard<std::mutex> guard(m_listLock);
    m_documents.push_back(document);
}

bool CCollectionPollingManager::UnregisterDocument(IPolledDocument* document)
{
    bool found = false;
    {
        std::lock_guard<std::mutex> guard(m_listLock);
        auto it = std::find(m_documents.begin(), m_documents.end(), document);
        found = it != m_documents.end();
        if (found) {
            m_documents.erase(it);
        }
    }
    // Waits for a step on this document in progress to end.
    std::lock_guard<std::mutex> step(m_stepLock);
    return found;
}

bool CCollectionPollingManager::IsDocumentRegistered(IPolledDocument* document)
{
    std::lock_guard<std::mutex> guard(m_listLock);
    return std::find(m_documents.begin(), m_documents.end(), document) != m_documents.end();
}

int CCollectionPollingManager::GetSecondsToNextPoll(int64_t lastPoll)
{
    int64_t period = 0;
    {
        std::lock_guard<std::mutex> guard(m_periodLock);
        period = m_periodSeconds;
    }
    const int64_t elapsed = m_clock->NowSeconds() - lastPoll;
    return elapsed < period ? static_cast<int>(period - elapsed) : 10;
}

void CCollectionPollingManager::PollDocument(IPolledDocument* document)
{
    std::vector<CUnitId> units;
    {
        std::lock_guard<std::mutex> step(m_stepLock);
        if (IsDocumentRegistered(document)) {
            units = document->GetPolledUnitIds();
        }
    }
    for (const CUnitId& unit : units) {
        if (!IsEnabled()) {
            return;
        }
        bool changed = false;
        {
            std::lock_guard<std::mutex> step(m_stepLock);
            if (!IsDocumentRegistered(document)) {
                continue;
            }
            changed = document->RefreshPolledUnit(unit);
        }
        m_clock->Pause(changed ? 50 : 5);
    }
}

void CCollectionPollingManager::PollingThread()
{
    int64_t last = m_clock->NowSeconds();
    while (IsEnabled()) {
        const bool woken = m_clock->WaitForWake(m_wake, GetSecondsToNextPoll(last));
        if (!IsEnabled()) {
            continue;
        }
        last = m_clock->NowSeconds();
        if (woken) {
            continue;
        }
        std::vector<IPolledDocument*> documents;
        {
            std::lock_guard<std::mutex> guard(m_listLock);
            documents.assign(m_documents.begin(), m_documents.end());
        }
        for (IPolledDocument* document : documents) {
            if (!IsEnabled()) {
                break;
            }
            try {
                PollDocument(document);
            } catch (CCorbaException* e) {
                e->Delete();
            } catch (...) {
            }
        }
    }
}
