// One polling pass over a simulated fleet of 1,000 units, 5% of which never
// answer, with the five workers of the polling manager, against its floor:
// (dead units x time-out x (retries + 1) + live units x one MAC read
// measured alone) / 5. The fleet is one fleet_sim process serving every
// unit on its own loopback address; stores, registry and request manager
// are the server's own, in this process, whose CPU time is counted.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <csignal>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "server/db/AppDataStore.h"
#include "server/db/DataSourceSetup.h"
#include "server/db/Odbc.h"
#include "server/db/SnmpPrefStore.h"
#include "server/db/UnitCollectionStore.h"
#include "server/db/UnitIdentityStore.h"
#include "server/snmp/SnmpRequestManager.h"
#include "server/units/PollingManager.h"
#include "server/units/registry/UnitRegistry.h"
#include "tests/fixtures/db/TestDataSources.h"
#include "tests/fixtures/demo/DemoRows.h"
#include "tests/fixtures/process/ChildProcess.h"

namespace {

// 50 dead units of 1,000 are the 5%. Time-out and retries go into the preferences table as well as
// into the floor, so both follow a change here. kWorkers goes into the floor only and has to match
// the polling manager's own number of workers.
constexpr int kUnits = 1000;
constexpr int kDead = 50;
constexpr int kTimeoutMs = 200;
constexpr int kRetries = 0;
constexpr int kWorkers = 5;

// Puts 250 units on each third octet, with last octets 2 to 251: unit 0 is 127.net.0.2, unit 250
// is 127.net.1.2 and unit 999 is 127.net.3.251. The simulator has to count the same way.
std::string Address(int net, int i)
{
    return "127." + std::to_string(net) + "." + std::to_string(i / 250) + "." + std::to_string(i % 250 + 2);
}

// The last three bytes are the last three octets of Address in hex: net 100 and unit 251 give
// 02005E640103. The masks keep each field at two digits, so the text is 12 characters and fits the
// buffer with its terminator.
std::string Mac(int net, int i)
{
    char text[13];
    std::snprintf(text, sizeof text, "02005E%02X%02X%02X", net & 0xFF, (i / 250) & 0xFF, (i % 250 + 2) & 0xFF);
    return text;
}

// User and system time of all threads of this process. The simulator is a process of its own and
// is not counted.
double CpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The data sources are declared first, so they exist before the stores open them and go away after
// the stores.
struct CFleet {
    fw::test::CTestDataSources sources{fw::db::EDbEngine::kSqlite};
    fwtest::ChildProcess sim;
    int net = 0;
    int port = 0;
    CSnmpPrefStore prefStore;
    CUnitIdentityStore identityStore;
    CAppDataStore appData;
    CUnitCollectionStore units;
    std::unique_ptr<CUnitRegistry> registry;
    std::unique_ptr<SnmpRequestManager> manager;

