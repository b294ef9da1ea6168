#include "platform/service/ServiceManager.h"

#include "platform/paths/Paths.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <linux/capability.h>
#include <optional>
#include <poll.h>
#include <pwd.h>
#include <spawn.h>
#include <sstream>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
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

// What is wrong with `path`, in words, after an operation on it failed
// with `err`.
std::string PathReason(const std::string& path, int err) {
    if (err == ELOOP) return path + " is a symbolic link, which is not followed";
    if (err == ENOTDIR) return path + " is not a folder";
    struct stat st {};
    if ((err == ENXIO || err == EINVAL) && ::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        const char* kind = S_ISFIFO(st.st_mode)  ? "a named pipe"
                           : S_ISSOCK(st.st_mode) ? "a socket"
                           : S_ISDIR(st.st_mode)  ? "a folder"
                                                  : "a device";
        return path + " is " + kind + ", not a plain file";
    }
    return path + ": " + std::strerror(err);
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

std::string UnescapeSpecifiers(const std::string& s) {
    std::string r;
    for (size_t i = 0; i < s.size(); ++i) {
        r += s[i];
        if (s[i] == '%' && i + 1 < s.size() && s[i + 1] == '%') ++i;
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

// Splits a unit value into words as systemd does: blanks separate, quotes
// group, backslash escapes, %% stands for %. A command line also drops its
// execution prefixes ("-", "@", ":", "+", "!") and reads $$ as $.
std::vector<std::string> SplitWords(const std::string& value, bool command) {
    std::vector<std::string> words;
    size_t i = 0;
    // Leading execution prefixes do not belong to the path.
    while (command && i < value.size() && std::strchr("-@:+!", value[i])) ++i;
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
            if ((c == '%' || (command && c == '$')) && i + 1 < value.size() && value[i + 1] == c) ++i;
            w += c;
        }
        words.push_back(w);
    }
    return words;
}

std::vector<std::string> SplitCommand(const std::string& value) { return SplitWords(value, true); }

// NAME=VALUE with a name the environment can hold.
bool IsAssignment(const std::string& word) {
    const size_t eq = word.find('=');
    if (eq == 0 || eq == std::string::npos || std::isdigit(static_cast<unsigned char>(word[0]))) return false;
    for (size_t i = 0; i < eq; ++i)
        if (!(std::isalnum(static_cast<unsigned char>(word[i])) || word[i] == '_')) return false;
    return true;
}

// Sets NAME=VALUE in `env`, replacing an earlier value of NAME.
void SetVariable(std::vector<std::string>& env, const std::string& assignment) {
    const std::string key = assignment.substr(0, assignment.find('=') + 1);
    env.erase(std::remove_if(env.begin(), env.end(), [&](const std::string& e) { return e.rfind(key, 0) == 0; }),
              env.end());
    env.push_back(assignment);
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
    RunnerLock(const std::string& name, bool create) {
        // Never through a link planted in the run folder.
        m_fd = ::open(LockPath(name).c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | (create ? O_CREAT : 0), 0600);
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

// Gives the state and log folders to the service's account, as systemd's
// StateDirectory= and LogsDirectory= do: what the service creates in them
// is then its own. A link in place of a folder is refused, not followed.
int GiveFoldersTo(const RunAs& as, std::string& reason) {
    const struct {
        std::string dir;
        mode_t mode;
    } folders[] = {{paths::StateDir(), 0700}, {paths::LogDir(), 0750}};
    for (const auto& f : folders) {
        int err = 0;
        struct stat st {};
        // A link is refused before anything is made through it.
        if (::lstat(f.dir.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) err = ELOOP;
        else if (!paths::MakeDirs(f.dir)) err = errno ? errno : EIO;
        else if (::lstat(f.dir.c_str(), &st) != 0) err = errno;
        else if (S_ISLNK(st.st_mode)) err = ELOOP;
        else if (!S_ISDIR(st.st_mode)) err = ENOTDIR;
        else if ((st.st_uid != as.uid || st.st_gid != as.gid) && ::lchown(f.dir.c_str(), as.uid, as.gid) != 0)
            err = errno;
        else if ((st.st_mode & 07777) != f.mode && ::chmod(f.dir.c_str(), f.mode) != 0) err = errno;
        if (err) {
            reason = PathReason(f.dir, err);
            return err;
        }
    }
    return 0;
}

// The runner's end of the notification protocol: a datagram socket with a
// random name in the abstract namespace, which the service finds in
// NOTIFY_SOCKET. An abstract name has no path, so neither TMPDIR nor a data
// root makes it too long, and nothing is left behind. Anyone on the host may
// send to it: only what the service's own process sent counts, by the
// sender's pid the kernel attaches to each message.
class NotifySocket {
public:
    NotifySocket() {
        m_fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (m_fd < 0) {
            m_error = errno;
            return;
        }
        int on = 1;
        if (::setsockopt(m_fd, SOL_SOCKET, SO_PASSCRED, &on, sizeof on) != 0) {
            m_error = errno;
            return;
        }
        for (int attempt = 0; attempt < 8; ++attempt) {
            unsigned char random[16];
            if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
                m_error = errno ? errno : EIO;
                return;
            }
            std::string name = "fleetwarden-notify-";
            for (unsigned char c : random) {
                name += "0123456789abcdef"[c >> 4];
                name += "0123456789abcdef"[c & 15];
            }
            sockaddr_un address {};
            address.sun_family = AF_UNIX;
            std::memcpy(address.sun_path + 1, name.data(), name.size());
            const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
            if (::bind(m_fd, reinterpret_cast<sockaddr*>(&address), length) == 0) {
                m_name = "@" + name;
                m_error = 0;
                return;
            }
            m_error = errno;
            if (m_error != EADDRINUSE) return;
        }
    }
    ~NotifySocket() {
        if (m_fd >= 0) ::close(m_fd);
    }
    NotifySocket(const NotifySocket&) = delete;
    NotifySocket& operator=(const NotifySocket&) = delete;

    int Error() const { return m_error; }
    int Fd() const { return m_fd; }
    // The value of NOTIFY_SOCKET ("@" marks the abstract namespace).
    const std::string& Name() const { return m_name; }

    // Reads every message that has come; those `pid` sent say whether it is
    // ready and its last status text.
    void Drain(pid_t pid, bool& ready, std::string& status) {
        for (;;) {
            char buf[4096];
            alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred)) + CMSG_SPACE(8 * sizeof(int))];
            iovec iov{buf, sizeof buf - 1};
            msghdr msg {};
            msg.msg_iov = &iov;
            msg.msg_iovlen = 1;
            msg.msg_control = control;
            msg.msg_controllen = sizeof control;
            const ssize_t n = ::recvmsg(m_fd, &msg, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
            if (n < 0) {
                if (errno == EINTR) continue;
                return;
            }
            pid_t sender = 0;
            for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
                if (c->cmsg_level != SOL_SOCKET) continue;
                if (c->cmsg_type == SCM_CREDENTIALS && c->cmsg_len >= CMSG_LEN(sizeof(ucred))) {
                    ucred cred {};
                    std::memcpy(&cred, CMSG_DATA(c), sizeof cred);
                    sender = cred.pid;
                } else if (c->cmsg_type == SCM_RIGHTS) {
                    // Descriptors are not asked for: closed, never kept.
                    const size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
                    for (size_t i = 0; i < count; ++i) {
                        int fd = -1;
                        std::memcpy(&fd, CMSG_DATA(c) + i * sizeof(int), sizeof fd);
                        ::close(fd);
                    }
                }
            }
            if (sender != pid) continue;
            std::istringstream lines(std::string(buf, static_cast<size_t>(n)));
            std::string line;
            while (std::getline(lines, line)) {
                if (line == "READY=1") ready = true;
                else if (line.rfind("STATUS=", 0) == 0) status = line.substr(7);
            }
        }
    }

private:
    int m_fd = -1;
    int m_error = 0;
    std::string m_name;
};

