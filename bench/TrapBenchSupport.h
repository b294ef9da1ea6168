#pragma once

// What the trap benchmarks share: the server program's trap log and
// snmptrapd's log read as they grow, the kernel's drop count, the server's
// counted drops, snmptrapd as a child, and the machine's cores split between
// the receivers and the rest.
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/ProcessStatus.h"
#include "tests/fixtures/process/ChildProcess.h"
#include "tests/fixtures/snmp/DemoUnit.h"
#include "tests/fixtures/snmp/SimulatedUnit.h"

namespace fwbench {

using Clock = std::chrono::steady_clock;

inline Clock::duration Seconds(double s)
{
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s));
}

inline double Since(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

// UDP datagrams the kernel dropped for full receive buffers (all sockets).
inline long KernelDrops()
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
inline Clock::time_point SettleTime(const std::function<uint64_t()>& progress, std::chrono::milliseconds quiet,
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
    // The lines so far; `onLine`, when given, sees each line added since the
    // last call (without its end).
    uint64_t Count(const std::function<void(const std::string&)>& onLine = {})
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
                if (!onLine)
                    continue;
                seen.partial.append(buffer, static_cast<size_t>(got));
                size_t start = 0;
                for (size_t end = seen.partial.find('\n'); end != std::string::npos;
                     end = seen.partial.find('\n', start)) {
                    onLine(seen.partial.substr(start, end - start));
                    start = end + 1;
                }
                seen.partial.erase(0, start);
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
        std::string partial;
    };
    std::string m_folder;
    std::string m_prefix;
    std::string m_extension;
    std::map<ino_t, Seen> m_seen;
};

inline std::string Mac(size_t unit)
{
    char text[13];
    std::snprintf(text, sizeof text, "02005EA1%04X", static_cast<unsigned>(unit + 0x100));
    return text;
}

// Starts `count` simulated classic units, Mac(0) on, each registered with
// the world's server under `namePrefix` and its index. False, with what
// failed in `error`, when one does not start.
template <typename World>
bool StartRegisteredUnits(World& world, size_t count, const std::string& namePrefix,
                          std::vector<std::unique_ptr<fwtest::SimulatedUnit>>& units, std::string& error)
{
    for (size_t i = 0; i < count; ++i) {
        auto unit = std::make_unique<fwtest::SimulatedUnit>(fwtest::DemoUnitConfig("classic", Mac(i)));
        if (!unit->Start(&error)) {
            error = "simulated unit: " + error;
            return false;
        }
        world.RegisterUnit(Mac(i), 1, unit->Address(), unit->Port(), 1000, 1, namePrefix + std::to_string(i));
        units.push_back(std::move(unit));
    }
    return true;
}

// The traps the server counted as not logged, from its log: the last count
// of every "WHO: REASON, N trap(s) dropped so far" line, and of the trap
// log's own "N line(s) dropped so far".
inline uint64_t CountedDrops(const std::string& output, std::string& reasons)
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
    // Keeps only the first `count` of the receiver's cores (a server on a
    // small machine's share).
    void LimitReceiver(int count)
    {
        if (!m_split)
            return;
        cpu_set_t kept;
        CPU_ZERO(&kept);
        for (int i = 0, taken = 0; i < CPU_SETSIZE && taken < count; ++i)
            if (CPU_ISSET(i, &m_receiver)) {
                CPU_SET(i, &kept);
                ++taken;
            }
        m_receiver = kept;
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

// snmptrapd, killed on every way out.
struct CTrapd {
    pid_t pid = -1;
    uint16_t port = 0;
    // Starts it on the receiver's cores and a free port of 127.0.0.1,
    // logging each trap with `format` to traps.log in a folder of its own
    // (its chatter, the MIB files it looks for, goes to snmptrapd.out there);
    // false, said on standard error, when it does not come up. The calling
    // thread goes back to the sender's cores.
    bool Start(const std::string& format, const CCoreSplit& cores)
    {
        cores.Receiver();
        const bool up = Spawn(m_dir.Path(), format);
        cores.Sender();
        if (!up)
            std::fprintf(stderr, "snmptrapd did not start\n");
        return up;
    }
    ~CTrapd()
    {
        if (pid > 0) {
            kill(pid, SIGTERM);
            fwtest::WaitForExit(pid);
        }
    }
    // Its log, its first line (it runs) included.
    CLogLines& Log() { return m_log; }

private:
    fwtest::TempDir m_dir;
    CLogLines m_log{m_dir.Path(), "traps", ".log"};

    bool Spawn(const std::string& dir, const std::string& format)
    {
        const std::string conf = dir + "/snmptrapd.conf";
        std::ofstream(conf) << "disableAuthorization yes\n";
        std::string local;
        fwtest::PickLoopbackEndpoint(local, port, 0, "127.0.0.1");
        fwtest::SpawnOptions spawn;
        const std::vector<std::string> env = {"SNMP_PERSISTENT_DIR=" + dir, "HOME=" + dir, "PATH=/usr/bin:/bin"};
        spawn.env = &env;
        const int chatter = ::open((dir + "/snmptrapd.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        spawn.out = chatter;
        spawn.err = chatter;
        pid = fwtest::Spawn({"/usr/sbin/snmptrapd", "-f", "-C", "-c", conf, "-n", "-m", "", "-M", "/nonexistent",
                             "-F", format, "-Lf", dir + "/traps.log", "udp:127.0.0.1:" + std::to_string(port)},
                            spawn);
        if (chatter >= 0)
            ::close(chatter);
        // Its first line says it runs.
        CLogLines log(dir, "traps", ".log");
        return pid > 0 && fwtest::Eventually([&] { return log.Count() >= 1; }, std::chrono::seconds(10));
    }
};

// The server program's standard error (where it counts the traps it drops)
// goes to a file of its own: the program inherits it at its start, and this
// process's own goes back at once.
class CServerErrors {
public:
    // Starts the server on the receiver's cores; false, with its output said,
    // when it did not start. The calling thread goes back to the sender's.
    template <class World>
    bool StartServer(World& world, const CCoreSplit& cores)
    {
        std::string output;
        cores.Receiver();
        const int saved = ::dup(2);
        const int file = ::open(Path().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ::dup2(file, 2);
        ::close(file);
        const bool started = world.StartServer(output);
        ::dup2(saved, 2);
        ::close(saved);
        cores.Sender();
        if (!started)
            std::fprintf(stderr, "the server did not start:\n%s\n%s\n", output.c_str(), Text().c_str());
        return started;
    }
    std::string Text() const { return fwtest::ReadFile(Path()); }

private:
    std::string Path() const { return m_dir.Path() + "/server.err"; }
    fwtest::TempDir m_dir;
};

// Stops the server: its exit code, and in `counted` and `reasons` what it
// counted as not logged (its standard output and error).
template <class World>
int StopServer(World& world, const CServerErrors& errors, uint64_t& counted, std::string& reasons)
{
    std::string output;
    const int exit = world.StopServer(output);
    counted = CountedDrops(output + errors.Text(), reasons);
    return exit;
}


}  // namespace fwbench
