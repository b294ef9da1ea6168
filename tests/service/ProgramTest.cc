#include "platform/paths/Paths.h"
#include "platform/service/ServiceManager.h"
#include "idl/OrbInit.h"
#include "idl/ServerReference.h"
#include "server/runtime/RegistryHelper.h"
#include "server/units/FleetwardenServant.h"

#include "TestProcess.h"
#include "tests/fixtures/net/FreePort.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fcntl.h>
#include <thread>
#include <csignal>
#include <cstdlib>
#include <sys/socket.h>
#include <filesystem>
#include <fstream>
#include <cstring>
#include <cstddef>
#include <functional>
#include <iostream>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <poll.h>
#include <sstream>
#include <unistd.h>

extern char** environ;

namespace {

using fw::service::State;

const std::string kBinary = FLEETWARDEN_BIN;
const std::string kUnit = "Warden_3_2";

const std::string kInstalled = "[0x40000001] \"Fleetwarden Network 3.2\" was successfully installed.";
const std::string kUninstalled = "[0x40000004] \"Fleetwarden Network 3.2\" was successfully uninstalled.";
const std::string kStarted = "[0x40000002] \"Fleetwarden Network 3.2\" started successfully.";
const std::string kStopped = "[0x40000003] \"Fleetwarden Network 3.2\" stopped successfully.";
// A failure keeps its message's number and says why in words.
const std::string kNotRunning = "[0xC0000012] Failed to stop the service, ErrorCode:3 (it is not running).";
const std::string kDidNotStop = "[0xC0000012] Failed to stop the service, ErrorCode:110 (it is still running after ";
// Each event line as the commands print it.
const std::string kLinePrefix = "Fleetwarden Network 3.2[";

// Whether a TCP connection to 127.0.0.1:port is taken at once: no retry,
// so a server that only starts to listen later does not answer.
bool Answers(uint32_t port) {
    const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = s >= 0 && connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    if (s >= 0) close(s);
    return ok;
}

// A UDP socket holding `port` on every address, as another trap receiver would.
int HoldUdpPort(uint32_t port) {
    const int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    if (s >= 0 && bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return s;
    if (s >= 0) close(s);
    return -1;
}

// Whether the process has `path` open.
bool HoldsOpen(pid_t pid, const std::string& path) {
    std::error_code error;
    for (std::filesystem::directory_iterator it("/proc/" + std::to_string(pid) + "/fd", error), end;
         !error && it != end; it.increment(error)) {
        if (std::filesystem::read_symlink(it->path(), error) == path) return true;
    }
    return false;
}

// The variables of a running process.
std::string EnvironmentBlockOf(pid_t pid) {
    return std::string(1, '\0') + fwtest::ReadFile("/proc/" + std::to_string(pid) + "/environ");
}

// The server program run under a temp root, as the operator would run it.
class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Short stop polls, also when run outside ctest.
        setenv("FLEETWARDEN_STOP_POLL_MS", "150", 0);
        fw::paths::SetRoot(m_root.Path());
        fwtest::Outcome setup = fwtest::RunProgram({DBSETUP_BIN, "--root", m_root.Path(), "--sql-dir", SQL_DIR});
        ASSERT_EQ(setup.exitCode, 0) << setup.out << setup.err;
        m_wardenPort = fwtest::FreePort(SOCK_STREAM);
        ASSERT_NE(m_wardenPort, 0u);
        ASSERT_TRUE(CMFCRegistryHelper("Warden_3_2", true).SetDword("Settings", "WardenPort", m_wardenPort));
        m_trapPort = fwtest::FreePort(SOCK_DGRAM);
        ASSERT_NE(m_trapPort, 0u);
        ASSERT_TRUE(CMFCRegistryHelper("Warden_3_2", true).SetDword("Settings", "SnmpTrapPort", m_trapPort));
    }

    void TearDown() override {
        // A service left running by a failed test must not outlive it.
        if (pid_t pid = RecordedPid(); pid > 0 && Query() == State::Running) kill(pid, SIGKILL);
        fw::paths::SetRoot("");
    }

    fwtest::Outcome Fw(std::vector<std::string> words) {
        std::vector<std::string> argv{kBinary};
        argv.insert(argv.end(), words.begin(), words.end());
        argv.push_back("--root");
        argv.push_back(m_root.Path());
        return fwtest::RunProgram(argv);
    }

    State Query() {
        fw::service::ServiceManager m;
        State state = State::Stopped;
        EXPECT_EQ(m.Open(), 0);
        EXPECT_EQ(m.Query(kUnit, state), 0);
        return state;
    }

    // The runner's record of the server.
    std::string PidFile() { return fw::service::RunDir() + "/" + kUnit + ".pid"; }
    pid_t RecordedPid() {
        std::ifstream in(PidFile());
        long pid = 0;
        in >> pid;
        return static_cast<pid_t>(pid);
    }

    std::string Log() { return fwtest::ReadFile(fw::service::LogPath(kUnit)); }
    std::string NotInstalled() {
        return "[0xC000000F] Failed to open the service, ErrorCode:2 (it is not installed below this root: run "
               "fleetwarden --root " + m_root.Path() + " -install first).";
    }
    std::string AlreadyRunning() {
        return "[0xC0000011] Failed to start the service, ErrorCode:114 (it is already running, pid " +
               std::to_string(RecordedPid()) + ").";
    }
    std::string Success(const std::string& what) {
        return "Warden_3_2 " + what + " (pid " + std::to_string(RecordedPid()) + ")\n";
    }
    std::string UnitText() { return fwtest::ReadFile(fw::service::UnitPath(kUnit)); }

