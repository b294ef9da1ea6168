/*
 * Runs a message thread through scripted sequences and checks which messages were handled, which
 * were rejected, and what code each sender got. A probe thread records every callback, and a
 * harness holds it inside one busy message so that the queue can be filled in a known order before
 * it runs on. Each post hands over a pool block, and bounded posts also an object, so the pool's
 * free count and a live counter show whether everything was deleted. Separate tests cover a thread
 * that never starts, the queue's ring and the plain thread class.
 */
#include "server/runtime/MessageBlock.h"
#include "server/runtime/MessageThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr int32_t kBusy = 100;  // its handler holds the thread until Open()

// An object handed over with a bounded post; counts the live ones so that a
// leak or a double delete shows.
struct CTracked : CBaseObject {
    // Atomic because objects are created on the test's thread and may be deleted on the probe's.
    static inline std::atomic<int> live{0};
    CTracked() { ++live; }
    ~CTracked() override { --live; }
};

class CProbeThread : public CMessageThread {
public:
    explicit CProbeThread(uint16_t limit) : CMessageThread(0, limit) {}
    // Joins here and not only in a base class: the handlers use the members below, which are gone
    // once this destructor has finished.
    ~CProbeThread() override { Join(); }

    std::vector<int32_t> Handled() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_handled;
    }
    std::vector<int32_t> Rejected() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_rejected;
    }
    int Stops() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_stops;
    }

    CSemaphoreObject entered{0, 1};
    CSemaphoreObject gate{0, 1};

protected:
    // The busy message signals entered and then blocks on gate, which keeps later posts queued. It
    // is recorded after the gate opens. The stop message is left out of the list and counted in
    // OnStop. The block is passed to the base and not deleted here.
    void OnMessage(int32_t id, CMessageBlock* message) override {
        if (id == kBusy) {
            entered.Release();
            gate.Wait();
        }
        if (id != kStopMessage) Record(m_handled, id);
        CMessageThread::OnMessage(id, message);
    }
    // Turns the id into the error code, so each waiting sender can be matched with its own
    // message.
    void OnSyncMessage(int32_t id, CMessageBlock*, CResult* result) override {
        Record(m_handled, id);
        *result = CResult::Error(static_cast<uint32_t>(id));
    }
    // The object belongs to the handler once it arrives here and must be deleted; the message
    // block does not.
    void OnBoundedMessage(int32_t id, CMessageBlock*, CBaseObject* object) override {
        Record(m_handled, id);
        delete object;
    }
    void OnRejected(int32_t id, CMessageBlock* message, CBaseObject* object) override {
        Record(m_rejected, id);
        CMessageThread::OnRejected(id, message, object);
    }
    // The lock covers only the counter and is released before the base class runs.
    void OnStop(CMessageBlock* message) override {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            ++m_stops;
        }
        CMessageThread::OnStop(message);
    }

private:
    // Takes the lock itself, so a caller must not hold m_mutex, which is not recursive.
    void Record(std::vector<int32_t>& list, int32_t id) {
        std::lock_guard<std::mutex> lock(m_mutex);
        list.push_back(id);
    }

    std::mutex m_mutex;
    std::vector<int32_t> m_handled;
    std::vector<int32_t> m_rejected;
    int m_stops = 0;
};

// Drives one probe thread through a script. Every post carries a message
// block, so the pool's free count tells whether each one was deleted.
struct Harness {
    explicit Harness(uint16_t limit) : thread(limit) {}

    CMessageBlock* Message(int32_t id) {
        auto* block = new CMessageBlock();
        block->WriteInt32(id);
        return block;
    }
    // A failed assertion only leaves this function, so started stays false and Finish does not
    // wait for an end that would never come.
    void Start() { ASSERT_TRUE(thread.Start(&end)); started = true; }
    // Queues the busy message and waits until its handler holds the thread.
    void Hold() {
        // Needs a started thread, or the wait never ends. Once it returns, the busy message has
        // left the queue and all later posts pile up until Open().
        ASSERT_EQ(thread.Post(kBusy, Message(kBusy)).GetCode(), 0u);
        thread.entered.Wait();
    }
    void Open() { thread.gate.Release(); }
    void Post(int32_t id) { results[id] = thread.Post(id, Message(id)).GetCode(); }
    void Bounded(int32_t id) { thread.PostBounded(id, Message(id), new CTracked()); }
    // Blocks until the message is answered. While the thread is held, this returns only if the
    // post is refused, as in the case that calls it after RequestStop.
    void Sync(int32_t id) { results[id] = thread.PostAndWait(id, Message(id)).GetCode(); }
    // Posts synchronously from another thread and returns once it is queued.
    void SyncQueued(int32_t id) {
        // Dependable only while the thread is held, since the loop below watches the queue count
        // change. The map entry is created before the new thread starts, and std::map keeps its
        // address valid when more are added, so the waiter writes to its own slot alone.
        const int before = thread.GetQueuedCount();
        auto* slot = &asyncResults[id];
        waiters.emplace_back([this, id, slot] { *slot = thread.PostAndWait(id, Message(id)).GetCode(); });
        while (thread.GetQueuedCount() == before) std::this_thread::yield();
    }
    void Finish() {
        // The waiters are joined first, so their codes are complete before they are merged. The
        // script must have called Open() by then. Waiting for end makes sure that the recorded
        // lists no longer change.
        for (auto& t : waiters) t.join();
        waiters.clear();
        for (auto& [id, code] : asyncResults) results[id] = code;
        if (started) {
            thread.RequestStop();
            end.Wait();
        }
    }

