// The trap-driven configuration download in the real server program: traps
// sent with snmptrap from a simulated unit's own address, the unit's TFTP
// side a real tftpd-hpa, the states read back through the remote interface
// and the database.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "client/session/Fleetwarden.h"
#include "platform/paths/Paths.h"
#include "server/db/DataSourceSetup.h"
#include "server/db/UnitCollectionStore.h"
#include "tests/e2e/E2eEnvironment.h"
#include "tests/fixtures/snmp/DemoUnit.h"

namespace {

namespace fs = std::filesystem;

// Switches the unit-side TFTP server on and leaves every other option at its default. The fixture
// and the cases below reach that server through World().UnitTftp().
CE2eWorld::Options WithUnitTftp()
{
    CE2eWorld::Options options;
    options.unitTftp = true;
    return options;
}

// Runs during static initialisation, so the environment is registered before the test program
// starts its cases. GoogleTest takes ownership of the object, so nothing here may delete it; the
// variable exists only to make the call happen.
const ::testing::Environment* const g_environment =
    ::testing::AddGlobalTestEnvironment(new CE2eServerEnvironment(WithUnitTftp()));

CE2eWorld& World()
{
    return CE2eServerEnvironment::World();
}

// Each OID ends in the instance .0, so the same constant serves for reading and setting at the
// agent and as a binding in a trap.
const char* const kTrapRequestOid = ".1.3.6.1.4.1.4935.20.1.4.1.0";
const char* const kTrapModeOid = ".1.3.6.1.4.1.4935.20.1.4.2.0";
const char* const kTrapTransfertOid = ".1.3.6.1.4.1.4935.20.1.4.3.0";
const char* const kMacOid = ".1.3.6.1.4.1.4935.10.15.1.1.0";
const char* const kClassicDefaultFile = "vx410-default.cfg";
// Values of the demo types' trap-mode enumerations.
const std::string kNeedConfig = "1", kNotNeedConfig = "2", kRecord = "1", kCommit = "2", kSuccess = "1",
                  kFail = "2";
// A unit file line and what the unit receives for it.
const std::string kUnitFile =
    "VANTRELIX-DEMO-MIB::vxmSyslogStaticHost : .1.3.6.1.4.1.4935.20.1.1.6.3 : .0 : 0=\"192.0.2.77\"\r\n";
// The part after "::" becomes the name and the quoted text after "0=" the value; the OID columns
// are dropped. That makes 34 bytes including the line end, the size the cases pass to WaitForFile.
const std::string kReceived = "vxmSyslogStaticHost=\"192.0.2.77\"\r\n";

// The classic demo unit's side of the dialogue.
class TrapDialogue : public ::testing::Test {
protected:
    // The two objects are set to 0, a value none of the constants above uses. Without that, the 2
    // and 2 left by an earlier case would satisfy a wait for NotNeedConfig or Commit before the
    // server had done anything. Removing a file that does not exist is no error.
    void SetUp() override
    {
        // Every case starts with no file of the unit's own and the agent at
        // rest.
        fs::remove(fw::paths::CfgFileDir() + "/" + Mac() + ".cfg");
        fs::remove(fw::paths::CfgFileDir() + "/Mac" + Mac() + ".cfg");
        fs::remove(World().UnitTftp().FilePath(Mac() + ".cfg"));
        RestoreDefaultFile();
        SetAtAgent(kTrapRequestOid, "0");
        SetAtAgent(kTrapModeOid, "0");
    }
    // GoogleTest calls this even when a case stops at a failed ASSERT, so a hidden default file
    // comes back for the next case.
    void TearDown() override { RestoreDefaultFile(); }

    static std::string Mac() { return World().Mac("classic"); }
    static fwtest::SimulatedUnit& Unit() { return World().Unit("classic"); }
    static std::string Target() { return "udp:127.0.0.1:" + std::to_string(World().TrapPort()); }

