/*
 * Keeps virtual groups, their instances and the unit links consistent across three tables that
 * share one database connection. Open must come first: it connects, loads the tables and then
 * clears leftover temp files. After that, the group operations run as lambdas inside Guarded,
 * which holds the store lock and turns database errors into a result code. The lambdas check that
 * the rows they depend on exist and that a new name is free before they write, and the cascading
 * deletes put their steps into one transaction.
 */
#include "server/db/GroupStore.h"

#include <exception>
#include <new>

#include "platform/paths/Paths.h"
#include "server/runtime/Singleton.h"

// Registration happens here, before Open has run; until then the store has no connection and no
// loaded rows.
CGroupStore::CGroupStore()
    : m_hierarchyFolder(fw::paths::HierarchiesDir()), m_filterFolder(fw::paths::FiltersDir()) {
    CSingleton<CGroupStore>::Register(this);
}

CGroupStore::~CGroupStore() {
    CSingleton<CGroupStore>::Unregister(this);
}

CGroupStore* CGroupStore::Instance() {
    return CSingleton<CGroupStore>::Instance();
}

// The loads run without the store lock, so Open must finish before other threads use the store. A
// CDBException from any step leaves through the caller, and the steps after it do not run.
void CGroupStore::Open(const std::string& dataSourceName) {
    m_database.Open(dataSourceName);
    m_groups.Load(m_database);
    m_instances.Load(m_database);
    m_links.Load(m_database);
    RemoveStaleTempFiles();
}

// The guard stands outside the try block, so when fn throws, a transaction inside it is unwound
// while the lock is still held. Only CDBException and bad_alloc become kInternalError; any other
// exception passes on to the caller.
template <class Fn>
CResult CGroupStore::Guarded(Fn fn) {
    CLockGuard guard(&m_lock);
    guard.Lock();
    try {
        return fn();
    } catch (const CDBException&) {
        return DbResult::kInternalError;
    } catch (const std::bad_alloc&) {
        return DbResult::kInternalError;
    }
}

// Compares names exactly, byte for byte, and leaves groupId alone when nothing matches. It takes
// no lock itself, so it is to be called from inside Guarded, where the answer stays true until the
// write that follows.
bool CGroupStore::FindVirtualGroupByName(const std::string& name, int32_t& groupId) {
    std::vector<CGroupInfoRecord> groups;
    m_groups.GetAll(groups);
    for (const CGroupInfoRecord& group : groups) {
        if (group.m_NAME == name) {
            groupId = group.m_GROUP_ID;
            return true;
        }
    }
    return false;
}

bool CGroupStore::FindGroupInstanceByName(int32_t groupId, const std::string& name, int32_t& instanceId) {
    std::vector<CGroupInstanceRecord> instances;
    m_instances.GetByGroup(groupId, instances);
    for (const CGroupInstanceRecord& instance : instances) {
        if (instance.m_NAME == name) {
            instanceId = instance.m_INSTANCE_ID;
            return true;
        }
    }
    return false;
}

CResult CGroupStore::AddVirtualGroup(const std::string& name, int32_t& groupId) {
    return Guarded([&]() -> CResult {
        int32_t existing = 0;
        if (FindVirtualGroupByName(name, existing)) return DbResult::kDataExists;
        CGroupInfoRecord group;
        // The id goes in as 0 and is read back from the record after Add; the caller's groupId
        // changes only on success.
        group.m_GROUP_ID = 0;
        group.m_NAME = name;
        CResult result = m_groups.Add(group);
        if (result.IsSuccess()) groupId = group.m_GROUP_ID;
        return result;
    });
}

CResult CGroupStore::SetVirtualGroup(int32_t groupId, const std::string& name) {
    return Guarded([&]() -> CResult {
        CGroupInfoRecord group;
        if (!m_groups.Find(groupId, group)) return DbResult::kDataNotFound;
        // This must come before the uniqueness check, which would otherwise find the group itself
        // and answer kDataExists for an unchanged name.
        if (group.m_NAME == name) return 0;
        int32_t other = 0;
        if (FindVirtualGroupByName(name, other)) return DbResult::kDataExists;
        group.m_NAME = name;
        return m_groups.Update(group);
    });
}

CResult CGroupStore::DeleteVirtualGroup(int32_t groupId) {
    return Guarded([&]() -> CResult {
        CGroupInfoRecord group;
        if (!m_groups.Find(groupId, group)) return DbResult::kDataNotFound;
        // Links go first, then instances, then the group, so rows are removed before the row they
        // refer to. Commit is reached only when the last delete succeeds; a failed result or an
        // exception leaves the transaction uncommitted.
        CDbTransaction transaction(m_database);
        m_links.DeleteByGroup(groupId);
        m_instances.DeleteByGroup(groupId);
        CResult result = m_groups.Delete(group);
        if (result.IsSuccess()) transaction.Commit();
        return result;
    });
}

CResult CGroupStore::GetVirtualGroups(std::vector<CGroupInfoRecord>& groups) {
    return Guarded([&]() -> CResult {
        m_groups.GetAll(groups);
        return 0;
    });
}

