#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "server/snmp/SnmpPreferences.h"

// What the request manager reads of a registered unit.
struct CSnmpUnitRecord {
    std::string macAddress;
    std::string ipAddress;
    int32_t unitTypeId = -1;
    int32_t configStatus = 0;
    int32_t statusDetail = 0;
};

// Told when a unit leaves the registry, so what was kept for it goes too.
class ISnmpUnitRemovalListener {
public:
    virtual ~ISnmpUnitRemovalListener() = default;
    virtual void OnUnitRemoved(const std::string& macAddress) = 0;
};

// The unit registry as the SNMP layer sees it. The registry lives above this
// library and implements it, so the SNMP layer needs no link to it.
class ISnmpUnitRegistry : public ISnmpTypePreferenceSource {
public:
    // 15116 unknown MAC address, 15117 copy failure.
    virtual CResult GetSnmpUnit(const std::string& macAddress, CSnmpUnitRecord& unit) = 0;
    // The unit and its effective preferences: its own row, else its type's.
    virtual CResult GetSnmpUnitPref(const std::string& macAddress, CSnmpUnitRecord& unit,
                                    CSnmpPreferences& prefs) = 0;
    // The same with the preferences shared instead of copied; a change of
    // them makes new ones, so those handed out never change.
    virtual CResult GetSnmpUnitSharedPref(const std::string& macAddress, CSnmpUnitRecord& unit,
                                          std::shared_ptr<const CSnmpPreferences>& prefs) = 0;
    // Reachability, in memory.
    virtual CResult SetUnitState(const std::string& macAddress, bool online) = 0;
    virtual CResult SetUnitStatus(const std::string& macAddress, int32_t configStatus,
                                  int32_t statusDetail) = 0;
    // One listener (null: none); a registry that never removes units may
    // ignore it.
    virtual void SetRemovalListener(ISnmpUnitRemovalListener*) {}
};
