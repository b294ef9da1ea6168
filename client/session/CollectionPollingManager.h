#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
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
// No lock is held while a document is called: a step on a document (its
// unit list, or one unit's refresh) may wait on a server that does not
// answer, and nothing the GUI thread does waits for it. UnregisterDocument
// and Stop return at once; a step already under way ends on the polling
// thread, which holds the document (and whatever its registration keeps)
// until then and starts nothing more on it. What the polling threads use
// lives in a shared state, so the manager may go before they end.
//
// The polling thread is not its own: `startLoop` runs each Start's loop on
// a thread of the application's workers (so that the exit has one owner of
// threads to close), and the loop returns once its run is stopped.
class CCollectionPollingManager {
public:
    using StartLoop = std::function<void(std::function<void()> loop)>;
    explicit CCollectionPollingManager(StartLoop startLoop, IPollingClock* clock = nullptr);
    CCollectionPollingManager(const CCollectionPollingManager&) = delete;
    CCollectionPollingManager& operator=(const CCollectionPollingManager&) = delete;
    // Stops, and waits up to kEndBound for the polling threads; one still
    // in a call then ends on its own.
    virtual ~CCollectionPollingManager();

    static constexpr std::chrono::seconds kEndBound{10};

    // The most recently constructed manager still alive.
    static CCollectionPollingManager* GetInstance();

    void Enable();
    bool IsEnabled();
    void Start();
    // Disables and ends the current pass without waiting for it.
    void Stop();
    void SetPeriod(int minutes);
    // A period in seconds in place of the minutes (until the next SetPeriod).
    void SetPeriodSeconds(int seconds);
    int GetPeriod();
    bool IsRunning();
    // The manager shares the document until it is unregistered (and a step
    // under way on it has ended).
    void RegisterDocument(std::shared_ptr<IPolledDocument> document);
    bool UnregisterDocument(const IPolledDocument* document);
    bool IsDocumentRegistered(const IPolledDocument* document);
    int GetSecondsToNextPoll(int64_t lastPoll);
    // Steps on documents under way now, on every polling thread.
    int StepsUnderWay();
    // Waits up to `bound` for every loop this manager started to end; true
    // when none runs.
    bool WaitForThreads(std::chrono::milliseconds bound);

private:
    struct CShared;
    struct CRun;
    void WakeRun();
    static int SecondsToNextPoll(CShared& shared, int64_t lastPoll);
    static void PollingThread(const std::shared_ptr<CShared>& shared, const std::shared_ptr<CRun>& run);
    static void PollDocument(CShared& shared, CRun& run, const std::weak_ptr<IPolledDocument>& which);

    const StartLoop m_startLoop;
    std::shared_ptr<CShared> m_shared;
    std::mutex m_runLock;
    std::shared_ptr<CRun> m_run;  // null when stopped
};