    // Starts the server in console mode with its error output in
    // console.err below the root, and waits until it serves; the path.
    std::string StartConsole(fwtest::ChildProcess& server) {
        const std::string errPath = m_root.Path() + "/console.err";
        const int errFd = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        EXPECT_GE(errFd, 0);
        fwtest::SpawnOptions options;
        options.err = errFd;
        EXPECT_TRUE(server.Start({kBinary, "--root", m_root.Path(), "-console"}, options));
        close(errFd);
        EXPECT_TRUE(server.ReadUntil("SERVICE_RUNNING\n", std::chrono::seconds(60))) << server.Output();
        return errPath;
    }

    fwtest::TempDir m_root;
    uint32_t m_wardenPort = 0;
    uint32_t m_trapPort = 0;
};

#define EXPECT_RUN(outcome, code, text)                                                    \
    do {                                                                                   \
        fwtest::Outcome o_ = (outcome);                                                    \
        EXPECT_EQ(o_.exitCode, code) << "out: " << o_.out << "\nerr: " << o_.err;          \
        EXPECT_NE(o_.err.find(text), std::string::npos) << "err: " << o_.err;              \
    } while (0)

// A success is reported on standard output, where a script looks for it.
#define EXPECT_RUN_OUT(outcome, text)                                                      \
    do {                                                                                   \
        fwtest::Outcome o_ = (outcome);                                                    \
        EXPECT_EQ(o_.exitCode, 0) << "out: " << o_.out << "\nerr: " << o_.err;             \
        EXPECT_NE(o_.out.find(text), std::string::npos) << "out: " << o_.out;              \
        EXPECT_EQ(o_.err, "");                                                             \
    } while (0)

TEST_F(ProgramTest, InstallWritesAVerifiedUnitPerStartType) {
    struct Case {
        std::vector<std::string> words;
        bool enabled;
        bool disabled;
    };
    const Case cases[] = {
        {{"-INSTALL", "-Auto"}, true, false},
        {{"-install"}, true, false},
        {{"-install", "-manual"}, false, false},
        {{"/install", "/disable"}, false, true},
    };
    const bool verify = fwtest::CanVerifyUnits();
    if (!verify) std::cout << "[ SKIPPED  ] systemd-analyze cannot run here: unit files not verified\n";
    const std::string wants = m_root.Path() + "/etc/systemd/system/multi-user.target.wants/" + kUnit + ".service";
    // Without systemd the next step is the runner's, and the command says so.
    const std::string installed =
        kInstalled + "\n" +
        (fw::service::SystemdRuns() ? std::string()
                                    : "Fleetwarden Network 3.2: systemd is not running here: fleetwarden --root " +
                                          m_root.Path() + " -start runs the service with the program's own runner.\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words.back());
        EXPECT_RUN_OUT(Fw(c.words), installed);
        const std::string text = UnitText();
        EXPECT_NE(text.find("ExecStart=" + kBinary + " --service --root " + m_root.Path() + "\n"), std::string::npos)
            << text;
        EXPECT_NE(text.find("Description=Fleetwarden Network 3.2: Manage Voice over Ip units.\n"), std::string::npos);
        // Started means serving, for systemd as for the runner.
        EXPECT_NE(text.find("\nType=notify\n"), std::string::npos) << text;
        struct stat st {};
        EXPECT_EQ(lstat(wants.c_str(), &st) == 0, c.enabled);

        if (verify) {
            fwtest::Outcome v = fwtest::VerifyUnit(fw::service::UnitPath(kUnit));
            EXPECT_EQ(v.exitCode, 0) << v.err;
        }

        // Installed already: refused, and nothing reported as installed.
        fwtest::Outcome again = Fw(c.words);
        EXPECT_EQ(again.exitCode, 1);
        EXPECT_NE(again.err.find("ErrorCode:17"), std::string::npos) << again.err;
        EXPECT_EQ((again.out + again.err).find(kInstalled), std::string::npos);

        if (c.disabled)
            EXPECT_RUN(Fw({"-start"}), 1,
                       "[0xC0000011] Failed to start the service, ErrorCode:1 (it is disabled: its unit refuses to be "
                       "started).");

        EXPECT_RUN_OUT(Fw({"-uninstall"}), kUninstalled);
        EXPECT_EQ(lstat(wants.c_str(), &st), -1);
        EXPECT_EQ(access(fw::service::UnitPath(kUnit).c_str(), F_OK), -1);
    }
}

// Refused, and nothing is made for the refusal: neither the units' or the
// runner's folders, nor a root that was never there.
TEST_F(ProgramTest, CommandsOnAServiceNotInstalled) {
    const std::string never = m_root.Path() + "/never-installed";
    for (const char* word : {"-start", "-stop", "-stop_wait", "-restart", "-uninstall"}) {
        SCOPED_TRACE(word);
        EXPECT_RUN(Fw({word}), 1, NotInstalled());
        EXPECT_EQ(access(fw::service::UnitDir().c_str(), F_OK), -1);
        EXPECT_EQ(access(fw::service::RunDir().c_str(), F_OK), -1);
        fwtest::Outcome o = fwtest::RunProgram({kBinary, word, "--root", never});
        EXPECT_EQ(o.exitCode, 1);
        EXPECT_NE(o.err.find("it is not installed below this root: run fleetwarden --root " + never), std::string::npos)
            << o.err;
        EXPECT_EQ(access(never.c_str(), F_OK), -1);
    }
}

