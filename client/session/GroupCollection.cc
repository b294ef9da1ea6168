/*
 * Caches which instance of each virtual group a unit is linked to, one map per unit, in slots
 * ordered by unit number. In a map, a missing group means not asked yet, while -1 means known to
 * be not linked. Reads look in the slots first and go to the server without the lock; a generation
 * counter, raised when held links change, keeps a late answer from overwriting newer state.
 * Built-in group values are not stored here but taken from the unit collection.
 */
#include "client/session/GroupCollection.h"

#include "client/model/IdlText.h"
#include "client/session/CollectionDocument.h"
#include "client/session/CorbaException.h"
#include "client/session/GroupInfoCollection.h"
#include "client/session/UnitCollection.h"

namespace {

using Guard = std::lock_guard<std::recursive_mutex>;

}  // namespace

// With first number 100 and 5 slots, unit 102 gives index 2, while 99 and 105 give -1. The caller
// holds m_lock.
long CGroupCollection::IndexOf(const CUnitId& unit) const
{
    const long index = unit.m_unitNumber - m_firstUnitNumber;
    return index >= 0 && index < static_cast<long>(m_slots.size()) ? index : -1;
}

bool CGroupCollection::Reset(long firstUnitNumber, long unitCount)
{
    Guard guard(m_lock);
    // Clearing first matters: resize alone would keep the old links in the slots that remain. A
    // negative count gives no slots.
    m_slots.clear();
    m_firstUnitNumber = firstUnitNumber;
    m_slots.resize(static_cast<size_t>(unitCount < 0 ? 0 : unitCount));
    m_loaded = true;
    ++m_generation;
    return true;
}

bool CGroupCollection::GetHeldUnitGroupInstance(const CUnitId& unit, long groupId, long& instance)
{
    Guard guard(m_lock);
    const long index = IndexOf(unit);
    // A unit without a slot counts as answered with -1, so that the caller does not ask the server
    // about it.
    if (index < 0) {
        instance = -1;
        return true;
    }
    const std::map<long, long>& links = m_slots[static_cast<size_t>(index)];
    const auto it = links.find(groupId);
    if (it == links.end()) {
        return false;
    }
    instance = it->second;
    return true;
}

// The lock guards the slots, never the call: a reader of a link already
// held (the window's thread) never waits behind another's read. What was
// read is kept only while no change to the slots came meanwhile.
long CGroupCollection::GetUnitGroupInstance(const CUnitId& unit, long groupId)
{
    uint64_t generation = 0;
    {
        Guard guard(m_lock);
        long held = -1;
        if (GetHeldUnitGroupInstance(unit, groupId, held)) {
            return held;
        }
        // Taken under the same lock as the miss. If it is 7 here and a link made meanwhile raises
        // it to 8, the answer read is returned but not stored over that link.
        generation = m_generation;
    }
    VxCore::UnitCollectionEx_var module = GetDocument()->GetUnitCollectionModule();
    // Without a module the -1 is not stored, so the next call asks again; a refusal by the server
    // is stored.
    if (CORBA::is_nil(module)) {
        return -1;
    }
    long instance = -1;
    try {
        VxCore::GroupInstanceInfo_var read;
        CallRemote([&] { module->GetUnitGroupInstance(unit.GetMacAddress().c_str(), groupId, read.out()); });
        instance = read->lInstanceId;
    } catch (const VxCore::WardenException&) {
        // Refused: not linked, as far as this client can tell; kept, so that
        // the unit is placed rather than asked about again and again.
    }
    Guard guard(m_lock);
    const long index = IndexOf(unit);
    if (index >= 0 && m_generation == generation) {
        m_slots[static_cast<size_t>(index)][groupId] = instance;
    }
    return instance;
}

void CGroupCollection::ReadUnitGroupInstances(const std::vector<CUnitId>& units, const std::vector<long>& groupIds)
{
    // Run only to fill the slots; the results are dropped. Links already held cost no call, so 3
    // units and 2 groups make at most 6 remote calls.
    for (const CUnitId& unit : units) {
        for (const long groupId : groupIds) {
            GetUnitGroupInstance(unit, groupId);
        }
    }
}

