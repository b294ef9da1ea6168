// A trap that names a registered unit from an address the unit is not
// registered at: what the server sends there, and when the unit moves.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/protect/Protect.h"
#include "server/config/traps/TrapDispatcher.h"
#include "server/db/DataSourceSetup.h"
#include "server/db/Odbc.h"
#include "server/db/RecordSet.h"
#include "tests/fixtures/db/PrefRows.h"
#include "tests/fixtures/db/TestDataSources.h"
#include "tests/fixtures/demo/DemoRows.h"
#include "tests/fixtures/process/ChildProcess.h"
#include "tests/fixtures/snmp/DemoUnit.h"
#include "tests/traps/TrapBer.h"
#include "tests/traps/TrapWorld.h"

namespace {

using fwtest::ReadTlv;
using fwtest::Tlv;

const char* const kColdStart = ".1.3.6.1.6.3.1.1.5.1";

// An agent that answers every SNMPv1/v2c request with genErr (so the server
// goes on asking) and keeps the communities it was asked with.
class CGenErrAgent {
public:
    CGenErrAgent(const std::string& address, uint16_t port) : m_address(address)
    {
        m_socket = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        inet_pton(AF_INET, address.c_str(), &a.sin_addr);
        m_bound = bind(m_socket, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        m_thread = std::thread([this] { Serve(); });
    }
    ~CGenErrAgent()
    {
        m_stop = true;
        m_thread.join();
        close(m_socket);
    }
    bool Bound() const { return m_bound; }
    const std::string& Address() const { return m_address; }
    std::vector<std::string> Communities()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_communities;
    }

private:
    void Serve()
    {
        while (!m_stop) {
            pollfd p{m_socket, POLLIN, 0};
            if (poll(&p, 1, 50) != 1)
                continue;
            char buffer[65536];
            sockaddr_in from{};
            socklen_t length = sizeof from;
            const ssize_t n = recvfrom(m_socket, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length);
            if (n <= 0)
                continue;
            std::string reply;
            if (Answer(std::string(buffer, static_cast<size_t>(n)), reply))
                sendto(m_socket, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from), length);
        }
    }
    // Message { version, community, PDU { request id, status, index, bindings } }.
    bool Answer(const std::string& datagram, std::string& reply)
    {
        size_t at = 0;
        unsigned char tag = 0;
        std::string message;
        if (!ReadTlv(datagram, at, tag, message) || tag != 0x30)
            return false;
        at = 0;
        std::string version, versionTlv, community, pdu;
        if (!ReadTlv(message, at, tag, version, &versionTlv) || tag != 0x02)
            return false;
        if (version != std::string(1, '\0') && version != std::string(1, '\1')) {
            Keep("(SNMPv3)");
            return false;
        }
        if (!ReadTlv(message, at, tag, community) || tag != 0x04 || !ReadTlv(message, at, tag, pdu))
            return false;
        Keep(community);
        at = 0;
        std::string content, requestId, bindings, skipped;
        if (!ReadTlv(pdu, at, tag, content, &requestId) || !ReadTlv(pdu, at, tag, skipped) ||
            !ReadTlv(pdu, at, tag, skipped) || !ReadTlv(pdu, at, tag, content, &bindings))
            return false;
        reply = Tlv(0x30, versionTlv + Tlv(0x04, community) +
                              Tlv(0xA2, requestId + Tlv(0x02, "\x05") + Tlv(0x02, "\x01") + bindings));
        return true;
    }
    void Keep(const std::string& community)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_communities.push_back(community);
    }

    std::string m_address;
    int m_socket = -1;
    bool m_bound = false;
    std::atomic<bool> m_stop{false};
    std::mutex m_lock;
    std::vector<std::string> m_communities;
    std::thread m_thread;
};

