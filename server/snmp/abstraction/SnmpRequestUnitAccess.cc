/*
 * Carries out GET, table read and SET by building a request object for each call on the calling
 * thread's stack. Each operation first lets ResolveTarget turn the key into an address and
 * preferences, then applies these to a fresh request and runs it. A failure at any step is
 * returned at once. The read operations collect into a local list and swap it into the caller's
 * list last, so a failed read leaves the caller's output as it was.
 */
#include "server/snmp/abstraction/SnmpRequestUnitAccess.h"

#include "server/db/UnitCollectionStore.h"
#include "server/snmp/MacAddress.h"
#include "server/snmp/SnmpRequest.h"
#include "server/snmp/SnmpRequestManager.h"
#include "server/snmp/SnmpTableRequest.h"
#include "server/snmp/abstraction/AbstractionModel.h"
#include "server/units/registry/UnitRegistry.h"

// Keeps a reference, so the preference source must outlive this object.
CSnmpRequestUnitAccess::CSnmpRequestUnitAccess(ISnmpTypePreferenceSource& typePreferences)
    : m_typePreferences(typePreferences)
{
}

// With direct set, the key itself is the address and nothing is looked up in the unit collection.
// Otherwise unitTypeId, given and mode play no part: the unit's record supplies the type and
// address. The outputs may already be filled when a failure is returned, so callers use them only
// on success.
CResult CSnmpRequestUnitAccess::ResolveTarget(const VxCore::CString& key, bool direct, int32_t unitTypeId,
                                              const CSnmpPreferences* given, int32_t mode, bool singleTry,
                                              VxCore::CString& address, CSnmpPreferences& prefs)
{
    if (direct) {
        address = key;
        return CSnmpPreferenceRules::ResolvePreferences(m_typePreferences, unitTypeId, mode, given, prefs);
    }
    CUnitCollectionStore* store = CUnitCollectionStore::Instance();
    CUnitCollectionRecord unit;
    // A missing store and an unregistered key give the same result.
    if (store == nullptr || !store->FindUnit(key.str(), unit)) return AbstractionResult::kUnknownMacAddress;
    CSnmpPrefRecord own;
    // The unit's own row wins; the type's defaults are asked for only when there is none.
    if (store->FindUnitSnmpPref(key.str(), own)) {
        prefs = CUnitRegistry::ToPreferences(own);
    } else {
        CResult result = m_typePreferences.GetTypeSnmpPref(unit.m_UNIT_ID, prefs);
        if (result.IsFailure()) return result;
    }
    address = unit.m_IP_ADDRESS.c_str();
    return CSnmpMacAddressReader::CheckMacAddress(address, prefs, singleTry, key.str());
}

CResult CSnmpRequestUnitAccess::GetSnmp(const CSnmpVariableList& variables, CSnmpVariableList& results,
                                        bool singleTry, const VxCore::CString& key, bool direct, int32_t unitTypeId,
                                        const CSnmpPreferences* givenPrefs, int32_t prefMode)
{
    VxCore::CString address;
    CSnmpPreferences prefs;
    CResult result = ResolveTarget(key, direct, unitTypeId, givenPrefs, prefMode, singleTry, address, prefs);
    if (result.IsFailure()) return result;
    SnmpSimpleRequest request;
    CSnmpPreferenceRules::ApplyPreferences(singleTry, address.GetText(), prefs, request);
    result = request.Get(variables);
    if (result.IsFailure()) return result;
    CSnmpVariableList out;
    request.GetResults(out);
    SnmpRequestManager::MatchResultOrder(variables, out);
    // Reached only on success; the caller's former entries go away with out.
    results.swap(out);
    return result;
}

CResult CSnmpRequestUnitAccess::GetSnmpTable(const CSnmpVariableList& columns, int32_t& rows, int32_t& columnCount,
                                             CSnmpVariableList& cells, bool singleTry, const VxCore::CString& key,
                                             bool direct, int32_t unitTypeId)
{
    VxCore::CString address;
    CSnmpPreferences prefs;
    // A table read takes no preferences from its caller, hence nullptr and mode 0.
    CResult result = ResolveTarget(key, direct, unitTypeId, nullptr, 0, singleTry, address, prefs);
    if (result.IsFailure()) return result;
    SnmpTableRequest request;
    CSnmpPreferenceRules::ApplyPreferences(singleTry, address.GetText(), prefs, request);
    request.SetColumns(columns);
    result = request.ReadTable();
    if (result.IsFailure()) return result;
    CSnmpVariableList out;
    request.GetCells(out);
    cells.swap(out);
    rows = request.GetRowCount();
    columnCount = request.GetColumnCount();
    return result;
}

// The two unnamed arguments have no effect here. singleTry is fixed to false, both for the address
// check and for the request itself.
CResult CSnmpRequestUnitAccess::SetSnmp(const CSnmpVariableList& variables, int32_t, const VxCore::CString& key,
                                        bool direct, int32_t unitTypeId, bool)
{
    VxCore::CString address;
    CSnmpPreferences prefs;
    CResult result = ResolveTarget(key, direct, unitTypeId, nullptr, 0, false, address, prefs);
    if (result.IsFailure()) return result;
    SnmpSimpleRequest request;
    CSnmpPreferenceRules::ApplyPreferences(false, address.GetText(), prefs, request);
    return request.Set(variables);
}
