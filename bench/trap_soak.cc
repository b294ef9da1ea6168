// Soak: the real server program under a steady load for a while, its
// resident memory, threads and descriptors sampled: registered simulated
// units polled every 5 s and sending traps round the fleet, an unregistered
// sender that never answers, and clients logging in over and over. The
// server runs on two cores (FW_SOAK_SERVER_CORES), as on a small machine.
// Prints each sample and what it added, the load's counts, and the growth
// per hour after the first 15 minutes (FW_SOAK_SETTLE_MINUTES; at most half
// the run): from the samples' least-squares slope and from the two ends.
//   trap_soak [--smoke] [MINUTES [UNITS [TRAP_RATE [LOGIN_LOOPS]]]]
// Samples every 60 s (FW_SOAK_SAMPLE_SECONDS; 5 in smoke mode). With
// FW_SOAK_PID_FILE set, the server's pid is written there once it runs (a
// heap profiler can attach to it).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/TrapBenchSupport.h"
#include "client/session/Fleetwarden.h"
#include "platform/paths/Paths.h"
#include "tests/e2e/E2eWorld.h"
#include "tests/fixtures/snmp/DemoUnit.h"
#include "tests/traps/TrapBer.h"
#include "tests/traps/TrapSenders.h"

using namespace fwbench;

