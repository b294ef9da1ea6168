/*
 * Loads the unit types from the reference data source into memory and keeps the operator's
 * selection table beside them, adding a selection row for each type that has none. The types are
 * loaded first, because seeding copies their ids and initial UNIT_SUPPORTED values. Opening does
 * not prune anything: RemoveUnsupportedUnitTypes is a separate call, to be made once the selection
 * is loaded. The two loaded flags record each half's outcome, and Open returns only that of the
 * selection.
 */
#include "server/db/UnitIdentityStore.h"

#include <exception>
#include <vector>

#include "server/runtime/Singleton.h"

CUnitIdentityStore::CUnitIdentityStore() {
    CSingleton<CUnitIdentityStore>::Register(this);
}

CUnitIdentityStore::~CUnitIdentityStore() {
    CSingleton<CUnitIdentityStore>::Unregister(this);
    m_database.Close();
}

CUnitIdentityStore* CUnitIdentityStore::Instance() {
    return CSingleton<CUnitIdentityStore>::Instance();
}

bool CUnitIdentityStore::Open(const std::string& referenceName, const std::string& operatorName) {
    bool identityLoaded = false;
    bool selectionLoaded = false;
    return OpenDatabases(referenceName, operatorName, identityLoaded, selectionLoaded);
}

bool CUnitIdentityStore::OpenDatabases(const std::string& referenceName, const std::string& operatorName,
                                       bool& identityLoaded, bool& selectionLoaded) {
    identityLoaded = m_identityLoaded = LoadIdentity(referenceName);
    // The result covers loading and seeding, so a failed seed resets the flag that OpenSupported
    // set in between.
    selectionLoaded = m_selectionLoaded = OpenSupported(operatorName);
    return selectionLoaded;
}

bool CUnitIdentityStore::LoadIdentity(const std::string& referenceName) {
    try {
        CDatabase reference;
        reference.Open(referenceName);
        m_identity.Load(reference);
        m_identity.Detach();
        return true;
    } catch (const std::exception&) {
        // The connection was local to the try block, so m_identity must not stay attached to it.
        m_identity.Detach();
        return false;
    }
}

bool CUnitIdentityStore::OpenSupported(const std::string& operatorName) {
    try {
        m_database.Open(operatorName);
        bool loaded = LoadSupported();
        if (loaded) {
            m_selectionLoaded = true;
            loaded = SeedSupported();
        }
        return loaded;
    } catch (const std::exception&) {
        return false;
    }
}

bool CUnitIdentityStore::LoadSupported() {
    return CTableCatalogRecordSet::LoadCreatingTable(&m_database, kUnitIdentitySupportedTableName, FormatCreateTable(),
                                                     [this] { m_selection.Load(m_database); });
}

bool CUnitIdentityStore::SeedSupported() {
    // With no types loaded there is nothing to seed, and the existing selection remains usable.
    if (!m_identityLoaded) return true;
    std::vector<CUnitIdentityRecord> types;
    m_identity.GetAll(types);
    // All new selection rows or none.
    CDbTransaction transaction(m_database);
    for (const CUnitIdentityRecord& type : types) {
        CUnitIdentitySupportedRecord existing;
        // An existing row holds the operator's choice and is not overwritten by the reference
        // value: a type stored as 0 stays 0 even if the reference says 1.
        if (m_selection.Find(type.m_UNIT_ID, existing)) continue;
        CUnitIdentitySupportedRecord row;
        row.m_UNIT_ID = type.m_UNIT_ID;
        row.m_UNIT_SUPPORTED = type.m_UNIT_SUPPORTED;
        // Returning before Commit discards the rows added in this run.
        if (m_selection.Add(row).GetCode() & CResult::kError) return false;
    }
    transaction.Commit();
    return true;
}

void CUnitIdentityStore::RemoveUnsupportedUnitTypes() {
    // Without a selection no type is hidden.
    if (!m_selectionLoaded) return;
    std::vector<CUnitIdentitySupportedRecord> rows;
    m_selection.GetAll(rows);
    // Only the value 0 hides a type; types without a selection row stay. The removal works on the
    // detached in-memory table.
    for (const CUnitIdentitySupportedRecord& row : rows)
        if (row.m_UNIT_SUPPORTED == 0) m_identity.Remove(row.m_UNIT_ID);
}

std::string CUnitIdentityStore::FormatCreateTable() const {
    return "CREATE TABLE " + m_database.QuoteName(kUnitIdentitySupportedTableName) + " (" +
           m_database.QuoteName("UNIT_ID") + " INTEGER, " + m_database.QuoteName("UNIT_SUPPORTED") + " SMALLINT )";
}
