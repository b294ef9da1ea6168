#pragma once

// What the benchmarks read of another process in /proc: its resident memory,
// its threads, its open descriptors.
#include <sys/types.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fwbench {

// A field of /proc/PID/status as a number (VmRSS in KB, Threads); -1 when
// it cannot be read.
inline long StatusField(pid_t pid, const std::string& field)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    const std::string key = field + ":";
    while (std::getline(in, line)) {
        if (line.rfind(key, 0) == 0)
            return std::atol(line.c_str() + key.size());
    }
    return -1;
}

// The resident memory of a process in KB; -1 when it cannot be read.
inline long ResidentKb(pid_t pid)
{
    return StatusField(pid, "VmRSS");
}

// The descriptors a process holds open; -1 when they cannot be listed.
inline long OpenDescriptors(pid_t pid)
{
    std::error_code ec;
    long count = 0;
    for (std::filesystem::directory_iterator it("/proc/" + std::to_string(pid) + "/fd", ec), end; !ec && it != end;
         it.increment(ec))
        ++count;
    return ec ? -1 : count;
}

} // namespace fwbench
