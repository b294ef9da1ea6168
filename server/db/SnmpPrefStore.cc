/*
 * Loads the general SNMP preferences into memory from the reference data source, then opens the
 * operator data source, loads the default table there and inserts the general rows whose ids it
 * lacks. The general half has to run first, because seeding reads m_general and is skipped while
 * m_generalLoaded is false. A failure in the reference half does not stop the operator half, and
 * Open's result reports the operator half alone. Standard exceptions from either half end here as
 * a false result.
 */
#include "server/db/SnmpPrefStore.h"

#include <exception>
#include <vector>

#include "server/runtime/Singleton.h"

const char* const CSnmpPrefStore::kDefaultTableName = "SNMP_PREF_GEN_DEFAULT";

CSnmpPrefStore::CSnmpPrefStore() {
    CSingleton<CSnmpPrefStore>::Register(this);
}

CSnmpPrefStore::~CSnmpPrefStore() {
    CSingleton<CSnmpPrefStore>::Unregister(this);
    m_database.Close();
}

CSnmpPrefStore* CSnmpPrefStore::Instance() {
    return CSingleton<CSnmpPrefStore>::Instance();
}

bool CSnmpPrefStore::Open(const std::string& referenceName, const std::string& operatorName) {
    bool generalLoaded = false;
    bool defaultLoaded = false;
    return OpenDatabases(referenceName, operatorName, generalLoaded, defaultLoaded);
}

bool CSnmpPrefStore::OpenDatabases(const std::string& referenceName, const std::string& operatorName,
                                   bool& generalLoaded, bool& defaultLoaded) {
    generalLoaded = m_generalLoaded = LoadGeneral(referenceName);
    // Takes the combined result of loading and seeding, so a failed seed leaves m_defaultLoaded
    // false although OpenDefault had already set it.
    defaultLoaded = m_defaultLoaded = OpenDefault(operatorName);
    return defaultLoaded;
}

bool CSnmpPrefStore::LoadGeneral(const std::string& referenceName) {
    try {
        CDatabase reference;
        reference.Open(referenceName);
        m_general.Load(reference, "SNMP_PREF_GENERAL");
        m_general.Detach();  // the connection closes here: reading only
        return true;
    } catch (const std::exception&) {
        // m_general outlives the local connection, so it is detached on the failure path too.
        m_general.Detach();
        return false;
    }
}

bool CSnmpPrefStore::OpenDefault(const std::string& operatorName) {
    try {
        m_database.Open(operatorName);
        bool loaded = LoadDefault();
        if (loaded) {
            m_defaultLoaded = true;
            loaded = SeedDefaults();
        }
        return loaded;
    } catch (const std::exception&) {
        return false;
    }
}

bool CSnmpPrefStore::LoadDefault() {
    return CTableCatalogRecordSet::LoadCreatingTable(&m_database, kDefaultTableName,
                                                     FormatCreateTable(kDefaultTableName),
                                                     [this] { m_default.Load(m_database, kDefaultTableName); });
}

bool CSnmpPrefStore::SeedDefaults() {
    // Without general rows there is nothing to copy; the default table as loaded still counts as
    // usable.
    if (!m_generalLoaded) return true;
    std::vector<CSnmpPrefRecord> rows;
    m_general.GetAll(rows);
    // All seeded rows or none: a failed start leaves the table as it was and
    // the next start seeds again.
    CDbTransaction transaction(m_database);
    for (const CSnmpPrefRecord& row : rows) {
        CSnmpPrefRecord existing;
        // Rows already present are kept as they are, whatever their contents: with general ids 1,
        // 2, 3 and default id 2, only 1 and 3 are added.
        if (m_default.Find(row.m_SNMP_PREF_ID, existing)) continue;
        // Only the error bit stops the seeding; leaving here skips Commit, which undoes the rows
        // added so far.
        if (m_default.AddWithId(row).GetCode() & CResult::kError) return false;
    }
    transaction.Commit();
    return true;
}

// A changed column here reaches only tables created afterwards; CREATE TABLE does not alter one
// that exists.
std::string CSnmpPrefStore::FormatCreateTable(const std::string& tableName) const {
    auto q = [this](const char* name) { return m_database.QuoteName(name); };
    return "CREATE TABLE " + q(tableName.c_str()) + " (" + q("SNMP_PREF_ID") + " INTEGER, " + q("REMOTE_PORT") +
           " INTEGER, " + q("SNMP_VERSION") + " INTEGER, " + q("TIMEOUT") + " INTEGER, " + q("RETRIES") +
           " INTEGER, " + q("COMMUNITY_NAME") + " VARCHAR(400), " + q("MAX_REPETITION") + " INTEGER, " +
           q("NON_REPETEARS") + " INTEGER, " + q("SECURITY_NAME") + " VARCHAR(50), " + q("CONTEXT_NAME") +
           " VARCHAR(50), " + q("AUTH_PROTOCOL") + " INTEGER, " + q("AUTH_PASSWORD") + " VARCHAR(400), " +
           q("PRIV_PROTOCOL") + " INTEGER, " + q("PRIV_PASSWORD") + " VARCHAR(400), " + q("SECURITY_LEVEL") +
           " INTEGER )";
}