// What the runner refuses, each with its reason and the object it names;
// nothing is started and nothing at the log's name is touched.
TEST_F(ProgramTest, RunnerRefusalsSayWhy) {
    const std::string log = fw::service::LogPath(kUnit);
    const std::string elsewhere = m_root.Path() + "/elsewhere.log";
    struct Case {
        const char* name;
        std::function<void()> plant;
        std::string refusal;
    };
    const Case cases[] = {
        {"link at the log",
         [&] {
             std::ofstream(elsewhere) << "kept\n";
             ASSERT_EQ(symlink(elsewhere.c_str(), log.c_str()), 0);
         },
         "[0xC0000011] Failed to start the service, ErrorCode:40 (" + log +
             " is a symbolic link, which is not followed)."},
        {"FIFO at the log", [&] { ASSERT_EQ(mkfifo(log.c_str(), 0600), 0); },
         "[0xC0000011] Failed to start the service, ErrorCode:6 (" + log + " is a named pipe, not a plain file)."},
    };
    EXPECT_RUN_OUT(Fw({"-install", "-manual"}), kInstalled);
    ASSERT_TRUE(fw::paths::MakeDirs(fw::paths::LogDir()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.plant();
        fwtest::Outcome o = Fw({"-start"});
        EXPECT_EQ(o.exitCode, 1);
        EXPECT_NE(o.err.find(kLinePrefix), std::string::npos) << o.err;
        EXPECT_NE(o.err.find(c.refusal), std::string::npos) << o.err;
        EXPECT_EQ(o.out, "");
        EXPECT_EQ(Query(), State::Stopped);
        std::remove(log.c_str());
    }
    EXPECT_EQ(fwtest::ReadFile(elsewhere), "kept\n");

    // Already running: the pid of the one that runs.
    EXPECT_RUN_OUT(Fw({"-start"}), Success("started"));
    EXPECT_RUN(Fw({"-start"}), 1, AlreadyRunning());
    const std::string stopped = Success("stopped");
    EXPECT_RUN_OUT(Fw({"-stop_wait"}), stopped);
    EXPECT_RUN_OUT(Fw({"-uninstall"}), kUninstalled);
    // Not installed: the command that installs it below this root.
    EXPECT_RUN(Fw({"-start"}), 1, NotInstalled());
}

TEST_F(ProgramTest, StartStopRestartThroughTheRunner) {
    EXPECT_RUN_OUT(Fw({"-install", "-manual"}), kInstalled);

    // Each success is one line on standard output, naming the process, once
    // the server serves. A caller's variable never reaches it: it would
    // take the server's place of its account's .pgpass.
    setenv("PGPASSFILE", "/root/.pgpass", 1);
    EXPECT_RUN_OUT(Fw({"-start"}), Success("started"));
    unsetenv("PGPASSFILE");
    EXPECT_TRUE(Answers(m_wardenPort));
    EXPECT_EQ(Query(), State::Running);
    EXPECT_EQ(EnvironmentBlockOf(RecordedPid()).find(std::string(1, '\0') + "PGPASSFILE="), std::string::npos);
    EXPECT_NE(EnvironmentBlockOf(RecordedPid()).find(std::string(1, '\0') + "PATH=/usr/local/sbin:"), std::string::npos);
    ASSERT_TRUE(fwtest::Eventually([&] { return Log().find(kStarted) != std::string::npos; })) << Log();
    EXPECT_NE(Log().find("Service Control Manager: SERVICE_RUNNING"), std::string::npos);
    const pid_t first = RecordedPid();

    EXPECT_RUN(Fw({"-start"}), 1, AlreadyRunning());
    EXPECT_EQ(RecordedPid(), first);

    // Restart waits for the old process to end before starting a new one.
    EXPECT_RUN_OUT(Fw({"-restart"}), Success("restarted"));
    EXPECT_TRUE(Answers(m_wardenPort));
    EXPECT_EQ(Query(), State::Running);
    EXPECT_NE(RecordedPid(), first);
    EXPECT_EQ(fwtest::Count(Log(), kStopped), 1u);
    ASSERT_TRUE(fwtest::Eventually([&] { return fwtest::Count(Log(), kStarted) == 2; })) << Log();

    // stop_wait returns once the service has stopped.
    const std::string stopped = Success("stopped");
    EXPECT_RUN_OUT(Fw({"-stop_wait"}), stopped);
    EXPECT_EQ(Query(), State::Stopped);
    EXPECT_EQ(fwtest::Count(Log(), kStopped), 2u);

    EXPECT_RUN(Fw({"-stop"}), 1, kNotRunning);
    EXPECT_RUN(Fw({"-stop_wait"}), 1, kNotRunning);
    EXPECT_EQ(Query(), State::Stopped);

    // A restart of a stopped service starts it, as systemctl restart does.
    EXPECT_RUN_OUT(Fw({"-restart"}), Success("started"));
    EXPECT_TRUE(Answers(m_wardenPort));
    EXPECT_EQ(Query(), State::Running);
    // Stop a server that has come up: one stopped before it blocks its stop
    // signals simply ends, without the stopped event.
    ASSERT_TRUE(fwtest::Eventually([&] { return fwtest::Count(Log(), kStarted) == 3; })) << Log();
    const std::string stopping = Success("stopping");
    EXPECT_RUN_OUT(Fw({"-stop"}), stopping);
    ASSERT_TRUE(fwtest::Eventually([&] { return Query() == State::Stopped; }));
    EXPECT_EQ(fwtest::Count(Log(), kStopped), 3u);
    EXPECT_NE(Log().find("Service Control Manager: SERVICE_STOPPED"), std::string::npos);

    // The record of the ended server goes with its unit.
    EXPECT_EQ(access(PidFile().c_str(), F_OK), 0);
    EXPECT_RUN_OUT(Fw({"-uninstall"}), kUninstalled);
    EXPECT_NE(access(PidFile().c_str(), F_OK), 0);
    EXPECT_RUN(Fw({"-uninstall"}), 1, NotInstalled());
}

// Uninstalling a running server stops it first: nothing is left running
// without a unit, and no record of it makes a later command fail.
TEST_F(ProgramTest, UninstallStopsARunningServiceFirst) {
    EXPECT_RUN_OUT(Fw({"-install", "-manual"}), kInstalled);
    EXPECT_RUN_OUT(Fw({"-start"}), Success("started"));
    const pid_t pid = RecordedPid();
    const std::string stopped = Success("stopped");
    const fwtest::Outcome o = Fw({"-uninstall"});
    EXPECT_EQ(o.exitCode, 0) << o.err;
    EXPECT_EQ(o.err, "");
    // Said as -stop_wait says it, before the uninstalled line.
    EXPECT_LT(o.out.find(stopped), o.out.find(kUninstalled)) << o.out;
    EXPECT_NE(o.out.find(kUninstalled), std::string::npos) << o.out;
    EXPECT_EQ(fwtest::Count(Log(), kStopped), 1u);
    // Ended (at most a zombie not yet reaped by whoever adopted it).
    const std::string stat = fwtest::ReadFile("/proc/" + std::to_string(pid) + "/stat");
    EXPECT_TRUE(stat.empty() || stat.find(") Z ") != std::string::npos) << stat;
    for (const std::string& left : {PidFile(), fw::service::RunDir() + "/" + kUnit + ".lock", fw::service::UnitPath(kUnit)})
        EXPECT_NE(access(left.c_str(), F_OK), 0) << left;

    EXPECT_RUN(Fw({"-start"}), 1, NotInstalled());
    EXPECT_RUN_OUT(Fw({"-install", "-manual"}), kInstalled);
    EXPECT_RUN_OUT(Fw({"-start"}), Success("started"));
    EXPECT_RUN_OUT(Fw({"-stop_wait"}), Success("stopped"));
}

// The runner started under umask 000: the server gets its unit's UMask=
// (0077), and every folder made for it has its own mode, so nothing below
// the root is open to others.
TEST_F(ProgramTest, ServiceGetsItsUnitsUmaskWhateverTheCallers) {
    const mode_t saved = umask(0);
    EXPECT_RUN_OUT(Fw({"-install", "-manual"}), kInstalled);
    ASSERT_NE(UnitText().find("\nUMask=0077\n"), std::string::npos);
    EXPECT_RUN_OUT(Fw({"-start"}), Success("started"));
    EXPECT_RUN_OUT(Fw({"-stop_wait"}), Success("stopped"));
    umask(saved);
    const std::string& root = m_root.Path();
    const struct {
        std::string path;
        mode_t mode;
    } made[] = {
        // By the server, under its unit's mask.
        {fw::paths::CfgFileDir(), 0700},
        {fw::paths::HierarchiesDir(), 0700},
        {fw::paths::FiltersDir(), 0700},
        {fw::paths::TrapLogDir(), 0700},
        // By -install and the runner, each with its own mode.
        {root + "/etc/systemd", 0755},
        {fw::service::UnitDir(), 0755},
        {fw::service::RunDir(), 0755},
        {fw::paths::LogDir(), 0750},
        {fw::service::LogPath(kUnit), 0640},
    };
    for (const auto& m : made) {
        struct stat st {};
        ASSERT_EQ(lstat(m.path.c_str(), &st), 0) << m.path;
        EXPECT_EQ(st.st_mode & 07777, m.mode) << m.path;
    }
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        struct stat st {};
        ASSERT_EQ(lstat(entry.path().c_str(), &st), 0);
        EXPECT_EQ(S_ISLNK(st.st_mode) ? 0 : st.st_mode & S_IWOTH, 0u) << entry.path();
    }
}

