// Trap storm: the server's trap side (receive loop, dispatcher, processor
// with identification, registry and SNMP writes, trap log) against
// snmptrapd logging the same storm to a file, in the same run. Both get the
// storm from trap_storm_sender (one process, Net-SNMP's API).
//   trap_bench [COUNT [RATE [UNITS]]]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <signal.h>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/paths/Paths.h"
#include "server/config/traps/TrapDispatcher.h"
#include "server/config/traps/TrapLogWriter.h"
#include "tests/fixtures/process/ChildProcess.h"
#include "tests/fixtures/snmp/SimulatedUnit.h"
#include "tests/traps/TrapWorld.h"

namespace {

using Clock = std::chrono::steady_clock;

// UDP datagrams the kernel dropped for full receive buffers (all sockets).
long KernelDrops()
{
    std::ifstream in("/proc/net/snmp");
    std::string line;
    std::vector<std::string> names;
    while (std::getline(in, line)) {
        if (line.rfind("Udp:", 0) != 0)
            continue;
        std::istringstream words(line.substr(4));
        std::vector<std::string> fields;
        std::string w;
        while (words >> w)
            fields.push_back(w);
        if (names.empty()) {
            names = fields;
            continue;
        }
        for (size_t i = 0; i < names.size() && i < fields.size(); ++i)
            if (names[i] == "RcvbufErrors")
                return std::atol(fields[i].c_str());
    }
    return -1;
}

// Waits until `progress` stops changing for `quiet`; returns the time of its
// last change.
Clock::time_point SettleTime(const std::function<uint64_t()>& progress, std::chrono::milliseconds quiet,
                             const std::function<bool()>& done)
{
    uint64_t last = progress();
    Clock::time_point changed = Clock::now();
    while (!done() && Clock::now() - changed < quiet) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        const uint64_t now = progress();
        if (now != last) {
            last = now;
            changed = Clock::now();
        }
    }
    return done() ? Clock::now() : changed;
}

size_t CountLines(const std::string& path)
{
    std::ifstream in(path);
    size_t n = 0;
    std::string line;
    while (std::getline(in, line))
        ++n;
    return n;
}

std::vector<std::string> SenderArgs(uint16_t port, long count, double rate, CTrapWorld& world)
{
    std::vector<std::string> args = {TRAP_STORM_SENDER, "udp:127.0.0.1:" + std::to_string(port),
                                     std::to_string(count), std::to_string(rate)};
    for (size_t i = 0; i < world.UnitCount(); ++i)
        args.push_back(world.Unit(i).Address() + "=" + world.Mac(i));
    return args;
}

}  // namespace

