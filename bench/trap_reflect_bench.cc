// Spoofed senders as a reflector would use them: SPOOFED addresses where
// nothing answers send coldStarts at RATE a second for SECONDS, round after
// round, to the server's trap side in this process (its real processor and
// registry, the SNMP library's requests on loopback). Reports the traps the
// server took in and the requests it sent to those addresses (each try of
// each request), by the flood's end and once the asking stopped: with the
// server's bounds, in the same run with requests not earned by the traps,
// and with no bounds at all (no back-off, no bound a second, nothing
// earned), what it was before. With no counts it runs a fast flood (10,000
// addresses at 3,000/s for 15 s) and a slow one (a new address at each of
// 50 traps a second for 20 s).
//   trap_reflect_bench [--smoke] [SPOOFED [RATE [SECONDS]]]
// Exits 1 when a run does not complete.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "server/config/traps/TrapDispatcher.h"
#include "tests/fixtures/process/ChildProcess.h"
#include "tests/traps/TrapBer.h"
#include "tests/traps/TrapSenders.h"
#include "tests/traps/TrapWorld.h"

namespace {

struct SRun {
    uint64_t received = 0;
    uint64_t requests = 0;
    uint64_t inFlood = 0;  // sent by the time the last trap was taken in
    size_t waiting = 0;
    bool complete = false;
};

struct SFlood {
    uint32_t spoofed;
    double rate;
    double seconds;
};

SRun Flood(const CTrapQueueLimits& limits, uint32_t spoofed, double rate, double seconds, uint32_t subnet)
{
    // The units' types asked as shipped: three tries of a second each.
    CTrapWorld world(1, false, false, [](CDatabase& reference) {
        reference.ExecuteSQL("UPDATE \"SNMP_PREF_GENERAL\" SET \"TIMEOUT\" = 1000, \"RETRIES\" = 2");
    }, limits);
    CTrapDispatcher& dispatcher = world.Listener().Dispatcher();
    const std::string coldStart = fwtest::Message(1, 0xA7, fwtest::V2TrapBody(fwtest::kColdStartArcs, ""));
    fwtest::CAnySourceSender sender;
    const uint64_t total = static_cast<uint64_t>(rate * seconds);
    const auto start = std::chrono::steady_clock::now();
    for (uint64_t i = 0; i < total; ++i) {
        const auto due = start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                     std::chrono::duration<double>(static_cast<double>(i) / rate));
        std::this_thread::sleep_until(due);
        const uint32_t n = static_cast<uint32_t>(i % spoofed);
        sender.Send(fwtest::CrowdAddress(subnet + n / 62500, n % 62500), world.TrapPort(), coldStart);
    }
    SRun run;
    fwtest::Eventually([&] { return dispatcher.GetReceivedCount() == total; }, std::chrono::seconds(10));
    run.inFlood = dispatcher.GetProbeRequestsSent();
    // Until every trap was handled, dropped or kept, or what is left waits
    // for requests not earned yet, and the last asking ended (bounded).
    run.complete = fwtest::Eventually(
        [&] {
            return dispatcher.GetReceivedCount() == total && dispatcher.GetProbesInFlight() == 0 &&
                   (dispatcher.GetPendingCount() == 0 || dispatcher.GetProbesWaiting() > 0);
        },
        std::chrono::seconds(120));
    run.received = dispatcher.GetReceivedCount();
    run.requests = dispatcher.GetProbeRequestsSent();
    run.waiting = dispatcher.GetProbesWaiting();
    return run;
}

}  // namespace

int main(int argc, char** argv)
{
    int arg = 1;
    bool smoke = false;
    if (arg < argc && std::strcmp(argv[arg], "--smoke") == 0) {
        smoke = true;
        ++arg;
    }
    std::vector<SFlood> floods;
    if (smoke) {
        floods.push_back({200, 400, 2});
    } else if (arg >= argc) {
        floods.push_back({10000, 3000, 15});
        floods.push_back({1000, 50, 20});
    }
    if (arg < argc) {
        SFlood flood{static_cast<uint32_t>(std::atoi(argv[arg++])), 3000, 15};
        flood.rate = arg < argc ? std::atof(argv[arg++]) : flood.rate;
        flood.seconds = arg < argc ? std::atof(argv[arg++]) : flood.seconds;
        floods.assign(1, flood);
    }
    for (const SFlood& flood : floods) {
        if (flood.spoofed == 0 || flood.rate <= 0 || flood.seconds <= 0) {
            std::fprintf(stderr, "usage: trap_reflect_bench [--smoke] [SPOOFED [RATE [SECONDS]]]\n");
            return 2;
        }
    }
    CTrapQueueLimits bounded = CTrapQueueLimits();
    CTrapQueueLimits unearned = CTrapQueueLimits();
    unearned.requestsPerTrap = 1e9;
    unearned.requestsIdlePerSecond = 1e9;
    CTrapQueueLimits unbounded = unearned;
    unbounded.backoffFirst = std::chrono::milliseconds(0);
    unbounded.requestsPerSecond = 1e9;
    unbounded.requestBurst = 1e9;
    const auto line = [](const char* what, const SRun& run) {
        const double traps = run.received != 0 ? static_cast<double>(run.received) : 1.0;
        std::printf("%-32s traps %7llu  requests in the flood %7llu (%.4f a trap), in all %7llu (%.4f a trap), "
                    "left waiting %zu%s\n",
                    what, static_cast<unsigned long long>(run.received), static_cast<unsigned long long>(run.inFlood),
                    static_cast<double>(run.inFlood) / traps, static_cast<unsigned long long>(run.requests),
                    static_cast<double>(run.requests) / traps, run.waiting, run.complete ? "" : "  (incomplete)");
    };
    bool complete = true;
    uint32_t subnet = 100;
    for (const SFlood& flood : floods) {
        std::printf("%u spoofed senders, coldStarts at %.0f/s for %.0f s\n", flood.spoofed, flood.rate, flood.seconds);
        const SRun ours = Flood(bounded, flood.spoofed, flood.rate, flood.seconds, subnet);
        const SRun notEarned = Flood(unearned, flood.spoofed, flood.rate, flood.seconds, subnet + 10);
        const SRun before = Flood(unbounded, flood.spoofed, flood.rate, flood.seconds, subnet + 20);
        subnet += 30;
        line("ours (back-off, bound, earned)", ours);
        line("not earned by traps (same run)", notEarned);
        line("without any bound (same run)", before);
        if (notEarned.requests != 0)
            std::printf("ratio of requests, ours / not earned: %.4f\n",
                        static_cast<double>(ours.requests) / static_cast<double>(notEarned.requests));
        if (before.requests != 0)
            std::printf("ratio of requests, ours / without: %.4f\n",
                        static_cast<double>(ours.requests) / static_cast<double>(before.requests));
        complete = complete && ours.complete && notEarned.complete && before.complete;
    }
    return complete ? 0 : 1;
}
