/*
 * Exercises the locks, the pointer vector and the singleton of the runtime. The guard tests read a
 * semaphore's count to see what each guard call did to it. Where ownership between threads
 * matters, a second thread takes or releases the lock and is joined before the objects it captured
 * go out of scope.
 */
#include "server/runtime/BaseObject.h"
#include "server/runtime/Singleton.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

TEST(LockGuard, UnlockOnlyWhenLockedReleaseAlways) {
    // Starts at 0 of 2, so a second, unwanted release would show as 2 instead of being hidden by
    // the maximum.
    CSemaphoreObject sem(0, 2);
    {
        CLockGuard guard(&sem);
        guard.Unlock();  // not locked: nothing
        EXPECT_EQ(sem.GetCount(), 0);
        guard.Release();  // releases regardless of the flag
        EXPECT_EQ(sem.GetCount(), 1);
    }
    EXPECT_EQ(sem.GetCount(), 1);  // destructor does nothing once unlocked

    CSemaphoreObject binary(1, 1);
    {
        CLockGuard guard(&binary);
        guard.Lock();
        EXPECT_EQ(binary.GetCount(), 0);
        guard.Unlock();
        guard.Unlock();  // second unlock does nothing
        EXPECT_EQ(binary.GetCount(), 1);
        guard.Lock();
    }
    EXPECT_EQ(binary.GetCount(), 1);  // released by scope end
}

TEST(LockGuard, CriticalSectionIsReentrant) {
    CCriticalSectionObject cs;
    CLockGuard outer(&cs);
    outer.Lock();
    CLockGuard inner(&cs);
    // The same thread enters twice, so both Unlock calls are needed before TryEnter can succeed on
    // another thread.
    inner.Lock();
    inner.Unlock();
    outer.Unlock();
    // Another thread can now take it.
    std::thread t([&] { EXPECT_TRUE(cs.TryEnter()); cs.Leave(); });
    t.join();
}

TEST(Semaphore, ReleaseNeverPassesMaximumAndCrossThreadRelease) {
    CSemaphoreObject end(0, 1);
    EXPECT_TRUE(end.Release());
    EXPECT_FALSE(end.Release());
    EXPECT_EQ(end.GetCount(), 1);
    end.Wait();
    // Wait() above took the single count, so a zero timeout gives up at once.
    EXPECT_FALSE(end.Wait(0UL));
    std::thread t([&] { end.Release(true); });
    end.Wait();  // released by the other thread
    t.join();
}

TEST(PointerVector, GrowsToExactCount) {
    CPointerVector v;
    int a = 0, b = 0;
    v.Add(&a);
    v.Add(&b);
    EXPECT_EQ(v.GetCount(), 2);
    EXPECT_EQ(v.GetCapacity(), 2);
    EXPECT_EQ(v.GetAt(1), &b);
    EXPECT_EQ(v.GetAt(2), nullptr);
    v.RemoveAll();
    EXPECT_EQ(v.GetCount(), 0);
}

struct Counted {
    static inline std::atomic<int> constructed{0};
    Counted() { ++constructed; }
};

TEST(Singleton, ConcurrentFirstUseCreatesOne) {
    std::vector<std::thread> threads;
    std::vector<Counted*> seen(16);
    // Each thread writes its own element, so the vector needs no lock; i is copied because the
    // loop goes on changing it.
    for (int i = 0; i < 16; ++i) threads.emplace_back([&, i] { seen[i] = CSingleton<Counted>::Get(); });
    for (auto& t : threads) t.join();
    EXPECT_EQ(Counted::constructed.load(), 1);
    for (auto* p : seen) EXPECT_EQ(p, seen[0]);
    CSingleton<Counted>::Destroy();
    EXPECT_EQ(CSingleton<Counted>::Instance(), nullptr);
}

} // namespace