// Printable text of at most 1000 characters: what a service wrote is shown
// in a one-line event.
std::string Printable(const std::string& text) {
    std::string r;
    for (unsigned char c : text.substr(0, 1000)) r += (c < 0x20 || c == 0x7F) ? ' ' : static_cast<char>(c);
    while (!r.empty() && r.back() == ' ') r.pop_back();
    return r;
}

// The last line the service wrote to its log from `offset` on, read through
// `logfd` (the log the runner opened, never its name again).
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

// Waits until the service `pid` says READY=1 (0), ends first (ESRCH), or
// says neither within `timeout` (ETIMEDOUT); `reason` then says which, with
// the service's own last status or output line when it ended. Without a
// notification socket (a unit that does not report readiness) nothing is
// awaited but the end of `timeout`: a service still running then counts as
// started (0), one that ended before fails (ESRCH).
int WaitStarted(NotifySocket* notify, pid_t pid, std::chrono::milliseconds timeout, int logfd, off_t logStart,
                const std::string& logPath, std::string& reason) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + timeout;
    char waited[32];
    std::snprintf(waited, sizeof waited, "%.1f", std::chrono::duration<double>(timeout).count());
    bool ready = false;
    std::string status;
    for (;;) {
        if (notify) notify->Drain(pid, ready, status);
        if (ready) return 0;
        int wstatus = 0;
        const pid_t ended = ::waitpid(pid, &wstatus, WNOHANG);
        ProcessRecord alive;
        if (ended == pid || (ended < 0 && errno == ECHILD && !RecordOf(pid, alive))) {
            // What it said just before it ended is still queued.
            if (notify) notify->Drain(pid, ready, status);
            std::string how;
            if (ended == pid && WIFEXITED(wstatus)) how = ", with exit code " + std::to_string(WEXITSTATUS(wstatus));
            else if (ended == pid && WIFSIGNALED(wstatus))
                how = ", killed by signal " + std::to_string(WTERMSIG(wstatus));
            std::string said = Printable(status);
            if (said.empty()) said = LastLogLine(logfd, logStart);
            reason = (notify ? std::string("it ended before it was ready")
                             : std::string("it ended within its first ") + waited + " s") +
                     how + (said.empty() ? "; its output is in " + logPath : ": " + said);
            return ESRCH;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            if (!notify) return 0;
            reason = std::string("it is not ready yet after ") + waited + " s, pid " + std::to_string(pid) +
                     ": it goes on starting, its output is in " + logPath;
            return ETIMEDOUT;
        }
        // The end of the process shows only to waitpid: look again soon.
        if (notify) {
            pollfd p{notify->Fd(), POLLIN, 0};
            ::poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 100)));
        } else {
            ::poll(nullptr, 0, static_cast<int>(std::min<long long>(left.count(), 100)));
        }
    }
}

