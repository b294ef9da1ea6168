#pragma once

#include <string>

#include "server/db/OperatorTables.h"

// The default SNMP preferences: the general rows of SNMP_PREF_GENERAL in the
// reference data source, and the per-unit-type defaults of
// SNMP_PREF_GEN_DEFAULT in the operator data source, which is created when
// missing and seeded with every general row it lacks.
class CSnmpPrefStore {
public:
    CSnmpPrefStore();
    CSnmpPrefStore(const CSnmpPrefStore&) = delete;
    CSnmpPrefStore& operator=(const CSnmpPrefStore&) = delete;
    ~CSnmpPrefStore();

    static CSnmpPrefStore* Instance();

    // True when the default table is usable.
    bool Open(const std::string& referenceName, const std::string& operatorName);
    bool OpenDatabases(const std::string& referenceName, const std::string& operatorName, bool& generalLoaded,
                       bool& defaultLoaded);

    CSnmpPrefTable& GetGeneralTable(bool& loaded) {
        loaded = m_generalLoaded;
        return m_general;
    }
    CSnmpPrefTable& GetDefaultTable(bool& loaded) {
        loaded = m_defaultLoaded;
        return m_default;
    }

    // The CREATE TABLE text of a default table, in the connection's quotes.
    std::string FormatCreateTable(const std::string& tableName) const;

    static const char* const kDefaultTableName;  // "SNMP_PREF_GEN_DEFAULT"

private:
    bool LoadGeneral(const std::string& referenceName);
    bool OpenDefault(const std::string& operatorName);
    bool LoadDefault();
    bool SeedDefaults();

    CDatabase m_database;  // operator data source, open while the store lives
    CSnmpPrefTable m_general{"SNMP_PREF_GENERAL"};
    CSnmpPrefTable m_default{"SNMP_PREF_GENERAL"};
    bool m_generalLoaded = false;
    bool m_defaultLoaded = false;
};
