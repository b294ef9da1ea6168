#pragma once

#include <string>
#include <vector>

#include "server/units/SnmpAbstractionServant.h"

// The save actions' way to the configuration processor. The warnings of a
// script conversion stay with the request thread that asked for it, so a
// second caller's conversion cannot replace them before they are read.
class CUnitConfigSaver : public IUnitConfigSaver {
public:
    CResult SaveUnitConfig(const std::string& macAddress, bool withSnmpSpecific) override;
    CResult SaveUnitTgxScript(const std::string& macAddress) override;
    // The warnings of this thread's last conversion.
    std::vector<std::string> GetScriptWarnings() override;
};
