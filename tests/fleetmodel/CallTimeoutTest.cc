// The client's call time-out follows the slowest SNMP settings given so far:
// four requests of 1 + retries tries each, plus the server's own margin,
// capped to what the ORB takes, and never lowered.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "client/session/CallTimeout.h"

TEST(CallTimeout, CoversFourRequestsOfEveryTryPlusTheMarginCappedToTheOrbsRange)
{
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint32_t>::max();
    const struct {
        std::uint64_t timeoutMs;
        std::uint64_t retries;
        std::uint32_t expected;
    } cases[] = {
        {2000, 2, 34000},                   // the detection's defaults
        {0, 0, 10000},                      // the margin alone
        {1000, 0, 14000},
        {30000, 30000, 3600130000u},        // the largest the dialogs take
        {kMax, 30000, std::numeric_limits<std::uint32_t>::max()},
        {kMax * 4, kMax * 4, std::numeric_limits<std::uint32_t>::max()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fwcall::CallTimeoutMs(c.timeoutMs, c.retries), c.expected) << c.timeoutMs << " x " << c.retries;
    }
}

TEST(CallTimeout, SettingsNoSlowerThanThoseNotedChangeNothing)
{
    fwcall::NoteSnmpSettings(1000, 1);
    const std::uint32_t first = fwcall::CurrentCallTimeoutMs();
    EXPECT_EQ(first, fwcall::CallTimeoutMs(1000, 1));
    fwcall::NoteSnmpSettings(100, 0);
    fwcall::NoteSnmpSettings(-5, -1);
    EXPECT_EQ(fwcall::CurrentCallTimeoutMs(), first);
    fwcall::NoteSnmpSettings(3000, 2);
    EXPECT_EQ(fwcall::CurrentCallTimeoutMs(), fwcall::CallTimeoutMs(3000, 2));
}
