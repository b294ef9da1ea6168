#include "client/session/GroupCollection.h"
#include "client/session/IdlText.h"

#include "client/session/CorbaException.h"
#include "client/session/FleetwardenClientDoc.h"
#include "client/session/GroupInfoCollection.h"

namespace {

using Guard = std::lock_guard<std::recursive_mutex>;

}  // namespace

long CGroupCollection::IndexOf(const CUnitId& unit) const
{
    const long index = unit.m_unitNumber - m_firstUnitNumber;
    return index >= 0 && index < static_cast<long>(m_slots.size()) ? index : -1;
}

bool CGroupCollection::Reset(long firstUnitNumber, long unitCount)
{
    Guard guard(m_lock);
    m_slots.clear();
    m_firstUnitNumber = firstUnitNumber;
    m_slots.resize(static_cast<size_t>(unitCount < 0 ? 0 : unitCount));
    m_loaded = true;
    return true;
}

long CGroupCollection::GetUnitGroupInstance(const CUnitId& unit, long groupId)
{
    Guard guard(m_lock);
    const long index = IndexOf(unit);
    if (index < 0) {
        return -1;
    }
    std::map<long, long>& links = m_slots[static_cast<size_t>(index)];
    auto it = links.find(groupId);
    if (it != links.end()) {
        return it->second;
    }
    VxCore::UnitCollectionEx_var module = GetDocument()->GetUnitCollectionModule();
    if (CORBA::is_nil(module)) {
        return -1;
    }
    try {
        VxCore::GroupInstanceInfo_var instance;
        CallRemote([&] { module->GetUnitGroupInstance(unit.GetMacAddress().c_str(), groupId, instance.out()); });
        links[groupId] = instance->lInstanceId;
        return instance->lInstanceId;
    } catch (const VxCore::WardenException&) {
        return -1;
    }
}

std::string CGroupCollection::GetBuiltInGroupValue(const CUnitId& unit, long groupId)
{
    CUnitInfo record = GetDocument()->GetUnitCollection().GetUnitInfo(unit.m_unitNumber, false, false);
    switch (groupId) {
    case CGroupInfoCollection::kUnitType: {
        VxCore::ProductInfo product;
        if (GetDocument()->GetUnitCollection().GetProductInfo(record.GetRecord().lProductId, product)) {
            return IdlText(product.strProductName);
        }
        return "????";
    }
    case CGroupInfoCollection::kSoftwareVersion:
        return record.GetSoftwareVersion();
    case CGroupInfoCollection::kOnlineStatus:
        return record.GetStatusText();
    case CGroupInfoCollection::kSubnet:
        return record.GetSubnetText();
    default:
        return "????";
    }
}

bool CGroupCollection::LinkUnitToVirtualGroup(const CUnitId& unit, long groupId, long instanceId,
                                              std::string& error)
{
    Guard guard(m_lock);
    const long index = IndexOf(unit);
    const std::string mac = unit.GetMacAddress();
    if (index < 0 || instanceId < 0 ||
        !GetDocument()->CallUnitCollection(
            [&](VxCore::UnitCollectionEx_ptr m) { m->LinkUnitToVirtualGroup(mac.c_str(), groupId, instanceId); },
            error)) {
        return false;
    }
    m_slots[static_cast<size_t>(index)][groupId] = instanceId;
    return true;
}

bool CGroupCollection::UnlinkUnitFromVirtualGroup(const CUnitId& unit, long groupId, std::string& error)
{
    Guard guard(m_lock);
    const long index = IndexOf(unit);
    const std::string mac = unit.GetMacAddress();
    if (index < 0 ||
        !GetDocument()->CallUnitCollection(
            [&](VxCore::UnitCollectionEx_ptr m) { m->UnlinkUnitFromVirtualGroup(mac.c_str(), groupId); }, error)) {
        return false;
    }
    m_slots[static_cast<size_t>(index)][groupId] = -1;
    return true;
}

bool CGroupCollection::AddUnit(const CUnitId& unit)
{
    Guard guard(m_lock);
    const long index = unit.m_unitNumber - m_firstUnitNumber;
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
    m_slots[static_cast<size_t>(index)].clear();
    return true;
}
