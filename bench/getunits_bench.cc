// GetUnits for 100,000 registered units (FW_GETUNITS_UNITS sets another count) through the client session to the
// real server program: time and bytes of the reply body, against encoding
// and decoding the same sequence in this process (the part of the call that
// no server design can avoid).
#include <benchmark/benchmark.h>

#include <omniORB4/CORBA.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "client/session/Fleetwarden.h"
#include "server/db/DataSourceSetup.h"
#include "server/db/Odbc.h"
#include "bench/RegisteredFleet.h"
#include "tests/e2e/E2eWorld.h"

namespace {

// The registered units: FW_GETUNITS_UNITS (up to 16 million, the MACs'
// room), 100,000 by default.
int UnitCount()
{
    const char* text = std::getenv("FW_GETUNITS_UNITS");
    const int count = text != nullptr ? std::atoi(text) : 0;
    return count > 0 && count <= 0xFFFFFF ? count : 100000;
}
const int kUnits = UnitCount();

struct CBenchWorld {
    CRegisteredFleetWorld fleet{kUnits, 0};
    CFleetwarden session;
    VxCore::UnitCollectionEx_var units;

    CBenchWorld()
    {
        if (!session.Connect("127.0.0.1", fleet.world.WardenPort()) ||
            !session.Login(fleet.world.User().c_str(), fleet.world.Password().c_str(), fleet.world.Poa()))
            throw std::runtime_error("no login");
        units = session.GetUnitCollectionEx();
    }
};

CBenchWorld& World()
{
    static CBenchWorld world;
    return world;
}

size_t EncodedBytes(const VxCore::SeqUnitIdEntry& list)
{
    cdrMemoryStream stream;
    list >>= stream;
    return stream.bufSize();
}

void BM_GetUnits(benchmark::State& state)
{
    CBenchWorld& world = World();
    size_t count = 0;
    size_t bytes = 0;
    for (auto _ : state) {
        VxCore::SeqUnitIdEntry_var list;
        world.units->GetUnits(list.out());
        count = list->length();
        bytes = EncodedBytes(list.in());
    }
    if (count != static_cast<size_t>(kUnits)) state.SkipWithError("not every unit was listed");
    state.counters["units"] = static_cast<double>(count);
    state.counters["reply_body_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_GetUnits)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_EncodeDecodeOnly(benchmark::State& state)
{
    CBenchWorld& world = World();
    VxCore::SeqUnitIdEntry_var list;
    world.units->GetUnits(list.out());
    for (auto _ : state) {
        cdrMemoryStream stream;
        list.in() >>= stream;
        VxCore::SeqUnitIdEntry copy;
        copy <<= stream;
        benchmark::DoNotOptimize(copy.length());
    }
    state.counters["reply_body_bytes"] = static_cast<double>(EncodedBytes(list.in()));
}
BENCHMARK(BM_EncodeDecodeOnly)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
