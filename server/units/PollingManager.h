#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "server/runtime/BaseObject.h"
#include "server/runtime/Thread.h"

class CPollingWorker;
class CUnitRegistry;
class SnmpRequestManager;

// What a worker reports back to.
class CPollingWorkerOwner {
public:
    virtual ~CPollingWorkerOwner() = default;
    // Puts the worker back among the idle ones; 0x80003b14 when refused.
    virtual uint32_t ReturnWorker(CPollingWorker* worker) = 0;
};

// The server's watch over its fleet: every interval, each unit whose last
// stamped change is at least an interval old is handed to one of five
// workers, which reads the MAC address at the unit's IP address and records
// in the registry whether the unit answered; when another registered unit
// answers there, that unit moves to the address.
class CPollingManager : public CPollingWorkerOwner, public CThread {
public:
    static constexpr size_t kWorkerCount = 5;
    static constexpr uint32_t kInternalPollingError = 0x80003B14u;
    static constexpr unsigned long kDefaultPauseMs = 10000;

    // Polls through the given registry and request manager (null: the ones
    // the start-up sequence made).
    explicit CPollingManager(CUnitRegistry* registry = nullptr, SnmpRequestManager* manager = nullptr);
    ~CPollingManager() override;

    void SetInterval(unsigned long milliseconds);
    // The wait after a pass that took the whole interval or longer.
    void SetPause(unsigned long milliseconds);
    // Starts the manager's thread; the end semaphore is released when it ends.
    bool Start(CSemaphoreObject* endSemaphore);
    // Ends the wait between passes at once; a pass stops handing out units
    // and the thread ends once the running polls end.
    void Stop() override;
    uint32_t ReturnWorker(CPollingWorker* worker) override;
    // One pass on the caller's thread, for a manager whose thread is not
    // started (benchmarks); returns once every poll of the pass ended.
    void PollOnce();

    // Seconds since 1970, as the registry stamps its update times.
    virtual int32_t Now() const;

    CUnitRegistry* Registry() const { return m_registry; }
    SnmpRequestManager* Manager() const { return m_manager; }

protected:
    int Run() override;

private:
    bool KeepRunning();
    unsigned long Interval();
    void CreateWorkers();
    void DeleteWorkers();
    CPollingWorker* TakeIdleWorker();
    void WaitForIdleWorkers();
    void RunPass();

    CUnitRegistry* m_registry;
    SnmpRequestManager* m_manager;
    std::mutex m_runningLock;
    bool m_running = true;
    std::mutex m_intervalLock;
    unsigned long m_intervalMs = 10;
    unsigned long m_pauseMs = kDefaultPauseMs;
    std::mutex m_poolLock;
    std::condition_variable m_poolChanged;
    std::deque<CPollingWorker*> m_idle;
    std::vector<CPollingWorker*> m_workers;
    CSemaphoreObject m_stopSemaphore{0, 1};
    // One for the manager's life, so a worker's release that comes after
    // the end-of-pass check (it rejoins the pool first) always finds it:
    // its count returns to four permits once every poll of a pass released.
    CSemaphoreObject m_passSemaphore{4, 0x7FFFFFFF};
};

// One polling thread, created on its first unit and then only woken.
class CPollingWorker : public CThread {
public:
    explicit CPollingWorker(CPollingManager& owner);
    ~CPollingWorker() override;

    void SetUnit(const std::string& macAddress);
    // Polls the unit set last; releases the pass semaphore when done.
    bool Start(CSemaphoreObject* passSemaphore);
    // Ends the thread and waits for it.
    void Stop() override;

    // One poll, on the caller's thread.
    static void PollUnit(CPollingManager& owner, const std::string& macAddress);

protected:
    int Run() override;

private:
    bool KeepRunning();

    CPollingManager& m_owner;
    std::mutex m_unitLock;
    std::string m_mac;
    CSemaphoreObject* m_pass = nullptr;
    std::mutex m_startedLock;
    bool m_started = false;
    std::mutex m_runningLock;
    bool m_running = true;
    CSemaphoreObject m_go{0, 1};
    CSemaphoreObject m_end{0, 0x7FFFFFFF};
};
