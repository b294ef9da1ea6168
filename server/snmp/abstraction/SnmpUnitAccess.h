#pragma once

#include <cstdint>

#include "common/vxcore/VxString.h"
#include "server/runtime/Result.h"
#include "server/snmp/SnmpPreferences.h"
#include "server/snmp/SnmpRequest.h"
#include "server/snmp/SnmpVariable.h"

// What the abstraction engine asks of the SNMP request manager: GET, table
// read and SET on a registered unit (key = MAC address, direct false) or on
// an address (key = address, direct true, unitTypeId for its preferences).
// Argument order follows the request manager's operations.
class ISnmpUnitAccess {
public:
    virtual ~ISnmpUnitAccess() = default;

    virtual CResult GetSnmp(const CSnmpVariableList& variables, CSnmpVariableList& results, bool singleTry,
                            const VxCore::CString& key, bool direct, int32_t unitTypeId,
                            const CSnmpPreferences* givenPrefs, int32_t prefMode) = 0;
    // The same GET, whose values `taker` may take as texts in place of
    // results (they stand once it is told to keep them); by default the
    // results alone.
    virtual CResult GetSnmpTaking(const CSnmpVariableList& variables, CSnmpVariableList& results,
                                  ISnmpValueTaker& taker, bool singleTry, const VxCore::CString& key, bool direct,
                                  int32_t unitTypeId, const CSnmpPreferences* givenPrefs, int32_t prefMode)
    {
        (void)taker;
        return GetSnmp(variables, results, singleTry, key, direct, unitTypeId, givenPrefs, prefMode);
    }
    virtual CResult GetSnmpTable(const CSnmpVariableList& columns, int32_t& rows, int32_t& columnCount,
                                 CSnmpVariableList& cells, bool singleTry, const VxCore::CString& key,
                                 bool direct, int32_t unitTypeId) = 0;
    virtual CResult SetSnmp(const CSnmpVariableList& variables, int32_t unused, const VxCore::CString& key,
                            bool direct, int32_t unitTypeId, bool updateStatus) = 0;

    // The process's access point; none until one is installed.
    static ISnmpUnitAccess* GetInstance();
    static void SetInstance(ISnmpUnitAccess* access);
};
