// Load time and memory of the unit-collection store for fleets of 1,000 to
// 100,000 units, on the engine FW_DB_ENGINE names (sqlite or postgresql).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <string>

#include "server/db/DataSourceSetup.h"
#include "server/db/Odbc.h"
#include "server/db/UnitCollectionStore.h"
#include "tests/fixtures/db/TestDataSources.h"

namespace {

// Measures how long opening a filled unit-collection store takes and how much memory it holds. For
// each fleet size, Fill writes the rows, one untimed load takes the memory figures and checks the
// unit count, and the timed loop then opens new stores on the same rows. The peak read here is
// process-wide and never falls, so a difference shows only growth beyond any earlier peak.
double PeakRssMb() {
    struct rusage usage;
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// The second field of statm is the resident size in pages: 25600 pages of 4096 bytes give 100 MB.
// Unlike the peak, it can fall again.
double CurrentRssMb() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// A fleet of `count` units, every tenth with its own preference row, written
// straight into the operator data source in one transaction.
void Fill(int count) {
    CDatabase database;
    database.Open(fw::db::kUserDataSourceName);
    CDbTransaction transaction(database);
    CStatement unit(database);
    CStatement prefs(database);
    for (int i = 0; i < count; ++i) {
        char mac[16];
        // Twelve characters and the terminator fit the buffer; i = 255 gives 02005E0000FF. The
        // mask keeps six hex digits.
        std::snprintf(mac, sizeof mac, "02005E%06X", static_cast<unsigned>(i) & 0xFFFFFFu);
        // The + 1 keeps unit 0's id positive, as -1 marks a unit without its own row.
        int32_t prefId = i % 10 == 0 ? i + 1 : -1;
        if (prefId > 0) {
            prefs.Prepare(
                "INSERT INTO \"SNMP_PREF_GENERAL\" (\"SNMP_PREF_ID\", \"REMOTE_PORT\", \"SNMP_VERSION\", \"TIMEOUT\", "
                "\"RETRIES\", \"COMMUNITY_NAME\", \"SECURITY_NAME\", \"AUTH_PASSWORD\", \"PRIV_PASSWORD\") "
                "VALUES (?, 161, 3, 1000, 2, 'public', 'operator', 'auth phrase', 'priv phrase')");
            prefs.BindLong(prefId);
            prefs.Execute();
        }
        // No columns are named, so the values follow the table's column order, and the binds below
        // must follow the placeholders.
        unit.Prepare(
            "INSERT INTO \"UNIT_COLLECTION\" VALUES (?, ?, 10, ?, 1, ?, 0, 'gateway', 'noc@example.net', 'Rack 4', "
            "'Fifth-generation VoIP gateway, 8 FXS ports', '12 days, 04:11:09', '.1.3.6.1.4.1.4935.5.1', '5.1.12', 'B2')");
        unit.BindText(mac);
        unit.BindText(std::string("Unit ") + mac);
        // For i = 70000 this gives 10.1.17.112.
        unit.BindText("10." + std::to_string(i / 65536) + "." + std::to_string(i / 256 % 256) + "." + std::to_string(i % 256));
        unit.BindLong(prefId);
        unit.Execute();
    }
    transaction.Commit();
}

void BM_UnitCollectionLoad(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    fw::test::CTestDataSources sources;
    Fill(count);

    const double peakBefore = PeakRssMb();
    const double rssBefore = CurrentRssMb();
    double held = 0;
    {
        CUnitCollectionStore store;
        store.Open(fw::db::kUserDataSourceName);
        // Taken before GetUnits, so the copied records are not counted as held; the peak below
        // does include them.
        held = CurrentRssMb() - rssBefore;
        std::vector<CUnitCollectionRecord> units;
        store.GetUnits(units);
        if (static_cast<int>(units.size()) != count) state.SkipWithError("not every unit loaded");
    }
    const double peakDelta = PeakRssMb() - peakBefore;

    for (auto _ : state) {
        auto store = std::make_unique<CUnitCollectionStore>();
        store->Open(fw::db::kUserDataSourceName);
        // Destroying the store stays out of the load time.
        state.PauseTiming();
        store.reset();
        state.ResumeTiming();
    }
    state.counters["held_MB"] = held;
    state.counters["peak_delta_MB"] = peakDelta;
    state.SetLabel(fw::test::EngineName(fw::test::EngineFromEnv()));
}

} // namespace

// A fixed iteration count stops the library from calling the function repeatedly to find one,
// which would refill the fleet each time.
BENCHMARK(BM_UnitCollectionLoad)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(5);

BENCHMARK_MAIN();
