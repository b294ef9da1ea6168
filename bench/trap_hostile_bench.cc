// Hostile storm: the real server program with registered simulated units
// sending numbered traps at a steady rate, alone and beside a crowd of
// spoofed sources (addresses where nothing answers, three traps each), and
// crafted traps of 64 KB; then a new unit, registered nowhere, whose
// warmStart comes right behind a crowd of as many fresh spoofed sources
// (one coldStart each): the time until it is logged (ours: registered).
// snmptrapd gets the same in the same run. Reports
// the units' traps logged, their rate and delay (from the send to the line in
// the log), what the server counted of the crowd, and the resident memory.
//   trap_hostile_bench [--smoke] [SPOOFED [RATE [SECONDS [UNIT_RATE [UNITS]]]]]
// Exits 1 when a run does not complete.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/TrapBenchSupport.h"
#include "platform/paths/Paths.h"
#include "server/db/DataSourceSetup.h"
#include "server/db/Odbc.h"
#include "tests/e2e/E2eWorld.h"
#include "tests/fixtures/snmp/DemoUnit.h"
#include "tests/traps/TrapBer.h"
#include "tests/traps/TrapSenders.h"

namespace {

using namespace fwbench;
using fwtest::Int;
using fwtest::Oid;
using fwtest::Tlv;

struct SSettings {
    uint32_t spoofed = 10000;
    double crowdRate = 3000;  // the crowd's traps per second, three per source
    double seconds = 30;      // how long each unit sends
    double unitRate = 20;     // per unit
    size_t units = 1;
    uint32_t crafted = 1000;
};

// The marker each unit trap carries for snmptrapd's log, which shows the
// bindings; the server's log shows the SNMPv1 time stamp, the same number.
const std::vector<uint32_t> kMarkerArcs = {1, 3, 6, 1, 4, 1, 4935, 99, 0};
const char* const kMarker = "4935.99.0 = INTEGER: ";

// An SNMPv1 warmStart of a unit: its address as agent address, `seq` as
// time stamp and marker, its MAC binding.
std::string UnitTrap(const std::string& address, const std::string& mac, uint32_t seq)
{
    in_addr agent{};
    inet_pton(AF_INET, address.c_str(), &agent);
    const std::string bindings =
        fwtest::MacBinding(mac) + Tlv(0x30, Oid(kMarkerArcs) + Tlv(0x02, Int(seq)));
    const std::string pdu = Oid({1, 3, 6, 1, 4, 1, 4935}) +
                            Tlv(0x40, std::string(reinterpret_cast<const char*>(&agent), 4)) + Tlv(0x02, Int(1)) +
                            Tlv(0x02, Int(0)) + Tlv(0x43, Int(seq)) + Tlv(0x30, bindings);
    return fwtest::Message(0, 0xA4, pdu);
}

// 64 KB of NULL bindings in one SNMPv2c trap.
std::string CraftedTrap()
{
    std::string nulls;
    for (int i = 0; i < 9200; ++i)
        nulls += Tlv(0x30, Oid({1, 3}) + Tlv(0x05, ""));
    return fwtest::Message(1, 0xA7, fwtest::V2TrapBody(fwtest::kColdStartArcs, nulls));
}

struct SUnit {
    std::string address;
    std::string mac;
    int socket = -1;
};

// What a phase measured of the units' traps.
struct SResult {
    uint64_t sent = 0;
    uint64_t logged = 0;
    double rate = 0;  // logged per second, from the first send to the last line
    double median = 0, p90 = 0, max = 0;  // ms
    long kernelDrops = 0;
};

std::string Describe(const SResult& r)
{
    char text[256];
    std::snprintf(text, sizeof text,
                  "units' traps logged %llu/%llu, %.1f traps/s, delay median %.0f ms, p90 %.0f ms, max %.0f ms; "
                  "kernel drops %ld",
                  static_cast<unsigned long long>(r.logged), static_cast<unsigned long long>(r.sent), r.rate,
                  r.median, r.p90, r.max, r.kernelDrops);
    return text;
}

// The units send for the phase's length, the crowd (when there is one) its
// three rounds meanwhile; the log is read as it grows, each unit trap's delay
// taken when its line appears. `sequence` of the line, or -1 when it is none
// of the units'.
SResult RunPhase(const SSettings& settings, const CCoreSplit& cores, uint16_t port, std::vector<SUnit>& units,
                 bool crowd, CLogLines& log, const std::function<long(const std::string&)>& sequence,
                 uint32_t& nextSeq)
{
    using std::chrono::duration;
    const auto start = Clock::now() + std::chrono::milliseconds(200);
    const uint64_t count = static_cast<uint64_t>(settings.seconds * settings.unitRate) * units.size();
    const uint32_t first = nextSeq;
    nextSeq += static_cast<uint32_t>(count);
    std::vector<Clock::time_point> sentAt(count);
    std::vector<double> delays;
    std::mutex lock;
    const long kernelBefore = KernelDrops();
    std::thread unitSender([&] {
        cores.Sender();
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
        for (uint64_t i = 0; i < count; ++i) {
            std::this_thread::sleep_until(
                start + std::chrono::duration_cast<Clock::duration>(duration<double>(i / (settings.unitRate * units.size()))));
            SUnit& unit = units[i % units.size()];
            const std::string trap = UnitTrap(unit.address, unit.mac, first + static_cast<uint32_t>(i));
            std::lock_guard<std::mutex> guard(lock);
            sentAt[i] = Clock::now();
            sendto(unit.socket, trap.data(), trap.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        }
    });
    std::thread crowdSender([&] {
        if (!crowd)
            return;
        cores.Sender();
        fwtest::CAnySourceSender sender;
        const std::string trap = fwtest::Message(1, 0xA7, fwtest::V2TrapBody(fwtest::kColdStartArcs));
        const uint64_t traps = uint64_t{settings.spoofed} * 3;
        for (uint64_t i = 0; i < traps; ++i) {
            std::this_thread::sleep_until(
                start + std::chrono::duration_cast<Clock::duration>(duration<double>(i / settings.crowdRate)));
            sender.Send(fwtest::CrowdAddress(100, static_cast<uint32_t>(i % settings.spoofed)), port, trap);
        }
    });
    // Read until every unit trap is logged, or nothing was added for 20 s
    // after the last was sent.
    const auto sendEnd = start + std::chrono::duration_cast<Clock::duration>(duration<double>(settings.seconds));
    Clock::time_point lastLine = Clock::now();
    std::vector<bool> seen(count, false);
    for (;;) {
        const uint64_t before = delays.size();
        log.Count([&](const std::string& line) {
            const long seq = sequence(line);
            if (seq < first || seq >= static_cast<long>(first + count) || seen[seq - first])
                return;
            const Clock::time_point now = Clock::now();
            std::lock_guard<std::mutex> guard(lock);
            seen[seq - first] = true;
            delays.push_back(std::chrono::duration<double, std::milli>(now - sentAt[seq - first]).count());
            lastLine = now;
        });
        if (delays.size() == count)
            break;
        const Clock::time_point quietSince = std::max(lastLine, sendEnd);
        if (delays.size() == before && Clock::now() - quietSince > std::chrono::seconds(20))
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    unitSender.join();
    crowdSender.join();
    SResult result;
    result.sent = count;
    result.logged = delays.size();
    result.kernelDrops = KernelDrops() - kernelBefore;
    if (!delays.empty()) {
        std::sort(delays.begin(), delays.end());
        result.median = delays[delays.size() / 2];
        result.p90 = delays[delays.size() * 9 / 10];
        result.max = delays.back();
        result.rate = delays.size() / duration<double>(lastLine - start).count();
    }
    return result;
}

// Sends the crafted traps from one spoofed address; the receiver's resident
// memory before and once they were taken in.
std::pair<long, long> Crafted(const SSettings& settings, const CCoreSplit& cores, uint16_t port, pid_t receiver)
{
    const long before = ResidentKb(receiver);
    std::thread sender([&] {
        cores.Sender();
        fwtest::CAnySourceSender crafted;
        const std::string trap = CraftedTrap();
        const auto start = Clock::now();
        for (uint32_t i = 0; i < settings.crafted; ++i) {
            std::this_thread::sleep_until(start + std::chrono::duration<double>(i / 1000.0));
            crafted.Send("127.99.0.2", port, trap);
        }
    });
    sender.join();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    return {before, ResidentKb(receiver)};
}

// The crowd's coldStarts (one per source, fresh addresses), then the new
// unit's warmStart right behind them: its delay in ms until its line is in
// the log, -1 when it never is (60 s).
double NewUnitBehindACrowd(const SSettings& settings, const CCoreSplit& cores, uint16_t port, const SUnit& unit,
                           uint32_t subnet, CLogLines& log, const std::function<long(const std::string&)>& sequence,
                           uint32_t& nextSeq)
{
    const uint32_t seq = nextSeq++;
    std::thread crowdSender([&] {
        cores.Sender();
        fwtest::CAnySourceSender sender;
        const std::string trap = fwtest::Message(1, 0xA7, fwtest::V2TrapBody(fwtest::kColdStartArcs));
        const auto start = Clock::now();
        for (uint32_t i = 0; i < settings.spoofed; ++i) {
            std::this_thread::sleep_until(start + std::chrono::duration_cast<Clock::duration>(
                                                      std::chrono::duration<double>(i / settings.crowdRate)));
            sender.Send(fwtest::CrowdAddress(subnet, i), port, trap);
        }
    });
    crowdSender.join();
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    const std::string trap = UnitTrap(unit.address, unit.mac, seq);
    const auto sent = Clock::now();
    sendto(unit.socket, trap.data(), trap.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    double delay = -1;
    while (delay < 0 && Clock::now() - sent < std::chrono::seconds(60)) {
        log.Count([&](const std::string& line) {
            if (delay < 0 && sequence(line) == static_cast<long>(seq))
                delay = std::chrono::duration<double, std::milli>(Clock::now() - sent).count();
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return delay;
}

std::string DescribeDelay(double ms)
{
    char text[64];
    if (ms < 0)
        std::snprintf(text, sizeof text, "never logged (60 s)");
    else
        std::snprintf(text, sizeof text, "logged after %.0f ms", ms);
    return text;
}

double Mb(long kb)
{
    return kb / 1024.0;
}

}  // namespace

int main(int argc, char** argv)
{
    int first = 1;
    const bool smoke = argc > 1 && std::string(argv[1]) == "--smoke";
    SSettings settings;
    if (smoke) {
        ++first;
        settings = SSettings{300, 300, 6, 20, 1, 50};
    }
    if (argc > first)
        settings.spoofed = static_cast<uint32_t>(std::atol(argv[first]));
    if (argc > first + 1)
        settings.crowdRate = std::atof(argv[first + 1]);
    if (argc > first + 2)
        settings.seconds = std::atof(argv[first + 2]);
    if (argc > first + 3)
        settings.unitRate = std::atof(argv[first + 3]);
    if (argc > first + 4)
        settings.units = static_cast<size_t>(std::atol(argv[first + 4]));

    const CCoreSplit cores;
    CE2eWorld world;
    CE2eWorld::Options options;
    options.demoUnits = false;
    world.Build(options);
    cores.Units();
    std::vector<std::unique_ptr<fwtest::SimulatedUnit>> agents;
    if (std::string error; !StartRegisteredUnits(world, settings.units, "unit", agents, error)) {
        std::fprintf(stderr, "trap_hostile_bench: %s\n", error.c_str());
        return 1;
    }
    std::vector<SUnit> units;
    for (size_t i = 0; i < agents.size(); ++i) {
        SUnit unit{agents[i]->Address(), Mac(i), socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)};
        sockaddr_in a{};
        a.sin_family = AF_INET;
        inet_pton(AF_INET, unit.address.c_str(), &a.sin_addr);
        bind(unit.socket, reinterpret_cast<sockaddr*>(&a), sizeof a);
        units.push_back(unit);
    }
    // The new unit: an agent that answers, registered nowhere.
    auto newAgent = std::make_unique<fwtest::SimulatedUnit>(fwtest::DemoUnitConfig("classic", Mac(settings.units)));
    {
        std::string error;
        if (!newAgent->Start(&error)) {
            std::fprintf(stderr, "trap_hostile_bench: simulated unit: %s\n", error.c_str());
            return 1;
        }
    }
    {
        // Found by its type's defaults, as a new unit is.
        CDatabase reference;
        reference.Open(fw::db::kAppDataSourceName);
        reference.ExecuteSQL("UPDATE \"SNMP_PREF_GENERAL\" SET \"REMOTE_PORT\" = " +
                             std::to_string(newAgent->Port()));
        reference.Close();
    }
    SUnit newUnit{newAgent->Address(), Mac(settings.units), socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)};
    {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        inet_pton(AF_INET, newUnit.address.c_str(), &a.sin_addr);
        bind(newUnit.socket, reinterpret_cast<sockaddr*>(&a), sizeof a);
    }
    std::filesystem::create_directories(fw::paths::TrapLogDir());
    CLogLines ourLog(fw::paths::TrapLogDir(), "Traplog", ".txt");
    // MAC  AGENT  GENERIC  SPECIFIC  TIMESTAMP  v1  -->...
    const auto ourSequence = [&](const std::string& line) -> long {
        if (line.size() < 14 || line.compare(0, 8, "02005EA1") != 0 || line.find("  v1  ") == std::string::npos)
            return -1;
        size_t at = 0;
        for (int field = 0; field < 4 && at != std::string::npos; ++field)
            at = line.find("  ", at == 0 ? 0 : at + 2);
        return at == std::string::npos ? -1 : std::atol(line.c_str() + at + 2);
    };
    CServerErrors errors;
    if (!errors.StartServer(world, cores))
        return 1;
    uint32_t seq = 1;
    const pid_t server = world.ServerPid();
    const long ourStart = ResidentKb(server);
    const SResult ourQuiet = RunPhase(settings, cores, world.TrapPort(), units, false, ourLog, ourSequence, seq);
    const auto ourCrafted = Crafted(settings, cores, world.TrapPort(), server);
    const SResult ourHostile = RunPhase(settings, cores, world.TrapPort(), units, true, ourLog, ourSequence, seq);
    const double ourNewUnit =
        NewUnitBehindACrowd(settings, cores, world.TrapPort(), newUnit, 101, ourLog, ourSequence, seq);
    const long ourAfter = ResidentKb(server);
    std::string reasons;
    uint64_t counted = 0;
    const int serverExit = StopServer(world, errors, counted, reasons);

    CTrapd trapd;
    if (!trapd.Start("%a %v\n", cores))
        return 1;
    CLogLines& refLog = trapd.Log();
    refLog.Count();
    const auto refSequence = [](const std::string& line) -> long {
        const size_t at = line.find(kMarker);
        return at == std::string::npos ? -1 : std::atol(line.c_str() + at + std::strlen(kMarker));
    };
    const long refStart = ResidentKb(trapd.pid);
    const SResult refQuiet = RunPhase(settings, cores, trapd.port, units, false, refLog, refSequence, seq);
    const auto refCrafted = Crafted(settings, cores, trapd.port, trapd.pid);
    const SResult refHostile = RunPhase(settings, cores, trapd.port, units, true, refLog, refSequence, seq);
    const double refNewUnit = NewUnitBehindACrowd(settings, cores, trapd.port, newUnit, 102, refLog, refSequence, seq);
    const long refAfter = ResidentKb(trapd.pid);

    std::printf("hostile storm: %zu registered unit(s) at %.0f traps/s each for %.0f s (SNMPv1 warmStart, MAC "
                "binding), alone and beside %u spoofed sources x 3 v2c coldStarts at %.0f/s; %u crafted traps of "
                "64 KB; %s\n",
                settings.units, settings.unitRate, settings.seconds, settings.spoofed, settings.crowdRate,
                settings.crafted, cores.Describe().c_str());
    std::printf("ours alone:       %s\n", Describe(ourQuiet).c_str());
    std::printf("ours in the crowd: %s\n", Describe(ourHostile).c_str());
    std::printf("ours: counted %llu traps not logged (crowd and crafted), server exit %d\n%s",
                static_cast<unsigned long long>(counted), serverExit, reasons.c_str());
    std::printf("snmptrapd alone:       %s\n", Describe(refQuiet).c_str());
    std::printf("snmptrapd in the crowd: %s\n", Describe(refHostile).c_str());
    std::printf("new unit behind %u fresh spoofed sources: ours %s (registered), snmptrapd %s\n", settings.spoofed,
                DescribeDelay(ourNewUnit).c_str(), DescribeDelay(refNewUnit).c_str());
    std::printf("resident memory: ours %.1f MB at start, %.1f -> %.1f MB over the crafted traps, %.1f MB after "
                "the crowd; snmptrapd %.1f MB, %.1f -> %.1f MB, %.1f MB\n",
                Mb(ourStart), Mb(ourCrafted.first), Mb(ourCrafted.second), Mb(ourAfter), Mb(refStart),
                Mb(refCrafted.first), Mb(refCrafted.second), Mb(refAfter));
    if (ourQuiet.logged == 0 || ourHostile.logged == 0 || refQuiet.logged == 0 || refHostile.logged == 0) {
        std::fprintf(stderr, "trap_hostile_bench: the run did not complete\n");
        return 1;
    }
    const bool met = ourHostile.logged == ourHostile.sent && ourHostile.median < 1000 && ourNewUnit >= 0 &&
                     ourNewUnit < 10000;
    std::printf("target (every unit trap logged in the crowd, median delay under 1 s, the new unit registered "
                "within 10 s): %s\n",
                met ? "met" : "not met");
    std::printf("ratio (our unit rate / snmptrapd unit rate, in the crowd): %.2f\n", ourHostile.rate / refHostile.rate);
    return 0;
}
