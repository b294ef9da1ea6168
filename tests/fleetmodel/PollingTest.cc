// The polling thread on a clock the test moves by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

#include "client/async/Synchronizer.h"
#include "client/session/CollectionPollingManager.h"
#include "client/session/FleetwardenClientDoc.h"
#include "tests/fleetmodel/ManualClock.h"

namespace {

using namespace std::chrono_literals;

// A document of three units whose refreshes are recorded with the clock's time.
class CRecordingDocument : public IPolledDocument {
public:
    // The clock is kept by reference and must outlive the document.
    explicit CRecordingDocument(CManualClock& clock) : m_clock(clock) {}
    std::vector<CUnitId> GetPolledUnitIds() override
    {
        return {CUnitId("A", 1, 0, true), CUnitId("B", 1, 1, true), CUnitId("C", 1, 2, true)};
    }
    // Runs on the polling thread. The lock is held while onRefresh runs, so a callback that blocks
    // also blocks Refreshed(). Only unit B returns true, which shows later as a longer pause after
    // it.
    bool RefreshPolledUnit(const CUnitId& unit) override
    {
        std::lock_guard<std::mutex> g(m_lock);
        refreshed.emplace_back(m_clock.NowSeconds(), unit.m_macAddress);
        if (onRefresh) {
            onRefresh(unit);
        }
        return unit.m_macAddress == "B";
    }
    // Returns a copy made under the lock, because the polling thread may append at any moment.
    std::vector<std::pair<int64_t, std::string>> Refreshed()
    {
        std::lock_guard<std::mutex> g(m_lock);
        return refreshed;
    }
    // Must be set before polling starts, since the test writes it without the lock.
    std::function<void(const CUnitId&)> onRefresh;

private:
    std::mutex m_lock;
    CManualClock& m_clock;
    std::vector<std::pair<int64_t, std::string>> refreshed;
};

TEST(Polling, FirstPassOnePeriodAfterTheStartThenEveryPeriod)
{
    CManualClock clock;
    // The manager keeps using the clock from its thread, so the clock is declared first and
    // destroyed last.
    CCollectionPollingManager manager(fwwait::CSynchronizer::Make()->LoopStarter(), &clock);
    EXPECT_EQ(CCollectionPollingManager::GetInstance(), &manager);
    auto shared = std::make_shared<CRecordingDocument>(clock);
    CRecordingDocument& doc = *shared;
    manager.RegisterDocument(shared);
    manager.Start();  // not enabled: nothing
    EXPECT_FALSE(manager.IsRunning());
    manager.Enable();
    manager.Start();
    EXPECT_TRUE(manager.IsRunning());

    // The first wait ends at once as a wake-up; the next one is the period.
    EXPECT_EQ(clock.AwaitWait(2), 600);
    // The clock starts at 1000 and the pass is due at 1600; 1599 is one second too early.
    clock.Advance(599);
    EXPECT_EQ(clock.AwaitWait(2), 600);
    EXPECT_TRUE(doc.Refreshed().empty());
    clock.Advance(1);
    // The third wait begins only after the pass has ended, so all three refreshes are recorded by
    // the time this returns.
    EXPECT_EQ(clock.AwaitWait(3), 600);
    const auto refreshed = doc.Refreshed();
    ASSERT_EQ(refreshed.size(), 3u);
    EXPECT_EQ(refreshed[0].first, 1600);
    EXPECT_EQ(refreshed[2].second, "C");
    // Each refresh is followed by a pause: 5 ms after A and C, and 50 ms after B, whose refresh
    // returned true.
    EXPECT_EQ(clock.Pauses(), (std::vector<int>{5, 50, 5}));
    manager.Stop();
    EXPECT_FALSE(manager.IsRunning());
    // Stopping also takes back the enabling, so a later Start() does nothing until Enable() is
    // called again.
    EXPECT_FALSE(manager.IsEnabled());
}

TEST(Polling, ANewPeriodCountsFromWhenItWasSet)
{
    CManualClock clock;
    CCollectionPollingManager manager(fwwait::CSynchronizer::Make()->LoopStarter(), &clock);
    auto shared = std::make_shared<CRecordingDocument>(clock);
    CRecordingDocument& doc = *shared;
    manager.RegisterDocument(shared);
    manager.Enable();
    manager.Start();
    // Time may move only once the thread is in its period wait, because a wait's deadline counts
    // from the clock's time when it begins.
    EXPECT_EQ(clock.AwaitWait(2), 600);
    clock.Advance(300);
    // Set at 1300, a period of one minute makes the next pass due at 1360. Counted from the start
    // at 1000 it would have been overdue already.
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
    CCollectionPollingManager manager(fwwait::CSynchronizer::Make()->LoopStarter(), &clock);
    EXPECT_EQ(manager.GetPeriod(), 10);
    // The argument is the time the period counts from, and the clock stands at 1000: 1000 + 600 -
    // 1000 = 600, and from 700 it is 300.
    EXPECT_EQ(manager.GetSecondsToNextPoll(1000), 600);
    EXPECT_EQ(manager.GetSecondsToNextPoll(700), 300);
    // Due or overdue (a pass longer than the period): ten seconds.
    EXPECT_EQ(manager.GetSecondsToNextPoll(400), 10);
    EXPECT_EQ(manager.GetSecondsToNextPoll(0), 10);
    // A period in seconds (the demo's, as short as the server's).
    manager.SetPeriodSeconds(30);
    // 990 + 30 - 1000 = 20; with two minutes, 990 + 120 - 1000 = 110.
    EXPECT_EQ(manager.GetSecondsToNextPoll(990), 20);
    manager.SetPeriod(2);
    EXPECT_EQ(manager.GetSecondsToNextPoll(990), 110);
}

// Holds a step until the test lets it go.
class CHeldStep {
public:
    // Works once: neither flag is ever reset, so after Release() any later call passes straight
    // through. A release that comes before the hold is not lost either.
    void Hold()
    {
        std::unique_lock<std::mutex> g(m_lock);
        m_inside = true;
        m_changed.notify_all();
        m_changed.wait(g, [&] { return m_released; });
    }
    // Bounded, so that a step which never begins fails the test instead of hanging it.
    bool AwaitInside()
    {
        std::unique_lock<std::mutex> g(m_lock);
        return m_changed.wait_for(g, 60s, [&] { return m_inside; });
    }
    void Release()
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_released = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_inside = false;
    bool m_released = false;
};

TEST(Polling, RegistrationsCount)
{
    CManualClock clock;
    CCollectionPollingManager manager(fwwait::CSynchronizer::Make()->LoopStarter(), &clock);
    auto twice = std::make_shared<CRecordingDocument>(clock);
    manager.RegisterDocument(twice);
    manager.RegisterDocument(twice);
    // Each registration needs its own removal. The result says whether the document was registered
    // at the time of the call, so the third call gives false.
    EXPECT_TRUE(manager.UnregisterDocument(twice.get()));
    EXPECT_TRUE(manager.IsDocumentRegistered(twice.get()));
    EXPECT_TRUE(manager.UnregisterDocument(twice.get()));
    EXPECT_FALSE(manager.IsDocumentRegistered(twice.get()));
    EXPECT_FALSE(manager.UnregisterDocument(twice.get()));
}

// A document closed, or polling stopped, while a step on it waits (for a
// server that does not answer): the closing thread returns before the step
// ends, the step keeps the document until it ends, and nothing more is
// read from it.
TEST(Polling, LeavingOrStoppingDuringAStepReturnsBeforeTheStepEnds)
{
    const struct {
        const char* what;
        bool unregister;
    } cases[] = {{"document closed", true}, {"polling stopped", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CManualClock clock;
        CCollectionPollingManager manager(fwwait::CSynchronizer::Make()->LoopStarter(), &clock);
        CHeldStep step;
        // Counted on the polling thread and read on the test's thread, hence atomic.
        std::atomic<int> refreshes{0};
        auto document = std::make_shared<CRecordingDocument>(clock);
        document->onRefresh = [&](const CUnitId&) {
            ++refreshes;
            step.Hold();
        };
        // Both are taken before the document is moved into the manager. The test then owns no
        // reference itself, so an expired weak pointer means that neither the manager nor a step
        // holds the document.
        IPolledDocument* const polled = document.get();
        const std::weak_ptr<CRecordingDocument> kept = document;
        manager.RegisterDocument(std::move(document));
        manager.Enable();
        manager.Start();
        clock.AwaitWait(2);
        clock.Advance(600);
        ASSERT_TRUE(step.AwaitInside());

        std::promise<void> returned;
        std::thread closer([&] {
            if (c.unregister) {
                manager.UnregisterDocument(polled);
            } else {
                manager.Stop();
            }
            returned.set_value();
        });
        // The outcome is stored now but checked only after the join. Releasing the step first lets
        // the closer finish even if it did wait, and the join must come before the thread object
        // is destroyed.
        const bool beforeTheStepEnded = returned.get_future().wait_for(60s) == std::future_status::ready;
        const bool keptMeanwhile = !kept.expired();
        step.Release();
        closer.join();
        EXPECT_TRUE(beforeTheStepEnded) << "the closing thread waited for the step";
        EXPECT_TRUE(keptMeanwhile);
        // Closing a document leaves the polling thread running; only Stop() ends it.
        EXPECT_EQ(manager.IsRunning(), c.unregister);

        manager.Stop();
        // Stop() does not wait for a step, and the callback refers to locals of this loop, so the
        // threads must end before the round does.
        EXPECT_TRUE(manager.WaitForThreads(60s));
        // The document has three units, but only the first was refreshed: the step under way was
        // the last.
        EXPECT_EQ(refreshes.load(), 1);
        // After closing, the step held the last reference. After a mere stop the registration
        // still owns the document.
        EXPECT_EQ(kept.expired(), c.unregister) << "the step let the closed document go when it ended";
        EXPECT_EQ(manager.StepsUnderWay(), 0);
    }
}

}  // namespace
