// The trap-driven configuration download, with real peers: the server's
// stores on SQLite, a simulated demo unit, tftpd-hpa as the unit's TFTP side,
// the configuration processor, and traps sent with snmptrap.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/paths/Paths.h"
#include "server/config/traps/TrapDispatcher.h"
#include "server/config/traps/TrapProcessor.h"
#include "tests/fixtures/process/ChildProcess.h"
#include "tests/traps/TrapWorld.h"

namespace {

namespace fs = std::filesystem;

const char* const kTrapRequestOid = ".1.3.6.1.4.1.4935.20.1.4.1.0";
const char* const kTrapModeOid = ".1.3.6.1.4.1.4935.20.1.4.2.0";
const char* const kTrapTransfertOid = ".1.3.6.1.4.1.4935.20.1.4.3.0";

// The dialogue, driven by snmptrap from the unit's own address.
class TrapDownload : public ::testing::Test {
protected:
    void SetUp() override { m_world = std::make_unique<CTrapWorld>(1, true); }
    void TearDown() override { m_world.reset(); }

    void Register() { m_world->Register(0); }
    void SendV2c(const std::string& trapOid, const std::vector<std::string>& bindings)
    {
        std::vector<std::string> args = {"-v", "2c", "-c", "public", "--clientaddr=" + Unit().Address(), Target(),
                                         "", trapOid};
        args.insert(args.end(), bindings.begin(), bindings.end());
        fwtest::ToolResult sent = fwtest::RunSnmpTool("snmptrap", args);
        ASSERT_EQ(sent.status, 0) << sent.output;
    }
    void SendV1(const std::string& agent, int specific, const std::vector<std::string>& bindings)
    {
        std::vector<std::string> args = {"-v", "1", "-c", "public", "--clientaddr=" + Unit().Address(), Target(),
                                         ".1.3.6.1.4.1.4935", agent, "6", std::to_string(specific), "4711"};
        args.insert(args.end(), bindings.begin(), bindings.end());
        fwtest::ToolResult sent = fwtest::RunSnmpTool("snmptrap", args);
        ASSERT_EQ(sent.status, 0) << sent.output;
    }
    std::string Target() const { return "udp:127.0.0.1:" + std::to_string(m_world->TrapPort()); }
    // Waits until that many traps have been handled.
    bool Handled(uint64_t traps)
    {
        return fwtest::Eventually(
            [&] {
                return m_world->Listener().Dispatcher().GetProcessedCount() >= traps &&
                       m_world->Listener().Processor().WritesDone();
            });
    }
    int32_t State() { return m_world->State(kMac); }
    std::string AtAgent(const char* oid) { return m_world->AtAgent(0, oid); }
    std::vector<std::string> LogLines() { return m_world->LogLines(); }
    bool LogHas(size_t count)
    {
        return fwtest::Eventually([&] { return LogLines().size() >= count; });
    }
    void PutConfigFile(const std::string& name, const std::string& folder)
    {
        std::ofstream(folder + "/" + name, std::ios::binary)
            << "VANTRELIX-DEMO-MIB::vxmSyslogStaticHost : .1.3.6.1.4.1.4935.20.1.1.6.3 : .0 : 0=\"192.0.2.77\"\r\n";
    }
    fwtest::SimulatedUnit& Unit() { return m_world->Unit(0); }
    fwtest::TftpPeer& Peer() { return m_world->Peer(); }

