#include "server/app/UnitConfigSaver.h"

#include "server/config/ConfigProcessor.h"

namespace {
thread_local std::vector<std::string> t_scriptWarnings;
}

CResult CUnitConfigSaver::SaveUnitConfig(const std::string& macAddress, bool withSnmpSpecific) {
    CConfigProcessor* processor = CConfigProcessor::GetInstance();
    if (processor == nullptr) return CResult(CMessageThread::kNotAccepted);
    return processor->SaveUnitConfig(macAddress, withSnmpSpecific);
}

CResult CUnitConfigSaver::SaveUnitTgxScript(const std::string& macAddress) {
    t_scriptWarnings.clear();
    CConfigProcessor* processor = CConfigProcessor::GetInstance();
    if (processor == nullptr) return CResult(CMessageThread::kNotAccepted);
    return processor->SaveUnitTgxScript(macAddress, &t_scriptWarnings);
}

std::vector<std::string> CUnitConfigSaver::GetScriptWarnings() {
    // Read once: a later action on this thread does not see them again.
    std::vector<std::string> warnings;
    warnings.swap(t_scriptWarnings);
    return warnings;
}