// `fd` moved above the standard descriptors (closing the one given), so
// that a child's dup2 onto 0, 1 or 2 always makes a new descriptor, one
// that survives the exec; -1 with errno when it cannot be moved.
int AboveStandard(int fd) {
    if (fd < 0 || fd > STDERR_FILENO) return fd;
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    const int err = errno;
    ::close(fd);
    errno = err;
    return moved;
}

// A unit that does not report readiness has started once its first seconds
// pass without its end; `notice` then says that nothing more is known.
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
    } else if (int err = MakeDirsErr(paths::LogDir())) {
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
    int rc = SpawnService(info.command, as, environment, logfd, pid);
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
    if (!err && !notify) notice = "its unit does not report readiness (Type=simple)";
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

// ------------------------------------------------- the service's process

// The highest capability number this kernel knows.
int LastCapability() {
    std::ifstream in("/proc/sys/kernel/cap_last_cap");
    int last = -1;
    if (in >> last && last >= CAP_NET_BIND_SERVICE && last < 64) return last;
    return CAP_LAST_CAP;
}

// Everything the child needs, made before the fork: between fork and exec
// it makes system calls only.
struct ChildPlan {
    std::vector<char*> argv;
    std::vector<char*> envp;
    const RunAs* as = nullptr;
    int lastCap = CAP_LAST_CAP;
    int maxFd = 1024;
    int logfd = -1;
    int errfd = -1;
};

[[noreturn]] void ChildFails(int errfd, int err) {
    ssize_t ignored = ::write(errfd, &err, sizeof err);
    (void)ignored;
    ::_exit(127);
}

// Takes the account's identity, keeping CAP_NET_BIND_SERVICE alone through
// the exec (permitted, effective and ambient) and in the bounding set, and
// forbids gaining privileges later (set-user-id programs, file capabilities).
int TakeIdentity(const RunAs& as, int lastCap) {
    for (int cap = 0; cap <= lastCap; ++cap) {
        if (cap == CAP_NET_BIND_SERVICE) continue;
        if (::prctl(PR_CAPBSET_DROP, cap, 0, 0, 0) != 0 && errno != EINVAL) return errno;
    }
    // Raw calls between fork and exec: they change the calling thread, the
    // only one the child has, and take no lock of the library's.
    if (::syscall(SYS_setgroups, as.groups.size(), as.groups.data()) != 0) return errno;
    if (::syscall(SYS_setresgid, as.gid, as.gid, as.gid) != 0) return errno;
    if (::prctl(PR_SET_KEEPCAPS, 1, 0, 0, 0) != 0) return errno;
    if (::syscall(SYS_setresuid, as.uid, as.uid, as.uid) != 0) return errno;
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    data[0].effective = data[0].permitted = data[0].inheritable = 1u << CAP_NET_BIND_SERVICE;
    if (::syscall(SYS_capset, &header, data) != 0) return errno;
    if (::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_RAISE, CAP_NET_BIND_SERVICE, 0, 0) != 0) return errno;
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return errno;
    return 0;
}