    const std::string kMac = "02005EA1E101";
    const std::string kSentFile = "vxmSyslogStaticHost=\"192.0.2.77\"\r\n";
    std::unique_ptr<CTrapWorld> m_world;
};

TEST_F(TrapDownload, TheWholeDialogueEndsInState6WithTheFileDelivered)
{
    Register();
    PutConfigFile(kMac + ".cfg", fw::paths::CfgFileDir());

    SendV2c(".1.3.6.1.4.1.4935.0.700", {kTrapRequestOid, "i", "1", kMacOid, "s", kMac});
    ASSERT_TRUE(Handled(1));
    EXPECT_EQ(State(), 1);
    EXPECT_EQ(AtAgent(kTrapModeOid), "1");  // Record

    SendV2c(".1.3.6.1.4.1.4935.0.800", {kTrapModeOid, "i", "1"});
    std::string received;
    ASSERT_TRUE(Peer().WaitForFile(kMac + ".cfg", kSentFile.size(), received));
    EXPECT_EQ(received, kSentFile);
    EXPECT_EQ(State(), 2);

    SendV2c(".1.3.6.1.4.1.4935.0.900", {kTrapTransfertOid, "i", "1"});
    ASSERT_TRUE(Handled(3));
    EXPECT_EQ(State(), 6);
    EXPECT_EQ(AtAgent(kTrapRequestOid), "2");  // NotNeedConfig
    EXPECT_EQ(AtAgent(kTrapModeOid), "2");     // Commit
    CUnitCollectionRecord row;
    ASSERT_TRUE(m_world->UnitStore().FindUnit(kMac, row));
    EXPECT_EQ(row.m_CONFIG_STATUS, 6);

    ASSERT_TRUE(LogHas(3));
    const std::vector<std::string> lines = LogLines();
    const std::string head = kMac + "  " + Unit().Address() + "  6  ";
    EXPECT_EQ(lines[0].rfind(head + "700  0  v2  -->", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1].rfind(head + "800  0  v2  -->", 0), 0u) << lines[1];
    EXPECT_EQ(lines[2].rfind(head + "900  0  v2  -->", 0), 0u) << lines[2];
    EXPECT_EQ(lines[2].back(), '\r');
}

TEST_F(TrapDownload, AV1DialogueGoesToTheSourceAndAFailIsNotResent)
{
    Register();
    PutConfigFile("Mac" + kMac + ".cfg", fw::paths::CfgFileDir());
    // No MAC binding; the agent-address field names another host.
    testing::internal::CaptureStderr();
    SendV1("10.9.8.7", 700, {kTrapRequestOid, "i", "1"});
    ASSERT_TRUE(Handled(1));
    const std::string noted = testing::internal::GetCapturedStderr();
    EXPECT_NE(noted.find("names agent address 10.9.8.7; " + Unit().Address() + " is used"), std::string::npos)
        << noted;
    EXPECT_EQ(State(), 1);
    EXPECT_EQ(AtAgent(kTrapModeOid), "1");

    SendV1("10.9.8.7", 800, {kTrapModeOid, "i", "1"});
    std::string received;
    ASSERT_TRUE(Peer().WaitForFile(kMac + ".cfg", kSentFile.size(), received));
    EXPECT_EQ(received, kSentFile);
    // The old name was moved to the current one.
    EXPECT_TRUE(fs::exists(fw::paths::CfgFileDir() + "/" + kMac + ".cfg"));
    EXPECT_FALSE(fs::exists(fw::paths::CfgFileDir() + "/Mac" + kMac + ".cfg"));
    ASSERT_TRUE(fwtest::Eventually([&] { return m_world->Config().Agent().GetPendingCount() == 0; }));
    fs::remove(Peer().FilePath(kMac + ".cfg"));

    SendV1("10.9.8.7", 900, {kTrapTransfertOid, "i", "2"});  // Fail
    ASSERT_TRUE(Handled(3));
    EXPECT_EQ(State(), 4);
    EXPECT_EQ(AtAgent(kTrapRequestOid), "2");
    EXPECT_EQ(AtAgent(kTrapModeOid), "2");
    // Nothing was sent a second time. A write request our client repeated
    // while the peer was slow can make the peer create the file again, empty:
    // only the whole file would be a second send.
    EXPECT_EQ(m_world->Config().Agent().GetPendingCount(), 0u);
    const std::string again = Peer().FilePath(kMac + ".cfg");
    EXPECT_FALSE(fs::exists(again) && fs::file_size(again) == kSentFile.size());

    ASSERT_TRUE(LogHas(3));
    EXPECT_EQ(LogLines()[0].rfind(kMac + "  10.9.8.7  6  700  4711  v1  -->", 0), 0u) << LogLines()[0];
}

TEST_F(TrapDownload, WithoutAnyConfigurationFileTheUnitEndsInState4)
{
    Register();
    SendV2c(".1.3.6.1.4.1.4935.0.700", {kTrapRequestOid, "i", "1"});
    ASSERT_TRUE(Handled(1));
    EXPECT_EQ(State(), 4);
    EXPECT_EQ(AtAgent(kTrapRequestOid), "2");
    EXPECT_EQ(AtAgent(kTrapModeOid), "2");
    ASSERT_TRUE(LogHas(1));
}

TEST_F(TrapDownload, ATransferThatFailsEndsInState4)
{
    Register();
    // Only the type's default file: it counts as the unit's file.
    PutConfigFile("vx410-default.cfg", fw::paths::DefaultCfgFileDir());
    SendV2c(".1.3.6.1.4.1.4935.0.700", {kTrapRequestOid, "i", "1"});
    ASSERT_TRUE(Handled(1));
    ASSERT_EQ(State(), 1);
    Peer().Stop();  // the unit's TFTP server is gone
    testing::internal::CaptureStderr();
    SendV2c(".1.3.6.1.4.1.4935.0.800", {kTrapModeOid, "i", "1"});
    ASSERT_TRUE(Handled(2));
    ASSERT_TRUE(fwtest::Eventually([&] { return State() == 4; }, std::chrono::seconds(60)));
    const std::string noted = testing::internal::GetCapturedStderr();
    EXPECT_NE(noted.find("configuration file for " + kMac + " not sent"), std::string::npos) << noted;
    EXPECT_EQ(AtAgent(kTrapModeOid), "2");
}

TEST_F(TrapDownload, AColdStartFromAnUnknownUnitRegistersIt)
{
    CUnitEntry entry;
    ASSERT_TRUE(m_world->Registry().GetUnit(kMac, entry).IsFailure());
    SendV2c(".1.3.6.1.6.3.1.1.5.1", {});
    ASSERT_TRUE(Handled(1));
    ASSERT_TRUE(m_world->Registry().GetUnit(kMac, entry).IsSuccess());
    EXPECT_EQ(entry.ipAddress, Unit().Address());
    EXPECT_EQ(entry.configStatus, 0);
    EXPECT_EQ(AtAgent(kTrapModeOid), "2");  // Commit
    ASSERT_TRUE(LogHas(1));
    EXPECT_EQ(LogLines()[0].rfind(kMac + "  " + Unit().Address() + "  0  0  0  v2  -->", 0), 0u);
    // A linkDown changes nothing and is not logged.
    SendV2c(".1.3.6.1.6.3.1.1.5.3", {});
    ASSERT_TRUE(Handled(2));
    EXPECT_EQ(LogLines().size(), 1u);
}

// Several units' boot traps are handled side by side, each unit's in order.
TEST(TrapProcessing, BootTrapsOfSeveralUnitsAreAllHandled)
{
    CTrapWorld world(3, false);
    for (size_t i = 0; i < world.UnitCount(); ++i)
        world.Register(i);
    const std::string target = "udp:127.0.0.1:" + std::to_string(world.TrapPort());
    const char* const kinds[] = {".1.3.6.1.6.3.1.1.5.1", ".1.3.6.1.6.3.1.1.5.2"};  // coldStart, warmStart
    for (const char* kind : kinds) {
        for (size_t i = 0; i < world.UnitCount(); ++i) {
            fwtest::ToolResult sent = fwtest::RunSnmpTool(
                "snmptrap", {"-v", "2c", "-c", "public", "--clientaddr=" + world.Unit(i).Address(), target, "", kind,
                             kMacOid, "s", world.Mac(i)});
            ASSERT_EQ(sent.status, 0) << sent.output;
        }
    }
    const size_t traps = 2 * world.UnitCount();
    ASSERT_TRUE(fwtest::Eventually([&] { return world.LogLines().size() == traps; }));
    // A trap is logged before its unit is saved.
    EXPECT_TRUE(fwtest::Eventually([&] { return world.Listener().Dispatcher().GetProcessedCount() == traps; }));
    ASSERT_TRUE(fwtest::Eventually([&] { return world.Listener().Processor().WritesDone(); }));
    for (size_t i = 0; i < world.UnitCount(); ++i) {
        std::vector<std::string> ofUnit;
        for (const std::string& line : world.LogLines())
            if (line.rfind(world.Mac(i) + "  " + world.Unit(i).Address() + "  ", 0) == 0)
                ofUnit.push_back(line.substr(0, line.find("  v2  ")));
        const std::string head = world.Mac(i) + "  " + world.Unit(i).Address() + "  ";
        EXPECT_EQ(ofUnit, (std::vector<std::string>{head + "0  0  0", head + "1  0  0"}));
        EXPECT_EQ(world.AtAgent(i, kTrapModeOid), "2");  // Commit
        EXPECT_EQ(world.State(world.Mac(i)), 0);
    }
}

// A registered unit whose type's default port does not reach it is asked on
// its own port; every trap that is not logged is counted under its reason,
// so what was sent is what was logged plus what was counted. An unknown
// sender where nothing answers takes no lane: the dispatcher counts it.
TEST(TrapProcessing, RegisteredUnitsAreAskedOnTheirOwnPortAndUnloggedTrapsAreCounted)
{
    CTrapWorld world(2, false, false);
    world.Register(0);  // unit 1 stays unknown
    const std::string target = "udp:127.0.0.1:" + std::to_string(world.TrapPort());
    struct Sent {
        size_t unit;
        const char* trapOid;
    };
    const Sent sent[] = {
        {0, ".1.3.6.1.4.1.4935.0.701"},  // another trap: logged for a registered unit
        {0, ".1.3.6.1.6.3.1.1.5.1"},     // coldStart: confirmed and logged
        {0, ".1.3.6.1.6.3.1.1.5.3"},     // linkDown: never logged
        {1, ".1.3.6.1.4.1.4935.0.701"},  // nobody answers at the type's port
    };
    testing::internal::CaptureStderr();
    for (const Sent& trap : sent) {
        fwtest::ToolResult result = fwtest::RunSnmpTool(
            "snmptrap", {"-v", "2c", "-c", "public", "--clientaddr=" + world.Unit(trap.unit).Address(), target, "",
                         trap.trapOid});
        ASSERT_EQ(result.status, 0) << result.output;
    }
    CTrapDispatcher& dispatcher = world.Listener().Dispatcher();
    ASSERT_TRUE(fwtest::Eventually([&] {
        return dispatcher.GetProcessedCount() + dispatcher.GetDroppedCount() == std::size(sent);
    }));
    ASSERT_TRUE(fwtest::Eventually([&] { return world.LogLines().size() == 2; }));
    // The total counts a drop before its reason is said; the reason's count
    // is read under the lock it is said under.
    ASSERT_TRUE(fwtest::Eventually(
        [&] { return dispatcher.GetDroppedCount(CTrapDispatcher::kNothingAnswersReason) == 1; }));
    const std::string reported = testing::internal::GetCapturedStderr();
    const std::string head = world.Mac(0) + "  " + world.Unit(0).Address() + "  ";
    EXPECT_EQ(world.LogLines()[0].rfind(head + "6  701  0  v2  -->", 0), 0u) << world.LogLines()[0];
    EXPECT_EQ(world.LogLines()[1].rfind(head + "0  0  0  v2  -->", 0), 0u) << world.LogLines()[1];
    CTrapProcessor& processor = world.Listener().Processor();
    EXPECT_EQ(processor.GetDroppedCount(), 1u);
    EXPECT_EQ(processor.GetDroppedCount("trap kind not logged (generic trap 2)"), 1u);
    EXPECT_EQ(dispatcher.GetDroppedCount(), 1u);
    EXPECT_EQ(dispatcher.GetDroppedCount(CTrapDispatcher::kNothingAnswersReason), 1u);
    EXPECT_NE(reported.find(std::string("trap dispatcher: ") + CTrapDispatcher::kNothingAnswersReason +
                            ", 1 trap(s) dropped so far (the last from " + world.Unit(1).Address() + ")"),
              std::string::npos)
        << reported;
    EXPECT_EQ(world.LogLines().size() + processor.GetDroppedCount() + dispatcher.GetDroppedCount(), std::size(sent));
}

}  // namespace

