#pragma once

#include <string>
#include <vector>

#include "server/db/OperatorTables.h"
#include "server/runtime/BaseObject.h"
#include "server/runtime/Result.h"

// The fleet: one UNIT_COLLECTION row per unit, keyed by its MAC address, and
// each unit's own SNMP preferences in the operator data source's
// SNMP_PREF_GENERAL. The only writer of both tables in the server.
//
// Writes hold the store lock for their whole run; lock order: store lock,
// then one table lock. Database errors propagate as CDBException (after the
// operation's transaction was rolled back).
class CUnitCollectionStore {
public:
    CUnitCollectionStore();
    CUnitCollectionStore(const CUnitCollectionStore&) = delete;
    CUnitCollectionStore& operator=(const CUnitCollectionStore&) = delete;
    virtual ~CUnitCollectionStore();

    static CUnitCollectionStore* Instance();

    // Opens the store's connection and loads both tables; throws CDBException.
    void Open(const std::string& operatorName);

    bool FindUnit(const std::string& macAddress, CUnitCollectionRecord& unit) const;
    // Every unit by ascending MAC address; the vector is replaced.
    void GetUnits(std::vector<CUnitCollectionRecord>& units) const;

    // Stores a new unit without own preferences (SNMP_PREF_ID -1, also in the
    // caller's row).
    CResult AddUnit(CUnitCollectionRecord& unit);
    // Overwrites a unit; with `keepPreference` its stored SNMP_PREF_ID stays
    // (and the caller's row shows it).
    CResult UpdateUnit(CUnitCollectionRecord& unit, bool keepPreference);
    // Deletes a unit and its own preference row together.
    CResult DeleteUnit(const std::string& macAddress);

    bool FindUnitSnmpPref(const std::string& macAddress, CSnmpPrefRecord& preferences) const;
    bool FindSnmpPref(int32_t snmpPrefId, CSnmpPrefRecord& preferences) const;
    // Replaces the unit's own preferences, or adds them and points the unit
    // at the new row, both in one transaction.
    CResult SetUnitSnmpPref(const std::string& macAddress, CSnmpPrefRecord& preferences);

private:
    CDatabase m_database;
    CUnitCollectionTable m_units;
    CSnmpPrefTable m_preferences{"SNMP_PREF_GENERAL"};
    CSemaphoreObject m_lock{1, 1};
};
