#include "platform/service/ServiceManager.h"
#include "platform/service/ServiceDetail.h"
#include "platform/paths/Paths.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fw::service {

using namespace detail;

namespace {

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

// The link `systemctl enable` makes for a unit its [Install] section says
// multi-user.target wants; its target is the unit's path on the system the
// root stands for.
std::string WantsLink(const std::string& name) {
    return UnitDir() + "/multi-user.target.wants/" + UnitFileName(name);
}

int LinkWanted(const std::string& name) {
    const std::string link = WantsLink(name);
    if (int err = MakeDirsErr(link.substr(0, link.rfind('/')))) return err;
    const std::string target = "/etc/systemd/system/" + UnitFileName(name);
    if (::symlink(target.c_str(), link.c_str()) == 0) return 0;
    const int err = errno;
    // Enabled already, as systemctl would leave it.
    std::error_code ec;
    return err == EEXIST && std::filesystem::read_symlink(link, ec) == target ? 0 : err;
}

// Removes the links that enable the unit from every .wants folder, as
// systemctl disable does; nothing but links is touched.
int UnlinkWanted(const std::string& name) {
    std::error_code ec;
    for (std::filesystem::directory_iterator it(UnitDir(), ec), end; !ec && it != end; it.increment(ec)) {
        const std::string folder = it->path().string();
        if (folder.size() < 6 || folder.compare(folder.size() - 6, 6, ".wants") != 0) continue;
        const std::string link = folder + "/" + UnitFileName(name);
        struct stat st {};
        if (::lstat(link.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) continue;
        if (::unlink(link.c_str()) != 0) return errno;
    }
    return ec && ec != std::errc::no_such_file_or_directory ? ec.value() : 0;
}

} // namespace

bool SystemdRuns() {
    struct stat st {};
    return ::lstat("/run/systemd/system", &st) == 0 && S_ISDIR(st.st_mode);
}

bool SystemctlInstalled() {
    // As posix_spawnp looks: PATH, or its default when unset.
    const char* path = std::getenv("PATH");
    const std::string dirs = path ? path : "/bin:/usr/bin";
    for (size_t start = 0;;) {
        const size_t colon = dirs.find(':', start);
        std::string dir = dirs.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        if (dir.empty()) dir = ".";
        struct stat st {};
        const std::string tool = dir + "/systemctl";
        if (::stat(tool.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(tool.c_str(), X_OK) == 0) return true;
        if (colon == std::string::npos) return false;
        start = colon + 1;
    }
}

std::string CurrentExecutable() {
    char buf[4096];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return {};
    return std::string(buf, static_cast<size_t>(n));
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
        if (m_systemd || SystemctlInstalled()) {
            err = Systemctl({"-q", "enable", UnitFileName(spec.name)});
            if (err) m_reason = "systemctl enable " + UnitFileName(spec.name) + " failed";
        } else if ((err = LinkWanted(spec.name)) != 0) {
            m_reason = PathReason(WantsLink(spec.name), err);
        }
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
    // Held to the end: a start waiting for it then finds no unit. A runner
    // that never started the service has no lock file.
    std::optional<RunnerLock> lock;
    if (!m_systemd) lock.emplace(name, false);
    if (lock && lock->Error() && lock->Error() != ENOENT)
        return Fail(lock->Error(), PathReason(LockPath(name), lock->Error()));
    State state = State::Stopped;
    if (int err = Query(name, state)) return err;
    if (state == State::Running) {
        const pid_t pid = MainPid(name);
        return Fail(EBUSY, "it is still running" + (pid > 0 ? ", pid " + std::to_string(pid) : std::string()) +
                               ", and its unit is not removed under it");
    }
    if (!FileExists(UnitPath(name))) return Fail(ENOENT, "its unit " + UnitPath(name) + " is gone");
    const bool tool = m_systemd || SystemctlInstalled();
    if (int err = tool ? Systemctl({"-q", "disable", UnitFileName(name)}) : UnlinkWanted(name)) {
        return Fail(err, tool ? "systemctl disable " + UnitFileName(name) + " failed" : PathReason(UnitDir(), err));
    }
    if (::unlink(UnitPath(name).c_str()) != 0) {
        const int err = errno;
        return Fail(err, PathReason(UnitPath(name), err));
    }
    if (m_systemd) Systemctl({"daemon-reload"});
    // The runner's record of the ended process goes with the unit, so no
    // later command takes it for a service still to be managed.
    if (lock && !lock->Error()) {
        ::unlink(PidPath(name).c_str());
        ::unlink(LockPath(name).c_str());
    }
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
    if (!info.notifiesReady) m_notice = kNoReadinessNotice;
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
