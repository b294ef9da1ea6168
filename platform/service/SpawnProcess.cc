// Starting the service's process: its account, capability, environment,
// file mode mask and descriptors, as systemd would give them.

#include "platform/service/ServiceDetail.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <grp.h>
#include <linux/capability.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fw::service {

using namespace detail;

namespace {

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
    mode_t umask = 022;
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
    // The unit's, never the caller's: what the service creates is as its
    // unit says.
    ::umask(plan.umask);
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
                 int logfd, mode_t umask, pid_t& pid) {
    if (command.empty() || command[0].empty() || command[0][0] != '/') return EINVAL;
    ChildPlan plan;
    plan.as = &as;
    plan.logfd = logfd;
    plan.umask = umask;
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
    // systemd reads a name of digits that names no account as a user or
    // group id, so User=0 is root.
    const auto number = [](const std::string& name, unsigned long& id) {
        if (name.empty() || name.size() > 10 || name.find_first_not_of("0123456789") != std::string::npos) return false;
        id = std::stoul(name);
        return id < 0xFFFFFFFFul;
    };
    unsigned long id = 0;
    bool byNumber = false;
    std::vector<char> buf(16384);
    passwd pwd {};
    passwd* pw = nullptr;
    if (::getpwnam_r(unit.user.c_str(), &pwd, buf.data(), buf.size(), &pw) != 0) pw = nullptr;
    if (!pw && number(unit.user, id)) {
        byNumber = true;
        if (::getpwuid_r(static_cast<uid_t>(id), &pwd, buf.data(), buf.size(), &pw) != 0) pw = nullptr;
    }
    if (pw == nullptr) {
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
        if (::getgrnam_r(unit.group.c_str(), &grp, gbuf.data(), gbuf.size(), &gr) != 0) gr = nullptr;
        if (!gr && number(unit.group, id)) {
            byNumber = true;
            if (::getgrgid_r(static_cast<gid_t>(id), &grp, gbuf.data(), gbuf.size(), &gr) != 0) gr = nullptr;
        }
        if (gr == nullptr) {
            reason = "the group " + unit.group + " its unit names does not exist";
            return ENOENT;
        }
        as.gid = gr->gr_gid;
    }
    if (as.uid == 0 || as.gid == 0) {
        reason = "its unit names the account " + unit.user + (unit.group.empty() ? "" : ":" + unit.group) +
                 (byNumber ? ", which systemd reads as root" : ", which is root's") +
                 ", and a service is not run as root";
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

} // namespace fw::service
