// A scalar settings group read by a client: GetSnmpAbstractionStruct through
// the client session to the real server program and on to a simulated unit,
// against a GET of the same OIDs on a Net-SNMP session kept open to the same
// unit in a process of its own (direct_get, a child of this one and so pinned
// as it is), same run; over SNMPv2c and SNMPv3 (SHA/DES). Also: SNMP
// messages the unit receives per read, a remote call that does no work (the
// transport's share), reads per second of 1, 4 and 16 parallel clients over
// three units against as many direct_get processes, the server's start-up
// time and resident memory, a whole client login, and 16 parallel clients
// against a bare ORB process making the same GETs (orb_floor).
// FW_BENCH_EXTRA_UNITS=N registers N more (never contacted) units before the
// server starts; FW_BENCH_LIVE_UNITS=N (more than 3) spreads the parallel
// clients and direct_get processes over N running v2c units instead of three;
// FW_BENCH_DIRECT_GETS sets the GETs of one direct_get run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

#include "client/session/Fleetwarden.h"
#include "server/db/DataSourceSetup.h"
#include "server/db/Odbc.h"
#include "server/db/UnitCollectionStore.h"
#include "server/snmp/MacAddress.h"
#include "server/snmp/abstraction/AbstractionIndex.h"
#include "server/snmp/abstraction/AbstractionModel.h"
#include "tests/e2e/E2eWorld.h"
#include "tests/fixtures/db/PrefRows.h"
#include "tests/fixtures/demo/DemoRows.h"
#include "tests/fixtures/process/ChildProcess.h"
#include "tests/fixtures/snmp/DemoUnit.h"

namespace {

constexpr const char* kGroup = "IDL:VxCore/Syslog:1.0";
constexpr int32_t kClassicType = 1;
constexpr const char* kV3User = "fwadmin";
constexpr const char* kV3Auth = "fwadmin-auth-1";
constexpr const char* kV3Priv = "fwadmin-priv-1";
constexpr const char* kSnmpInPkts = ".1.3.6.1.2.1.11.1.0";
// How the reference programs reach the units: direct_get's arguments.
const std::vector<std::string> kV2cArgs{"v2c", "private"};
const std::vector<std::string> kV3Args{"v3", kV3User, kV3Auth, kV3Priv};

// `count` units of the classic type at addresses nobody answers on, written
// straight into the operator data source in one transaction.
void RegisterIdleUnits(int count)
{
    CDatabase database;
    database.Open(fw::db::kUserDataSourceName);
    CDbTransaction transaction(database);
    CStatement unit(database);
    for (int i = 0; i < count; ++i) {
        char mac[16];
        std::snprintf(mac, sizeof mac, "0A00%08X", static_cast<unsigned>(i));
        unit.Prepare(
            "INSERT INTO \"UNIT_COLLECTION\" VALUES (?, ?, 1, ?, 1, -1, 0, 'gateway', 'noc@example.net', "
            "'Rack 4', 'Classic VoIP gateway, 8 FXS ports', '12 days, 04:11:09', '.1.3.6.1.4.1.4935.1.1', "
            "'5.1.12', 'B2')");
        unit.BindText(mac);
        unit.BindText(std::string("Unit ") + mac);
        unit.BindText("10." + std::to_string(i / 65536) + "." + std::to_string(i / 256 % 256) + "." +
                      std::to_string(i % 256));
        unit.Execute();
    }
    transaction.Commit();
}

double ResidentMb(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atof(line.c_str() + 6) / 1024.0;
    }
    return 0;
}

struct CBenchUnit {
    std::string mac;
    std::unique_ptr<fwtest::SimulatedUnit> unit;
};

struct CBenchWorld {
    CE2eWorld world;
    std::vector<std::string> oids;   // the group's OIDs, as the server sends them
    std::vector<CBenchUnit> more;    // classic units: two over v2c, one over v3, then any live ones
    std::vector<std::pair<std::string, std::string>> readUnits;   // MAC, peer: the parallel readers' units
    int extraUnits = 0;
    double startMs = 0;
    double rssMb = 0;
    CFleetwarden session;
    VxCore::SnmpAbstraction_var abstraction;

