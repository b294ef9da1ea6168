// Short-lived clients against the real root servant (the login suite's test
// server) for minutes: each client program starts, logs in once with the
// right password and ends. Half of the workers give their clients' callbacks
// ports from a small pool of their own, so every port is soon listened on
// again by a new client; the other half let the system choose. The server's
// resident memory and open descriptors are sampled as the load runs, and the
// descriptors once more after it stopped, until they are back near their
// starting count.
// Usage: callback_reuse_bench [--seconds N] [--workers N] [--ports N]
//        [--sample-seconds N]
// Exits 1 when a login was refused or the descriptors did not come back.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <signal.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "bench/BenchLoginServer.h"
#include "bench/ProcessStatus.h"
#include "platform/paths/Paths.h"
#include "tests/fixtures/net/FreePort.h"
#include "tests/fixtures/process/ChildProcess.h"

namespace {

using fwbench::OpenDescriptors;
using fwbench::ResidentKb;
using Clock = std::chrono::steady_clock;
constexpr const char* kUser = "operator";
constexpr const char* kPassword = "bench-pass";

struct Counts {
    std::atomic<long> accepted{0};
    std::atomic<long> refused{0};
    std::atomic<long> failed{0};     // the client failed otherwise
    std::atomic<long> noPort{0};     // its callback port was taken meanwhile
};

}  // namespace

int main(int argc, char** argv)
{
    int seconds = 300, workers = 4, ports = 8, sampleSeconds = 30;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        const int v = std::stoi(argv[i + 1]);
        (a == "--seconds" ? seconds : a == "--workers" ? workers : a == "--ports" ? ports : sampleSeconds) = v;
    }
    const std::string root = MakeBenchRoot("fw-callback-bench");
    if (root.empty()) {
        return 1;
    }
    fwtest::ChildProcess server;
    const int port = StartBenchLoginServer(server, root, kUser, kPassword, {"--refusal-lines", "1000000"});
    if (port <= 0) {
        return 1;
    }
    // The server's log lines are drained, not read.
    std::thread drain([&] {
        std::string ignored;
        while (server.ReadLine(ignored, fwtest::kNoLimit)) {
        }
    });

    const pid_t pid = server.Pid();
    const long startFds = OpenDescriptors(pid);
    std::printf("server at start: rss %ld KB, %ld descriptors\n", ResidentKb(pid), startFds);
    std::printf("%d s of load, %d workers (%d with %d callback ports each, the others any port)\n", seconds, workers,
                workers / 2, ports);
    std::fflush(stdout);

    Counts counts;
    // What the first clients that did not log in said, for the report.
    std::mutex failuresLock;
    std::vector<std::string> failures;
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    std::vector<std::thread> threads;
    for (int w = 0; w < workers; ++w) {
        threads.emplace_back([&, w] {
            std::vector<int> pool;
            if (w % 2 == 0) {
                for (int p = 0; p < ports; ++p) {
                    pool.push_back(fwtest::FreePort(SOCK_STREAM, "127.0.0.1"));
                }
            }
            for (size_t n = 0; Clock::now() < end; ++n) {
                const int callbackPort = pool.empty() ? 0 : pool[n % pool.size()];
                const fwtest::ToolResult client = fwtest::RunTool(
                    {FW_LOGIN_ONCE, "--server-port", std::to_string(port), "--callback-port",
                     std::to_string(callbackPort), "--user", kUser, "--password", kPassword},
                    30000);
                (client.status == 0   ? counts.accepted
                 : client.status == 1 ? counts.refused
                 : client.status == 3 ? counts.noPort
                                      : counts.failed)++;
                if (client.status != 0 && client.status != 3) {
                    std::lock_guard<std::mutex> lock(failuresLock);
                    if (failures.size() < 5) {
                        failures.push_back("exit " + std::to_string(client.status) + ", callback port " +
                                           std::to_string(callbackPort) + ": " + client.output);
                    }
                }
            }
        });
    }
    const auto start = Clock::now();
    for (auto next = start + std::chrono::seconds(sampleSeconds); next < end;
         next += std::chrono::seconds(sampleSeconds)) {
        std::this_thread::sleep_until(next);
        std::printf("t=%4lds rss %ld KB, %ld descriptors, logins accepted %ld, refused %ld\n",
                    static_cast<long>(std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - start).count()),
                    ResidentKb(pid), OpenDescriptors(pid), counts.accepted.load(), counts.refused.load());
        std::fflush(stdout);
    }
    for (auto& t : threads) {
        t.join();
    }
    const long atEnd = OpenDescriptors(pid);
    long settled = atEnd;
    const auto settleStart = Clock::now();
    while (settled > startFds + 3 && Clock::now() - settleStart < std::chrono::seconds(180)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        settled = OpenDescriptors(pid);
    }
    const auto settleSeconds = std::chrono::duration<double>(Clock::now() - settleStart).count();
    std::printf("load over: rss %ld KB, %ld descriptors at once, %ld after %.1f s (%ld at start)\n", ResidentKb(pid),
                atEnd, settled, settleSeconds, startFds);
    std::printf("logins: %ld accepted, %ld refused, %ld clients failed otherwise, %ld without their callback port\n",
                counts.accepted.load(), counts.refused.load(), counts.failed.load(), counts.noPort.load());
    for (const std::string& failure : failures) {
        std::printf("client failed: %s", failure.c_str());
    }
    std::fflush(stdout);

    kill(pid, SIGTERM);
    server.Wait(20000);
    drain.join();
    std::filesystem::remove_all(root);
    return counts.refused == 0 && counts.failed == 0 && settled <= startFds + 3 ? 0 : 1;
}
