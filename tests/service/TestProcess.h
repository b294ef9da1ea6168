#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

// Runs programs for the tests: argument vectors, no shell.
namespace fwtest {

struct Outcome {
    int exitCode = -1;   // 128 + signal when killed
    std::string out;
    std::string err;
};

// A fresh temp directory, removed with everything below it at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

// Runs to the end with standard output and error captured.
Outcome RunProgram(const std::vector<std::string>& argv);

// A program left running with its standard output on a pipe.
class Child {
public:
    explicit Child(const std::vector<std::string>& argv);
    ~Child();
    pid_t Pid() const { return m_pid; }
    // Reads output until `text` has appeared; false when the output ended or
    // `limit` passed first (a guard against a hang, not a measurement).
    bool ReadUntil(const std::string& text, std::chrono::seconds limit);
    // Waits for the end, reading the rest of the output; the exit code.
    int Wait();
    const std::string& Output() const { return m_out; }

private:
    pid_t m_pid = -1;
    int m_fd = -1;
    std::string m_out;
};

// Polls `condition` until it holds or `limit` passed.
bool Eventually(const std::function<bool()>& condition, std::chrono::seconds limit = std::chrono::seconds(20));

// True when systemd-analyze runs here (it needs no running systemd).
bool CanVerifyUnits();
// systemd-analyze verify on one unit file.
Outcome VerifyUnit(const std::string& path);

std::string ReadFile(const std::string& path);
size_t Count(const std::string& text, const std::string& part);

} // namespace fwtest
