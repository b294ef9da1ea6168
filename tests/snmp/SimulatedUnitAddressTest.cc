// The simulated units' addresses: a unit has one of its own while it runs,
// unless it shares another unit's on purpose.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <set>
#include <string>
#include <vector>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/fixtures/net/FreePort.h"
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

// A unit a test adds at an address the units draw is refused unless a claim
// of this process holds it: one held by another process is another suite's
// unit, one held by none may become one.
TEST(SimulatedUnitAddress, AUnitIsAddedOnlyAtAnAddressOfItsOwnOrOutsideTheDrawnRange)
{
    fwtest::OwnLoopbackAddress own;
    EXPECT_TRUE(fwtest::InUnitsDrawnRange(own.Address()));
    std::string unheld;
    {
        fwtest::OwnLoopbackAddress gone;
        unheld = gone.Address();
    }
    std::string theirs;
    {
        fwtest::OwnLoopbackAddress chosen;
        theirs = chosen.Address();
    }
    // Another process holds `theirs` until its pipe closes.
    int ready[2];
    int hold[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(hold), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(ready[0]);
        close(hold[1]);
        fwtest::LoopbackClaim claim;
        const char taken = claim.Take(theirs) ? 'y' : 'n';
        (void)!write(ready[1], &taken, 1);
        char byte = 0;
        (void)!read(hold[0], &byte, 1);
        _exit(0);
    }
    close(ready[1]);
    close(hold[0]);
    char taken = 0;
    ASSERT_EQ(read(ready[0], &taken, 1), 1);
    ASSERT_EQ(taken, 'y') << theirs;
    ASSERT_TRUE(fwtest::LoopbackClaim::IsHeld(theirs));

    struct SCase {
        const char* what;
        std::string address;
        bool accepted;
    };
    for (const SCase& c : {SCase{"held here", own.Address(), true},
                           SCase{"held by another process", theirs, false},
                           SCase{"held by none", unheld, false},
                           SCase{"the loopback's own", "127.0.0.1", true},
                           SCase{"another /16", "127.1.0.9", true}}) {
        SCOPED_TRACE(c.what);
        const std::string refusal = fwtest::UnitAddressRefusal(c.address);
        if (c.accepted) {
            EXPECT_EQ(refusal, "");
            EXPECT_NO_THROW(fwtest::RequireUnitAddress(c.address));
        } else {
            EXPECT_NE(refusal.find(c.address), std::string::npos) << refusal;
            EXPECT_THROW(fwtest::RequireUnitAddress(c.address), std::invalid_argument);
        }
    }
    // The range's edges.
    for (const auto& edge : {std::make_pair("127.0.0.2", true), std::make_pair("127.0.15.254", true),
                             std::make_pair("127.0.0.1", false), std::make_pair("127.0.3.255", false),
                             std::make_pair("127.0.16.2", false), std::make_pair("127.1.0.9", false),
                             std::make_pair("", false)})
        EXPECT_EQ(fwtest::InUnitsDrawnRange(edge.first), edge.second) << edge.first;
    close(hold[1]);
    close(ready[0]);
    int status = 0;
    EXPECT_EQ(waitpid(child, &status, 0), child);
}

}  // namespace

namespace {

// Ports handed out in two processes at once never meet, whichever asks
// first: a server given one in one process would otherwise find it bound
// by the other's unit before it binds it.
TEST(FreePorts, TwoProcessesNeverHandOutTheSamePort)
{
    constexpr int kPorts = 600;  // more than one process's first block
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(pipeFds[0]);
        for (int i = 0; i < kPorts; ++i) {
            const uint16_t port = fwtest::FreePort(SOCK_DGRAM);
            if (write(pipeFds[1], &port, sizeof port) != static_cast<ssize_t>(sizeof port)) _exit(1);
        }
        _exit(0);
    }
    close(pipeFds[1]);
    std::set<uint16_t> mine;
    for (int i = 0; i < kPorts; ++i) mine.insert(fwtest::FreePort(SOCK_DGRAM));
    std::set<uint16_t> theirs;
    uint16_t port = 0;
    while (read(pipeFds[0], &port, sizeof port) == static_cast<ssize_t>(sizeof port)) theirs.insert(port);
    close(pipeFds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(mine.size(), static_cast<size_t>(kPorts));
    EXPECT_EQ(theirs.size(), static_cast<size_t>(kPorts));
    EXPECT_EQ(mine.count(0), 0u);
    std::vector<uint16_t> both;
    std::set_intersection(mine.begin(), mine.end(), theirs.begin(), theirs.end(), std::back_inserter(both));
    EXPECT_TRUE(both.empty()) << both.size() << " ports handed out in both, the first " << both.front();
}

} // namespace
