/*
 * Runs a thread that takes messages from its own queue and hands each to a handler chosen by its
 * kind. Posters push an entry and release the queue semaphore under m_queueLock; the loop waits,
 * pops one entry under that lock and dispatches it with the lock free. Stopping travels through
 * the same queue: the stop message reaches OnStop, which sets the flag that ends the loop, and
 * LeaveLoop then rejects what is left. An entry is dispatched, rejected or freed by the
 * destructor, and a waiting poster is woken in each case.
 */
#include "server/runtime/MessageThread.h"

#include <cassert>
#include <cstring>

#include "server/runtime/MessageBlock.h"

// At least one slot is kept, because Push and Pop take indices modulo the capacity.
CMessageQueue::CMessageQueue(int capacity) : m_entries(static_cast<size_t>(capacity > 0 ? capacity : 1)) {
    SetName("Unknown Thread");
}

void CMessageQueue::Push(const SEntry& entry) {
    // Growing comes first because Grow resets m_tail: a full ring of 25 becomes 75 with m_tail at
    // 24, and the new entry lands at index 25.
    if (m_count == GetCapacity()) Grow();
    m_tail = (m_tail + 1) % GetCapacity();
    m_entries[static_cast<size_t>(m_tail)] = entry;
    ++m_count;
}

bool CMessageQueue::Pop(SEntry& entry) {
    if (m_count == 0) return false;
    entry = m_entries[static_cast<size_t>(m_head)];
    // Clears the slot so that the ring keeps no pointer to a message the caller now holds.
    m_entries[static_cast<size_t>(m_head)] = SEntry();
    m_head = (m_head + 1) % GetCapacity();
    --m_count;
    return true;
}

void CMessageQueue::Grow() {
    // Copy in queue order so that the head moves to index 0.
    std::vector<SEntry> grown(m_entries.size() + kGrowth);
    // GetCapacity gives the old size until the swap, so with the head at 10 of 25 the copy wraps
    // to index 0 at i = 15.
    for (int i = 0; i < m_count; ++i)
        grown[static_cast<size_t>(i)] = m_entries[static_cast<size_t>((m_head + i) % GetCapacity())];
    m_entries.swap(grown);
    m_head = 0;
    m_tail = m_count - 1;
}

void CMessageQueue::SetName(const char* name) {
    CLockGuard guard(&m_nameLock);
    guard.Lock();
    size_t n = name ? std::strlen(name) : 0;
    if (n > CThread::kMaxNameLength) n = CThread::kMaxNameLength;
    if (n) std::memcpy(m_name, name, n);
    m_name[n] = '\0';
}

CMessageThread::CMessageThread(long tag, uint16_t boundedLimit) : CThread(tag), m_boundedLimit(boundedLimit) {}

CMessageThread::~CMessageThread() {
    // The thread must have ended before its queue is emptied without the lock.
    Join();
    // A thread that never ran keeps its messages until now; they are neither
    // handled nor rejected, only freed.
    CMessageQueue::SEntry entry;
    // OnRejected is not used here: the derived part is already destroyed, so a virtual call would
    // reach only this class's version.
    while (m_queue.Pop(entry)) {
        if (entry.kind == CMessageQueue::EKind::Sync) {
            *static_cast<CResult*>(entry.result) = CResult(kStopped);
            entry.semaphore->Release();
        } else if (entry.kind == CMessageQueue::EKind::Bounded) {
            delete entry.result;
        }
        delete entry.message;
    }
}

void CMessageThread::SetName(const char* name) {
    CLockGuard guard(&m_queueLock);
    guard.Lock();
    CThread::SetName(name);
    m_queue.SetName(name);
}

CResult CMessageThread::Post(int32_t id, CMessageBlock* message) {
    {
        CLockGuard guard(&m_queueLock);
        guard.Lock();
        // Testing and pushing under one lock keeps a post from landing behind the stop message of
        // RequestStop, which clears m_accepting under the same lock. Posts made before the loop
        // starts are accepted and wait.
        if (m_accepting) {
            m_queue.Push({id, message, nullptr, nullptr, CMessageQueue::EKind::Plain});
            m_queueSemaphore.Release();
            OnQueued();
            return CResult(0);
        }
    }
    OnRejected(id, message, nullptr);
    return CResult(kNotAccepted);
}

