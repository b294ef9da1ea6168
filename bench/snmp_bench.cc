// One GET of 10 OIDs through the request manager (by MAC: the MAC check rides
// in the GET) against the same GET on a Net-SNMP session kept open, same
// simulated unit, same run; SNMPv2c and SNMPv3 (authPriv, SHA/DES). And a
// table of 1,000 rows read through the manager (walk and table read) against
// a GETBULK walk of it on a session kept open and against snmpbulkwalk.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

#include "server/db/AppDataStore.h"
#include "server/db/DataSourceSetup.h"
#include "server/db/GroupStore.h"
#include "server/db/Odbc.h"
#include "server/db/SnmpPrefStore.h"
#include "server/db/UnitCollectionStore.h"
#include "server/db/UnitIdentityStore.h"
#include "server/snmp/SnmpLibrary.h"
#include "server/snmp/SnmpRequestManager.h"
#include "server/units/registry/UnitRegistry.h"
#include "tests/fixtures/db/PrefRows.h"
#include "tests/fixtures/db/TestDataSources.h"
#include "tests/fixtures/snmp/SimulatedUnit.h"
#include "DirectGet.h"

namespace {
// Times the same reads of one simulated unit over several routes: the request manager, a Net-SNMP
// session held open, and the command-line tool. The benchmarks share the world that World() builds
// on first use, so its constructor decides the data they read. The walk, table and manager loops
// compare what came back with the expected count and stop with an error on a mismatch, so a short
// read cannot pass as a fast one. UseV3 changes the stored preferences and nothing here changes
// them back, which makes the order of the registrations at the end matter.
constexpr const char* kMac = "02005EA1B2C3";
constexpr const char* kUser = "benchuser";
constexpr const char* kAuth = "bench-auth-pass";
constexpr const char* kPriv = "bench-priv-pass";
constexpr const char* kTable = ".1.3.6.1.4.1.4935.9.10";
// Lies under kTable and is the one column given rows here, so a walk of kTable yields as many
// cells as there are rows and can be checked against kTableRows.
constexpr const char* kColumn = ".1.3.6.1.4.1.4935.9.10.1.2";
constexpr int kTableRows = 1000;

// Six scalars of the standard system group, then four that CBenchWorld sets itself; the last four
// must stay in step with the override loop in its constructor.
const std::vector<std::string>& Oids()
{
    static const std::vector<std::string> oids = {
        ".1.3.6.1.2.1.1.1.0", ".1.3.6.1.2.1.1.2.0", ".1.3.6.1.2.1.1.3.0",
        ".1.3.6.1.2.1.1.4.0", ".1.3.6.1.2.1.1.5.0", ".1.3.6.1.2.1.1.6.0",
        ".1.3.6.1.4.1.4935.9.1.0", ".1.3.6.1.4.1.4935.9.2.0", ".1.3.6.1.4.1.4935.9.3.0",
        ".1.3.6.1.4.1.4935.9.4.0"};
    return oids;
}

void Exec(const char* dataSource, const std::string& sql, const std::vector<std::string>& texts,
          const std::vector<int32_t>& numbers)
{
    CDatabase database;
    database.Open(dataSource);
    CStatement statement(database);
    statement.Prepare(sql);
    // Numbers are bound before texts, so the SQL must place its integer parameters ahead of its
    // text ones: in the first INSERT below the port fills the first mark and the community the
    // second.
    for (int32_t n : numbers)
        statement.BindLong(n);
    for (const std::string& t : texts)
        statement.BindText(t);
    statement.Execute();
}

// The server side (data sources, stores, registry, manager) and one unit.
struct CBenchWorld {
    // Declared first, so the data sources exist before any store opens them and are destroyed
    // last. The manager, built on a reference to the registry, is declared after it and so goes
    // before it.
    fw::test::CTestDataSources sources{fw::db::EDbEngine::kSqlite};
    std::unique_ptr<fwtest::SimulatedUnit> unit;
    CSnmpPrefStore prefs;
    CUnitIdentityStore identities;
    CAppDataStore appData;
    CUnitCollectionStore units;
    CGroupStore groups;
    std::unique_ptr<CUnitRegistry> registry;
    std::unique_ptr<SnmpRequestManager> manager;

