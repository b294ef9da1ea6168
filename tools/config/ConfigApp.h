#pragma once

#include <functional>
#include <string>
#include <vector>

#include "tools/config/ServiceController.h"

class CMFCRegistryHelper;
class CPrompter;
class CConfiFleetwardenPropertySheet;
class QWidget;

extern const char* const kConfigServiceName;  // "Warden_3_2"

// False (after telling the operator) when the service's key or its settings
// section can neither be opened nor created.
bool CheckServiceKey(const CMFCRegistryHelper& registry, CPrompter& prompter);

// After the sheet closed with OK: when a page changed something and every
// save went through, asks whether to restart the service and does so,
// reporting a failed stop or start with the state the service ended in.
void OfferRestart(const CConfiFleetwardenPropertySheet& sheet, CPrompter& prompter, CServiceController& controller,
                  const CRestartTimings& timings, QWidget* parent);

// The command line without a window: sets the login user and password (read
// from the first line of standard input) and optionally the two ports.
struct CConfigCommandLine {
    bool headless = false;
    std::string user;
    bool passwordFromStdin = false;
    uint32_t wardenPort = 0;
    uint32_t trapPort = 0;
};
extern const char* const kConfigUsage;
// False with the offending argument in `bad`.
bool ParseConfigCommandLine(const std::vector<std::string>& args, CConfigCommandLine& line, std::string& bad);
// 0 written, 1 a write failed, 2 wrong command line.
int RunConfigCommandLine(const CMFCRegistryHelper& registry, const CConfigCommandLine& line, std::istream& in,
                         std::ostream& out, std::ostream& err);
