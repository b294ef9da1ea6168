/*
 * Fills the reference tables through Open and fetches the unit types and default SNMP preferences
 * from their own stores at each call. Construction registers the object, so Instance can find it
 * until it is destroyed.
 */
#include "server/db/AppDataStore.h"

#include "server/db/SnmpPrefStore.h"
#include "server/db/UnitIdentityStore.h"
#include "server/runtime/Singleton.h"

CAppDataStore::CAppDataStore() {
    CSingleton<CAppDataStore>::Register(this);
}

CAppDataStore::~CAppDataStore() {
    CSingleton<CAppDataStore>::Unregister(this);
}

CAppDataStore* CAppDataStore::Instance() {
    return CSingleton<CAppDataStore>::Instance();
}

void CAppDataStore::Open(const std::string& referenceName) {
    // A local connection, so an exception closes it too; tables loaded before the failure keep
    // their rows.
    CDatabase reference;
    reference.Open(referenceName);
    m_mibVersions.Load(reference);
    m_products.Load(reference);
    m_excludedOids.Load(reference);
    m_versionModules.Load(reference);
    m_modules.Load(reference);
    m_snmpVersions.Load(reference);
}

CUnitIdentityTable* CAppDataStore::GetUnitIdentityTable() const {
    CUnitIdentityStore* store = CUnitIdentityStore::Instance();
    if (!store) return nullptr;
    bool loaded = false;
    return &store->GetIdentityTable(loaded);
}

CSnmpPrefTable* CAppDataStore::GetSnmpPrefDefaultTable() const {
    CSnmpPrefStore* store = CSnmpPrefStore::Instance();
    if (!store) return nullptr;
    bool loaded = false;
    CSnmpPrefTable& defaults = store->GetDefaultTable(loaded);
    if (loaded) return &defaults;
    // The general table is the last resort and is returned whatever the flag says afterwards.
    return &store->GetGeneralTable(loaded);
}
