#include "platform/service/ServiceManager.h"

#include "platform/paths/Paths.h"

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <pwd.h>
#include <spawn.h>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace fw::service {
namespace {

// ---------------------------------------------------------------- helpers

int MakeDirsErr(const std::string& dir) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) return ec.value();
    return std::filesystem::is_directory(dir, ec) ? 0 : ENOTDIR;
}

bool FileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// A spawned child starts with every signal at its default and none blocked,
// whatever the caller had set up for itself.
void DefaultSignals(posix_spawnattr_t& attr) {
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    sigdelset(&all, SIGKILL);
    sigdelset(&all, SIGSTOP);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
}

// Runs a tool with an argument vector (never a shell), its output captured
// into `out` when given. Returns its exit status, or -errno when it could
// not be run.
int RunTool(const std::vector<std::string>& args, std::string* out) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    int pipefd[2] = {-1, -1};
    if (out && ::pipe2(pipefd, O_CLOEXEC) != 0) return -errno;

    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    if (out) posix_spawn_file_actions_adddup2(&fa, pipefd[1], STDOUT_FILENO);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    DefaultSignals(attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = -1;
    int rc = posix_spawnp(&pid, argv[0], &fa, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    posix_spawnattr_destroy(&attr);
    if (out) ::close(pipefd[1]);
    if (rc != 0) {
        if (out) ::close(pipefd[0]);
        return -rc;
    }
    if (out) {
        char buf[512];
        for (;;) {
            ssize_t n = ::read(pipefd[0], buf, sizeof buf);
            if (n > 0) out->append(buf, static_cast<size_t>(n));
            else if (n == 0 || errno != EINTR) break;
        }
        ::close(pipefd[0]);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -errno;
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

// systemctl with --root when the unit dir is below a root.
int Systemctl(std::vector<std::string> args, std::string* out = nullptr) {
    std::vector<std::string> full{"systemctl"};
    if (!paths::Root().empty()) full.push_back("--root=" + paths::Root());
    full.insert(full.end(), args.begin(), args.end());
    int rc = RunTool(full, out);
    if (rc < 0) return -rc;
    // systemctl explains its failure on standard error itself.
    return rc == 0 ? 0 : EIO;
}

std::string UnitFileName(const std::string& name) { return name + ".service"; }

// Writes `text` (mode 0644, synced) to a new temp file made from `tmpl` by
// mkostemp, whose unpredictable name and O_EXCL open follow nothing planted
// in the folder; `tmp` receives its name. 0 or an errno (no file left then).
int WriteTempFile(const std::string& tmpl, const std::string& text, std::string& tmp) {
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    int fd = ::mkostemp(buf.data(), O_CLOEXEC);
    if (fd < 0) return errno;
    tmp = buf.data();
    int err = 0;
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            err = errno;
            break;
        }
        done += static_cast<size_t>(n);
    }
    if (!err && ::fchmod(fd, 0644) != 0) err = errno;
    if (!err && ::fsync(fd) != 0) err = errno;
    if (::close(fd) != 0 && !err) err = errno;
    if (err) ::unlink(tmp.c_str());
    return err;
}

// Writes `text` to `path` only when no file is there yet: a temp file in the
// same folder, synced, then linked into place (link refuses an existing name).
int WriteNewFile(const std::string& path, const std::string& text) {
    std::string dir = path.substr(0, path.rfind('/'));
    std::string tmp;
    if (int err = WriteTempFile(dir + "/.fw-unit-XXXXXX", text, tmp)) return err;
    int err = ::link(tmp.c_str(), path.c_str()) != 0 ? errno : 0;
    ::unlink(tmp.c_str());
    if (!err) {
        int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dfd >= 0) {
            ::fsync(dfd);
            ::close(dfd);
        }
    }
    return err;
}

// Replaces `path` with `text` by renaming a fresh temp file over it.
int WriteFileReplacing(const std::string& path, const std::string& text) {
    std::string tmp;
    if (int err = WriteTempFile(path + ".tmp.XXXXXX", text, tmp)) return err;
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        int err = errno;
        ::unlink(tmp.c_str());
        return err;
    }
    return 0;
}

