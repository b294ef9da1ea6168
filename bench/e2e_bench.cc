// One scalar settings group read by a client: GetSnmpAbstractionStruct
// through the client session to the real server program and on to a
// simulated unit, against a GET of the same OIDs on a Net-SNMP session kept
// open to the same unit, same run.
#include <benchmark/benchmark.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

#include "client/session/Fleetwarden.h"
#include "server/db/DataSourceSetup.h"
#include "server/snmp/SnmpLibrary.h"
#include "server/snmp/abstraction/AbstractionIndex.h"
#include "server/snmp/abstraction/AbstractionModel.h"
#include "tests/e2e/E2eWorld.h"
#include "DirectGet.h"

namespace {

constexpr const char* kGroup = "IDL:VxCore/Syslog:1.0";
constexpr int32_t kClassicType = 1;

struct CBenchWorld {
    CE2eWorld world;
    std::vector<std::string> oids;   // the group's OIDs, as the server sends them
    CFleetwarden session;
    VxCore::SnmpAbstraction_var abstraction;

    CBenchWorld()
    {
        world.Build();
        CAbstractionModel model;
        model.Load(fw::db::kAppDataSourceName);
        CAbstractionItemEntry* entry = model.FindEntry(kClassicType, kGroup);
        std::vector<VxCore::CString> texts;
        if (entry == nullptr || GetRowOids(*entry, -1, world.Mac("classic").c_str(), -1, texts).IsFailure())
            throw std::runtime_error("no OIDs for the group");
        for (const VxCore::CString& t : texts) oids.push_back(t.str());
        std::string output;
        if (!world.StartServer(output)) throw std::runtime_error("server did not start: " + output);
        if (!session.Connect("127.0.0.1", world.WardenPort()) ||
            !session.Login(world.User().c_str(), world.Password().c_str(), world.Poa()))
            throw std::runtime_error("no session");
        abstraction = session.GetSnmpAbstraction();
    }

    ~CBenchWorld()
    {
        std::string output;
        world.StopServer(output);
    }
};

CBenchWorld& World()
{
    static CBenchWorld world;
    return world;
}

void ClientRead(benchmark::State& state)
{
    CBenchWorld& w = World();
    const std::string mac = w.world.Mac("classic");
    for (auto _ : state) {
        CORBA::Any value;
        value <<= VxCore::Syslog();
        try {
            w.abstraction->GetSnmpAbstractionStruct(mac.c_str(), value, -1);
        } catch (const CORBA::Exception& e) {
            state.SkipWithError(e._name());
            break;
        }
        benchmark::DoNotOptimize(value);
    }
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

void DirectGet(benchmark::State& state)
{
    CBenchWorld& w = World();
    CSnmpLibrary::Initialise();
    netsnmp_session record;
    snmp_sess_init(&record);
    std::string peer = w.world.Unit("classic").Peer();
    std::string community = "private";
    record.peername = peer.data();
    record.timeout = 1000000;
    record.retries = 1;
    record.version = SNMP_VERSION_2c;
    record.community = reinterpret_cast<u_char*>(community.data());
    record.community_len = community.size();
    fwbench::RunDirectGets(state, record, fwbench::ParseOids(w.oids));
}

} // namespace

BENCHMARK(DirectGet)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(ClientRead)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(ClientLogin)->Unit(benchmark::kMicrosecond)->UseRealTime();

BENCHMARK_MAIN();