[[noreturn]] void RunChild(const ChildPlan& plan) {
    // Every signal at its default and none blocked, whatever the runner set.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    for (int sig = 1; sig < NSIG; ++sig)
        if (sig != SIGKILL && sig != SIGSTOP) ::sigaction(sig, &dfl, nullptr);

    // Detached: own session, no terminal, no descriptor of ours but the log.
    if (::setsid() < 0) ChildFails(plan.errfd, errno);
    int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (in < 0) ChildFails(plan.errfd, errno);
    if (::dup2(in, STDIN_FILENO) < 0 || ::dup2(plan.logfd, STDOUT_FILENO) < 0 || ::dup2(plan.logfd, STDERR_FILENO) < 0)
        ChildFails(plan.errfd, errno);
    // dup2 onto the descriptor itself keeps its close-on-exec flag: cleared
    // here, whatever number the open took.
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd)
        if (::fcntl(fd, F_SETFD, 0) != 0) ChildFails(plan.errfd, errno);
    if (::chdir("/") != 0) ChildFails(plan.errfd, errno);
#ifdef SYS_close_range
    if (::syscall(SYS_close_range, 3u, ~0u, 4u /* CLOSE_RANGE_CLOEXEC */) != 0)
#endif
        for (int fd = 3; fd < plan.maxFd; ++fd) ::fcntl(fd, F_SETFD, FD_CLOEXEC);

    if (plan.as->switchAccount) {
        if (int err = TakeIdentity(*plan.as, plan.lastCap)) ChildFails(plan.errfd, err);
    }
    ::execve(plan.argv[0], plan.argv.data(), plan.envp.data());
    ChildFails(plan.errfd, errno);
}