// Without systemctl (a container, a host without systemd installed) the
// unit is still written and enabled by its link, and removed with it.
TEST_F(ProgramTest, InstallAndUninstallWithoutSystemctl) {
    const std::string path = getenv("PATH") ? getenv("PATH") : "";
    fwtest::TempDir noTools;
    setenv("PATH", noTools.Path().c_str(), 1);
    ASSERT_FALSE(fw::service::SystemctlInstalled());
    const fwtest::Outcome installed = Fw({"-install"});
    const fwtest::Outcome uninstalled = [&] {
        struct stat st {};
        const std::string wants = fw::service::UnitDir() + "/multi-user.target.wants/" + kUnit + ".service";
        EXPECT_EQ(lstat(wants.c_str(), &st), 0);
        EXPECT_EQ(std::filesystem::read_symlink(wants).string(), "/etc/systemd/system/" + kUnit + ".service");
        fwtest::Outcome o = Fw({"-uninstall"});
        EXPECT_NE(lstat(wants.c_str(), &st), 0);
        return o;
    }();
    setenv("PATH", path.c_str(), 1);
    const std::string said =
        fw::service::SystemdRuns() ? std::string()
                                   : "Fleetwarden Network 3.2: systemd is not installed here (no systemctl): fleetwarden "
                                     "--root " + m_root.Path() + " -start runs the service with the program's own runner.\n";
    EXPECT_RUN_OUT(installed, kInstalled + "\n" + said);
    EXPECT_RUN_OUT(uninstalled, kUninstalled);
    EXPECT_NE(access(fw::service::UnitPath(kUnit).c_str(), F_OK), 0);
}

