#pragma once

#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

// The service manager of this host, behind a small interface: units are
// systemd unit files; starting, stopping and querying go through systemctl
// when systemd runs the host (and no --root is set), otherwise through a
// pid-file runner that spawns the service process itself. Every operation
// returns 0 or an errno value.
namespace fw::service {

enum class StartType { Manual, Auto, Disabled };
enum class State { Stopped, Running };

struct ServiceSpec {
    std::string name;         // unit name without ".service"
    std::string displayName;
    std::string description;
    StartType startType = StartType::Auto;
    std::string executable;   // absolute path
    std::vector<std::string> args;
    // Non-empty: the service runs as this system account, sandboxed, with
    // CAP_NET_BIND_SERVICE as its only capability; it may write only the
    // state, log and settings folders. Create makes the account when it is
    // missing and no root is set, with or without systemd.
    std::string user;
    // The service says when it serves (the systemd notification protocol,
    // READY=1): the unit is Type=notify, and a start succeeds only then.
    bool notifiesReady = false;
};

// True when systemd is the init system of this host.
bool SystemdRuns();
// True when systemctl is found on PATH. Without it (a container, a host
// without systemd installed) the runner's commands still work, and a unit
// is enabled and disabled by its link, as systemctl would make it.
bool SystemctlInstalled();

// The running program's own path.
std::string CurrentExecutable();

// Where unit files live: /etc/systemd/system, below the root when one is set.
std::string UnitDir();
std::string UnitPath(const std::string& name);
// The runner's pid and lock files live here: /run/fleetwarden, below a
// data root its state dir's run folder. Root's runner keeps them out of
// the state folder, which the service account owns.
std::string RunDir();
// Standard output and error of a service started by the runner.
std::string LogPath(const std::string& name);

// Text of the unit file; EINVAL in `error` when a field holds a line break
// or another control character.
std::string UnitText(const ServiceSpec& spec, int* error);

// The command line of an installed unit (ExecStart split into words) and
// whether it refuses to be started.
struct UnitInfo {
    std::vector<std::string> command;
    bool refuseStart = false;
    std::string user;   // User=, empty when the unit names none
    std::string group;  // Group=
    bool notifiesReady = false;            // Type=notify
    std::vector<std::string> environment;  // Environment= assignments, in order
    mode_t umask = 022;                    // UMask=, systemd's default without one
};
int ReadUnit(const std::string& path, UnitInfo& info);

// Who the runner starts a service as. On the installed system (no data
// root) root's runner gives the service the account and group its unit
// names, with CAP_NET_BIND_SERVICE as its only capability and no way to
// gain more, as systemd does; below a data root, or for any other user,
// the service runs as whoever runs the command.
struct RunAs {
    bool switchAccount = false;
    uid_t uid = 0;
    gid_t gid = 0;
    std::vector<gid_t> groups;  // the account's supplementary groups
    std::string user;
    std::string home;
    std::string shell;
};
// 0; EPERM when the service would run as root (its unit names no account,
// or names root); ENOENT when its account or group does not exist. `reason`
// then says which.
int RunnerIdentity(const UnitInfo& unit, uid_t caller, bool belowRoot, RunAs& as, std::string& reason);

// The environment systemd gives a unit, and nothing of the caller's: PATH
// with the sbin folders, HOME, USER, LOGNAME and SHELL of the account the
// service runs as (the caller's own account when `as` switches none), the
// system's locale (/etc/locale.conf, else /etc/default/locale), then the
// unit's Environment= assignments, which override those.
std::vector<std::string> ServiceEnvironment(const RunAs& as, const std::vector<std::string>& unitEnvironment);

// Starts `command` detached (own session, standard input /dev/null, output
// and errors to `logfd`, working folder "/", file mode mask `umask`) as `as`
// says, with `environment` as its whole environment; returns after the
// program was executed, or with the errno of the step that failed.
int SpawnService(const std::vector<std::string>& command, const RunAs& as, const std::vector<std::string>& environment,
                 int logfd, mode_t umask, pid_t& pid);

class ServiceManager {
public:
    ServiceManager();

    // Connects: picks the backend and makes sure its folders can be used.
    int Open();
    bool UsesSystemd() const { return m_systemd; }

    // Writes the unit (never over an existing one: EEXIST), then enables
    // it for automatic start. A failed enable removes the unit again.
    int Create(const ServiceSpec& spec);
    // 0 when the service is installed or, for the runner, still running.
    int OpenService(const std::string& name);
    // Disables the unit and removes its file, and the runner's pid and lock
    // files with it. A service that still runs is refused (EBUSY): without
    // its unit it could no longer be managed.
    int Delete(const std::string& name);
    // EALREADY when running, EPERM when the service is disabled. A service
    // that notifies readiness has started only once it said READY=1: one
    // that ends before fails (ESRCH, its last status or output line in the
    // reason), one that says nothing within the ready time-out is reported
    // as not ready yet (ETIMEDOUT) and left running. A service whose unit
    // does not report readiness (Type=simple) has started once the runner
    // saw it run for the settle time, one that ends within it fails (ESRCH);
    // Notice() then says that its readiness is unknown. A failed start
    // leaves no pid file.
    int Start(const std::string& name);
    // How long the runner waits for READY=1; 30 s unless set.
    void SetReadyTimeout(std::chrono::milliseconds timeout) { m_readyTimeout = timeout; }
    // How long the runner watches a service that does not report
    // readiness; 3 s unless set.
    void SetSettleTime(std::chrono::milliseconds settle) { m_settleTime = settle; }
    // Sends the stop request; ESRCH when the service is not running.
    int Stop(const std::string& name);
    int Query(const std::string& name, State& state);
    // The service's main process; 0 when none runs or it cannot be told.
    pid_t MainPid(const std::string& name);
    // Why the last failing operation failed, in words and naming what it
    // failed on (a path, a pid, a tool); empty after a success.
    const std::string& Reason() const { return m_reason; }
    // What the last successful start could not tell (its unit does not
    // report readiness); empty otherwise.
    const std::string& Notice() const { return m_notice; }

private:
    int Fail(int err, const std::string& reason);

    bool m_systemd = false;
    bool m_open = false;
    std::chrono::milliseconds m_readyTimeout{30000};
    std::chrono::milliseconds m_settleTime{3000};
    std::string m_reason;
    std::string m_notice;
};

} // namespace fw::service
