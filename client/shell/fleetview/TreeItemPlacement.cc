// Where a unit's item goes below an item: found, or put in with the folders
// of the hierarchy's levels made on the way; and the unit's item found again.
#include "client/shell/fleetview/TreeItemTemplate.h"

#include <cstdio>

#include "client/session/FleetwardenClientDoc.h"
#include "client/shell/fleetview/FleetViewHost.h"
#include "client/shell/fleetview/LeftView.h"
#include "client/shell/fleetview/UnitTemplate.h"
#include "common/qt/Prompter.h"

// Works one hierarchy level per call, depth first. With two groups in the hierarchy, the root at
// level 0 finds or makes the first group's folder, that folder at level 1 the second's, and at
// level 2 the unit item itself is made. That last step does not look for an item the unit already
// has. Null means the unit was not accepted, is not in the collection, or waits for its record.
CUnitTemplate* CTreeItemTemplate::FindOrInsertUnit(int unitNumber, bool sort, int level, QTreeWidget* tree)
{
    if (!AcceptsUnit(unitNumber)) {
        return nullptr;
    }
    if (IsUnitLevel(level)) {
        CUnitId unit;
        if (m_doc == nullptr || !m_doc->GetUnitCollection().GetUnitIdByNumber(unitNumber, unit)) {
            return nullptr;
        }
        auto* item = new CUnitTemplate(unit, false);
        m_view->InsertTemplateItem(item, m_item, sort, tree);
        // A bulk fill passes false here and sorts once at its end, so the siblings are not checked
        // again for each unit.
        if (sort) {
            SortChildren(false, tree);
        }
        if (tree == nullptr) {
            m_view->FollowPlacedUnit(item->GetTreeItem());
        }
        return item;
    }
    // Existing folders are asked first; a new one is made only when none of them took the unit.
    for (int i = 0; i < ChildCount(); ++i) {
        CTreeItemTemplate* child = ChildAt(i);
        if (CUnitTemplate* placed = child->FindOrInsertUnit(unitNumber, sort, level + 1, tree)) {
            return placed;
        }
    }
    bool later = false;
    if (CTreeItemTemplate* folder = CreateGroupFolder(unitNumber, level + 1, &later)) {
        // The folder is inserted before the unit goes into it: while it has no view, IsUnitLevel
        // sees no hierarchy and takes any level for the units' own.
        m_view->InsertTemplateItem(folder, m_item, sort, tree);
        if (sort) {
            SortChildren(false, tree);
        }
        return folder->FindOrInsertUnit(unitNumber, sort, level + 1, tree);
    }
    // Going on to the next level here would place the unit without the folder it is still waiting
    // for.
    if (later) {
        return nullptr;
    }
    // The level is skipped here; past the last level the unit lands below.
    return FindOrInsertUnit(unitNumber, sort, level + 1, tree);
}

// This version never matches itself: a hit comes from an override further down, and an item
// without children gives null.
CUnitTemplate* CTreeItemTemplate::FindUnitItem(int unitNumber)
{
    for (int i = 0; i < ChildCount(); ++i) {
        CTreeItemTemplate* child = ChildAt(i);
        if (CUnitTemplate* found = child->FindUnitItem(unitNumber)) {
            return found;
        }
    }
    return nullptr;
}

bool CTreeItemTemplate::RemoveUnit(int unitNumber)
{
    CUnitTemplate* unit = FindUnitItem(unitNumber);
    return unit != nullptr && unit->RemoveUnit(unitNumber);
}

bool CTreeItemTemplate::NotifyUnit(int unitNumber, int code)
{
    CUnitTemplate* unit = FindUnitItem(unitNumber);
    return unit != nullptr && unit->NotifyUnit(unitNumber, code);
}

// Levels count from 1, so level 1 reads the group at index 0. The folder comes back not yet
// inserted. `later` is only ever set to true, so the caller clears it first.
CTreeItemTemplate* CTreeItemTemplate::CreateGroupFolder(int unitNumber, int level, bool* later)
{
    IFleetViewHost* host = Host();
    CHierarchy* hierarchy = host != nullptr ? host->GetCurrentHierarchy() : nullptr;
    if (hierarchy == nullptr || level < 1 || m_doc == nullptr) {
        return nullptr;
    }
    const long group = hierarchy->GetGroupIdAt(static_cast<unsigned>(level - 1));
    if (group == -1) {
        return nullptr;
    }
    CUnitId unit;
    if (!m_doc->GetUnitCollection().GetUnitIdByNumber(unitNumber, unit)) {
        return nullptr;
    }
    CGroupInfoCollection& info = m_doc->GetGroupInfoCollection();
    // Its folder follows from its links or its record: none before they are
    // held (they are read on a worker, and the unit placed then).
    const auto readLater = [&] {
        m_view->WantUnitRecord(unitNumber);
        if (later != nullptr) {
            *later = true;
        }
        return nullptr;
    };
    if (info.IsVirtualGroup(group)) {
        long value = -1;
        if (!m_doc->GetGroupCollection().GetHeldUnitGroupInstance(unit, group, value)) {
            return readLater();
        }
        // A linked value that is no instance of the group becomes -1, the unknown folder.
        return new CVirtualGroupFolderTemplate(group, info.IsInstanceOfGroup(value, group) ? value : -1);
    }
    if (CGroupInfoCollection::IsBuiltInGroupId(group)) {
        std::string value;
        if (!m_doc->GetGroupCollection().GetHeldBuiltInGroupValue(unit, group, value)) {
            return readLater();
        }
        return new CStaticGroupFolderTemplate(value, group);
    }
    char text[512];
    snprintf(text, sizeof text,
             "Hierarchy '%s' contains group ID '%ld', which is not valid on the server.\nThis group ID will be "
             "locally removed from the hierarchy.\n\nYou should edit and save the hierarchy to avoid getting this "
             "warning next time you use it.",
             hierarchy->GetName().c_str(), group);
    m_view->GetPrompter().MessageBox(m_view, QString::fromUtf8(text), QString(), CPrompter::kWarning, CPrompter::kOk);
    // Once the group is gone from the hierarchy, the next unit does not raise the same box.
    hierarchy->RemoveGroup(group);
    return nullptr;
}