// A server that ends before it serves is no start: the command fails with
// the server's own event line and a non-zero exit, also when its unit (as
// an earlier install wrote it) does not report readiness.
TEST_F(ProgramTest, StartOfAServerThatEndsFailsWithItsOwnLine) {
    EXPECT_RUN_OUT(Fw({"-install", "-manual"}), kInstalled);
    const std::string notifyUnit = UnitText();
    std::string simpleUnit = notifyUnit;
    ASSERT_NE(simpleUnit.find("Type=notify\n"), std::string::npos);
    simpleUnit.replace(simpleUnit.find("Type=notify\n"), 12, "Type=simple\n");
    struct Case {
        const char* word;
        const std::string* unit;
        std::function<void()> spoil;
        std::string line;
    };
    int heldPort = -1;
    const std::string trapPortLine =
        "[0xC0000013] Failed to start the Fleetwarden, Trap port listener is not availlable , Port:" +
        std::to_string(m_trapPort) + ".";
    const Case cases[] = {
        {"-start", &notifyUnit, [&] { ASSERT_GE(heldPort = HoldUdpPort(m_trapPort), 0); },
         "it ended before it was ready, with exit code 1: " + trapPortLine},
        {"-restart", &notifyUnit, [&] { ASSERT_EQ(std::remove((m_root.Path() + "/etc/odbc.ini").c_str()), 0); },
         "it ended before it was ready, with exit code 1: [0xC0000014] Unable to open database"},
        // Without the notification protocol its last output line tells:
        // the stopped state with the event's number.
        {"-start", &simpleUnit, [&] { ASSERT_GE(heldPort = HoldUdpPort(m_trapPort), 0); },
         "it ended within its first 3.0 s, with exit code 1: Fleetwarden Network 3.2["},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.word) + (c.unit == &simpleUnit ? " Type=simple" : ""));
        std::ofstream(fw::service::UnitPath(kUnit)) << *c.unit;
        // -restart needs a running server to restart.
        if (std::string(c.word) == "-restart") EXPECT_RUN_OUT(Fw({"-start"}), Success("started"));
        c.spoil();
        fwtest::Outcome o = Fw({c.word});
        EXPECT_EQ(o.exitCode, 1);
        EXPECT_EQ(o.out, "");
        const std::string said = c.unit == &simpleUnit ? "]: Service Control Manager: SERVICE_STOPPED, exit code 0xC0000013"
                                                       : std::string();
        EXPECT_NE(o.err.find("[0xC0000011] Failed to start the service, ErrorCode:3 (" + c.line), std::string::npos)
            << o.err;
        EXPECT_NE(o.err.find(said + ")."), std::string::npos) << o.err;
        EXPECT_EQ(Query(), State::Stopped);
        // A failed start leaves no pid file naming the ended process.
        EXPECT_NE(access(PidFile().c_str(), F_OK), 0);
        if (heldPort >= 0) close(heldPort);
        heldPort = -1;
    }
}

