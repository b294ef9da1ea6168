// The rules between a login and its challenge callback, without an ORB.
#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <set>
#include <thread>

#include "server/units/LoginGuard.h"

namespace {

TEST(LoginGuard, CallbackMustLeadBackToTheClient)
{
    // This machine, as the check sees it: its interface addresses.
    const std::set<std::string> here = {"127.0.0.1", "192.0.2.2", "::1"};
    // Stands in for the machine's real interface list, so the outcome does not depend on where the
    // test runs.
    const auto isHere = [&](const std::string& host) { return here.count(host) > 0; };
    const struct {
        const char* name;
        std::vector<std::string> callback;
        const char* peer;
        bool accepted;
    } cases[] = {
        {"same host", {"giop:tcp:198.51.100.7:4000"}, "198.51.100.7", true},
        {"another host", {"giop:tcp:198.51.100.8:4000"}, "198.51.100.7", false},
        {"one of two elsewhere", {"giop:tcp:198.51.100.7:4000", "giop:tcp:198.51.100.8:4000"}, "198.51.100.7", false},
        {"IPv4-mapped form", {"giop:tcp:[::ffff:198.51.100.7]:4000"}, "198.51.100.7", true},
        {"IPv6 in brackets", {"giop:tcp:[2001:db8::7]:4000"}, "2001:db8::7", true},
        {"local client through loopback, outward address", {"giop:tcp:192.0.2.2:4000"}, "127.0.0.1", true},
        {"local client, loopback callback", {"giop:tcp:127.0.0.1:4000"}, "127.0.0.1", true},
        {"loopback peer, other loopback address", {"giop:tcp:127.0.0.5:4000"}, "127.0.0.1", false},
        {"remote peer naming this machine", {"giop:tcp:192.0.2.2:4000"}, "198.51.100.7", false},
        {"remote peer naming loopback", {"giop:tcp:127.0.0.1:4000"}, "198.51.100.7", false},
        {"host name", {"giop:tcp:client.example:4000"}, "198.51.100.7", false},
        {"other transport", {"giop:unix:/tmp/orb.sock"}, "127.0.0.1", false},
        {"no port", {"giop:tcp:198.51.100.7:"}, "198.51.100.7", false},
        {"no address at all", {}, "198.51.100.7", false},
        {"unknown peer", {"giop:tcp:198.51.100.7:4000"}, "", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CallbackLeadsToPeer(c.callback, c.peer, isHere), c.accepted) << c.name;
    }
}

TEST(LoginGuard, FailuresCostAGrowingWaitThatSuccessOrQuietClears)
{
    CLoginThrottle::Limits limits;
    limits.freeFailures = 2;
    limits.firstDelay = std::chrono::milliseconds(100);
    limits.mostDelay = std::chrono::milliseconds(350);
    limits.forgetAfter = std::chrono::seconds(60);
    CLoginThrottle throttle(limits);
    // The times are passed in, so the test moves the clock without sleeping. Starting an hour past
    // the epoch leaves room for earlier times.
    const auto t0 = CLoginThrottle::Clock::time_point() + std::chrono::hours(1);
    // Two failures are free, the third costs 100 ms, and each further one doubles that: 200, then
    // 400, which the limit cuts to 350, where it stays.
    const long expected[] = {0, 0, 0, 100, 200, 350, 350};  // after 0..6 failures
    for (int failures = 0; failures < 7; ++failures) {
        // The delay is read before this round's failure is recorded, so round n sees exactly n
        // failures.
        EXPECT_EQ(throttle.DelayFor("a", t0).count(), expected[failures]) << failures << " failures";
        EXPECT_EQ(throttle.DelayFor("b", t0).count(), 0) << "other addresses pay nothing";
        throttle.RecordFailure("a", t0);
    }
    // The last failure was at t0, and 61 seconds of quiet exceed the 60 of forgetAfter.
    EXPECT_EQ(throttle.DelayFor("a", t0 + std::chrono::seconds(61)).count(), 0) << "forgotten when quiet";
    // Four failures are more than the two free ones, so a would owe a delay here; the zero below
    // comes from RecordSuccess.
    for (int i = 0; i < 4; ++i) throttle.RecordFailure("a", t0);
    throttle.RecordSuccess("a");
    EXPECT_EQ(throttle.DelayFor("a", t0).count(), 0);
}

TEST(LoginGuard, PendingPlacesAndRememberedAddressesAreBounded)
{
    CLoginThrottle::Limits limits;
    limits.maxPending = 2;
    limits.perAddress = 2;
    // With no time to wait, an Enter that finds no place returns TimedOut at once, so one thread
    // is enough for the test.
    limits.queueWait = std::chrono::milliseconds(0);
    // No free failures: a single remembered one already costs a delay, so a delay above zero shows
    // that an address is still tracked.
    limits.freeFailures = 0;
    limits.maxTracked = 2;
    CLoginThrottle throttle(limits);
    using A = CLoginThrottle::Admission;
    const auto t0 = CLoginThrottle::Clock::time_point() + std::chrono::hours(1);
    // The login turned away is a failure of a's, the quietest of all below.
    const auto before = t0 - std::chrono::seconds(10);
    EXPECT_EQ(throttle.Enter("a", before), A::Admitted);
    EXPECT_EQ(throttle.Enter("a", before), A::Admitted);
    EXPECT_EQ(throttle.Enter("a", before), A::TimedOut);
    throttle.Leave("a");
    EXPECT_EQ(throttle.Enter("a", before), A::Admitted);

    throttle.RecordFailure("old", t0);
    throttle.RecordFailure("mid", t0 + std::chrono::seconds(1));
    // Only two addresses are remembered. Of old, mid and new, old failed longest ago, so it is
    // dropped and owes nothing, while the other two still pay.
    throttle.RecordFailure("new", t0 + std::chrono::seconds(2));  // the quietest makes room
    const auto now = t0 + std::chrono::seconds(3);
    EXPECT_EQ(throttle.DelayFor("old", now).count(), 0);
    EXPECT_GT(throttle.DelayFor("mid", now).count(), 0);
    EXPECT_GT(throttle.DelayFor("new", now).count(), 0);
}

// Who gets a place, who waits for one and who is turned away at once.
TEST(LoginGuard, EachAddressHasAShareOfThePlaces)
{
    using A = CLoginThrottle::Admission;
    CLoginThrottle::Limits limits;
    limits.maxPending = 3;
    limits.perAddress = 2;
    limits.queueWait = std::chrono::milliseconds(0);
    CLoginThrottle throttle(limits);
    const struct {
        const char* step;
        const char* host;
        // In a row with this set, expected is not looked at, because Leave is called without
        // checking a result.
        bool leave;  // Leave instead of Enter
        A expected;
    } steps[] = {
        {"first from a", "a", false, A::Admitted},
        {"second from a", "a", false, A::Admitted},
        {"a past its share", "a", false, A::TimedOut},
        {"b while a is at its share", "b", false, A::Admitted},
        {"c with every place taken", "c", false, A::TimedOut},
        {"a gives one back", "a", true, A::Admitted},
        {"c takes it", "c", false, A::Admitted},
        {"a again with every place taken", "a", false, A::TimedOut},
    };
    // The rows build on each other, so their order matters. After a gives one back and c takes it,
    // a, b and c hold one place each. The last row therefore fails on the total of three, although
    // a is below its own share of two.
    for (const auto& s : steps) {
        if (s.leave) {
            throttle.Leave(s.host);
        } else {
            EXPECT_EQ(throttle.Enter(s.host), s.expected) << s.step;
        }
    }
    // Logins that timed out must also have left the queue, or they would use up waiting room for
    // good.
    EXPECT_EQ(throttle.Waiting(), 0u);
}

// Polls for up to about 10 seconds (1000 times 10 ms). The condition is evaluated once more for
// the result, so it must be one that stays true once reached.
bool Eventually(const std::function<bool()>& done)
{
    for (int i = 0; i < 1000 && !done(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
}

TEST(LoginGuard, BurstsWaitTheirTurnWithinBoundedQueues)
{
    using A = CLoginThrottle::Admission;
    CLoginThrottle::Limits limits;
    limits.maxPending = 2;
    limits.perAddress = 1;
    // Long enough that the waiting logins are still queued when the test frees their places; none
    // is meant to run into this limit.
    limits.queueWait = std::chrono::minutes(1);
    limits.maxWaiting = 2;
    limits.perAddressWaiting = 1;
    // Declared before the futures below, which use it by reference. A future from std::async waits
    // for its thread when destroyed, so the throttle outlives both threads even if an ASSERT ends
    // the test early.
    CLoginThrottle throttle(limits);
    ASSERT_EQ(throttle.Enter("a"), A::Admitted);

    // a's next login waits for a's place; a third from a is turned away at
    // once, while b, at its own share, is not held up by a's queue.
    auto waiting = std::async(std::launch::async, [&] { return throttle.Enter("a"); });
    // Starting the thread does not mean it is queued yet. Without this wait the next Enter could
    // take the only waiting place of a and block instead of being turned away.
    ASSERT_TRUE(Eventually([&] { return throttle.Waiting("a") == 1; }));
    EXPECT_EQ(throttle.Enter("a"), A::Crowded);
    ASSERT_EQ(throttle.Enter("b"), A::Admitted);

    // Every place taken: c waits too, and then the whole queue is full.
    auto third = std::async(std::launch::async, [&] { return throttle.Enter("c"); });
    ASSERT_TRUE(Eventually([&] { return throttle.Waiting() == 2; }));
    EXPECT_EQ(throttle.Enter("d"), A::Crowded);

    // b leaves: c may take that place, a still may not (a's share is held).
    throttle.Leave("b");
    // c came after a in the queue and is still served first, because a waiting login blocked by
    // its own address must not hold up the others.
    EXPECT_EQ(third.get(), A::Admitted);
    EXPECT_EQ(throttle.Waiting("a"), 1u);
    throttle.Leave("a");
    EXPECT_EQ(waiting.get(), A::Admitted);
    EXPECT_EQ(throttle.Waiting(), 0u);
}

// Logins turned away past the address's share cost like failed ones, so a
// flood that never gets a place still slows itself down.
TEST(LoginGuard, LoginsTurnedAwayCountTowardsTheSlowDown)
{
    using A = CLoginThrottle::Admission;
    CLoginThrottle::Limits limits;
    limits.perAddress = 1;
    limits.perAddressWaiting = 0;
    limits.freeFailures = 2;
    limits.firstDelay = std::chrono::milliseconds(100);
    CLoginThrottle throttle(limits);
    const auto t0 = CLoginThrottle::Clock::time_point() + std::chrono::hours(1);
    ASSERT_EQ(throttle.Enter("a", t0), A::Admitted);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(throttle.Enter("a", t0), A::Crowded);
    }
    // Three logins were turned away and two failures are free, so the third one costs the first
    // delay of 100 ms.
    EXPECT_EQ(throttle.DelayFor("a", t0).count(), 100);
    EXPECT_EQ(throttle.DelayFor("b", t0).count(), 0);

    limits.perAddressWaiting = 1;
    limits.queueWait = std::chrono::milliseconds(0);
    // The new limits must leave the state alone: a still holds its place, so the next Enter has to
    // wait, and its three failures still count, so this fourth one doubles the delay to 200.
    throttle.SetLimits(limits);
    EXPECT_EQ(throttle.Enter("a", t0), A::TimedOut);
    EXPECT_EQ(throttle.DelayFor("a", t0).count(), 200) << "a wait that found no place counts too";
}

// Each address writes the first lines of its window in full; the rest are
// counted and come out as one count per address once the window is over.
TEST(LoginGuard, RefusalLinesPerAddressAreLimitedAndTheRestCounted)
{
    CRefusalLogLimit::Limits limits;
    limits.fullPerWindow = 2;
    limits.window = std::chrono::seconds(60);
    limits.maxTracked = 3;
    CRefusalLogLimit log(limits);
    const auto t0 = CRefusalLogLimit::Clock::time_point() + std::chrono::hours(1);
    using std::chrono::seconds;
    const struct {
        const char* step;
        const char* host;
        seconds at;
        bool written;
        const char* ended;  // "host:count" of the counts that came out, or ""
    } steps[] = {
        {"a's first", "a", seconds(0), true, ""},
        {"a's second", "a", seconds(1), true, ""},
        {"a past its lines", "a", seconds(2), false, ""},
        {"b has lines of its own", "b", seconds(3), true, ""},
        {"a again", "a", seconds(59), false, ""},
        {"a's window is over: its count, and a fresh window", "a", seconds(60), true, "a:2"},
        {"b's window ends with nothing held", "c", seconds(63), true, ""},
        {"d takes the last place followed", "d", seconds(64), true, ""},
        {"past the followed addresses, lines are written", "e", seconds(64), true, ""},
        {"e is not followed", "e", seconds(64), true, ""},
    };
    // Each step gets a fresh list, so the text compared is exactly what that call brought out. For
    // a, the lines at 2 and 59 seconds are held back, and the call at 60 returns them as "a:2"
    // while its own line is written as the first of a new window.
    for (const auto& s : steps) {
        std::vector<CRefusalLogLimit::Summary> ended;
        EXPECT_EQ(log.Admit(s.host, ended, t0 + s.at), s.written) << s.step;
        std::string shown;
        for (const auto& e : ended) {
            shown += e.host + ":" + std::to_string(e.count);
        }
        EXPECT_EQ(shown, s.ended) << s.step;
    }
    std::vector<CRefusalLogLimit::Summary> ended;
    // This is d's second line in its window and still written; the next is the third and held.
    // That it is counted at all shows d was followed, which needed the place b gave up when its
    // window ended.
    EXPECT_TRUE(log.Admit("d", ended, t0 + seconds(65)));
    EXPECT_FALSE(log.Admit("d", ended, t0 + seconds(65)));
    // Only d has a held line, as a has written just one since its new window began. TakeAll also
    // clears the counts, so nothing is left to come out later.
    const auto held = log.TakeAll();
    ASSERT_EQ(held.size(), 1u);
    EXPECT_EQ(held[0].host, "d");
    EXPECT_EQ(held[0].count, 1u);
    EXPECT_TRUE(log.TakeEnded(t0 + seconds(1000)).empty());
}

}  // namespace