    // The trap leaves from the address `from`, which is how the server sees it come from the unit.
    // Bindings are flat triples of OID, type and value. A failed ASSERT here ends only this
    // helper, not the calling case.
    static void SendV2c(const std::string& from, const std::string& trapOid, const std::vector<std::string>& bindings)
    {
        std::vector<std::string> args = {"-v", "2c", "-c", "public", "--clientaddr=" + from, Target(), "", trapOid};
        args.insert(args.end(), bindings.begin(), bindings.end());
        const fwtest::ToolResult sent = fwtest::RunSnmpTool("snmptrap", args);
        ASSERT_EQ(sent.status, 0) << sent.output;
    }
    // Sender and agent-address field are separate here: the packet always leaves from the classic
    // unit's address, while `agent` is only written into the trap. Generic type 6 means
    // enterprise-specific, so `specific` carries the number. The fixed uptime 4711 shows up again
    // in the log line.
    static void SendV1(const std::string& agent, int specific, const std::vector<std::string>& bindings)
    {
        std::vector<std::string> args = {"-v", "1", "-c", "public", "--clientaddr=" + Unit().Address(), Target(),
                                         ".1.3.6.1.4.1.4935", agent, "6", std::to_string(specific), "4711"};
        args.insert(args.end(), bindings.begin(), bindings.end());
        const fwtest::ToolResult sent = fwtest::RunSnmpTool("snmptrap", args);
        ASSERT_EQ(sent.status, 0) << sent.output;
    }

    static std::string AtAgent(const char* oid) { return ServedValue(Unit(), oid); }
    static void SetAtAgent(const char* oid, const std::string& value)
    {
        // Written with type "i", so `value` must be the text of an integer.
        const fwtest::ToolResult set =
            fwtest::RunSnmpTool("snmpset", {"-v", "2c", "-c", "private", Unit().Peer(), oid, "i", value});
        ASSERT_EQ(set.status, 0) << set.output;
    }
    // Polls, because snmptrap returns before the server has handled the trap and written to the
    // agent.
    static bool AgentReaches(const char* oid, const std::string& value)
    {
        return fwtest::Eventually([&] { return AtAgent(oid) == value; });
    }

    // The registry's state, as a client reads it; -100 when it cannot.
    static long RegistryState(const std::string& mac)
    {
        // Stands outside the try block: a failure to get the collection itself propagates and is
        // not mistaken for an unknown unit.
        VxCore::UnitCollectionEx_var units = CE2eServerEnvironment::Session().GetUnitCollectionEx();
        VxCore::UnitInfo_var info;
        try {
            units->GetUnitInfo(mac.c_str(), false, info.out());
        } catch (const CORBA::Exception&) {
            return -100;
        }
        return info->lConfigStatus;
    }
    static bool RegistryReaches(const std::string& mac, long state)
    {
        return fwtest::Eventually([&] { return RegistryState(mac) == state; });
    }
    // The unit's row as the database holds it; -100 when there is none.
    static int32_t StoredState(const std::string& mac)
    {
        // A new store is opened and all rows are read on each call, so polling this function sees
        // rows written in the meantime.
        CUnitCollectionStore store;
        store.Open(fw::db::kUserDataSourceName);
        std::vector<CUnitCollectionRecord> rows;
        store.GetUnits(rows);
        for (const CUnitCollectionRecord& row : rows) {
            if (row.m_UNIT_MAC_ADDRESS == mac) {
                return row.m_CONFIG_STATUS;
            }
        }
        return -100;
    }

    static std::vector<std::string> LogLines()
    {
        std::vector<std::string> lines;
        // While the log does not exist yet the loop reads nothing and the result is empty, so a
        // case can take 0 as its starting count.
        std::ifstream in(fw::paths::TrapLogDir() + "/Traplog.txt", std::ios::binary);
        std::string line;
        while (std::getline(in, line)) {
            lines.push_back(line);
        }
        return lines;
    }
    // The log lines of `mac` after the first `skip` lines of the file.
    static std::vector<std::string> LogLinesOf(const std::string& mac, size_t skip)
    {
        std::vector<std::string> all = LogLines();
        std::vector<std::string> lines;
        for (size_t i = skip; i < all.size(); ++i) {
            // A prefix test: rfind with position 0 can match only at the start of the line.
            if (all[i].rfind(mac + "  ", 0) == 0) {
                lines.push_back(all[i]);
            }
        }
        return lines;
    }

