/*
 * Declares the stateless ISnmpUnitAccess implementation that forwards to the request manager. It
 * has no members and needs no set-up, but its calls fail until SnmpRequestManager::GetInstance()
 * returns a manager.
 */
#pragma once

#include "server/snmp/abstraction/SnmpUnitAccess.h"

// The engine's SNMP access through the process's request manager (the
// server's choice once the unit registry feeds the manager).
class CRequestManagerUnitAccess : public ISnmpUnitAccess {
public:
    CResult GetSnmp(const CSnmpVariableList& variables, CSnmpVariableList& results, bool singleTry,
                    const VxCore::CString& key, bool direct, int32_t unitTypeId, const CSnmpPreferences* givenPrefs,
                    int32_t prefMode) override;
    // Overridden because the base version drops the taker and runs the plain GET; without this
    // override the manager would not see the taker.
    CResult GetSnmpTaking(const CSnmpVariableList& variables, CSnmpVariableList& results, ISnmpValueTaker& taker,
                          bool singleTry, const VxCore::CString& key, bool direct, int32_t unitTypeId,
                          const CSnmpPreferences* givenPrefs, int32_t prefMode) override;
    CResult GetSnmpTable(const CSnmpVariableList& columns, int32_t& rows, int32_t& columnCount,
                         CSnmpVariableList& cells, bool singleTry, const VxCore::CString& key, bool direct,
                         int32_t unitTypeId) override;
    CResult SetSnmp(const CSnmpVariableList& variables, int32_t unused, const VxCore::CString& key, bool direct,
                    int32_t unitTypeId, bool updateStatus) override;
};
