/*
 * Caches the abstraction descriptions of each unit type and answers look-ups by name, enumerated
 * value or label. A look-up searches the cache under the lock and, for a type with nothing stored,
 * goes through LoadUnitType and searches again. The first thread to ask for a type becomes its
 * loader and calls the server unlocked; others asking meanwhile wait on its shared future. Results
 * are read back from the cache, not from the load, so a failed load simply looks like a name not
 * found.
 */
#include "client/session/AbstractionInfoCollection.h"

#include <algorithm>
#include <cstring>

#include "client/model/IdlText.h"
#include "client/session/CollectionDocument.h"
#include "client/session/Fleetwarden.h"

namespace {

using Guard = std::lock_guard<std::recursive_mutex>;


}  // namespace

CUnitAbstractionInfo::CUnitAbstractionInfo()
{
    // GetName and GetDisplayName build a std::string straight from these members, which needs a
    // non-null pointer. Each member takes ownership of the copy string_dup makes.
    m_description.strName = CORBA::string_dup("");
    m_description.strDisplayName = CORBA::string_dup("");
    m_description.lType = 0;
}

void CUnitAbstractionInfo::CopyFrom(const VxCore::SnmpAbstractionDescription& source)
{
    m_description = source;
}

// The pointer goes into m_description, so it is valid only until CopyFrom or an assignment
// replaces the description.
const VxCore::SnmpAbstractionDescriptionItem* CUnitAbstractionInfo::FindItem(const std::string& member) const
{
    for (CORBA::ULong i = 0; i < m_description.items.length(); ++i) {
        if (member == IdlText(m_description.items[i].strName)) {
            return &m_description.items[i];
        }
    }
    return nullptr;
}

bool CUnitAbstractionInfo::GetEnumEntries(const std::string& member, EnumEntries& entries) const
{
    entries.clear();
    const VxCore::SnmpAbstractionDescriptionItem* item = FindItem(member);
    // An unknown member and a member without an enumeration both give false, with entries left
    // empty; GetEnumLabel tells the two apart.
    if (item == nullptr || item->enumeration.length() == 0) {
        return false;
    }
    for (CORBA::ULong i = 0; i < item->enumeration.length(); ++i) {
        entries.emplace_back(item->enumeration[i].lId, IdlText(item->enumeration[i].strDisplayValue));
    }
    return true;
}

std::string CUnitAbstractionInfo::GetEnumLabel(const std::string& member, long value) const
{
    const VxCore::SnmpAbstractionDescriptionItem* item = FindItem(member);
    if (item == nullptr) {
        return "ERROR: Not an item";
    }
    if (item->enumeration.length() == 0) {
        return "Not an enumeration";
    }
    std::string label;
    for (CORBA::ULong i = 0; i < item->enumeration.length(); ++i) {
        // No break here, so the last match wins, whereas FindEnumLabel stops at the first. With
        // entries (1, "On") and (1, "Enabled"), value 1 gives "Enabled" here and "On" there.
        if (item->enumeration[i].lId == value) {
            label = IdlText(item->enumeration[i].strDisplayValue);
        }
    }
    return label.empty() ? "Unknown enumeration value" : label;
}

// An entry whose own value is -1 cannot be told from a failed look-up.
long CUnitAbstractionInfo::GetEnumValue(const std::string& member, const std::string& label) const
{
    EnumEntries entries;
    if (!GetEnumEntries(member, entries)) {
        return -1;
    }
    return FindEnumValue(entries, label);
}

std::string FindEnumLabel(const CUnitAbstractionInfo::EnumEntries& entries, long value)
{
    for (const auto& e : entries) {
        if (e.first == value) {
            return e.second;
        }
    }
    return "";
}

long FindEnumValue(const CUnitAbstractionInfo::EnumEntries& entries, const std::string& label)
{
    for (const auto& e : entries) {
        if (e.second == label) {
            return e.first;
        }
    }
    return -1;
}

