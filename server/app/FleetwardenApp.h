#pragma once

#include "server/runtime/BaseObject.h"
#include "server/runtime/ServiceBase.h"

#include <string>
#include <vector>

// The server's application object: gives the service its names and runs
// its life between start and stop.
class CFleetwardenApp : public CServiceBase {
public:
    CFleetwardenApp();

    // Parses the command line (program name first, --root and --service
    // already taken out), runs its command and returns the exit code:
    // 0 done, 1 failed, 2 wrong command line (usage shown).
    int InitInstance(const std::vector<std::string>& args);

    bool Run(int argc, char** argv) override;
    void OnStop() override;
    bool Install(unsigned long startType) override;
    void ShowUsage() override;

    bool IsConsoleStart() const { return m_consoleStart; }

private:
    CSemaphoreObject m_stopSemaphore{0, 1};
    bool m_consoleStart = false;
};

// SETTINGS HOOK: writes the install-time defaults of the server's settings.
// Stub until the settings are wired in; returns true.
bool InstallSettingsDefaults();
