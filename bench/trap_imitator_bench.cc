// A unit that comes up among spoofed senders that do what a unit does, sent
// to the server's trap side in this process (its real processor, registry
// and bounds, the SNMP library's requests on loopback), nothing answering at
// the spoofed addresses:
// - short: RATE traps a second (1,000) from addresses that each send 2 or 3
//   coldStarts naming a MAC address of their own, 3 s apart, for SECONDS;
// - pool: RATE traps a second (3,000) from a standing pool of addresses
//   each repeating its MAC-naming coldStart every 10 s for two minutes (new
//   addresses faster than the requests' bound asks them), already standing
//   when the run starts, for SECONDS.
// A new unit with a real agent sends its coldStart naming its MAC early in
// the flood, in its middle or near its end, then an enterprise trap every
// 10 or 30 s, for the target's time and past the flood's end. Reports for
// each case the seconds from its coldStart to its registration, its traps
// logged of those sent and the latest any was logged after it was sent,
// against the target (60 s for short, 150 s for pool), the requests to the
// spoofed addresses a trap, and the peak resident memory of the case's
// process. Each case runs in a process of its own, three at a time.
//   trap_imitator_bench [--smoke] [short|pool [SECONDS [RATE]]]
//   trap_imitator_bench --case short|pool early|middle|late EVERY SECONDS RATE SPAN  (one case: the
//   unit traps for SPAN seconds at least)
// Exits 1 when a run does not complete.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "bench/ProcessStatus.h"
#include "bench/TrapBenchSupport.h"
#include "server/config/traps/TrapDispatcher.h"
#include "tests/fixtures/process/ChildProcess.h"
#include "tests/traps/TrapBer.h"
#include "tests/traps/TrapSenders.h"
#include "tests/traps/TrapWorld.h"

