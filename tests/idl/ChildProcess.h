#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

// A program started with posix_spawn, its stdout read through a pipe; stderr
// is inherited so a failing child explains itself in the test log.
class ChildProcess {
public:
    ChildProcess() = default;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess();  // kills and reaps a child still running

    // argv[0] is a path, or a name looked up in PATH when searchPath is set.
    bool Start(const std::vector<std::string>& argv, bool searchPath);
    // One line of stdout without its newline; false at end of output or
    // when nothing came within timeoutMs.
    bool ReadLine(std::string& line, int timeoutMs);
    // Everything up to end of output (bounded by timeoutMs).
    std::string ReadAll(int timeoutMs);
    // Exit status once the child ended within timeoutMs, else kills it and
    // returns -1. A child killed by a signal gives 128 + signal.
    int Wait(int timeoutMs);
    pid_t Pid() const { return m_pid; }

private:
    bool Fill(int timeoutMs);
    pid_t m_pid = -1;
    int m_out = -1;
    std::string m_buffer;
    bool m_eof = false;
};

// Full path of an executable found in PATH, or "" when there is none.
std::string FindInPath(const std::string& name);

// Runs a program to its end: its stdout and exit status (-1 when it could
// not be started or did not end within timeoutMs).
struct ToolResult {
    int status = -1;
    std::string output;
};
ToolResult RunTool(const std::vector<std::string>& argv, int timeoutMs);
