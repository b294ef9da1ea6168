/*
 * Answers look-ups of groups and instances from maps held in memory, and patches those maps once
 * the server has accepted an edit. A load fills local maps first and moves them into the members
 * in one locked step, so readers see either the old state or the new one. m_generation ties both
 * paths together: a load notes it at the start and stores only if no other load or accepted edit
 * has raised it since. The built-in groups have fixed negative ids and need neither the maps nor
 * the server.
 */
#include "client/session/GroupInfoCollection.h"

#include "client/model/IdlText.h"
#include "client/session/CollectionDocument.h"

namespace {

using Guard = std::lock_guard<std::recursive_mutex>;
using Module = VxCore::UnitCollectionEx_ptr;


}  // namespace

// Takes no lock itself: LoadVirtualGroups calls it with m_lock held. m_generation is kept, since
// setting it back could let a load still in flight match again.
void CGroupInfoCollection::Clear()
{
    m_groups.clear();
    m_instances.clear();
    m_groupInstances.clear();
    m_loaded = false;
}

// Read without the lock, stored under it: a reader of the cache (the
// window's thread) never waits behind a load or an edit on the server. A
// load that an edit overtook stores nothing, and the next reader loads anew.
bool CGroupInfoCollection::LoadVirtualGroups()
{
    uint64_t generation = 0;
    {
        Guard guard(m_lock);
        // A load raises the count too, so of two overlapping loads the one begun last wins: the
        // first takes 5, the second 6, and the first then finds 6 and stores nothing.
        generation = ++m_generation;
    }
    std::map<long, std::string> groups;
    std::map<long, std::string> instances;
    std::multimap<long, long> groupInstances;
    const bool loaded = GetDocument()->LoadThroughUnitCollection([&](Module module) {
        VxCore::SeqVirtualGroupInfo_var read;
        module->GetVirtualGroups(read.out());
        for (CORBA::ULong i = 0; i < read->length(); ++i) {
            const long id = read[i].lGroupId;
            groups[id] = IdlText(read[i].strName);
            VxCore::SeqGroupInstanceInfo_var readInstances;
            // One more remote call for each group, so ten groups cost eleven calls in all.
            module->GetGroupInstances(id, readInstances.out());
            for (CORBA::ULong j = 0; j < readInstances->length(); ++j) {
                // Names are keyed by instance id alone; the link to the group lives only in the
                // pairs of groupInstances.
                instances[readInstances[j].lInstanceId] = IdlText(readInstances[j].strName);
                groupInstances.emplace(id, readInstances[j].lInstanceId);
            }
        }
    });
    Guard guard(m_lock);
    // Tested before `loaded`, so that a load which was overtaken and also failed does not clear
    // what the newer load or edit stored.
    if (generation != m_generation) {
        return false;
    }
    // What a failed load read before failing is dropped, and what was held
    // with it: the server could not say what holds now.
    if (!loaded) {
        Clear();
        return false;
    }
    m_groups = std::move(groups);
    m_instances = std::move(instances);
    m_groupInstances = std::move(groupInstances);
    m_loaded = true;
    return true;
}

bool CGroupInfoCollection::IsLoaded()
{
    Guard guard(m_lock);
    return m_loaded;
}

// Ids come in ascending order, as the map keeps them. The caller gets a copy and can walk it
// without the lock.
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

// Empty for an unknown group as well as for one without instances. Equal keys of a multimap keep
// their insertion order, so ids come as the server listed them, with later additions last.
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
    // A unit that is not linked has instance -1, which belongs to no group; it is turned away
    // before the lock is taken.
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
    // Relies on the four ids being contiguous, -13 to -10: -11 passes, -9 and -14 do not. An id
    // added outside that range needs this test changed along with the list and the names above.
    return groupId >= kSubnet && groupId <= kUnitType;
}

bool CGroupInfoCollection::IsKnownGroupId(long groupId)
{
    // The built-in test comes first, so those ids are answered without taking the lock.
    return IsBuiltInGroupId(groupId) || IsVirtualGroup(groupId);
}

