// The session pool's idle limit: the oldest returned sessions close first,
// an address left without sessions is dropped, a unit's slot stays; and the
// count holds while many threads borrow and return at once.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "server/snmp/SnmpLibrary.h"
#include "server/snmp/SnmpSessionPool.h"

namespace {
constexpr const char* kUnitMac = "02005EA1F001";

CSnmpPreferences V2c()
{
    CSnmpPreferences prefs;
    prefs.version = 1;
    prefs.timeout = 100;
    prefs.community = "public";
    return prefs;
}

class SessionPool : public ::testing::Test {
protected:
    static void SetUpTestSuite() { CSnmpLibrary::Initialise(); }
};
} // namespace

TEST_F(SessionPool, IdleSessionsPastTheLimitCloseOldestFirst) {
    CSnmpSessionPool pool(2);
    const CSnmpPreferences prefs = V2c();
    CSnmpSessionPool::CLease first, unit, second, third;
    ASSERT_EQ(pool.LeaseByAddress("127.0.0.2", prefs, first), CResult(0));
    ASSERT_EQ(pool.Lease(kUnitMac, "127.0.0.5", prefs, unit), CResult(0));
    ASSERT_EQ(pool.LeaseByAddress("127.0.0.3", prefs, second), CResult(0));
    ASSERT_EQ(pool.LeaseByAddress("127.0.0.4", prefs, third), CResult(0));
    first.Return();
    unit.Return();
    second.Return();
    // Three idle, two allowed: the first returned goes, and its address with it.
    EXPECT_EQ(pool.OpenSessionsByAddress("127.0.0.2"), 0u);
    EXPECT_EQ(pool.OpenSessions(kUnitMac), 1u);
    EXPECT_EQ(pool.OpenSessionsByAddress("127.0.0.3"), 1u);
    third.Return();
    // The unit's session goes next; the unit stays known.
    EXPECT_EQ(pool.OpenSessions(kUnitMac), 0u);
    EXPECT_TRUE(pool.Knows(kUnitMac));
    EXPECT_EQ(pool.OpenSessionsByAddress("127.0.0.3"), 1u);
    EXPECT_EQ(pool.OpenSessionsByAddress("127.0.0.4"), 1u);
}

TEST_F(SessionPool, ManyThreadsKeepTheIdleCount) {
    constexpr size_t kLimit = 4;
    constexpr int kThreads = 8;
    CSnmpSessionPool pool(kLimit);
    const CSnmpPreferences prefs = V2c();
    std::atomic<int> failures{0};
    std::atomic<bool> done{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                const std::string address = "127.0.0." + std::to_string(2 + (t + i) % 6);
                CSnmpSessionPool::CLease byAddress, byUnit;
                if (pool.LeaseByAddress(address, prefs, byAddress).IsFailure() ||
                    pool.Lease(kUnitMac, "127.0.0.9", prefs, byUnit).IsFailure())
                    ++failures;
            }
        });
    }
    std::thread forgetting([&] {
        while (!done.load())
            pool.ForgetUnit(kUnitMac);
    });
    for (std::thread& thread : threads)
        thread.join();
    done = true;
    forgetting.join();
    EXPECT_EQ(failures.load(), 0);
    size_t open = pool.OpenSessions(kUnitMac);
    for (int a = 2; a < 8; ++a)
        open += pool.OpenSessionsByAddress("127.0.0." + std::to_string(a));
    EXPECT_LE(open, kLimit);
    // Counted right, a further return within the limit closes nothing.
    pool.ForgetUnit(kUnitMac);
    for (int a = 2; a < 8; ++a) {
        CSnmpSessionPool::CLease lease;
        ASSERT_EQ(pool.LeaseByAddress("127.0.0." + std::to_string(a), prefs, lease), CResult(0));
    }
    CSnmpSessionPool::CLease kept;
    ASSERT_EQ(pool.LeaseByAddress("127.0.0.2", prefs, kept), CResult(0));
    kept.Return();
    EXPECT_EQ(pool.OpenSessionsByAddress("127.0.0.2"), 1u);
}
