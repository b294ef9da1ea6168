// A unit that comes up during a flood of spoofed senders: fresh addresses
// (nothing answers there, one coldStart each) at RATE a second for SECONDS,
// sent to the server's trap side in this process (its real processor,
// registry and bounds, the SNMP library's requests on loopback). A new unit
// with a real agent sends its coldStart naming its MAC early in the flood,
// in its middle or 0.5 s before its end, then a trap every 10, 30 or 60 s
// until a trap after the later of the flood's end plus 5 s and its second
// trap. Reports for each case the seconds from its coldStart to its
// registration, against the target (its second trap or 5 s after the flood
// ends, whichever comes first), the unit's traps logged of those it sent,
// and the requests to the spoofed addresses a trap, over the flood and in
// all. Each case runs in a process of its own, all at once. With --macs each
// spoofed coldStart names a MAC address of its own, as a unit's does: the
// flood then looks like units booting, and only a trap that repeats tells
// the unit apart.
//   trap_boot_bench [--smoke] [--macs] [SECONDS [RATE]]
//   trap_boot_bench --case early|middle|late EVERY SECONDS RATE [macs]  (one case)
// Exits 1 when a run does not complete.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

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
    return seconds - 0.5;
}

// One case: prints its line; false when it did not complete.
bool RunCase(const std::string& when, double every, double seconds, double rate, bool macs)
{
    // The units' types asked as shipped: three tries of a second each.
    CTrapWorld world(1, false, true, [](CDatabase& reference) {
        reference.ExecuteSQL("UPDATE \"SNMP_PREF_GENERAL\" SET \"TIMEOUT\" = 1000, \"RETRIES\" = 2");
    }, CTrapQueueLimits());
    CTrapDispatcher& dispatcher = world.Listener().Dispatcher();
    const std::string mac = world.Mac(0);
    const std::string address = world.Unit(0).Address();
    const std::string coldStart = fwtest::Message(1, 0xA7, fwtest::V2TrapBody(fwtest::kColdStartArcs));
    const std::string unitBoot =
        fwtest::Message(1, 0xA7, fwtest::V2TrapBody(fwtest::kColdStartArcs, fwtest::MacBinding(mac)));
    const std::string unitTrap =
        fwtest::Message(1, 0xA7, fwtest::V2TrapBody({1, 3, 6, 1, 4, 1, 4935, 0, 701}, fwtest::MacBinding(mac)));
    const double boot = BootAt(when, seconds);
    // The target: its second trap, or 5 s after the flood ends.
    const double target = std::min(every, seconds + 5 - boot);
    const double lastAt = std::max(seconds + 5, boot + every) + every;
    std::vector<double> unitTimes;
    for (double at = boot; at <= lastAt + 1e-9; at += every)
        unitTimes.push_back(at);
    const uint64_t floodTraps = static_cast<uint64_t>(rate * seconds);
    const auto start = Clock::now() + std::chrono::milliseconds(200);
    std::thread flood([&] {
        fwtest::CAnySourceSender sender;
        for (uint64_t i = 0; i < floodTraps; ++i) {
            std::this_thread::sleep_until(start + Seconds(static_cast<double>(i) / rate));
            const uint32_t n = static_cast<uint32_t>(i);
            if (macs) {
                char named[16];
                std::snprintf(named, sizeof named, "02AA%08X", n);
                sender.Send(fwtest::CrowdAddress(100 + n / 62500, n % 62500), world.TrapPort(),
                            fwtest::Message(1, 0xA7, fwtest::V2TrapBody(fwtest::kColdStartArcs,
                                                                        fwtest::MacBinding(named))));
            } else {
                sender.Send(fwtest::CrowdAddress(100 + n / 62500, n % 62500), world.TrapPort(), coldStart);
            }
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
    const auto end = start + Seconds(lastAt);
    while (Clock::now() < end + std::chrono::seconds(10)) {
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
        if (now > end) {
            for (const std::string& line : world.LogLines())
                logged += line.rfind(mac + "  ", 0) == 0 ? 1 : 0;
            if (logged == unitTimes.size())
                break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    flood.join();
    unit.join();
    size_t logged = 0;
    for (const std::string& line : world.LogLines())
        logged += line.rfind(mac + "  ", 0) == 0 ? 1 : 0;
    const uint64_t requests = dispatcher.GetProbeRequestsSent();
    const uint64_t received = dispatcher.GetReceivedCount();
    const double floodShare = floodReceived != 0 ? static_cast<double>(floodRequests) / floodReceived : 0;
    const double share = received != 0 ? static_cast<double>(requests) / received : 0;
    // Its identification once it is asked takes its own requests' time.
    const bool inTime = registered >= 0 && registered <= target + 1.0;
    const bool met = inTime && logged == unitTimes.size() && floodShare < 0.1;
    char after[64] = "never";
    if (registered >= 0)
        std::snprintf(after, sizeof after, "%.2f s after its coldStart", registered);
    char text[512];
    std::snprintf(text, sizeof text,
                  "boot %-6s (%5.1f s) every %2.0f s: registered %s (target %5.1f s: %s), traps logged %zu/%zu, "
                  "requests a trap %.4f in the flood (%llu of %llu), %.4f in all; %s\n",
                  when.c_str(), boot, every, after, target, target == every ? "its second trap" : "5 s after the flood", logged, unitTimes.size(),
                  floodShare, static_cast<unsigned long long>(floodRequests),
                  static_cast<unsigned long long>(floodReceived), share, met ? "met" : "not met");
    std::fputs(text, stdout);
    std::fflush(stdout);
    return floodReceived != 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if ((argc == 6 || argc == 7) && std::strcmp(argv[1], "--case") == 0)
        return RunCase(argv[2], std::atof(argv[3]), std::atof(argv[4]), std::atof(argv[5]), argc == 7) ? 0 : 1;
    int arg = 1;
    bool smoke = false;
    bool macs = false;
    for (; arg < argc && argv[arg][0] == '-' && argv[arg][1] == '-'; ++arg) {
        if (std::strcmp(argv[arg], "--smoke") == 0)
            smoke = true;
        else if (std::strcmp(argv[arg], "--macs") == 0)
            macs = true;
        else
            break;
    }
    double seconds = smoke ? 4 : 60;
    double rate = smoke ? 300 : 1000;
    if (arg < argc)
        seconds = std::atof(argv[arg++]);
    if (arg < argc)
        rate = std::atof(argv[arg++]);
    if (seconds < 1 || rate <= 0) {
        std::fprintf(stderr, "usage: trap_boot_bench [--smoke] [--macs] [SECONDS [RATE]]\n");
        return 2;
    }
    std::vector<std::pair<std::string, double>> cases;
    if (smoke) {
        cases = {{"middle", 2}};
    } else {
        for (const char* when : {"early", "middle", "late"})
            for (double every : {10.0, 30.0, 60.0})
                cases.emplace_back(when, every);
    }
    std::printf("a new unit among %.0f fresh spoofed addresses a second for %.0f s (one coldStart each, %s); "
                "target: registered by its second trap or 5 s after the flood ends, whichever is first (1 s allowed "
                "for its identification), every trap logged, under 0.1 request a trap in the flood\n",
                rate, seconds, macs ? "each naming a MAC address of its own" : "naming no MAC address");
    std::fflush(stdout);
    std::vector<FILE*> runs;
    for (const auto& [when, every] : cases) {
        const std::string command = std::string("/proc/") + std::to_string(getpid()) + "/exe --case " + when + " " +
                                    std::to_string(every) + " " + std::to_string(seconds) + " " +
                                    std::to_string(rate) + (macs ? " macs" : "") + " 2>/dev/null";
        runs.push_back(popen(command.c_str(), "r"));
    }
    bool complete = true;
    for (FILE* run : runs) {
        if (run == nullptr) {
            complete = false;
            continue;
        }
        char line[1024];
        while (std::fgets(line, sizeof line, run) != nullptr)
            std::fputs(line, stdout);
        complete = pclose(run) == 0 && complete;
    }
    return complete ? 0 : 1;
}
