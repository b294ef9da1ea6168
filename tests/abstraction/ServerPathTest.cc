// Settings groups read and written the way the running server does it: the
// units are the ones fleetwarden-demo-units registered in the root's
// UNIT_COLLECTION, the unit registry is loaded from the unit-collection
// store, and the engine reaches them through the request manager with its
// MAC address check.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "VxCore.h"
#include "idl/OrbInit.h"
#include "platform/paths/Paths.h"
#include "server/config/ConfigProcessor.h"
#include "server/config/ConfigUpload.h"
#include "server/config/MibExclusionTable.h"
#include "server/db/AppDataStore.h"
#include "server/db/DataSourceSetup.h"
#include "server/db/SnmpPrefStore.h"
#include "server/db/UnitCollectionStore.h"
#include "server/db/UnitIdentityStore.h"
#include "server/snmp/MibModuleManager.h"
#include "server/snmp/MibTreeManager.h"
#include "server/snmp/SnmpRequestManager.h"
#include "server/snmp/abstraction/AbstractionEngine.h"
#include "server/snmp/abstraction/AbstractionIndex.h"
#include "server/snmp/abstraction/RequestManagerUnitAccess.h"
#include "server/units/registry/UnitRegistry.h"
#include "tests/abstraction/StructTexts.h"
#include "tests/fixtures/db/TestDataSources.h"
#include "tests/fixtures/demo/DemoRows.h"
#include "tests/fixtures/process/ChildProcess.h"
#include "tests/fixtures/server/ServerStores.h"
#include "tests/fixtures/snmp/DemoUnit.h"

namespace {

// Type ids as the registry and the model use them; the first test checks which demo type name goes
// with which id.
constexpr int32_t kClassicType = 1;
constexpr int32_t kGen5Type = 2;
// The classic unit without its SIP ALG, served by the classic agent.
constexpr int32_t kClassicSipType = 3;
// The gen5 unit in multi-unit SNMPv3 changes, served by the gen5 agent.
constexpr int32_t kGen5MultiType = 4;
// Result number of a read or write when the agent at the unit's address reports a different MAC
// address.
constexpr uint32_t kOtherUnitAtAddress = 15101;
constexpr int32_t kStatusReviewed = 8;   // a SET on a unit in status 0

// One unit as the demo units program reports it.
struct CDemoUnit {
    std::string type;
    std::string mac;
    std::string address;
    uint16_t port = 0;
    std::string Peer() const { return address + ":" + std::to_string(port); }
};

// fleetwarden-demo-units running against a data root.
class CDemoUnitsProgram {
public:
    // Ends the child process also when the world is destroyed without a TearDown having stopped
    // it.
    ~CDemoUnitsProgram() { Stop(); }

