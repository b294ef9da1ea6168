#include "client/session/Hierarchies.h"

#include <utility>

#include "client/session/FleetwardenClientDoc.h"
#include "client/session/IdlText.h"

namespace {

using Guard = std::lock_guard<std::recursive_mutex>;
using Module = VxCore::UnitCollectionEx_ptr;

VxCore::SeqGroupId ToSeq(const std::vector<long>& levels)
{
    VxCore::SeqGroupId ids;
    ids.length(static_cast<CORBA::ULong>(levels.size()));
    for (CORBA::ULong i = 0; i < ids.length(); ++i) {
        ids[i] = static_cast<CORBA::Long>(levels[i]);
    }
    return ids;
}

}  // namespace

bool CHierarchy::SetName(const std::string& name)
{
    if (name.empty()) {
        return false;
    }
    m_name = name;
    m_valid = true;
    return true;
}

long CHierarchy::GetGroupIdAt(unsigned level) const
{
    return level < m_levels.size() ? m_levels[level] : -1;
}

long CHierarchy::IndexOf(long groupId) const
{
    for (size_t i = 0; i < m_levels.size(); ++i) {
        if (m_levels[i] == groupId) {
            return static_cast<long>(i);
        }
    }
    return -1;
}

bool CHierarchy::ContainsGroup(long groupId) const
{
    return IndexOf(groupId) >= 0;
}

bool CHierarchy::RemoveGroup(long groupId)
{
    const long i = IndexOf(groupId);
    if (i < 0) {
        return false;
    }
    m_levels.erase(m_levels.begin() + i);
    return true;
}

bool CHierarchy::MoveGroupUp(long groupId)
{
    const long i = IndexOf(groupId);
    if (i <= 0) {
        return false;
    }
    std::swap(m_levels[static_cast<size_t>(i)], m_levels[static_cast<size_t>(i - 1)]);
    return true;
}

bool CHierarchy::MoveGroupDown(long groupId)
{
    const long i = IndexOf(groupId);
    if (i < 0 || i + 1 >= static_cast<long>(m_levels.size())) {
        return false;
    }
    std::swap(m_levels[static_cast<size_t>(i)], m_levels[static_cast<size_t>(i + 1)]);
    return true;
}

void CHierarchiesManager::Clear()
{
    m_hierarchies.clear();
    m_loaded = false;
}

// Read and written without the lock, stored under it: a reader of the
// hierarchies (the window's thread) never waits behind the server. A load
// that an edit overtook stores nothing; an edit finds its entry by name.
bool CHierarchiesManager::LoadHierarchies()
{
    uint64_t generation = 0;
    {
        Guard guard(m_lock);
        generation = ++m_generation;
    }
    std::vector<CHierarchy> hierarchies;
    const bool loaded = GetDocument()->LoadThroughUnitCollection([&hierarchies](Module module) {
        VxCore::SeqName_var names;
        module->GetHierarchies(names.out());
        for (CORBA::ULong i = 0; i < names->length(); ++i) {
            VxCore::SeqGroupId_var ids;
            module->GetHierarchyGroups(names[i], ids.out());
            CHierarchy hierarchy;
            hierarchy.SetName(names[i].in());
            for (CORBA::ULong j = 0; j < ids->length(); ++j) {
                hierarchy.AddGroup(ids[j]);
            }
            hierarchies.push_back(hierarchy);
        }
    });
    Guard guard(m_lock);
    if (generation != m_generation) {
        return false;
    }
    if (!loaded) {
        Clear();
        return false;
    }
    m_hierarchies = std::move(hierarchies);
    m_loaded = true;
    return true;
}

bool CHierarchiesManager::IsLoaded()
{
    Guard guard(m_lock);
    return m_loaded;
}

