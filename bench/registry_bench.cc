// The settings file's per-call cost with 200,000 keys: one call that parses
// the file (what every call cost before the parse was kept) against the
// calls that follow on the unchanged file, same run.
// Usage: registry_bench [--keys N] [--calls N]
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "platform/registry/Registry.h"

using namespace fw::registry;
using Clock = std::chrono::steady_clock;

int main(int argc, char** argv)
{
    int keys = 200000, calls = 1000;
    for (int i = 1; i + 1 < argc; i += 2) {
        (std::string(argv[i]) == "--keys" ? keys : calls) = std::stoi(argv[i + 1]);
    }
    char tmpl[] = "/tmp/fw-registry-bench-XXXXXX";
    if (mkdtemp(tmpl) == nullptr) {
        return 1;
    }
    const std::string dir = tmpl;
    const std::string file = dir + "/registry";
    {
        std::ofstream out(file);
        out << "[SYSTEM\\CurrentControlSet\\Services\\Warden_3_2\\Settings]\n\"WardenPort\"=dword:1002\n";
        for (int i = 0; i < keys; ++i) {
            out << "[SOFTWARE\\Bench\\Key" << i << "]\n\"Value\"=sz:\"text " << i << "\"\n";
        }
    }
    // Older than the parse cache's settling time, as a settings file is.
    sleep(1);
    auto registry = Registry::OpenFile(file);
    const char* settings = "SYSTEM\\CurrentControlSet\\Services\\Warden_3_2\\Settings";
    Value v;
    auto start = Clock::now();
    const Status first = registry->GetValue(settings, "WardenPort", v);
    const double parseMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    start = Clock::now();
    int failed = first.ok() ? 0 : 1;
    for (int i = 0; i < calls; ++i) {
        failed += registry->GetValue(settings, "WardenPort", v).ok() ? 0 : 1;
    }
    const double callMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count() / calls;
    std::printf("settings file with %d keys (%ju bytes): a call on the unchanged file %.4f ms (mean of %d); "
                "reference, the call that parses it, same run: %.1f ms; ratio %.2g; %d failed\n",
                keys, static_cast<uintmax_t>(std::filesystem::file_size(file)), callMs, calls, parseMs,
                callMs / parseMs, failed);
    std::filesystem::remove_all(dir);
    return failed == 0 ? 0 : 1;
}
