#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "client/session/DocumentPart.h"
#include "client/session/UnitInfo.h"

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
// and the unit's value in a built-in group (from its held record only).
//
// Lock: one recursive mutex for the slots, never held across a server call:
// a link read is stored only while no change to the slots (a reset, a unit
// invalidated, a link written) came since it began.
class CGroupCollection : public IUnitGroupValues, public CDocumentPart {
public:
    // What a filter or a folder asks, answered from what is held only (the
    // window's thread): a value not held yet answers -1 or "" and is noted
    // as missing, so that the unit is decided once it is read.
    class CHeldValues : public IUnitGroupValues {
    public:
        explicit CHeldValues(CGroupCollection& groups) : m_groups(groups) {}
        long GetUnitGroupInstance(const CUnitId& unit, long groupId) override;
        std::string GetBuiltInGroupValue(const CUnitId& unit, long groupId) override;
        bool Missing() const { return m_missing; }

    private:
        CGroupCollection& m_groups;
        bool m_missing = false;
    };

    CGroupCollection() = default;
    ~CGroupCollection() override = default;

    bool Reset(long firstUnitNumber, long unitCount);
    // The link, read from the server when not held (off the window's thread).
    long GetUnitGroupInstance(const CUnitId& unit, long groupId) override;
    // The link as held; false when it was never read.
    bool GetHeldUnitGroupInstance(const CUnitId& unit, long groupId, long& instance);
    // Reads the links not held yet of these units in these groups.
    void ReadUnitGroupInstances(const std::vector<CUnitId>& units, const std::vector<long>& groupIds);
    // From the held record (and its product for the unit type): "????"
    // when not held. Never asks the server.
    std::string GetBuiltInGroupValue(const CUnitId& unit, long groupId) override;
    // False when the record (or its product) is not held.
    bool GetHeldBuiltInGroupValue(const CUnitId& unit, long groupId, std::string& value);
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
    // Counts the changes to the slots a read in flight must not undo.
    uint64_t m_generation = 0;
};
