/*
 * Runs a child process with its standard output on a pipe and reads that output under time limits.
 * Start spawns the child and keeps the pipe's read end; Fill moves whatever arrives into m_buffer,
 * from which ReadLine and ReadAll take their results. Wait collects the exit status and resets
 * m_pid to -1, which tells the destructor that no child is left to kill.
 */
#include "tests/idl/ChildProcess.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Clamped at 0 because poll takes a negative timeout as "wait forever": a deadline 5 ms past gives
// 0, not -5.
int RemainingMs(Clock::time_point deadline)
{
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

// A child not yet waited for is killed and then reaped, so no zombie remains.
ChildProcess::~ChildProcess()
{
    if (m_pid > 0) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
    if (m_out >= 0) {
        close(m_out);
    }
}

bool ChildProcess::Start(const std::vector<std::string>& argv, bool searchPath)
{
    int fds[2];
    // Close-on-exec keeps both pipe ends out of the child; the copy that dup2 makes on stdout does
    // not inherit the flag and stays open.
    if (pipe2(fds, O_CLOEXEC) != 0) {
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);

    std::vector<char*> args;
    for (const auto& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);

    pid_t pid = -1;
    int rc = searchPath ? posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ)
                        : posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // While the parent held this write end, reading would never reach end of file.
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        return false;
    }
    m_pid = pid;
    m_out = fds[0];
    return true;
}

// Does one poll and at most one read. False covers timeout, error and end of output alike; only
// the last read sets m_eof.
bool ChildProcess::Fill(int timeoutMs)
{
    if (m_eof || m_out < 0) {
        return false;
    }
    pollfd p{m_out, POLLIN, 0};
    int rc = poll(&p, 1, timeoutMs);
    if (rc <= 0) {
        return false;
    }
    char buf[4096];
    ssize_t n = read(m_out, buf, sizeof buf);
    if (n <= 0) {
        m_eof = true;
        return false;
    }
    m_buffer.append(buf, static_cast<size_t>(n));
    return true;
}

// The buffer is searched before reading, so lines that arrived together come out one per call:
// "a\nb" yields "a" and keeps "b". An unfinished line stays buffered when this returns false.
bool ChildProcess::ReadLine(std::string& line, int timeoutMs)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        auto nl = m_buffer.find('\n');
        if (nl != std::string::npos) {
            line = m_buffer.substr(0, nl);
            m_buffer.erase(0, nl + 1);
            return true;
        }
        if (!Fill(RemainingMs(deadline))) {
            return false;
        }
    }
}

// Returns everything buffered, including what ReadLine left, even if time runs out before the
// output ends.
std::string ChildProcess::ReadAll(int timeoutMs)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Fill(RemainingMs(deadline))) {
    }
    std::string all;
    all.swap(m_buffer);
    return all;
}

// Gives the exit code, or 128 plus the signal number, so a child ended by signal 9 gives 137. A
// child killed here for running out of time gives -1 instead.
int ChildProcess::Wait(int timeoutMs)
{
    if (m_pid <= 0) {
        return -1;
    }
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    int status = 0;
    for (;;) {
        pid_t r = waitpid(m_pid, &status, WNOHANG);
        if (r == m_pid) {
            break;
        }
        if (r < 0 && errno != EINTR) {
            m_pid = -1;
            return -1;
        }
        if (RemainingMs(deadline) == 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
            m_pid = -1;
            return -1;
        }
        // Poll the child's end in small steps; this is a bound, not a check.
        usleep(10 * 1000);
    }
    m_pid = -1;
    if (WIFEXITED(status)) {
        return WEXITSTATUS(status);
    }
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
}

std::string FindInPath(const std::string& name)
{
    const char* path = getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    // The "<=" lets a trailing empty entry count: "/bin:" is tried as "/bin" and then as ".".
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) {
            end = dirs.size();
        }
        std::string dir = dirs.substr(start, end - start);
        std::string full = (dir.empty() ? "." : dir) + "/" + name;
        if (access(full.c_str(), X_OK) == 0) {
            return full;
        }
        start = end + 1;
    }
    return {};
}

ToolResult RunTool(const std::vector<std::string>& argv, int timeoutMs)
{
    ToolResult result;
    ChildProcess child;
    if (!child.Start(argv, false)) {
        return result;
    }
    // Output is drained before waiting, since a child blocked on a full pipe would never exit.
    // Each step has its own timeoutMs, so a run can take about twice that.
    result.output = child.ReadAll(timeoutMs);
    result.status = child.Wait(timeoutMs);
    return result;
}