    CProbeThread thread;
    CSemaphoreObject end{0, 1};
    bool started = false;
    std::map<int32_t, uint32_t> results;
    std::map<int32_t, uint32_t> asyncResults;
    std::vector<std::thread> waiters;
};

constexpr uint32_t kAccepted = 0;
constexpr uint32_t kRefused = CMessageThread::kNotAccepted;
constexpr uint32_t kDropped = CMessageThread::kStopped;
uint32_t HandlerCode(int32_t id) { return CResult::Error(static_cast<uint32_t>(id)).GetCode(); }

// handled and rejected are compared in full and in order, results only for the ids listed.
struct Case {
    const char* name;
    uint16_t boundedLimit;
    bool start;
    std::function<void(Harness&)> script;
    std::vector<int32_t> handled;
    std::vector<int32_t> rejected;
    std::map<int32_t, uint32_t> results;
    int stops;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class MessageThreadCases : public ::testing::TestWithParam<Case> {};

TEST_P(MessageThreadCases, Behaves) {
    const Case& c = GetParam();
    CMessageBlockPool* pool = CMessageBlockPool::Instance();
    const size_t freeBefore = pool->GetFreeCount();
    const int liveBefore = CTracked::live;
    {
        // The inner block destroys the thread before the counts are compared, because messages
        // still queued are freed only then.
        Harness h(c.boundedLimit);
        if (c.start) h.Start();
        c.script(h);
        h.Finish();
        EXPECT_EQ(h.thread.Handled(), c.handled);
        EXPECT_EQ(h.thread.Rejected(), c.rejected);
        for (const auto& [id, code] : c.results) EXPECT_EQ(h.results[id], code) << "message " << id;
        EXPECT_EQ(h.thread.Stops(), c.stops);
        EXPECT_EQ(h.thread.GetPendingBounded(), 0);
    }
    EXPECT_EQ(pool->GetFreeCount(), freeBefore) << "a message block was not deleted";
    EXPECT_EQ(CTracked::live, liveBefore) << "a bounded object was not deleted";
}

const Case kCases[] = {
    {"PlainPostsRunInOrder", 5, true,
     [](Harness& h) { h.Hold(); h.Post(1); h.Post(2); h.Post(3); h.Open(); },
     {kBusy, 1, 2, 3}, {}, {{1, kAccepted}, {2, kAccepted}, {3, kAccepted}}, 1},
    {"PostAfterRequestStopIsRejected", 5, true,
     [](Harness& h) { h.Hold(); h.thread.RequestStop(); h.Post(5); h.Open(); },
     {kBusy}, {5}, {{5, kRefused}}, 1},
    {"BoundedLimitReachedRejectsUntilOneIsHandled", 2, true,
     [](Harness& h) {
         h.Hold();
         // Nothing drains while the thread is held, so 1 and 2 use up the limit of 2 and 3 is
         // rejected at once.
         h.Bounded(1); h.Bounded(2); h.Bounded(3);
         h.Open();
         h.Sync(50);  // returns once 1 and 2 were handled
         h.Bounded(4);
         h.Sync(51);
     },
     {kBusy, 1, 2, 50, 4, 51}, {3}, {{50, HandlerCode(50)}}, 1},
    {"BoundedPostBeforeTheLoopRunsIsRejected", 2, false,
     [](Harness& h) { h.Bounded(7); },
     {}, {7}, {}, 0},
    {"SyncReturnsTheHandlersCode", 5, true,
     [](Harness& h) { h.Sync(7); },
     {7}, {}, {{7, HandlerCode(7)}}, 1},
    {"SyncQueuedBeforeRequestStopRunsAndReturnsItsCode", 5, true,
     [](Harness& h) { h.Hold(); h.SyncQueued(7); h.thread.RequestStop(); h.Open(); },
     {kBusy, 7}, {}, {{7, HandlerCode(7)}}, 1},
    {"SyncQueuedBehindTheStopMessageGetsStopped", 5, true,
     [](Harness& h) {
         h.Hold();
         h.Post(CMessageThread::kStopMessage);  // the stop id, posts still accepted
         // 8 is accepted but lies behind the stop message, so its sender gets kStopped and not
         // kNotAccepted.
         h.SyncQueued(8);
         h.Open();
     },
     {kBusy}, {8}, {{8, kDropped}}, 1},
    {"SyncAfterRequestStopIsRefused", 5, true,
     [](Harness& h) { h.Hold(); h.thread.RequestStop(); h.Sync(9); h.Open(); },
     {kBusy}, {9}, {{9, kRefused}}, 1},
    {"AbortRejectsEverythingQueued", 5, true,
     [](Harness& h) {
         h.Hold();
         h.Post(1); h.Bounded(2); h.SyncQueued(3);
         // The thread is still held when 4 is refused, so the expected order has Abort reject 1 to
         // 3 before it returns. Message 1 keeps its accepted code, as that was given when it was
         // posted.
         h.thread.Abort();
         h.Post(4);
         h.Open();
     },
     {kBusy}, {1, 2, 3, 4}, {{1, kAccepted}, {3, kDropped}, {4, kRefused}}, 1},
    {"RequestStopTwiceQueuesOneStop", 5, true,
     [](Harness& h) { h.Hold(); h.thread.RequestStop(); h.thread.RequestStop(); h.Open(); },
     {kBusy}, {}, {}, 1},
    {"AbortAfterRequestStopRejectsTheFirstStopMessage", 5, true,
     [](Harness& h) { h.Hold(); h.thread.RequestStop(); h.thread.Abort(); h.Open(); },
     {kBusy}, {CMessageThread::kStopMessage}, {}, 1},
    {"ThirtyQueuedMessagesKeepTheirOrder", 5, true,
     [](Harness& h) { h.Hold(); for (int i = 1; i <= 30; ++i) h.Post(i); h.Open(); },
     {kBusy, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20,
      21, 22, 23, 24, 25, 26, 27, 28, 29, 30}, {}, {}, 1},
};

INSTANTIATE_TEST_SUITE_P(Thread, MessageThreadCases, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

TEST(MessageThread, NeverStartedThreadFreesItsMessagesAndWakesWaiters) {
    CMessageBlockPool* pool = CMessageBlockPool::Instance();
    const size_t freeBefore = pool->GetFreeCount();
    uint32_t code = 0;
    std::thread waiter;
    {
        // The thread is destroyed with both messages queued, and that is what releases the waiter.
        // Joining the waiter inside this block would hang.
        CProbeThread thread(5);
        EXPECT_EQ(thread.Post(1, new CMessageBlock()).GetCode(), 0u);
        waiter = std::thread([&] { code = thread.PostAndWait(2, new CMessageBlock()).GetCode(); });
        while (thread.GetQueuedCount() < 2) std::this_thread::yield();
        EXPECT_TRUE(thread.Handled().empty());
    }
    waiter.join();
    EXPECT_EQ(code, CMessageThread::kStopped);
    EXPECT_EQ(pool->GetFreeCount(), freeBefore);
}

TEST(MessageQueue, GrowsAndWrapsInQueueOrder) {
    CMessageQueue queue;
    CMessageQueue::SEntry e;
    // Move the head to the middle so the ring wraps before it grows.
    for (int i = 0; i < 20; ++i) queue.Push({i, nullptr, nullptr, nullptr, CMessageQueue::EKind::Plain});
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(queue.Pop(e));
    for (int i = 0; i < 26; ++i) queue.Push({i, nullptr, nullptr, nullptr, CMessageQueue::EKind::Plain});
    EXPECT_EQ(queue.GetCapacity(), 75);
    EXPECT_EQ(queue.GetCount(), 26);
    // The ids count up from 0, so an entry lost or moved out of order while the ring grew shows up
    // as a wrong id.
    for (int i = 0; i < 26; ++i) {
        ASSERT_TRUE(queue.Pop(e));
        EXPECT_EQ(e.id, i);
    }
    EXPECT_FALSE(queue.Pop(e));
    EXPECT_TRUE(queue.IsEmpty());
}

// Run lasts until Stop releases the gate, so the test decides when the thread ends.
class CProbeWorker : public CThread {
public:
    ~CProbeWorker() override { Join(); }
    void Stop() override { gate.Release(); }
    int Run() override {
        gate.Wait();
        return 0;
    }
    CSemaphoreObject gate{0, 1};
};

TEST(Thread, StartReturnsRunningAndEndSemaphoreFollowsRun) {
    CProbeWorker worker;
    EXPECT_EQ(worker.GetName(), "Unknown Thread");
    EXPECT_TRUE(worker.IsNotStarted());
    CSemaphoreObject end(0, 1);
    ASSERT_TRUE(worker.Start(&end));
    EXPECT_TRUE(worker.IsRunning());
    EXPECT_FALSE(worker.IsNotStarted());
    EXPECT_FALSE(worker.Start(&end)) << "a thread starts once";
    EXPECT_EQ(end.GetCount(), 0);
    worker.Stop();
    end.Wait();
    // Not running must already hold when the end semaphore is released, since nothing else is
    // waited for here.
    EXPECT_FALSE(worker.IsRunning());
}

TEST(Thread, NameKeepsAtMostSixtyThreeCharacters) {
    CProbeThread thread(1);
    const std::string longName(80, 'x');
    // A name that is too long is cut, not refused: 80 characters become the first 63. The thread
    // need not be started for this.
    thread.SetName(longName.c_str());
    EXPECT_EQ(thread.GetName(), std::string(63, 'x'));
}

} // namespace
