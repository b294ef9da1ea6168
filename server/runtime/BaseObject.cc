#include "server/runtime/BaseObject.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>

CSemaphoreObject::CSemaphoreObject(long initialCount, long maximumCount)
    : m_count(initialCount), m_maximum(maximumCount) {}

void CSemaphoreObject::Wait() {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_cv.wait(lock, [this] { return m_count > 0; });
    --m_count;
}

bool CSemaphoreObject::Wait(unsigned long milliseconds) {
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!m_cv.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return m_count > 0; }))
        return false;
    --m_count;
    return true;
}

bool CSemaphoreObject::Release(bool yield) {
    bool released = false;
    {
        // Notify under the lock: a waiter that takes the count may destroy
        // the semaphore as soon as the lock is free (a one-shot handshake).
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_count < m_maximum) {
            ++m_count;
            released = true;
            m_cv.notify_one();
        }
    }
    if (yield) std::this_thread::yield();
    return released;
}

long CSemaphoreObject::GetCount() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_count;
}

void CLockGuard::Lock() {
    if (m_section) m_section->Enter();
    else if (m_semaphore) m_semaphore->Wait();
    m_locked = true;
}

void CLockGuard::Unlock() {
    if (m_locked) Release();
}

void CLockGuard::Release() {
    // A critical section can only be left by its holder: leaving one that is
    // not held would corrupt it, so that half follows the flag.
    if (m_section) {
        if (m_locked) m_section->Leave();
    }
    else if (m_semaphore) m_semaphore->Release();
    m_locked = false;
}

void CPointerVector::Add(void* pointer) {
    if (m_count == m_capacity) {
        int capacity = m_count + 1;
        void** items = static_cast<void**>(std::realloc(m_items, sizeof(void*) * static_cast<size_t>(capacity)));
        if (!items) throw std::bad_alloc();
        m_items = items;
        m_capacity = capacity;
    }
    m_items[m_count++] = pointer;
}

void CPointerVector::RemoveAll() {
    std::free(m_items);
    m_items = nullptr;
    m_count = 0;
    m_capacity = 0;
}
