// The pid-file runner: starts, records and stops a service without systemd.

#include "platform/service/ServiceDetail.h"

#include "platform/paths/Paths.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <optional>
#include <sstream>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fw::service {

using namespace detail;

namespace {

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

// Gives the state and log folders to the service's account, as systemd's
// StateDirectory= and LogsDirectory= do: what the service creates in them
// is then its own. A link in place of a folder is refused, not followed.
int GiveFoldersTo(const RunAs& as, std::string& reason) {
    const struct {
        std::string dir;
        mode_t mode;
    } folders[] = {{paths::StateDir(), 0700}, {paths::LogDir(), 0750}};
    for (const auto& f : folders) {
        struct stat st {};
        // A link is refused before anything is made through it.
        int err = ::lstat(f.dir.c_str(), &st) == 0 && S_ISLNK(st.st_mode) ? ELOOP : MakeDirsErr(f.dir, f.mode);
        if (!err && ::lstat(f.dir.c_str(), &st) != 0) err = errno;
        if (!err && S_ISLNK(st.st_mode)) err = ELOOP;
        if (!err && !S_ISDIR(st.st_mode)) err = ENOTDIR;
        if (!err && (st.st_uid != as.uid || st.st_gid != as.gid) && ::lchown(f.dir.c_str(), as.uid, as.gid) != 0)
            err = errno;
        if (!err && (st.st_mode & 07777) != f.mode && ::chmod(f.dir.c_str(), f.mode) != 0) err = errno;
        if (err) {
            reason = PathReason(f.dir, err);
            return err;
        }
    }
    return 0;
}

} // namespace