    CFleet()
    {
        std::mt19937 random{std::random_device{}()};
        std::string line;
        // Tries up to five random nets; a port still at 0 means that no simulator has reported
        // ready.
        for (int attempt = 0; attempt < 5 && port == 0; ++attempt) {
            const int candidate = std::uniform_int_distribution<int>(100, 199)(random);
            sim.Start({FLEET_SIM_BIN, "--count", std::to_string(kUnits), "--dead", std::to_string(kDead), "--net",
                       std::to_string(candidate)});
            if (sim.ReadLine(line, 10000) && line.rfind("READY ", 0) == 0) {
                // Net and port are taken from the simulator's own line: "READY 123 4567" gives net
                // 123 and port 4567.
                std::istringstream(line.substr(6)) >> net >> port;
            }
        }
        if (port == 0) throw std::runtime_error("fleet_sim did not start: " + line);

        fwtest::LoadDemoRows(fw::db::kAppDataSourceName, fwtest::DemoRowsPath("sqlite"));
        CDatabase reference;
        reference.Open(fw::db::kAppDataSourceName);
        // Has no WHERE clause, so it changes every row there is. It therefore has to follow the
        // demo rows and precede the opening of the preference store.
        reference.ExecuteSQL("UPDATE \"SNMP_PREF_GENERAL\" SET \"REMOTE_PORT\" = " + std::to_string(port) +
                             ", \"TIMEOUT\" = " + std::to_string(kTimeoutMs) + ", \"RETRIES\" = " +
                             std::to_string(kRetries));
        prefStore.Open(fw::db::kAppDataSourceName, fw::db::kUserDataSourceName);
        identityStore.Open(fw::db::kAppDataSourceName, fw::db::kUserDataSourceName);
        identityStore.RemoveUnsupportedUnitTypes();
        appData.Open(fw::db::kAppDataSourceName);
        units.Open(fw::db::kUserDataSourceName);
        // Address and MAC come from the same index, so each row describes one simulated unit. The
        // dead ones are entered as online too, so the rows do not tell them apart.
        for (int i = 0; i < kUnits; ++i) {
            CUnitCollectionRecord row;
            row.m_UNIT_MAC_ADDRESS = Mac(net, i);
            row.m_UNIT_ID = 1;
            row.m_IP_ADDRESS = Address(net, i);
            row.m_IS_ONLINE = 1;
            units.AddUnit(row);
        }
        registry = std::make_unique<CUnitRegistry>();
        manager = std::make_unique<SnmpRequestManager>(*registry);
        // Loaded only now, when the rows of the whole fleet are in the store.
        registry->Load();
    }

    ~CFleet()
    {
        // The manager was given a reference to the registry, so it goes first; the simulator is
        // stopped when neither is left to send it requests.
        manager.reset();
        registry.reset();
        kill(sim.Pid(), SIGTERM);
        sim.Wait(5000);
    }

    // Median of single MAC reads of one live unit, in milliseconds.
    double MacReadAloneMs()
    {
        CSnmpPreferences prefs;
        registry->GetUnitTypeSnmpPref(1, prefs);
        std::vector<double> times;
        for (int i = 0; i < 101; ++i) {
            VxCore::CString mac;
            const auto start = std::chrono::steady_clock::now();
            // Index 1 has to be a unit that answers. A failure ends the benchmark, as there is no
            // floor without this time.
            if (manager->GetMacAddress(Address(net, 1), prefs, mac).IsFailure())
                throw std::runtime_error("the live unit does not answer");
            times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        }
        // Of 101 values, index 50 has fifty on either side, so a partial sort is enough for the
        // median.
        std::nth_element(times.begin(), times.begin() + 50, times.end());
        return times[50];
    }
};

// Built at the first call, which BM_PollingRound makes before its loop, so the set-up is not part
// of the measured time.
CFleet& Fleet()
{
    static CFleet fleet;
    return fleet;
}

void BM_PollingRound(benchmark::State& state)
{
    CFleet& fleet = Fleet();
    CPollingManager polling(fleet.registry.get(), fleet.manager.get());
    polling.SetInterval(0);  // every unit is due at every pass
    for (auto _ : state) {
        // Done before the clock and the CPU time are read, so these 101 reads count in neither.
        const double macAlone = fleet.MacReadAloneMs();
        const double cpuBefore = CpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        polling.PollOnce();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double cpu = CpuSeconds() - cpuBefore;
        state.SetIterationTime(seconds);
        // With 1 ms for a MAC read: (50 x 200 x 1 + 950 x 1) / 5 = 2,190 ms.
        const double floorMs =
            (kDead * kTimeoutMs * (kRetries + 1) + (kUnits - kDead) * macAlone) / static_cast<double>(kWorkers);
        state.counters["round_ms"] = seconds * 1000;
        state.counters["floor_ms"] = floorMs;
        state.counters["ratio"] = seconds * 1000 / floorMs;
        state.counters["mac_read_alone_ms"] = macAlone;
        state.counters["cpu_s"] = cpu;
        // 2 s of CPU in a 4 s pass give 50; several busy threads can take it above 100.
        state.counters["cpu_pct_of_one_core"] = 100.0 * cpu / seconds;
    }
}
// Manual time makes the library use the value from SetIterationTime. The counters are overwritten
// at each iteration, so with a single one they describe exactly the pass that was timed.
BENCHMARK(BM_PollingRound)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