    static void PutFile(const std::string& folder, const std::string& name)
    {
        // The temporary stream is closed at the end of the statement, so the file is complete
        // before a trap is sent. Binary mode keeps the \r\n unchanged.
        std::ofstream(folder + "/" + name, std::ios::binary) << kUnitFile;
    }
    // Renames instead of deleting so that RestoreDefaultFile can undo it. Both check for their
    // source first, so calling either twice does no harm.
    void HideDefaultFile()
    {
        const std::string file = fw::paths::DefaultCfgFileDir() + "/" + kClassicDefaultFile;
        if (fs::exists(file)) {
            fs::rename(file, file + ".hidden");
        }
    }
    void RestoreDefaultFile()
    {
        const std::string file = fw::paths::DefaultCfgFileDir() + "/" + kClassicDefaultFile;
        if (fs::exists(file + ".hidden")) {
            fs::rename(file + ".hidden", file);
        }
    }
};

// The full good path: request trap 700 puts the agent in Record and the registry in 1, trap 800
// brings the file and state 2, and trap 900 with success ends in Commit and 6. Each trap waits for
// the effect of the one before.
TEST_F(TrapDialogue, V2cWithTheMacBindingEndsInState6WithTheFileDelivered)
{
    PutFile(fw::paths::CfgFileDir(), Mac() + ".cfg");
    const size_t before = LogLines().size();

    SendV2c(Unit().Address(), ".1.3.6.1.4.1.4935.0.700", {kTrapRequestOid, "i", kNeedConfig, kMacOid, "s", Mac()});
    ASSERT_TRUE(AgentReaches(kTrapModeOid, kRecord));
    EXPECT_TRUE(RegistryReaches(Mac(), 1));

    SendV2c(Unit().Address(), ".1.3.6.1.4.1.4935.0.800", {kTrapModeOid, "i", kRecord, kMacOid, "s", Mac()});
    std::string received;
    ASSERT_TRUE(World().UnitTftp().WaitForFile(Mac() + ".cfg", kReceived.size(), received));
    EXPECT_EQ(received, kReceived);
    EXPECT_TRUE(RegistryReaches(Mac(), 2));

    SendV2c(Unit().Address(), ".1.3.6.1.4.1.4935.0.900", {kTrapTransfertOid, "i", kSuccess, kMacOid, "s", Mac()});
    ASSERT_TRUE(AgentReaches(kTrapRequestOid, kNotNeedConfig));
    EXPECT_TRUE(AgentReaches(kTrapModeOid, kCommit));
    EXPECT_TRUE(RegistryReaches(Mac(), 6));
    EXPECT_EQ(StoredState(Mac()), 6);

    // Must be an ASSERT, since the three indexed accesses below need that many lines.
    ASSERT_TRUE(fwtest::Eventually([&] { return LogLinesOf(Mac(), before).size() >= 3; }));
    const std::vector<std::string> lines = LogLinesOf(Mac(), before);
    // A v2c trap is logged in v1 terms: the OID ending in 0.700 appears as generic 6, specific
    // 700.
    const std::string head = Mac() + "  " + Unit().Address() + "  6  ";
    EXPECT_EQ(lines[0].rfind(head + "700  0  v2  -->", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1].rfind(head + "800  0  v2  -->", 0), 0u) << lines[1];
    EXPECT_EQ(lines[2].rfind(head + "900  0  v2  -->", 0), 0u) << lines[2];
}

TEST_F(TrapDialogue, V1FromAnotherAgentAddressGoesToTheSourceAndAFailEndsIn4WithoutResend)
{
    // No MAC binding (the unit is asked); the agent-address field names a
    // host that is not there.
    PutFile(fw::paths::CfgFileDir(), Mac() + ".cfg");
    const size_t before = LogLines().size();
    SendV1("10.9.8.7", 700, {kTrapRequestOid, "i", kNeedConfig});
    ASSERT_TRUE(AgentReaches(kTrapModeOid, kRecord));

    SendV1("10.9.8.7", 800, {kTrapModeOid, "i", kRecord});
    std::string received;
    ASSERT_TRUE(World().UnitTftp().WaitForFile(Mac() + ".cfg", kReceived.size(), received));
    EXPECT_EQ(received, kReceived);
    EXPECT_TRUE(RegistryReaches(Mac(), 2));
    // The first delivery is cleared away so that the file check after the fail trap can show a
    // second one.
    fs::remove(World().UnitTftp().FilePath(Mac() + ".cfg"));

    SendV1("10.9.8.7", 900, {kTrapTransfertOid, "i", kFail});
    ASSERT_TRUE(AgentReaches(kTrapModeOid, kCommit));
    EXPECT_TRUE(AgentReaches(kTrapRequestOid, kNotNeedConfig));
    EXPECT_TRUE(RegistryReaches(Mac(), 4));
    // A second send would have left the agent in Record; nothing came.
    EXPECT_FALSE(fs::exists(World().UnitTftp().FilePath(Mac() + ".cfg")));

    // The log keeps the agent-address field.
    ASSERT_TRUE(fwtest::Eventually([&] { return LogLinesOf(Mac(), before).size() >= 3; }));
    EXPECT_EQ(LogLinesOf(Mac(), before)[2].rfind(Mac() + "  10.9.8.7  6  900  4711  v1  -->", 0), 0u);
}

// SetUp has removed the unit's own files, so hiding the default leaves nothing to send. The first
// trap alone then ends the dialogue: the agent goes straight to NotNeedConfig and Commit, with no
// 800 or 900 needed.
TEST_F(TrapDialogue, WithoutAnyConfigurationFileTheUnitEndsInState4)
{
    HideDefaultFile();
    SendV2c(Unit().Address(), ".1.3.6.1.4.1.4935.0.700", {kTrapRequestOid, "i", kNeedConfig, kMacOid, "s", Mac()});
    ASSERT_TRUE(AgentReaches(kTrapRequestOid, kNotNeedConfig));
    EXPECT_TRUE(AgentReaches(kTrapModeOid, kCommit));
    EXPECT_TRUE(RegistryReaches(Mac(), 4));
    // The row is written behind the trap.
    EXPECT_TRUE(fwtest::Eventually([&] { return StoredState(Mac()) == 4; }));
}

TEST_F(TrapDialogue, AColdStartFromAnUnknownUnitRegistersIt)
{
    // A classic unit nobody registered, on its type's default port.
    const std::string mac = "02005EA1E0C5";
    fwtest::SnmpUnitConfig config = fwtest::DemoUnitConfig("classic", mac);
    config.port = World().DemoPort();
    fwtest::SimulatedUnit stranger(config);
    std::string error;
    ASSERT_TRUE(stranger.Start(&error)) << error;
    // Makes sure the MAC is unknown beforehand; otherwise the states below would not prove a new
    // registration.
    ASSERT_EQ(RegistryState(mac), -100);
    const size_t before = LogLines().size();

    // The trap has no bindings, so the MAC under which the unit is registered cannot come from the
    // trap itself.
    SendV2c(stranger.Address(), ".1.3.6.1.6.3.1.1.5.1", {});
    // 0 is a real state here and differs from the -100 of a missing row, so the wait ends only
    // once the row exists.
    ASSERT_TRUE(fwtest::Eventually([&] { return StoredState(mac) == 0; }));
    EXPECT_EQ(RegistryState(mac), 0);
    EXPECT_EQ(ServedValue(stranger, kTrapModeOid), kCommit);
    ASSERT_TRUE(fwtest::Eventually([&] { return LogLinesOf(mac, before).size() == 1; }));
    // The standard cold start OID is logged as generic 0, specific 0.
    EXPECT_EQ(LogLinesOf(mac, before)[0].rfind(mac + "  " + stranger.Address() + "  0  0  0  v2  -->", 0), 0u);
}

}  // namespace