CResult CMessageThread::PostAndWait(int32_t id, CMessageBlock* message) {
    assert(!IsOwnThread() && "a handler must not wait on its own thread");
    CSemaphoreObject done(0, 1);
    CResult result(0);
    bool queued = false;
    {
        CLockGuard guard(&m_queueLock);
        guard.Lock();
        if (m_accepting) {
            m_queue.Push({id, message, &done, &result, CMessageQueue::EKind::Sync});
            m_queueSemaphore.Release();
            OnQueued();
            queued = true;
        }
    }
    if (!queued) {
        // Null rather than &result, because the base OnRejected deletes the object and result
        // lives on this stack.
        OnRejected(id, message, nullptr);
        return CResult(kNotAccepted);
    }
    // Waits outside the lock, which the loop needs to pop the entry. The entry's pointers to done
    // and result stay valid because this call does not return before the release; a handler that
    // sets nothing leaves the code 0.
    done.Wait();
    return result;
}

void CMessageThread::PostBounded(int32_t id, CMessageBlock* message, CBaseObject* object) {
    {
        CLockGuard guard(&m_queueLock);
        guard.Lock();
        // The count covers queued entries only and drops at the pop, so with a limit of 2 one
        // object may be in its handler while two more wait. A limit of 0 refuses every bounded
        // post.
        if (m_loopRunning && m_accepting && m_pendingBounded < m_boundedLimit) {
            m_queue.Push({id, message, nullptr, object, CMessageQueue::EKind::Bounded});
            ++m_pendingBounded;
            m_queueSemaphore.Release();
            OnQueued();
            return;
        }
    }
    OnRejected(id, message, object);
}

void CMessageThread::RequestStop() {
    CLockGuard guard(&m_queueLock);
    guard.Lock();
    if (m_stopFlag || m_stopRequested) return;
    // The entry carries no message, so handlers and OnRejected overrides must accept null for this
    // id.
    m_queue.Push({kStopMessage, nullptr, nullptr, nullptr, CMessageQueue::EKind::Plain});
    m_queueSemaphore.Release();
    OnQueued();
    m_accepting = false;
    m_stopRequested = true;
}

void CMessageThread::Abort() {
    std::vector<CMessageQueue::SEntry> rejected;
    {
        CLockGuard guard(&m_queueLock);
        guard.Lock();
        if (m_stopFlag) return;
        // This also takes out a stop message queued earlier, so a new one is pushed even when
        // m_stopRequested is already set.
        rejected = TakeQueuedLocked();
        m_queue.Push({kStopMessage, nullptr, nullptr, nullptr, CMessageQueue::EKind::Plain});
        m_queueSemaphore.Release();
        OnQueued();
        m_accepting = false;
        m_stopRequested = true;
    }
    RejectEntries(rejected);
}

int CMessageThread::Run() {
    MessageLoop();
    return 0;
}

void CMessageThread::MessageLoop() {
    EnterLoop();
    // OnStop sets the flag inside Dispatch, so the loop ends without another wait. An OnMessage
    // override that does not pass kStopMessage on would keep it running.
    while (!IsStopFlagSet()) {
        m_queueSemaphore.Wait();
        CMessageQueue::SEntry entry;
        // Wake-ups whose entries Abort already took find the queue empty.
        if (PopEntry(entry)) Dispatch(entry);
    }
    LeaveLoop();
}

void CMessageThread::EnterLoop() {
    CLockGuard guard(&m_queueLock);
    guard.Lock();
    m_loopRunning = true;
}

