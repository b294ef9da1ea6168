// The synchronizer alone: how many calls run at once, what a token says to
// work started before and after the close, and what the exit waits for.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include "client/async/Synchronizer.h"

namespace {

using namespace std::chrono_literals;

// Waits for `done` (a guard against hanging, not a timing claim).
template <class F>
bool Eventually(F done)
{
    const auto until = std::chrono::steady_clock::now() + 2min;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// Calls that wait for the test: they count how many are inside at once.
struct CGate {
    std::promise<void> open;
    std::shared_future<void> opened = open.get_future().share();
    std::atomic<int> inside{0};
    std::atomic<int> most{0};
    std::atomic<int> ran{0};

    fwwait::CSynchronizer::Body Call()
    {
        return [this](const fwwait::CStopToken&) {
            const int now = ++inside;
            int seen = most.load();
            while (now > seen && !most.compare_exchange_weak(seen, now)) {
            }
            opened.wait_for(2min);
            --inside;
            ++ran;
        };
    }
};

} // namespace

// Twice as many calls as threads: never more than 32 at once, all of them
// run in turn, and a loop running beside them takes none of the places.
TEST(Synchronizer, AtMostThirtyTwoCallsRunAtOnceAndALoopTakesNoneOfTheirPlaces)
{
    const auto workers = fwwait::CSynchronizer::Make();
    std::promise<void> endLoop;
    std::atomic<bool> looping{false};
    workers->StartLoop([&looping, ended = endLoop.get_future().share()](const fwwait::CStopToken&) {
        looping = true;
        ended.wait_for(2min);
    });
    ASSERT_TRUE(Eventually([&] { return looping.load(); }));
    CGate gate;
    constexpr int kCalls = 2 * fwwait::CSynchronizer::kWorkerThreads;
    for (int i = 0; i < kCalls; ++i) {
        workers->Start(gate.Call());
    }
    ASSERT_TRUE(Eventually([&] { return gate.inside.load() >= fwwait::CSynchronizer::kWorkerThreads; }))
        << gate.inside.load() << " calls inside";
    EXPECT_EQ(workers->Running(), kCalls);
    EXPECT_EQ(workers->Loops(), 1);
    gate.open.set_value();
    ASSERT_TRUE(workers->WaitForWorkers(2min));
    EXPECT_EQ(gate.ran.load(), kCalls);
    EXPECT_EQ(gate.most.load(), fwwait::CSynchronizer::kWorkerThreads);
    endLoop.set_value();
    ASSERT_TRUE(Eventually([&] { return workers->Loops() == 0; }));
}

// Close() asks every worker to stop: one that runs, and one started later
// (by a window as it goes), on the pool or as a loop.
TEST(Synchronizer, CloseAsksEveryWorkerToStopThoseStartedAfterItToo)
{
    enum class EWhen { kBefore, kAfter };
    const struct {
        const char* name;
        EWhen when;
        bool loop;
    } cases[] = {
        {"a call running", EWhen::kBefore, false},
        {"a loop running", EWhen::kBefore, true},
        {"a call started after", EWhen::kAfter, false},
        {"a loop started after", EWhen::kAfter, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto workers = fwwait::CSynchronizer::Make();
        std::atomic<bool> started{false};
        std::atomic<bool> stopped{false};
        const fwwait::CSynchronizer::Body body = [&](const fwwait::CStopToken& stop) {
            started = true;
            // Bounded only so that a token never set fails instead of hanging.
            for (int i = 0; i < 120000 && !stop.StopRequested(); ++i) {
                std::this_thread::sleep_for(1ms);
            }
            stopped = stop.StopRequested();
        };
        const auto start = [&] { c.loop ? workers->StartLoop(body) : workers->Start(body); };
        if (c.when == EWhen::kBefore) {
            start();
            ASSERT_TRUE(Eventually([&] { return started.load(); }));
            workers->Close();
        } else {
            workers->Close();
            start();
        }
        ASSERT_TRUE(Eventually([&] { return workers->Running() + workers->Loops() == 0; }));
        EXPECT_TRUE(stopped.load());
    }
}

// The exit waits for a write the operator started, and for nothing else:
// a call that does not end and a loop are left to run, counted as
// abandoned.
TEST(Synchronizer, TheExitWaitsForAWriteAndAbandonsTheRest)
{
    const auto workers = fwwait::CSynchronizer::Make();
    CGate silent;
    workers->Start(silent.Call());
    workers->StartLoop(silent.Call());
    std::atomic<bool> written{false};
    workers->Start(
        [&written](const fwwait::CStopToken&) {
            std::this_thread::sleep_for(300ms);
            written = true;
        },
        fwwait::CStopToken(), fwwait::EAtExit::kWait);
    ASSERT_TRUE(Eventually([&] { return silent.inside.load() == 2; }));
    workers->Close();
    EXPECT_FALSE(workers->WaitAtExit(2min));
    EXPECT_TRUE(written.load()) << "the exit did not wait for the write";
    EXPECT_EQ(workers->Abandoned(), 2);
    silent.open.set_value();
    ASSERT_TRUE(workers->WaitForWorkers(2min));
    ASSERT_TRUE(Eventually([&] { return workers->Loops() == 0; }));
    // Nothing left: the exit has nothing to abandon.
    EXPECT_TRUE(workers->WaitAtExit(2min));
    EXPECT_EQ(workers->Abandoned(), 0);
}
