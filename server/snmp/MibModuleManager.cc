/*
 * Answers which MIB modules belong to a unit type, and the reverse question of which unit types
 * share a MIB version. The forward path goes from the unit's identity row to its MIB version, on
 * to that version's module rows, and for each module to the modification time of its text file.
 * The manager keeps no state of its own: rows come from the application-data store and the folder
 * from CMibTreeManager, so SetMibDirectory should have run before file times are asked for.
 */
#include "server/snmp/MibModuleManager.h"

#include <sys/stat.h>

#include <string>

#include "server/db/AppDataStore.h"
#include "platform/paths/Paths.h"
#include "server/runtime/Singleton.h"
#include "server/snmp/MibTreeManager.h"

CMibModuleManager::CMibModuleManager()
{
    CSingleton<CMibModuleManager>::Register(this);
}

CMibModuleManager::~CMibModuleManager()
{
    CSingleton<CMibModuleManager>::Unregister(this);
}

CMibModuleManager* CMibModuleManager::GetInstance()
{
    return CSingleton<CMibModuleManager>::Instance();
}

CResult CMibModuleManager::GetMibModulesInfo(int32_t unitTypeId, std::vector<CMibModuleInfo>& modules,
                                             int32_t& mibVersionId)
{
    CAppDataStore* store = CAppDataStore::Instance();
    CUnitIdentityTable* identities = store != nullptr ? store->GetUnitIdentityTable() : nullptr;
    CUnitIdentityRecord identity;
    if (identities == nullptr || !identities->Find(unitTypeId, identity))
        return CResult(MibModuleResult::kUnitIdNotFound);
    // Set before any module is looked at, so the caller has the version even when a later step
    // fails.
    mibVersionId = identity.m_MIB_VERSION_ID;

    std::vector<CMibVersionModuleRecord> versionModules;
    store->GetMibVersionModuleTable().GetByVersion(identity.m_MIB_VERSION_ID, versionModules);
    CResult result;
    for (const CMibVersionModuleRecord& versionModule : versionModules) {
        CMibModuleRecord module;
        if (!store->GetMibModuleTable().Find(versionModule.m_MIB_MODULE_ID, module)) {
            result = CResult(MibModuleResult::kDataIntegrity);
            continue;
        }
        int32_t fileTime = 0;
        result = GetModuleFileTime(module.m_MODULE_LOCAL_NAME.c_str(), fileTime);
        // The first missing file ends the walk; entries already appended stay in the list next to
        // the failure.
        if (result.IsFailure()) break;
        modules.emplace_back(fileTime, module);
    }
    return result;
}

CResult CMibModuleManager::GetUnitId(int32_t mibVersionId, std::vector<int32_t>& unitTypeIds)
{
    CAppDataStore* store = CAppDataStore::Instance();
    CUnitIdentityTable* identities = store != nullptr ? store->GetUnitIdentityTable() : nullptr;
    // No store or no table counts as success with nothing appended, the same answer as for a
    // version no unit uses.
    if (identities == nullptr) return CResult();
    std::vector<CUnitIdentityRecord> rows;
    identities->GetAll(rows);
    for (const CUnitIdentityRecord& row : rows)
        if (row.m_MIB_VERSION_ID == mibVersionId) unitTypeIds.push_back(row.m_UNIT_ID);
    return CResult();
}

CResult CMibModuleManager::GetModuleFileTime(const char* module, int32_t& fileTime)
{
    // Module names come from the reference data; only a plain file name may
    // become a path below the MIB folder.
    if (!fw::paths::IsPlainFileName(module != nullptr ? module : "")) return CResult(MibModuleResult::kFileNotFound);
    // For module IF-MIB and folder /opt/mibs the path becomes /opt/mibs/IF-MIB.txt.
    VxCore::CString path = ConcatStrings(CMibTreeManager::Instance()->GetMibDirectory(), "/");
    path = ConcatStrings(ConcatStrings(path, module), ".txt");
    struct stat info {};
    if (stat(path.GetText(), &info) != 0) return CResult(MibModuleResult::kFileNotFound);
    fileTime = static_cast<int32_t>(info.st_mtime);
    return CResult();
}