    CBenchWorld()
    {
        // Parallel clients need their own connections to the server.
        setenv("ORBmaxGIOPConnectionPerServer", "64", 1);
        world.Build();
        AddUnits();
        const char* live = std::getenv("FW_BENCH_LIVE_UNITS");
        AddLiveUnits(live != nullptr ? std::atoi(live) : 0);
        if (const char* extra = std::getenv("FW_BENCH_EXTRA_UNITS"))
            extraUnits = std::atoi(extra);
        if (extraUnits > 0)
            RegisterIdleUnits(extraUnits);
        CAbstractionModel model;
        model.Load(fw::db::kAppDataSourceName);
        CAbstractionItemEntry* entry = model.FindEntry(kClassicType, kGroup);
        std::vector<VxCore::CString> texts;
        if (entry == nullptr || GetRowOids(*entry, -1, world.Mac("classic").c_str(), -1, texts).IsFailure())
            throw std::runtime_error("no OIDs for the group");
        for (const VxCore::CString& t : texts) oids.push_back(t.str());
        std::string output;
        const auto started = std::chrono::steady_clock::now();
        if (!world.StartServer(output)) throw std::runtime_error("server did not start: " + output);
        startMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
        if (!session.Connect("127.0.0.1", world.WardenPort()) ||
            !session.Login(world.User().c_str(), world.Password().c_str(), world.Poa()))
            throw std::runtime_error("no session");
        abstraction = session.GetSnmpAbstraction();
    }

    void AddUnits()
    {
        CUnitCollectionStore store;
        store.Open(fw::db::kUserDataSourceName);
        const char* macs[] = {"02005EA1E011", "02005EA1E012", "02005EA1E013"};
        for (int i = 0; i < 3; ++i)
            AddUnit(store, macs[i], i == 2);
        readUnits = {{world.Mac("classic"), world.Unit("classic").Peer()},
                     {more[0].mac, more[0].unit->Peer()},
                     {more[1].mac, more[1].unit->Peer()}};
    }

    // Units of their own after the three v2c ones, up to `total` readers' units.
    void AddLiveUnits(int total)
    {
        CUnitCollectionStore store;
        store.Open(fw::db::kUserDataSourceName);
        for (int i = static_cast<int>(readUnits.size()); i < total; ++i) {
            char mac[16];
            std::snprintf(mac, sizeof mac, "02005EA2%04X", static_cast<unsigned>(i));
            AddUnit(store, mac, false);
            readUnits.emplace_back(more.back().mac, more.back().unit->Peer());
        }
    }

    void AddUnit(CUnitCollectionStore& store, const std::string& mac, bool v3)
    {
        fwtest::SnmpUnitConfig config = fwtest::DemoUnitConfig("classic", mac);
        config.users.push_back({kV3User, "SHA", kV3Auth, "DES", kV3Priv, "fwAdmin"});
        CBenchUnit added{mac, std::make_unique<fwtest::SimulatedUnit>(config)};
        std::string error;
        if (!added.unit->Start(&error)) throw std::runtime_error("bench unit: " + error);
        CUnitCollectionRecord record;
        record.m_UNIT_MAC_ADDRESS = mac;
        record.m_UNIT_ID = kClassicType;
        record.m_IP_ADDRESS = added.unit->Address();
        record.m_DISPLAY_NAME = "bench " + mac;
        store.AddUnit(record);
        CSnmpPrefRecord prefs = v3 ? fwtest::UsmPrefRow(added.unit->Port(), kV3User, kV3Auth, kV3Priv)
                                   : fwtest::DemoUnitPrefs(added.unit->Port(), 1000, 1);
        store.SetUnitSnmpPref(mac, prefs);
        more.push_back(std::move(added));
    }

    const CBenchUnit& V3Unit() const { return more[2]; }

    ~CBenchWorld()
    {
        std::string output;
        world.StopServer(output);
    }
};

// GETs per run of direct_get: FW_BENCH_DIRECT_GETS, 2,000 by default.
int DirectGetCount()
{
    const char* text = std::getenv("FW_BENCH_DIRECT_GETS");
    const int count = text != nullptr ? std::atoi(text) : 0;
    return count > 0 ? count : 2000;
}

CBenchWorld& World()
{
    static CBenchWorld world;
    return world;
}

bool ReadGroup(VxCore::SnmpAbstraction_ptr abstraction, const std::string& mac, std::string& error)
{
    CORBA::Any value;
    value <<= VxCore::Syslog();
    try {
        abstraction->GetSnmpAbstractionStruct(mac.c_str(), value, -1);
    } catch (const CORBA::Exception& e) {
        error = e._name();
        return false;
    }
    return true;
}

// The unit's own count of SNMP messages received, read on a session of
// its own (that GET counts too).
long InPackets(const fwtest::SimulatedUnit& unit)
{
    fwtest::ToolResult r =
        fwtest::RunSnmpTool("snmpget", {"-On", "-Oqv", "-v2c", "-c", "public", unit.Peer(), kSnmpInPkts});
    return std::atol(r.output.c_str());
}

