#pragma once

#include "server/snmp/SnmpPreferences.h"
#include "server/snmp/abstraction/SnmpUnitAccess.h"

// The engine's SNMP access over the SNMP layer's request objects: a
// registered unit is found in the unit collection, its preferences are its
// own row or its type's defaults, and its MAC address is checked before the
// request; a direct request uses the resolved preferences of its type.
class CSnmpRequestUnitAccess : public ISnmpUnitAccess {
public:
    explicit CSnmpRequestUnitAccess(ISnmpTypePreferenceSource& typePreferences);

    CResult GetSnmp(const CSnmpVariableList& variables, CSnmpVariableList& results, bool singleTry,
                    const VxCore::CString& key, bool direct, int32_t unitTypeId, const CSnmpPreferences* givenPrefs,
                    int32_t prefMode) override;
    CResult GetSnmpTable(const CSnmpVariableList& columns, int32_t& rows, int32_t& columnCount,
                         CSnmpVariableList& cells, bool singleTry, const VxCore::CString& key, bool direct,
                         int32_t unitTypeId) override;
    CResult SetSnmp(const CSnmpVariableList& variables, int32_t unused, const VxCore::CString& key, bool direct,
                    int32_t unitTypeId, bool updateStatus) override;

private:
    // Address and preferences of the target; for a registered unit also the
    // MAC address check.
    CResult ResolveTarget(const VxCore::CString& key, bool direct, int32_t unitTypeId, const CSnmpPreferences* given,
                          int32_t mode, bool singleTry, VxCore::CString& address, CSnmpPreferences& prefs);

    ISnmpTypePreferenceSource& m_typePreferences;
};