void CMessageThread::LeaveLoop() {
    std::vector<CMessageQueue::SEntry> rejected;
    {
        CLockGuard guard(&m_queueLock);
        guard.Lock();
        m_loopRunning = false;
        m_accepting = false;
        // Entries can remain: a stop message sent through Post does not clear m_accepting, so
        // later posts may stand behind it.
        rejected = TakeQueuedLocked();
    }
    RejectEntries(rejected);
}

bool CMessageThread::IsStopFlagSet() const {
    CLockGuard guard(&m_queueLock);
    guard.Lock();
    return m_stopFlag;
}

bool CMessageThread::PopEntry(CMessageQueue::SEntry& entry) {
    CLockGuard guard(&m_queueLock);
    guard.Lock();
    if (!m_queue.Pop(entry)) return false;
    if (entry.kind == CMessageQueue::EKind::Bounded) --m_pendingBounded;
    return true;
}

void CMessageThread::Dispatch(CMessageQueue::SEntry& entry) {
    switch (entry.kind) {
    case CMessageQueue::EKind::Sync:
        OnSyncMessage(entry.id, entry.message, static_cast<CResult*>(entry.result));
        // The poster may return right after this, and its semaphore and result go with its stack
        // frame, so neither is touched again.
        entry.semaphore->Release();
        break;
    case CMessageQueue::EKind::Bounded:
        OnBoundedMessage(entry.id, entry.message, entry.result);
        break;
    case CMessageQueue::EKind::Plain:
        OnMessage(entry.id, entry.message);
        break;
    }
    delete entry.message;
}

std::vector<CMessageQueue::SEntry> CMessageThread::TakeQueuedLocked() {
    std::vector<CMessageQueue::SEntry> taken;
    taken.reserve(static_cast<size_t>(m_queue.GetCount()));
    CMessageQueue::SEntry entry;
    while (m_queue.Pop(entry)) {
        // Keeps the count equal to the bounded entries still queued, as PopEntry does.
        if (entry.kind == CMessageQueue::EKind::Bounded) --m_pendingBounded;
        taken.push_back(entry);
    }
    return taken;
}

void CMessageThread::RejectEntries(std::vector<CMessageQueue::SEntry>& entries) {
    for (CMessageQueue::SEntry& entry : entries) {
        switch (entry.kind) {
        case CMessageQueue::EKind::Sync:
            *static_cast<CResult*>(entry.result) = CResult(kStopped);
            // The result is stored before the release, since the poster reads it as soon as it
            // wakes.
            entry.semaphore->Release();
            OnRejected(entry.id, entry.message, nullptr);
            break;
        case CMessageQueue::EKind::Bounded:
            OnRejected(entry.id, entry.message, entry.result);
            break;
        case CMessageQueue::EKind::Plain:
            OnRejected(entry.id, entry.message, nullptr);
            break;
        }
    }
}

uint16_t CMessageThread::GetPendingBounded() const {
    CLockGuard guard(&m_queueLock);
    guard.Lock();
    return m_pendingBounded;
}

int CMessageThread::GetQueuedCount() const {
    CLockGuard guard(&m_queueLock);
    guard.Lock();
    return m_queue.GetCount();
}

bool CMessageThread::IsAccepting() const {
    CLockGuard guard(&m_queueLock);
    guard.Lock();
    return m_accepting;
}

void CMessageThread::OnMessage(int32_t id, CMessageBlock* message) {
    if (id == kStopMessage) OnStop(message);
}

void CMessageThread::OnSyncMessage(int32_t, CMessageBlock*, CResult*) {}

void CMessageThread::OnBoundedMessage(int32_t, CMessageBlock*, CBaseObject*) {}

// An override takes over both deletions; either pointer may be null, which delete accepts.
void CMessageThread::OnRejected(int32_t, CMessageBlock* message, CBaseObject* object) {
    delete message;
    delete object;
}

void CMessageThread::OnStop(CMessageBlock*) {
    CLockGuard guard(&m_queueLock);
    guard.Lock();
    m_stopFlag = true;
    // From here on PostBounded refuses, while Post goes by m_accepting alone.
    m_loopRunning = false;
}