// A storm posts a trap-mode write per trap: one already waiting for the same
// unit, address and value takes the new one's place, so a unit gets at most
// one write under way and one waiting; any other write is queued apart.
TEST(TrapWrites, OneWaitingWriteStandsForTheSameWritePostedAgain)
{
    CTrapWriteQueue queue;
    std::mutex lock;
    std::condition_variable changed;
    bool release = false;
    std::vector<std::string> made;
    auto write = [&](const std::string& what) {
        return [&, what] {
            std::unique_lock<std::mutex> guard(lock);
            made.push_back(what);
            changed.notify_all();
            changed.wait(guard, [&] { return release; });
        };
    };
    queue.Post("02005EA10001", "127.0.0.2", "2", write("A commit"));
    {
        // The first is under way, not waiting: the same write queues once more.
        std::unique_lock<std::mutex> guard(lock);
        ASSERT_TRUE(changed.wait_for(guard, std::chrono::seconds(60), [&] { return made.size() == 1; }));
    }
    for (int i = 0; i < 100; ++i)
        queue.Post("02005EA10001", "127.0.0.2", "2", write("A commit again"));
    queue.Post("02005EA10001", "127.0.0.2", "1", write("A record"));
    queue.Post("02005EA10001", "127.0.0.3", "2", write("A commit elsewhere"));
    queue.Post("02005EA10002", "127.0.0.2", "2", write("B commit"));
    {
        std::lock_guard<std::mutex> guard(lock);
        release = true;
    }
    changed.notify_all();
    queue.Await("02005EA10001");
    queue.Await("02005EA10002");
    std::lock_guard<std::mutex> guard(lock);
    EXPECT_EQ(made, (std::vector<std::string>{"A commit", "A commit again", "A record", "A commit elsewhere",
                                              "B commit"}));
}