// The system's locale, as systemd hands it to every unit.
std::vector<std::string> SystemLocale() {
    for (const char* file : {"/etc/locale.conf", "/etc/default/locale"}) {
        std::ifstream in(file);
        if (!in) continue;
        std::vector<std::string> vars;
        std::string line;
        while (std::getline(in, line)) {
            while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
            line.erase(0, std::min(line.size(), line.find_first_not_of(" \t")));
            if (line.rfind("export ", 0) == 0) line.erase(0, 7);
            const size_t eq = line.find('=');
            if (eq == std::string::npos) continue;
            const std::string key = line.substr(0, eq);
            std::string value = line.substr(eq + 1);
            if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
                value = value.substr(1, value.size() - 2);
            const bool locale = key == "LANG" || key == "LANGUAGE" || key.rfind("LC_", 0) == 0;
            if (locale && IsAssignment(key + "=") && !value.empty() && !HasControlChar(value))
                SetVariable(vars, key + "=" + value);
        }
        return vars;
    }
    return {};
}

} // namespace

std::vector<std::string> ServiceEnvironment(const RunAs& as, const std::vector<std::string>& unitEnvironment) {
    std::string user = as.user, home = as.home, shell = as.shell;
    if (!as.switchAccount) {
        // The service keeps the caller's identity: its account's values,
        // not what the caller's environment says.
        std::vector<char> buf(16384);
        passwd pwd {};
        passwd* pw = nullptr;
        if (::getpwuid_r(::geteuid(), &pwd, buf.data(), buf.size(), &pw) == 0 && pw) {
            user = pw->pw_name ? pw->pw_name : "";
            home = pw->pw_dir ? pw->pw_dir : "";
            shell = pw->pw_shell ? pw->pw_shell : "";
        }
    }
    std::vector<std::string> env{"PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin"};
    for (const std::string& var : SystemLocale()) env.push_back(var);
    if (!home.empty()) env.push_back("HOME=" + home);
    if (!user.empty()) {
        env.push_back("USER=" + user);
        env.push_back("LOGNAME=" + user);
    }
    if (!shell.empty()) env.push_back("SHELL=" + shell);
    for (const std::string& assignment : unitEnvironment) SetVariable(env, assignment);
    return env;
}

