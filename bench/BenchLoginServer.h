#pragma once

// The login suite's test server for a login benchmark: the user and password
// written to the settings under the current data root, the server started on
// 127.0.0.1 with extraArgs; its port, or 0 (with the reason on standard error)
// when it did not start.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/paths/Paths.h"
#include "platform/protect/Protect.h"
#include "server/runtime/RegistryHelper.h"
#include "tests/fixtures/process/ChildProcess.h"

// A fresh data root below /tmp named after `stem`, made the current one; ""
// when it cannot be made.
inline std::string MakeBenchRoot(const std::string& stem)
{
    std::string pattern = "/tmp/" + stem + "-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        return "";
    }
    fw::paths::SetRoot(pattern);
    return pattern;
}

inline int StartBenchLoginServer(fwtest::ChildProcess& server, const std::string& root, const char* user,
                                 const char* password, const std::vector<std::string>& extraArgs = {})
{
    std::string stored;
    fw::protect::Protector::For(fw::protect::Scope::Machine).Protect(password, stored);
    CMFCRegistryHelper settings("Warden_3_2", true);
    settings.SetString("Settings", "User", user);
    settings.SetString("Settings", "Password", stored.c_str());

    std::vector<std::string> argv = {FW_LOGIN_TEST_SERVER, "--root", root, "--host", "127.0.0.1"};
    argv.insert(argv.end(), extraArgs.begin(), extraArgs.end());
    std::string line;
    if (server.Start(argv)) {
        while (server.ReadLine(line, 20000)) {
            if (line.rfind("PORT ", 0) == 0) {
                return std::stoi(line.substr(5));
            }
        }
    }
    std::fprintf(stderr, "the login test server did not start: %s\n", line.c_str());
    return 0;
}
