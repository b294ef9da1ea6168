#pragma once

#include <cstdint>
#include <vector>

#include "common/vxcore/VxString.h"
#include "server/db/Records.h"
#include "server/runtime/Result.h"

// Result codes of the module questions.
namespace MibModuleResult {
constexpr uint32_t kUnitIdNotFound = 0x80003B0Fu;    // 15119
constexpr uint32_t kDataIntegrity = 0x80003E8Bu;     // 16011
constexpr uint32_t kFileNotFound = 0x80003E8Fu;      // 16015
} // namespace MibModuleResult

// One module of a MIB version: its file's modification time and its
// MIB_MODULE row.
class CMibModuleInfo {
public:
    CMibModuleInfo() = default;
    CMibModuleInfo(int32_t fileTime, const CMibModuleRecord& row)
        : m_fileTime(fileTime), m_moduleId(row.m_MIB_MODULE_ID), m_moduleName(row.m_MODULE_NAME),
          m_localName(row.m_MODULE_LOCAL_NAME), m_save(row.m_MODULE_SAVE != 0) {}

    int32_t GetFileTime() const { return m_fileTime; }
    int32_t GetModuleId() const { return m_moduleId; }
    VxCore::CString GetModuleName() const { return m_moduleName; }
    VxCore::CString GetModuleLocalName() const { return m_localName; }
    bool GetModuleSave() const { return m_save; }

private:
    int32_t m_fileTime = 0;       // seconds since 1970-01-01 UTC
    int32_t m_moduleId = 0;       // MIB_MODULE_ID
    VxCore::CString m_moduleName; // MODULE_NAME
    VxCore::CString m_localName;  // MODULE_LOCAL_NAME: the parser's name and the file's base name
    bool m_save = false;          // MODULE_SAVE
};

// Which modules a unit type's MIB version has (with their files' times),
// and which unit types use a MIB version. Reads the reference tables through
// the application-data store; they do not change after start-up, so no lock.
class CMibModuleManager {
public:
    // Registers itself as the instance.
    CMibModuleManager();
    CMibModuleManager(const CMibModuleManager&) = delete;
    CMibModuleManager& operator=(const CMibModuleManager&) = delete;
    virtual ~CMibModuleManager();

    // Null before start-up created the manager and after shut-down.
    static CMibModuleManager* GetInstance();

    CResult GetMibModulesInfo(int32_t unitTypeId, std::vector<CMibModuleInfo>& modules, int32_t& mibVersionId);
    CResult GetUnitId(int32_t mibVersionId, std::vector<int32_t>& unitTypeIds);
    // Modification time of <MIB directory>/<module>.txt; fileTime is left
    // alone on failure.
    CResult GetModuleFileTime(const char* module, int32_t& fileTime);
};
