#include "TestProcess.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace fwtest {
namespace {

// The children see the test's environment without systemd's marker, so
// they behave as when started by hand.
std::vector<char*> ChildEnvironment() {
    std::vector<char*> env;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "INVOCATION_ID=", 14) != 0) env.push_back(*e);
    env.push_back(nullptr);
    return env;
}

pid_t Spawn(const std::vector<std::string>& args, int outFd, int errFd) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&fa, outFd, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&fa, errFd, STDERR_FILENO);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    sigdelset(&all, SIGKILL);
    sigdelset(&all, SIGSTOP);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    std::vector<char*> env = ChildEnvironment();
    pid_t pid = -1;
    int rc = posix_spawn(&pid, argv[0], &fa, &attr, argv.data(), env.data());
    posix_spawn_file_actions_destroy(&fa);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) throw std::runtime_error(std::string("spawn ") + args[0] + ": " + std::strerror(rc));
    return pid;
}

int WaitPid(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    return 128 + WTERMSIG(status);
}

} // namespace

TempDir::TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "fwsvc-XXXXXX").string();
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
    m_path = buf.data();
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
}

Outcome RunProgram(const std::vector<std::string>& argv) {
    // Files, not pipes: a program that leaves a process behind must not
    // keep the test waiting for the end of a pipe.
    TempDir dir;
    std::string outPath = dir.Path() + "/out", errPath = dir.Path() + "/err";
    int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    pid_t pid = Spawn(argv, out, err);
    close(out);
    close(err);
    Outcome o;
    o.exitCode = WaitPid(pid);
    o.out = ReadFile(outPath);
    o.err = ReadFile(errPath);
    return o;
}

Child::Child(const std::vector<std::string>& argv) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    m_pid = Spawn(argv, fds[1], STDERR_FILENO);
    close(fds[1]);
    m_fd = fds[0];
}

Child::~Child() {
    if (m_pid > 0) {
        kill(m_pid, SIGKILL);
        WaitPid(m_pid);
    }
    if (m_fd >= 0) close(m_fd);
}

bool Child::ReadUntil(const std::string& text, std::chrono::seconds limit) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (m_out.find(text) == std::string::npos) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd p{m_fd, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
        char buf[512];
        ssize_t n = read(m_fd, buf, sizeof buf);
        if (n == 0) return false;
        if (n > 0) m_out.append(buf, static_cast<size_t>(n));
    }
    return true;
}

int Child::Wait() {
    char buf[512];
    ssize_t n;
    while ((n = read(m_fd, buf, sizeof buf)) != 0) {
        if (n > 0) m_out.append(buf, static_cast<size_t>(n));
        else if (errno != EINTR) break;
    }
    int code = WaitPid(m_pid);
    m_pid = -1;
    return code;
}

bool Eventually(const std::function<bool()>& condition, std::chrono::seconds limit) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

bool CanVerifyUnits() {
    try {
        return RunProgram({"/usr/bin/systemd-analyze", "--version"}).exitCode == 0;
    } catch (const std::exception&) {
        return false;
    }
}

Outcome VerifyUnit(const std::string& path) {
    return RunProgram({"/usr/bin/systemd-analyze", "verify", "--man=no", path});
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t pos = text.find(part); pos != std::string::npos; pos = text.find(part, pos + part.size())) ++n;
    return n;
}

} // namespace fwtest
