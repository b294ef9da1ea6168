// The polling thread on a clock the test moves by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "client/session/CollectionPollingManager.h"
#include "client/session/FleetwardenClientDoc.h"
#include "tests/fleetmodel/ManualClock.h"

namespace {

using namespace std::chrono_literals;

// A document of three units whose refreshes are recorded with the clock's time.
class CRecordingDocument : public IPolledDocument {
public:
    explicit CRecordingDocument(CManualClock& clock) : m_clock(clock) {}
    std::vector<CUnitId> GetPolledUnitIds() override
    {
        return {CUnitId("A", 1, 0, true), CUnitId("B", 1, 1, true), CUnitId("C", 1, 2, true)};
    }
    bool RefreshPolledUnit(const CUnitId& unit) override
    {
        std::lock_guard<std::mutex> g(m_lock);
        refreshed.emplace_back(m_clock.NowSeconds(), unit.m_macAddress);
        if (onRefresh) {
            onRefresh(unit);
        }
        return unit.m_macAddress == "B";
    }
    std::vector<std::pair<int64_t, std::string>> Refreshed()
    {
        std::lock_guard<std::mutex> g(m_lock);
        return refreshed;
    }
    std::function<void(const CUnitId&)> onRefresh;

private:
    std::mutex m_lock;
    CManualClock& m_clock;
    std::vector<std::pair<int64_t, std::string>> refreshed;
};

TEST(Polling, FirstPassOnePeriodAfterTheStartThenEveryPeriod)
{
    CManualClock clock;
    CCollectionPollingManager manager(&clock);
    EXPECT_EQ(CCollectionPollingManager::GetInstance(), &manager);
    CRecordingDocument doc(clock);
    manager.RegisterDocument(&doc);
    manager.Start();  // not enabled: nothing
    EXPECT_FALSE(manager.IsRunning());
    manager.Enable();
    manager.Start();
    EXPECT_TRUE(manager.IsRunning());

    // The first wait ends at once as a wake-up; the next one is the period.
    EXPECT_EQ(clock.AwaitWait(2), 600);
    clock.Advance(599);
    EXPECT_EQ(clock.AwaitWait(2), 600);
    EXPECT_TRUE(doc.Refreshed().empty());
    clock.Advance(1);
    EXPECT_EQ(clock.AwaitWait(3), 600);
    const auto refreshed = doc.Refreshed();
    ASSERT_EQ(refreshed.size(), 3u);
    EXPECT_EQ(refreshed[0].first, 1600);
    EXPECT_EQ(refreshed[2].second, "C");
    EXPECT_EQ(clock.Pauses(), (std::vector<int>{5, 50, 5}));
    manager.Stop();
    EXPECT_FALSE(manager.IsRunning());
    EXPECT_FALSE(manager.IsEnabled());
}

TEST(Polling, ANewPeriodCountsFromWhenItWasSet)
{
    CManualClock clock;
    CCollectionPollingManager manager(&clock);
    CRecordingDocument doc(clock);
    manager.RegisterDocument(&doc);
    manager.Enable();
    manager.Start();
    EXPECT_EQ(clock.AwaitWait(2), 600);
    clock.Advance(300);
    manager.SetPeriod(1);
    EXPECT_EQ(clock.AwaitWait(3), 60);
    clock.Advance(60);
    EXPECT_EQ(clock.AwaitWait(4), 60);
    ASSERT_FALSE(doc.Refreshed().empty());
    EXPECT_EQ(doc.Refreshed()[0].first, 1360);
    manager.Stop();
}

TEST(Polling, SecondsToTheNextPoll)
{
    CManualClock clock;
    CCollectionPollingManager manager(&clock);
    EXPECT_EQ(manager.GetPeriod(), 10);
    EXPECT_EQ(manager.GetSecondsToNextPoll(1000), 600);
    EXPECT_EQ(manager.GetSecondsToNextPoll(700), 300);
    // Due or overdue (a pass longer than the period): ten seconds.
    EXPECT_EQ(manager.GetSecondsToNextPoll(400), 10);
    EXPECT_EQ(manager.GetSecondsToNextPoll(0), 10);
    // A period in seconds (the demo's, as short as the server's).
    manager.SetPeriodSeconds(30);
    EXPECT_EQ(manager.GetSecondsToNextPoll(990), 20);
    manager.SetPeriod(2);
    EXPECT_EQ(manager.GetSecondsToNextPoll(990), 110);
}

TEST(Polling, RegistrationsCountAndUnregisteringWaitsForTheStepInProgress)
{
    CManualClock clock;
    CCollectionPollingManager manager(&clock);
    CRecordingDocument twice(clock);
    manager.RegisterDocument(&twice);
    manager.RegisterDocument(&twice);
    EXPECT_TRUE(manager.UnregisterDocument(&twice));
    EXPECT_TRUE(manager.IsDocumentRegistered(&twice));

    // The document leaves while its first unit is being refreshed: the
    // unregistration returns only after that refresh, and no further unit
    // is read.
    std::mutex m;
    std::condition_variable cv;
    bool inside = false;
    bool release = false;
    twice.onRefresh = [&](const CUnitId&) {
        std::unique_lock<std::mutex> g(m);
        inside = true;
        cv.notify_all();
        cv.wait(g, [&] { return release; });
    };
    manager.Enable();
    manager.Start();
    clock.AwaitWait(2);
    clock.Advance(600);
    {
        std::unique_lock<std::mutex> g(m);
        ASSERT_TRUE(cv.wait_for(g, 10s, [&] { return inside; }));
    }
    std::atomic<bool> unregistered{false};
    std::thread closer([&] {
        manager.UnregisterDocument(&twice);
        unregistered = true;
    });
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(unregistered.load());
    {
        std::lock_guard<std::mutex> g(m);
        release = true;
    }
    cv.notify_all();
    closer.join();
    EXPECT_TRUE(unregistered.load());
    EXPECT_FALSE(manager.IsDocumentRegistered(&twice));
    twice.onRefresh = nullptr;
    clock.AwaitWait(3);
    EXPECT_EQ(twice.Refreshed().size(), 1u);
    manager.Stop();
}

TEST(Polling, StopDuringAPassEndsAfterTheUnitInProgress)
{
    CManualClock clock;
    CCollectionPollingManager manager(&clock);
    CRecordingDocument doc(clock);
    std::atomic<bool> inside{false};
    doc.onRefresh = [&](const CUnitId&) {
        inside = true;
        while (manager.IsEnabled()) {
            std::this_thread::yield();
        }
    };
    manager.RegisterDocument(&doc);
    manager.Enable();
    manager.Start();
    clock.AwaitWait(2);
    clock.Advance(600);
    while (!inside.load()) {
        std::this_thread::sleep_for(1ms);
    }
    manager.Stop();
    EXPECT_FALSE(manager.IsRunning());
    EXPECT_EQ(doc.Refreshed().size(), 1u);
}

}  // namespace