int CHierarchiesManager::IndexOfName(const std::string& name) const
{
    for (size_t i = 0; i < m_hierarchies.size(); ++i) {
        if (m_hierarchies[i].GetName() == name) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

bool CHierarchiesManager::NameAt(unsigned index, std::string& name)
{
    Guard guard(m_lock);
    if (index >= m_hierarchies.size()) {
        return false;
    }
    name = m_hierarchies[index].GetName();
    return true;
}

bool CHierarchiesManager::AddHierarchy(const CHierarchy& hierarchy, std::string& error)
{
    if (!hierarchy.IsValid()) {
        error = "New hierarchy is invalid";
        return false;
    }
    if (!GetDocument()->CallUnitCollection(
            [&](Module m) { m->AddHierarchy(hierarchy.GetName().c_str(), ToSeq(hierarchy.GetGroupIds())); }, error)) {
        return false;
    }
    Guard guard(m_lock);
    ++m_generation;
    m_hierarchies.push_back(hierarchy);
    return true;
}

bool CHierarchiesManager::SetHierarchy(unsigned index, const CHierarchy& hierarchy, std::string& error)
{
    std::string name;
    if (!NameAt(index, name)) {
        return false;
    }
    if (!hierarchy.IsValid()) {
        error = "Hierarchy is invalid";
        return false;
    }
    if (!GetDocument()->CallUnitCollection(
            [&](Module m) { m->SetHierarchy(hierarchy.GetName().c_str(), ToSeq(hierarchy.GetGroupIds())); }, error)) {
        return false;
    }
    Guard guard(m_lock);
    ++m_generation;
    const int at = IndexOfName(name);
    if (at < 0) {
        m_hierarchies.push_back(hierarchy);
        return true;
    }
    const size_t kept = static_cast<size_t>(at);
    m_hierarchies[kept] = hierarchy;
    for (size_t i = m_hierarchies.size(); i-- > 0;) {
        if (i != kept && m_hierarchies[i].GetName() == hierarchy.GetName()) {
            m_hierarchies.erase(m_hierarchies.begin() + static_cast<long>(i));
        }
    }
    return true;
}

bool CHierarchiesManager::DeleteHierarchy(unsigned index, std::string& error)
{
    std::string name;
    if (!NameAt(index, name) ||
        !GetDocument()->CallUnitCollection([&](Module m) { m->DeleteHierarchy(name.c_str()); }, error)) {
        return false;
    }
    Guard guard(m_lock);
    ++m_generation;
    if (const int at = IndexOfName(name); at >= 0) {
        m_hierarchies.erase(m_hierarchies.begin() + at);
    }
    return true;
}

bool CHierarchiesManager::RenameHierarchy(unsigned index, const std::string& newName, std::string& error)
{
    std::string name;
    if (!NameAt(index, name)) {
        return false;
    }
    if (newName.empty()) {
        error = "Hierarchy is invalid";
        return false;
    }
    if (!GetDocument()->CallUnitCollection([&](Module m) { m->RenameHierarchy(name.c_str(), newName.c_str()); },
                                           error)) {
        return false;
    }
    Guard guard(m_lock);
    ++m_generation;
    if (const int at = IndexOfName(name); at >= 0) {
        m_hierarchies[static_cast<size_t>(at)].SetName(newName);
    }
    return true;
}

void CHierarchiesManager::GetHierarchyNames(std::vector<std::string>& names)
{
    Guard guard(m_lock);
    for (const CHierarchy& h : m_hierarchies) {
        names.push_back(h.GetName());
    }
}

size_t CHierarchiesManager::GetHierarchyCount()
{
    Guard guard(m_lock);
    return m_hierarchies.size();
}

bool CHierarchiesManager::GetHierarchyAt(unsigned index, CHierarchy& hierarchy)
{
    Guard guard(m_lock);
    if (index >= m_hierarchies.size()) {
        return false;
    }
    hierarchy = m_hierarchies[index];
    return true;
}

bool CHierarchiesManager::FindHierarchy(const std::string& name, CHierarchy& hierarchy)
{
    Guard guard(m_lock);
    for (const CHierarchy& h : m_hierarchies) {
        if (h.GetName() == name) {
            hierarchy = h;
            return true;
        }
    }
    hierarchy = CHierarchy();
    return false;
}