// ------------------------------------------------------- unit file syntax

bool HasControlChar(const std::string& s) {
    for (unsigned char c : s)
        if (c < 0x20 || c == 0x7F) return true;
    return false;
}

// systemd expands %specifiers everywhere in a value, and $VARIABLES in
// command lines.
std::string EscapeSpecifiers(const std::string& s) {
    std::string r;
    for (char c : s) {
        if (c == '%') r += "%%";
        else r += c;
    }
    return r;
}

std::string QuoteWord(const std::string& w) {
    bool plain = !w.empty();
    for (unsigned char c : w) {
        if (!(std::isalnum(c) || std::strchr("/._-=:,+@", c))) {
            plain = false;
            break;
        }
    }
    std::string r;
    if (plain) {
        r = w;
    } else {
        r = "\"";
        for (char c : w) {
            if (c == '\\' || c == '"') r += '\\';
            if (c == '$') r += '$';
            r += c;
        }
        r += "\"";
    }
    return EscapeSpecifiers(r);
}

std::vector<std::string> SplitCommand(const std::string& value) {
    std::vector<std::string> words;
    size_t i = 0;
    // Leading execution prefixes ("-", "@", ":", "+", "!") do not belong to the path.
    while (i < value.size() && std::strchr("-@:+!", value[i])) ++i;
    while (i < value.size()) {
        while (i < value.size() && (value[i] == ' ' || value[i] == '\t')) ++i;
        if (i >= value.size()) break;
        std::string w;
        char quote = 0;
        for (; i < value.size(); ++i) {
            char c = value[i];
            if (quote) {
                if (c == quote) {
                    quote = 0;
                    continue;
                }
            } else if (c == '"' || c == '\'') {
                quote = c;
                continue;
            } else if (c == ' ' || c == '\t') {
                break;
            }
            if (c == '\\' && i + 1 < value.size()) {
                char n = value[++i];
                switch (n) {
                case 'n': w += '\n'; break;
                case 't': w += '\t'; break;
                case 's': w += ' '; break;
                default: w += n; break;
                }
                continue;
            }
            if ((c == '%' || c == '$') && i + 1 < value.size() && value[i + 1] == c) ++i;
            w += c;
        }
        words.push_back(w);
    }
    return words;
}

bool IsTrue(const std::string& v) { return v == "yes" || v == "true" || v == "1" || v == "on"; }

// ---------------------------------------------------- pid-file runner

std::string PidPath(const std::string& name) { return RunDir() + "/" + name + ".pid"; }
std::string LockPath(const std::string& name) { return RunDir() + "/" + name + ".lock"; }

// Who a recorded pid was: its start time (clock ticks since boot) and its
// program. Both must match before the pid is trusted again, so a pid that
// the kernel has since given to another process is never signalled.
struct ProcessRecord {
    pid_t pid = 0;
    unsigned long long startTime = 0;
    std::string exe;
};

// Start time and state of a live process; false when there is none.
bool ReadProcStat(pid_t pid, unsigned long long& startTime, char& state) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line)) return false;
    // The command name may hold blanks and parentheses: fields follow the last ')'.
    size_t close = line.rfind(')');
    if (close == std::string::npos) return false;
    std::istringstream fields(line.substr(close + 1));
    std::string f;
    // Field 3 is the state; field 22 the start time.
    fields >> state;
    for (int i = 4; i < 22; ++i) fields >> f;
    fields >> startTime;
    return !fields.fail();
}

std::string ReadProcExe(pid_t pid) {
    char buf[4096];
    ssize_t n = ::readlink(("/proc/" + std::to_string(pid) + "/exe").c_str(), buf, sizeof buf - 1);
    if (n <= 0) return {};
    std::string exe(buf, static_cast<size_t>(n));
    const std::string deleted = " (deleted)";  // the program file was replaced since
    if (exe.size() > deleted.size() && exe.compare(exe.size() - deleted.size(), deleted.size(), deleted) == 0)
        exe.resize(exe.size() - deleted.size());
    return exe;
}

