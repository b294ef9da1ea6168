#pragma once

#include <string>

#include "server/db/Records.h"
#include "server/runtime/Result.h"
#include "server/snmp/SnmpPreferences.h"
#include "server/units/registry/UnitRegistry.h"

// What identification needs of unit detection: which unit, of which type,
// answers at an address.
class ITrapUnitDetector {
public:
    virtual ~ITrapUnitDetector() = default;
    // With each unit type's own default preferences.
    virtual CResult DetectWithIdentity(const std::string& address, CUnitEntry& entry,
                                       CUnitIdentityRecord& identity) = 0;
    // With the given preferences for every unit type.
    virtual CResult DetectWithSnmpPrefAndIdentity(const std::string& address, const CSnmpPreferences& prefs,
                                                  CUnitEntry& entry, CUnitIdentityRecord& identity) = 0;
};

// The unit services' auto-detection as the trap processor's identification.
class CAutoDetectorTrapDetector : public ITrapUnitDetector {
public:
    CResult DetectWithIdentity(const std::string& address, CUnitEntry& entry, CUnitIdentityRecord& identity) override;
    CResult DetectWithSnmpPrefAndIdentity(const std::string& address, const CSnmpPreferences& prefs,
                                          CUnitEntry& entry, CUnitIdentityRecord& identity) override;
};
