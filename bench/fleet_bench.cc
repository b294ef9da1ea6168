// The client's fleet model against the real server program: loading and
// refreshing the unit collection of a large fleet (FW_FLEET_UNITS units,
// default 10000), each against the bare remote calls it is made of, and one
// settings group read 100 times through the abstraction collection (one
// remote call per read, as the collection reads) against 100 direct calls
// of the abstraction module, same run.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

#include "bench/RegisteredFleet.h"
#include "client/session/FleetwardenClientDoc.h"

namespace {

int FleetSize()
{
    const char* text = std::getenv("FW_FLEET_UNITS");
    return text != nullptr && std::atoi(text) > 3 ? std::atoi(text) : 10000;
}

// Heap in use, large blocks (mapped on their own) included.
size_t HeapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

struct CFleetWorld {
    CE2eWorld world;
    CFleetwardenClientDoc doc;
    VxCore::UnitCollectionEx_var units;
    VxCore::SnmpAbstraction_var abstraction;
    size_t baseline = 0;   // heap in use before the document loaded
    size_t heldBytes = 0;  // held by the document after its load

    CFleetWorld()
    {
        world.Build();
        // The demo units, then offline ones up to the fleet size.
        RegisterFleet(FleetSize() - 3, 1);
        CFleetwarden session;
        world.StartServerAndLogIn(session);
        baseline = HeapInUse();
        doc.LinkSession(session);
        heldBytes = HeapInUse() - baseline;
        units = doc.GetUnitCollectionModule();
        abstraction = doc.GetSession().GetSnmpAbstraction();
        if (CORBA::is_nil(units) || doc.GetUnitCollection().GetUnitSlotCount() != FleetSize())
            throw std::runtime_error("the server does not list the fleet: " +
                                     std::to_string(doc.GetUnitCollection().GetUnitSlotCount()) + " of " +
                                     std::to_string(FleetSize()) + " slots");
    }

    ~CFleetWorld()
    {
        std::string output;
        world.StopServer(output);
    }
};

CFleetWorld& World()
{
    static CFleetWorld world;
    return world;
}

void DirectGetUnits(benchmark::State& state)
{
    CFleetWorld& w = World();
    for (auto _ : state) {
        VxCore::SeqUnitIdEntry_var list;
        w.units->GetUnits(list.out());
        benchmark::DoNotOptimize(list->length());
    }
    state.counters["units"] = FleetSize();
}

void CollectionLoad(benchmark::State& state)
{
    CFleetWorld& w = World();
    for (auto _ : state) {
        if (!w.doc.GetUnitCollection().LoadUnits(true)) {
            state.SkipWithError("load failed");
            break;
        }
    }
    state.counters["units"] = FleetSize();
    state.counters["client_bytes"] = static_cast<double>(w.heldBytes);
}

void DirectUnitInfoReads(benchmark::State& state)
{
    CFleetWorld& w = World();
    const std::vector<CUnitId> ids = w.doc.GetUnitCollection().GetUnitIds();
    for (auto _ : state) {
        for (const CUnitId& id : ids) {
            VxCore::UnitInfoEx_var info;
            w.units->GetUnitInfoEx(id.m_macAddress.c_str(), false, info.out());
        }
    }
    state.counters["units"] = FleetSize();
}

// One polling pass without its pauses: every unit read from the server and
// compared with the cached record.
void CollectionRefresh(benchmark::State& state)
{
    CFleetWorld& w = World();
    w.doc.Reload();
    CUnitCollection& units = w.doc.GetUnitCollection();
    const std::vector<CUnitId> ids = units.GetUnitIds();
    for (const CUnitId& id : ids) {
        units.GetUnitInfo(id.m_unitNumber, false, false);  // first reads outside the timing
    }
    const size_t loaded = HeapInUse() - w.baseline;
    for (auto _ : state) {
        for (const CUnitId& id : ids) {
            units.RefreshUnit(id, false, false);
        }
    }
    state.counters["units"] = FleetSize();
    // Every record read: what the document holds for the fleet.
    state.counters["records_bytes"] = static_cast<double>(loaded);
}

void DirectGroupReads100(benchmark::State& state)
{
    CFleetWorld& w = World();
    const std::string mac = w.world.Mac("classic");
    for (auto _ : state) {
        for (int i = 0; i < 100; ++i) {
            CORBA::Any value;
            value <<= VxCore::Syslog();
            w.abstraction->GetSnmpAbstractionStruct(mac.c_str(), value, -1);
        }
    }
}

void CollectionGroupReads100(benchmark::State& state)
{
    CFleetWorld& w = World();
    w.doc.Reload();
    CAbstractionDataCollection& data = w.doc.GetAbstractionDataCollection();
    CUnitId unit;
    w.doc.GetUnitCollection().FindUnitIdByMacAddress(w.world.Mac("classic"), unit);
    w.doc.GetUnitCollection().GetUnitInfo(unit.m_unitNumber, true, true);
    for (auto _ : state) {
        for (int i = 0; i < 100; ++i) {
            data.InvalidateUnit(unit);
            if (data.GetSyslog(unit).GetLoadState() != CUnitData::kLoaded) {
                state.SkipWithError("read failed");
                return;
            }
        }
    }
}

}  // namespace

BENCHMARK(DirectGetUnits)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(CollectionLoad)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(DirectUnitInfoReads)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(1);
BENCHMARK(CollectionRefresh)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(1);
BENCHMARK(DirectGroupReads100)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(CollectionGroupReads100)->Unit(benchmark::kMicrosecond)->UseRealTime();

BENCHMARK_MAIN();