namespace detail {

std::string PidPath(const std::string& name) { return RunDir() + "/" + name + ".pid"; }
std::string LockPath(const std::string& name) { return RunDir() + "/" + name + ".lock"; }

bool RecordOf(pid_t pid, ProcessRecord& rec) {
    char state = 0;
    rec.pid = pid;
    if (!ReadProcStat(pid, rec.startTime, state) || state == 'Z') return false;
    rec.exe = ReadProcExe(pid);
    return !rec.exe.empty();
}

bool RunningRecord(const std::string& name, ProcessRecord& rec) {
    return ReadPidFile(name, rec) && StillSame(rec);
}

std::string LastLogLine(int logfd, off_t offset) {
    int fd = ::open(("/proc/self/fd/" + std::to_string(logfd)).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    struct stat st {};
    std::string tail;
    if (::fstat(fd, &st) == 0 && st.st_size > offset) {
        // The last few lines are enough.
        const off_t from = std::max<off_t>(offset, st.st_size - 16384);
        tail.resize(static_cast<size_t>(st.st_size - from));
        const ssize_t n = ::pread(fd, tail.data(), tail.size(), from);
        tail.resize(n > 0 ? static_cast<size_t>(n) : 0);
    }
    ::close(fd);
    while (!tail.empty() && (tail.back() == '\n' || tail.back() == '\r' || tail.back() == ' ')) tail.pop_back();
    const size_t nl = tail.rfind('\n');
    return Printable(nl == std::string::npos ? tail : tail.substr(nl + 1));
}

int RunnerStart(const std::string& name, std::chrono::milliseconds readyTimeout, std::chrono::milliseconds settleTime,
                std::string& reason, std::string& notice) {
    // Made only now that the service is known to be installed.
    if (int err = MakeDirsErr(RunDir())) {
        reason = PathReason(RunDir(), err);
        return err;
    }
    std::optional<RunnerLock> lock(std::in_place, name, true);
    if (int err = lock->Error()) {
        reason = PathReason(LockPath(name), err);
        return err;
    }
    ProcessRecord rec;
    if (RunningRecord(name, rec)) {
        reason = "it is already running, pid " + std::to_string(rec.pid);
        return EALREADY;
    }

    UnitInfo info;
    if (int err = ReadUnit(UnitPath(name), info)) {
        reason = PathReason(UnitPath(name), err);
        return err;
    }
    if (info.refuseStart) {
        reason = "it is disabled: its unit refuses to be started";
        return EPERM;
    }
    if (info.command.empty()) {
        reason = UnitPath(name) + " names no program to start (ExecStart=)";
        return EINVAL;
    }

    RunAs as;
    if (int err = RunnerIdentity(info, ::geteuid(), !paths::Root().empty(), as, reason)) return err;
    if (as.switchAccount) {
        if (int err = GiveFoldersTo(as, reason)) return err;
    } else if (int err = MakeDirsErr(paths::LogDir(), 0750)) {
        reason = PathReason(paths::LogDir(), err);
        return err;
    }
    // The log folder may be the account's: whatever it planted at the log's
    // name is not followed, and only a plain file is taken (a pipe would
    // hold the runner up).
    const std::string logPath = LogPath(name);
    int logfd = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0640);
    if (logfd < 0) {
        const int err = errno;
        reason = PathReason(logPath, err);
        return err;
    }
    struct stat logStat {};
    if (::fstat(logfd, &logStat) != 0 || !S_ISREG(logStat.st_mode)) {
        ::close(logfd);
        reason = PathReason(logPath, EINVAL);
        return EINVAL;
    }
    ::fcntl(logfd, F_SETFL, O_WRONLY | O_APPEND);

    std::vector<std::string> environment = ServiceEnvironment(as, info.environment);
    std::optional<NotifySocket> notify;
    if (info.notifiesReady) {
        notify.emplace();
        if (int err = notify->Error()) {
            ::close(logfd);
            reason = std::string("its notification socket cannot be made: ") + std::strerror(err);
            return err;
        }
        SetVariable(environment, "NOTIFY_SOCKET=" + notify->Name());
    }
    pid_t pid = -1;
    int rc = SpawnService(info.command, as, environment, logfd, info.umask, pid);
    if (rc != 0) {
        ::close(logfd);
        reason = info.command[0] + " could not be run: " + std::strerror(rc);
        return rc;
    }

    // The spawn returns after the exec, so /proc shows the service program.
    if (!RecordOf(pid, rec)) {
        // Ended at once: reap it if it is still our child.
        int status = 0;
        ::waitpid(pid, &status, WNOHANG);
        const std::string said = LastLogLine(logfd, logStat.st_size);
        ::close(logfd);
        reason = "it ended at once" + (said.empty() ? "; its output is in " + logPath : ": " + said);
        return ESRCH;
    }
    if (int err = WritePidFile(name, rec)) {
        ::close(logfd);
        // Unrecorded it could never be stopped through us: take it down now.
        ::kill(pid, SIGTERM);
        reason = PathReason(PidPath(name), err);
        return err;
    }
    // Recorded: a stop may come while it starts.
    lock.reset();
    int err = WaitStarted(notify ? &*notify : nullptr, pid, notify ? readyTimeout : settleTime, logfd,
                          logStat.st_size, logPath, reason);
    ::close(logfd);
    if (err == ESRCH) {
        // Its record goes with it, unless a start since has replaced it.
        RunnerLock relock(name, false);
        ProcessRecord recorded;
        if (ReadPidFile(name, recorded) && recorded.pid == rec.pid && recorded.startTime == rec.startTime)
            ::unlink(PidPath(name).c_str());
    }
    if (!err && !notify) notice = kNoReadinessNotice;
    return err;
}

int RunnerStop(const std::string& name, std::string& reason) {
    // A runner that never started it has no lock file: nothing is made for
    // a stop.
    RunnerLock lock(name, false);
    if (int err = lock.Error()) {
        if (err == ENOENT) {
            reason = "it is not running";
            return ESRCH;
        }
        reason = PathReason(LockPath(name), err);
        return err;
    }
    ProcessRecord rec;
    if (!RunningRecord(name, rec)) {
        ::unlink(PidPath(name).c_str());
        reason = "it is not running";
        return ESRCH;
    }
    if (int err = SignalRecorded(rec, SIGTERM)) {
        reason = err == ESRCH ? "it is not running" : "pid " + std::to_string(rec.pid) + ": " + std::strerror(err);
        return err;
    }
    return 0;
}

} // namespace detail

std::string RunDir() { return paths::Root().empty() ? std::string("/run/fleetwarden") : paths::StateDir() + "/run"; }

std::string LogPath(const std::string& name) { return paths::LogDir() + "/" + name + ".log"; }

} // namespace fw::service