// The server's side of the notification protocol, with a socket of the
// test's in NOTIFY_SOCKET as systemd gives one: READY=1 only once both ports
// and the data sources are open; a start that fails says why in STATUS=.
TEST_F(ProgramTest, ServerSaysReadyOnlyOnceItServes) {
    const int sock = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string name = "fleetwarden-test-notify-" + std::to_string(getpid());
    std::memcpy(address.sun_path + 1, name.data(), name.size());
    ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&address),
                   static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size())),
              0);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "INVOCATION_ID=", 14) != 0 && std::strncmp(*e, "ODBCINI=", 8) != 0) env.push_back(*e);
    env.push_back("NOTIFY_SOCKET=@" + name);

    struct Case {
        const char* name;
        std::function<void()> spoil;
        std::string status;  // empty: it serves
    };
    int heldPort = -1;
    const Case cases[] = {
        {"serves", [] {}, ""},
        {"trap port taken", [&] { ASSERT_GE(heldPort = HoldUdpPort(m_trapPort), 0); },
         "STATUS=[0xC0000013] Failed to start the Fleetwarden, Trap port listener is not availlable , Port:" +
             std::to_string(m_trapPort) + "."},
        {"no data sources", [&] { ASSERT_EQ(std::remove((m_root.Path() + "/etc/odbc.ini").c_str()), 0); },
         "STATUS=[0xC0000014] Unable to open database"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.spoil();
        fwtest::SpawnOptions options;
        options.env = &env;
        fwtest::ChildProcess server;
        ASSERT_TRUE(server.Start({kBinary, "--root", m_root.Path(), "--service"}, options));
        std::vector<std::string> said;
        bool ready = false, ended = false;
        // A guard against a hang, not a timing claim.
        for (int i = 0; i < 1200 && !ready && !ended; ++i) {
            pollfd p{sock, POLLIN, 0};
            if (poll(&p, 1, 100) > 0) {
                char buf[4096];
                const ssize_t n = recv(sock, buf, sizeof buf, 0);
                std::istringstream lines(std::string(buf, n > 0 ? static_cast<size_t>(n) : 0));
                for (std::string line; std::getline(lines, line);) {
                    said.push_back(line);
                    if (line == "READY=1") {
                        ready = true;
                        // At this moment, and without a retry, it serves.
                        EXPECT_TRUE(Answers(m_wardenPort));
                        EXPECT_FALSE(fwtest::PortIsFree(SOCK_DGRAM, "0.0.0.0", static_cast<uint16_t>(m_trapPort)));
                    }
                }
                continue;
            }
            siginfo_t info{};
            ended = waitid(P_PID, static_cast<id_t>(server.Pid()), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
                    info.si_pid == server.Pid();
        }
        EXPECT_EQ(ready, c.status.empty());
        if (ready) {
            // Its stores are loaded: the unit store holds its data source open.
            EXPECT_TRUE(HoldsOpen(server.Pid(), fw::paths::StateDir() + "/VxFleetwardenUserData.sqlite"));
            // The SNMP library's own files are below the root too, not in
            // the host's SNMP folder (outside the service's sandbox).
            EXPECT_TRUE(std::filesystem::is_directory(fw::paths::StateDir() + "/snmp/cert_indexes"));
            ASSERT_EQ(kill(server.Pid(), SIGTERM), 0);
            EXPECT_EQ(server.Wait(60000), 0);
        } else {
            EXPECT_EQ(server.Wait(60000), 1);
            ASSERT_FALSE(said.empty());
            EXPECT_EQ(said.back(), c.status);
        }
        if (heldPort >= 0) close(heldPort);
        heldPort = -1;
    }
    close(sock);
}

// A service that ignores the stop request: stop_wait and restart say so.
TEST_F(ProgramTest, ServiceThatDoesNotStopIsAFailure) {
    fw::service::ServiceManager m;
    ASSERT_EQ(m.Open(), 0);
    const std::string ready = m_root.Path() + "/ready";
    fw::service::ServiceSpec spec;
    spec.name = kUnit;
    spec.displayName = "Fleetwarden Network 3.2";
    spec.startType = fw::service::StartType::Manual;
    spec.executable = "/bin/sh";
    spec.args = {"-c", "trap '' TERM; echo > " + ready + "; while :; do sleep 1; done"};
    ASSERT_EQ(m.Create(spec), 0);

    // Its unit does not report readiness: the start says so.
    EXPECT_RUN_OUT(Fw({"-start"}), Success("started; its unit does not report readiness (Type=simple)"));
    ASSERT_TRUE(fwtest::Eventually([&] { return access(ready.c_str(), F_OK) == 0; }));

    EXPECT_RUN(Fw({"-stop_wait"}), 1, kDidNotStop);
    EXPECT_RUN(Fw({"-restart"}), 1, kDidNotStop);
    // Nor is it uninstalled: it stays where it can still be stopped.
    EXPECT_RUN(Fw({"-uninstall"}), 1, kDidNotStop);
    EXPECT_EQ(access(fw::service::UnitPath(kUnit).c_str(), F_OK), 0);
    EXPECT_EQ(Query(), State::Running);
}

TEST_F(ProgramTest, ConsoleRunsInTheForegroundAndStopsOnSignal) {
    const std::string expected =
        "Service Control Manager: SERVICE_START_PENDING\n"
        "Information:: \"Fleetwarden Network 3.2\" started successfully.\n"
        "Service Control Manager: SERVICE_RUNNING\n"
        "Service Control Manager: SERVICE_STOP_PENDING\n"
        "Information:: \"Fleetwarden Network 3.2\" stopped successfully.\n"
        "Service Control Manager: SERVICE_STOPPED\n";
    struct Case {
        const char* word;
        int signal;
    };
    for (const Case& c : {Case{"-console", SIGTERM}, Case{"/debug", SIGINT}, Case{"/CONSOLE", SIGINT}}) {
        SCOPED_TRACE(c.word);
        // --root may come first as well as last.
        fwtest::ChildProcess child({kBinary, "--root", m_root.Path(), c.word});
        ASSERT_TRUE(child.ReadUntil("SERVICE_RUNNING\n", std::chrono::seconds(60))) << child.Output();
        ASSERT_EQ(kill(child.Pid(), c.signal), 0);
        EXPECT_EQ(child.Wait(), 0);
        // Each state once, however often start-up reports its progress.
        EXPECT_EQ(child.Output(), expected);
    }
}

// Login refusals are events like the others: a console server prints them,
// and the count of those not written one by one, on its console.
TEST_F(ProgramTest, ConsolePrintsLoginRefusalsAndTheirCount) {
    fwtest::ChildProcess server;
    const std::string errPath = StartConsole(server);
    ASSERT_FALSE(HasFailure());

    // No login user is configured, so every login is refused; one address
    // writes 10 in full, the eleventh is counted.
    constexpr int kLogins = 11;
    {
        char arg0[] = "test", opt[] = "-ORBmaxGIOPConnectionPerServer", value[] = "16";
        char* argv[] = {arg0, opt, value, nullptr};
        int argc = 3;
        CORBA::ORB_var orb = InitOrb(argc, argv);
        CORBA::Object_var obj = orb->string_to_object(
            BuildServerObjectReference(kFleetwardenRepositoryId, "127.0.0.1", static_cast<int>(m_wardenPort),
                                       kRootObjectKeyLowWord)
                .c_str());
        VxCore::Fleetwarden_var root = VxCore::Fleetwarden::_narrow(obj);
        ASSERT_FALSE(CORBA::is_nil(root));
        // At once, so the back-off after repeated failures costs little;
        // which comes first does not matter.
        std::vector<std::thread> logins;
        std::atomic<int> refused{0};
        for (int i = 0; i < kLogins; ++i) {
            logins.emplace_back([&] {
                try {
                    VxCore::WardenModuleSeq_var modules = root->GetWardenModules(VxCore::SecurityChallenge::_nil());
                } catch (const VxCore::SecurityChallengeException&) {
                    ++refused;
                } catch (...) {
                }
            });
        }
        for (auto& t : logins) t.join();
        EXPECT_EQ(refused.load(), kLogins);
        orb->destroy();
    }
    // The count is written when its minute is over, or when the server stops.
    ASSERT_EQ(kill(server.Pid(), SIGTERM), 0);
    EXPECT_EQ(server.Wait(), 0);
    const std::string console = fwtest::ReadFile(errPath);
    EXPECT_EQ(fwtest::Count(console, kLinePrefix), static_cast<size_t>(kLogins)) << console;
    EXPECT_EQ(fwtest::Count(console, std::string("]: ") + kNoLoginUserMessage + " (client 127.0.0.1)\n"), 10u)
        << console;
    EXPECT_NE(console.find("]: login refused 1 more times within a minute, not logged one by one (client 127.0.0.1)\n"),
              std::string::npos)
        << console;
}

// A login password protected with another machine key (one put back after
// the configuration helper made its own): the server says so once, at
// start, with what to run; readable settings, or none, say nothing.
TEST_F(ProgramTest, UnreadableLoginSettingsAreReportedOnceAtStart) {
    const std::string warning = "]: the login settings cannot be read (";
    struct Case {
        const char* name;
        const char* password;  // stored as is
        size_t warnings;
    };
    const Case cases[] = {
        {"another key's password", "enc1:bm90IGEgcHJvdGVjdGVkIHZhbHVl", 1},
        {"no password", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(CMFCRegistryHelper("Warden_3_2", true).SetString("Settings", "User", "admin"));
        ASSERT_TRUE(CMFCRegistryHelper("Warden_3_2", true).SetString("Settings", "Password", c.password));
        fwtest::ChildProcess server;
        const std::string errPath = StartConsole(server);
        ASSERT_FALSE(HasFailure());
        ASSERT_EQ(kill(server.Pid(), SIGTERM), 0);
        EXPECT_EQ(server.Wait(), 0);
        const std::string console = fwtest::ReadFile(errPath);
        EXPECT_EQ(fwtest::Count(console, warning), c.warnings) << console;
        if (c.warnings) {
            EXPECT_NE(console.find("): every login is refused until the password is set again with printf '%s\\n' "
                                   "\"$PASSWORD\" | fleetwarden-config --root " + m_root.Path() +
                                   " --user NAME --password-stdin, or the machine key it was protected with is put "
                                   "back as " + m_root.Path() + "/etc/machine.key\n"),
                      std::string::npos)
                << console;
        }
    }
}

TEST_F(ProgramTest, ConsoleRepairsTheSettingsItStartsWith) {
    fwtest::ChildProcess child({kBinary, "--root", m_root.Path(), "-console"});
    ASSERT_TRUE(child.ReadUntil("SERVICE_RUNNING\n", std::chrono::seconds(60))) << child.Output();
    ASSERT_EQ(kill(child.Pid(), SIGTERM), 0);
    EXPECT_EQ(child.Wait(), 0);
    const std::string registry = fwtest::ReadFile(m_root.Path() + "/etc/registry");
    for (const char* value : {"\"PollingTime\"=dword:10",
                              "\"ConfigProcessingEnable\"=dword:1", "\"SystemMgrIp\"=sz:\"127.0.0.1\""})
        EXPECT_NE(registry.find(value), std::string::npos) << value << "\n" << registry;
    // Ports in range are kept as they were written.
    for (const std::string& port : {"\"WardenPort\"=dword:" + std::to_string(m_wardenPort),
                                    "\"SnmpTrapPort\"=dword:" + std::to_string(m_trapPort)})
        EXPECT_NE(registry.find(port), std::string::npos) << registry;
}

TEST_F(ProgramTest, MissingDataSourcesEndTheStart) {
    // Neither data source defined: the start ends with its event and the
    // stopped state, never with a running server.
    ASSERT_EQ(std::remove((m_root.Path() + "/etc/odbc.ini").c_str()), 0);
    fwtest::Outcome o = Fw({"-console"});
    EXPECT_EQ(o.exitCode, 1);
    const std::string tail = "Error:: Unable to open database\n"
                             "Service Control Manager: SERVICE_STOPPED\n";
    ASSERT_GE(o.out.size(), tail.size()) << o.out;
    EXPECT_EQ(o.out.substr(o.out.size() - tail.size()), tail) << o.out;
    EXPECT_EQ(o.out.find("SERVICE_RUNNING"), std::string::npos) << o.out;
    // The event names no reason; the error stream does, one line each.
    for (const char* source : {"VxFleetwardenAppData", "VxFleetwardenUserData"})
        EXPECT_NE(o.err.find(std::string(": ") + source + ": SQLDriverConnect failed: IM002 "), std::string::npos) << o.err;
}

TEST_F(ProgramTest, UnreadableSettingsEndTheStart) {
    // A registry file the server cannot parse is never overwritten: the start
    // fails with its event and a non-zero exit.
    ASSERT_TRUE(fw::paths::MakeDirs(m_root.Path() + "/etc"));
    std::ofstream(m_root.Path() + "/etc/registry") << "[SYSTEM\\CurrentControlSet\n\"broken\n";
    fwtest::Outcome o = Fw({"-console"});
    EXPECT_NE(o.exitCode, 0);
    EXPECT_NE(o.out.find("Error:: \"Fleetwarden Network 3.2\" Unable to open registry configuration."), std::string::npos)
        << o.out << o.err;
    EXPECT_EQ(o.out.find("SERVICE_RUNNING"), std::string::npos) << o.out;
}

TEST_F(ProgramTest, AddressChangeEndsTheConsoleRunWithTheRestartStatus) {
    // The server runs in a network namespace of its own, so the address added
    // below never touches the host.
    if (fwtest::RunProgram({"/usr/bin/unshare", "-n", "/bin/true"}).exitCode != 0)
        GTEST_SKIP() << "network namespaces are not allowed here";
    fwtest::ChildProcess child({"/usr/bin/unshare", "-n", "--", kBinary, "--root", m_root.Path(), "-console"});
    ASSERT_TRUE(child.ReadUntil("SERVICE_RUNNING\n", std::chrono::seconds(60))) << child.Output();
    const std::string netns = "/proc/" + std::to_string(child.Pid()) + "/ns/net";
    // unshare execs the server in place, so its pid names the namespace.
    fwtest::Outcome add = fwtest::RunProgram({"/usr/bin/nsenter", "--net=" + netns, "/sbin/ip", "addr", "add", "127.0.0.77/32", "dev", "lo"});
    ASSERT_EQ(add.exitCode, 0) << add.err;
    EXPECT_EQ(child.Wait(), 75);
    EXPECT_EQ(child.Output().find("stopped successfully"), std::string::npos) << child.Output();
}

TEST_F(ProgramTest, UsageAndExitCodes) {
    const std::string usage =
        "Fleetwarden help\n"
        "Fleetwarden Service\n"
        "\n"
        "Usage: FleetwardenService [SHELL COMMAND] [START TYPE] [CONFIG PARAMETERS]\n"
        "\n"
        "[SHELL COMMAND] definition:\n"
        "\t-install:\tInstall the service;\n"
        "\t-start:\tStart the service;\n"
        "\t-stop:\tStop the service;\n"
        "\t-stop_wait:\tStop the service and wait until it has stopped;\n"
        "\t-restart:\tStop the service and start it again;\n"
        "\t-uninstall:\tUninstall the service;\n"
        "\t-console:\tStart the service as a console application;\n"
        "\t-debug:\tThe same as -console;\n"
        "\t-help:\tThis window;\n"
        "\n"
        "[START TYPE] definition: (MUST be used with 'install')\n"
        "\t-manual:\tThe service must be started manualy;\n"
        "\t-auto:\tThe service is started automaticaly (default);\n"
        "\t-disable:\tThe service is disabled;\n"
        "\n"
        "[CONFIG PARAMETERS] definition:\n"
        "\t--root DIR:\tKeep settings, data and logs below DIR (or FLEETWARDEN_ROOT);\n"
        "\n"
        "A command word may begin with '/' instead of '-'.\n";
    // Asked for, the usage is the output; after a wrong word it is part of
    // the error, on standard error with the word's line.
    struct Case {
        std::vector<std::string> words;
        int exitCode;
        std::string out;
        const char* err;  // nullptr: not checked
    };
    const Case cases[] = {
        {{"-help"}, 0, usage, ""},
        {{"-?"}, 0, usage, ""},
        // Known words out of place: the usage says enough.
        {{"-start", "-stop"}, 2, "", ""},
        {{"-manual"}, 2, "", ""},
        // A word the command line does not know is named.
        {{"-bogus"}, 2, "", "fleetwarden: unknown command word '-bogus'\n"},
        {{"/stopp"}, 2, "", "fleetwarden: unknown command word '/stopp'\n"},
        {{"-install", "-fast"}, 2, "", "fleetwarden: unknown command word '-fast'\n"},
        // The usage comes once, after the first such word.
        {{"word", "more", "-help"}, 2, "",
         "fleetwarden: unknown command word 'word'\nfleetwarden: unknown command word 'more'\n"},
        {{}, 1, "", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words.empty() ? "(none)" : c.words.front());
        fwtest::Outcome o = Fw(c.words);
        EXPECT_EQ(o.exitCode, c.exitCode) << o.err;
        EXPECT_EQ(o.out, c.out);
        if (!c.err) continue;
        std::string err = c.err;
        if (c.exitCode == 2) {
            const std::string first = err.substr(0, err.find('\n') + 1);
            err = first + usage + err.substr(first.size());
        }
        EXPECT_EQ(o.err, err);
    }
    fwtest::Outcome noDir = fwtest::RunProgram({kBinary, "-help", "--root"});
    EXPECT_EQ(noDir.exitCode, 2);
}

} // namespace
