/*
 * Reads and writes unit rows and their preference rows over one connection, which Open must set up
 * first. Unit reads and all writes hold m_lock, while preference lookups go to the loaded table
 * without it. Overwrites take a longer path: UpdateUnit queues the caller's row, and one of the
 * waiting callers writes the whole queue through CommitUpdates. m_queueMutex guards that queue and
 * is released before m_lock is taken, so the two are not held together.
 */
#include "server/db/UnitCollectionStore.h"

#include <algorithm>

#include "server/runtime/Singleton.h"

CUnitCollectionStore::CUnitCollectionStore() {
    CSingleton<CUnitCollectionStore>::Register(this);
}

CUnitCollectionStore::~CUnitCollectionStore() {
    CSingleton<CUnitCollectionStore>::Unregister(this);
}

CUnitCollectionStore* CUnitCollectionStore::Instance() {
    return CSingleton<CUnitCollectionStore>::Instance();
}

void CUnitCollectionStore::Open(const std::string& operatorName) {
    m_database.Open(operatorName);
    m_units.Attach(m_database);
    m_preferences.Load(m_database);
}

bool CUnitCollectionStore::FindUnit(const std::string& macAddress, CUnitCollectionRecord& unit) const {
    // Under the store lock: a write's open transaction on the same
    // connection must not show through.
    CLockGuard guard(&m_lock);
    guard.Lock();
    try {
        return m_units.Find(macAddress, unit);
    } catch (const CDBException&) {
        return false;
    }
}

void CUnitCollectionStore::GetUnits(std::vector<CUnitCollectionRecord>& units) const {
    std::vector<CUnitCollectionRecord> rows;
    // The count is only a hint for the reservation: the lock is free between the two calls, so
    // units may come or go before the rows are read.
    rows.reserve(CountUnits());
    ForEachUnit([&rows](const CUnitCollectionRecord& row) { rows.push_back(row); });
    auto byMac = [](const CUnitCollectionRecord& a, const CUnitCollectionRecord& b) {
        return a.m_UNIT_MAC_ADDRESS < b.m_UNIT_MAC_ADDRESS;
    };
    // The database may collate differently from std::string, which compares bytes: a
    // case-insensitive order puts "a0" before "B0", while here "B0" comes first.
    if (!std::is_sorted(rows.begin(), rows.end(), byMac)) std::stable_sort(rows.begin(), rows.end(), byMac);
    // Swapped in last, so an exception above leaves the caller's vector untouched.
    units.swap(rows);
}

size_t CUnitCollectionStore::CountUnits() const {
    CLockGuard guard(&m_lock);
    guard.Lock();
    return m_units.Count();
}

void CUnitCollectionStore::ForEachUnit(const std::function<void(const CUnitCollectionRecord&)>& visit) const {
    CLockGuard guard(&m_lock);
    guard.Lock();
    // The visitor runs with m_lock held. The lock is a semaphore and not re-entrant, so a visitor
    // that calls a locking method of this store waits forever.
    m_units.ForEach(visit);
}

CResult CUnitCollectionStore::AddUnit(CUnitCollectionRecord& unit) {
    CLockGuard guard(&m_lock);
    guard.Lock();
    // DeleteUnit reads -1 as "no preference row to delete".
    unit.m_SNMP_PREF_ID = -1;
    return m_units.Add(unit);
}

CResult CUnitCollectionStore::UpdateUnit(CUnitCollectionRecord& unit, bool keepPreference) {
    // The queue holds a pointer to this local entry, so the function must not return before `done`
    // is set.
    CQueuedUpdate update{&unit, keepPreference, CResult(), nullptr};
    std::unique_lock<std::mutex> queue(m_queueMutex);
    m_queued.push_back(&update);
    // If A is committing when B and C arrive, both queue up and wait. When A finishes, say B wakes
    // first: it takes the batch {B, C} and commits it, and C then finds its entry done without
    // writing anything itself.
    while (!update.done) {
        if (m_committing) {
            m_queueDone.wait(queue);
            continue;
        }
        std::vector<CQueuedUpdate*> batch;
        // An entry that is not done while nobody commits is still in the queue, so the batch
        // includes this caller's own row. The swap leaves the queue empty for the next batch.
        batch.swap(m_queued);
        m_committing = true;
        // New callers can queue while the database works; m_committing keeps them from starting a
        // second batch.
        queue.unlock();
        CommitUpdates(batch);
        queue.lock();
        m_committing = false;
        // Once the mutex is released the owners may return and their entries vanish, so the batch
        // pointers must not be used after that.
        for (CQueuedUpdate* written : batch) written->done = true;
        m_queueDone.notify_all();
    }
    // The error surfaces in the caller whose row failed, whichever thread did the write.
    if (update.error) std::rethrow_exception(update.error);
    return update.result;
}

