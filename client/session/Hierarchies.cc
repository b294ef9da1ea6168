/*
 * Edits an ordered list of group ids in place and converts it to and from the sequence the server
 * uses. Look-ups go through IndexOf, which stops at the first match, so a repeated id is removed
 * or moved at its topmost level. The remote calls keep no state; the named collection hands them
 * the module and updates its cache around them.
 */
#include "client/session/Hierarchies.h"

#include <utility>


namespace {

VxCore::SeqGroupId ToSeq(const std::vector<long>& levels)
{
    VxCore::SeqGroupId ids;
    // The length must be set first: a sequence element may only be written below the current
    // length.
    ids.length(static_cast<CORBA::ULong>(levels.size()));
    for (CORBA::ULong i = 0; i < ids.length(); ++i) {
        ids[i] = static_cast<CORBA::Long>(levels[i]);
    }
    return ids;
}

}  // namespace

bool CHierarchy::SetName(const std::string& name)
{
    // A refused name leaves the old name and validity as they were.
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
    // Covers both an absent group (-1) and one already at the top (0). In 5, -10, 7, moving 7 up
    // gives 5, 7, -10.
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

void CHierarchiesKind::Read(Module module, std::vector<CHierarchy>& hierarchies, std::string&)
{
    VxCore::SeqName_var names;
    module->GetHierarchies(names.out());
    for (CORBA::ULong i = 0; i < names->length(); ++i) {
        VxCore::SeqGroupId_var ids;
        module->GetHierarchyGroups(names[i], ids.out());
        CHierarchy hierarchy;
        // An empty name leaves the entry invalid, yet it is still added to the list.
        hierarchy.SetName(names[i].in());
        for (CORBA::ULong j = 0; j < ids->length(); ++j) {
            hierarchy.AddGroup(ids[j]);
        }
        hierarchies.push_back(hierarchy);
    }
}

void CHierarchiesKind::Add(Module module, const CHierarchy& hierarchy)
{
    module->AddHierarchy(hierarchy.GetName().c_str(), ToSeq(hierarchy.GetGroupIds()));
}

void CHierarchiesKind::Set(Module module, const CHierarchy& hierarchy)
{
    module->SetHierarchy(hierarchy.GetName().c_str(), ToSeq(hierarchy.GetGroupIds()));
}

void CHierarchiesKind::Delete(Module module, const std::string& name)
{
    module->DeleteHierarchy(name.c_str());
}

void CHierarchiesKind::Rename(Module module, const std::string& name, const std::string& newName)
{
    module->RenameHierarchy(name.c_str(), newName.c_str());
}
