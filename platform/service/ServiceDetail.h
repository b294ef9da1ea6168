#pragma once

// What the pieces of the service manager share inside platform/service:
// small tools (ServiceTools.cc), the unit file's syntax (UnitFile.cc), the
// pid-file runner (Runner.cc), its readiness listener (ReadinessListener.cc)
// and the start of the service's process (SpawnProcess.cc).

#include "platform/service/ServiceManager.h"

#include <chrono>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

namespace fw::service::detail {

// ------------------------------------------------------------------ tools

// Creates `dir` and its missing parents with `mode` (the settings and state
// folders 0700, as paths::MakeDirs makes them), never more open whatever
// the caller's umask: a command run under umask 000 leaves nothing
// world-writable. 0 or an errno value.
int MakeDirsErr(const std::string& dir, mode_t mode = 0755);

// What is wrong with `path`, in words, after an operation on it failed
// with `err`.
std::string PathReason(const std::string& path, int err);

bool FileExists(const std::string& path);

// Runs a tool with an argument vector (never a shell), its output captured
// into `out` when given. Returns its exit status, or -errno when it could
// not be run.
int RunTool(const std::vector<std::string>& args, std::string* out);

// systemctl with --root when the unit dir is below a root.
int Systemctl(std::vector<std::string> args, std::string* out = nullptr);

std::string UnitFileName(const std::string& name);

// Writes `text` to `path` only when no file is there yet: a temp file in the
// same folder, synced, then linked into place (link refuses an existing name).
int WriteNewFile(const std::string& path, const std::string& text);

// Replaces `path` with `text` by renaming a fresh temp file over it.
int WriteFileReplacing(const std::string& path, const std::string& text);

// Printable text of at most 1000 characters: what a service wrote is shown
// in a one-line event.
std::string Printable(const std::string& text);

// ------------------------------------------------------- unit file syntax

bool HasControlChar(const std::string& s);

// NAME=VALUE with a name the environment can hold.
bool IsAssignment(const std::string& word);

// Sets NAME=VALUE in `env`, replacing an earlier value of NAME.
void SetVariable(std::vector<std::string>& env, const std::string& assignment);

// ---------------------------------------------------- pid-file runner

std::string PidPath(const std::string& name);
std::string LockPath(const std::string& name);

// Who a recorded pid was: its start time (clock ticks since boot) and its
// program. Both must match before the pid is trusted again, so a pid that
// the kernel has since given to another process is never signalled.
struct ProcessRecord {
    pid_t pid = 0;
    unsigned long long startTime = 0;
    std::string exe;
};

bool RecordOf(pid_t pid, ProcessRecord& rec);

// The runner's record of a live service process, if there is one.
bool RunningRecord(const std::string& name, ProcessRecord& rec);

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

// The last line the service wrote to its log from `offset` on, read through
// `logfd` (the log the runner opened, never its name again).
std::string LastLogLine(int logfd, off_t offset);

// Starts the installed service `name` through the runner; a unit that does
// not report readiness has started once its first `settleTime` passes
// without its end, and `notice` then says that nothing more is known.
int RunnerStart(const std::string& name, std::chrono::milliseconds readyTimeout, std::chrono::milliseconds settleTime,
                std::string& reason, std::string& notice);
int RunnerStop(const std::string& name, std::string& reason);

// What a start through either systemd or the runner says of a unit that
// does not report readiness.
inline constexpr char kNoReadinessNotice[] = "its unit does not report readiness (Type=simple)";

// ------------------------------------------------------ readiness listener

// The runner's end of the notification protocol: a datagram socket with a
// random name in the abstract namespace, which the service finds in
// NOTIFY_SOCKET. An abstract name has no path, so neither TMPDIR nor a data
// root makes it too long, and nothing is left behind. Anyone on the host may
// send to it: only what the service's own process sent counts, by the
// sender's pid the kernel attaches to each message.
class NotifySocket {
public:
    NotifySocket();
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
    void Drain(pid_t pid, bool& ready, std::string& status);

private:
    int m_fd = -1;
    int m_error = 0;
    std::string m_name;
};

// Waits until the service `pid` says READY=1 (0), ends first (ESRCH), or
// says neither within `timeout` (ETIMEDOUT); `reason` then says which, with
// the service's own last status or output line when it ended. Without a
// notification socket (a unit that does not report readiness) nothing is
// awaited but the end of `timeout`: a service still running then counts as
// started (0), one that ended before fails (ESRCH).
int WaitStarted(NotifySocket* notify, pid_t pid, std::chrono::milliseconds timeout, int logfd, off_t logStart,
                const std::string& logPath, std::string& reason);

} // namespace fw::service::detail
