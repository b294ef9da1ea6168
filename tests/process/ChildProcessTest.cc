// A test process that dies, however it dies, takes what it started through
// the process fixture with it: nothing keeps running, and the output it
// shared with its children closes at once, so a test runner sees the end.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <sstream>
#include <string>
#include <vector>

#include "tests/fixtures/process/ChildProcess.h"

namespace {

using Clock = std::chrono::steady_clock;

// Reads `fd` until its end or `limit`: what came, and whether the end came.
bool ReadToEnd(int fd, std::string& out, std::chrono::seconds limit)
{
    const auto end = Clock::now() + limit;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
        if (left <= 0)
            return false;
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left)) <= 0)
            continue;
        char buffer[512];
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n == 0)
            return true;
        if (n > 0)
            out.append(buffer, static_cast<size_t>(n));
    }
}

// Reads until the child said "held CHILD GRANDCHILD" and the dying test said
// "started", in whichever order: the child's and the grandchild's pids. The
// child's line alone does not mean the dying test has named its session to
// the fixture yet.
bool ReadHeld(int fd, std::string& out, std::vector<pid_t>& pids, std::chrono::seconds limit)
{
    const auto end = Clock::now() + limit;
    while (Clock::now() < end) {
        const size_t at = out.find("held ");
        const size_t nl = at == std::string::npos ? std::string::npos : out.find('\n', at);
        if (nl != std::string::npos && out.find("started\n") != std::string::npos) {
            std::istringstream line(out.substr(at + 5, nl - at - 5));
            pid_t pid = 0;
            while (line >> pid)
                pids.push_back(pid);
            return pids.size() == 2;
        }
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0)
            continue;
        char buffer[512];
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0)
            return false;
        out.append(buffer, static_cast<size_t>(n));
    }
    return false;
}

TEST(ProcessFixture, WhatADyingTestStartedEndsWithIt)
{
    // Orphans come to this process, which can then see how each ended.
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    struct Case {
        const char* name;
        int signal;
        const char* thread;   // where the dying test starts its child
        bool session;         // the child leaves for a session of its own
    };
    const Case cases[] = {
        {"segfault, started on the main thread", SIGSEGV, "main", false},
        {"SIGKILL, started on a thread that ended", SIGKILL, "thread", false},
        {"segfault, a session of its own", SIGSEGV, "thread", true},
        {"SIGKILL, a session of its own", SIGKILL, "main", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int fds[2];
        ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
        std::vector<std::string> argv{FW_DYING_TEST, c.thread};
        if (c.session)
            argv.push_back("session");
        fwtest::SpawnOptions options;
        options.out = fds[1];
        options.err = fds[1];
        const pid_t dying = fwtest::Spawn(argv, options);
        close(fds[1]);
        ASSERT_GT(dying, 0);
        std::string out;
        std::vector<pid_t> held;
        const bool started = ReadHeld(fds[0], out, held, std::chrono::seconds(30));
        kill(dying, c.signal);
        EXPECT_EQ(fwtest::WaitForExit(dying), 128 + c.signal);
        ASSERT_TRUE(started) << out;

        // A bound against a hang, not a measurement: the end comes at once.
        const bool ended = ReadToEnd(fds[0], out, std::chrono::seconds(60));
        close(fds[0]);
        EXPECT_TRUE(ended) << "the output stayed open: " << out;
        for (pid_t pid : held) {
            if (!ended)
                kill(pid, SIGKILL);
            int status = 0;
            ASSERT_EQ(waitpid(pid, &status, 0), pid);
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << pid << " ended with " << status;
        }
    }
}

}  // namespace
