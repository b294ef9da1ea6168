/*
 * Runs a worker's Run on its own operating-system thread and tells others when it starts and ends.
 * Start creates the thread and waits on the start semaphore, which ThreadFunction releases after
 * it has set the state flags. When Run returns, the flags change first and the end semaphore is
 * released last. m_lock guards the flags, m_nameLock the name.
 */
#include "server/runtime/Thread.h"

#include <cstring>
#include <system_error>

bool COsThread::Create(Entry entry, void* argument, size_t /*stackSize*/, int /*priority*/) {
    // Assigning to a std::thread that is still joinable would terminate the process.
    if (m_thread.joinable()) return false;
    try {
        m_thread = std::thread(entry, argument);
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

void COsThread::Join() {
    if (!m_thread.joinable()) return;
    if (IsCurrent()) {
        // Deleted from its own thread: joining would never return.
        m_thread.detach();
        return;
    }
    m_thread.join();
}

CThread::CThread(long tag) : m_tag(tag) {
    SetName("Unknown Thread");
}

CThread::~CThread() {
    Join();
}

bool CThread::Start(CSemaphoreObject* endSemaphore, int priority, size_t stackSize) {
    CLockGuard guard(&m_lock);
    guard.Lock();
    // m_notStarted never becomes true again, so an object runs once. IsCreated covers the moment
    // before the new thread has cleared the flag.
    if (!m_notStarted || m_osThread.IsCreated()) return false;
    // Set before the thread exists, so that even a Run that returns at once finds it.
    m_endSemaphore = endSemaphore;
    if (!m_osThread.Create(&CThread::ThreadFunction, this, stackSize, priority)) {
        m_endSemaphore = nullptr;
        return false;
    }
    // The new thread takes m_lock only after this wait (the lock is ours and
    // re-entrant only for this thread), so release it first.
    guard.Unlock();
    m_startSemaphore.Wait();
    return true;
}

void CThread::ThreadFunction(void* argument) {
    auto* self = static_cast<CThread*>(argument);
    {
        CLockGuard guard(&self->m_lock);
        guard.Lock();
        self->m_running = true;
        self->m_notStarted = false;
    }
    self->m_startSemaphore.Release();
    self->Run();
    CSemaphoreObject* end;
    {
        CLockGuard guard(&self->m_lock);
        guard.Lock();
        self->m_running = false;
        // Copied under the lock; m_running is already false when the waiter wakes.
        end = self->m_endSemaphore;
    }
    if (end) end->Release();
}

void CThread::SetName(const char* name) {
    CLockGuard guard(&m_nameLock);
    guard.Lock();
    size_t n = name ? std::strlen(name) : 0;
    // A null name becomes empty. A text of 70 characters keeps 63, and the terminator takes the
    // last of the 64 bytes.
    if (n > kMaxNameLength) n = kMaxNameLength;
    if (n) std::memcpy(m_name, name, n);
    m_name[n] = '\0';
}

std::string CThread::GetName() const {
    CLockGuard guard(&m_nameLock);
    guard.Lock();
    return m_name;
}

bool CThread::IsRunning() const {
    CLockGuard guard(&m_lock);
    guard.Lock();
    return m_running;
}

bool CThread::IsNotStarted() const {
    CLockGuard guard(&m_lock);
    guard.Lock();
    return m_notStarted;
}
