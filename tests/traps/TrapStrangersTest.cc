// What the dispatcher remembers of senders no unit is registered for: the
// back-off of an address where nothing answered, the bound on the requests
// they are asked with, and the boot traps kept for them.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "server/config/traps/TrapBootRecords.h"
#include "server/config/traps/TrapKeptStore.h"
#include "server/config/traps/TrapSenderBackoff.h"
#include "tests/traps/TrapSenders.h"

namespace {

using std::chrono::minutes;
using std::chrono::seconds;
using Clock = std::chrono::steady_clock;

const Clock::time_point kStart = Clock::time_point(std::chrono::hours(1000));

// Each failure doubles the back-off up to its longest; an answer, or a
// back-off over for longer than the longest, starts it afresh.
TEST(TrapSenderBackoff, DoublesUpToItsLongestAndIsForgottenByAnAnswerOrInTime)
{
    CTrapSenderBackoff backoff(64, minutes(1), minutes(4));
    const std::string address = "127.9.0.2";
    const struct {
        const char* what;
        Clock::duration at;  // since the start
        bool fails;          // asked there now, and nothing answers
        bool answers;
        Clock::duration askableAgain;  // after `at`
    } steps[] = {
        {"a first failure", seconds(0), true, false, minutes(1)},
        {"a second", minutes(1), true, false, minutes(2)},
        {"a third", minutes(3), true, false, minutes(4)},
        {"a fourth, at the longest", minutes(7), true, false, minutes(4)},
        {"an answer", minutes(11), false, true, seconds(0)},
        {"a failure after the answer", minutes(12), true, false, minutes(1)},
        {"a failure long after that", minutes(18), true, false, minutes(1)},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        ASSERT_TRUE(backoff.MayAsk(address, kStart + step.at));
        if (step.fails)
            backoff.Failed(address, kStart + step.at);
        if (step.answers)
            backoff.Answered(address);
        if (step.askableAgain > Clock::duration::zero()) {
            EXPECT_FALSE(backoff.MayAsk(address, kStart + step.at + step.askableAgain - seconds(1)));
        }
        EXPECT_TRUE(backoff.MayAsk(address, kStart + step.at + step.askableAgain));
    }
    // Another address is not held back by this one's.
    EXPECT_TRUE(backoff.MayAsk("127.9.0.3", kStart + minutes(18)));
}

// A crowd many times the table's size never grows it; the latest failures
// are still remembered.
TEST(TrapSenderBackoff, ACrowdLargerThanTheTableKeepsItsSize)
{
    CTrapSenderBackoff backoff(1024, minutes(1), minutes(60));
    const size_t capacity = backoff.Capacity();
    for (uint32_t i = 0; i < 20000; ++i)
        backoff.Failed(fwtest::CrowdAddress(100 + i / 62500, i % 62500), kStart + std::chrono::milliseconds(i));
    EXPECT_EQ(backoff.Capacity(), capacity);
    EXPECT_EQ(backoff.Count(), capacity);
    EXPECT_FALSE(backoff.MayAsk(fwtest::CrowdAddress(100, 19999), kStart + seconds(30)));
}

// The bound a second: a burst, then only what the rate allows (earning
// never short: it refills at once).
TEST(TrapRequestBudget, AllowsItsBurstThenItsRate)
{
    CTrapRequestBudget budget(10, 20, 0, 1e12, kStart);
    size_t paid = 0;
    while (budget.Take(2, kStart))
        ++paid;
    EXPECT_EQ(paid, 10u);
    EXPECT_FALSE(budget.Take(1, kStart + std::chrono::milliseconds(50)));
    EXPECT_EQ(budget.UntilNext(kStart + std::chrono::milliseconds(50)), std::chrono::milliseconds(50));
    EXPECT_TRUE(budget.Take(2, kStart + std::chrono::milliseconds(100)));
    EXPECT_FALSE(budget.Take(2, kStart + std::chrono::milliseconds(150)));
    // A token short by less than a clock's tick is still waited for.
    ASSERT_TRUE(budget.Take(20 - 1 + 1e-9, kStart + seconds(10)));
    EXPECT_GT(budget.UntilNext(kStart + seconds(10)), Clock::duration::zero());
    EXPECT_FALSE(budget.Take(1, kStart + seconds(10)));
}

// Requests earned by the strangers' traps: half a request a trap, a tenth
// a second however few come, at most the burst; a request goes only when
// both the earned tokens and the bound a second hold one, and its whole
// cost is taken from both.
TEST(TrapRequestBudget, PaysOnlyWhatTheStrangersTrapsEarned)
{
    using std::chrono::milliseconds;
    CTrapRequestBudget budget(1000, 10, 0.5, 0.1, kStart);
    const struct {
        const char* what;
        Clock::duration at;  // since the start
        uint64_t traps;      // earned before the request
        double cost;
        bool paid;
        uint64_t trapsUntilEarned;  // after it
    } steps[] = {
        {"the start-up burst", milliseconds(0), 0, 10, true, 2},
        {"nothing earned since", milliseconds(100), 0, 1, false, 2},
        {"one trap earns half a request", milliseconds(100), 1, 1, false, 1},
        {"a second earns the rest; a probe's whole cost is taken", milliseconds(100), 1, 6, true, 12},
        {"in debt by the rest of its cost", milliseconds(100), 10, 1, false, 2},
        {"the idle refill", seconds(10) + milliseconds(100), 0, 1, true, 2},
        {"traps earn no more than the burst", seconds(11), 1000, 10, true, 2},
        {"which they paid", seconds(11) + milliseconds(10), 0, 1, false, 2},
        {"earned, but past the bound a second", seconds(11) + milliseconds(20), 1000, 10, true, 2},
        {"earned again, the bound a second still spent", seconds(11) + milliseconds(20), 1000, 1, false, 0},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        budget.Earn(step.traps, kStart + step.at);
        EXPECT_EQ(budget.Take(step.cost, kStart + step.at), step.paid);
        EXPECT_EQ(budget.TrapsUntilEarned(kStart + step.at), step.trapsUntilEarned);
    }
    // The bound a second's next token, while the earned ones are there.
    EXPECT_EQ(std::chrono::round<milliseconds>(budget.UntilNext(kStart + seconds(11) + milliseconds(20))),
              milliseconds(1));
    // In debt by five, with no trap coming: six tokens at a tenth a second.
    ASSERT_TRUE(budget.Take(15, kStart + seconds(11) + milliseconds(30)));
    EXPECT_EQ(std::chrono::round<milliseconds>(budget.UntilNext(kStart + seconds(11) + milliseconds(30))),
              seconds(60));
}

CQueuedTrap BootTrap(const std::string& source)
{
    CQueuedTrap queued;
    queued.trap.sourceAddress = source;
    queued.trap.genericTrap = 0;
    queued.bytes = 200;
    return queued;
}

// Kept traps older than their time go with their reason, a sender's whose
// traps repeat as well, and the room a crowd of them took is given back;
// within their time they stay.
TEST(TrapKeptStore, KeptTrapsExpireInTheirTimeAndGiveTheirRoomBack)
{
    CTrapKeptStore store(1u << 14, 32u << 20, minutes(10));
    size_t expired = 0;
    const auto gone = [&](const char* reason, const CQueuedTrap&) {
        EXPECT_STREQ(reason, CTrapKeptStore::kExpiredReason);
        ++expired;
    };
    const size_t empty = store.Room();
    constexpr uint32_t kCrowd = 10000;
    for (uint32_t i = 0; i < kCrowd; ++i)
        store.Keep(fwtest::CrowdAddress(100, i), BootTrap(fwtest::CrowdAddress(100, i)),
                   kStart + seconds(i < kCrowd / 2 ? 0 : 1), gone);
    store.Keep("127.0.0.9", BootTrap("127.0.0.9"), kStart + minutes(5), gone);
    store.Keep("127.0.0.10", BootTrap("127.0.0.10"), kStart + minutes(5), gone, true);
    // Kept before that one, repeating since.
    ASSERT_TRUE(store.Repeats(fwtest::CrowdAddress(100, 0)));
    EXPECT_EQ(store.UnhandedCount(), kCrowd + 2);
    const size_t full = store.Room();
    ASSERT_GT(full, kCrowd);

    store.Expire(kStart + minutes(10), gone);
    EXPECT_EQ(expired, kCrowd / 2);
    store.Expire(kStart + minutes(10) + seconds(1), gone);
    EXPECT_EQ(expired, kCrowd);
    EXPECT_EQ(store.Count(), 2u);
    EXPECT_EQ(store.Bytes(), 400u);
    EXPECT_LE(store.Room(), empty + 16) << "the room of the expired traps was kept";
    CQueuedTrap left;
    EXPECT_TRUE(store.Take("127.0.0.9", left));
    EXPECT_EQ(left.trap.sourceAddress, "127.0.0.9");
    EXPECT_EQ(store.UnhandedCount(), 1u);
}

// Past its count bound the store gives up the longest kept of the senders
// that sent one trap; a sender whose traps repeat keeps its trap until no
// one-shot sender's is left, and then the longest kept of those goes.
TEST(TrapKeptStore, PastItsBoundOneShotSendersGoFirstARepeatingSendersLast)
{
    constexpr size_t kLimit = 8;
    CTrapKeptStore store(kLimit, 32u << 20, minutes(10));
    std::vector<std::string> gone;
    const auto given = [&](const char* reason, const CQueuedTrap& trap) {
        EXPECT_STREQ(reason, CTrapKeptStore::kTooManyReason);
        gone.push_back(trap.trap.sourceAddress);
    };
    const std::string unit = "127.0.0.9";
    const std::string other = "127.0.0.10";
    store.Keep(unit, BootTrap(unit), kStart, given);
    store.Keep(other, BootTrap(other), kStart, given, true);
    // The unit traps again: its kept trap goes last from now on.
    EXPECT_TRUE(store.Repeats(unit));
    EXPECT_FALSE(store.Repeats("127.0.0.11"));
    EXPECT_EQ(store.RepeatingCount(), 2u);
    constexpr uint32_t kFlood = 100;
    for (uint32_t i = 0; i < kFlood; ++i)
        store.Keep(fwtest::CrowdAddress(100, i), BootTrap(fwtest::CrowdAddress(100, i)), kStart + seconds(i), given);
    EXPECT_EQ(store.Count(), kLimit);
    ASSERT_EQ(gone.size(), kFlood + 2 - kLimit);
    for (uint32_t i = 0; i < gone.size(); ++i)
        EXPECT_EQ(gone[i], fwtest::CrowdAddress(100, i)) << "not the longest kept one-shot sender's first";

    // Only repeating senders' left: the longest kept of them goes.
    gone.clear();
    for (uint32_t i = 0; i < kLimit - 2; ++i)
        store.Keep(fwtest::CrowdAddress(101, i), BootTrap(fwtest::CrowdAddress(101, i)), kStart, given, true);
    EXPECT_EQ(store.Count(), kLimit);
    EXPECT_EQ(gone.size(), kLimit - 2) << "a repeating sender's went while a one-shot sender's was kept";
    gone.clear();
    store.Keep(fwtest::CrowdAddress(102, 0), BootTrap(fwtest::CrowdAddress(102, 0)), kStart, given, true);
    EXPECT_EQ(gone, std::vector<std::string>{other});
    CQueuedTrap kept;
    EXPECT_TRUE(store.Take(unit, kept));
    EXPECT_EQ(store.RepeatingCount(), kLimit - 1);
}

// Of the one-shot senders, one whose boot trap names no MAC address goes
// before one whose trap names one, as a unit's own does; of those, the
// longest kept first.
TEST(TrapKeptStore, PastItsBoundATrapNamingNoMacGoesBeforeOneNamingIts)
{
    CTrapKeptStore store(4, 32u << 20, minutes(10));
    std::vector<std::string> gone;
    const auto given = [&](const char*, const CQueuedTrap& trap) { gone.push_back(trap.trap.sourceAddress); };
    const auto keep = [&](const std::string& source, bool named) {
        CQueuedTrap trap = BootTrap(source);
        trap.named = named;
        store.Keep(source, std::move(trap), kStart, given);
    };
    const std::string unit = "127.0.0.9";
    keep(unit, true);
    for (uint32_t i = 0; i < 10; ++i)
        keep(fwtest::CrowdAddress(100, i), false);
    std::vector<std::string> expected;
    for (uint32_t i = 0; i < 7; ++i)
        expected.push_back(fwtest::CrowdAddress(100, i));
    EXPECT_EQ(gone, expected);
    EXPECT_TRUE(store.Has(unit));
    // Senders naming MAC addresses of their own: the rest naming none go,
    // then the longest kept of those naming one.
    gone.clear();
    for (uint32_t i = 0; i < 4; ++i)
        keep(fwtest::CrowdAddress(101, i), true);
    EXPECT_EQ(gone, (std::vector<std::string>{fwtest::CrowdAddress(100, 7), fwtest::CrowdAddress(100, 8),
                                              fwtest::CrowdAddress(100, 9), unit}));
}

// A stranger's trap is kept for its time from its arrival, however long it
// waited to be asked before it was kept: one that waited longer than that
// is given up at once.
TEST(TrapKeptStore, ATrapIsKeptForItsTimeFromItsArrivalHoweverLongItWaited)
{
    const struct {
        const char* what;
        Clock::duration waited;  // from its arrival to its keeping
        bool keptAtOnce;
    } cases[] = {
        {"kept as it arrived", seconds(0), true},
        {"kept after waiting most of its time", minutes(9), true},
        {"kept after waiting longer than its time", minutes(11), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CTrapKeptStore store(16, 32u << 20, minutes(10));
        size_t expired = 0;
        const auto gone = [&](const char* reason, const CQueuedTrap&) {
            EXPECT_STREQ(reason, CTrapKeptStore::kExpiredReason);
            ++expired;
        };
        CQueuedTrap trap = BootTrap("127.0.0.9");
        trap.arrived = kStart;
        store.Keep("127.0.0.9", std::move(trap), kStart + c.waited, gone);
        EXPECT_EQ(store.Has("127.0.0.9"), c.keptAtOnce);
        store.Expire(kStart + minutes(10) - seconds(1), gone);
        EXPECT_EQ(expired, c.keptAtOnce ? 0u : 1u);
        store.Expire(kStart + minutes(10), gone);
        EXPECT_EQ(expired, 1u) << "kept past its time from its arrival";
        EXPECT_EQ(store.Count(), 0u);
    }
}

// Past its bound the store gives up a sender's where nothing answered when
// it was asked before any other; of the senders whose traps repeat, the one
// first seen latest goes first: a flood of fresh repeating addresses does
// not push out a sender first seen long before.
TEST(TrapKeptStore, PastItsBoundASilentSendersGoFirstAndTheMostSeniorLast)
{
    CTrapKeptStore store(4, 32u << 20, minutes(10));
    std::vector<std::string> gone;
    const auto given = [&](const char*, const CQueuedTrap& trap) { gone.push_back(trap.trap.sourceAddress); };
    const auto keep = [&](const std::string& source, bool silent, Clock::time_point firstSeen) {
        store.Keep(source, BootTrap(source), kStart + seconds(10), given, true, silent, firstSeen);
    };
    const std::string senior = "127.0.0.9";
    const std::string silent = "127.0.0.10";
    keep(senior, false, kStart - minutes(5));
    keep(silent, true, kStart - minutes(9));
    keep(fwtest::CrowdAddress(100, 0), false, kStart);
    keep(fwtest::CrowdAddress(100, 1), false, kStart);
    for (uint32_t i = 0; i < 3; ++i)
        keep(fwtest::CrowdAddress(101, i), false, kStart + seconds(1 + i));
    EXPECT_EQ(gone, (std::vector<std::string>{silent, fwtest::CrowdAddress(101, 0), fwtest::CrowdAddress(101, 1)}));
    EXPECT_TRUE(store.Has(senior));
    // Only senders first seen before the newest left: the latest of those.
    gone.clear();
    keep(fwtest::CrowdAddress(102, 0), false, kStart - minutes(1));
    EXPECT_EQ(gone, std::vector<std::string>{fwtest::CrowdAddress(101, 2)});
    keep(fwtest::CrowdAddress(102, 1), false, kStart - minutes(1));
    EXPECT_EQ(gone.size(), 2u);
    EXPECT_TRUE(store.Has(senior));
}

// A sender is as senior as its first trap, while it keeps sending; one not
// seen for the table's forget time is new again. A crowd of one-shot
// senders in its set takes their places before a repeating sender's.
TEST(TrapSenderSeniority, RemembersTheFirstTrapOfASenderThatKeepsSending)
{
    CTrapSenderSeniority seniority(16, minutes(10));
    const std::string unit = "127.0.0.9";
    EXPECT_EQ(seniority.Seen(unit, kStart), kStart);
    EXPECT_EQ(seniority.Seen(unit, kStart + minutes(9)), kStart);
    for (uint32_t i = 0; i < 1000; ++i)
        EXPECT_EQ(seniority.Seen(fwtest::CrowdAddress(100, i), kStart + minutes(9)), kStart + minutes(9));
    EXPECT_EQ(seniority.Seen(unit, kStart + minutes(10)), kStart) << "a crowd of one-shot senders took its place";
    EXPECT_EQ(seniority.Seen(unit, kStart + minutes(21)), kStart + minutes(21));
}

// One set of four: a unit that traps every 30 s beside imitators that trap
// every 10 s keeps its place when a new address comes, whether they stopped
// (at its first trap too) or still send, less senior than it.
TEST(TrapSenderSeniority, AUnitKeepsItsPlaceBesideImitatorsThatTrapMoreOften)
{
    const struct {
        const char* what;
        std::vector<int> unit;        // seconds its traps come at
        std::vector<int> imitators;   // each of three
        std::vector<int> newcomers;   // one address each
        int again;                    // the unit's next trap
    } cases[] = {
        {"imitators that stopped", {0, 30}, {5, 15, 25, 35, 45}, {66, 67, 68, 69}, 80},
        {"at its first trap", {5}, {-100, -90, -80, -70, -60, -50, -40, -30, -20, -10, 0}, {25, 26, 27}, 35},
        {"imitators less senior", {0, 30, 60}, {40, 50, 60, 70}, {75}, 90},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CTrapSenderSeniority seniority(4, minutes(10));
        const std::string unit = "127.0.0.9";
        std::vector<std::pair<int, std::string>> traps;
        for (int at : c.unit)
            traps.emplace_back(at, unit);
        for (uint32_t i = 0; i < 3; ++i)
            for (int at : c.imitators)
                traps.emplace_back(at, fwtest::CrowdAddress(100, i));
        for (size_t i = 0; i < c.newcomers.size(); ++i)
            traps.emplace_back(c.newcomers[i], fwtest::CrowdAddress(101, static_cast<uint32_t>(i)));
        std::stable_sort(traps.begin(), traps.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& [at, address] : traps)
            seniority.Seen(address, kStart + seconds(at));
        EXPECT_EQ(seniority.Seen(unit, kStart + seconds(c.again)), kStart + seconds(c.unit.front()))
            << "a new address took the unit's place";
    }
}

// A boot trap's record: what registering its sender needs, with its arrival
// times, one per address; past its bytes the record of the sender seen
// longest ago goes (a unit traps again; an imitator that stopped will not);
// each expires its time after arrival.
TEST(TrapBootRecords, KeepsWhatRegistersASenderBoundedAndForItsTime)
{
    CTrapRecord boot;
    boot.version = 2;
    boot.sourceAddress = "127.0.0.9";
    boot.agentAddress = boot.sourceAddress;
    boot.genericTrap = 0;
    boot.enterprise = ".1.3.6.1.4.1.4935";
    boot.timeStamp = 1234;
    boot.variables.emplace_back(fw::traps::kSnmpTrapOid, 6, ".1.3.6.1.6.3.1.1.5.1");
    boot.variables.emplace_back(".1.3.6.1.4.1.4935.10.15.1.1.0", 4, "02 00 5E A1 B2 C3");
    std::vector<std::string> gone;
    const auto given = [&](const char* reason, const std::string& address) {
        gone.push_back(std::string(reason) + " " + address);
    };
    CTrapBootRecords records(4096, minutes(10));
    records.Keep(boot, kStart, 1000, kStart - minutes(5), kStart + seconds(1), given);
    ASSERT_EQ(records.Count(), 1u);
    for (uint32_t i = 0; records.Bytes() < 4096 - 1024 && i < 100; ++i) {
        CTrapRecord other = boot;
        other.sourceAddress = other.agentAddress = fwtest::CrowdAddress(100, i);
        records.Keep(other, kStart, 1000, kStart, kStart + seconds(1), given);
    }
    const size_t kept = records.Count();
    // The unit traps again; the others do not.
    records.Seen(boot.sourceAddress, kStart + seconds(2));
    CTrapRecord fresh = boot;
    fresh.sourceAddress = fresh.agentAddress = fwtest::CrowdAddress(101, 0);
    for (int i = 0; i < 8; ++i)
        records.Keep(fresh, kStart, 1000, kStart, kStart + seconds(2), given);
    EXPECT_LE(records.Bytes(), 4096u);
    EXPECT_LE(records.Count(), kept + 1);
    ASSERT_FALSE(gone.empty());
    CTrapRecord taken;
    Clock::time_point arrived;
    std::time_t received = 0;
    ASSERT_TRUE(records.Take(boot.sourceAddress, taken, arrived, received)) << "the sender seen last's went";
    EXPECT_EQ(arrived, kStart);
    EXPECT_EQ(received, 1000);
    EXPECT_EQ(taken.genericTrap, 0);
    EXPECT_EQ(taken.timeStamp, 1234u);
    EXPECT_EQ(taken.enterprise, boot.enterprise);
    EXPECT_EQ(taken.variables.size(), 1u) << "a binding its trap fields say was kept";
    EXPECT_EQ(taken.agentAddress, boot.sourceAddress);
    EXPECT_FALSE(records.Take(boot.sourceAddress, taken, arrived, received));

    gone.clear();
    const size_t left = records.Count();
    records.Expire(kStart + minutes(10) - seconds(1), given);
    EXPECT_TRUE(gone.empty());
    records.Expire(kStart + minutes(10), given);
    EXPECT_EQ(gone.size(), left);
    EXPECT_EQ(records.Count(), 0u);
    EXPECT_EQ(records.Bytes(), 0u);
}

// The traps of a sender that waited to be asked and was not: a bounded few
// kept beside its boot trap's record, taken out with it in the order they
// are handled (the boot trap, then the others as they arrived); a newer boot
// trap replaces the older and leaves them; each expires on its own.
TEST(TrapBootRecords, KeepsAFewWaitingTrapsOfASenderInOrder)
{
    CTrapRecord trap;
    trap.version = 2;
    trap.sourceAddress = trap.agentAddress = "127.0.0.9";
    trap.genericTrap = 6;
    trap.enterprise = ".1.3.6.1.4.1.4935";
    std::vector<std::string> gone;
    const auto given = [&](const char* reason, const std::string&) { gone.push_back(reason); };
    CTrapBootRecords records(1u << 20, minutes(10));
    // Arrived out of order: the later one was given up first.
    trap.specificTrap = 702;
    ASSERT_TRUE(records.KeepWaiting(trap, kStart + seconds(20), 0, kStart, kStart + seconds(30), given));
    trap.specificTrap = 701;
    ASSERT_TRUE(records.KeepWaiting(trap, kStart + seconds(10), 0, kStart, kStart + seconds(30), given));
    CTrapRecord boot = trap;
    boot.genericTrap = 0;
    boot.specificTrap = 0;
    records.Keep(boot, kStart, 0, kStart, kStart + seconds(30), given);
    records.Keep(boot, kStart + seconds(1), 0, kStart, kStart + seconds(31), given);
    EXPECT_EQ(gone, std::vector<std::string>{CTrapBootRecords::kReplacedReason});
    EXPECT_EQ(records.TrapCount(), 3u);
    for (size_t i = 2; i < CTrapBootRecords::kFewWaiting; ++i)
        EXPECT_TRUE(records.KeepWaiting(trap, kStart + seconds(40), 0, kStart, kStart + seconds(40), given));
    EXPECT_FALSE(records.KeepWaiting(trap, kStart + seconds(40), 0, kStart, kStart + seconds(40), given))
        << "more than a few kept";
    // Each expires on its own: the boot trap, then the first other trap.
    gone.clear();
    records.Expire(kStart + minutes(10) + seconds(5), given);
    EXPECT_EQ(gone, std::vector<std::string>{CTrapBootRecords::kExpiredReason});
    records.Expire(kStart + minutes(10) + seconds(10), given);
    EXPECT_EQ(gone, (std::vector<std::string>{CTrapBootRecords::kExpiredReason, CTrapBootRecords::kExpiredReason}));
    std::vector<CTrapBootRecords::CLate> taken;
    ASSERT_TRUE(records.TakeAll(trap.sourceAddress, taken));
    ASSERT_EQ(taken.size(), CTrapBootRecords::kFewWaiting - 1);
    EXPECT_EQ(taken[0].trap.specificTrap, 702);
    EXPECT_EQ(taken[0].arrived, kStart + seconds(20));
    EXPECT_EQ(records.TrapCount(), 0u);
    EXPECT_EQ(records.Bytes(), 0u);
}

}  // namespace
