/*
 * Passes each SNMP operation to the process's SnmpRequestManager and returns the manager's own
 * result. Every method follows the same path: it fetches the manager, stops with kInternalError
 * when there is none, and otherwise hands over its arguments, with the key as the string from
 * key.str(). The manager is looked up anew on each call and no pointer is kept, so the object
 * holds no state of its own.
 */
#include "server/snmp/abstraction/RequestManagerUnitAccess.h"

#include "server/snmp/SnmpRequestManager.h"
#include "server/snmp/abstraction/AbstractionModel.h"

CResult CRequestManagerUnitAccess::GetSnmp(const CSnmpVariableList& variables, CSnmpVariableList& results,
                                           bool singleTry, const VxCore::CString& key, bool direct,
                                           int32_t unitTypeId, const CSnmpPreferences* givenPrefs, int32_t prefMode)
{
    SnmpRequestManager* manager = SnmpRequestManager::GetInstance();
    // Without a manager the call ends here, with results left as the caller passed them.
    if (manager == nullptr) return AbstractionResult::kInternalError;
    return manager->GetSnmp(variables, results, singleTry, key.str(), direct, unitTypeId, givenPrefs, prefMode);
}

// Uses the same manager operation as GetSnmp, with the address of taker as one more argument;
// taker is a reference, so the manager gets a non-null pointer here.
CResult CRequestManagerUnitAccess::GetSnmpTaking(const CSnmpVariableList& variables, CSnmpVariableList& results,
                                                 ISnmpValueTaker& taker, bool singleTry, const VxCore::CString& key,
                                                 bool direct, int32_t unitTypeId, const CSnmpPreferences* givenPrefs,
                                                 int32_t prefMode)
{
    SnmpRequestManager* manager = SnmpRequestManager::GetInstance();
    if (manager == nullptr) return AbstractionResult::kInternalError;
    return manager->GetSnmp(variables, results, singleTry, key.str(), direct, unitTypeId, givenPrefs, prefMode,
                            &taker);
}

CResult CRequestManagerUnitAccess::GetSnmpTable(const CSnmpVariableList& columns, int32_t& rows,
                                                int32_t& columnCount, CSnmpVariableList& cells, bool singleTry,
                                                const VxCore::CString& key, bool direct, int32_t unitTypeId)
{
    SnmpRequestManager* manager = SnmpRequestManager::GetInstance();
    if (manager == nullptr) return AbstractionResult::kInternalError;
    return manager->GetSnmpTable(columns, rows, columnCount, cells, singleTry, key.str(), direct, unitTypeId);
}

// Unlike CSnmpRequestUnitAccess, this hands unused and updateStatus on to the manager.
CResult CRequestManagerUnitAccess::SetSnmp(const CSnmpVariableList& variables, int32_t unused,
                                           const VxCore::CString& key, bool direct, int32_t unitTypeId,
                                           bool updateStatus)
{
    SnmpRequestManager* manager = SnmpRequestManager::GetInstance();
    if (manager == nullptr) return AbstractionResult::kInternalError;
    return manager->SetSnmp(variables, unused, key.str(), direct, unitTypeId, updateStatus);
}
