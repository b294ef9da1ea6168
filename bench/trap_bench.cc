// Trap storm: the real server program (trap port, dispatcher,
// identification of each unit by SNMP, registry and database, Traplog.txt)
// against snmptrapd logging the same storm to a file, in the same run. Both
// get the storm from trap_storm_sender (one process, Net-SNMP's API), from
// the addresses of simulated units that the server has registered on ports of
// their own.
//   trap_bench [--smoke] [COUNT [RATE [UNITS]]]
// Exits 1 when a run does not complete (nothing logged, a sender failed).
#include <algorithm>
#include <atomic>
#include <mutex>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <filesystem>
#include <map>
#include <memory>
#include <regex>

#include "bench/TrapBenchSupport.h"
#include "platform/paths/Paths.h"
#include "tests/e2e/E2eWorld.h"
#include "tests/fixtures/process/ChildProcess.h"
#include "tests/fixtures/snmp/DemoUnit.h"
#include "tests/fixtures/snmp/SimulatedUnit.h"

namespace {

using namespace fwbench;

// Sends one paced storm to the server and then the same storm to snmptrapd, and compares the rates
// at which they log it. main starts and registers the units, runs the server through the storm,
// waits for its log to settle and stops it before snmptrapd starts, so the two receivers do not
// run side by side. SenderArgs gives both runs the same command but for the port. Mac(i) ties the
// parts together: unit i's configuration, its registration and its ADDRESS=MAC argument must use
// the same index, or a trap would name a unit other than its sender.
std::vector<std::string> SenderArgs(uint16_t port, long count, double rate,
                                    const std::vector<std::unique_ptr<fwtest::SimulatedUnit>>& units)
{
    std::vector<std::string> args = {TRAP_STORM_SENDER, "udp:127.0.0.1:" + std::to_string(port),
                                     std::to_string(count), std::to_string(rate)};
    for (size_t i = 0; i < units.size(); ++i)
        args.push_back(units[i]->Address() + "=" + Mac(i));
    return args;
}

}  // namespace

