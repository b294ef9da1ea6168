#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <omniORB4/CORBA.h>

#include "common/vxcore/VxString.h"
#include "server/runtime/Result.h"
#include "server/snmp/SnmpPreferences.h"
#include "server/snmp/abstraction/AbstractionModel.h"
#include "server/snmp/abstraction/AbstractionValue.h"

// Reading and writing settings groups, conditions and actions of units
// through the abstraction model and the SNMP access point. Each runs on the
// caller's thread; only the entry's row-index lock is taken, never around an
// SNMP exchange other than an index walk.

// Fills the structure held by `value` from the registered unit. `row` -1 (any
// negative row) for a scalar group, else the 0-based table row. On failure
// `value` keeps its content.
CResult GetAbstractionStruct(const std::string& macAddress, CORBA::Any& value, bool internal, int32_t row,
                             const CSnmpPreferences* snmpPref = nullptr, int32_t snmpPrefMode = 0);
// The same for a unit addressed by `unitAddress` and of the given type.
CResult GetAbstractionStructForUnitType(int32_t unitTypeId, const std::string& unitAddress, CORBA::Any& value,
                                        bool internal, int32_t row, const CSnmpPreferences* snmpPref = nullptr,
                                        int32_t snmpPrefMode = 0);
// One value per OID row of the entry's group, read in one GET.
CResult FetchAbstractionValues(CAbstractionItemEntry& entry, const VxCore::CString& unitText, int32_t unitTypeId,
                               int32_t row, const CSnmpPreferences* snmpPref, int32_t snmpPrefMode,
                               std::vector<CAbstractionValue>& values);

// Writes the structure held by `value` to the registered unit in one SET.
CResult SetAbstractionStruct(const std::string& macAddress, const CORBA::Any& value, bool internal, int32_t row);
// Writes one value per OID row whose TYPE is above 0: in one SET (batch) or
// one SET per variable, stopping at the first code that is not a success.
CResult WriteAbstractionValues(CAbstractionItemEntry& entry, const std::vector<CAbstractionValue>& values,
                               const VxCore::CString& unitText, int32_t unitTypeId, int32_t row, bool batch);

// Reads the condition's OIDs and tests each value against its pattern.
// unitTypeId -1: unitText is a registered unit's MAC address; otherwise an
// address of that unit type. isTrue is set only on success.
CResult EvaluateAbstractionCondition(const std::string& unitText, const std::string& name, bool internal,
                                     int32_t unitTypeId, const CSnmpPreferences* snmpPref, int32_t snmpPrefMode,
                                     bool& isTrue);
// Writes the action's fixed values, one SET per OID.
CResult RunAbstractionAction(const std::string& macAddress, const std::string& name, bool internal);
// The action as the remote interface runs it; its parameters are not used.
inline CResult RunAbstractionFunction(const std::string& macAddress, const std::string& name,
                                      const CORBA::Any& /*parameters*/, bool internal)
{
    return RunAbstractionAction(macAddress, name, internal);
}
// Whether a value satisfies a condition's OID row: patterns split at "|",
// a leading "!" negates, a trailing "*" tests a prefix.
bool ConditionMatches(const CAbstractionValue& value, const CSnmpAbstractionOidRecord& oidRow);