long CGroupInfoCollection::AddVirtualGroup(const std::string& name, std::string& error)
{
    VxCore::VirtualGroupInfo_var group;
    // The id is read only after the call succeeded, because `group` is filled by that call. A
    // negative id counts as a refusal, and no text is added to `error` for it here.
    if (!GetDocument()->CallUnitCollection([&](Module m) { m->AddVirtualGroup(name.c_str(), group.out()); }, error) ||
        group->lGroupId < 0) {
        return -1;
    }
    Guard guard(m_lock);
    // Raised under the same lock as the write to the map. A load that read the server before this
    // edit would otherwise store its older list and drop the new group.
    ++m_generation;
    m_groups[group->lGroupId] = name;
    return group->lGroupId;
}

bool CGroupInfoCollection::SetVirtualGroup(long groupId, const std::string& name, std::string& error)
{
    if (!GetDocument()->CallUnitCollection([&](Module m) { m->SetVirtualGroup(groupId, name.c_str()); }, error)) {
        return false;
    }
    Guard guard(m_lock);
    // Raised before the look-up: the server has changed even if the id is not held here, so a load
    // in flight must not store what it read earlier.
    ++m_generation;
    auto it = m_groups.find(groupId);
    if (it == m_groups.end()) {
        return false;
    }
    it->second = name;
    return true;
}

bool CGroupInfoCollection::DeleteVirtualGroup(long groupId, std::string& error)
{
    if (!GetDocument()->CallUnitCollection([&](Module m) { m->DeleteVirtualGroup(groupId); }, error)) {
        return false;
    }
    Guard guard(m_lock);
    ++m_generation;
    if (m_groups.erase(groupId) == 0) {
        return false;
    }
    // The pairs are the only record of which instances belong to the group, so the names go first
    // and the pairs after. With instances 7 and 8 in group 3, names 7 and 8 are erased, then both
    // pairs of 3.
    auto range = m_groupInstances.equal_range(groupId);
    for (auto it = range.first; it != range.second; ++it) {
        m_instances.erase(it->second);
    }
    m_groupInstances.erase(groupId);
    return true;
}

long CGroupInfoCollection::AddGroupInstance(long groupId, const std::string& name, std::string& error)
{
    VxCore::GroupInstanceInfo_var instance;
    if (!GetDocument()->CallUnitCollection(
            [&](Module m) { m->AddGroupInstance(groupId, name.c_str(), instance.out()); }, error) ||
        instance->lInstanceId < 0) {
        return -1;
    }
    Guard guard(m_lock);
    ++m_generation;
    m_instances[instance->lInstanceId] = name;
    m_groupInstances.emplace(groupId, instance->lInstanceId);
    return instance->lInstanceId;
}

bool CGroupInfoCollection::SetGroupInstance(long instanceId, long groupId, const std::string& name,
                                            std::string& error)
{
    // The remote call takes the group first, this method the instance first. Both are plain
    // integers, so the compiler would not notice a swap.
    if (!GetDocument()->CallUnitCollection(
            [&](Module m) { m->SetGroupInstance(groupId, instanceId, name.c_str()); }, error)) {
        return false;
    }
    Guard guard(m_lock);
    ++m_generation;
    auto it = m_instances.find(instanceId);
    if (it == m_instances.end()) {
        return false;
    }
    it->second = name;
    return true;
}

bool CGroupInfoCollection::DeleteGroupInstance(long instanceId, long groupId, std::string& error)
{
    if (!GetDocument()->CallUnitCollection([&](Module m) { m->DeleteGroupInstance(groupId, instanceId); }, error)) {
        return false;
    }
    Guard guard(m_lock);
    ++m_generation;
    if (m_instances.erase(instanceId) == 0) {
        return false;
    }
    auto range = m_groupInstances.equal_range(groupId);
    for (auto it = range.first; it != range.second; ++it) {
        if (it->second == instanceId) {
            // Erases this one pair; erasing by key would drop every instance of the group. The
            // loop must stop here, because the erased iterator can no longer be advanced.
            m_groupInstances.erase(it);
            break;
        }
    }
    return true;
}