    // The order matters: the unit is started before its port and address are written to the
    // tables, and the rows are in place before the stores open and the registry loads.
    CBenchWorld()
    {
        fwtest::SnmpUnitConfig config;
        // The v3 user is known to the agent from the start, so UseV3 has to change only the
        // server's side.
        config.users = {{kUser, "SHA", kAuth, "DES", kPriv, "fwAdmin"}};
        unit = std::make_unique<fwtest::SimulatedUnit>(config);
        for (int i = 1; i <= 4; ++i)
            unit->AddOverride(".1.3.6.1.4.1.4935.9." + std::to_string(i) + ".0", "integer",
                              std::to_string(i * 100));
        // The row number is the last arc, so OID order is row order: row 1 holds 7 and row 1000
        // holds 7000.
        for (int row = 1; row <= kTableRows; ++row)
            unit->AddOverride(std::string(kColumn) + "." + std::to_string(row), "integer",
                              std::to_string(row * 7), false);
        std::string error;
        if (!unit->Start(&error))
            throw std::runtime_error(error);
        const char* app = fw::db::kAppDataSourceName;
        const char* user = fw::db::kUserDataSourceName;
        // MAX_REPETITION is 10, the figure the direct bulk walk and snmpbulkwalk use too; change
        // all three together or the walks no longer compare.
        Exec(app,
             "INSERT INTO \"SNMP_PREF_GENERAL\" (\"SNMP_PREF_ID\", \"REMOTE_PORT\", \"SNMP_VERSION\", "
             "\"TIMEOUT\", \"RETRIES\", \"MAX_REPETITION\", \"NON_REPETEARS\", \"AUTH_PROTOCOL\", "
             "\"PRIV_PROTOCOL\", \"SECURITY_LEVEL\", \"COMMUNITY_NAME\") VALUES (1, ?, 1, 1000, 1, 10, 0, "
             "-1, -1, -1, ?)",
             {"public"}, {unit->Port()});
        Exec(app,
             "INSERT INTO \"UNIT_IDENTITY\" (\"UNIT_ID\", \"MIB_VERSION_ID\", \"PRODUCT_ID\", "
             "\"SNMP_PREF_ID\", \"UNIT_DESCRIPTION\", \"UNIT_SUPPORTED\") VALUES (10, 1, 1, 1, 'bench', 1)",
             {}, {});
        Exec(user,
             "INSERT INTO \"UNIT_COLLECTION\" (\"UNIT_ID\", \"IS_ONLINE\", \"SNMP_PREF_ID\", "
             "\"CONFIG_STATUS\", \"UNIT_MAC_ADDRESS\", \"IP_ADDRESS\") VALUES (10, 1, -1, 3, ?, ?)",
             {kMac, unit->Address()}, {});
        prefs.Open(app, user);
        identities.Open(app, user);
        appData.Open(app);
        units.Open(user);
        groups.Open(user);
        registry = std::make_unique<CUnitRegistry>();
        registry->Load();
        manager = std::make_unique<SnmpRequestManager>(*registry);
    }