int main(int argc, char** argv)
{
    int first = 1;
    // Counts only as the first argument, and shifts the others by one. Arguments left out take the
    // defaults of the chosen mode: "--smoke 500" sends 500 traps at 1000/s from 4 units, "20000"
    // sends 20000 at 5000/s from 32.
    const bool smoke = argc > 1 && std::string(argv[1]) == "--smoke";
    if (smoke)
        ++first;
    const long count = argc > first ? std::atol(argv[first]) : (smoke ? 300 : 10000);
    const double rate = argc > first + 1 ? std::atof(argv[first + 1]) : (smoke ? 1000 : 5000);
    const size_t unitCount = argc > first + 2 ? static_cast<size_t>(std::atol(argv[first + 2])) : (smoke ? 4 : 32);

    const CCoreSplit cores;
    CE2eWorld world;
    CE2eWorld::Options options;
    options.demoUnits = false;
    world.Build(options);
    // Sized up front with empty slots, so each starter thread can fill its own index without a
    // lock and the vector never moves under them.
    std::vector<std::unique_ptr<fwtest::SimulatedUnit>> units(unitCount);
    {
        // Each on its own address and port; the unit type's default port
        // reaches none of them, so only the registered preferences do. A
        // thousand agents come up in parallel, each waiting for its answer.
        std::atomic<size_t> next{0};
        std::mutex failedLock;
        std::string failed;
        std::vector<std::thread> starters;
        // No more threads than units: 4 for the smoke run's 4 units, 16 for the usual 32.
        const size_t threads = std::min<size_t>(unitCount, 16);
        for (size_t t = 0; t < threads; ++t) {
            starters.emplace_back([&] {
                cores.Units();
                // The atomic increment hands each index to exactly one thread. A thread whose unit
                // fails stops taking indexes while the others carry on; the slot left empty is
                // never used, as main exits after the joins.
                for (size_t i = next++; i < unitCount; i = next++) {
                    auto unit = std::make_unique<fwtest::SimulatedUnit>(fwtest::DemoUnitConfig("classic", Mac(i)));
                    std::string error;
                    if (!unit->Start(&error)) {
                        std::lock_guard<std::mutex> guard(failedLock);
                        failed = error;
                        return;
                    }
                    units[i] = std::move(unit);
                }
            });
        }
        // After the joins, failed and units can be read without the lock.
        for (std::thread& starter : starters)
            starter.join();
        if (!failed.empty()) {
            std::fprintf(stderr, "trap_bench: simulated unit: %s\n", failed.c_str());
            return 1;
        }
    }
    // Needs the running units' addresses and ports, and comes before StartServer so that the
    // server finds the units registered when the storm begins.
    for (size_t i = 0; i < unitCount; ++i)
        world.RegisterUnit(Mac(i), 1, units[i]->Address(), units[i]->Port(), 1000, 1, "storm" + std::to_string(i));
    std::filesystem::create_directories(fw::paths::TrapLogDir());
    CLogLines trapLog(fw::paths::TrapLogDir(), "Traplog", ".txt");
    CServerErrors errors;
    if (!errors.StartServer(world, cores))
        return 1;

    // Ours.
    long kernelBefore = KernelDrops();
    // The clock starts before the sender does, so the time includes the sending. At the default
    // pace 10000 traps take about 2 s to send, which holds even a receiver that keeps up to
    // roughly 5000/s.
    const Clock::time_point start = Clock::now();
    fwtest::ToolResult sent = fwtest::RunTool(SenderArgs(world.TrapPort(), count, rate, units), 600000);
    const double sendSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    auto ourLines = [&] { return trapLog.Count(); };
    // The condition ends the wait once every trap has its line; the interval is for a storm that
    // lost some, where that count is never reached.
    const Clock::time_point end = SettleTime(ourLines, std::chrono::milliseconds(smoke ? 3000 : 5000),
                                             [&] { return ourLines() >= static_cast<uint64_t>(count); });
    // A difference of two readings, so drops from before this storm are left out.
    const long kernelOurs = KernelDrops() - kernelBefore;
    const double ours = std::chrono::duration<double>(end - start).count();
    const uint64_t logged = ourLines();
    std::string reasons;
    uint64_t counted = 0;
    // Fills in the counted drops and their reasons as well as returning the exit status, so the
    // balance printed below depends on it.
    const int serverExit = StopServer(world, errors, counted, reasons);

    // snmptrapd, same storm, logging every trap to a file.
    CTrapd trapd;
    if (!trapd.Start("%a %v\n", cores))
        return 1;
    CLogLines& refLog = trapd.Log();
    // Lines already in the log before the storm are subtracted: with 1 such line, a count of 10001
    // means 10000 traps.
    const uint64_t banner = refLog.Count();
    const uint16_t port = trapd.port;
    kernelBefore = KernelDrops();
    const Clock::time_point refStart = Clock::now();
    fwtest::ToolResult refSent = fwtest::RunTool(SenderArgs(port, count, rate, units), 600000);
    auto refLines = [&] { return refLog.Count() - banner; };
    const Clock::time_point refEnd = SettleTime(refLines, std::chrono::milliseconds(3000),
                                                [&] { return refLines() >= static_cast<uint64_t>(count); });
    const long kernelRef = KernelDrops() - kernelBefore;
    const double reference = std::chrono::duration<double>(refEnd - refStart).count();
    // Capped at the number sent, so other lines written during the storm cannot raise the
    // reference rate.
    const uint64_t refLogged = std::min<uint64_t>(refLines(), static_cast<uint64_t>(count));

    const double ourRate = logged / ours;
    const double refRate = refLogged / reference;
    std::printf("storm: %ld v2c warmStart traps with the MAC binding from %zu registered units (own ports), "
                "paced at %.0f/s, to the server program's trap port; %s\n",
                count, unitCount, rate, cores.Describe().c_str());
    std::printf("sender (ours): %s", sent.output.c_str());
    std::printf("ours:      %.3f s until the last trap-log line (Traplog.txt and the files it rotated to) (send took %.3f s); logged %llu, counted "
                "drops %llu, kernel drops %ld, server exit %d\n",
                ours, sendSeconds, static_cast<unsigned long long>(logged), static_cast<unsigned long long>(counted),
                kernelOurs, serverExit);
    std::printf("%s", reasons.c_str());
    // 9990 logged and 10 counted drops out of 10000 give "yes". Kernel drops are not in the sum,
    // so traps lost there show as "no".
    std::printf("           %.0f traps/s logged; sent = logged + counted drops: %s\n", ourRate,
                logged + counted == static_cast<uint64_t>(count) ? "yes" : "no");
    std::printf("sender (snmptrapd): %s", refSent.output.c_str());
    std::printf("snmptrapd: %.3f s until the last line was logged; logged %llu, kernel drops %ld; %.0f traps/s\n",
                reference, static_cast<unsigned long long>(refLogged), kernelRef, refRate);
    // Dropped traps alone do not fail the run. Leaving here when nothing was logged also keeps a
    // zero reference rate out of the division below.
    if (sent.status != 0 || refSent.status != 0 || logged == 0 || refLogged == 0) {
        std::fprintf(stderr, "trap_bench: the run did not complete (senders %d/%d, logged %llu/%llu)\n", sent.status,
                     refSent.status, static_cast<unsigned long long>(logged),
                     static_cast<unsigned long long>(refLogged));
        return 1;
    }
    // Above 1 the server logged faster: 4500/s against 5000/s prints 0.90.
    std::printf("ratio (our rate / snmptrapd rate): %.2f\n", ourRate / refRate);
    return 0;
}
