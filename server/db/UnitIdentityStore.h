#pragma once

#include <string>

#include "server/db/OperatorTables.h"
#include "server/db/ReferenceTables.h"

// The unit types the server works with: UNIT_IDENTITY of the reference data
// source, pruned by the operator's selection UNIT_IDENTITY_SUPPORTED of the
// operator data source (created when missing, a row added for every unit
// type that lacks one).
class CUnitIdentityStore {
public:
    CUnitIdentityStore();
    CUnitIdentityStore(const CUnitIdentityStore&) = delete;
    CUnitIdentityStore& operator=(const CUnitIdentityStore&) = delete;
    ~CUnitIdentityStore();

    static CUnitIdentityStore* Instance();

    // True when the selection table is usable.
    bool Open(const std::string& referenceName, const std::string& operatorName);
    bool OpenDatabases(const std::string& referenceName, const std::string& operatorName, bool& identityLoaded,
                       bool& selectionLoaded);
    // Hides the unit types the operator has not selected.
    void RemoveUnsupportedUnitTypes();

    CUnitIdentityTable& GetIdentityTable(bool& loaded) {
        loaded = m_identityLoaded;
        return m_identity;
    }
    CUnitIdentitySupportedTable& GetSupportedTable(bool& loaded) {
        loaded = m_selectionLoaded;
        return m_selection;
    }

    std::string FormatCreateTable() const;

private:
    bool LoadIdentity(const std::string& referenceName);
    bool OpenSupported(const std::string& operatorName);
    bool LoadSupported();
    bool SeedSupported();

    CDatabase m_database;  // operator data source, open while the store lives
    CUnitIdentityTable m_identity;
    CUnitIdentitySupportedTable m_selection;
    bool m_identityLoaded = false;
    bool m_selectionLoaded = false;
};