bool RecordOf(pid_t pid, ProcessRecord& rec) {
    char state = 0;
    rec.pid = pid;
    if (!ReadProcStat(pid, rec.startTime, state) || state == 'Z') return false;
    rec.exe = ReadProcExe(pid);
    return !rec.exe.empty();
}

bool StillSame(const ProcessRecord& rec) {
    ProcessRecord now;
    return RecordOf(rec.pid, now) && now.startTime == rec.startTime && now.exe == rec.exe;
}

bool ReadPidFile(const std::string& name, ProcessRecord& rec) {
    std::ifstream in(PidPath(name));
    long long pid = 0;
    if (!(in >> pid >> rec.startTime) || pid <= 0) return false;
    rec.pid = static_cast<pid_t>(pid);
    in >> std::ws;
    return static_cast<bool>(std::getline(in, rec.exe)) && !rec.exe.empty();
}

int WritePidFile(const std::string& name, const ProcessRecord& rec) {
    std::ostringstream text;
    text << rec.pid << ' ' << rec.startTime << '\n' << rec.exe << '\n';
    return WriteFileReplacing(PidPath(name), text.str());
}

// The runner's record of a live service process, if there is one.
bool RunningRecord(const std::string& name, ProcessRecord& rec) {
    return ReadPidFile(name, rec) && StillSame(rec);
}

