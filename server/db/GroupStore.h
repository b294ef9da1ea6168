#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "server/db/OperatorTables.h"
#include "server/runtime/BaseObject.h"
#include "server/runtime/Result.h"

// The operator's grouping data: virtual groups, their instances and the links
// that put a unit into one instance of a group, with the rules the tables
// alone do not keep (unique names, existence checks, cascading deletes); and
// the hierarchy (.hie) and filter (.fil) files.
//
// Every operation holds the store lock for its whole run, database and file
// work alike; lock order: unit registry, then this store, then one table.
// Database errors become 0x80003E8A; a write of several rows is one
// transaction, so a failure leaves nothing half-done.
class CGroupStore {
public:
    CGroupStore();
    CGroupStore(const CGroupStore&) = delete;
    CGroupStore& operator=(const CGroupStore&) = delete;
    virtual ~CGroupStore();

    static CGroupStore* Instance();

    // Opens the store's connection and loads the three tables; throws
    // CDBException.
    void Open(const std::string& dataSourceName);

    CResult AddVirtualGroup(const std::string& name, int32_t& groupId);
    CResult SetVirtualGroup(int32_t groupId, const std::string& name);
    CResult DeleteVirtualGroup(int32_t groupId);
    CResult GetVirtualGroups(std::vector<CGroupInfoRecord>& groups);

    CResult AddGroupInstance(int32_t groupId, const std::string& name, int32_t& instanceId);
    CResult SetGroupInstance(int32_t groupId, int32_t instanceId, const std::string& name);
    CResult DeleteGroupInstance(int32_t groupId, int32_t instanceId);
    CResult GetGroupInstances(int32_t groupId, std::vector<CGroupInstanceRecord>& instances);
    // The row's INSTANCE_ID is -1 when the instance is not found.
    CResult GetGroupInstance(int32_t groupId, int32_t instanceId, CGroupInstanceRecord& instance);
    CResult FindGroupInstance(int32_t groupId, int32_t instanceId, CGroupInstanceRecord& instance) {
        return GetGroupInstance(groupId, instanceId, instance);
    }

    CResult LinkUnitToVirtualGroup(const std::string& macAddress, int32_t groupId, int32_t instanceId);
    CResult UnlinkUnitFromVirtualGroup(const std::string& macAddress, int32_t groupId);
    // -1 when the unit has no link in the group.
    CResult GetUnitGroupInstance(const std::string& macAddress, int32_t groupId, int32_t& instanceId);
    CResult RemoveAllLink(const std::string& macAddress);

    // Removes the temp files that rewrites cut short by a crash left in the
    // hierarchy and filter folders; run at start, before any rewrite.
    void RemoveStaleTempFiles();

    // Hierarchies: ordered lists of virtual-group ids, one file each.
    CResult AddHierarchy(const std::string& name, const std::vector<int32_t>& groupIds);
    CResult SetHierarchy(const std::string& name, const std::vector<int32_t>& groupIds);
    CResult DeleteHierarchy(const std::string& name);
    CResult GetHierarchies(std::vector<std::string>& names);
    CResult GetHierarchyGroups(const std::string& name, std::vector<int32_t>& groupIds);
    CResult RenameHierarchy(const std::string& oldName, const std::string& newName);

    // Filters: the packed condition records (FilterRecords.h), one file each.
    CResult AddFilter(const std::string& name, const std::vector<uint8_t>& content);
    CResult SetFilter(const std::string& name, const std::vector<uint8_t>& content);
    CResult DeleteFilter(const std::string& name);
    CResult GetFilters(std::vector<std::string>& names);
    // The whole file; a damaged file gives 0x80003B18.
    CResult GetFilterConditions(const std::string& name, std::vector<uint8_t>& content);
    CResult RenameFilter(const std::string& oldName, const std::string& newName);

    // A hierarchy or filter name that can be a file name: not empty, not "."
    // or "..", no '/', '\\', ':', zero byte or control character.
    static bool IsValidName(const std::string& name);

protected:
    // Puts the finished temp file in place of the target, replacing it.
    virtual bool ReplaceFile(const std::string& tempPath, const std::string& targetPath);

private:
    struct CFileKind {
        const std::string& folder;
        const char* extension;
        uint32_t nameInvalid;
        uint32_t exists;
    };
    CFileKind Hierarchies() const;
    CFileKind Filters() const;

    bool FindVirtualGroupByName(const std::string& name, int32_t& groupId);
    bool FindGroupInstanceByName(int32_t groupId, const std::string& name, int32_t& instanceId);

    template <class Fn>
    CResult Guarded(Fn fn);

    CResult AddFile(const CFileKind& kind, const std::string& name, const std::vector<uint8_t>& bytes, size_t chunk);
    CResult SetFile(const CFileKind& kind, const std::string& name, const std::vector<uint8_t>& bytes, size_t chunk);
    CResult DeleteFile(const CFileKind& kind, const std::string& name);
    CResult ListFiles(const CFileKind& kind, std::vector<std::string>& names);
    CResult RenameFileOf(const CFileKind& kind, const std::string& oldName, const std::string& newName);
    // Writes a new temp file in the kind's folder, flushed to disk.
    CResult WriteTemp(const CFileKind& kind, const std::vector<uint8_t>& bytes, size_t chunk, std::string& tempPath);

    CDatabase m_database;
    CGroupInfoTable m_groups;
    CGroupInstanceTable m_instances;
    CGroupUnitInstanceTable m_links;
    CSemaphoreObject m_lock{1, 1};
    std::string m_hierarchyFolder;
    std::string m_filterFolder;
};