    // Runs again whenever the benchmark library re-enters ManagerGet with another iteration count,
    // storing the same values before the timed loop. A failure throws, because the run would
    // otherwise time the old preferences under the v3 name.
    void UseV3()
    {
        CSnmpPrefRecord own = fwtest::UsmPrefRow(unit->Port(), kUser, kAuth, kPriv);
        if (units.SetUnitSnmpPref(kMac, own).IsFailure())
            throw std::runtime_error("cannot store the v3 preferences");
    }
};

CBenchWorld& World()
{
    static CBenchWorld world;
    return world;
}

void ManagerGet(benchmark::State& state, bool v3)
{
    CBenchWorld& world = World();
    if (v3)
        world.UseV3();
    CSnmpVariableList request;
    // Built once outside the loop; the results are a fresh list in each iteration, so their size
    // counts that GET alone.
    for (const std::string& oid : Oids())
        request.emplace_back(oid.c_str(), 0);
    for (auto _ : state) {
        CSnmpVariableList results;
        CResult result = world.manager->GetSnmp(request, results, false, kMac);
        if (result.IsFailure() || results.size() != request.size()) {
            state.SkipWithError("GET through the manager failed");
            break;
        }
        benchmark::DoNotOptimize(results.data());
    }
}

void DirectGet(benchmark::State& state, bool v3)
{
    CBenchWorld& world = World();
    CSnmpLibrary::Initialise();
    // A netsnmp_session refers to its strings by plain pointer, so peer and community are named
    // locals that outlive the record's use.
    std::string peer = world.unit->Peer();
    std::string community = "public";
    netsnmp_session record =
        v3 ? fwbench::UsmRecord(peer, kUser, kAuth, kPriv) : fwbench::V2cRecord(peer, community);
    fwbench::RunDirectGets(state, record, fwbench::ParseOids(Oids()));
}

void ManagerWalk(benchmark::State& state)
{
    CBenchWorld& world = World();
    for (auto _ : state) {
        CSnmpVariableList results;
        CResult result = world.manager->GetSnmpWalk(kTable, results, false, kMac);
        if (result.IsFailure() || results.size() != kTableRows) {
            state.SkipWithError("walk through the manager failed");
            break;
        }
    }
}

void ManagerTable(benchmark::State& state)
{
    CBenchWorld& world = World();
    for (auto _ : state) {
        CSnmpVariableList cells;
        int32_t rows = 0;
        int32_t columns = 0;
        CResult result = world.manager->GetSnmpTable({CSnmpVariable(kColumn, 0)}, rows, columns, cells,
                                                     false, kMac);
        // One column is asked for, so the row count alone tells whether the table came back whole.
        if (result.IsFailure() || rows != kTableRows) {
            state.SkipWithError("table read through the manager failed");
            break;
        }
    }
}

// GETBULK from the subtree's root on a session kept open, max-repetitions 10,
// until the subtree ends: what snmpbulkwalk does, without starting a process.
void DirectBulkWalk(benchmark::State& state)
{
    CBenchWorld& world = World();
    CSnmpLibrary::Initialise();
    std::string peer = world.unit->Peer();
    std::string community = "public";
    netsnmp_session record = fwbench::V2cRecord(peer, community);
    void* handle = snmp_sess_open(&record);
    if (handle == nullptr) {
        state.SkipWithError("cannot open the session");
        return;
    }
    // ParseOids takes a list, so the single OID is wrapped in one; front() is copied into root
    // before the temporary list goes away.
    const std::vector<oid> root = fwbench::ParseOids(std::vector<std::string>{kTable}).front();
    for (auto _ : state) {
        // Holds the last OID taken. GETBULK answers with what follows it, so the root itself need
        // not exist.
        std::vector<oid> current = root;
        size_t taken = 0;
        bool inside = true;
        while (inside) {
            // The synchronous call takes over the request and frees it; only the response is freed
            // here. With full responses of 10, the 1,000 rows take 100 requests, and one more
            // finds the end.
            netsnmp_pdu* pdu = snmp_pdu_create(SNMP_MSG_GETBULK);
            pdu->non_repeaters = 0;
            pdu->max_repetitions = 10;
            snmp_add_null_var(pdu, current.data(), current.size());
            netsnmp_pdu* response = nullptr;
            if (snmp_sess_synch_response(handle, pdu, &response) != STAT_SUCCESS || response == nullptr) {
                state.SkipWithError("GETBULK failed");
                inside = false;
            }
            for (netsnmp_variable_list* v = response != nullptr ? response->variables : nullptr;
                 v != nullptr && inside; v = v->next_variable) {
                // The comparison covers the shorter name, so 0 means that the root is a prefix.
                // The type test is needed as well: an endOfMibView entry repeats the OID asked
                // for, which still lies inside the subtree, and the walk would ask for it forever.
                inside = v->name_length > root.size() &&
                         snmp_oidtree_compare(root.data(), root.size(), v->name, v->name_length) == 0 &&
                         v->type != SNMP_ENDOFMIBVIEW;
                if (inside) {
                    // Copied out because the name belongs to the response, which is freed before
                    // the next request.
                    current.assign(v->name, v->name + v->name_length);
                    ++taken;
                }
            }
            if (response != nullptr)
                snmp_free_pdu(response);
        }
        if (taken != kTableRows) {
            state.SkipWithError("bulk walk read the wrong number of rows");
            break;
        }
    }
    snmp_sess_close(handle);
}

// The command-line tool, process start included.
void ToolBulkWalk(benchmark::State& state)
{
    CBenchWorld& world = World();
    for (auto _ : state) {
        fwtest::ToolResult r = fwtest::RunSnmpTool(
            "snmpbulkwalk", {"-v2c", "-c", "public", "-On", "-Cr10", world.unit->Peer(), kTable});
        // Each integer row prints as one line, so newlines count rows, and an extra message line
        // fails the check too.
        if (std::count(r.output.begin(), r.output.end(), '\n') != kTableRows) {
            state.SkipWithError("snmpbulkwalk read the wrong number of rows");
            break;
        }
    }
}

// v2c first: the v3 manager run gives the unit its own v3 preferences.
BENCHMARK(DirectBulkWalk)->Unit(benchmark::kMillisecond)->UseRealTime();
// Real time, because the work is largely done in other processes whose CPU time this thread's
// clock does not see.
BENCHMARK(ToolBulkWalk)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ManagerWalk)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ManagerTable)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(DirectGet, v2c, false)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK_CAPTURE(ManagerGet, v2c, false)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK_CAPTURE(DirectGet, v3, true)->Unit(benchmark::kMicrosecond)->UseRealTime();
// Leaves the v3 preferences stored, so a v2c benchmark that uses the manager has to be registered
// above this line.
BENCHMARK_CAPTURE(ManagerGet, v3, true)->Unit(benchmark::kMicrosecond)->UseRealTime();
} // namespace

BENCHMARK_MAIN();