    // Starts it and waits until it says its units run; throws when it ends
    // before that.
    void Start(const std::string& root)
    {
        // The path is kept because both the wait below and Units read the program's output back
        // from this file.
        m_log = root + "/demo-units.log";
        std::vector<std::string> argv = {FW_DEMO_UNITS_PROGRAM, "--root", root, "--classic", "1",
                                         "--gen5", "1", "--classic-sip", "1", "--gen5-multi", "1"};
        // O_TRUNC matters for the second run: the "running" line of the first would otherwise end
        // the wait at once, and Units would return the old ports as well. O_CLOEXEC keeps this
        // descriptor itself from leaking into the child, which gets the log only as its output and
        // error streams.
        int log = ::open(m_log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (log < 0) throw std::runtime_error("cannot start " + argv[0]);
        fwtest::SpawnOptions options;
        options.out = log;
        options.err = log;
        m_pid = fwtest::Spawn(argv, options);
        ::close(log);
        if (m_pid < 0) throw std::runtime_error("cannot start " + argv[0]);
        // A steady clock, so that a change of the system time neither shortens nor stretches the
        // 60 seconds.
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // The program signals readiness only through its output, so the whole log is read again
        // every 50 ms until the line appears.
        while (Log().find("demo units running") == std::string::npos) {
            int status = 0;
            // With WNOHANG, waitpid returns 0 while the child lives and its pid once it has ended.
            // That call also reaps it, after which the pid may be given to another process, so
            // m_pid has to be cleared before Stop can use it.
            if (::waitpid(m_pid, &status, WNOHANG) == m_pid || std::chrono::steady_clock::now() > until) {
                m_pid = -1;
                throw std::runtime_error("fleetwarden-demo-units did not come up:\n" + Log());
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }

    // May be called repeatedly: between the two runs, from the environment's TearDown and from the
    // destructor. Only the first call after a Start does anything.
    void Stop()
    {
        // The guard is needed because kill with pid -1 would signal every process this user may
        // signal.
        if (m_pid <= 0) return;
        ::kill(m_pid, SIGTERM);
        // Waiting before the return means the old agents are gone before a second Start or the
        // removal of the data root.
        fwtest::WaitForExit(m_pid);
        m_pid = -1;
    }

    // "<type> demo unit <MAC>: snmpd at <ADDRESS>:<PORT> ..." lines.
    std::vector<CDemoUnit> Units() const
    {
        std::vector<CDemoUnit> units;
        std::istringstream lines(Log());
        std::string line;
        while (std::getline(lines, line)) {
            std::istringstream words(line);
            std::string type, demo, unit, mac, snmpd, at, peer;
            // Missing words leave their strings empty, so shorter or unrelated log lines fail the
            // test below. For "classic demo unit 02005EA1C001: snmpd at HOST:16101" the fourth
            // word is the MAC with its colon and the seventh is HOST:16101.
            words >> type >> demo >> unit >> mac >> snmpd >> at >> peer;
            if (demo != "demo" || unit != "unit" || snmpd != "snmpd" || mac.empty()) continue;
            // The last colon is the one before the port, so an address that has colons of its own
            // stays whole.
            size_t colon = peer.rfind(':');
            if (colon == std::string::npos) continue;
            // Cuts the trailing colon off the MAC: 13 characters become 12. The check for an empty
            // word above keeps size() - 1 from wrapping around.
            units.push_back({type, mac.substr(0, mac.size() - 1), peer.substr(0, colon),
                             static_cast<uint16_t>(std::stoi(peer.substr(colon + 1)))});
        }
        return units;
    }

private:
    // Reads the file from its start on each call; a file that cannot be opened gives an empty
    // string, which the wait loop treats as not ready yet.
    std::string Log() const
    {
        std::ifstream in(m_log);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // Above zero only while a started child has not been waited for.
    pid_t m_pid = -1;
    std::string m_log;
};

// The server's objects, made in the order of its start-up.
struct CServerWorld {
    static CServerWorld& Get();

    // Members are destroyed in reverse order, so the stores go before the program and the data
    // sources go last, the same order as in the environment's TearDown.
    std::unique_ptr<fw::test::CTestDataSources> sources;
    CDemoUnitsProgram program;
    std::vector<CDemoUnit> demoUnits;
    std::unique_ptr<fwtest::CServerStores> stores;
    // The stores' objects the tests use.
    CUnitCollectionStore* unitStore = nullptr;
    // This and the other plain pointers point into stores and are valid only as long as it is.
    CAbstractionModel* model = nullptr;
    CUnitRegistry* registry = nullptr;
    SnmpRequestManager* manager = nullptr;

    // Returns a reference into demoUnits, which is filled once in Get and not changed afterwards.
    // An unknown type throws, so a misspelt name fails the test instead of giving an empty unit.
    const CDemoUnit& Unit(const std::string& type) const
    {
        for (const CDemoUnit& u : demoUnits)
            if (u.type == type) return u;
        throw std::runtime_error("no demo unit of type " + type);
    }
};

CServerWorld& CServerWorld::Get()
{
    static CServerWorld world;
    // The registry pointer is set last and so marks a finished build. If a step before it throws,
    // the next call starts again from the top.
    if (world.registry) return world;
    int argc = 0;
    CORBA::ORB_var orb = InitOrb(argc, nullptr);
    world.sources = std::make_unique<fw::test::CTestDataSources>();
    fwtest::LoadDemoRows(fw::db::kAppDataSourceName, fwtest::DemoRowsPath(fw::test::EngineName(world.sources->Engine())));
    // Twice, as on a demo root used again: the rows are there already and
    // the second run's units are found at their new addresses.
    world.program.Start(world.sources->Root().Path());
    world.program.Stop();
    world.program.Start(world.sources->Root().Path());
    // Taken from the second run's log, since the ports of the first run's agents may no longer be
    // in use.
    world.demoUnits = world.program.Units();

    // Made only after the program has registered its units, because the registry takes its units
    // from the store when it is loaded.
    world.stores = std::make_unique<fwtest::CServerStores>();
    world.unitStore = world.stores->unitStore.get();
    world.model = world.stores->model.get();
    world.manager = world.stores->manager.get();
    world.registry = world.stores->registry.get();
    return world;
}

// Takes the world down while main is still running, rather than leaving it to the destruction of
// static objects.
class CServerEnvironment : public ::testing::Environment {
public:
    void TearDown() override
    {
        CServerWorld& world = CServerWorld::Get();
        // The stores work with both the data sources and the agents, so they go first. The data
        // sources go last because the program's log lies under their root.
        world.stores.reset();
        world.program.Stop();
        world.sources.reset();
    }
};

const ::testing::Environment* const g_environment = ::testing::AddGlobalTestEnvironment(new CServerEnvironment);

// snmpget of one OID, quotes of a string removed.
std::string Served(const CDemoUnit& unit, const std::string& oid)
{
    // Asks the agent with a separate tool, past the engine and the request manager, so a mistake
    // in those cannot hide itself in the expected value. -Oqv prints the value alone.
    fwtest::ToolResult r = fwtest::RunSnmpTool("snmpget", {"-v2c", "-c", "public", "-On", "-Oqv", unit.Peer(), oid});
    std::string text = r.output;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = text.substr(1, text.size() - 2);
    return text;
}

// Makes a default structure of the wanted type inside an Any. The type code that comes with it
// names the settings group, so the engine can tell what to read from an otherwise empty value.
template <class T>
CORBA::Any Empty()
{
    CORBA::Any any;
    any <<= T();
    return any;
}

// Fixture over the one shared world. Units, settings and statuses outlive a single test, so a test
// that registers a unit or changes a setting puts it back.
class ServerPath : public ::testing::Test {
protected:
    // A unit of the type at the address, in the registry with its own SNMP
    // preferences (the agent's port, the time-out in ms, no retry).
    CResult RegisterUnit(const std::string& mac, int32_t type, const std::string& address, uint16_t port,
                         int32_t timeoutMs)
    {
        // The unit is saved before its preferences, which are stored under its MAC. When the save
        // fails, its result is returned and no preferences are written.
        CUnitEntry entry;
        entry.unitTypeId = type;
        entry.macAddress = mac;
        entry.ipAddress = address;
        CResult saved = world.registry->SaveUnit(mac, entry);
        if (saved.IsFailure()) return saved;
        CSnmpPrefRecord prefs = fwtest::DemoUnitPrefs(port, timeoutMs, 0);
        return world.registry->SetUnitSnmpPref(mac, prefs);
    }

    // The first test to be constructed builds the world here; later ones get the same object.
    CServerWorld& world = CServerWorld::Get();
};

TEST_F(ServerPath, TheRegistryFindsTheUnitsTheDemoProgramRegistered)
{
    ASSERT_EQ(world.demoUnits.size(), 4u);
    CUnitEntryVector units;
    world.registry->GetUnits(units);
    EXPECT_EQ(units.size(), 4u);   // the second run added none
    for (const CDemoUnit& demo : world.demoUnits) {
        SCOPED_TRACE(demo.type + " " + demo.mac);
        CUnitEntry entry;
        CSnmpPreferences prefs;
        ASSERT_EQ(world.registry->GetUnitSnmpPref(demo.mac, entry, prefs), CResult(0));
        // The last arm takes any other name, so gen5-multi is matched by exclusion.
        EXPECT_EQ(entry.unitTypeId, demo.type == "classic"       ? kClassicType
                                    : demo.type == "gen5"        ? kGen5Type
                                    : demo.type == "classic-sip" ? kClassicSipType
                                                                 : kGen5MultiType);
        // Address and port have to be those of the second run, which shows that the program
        // updated the rows it found.
        EXPECT_EQ(entry.ipAddress, demo.address);
        EXPECT_EQ(prefs.port, demo.port);
    }
    // The type without SIP ALG has the classic SIP groups but that one.
    EXPECT_NE(world.model->FindEntry(kClassicType, "IDL:VxCore/SipALG:1.0"), nullptr);
    EXPECT_EQ(world.model->FindEntry(kClassicSipType, "IDL:VxCore/SipALG:1.0"), nullptr);
    EXPECT_NE(world.model->FindEntry(kClassicSipType, "IDL:VxCore/SipServer:1.0"), nullptr);
    EXPECT_NE(world.model->FindEntry(kClassicSipType, "IDL:VxCore/SipAuthentication:1.0"), nullptr);
    // The gen5 type in multi-unit SNMPv3 changes lacks that exclusion alone.
    const char* const excluded = "ExcludeInMultipleUnitSNMPV3Parametres";
    EXPECT_NE(world.model->FindItem(kGen5Type, excluded), nullptr);
    EXPECT_EQ(world.model->FindItem(kGen5MultiType, excluded), nullptr);
    EXPECT_NE(world.model->FindItem(kGen5MultiType, "ExcludeConfigurationFile"), nullptr);
    EXPECT_NE(world.model->FindEntry(kGen5MultiType, "IDL:VxCore/HostConfig_gen5:1.0"), nullptr);
}

TEST_F(ServerPath, ScalarAndTableGroupsAreReadAndWrittenThroughTheRequestManager)
{
    // Row -1 stands for a scalar group, a positive row picks one row of a table. The make function
    // gives a fresh, empty structure for each read.
    struct {
        const char* type;
        int32_t unitType;
        const char* label;
        std::function<CORBA::Any()> make;
        int32_t row;
    } cases[] = {
        {"classic", kClassicType, "Syslog", Empty<VxCore::Syslog>, -1},
        {"classic", kClassicType, "Port, literal rule", Empty<VxCore::Port>, 2},
        {"classic", kClassicType, "FxoGatewayPermission, walked rule", Empty<VxCore::FxoGatewayPermission>, 2},
        {"gen5", kGen5Type, "Syslog", Empty<VxCore::Syslog>, -1},
        {"gen5", kGen5Type, "CodecActivationG711", Empty<VxCore::CodecActivationG711>, 1},
        {"classic-sip", kClassicSipType, "Syslog", Empty<VxCore::Syslog>, -1},
        {"gen5-multi", kGen5MultiType, "Syslog", Empty<VxCore::Syslog>, -1},
    };
    // Each case reads the group and compares it with the agent, writes changed values, checks them
    // on the agent and through a second read, then restores the original.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.label);
        const CDemoUnit& unit = world.Unit(c.type);
        CORBA::Any original = c.make();
        ASSERT_EQ(GetAbstractionStruct(unit.mac, original, false, c.row), CResult(0));

        CORBA::TypeCode_var type = original.type();
        // The repository id in the Any's type code, such as IDL:VxCore/Syslog:1.0, is the key of
        // the model's entry.
        CAbstractionItemEntry* entry = world.model->FindEntry(c.unitType, type->id());
        ASSERT_NE(entry, nullptr);
        std::vector<VxCore::CString> oids;
        // The OIDs come in the order of the structure's members, so one index k serves for oids,
        // rows, before and after.
        ASSERT_EQ(GetRowOids(*entry, c.row, unit.mac.c_str(), -1, oids), CResult(0));
        const std::vector<CSnmpAbstractionOidRecord>& rows = entry->GetGroup()->m_oids;
        std::vector<std::string> before = MemberTexts(original);
        // Guards the indexing below: a missing or extra member would pair texts with the wrong
        // OIDs.
        ASSERT_EQ(before.size(), oids.size());
        for (size_t k = 0; k < oids.size(); ++k) EXPECT_EQ(before[k], Served(unit, oids[k].str())) << k;

        CORBA::Any changed = Changed(original);
        ASSERT_EQ(SetAbstractionStruct(unit.mac, changed, false, c.row), CResult(0));
        std::vector<std::string> after = MemberTexts(changed);
        CORBA::Any reread = c.make();
        ASSERT_EQ(GetAbstractionStruct(unit.mac, reread, false, c.row), CResult(0));
        std::vector<std::string> readBack = MemberTexts(reread);
        for (size_t k = 0; k < oids.size(); ++k) {
            // Only members whose record has a type above 0 are expected to change. With before {a,
            // b}, after {x, y} and types {4, 0}, the agent must serve {x, b}.
            const std::string& expected = rows[k].m_TYPE > 0 ? after[k] : before[k];
            EXPECT_EQ(Served(unit, oids[k].str()), expected) << k;
            EXPECT_EQ(readBack[k], expected) << k;
        }
        // Later cases and tests use the same agents, so the first values go back.
        ASSERT_EQ(SetAbstractionStruct(unit.mac, original, false, c.row), CResult(0));
    }
    // Each unit answered and was written: online, and its status moved from
    // 0 to "reviewed", in the registry and in its row.
    for (const CDemoUnit& unit : world.demoUnits) {
        CUnitEntry entry;
        ASSERT_EQ(world.registry->GetUnit(unit.mac, entry), CResult(0));
        EXPECT_TRUE(entry.online) << unit.mac;
        EXPECT_EQ(entry.configStatus, kStatusReviewed) << unit.mac;
        CUnitCollectionRecord row;
        // Read from the store rather than the registry, to show that the new status was saved and
        // not just held in memory.
        ASSERT_TRUE(world.unitStore->FindUnit(unit.mac, row));
        EXPECT_EQ(row.m_CONFIG_STATUS, kStatusReviewed) << unit.mac;
    }
}

TEST_F(ServerPath, AUnitAnsweringWithAnotherMacIsNeitherReadNorWrittenAndGoesOffline)
{
    // An agent with MAC ...F0 at the address registered for unit ...F1.
    const std::string registered = "02005EA1FFF1";
    // The agent itself works and answers, so a failure below comes from the MAC comparison and not
    // from a time-out.
    fwtest::SimulatedUnit other(fwtest::DemoUnitConfig("classic", "02005EA1FFF0"));
    std::string error;
    ASSERT_TRUE(other.Start(&error)) << error;
    ASSERT_EQ(RegisterUnit(registered, kClassicType, other.Address(), other.Port(), 1000), CResult(0));
    CUnitEntry entry;
    ASSERT_EQ(world.registry->GetUnit(registered, entry), CResult(0));
    // A new unit starts online; without this check the offline state at the end would prove
    // nothing.
    ASSERT_TRUE(entry.online);

    CAbstractionItemEntry* syslog = world.model->FindEntry(kClassicType, "IDL:VxCore/Syslog:1.0");
    std::vector<VxCore::CString> oids;
    // A scalar group has no rows to look up on a unit, so the MAC may be empty here.
    ASSERT_EQ(GetRowOids(*syslog, -1, "", -1, oids), CResult(0));
    CDemoUnit otherUnit{"classic", "02005EA1FFF0", other.Address(), other.Port()};
    std::vector<std::string> served;
    // Snapshot taken before the attempts, to compare with afterwards.
    for (const VxCore::CString& oid : oids) served.push_back(Served(otherUnit, oid.str()));

    CORBA::Any value = Empty<VxCore::Syslog>();
    CResult read = GetAbstractionStruct(registered, value, false, -1);
    EXPECT_TRUE(read.IsFailure());
    EXPECT_EQ(read.GetNumber(), kOtherUnitAtAddress);
    // The write is tried on its own after the failed read, as it must be refused by its own check.
    // An error alone would not show that nothing was sent, hence the comparison with the snapshot
    // below.
    CResult written = SetAbstractionStruct(registered, Changed(value), false, -1);
    EXPECT_TRUE(written.IsFailure());
    EXPECT_EQ(written.GetNumber(), kOtherUnitAtAddress);
    for (size_t k = 0; k < oids.size(); ++k) EXPECT_EQ(Served(otherUnit, oids[k].str()), served[k]) << k;

    ASSERT_EQ(world.registry->GetUnit(registered, entry), CResult(0));
    EXPECT_FALSE(entry.online);
    // A refused write must not count as a review: the status stays 0, where a successful one moves
    // it to 8.
    EXPECT_EQ(entry.configStatus, 0);
    // Other tests count on exactly four units in the registry.
    EXPECT_EQ(world.registry->DeleteUnit(registered), CResult(0));
}

TEST_F(ServerPath, RowCountsAndActionsGoThroughTheRequestManager)
{
    const CDemoUnit& classic = world.Unit("classic");
    // Reads in other tests may have left OIDs cached for this type; without them the walked group
    // has to be counted on the unit again.
    world.model->ClearItemUnitOidsCache(kClassicType);
    struct {
        const char* name;
        // A plain 0 converts to a successful CResult. Syslog expects kIsNotTable, which still has
        // to deliver the entry.
        CResult found;
        int32_t rows;
    } cases[] = {
        {"IDL:VxCore/Syslog:1.0", AbstractionResult::kIsNotTable, 1},
        {"IDL:VxCore/Port:1.0", 0, 4},                   // literal rule
        {"IDL:VxCore/FxoGatewayPermission:1.0", 0, 3},   // walked on the unit
    };
    for (const auto& c : cases) {
        CAbstractionItemEntry* entry = nullptr;
        ASSERT_EQ(FindUnitAbstraction(classic.mac, c.name, kAbstractionSettings, true, entry), c.found) << c.name;
        ASSERT_NE(entry, nullptr);
        // Starts at -1, a value no case expects, so a count that was never filled in cannot pass.
        int32_t count = -1;
        if (c.found.IsSuccess()) {
            ASSERT_EQ(GetAbstractionItemCount(*entry, classic.mac.c_str(), count), CResult(0)) << c.name;
        } else {
            count = 1;   // a plain structure counts as one row
        }
        EXPECT_EQ(count, c.rows) << c.name;
    }

    CORBA::Any unused;
    // The result alone would not show that the unit did anything, so the two objects are then read
    // from the agent and must both be 1.
    ASSERT_EQ(RunAbstractionFunction(classic.mac, "SaveRunningConfiguration", unused, false), CResult(0));
    EXPECT_EQ(Served(classic, ".1.3.6.1.4.1.4935.20.1.4.5.0"), "1");
    EXPECT_EQ(Served(classic, ".1.3.6.1.4.1.4935.20.1.4.4.0"), "1");
    // A condition's name is not an action.
    EXPECT_EQ(RunAbstractionFunction(classic.mac, "IsCurrentSignalingProtocolSip", unused, false),
              CResult(AbstractionResult::kBadItemType));
}

// The configuration processor and what the upload reads through, made as
// the server's start-up makes them, with the unit files in a temp folder.
class ConfigPath : public ServerPath {
protected:
    void SetUp() override
    {
        // Only this folder is written to and so lies in the temp directory; the default files and
        // style sheets are used from the source tree.
        folders.cfgFiles = files.Path() + "/CfgFile";
        folders.defaultFiles = std::string(FW_SOURCE_DIR) + "/data/DefaultCfgFile";
        folders.styleSheets = std::string(FW_SOURCE_DIR) + "/data/StyleSheets";
        ASSERT_TRUE(fw::paths::MakeDirs(folders.cfgFiles));
        // The tree manager is a singleton that TearDown destroys, so the directory has to be set
        // anew for each test, before the objects below are made.
        CMibTreeManager::Instance()->SetMibDirectory((std::string(FW_SOURCE_DIR) + "/data/mibs").c_str());
        modules = std::make_unique<CMibModuleManager>();
        exclusions = std::make_unique<CMibExclusionTable>();
        exclusions->Load();
        processor = std::make_unique<CConfigProcessor>(folders);
        // Started last, when the modules and the loaded exclusions an upload needs are in place.
        ASSERT_TRUE(processor->Start(&agentEnd));
    }
    void TearDown() override
    {
        // Reverse of SetUp. The processor is told to stop, and the wait on the semaphore it was
        // given in Start comes before its destruction, so nothing of it still runs when it and the
        // tables go.
        processor->Stop();
        agentEnd.Wait();
        processor.reset();
        exclusions.reset();
        modules.reset();
        CMibTreeManager::DestroyInstance();
    }
    std::string Slurp(const std::string& path) const
    {
        // Binary mode keeps the \r\n line ends, so that texts can be compared byte for byte. A
        // missing file reads as empty.
        std::ifstream in(path, std::ios::binary);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }
    CConfigValueList Parse(const std::string& path) const
    {
        // The text is held in a local because the parser gets only a pointer and a length into it.
        const std::string text = Slurp(path);
        CConfigValueList values;
        CConfigTextParser().Parse(reinterpret_cast<const unsigned char*>(text.data()), text.size(), values);
        return values;
    }

    // Declared first and so destroyed last, after the processor that writes into the folder.
    fwtest::TempDir files;
    SConfigFolders folders;
    std::unique_ptr<CMibModuleManager> modules;
    std::unique_ptr<CMibExclusionTable> exclusions;
    // Declared before the processor, which holds its address from Start on, so it outlives the
    // processor.
    CSemaphoreObject agentEnd{0, 1};
    std::unique_ptr<CConfigProcessor> processor;
};

TEST_F(ConfigPath, UploadSavesEveryWritableObjectOfTheSavedModules)
{
    const CDemoUnit& gen5 = world.Unit("gen5");
    ASSERT_EQ(UploadUnitConfigFile(gen5.mac), CResult(0));
    const std::string text = Slurp(processor->ConfigPath(gen5.mac));
    const CConfigValueList values = Parse(processor->ConfigPath(gen5.mac));
    ASSERT_FALSE(values.empty());
    // Every line reads back: nothing of the file is lost to the parser.
    EXPECT_EQ(static_cast<size_t>(std::count(text.begin(), text.end(), '\n')), values.size());
    std::map<std::string, std::string> byOid;
    for (const CConfigValue& v : values) {
        EXPECT_EQ(v.GetModule().str(), "VANTRELIX-DEMO-MIB");
        // The key is the full OID with its suffix: a line with .1.3.6.1.4.1.4935.20.1.1.6.3 and .0
        // is found under the one ending in .6.3.0.
        byOid[v.GetOid().str()] = v.GetValue().str();
    }
    // A writable scalar with the unit's value, the cells of a writable
    // table column, and nothing read-only.
    const std::string syslogHost = ".1.3.6.1.4.1.4935.20.1.1.6.3.0";
    // Checked before the [] below, which would insert an empty value for a missing key.
    ASSERT_EQ(byOid.count(syslogHost), 1u);
    EXPECT_EQ(byOid[syslogHost], Served(gen5, syslogHost));
    // The text must stand at the start of its line: rfind goes back from the name to the preceding
    // line end, and one further is the line's start. On the first line rfind gives npos, and npos
    // + 1 wraps to 0, which is right too.
    EXPECT_EQ(text.find("VANTRELIX-DEMO-MIB::vxmSyslogStaticHost : .1.3.6.1.4.1.4935.20.1.1.6.3 : .0 : "),
              text.rfind("\n", text.find("vxmSyslogStaticHost")) + 1);
    EXPECT_EQ(byOid.count(".1.3.6.1.4.1.4935.20.1.1.1.1.0"), 0u);   // firmware version, read-only
    // Scalars have the suffix .0, so any other suffix belongs to a table cell.
    size_t cells = 0;
    for (const CConfigValue& v : values)
        if (v.GetSuffix().str() != ".0") ++cells;
    EXPECT_GT(cells, 0u);

    // The saved file is what SaveConfig turns into the unit's XML file.
    ASSERT_EQ(processor->SaveUnitConfig(gen5.mac, false), CResult(0));
    // In the XML file the module and object names are joined by an underscore instead of the two
    // colons.
    EXPECT_NE(Slurp(processor->XmlPath(gen5.mac)).find("Name=\"VANTRELIX-DEMO-MIB_vxmSyslogStaticHost\""),
              std::string::npos);
}

TEST_F(ConfigPath, AFailedUploadLeavesTheOldFileAndDeletingTheUnitRemovesIt)
{
    // A registered unit of the fifth generation that never answers.
    const std::string mac = "02005EA1FFF2";
    fwtest::DeadUnit dead;
    // 200 ms without a retry keeps the wait for the silent unit short.
    ASSERT_EQ(RegisterUnit(mac, kGen5Type, dead.Address(), dead.Port(), 200), CResult(0));

    const std::string old = "VANTRELIX-DEMO-MIB::vxmSyslogStaticHost : .1.3.6.1.4.1.4935.20.1.1.6.3 : .0 : 4=\"old\"\r\n";
    {
        // The inner block closes the stream, so the old content is on disk before the upload
        // starts.
        std::ofstream out(processor->ConfigPath(mac), std::ios::binary);
        out << old;
    }
    // The upload has to fail without having emptied or replaced the file, so the content is
    // compared and not just its presence.
    const CResult upload = UploadUnitConfigFile(mac);
    EXPECT_TRUE(upload.IsFailure());
    EXPECT_EQ(Slurp(processor->ConfigPath(mac)), old);
    // This MAC is in no registry entry, so the upload is refused with its own result and not with
    // that of a silent unit.
    EXPECT_EQ(UploadUnitConfigFile("02005EA1FFF3"), CResult(0x80003e82));

    // Only the registry is called here. The file has to go as a consequence of that, while the
    // processor is still running.
    ASSERT_EQ(world.registry->DeleteUnit(mac), CResult(0));
    EXPECT_FALSE(std::ifstream(processor->ConfigPath(mac)).good());
}

} // namespace
