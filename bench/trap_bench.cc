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

#include "platform/paths/Paths.h"
#include "tests/e2e/E2eWorld.h"
#include "tests/fixtures/process/ChildProcess.h"
#include "tests/fixtures/snmp/DemoUnit.h"
#include "tests/fixtures/snmp/SimulatedUnit.h"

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

// Lines of a log and of the files it was rotated to (the files of `folder`
// whose names start with `prefix` and end with `extension`), read
// incrementally: a file is followed by its inode across the rename, and only
// what was added since the last count is read.
class CLogLines {
public:
    CLogLines(std::string folder, std::string prefix, std::string extension)
        : m_folder(std::move(folder)), m_prefix(std::move(prefix)), m_extension(std::move(extension))
    {
    }
    uint64_t Count()
    {
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(m_folder, ec)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind(m_prefix, 0) != 0 || entry.path().extension() != m_extension)
                continue;
            struct stat info {};
            if (::stat(entry.path().c_str(), &info) != 0)
                continue;
            Seen& seen = m_seen[info.st_ino];
            if (static_cast<uint64_t>(info.st_size) <= seen.offset)
                continue;
            std::ifstream in(entry.path(), std::ios::binary);
            in.seekg(static_cast<std::streamoff>(seen.offset));
            char buffer[65536];
            while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
                const std::streamsize got = in.gcount();
                seen.lines += static_cast<uint64_t>(std::count(buffer, buffer + got, '\n'));
                seen.offset += static_cast<uint64_t>(got);
            }
        }
        uint64_t total = 0;
        for (const auto& [inode, seen] : m_seen)
            total += seen.lines;
        return total;
    }

private:
    struct Seen {
        uint64_t offset = 0;
        uint64_t lines = 0;
    };
    std::string m_folder;
    std::string m_prefix;
    std::string m_extension;
    std::map<ino_t, Seen> m_seen;
};

std::string Mac(size_t unit)
{
    char text[13];
    std::snprintf(text, sizeof text, "02005EA1%04X", static_cast<unsigned>(unit + 0x100));
    return text;
}

std::vector<std::string> SenderArgs(uint16_t port, long count, double rate,
                                    const std::vector<std::unique_ptr<fwtest::SimulatedUnit>>& units)
{
    std::vector<std::string> args = {TRAP_STORM_SENDER, "udp:127.0.0.1:" + std::to_string(port),
                                     std::to_string(count), std::to_string(rate)};
    for (size_t i = 0; i < units.size(); ++i)
        args.push_back(units[i]->Address() + "=" + Mac(i));
    return args;
}

// The traps the server counted as not logged, from its log: the last count
// of every "WHO: REASON, N trap(s) dropped so far" line, and of the trap
// log's own "N line(s) dropped so far".
uint64_t CountedDrops(const std::string& output, std::string& reasons)
{
    std::map<std::string, uint64_t> last;
    const std::regex line(R"(^(.*), ([0-9]+) (trap|line)\(s\) dropped so far.*$)");
    std::istringstream in(output);
    std::string text;
    while (std::getline(in, text)) {
        std::smatch m;
        if (std::regex_match(text, m, line))
            last[m[1].str()] = std::stoull(m[2].str());
    }
    uint64_t total = 0;
    for (const auto& [reason, count] : last) {
        total += count;
        reasons += "           " + reason + ": " + std::to_string(count) + "\n";
    }
    return total;
}

// snmptrapd, killed on every way out.
struct CTrapd {
    pid_t pid = -1;
    ~CTrapd()
    {
        if (pid > 0) {
            kill(pid, SIGTERM);
            fwtest::WaitForExit(pid);
        }
    }
};

// The machine's cores split three ways, so that the simulated units (which
// stand in for devices on the network) and the sender do not take the CPU of
// the receiver being measured: the server and snmptrapd get the same cores,
// one after the other. Processes inherit the mask of the thread that starts
// them. Too few cores to split: nothing is pinned.
class CCoreSplit {
public:
    CCoreSplit()
    {
        cpu_set_t all;
        CPU_ZERO(&all);
        if (sched_getaffinity(0, sizeof all, &all) != 0)
            return;
        std::vector<int> cpus;
        for (int i = 0; i < CPU_SETSIZE; ++i)
            if (CPU_ISSET(i, &all))
                cpus.push_back(i);
        if (cpus.size() < 4)
            return;
        // Half for the receiver, one for the sender and this program, the
        // rest for the units.
        const size_t receiver = cpus.size() / 2;
        for (size_t i = 0; i < cpus.size(); ++i) {
            cpu_set_t& set = i < cpus.size() - receiver - 1 ? m_units : (i == cpus.size() - receiver - 1 ? m_sender : m_receiver);
            CPU_SET(cpus[i], &set);
        }
        m_split = true;
    }
    void Units() const { Pin(m_units); }
    void Receiver() const { Pin(m_receiver); }
    void Sender() const { Pin(m_sender); }
    std::string Describe() const
    {
        if (!m_split)
            return "not pinned (fewer than 4 cores)";
        return "pinned: receiver " + std::to_string(CPU_COUNT(&m_receiver)) + " cores, units " +
               std::to_string(CPU_COUNT(&m_units)) + ", sender " + std::to_string(CPU_COUNT(&m_sender));
    }

private:
    void Pin(const cpu_set_t& set) const
    {
        if (m_split)
            sched_setaffinity(0, sizeof set, &set);
    }
    bool m_split = false;
    cpu_set_t m_units{};
    cpu_set_t m_receiver{};
    cpu_set_t m_sender{};
};

}  // namespace