void CAbstractionInfoCollection::LoadUnitType(long unitType)
{
    std::promise<void> done;
    std::shared_future<void> inFlight;
    uint64_t ticket = 0;
    {
        Guard guard(m_lock);
        // Known means at least one description is stored. A type for which the server returned an
        // empty list is therefore asked for again on the next look-up.
        if (GetDocument() == nullptr || m_descriptions.count(unitType) != 0) {
            return;
        }
        if (auto* load = m_loads.Find(unitType)) {
            // The future is copied under the lock because the load's entry may be gone by the time
            // this thread waits on it.
            inFlight = load->shared.done;
            ++load->shared.waiting;
        } else {
            ticket = m_loads.Begin(unitType, SLoad{done.get_future().share()});
        }
    }
    if (inFlight.valid()) {
        // Waiting says nothing about success; the caller has to search the cache again to learn
        // that.
        inFlight.wait();
        return;
    }
    // Asked without the lock, so that readers of the types already known
    // (the pages among them) never wait on this answer. Built aside and
    // stored whole: a failure part way stores nothing.
    std::vector<CUnitAbstractionInfo> loaded;
    try {
        VxCore::SnmpAbstraction_var module = GetDocument()->GetSession().GetSnmpAbstraction();
        if (!CORBA::is_nil(module)) {
            VxCore::SeqSnmpAbstractionDescription_var descriptions;
            module->GetSnmpAbstractionInfoItems(unitType, descriptions.out());
            for (CORBA::ULong i = 0; i < descriptions->length(); ++i) {
                loaded.emplace_back();
                loaded.back().CopyFrom(descriptions[i]);
            }
        }
    } catch (CCorbaException* e) {
        e->Delete();
        // Descriptions copied before the failure are dropped, since storing even one would make
        // the type count as known and stop later loads.
        loaded.clear();
    } catch (...) {
        loaded.clear();
    }
    {
        Guard guard(m_lock);
        if (m_loads.End(unitType, ticket)) {
            for (CUnitAbstractionInfo& info : loaded) {
                m_descriptions.emplace(unitType, std::move(info));
            }
        }
    }
    // Signalled only after the descriptions are stored and the lock is released, so a woken reader
    // finds them at once. It is also reached after a failure, or the waiters would hang.
    done.set_value();
}

bool CAbstractionInfoCollection::IsTypeKnown(long unitType)
{
    Guard guard(m_lock);
    return m_descriptions.count(unitType) != 0;
}

bool CAbstractionInfoCollection::FindAbstractionInfo(long unitType, const std::string& name,
                                                     CUnitAbstractionInfo* info, bool& typeKnown)
{
    Guard guard(m_lock);
    auto range = m_descriptions.equal_range(unitType);
    // Set before the names are compared, so a false result with typeKnown true means the type is
    // loaded but has no such name.
    typeKnown = range.first != range.second;
    for (auto it = range.first; it != range.second; ++it) {
        if (name == IdlText(it->second.GetDescription().strName)) {
            if (info != nullptr) {
                *info = it->second;
            }
            return true;
        }
    }
    return false;
}

bool CAbstractionInfoCollection::FindOrLoad(long unitType, const std::string& name, CUnitAbstractionInfo* info)
{
    bool known = false;
    const bool found = FindAbstractionInfo(unitType, name, info, known);
    // A known type's answer is final, even when the name is missing, which keeps repeated misses
    // from reaching the server.
    if (known) {
        return found;
    }
    LoadUnitType(unitType);
    return FindAbstractionInfo(unitType, name, info, known);
}

bool CAbstractionInfoCollection::GetAbstractionInfo(long unitType, const std::string& name, CUnitAbstractionInfo& info)
{
    return FindOrLoad(unitType, name, &info);
}

bool CAbstractionInfoCollection::IsAbstractionSupported(long unitType, const std::string& name)
{
    return FindOrLoad(unitType, name, nullptr);
}

std::vector<std::string> CAbstractionInfoCollection::GetAbstractionNames(long unitType, long typeFilter,
                                                                         bool displayNames, bool sorted)
{
    // Called before the lock is taken, because holding it through the load would block every other
    // reader during the server call.
    LoadUnitType(unitType);
    Guard guard(m_lock);
    std::vector<std::string> names;
    auto range = m_descriptions.equal_range(unitType);
    for (auto it = range.first; it != range.second; ++it) {
        const VxCore::SnmpAbstractionDescription& d = it->second.GetDescription();
        // A typeFilter of -1 lets every description through.
        if (typeFilter == -1 || d.lType == typeFilter) {
            names.emplace_back(IdlText(displayNames ? d.strDisplayName : d.strName));
        }
    }
    if (sorted) {
        std::sort(names.begin(), names.end());
    }
    return names;
}

std::vector<std::string> CAbstractionInfoCollection::GetUnitActionNames(long unitType, bool displayNames)
{
    // Keeps only descriptions whose lType is 2, in the order the server listed them, as a multimap
    // preserves insertion order among equal keys.
    return GetAbstractionNames(unitType, 2, displayNames, false);
}

int CAbstractionInfoCollection::CountWaitingFor(long unitType)
{
    Guard guard(m_lock);
    const auto* load = m_loads.Find(unitType);
    return load != nullptr ? load->shared.waiting : 0;
}