// A socket where an agent would be that reads every request and answers
// none.
class CSilentAgent {
public:
    CSilentAgent(const std::string& address, uint16_t port)
    {
        m_socket = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        inet_pton(AF_INET, address.c_str(), &a.sin_addr);
        m_bound = bind(m_socket, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    ~CSilentAgent() { close(m_socket); }
    bool Bound() const { return m_bound; }
    // The requests taken in so far.
    size_t Requests()
    {
        char buffer[65536];
        while (recv(m_socket, buffer, sizeof buffer, 0) >= 0)
            ++m_requests;
        return m_requests;
    }

private:
    int m_socket = -1;
    bool m_bound = false;
    size_t m_requests = 0;
};

// The text a query of the user data source returns.
std::string UserDataText(const std::string& sql)
{
    return fw::test::QueryText(fw::db::kUserDataSourceName, sql);
}

class TrapAddress : public ::testing::Test {
protected:
    void SetUp() override { m_world = std::make_unique<CTrapWorld>(1, false); }
    void TearDown() override { m_world.reset(); }

    // "public" protected with another machine's key, so unreadable here;
    // empty when it could not be protected.
    static std::string ForeignSecret()
    {
        fwtest::TempDir otherMachine;
        std::string foreign;
        if (!fw::protect::Protector(otherMachine.Path() + "/machine.key").Protect("public", foreign))
            foreign.clear();
        return foreign;
    }
    // A new world whose units' type has the community `foreign` (protected
    // on another machine, so unreadable here) unless `typeDefaultsReadable`,
    // and whose fallback preferences are `kept` with "public" at the unit's
    // port.
    void WorldWithFallback(bool typeDefaultsReadable, const std::string& foreign, const CSnmpSessionDefaults& kept)
    {
        m_world.reset();
        m_world = std::make_unique<CTrapWorld>(1, false, true, [&](CDatabase& reference) {
            if (!typeDefaultsReadable)
                reference.ExecuteSQL("UPDATE \"SNMP_PREF_GENERAL\" SET \"COMMUNITY_NAME\" = '" + foreign + "'");
        });
        CSnmpSessionDefaults fallback = kept;
        fallback.remotePort = Unit().Port();
        fallback.community = "public";
        CSnmpSessionDefaults::Replace(fallback);
    }

    // A coldStart naming the unit (or `mac`, none when empty) from `from`;
    // waits until it was handled.
    void ColdStartFrom(const std::string& from) { ColdStartFrom(from, kMac); }
    void ColdStartFrom(const std::string& from, const std::string& mac)
    {
        const uint64_t handled = Handled();
        ASSERT_NO_FATAL_FAILURE(SendColdStart(from, mac));
        ASSERT_TRUE(fwtest::Eventually([&] { return Handled() > handled; }, std::chrono::seconds(30)));
    }
    // Traps handled, dropped, or kept for a sender silent at them.
    uint64_t Handled()
    {
        CTrapDispatcher& dispatcher = m_world->Listener().Dispatcher();
        return dispatcher.GetProcessedCount() + dispatcher.GetDroppedCount() + dispatcher.GetKeptCount();
    }
    // A coldStart from `from` naming `mac` (none when empty); returns once
    // sent.
    void SendColdStart(const std::string& from, const std::string& mac = "")
    {
        std::vector<std::string> args = {"-v", "2c", "-c", "public", "--clientaddr=" + from,
                                         "udp:127.0.0.1:" + std::to_string(m_world->TrapPort()), "", kColdStart};
        if (!mac.empty())
            args.insert(args.end(), {kMacOid, "s", mac});
        fwtest::ToolResult sent = fwtest::RunSnmpTool("snmptrap", args);
        ASSERT_EQ(sent.status, 0) << sent.output;
    }
    void AnonymousColdStartFrom(const std::string& from) { SendColdStart(from); }
    // Another loopback address where the units' port is free, the test's
    // own while the test runs: no other suite's unit comes to it.
    std::string FreeAddress()
    {
        std::string address;
        uint16_t port = 0;
        m_ownAddresses.push_back(std::make_unique<fwtest::LoopbackClaim>());
        EXPECT_TRUE(fwtest::PickLoopbackEndpoint(address, port, Unit().Port(), std::string(), m_ownAddresses.back().get()));
        EXPECT_NE(address, Unit().Address());
        return address;
    }
    // A copy of the unit's agent (its MAC, the demo communities, `users`)
    // at another address (one of its own), on the same port.
    std::unique_ptr<fwtest::SimulatedUnit> CopyElsewhere(const std::vector<fwtest::SnmpUnitUser>& users = {})
    {
        fwtest::SnmpUnitConfig config = fwtest::DemoUnitConfig("classic", kMac);
        config.port = Unit().Port();
        config.users = users;
        auto copy = std::make_unique<fwtest::SimulatedUnit>(config);
        std::string error;
        EXPECT_TRUE(copy->Start(&error)) << error;
        return copy;
    }
    CUnitEntry Registered()
    {
        CUnitEntry entry;
        EXPECT_TRUE(m_world->Registry().GetUnit(kMac, entry).IsSuccess());
        return entry;
    }
    static size_t Occurrences(const std::string& text, const std::string& part)
    {
        size_t count = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            ++count;
        return count;
    }
    fwtest::SimulatedUnit& Unit() { return m_world->Unit(0); }

    // Registers a unit of the demo's type at `address` with its own demo
    // preferences on `port`.
    void RegisterAt(const std::string& mac, const std::string& address, uint16_t port)
    {
        m_world->RegisterAt(mac, address, port);
    }
    // Whether a trap saved the unit: its row was registered without the
    // texts the unit's agent tells.
    bool Saved(const std::string& mac)
    {
        // Rows are written behind the traps.
        EXPECT_TRUE(fwtest::Eventually([&] { return m_world->Registry().RowsPending() == 0; }));
        CUnitCollectionRecord row;
        EXPECT_TRUE(m_world->UnitStore().FindUnit(mac, row));
        return !row.m_SNMP_SYS_DESCRIPTION.empty();
    }
    // An item of an agent by SNMP ("error" when it cannot be read).
    static std::string Read(const fwtest::SimulatedUnit& unit, const char* oid)
    {
        fwtest::ToolResult got = fwtest::RunSnmpTool("snmpget", {"-v", "2c", "-c", "public", "-Oqv", unit.Peer(), oid});
        return got.status == 0 ? got.output.substr(0, got.output.find_last_not_of("\n") + 1) : "error";
    }
    // The SNMP messages the agent took in so far, this read included.
    static long Received(const fwtest::SimulatedUnit& unit) { return std::atol(Read(unit, kInPackets).c_str()); }
    static void SetTrapMode(const fwtest::SimulatedUnit& unit, const char* value)
    {
        fwtest::ToolResult set =
            fwtest::RunSnmpTool("snmpset", {"-v", "2c", "-c", "private", unit.Peer(), kTrapModeOid, "i", value});
        ASSERT_EQ(set.status, 0) << set.output;
    }

    static constexpr const char* kInPackets = ".1.3.6.1.2.1.11.1.0";  // snmpInPkts
    static constexpr const char* kTrapModeOid = ".1.3.6.1.4.1.4935.20.1.4.2.0";
    static constexpr const char* kRecord = "1";
    static constexpr const char* kCommit = "2";
    const std::string kMac = "02005EA1E101";
    // Sorts after kMac: asked first, the unit would be the one found.
    const std::string kOtherMac = "02005EA1E102";
    std::vector<std::unique_ptr<fwtest::LoopbackClaim>> m_ownAddresses;
    std::unique_ptr<CTrapWorld> m_world;
};

// The unit has a community of its own. A forged trap from an address where
// an agent answers everything with genErr learns nothing of it, and neither
// that trap nor a copy of the unit's agent elsewhere moves the unit; each
// new address is said once.
TEST_F(TrapAddress, ATrapFromAnotherAddressNeitherLearnsTheUnitsCommunityNorMovesIt)
{
    const CSnmpPrefRecord own = fwtest::CommunityPrefRow(Unit().Port(), "unit-own-secret", 500, 0);
    m_world->Register(0, &own);
    const CUnitEntry before = Registered();
    CTrapProcessor& processor = m_world->Listener().Processor();

    CGenErrAgent forger(FreeAddress(), Unit().Port());
    ASSERT_TRUE(forger.Bound());
    testing::internal::CaptureStderr();
    ColdStartFrom(forger.Address());
    ColdStartFrom(forger.Address());
    std::unique_ptr<fwtest::SimulatedUnit> copy = CopyElsewhere();
    ColdStartFrom(copy->Address());
    const std::string said = testing::internal::GetCapturedStderr();

    const std::vector<std::string> asked = forger.Communities();
    EXPECT_FALSE(asked.empty()) << "the forger was never asked";
    for (const std::string& community : asked)
        EXPECT_NE(community, "unit-own-secret");
    const CUnitEntry after = Registered();
    EXPECT_EQ(after.ipAddress, Unit().Address());
    EXPECT_EQ(after.snmpPrefId, before.snmpPrefId);
    for (const std::string& from : {forger.Address(), copy->Address()}) {
        const std::string line =
            "Unit " + kMac + " announced address " + from + " (registered " + Unit().Address() + "): not confirmed";
        EXPECT_EQ(Occurrences(said, line), 1u) << said;
    }
    EXPECT_EQ(said.find("address changed"), std::string::npos) << said;
    EXPECT_EQ(processor.GetDroppedCount("unit's new address not confirmed"), 3u);
    EXPECT_TRUE(m_world->LogLines().empty());
}

// Neither the unit's own preferences nor its type's can be read: its row
// names a preference row the database does not hold, and the reference data
// has no default row for its type. A copy of it elsewhere, found with
// another type's defaults, proves nothing and does not move it.
TEST_F(TrapAddress, AUnitWhosePreferencesCannotBeReadIsNotMovedByATrapFromElsewhere)
{
    constexpr int32_t kFifthGeneration = 2;
    m_world.reset();
    m_world = std::make_unique<CTrapWorld>(1, false, true, [](CDatabase& reference) {
        reference.ExecuteSQL("DELETE FROM \"SNMP_PREF_GENERAL\" WHERE \"SNMP_PREF_ID\" = " +
                             std::to_string(kFifthGeneration));
    });
    CUnitCollectionRecord record;
    record.m_UNIT_MAC_ADDRESS = kMac;
    record.m_UNIT_ID = kFifthGeneration;
    record.m_IP_ADDRESS = Unit().Address();
    record.m_DISPLAY_NAME = "unreadable";
    ASSERT_TRUE(m_world->UnitStore().AddUnit(record).IsSuccess());
    record.m_SNMP_PREF_ID = 4242;
    ASSERT_TRUE(m_world->UnitStore().UpdateUnit(record, false).IsSuccess());
    m_world->Registry().Load();
    CUnitEntry entry;
    CSnmpPreferences prefs;
    ASSERT_TRUE(m_world->Registry().GetUnitSnmpPref(kMac, entry, prefs).IsFailure());
    ASSERT_EQ(entry.snmpPrefId, 4242);

    std::unique_ptr<fwtest::SimulatedUnit> copy = CopyElsewhere();
    testing::internal::CaptureStderr();
    ColdStartFrom(copy->Address());
    const std::string said = testing::internal::GetCapturedStderr();
    const CUnitEntry after = Registered();
    EXPECT_EQ(after.ipAddress, Unit().Address());
    EXPECT_EQ(after.unitTypeId, kFifthGeneration);
    EXPECT_EQ(after.snmpPrefId, 4242);
    EXPECT_EQ(Occurrences(said, "Unit " + kMac + " announced address " + copy->Address() + " (registered " +
                                    Unit().Address() + "): not confirmed"),
              1u)
        << said;
    EXPECT_EQ(m_world->Listener().Processor().GetDroppedCount("unit's new address not confirmed"), 1u);
    EXPECT_TRUE(m_world->LogLines().empty());
}

// The tests stop a unit and start it again where it was: meanwhile its
// address stays held, or another suite's unit drawn there would answer for
// it.
TEST_F(TrapAddress, AStoppedUnitsAddressIsNoOtherUnitsUntilItStartsAgain)
{
    const std::string address = Unit().Address();
    Unit().Stop();
    EXPECT_TRUE(fwtest::LoopbackClaim::IsHeld(address));
    fwtest::LoopbackClaim other;
    EXPECT_FALSE(other.Take(address));
    std::string error;
    ASSERT_TRUE(Unit().Restart(&error)) << error;
    EXPECT_EQ(Unit().Address(), address);
}

// A unit that just answered at its registered address is taken there for a
// while without being asked again (its agent is stopped here, so only that
// can log the second trap); anything that changed meanwhile, or a trap from
// another address naming it, goes the whole way and finds no unit.
TEST_F(TrapAddress, AUnitProvenAMomentAgoIsTakenOnlyAtItsAddressWhileNothingChanged)
{
    const CSnmpPrefRecord own = fwtest::CommunityPrefRow(Unit().Port(), "private", 300, 0);
    const CSnmpPrefRecord changed = fwtest::CommunityPrefRow(Unit().Port(), "private", 400, 0);
    CTrapProcessor& processor = m_world->Listener().Processor();
    std::unique_ptr<CGenErrAgent> forger;
    const std::string elsewhere = FreeAddress();
    struct SCase {
        const char* what;
        std::chrono::milliseconds period;
        std::function<void()> change;
        std::function<void()> trap;
        bool logged;
    };
    const std::vector<SCase> cases = {
        {"nothing changed", std::chrono::minutes(10), [] {}, [&] { ColdStartFrom(Unit().Address()); }, true},
        {"the period is over", std::chrono::milliseconds(1),
         [] { std::this_thread::sleep_for(std::chrono::milliseconds(20)); }, [&] { ColdStartFrom(Unit().Address()); },
         false},
        {"the trap names another unit", std::chrono::minutes(10), [] {},
         [&] { ColdStartFrom(Unit().Address(), "02005EA1E1FF"); }, false},
        {"its preferences changed", std::chrono::minutes(10),
         [&] {
             CSnmpPrefRecord row = changed;
             ASSERT_TRUE(m_world->Registry().SetUnitSnmpPref(kMac, row).IsSuccess());
         },
         [&] { ColdStartFrom(Unit().Address()); }, false},
        {"it was registered elsewhere", std::chrono::minutes(10),
         [&] {
             CUnitEntry entry = Registered();
             entry.ipAddress = elsewhere;
             ASSERT_TRUE(m_world->Registry().SaveUnit(kMac, entry).IsSuccess());
         },
         [&] { ColdStartFrom(Unit().Address()); }, false},
        // Last: it leaves the unit proven at its own address.
        {"another address names it", std::chrono::minutes(10),
         [&] {
             forger = std::make_unique<CGenErrAgent>(elsewhere, Unit().Port());
             ASSERT_TRUE(forger->Bound());
         },
         [&] { ColdStartFrom(elsewhere); }, false},
    };
    m_world->Register(0, &own);
    // The unit's trap-mode write follows each trap on its own thread, and a
    // failed one forgets the proof: each step waits for it, so that no
    // write of a step before decides (on a busy machine) what the next sees.
    const auto writesDone = [&] { return fwtest::Eventually([&] { return processor.WritesDone(); }); };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(writesDone());
        CSnmpPrefRecord row = own;
        ASSERT_TRUE(m_world->Registry().SetUnitSnmpPref(kMac, row).IsSuccess());
        CUnitEntry entry = Registered();
        entry.ipAddress = Unit().Address();
        ASSERT_TRUE(m_world->Registry().SaveUnit(kMac, entry).IsSuccess());
        std::string error;
        ASSERT_TRUE(Unit().IsRunning() || Unit().Restart(&error)) << error;
        processor.SetProvenFor(c.period);
        const size_t lines = m_world->LogLines().size();
        ColdStartFrom(Unit().Address());
        ASSERT_TRUE(fwtest::Eventually([&] { return m_world->LogLines().size() == lines + 1; }));
        ASSERT_TRUE(writesDone());
        Unit().Stop();
        c.change();
        // Counted by the processor, or by the dispatcher when nothing
        // answers at a stranger's address (its coldStart kept).
        CTrapDispatcher& dispatcher = m_world->Listener().Dispatcher();
        const auto counted = [&] {
            return processor.GetDroppedCount() + dispatcher.GetDroppedCount() + dispatcher.GetKeptCount();
        };
        const uint64_t dropped = counted();
        testing::internal::CaptureStderr();
        c.trap();
        testing::internal::GetCapturedStderr();
        if (c.logged) {
            EXPECT_TRUE(fwtest::Eventually([&] { return m_world->LogLines().size() == lines + 2; }));
        } else {
            EXPECT_GT(counted(), dropped);
            EXPECT_EQ(m_world->LogLines().size(), lines + 1);
        }
    }
    EXPECT_EQ(processor.GetDroppedCount("unit's new address not confirmed"), 1u);
}

// The unit speaks SNMPv3 with authentication: an exchange with its own user
// proves it at the new address without giving its key away, so it moves
// there (said with both addresses) and keeps its own preferences. A copy
// whose user does not know the key proves nothing.
TEST_F(TrapAddress, AnSnmpV3UnitThatMovedIsProvenThereAndFollowed)
{
    const CSnmpPrefRecord own = fwtest::UsmPrefRow(Unit().Port(), "fwunit", "unit-auth-phrase", "unit-priv-phrase", 500, 0);
    m_world->Register(0, &own);
    const CUnitEntry before = Registered();
    const std::string registeredAt = Unit().Address();

    std::unique_ptr<fwtest::SimulatedUnit> impostor =
        CopyElsewhere({{"fwunit", "SHA", "not-the-auth-phrase", "DES", "unit-priv-phrase", "fwAdmin"}});
    testing::internal::CaptureStderr();
    ColdStartFrom(impostor->Address());
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(Registered().ipAddress, registeredAt);
    EXPECT_NE(said.find("Unit " + kMac + " announced address " + impostor->Address() + " (registered " +
                        registeredAt + "): not confirmed"),
              std::string::npos)
        << said;
    impostor.reset();

    Unit().Stop();
    std::unique_ptr<fwtest::SimulatedUnit> moved =
        CopyElsewhere({{"fwunit", "SHA", "unit-auth-phrase", "DES", "unit-priv-phrase", "fwAdmin"}});
    testing::internal::CaptureStderr();
    ColdStartFrom(moved->Address());
    said = testing::internal::GetCapturedStderr();
    const CUnitEntry after = Registered();
    EXPECT_EQ(after.ipAddress, moved->Address());
    EXPECT_EQ(after.snmpPrefId, before.snmpPrefId);
    EXPECT_NE(said.find("Unit " + kMac + " address changed from " + registeredAt + " to " + moved->Address()),
              std::string::npos)
        << said;
    EXPECT_EQ(said.find("not confirmed"), std::string::npos) << said;
    ASSERT_TRUE(fwtest::Eventually([&] { return m_world->LogLines().size() == 1; }));
    EXPECT_EQ(m_world->LogLines()[0].rfind(kMac + "  " + moved->Address() + "  0  0  0  v2  -->", 0), 0u);
}

// Another registered unit, with a community of its own, answers at this
// unit's address when asked with this unit's preferences: anyone at that
// address can claim any MAC that way, so the other unit is not moved there
// and the trap is not taken as its.
TEST_F(TrapAddress, AnotherUnitClaimedAtARegisteredAddressIsNotMovedThere)
{
    m_world->Register(0);
    const std::string otherMac = "02005EA1E102";
    const std::string otherAt = FreeAddress();
    CUnitCollectionRecord record;
    record.m_UNIT_MAC_ADDRESS = otherMac;
    record.m_UNIT_ID = Registered().unitTypeId;
    record.m_IP_ADDRESS = otherAt;
    record.m_DISPLAY_NAME = "other";
    ASSERT_TRUE(m_world->UnitStore().AddUnit(record).IsSuccess());
    m_world->Registry().Load();
    CSnmpPrefRecord own = fwtest::CommunityPrefRow(Unit().Port(), "other-own-secret", 500, 0);
    ASSERT_TRUE(m_world->Registry().SetUnitSnmpPref(otherMac, own).IsSuccess());

    // What answers at this unit's address now says it is the other unit.
    const std::string registeredAt = Unit().Address();
    Unit().Stop();
    fwtest::SnmpUnitConfig config = fwtest::DemoUnitConfig("classic", otherMac);
    config.address = registeredAt;
    // The world holds the address for the unit it stopped.
    config.sharedAddress = true;
    config.port = Unit().Port();
    fwtest::SimulatedUnit claimant(config);
    std::string error;
    ASSERT_TRUE(claimant.Start(&error)) << error;
    std::string saidInAll;
    for (const std::string& named : {otherMac, std::string()}) {
        SCOPED_TRACE(named.empty() ? "naming no unit" : "naming the other unit");
        testing::internal::CaptureStderr();
        ColdStartFrom(registeredAt, named);
        const std::string said = testing::internal::GetCapturedStderr();
        CUnitEntry other;
        ASSERT_TRUE(m_world->Registry().GetUnit(otherMac, other).IsSuccess());
        EXPECT_EQ(other.ipAddress, otherAt);
        EXPECT_EQ(Registered().ipAddress, registeredAt);
        EXPECT_EQ(said.find("address changed"), std::string::npos) << said;
        EXPECT_TRUE(m_world->LogLines().empty());
        saidInAll += said;
    }
    EXPECT_EQ(Occurrences(saidInAll, "Unit " + otherMac + " announced address " + registeredAt + " (registered " +
                                         otherAt + "): not confirmed"),
              1u)
        << saidInAll;
}

// Two units behind one address, each on a port of its own (what a NAT with
// port forwarding gives). A trap naming the second is its alone: only it is
// asked, at its own port, it is saved and gets its trap mode, and the trap
// is logged under its MAC; the first is neither asked nor saved nor
// written. Each keeps its own proof: a trap of the first does not end the
// second's.
TEST_F(TrapAddress, OfUnitsSharingAnAddressTheUnitATrapNamesAloneIsAskedAndLogged)
{
    CTrapProcessor& processor = m_world->Listener().Processor();
    processor.SetProvenFor(std::chrono::minutes(10));
    const std::string address = Unit().Address();
    fwtest::SnmpUnitConfig config = fwtest::DemoUnitConfig("classic", kOtherMac);
    config.address = address;
    config.sharedAddress = true;
    fwtest::SimulatedUnit beside(config);
    std::string error;
    ASSERT_TRUE(beside.Start(&error)) << error;
    ASSERT_NE(beside.Port(), Unit().Port());
    m_world->Register(0);
    RegisterAt(kOtherMac, address, beside.Port());
    SetTrapMode(Unit(), kRecord);
    SetTrapMode(beside, kRecord);
    const long received = Received(Unit());

    ColdStartFrom(address, kOtherMac);
    ASSERT_TRUE(fwtest::Eventually([&] { return processor.WritesDone(); }));
    ASSERT_TRUE(fwtest::Eventually([&] { return m_world->LogLines().size() == 1; }));
    EXPECT_EQ(m_world->LogLines()[0].rfind(kOtherMac + "  " + address + "  0  0  0  v2  -->", 0), 0u)
        << m_world->LogLines()[0];
    EXPECT_TRUE(Saved(kOtherMac));
    EXPECT_EQ(Read(beside, kTrapModeOid), kCommit);
    EXPECT_EQ(Received(Unit()), received + 1) << "the unit the trap does not name was asked";
    EXPECT_FALSE(Saved(kMac));
    EXPECT_EQ(Read(Unit(), kTrapModeOid), kRecord);

    ColdStartFrom(address, kMac);
    ASSERT_TRUE(fwtest::Eventually([&] { return processor.WritesDone(); }));
    ASSERT_TRUE(fwtest::Eventually([&] { return m_world->LogLines().size() == 2; }));
    EXPECT_EQ(m_world->LogLines()[1].rfind(kMac + "  " + address + "  0  0  0  v2  -->", 0), 0u)
        << m_world->LogLines()[1];
    // Answering nothing now, the second is still taken on its proof.
    ASSERT_TRUE(beside.Suspend());
    ColdStartFrom(address, kOtherMac);
    ASSERT_TRUE(fwtest::Eventually([&] { return m_world->LogLines().size() == 3; }));
    EXPECT_EQ(m_world->LogLines()[2].rfind(kOtherMac + "  " + address + "  0  0  0  v2  -->", 0), 0u)
        << m_world->LogLines()[2];
    EXPECT_TRUE(beside.Resume());
}

// The unit a trap names is registered at the address, but what answers at
// its port there is another registered unit: the trap is neither's. It is
// dropped with that reason, and neither unit is saved or written.
TEST_F(TrapAddress, ATrapWhoseNamedUnitIsAnsweredForByAnotherIsNeithers)
{
    CTrapProcessor& processor = m_world->Listener().Processor();
    m_world->Register(0);
    RegisterAt(kOtherMac, Unit().Address(), Unit().Port());
    SetTrapMode(Unit(), kRecord);

    ColdStartFrom(Unit().Address(), kOtherMac);
    ASSERT_TRUE(fwtest::Eventually([&] { return processor.WritesDone(); }));
    EXPECT_EQ(processor.GetDroppedCount(CTrapProcessor::kOtherUnitAnswersReason), 1u);
    EXPECT_TRUE(m_world->LogLines().empty());
    EXPECT_FALSE(Saved(kMac));
    EXPECT_FALSE(Saved(kOtherMac));
    EXPECT_EQ(Read(Unit(), kTrapModeOid), kRecord);
}

}  // namespace