int main(int argc, char** argv)
{
    const long count = argc > 1 ? std::atol(argv[1]) : 10000;
    const double rate = argc > 2 ? std::atof(argv[2]) : 5000;
    const size_t units = argc > 3 ? static_cast<size_t>(std::atol(argv[3])) : 4;

    CTrapWorld world(units, false);
    for (size_t i = 0; i < units; ++i)
        world.Register(i);

    // Ours.
    CTrapDispatcher& dispatcher = world.Listener().Dispatcher();
    CTrapLogWriter& log = world.Listener().LogWriter();
    long kernelBefore = KernelDrops();
    const Clock::time_point start = Clock::now();
    fwtest::ToolResult sent = fwtest::RunTool(SenderArgs(world.TrapPort(), count, rate, world), 600000);
    const double sendSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    // When the receive loop had taken in (queued or counted as dropped) the
    // whole storm.
    auto received = [&] { return dispatcher.GetReceivedCount(); };
    const Clock::time_point receivedAt = SettleTime(received, std::chrono::milliseconds(3000),
                                                    [&] { return received() >= static_cast<uint64_t>(count); });
    const double receiveSeconds = std::chrono::duration<double>(receivedAt - start).count();
    auto handled = [&] { return dispatcher.GetProcessedCount() + dispatcher.GetDroppedCount(); };
    auto ourProgress = [&] { return handled() + log.GetWrittenCount() + log.GetFailedCount(); };
    const Clock::time_point end = SettleTime(ourProgress, std::chrono::milliseconds(3000), [&] {
        return handled() == static_cast<uint64_t>(count) &&
               log.GetWrittenCount() + log.GetFailedCount() + log.GetDroppedCount() >= dispatcher.GetProcessedCount();
    });
    const long kernelOurs = KernelDrops() - kernelBefore;
    const double ours = std::chrono::duration<double>(end - start).count();

    // snmptrapd, same storm, logging every trap to a file.
    fwtest::TempDir dir;
    const std::string conf = dir.Path() + "/snmptrapd.conf";
    const std::string file = dir.Path() + "/traps.log";
    std::ofstream(conf) << "disableAuthorization yes\n";
    uint16_t port = 0;
    std::string local;
    fwtest::PickLoopbackEndpoint(local, port, 0, "127.0.0.1");
    fwtest::SpawnOptions options;
    const std::vector<std::string> env = {"SNMP_PERSISTENT_DIR=" + dir.Path(), "HOME=" + dir.Path(),
                                          "PATH=/usr/bin:/bin"};
    options.env = &env;
    const pid_t trapd = fwtest::Spawn({"/usr/sbin/snmptrapd", "-f", "-C", "-c", conf, "-n", "-m", "", "-M",
                                       "/nonexistent", "-F", "%a %v\n", "-Lf", file, "udp:127.0.0.1:" +
                                       std::to_string(port)},
                                      options);
    fwtest::Eventually([&] { return CountLines(file) >= 1; }, std::chrono::seconds(10));
    const size_t banner = CountLines(file);
    kernelBefore = KernelDrops();
    const Clock::time_point refStart = Clock::now();
    fwtest::ToolResult refSent = fwtest::RunTool(SenderArgs(port, count, rate, world), 600000);
    auto refLines = [&] { return static_cast<uint64_t>(CountLines(file) - banner); };
    const Clock::time_point refEnd = SettleTime(refLines, std::chrono::milliseconds(3000),
                                                [&] { return refLines() >= static_cast<uint64_t>(count); });
    const long kernelRef = KernelDrops() - kernelBefore;
    const double reference = std::chrono::duration<double>(refEnd - refStart).count();
    const uint64_t refLogged = std::min<uint64_t>(refLines(), static_cast<uint64_t>(count));
    kill(trapd, SIGTERM);
    fwtest::WaitForExit(trapd);

    std::printf("storm: %ld v2c warmStart traps with the MAC binding from %zu registered units, paced at %.0f/s\n",
                count, units, rate);
    std::printf("sender (ours): %s", sent.output.c_str());
    std::printf("ours:      %.3f s until the last trap was handled and logged (send took %.3f s)\n", ours,
                sendSeconds);
    std::printf("           received %llu, processed %llu, logged %llu, queue drops %llu, log drops %llu, "
                "kernel drops %ld\n",
                static_cast<unsigned long long>(dispatcher.GetReceivedCount()),
                static_cast<unsigned long long>(dispatcher.GetProcessedCount()),
                static_cast<unsigned long long>(log.GetWrittenCount()),
                static_cast<unsigned long long>(dispatcher.GetDroppedCount()),
                static_cast<unsigned long long>(log.GetDroppedCount()), kernelOurs);
    std::printf("           received in %.3f s: %.0f traps/s taken in by the receive loop\n", receiveSeconds,
                dispatcher.GetReceivedCount() / receiveSeconds);
    std::printf("           %.0f traps/s processed and logged; sent = logged + counted drops: %s\n",
                log.GetWrittenCount() / ours,
                log.GetWrittenCount() + dispatcher.GetDroppedCount() + log.GetDroppedCount() ==
                        static_cast<uint64_t>(count)
                    ? "yes"
                    : "no");
    std::printf("sender (snmptrapd): %s", refSent.output.c_str());
    std::printf("snmptrapd: %.3f s until the last line was logged; logged %llu, kernel drops %ld; %.0f traps/s\n",
                reference, static_cast<unsigned long long>(refLogged), kernelRef, refLogged / reference);
    std::printf("ratio (our time / snmptrapd time): %.2f\n", ours / reference);
    return 0;
}
