#pragma once

#include "server/config/traps/TrapProcessor.h"

// The unit services' auto-detection as the trap processor's identification.
class CAutoDetectorTrapDetector : public ITrapUnitDetector {
public:
    CResult DetectWithIdentity(const std::string& address, CUnitEntry& entry, CUnitIdentityRecord& identity) override;
    CResult DetectWithSnmpPrefAndIdentity(const std::string& address, const CSnmpPreferences& prefs,
                                          CUnitEntry& entry, CUnitIdentityRecord& identity) override;
};
