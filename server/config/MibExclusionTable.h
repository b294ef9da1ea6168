#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "server/config/ConfigForms.h"

// Per MIB version, the OIDs that never go into a unit's saved configuration.
// Filled once at start-up, read-only afterwards.
class CMibExclusionTable {
public:
    // Registers the instance.
    CMibExclusionTable();
    ~CMibExclusionTable();
    CMibExclusionTable(const CMibExclusionTable&) = delete;
    CMibExclusionTable& operator=(const CMibExclusionTable&) = delete;

    static CMibExclusionTable* GetInstance();

    // From the application-data store; nothing when it is absent.
    void Load();
    // Adds an exclusion list for a version that has none yet.
    void Insert(int32_t mibVersionId, const std::vector<std::string>& oids);
    // Removes the values whose OID is an excluded OID or lies below one.
    void Filter(int32_t mibVersionId, CConfigValueList& values) const;

private:
    std::map<int32_t, std::vector<std::string>> m_table;
};
