#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "client/session/DocumentPart.h"
#include "client/session/UnitInfo.h"

class CFleetwardenClientDoc;

// What a filter asks about a unit: its instance of a virtual group (-1 when
// not linked) and its value in a built-in group.
class IUnitGroupValues {
public:
    virtual ~IUnitGroupValues() = default;
    virtual long GetUnitGroupInstance(const CUnitId& unit, long groupId) = 0;
    virtual std::string GetBuiltInGroupValue(const CUnitId& unit, long groupId) = 0;
};

// Per unit of a document: which instance of each virtual group the unit is
// linked to (asked once per unit and group, then cached; -1 = not linked),
// and the unit's value in a built-in group (computed from its record).
//
// Lock: one recursive mutex for the slots, held across the server calls;
// only the session's lock is taken inside it. GetBuiltInGroupValue takes no
// lock of its own and reads through the unit collection.
class CGroupCollection : public IUnitGroupValues, public CDocumentPart {
public:
    CGroupCollection() = default;
    ~CGroupCollection() override = default;


    bool Reset(long firstUnitNumber, long unitCount);
    long GetUnitGroupInstance(const CUnitId& unit, long groupId) override;
    std::string GetBuiltInGroupValue(const CUnitId& unit, long groupId) override;
    bool LinkUnitToVirtualGroup(const CUnitId& unit, long groupId, long instanceId, std::string& error);
    bool UnlinkUnitFromVirtualGroup(const CUnitId& unit, long groupId, std::string& error);
    bool AddUnit(const CUnitId& unit);
    bool InvalidateUnit(const CUnitId& unit);

private:
    long IndexOf(const CUnitId& unit) const;

    std::recursive_mutex m_lock;
    bool m_loaded = false;
    long m_firstUnitNumber = 0;
    std::vector<std::map<long, long>> m_slots;
};