namespace {

// A unit whose own community is stored protected with another machine's key
// (a purge lost machine.key). Whatever else would answer at its address, its
// type's defaults or the fallback preferences (its type's defaults being
// unreadable too), it is asked with nothing else, and a trap from it neither
// confirms it nor stores anything over its rows: the trap is counted as not
// confirmed, said once, and the stored text stays until the operator sets it.
TEST_F(TrapAddress, AUnitWhoseOwnSecretCannotBeReadIsConfirmedWithNoOtherPreferences)
{
    const std::string foreign = ForeignSecret();
    ASSERT_FALSE(foreign.empty());
    const CSnmpSessionDefaults kept = CSnmpSessionDefaults::Current();
    struct SCase {
        const char* what;
        bool typeDefaultsReadable;
        bool ownRow;    // else the unit is on its type's defaults
        bool fromCopy;  // the trap comes from a copy of the unit elsewhere
        // Another unit is registered at the copy's address, and the trap
        // names no unit: the copy answers that unit's own preferences.
        bool otherUnitThere;
    } cases[] = {
        {"its type's defaults answer", true, true, false, false},
        {"the fallback preferences answer", false, true, false, false},
        {"on its type's defaults, a copy elsewhere answers the fallback", false, false, true, false},
        {"on its type's defaults, a copy answers another unit's preferences", false, false, true, true},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        WorldWithFallback(c.typeDefaultsReadable, foreign, kept);

        if (c.ownRow) {
            const CSnmpPrefRecord own = fwtest::CommunityPrefRow(Unit().Port(), "private", 500, 0);
            m_world->Register(0, &own);
        } else {
            CUnitCollectionRecord record;
            record.m_UNIT_MAC_ADDRESS = kMac;
            record.m_UNIT_ID = CTrapWorld::kClassic;
            record.m_IP_ADDRESS = Unit().Address();
            record.m_DISPLAY_NAME = "classic";
            ASSERT_TRUE(m_world->UnitStore().AddUnit(record).IsSuccess());
        }
        CUnitCollectionRecord before;
        ASSERT_TRUE(m_world->UnitStore().FindUnit(kMac, before));
        const std::string community = "SELECT \"COMMUNITY_NAME\" FROM \"SNMP_PREF_GENERAL\" WHERE \"SNMP_PREF_ID\" = " +
                                      std::to_string(before.m_SNMP_PREF_ID);
        if (c.ownRow) {
            CDatabase database;
            database.Open(fw::db::kUserDataSourceName);
            database.ExecuteSQL("UPDATE \"SNMP_PREF_GENERAL\" SET \"COMMUNITY_NAME\" = '" + foreign +
                                "' WHERE \"SNMP_PREF_ID\" = " + std::to_string(before.m_SNMP_PREF_ID));
        }
        m_world->UnitStore().Open(fw::db::kUserDataSourceName);
        m_world->Registry().Load();
        ASSERT_TRUE(m_world->UnitStore().FindUnit(kMac, before));
        CUnitEntry entry;
        CSnmpPreferences prefs;
        ASSERT_TRUE(m_world->Registry().GetUnitSnmpPref(kMac, entry, prefs).IsSuccess());
        ASSERT_TRUE(NeedsUnreadableSecret(prefs));

        std::unique_ptr<fwtest::SimulatedUnit> copy = c.fromCopy ? CopyElsewhere() : nullptr;
        fwtest::SimulatedUnit& sender = copy ? *copy : Unit();
        if (c.otherUnitThere)
            RegisterAt(kOtherMac, sender.Address(), sender.Port());
        const long received = Received(sender);
        testing::internal::CaptureStderr();
        for (int i = 0; i < 2; ++i) {
            if (!c.otherUnitThere) {
                ColdStartFrom(sender.Address());
                continue;
            }
            const uint64_t handled = Handled();
            AnonymousColdStartFrom(sender.Address());
            ASSERT_TRUE(fwtest::Eventually([&] { return Handled() > handled; }));
        }
        const std::string said = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(fwtest::Eventually([&] { return m_world->Listener().Processor().WritesDone(); }));
        CSnmpSessionDefaults::Replace(kept);
        // (The other unit's own preferences are its to be asked with.)
        if (!c.otherUnitThere) {
            EXPECT_EQ(Received(sender), received + 1) << "the unit was asked with other preferences";
        }

        CUnitCollectionRecord after;
        ASSERT_TRUE(m_world->UnitStore().FindUnit(kMac, after));
        EXPECT_TRUE(SameStoredRow(before, after))
            << after.m_IP_ADDRESS << " " << after.m_SNMP_PREF_ID << " " << after.m_SNMP_SYS_DESCRIPTION;
        if (c.ownRow) {
            EXPECT_EQ(UserDataText(community), foreign);
        }
        EXPECT_EQ(m_world->Listener().Processor().GetDroppedCount(CTrapProcessor::kSecretUnreadableReason), 2u);
        EXPECT_EQ(Occurrences(said, "Unit " + kMac + " at " + sender.Address() +
                                        ": not confirmed, its SNMP community or pass phrase cannot be read"),
                  1u)
            << said;
        EXPECT_TRUE(m_world->LogLines().empty());
    }
}

// A unit that is not registered yet, found by its boot trap. Found with its
// type's defaults, it is taken in on them; found only with the fallback
// preferences (its type's community cannot be read), it keeps those as its
// own row, so that later requests reach it. Whether the trap names its MAC
// or the fallback preferences read it makes no difference.
TEST_F(TrapAddress, ANewUnitFoundOnlyWithTheFallbackPreferencesKeepsThemAsItsOwn)
{
    const std::string foreign = ForeignSecret();
    ASSERT_FALSE(foreign.empty());
    const CSnmpSessionDefaults kept = CSnmpSessionDefaults::Current();
    struct SCase {
        const char* what;
        bool typeDefaultsReadable;
        bool namesMac;
    } cases[] = {
        {"its type's defaults answer, the trap names it", true, true},
        {"its type's defaults answer, the trap names no unit", true, false},
        {"only the fallback answers, the trap names it", false, true},
        {"only the fallback answers, the trap names no unit", false, false},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        WorldWithFallback(c.typeDefaultsReadable, foreign, kept);
        ColdStartFrom(Unit().Address(), c.namesMac ? kMac : "");
        CSnmpSessionDefaults::Replace(kept);

        ASSERT_TRUE(fwtest::Eventually([&] { return m_world->Registry().RowsPending() == 0; }));
        CUnitEntry entry;
        CSnmpPreferences prefs;
        ASSERT_TRUE(m_world->Registry().GetUnitSnmpPref(kMac, entry, prefs).IsSuccess()) << "not taken in";
        EXPECT_EQ(entry.ipAddress, Unit().Address());
        if (c.typeDefaultsReadable) {
            EXPECT_EQ(entry.snmpPrefId, -1) << "a row of its own for what its type's defaults say";
            continue;
        }
        EXPECT_NE(entry.snmpPrefId, -1) << "the fallback preferences were not kept";
        EXPECT_EQ(prefs.port, Unit().Port());
        EXPECT_EQ(prefs.community.str(), "public");
        EXPECT_EQ(prefs.version, 0);
    }
}

// A sender that is not registered, at an address where something takes
// requests and never answers, on what would be a registered unit's lane were
// traps laned by the address's last octet. The unit's traps are handled
// while the sender's address is asked and its asking waits out its time-out;
// the sender takes no lane for it. Of what it sent meanwhile one trap waits
// and is not asked for once the first asking has failed (the address's
// back-off runs), the rest are counted, and its latest coldStart is kept for
// when it answers.
TEST_F(TrapAddress, ASilentUnknownSenderHoldsBackNoUnitAndIsNotAskedAgainWithinItsBackOff)
{
    m_world.reset();
    // The sender's asking waits out its type's defaults: long, so that the
    // unit's trap is handled well inside it.
    m_world = std::make_unique<CTrapWorld>(1, false, true, [](CDatabase& reference) {
        reference.ExecuteSQL("UPDATE \"SNMP_PREF_GENERAL\" SET \"TIMEOUT\" = 8000, \"RETRIES\" = 0");
    });
    m_world->Register(0);
    CTrapProcessor& processor = m_world->Listener().Processor();
    CTrapDispatcher& dispatcher = m_world->Listener().Dispatcher();
    const std::string unitAddress = Unit().Address();
    // 127.0.M.N -> 127.0.(200+M).N: the same last octet, no simulated unit's.
    const size_t third = unitAddress.find('.', unitAddress.find('.', 4) + 1);
    const size_t second = unitAddress.rfind('.', third - 1);
    const std::string sender = "127.0." +
                               std::to_string(200 + std::stoi(unitAddress.substr(second + 1, third - second - 1))) +
                               unitAddress.substr(third);
    CSilentAgent silent(sender, Unit().Port());
    ASSERT_TRUE(silent.Bound()) << sender;
    const char* const kTimedOut = "identification failed (time-out)";

    testing::internal::CaptureStderr();
    AnonymousColdStartFrom(sender);
    ASSERT_TRUE(fwtest::Eventually([&] { return silent.Requests() > 0; }));
    const size_t lines = m_world->LogLines().size();
    ColdStartFrom(unitAddress);
    ASSERT_TRUE(fwtest::Eventually([&] { return m_world->LogLines().size() == lines + 1; }));
    EXPECT_EQ(dispatcher.GetKeptCount(), 0u) << "the unit's trap waited for the silent sender's";
    AnonymousColdStartFrom(sender);
    AnonymousColdStartFrom(sender);
    AnonymousColdStartFrom(sender);
    const size_t asked = silent.Requests();
    // Its four coldStarts: three counted, the latest kept.
    const auto settled = [&] { return dispatcher.GetDroppedCount() == 3 && dispatcher.GetKeptCount() == 1; };
    ASSERT_TRUE(fwtest::Eventually(settled, std::chrono::seconds(120)));
    ColdStartFrom(unitAddress);
    ASSERT_TRUE(fwtest::Eventually([&] { return m_world->LogLines().size() == lines + 2; }, std::chrono::seconds(60)));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(silent.Requests(), asked) << "the sender was asked again within its back-off";
    EXPECT_EQ(processor.GetDroppedCount(kTimedOut), 0u) << "the silent sender took a lane";
    EXPECT_EQ(dispatcher.GetPendingCount(), 0u);
}

// A registered unit that does not answer (it is rebooting) is no silent
// stranger: each of its traps, those that waited behind the first too, is
// asked for (its latest coldStart is kept for when it answers, counted once).
TEST_F(TrapAddress, ARegisteredUnitThatDoesNotAnswerIsAskedAtEveryTrap)
{
    m_world->Register(0);
    Unit().Stop();
    CTrapProcessor& processor = m_world->Listener().Processor();
    CTrapDispatcher& dispatcher = m_world->Listener().Dispatcher();
    for (int i = 0; i < 3; ++i)
        SendColdStart(Unit().Address(), kMac);
    ASSERT_TRUE(fwtest::Eventually([&] { return Handled() == 3; }));
    EXPECT_EQ(processor.GetDroppedCount("identification failed (time-out)"), 3u);
    EXPECT_EQ(dispatcher.GetDroppedCount(), 0u);
}

}  // namespace