void CUnitCollectionStore::CommitUpdates(const std::vector<CQueuedUpdate*>& batch) {
    CLockGuard guard(&m_lock);
    guard.Lock();
    if (batch.size() > 1) {
        // One commit for all: on SQLite each commit costs the disk syncs
        // that bound how many units a burst of boot traps can save.
        try {
            CDbTransaction transaction(m_database);
            // Only an exception abandons the shared transaction; a failure result such as
            // kDataNotFound stays with its own entry and the others are still committed.
            for (CQueuedUpdate* update : batch) update->result = UpdateLocked(*update->unit, update->keepPreference);
            transaction.Commit();
            return;
        } catch (...) {
            // Rolled back; each row again on its own below.
        }
    }
    // Reached by a batch of one, or after a rollback. In the second case results from the
    // abandoned attempt are overwritten or an error is set.
    for (CQueuedUpdate* update : batch) {
        try {
            update->result = UpdateLocked(*update->unit, update->keepPreference);
        } catch (...) {
            update->error = std::current_exception();
        }
    }
}

CResult CUnitCollectionStore::UpdateLocked(CUnitCollectionRecord& unit, bool keepPreference) {
    if (keepPreference) {
        CUnitCollectionRecord stored;
        // Looked up first, so a missing unit returns with the caller's row unchanged.
        if (!m_units.Find(unit.m_UNIT_MAC_ADDRESS, stored)) return DbResult::kDataNotFound;
        unit.m_SNMP_PREF_ID = stored.m_SNMP_PREF_ID;
    }
    return m_units.Update(unit);
}

CResult CUnitCollectionStore::DeleteUnit(const std::string& macAddress) {
    CLockGuard guard(&m_lock);
    guard.Lock();
    CDbTransaction transaction(m_database);
    CUnitCollectionRecord stored;
    // Each return before Commit leaves the transaction to roll back.
    if (!m_units.Find(macAddress, stored)) return DbResult::kDataNotFound;
    CResult result = m_units.Delete(stored);
    if (result.IsFailure()) return result;
    CSnmpPrefRecord preferences;
    if (stored.m_SNMP_PREF_ID != -1 && m_preferences.Find(stored.m_SNMP_PREF_ID, preferences)) {
        // A preference row the database already lacks is gone either way.
        m_preferences.Delete(preferences);
    }
    transaction.Commit();
    return result;
}

bool CUnitCollectionStore::FindUnitSnmpPref(const std::string& macAddress, CSnmpPrefRecord& preferences) const {
    CUnitCollectionRecord unit;
    if (!FindUnit(macAddress, unit)) return false;
    // m_lock is free again here; the id is the one the unit had when FindUnit read it.
    return m_preferences.Find(unit.m_SNMP_PREF_ID, preferences);
}

bool CUnitCollectionStore::FindSnmpPref(int32_t snmpPrefId, CSnmpPrefRecord& preferences) const {
    return m_preferences.Find(snmpPrefId, preferences);
}

CResult CUnitCollectionStore::SetUnitSnmpPref(const std::string& macAddress, CSnmpPrefRecord& preferences) {
    CLockGuard guard(&m_lock);
    guard.Lock();
    CUnitCollectionRecord unit;
    if (!m_units.Find(macAddress, unit)) return DbResult::kDataNotFound;
    CSnmpPrefRecord current;
    // An existing row is overwritten in place under the unit's id, replacing whatever id the
    // caller passed.
    if (m_preferences.Find(unit.m_SNMP_PREF_ID, current)) {
        preferences.m_SNMP_PREF_ID = unit.m_SNMP_PREF_ID;
        return m_preferences.Update(preferences);
    }
    // AddWithNewId writes the new id into the caller's row, so the old one is kept to be restored
    // if the transaction fails.
    const int32_t givenId = preferences.m_SNMP_PREF_ID;
    try {
        CDbTransaction transaction(m_database);
        CResult result = m_preferences.AddWithNewId(preferences);
        if (result.IsSuccess()) {
            unit.m_SNMP_PREF_ID = preferences.m_SNMP_PREF_ID;
            result = m_units.Update(unit);
        }
        if (result.IsFailure()) {
            // Rolled back: the row was never stored, so it has no id.
            preferences.m_SNMP_PREF_ID = givenId;
            return result;
        }
        transaction.Commit();
        return result;
    } catch (...) {
        preferences.m_SNMP_PREF_ID = givenId;
        throw;
    }
}
