#include "client/session/GroupInfoCollection.h"
#include "client/session/IdlText.h"

#include "client/session/CorbaException.h"
#include "client/session/FleetwardenClientDoc.h"

namespace {

using Guard = std::lock_guard<std::recursive_mutex>;


}  // namespace

void CGroupInfoCollection::SetDocument(CFleetwardenClientDoc* document)
{
    Guard guard(m_lock);
    if (m_document == nullptr) {
        m_document = document;
    }
}

void CGroupInfoCollection::Clear()
{
    m_groups.clear();
    m_instances.clear();
    m_groupInstances.clear();
    m_loaded = false;
}

bool CGroupInfoCollection::LoadVirtualGroups()
{
    Guard guard(m_lock);
    // Always from empty: what a failed load read before failing is dropped.
    Clear();
    try {
        VxCore::UnitCollectionEx_var module = m_document->GetUnitCollectionModule();
        if (CORBA::is_nil(module)) {
            return false;
        }
        VxCore::SeqVirtualGroupInfo_var groups;
        module->GetVirtualGroups(groups.out());
        for (CORBA::ULong i = 0; i < groups->length(); ++i) {
            const long id = groups[i].lGroupId;
            m_groups[id] = IdlText(groups[i].strName);
            VxCore::SeqGroupInstanceInfo_var instances;
            module->GetGroupInstances(id, instances.out());
            for (CORBA::ULong j = 0; j < instances->length(); ++j) {
                m_instances[instances[j].lInstanceId] = IdlText(instances[j].strName);
                m_groupInstances.emplace(id, instances[j].lInstanceId);
            }
        }
        m_loaded = true;
    } catch (CCorbaException* e) {
        e->Delete();
        Clear();
    } catch (...) {
        Clear();
    }
    return m_loaded;
}

bool CGroupInfoCollection::IsLoaded()
{
    Guard guard(m_lock);
    return m_loaded;
}

std::vector<long> CGroupInfoCollection::GetVirtualGroupIds()
{
    Guard guard(m_lock);
    std::vector<long> ids;
    for (const auto& g : m_groups) {
        ids.push_back(g.first);
    }
    return ids;
}

std::string CGroupInfoCollection::GetVirtualGroupName(long groupId)
{
    Guard guard(m_lock);
    auto it = m_groups.find(groupId);
    return it == m_groups.end() ? "n/a" : it->second;
}

bool CGroupInfoCollection::IsVirtualGroup(long groupId)
{
    Guard guard(m_lock);
    return m_groups.count(groupId) != 0;
}

std::vector<long> CGroupInfoCollection::GetGroupInstanceIds(long groupId)
{
    Guard guard(m_lock);
    std::vector<long> ids;
    auto range = m_groupInstances.equal_range(groupId);
    for (auto it = range.first; it != range.second; ++it) {
        ids.push_back(it->second);
    }
    return ids;
}

std::string CGroupInfoCollection::GetGroupInstanceName(long instanceId)
{
    Guard guard(m_lock);
    auto it = m_instances.find(instanceId);
    return it == m_instances.end() ? "n/a" : it->second;
}

bool CGroupInfoCollection::IsInstanceOfGroup(long instanceId, long groupId)
{
    if (instanceId < 0) {
        return false;
    }
    Guard guard(m_lock);
    auto range = m_groupInstances.equal_range(groupId);
    for (auto it = range.first; it != range.second; ++it) {
        if (it->second == instanceId) {
            return true;
        }
    }
    return false;
}

std::vector<long> CGroupInfoCollection::GetBuiltInGroupIds()
{
    return {kUnitType, kSoftwareVersion, kOnlineStatus, kSubnet};
}

std::string CGroupInfoCollection::GetBuiltInGroupName(long groupId)
{
    switch (groupId) {
    case kUnitType:
        return "Unit type";
    case kSoftwareVersion:
        return "Software version";
    case kOnlineStatus:
        return "Online status";
    case kSubnet:
        return "Subnet";
    default:
        return "n/a";
    }
}

bool CGroupInfoCollection::IsBuiltInGroupId(long groupId)
{
    return groupId >= kSubnet && groupId <= kUnitType;
}

bool CGroupInfoCollection::IsKnownGroupId(long groupId)
{
    return IsBuiltInGroupId(groupId) || IsVirtualGroup(groupId);
}