bool CGroupCollection::GetHeldBuiltInGroupValue(const CUnitId& unit, long groupId, std::string& value)
{
    CUnitCollection& units = GetDocument()->GetUnitCollection();
    CUnitInfo record = units.GetHeldUnitInfo(unit.m_unitNumber);
    if (record.GetLoadState() != CUnitData::kLoaded) {
        return false;
    }
    switch (groupId) {
    case CGroupInfoCollection::kUnitType: {
        VxCore::ProductInfo product;
        if (!units.GetHeldProductInfo(unit, product)) {
            return false;
        }
        value = IdlText(product.strProductName);
        return true;
    }
    case CGroupInfoCollection::kSoftwareVersion:
        value = record.GetSoftwareVersion();
        return true;
    case CGroupInfoCollection::kOnlineStatus:
        value = record.GetStatusText();
        return true;
    case CGroupInfoCollection::kSubnet:
        value = record.GetSubnetText();
        return true;
    default:
        value = "????";
        return true;
    }
}

std::string CGroupCollection::GetBuiltInGroupValue(const CUnitId& unit, long groupId)
{
    std::string value;
    return GetHeldBuiltInGroupValue(unit, groupId, value) ? value : "????";
}

long CGroupCollection::CHeldValues::GetUnitGroupInstance(const CUnitId& unit, long groupId)
{
    long instance = -1;
    // A miss is only noted and -1 returned, with no call to the server. The flag is not cleared
    // here, so it covers all lookups made through this object.
    if (!m_groups.GetHeldUnitGroupInstance(unit, groupId, instance)) {
        m_missing = true;
    }
    return instance;
}

std::string CGroupCollection::CHeldValues::GetBuiltInGroupValue(const CUnitId& unit, long groupId)
{
    std::string value;
    if (!m_groups.GetHeldBuiltInGroupValue(unit, groupId, value)) {
        m_missing = true;
    }
    return value;
}

bool CGroupCollection::LinkUnitToVirtualGroup(const CUnitId& unit, long groupId, long instanceId,
                                              std::string& error)
{
    const std::string mac = unit.GetMacAddress();
    {
        Guard guard(m_lock);
        // A negative instance is turned away because -1 in a slot stands for not linked. This
        // return leaves error as it was.
        if (IndexOf(unit) < 0 || instanceId < 0) {
            return false;
        }
    }
    if (!GetDocument()->CallUnitCollection(
            [&](VxCore::UnitCollectionEx_ptr m) { m->LinkUnitToVirtualGroup(mac.c_str(), groupId, instanceId); },
            error)) {
        return false;
    }
    Guard guard(m_lock);
    // Raised after the server has accepted, so a read that began before the change cannot put the
    // old instance back. The index is looked up again because the slots may have been reset during
    // the call.
    ++m_generation;
    if (const long index = IndexOf(unit); index >= 0) {
        m_slots[static_cast<size_t>(index)][groupId] = instanceId;
    }
    return true;
}

bool CGroupCollection::UnlinkUnitFromVirtualGroup(const CUnitId& unit, long groupId, std::string& error)
{
    const std::string mac = unit.GetMacAddress();
    {
        Guard guard(m_lock);
        if (IndexOf(unit) < 0) {
            return false;
        }
    }
    if (!GetDocument()->CallUnitCollection(
            [&](VxCore::UnitCollectionEx_ptr m) { m->UnlinkUnitFromVirtualGroup(mac.c_str(), groupId); }, error)) {
        return false;
    }
    Guard guard(m_lock);
    ++m_generation;
    if (const long index = IndexOf(unit); index >= 0) {
        // Storing -1 rather than erasing the entry lets the next lookup answer without asking the
        // server.
        m_slots[static_cast<size_t>(index)][groupId] = -1;
    }
    return true;
}

bool CGroupCollection::AddUnit(const CUnitId& unit)
{
    Guard guard(m_lock);
    const long index = unit.m_unitNumber - m_firstUnitNumber;
    // Slots grow only by one at the end: with first number 100 and 5 slots, unit 105 is appended
    // and 107 is refused. Held links stay as they are, so the generation does too.
    if (index == static_cast<long>(m_slots.size())) {
        m_slots.emplace_back();
        return true;
    }
    return IndexOf(unit) >= 0;
}

bool CGroupCollection::InvalidateUnit(const CUnitId& unit)
{
    Guard guard(m_lock);
    const long index = IndexOf(unit);
    if (index < 0) {
        return false;
    }
    // An empty map makes the next lookup ask the server again, and the raised generation keeps
    // reads already under way from filling it with older answers.
    m_slots[static_cast<size_t>(index)].clear();
    ++m_generation;
    return true;
}
