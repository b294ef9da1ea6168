/*
 * Runs the service manager against unit files and live processes below a temporary data root, then
 * checks return codes, unit text, links, pid records, logs and what /proc shows. The fixture
 * points the path functions at a fresh folder before each test, and unit, log and run paths follow
 * from that root. Many tests take one manager through Open, Create, Start, Query and Stop, while
 * others hand UnitText, ReadUnit, RunnerIdentity or SpawnService their input directly. Where
 * systemd-analyze, systemctl or root rights are lacking, the parts that need them are skipped with
 * a message.
 */
#include "platform/paths/Paths.h"
#include "platform/service/ServiceManager.h"

#include "TestProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fcntl.h>
#include <fstream>
#include <grp.h>
#include <iostream>
#include <netinet/in.h>
#include <pwd.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using fw::service::ServiceManager;
using fw::service::ServiceSpec;
using fw::service::StartType;
using fw::service::State;

using fwtest::CanVerifyUnits;
using fwtest::VerifyUnit;

// Asks about the link itself, not its target, so a dangling link still counts. The enabling links
// here point to /etc/systemd/system without the test root, where the test's unit does not normally
// exist, and stat would call them missing.
bool IsLink(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

class ServiceManagerTest : public ::testing::Test {
protected:
    // The root has to be set before a test asks for a path, because UnitPath, LogPath and RunDir
    // build on it. The folder is a member, so it exists before this call and outlasts TearDown.
    void SetUp() override { fw::paths::SetRoot(m_root.Path()); }
    void TearDown() override { fw::paths::SetRoot(""); }

    // Names no account and leaves notifiesReady alone, which yields a plain Type=simple unit.
    // Tests that want an account or Type=notify change the returned spec before they pass it on.
    ServiceSpec Spec(const std::string& name, StartType type, const std::string& exe,
                     std::vector<std::string> args) {
        ServiceSpec s;
        s.name = name;
        s.displayName = "Test Service";
        s.description = "For the tests.";
        s.startType = type;
        s.executable = exe;
        s.args = std::move(args);
        return s;
    }

    // googletest builds a new fixture object for each test, so units, pid records and logs of one
    // test are not seen by the next.
    fwtest::TempDir m_root;
};

// Takes each start type through a whole life: create, start, query, stop, delete. Later steps
// depend on earlier ones, such as the delete that succeeds only after the stop.
TEST_F(ServiceManagerTest, StartTypesShapeTheUnit) {
    struct Case {
        StartType type;
        bool enabled;
        bool refusesStart;
    };
    // Auto is the one type that gets an enabling link, and Disabled the one that refuses a start.
    // Manual has neither, which shows that the two properties are separate.
    const Case cases[] = {
        {StartType::Auto, true, false},
        {StartType::Manual, false, false},
        {StartType::Disabled, false, true},
    };
    // Asked once for all cases. When it is false only the systemd-analyze check is dropped; the
    // text, link and process checks still run.
    const bool verify = CanVerifyUnits();
    if (!verify) std::cout << "[ SKIPPED  ] systemd-analyze cannot run here: unit files not verified\n";
    int i = 0;
    for (const Case& c : cases) {
        const std::string name = "Unit_" + std::to_string(i++);
        SCOPED_TRACE(name);
        ServiceManager m;
        ASSERT_EQ(m.Open(), 0);
        ASSERT_EQ(m.Create(Spec(name, c.type, "/bin/sleep", {"30"})), 0);
        // Creating the same service again is refused even with an identical spec, so Create never
        // serves as an update.
        EXPECT_EQ(m.Create(Spec(name, c.type, "/bin/sleep", {"30"})), EEXIST);

        const std::string path = fw::service::UnitPath(name);
        EXPECT_EQ(path, m_root.Path() + "/etc/systemd/system/" + name + ".service");
        // Compares link and start type in both directions: a missing link fails for Auto, and a
        // stray one fails for Manual and Disabled.
        EXPECT_EQ(IsLink(m_root.Path() + "/etc/systemd/system/multi-user.target.wants/" + name + ".service"), c.enabled);
        const std::string text = fwtest::ReadFile(path);
        for (const char* line : {"Type=simple\n", "Restart=on-failure\n", "AmbientCapabilities=CAP_NET_BIND_SERVICE\n",
                                 "WantedBy=multi-user.target\n", "Description=Test Service: For the tests.\n"})
            EXPECT_NE(text.find(line), std::string::npos) << line;
        EXPECT_EQ(text.find("RefuseManualStart=yes") != std::string::npos, c.refusesStart);
        if (verify) {
            fwtest::Outcome v = VerifyUnit(path);
            EXPECT_EQ(v.exitCode, 0) << v.err;
        }

        // The manager itself has to honour the disabled type, since here it starts the process
        // without systemd reading RefuseManualStart.
        EXPECT_EQ(m.Start(name), c.refusesStart ? EPERM : 0);
        if (!c.refusesStart) {
            // Preset to the opposite of the expected state, so a Query that returned 0 without
            // filling it in would be noticed.
            State state = State::Stopped;
            EXPECT_EQ(m.Query(name, state), 0);
            EXPECT_EQ(state, State::Running);
            EXPECT_EQ(m.Start(name), EALREADY);
            // Its unit is not taken from under a running service.
            EXPECT_EQ(m.Delete(name), EBUSY);
            EXPECT_EQ(access(path.c_str(), F_OK), 0);
            EXPECT_EQ(m.Stop(name), 0);
            // Polled, so the test does not demand that the process is already gone at the moment
            // Stop returns.
            EXPECT_TRUE(fwtest::Eventually([&] { return m.Query(name, state) == 0 && state == State::Stopped; }));
        }
        // Holds for both ways to get here: the service was stopped just above, or, when disabled,
        // never ran.
        EXPECT_EQ(m.Stop(name), ESRCH);

        EXPECT_EQ(m.Delete(name), 0);
        // Delete has to take the link as well as the unit, or the target would go on wanting a
        // unit that is gone.
        EXPECT_FALSE(IsLink(m_root.Path() + "/etc/systemd/system/multi-user.target.wants/" + name + ".service"));
        EXPECT_EQ(access(path.c_str(), F_OK), -1);
        EXPECT_EQ(m.OpenService(name), ENOENT);
        EXPECT_EQ(m.Delete(name), ENOENT);
    }
}

// Without systemctl an automatic start is enabled by the link systemctl
// would make, and disabled as systemctl disables it: every link to the unit
// in a .wants folder goes, anything else stays.
TEST_F(ServiceManagerTest, UnitIsEnabledByItsLinkWithOrWithoutSystemctl) {
    // Copied into a string at once, because the pointer from getenv may no longer be valid after
    // the setenv calls below. The copy also serves to restore the variable at the end.
    const std::string path = getenv("PATH") ? getenv("PATH") : "";
    // An empty folder used as the whole PATH, so a search for systemctl finds nothing even on a
    // machine that has it.
    fwtest::TempDir noTools;
    struct Case {
        const char* what;
        std::string path;
    };
    const Case cases[] = {{"systemctl", path}, {"no systemctl", noTools.Path()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        setenv("PATH", c.path.c_str(), 1);
        // Only the first case can be skipped. The case without systemctl runs everywhere, so the
        // manager's own linking is tested on each machine.
        if (c.path == path && !fw::service::SystemctlInstalled()) {
            std::cout << "[ SKIPPED  ] no systemctl here: its link is not compared\n";
            continue;
        }
        const std::string units = fw::service::UnitDir() + "/";
        const std::string wanted = "multi-user.target.wants/Linked.service";
        const std::string alsoWanted = "graphical.target.wants/Linked.service";
        const std::string notALink = "sockets.target.wants/Linked.service";
        ServiceManager m;
        ASSERT_EQ(m.Open(), 0);
        ASSERT_EQ(m.Create(Spec("Linked", StartType::Auto, "/bin/sleep", {"30"})), 0) << m.Reason();
        std::error_code ec;
        // The link's target is the path as the installed system sees it, without the test root.
        // Both ways of enabling must write that same text.
        EXPECT_EQ(std::filesystem::read_symlink(units + wanted, ec).string(), "/etc/systemd/system/Linked.service");
        for (const char* folder : {"graphical.target.wants", "sockets.target.wants"})
            ASSERT_TRUE(fw::paths::MakeDirs(units + folder));
        // A second link in another target's folder, which Create did not make. Delete has to
        // search the .wants folders rather than remove just the link it knows of.
        ASSERT_EQ(symlink("/etc/systemd/system/Linked.service", (units + alsoWanted).c_str()), 0);
        // A plain file that bears the unit's name in a .wants folder. Matching by name alone would
        // delete it; its content is compared after the Delete.
        std::ofstream(units + notALink) << "not a link\n";
        EXPECT_EQ(m.Delete("Linked"), 0) << m.Reason();
        EXPECT_FALSE(IsLink(units + wanted));
        EXPECT_FALSE(IsLink(units + alsoWanted));
        EXPECT_EQ(fwtest::ReadFile(units + notALink), "not a link\n");
        // Both cases use the service name Linked, so the second must not start with folders or the
        // plain file left by the first.
        std::filesystem::remove_all(m_root.Path() + "/etc/systemd");
    }
    // PATH belongs to the whole process, and later tests would look for their programs in the
    // empty folder.
    setenv("PATH", path.c_str(), 1);
}

// UMask= as systemd reads it: octal, at most 0777; without a valid one a
// service gets systemd's default 0022.
TEST_F(ServiceManagerTest, UnitUmaskIsReadAsSystemdReadsIt) {
    // 0999 fails because 9 is no octal digit, and 1777 because it lies above 0777. An empty value
    // and a missing line count the same as a bad one, so all four give 022, while 027 is read as
    // octal, which is 23 in decimal.
    const struct {
        const char* line;
        mode_t umask;
    } cases[] = {{"UMask=0077\n", 077}, {"UMask=027\n", 027}, {"", 022}, {"UMask=0999\n", 022},
                 {"UMask=\n", 022},       {"UMask=1777\n", 022}};
    ASSERT_TRUE(fw::paths::MakeDirs(fw::service::UnitDir()));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // Each case overwrites the unit of the one before. The stream is a temporary that ends
        // with the statement, so the text is flushed and the file closed before ReadUnit opens it.
        std::ofstream(fw::service::UnitPath("Masked"), std::ios::trunc)
            << "[Service]\nExecStart=/bin/true\n" << c.line;
        fw::service::UnitInfo info;
        ASSERT_EQ(fw::service::ReadUnit(fw::service::UnitPath("Masked"), info), 0);
        EXPECT_EQ(info.umask, c.umask);
    }
}

// Sends a command line through both directions: Create quotes it into ExecStart, and ReadUnit must
// take it apart into the same words.
TEST_F(ServiceManagerTest, CommandLineSurvivesTheUnitFile) {
    // Each word holds something the unit syntax treats specially: a space splits words, a percent
    // sign starts a specifier, a dollar sign a variable, and quotes and backslashes have their own
    // meaning. The empty last argument would vanish if it were written without quotes.
    const std::vector<std::string> args{"--root", "/tmp/a dir/100%", "$HOME", "quo\"te", "back\\slash", "it's", ""};
    ServiceManager m;
    ASSERT_EQ(m.Open(), 0);
    ASSERT_EQ(m.Create(Spec("Quoting", StartType::Manual, "/bin/true", args)), 0);
    fw::service::UnitInfo info;
    ASSERT_EQ(fw::service::ReadUnit(fw::service::UnitPath("Quoting"), info), 0);
    // The parsed command includes the program as its first word, unlike the spec, which keeps
    // executable and args apart.
    std::vector<std::string> expected{"/bin/true"};
    expected.insert(expected.end(), args.begin(), args.end());
    EXPECT_EQ(info.command, expected);
    // Stands after the round trip, so that part is checked even where systemd-analyze cannot run.
    if (!CanVerifyUnits()) GTEST_SKIP() << "systemd-analyze cannot run here: unit file not verified";
    fwtest::Outcome v = VerifyUnit(fw::service::UnitPath("Quoting"));
    EXPECT_EQ(v.exitCode, 0) << v.err;
}

// A line break would end the ExecStart line and begin a new setting, and a slash in the name would
// lead out of the unit folder. Both give EINVAL, as does a program path that is not absolute. For
// OpenService, EINVAL means an impossible name and ENOENT a possible one without a unit.
TEST_F(ServiceManagerTest, RefusesWhatCannotBeWritten) {
    ServiceManager m;
    ASSERT_EQ(m.Open(), 0);
    EXPECT_EQ(m.Create(Spec("Bad", StartType::Auto, "/bin/true", {"line\nbreak"})), EINVAL);
    EXPECT_EQ(m.Create(Spec("Bad", StartType::Auto, "relative/path", {})), EINVAL);
    EXPECT_EQ(m.Create(Spec("../Bad", StartType::Auto, "/bin/true", {})), EINVAL);
    EXPECT_EQ(m.OpenService("../Bad"), EINVAL);
    EXPECT_EQ(m.OpenService("Bad"), ENOENT);

    // A unit whose program is missing installs, but does not start.
    ASSERT_EQ(m.Create(Spec("Missing", StartType::Manual, "/nonexistent/program", {})), 0);
    EXPECT_EQ(m.Start("Missing"), ENOENT);
}

// Reads the start time, field 22 of /proc/pid/stat, in clock ticks since boot. Together with the
// pid it identifies one process, since a reused pid gets a later time. The process must exist when
// this is called.
unsigned long long StartTimeOf(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(in, line);
    // The second field is the program name in parentheses and may itself hold spaces or
    // parentheses. Cutting after the last closing one, plus the space behind it, leaves field 3 as
    // the first word.
    std::istringstream f(line.substr(line.rfind(')') + 2));
    std::string field;
    // Runs for i from 3 to 21 and so drops 19 fields, which leaves field 22 next in the stream.
    for (int i = 3; i < 22; ++i) f >> field;
    unsigned long long t = 0;
    f >> t;
    return t;
}

// A zombie counts as dead: it still has a /proc entry, but its state letter is Z. When the entry
// is gone getline fails, and the line is not looked at further.
bool Alive(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    return std::getline(in, line) && line.substr(line.rfind(')') + 2, 1) != "Z";
}

// A unit for a data root can reach it: the root is writable and the folder
// that holds it is not hidden by the sandbox (a root in /tmp under a
// private /tmp would be an empty folder). Every unit leaves room for many
// connections.
TEST_F(ServiceManagerTest, SandboxOfADataRootLeavesTheRootReachable) {
    struct Case {
        const char* root;
        bool privateTmp;
        bool protectHome;
    };
    // /tmpfw shares its first letters with /tmp but does not lie below it, so a bare prefix
    // comparison would wrongly turn its private /tmp off. A root under /home switches off only
    // ProtectHome. The root with a space needs the quotes around its ReadWritePaths value.
    const Case cases[] = {
        {"", true, true},          {"/tmp/fw-root", false, true},   {"/var/tmp/fw root", false, true},
        {"/tmpfw", true, true},    {"/home/op/fw", true, false},    {"/srv/fleetwarden", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.root);
        std::vector<std::string> args{"--service"};
        // An empty root stands for a service without --root, whose writable folder is then
        // /etc/fleetwarden. The expected text follows the spec's arguments, not the temporary root
        // the fixture has set.
        if (*c.root) {
            args.push_back("--root");
            args.push_back(c.root);
        }
        ServiceSpec spec = Spec("Rooted", StartType::Manual, "/bin/sleep", args);
        spec.user = "fleetwarden";
        int err = 0;
        const std::string text = fw::service::UnitText(spec, &err);
        ASSERT_EQ(err, 0);
        EXPECT_NE(text.find("LimitNOFILE=65536\n"), std::string::npos);
        EXPECT_NE(text.find(c.privateTmp ? "PrivateTmp=yes\n" : "PrivateTmp=no\n"), std::string::npos);
        EXPECT_NE(text.find(c.protectHome ? "ProtectHome=yes\n" : "ProtectHome=no\n"), std::string::npos);
        const std::string writable = *c.root ? "ReadWritePaths=\"" + std::string(c.root) + "\"\n"
                                             : "ReadWritePaths=/etc/fleetwarden\n";
        EXPECT_NE(text.find(writable), std::string::npos) << text;
    }
    // The limit on open files does not depend on an account or a data root. This call also shows
    // that the error pointer may be null.
    EXPECT_NE(fw::service::UnitText(Spec("Plain", StartType::Manual, "/bin/sleep", {}), nullptr).find(
                  "LimitNOFILE=65536\n"),
              std::string::npos);
}

// The server's unit runs as its own account in systemd's sandbox; the
// security report must judge it "OK" or better (the plain unit: "UNSAFE").
TEST_F(ServiceManagerTest, ServiceWithAnAccountIsSandboxed) {
    ServiceSpec spec = Spec("Sandboxed", StartType::Manual, "/bin/sleep", {"30"});
    spec.user = "fleetwarden";
    int err = 0;
    const std::string text = fw::service::UnitText(spec, &err);
    ASSERT_EQ(err, 0);
    for (const char* line : {"User=fleetwarden\n", "Group=fleetwarden\n", "CapabilityBoundingSet=CAP_NET_BIND_SERVICE\n",
                             "AmbientCapabilities=CAP_NET_BIND_SERVICE\n", "NoNewPrivileges=yes\n",
                             "ProtectSystem=strict\n", "ProtectHome=yes\n", "PrivateTmp=yes\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
    // The counterpart: a spec without an account must not gain a User line.
    EXPECT_EQ(fw::service::UnitText(Spec("Plain", StartType::Manual, "/bin/sleep", {}), &err).find("User="),
              std::string::npos);

    if (!CanVerifyUnits()) GTEST_SKIP() << "systemd-analyze cannot run here: the sandbox is not judged";
    ServiceManager m;
    ASSERT_EQ(m.Open(), 0);
    ASSERT_EQ(m.Create(spec), 0);
    fwtest::Outcome v = VerifyUnit(fw::service::UnitPath("Sandboxed"));
    EXPECT_EQ(v.exitCode, 0) << v.err;
    // Offline mode rates the unit file on disk, so the unit need not be loaded by a running
    // systemd.
    fwtest::Outcome judged = fwtest::RunProgram({"/usr/bin/systemd-analyze", "security", "--offline=yes", "--no-pager",
                                                 fw::service::UnitPath("Sandboxed")});
    const std::string all = judged.out + judged.err;
    // Searches both output streams for the summary line. If systemd-analyze fails, the assertion
    // below prints everything it wrote.
    const size_t at = all.find("Overall exposure level for Sandboxed.service: ");
    ASSERT_NE(at, std::string::npos) << all;
    std::istringstream verdict(all.substr(at + std::strlen("Overall exposure level for Sandboxed.service: ")));
    double exposure = 10;
    std::string label;
    // What follows the colon is a number and a word: "1.5 OK" would give 1.5 and OK. If no number
    // can be read the stream fails and the label stays empty, so the label check fails whatever
    // exposure then holds.
    verdict >> exposure >> label;
    EXPECT_TRUE(label == "OK" || label == "SAFE" || label == "PERFECT") << exposure << " " << label;
    EXPECT_LE(exposure, 2.0);
}

// The old fixed temp name "<name>.pid.tmp" would have been opened through
// whatever was planted there.
TEST_F(ServiceManagerTest, PidFileWriteFollowsNothingPlantedInTheRunFolder) {
    ServiceManager m;
    ASSERT_EQ(m.Open(), 0);
    ASSERT_EQ(m.Create(Spec("Planted", StartType::Manual, "/bin/sleep", {"30"})), 0);
    const std::string victim = m_root.Path() + "/victim";
    { std::ofstream(victim) << "keep me\n"; }
    const std::string pidFile = fw::service::RunDir() + "/Planted.pid";
    ASSERT_TRUE(fw::paths::MakeDirs(fw::service::RunDir()));
    // The link leads from that old temporary name to the victim file. A start that opened this
    // name for writing through the link would change the victim's text.
    ASSERT_EQ(symlink(victim.c_str(), (pidFile + ".tmp").c_str()), 0);

    ASSERT_EQ(m.Start("Planted"), 0);
    EXPECT_EQ(fwtest::ReadFile(victim), "keep me\n");
    EXPECT_FALSE(IsLink(pidFile));
    // Searches within the record rather than comparing a whole path, so it also matches
    // /usr/bin/sleep on systems where /bin is a link to /usr/bin.
    EXPECT_NE(fwtest::ReadFile(pidFile).find("/bin/sleep"), std::string::npos);
    EXPECT_EQ(m.Stop("Planted"), 0);
}

// The runner's log and lock files are opened without following a link
// planted in their place: the start fails and the link's target is untouched.
TEST_F(ServiceManagerTest, LogAndLockFollowNoPlantedLink) {
    ServiceManager m;
    ASSERT_EQ(m.Open(), 0);
    ASSERT_EQ(m.Create(Spec("Linked", StartType::Manual, "/bin/sleep", {"30"})), 0);
    const struct {
        const char* what;
        std::string path;
    } cases[] = {
        {"log", fw::service::LogPath("Linked")},
        {"lock", fw::service::RunDir() + "/Linked.lock"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string victim = m_root.Path() + "/victim";
        { std::ofstream(victim) << "keep me\n"; }
        // Neither the log folder nor the run folder has to exist before a first start, and the
        // link needs its folder.
        ASSERT_TRUE(fw::paths::MakeDirs(c.path.substr(0, c.path.rfind('/'))));
        unlink(c.path.c_str());  // left by the case before
        ASSERT_EQ(symlink(victim.c_str(), c.path.c_str()), 0);
        // ELOOP is what open reports when it is told not to follow links and finds one as the last
        // part of the path.
        EXPECT_EQ(m.Start("Linked"), ELOOP);
        EXPECT_EQ(fwtest::ReadFile(victim), "keep me\n");
        State state = State::Running;
        EXPECT_EQ(m.Query("Linked", state), 0);
        EXPECT_EQ(state, State::Stopped);
        // If the log's link stayed, the next case could fail on the log and would prove nothing
        // about the lock.
        ASSERT_EQ(unlink(c.path.c_str()), 0);
    }
}

// A pipe at the log's name would hold the runner up until someone read it:
// it is refused at once.
TEST_F(ServiceManagerTest, LogThatIsNoPlainFileIsRefused) {
    ServiceManager m;
    ASSERT_EQ(m.Open(), 0);
    ASSERT_EQ(m.Create(Spec("Piped", StartType::Manual, "/bin/sleep", {"30"})), 0);
    const std::string log = fw::service::LogPath("Piped");
    ASSERT_TRUE(fw::paths::MakeDirs(log.substr(0, log.rfind('/'))));
    ASSERT_EQ(mkfifo(log.c_str(), 0600), 0);
    for (bool reader : {false, true}) {
        SCOPED_TRACE(reader ? "a reader holds the pipe" : "nobody reads the pipe");
        // The reading end is opened non-blocking as well, or this call would itself wait for a
        // writer.
        int readEnd = reader ? open(log.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC) : -1;
        EXPECT_EQ(m.Start("Piped"), reader ? EINVAL : ENXIO);
        if (readEnd >= 0) close(readEnd);
        State state = State::Running;
        EXPECT_EQ(m.Query("Piped", state), 0);
        EXPECT_EQ(state, State::Stopped);
    }
}

// A recorded pid that now belongs to another process is left alone.
TEST_F(ServiceManagerTest, NeverSignalsAProcessThatReusedThePid) {
    ServiceManager m;
    ASSERT_EQ(m.Open(), 0);
    ASSERT_EQ(m.Create(Spec("Reused", StartType::Manual, "/bin/sleep", {"30"})), 0);
    // Runs the same program as the service, so the program name alone could not tell the two
    // apart.
    fwtest::ChildProcess stranger({"/bin/sleep", "30"});
    ASSERT_TRUE(Alive(stranger.Pid()));
    char exe[4096] = {};
    // readlink adds no terminating zero. The buffer starts zeroed and its last byte is held back,
    // so the result is a valid string.
    ASSERT_GT(readlink(("/proc/" + std::to_string(stranger.Pid()) + "/exe").c_str(), exe, sizeof exe - 1), 0);
    const unsigned long long start = StartTimeOf(stranger.Pid());

    struct Case {
        const char* what;
        unsigned long long startTime;
        std::string exe;
    };
    // Each case falsifies one half of the identity and keeps the other true: one tick later with
    // the right program, then the right time with another program. Both halves must match for the
    // pid to count as the service.
    const Case cases[] = {
        {"other start time", start + 1, exe},
        {"other program", start, "/usr/sbin/other-program"},
    };
    ASSERT_TRUE(fw::paths::MakeDirs(fw::service::RunDir()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            // The record is the pid and start time on one line and the program's path on the next.
            // The inner block closes the file before Query reads it.
            std::ofstream pid(fw::service::RunDir() + "/Reused.pid");
            ASSERT_TRUE(pid);
            pid << stranger.Pid() << ' ' << c.startTime << '\n' << c.exe << '\n';
        }
        State state = State::Running;
        EXPECT_EQ(m.Query("Reused", state), 0);
        EXPECT_EQ(state, State::Stopped);
        // A record that does not match means there is nothing to stop. The check after it shows
        // that the stranger received no fatal signal.
        EXPECT_EQ(m.Stop("Reused"), ESRCH);
        EXPECT_TRUE(Alive(stranger.Pid()));
    }
}

// Who the runner starts a service as: on the installed system root's runner
// takes the unit's account (never root itself); below a data root, or run
// by another user, the service keeps the caller's identity.
TEST_F(ServiceManagerTest, RunnerTakesTheUnitsAccountOnTheInstalledSystem) {
    ServiceManager m;
    ASSERT_EQ(m.Open(), 0);
    ServiceSpec spec = Spec("Account", StartType::Manual, "/bin/sleep", {"30"});
    spec.user = "fleetwarden";
    ASSERT_EQ(m.Create(spec), 0);
    fw::service::UnitInfo written;
    ASSERT_EQ(fw::service::ReadUnit(fw::service::UnitPath("Account"), written), 0);
    EXPECT_EQ(written.user, "fleetwarden");
    EXPECT_EQ(written.group, "fleetwarden");

    const passwd* nobody = getpwnam("nobody");
    const group* daemonGroup = getgrnam("daemon");
    ASSERT_NE(nobody, nullptr);
    ASSERT_NE(daemonGroup, nullptr);
    // The ids are copied because getpwnam and getgrnam may return static storage that later
    // lookups, such as those in RunnerIdentity, overwrite.
    const uid_t nobodyUid = nobody->pw_uid;
    const gid_t nobodyGid = nobody->pw_gid;
    const gid_t daemonGid = daemonGroup->gr_gid;
    struct Case {
        const char* what;
        std::string user, group;
        uid_t caller;
        bool belowRoot;
        int error;
        bool switched;
        uid_t uid;
        gid_t gid;
        const char* reason;
    };
    // Only caller 0 without a data root leads to a switch or a refusal. With a data root or caller
    // 1000 the result is 0 with no switch, even when no account is named. Root is refused as user
    // and as group, by name and by number.
    const Case cases[] = {
        {"account of the unit", "nobody", "", 0, false, 0, true, nobodyUid, nobodyGid, ""},
        {"account and group", "nobody", "daemon", 0, false, 0, true, nobodyUid, daemonGid, ""},
        {"no account named", "", "", 0, false, EPERM, false, 0, 0, "names no account"},
        {"root named", "root", "", 0, false, EPERM, false, 0, 0, "which is root's"},
        {"root's group named", "nobody", "root", 0, false, EPERM, false, 0, 0, "which is root's"},
        // systemd reads a number as an id.
        {"root by number", "0", "", 0, false, EPERM, false, 0, 0, "which systemd reads as root"},
        {"root's group by number", "nobody", "0", 0, false, EPERM, false, 0, 0, "which systemd reads as root"},
        {"missing account", "fw-no-such-account", "", 0, false, ENOENT, false, 0, 0, "does not exist"},
        {"missing group", "nobody", "fw-no-such-group", 0, false, ENOENT, false, 0, 0, "does not exist"},
        {"below a data root", "nobody", "", 0, true, 0, false, 0, 0, ""},
        {"another user runs it", "nobody", "", 1000, false, 0, false, 0, 0, ""},
        {"another user, no account named", "", "", 1000, false, 0, false, 0, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fw::service::UnitInfo unit;
        unit.command = {"/bin/sleep", "30"};
        unit.user = c.user;
        unit.group = c.group;
        fw::service::RunAs as;
        std::string reason;
        EXPECT_EQ(fw::service::RunnerIdentity(unit, c.caller, c.belowRoot, as, reason), c.error);
        // Also checked for the failures: a refused unit must not leave a result that asks for a
        // switch.
        EXPECT_EQ(as.switchAccount, c.switched);
        if (*c.reason) EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
        else EXPECT_EQ(reason, "");
        if (!c.switched) continue;
        EXPECT_EQ(as.uid, c.uid);
        EXPECT_EQ(as.gid, c.gid);
        EXPECT_EQ(as.user, c.user);
        // The main group has to be in the supplementary list too. For user nobody with group
        // daemon, that means the list holds daemon's gid.
        EXPECT_NE(std::find(as.groups.begin(), as.groups.end(), c.gid), as.groups.end());
    }
}

// A TCP port below 1024 that nothing holds on loopback right now (root only).
int FreeLowPort() {
    // Tries ports in turn by binding them and returns the first that works, or 0 when none does,
    // which the caller has to check.
    for (int port = 700; port < 1024; ++port) {
        int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bool free = s >= 0 && ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        // The probe must let go of the port, because the service started later has to bind it
        // itself.
        if (s >= 0) close(s);
        if (free) return port;
    }
    return 0;
}

// Returns the text after "field:" in /proc/pid/status, or an empty string if the process or the
// field is missing. Matching at the start of the line with the colon keeps a field from matching a
// longer name. Only leading blanks are removed, so the tabs between several ids stay.
std::string StatusLine(pid_t pid, const std::string& field) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field + ":", 0) == 0) {
            std::string value = line.substr(field.size() + 1);
            value.erase(0, value.find_first_not_of(" \t"));
            return value;
        }
    return {};
}

// The process the runner starts for an account has that account's ids
// everywhere, CAP_NET_BIND_SERVICE as its only capability (it binds a low
// port, nothing more) and cannot gain privileges.
TEST_F(ServiceManagerTest, SpawnedServiceHoldsOnlyTheAccountAndTheLowPorts) {
    if (geteuid() != 0) GTEST_SKIP() << "only root can start a service as another account";
    fw::service::UnitInfo unit;
    unit.user = "nobody";
    fw::service::RunAs as;
    std::string reason;
    ASSERT_EQ(fw::service::RunnerIdentity(unit, 0, false, as, reason), 0) << reason;

    const std::string log = m_root.Path() + "/spawn.log";
    int logfd = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    ASSERT_GE(logfd, 0);
    // A low port on loopback, bound by the service itself: 0 on success.
    const std::string bind = "import socket,sys\ns=socket.socket()\ntry:\n s.bind(('127.0.0.1',int(sys.argv[1])))\n"
                             "except OSError as e:\n print('bind',e.errno)\nelse:\n print('bound')\nsys.stdout.flush()\n"
                             "import time\ntime.sleep(30)\n";
    // Chosen by the test as root and passed to the script as its argument. The service binds it as
    // nobody, which can succeed only through the capability.
    const int port = FreeLowPort();
    ASSERT_NE(port, 0);
    pid_t pid = -1;
    ASSERT_EQ(fw::service::SpawnService({"/usr/bin/python3", "-c", bind, std::to_string(port)}, as,
                                        fw::service::ServiceEnvironment(as, {}), logfd, 022, pid),
              0);
    // The service writes through its own copy of the descriptor, so the test's copy is no longer
    // needed.
    close(logfd);
    ASSERT_GT(pid, 0);
    // The first complete line shows that the script is running and has tried its bind. From then
    // on /proc describes the service, not a child still being set up.
    ASSERT_TRUE(fwtest::Eventually([&] { return fwtest::ReadFile(log).find('\n') != std::string::npos; }))
        << fwtest::ReadFile(log);
    const std::string id = std::to_string(as.uid), gid = std::to_string(as.gid);
    // The four values are the real, effective, saved and file system ids. A leftover 0 in one of
    // them could let the service become root again.
    EXPECT_EQ(StatusLine(pid, "Uid"), id + "\t" + id + "\t" + id + "\t" + id);
    EXPECT_EQ(StatusLine(pid, "Gid"), gid + "\t" + gid + "\t" + gid + "\t" + gid);
    // The sets are printed as hexadecimal masks. CAP_NET_BIND_SERVICE is capability 10, and 1
    // shifted left by 10 is 0x400, so a further capability in any of the five sets would change
    // the string.
    for (const char* set : {"CapInh", "CapPrm", "CapEff", "CapBnd", "CapAmb"})
        EXPECT_EQ(StatusLine(pid, set), "0000000000000400") << set;
    EXPECT_EQ(StatusLine(pid, "NoNewPrivs"), "1");
    // The account's home, where libpq finds its .pgpass.
    const std::string nul(1, '\0');
    // The entries are separated by zero bytes. The extra one in front lets the first variable
    // match too, and a zero on both sides of the search text keeps a name that merely ends in HOME
    // from matching.
    const std::string environment = nul + fwtest::ReadFile("/proc/" + std::to_string(pid) + "/environ");
    EXPECT_NE(environment.find(nul + "HOME=" + getpwnam("nobody")->pw_dir + nul), std::string::npos);
    EXPECT_EQ(fwtest::ReadFile(log), "bound\n");
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);

    // The same program as the caller would be: nothing changes hands.
    fw::service::RunAs self;
    // Truncated, since the first service has already written its line there.
    logfd = open(log.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    ASSERT_GE(logfd, 0);
    ASSERT_EQ(fw::service::SpawnService({"/bin/sleep", "30"}, self, {}, logfd, 022, pid), 0);
    close(logfd);
    // A default RunAs asks for no switch, so the real uid is still root's, as in the test process.
    EXPECT_EQ(StatusLine(pid, "Uid").substr(0, 2), "0\t");
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);

    // The missing program is noticed only when the child tries to run it, yet the caller gets
    // ENOENT instead of a pid that looks started. A relative path gives EINVAL.
    EXPECT_EQ(fw::service::SpawnService({"/nonexistent/program"}, self, {}, 1, 022, pid), ENOENT);
    EXPECT_EQ(fw::service::SpawnService({"relative"}, self, {}, 1, 022, pid), EINVAL);
}

// The variables of a running process, NAME=VALUE each.
std::vector<std::string> EnvironmentOf(pid_t pid) {
    std::vector<std::string> vars;
    std::istringstream all(fwtest::ReadFile("/proc/" + std::to_string(pid) + "/environ"));
    std::string var;
    // Splits at the zero bytes that separate the entries. Values may contain spaces or line
    // breaks, so no other separator would do.
    while (std::getline(all, var, '\0'))
        if (!var.empty()) vars.push_back(var);
    return vars;
}

// The runner gives a service what systemd gives a unit and nothing of the
// caller's: a password file the caller names (PGPASSFILE) would take the
// server's place of its account's .pgpass.
TEST_F(ServiceManagerTest, ServiceGetsTheEnvironmentSystemdGivesNothingOfTheCallers) {
    const char* home = getenv("HOME");
    const std::string savedHome = home ? home : "";
    // Both values are planted in the test's own environment, which the manager runs in. PGPASSFILE
    // must not reach the service at all, and HOME must come from the account database instead.
    setenv("PGPASSFILE", "/root/.pgpass", 1);
    setenv("HOME", "/caller/home", 1);
    ServiceManager m;
    ASSERT_EQ(m.Open(), 0);
    ASSERT_TRUE(fw::paths::MakeDirs(fw::service::UnitDir()));
    // The unit's own assignments come last and win, an empty one clears
    // those before it, and a word that assigns nothing is skipped.
    std::ofstream(fw::service::UnitPath("Env"))
        << "[Service]\nExecStart=/bin/sleep 30\nEnvironment=DROPPED=1\nEnvironment=\n"
           "Environment=\"GREETING=good day\" SHELL=/bin/unit-shell 9BAD=x NOEQUALS\nEnvironment=PERCENT=100%%\n";
    ASSERT_EQ(m.Start("Env"), 0) << m.Reason();
    const pid_t pid = m.MainPid("Env");
    ASSERT_GT(pid, 0);
    // Read before the Stop, because the /proc entry goes away with the process.
    const std::vector<std::string> env = EnvironmentOf(pid);
    EXPECT_EQ(m.Stop("Env"), 0);
    unsetenv("PGPASSFILE");
    // A HOME that was not set before is unset again rather than left as an empty string, which
    // programs may treat differently.
    if (home) setenv("HOME", savedHome.c_str(), 1);
    else unsetenv("HOME");

    const passwd* self = getpwuid(geteuid());
    ASSERT_NE(self, nullptr);
    // SHELL has the unit's value, not the account's, and PERCENT=100%% arrives as 100% because a
    // doubled percent sign stands for one. DROPPED, 9BAD and NOEQUALS are left out, so the last
    // loop fails if one of them gets through.
    const std::vector<std::string> expected{"PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin",
                                            std::string("HOME=") + self->pw_dir,
                                            std::string("USER=") + self->pw_name,
                                            std::string("LOGNAME=") + self->pw_name,
                                            "SHELL=/bin/unit-shell",
                                            "GREETING=good day",
                                            "PERCENT=100%"};
    for (const std::string& var : expected)
        EXPECT_NE(std::find(env.begin(), env.end(), var), env.end()) << var;
    // Besides those, only the system's locale.
    for (const std::string& var : env) {
        const std::string name = var.substr(0, var.find('='));
        // Locale variables depend on the machine and are passed over by name: LC_ALL=C counts
        // through its LC_ prefix.
        const bool locale = name == "LANG" || name == "LANGUAGE" || name.rfind("LC_", 0) == 0;
        EXPECT_TRUE(locale || std::find(expected.begin(), expected.end(), var) != expected.end()) << var;
    }
}

// A service that says when it serves (Type=notify) has started only once it
// said READY=1 itself; one that ends first fails with what it said last, one
// that stays silent is not ready yet and left running.
TEST_F(ServiceManagerTest, NotifyingServiceHasStartedOnlyOnceItSaysItIsReady) {
    const std::string script = m_root.Path() + "/notify.py";
    const std::string marker = m_root.Path() + "/serving";
    // An address that begins with @ names an abstract socket, whose real first byte is zero, hence
    // the replacement. In the fork mode the message comes from a child, not from the service's
    // main process, and must not count as ready. The silent mode falls through to the final sleep.
    std::ofstream(script) << R"(import os, socket, sys, time
def notify(text):
    address = os.environ["NOTIFY_SOCKET"]
    if address.startswith("@"):
        address = "\0" + address[1:]
    s = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
    s.sendto(text.encode(), address)
    s.close()
mode = sys.argv[1]
if mode == "ready":
    time.sleep(0.5)
    open(sys.argv[2], "w").close()
    notify("STATUS=serving\nREADY=1")
elif mode == "status-then-end":
    notify("STATUS=first words")
    notify("STATUS=[0xC0000013] its own reason")
    sys.exit(3)
elif mode == "output-then-end":
    print("an earlier line\nits last words  ", file=sys.stderr)
    sys.exit(4)
elif mode == "another-process-says-ready":
    if os.fork() == 0:
        notify("READY=1")
        os._exit(0)
    os.wait()
else:
    pass
time.sleep(30)
)";
    struct Case {
        const char* mode;
        int error;
        const char* reason;
        bool running;
    };
    // When a service ends early, its last STATUS text is the reason, so "first words" must not
    // win. Without a STATUS the last line of its output is used. A service that is merely late
    // gives ETIMEDOUT and keeps running, and its pid varies, so the expected text stops just
    // before it.
    const Case cases[] = {
        {"ready", 0, "", true},
        {"status-then-end", ESRCH, "it ended before it was ready, with exit code 3: [0xC0000013] its own reason", false},
        {"output-then-end", ESRCH, "it ended before it was ready, with exit code 4: its last words", false},
        {"another-process-says-ready", ETIMEDOUT, "it is not ready yet after 1.5 s, pid ", true},
        {"silent", ETIMEDOUT, "it is not ready yet after 1.5 s, pid ", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        ServiceManager m;
        ASSERT_EQ(m.Open(), 0);
        ServiceSpec spec = Spec(c.mode, StartType::Manual, "/usr/bin/python3", {script, c.mode, marker});
        // Makes Create write Type=notify, which is what lets Start wait for the message.
        spec.notifiesReady = true;
        ASSERT_EQ(m.Create(spec), 0);
        EXPECT_NE(fwtest::ReadFile(fw::service::UnitPath(c.mode)).find("Type=notify\n"), std::string::npos);
        // Long enough for a loaded machine to run the script at all.
        m.SetReadyTimeout(std::chrono::milliseconds(c.error == ETIMEDOUT ? 1500 : 60000));
        EXPECT_EQ(m.Start(c.mode), c.error) << m.Reason();
        if (*c.reason) {
            EXPECT_NE(m.Reason().find(c.reason), std::string::npos) << m.Reason();
        }
        if (c.error == 0) {
            // The script creates the marker after half a second and just before READY=1, so a
            // start that returned earlier would find no file. Only the ready mode creates it.
            EXPECT_EQ(access(marker.c_str(), F_OK), 0) << "started before it said READY=1";
        }
        State state = State::Stopped;
        EXPECT_EQ(m.Query(c.mode, state), 0);
        EXPECT_EQ(state == State::Running, c.running);
        // A failed start leaves no record of its process.
        EXPECT_EQ(access((fw::service::RunDir() + "/" + c.mode + ".pid").c_str(), F_OK) == 0, c.running);
        // Includes the services that timed out: they were left running on purpose and have to be
        // stopped here.
        if (c.running) {
            EXPECT_EQ(m.Stop(c.mode), 0);
        }
    }
}

// A unit that does not report readiness (as an earlier install wrote it):
// the start says so rather than that it serves, and still fails with the
// service's own line when it ends in its first seconds.
TEST_F(ServiceManagerTest, ServiceThatDoesNotReportReadinessIsWatchedForItsFirstSeconds) {
    struct Case {
        const char* name;
        const char* script;
        int settleMs;  // long where the end is awaited: a guard, not a claim
        int error;
        const char* reason;
    };
    // The first service outlives its 300 ms settle time. The other two end on their own long
    // before 60000 ms, a limit that shows up in the reason as "60.0 s". The last prints two lines,
    // and only the later one may be quoted.
    const Case cases[] = {
        {"runs", "echo up; while :; do sleep 1; done", 300, 0, ""},
        {"ends_at_once", "echo '[0xC0000013] its own line' >&2; exit 1", 60000, ESRCH, "[0xC0000013] its own line"},
        {"ends_soon", "sleep 0.5; echo 'an earlier line'; echo 'its last words' >&2; exit 2", 60000, ESRCH,
         "it ended within its first 60.0 s, with exit code 2: its last words"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ServiceManager m;
        ASSERT_EQ(m.Open(), 0);
        ASSERT_EQ(m.Create(Spec(c.name, StartType::Manual, "/bin/sh", {"-c", c.script})), 0);
        ASSERT_NE(fwtest::ReadFile(fw::service::UnitPath(c.name)).find("Type=simple\n"), std::string::npos);
        m.SetSettleTime(std::chrono::milliseconds(c.settleMs));
        EXPECT_EQ(m.Start(c.name), c.error) << m.Reason();
        // The empty text of the first case is found in any string, so the reason is really tested
        // only for the two failures.
        EXPECT_NE(m.Reason().find(c.reason), std::string::npos) << m.Reason();
        // The notice goes with a successful start only; after a failure the reason says
        // everything.
        EXPECT_EQ(m.Notice(), c.error ? "" : "its unit does not report readiness (Type=simple)");
        State state = State::Stopped;
        EXPECT_EQ(m.Query(c.name, state), 0);
        EXPECT_EQ(state == State::Running, c.error == 0);
        // The pid record has to exist exactly when the service runs, or a later Query or Stop
        // would work from a stale pid.
        EXPECT_EQ(access((fw::service::RunDir() + "/" + c.name + ".pid").c_str(), F_OK) == 0, c.error == 0);
        if (c.error == 0) {
            EXPECT_EQ(m.Stop(c.name), 0);
        }
    }
}

// A runner started with standard descriptors closed, or handed a log at
// one of their numbers: the service's output reaches its log and its input
// is /dev/null.
TEST_F(ServiceManagerTest, ServiceOutputReachesTheLogWhateverTheRunnerInherits) {
    // $$ is the shell's own pid even inside the command substitution, so readlink shows the input
    // of the service and not of a helper. The input line comes last and therefore marks the output
    // as complete. The endless loop keeps the service alive until it is killed.
    const std::string script = "echo to-output; echo to-errors >&2; echo input-$(readlink /proc/$$/fd/0); while :; do sleep 1; done";
    // Runner goes through the manager's Start, which opens the log itself. The other two call
    // SpawnService with a log opened here, either numbered above a closed input or sitting at the
    // input's own number 0.
    enum class Via { Runner, SpawnLogAbove, SpawnLogAtInput };
    struct Case {
        const char* name;
        std::vector<int> closed;  // before the log is opened
        Via via;
    };
    const Case cases[] = {
        {"runner_output_closed", {STDOUT_FILENO}, Via::Runner},
        {"runner_all_closed", {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}, Via::Runner},
        {"spawn_input_closed", {}, Via::SpawnLogAbove},
        {"spawn_log_at_input", {STDIN_FILENO}, Via::SpawnLogAtInput},
    };
    // The child's failure before its exec still reaches the caller when its
    // output and error descriptors were free.
    {
        const pid_t spawner = fork();
        ASSERT_GE(spawner, 0);
        if (spawner == 0) {
            // Opened before the two closes, so the log does not take number 1 or 2. Those stay
            // free for whatever SpawnService opens for its own use.
            const int logfd = open("/dev/null", O_WRONLY | O_CLOEXEC);
            close(STDOUT_FILENO);
            close(STDERR_FILENO);
            pid_t pid = 0;
            // _exit leaves out the exit handlers and buffered output the child inherited from the
            // test program. Its exit code is 0 only if the failed exec came back as ENOENT.
            _exit(fw::service::SpawnService({"/nonexistent/program"}, fw::service::RunAs{}, {}, logfd, 022, pid) == ENOENT
                      ? 0
                      : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(spawner, &status, 0), spawner);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a failed exec was taken for a start";
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string log = c.via == Via::Runner ? fw::service::LogPath(c.name) : m_root.Path() + "/" + c.name;
        // The unit is created in the parent, where all descriptors are still open, so only the
        // start runs under the odd conditions.
        if (c.via == Via::Runner) {
            ServiceManager m;
            ASSERT_EQ(m.Open(), 0);
            ASSERT_EQ(m.Create(Spec(c.name, StartType::Manual, "/bin/sh", {"-c", script})), 0);
        }
        int pipefd[2];
        ASSERT_EQ(pipe(pipefd), 0);
        const pid_t runner = fork();
        ASSERT_GE(runner, 0);
        if (runner == 0) {
            close(pipefd[0]);
            // Comes after the pipe was made, so the pipe's ends cannot land on the freed numbers
            // and be mistaken for standard output.
            for (int fd : c.closed) close(fd);
            pid_t service = 0;
            bool ok = false;
            if (c.via == Via::Runner) {
                ServiceManager m;
                m.SetSettleTime(std::chrono::milliseconds(300));
                ok = m.Open() == 0 && m.Start(c.name) == 0;
                service = m.MainPid(c.name);
            } else {
                // open returns the lowest free number, so with the input already closed the log
                // becomes descriptor 0, the collision this case is after.
                const int logfd = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
                // Closed only after the log is open, which keeps the log above it and leaves 0
                // free at the time of the spawn.
                if (c.via == Via::SpawnLogAbove) close(STDIN_FILENO);
                // For SpawnLogAtInput the log has to be at 0, or the case would not test what it
                // is named for. For SpawnLogAbove the comparison is of logfd with itself and so
                // leaves just the check that the open worked.
                ok = logfd == (c.via == Via::SpawnLogAtInput ? STDIN_FILENO : logfd) && logfd >= 0 &&
                     fw::service::SpawnService({"/bin/sh", "-c", script}, fw::service::RunAs{}, {}, logfd, 022, service) == 0;
            }
            ok = ok && write(pipefd[1], &service, sizeof service) == static_cast<ssize_t>(sizeof service);
            _exit(ok ? 0 : 1);
        }
        // While the test held its own writing end, the read below could not see the end of the
        // pipe if the child ended without sending a pid.
        close(pipefd[1]);
        pid_t service = 0;
        const bool told = read(pipefd[0], &service, sizeof service) == static_cast<ssize_t>(sizeof service);
        close(pipefd[0]);
        int status = 0;
        ASSERT_EQ(waitpid(runner, &status, 0), runner);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        ASSERT_TRUE(told && service > 0);
        EXPECT_TRUE(fwtest::Eventually([&] { return fwtest::ReadFile(log).find("input-") != std::string::npos; }))
            << fwtest::ReadFile(log);
        // Compares the whole file, so a lost line, a doubled one or output from elsewhere fails as
        // well. The last line shows that the input is /dev/null in each case.
        EXPECT_EQ(fwtest::ReadFile(log), "to-output\nto-errors\ninput-/dev/null\n");
        // The service was a child of the runner, not of the test, so it is killed by its pid and
        // not waited for. The zero result shows that the pid still existed after its runner had
        // ended.
        EXPECT_EQ(kill(service, SIGKILL), 0);
    }
}

} // namespace