// Serialises the runner's commands on one service (start against start,
// start against stop).
class RunnerLock {
public:
    explicit RunnerLock(const std::string& name) {
        // Never through a link planted in the run folder.
        m_fd = ::open(LockPath(name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (m_fd < 0) {
            m_error = errno;
            return;
        }
        while (::flock(m_fd, LOCK_EX) != 0) {
            if (errno != EINTR) {
                m_error = errno;
                break;
            }
        }
    }
    ~RunnerLock() {
        if (m_fd >= 0) ::close(m_fd);
    }
    int Error() const { return m_error; }

private:
    int m_fd = -1;
    int m_error = 0;
};

// Sends SIGTERM to the recorded process only while it is still that
// process: through a pidfd the check and the signal hit the same process.
int SignalRecorded(const ProcessRecord& rec, int sig) {
#ifdef SYS_pidfd_open
    int pfd = static_cast<int>(::syscall(SYS_pidfd_open, rec.pid, 0));
    if (pfd >= 0) {
        int err = 0;
        if (!StillSame(rec)) err = ESRCH;
        else if (::syscall(SYS_pidfd_send_signal, pfd, sig, nullptr, 0) != 0) err = errno;
        ::close(pfd);
        return err;
    }
    if (errno != ENOSYS) return errno;
#endif
    if (!StillSame(rec)) return ESRCH;
    return ::kill(rec.pid, sig) == 0 ? 0 : errno;
}

int RunnerStart(const std::string& name) {
    RunnerLock lock(name);
    if (lock.Error()) return lock.Error();
    ProcessRecord rec;
    if (RunningRecord(name, rec)) return EALREADY;

    UnitInfo info;
    if (int err = ReadUnit(UnitPath(name), info)) return err;
    if (info.refuseStart) return EPERM;
    if (info.command.empty()) return EINVAL;

    if (int err = MakeDirsErr(paths::LogDir())) return err;
    int logfd = ::open(LogPath(name).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0640);
    if (logfd < 0) return errno;

    std::vector<char*> argv;
    for (const auto& a : info.command) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    // Detached: own session, no terminal, no descriptor of ours but the log.
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&fa, logfd, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&fa, logfd, STDERR_FILENO);
    posix_spawn_file_actions_addclosefrom_np(&fa, 3);
    posix_spawn_file_actions_addchdir_np(&fa, "/");
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    DefaultSignals(attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = -1;
    int rc = ::posix_spawn(&pid, argv[0], &fa, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    posix_spawnattr_destroy(&attr);
    ::close(logfd);
    if (rc != 0) return rc;

    // posix_spawn returns after the exec, so /proc shows the service program.
    if (!RecordOf(pid, rec)) {
        // Ended at once: reap it if it is still our child.
        int status = 0;
        ::waitpid(pid, &status, WNOHANG);
        return ESRCH;
    }
    if (int err = WritePidFile(name, rec)) {
        // Unrecorded it could never be stopped through us: take it down now.
        ::kill(pid, SIGTERM);
        return err;
    }
    return 0;
}

int RunnerStop(const std::string& name) {
    RunnerLock lock(name);
    if (lock.Error()) return lock.Error();
    ProcessRecord rec;
    if (!RunningRecord(name, rec)) {
        ::unlink(PidPath(name).c_str());
        return ESRCH;
    }
    return SignalRecorded(rec, SIGTERM);
}

} // namespace

// ------------------------------------------------------------ public part

bool SystemdRuns() {
    struct stat st {};
    return ::lstat("/run/systemd/system", &st) == 0 && S_ISDIR(st.st_mode);
}

std::string CurrentExecutable() {
    char buf[4096];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return {};
    return std::string(buf, static_cast<size_t>(n));
}

std::string UnitDir() {
    const std::string& root = paths::Root();
    return root.empty() ? std::string("/etc/systemd/system") : root + "/etc/systemd/system";
}

std::string UnitPath(const std::string& name) { return UnitDir() + "/" + UnitFileName(name); }

std::string RunDir() { return paths::StateDir() + "/run"; }

std::string LogPath(const std::string& name) { return paths::LogDir() + "/" + name + ".log"; }

namespace {

bool IsBelow(const std::string& path, const char* folder) {
    const size_t n = std::strlen(folder);
    return path.compare(0, n, folder) == 0 && (path.size() == n || path[n] == '/');
}

// The data root the service's command line names ("--root DIR"), if any.
std::string RootOf(const std::vector<std::string>& args) {
    for (size_t i = 0; i + 1 < args.size(); ++i)
        if (args[i] == "--root") return args[i + 1];
    return {};
}

// The service may bind the low ports and write its own folders, nothing
// else: the usual systemd sandbox (judged by systemd-analyze security). A
// data root is writable, and a folder that holds it is not hidden.
std::string SandboxLines(const std::string& root) {
    const bool inTemp = IsBelow(root, "/tmp") || IsBelow(root, "/var/tmp");
    const bool inHome = IsBelow(root, "/home") || IsBelow(root, "/root") || IsBelow(root, "/run/user");
    std::string t;
    t += "CapabilityBoundingSet=CAP_NET_BIND_SERVICE\n";
    t += "NoNewPrivileges=yes\n";
    t += "UMask=0077\n";
    t += "StateDirectory=fleetwarden\n";
    t += "StateDirectoryMode=0700\n";
    t += "LogsDirectory=fleetwarden\n";
    t += "LogsDirectoryMode=0750\n";
    if (root.empty()) {
        t += "ReadWritePaths=/etc/fleetwarden\n";
    } else {
        std::string quoted;
        for (char c : root) {
            if (c == '\\' || c == '"') quoted += '\\';
            quoted += c;
        }
        t += "ReadWritePaths=\"" + EscapeSpecifiers(quoted) + "\"\n";
    }
    t += inHome ? "ProtectHome=no\n" : "ProtectHome=yes\n";
    t += inTemp ? "PrivateTmp=no\n" : "PrivateTmp=yes\n";
    for (const char* line :
         {"ProtectSystem=strict", "PrivateDevices=yes", "PrivateMounts=yes",
          "DevicePolicy=closed", "ProtectKernelTunables=yes", "ProtectKernelModules=yes", "ProtectKernelLogs=yes",
          "ProtectControlGroups=yes", "ProtectClock=yes", "ProtectHostname=yes", "ProtectProc=invisible",
          "ProcSubset=pid", "KeyringMode=private", "RestrictAddressFamilies=AF_UNIX AF_INET AF_INET6 AF_NETLINK",
          "RestrictNamespaces=yes", "RestrictRealtime=yes", "RestrictSUIDSGID=yes", "RemoveIPC=yes",
          "LockPersonality=yes", "MemoryDenyWriteExecute=yes", "SystemCallArchitectures=native",
          "SystemCallFilter=@system-service", "SystemCallFilter=~@privileged @resources",
          "SystemCallErrorNumber=EPERM"})
        t += std::string(line) + "\n";
    return t;
}

// Makes the service's system account when missing (the same call as the
// package's postinst) and gives it the settings folder; systemd hands it the
// state and log folders itself when it starts the unit.
int PrepareServiceUser(const std::string& user) {
    if (::getpwnam(user.c_str()) == nullptr) {
        int rc = RunTool({"adduser", "--quiet", "--system", "--group", "--home", "/var/lib/fleetwarden",
                          "--no-create-home", user},
                         nullptr);
        if (rc < 0) return -rc;
        if (rc != 0) return EIO;
    }
    if (::getpwnam(user.c_str()) == nullptr) return ENOENT;
    const std::string settings = paths::SettingsDir();
    if (!paths::MakeDirs(settings)) return errno ? errno : EIO;
    return paths::GiveToServiceAccount({}, user) ? 0 : EPERM;
}

} // namespace

std::string UnitText(const ServiceSpec& spec, int* error) {
    if (error) *error = 0;
    bool bad = HasControlChar(spec.name) || HasControlChar(spec.user) || HasControlChar(spec.displayName) ||
               HasControlChar(spec.description) || HasControlChar(spec.executable) ||
               spec.name.find('/') != std::string::npos || spec.executable.empty() ||
               spec.executable[0] != '/';
    for (const auto& a : spec.args) bad = bad || HasControlChar(a);
    if (bad) {
        if (error) *error = EINVAL;
        return {};
    }
    std::string description = spec.displayName;
    if (!spec.description.empty()) description += ": " + spec.description;

    std::string exec = QuoteWord(spec.executable);
    for (const auto& a : spec.args) exec += " " + QuoteWord(a);

    std::string t;
    t += "[Unit]\n";
    t += "Description=" + EscapeSpecifiers(description) + "\n";
    t += "After=network.target\n";
    // A disabled service cannot be started at all, not even by hand.
    if (spec.startType == StartType::Disabled) t += "RefuseManualStart=yes\n";
    t += "\n[Service]\n";
    t += "Type=simple\n";
    t += "ExecStart=" + exec + "\n";
    t += "Restart=on-failure\n";
    t += "RestartSec=3\n";
    if (!spec.user.empty()) {
        t += "User=" + EscapeSpecifiers(spec.user) + "\n";
        t += "Group=" + EscapeSpecifiers(spec.user) + "\n";
    }
    t += "AmbientCapabilities=CAP_NET_BIND_SERVICE\n";
    // Each client connection is a descriptor: room for many beyond 1024.
    t += "LimitNOFILE=65536\n";
    if (!spec.user.empty()) t += SandboxLines(RootOf(spec.args));
    t += "\n[Install]\n";
    t += "WantedBy=multi-user.target\n";
    return t;
}

int ReadUnit(const std::string& path, UnitInfo& info) {
    if (::access(path.c_str(), R_OK) != 0) return errno;
    std::ifstream in(path);
    if (!in) return EIO;
    info = UnitInfo{};
    std::string line, section;
    while (std::getline(in, line)) {
        size_t b = line.find_first_not_of(" \t");
        if (b == std::string::npos || line[b] == '#' || line[b] == ';') continue;
        line = line.substr(b);
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r')) line.pop_back();
        if (line.front() == '[') {
            section = line;
            continue;
        }
        size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string key = line.substr(0, eq);
        while (!key.empty() && (key.back() == ' ' || key.back() == '\t')) key.pop_back();
        std::string value = line.substr(eq + 1);
        value.erase(0, value.find_first_not_of(" \t") == std::string::npos ? value.size() : value.find_first_not_of(" \t"));
        if (section == "[Service]" && key == "ExecStart") info.command = SplitCommand(value);
        else if (section == "[Unit]" && key == "RefuseManualStart") info.refuseStart = IsTrue(value);
    }
    return 0;
}

ServiceManager::ServiceManager() = default;

int ServiceManager::Open() {
    // Units below a root are invisible to the host's systemd: the runner
    // drives them, so tests behave alike on every host.
    m_systemd = SystemdRuns() && paths::Root().empty();
    if (!paths::Root().empty()) {
        if (int err = MakeDirsErr(UnitDir())) return err;
    } else if (!std::filesystem::is_directory(UnitDir())) {
        return ENOENT;
    }
    if (::access(UnitDir().c_str(), R_OK | X_OK) != 0) return errno;
    if (!m_systemd) {
        if (int err = MakeDirsErr(RunDir())) return err;
    }
    m_open = true;
    return 0;
}

int ServiceManager::Create(const ServiceSpec& spec) {
    if (!m_open) return EBADF;
    int err = 0;
    std::string text = UnitText(spec, &err);
    if (err) return err;
    const std::string path = UnitPath(spec.name);
    // Also without systemd: the unit names the account, and the tools run
    // by root hand their files to it.
    if (!spec.user.empty() && paths::Root().empty()) {
        if (int uerr = PrepareServiceUser(spec.user)) return uerr;
    }
    if (int werr = WriteNewFile(path, text)) return werr;
    if (m_systemd) err = Systemctl({"daemon-reload"});
    if (!err && spec.startType == StartType::Auto) err = Systemctl({"-q", "enable", UnitFileName(spec.name)});
    if (err) {
        ::unlink(path.c_str());
        if (m_systemd) Systemctl({"daemon-reload"});
    }
    return err;
}

int ServiceManager::OpenService(const std::string& name) {
    if (!m_open) return EBADF;
    if (name.empty() || name.find('/') != std::string::npos) return EINVAL;
    if (FileExists(UnitPath(name))) return 0;
    ProcessRecord rec;
    if (!m_systemd && RunningRecord(name, rec)) return 0;
    return ENOENT;
}

int ServiceManager::Delete(const std::string& name) {
    if (int err = OpenService(name)) return err;
    if (!FileExists(UnitPath(name))) return ENOENT;
    if (int err = Systemctl({"-q", "disable", UnitFileName(name)})) return err;
    if (::unlink(UnitPath(name).c_str()) != 0) return errno;
    if (m_systemd) Systemctl({"daemon-reload"});
    return 0;
}

int ServiceManager::Start(const std::string& name) {
    if (int err = OpenService(name)) return err;
    if (!m_systemd) return RunnerStart(name);
    State state = State::Stopped;
    if (int err = Query(name, state)) return err;
    if (state == State::Running) return EALREADY;
    UnitInfo info;
    if (int err = ReadUnit(UnitPath(name), info)) return err;
    if (info.refuseStart) return EPERM;
    return Systemctl({"start", UnitFileName(name)});
}

int ServiceManager::Stop(const std::string& name) {
    if (int err = OpenService(name)) return err;
    if (!m_systemd) return RunnerStop(name);
    State state = State::Stopped;
    if (int err = Query(name, state)) return err;
    if (state == State::Stopped) return ESRCH;
    return Systemctl({"stop", "--no-block", UnitFileName(name)});
}

int ServiceManager::Query(const std::string& name, State& state) {
    if (!m_open) return EBADF;
    state = State::Stopped;
    if (!m_systemd) {
        ProcessRecord rec;
        if (RunningRecord(name, rec)) state = State::Running;
        return 0;
    }
    std::string out;
    if (int err = Systemctl({"show", "-p", "ActiveState", "--value", UnitFileName(name)}, &out)) return err;
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    if (!out.empty() && out != "inactive" && out != "failed") state = State::Running;
    return 0;
}

} // namespace fw::service