long CGroupInfoCollection::AddVirtualGroup(const std::string& name, std::string& error)
{
    Guard guard(m_lock);
    VxCore::UnitCollectionEx_var module = m_document->GetUnitCollectionModule();
    if (CORBA::is_nil(module)) {
        return -1;
    }
    try {
        VxCore::VirtualGroupInfo_var group;
        CallRemote([&] { module->AddVirtualGroup(name.c_str(), group.out()); });
        if (group->lGroupId < 0) {
            return -1;
        }
        m_groups[group->lGroupId] = name;
        return group->lGroupId;
    } catch (const VxCore::WardenException& e) {
        error = IdlText(e.strMessage);
        return -1;
    }
}

bool CGroupInfoCollection::SetVirtualGroup(long groupId, const std::string& name, std::string& error)
{
    Guard guard(m_lock);
    VxCore::UnitCollectionEx_var module = m_document->GetUnitCollectionModule();
    if (CORBA::is_nil(module)) {
        return false;
    }
    try {
        CallRemote([&] { module->SetVirtualGroup(groupId, name.c_str()); });
    } catch (const VxCore::WardenException& e) {
        error = IdlText(e.strMessage);
        return false;
    }
    auto it = m_groups.find(groupId);
    if (it == m_groups.end()) {
        return false;
    }
    it->second = name;
    return true;
}

bool CGroupInfoCollection::DeleteVirtualGroup(long groupId, std::string& error)
{
    Guard guard(m_lock);
    VxCore::UnitCollectionEx_var module = m_document->GetUnitCollectionModule();
    if (CORBA::is_nil(module)) {
        return false;
    }
    try {
        CallRemote([&] { module->DeleteVirtualGroup(groupId); });
    } catch (const VxCore::WardenException& e) {
        error = IdlText(e.strMessage);
        return false;
    }
    if (m_groups.erase(groupId) == 0) {
        return false;
    }
    auto range = m_groupInstances.equal_range(groupId);
    for (auto it = range.first; it != range.second; ++it) {
        m_instances.erase(it->second);
    }
    m_groupInstances.erase(groupId);
    return true;
}

long CGroupInfoCollection::AddGroupInstance(long groupId, const std::string& name, std::string& error)
{
    Guard guard(m_lock);
    VxCore::UnitCollectionEx_var module = m_document->GetUnitCollectionModule();
    if (CORBA::is_nil(module)) {
        return -1;
    }
    try {
        VxCore::GroupInstanceInfo_var instance;
        CallRemote([&] { module->AddGroupInstance(groupId, name.c_str(), instance.out()); });
        if (instance->lInstanceId < 0) {
            return -1;
        }
        m_instances[instance->lInstanceId] = name;
        m_groupInstances.emplace(groupId, instance->lInstanceId);
        return instance->lInstanceId;
    } catch (const VxCore::WardenException& e) {
        error = IdlText(e.strMessage);
        return -1;
    }
}

bool CGroupInfoCollection::SetGroupInstance(long instanceId, long groupId, const std::string& name,
                                            std::string& error)
{
    Guard guard(m_lock);
    VxCore::UnitCollectionEx_var module = m_document->GetUnitCollectionModule();
    if (CORBA::is_nil(module)) {
        return false;
    }
    try {
        CallRemote([&] { module->SetGroupInstance(groupId, instanceId, name.c_str()); });
    } catch (const VxCore::WardenException& e) {
        error = IdlText(e.strMessage);
        return false;
    }
    auto it = m_instances.find(instanceId);
    if (it == m_instances.end()) {
        return false;
    }
    it->second = name;
    return true;
}

bool CGroupInfoCollection::DeleteGroupInstance(long instanceId, long groupId, std::string& error)
{
    Guard guard(m_lock);
    VxCore::UnitCollectionEx_var module = m_document->GetUnitCollectionModule();
    if (CORBA::is_nil(module)) {
        return false;
    }
    try {
        CallRemote([&] { module->DeleteGroupInstance(groupId, instanceId); });
    } catch (const VxCore::WardenException& e) {
        error = IdlText(e.strMessage);
        return false;
    }
    if (m_instances.erase(instanceId) == 0) {
        return false;
    }
    auto range = m_groupInstances.equal_range(groupId);
    for (auto it = range.first; it != range.second; ++it) {
        if (it->second == instanceId) {
            m_groupInstances.erase(it);
            break;
        }
    }
    return true;
}
