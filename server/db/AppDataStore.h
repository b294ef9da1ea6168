#pragma once

#include <string>

#include "server/db/OperatorTables.h"
#include "server/db/ReferenceTables.h"

// The server's access point to the reference data: six read-only tables of
// VxFleetwardenAppData, plus the unit types and default SNMP preferences of
// the two stores it forwards to.
class CAppDataStore {
public:
    CAppDataStore();
    CAppDataStore(const CAppDataStore&) = delete;
    CAppDataStore& operator=(const CAppDataStore&) = delete;
    virtual ~CAppDataStore();

    static CAppDataStore* Instance();

    // Loads the six tables through a connection closed afterwards. A data
    // source that cannot be opened or a failing load throws CDBException.
    void Open(const std::string& referenceName);

    const CMibVersionTable& GetMibVersionTable() const { return m_mibVersions; }
    const CProductIdentityTable& GetProductIdentityTable() const { return m_products; }
    const CMibVersionExcludeOidTable& GetMibVersionExcludeOidTable() const { return m_excludedOids; }
    const CMibVersionModuleTable& GetMibVersionModuleTable() const { return m_versionModules; }
    const CMibModuleTable& GetMibModuleTable() const { return m_modules; }
    const CUnitIdentitySnmpVersionTable& GetUnitIdentitySnmpVersionTable() const { return m_snmpVersions; }

    // The unit-identity store's pruned UNIT_IDENTITY; null without that store.
    CUnitIdentityTable* GetUnitIdentityTable() const;
    // SNMP_PREF_GEN_DEFAULT when it loaded, else the general table of the
    // reference data source; null without the SNMP preference store.
    CSnmpPrefTable* GetSnmpPrefDefaultTable() const;
    CSnmpPrefTable* GetSnmpPrefDefaultsTable() const { return GetSnmpPrefDefaultTable(); }

private:
    CMibVersionTable m_mibVersions;
    CProductIdentityTable m_products;
    CMibVersionExcludeOidTable m_excludedOids;
    CMibVersionModuleTable m_versionModules;
    CMibModuleTable m_modules;
    CUnitIdentitySnmpVersionTable m_snmpVersions;
};
