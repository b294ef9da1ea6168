/*
 * Checks how timer ticks reach a message thread: ticks fired during a busy handler collapse into
 * one, ticking resumes after a stop, and destruction returns with the timer still running. The
 * probe counts ticks where they fire (OnTick) and where they are handled (OnTimerTick), and its
 * semaphores replace sleeps.
 */
#include "server/runtime/TimedMessageThread.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

constexpr int32_t kTimedBusy = 1;
constexpr int32_t kTimedFlush = 2;
constexpr int kSinkCallsWhileBusy = 5;

class CTickProbe : public CTimedMessageThread {
public:
    // A 1 ms period keeps the test short; what it checks does not depend on it.
    CTickProbe() : CTimedMessageThread(0, 1, 0) {}
    // Joined here because the overrides use members that are destroyed once this body ends.
    ~CTickProbe() override { Join(); }

    void OnTick() override {
        CTimedMessageThread::OnTick();
        // Equality, not >=, so the semaphore is released once, at the fifth tick.
        if (++sinkCalls == kSinkCallsWhileBusy) enoughTicks.Release();
    }

    std::atomic<int> sinkCalls{0};
    std::atomic<int> timerTicks{0};
    CSemaphoreObject enoughTicks{0, 1};
    CSemaphoreObject entered{0, 1};
    CSemaphoreObject gate{0, 1};
    CSemaphoreObject ticked{0, 1};

protected:
    // kTimedBusy parks the handler between entered and gate, so ticks pile up behind it.
    void OnMessage(int32_t id, CMessageBlock* message) override {
        if (id == kTimedBusy) {
            entered.Release();
            gate.Wait();
        }
        CMessageThread::OnMessage(id, message);
    }
    void OnSyncMessage(int32_t, CMessageBlock*, CResult*) override {}
    void OnTimerTick() override {
        ++timerTicks;
        ticked.Release();
    }
};

TEST(TimedMessageThread, TicksWhileBusyCoalesceIntoOne) {
    CTickProbe probe;
    CSemaphoreObject end(0, 1);
    ASSERT_TRUE(probe.Start(&end));

    probe.Post(kTimedBusy, nullptr);
    probe.entered.Wait();
    probe.StartTick();
    probe.StartTick();  // already running: no second timer
    probe.enoughTicks.Wait();  // several ticks fired while the handler was busy
    probe.StopTick();
    probe.gate.Release();
    // Handled after the pending tick, which was queued first.
    EXPECT_EQ(probe.PostAndWait(kTimedFlush, nullptr).GetCode(), 0u);

    // At least, since more ticks can fire before StopTick.
    EXPECT_GE(probe.sinkCalls.load(), kSinkCallsWhileBusy);
    EXPECT_EQ(probe.timerTicks.load(), 1);

    probe.RequestStop();
    end.Wait();
}

TEST(TimedMessageThread, TickRunsOnTheThreadAgainAfterRestart) {
    CTickProbe probe;
    CSemaphoreObject end(0, 1);
    ASSERT_TRUE(probe.Start(&end));
    probe.StartTick();
    probe.ticked.Wait();
    probe.StopTick();
    probe.PostAndWait(kTimedFlush, nullptr);
    // The flush let queued ticks finish; draining their leftover signal keeps the next Wait from
    // returning before a new tick.
    while (probe.ticked.Wait(0UL)) {
    }
    const int before = probe.timerTicks.load();
    probe.StartTick();
    probe.ticked.Wait();
    EXPECT_GT(probe.timerTicks.load(), before);
    probe.StopTick();
    probe.RequestStop();
    end.Wait();
}

TEST(TimedMessageThread, DestroyedWithTickRunningEndsThePublisher) {
    // Declared outside the block so that it outlives the probe holding its pointer.
    CSemaphoreObject end(0, 1);
    {
        CTickProbe probe;
        ASSERT_TRUE(probe.Start(&end));
        probe.StartTick();
        probe.ticked.Wait();
        probe.RequestStop();
        end.Wait();
    }  // must return: the publisher quits even while its timer runs
    SUCCEED();
}

} // namespace
