#pragma once

#include <cstddef>
#include <string>
#include <thread>

#include "server/runtime/BaseObject.h"

// One operating-system thread running entry(argument).
class COsThread {
public:
    using Entry = void (*)(void* argument);

    COsThread() = default;
    COsThread(const COsThread&) = delete;
    COsThread& operator=(const COsThread&) = delete;
    // Waits for the thread to end.
    ~COsThread() { Join(); }

    // Stack size and priority are accepted for the callers' sake; threads run
    // with the system's defaults (the small stacks asked for elsewhere are
    // below what Linux allows). False when the system refuses the thread.
    bool Create(Entry entry, void* argument, size_t stackSize, int priority);
    // Waits for the thread to end; does nothing when there is none or when
    // called on the thread itself.
    void Join();
    bool IsCreated() const { return m_thread.joinable(); }
    bool IsCurrent() const { return m_thread.get_id() == std::this_thread::get_id(); }

private:
    std::thread m_thread;
};

// Base of the server's long-running workers: a thread with a start handshake
// and an optional end semaphore released once Run has returned.
//
// Stop the thread and wait for its end before deleting the object: the
// destructor waits without limit for the thread, and a derived part must not
// be torn down while Run still uses it.
class CThread : public CBaseObject {
public:
    static constexpr size_t kMaxNameLength = 63;

    explicit CThread(long tag = 0);
    CThread(const CThread&) = delete;
    CThread& operator=(const CThread&) = delete;
    ~CThread() override;

    // Asks the thread to end.
    virtual void Stop() = 0;
    // The thread body.
    virtual int Run() = 0;

    // Starts the thread and returns once Run has begun. False when the system
    // refuses the thread or the thread was started before; Run is then not
    // called and the end semaphore is not released.
    bool Start(CSemaphoreObject* endSemaphore = nullptr, int priority = 0, size_t stackSize = 0);

    // At most 63 characters are kept.
    void SetName(const char* name);
    std::string GetName() const;
    long GetTag() const { return m_tag; }
    bool IsRunning() const;
    bool IsNotStarted() const;

protected:
    // Waits for the OS thread to end. Derived destructors call it first so
    // that Run never sees a half-destroyed object.
    void Join() { m_osThread.Join(); }
    bool IsOwnThread() const { return m_osThread.IsCurrent(); }

private:
    static void ThreadFunction(void* argument);

    mutable CCriticalSectionObject m_nameLock;
    char m_name[kMaxNameLength + 1];
    bool m_notStarted = true;
    bool m_running = false;
    CSemaphoreObject m_startSemaphore{0, 1};
    CSemaphoreObject* m_endSemaphore = nullptr;
    mutable CCriticalSectionObject m_lock;
    long m_tag;
    COsThread m_osThread;
};