CResult CGroupStore::AddGroupInstance(int32_t groupId, const std::string& name, int32_t& instanceId) {
    return Guarded([&]() -> CResult {
        CGroupInfoRecord group;
        if (!m_groups.Find(groupId, group)) return DbResult::kDataNotFound;
        int32_t existing = 0;
        // Names need to be unique only within their group: groups 1 and 2 may both have an
        // instance "East".
        if (FindGroupInstanceByName(groupId, name, existing)) return DbResult::kDataExists;
        CGroupInstanceRecord instance;
        instance.m_INSTANCE_ID = 0;
        instance.m_GROUP_ID = groupId;
        instance.m_NAME = name;
        CResult result = m_instances.Add(instance);
        if (result.IsSuccess()) instanceId = instance.m_INSTANCE_ID;
        return result;
    });
}

CResult CGroupStore::SetGroupInstance(int32_t groupId, int32_t instanceId, const std::string& name) {
    return Guarded([&]() -> CResult {
        CGroupInfoRecord group;
        if (!m_groups.Find(groupId, group)) return DbResult::kDataNotFound;
        CGroupInstanceRecord instance;
        if (!m_instances.Find({groupId, instanceId}, instance)) return DbResult::kDataNotFound;
        if (instance.m_NAME == name) return 0;
        int32_t other = 0;
        // As with groups, the unchanged name has been dealt with above, so a match here is a
        // different instance.
        if (FindGroupInstanceByName(groupId, name, other)) return DbResult::kDataExists;
        instance.m_NAME = name;
        return m_instances.Update(instance);
    });
}

CResult CGroupStore::DeleteGroupInstance(int32_t groupId, int32_t instanceId) {
    return Guarded([&]() -> CResult {
        CGroupInfoRecord group;
        if (!m_groups.Find(groupId, group)) return DbResult::kDataNotFound;
        CGroupInstanceRecord instance;
        if (!m_instances.Find({groupId, instanceId}, instance)) return DbResult::kDataNotFound;
        CDbTransaction transaction(m_database);
        // The links into this instance go in the same transaction, so no unit is left pointing at
        // an instance that has been deleted. Links to the group's other instances stay.
        m_links.DeleteByGroupInstance(groupId, instanceId);
        CResult result = m_instances.Delete(instance);
        if (result.IsSuccess()) transaction.Commit();
        return result;
    });
}

CResult CGroupStore::GetGroupInstances(int32_t groupId, std::vector<CGroupInstanceRecord>& instances) {
    // The group itself is not looked up, so an unknown id is not reported as kDataNotFound.
    return Guarded([&]() -> CResult {
        m_instances.GetByGroup(groupId, instances);
        return 0;
    });
}

CResult CGroupStore::GetGroupInstance(int32_t groupId, int32_t instanceId, CGroupInstanceRecord& instance) {
    // Set before the lookup, so the marker is already in place if Guarded returns an error.
    instance.m_INSTANCE_ID = -1;
    return Guarded([&]() -> CResult {
        return m_instances.Find({groupId, instanceId}, instance) ? CResult(0) : CResult(DbResult::kDataNotFound);
    });
}

CResult CGroupStore::LinkUnitToVirtualGroup(const std::string& macAddress, int32_t groupId, int32_t instanceId) {
    return Guarded([&]() -> CResult {
        CGroupInfoRecord group;
        if (!m_groups.Find(groupId, group)) return DbResult::kDataNotFound;
        CGroupInstanceRecord instance;
        if (!m_instances.Find({groupId, instanceId}, instance)) return DbResult::kDataNotFound;
        CGroupUnitInstanceRecord link;
        link.m_UNIT_MAC_ADDRESS = macAddress;
        link.m_GROUP_ID = groupId;
        link.m_INSTANCE_ID = instanceId;
        // A link is looked up by group and MAC address, without the instance, so a unit has one
        // place per group. Linking a unit from instance 3 of group 7 to instance 5 changes that
        // one link instead of adding a second.
        return m_links.Set(link);
    });
}

CResult CGroupStore::UnlinkUnitFromVirtualGroup(const std::string& macAddress, int32_t groupId) {
    return Guarded([&]() -> CResult {
        CGroupInfoRecord group;
        if (!m_groups.Find(groupId, group)) return DbResult::kDataNotFound;
        CGroupUnitInstanceRecord link;
        // A unit without a link is already in the wanted state, so this is success; only a missing
        // group is an error.
        if (!m_links.Find({groupId, macAddress}, link)) return 0;
        return m_links.Delete(link);
    });
}

CResult CGroupStore::GetUnitGroupInstance(const std::string& macAddress, int32_t groupId, int32_t& instanceId) {
    return Guarded([&]() -> CResult {
        CGroupInfoRecord group;
        if (!m_groups.Find(groupId, group)) return DbResult::kDataNotFound;
        CGroupUnitInstanceRecord link;
        // No link is a success with -1, while a missing group returns kDataNotFound and leaves
        // instanceId untouched.
        instanceId = m_links.Find({groupId, macAddress}, link) ? link.m_INSTANCE_ID : -1;
        return 0;
    });
}

CResult CGroupStore::RemoveAllLink(const std::string& macAddress) {
    // Covers the unit's links in all groups and does not report whether there were any.
    return Guarded([&]() -> CResult {
        m_links.DeleteByMac(macAddress);
        return 0;
    });
}