namespace {

using fwbench::Clock;
using fwbench::Seconds;
using fwbench::Since;

double BootAt(const std::string& when, double seconds)
{
    if (when == "early")
        return seconds * 0.1;
    if (when == "middle")
        return seconds * 0.5;
    return seconds - 15;
}

struct CFloodTrap {
    double at;
    uint32_t sender;
};

// The flood's traps in the order they go out.
std::vector<CFloodTrap> Flood(bool pool, double seconds, double rate)
{
    std::vector<CFloodTrap> traps;
    if (pool) {
        // 12 traps each, 10 s apart; the pool stands from the start: its
        // senders began up to two minutes before.
        const double perSecond = rate / 12;
        uint32_t sender = 0;
        for (double start = -120; start < seconds; start += 1 / perSecond, ++sender)
            for (int k = 0; k < 12; ++k)
                if (start + 10 * k >= 0 && start + 10 * k < seconds)
                    traps.push_back({start + 10 * k, sender});
    } else {
        // 2 or 3 each, 3 s apart.
        const double perSecond = rate / 2.5;
        uint32_t sender = 0;
        for (double start = 0; start < seconds; start += 1 / perSecond, ++sender)
            for (int k = 0; k < 2 + static_cast<int>(sender % 2); ++k)
                if (start + 3 * k < seconds)
                    traps.push_back({start + 3 * k, sender});
    }
    std::sort(traps.begin(), traps.end(), [](const CFloodTrap& a, const CFloodTrap& b) { return a.at < b.at; });
    return traps;
}

// One case: prints its line; false when it did not complete.
bool RunCase(const std::string& kind, const std::string& when, double every, double seconds, double rate, double span)
{
    const bool pool = kind == "pool";
    const double target = pool ? 150 : 60;
    // The units' types asked as shipped: three tries of a second each.
    CTrapWorld world(1, false, true, [](CDatabase& reference) {
        reference.ExecuteSQL("UPDATE \"SNMP_PREF_GENERAL\" SET \"TIMEOUT\" = 1000, \"RETRIES\" = 2");
    }, CTrapQueueLimits());
    CTrapDispatcher& dispatcher = world.Listener().Dispatcher();
    const std::string mac = world.Mac(0);
    const std::string address = world.Unit(0).Address();
    const std::string unitBoot =
        fwtest::Message(1, 0xA7, fwtest::V2TrapBody(fwtest::kColdStartArcs, fwtest::MacBinding(mac)));
    const std::string unitTrap =
        fwtest::Message(1, 0xA7, fwtest::V2TrapBody({1, 3, 6, 1, 4, 1, 4935, 0, 701}, fwtest::MacBinding(mac)));
    const double boot = BootAt(when, seconds);
    // Its traps for the target's time (`span` in a smoke run), and past the
    // flood's end.
    const double lastAt = std::max(boot + span, seconds + every);
    std::vector<double> unitTimes;
    for (double at = boot; at <= lastAt + 1e-9; at += every)
        unitTimes.push_back(at);
    const std::vector<CFloodTrap> floodTraps = Flood(pool, seconds, rate);
    const auto start = Clock::now() + std::chrono::milliseconds(500);
    std::thread flood([&] {
        fwtest::CAnySourceSender sender;
        for (const CFloodTrap& trap : floodTraps) {
            std::this_thread::sleep_until(start + Seconds(trap.at));
            char named[16];
            std::snprintf(named, sizeof named, "02AA%08X", trap.sender);
            sender.Send(fwtest::CrowdAddress(100 + trap.sender / 62500, trap.sender % 62500), world.TrapPort(),
                        fwtest::Message(1, 0xA7,
                                        fwtest::V2TrapBody(fwtest::kColdStartArcs, fwtest::MacBinding(named))));
        }
    });
    std::thread unit([&] {
        fwtest::CAnySourceSender sender;
        for (size_t i = 0; i < unitTimes.size(); ++i) {
            std::this_thread::sleep_until(start + Seconds(unitTimes[i]));
            sender.Send(address, world.TrapPort(), i == 0 ? unitBoot : unitTrap);
        }
    });
    double registered = -1;
    uint64_t floodRequests = 0;
    uint64_t floodReceived = 0;
    bool floodTaken = false;
    // When the k-th line of the unit was first seen in the log.
    std::vector<double> loggedAt;
    const auto end = start + Seconds(lastAt);
    while (Clock::now() < end + std::chrono::seconds(30)) {
        const auto now = Clock::now();
        if (registered < 0 && now >= start + Seconds(boot)) {
            CUnitEntry entry;
            if (world.Registry().GetUnit(mac, entry).IsSuccess())
                registered = Since(start + Seconds(boot), now);
        }
        if (!floodTaken && now >= start + Seconds(seconds)) {
            floodTaken = true;
            floodRequests = dispatcher.GetProbeRequestsSent();
            floodReceived = dispatcher.GetReceivedCount();
        }
        size_t logged = 0;
        for (const std::string& line : world.LogLines())
            logged += line.rfind(mac + "  ", 0) == 0 ? 1 : 0;
        while (loggedAt.size() < logged)
            loggedAt.push_back(Since(start, now));
        if (now > end && logged == unitTimes.size())
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    flood.join();
    unit.join();
    const size_t logged = loggedAt.size();
    double latest = 0;
    for (size_t i = 0; i < logged && i < unitTimes.size(); ++i)
        latest = std::max(latest, loggedAt[i] - unitTimes[i]);
    const uint64_t requests = dispatcher.GetProbeRequestsSent();
    const uint64_t received = dispatcher.GetReceivedCount();
    const double floodShare = floodReceived != 0 ? static_cast<double>(floodRequests) / floodReceived : 0;
    const double share = received != 0 ? static_cast<double>(requests) / received : 0;
    const long peakKb = fwbench::StatusField(getpid(), "VmHWM");
    const bool met = registered >= 0 && registered <= target && logged == unitTimes.size() && latest <= target &&
                     floodShare < 0.1 && share < 0.1 && peakKb < 200 * 1024;
    char after[64] = "never";
    if (registered >= 0)
        std::snprintf(after, sizeof after, "%.1f s", registered);
    std::printf("%-5s boot %-6s (%5.1f s) every %2.0f s: registered after %s, traps logged %zu/%zu (latest %.1f s "
                "after sending; target %.0f s), requests a trap %.4f in the flood (%llu of %llu), %.4f in all, "
                "peak RSS %.0f MB; %s\n",
                kind.c_str(), when.c_str(), boot, every, after, logged, unitTimes.size(), latest, target, floodShare,
                static_cast<unsigned long long>(floodRequests), static_cast<unsigned long long>(floodReceived), share,
                peakKb / 1024.0, met ? "met" : "not met");
    std::fflush(stdout);
    return floodReceived != 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 8 && std::strcmp(argv[1], "--case") == 0)
        return RunCase(argv[2], argv[3], std::atof(argv[4]), std::atof(argv[5]), std::atof(argv[6]),
                       std::atof(argv[7]))
                   ? 0
                   : 1;
    int arg = 1;
    bool smoke = false;
    if (arg < argc && std::strcmp(argv[arg], "--smoke") == 0) {
        smoke = true;
        ++arg;
    }
    std::vector<std::string> kinds = {"short", "pool"};
    if (smoke)
        kinds = {"short"};
    if (arg < argc)
        kinds = {argv[arg++]};
    double seconds = 0;
    double rate = 0;
    if (arg < argc)
        seconds = std::atof(argv[arg++]);
    if (arg < argc)
        rate = std::atof(argv[arg++]);
    bool complete = true;
    for (const std::string& kind : kinds) {
        if (kind != "short" && kind != "pool") {
            std::fprintf(stderr, "usage: trap_imitator_bench [--smoke] [short|pool [SECONDS [RATE]]]\n");
            return 2;
        }
        const bool pool = kind == "pool";
        const double runFor = seconds > 0 ? seconds : smoke ? 10 : pool ? 240 : 120;
        const double span = smoke ? 10 : pool ? 150 : 60;
        const double runRate = rate > 0 ? rate : smoke ? 200 : pool ? 3000 : 1000;
        std::vector<std::pair<std::string, double>> cases;
        if (smoke) {
            cases = {{"middle", 5}};
        } else {
            for (const char* when : {"early", "middle", "late"})
                for (double every : {10.0, 30.0})
                    cases.emplace_back(when, every);
        }
        std::printf("%s: a new unit among %.0f spoofed traps a second for %.0f s, %s; target: registered and "
                    "every trap logged within %s s of sending, under 0.1 request a trap, under 200 MB\n",
                    kind.c_str(), runRate, runFor,
                    pool ? "a standing pool of addresses each repeating its MAC-naming coldStart every 10 s for "
                           "two minutes"
                         : "addresses each sending 2 or 3 MAC-naming coldStarts 3 s apart",
                    pool ? "150" : "60");
        std::fflush(stdout);
        // Three at a time: each case's flood and server share the machine.
        for (size_t first = 0; first < cases.size(); first += 3) {
            std::vector<FILE*> runs;
            for (size_t i = first; i < std::min(cases.size(), first + 3); ++i) {
                const std::string command = std::string("/proc/") + std::to_string(getpid()) + "/exe --case " +
                                            kind + " " + cases[i].first + " " + std::to_string(cases[i].second) +
                                            " " + std::to_string(runFor) + " " + std::to_string(runRate) + " " +
                                            std::to_string(span) + " 2>/dev/null";
                runs.push_back(popen(command.c_str(), "r"));
            }
            for (FILE* run : runs) {
                if (run == nullptr) {
                    complete = false;
                    continue;
                }
                char line[1024];
                while (std::fgets(line, sizeof line, run) != nullptr)
                    std::fputs(line, stdout);
                std::fflush(stdout);
                complete = pclose(run) == 0 && complete;
            }
        }
    }
    return complete ? 0 : 1;
}
