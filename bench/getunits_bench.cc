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
constexpr int kRowsPerInsert = 500;

std::string Mac(int i)
{
    char text[13];
    std::snprintf(text, sizeof text, "02005F%06X", static_cast<unsigned>(i) & 0xFFFFFFu);
    return text;
}

struct CBenchWorld {
    CE2eWorld world;
    CFleetwarden session;
    VxCore::UnitCollectionEx_var units;

    CBenchWorld()
    {
        CE2eWorld::Options options;
        options.demoUnits = false;
        world.Build(options);
        {
            CDatabase user;
            user.Open(fw::db::kUserDataSourceName);
            CDbTransaction transaction(user);
            for (int first = 0; first < kUnits; first += kRowsPerInsert) {
                std::string sql =
                    "INSERT INTO \"UNIT_COLLECTION\" (\"UNIT_MAC_ADDRESS\", \"DISPLAY_NAME\", \"UNIT_ID\", "
                    "\"IP_ADDRESS\", \"IS_ONLINE\", \"SNMP_PREF_ID\", \"CONFIG_STATUS\") VALUES ";
                for (int i = first; i < first + kRowsPerInsert && i < kUnits; ++i) {
                    if (i != first) sql += ", ";
                    sql += "('" + Mac(i) + "', 'unit " + std::to_string(i) + "', " + std::to_string(1 + i % 2) +
                           ", '10." + std::to_string(i / 65536) + "." + std::to_string(i / 256 % 256) + "." +
                           std::to_string(i % 256) + "', 1, -1, 0)";
                }
                user.ExecuteSQL(sql);
            }
            transaction.Commit();
        }
        world.StartServerAndLogIn(session);
        units = session.GetUnitCollectionEx();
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