void ReadLoop(benchmark::State& state, const std::string& mac, fwtest::SimulatedUnit& unit)
{
    CBenchWorld& w = World();
    const long before = InPackets(unit);
    int64_t reads = 0;
    for (auto _ : state) {
        std::string error;
        if (!ReadGroup(w.abstraction.in(), mac, error)) {
            state.SkipWithError(error.c_str());
            break;
        }
        ++reads;
    }
    const long after = InPackets(unit);
    if (reads > 0)
        state.counters["exchanges_per_read"] = static_cast<double>(after - before - 1) / static_cast<double>(reads);
}

void ClientRead(benchmark::State& state)
{
    CBenchWorld& w = World();
    ReadLoop(state, w.world.Mac("classic"), w.world.Unit("classic"));
}

void ClientReadV3(benchmark::State& state)
{
    CBenchWorld& w = World();
    ReadLoop(state, w.V3Unit().mac, *w.V3Unit().unit);
}

// A whole login of the client session on loopback: the server draws a
// challenge, calls the client back and judges its answer. Tells how long the
// server's wait for the answer must at least be.
void ClientLogin(benchmark::State& state)
{
    CBenchWorld& w = World();
    for (auto _ : state) {
        if (!w.session.Login(w.world.User().c_str(), w.world.Password().c_str(), w.world.Poa())) {
            state.SkipWithError("login refused");
            break;
        }
    }
}

// The reference: GETs on a session kept open, in a process of its own
// (direct_get, pinned as this one is), so it shares nothing with the
// client's ORB. The mean time of its GETs in microseconds, 0 when it failed.
double RunDirectGetProcess(const std::string& peer, const std::vector<std::string>& auth,
                           const std::vector<std::string>* oids = nullptr, const char* program = DIRECT_GET_BIN)
{
    CBenchWorld& w = World();
    std::vector<std::string> argv{program, peer, std::to_string(DirectGetCount())};
    argv.insert(argv.end(), auth.begin(), auth.end());
    const std::vector<std::string>& names = oids != nullptr ? *oids : w.oids;
    argv.insert(argv.end(), names.begin(), names.end());
    const fwtest::ToolResult r = fwtest::RunTool(argv, 120000);
    double meanUs = 0;
    if (r.status != 0 || std::sscanf(r.output.c_str(), "%lf", &meanUs) != 1 || meanUs <= 0) return 0;
    return meanUs;
}

// Each iteration is one run of direct_get, timed by the mean of its GETs.
void TimeDirectGets(benchmark::State& state, const std::string& peer, const std::vector<std::string>& auth,
                    const std::vector<std::string>* oids = nullptr, const char* program = DIRECT_GET_BIN)
{
    for (auto _ : state) {
        const double meanUs = RunDirectGetProcess(peer, auth, oids, program);
        if (meanUs <= 0) {
            state.SkipWithError("direct_get failed");
            break;
        }
        state.SetIterationTime(meanUs / 1e6);
    }
}

// The readers' units one thread of a parallel run takes in turn: one of them
// while there are no more units than threads, else every threads-th one from
// its own index on, so the threads share the units out between them.
std::vector<size_t> ThreadsUnits(const benchmark::State& state)
{
    const size_t units = World().readUnits.size();
    const size_t threads = static_cast<size_t>(state.threads());
    const size_t first = static_cast<size_t>(state.thread_index());
    if (units <= threads) return {first % units};
    std::vector<size_t> taken;
    for (size_t unit = first; unit < units; unit += threads) taken.push_back(unit);
    return taken;
}

// The readers' units as one peer list ("A:P,B:Q"), in their order.
std::string ReadersPeers(const std::vector<size_t>* only = nullptr)
{
    const auto& units = World().readUnits;
    std::string peers;
    const auto add = [&](size_t unit) { peers += (peers.empty() ? "" : ",") + units[unit].second; };
    if (only != nullptr)
        for (size_t unit : *only) add(unit);
    else
        for (size_t unit = 0; unit < units.size(); ++unit) add(unit);
    return peers;
}

// 1, 4 or 16 direct_get processes at once, each on its share of the readers'
// v2c units (ThreadsUnits): the reference for the parallel clients. Their
// rates add up (they run side by side for nearly all of their GETs).
void ParallelDirectGets(benchmark::State& state)
{
    const std::vector<size_t> units = ThreadsUnits(state);
    const std::string peers = ReadersPeers(&units);
    double rate = 0;
    for (auto _ : state) {
        const double meanUs = RunDirectGetProcess(peers, kV2cArgs);
        if (meanUs <= 0) {
            state.SkipWithError("direct_get failed");
            break;
        }
        rate = 1e6 / meanUs;
    }
    state.counters["reads_per_second"] = rate;
}

