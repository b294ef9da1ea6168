// The simulated units' addresses: a unit has one of its own while it runs,
// unless it shares another unit's on purpose.
#include <gtest/gtest.h>

#include <string>

#include "tests/fixtures/snmp/SimulatedUnit.h"

namespace {

TEST(SimulatedUnitAddress, AUnitsAddressIsItsOwnUntilItStopsUnlessSharedOnPurpose)
{
    fwtest::SimulatedUnit first;
    std::string error;
    ASSERT_TRUE(first.Start(&error)) << error;
    const std::string address = first.Address();
    EXPECT_TRUE(fwtest::LoopbackClaim::IsHeld(address));

    struct SCase {
        const char* what;
        bool shared;
        bool starts;
    };
    for (const SCase& c : {SCase{"asked for without sharing", false, false}, SCase{"shared on purpose", true, true}}) {
        SCOPED_TRACE(c.what);
        fwtest::SnmpUnitConfig config;
        config.address = address;
        config.sharedAddress = c.shared;
        fwtest::SimulatedUnit second(config);
        error.clear();
        EXPECT_EQ(second.Start(&error), c.starts) << error;
        if (c.starts) {
            EXPECT_EQ(second.Address(), address);
            EXPECT_NE(second.Port(), first.Port());
        } else {
            EXPECT_NE(error.find(address), std::string::npos) << error;
        }
    }
    // Still the first one's after the shared one went.
    EXPECT_TRUE(fwtest::LoopbackClaim::IsHeld(address));

    first.Stop();
    EXPECT_FALSE(fwtest::LoopbackClaim::IsHeld(address));
    fwtest::SnmpUnitConfig config;
    config.address = address;
    fwtest::SimulatedUnit next(config);
    EXPECT_TRUE(next.Start(&error)) << error;
}

TEST(SimulatedUnitAddress, AClaimIsHeldByOneHolderAtATime)
{
    std::string address;
    uint16_t port = 0;
    fwtest::LoopbackClaim first;
    ASSERT_TRUE(fwtest::PickLoopbackEndpoint(address, port, 0, std::string(), &first));
    EXPECT_TRUE(first.Held());
    fwtest::LoopbackClaim second;
    EXPECT_FALSE(second.Take(address));
    first.Release();
    EXPECT_TRUE(second.Take(address));
    EXPECT_TRUE(fwtest::LoopbackClaim::IsHeld(address));
}

}  // namespace
