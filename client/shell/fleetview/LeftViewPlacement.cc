// The tree's placement of units for other trees (the target-unit dialog's),
// a unit placed below the folder listed, and the tree's folders.
#include "client/shell/fleetview/LeftView.h"

#include <QTimer>

#include "client/shell/fleetview/UnitTemplate.h"

// Unlike InsertRootItem, this never calls CreateChildren on the new root: the tree holds just the
// units listed and the folders made for them.
void CLeftView::PlaceUnits(QTreeWidget& tree, const std::vector<int>& unitNumbers)
{
    auto* root = new CWardenTemplate;
    InsertTemplateItem(root, nullptr, true, &tree);
    // The root never fills itself with the whole fleet.
    root->SetChildrenPending(false);
    for (int unitNumber : unitNumbers) {
        root->FindOrInsertUnit(unitNumber, false, 0, &tree);
    }
    // One sort after the loop serves however many units went in.
    root->SortChildren(true, &tree);
    root->GetTreeItem()->setExpanded(true);
}

// Needs the root that PlaceUnits puts in first; a tree with no top item gives null.
QTreeWidgetItem* CLeftView::PlaceUnit(QTreeWidget& tree, int unitNumber)
{
    CTreeItemTemplate* root = tree.topLevelItemCount() > 0 ? TemplateOf(tree.topLevelItem(0)) : nullptr;
    CUnitTemplate* unit = root != nullptr ? root->FindOrInsertUnit(unitNumber, true, 0, &tree) : nullptr;
    return unit != nullptr ? unit->GetTreeItem() : nullptr;
}

// The unit is written only when the result is true; a null item, a folder or a group item leaves
// it as it was.
bool CLeftView::PlacedUnit(QTreeWidgetItem* item, CUnitId& unit)
{
    auto* object = dynamic_cast<CUnitTemplate*>(TemplateOf(item));
    if (object == nullptr || object->IsGroupItem()) {
        return false;
    }
    unit = object->GetUnitId();
    return true;
}

std::vector<QTreeWidgetItem*> CLeftView::PlacedUnitsBelow(QTreeWidgetItem* item)
{
    std::vector<QTreeWidgetItem*> items;
    CTreeItemTemplate* object = TemplateOf(item);
    if (object == nullptr) {
        return items;
    }
    std::vector<CTreeItemTemplate*> units;
    object->CollectUnitItems(units);
    for (CTreeItemTemplate* unit : units) {
        if (unit->GetTreeItem() != nullptr) {
            items.push_back(unit->GetTreeItem());
        }
    }
    return items;
}

// The walk starts at the parent, so a unit that is itself the current item asks for no refresh.
// Ten units placed below the current folder in one turn of the event loop refresh the selection
// once: the first sets the flag, the other nine return.
void CLeftView::FollowPlacedUnit(QTreeWidgetItem* unit)
{
    bool below = false;
    for (QTreeWidgetItem* up = unit != nullptr ? unit->parent() : nullptr; up != nullptr && !below;
         up = up->parent()) {
        below = up == currentItem();
    }
    if (!below || m_placedFollowDue) {
        return;
    }
    m_placedFollowDue = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the refresh, so that a unit placed during it can ask for another.
        m_placedFollowDue = false;
        RefreshSelection();
    });
}

void CLeftView::RemovePlacedUnit(QTreeWidgetItem* item)
{
    // Taken first, since the item is gone after DeleteItem; folders left empty are then removed
    // upwards from here.
    CTreeItemTemplate* parent = GetParentTemplate(item);
    DeleteChildItems(item, true);
    DeleteItem(item);
    DeleteItemAndEmptyParents(parent);
}

void CLeftView::CollectFolders(QTreeWidgetItem* item, std::vector<CTreeItemTemplate*>& folders)
{
    CTreeItemTemplate* object = TemplateOf(item);
    if (object == nullptr) {
        return;
    }
    // The walk stops at a folder that holds units, so nothing nested below it is listed.
    if (object->HoldsUnits()) {
        folders.push_back(object);
        return;
    }
    for (int i = 0; i < item->childCount(); ++i) {
        CollectFolders(item->child(i), folders);
    }
}

void CLeftView::CollectUnitFolders(std::vector<CTreeItemTemplate*>& folders)
{
    if (topLevelItemCount() > 0) {
        CollectFolders(topLevelItem(0), folders);
    }
}
