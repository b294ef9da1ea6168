#pragma once

#include <future>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "VxCore.h"

#include "client/session/DocumentPart.h"
#include "client/session/ReadsInFlight.h"

// One abstraction's description for one unit type, with the value/label
// look-ups of its enumerated members. A plain value.
class CUnitAbstractionInfo {
public:
    using EnumEntries = std::vector<std::pair<long, std::string>>;

    CUnitAbstractionInfo();
    virtual ~CUnitAbstractionInfo() = default;

    void CopyFrom(const VxCore::SnmpAbstractionDescription& source);
    std::string GetName() const { return m_description.strName.in(); }
    std::string GetDisplayName() const { return m_description.strDisplayName.in(); }
    long GetType() const { return m_description.lType; }
    const VxCore::SnmpAbstractionDescription& GetDescription() const { return m_description; }

    bool GetEnumEntries(const std::string& member, EnumEntries& entries) const;
    // The label of the last entry with that value; "ERROR: Not an item",
    // "Not an enumeration" or "Unknown enumeration value" otherwise.
    std::string GetEnumLabel(const std::string& member, long value) const;
    // The value of the first entry with exactly that label, -1 when none.
    long GetEnumValue(const std::string& member, const std::string& label) const;

private:
    const VxCore::SnmpAbstractionDescriptionItem* FindItem(const std::string& member) const;

    VxCore::SnmpAbstractionDescription m_description;
};

std::string FindEnumLabel(const CUnitAbstractionInfo::EnumEntries& entries, long value);
long FindEnumValue(const CUnitAbstractionInfo::EnumEntries& entries, const std::string& label);

// The document's cache of abstraction descriptions per unit type, filled on
// demand from the server and never emptied.
//
// Lock: one recursive mutex guarding the descriptions and the loads in
// flight, never held across the server call: a unit type being loaded is
// marked under the lock, asked without it, and stored under it only while
// the mark is that load's (CReadsInFlight). A second reader of a type in
// flight waits for that load alone; readers of other types never wait. Order:
// the abstraction collection's and the unit collection's locks may be held
// when this one is taken. It never calls back.
class CAbstractionInfoCollection : public CDocumentPart {
public:
    CAbstractionInfoCollection() = default;
    virtual ~CAbstractionInfoCollection() = default;

    // Asks the server once for the unit type's descriptions, or waits for
    // the load of them in flight; a failure (even part way) leaves the unit
    // type unknown, so the next look-up asks again. Either may take as long
    // as the server does: never on the windows' thread, which asks
    // IsTypeKnown and loads a type it lacks on a worker.
    void LoadUnitType(long unitType);
    // Whether the unit type's descriptions are held; then the look-ups below
    // answer without asking the server. Never asks the server.
    bool IsTypeKnown(long unitType);
    // Never asks the server.
    bool FindAbstractionInfo(long unitType, const std::string& name, CUnitAbstractionInfo* info, bool& typeKnown);
    // These load the unit type first when it is not known.
    bool GetAbstractionInfo(long unitType, const std::string& name, CUnitAbstractionInfo& info);
    bool IsAbstractionSupported(long unitType, const std::string& name);
    std::vector<std::string> GetAbstractionNames(long unitType, long typeFilter, bool displayNames, bool sorted);
    std::vector<std::string> GetUnitActionNames(long unitType, bool displayNames);
    // The readers waiting for the unit type's load in flight, its loader
    // aside; 0 when none is in flight.
    int CountWaitingFor(long unitType);

private:
    bool FindOrLoad(long unitType, const std::string& name, CUnitAbstractionInfo* info);

    std::recursive_mutex m_lock;
    std::multimap<long, CUnitAbstractionInfo> m_descriptions;
    // A load in flight: what its readers wait on, and how many do.
    struct SLoad {
        std::shared_future<void> done;
        int waiting = 0;
    };
    CReadsInFlight<long, SLoad> m_loads;
};
