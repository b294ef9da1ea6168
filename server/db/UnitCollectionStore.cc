#include "server/db/UnitCollectionStore.h"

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
    m_units.Load(m_database);
    m_preferences.Load(m_database);
}

bool CUnitCollectionStore::FindUnit(const std::string& macAddress, CUnitCollectionRecord& unit) const {
    return m_units.Find(macAddress, unit);
}

void CUnitCollectionStore::GetUnits(std::vector<CUnitCollectionRecord>& units) const {
    m_units.GetAll(units);
}

CResult CUnitCollectionStore::AddUnit(CUnitCollectionRecord& unit) {
    CLockGuard guard(&m_lock);
    guard.Lock();
    unit.m_SNMP_PREF_ID = -1;
    return m_units.Add(unit);
}

CResult CUnitCollectionStore::UpdateUnit(CUnitCollectionRecord& unit, bool keepPreference) {
    CLockGuard guard(&m_lock);
    guard.Lock();
    CUnitCollectionRecord stored;
    if (!m_units.Find(unit.m_UNIT_MAC_ADDRESS, stored)) return DbResult::kDataNotFound;
    if (keepPreference) unit.m_SNMP_PREF_ID = stored.m_SNMP_PREF_ID;
    return m_units.Update(unit);
}

CResult CUnitCollectionStore::DeleteUnit(const std::string& macAddress) {
    CLockGuard guard(&m_lock);
    guard.Lock();
    CUnitCollectionRecord stored;
    if (!m_units.Find(macAddress, stored)) return DbResult::kDataNotFound;
    CDbTransaction transaction(m_database);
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
    if (!m_units.Find(macAddress, unit)) return false;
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
    if (m_preferences.Find(unit.m_SNMP_PREF_ID, current)) {
        preferences.m_SNMP_PREF_ID = unit.m_SNMP_PREF_ID;
        return m_preferences.Update(preferences);
    }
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