int SpawnService(const std::vector<std::string>& command, const RunAs& as, const std::vector<std::string>& environment,
                 int logfd, pid_t& pid) {
    if (command.empty() || command[0].empty() || command[0][0] != '/') return EINVAL;
    ChildPlan plan;
    plan.as = &as;
    plan.logfd = logfd;
    plan.lastCap = LastCapability();
    struct rlimit lim {};
    if (::getrlimit(RLIMIT_NOFILE, &lim) == 0 && lim.rlim_cur != RLIM_INFINITY)
        plan.maxFd = static_cast<int>(std::min<rlim_t>(lim.rlim_cur, 1 << 20));
    for (const auto& a : command) plan.argv.push_back(const_cast<char*>(a.c_str()));
    plan.argv.push_back(nullptr);
    for (const auto& e : environment) plan.envp.push_back(const_cast<char*>(e.c_str()));
    plan.envp.push_back(nullptr);

    // The child reports a failure before its exec through this pipe; a
    // successful exec closes it.
    int errpipe[2] = {-1, -1};
    if (::pipe2(errpipe, O_CLOEXEC) != 0) return errno;
    // Neither the log nor the pipe's end the child writes may sit where the
    // child puts its standard descriptors.
    int movedLog = -1;
    if (logfd <= STDERR_FILENO) {
        movedLog = ::fcntl(logfd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
        plan.logfd = movedLog;
    }
    errpipe[1] = AboveStandard(errpipe[1]);
    if (plan.logfd < 0 || errpipe[0] < 0 || errpipe[1] < 0) {
        const int err = errno;
        for (int fd : {movedLog, errpipe[0], errpipe[1]})
            if (fd >= 0) ::close(fd);
        return err;
    }
    plan.errfd = errpipe[1];
    pid = ::fork();
    if (pid < 0) {
        int err = errno;
        ::close(errpipe[0]);
        ::close(errpipe[1]);
        if (movedLog >= 0) ::close(movedLog);
        return err;
    }
    if (pid == 0) RunChild(plan);
    ::close(errpipe[1]);
    if (movedLog >= 0) ::close(movedLog);
    int childErr = 0;
    ssize_t n;
    do {
        n = ::read(errpipe[0], &childErr, sizeof childErr);
    } while (n < 0 && errno == EINTR);
    ::close(errpipe[0]);
    if (n == 0) return 0;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    pid = -1;
    return n == static_cast<ssize_t>(sizeof childErr) && childErr ? childErr : EIO;
}

int RunnerIdentity(const UnitInfo& unit, uid_t caller, bool belowRoot, RunAs& as, std::string& reason) {
    as = RunAs{};
    reason.clear();
    if (caller != 0 || belowRoot) return 0;
    if (unit.user.empty()) {
        reason = "its unit names no account (User=), and a service is not run as root";
        return EPERM;
    }
    std::vector<char> buf(16384);
    passwd pwd {};
    passwd* pw = nullptr;
    if (::getpwnam_r(unit.user.c_str(), &pwd, buf.data(), buf.size(), &pw) != 0 || pw == nullptr) {
        reason = "the account " + unit.user + " its unit names does not exist";
        return ENOENT;
    }
    as.uid = pw->pw_uid;
    as.gid = pw->pw_gid;
    as.user = pw->pw_name;
    as.home = pw->pw_dir ? pw->pw_dir : "/";
    as.shell = pw->pw_shell ? pw->pw_shell : "";
    if (!unit.group.empty()) {
        std::vector<char> gbuf(16384);
        group grp {};
        group* gr = nullptr;
        if (::getgrnam_r(unit.group.c_str(), &grp, gbuf.data(), gbuf.size(), &gr) != 0 || gr == nullptr) {
            reason = "the group " + unit.group + " its unit names does not exist";
            return ENOENT;
        }
        as.gid = gr->gr_gid;
    }
    if (as.uid == 0 || as.gid == 0) {
        reason = "its unit names the account " + unit.user + (unit.group.empty() ? "" : ":" + unit.group) +
                 ", which is root's, and a service is not run as root";
        return EPERM;
    }
    int count = 0;
    ::getgrouplist(as.user.c_str(), as.gid, nullptr, &count);  // only counts them
    as.groups.resize(static_cast<size_t>(count));
    if (::getgrouplist(as.user.c_str(), as.gid, as.groups.data(), &count) < 0) {
        reason = "the groups of the account " + as.user + " cannot be read";
        return EIO;
    }
    as.groups.resize(static_cast<size_t>(count));
    as.switchAccount = true;
    return 0;
}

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

std::string RunDir() { return paths::Root().empty() ? std::string("/run/fleetwarden") : paths::StateDir() + "/run"; }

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
int PrepareServiceUser(const std::string& user, std::string& reason) {
    if (::getpwnam(user.c_str()) == nullptr) {
        int rc = RunTool({"adduser", "--quiet", "--system", "--group", "--home", "/var/lib/fleetwarden",
                          "--no-create-home", user},
                         nullptr);
        if (rc < 0) {
            reason = "adduser, which makes the account " + user + ", could not be run: " + std::strerror(-rc);
            return -rc;
        }
        if (rc != 0) {
            reason = "adduser could not make the account " + user;
            return EIO;
        }
    }
    if (::getpwnam(user.c_str()) == nullptr) {
        reason = "the account " + user + " does not exist";
        return ENOENT;
    }
    const std::string settings = paths::SettingsDir();
    if (!paths::MakeDirs(settings)) {
        const int err = errno ? errno : EIO;
        reason = PathReason(settings, err);
        return err;
    }
    if (!paths::GiveToServiceAccount({}, user)) {
        reason = settings + " could not be given to the account " + user;
        return EPERM;
    }
    return 0;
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
    // A notifying service has started once it said so: both starters,
    // systemd and the runner, wait for its READY=1.
    t += spec.notifiesReady ? "Type=notify\n" : "Type=simple\n";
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
        else if (section == "[Service]" && key == "User") info.user = UnescapeSpecifiers(value);
        else if (section == "[Service]" && key == "Group") info.group = UnescapeSpecifiers(value);
        else if (section == "[Unit]" && key == "RefuseManualStart") info.refuseStart = IsTrue(value);
        else if (section == "[Service]" && key == "Type") info.notifiesReady = value == "notify";
        else if (section == "[Service]" && key == "Environment") {
            // An empty assignment clears the list; a word that assigns
            // nothing is skipped, as systemd skips it.
            if (value.empty()) info.environment.clear();
            for (const std::string& word : SplitWords(value, false))
                if (IsAssignment(word)) SetVariable(info.environment, word);
        }
    }
    return 0;
}