void DirectGet(benchmark::State& state)
{
    CBenchWorld& w = World();
    TimeDirectGets(state, w.world.Unit("classic").Peer(), kV2cArgs);
}

void DirectGetV3(benchmark::State& state)
{
    CBenchWorld& w = World();
    TimeDirectGets(state, w.V3Unit().unit->Peer(), kV3Args);
}

// The cells the server's GET carries for one read: the MAC check's two at
// the unit's first Ethernet row, then the group's. Not the reference: the
// GETs below tell how much of the gap is the unit answering the check.
std::vector<std::string> CheckedOids(fwtest::SimulatedUnit& unit)
{
    const auto& rows = unit.Config().interfaces;
    size_t row = 0;
    while (row < rows.size() && rows[row].ifType != 6) ++row;
    std::vector<std::string> names;
    for (const CSnmpVariable& cell : CSnmpMacAddressReader::CheckCells({static_cast<oid>(row + 1)}))
        names.push_back(cell.OidRef().str());
    names.insert(names.end(), World().oids.begin(), World().oids.end());
    return names;
}

// Each iteration is one run of `program` (direct_get or relay_floor) over
// the cells the server's GET carries.
void TimeCheckedGets(benchmark::State& state, fwtest::SimulatedUnit& unit, const std::vector<std::string>& auth,
                     const char* program)
{
    const std::vector<std::string> names = CheckedOids(unit);
    TimeDirectGets(state, unit.Peer(), auth, &names, program);
}

void DirectGetWithCheck(benchmark::State& state)
{
    TimeCheckedGets(state, World().world.Unit("classic"), kV2cArgs, DIRECT_GET_BIN);
}

void DirectGetWithCheckV3(benchmark::State& state)
{
    TimeCheckedGets(state, *World().V3Unit().unit, kV3Args, DIRECT_GET_BIN);
}

// The same cells relayed by a bare process over TCP (relay_floor): what any
// read through a server costs here before an ORB or the read's own work.
void RelayFloor(benchmark::State& state)
{
    TimeCheckedGets(state, World().world.Unit("classic"), kV2cArgs, RELAY_FLOOR_BIN);
}

void RelayFloorV3(benchmark::State& state)
{
    TimeCheckedGets(state, *World().V3Unit().unit, kV3Args, RELAY_FLOOR_BIN);
}

// An orb_floor process serving `peers` ("A:P,B:Q") with a GET of `names`,
// and its object; Error() says why there is none.
class COrbFloor {
public:
    COrbFloor(const std::string& peers, const std::vector<std::string>& auth, const std::vector<std::string>& names)
    {
        std::vector<std::string> argv{ORB_FLOOR_BIN, peers, "1"};
        argv.insert(argv.end(), auth.begin(), auth.end());
        argv.insert(argv.end(), names.begin(), names.end());
        std::string reference;
        if (!m_process.Start(argv) || !m_process.ReadLine(reference, 30000) || reference.rfind("IOR:", 0) != 0) {
            m_error = "orb_floor did not start";
            return;
        }
        try {
            CORBA::Object_var object = World().world.Orb()->string_to_object(reference.c_str());
            m_object = VxCore::SnmpAbstraction::_narrow(object.in());
        } catch (const CORBA::Exception& e) {
            m_error = e._name();
        }
    }

    VxCore::SnmpAbstraction_ptr Object() const { return m_object.in(); }
    const std::string& Error() const { return m_error; }

private:
    fwtest::ChildProcess m_process;
    VxCore::SnmpAbstraction_var m_object;
    std::string m_error;
};

// The same remote call served by a bare ORB process (orb_floor) that makes
// the same GET and nothing else: the interface's own cost, apart from the
// server's work for the read.
void TimeOrbFloor(benchmark::State& state, fwtest::SimulatedUnit& unit, const std::vector<std::string>& auth)
{
    COrbFloor floor(unit.Peer(), auth, CheckedOids(unit));
    if (!floor.Error().empty()) {
        state.SkipWithError(floor.Error().c_str());
        return;
    }
    std::string error;
    for (int i = 0; i < 20; ++i) ReadGroup(floor.Object(), "", error);
    for (auto _ : state) {
        if (!ReadGroup(floor.Object(), "", error)) {
            state.SkipWithError(error.c_str());
            break;
        }
    }
}

void OrbFloor(benchmark::State& state)
{
    TimeOrbFloor(state, World().world.Unit("classic"), kV2cArgs);
}

void OrbFloorV3(benchmark::State& state)
{
    TimeOrbFloor(state, *World().V3Unit().unit, kV3Args);
}

