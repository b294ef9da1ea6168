#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <mutex>
#include <thread>
#include <vector>

class IPolledDocument;

// A semaphore of count 0 or 1: the polling thread's wake-up.
class CWakeSignal {
public:
    explicit CWakeSignal(bool signalled) : m_signalled(signalled) {}
    void Release();
    // True (and consumed) when released before `deadline`.
    bool WaitUntil(std::chrono::steady_clock::time_point deadline);
    bool TryAcquire();

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_signalled;
};

// Time as the polling thread sees it; tests put their own clock in.
class IPollingClock {
public:
    virtual ~IPollingClock() = default;
    // Whole seconds of the wall clock.
    virtual int64_t NowSeconds() = 0;
    // Waits up to `seconds` for the wake-up: true when woken.
    virtual bool WaitForWake(CWakeSignal& wake, int seconds) = 0;
    // The pause between two units.
    virtual void Pause(int milliseconds) = 0;
};

class CSystemPollingClock : public IPollingClock {
public:
    int64_t NowSeconds() override;
    bool WaitForWake(CWakeSignal& wake, int seconds) override;
    void Pause(int milliseconds) override;
};

// The client's own refresh of every open document's units, one pass per
// period (minutes, default 10, or seconds where a shorter period is set);
// the first pass one period after the start.
//
// Locks: one mutex per member group (list, enabled, period, running), never
// two at once, none held while a document is called. Each step on a
// document runs under the step lock, and UnregisterDocument takes that lock
// after removing the document, so once it returns the thread no longer
// uses the document (never unregister from a sink call on the polling
// thread).
class CCollectionPollingManager {
public:
    explicit CCollectionPollingManager(IPollingClock* clock = nullptr);
    CCollectionPollingManager(const CCollectionPollingManager&) = delete;
    CCollectionPollingManager& operator=(const CCollectionPollingManager&) = delete;
    virtual ~CCollectionPollingManager();

    // The most recently constructed manager still alive.
    static CCollectionPollingManager* GetInstance();

    void Enable();
    bool IsEnabled();
    void Start();
    void Stop();
    void SetPeriod(int minutes);
    // A period in seconds in place of the minutes (until the next SetPeriod).
    void SetPeriodSeconds(int seconds);
    int GetPeriod();
    bool IsRunning();
    void RegisterDocument(IPolledDocument* document);
    bool UnregisterDocument(IPolledDocument* document);
    bool IsDocumentRegistered(IPolledDocument* document);
    int GetSecondsToNextPoll(int64_t lastPoll);

private:
    void SetRunning(bool running);
    void PollingThread();
    void PollDocument(IPolledDocument* document);

    CSystemPollingClock m_systemClock;
    IPollingClock* m_clock;
    bool m_enabled = false;
    bool m_running = false;
    int m_period = 10;
    int m_periodSeconds = 600;
    std::list<IPolledDocument*> m_documents;
    std::mutex m_listLock;
    std::mutex m_enabledLock;
    std::mutex m_periodLock;
    std::mutex m_runningLock;
    std::mutex m_stepLock;
    CWakeSignal m_wake{true};
    std::thread m_thread;
};