// Builds the world and registers the fleet, starts the server, then runs the load on its own
// threads while this thread samples the server process on a fixed schedule. The load threads share
// the world, the units and the atomic counters, so they are joined before the server is stopped
// and the counts are printed. A failed set-up returns 1 at once. After a full run the result is 0
// only if the server exited with 0 and at least one trap was sent; the measured growth does not
// change it.
int main(int argc, char** argv)
{
    // Index of the first positional argument. "--smoke 3 12" moves it to 2, so the run takes 3
    // minutes and 12 units but keeps the smoke sampling step of 5 s.
    int first = 1;
    const bool smoke = argc > 1 && std::string(argv[1]) == "--smoke";
    if (smoke)
        ++first;
    const double minutes = argc > first ? std::atof(argv[first]) : (smoke ? 0.5 : 15);
    const size_t unitCount = argc > first + 1 ? static_cast<size_t>(std::atol(argv[first + 1])) : (smoke ? 8 : 30);
    const double trapRate = argc > first + 2 ? std::atof(argv[first + 2]) : 30;
    const int loginLoops = argc > first + 3 ? std::atoi(argv[first + 3]) : 4;
    // An unset or empty variable gives the fallback; text that is no number gives 0, as atof does.
    const auto envNumber = [](const char* name, double fallback) {
        const char* text = std::getenv(name);
        return text != nullptr && *text != '\0' ? std::atof(text) : fallback;
    };
    // Whole seconds and at least 1: 0.2 rounds to 0 and is raised to 1, since with a step of 0 the
    // sampling loop would never advance.
    const auto sampleEvery =
        std::chrono::seconds(std::max<long>(1, std::lround(envNumber("FW_SOAK_SAMPLE_SECONDS", smoke ? 5 : 60))));
    // The cap leaves samples to measure in a short run: smoke mode's 0.5 minutes settle for 0.25,
    // so the samples at 15, 20, 25 and 30 s count.
    const double settleMinutes = std::min(envNumber("FW_SOAK_SETTLE_MINUTES", 15), minutes / 2);

    CCoreSplit cores;
    cores.LimitReceiver(static_cast<int>(envNumber("FW_SOAK_SERVER_CORES", 2)));
    CE2eWorld world;
    CE2eWorld::Options options;
    options.demoUnits = false;
    world.Build(options);
    world.SetSetting("PollingEnable", 1);
    world.SetSetting("PollingIntervalMs", 5000);
    cores.Units();
    std::vector<std::unique_ptr<fwtest::SimulatedUnit>> units;
    if (std::string error; !StartRegisteredUnits(world, unitCount, "soak", units, error)) {
        std::fprintf(stderr, "trap_soak: %s\n", error.c_str());
        return 1;
    }
    std::filesystem::create_directories(fw::paths::TrapLogDir());
    CServerErrors errors;
    if (!errors.StartServer(world, cores))
        return 1;
    const pid_t server = world.ServerPid();
    // The temporary stream is closed at the end of this statement, so the pid is in the file
    // before the load starts.
    if (const char* pidFile = std::getenv("FW_SOAK_PID_FILE"))
        std::ofstream(pidFile) << server << "\n";

    std::atomic<bool> stop{false};
    std::atomic<uint64_t> traps{0}, strangerTraps{0}, logins{0}, refused{0};
    std::vector<std::thread> load;
    // Two trap senders plus the login loops. A negative loop count is taken as 0 here, as it would
    // turn into a huge size when cast, and the loop below then starts none.
    load.reserve(2 + static_cast<size_t>(std::max(loginLoops, 0)));
    load.emplace_back([&] {
        cores.Sender();
        fwtest::CAnySourceSender sender;
        const auto start = Clock::now();
        for (uint64_t i = 0; !stop; ++i) {
            // Due times count from the start and not from the last send, so delays do not add up:
            // at 30/s trap 90 is due at 3 s whatever the earlier ones took, and a late sender
            // catches up without sleeping.
            std::this_thread::sleep_until(start + std::chrono::duration_cast<Clock::duration>(
                                                      std::chrono::duration<double>(i / trapRate)));
            const size_t unit = i % units.size();
            const std::string trap = fwtest::Message(
                1, 0xA7, fwtest::V2TrapBody({1, 3, 6, 1, 6, 3, 1, 1, 5, 2}, fwtest::MacBinding(Mac(unit))));
            // The source address and the MAC in the binding belong to the same unit.
            sender.Send(units[unit]->Address(), world.TrapPort(), trap);
            ++traps;
        }
    });
    load.emplace_back([&] {
        cores.Sender();
        fwtest::CAnySourceSender sender;
        const std::string trap = fwtest::Message(1, 0xA7, fwtest::V2TrapBody(fwtest::kColdStartArcs));
        while (!stop) {
            sender.Send("127.98.0.2", world.TrapPort(), trap);
            ++strangerTraps;
            // The pause keeps this sender to at most ten traps a second, and bounds how long it
            // takes to notice the stop.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    for (int i = 0; i < loginLoops; ++i) {
        load.emplace_back([&] {
            cores.Sender();
            while (!stop) {
                // Built and destroyed in each pass, so the load covers the set-up and the end of a
                // session as well. There is no pause: a loop goes round as fast as its attempts
                // finish.
                CFleetwarden session;
                // A failed connect skips the login and counts as refused too.
                const bool in =
                    session.Connect("127.0.0.1", world.WardenPort()) &&
                    session.Login(world.User().c_str(), world.Password().c_str(), world.Poa());
                ++(in ? logins : refused);
            }
        });
    }

    std::printf("soak: %zu units polled every 5 s, traps at %.0f/s round the fleet, one unregistered sender "
                "that never answers at 10/s, %d login loops, %.1f minutes; %s\n",
                unitCount, trapRate, loginLoops, minutes, cores.Describe().c_str());
    struct Sample {
        double seconds;
        long rssKb;
    };
    std::vector<Sample> samples;
    const auto sample = [&](double seconds) {
        const long rss = ResidentKb(server);
        const long previous = samples.empty() ? rss : samples.back().rssKb;
        samples.push_back({seconds, rss});
        std::printf("%5.0f s: %.1f MB (%+ld KB), %ld threads, %ld descriptors\n", seconds, rss / 1024.0,
                    rss - previous, StatusField(server, "Threads"), OpenDescriptors(server));
        // Without the flush, samples written to a file or pipe could stay in the buffer for much
        // of a long run.
        std::fflush(stdout);
    };
    const auto start = Clock::now();
    const auto end = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(minutes * 60));
    sample(0);
    // The times are those of the schedule: 15 minutes at 60 s give 16 samples, from 0 to 900 s. If
    // the step does not divide the run, the load ends with the last sample that fits: 2.5 minutes
    // at 60 s stop at 120 s.
    for (auto next = start + sampleEvery; next <= end; next += sampleEvery) {
        std::this_thread::sleep_until(next);
        sample(std::chrono::duration<double>(next - start).count());
    }
    stop = true;
    for (std::thread& t : load)
        t.join();
    std::string reasons;
    uint64_t counted = 0;
    const int exit = StopServer(world, errors, counted, reasons);
    CLogLines log(fw::paths::TrapLogDir(), "Traplog", ".txt");
    std::printf("traps sent %llu (logged %llu), stranger's %llu, counted %llu:\n%s",
                static_cast<unsigned long long>(traps.load()), static_cast<unsigned long long>(log.Count()),
                static_cast<unsigned long long>(strangerTraps.load()), static_cast<unsigned long long>(counted),
                reasons.c_str());
    std::printf("logins %llu, refused %llu; server exit %d\n", static_cast<unsigned long long>(logins.load()),
                static_cast<unsigned long long>(refused.load()), exit);
    // Growth once the load has settled, in MB per hour: the least-squares
    // slope of the samples from then on, and the two ends.
    const auto settled = std::find_if(samples.begin(), samples.end(),
                                      [&](const Sample& s) { return s.seconds >= settleMinutes * 60; });
    // One sample has no slope: the divisors of both growth figures would be 0. If no sample is
    // late enough, the distance is 0 and nothing is printed.
    if (std::distance(settled, samples.end()) >= 2) {
        double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
        for (auto it = settled; it != samples.end(); ++it) {
            // Hours and MB, so that the slope comes out in MB per hour.
            const double x = it->seconds / 3600, y = it->rssKb / 1024.0;
            n += 1;
            sx += x;
            sy += y;
            sxx += x * x;
            sxy += x * y;
        }
        // With 100 MB at 0.25 h and 101 MB at 0.5 h: (2 * 75.5 - 0.75 * 201) / (2 * 0.3125 - 0.75
        // * 0.75) = 0.25 / 0.0625 = 4 MB/h.
        const double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
        const Sample& first = *settled;
        const Sample& last = samples.back();
        std::printf("rss: %.1f MB at the start of the load, %.1f MB at %.1f min, %.1f MB at the end (%.1f min)\n",
                    samples.front().rssKb / 1024.0, first.rssKb / 1024.0, first.seconds / 60, last.rssKb / 1024.0,
                    last.seconds / 60);
        // The figure from the ends rests on two samples, so a passing peak in either one shifts
        // it; the slope weighs all the settled samples.
        std::printf("growth after %.1f min: %.2f MB/h (slope), %.2f MB/h (ends)\n", first.seconds / 60, slope,
                    (last.rssKb - first.rssKb) / 1024.0 / ((last.seconds - first.seconds) / 3600));
    }
    return exit == 0 && traps > 0 ? 0 : 1;
}