// A remote call that does no work in the server: the floor the transport
// and the server's dispatch set under every group read.
void ClientRoundTrip(benchmark::State& state)
{
    CBenchWorld& w = World();
    VxCore::Fleetwarden_var root = w.world.RootObject("127.0.0.1");
    for (auto _ : state) {
        try {
            VxCore::WardenServerInfo_var info = root->GetWardenServerInfo();
            benchmark::DoNotOptimize(info.in());
        } catch (const CORBA::Exception& e) {
            state.SkipWithError(e._name());
            break;
        }
    }
}

// Every client thread reads the group from its share of the readers' v2c
// units in turn, as its direct_get process does.
void ParallelClients(benchmark::State& state)
{
    CBenchWorld& w = World();
    const std::vector<size_t> units = ThreadsUnits(state);
    size_t next = 0;
    for (auto _ : state) {
        std::string error;
        if (!ReadGroup(w.abstraction.in(), w.readUnits[units[next++ % units.size()]].first, error)) {
            state.SkipWithError(error.c_str());
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["units_registered"] =
        benchmark::Counter(static_cast<double>(3 + w.more.size() + w.extraUnits), benchmark::Counter::kAvgThreads);
    state.counters["units_read"] =
        benchmark::Counter(static_cast<double>(w.readUnits.size()), benchmark::Counter::kAvgThreads);
}

// Parallel clients as above against one orb_floor serving the readers'
// units, a session per serving thread and unit: the least parallel reads
// through this interface can cost here. The unit argument is the unit's
// index in the floor's list. The floor is started once and kept.
void ParallelOrbFloor(benchmark::State& state)
{
    CBenchWorld& w = World();
    static const COrbFloor floor(ReadersPeers(), kV2cArgs, CheckedOids(w.world.Unit("classic")));
    std::vector<std::string> units;
    for (size_t unit : ThreadsUnits(state)) units.push_back(std::to_string(unit));
    std::string error;
    if (!floor.Error().empty())
        state.SkipWithError(floor.Error().c_str());
    else  // each serving thread opens its sessions on its first reads
        for (const std::string& unit : units) ReadGroup(floor.Object(), unit, error);
    size_t next = 0;
    for (auto _ : state) {
        if (!ReadGroup(floor.Object(), units[next++ % units.size()], error)) {
            state.SkipWithError(error.c_str());
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["units_read"] =
        benchmark::Counter(static_cast<double>(w.readUnits.size()), benchmark::Counter::kAvgThreads);
}

// Resident memory of the server once it has served the reads above, then
// the time of a start (program start to running) on the same data sources.
void ServerFootprint(benchmark::State& state)
{
    CBenchWorld& w = World();
    for (auto _ : state)
        benchmark::DoNotOptimize(w.startMs);
    // Taken once, before the first restart: repetitions restart the server.
    if (w.rssMb == 0)
        w.rssMb = ResidentMb(w.world.ServerPid());
    state.counters["rss_MB"] = w.rssMb;
    // The first start also creates the operator tables the server makes
    // itself; every later start finds them.
    state.counters["first_start_ms"] = w.startMs;
    std::string output;
    w.world.StopServer(output);
    const auto started = std::chrono::steady_clock::now();
    if (!w.world.StartServer(output)) {
        state.SkipWithError("server did not start again");
        return;
    }
    state.counters["startup_ms"] = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    state.counters["units_registered"] = static_cast<double>(3 + w.more.size() + w.extraUnits);
}

} // namespace

BENCHMARK(DirectGet)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(1);
BENCHMARK(ClientRead)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(ClientRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(DirectGetV3)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(1);
BENCHMARK(ClientReadV3)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(DirectGetWithCheck)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(1);
BENCHMARK(DirectGetWithCheckV3)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(1);
BENCHMARK(RelayFloor)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(1);
BENCHMARK(RelayFloorV3)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(1);
BENCHMARK(OrbFloor)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(OrbFloorV3)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(ParallelClients)->Unit(benchmark::kMicrosecond)->UseRealTime()->Threads(1)->Threads(4)->Threads(16);
BENCHMARK(ParallelDirectGets)->Iterations(1)->UseRealTime()->Threads(1)->Threads(4)->Threads(16);
BENCHMARK(ParallelOrbFloor)->Unit(benchmark::kMicrosecond)->UseRealTime()->Threads(16);
BENCHMARK(ServerFootprint)->Iterations(1);
// Last: each login hands the session new module objects.
BENCHMARK(ClientLogin)->Unit(benchmark::kMicrosecond)->UseRealTime();

BENCHMARK_MAIN();
