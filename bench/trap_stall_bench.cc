// The trap log while the database stalls: the real server program with
// registered simulated units sending boot traps round the fleet (each one
// changes its unit's row) and a stall of the database for a while in the
// middle: the SQLite user data source held by another connection's open
// write transaction, or, with --postgresql, every backend of the server's
// two databases in a private cluster stopped (SIGSTOP) and then let go on.
// Prints the largest lateness of a trap's log line (from the trap sent to
// its line in the log) before, during and after the stall.
//   trap_stall_bench [--postgresql] [--smoke] [STALL_SECONDS [UNITS [TRAP_RATE]]]
#include <signal.h>
#include <sys/types.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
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

using namespace fwbench;

// Three threads share one time line: the sender notes when each trap leaves, the staller holds up
// the database in the middle, and this thread reads the log and pairs each line with its trap. The
// pairing is by MAC and position: a unit's third line belongs to its third trap. The sent times
// are shared under the lock, while the counts of matched lines and the worst values belong to this
// thread. The result is 0 only if the server exited with 0 and every trap was logged; lateness is
// printed but does not change it.
int main(int argc, char** argv)
{
    int first = 1;
    const bool postgresql = argc > first && std::string(argv[first]) == "--postgresql";
    if (postgresql)
        ++first;
    const bool smoke = argc > first && std::string(argv[first]) == "--smoke";
    if (smoke)
        ++first;
    const double stallSeconds = argc > first ? std::atof(argv[first]) : (smoke ? 2 : 10);
    const size_t unitCount = argc > first + 1 ? static_cast<size_t>(std::atol(argv[first + 1])) : (smoke ? 4 : 30);
    const double trapRate = argc > first + 2 ? std::atof(argv[first + 2]) : 30;
    // With the defaults the traps run for 5 + 10 + 5 = 20 s, which at 30/s makes 600 traps.
    const auto quiet = std::chrono::seconds(smoke ? 1 : 5);  // before and after the stall
    const auto stall = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(stallSeconds));

    const CCoreSplit cores;
    CE2eWorld world;
    CE2eWorld::Options options;
    options.demoUnits = false;
    if (postgresql)
        options.engine = fw::db::EDbEngine::kPostgreSql;
    world.Build(options);
    cores.Units();
    std::vector<std::unique_ptr<fwtest::SimulatedUnit>> units;
    if (std::string error; !StartRegisteredUnits(world, unitCount, "stall", units, error)) {
        std::fprintf(stderr, "trap_stall_bench: %s\n", error.c_str());
        return 1;
    }
    std::filesystem::create_directories(fw::paths::TrapLogDir());
    CServerErrors errors;
    if (!errors.StartServer(world, cores))
        return 1;

    // Each unit's traps are logged in the order it sent them.
    std::mutex lock;
    // Keyed by the MAC as text, which has to match the first word of the log line.
    std::map<std::string, std::vector<Clock::time_point>> sent;
    // Lines matched so far for a MAC, and so the index of its next trap in sent.
    std::map<std::string, size_t> logged;
    const auto start = Clock::now();
    // With the defaults the stall lasts from 5 s to 15 s after the start, and the sending ends at
    // 20 s.
    const auto stallFrom = start + quiet;
    const auto stallTo = stallFrom + stall;
    const auto end = stallTo + quiet;
    enum { kBefore, kDuring, kAfter };
    double worst[3] = {0, 0, 0};
    uint64_t lines = 0;
    // Cleared after the last time is stored, so a reader that sees false knows that the number of
    // traps sent is final.
    std::atomic<bool> sending{true};

    std::thread sender([&] {
        cores.Sender();
        fwtest::CAnySourceSender out;
        for (uint64_t i = 0;; ++i) {
            const auto at = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(i / trapRate));
            if (at >= end)
                break;
            std::this_thread::sleep_until(at);
            const size_t unit = i % units.size();
            const std::string trap = fwtest::Message(
                1, 0xA7, fwtest::V2TrapBody({1, 3, 6, 1, 6, 3, 1, 1, 5, 1}, fwtest::MacBinding(Mac(unit))));
            {
                // Stored before the send, so that the line cannot turn up in the log ahead of its
                // time. The lock is let go before sending, so the reader does not wait for the
                // network.
                std::lock_guard<std::mutex> guard(lock);
                sent[Mac(unit)].push_back(Clock::now());
            }
            out.Send(units[unit]->Address(), world.TrapPort(), trap);
        }
        sending = false;
    });
    // Written by the staller and read only after its join, so it needs no lock.
    size_t stopped = 0;
    std::thread staller([&] {
        std::this_thread::sleep_until(stallFrom);
        if (!postgresql) {
            // The database's write lock, held by a transaction that wrote.
            CDatabase held;
            held.Open(fw::db::kUserDataSourceName);
            held.BeginTrans();
            // Each name is set to itself: the write is what takes the lock, and no value changes.
            // The rollback after the sleep lets it go.
            held.ExecuteSQL("UPDATE \"UNIT_COLLECTION\" SET \"DISPLAY_NAME\" = \"DISPLAY_NAME\"");
            std::this_thread::sleep_until(stallTo);
            held.Rollback();
            return;
        }
        // The server's backends: those of its two databases but these.
        CDatabase app, user;
        app.Open(fw::db::kAppDataSourceName);
        user.Open(fw::db::kUserDataSourceName);
        std::vector<pid_t> backends;
        {
            CStatement query(user);
            // Leaves out the two connections opened here, this one by pg_backend_pid() and the
            // other by the bound pid: stopping them would block this thread's own work. The type
            // filter passes over the cluster's background processes.
            query.Prepare("SELECT \"pid\" FROM \"pg_stat_activity\" WHERE \"datname\" IN (current_database(), ?) "
                          "AND \"backend_type\" = 'client backend' AND \"pid\" <> pg_backend_pid() AND \"pid\" <> ?");
            CStatement appName(app);
            appName.ExecDirect("SELECT current_database() || '|' || pg_backend_pid()");
            appName.Fetch();
            // Database name and pid in one text: "app|4711" is split at the bar into "app" and
            // 4711, bound in the order of the placeholders.
            const std::string text = appName.GetText(1);
            query.BindText(text.substr(0, text.find('|')));
            query.BindLong(std::atoi(text.substr(text.find('|') + 1).c_str()));
            query.Execute();
            while (query.Fetch())
                backends.push_back(static_cast<pid_t>(query.GetLong(1)));
        }
        // Counts only the signals that were delivered; a backend may have ended since the query.
        for (pid_t backend : backends)
            if (::kill(backend, SIGSTOP) == 0)
                ++stopped;
        std::this_thread::sleep_until(stallTo);
        // Has to reach every backend stopped above: a stopped process stays so until SIGCONT, and
        // the server would go on waiting for it.
        for (pid_t backend : backends)
            ::kill(backend, SIGCONT);
    });
    CLogLines log(fw::paths::TrapLogDir(), "Traplog", ".txt");
    const auto settle = std::chrono::seconds(30);
    for (;;) {
        // Taken once before the log is read and used for each line found in this pass. A line is
        // noticed only by a pass, so the lateness is about as fine as the 5 ms pause plus the
        // reading.
        const auto now = Clock::now();
        log.Count([&](const std::string& line) {
            const std::string mac = line.substr(0, line.find(' '));
            std::lock_guard<std::mutex> guard(lock);
            auto& times = sent[mac];
            size_t& k = logged[mac];
            // A line with an unknown MAC, or one more than its unit has sent, is passed over and
            // not counted.
            if (k >= times.size())
                return;
            const Clock::time_point at = times[k++];
            // The phase goes by when the trap was sent, not logged: with the defaults, one sent at
            // 14.9 s and logged at 15.4 s counts as during the stall, 0.5 s late.
            const int phase = at < stallFrom ? kBefore : at < stallTo ? kDuring : kAfter;
            worst[phase] = std::max(worst[phase], std::chrono::duration<double>(now - at).count());
            ++lines;
        });
        // The total is added up only once the sending is over, when it can no longer grow. If
        // lines stay missing, the loop gives up 30 s after the end of the sending.
        if ((!sending && [&] {
                std::lock_guard<std::mutex> guard(lock);
                size_t total = 0;
                for (const auto& [mac, times] : sent)
                    total += times.size();
                return lines >= total;
            }()) ||
            now > end + settle)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // After both joins the sent times can be read without the lock, and the stall is over before
    // the server is asked to stop.
    sender.join();
    staller.join();
    uint64_t total = 0;
    for (const auto& [mac, times] : sent)
        total += times.size();
    std::string reasons;
    uint64_t counted = 0;
    const int exit = StopServer(world, errors, counted, reasons);
    const std::string how = postgresql ? "the server's " + std::to_string(stopped) + " PostgreSQL backends stopped"
                                       : std::string("the SQLite user data source held by another connection's "
                                                     "write transaction");
    std::printf("stall: %zu units' coldStarts at %.0f/s, %s for %.0f s; %s\n", unitCount, trapRate, how.c_str(),
                stallSeconds, cores.Describe().c_str());
    std::printf("traps sent %llu, logged %llu, counted %llu\n%s", static_cast<unsigned long long>(total),
                static_cast<unsigned long long>(lines), static_cast<unsigned long long>(counted), reasons.c_str());
    std::printf("largest lateness of a log line: before the stall %.3f s, during %.3f s, after %.3f s\n", worst[kBefore],
                worst[kDuring], worst[kAfter]);
    const double largest = std::max({worst[kBefore], worst[kDuring], worst[kAfter]});
    std::printf("largest lateness: %.3f s (%s)\n", largest, largest <= 1.0 ? "within 1 s" : "more than 1 s late");
    return exit == 0 && lines == total ? 0 : 1;
}