ServiceManager::ServiceManager() = default;

int ServiceManager::Open() {
    m_reason.clear();
    // Units below a root are invisible to the host's systemd: the runner
    // drives them, so tests behave alike on every host.
    m_systemd = SystemdRuns() && paths::Root().empty();
    // Nothing is made here: a command refused below a root that was never
    // installed leaves no trace. Install makes the units' folder below a
    // root, a start the runner's folder.
    if (paths::Root().empty() && !std::filesystem::is_directory(UnitDir())) {
        return Fail(ENOENT, "the folder of the units, " + UnitDir() + ", does not exist");
    }
    if (::access(UnitDir().c_str(), R_OK | X_OK) != 0 && errno != ENOENT) {
        const int err = errno;
        return Fail(err, PathReason(UnitDir(), err));
    }
    m_open = true;
    return 0;
}

int ServiceManager::Fail(int err, const std::string& reason) {
    m_reason = reason;
    return err;
}

int ServiceManager::Create(const ServiceSpec& spec) {
    m_reason.clear();
    if (!m_open) return EBADF;
    int err = 0;
    std::string text = UnitText(spec, &err);
    if (err) return Fail(err, "a value of the unit (the program's path, a data root...) holds a line break or another "
                              "control character");
    const std::string path = UnitPath(spec.name);
    if (!paths::Root().empty()) {
        if (int derr = MakeDirsErr(UnitDir())) return Fail(derr, PathReason(UnitDir(), derr));
    }
    // Also without systemd: the unit names the account, and the tools run
    // by root hand their files to it.
    if (!spec.user.empty() && paths::Root().empty()) {
        if (int uerr = PrepareServiceUser(spec.user, m_reason)) return uerr;
    }
    if (int werr = WriteNewFile(path, text)) {
        return Fail(werr, werr == EEXIST ? "it is installed already: " + path + " exists" : PathReason(path, werr));
    }
    if (m_systemd) err = Systemctl({"daemon-reload"});
    if (err) m_reason = "systemctl daemon-reload failed";
    if (!err && spec.startType == StartType::Auto) {
        err = Systemctl({"-q", "enable", UnitFileName(spec.name)});
        if (err) m_reason = "systemctl enable " + UnitFileName(spec.name) + " failed";
    }
    if (err) {
        ::unlink(path.c_str());
        if (m_systemd) Systemctl({"daemon-reload"});
    }
    return err;
}

int ServiceManager::OpenService(const std::string& name) {
    m_reason.clear();
    if (!m_open) return EBADF;
    if (name.empty() || name.find('/') != std::string::npos) return Fail(EINVAL, "'" + name + "' is no unit name");
    if (FileExists(UnitPath(name))) return 0;
    ProcessRecord rec;
    if (!m_systemd && RunningRecord(name, rec)) return 0;
    // The program that installs it is the one running now.
    std::string program = CurrentExecutable();
    program = program.substr(program.rfind('/') + 1);
    if (paths::Root().empty()) return Fail(ENOENT, "it is not installed: run " + program + " -install first");
    return Fail(ENOENT, "it is not installed below this root: run " + program + " --root " + paths::Root() +
                            " -install first");
}

