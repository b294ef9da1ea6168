// Reading one settings group through the abstraction engine as the server
// does it (model, request manager with its MAC check, unit registry loaded
// from the unit-collection store) against a GET of the same OIDs on a
// Net-SNMP session kept open; one scalar group and one table row of a
// simulated classic demo unit, SNMPv2c, same run.
#include <benchmark/benchmark.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

#include "VxCore.h"
#include "idl/OrbInit.h"
#include "server/db/AppDataStore.h"
#include "server/db/DataSourceSetup.h"
#include "server/db/SnmpPrefStore.h"
#include "server/db/UnitCollectionStore.h"
#include "server/db/UnitIdentityStore.h"
#include "server/snmp/SnmpLibrary.h"
#include "server/snmp/SnmpRequestManager.h"
#include "server/snmp/abstraction/AbstractionEngine.h"
#include "server/snmp/abstraction/AbstractionIndex.h"
#include "server/snmp/abstraction/RequestManagerUnitAccess.h"
#include "server/units/registry/UnitRegistry.h"
#include "tests/fixtures/db/PrefRows.h"
#include "tests/fixtures/db/TestDataSources.h"
#include "tests/fixtures/demo/DemoRows.h"
#include "tests/fixtures/snmp/DemoUnit.h"
#include "DirectGet.h"

namespace {
// Compares two ways of reading the same settings from one simulated unit. Both benchmarks share a
// single CBenchWorld, built on first use, so they read the same unit. EngineRead hands
// GetAbstractionStruct an empty value of the group's type. DirectGet looks the group up in the
// model, has GetRowOids turn the entry into OIDs for the unit and row, and passes them to
// RunDirectGets. A CGroupCase carries the repository id, value factory and row, which keeps each
// pair on the same group.
constexpr const char* kMac = "02005EA1C001";
constexpr int32_t kClassicType = 1;
constexpr const char* kCommunity = "private";
constexpr int32_t kTableRow = 2;

// Members are destroyed in reverse order, so the manager goes before the registry it was built on,
// and the simulated unit and data sources go last. Keep that order when adding a member.
struct CBenchWorld {
    fw::test::CTestDataSources sources{fw::db::EDbEngine::kSqlite};
    std::unique_ptr<fwtest::SimulatedUnit> unit;
    CSnmpPrefStore prefs;
    CUnitIdentityStore identities;
    CAppDataStore appData;
    CUnitCollectionStore units;
    CAbstractionModel model;
    std::unique_ptr<CUnitRegistry> registry;
    std::unique_ptr<SnmpRequestManager> manager;
    CRequestManagerUnitAccess access;

    CBenchWorld()
    {
        int argc = 0;
        CORBA::ORB_var orb = InitOrb(argc, nullptr);
        const char* app = fw::db::kAppDataSourceName;
        const char* user = fw::db::kUserDataSourceName;
        fwtest::LoadDemoRows(app, fwtest::DemoRowsPath("sqlite"));
        unit = std::make_unique<fwtest::SimulatedUnit>(fwtest::DemoUnitConfig("classic", kMac));
        std::string error;
        if (!unit->Start(&error)) throw std::runtime_error(error);
        units.Open(user);
        CUnitCollectionRecord row;
        row.m_UNIT_MAC_ADDRESS = kMac;
        row.m_UNIT_ID = kClassicType;
        // Address and port come from the started unit, so what is stored leads to the same unit
        // that DirectGet reaches through Peer().
        row.m_IP_ADDRESS = unit->Address();
        row.m_IS_ONLINE = 1;
        CSnmpPrefRecord own = fwtest::CommunityPrefRow(unit->Port(), kCommunity);
        if (units.AddUnit(row).IsFailure() || units.SetUnitSnmpPref(kMac, own).IsFailure())
            throw std::runtime_error("cannot register the unit");
        prefs.Open(app, user);
        identities.Open(app, user);
        identities.RemoveUnsupportedUnitTypes();
        appData.Open(app);
        model.Load(app);
        registry = std::make_unique<CUnitRegistry>();
        manager = std::make_unique<SnmpRequestManager>(*registry);
        ISnmpUnitAccess::SetInstance(&access);
        registry->Load();
    }

    // The instance is a plain pointer to a member, so it is cleared here, before access itself is
    // destroyed.
    ~CBenchWorld() { ISnmpUnitAccess::SetInstance(nullptr); }
};

CBenchWorld& World()
{
    // If the constructor throws, the static stays uninitialised and the next call builds the world
    // again.
    static CBenchWorld world;
    return world;
}

template <class T>
CORBA::Any Empty()
{
    CORBA::Any any;
    // The inserted default value gives the Any its type code, which tells which group is wanted.
    any <<= T();
    return any;
}

struct CGroupCase {
    const char* repositoryId;
    CORBA::Any (*make)();
    // -1 for the scalar group, otherwise the table row to read, here 2.
    int32_t row;
};
const CGroupCase kScalar{"IDL:VxCore/Syslog:1.0", Empty<VxCore::Syslog>, -1};
const CGroupCase kTableRowCase{"IDL:VxCore/Port:1.0", Empty<VxCore::Port>, kTableRow};

void EngineRead(benchmark::State& state, const CGroupCase& group)
{
    World();   // set up outside the timed loop
    for (auto _ : state) {
        // A fresh value each time keeps one read's result out of the next; building it is part of
        // the measured time.
        CORBA::Any value = group.make();
        if (GetAbstractionStruct(kMac, value, false, group.row).IsFailure()) {
            state.SkipWithError("read through the engine failed");
            // SkipWithError does not leave the loop by itself.
            break;
        }
        benchmark::DoNotOptimize(value);
    }
}

void DirectGet(benchmark::State& state, const CGroupCase& group)
{
    CBenchWorld& world = World();
    CAbstractionItemEntry* entry = world.model.FindEntry(kClassicType, group.repositoryId);
    std::vector<VxCore::CString> oids;
    // The null test must come first, as GetRowOids takes the entry by dereference.
    if (entry == nullptr || GetRowOids(*entry, group.row, kMac, -1, oids).IsFailure()) {
        state.SkipWithError("no OIDs for the group");
        return;
    }
    CSnmpLibrary::Initialise();
    // netsnmp_session holds peer name and community as raw pointers, so both strings stay as
    // locals that outlive the record.
    std::string peer = world.unit->Peer();
    std::string community = kCommunity;
    netsnmp_session record = fwbench::V2cRecord(peer, community);
    fwbench::RunDirectGets(state, record, fwbench::ParseOids(oids));
}

// Wall-clock time counts here, since a read mostly waits for the unit's reply and uses little CPU
// time meanwhile.
BENCHMARK_CAPTURE(DirectGet, scalar, kScalar)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK_CAPTURE(EngineRead, scalar, kScalar)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK_CAPTURE(DirectGet, table_row, kTableRowCase)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK_CAPTURE(EngineRead, table_row, kTableRowCase)->Unit(benchmark::kMicrosecond)->UseRealTime();
} // namespace

BENCHMARK_MAIN();
