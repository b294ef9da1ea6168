#pragma once

#include <cstdint>
#include <vector>

#include "server/runtime/BaseObject.h"
#include "server/runtime/Result.h"
#include "server/runtime/Thread.h"

class CMessageBlock;

// First-in first-out ring of queued messages. Its callers hold the owning
// message thread's queue lock; the queue's own lock guards only its name.
class CMessageQueue {
public:
    static constexpr int kInitialCapacity = 25;
    static constexpr int kGrowth = 50;

    enum class EKind : uint8_t { Plain, Bounded, Sync };

    struct SEntry {
        int32_t id = 0;
        CMessageBlock* message = nullptr;
        CSemaphoreObject* semaphore = nullptr;  // Sync only
        CBaseObject* result = nullptr;          // the CResult of Sync, the object of Bounded
        EKind kind = EKind::Plain;
    };

    explicit CMessageQueue(int capacity = kInitialCapacity);
    CMessageQueue(const CMessageQueue&) = delete;
    CMessageQueue& operator=(const CMessageQueue&) = delete;

    void Push(const SEntry& entry);
    // False when empty.
    bool Pop(SEntry& entry);
    bool IsEmpty() const { return m_count == 0; }
    int GetCount() const { return m_count; }
    int GetCapacity() const { return static_cast<int>(m_entries.size()); }

    void SetName(const char* name);

private:
    void Grow();

    std::vector<SEntry> m_entries;
    int m_count = 0;
    int m_head = 0;
    int m_tail = -1;
    CCriticalSectionObject m_nameLock;
    char m_name[CThread::kMaxNameLength + 1];
};

// A thread with its own queue. Messages are handled one at a time on the
// thread, in queue order, outside the queue lock. A posted message block (and
// the object of a bounded post) belongs to the thread from the post on: it is
// deleted after its handler, or handed to OnRejected when the thread refuses
// it or drops it at stop.
class CMessageThread : public CThread {
public:
    static constexpr int32_t kStopMessage = -1;
    static constexpr uint32_t kNotAccepted = 0x40000BB9;  // no longer accepting posts
    static constexpr uint32_t kStopped = 0x40000BBA;      // stopped before the request ran

    CMessageThread(long tag, uint16_t boundedLimit);
    ~CMessageThread() override;

    // Names both the thread and its queue.
    void SetName(const char* name);

    // Queues a plain message; kNotAccepted (message rejected) once stopping.
    CResult Post(int32_t id, CMessageBlock* message);
    // Queues a request and waits until OnSyncMessage has run; returns the code
    // it set, kStopped when the thread stopped first, kNotAccepted when it no
    // longer accepts posts. Never call it from the thread itself.
    CResult PostAndWait(int32_t id, CMessageBlock* message);
    // Queues while the loop runs, posts are accepted and fewer than the
    // bounded limit are pending; otherwise both go to OnRejected.
    void PostBounded(int32_t id, CMessageBlock* message, CBaseObject* object);

    // The stop message goes behind what is queued; only the first call counts.
    virtual void RequestStop();
    // Rejects what is queued, then queues the stop message.
    virtual void Abort();

    void Stop() override { RequestStop(); }
    int Run() override;

    uint16_t GetPendingBounded() const;
    bool IsAccepting() const;
    int GetQueuedCount() const;

protected:
    virtual void MessageLoop();
    // Base: the stop message calls OnStop, every other id is ignored.
    // Derived classes pass the ids they do not handle on to this one.
    virtual void OnMessage(int32_t id, CMessageBlock* message);
    virtual void OnSyncMessage(int32_t id, CMessageBlock* message, CResult* result);
    // Base: does nothing. The object belongs to the handler.
    virtual void OnBoundedMessage(int32_t id, CMessageBlock* message, CBaseObject* object);
    // Base: deletes the message and the object.
    virtual void OnRejected(int32_t id, CMessageBlock* message, CBaseObject* object);
    virtual void OnStop(CMessageBlock* message);
    // Called under the queue lock after every entry queued, so a loop that
    // waits on something besides the queue semaphore can be woken. Must not
    // post or take other locks.
    virtual void OnQueued() {}

    // Pops the head entry under the queue lock; false when the queue is empty.
    bool PopEntry(CMessageQueue::SEntry& entry);
    // Runs the entry's handler, wakes a synchronous poster, deletes the message.
    void Dispatch(CMessageQueue::SEntry& entry);
    bool IsStopFlagSet() const;
    void EnterLoop();
    // Leaves the loop: no more posts, what is left is rejected.
    void LeaveLoop();

    CCriticalSectionObject& QueueLock() { return m_queueLock; }
    CSemaphoreObject& QueueSemaphore() { return m_queueSemaphore; }
    bool LoopRunningLocked() const { return m_loopRunning; }
    bool AcceptingLocked() const { return m_accepting; }

private:
    // Takes every queued entry out under the queue lock; sync posters get
    // kStopped. Returns them for RejectEntries outside the lock.
    std::vector<CMessageQueue::SEntry> TakeQueuedLocked();
    void RejectEntries(std::vector<CMessageQueue::SEntry>& entries);

    bool m_loopRunning = false;
    bool m_stopFlag = false;
    bool m_stopRequested = false;
    bool m_accepting = true;
    uint16_t m_pendingBounded = 0;
    uint16_t m_boundedLimit;
    CMessageQueue m_queue;
    CSemaphoreObject m_queueSemaphore{0, 2147483647L};
    mutable CCriticalSectionObject m_queueLock;
};