int main(int argc, char** argv)
{
    int first = 1;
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
    std::vector<std::unique_ptr<fwtest::SimulatedUnit>> units(unitCount);
    {
        // Each on its own address and port; the unit type's default port
        // reaches none of them, so only the registered preferences do. A
        // thousand agents come up in parallel, each waiting for its answer.
        std::atomic<size_t> next{0};
        std::mutex failedLock;
        std::string failed;
        std::vector<std::thread> starters;
        const size_t threads = std::min<size_t>(unitCount, 16);
        for (size_t t = 0; t < threads; ++t) {
            starters.emplace_back([&] {
                cores.Units();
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
        for (std::thread& starter : starters)
            starter.join();
        if (!failed.empty()) {
            std::fprintf(stderr, "trap_bench: simulated unit: %s\n", failed.c_str());
            return 1;
        }
    }
    for (size_t i = 0; i < unitCount; ++i)
        world.RegisterUnit(Mac(i), 1, units[i]->Address(), units[i]->Port(), 1000, 1, "storm" + std::to_string(i));
    std::filesystem::create_directories(fw::paths::TrapLogDir());
    CLogLines trapLog(fw::paths::TrapLogDir(), "Traplog", ".txt");
    std::string serverOutput;
    cores.Receiver();
    const bool started = world.StartServer(serverOutput);
    cores.Sender();
    if (!started) {
        std::fprintf(stderr, "trap_bench: the server did not start:\n%s\n", serverOutput.c_str());
        return 1;
    }

    // Ours.
    long kernelBefore = KernelDrops();
    const Clock::time_point start = Clock::now();
    fwtest::ToolResult sent = fwtest::RunTool(SenderArgs(world.TrapPort(), count, rate, units), 600000);
    const double sendSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    auto ourLines = [&] { return trapLog.Count(); };
    const Clock::time_point end = SettleTime(ourLines, std::chrono::milliseconds(smoke ? 3000 : 5000),
                                             [&] { return ourLines() >= static_cast<uint64_t>(count); });
    const long kernelOurs = KernelDrops() - kernelBefore;
    const double ours = std::chrono::duration<double>(end - start).count();
    const uint64_t logged = ourLines();
    const int serverExit = world.StopServer(serverOutput);
    std::string reasons;
    const uint64_t counted = CountedDrops(serverOutput, reasons);

    // snmptrapd, same storm, logging every trap to a file.
    fwtest::TempDir dir;
    const std::string conf = dir.Path() + "/snmptrapd.conf";
    const std::string file = dir.Path() + "/traps.log";
    std::ofstream(conf) << "disableAuthorization yes\n";
    uint16_t port = 0;
    std::string local;
    fwtest::PickLoopbackEndpoint(local, port, 0, "127.0.0.1");
    fwtest::SpawnOptions spawn;
    const std::vector<std::string> env = {"SNMP_PERSISTENT_DIR=" + dir.Path(), "HOME=" + dir.Path(),
                                          "PATH=/usr/bin:/bin"};
    spawn.env = &env;
    // Its chatter (MIB files it looks for) goes to a file of its own.
    const int chatter = ::open((dir.Path() + "/snmptrapd.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    spawn.out = chatter;
    spawn.err = chatter;
    CTrapd trapd;
    cores.Receiver();
    trapd.pid = fwtest::Spawn({"/usr/sbin/snmptrapd", "-f", "-C", "-c", conf, "-n", "-m", "", "-M", "/nonexistent",
                               "-F", "%a %v\n", "-Lf", file, "udp:127.0.0.1:" + std::to_string(port)},
                              spawn);
    cores.Sender();
    if (chatter >= 0)
        ::close(chatter);
    CLogLines refLog(dir.Path(), "traps", ".log");
    fwtest::Eventually([&] { return refLog.Count() >= 1; }, std::chrono::seconds(10));
    const uint64_t banner = refLog.Count();
    kernelBefore = KernelDrops();
    const Clock::time_point refStart = Clock::now();
    fwtest::ToolResult refSent = fwtest::RunTool(SenderArgs(port, count, rate, units), 600000);
    auto refLines = [&] { return refLog.Count() - banner; };
    const Clock::time_point refEnd = SettleTime(refLines, std::chrono::milliseconds(3000),
                                                [&] { return refLines() >= static_cast<uint64_t>(count); });
    const long kernelRef = KernelDrops() - kernelBefore;
    const double reference = std::chrono::duration<double>(refEnd - refStart).count();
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
    std::printf("           %.0f traps/s logged; sent = logged + counted drops: %s\n", ourRate,
                logged + counted == static_cast<uint64_t>(count) ? "yes" : "no");
    std::printf("sender (snmptrapd): %s", refSent.output.c_str());
    std::printf("snmptrapd: %.3f s until the last line was logged; logged %llu, kernel drops %ld; %.0f traps/s\n",
                reference, static_cast<unsigned long long>(refLogged), kernelRef, refRate);
    if (sent.status != 0 || refSent.status != 0 || logged == 0 || refLogged == 0) {
        std::fprintf(stderr, "trap_bench: the run did not complete (senders %d/%d, logged %llu/%llu)\n", sent.status,
                     refSent.status, static_cast<unsigned long long>(logged),
                     static_cast<unsigned long long>(refLogged));
        return 1;
    }
    std::printf("ratio (our rate / snmptrapd rate): %.2f\n", ourRate / refRate);
    return 0;
}
