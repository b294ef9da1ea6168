// The trap-driven configuration download, with real peers: the server's
// stores on SQLite, a simulated demo unit, tftpd-hpa as the unit's TFTP side,
// the configuration processor, and traps sent with snmptrap.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/paths/Paths.h"
#include "server/config/ConfigProcessor.h"
#include "server/config/traps/TrapDispatcher.h"
#include "server/config/traps/TrapListener.h"
#include "server/config/traps/TrapLogWriter.h"
#include "server/config/traps/TrapProcessor.h"
#include "server/db/AppDataStore.h"
#include "server/db/DataSourceSetup.h"
#include "server/db/Odbc.h"
#include "server/db/SnmpPrefStore.h"
#include "server/db/UnitCollectionStore.h"
#include "server/db/UnitIdentityStore.h"
#include "server/snmp/SnmpRequestManager.h"
#include "server/snmp/abstraction/AbstractionModel.h"
#include "server/units/registry/UnitRegistry.h"
#include "tests/fixtures/db/TestDataSources.h"
#include "tests/fixtures/demo/DemoRows.h"
#include "tests/fixtures/process/ChildProcess.h"
#include "tests/fixtures/snmp/DemoUnit.h"
#include "tests/fixtures/tftp/TftpPeer.h"

namespace {

namespace fs = std::filesystem;

const std::string kMac = "02005EA1E101";
const char* const kTrapRequestOid = ".1.3.6.1.4.1.4935.20.1.4.1.0";
const char* const kTrapModeOid = ".1.3.6.1.4.1.4935.20.1.4.2.0";
const char* const kTrapTransfertOid = ".1.3.6.1.4.1.4935.20.1.4.3.0";
const char* const kMacOid = ".1.3.6.1.4.1.4935.10.15.1.1.0";
constexpr int32_t kClassic = 1;

// Stands in for the unit services' detector until it is part of the server:
// a unit is the one that answers with its MAC address at the address, of the
// registered type (the classic demo type when it is not registered).
class CStandInDetector : public ITrapUnitDetector {
public:
    CResult DetectWithIdentity(const std::string& address, CUnitEntry& entry, CUnitIdentityRecord& identity) override
    {
        CSnmpPreferences prefs;
        CResult result = CUnitRegistry::Instance()->GetUnitTypeSnmpPref(kClassic, prefs);
        return result.IsSuccess() ? Detect(address, prefs, entry, identity) : result;
    }
    CResult DetectWithSnmpPrefAndIdentity(const std::string& address, const CSnmpPreferences& prefs,
                                          CUnitEntry& entry, CUnitIdentityRecord& identity) override
    {
        return Detect(address, prefs, entry, identity);
    }

private:
    static CResult Detect(const std::string& address, const CSnmpPreferences& prefs, CUnitEntry& entry,
                          CUnitIdentityRecord& identity)
    {
        VxCore::CString mac;
        CResult result = SnmpRequestManager::GetInstance()->GetMacAddress(address, prefs, mac);
        if (result.IsFailure())
            return result;
        CUnitEntry registered;
        const bool known = CUnitRegistry::Instance()->GetUnit(mac.str(), registered).IsSuccess();
        entry.macAddress = mac.str();
        entry.unitTypeId = known ? registered.unitTypeId : kClassic;
        entry.ipAddress = address;
        entry.online = true;
        entry.displayName = known ? registered.displayName : "";
        entry.configStatus = known ? registered.configStatus : -1;
        entry.statusDetail = known ? registered.statusDetail : 0;
        entry.snmpPrefId = known ? registered.snmpPrefId : -1;
        CAppDataStore::Instance()->GetUnitIdentityTable()->Find(entry.unitTypeId, identity);
        return result;
    }
};

// The server's side of the dialogue, in this process.
class TrapDownload : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_peer.Start());
        fwtest::SnmpUnitConfig config = fwtest::DemoUnitConfig("classic", kMac);
        config.address = m_peer.Address();  // the unit's SNMP agent and TFTP server share its address
        m_unit = std::make_unique<fwtest::SimulatedUnit>(config);
        std::string error;
        ASSERT_TRUE(m_unit->Start(&error)) << error;

        const std::string app = fw::db::kAppDataSourceName;
        const std::string user = fw::db::kUserDataSourceName;
        fwtest::LoadDemoRows(app, fwtest::DemoRowsPath("sqlite"));
        {
            // The type's default preferences reach the simulated unit.
            CDatabase db;
            db.Open(app);
            db.ExecuteSQL("UPDATE \"SNMP_PREF_GENERAL\" SET \"REMOTE_PORT\" = " + std::to_string(m_unit->Port()) +
                          ", \"TIMEOUT\" = 500, \"RETRIES\" = 0");
            db.Close();
        }
        m_prefStore = std::make_unique<CSnmpPrefStore>();
        m_prefStore->Open(app, user);
        m_identityStore = std::make_unique<CUnitIdentityStore>();
        m_identityStore->Open(app, user);
        m_appStore = std::make_unique<CAppDataStore>();
        m_appStore->Open(app);
        m_unitStore = std::make_unique<CUnitCollectionStore>();
        m_unitStore->Open(user);
        m_model = std::make_unique<CAbstractionModel>();
        m_model->Load(app);
        m_registry = std::make_unique<CUnitRegistry>();
        m_requests = std::make_unique<SnmpRequestManager>(*m_registry);
        m_registry->Load();

        fs::create_directories(fw::paths::CfgFileDir());
        fs::create_directories(fw::paths::DefaultCfgFileDir());
        fs::create_directories(fw::paths::TrapLogDir());
        CConfigProcessor::SSettings settings;
        settings.tftp.defaultPeerPort = m_peer.Port();
        settings.tftp.firstLocalPort = 0;
        settings.tftp.tickMs = 100;
        m_config = std::make_unique<CConfigProcessor>(SConfigFolders::FromPaths(), nullptr, settings);
        m_config->SetEnabled(true);
        ASSERT_TRUE(m_config->Start(&m_agentEnd));
        m_sender = std::make_unique<CConfigProcessorTrapSender>(*m_config);

        m_listener = std::make_unique<CTrapListener>(fw::paths::TrapLogDir(), 0);
        m_listener->SetWaitLimit(std::chrono::milliseconds(200));
        ASSERT_TRUE(m_listener->Start(&m_listenerEnd));
        CTrapServices services;
        services.registry = m_registry.get();
        services.requests = m_requests.get();
        services.model = m_model.get();
        services.unitStore = m_unitStore.get();
        services.detector = &m_detector;
        services.sender = m_sender.get();
        services.configFolder = fw::paths::CfgFileDir();
        services.defaultConfigFolder = fw::paths::DefaultCfgFileDir();
        m_listener->SetServices(services);
    }

    void TearDown() override
    {
        if (m_config)
            m_config->Stop();
        if (m_listener) {
            m_listener->Stop();
            m_listenerEnd.Wait();
            m_listener.reset();
        }
        m_config.reset();
    }

    void Register()
    {
        CUnitCollectionRecord record;
        record.m_UNIT_MAC_ADDRESS = kMac;
        record.m_UNIT_ID = kClassic;
        record.m_IP_ADDRESS = m_unit->Address();
        record.m_DISPLAY_NAME = "classic";
        ASSERT_TRUE(m_unitStore->AddUnit(record).IsSuccess());
        CSnmpPrefRecord prefs = fwtest::DemoUnitPrefs(m_unit->Port(), 500, 0);
        ASSERT_TRUE(m_unitStore->SetUnitSnmpPref(kMac, prefs).IsSuccess());
        m_registry->Load();
    }

    // A v2c trap from the unit's address; bindings as snmptrap takes them.
    void SendV2c(const std::string& trapOid, const std::vector<std::string>& bindings)
    {
        std::vector<std::string> args = {"-v", "2c", "-c", "public", "--clientaddr=" + m_unit->Address(), Target(),
                                         "", trapOid};
        args.insert(args.end(), bindings.begin(), bindings.end());
        fwtest::ToolResult sent = fwtest::RunSnmpTool("snmptrap", args);
        ASSERT_EQ(sent.status, 0) << sent.output;
    }
    void SendV1(const std::string& agent, int specific, const std::vector<std::string>& bindings)
    {
        std::vector<std::string> args = {"-v", "1", "-c", "public", "--clientaddr=" + m_unit->Address(), Target(),
                                         ".1.3.6.1.4.1.4935", agent, "6", std::to_string(specific), "4711"};
        args.insert(args.end(), bindings.begin(), bindings.end());
        fwtest::ToolResult sent = fwtest::RunSnmpTool("snmptrap", args);
        ASSERT_EQ(sent.status, 0) << sent.output;
    }
    std::string Target() const
    {
        return "udp:127.0.0.1:" + std::to_string(m_listener->Dispatcher().GetLocalPort());
    }
    // Waits until every trap sent so far has been handled.
    bool Handled(uint64_t traps)
    {
        return fwtest::Eventually([&] { return m_listener->Dispatcher().GetProcessedCount() >= traps; });
    }
    int32_t State()
    {
        CUnitEntry entry;
        return m_registry->GetUnit(kMac, entry).IsSuccess() ? entry.configStatus : -100;
    }
    // An item's value at the agent.
    std::string AtAgent(const char* oid)
    {
        fwtest::ToolResult got =
            fwtest::RunSnmpTool("snmpget", {"-v", "2c", "-c", "public", "-Oqv", m_unit->Peer(), oid});
        return got.status == 0 ? got.output.substr(0, got.output.find_last_not_of("\n") + 1) : "error";
    }
    std::vector<std::string> LogLines()
    {
        std::vector<std::string> lines;
        std::ifstream in(fw::paths::TrapLogDir() + "/Traplog.txt", std::ios::binary);
        std::string line;
        while (std::getline(in, line))
            lines.push_back(line);
        return lines;
    }
    bool LogHas(size_t count)
    {
        return fwtest::Eventually([&] { return LogLines().size() >= count; });
    }
    void PutConfigFile(const std::string& name, const std::string& folder)
    {
        std::ofstream(folder + "/" + name, std::ios::binary)
            << "VANTRELIX-DEMO-MIB::vxmSyslogStaticHost : .1.3.6.1.4.1.4935.20.1.1.6.3 : .0 : 0=\"192.0.2.77\"\r\n";
    }

    const std::string kSentFile = "vxmSyslogStaticHost=\"192.0.2.77\"\r\n";

    fw::test::CTestDataSources m_sources{fw::db::EDbEngine::kSqlite};
    fwtest::TftpPeer m_peer;
    std::unique_ptr<fwtest::SimulatedUnit> m_unit;
    std::unique_ptr<CSnmpPrefStore> m_prefStore;
    std::unique_ptr<CUnitIdentityStore> m_identityStore;
    std::unique_ptr<CAppDataStore> m_appStore;
    std::unique_ptr<CUnitCollectionStore> m_unitStore;
    std::unique_ptr<CAbstractionModel> m_model;
    std::unique_ptr<CUnitRegistry> m_registry;
    std::unique_ptr<SnmpRequestManager> m_requests;
    CSemaphoreObject m_agentEnd{0, 1};
    std::unique_ptr<CConfigProcessor> m_config;
    std::unique_ptr<ITrapConfigSender> m_sender;
    CStandInDetector m_detector;
    CSemaphoreObject m_listenerEnd{0, 1};
    std::unique_ptr<CTrapListener> m_listener;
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
    ASSERT_TRUE(m_peer.WaitForFile(kMac + ".cfg", kSentFile.size(), received));
    EXPECT_EQ(received, kSentFile);
    EXPECT_EQ(State(), 2);

    SendV2c(".1.3.6.1.4.1.4935.0.900", {kTrapTransfertOid, "i", "1"});
    ASSERT_TRUE(Handled(3));
    EXPECT_EQ(State(), 6);
    EXPECT_EQ(AtAgent(kTrapRequestOid), "2");  // NotNeedConfig
    EXPECT_EQ(AtAgent(kTrapModeOid), "2");     // Commit
    CUnitCollectionRecord row;
    ASSERT_TRUE(m_unitStore->FindUnit(kMac, row));
    EXPECT_EQ(row.m_CONFIG_STATUS, 6);

    ASSERT_TRUE(LogHas(3));
    const std::vector<std::string> lines = LogLines();
    const std::string head = kMac + "  " + m_unit->Address() + "  6  ";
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
    EXPECT_NE(noted.find("names agent address 10.9.8.7; " + m_unit->Address() + " is used"), std::string::npos)
        << noted;
    EXPECT_EQ(State(), 1);
    EXPECT_EQ(AtAgent(kTrapModeOid), "1");

    SendV1("10.9.8.7", 800, {kTrapModeOid, "i", "1"});
    std::string received;
    ASSERT_TRUE(m_peer.WaitForFile(kMac + ".cfg", kSentFile.size(), received));
    EXPECT_EQ(received, kSentFile);
    // The old name was moved to the current one.
    EXPECT_TRUE(fs::exists(fw::paths::CfgFileDir() + "/" + kMac + ".cfg"));
    EXPECT_FALSE(fs::exists(fw::paths::CfgFileDir() + "/Mac" + kMac + ".cfg"));
    ASSERT_TRUE(fwtest::Eventually([&] { return m_config->Agent().GetPendingCount() == 0; }));
    fs::remove(m_peer.FilePath(kMac + ".cfg"));

    SendV1("10.9.8.7", 900, {kTrapTransfertOid, "i", "2"});  // Fail
    ASSERT_TRUE(Handled(3));
    EXPECT_EQ(State(), 4);
    EXPECT_EQ(AtAgent(kTrapRequestOid), "2");
    EXPECT_EQ(AtAgent(kTrapModeOid), "2");
    // Nothing was sent a second time.
    EXPECT_EQ(m_config->Agent().GetPendingCount(), 0u);
    EXPECT_FALSE(fs::exists(m_peer.FilePath(kMac + ".cfg")));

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
    m_peer.Stop();  // the unit's TFTP server is gone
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
    ASSERT_TRUE(m_registry->GetUnit(kMac, entry).IsFailure());
    SendV2c(".1.3.6.1.6.3.1.1.5.1", {});
    ASSERT_TRUE(Handled(1));
    ASSERT_TRUE(m_registry->GetUnit(kMac, entry).IsSuccess());
    EXPECT_EQ(entry.ipAddress, m_unit->Address());
    EXPECT_EQ(entry.configStatus, 0);
    EXPECT_EQ(AtAgent(kTrapModeOid), "2");  // Commit
    ASSERT_TRUE(LogHas(1));
    EXPECT_EQ(LogLines()[0].rfind(kMac + "  " + m_unit->Address() + "  0  0  0  v2  -->", 0), 0u);
    // A linkDown changes nothing and is not logged.
    SendV2c(".1.3.6.1.6.3.1.1.5.3", {});
    ASSERT_TRUE(Handled(2));
    EXPECT_EQ(LogLines().size(), 1u);
}

}  // namespace
