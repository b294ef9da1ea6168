#pragma once

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "server/db/OperatorTables.h"
#include "server/runtime/BaseObject.h"
#include "server/runtime/Result.h"

// The fleet: one UNIT_COLLECTION row per unit, keyed by its MAC address, and
// each unit's own SNMP preferences in the operator data source's
// SNMP_PREF_GENERAL. The only writer of both tables in the server.
//
// Unit rows are read from the database when asked for (the unit registry
// keeps the fleet in memory); the preference rows are kept. Writes and unit
// reads hold the store lock for their whole run; lock order: store lock,
// then one table lock. Database errors of writes propagate as CDBException
// (after the operation's transaction was rolled back).
class CUnitCollectionStore {
public:
    CUnitCollectionStore();
    CUnitCollectionStore(const CUnitCollectionStore&) = delete;
    CUnitCollectionStore& operator=(const CUnitCollectionStore&) = delete;
    virtual ~CUnitCollectionStore();

    static CUnitCollectionStore* Instance();

    // Opens the store's connection and loads the preference table; throws
    // CDBException.
    void Open(const std::string& operatorName);

    // False also when the database cannot be read.
    bool FindUnit(const std::string& macAddress, CUnitCollectionRecord& unit) const;
    // Every unit by ascending MAC address; the vector is replaced. Throws
    // CDBException.
    void GetUnits(std::vector<CUnitCollectionRecord>& units) const;
    // How many units the database holds; throws CDBException.
    size_t CountUnits() const;
    // Every unit, one row at a time by MAC address in the database's order,
    // without holding them all; throws CDBException.
    void ForEachUnit(const std::function<void(const CUnitCollectionRecord&)>& visit) const;

    // Stores a new unit without own preferences (SNMP_PREF_ID -1, also in the
    // caller's row).
    CResult AddUnit(CUnitCollectionRecord& unit);
    // Overwrites a unit; with `keepPreference` its stored SNMP_PREF_ID stays
    // (and the caller's row shows it). Callers that overwrite units at the
    // same time share one transaction: a caller arriving while another
    // commits waits, and the first of the waiting callers then writes every
    // waiting row and commits once. A row whose write throws is written
    // again on its own, so one row's error never fails another's write.
    // Rows of one unit are not ordered against each other: its callers
    // take turns (the unit registry writes one row per unit at a time).
    CResult UpdateUnit(CUnitCollectionRecord& unit, bool keepPreference);
    // Deletes a unit and its own preference row together.
    CResult DeleteUnit(const std::string& macAddress);

    bool FindUnitSnmpPref(const std::string& macAddress, CSnmpPrefRecord& preferences) const;
    bool FindSnmpPref(int32_t snmpPrefId, CSnmpPrefRecord& preferences) const;
    // The units' own preference rows, for reading.
    const CSnmpPrefTable& GetPreferenceTable() const { return m_preferences; }
    // Replaces the unit's own preferences, or adds them and points the unit
    // at the new row, both in one transaction.
    CResult SetUnitSnmpPref(const std::string& macAddress, CSnmpPrefRecord& preferences);

private:
    struct CQueuedUpdate {
        CUnitCollectionRecord* unit;
        bool keepPreference;
        CResult result;
        std::exception_ptr error;
        bool done = false;
    };
    // Under the store lock.
    CResult UpdateLocked(CUnitCollectionRecord& unit, bool keepPreference);
    // Writes the batch and fills each entry's result or error.
    void CommitUpdates(const std::vector<CQueuedUpdate*>& batch);

    CDatabase m_database;
    CUnitCollectionTable m_units;
    CSnmpPrefTable m_preferences{"SNMP_PREF_GENERAL"};
    mutable CSemaphoreObject m_lock{1, 1};
    std::mutex m_queueMutex;
    std::condition_variable m_queueDone;
    std::vector<CQueuedUpdate*> m_queued;
    bool m_committing = false;
};
