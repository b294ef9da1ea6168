/*
 * Holds lists of excluded OIDs by MIB version and strips matching values from a configuration. The
 * constructor publishes the object through one global pointer, Load fills the map from the
 * application data, and Filter then only reads it.
 */
#include "server/config/MibExclusionTable.h"

#include "server/db/AppDataStore.h"

namespace {
CMibExclusionTable* g_exclusions = nullptr;
}

CMibExclusionTable::CMibExclusionTable() { g_exclusions = this; }

CMibExclusionTable::~CMibExclusionTable() {
    // An older object destroyed after a newer one has registered must leave the newer one in
    // place.
    if (g_exclusions == this) g_exclusions = nullptr;
}

CMibExclusionTable* CMibExclusionTable::GetInstance() { return g_exclusions; }

void CMibExclusionTable::Load() {
    const CAppDataStore* store = CAppDataStore::Instance();
    if (store == nullptr) return;
    std::vector<CMibVersionRecord> versions;
    store->GetMibVersionTable().GetAll(versions);
    for (const CMibVersionRecord& version : versions) {
        std::vector<CMibVersionExcludeOidRecord> rows;
        store->GetMibVersionExcludeOidTable().FindByMibVersion(version.m_MIB_VERSION_ID, rows);
        std::vector<std::string> oids;
        for (const CMibVersionExcludeOidRecord& row : rows) oids.push_back(row.m_MIB_EXCLUDE_OID);
        Insert(version.m_MIB_VERSION_ID, oids);
    }
}

void CMibExclusionTable::Insert(int32_t mibVersionId, const std::vector<std::string>& oids) {
    // An existing list is kept, so loading a second time does not refresh it.
    if (!oids.empty()) m_table.emplace(mibVersionId, oids);
}

void CMibExclusionTable::Filter(int32_t mibVersionId, CConfigValueList& values) const {
    const auto found = m_table.find(mibVersionId);
    if (found == m_table.end() || found->second.empty()) return;
    // Walks backwards so that an erase shifts only values already checked.
    for (size_t i = values.size(); i-- > 0;) {
        const std::string& oid = values[i].OidRef().str();
        for (const std::string& excluded : found->second) {
            if (oid.compare(0, excluded.size(), excluded) == 0 &&
                (oid.size() == excluded.size() || oid[excluded.size()] == '.')) {
                values.erase(values.begin() + static_cast<std::ptrdiff_t>(i));
                break;
            }
        }
    }
}