int ServiceManager::Delete(const std::string& name) {
    if (int err = OpenService(name)) return err;
    if (!FileExists(UnitPath(name))) {
        return Fail(ENOENT, "its unit " + UnitPath(name) + " is gone; only its process still runs");
    }
    if (int err = Systemctl({"-q", "disable", UnitFileName(name)})) {
        return Fail(err, "systemctl disable " + UnitFileName(name) + " failed");
    }
    if (::unlink(UnitPath(name).c_str()) != 0) {
        const int err = errno;
        return Fail(err, PathReason(UnitPath(name), err));
    }
    if (m_systemd) Systemctl({"daemon-reload"});
    // The runner's record of a process that has ended goes with the unit;
    // one that still runs keeps it, so it can still be stopped.
    RunnerLock lock(name, false);
    ProcessRecord rec;
    if (!lock.Error() && !RunningRecord(name, rec)) ::unlink(PidPath(name).c_str());
    return 0;
}

int ServiceManager::Start(const std::string& name) {
    m_notice.clear();
    if (int err = OpenService(name)) return err;
    if (!m_systemd) return RunnerStart(name, m_readyTimeout, m_settleTime, m_reason, m_notice);
    State state = State::Stopped;
    if (int err = Query(name, state)) return err;
    if (state == State::Running) {
        const pid_t pid = MainPid(name);
        return Fail(EALREADY, "it is already running" + (pid > 0 ? ", pid " + std::to_string(pid) : std::string()));
    }
    UnitInfo info;
    if (int err = ReadUnit(UnitPath(name), info)) return Fail(err, PathReason(UnitPath(name), err));
    if (info.refuseStart) return Fail(EPERM, "it is disabled: its unit refuses to be started");
    if (int err = Systemctl({"start", UnitFileName(name)})) {
        // A notifying service that ended before it was ready left its last
        // status there.
        std::string status;
        Systemctl({"show", "-p", "StatusText", "--value", UnitFileName(name)}, &status);
        status = Printable(status);
        return Fail(err, "systemctl start " + UnitFileName(name) + " failed" + (status.empty() ? "" : ": " + status));
    }
    if (!info.notifiesReady) m_notice = "its unit does not report readiness (Type=simple)";
    return 0;
}

int ServiceManager::Stop(const std::string& name) {
    if (int err = OpenService(name)) return err;
    if (!m_systemd) return RunnerStop(name, m_reason);
    State state = State::Stopped;
    if (int err = Query(name, state)) return err;
    if (state == State::Stopped) return Fail(ESRCH, "it is not running");
    if (int err = Systemctl({"stop", "--no-block", UnitFileName(name)})) {
        return Fail(err, "systemctl stop " + UnitFileName(name) + " failed");
    }
    return 0;
}

int ServiceManager::Query(const std::string& name, State& state) {
    m_reason.clear();
    if (!m_open) return EBADF;
    state = State::Stopped;
    if (!m_systemd) {
        ProcessRecord rec;
        if (RunningRecord(name, rec)) state = State::Running;
        return 0;
    }
    std::string out;
    if (int err = Systemctl({"show", "-p", "ActiveState", "--value", UnitFileName(name)}, &out)) {
        return Fail(err, "systemctl show " + UnitFileName(name) + " failed");
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    if (!out.empty() && out != "inactive" && out != "failed") state = State::Running;
    return 0;
}

pid_t ServiceManager::MainPid(const std::string& name) {
    if (!m_open) return 0;
    if (!m_systemd) {
        ProcessRecord rec;
        return RunningRecord(name, rec) ? rec.pid : 0;
    }
    std::string out;
    if (Systemctl({"show", "-p", "MainPID", "--value", UnitFileName(name)}, &out) != 0) return 0;
    return static_cast<pid_t>(std::atol(out.c_str()));
}

} // namespace fw::service
