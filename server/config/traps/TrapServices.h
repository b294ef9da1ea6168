#pragma once

#include <string>

class CAbstractionModel;
class CTrapLogWriter;
class CUnitRegistry;
class ITrapConfigSender;
class ITrapUnitDetector;
class SnmpRequestManager;

// Where the trap processor finds the server's objects. All but the detector
// and the sender must be set before traps are handled.
struct CTrapServices {
    CUnitRegistry* registry = nullptr;
    SnmpRequestManager* requests = nullptr;
    CAbstractionModel* model = nullptr;
    ITrapUnitDetector* detector = nullptr;   // none: identification fails
    ITrapConfigSender* sender = nullptr;     // none: processing disabled
    CTrapLogWriter* log = nullptr;           // none: nothing is logged
    std::string configFolder;                // the units' own files (MAC.cfg)
    std::string defaultConfigFolder;         // the unit types' default files
};
