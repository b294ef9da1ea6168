#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>

// Common root of the server's objects.
class CBaseObject {
public:
    CBaseObject() = default;
    CBaseObject(const CBaseObject&) = default;
    CBaseObject& operator=(const CBaseObject&) = default;
    virtual ~CBaseObject() = default;
};

// Re-entrant lock, entered and left by the same thread.
class CCriticalSectionObject : public CBaseObject {
public:
    CCriticalSectionObject() = default;
    CCriticalSectionObject(const CCriticalSectionObject&) = delete;
    CCriticalSectionObject& operator=(const CCriticalSectionObject&) = delete;

    void Enter() { m_mutex.lock(); }
    void Leave() { m_mutex.unlock(); }
    bool TryEnter() { return m_mutex.try_lock(); }

private:
    std::recursive_mutex m_mutex;
};

// Counting semaphore. Used as a binary lock (1 of 1), a counting lock and an
// end signal (0 of 1); it may be released by another thread than the taker.
class CSemaphoreObject : public CBaseObject {
public:
    CSemaphoreObject(long initialCount, long maximumCount);
    CSemaphoreObject(const CSemaphoreObject&) = delete;
    CSemaphoreObject& operator=(const CSemaphoreObject&) = delete;

    void Wait();
    // Waits at most `milliseconds`; true when the count was taken.
    bool Wait(unsigned long milliseconds);
    // Adds one to the count (never past the maximum); with `yield`, gives up
    // the rest of the time slice. False when the count was already at maximum.
    bool Release(bool yield = false);
    long GetCount() const;

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    long m_count;
    long m_maximum;
};

// Scoped guard over either kind of lock, so a store can switch lock kinds
// without touching its callers.
class CLockGuard {
public:
    explicit CLockGuard(CCriticalSectionObject* section) : m_section(section) {}
    explicit CLockGuard(CSemaphoreObject* semaphore) : m_semaphore(semaphore) {}
    CLockGuard(const CLockGuard&) = delete;
    CLockGuard& operator=(const CLockGuard&) = delete;
    ~CLockGuard() { Unlock(); }

    void Lock();
    // Leaves or releases only when locked.
    void Unlock();
    // Leaves or releases whatever the locked flag says.
    void Release();
    bool IsLocked() const { return m_locked; }

private:
    CCriticalSectionObject* m_section = nullptr;
    CSemaphoreObject* m_semaphore = nullptr;
    bool m_locked = false;
};

// Vector of pointers it does not own.
class CPointerVector {
public:
    CPointerVector() = default;
    CPointerVector(const CPointerVector&) = delete;
    CPointerVector& operator=(const CPointerVector&) = delete;
    virtual ~CPointerVector() { RemoveAll(); }

    void Add(void* pointer);
    void RemoveAll();
    int GetCount() const { return m_count; }
    int GetCapacity() const { return m_capacity; }
    void* GetAt(int i) const { return (i >= 0 && i < m_count) ? m_items[i] : nullptr; }

private:
    int m_capacity = 0;
    int m_count = 0;
    void** m_items = nullptr;
};
