// Spoofed senders as a reflector would use them: SPOOFED addresses where
// nothing answers send coldStarts at RATE a second for SECONDS, round after
// round, to the server's trap side in this process (its real processor and
// registry, the SNMP library's requests on loopback). Reports the traps the
// server took in and the requests it sent to those addresses (each try of
// each request), with the server's bounds and, in the same run, without
// them (no back-off, no bound a second): what it was before.
//   trap_reflect_bench [--smoke] [SPOOFED [RATE [SECONDS]]]
// Exits 1 when a run does not complete.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "server/config/traps/TrapDispatcher.h"
#include "tests/fixtures/process/ChildProcess.h"
#include "tests/traps/TrapBer.h"
#include "tests/traps/TrapSenders.h"
#include "tests/traps/TrapWorld.h"

namespace {

struct SRun {
    uint64_t received = 0;
    uint64_t requests = 0;
    bool complete = false;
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
    // Until every trap was handled, dropped or kept, and the last asking
    // ended (bounded).
    run.complete = fwtest::Eventually(
        [&] {
            return dispatcher.GetReceivedCount() == total && dispatcher.GetPendingCount() == 0 &&
                   dispatcher.GetProbesInFlight() == 0;
        },
        std::chrono::seconds(120));
    run.received = dispatcher.GetReceivedCount();
    run.requests = dispatcher.GetProbeRequestsSent();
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
    const uint32_t spoofed = arg < argc ? static_cast<uint32_t>(std::atoi(argv[arg++])) : (smoke ? 200 : 10000);
    const double rate = arg < argc ? std::atof(argv[arg++]) : (smoke ? 400 : 3000);
    const double seconds = arg < argc ? std::atof(argv[arg++]) : (smoke ? 2 : 15);
    if (spoofed == 0 || rate <= 0 || seconds <= 0) {
        std::fprintf(stderr, "usage: trap_reflect_bench [--smoke] [SPOOFED [RATE [SECONDS]]]\n");
        return 2;
    }
    CTrapQueueLimits bounded = CTrapQueueLimits();
    CTrapQueueLimits unbounded = CTrapQueueLimits();
    unbounded.backoffFirst = std::chrono::milliseconds(0);
    unbounded.requestsPerSecond = 1e9;
    unbounded.requestBurst = 1e9;
    std::printf("%u spoofed senders, coldStarts at %.0f/s for %.0f s\n", spoofed, rate, seconds);
    const SRun ours = Flood(bounded, spoofed, rate, seconds, 100);
    const SRun before = Flood(unbounded, spoofed, rate, seconds, 110);
    const auto line = [](const char* what, const SRun& run) {
        std::printf("%-34s traps received %8llu  requests sent %8llu  requests/trap %.4f%s\n", what,
                    static_cast<unsigned long long>(run.received), static_cast<unsigned long long>(run.requests),
                    run.received != 0 ? static_cast<double>(run.requests) / static_cast<double>(run.received) : 0.0,
                    run.complete ? "" : "  (incomplete)");
    };
    line("ours (back-off, bound a second)", ours);
    line("without them (same run)", before);
    if (before.requests != 0)
        std::printf("ratio of requests, ours / without: %.4f\n",
                    static_cast<double>(ours.requests) / static_cast<double>(before.requests));
    return ours.complete && before.complete ? 0 : 1;
}
