// The tree's placement of units for other trees (the target-unit dialog's),
// what it keeps of itself across a rebuild, and its folders.
#include "client/shell/fleetview/LeftView.h"

#include <QTimer>

#include "client/shell/fleetview/UnitTemplate.h"

// The tree should come in empty: PlaceUnit later takes its first top-level item for the root made
// here. The units are sorted once, after the last is in.
void CLeftView::PlaceUnits(QTreeWidget& tree, const std::vector<int>& unitNumbers)
{
    auto* root = new CWardenTemplate;
    InsertTemplateItem(root, nullptr, true, &tree);
    // The root never fills itself with the whole fleet.
    root->SetChildrenPending(false);
    for (int unitNumber : unitNumbers) {
        root->FindOrInsertUnit(unitNumber, false, 0, &tree);
    }
    root->SortChildren(true, &tree);
    root->GetTreeItem()->setExpanded(true);
}

QTreeWidgetItem* CLeftView::PlaceUnit(QTreeWidget& tree, int unitNumber)
{
    CTreeItemTemplate* root = tree.topLevelItemCount() > 0 ? TemplateOf(tree.topLevelItem(0)) : nullptr;
    CUnitTemplate* unit = root != nullptr ? root->FindOrInsertUnit(unitNumber, true, 0, &tree) : nullptr;
    return unit != nullptr ? unit->GetTreeItem() : nullptr;
}

// `unit` is written only when true is returned. A group item can be a CUnitTemplate as well, so
// the cast alone does not rule it out.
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

// Refreshes the selection when a unit is placed somewhere below the current item; the unit being
// the current item itself does not count. Several units placed before the event loop runs again
// share one refresh through m_placedFollowDue.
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
    // Taken first: once the item is deleted its parent can no longer be asked for.
    CTreeItemTemplate* parent = GetParentTemplate(item);
    DeleteChildItems(item, true);
    DeleteItem(item);
    DeleteItemAndEmptyParents(parent);
}

// Stops at a folder that holds units, so folders beneath such a one are not collected. An item
// without a template is skipped with its whole subtree.
void CLeftView::CollectFolders(QTreeWidgetItem* item, std::vector<CTreeItemTemplate*>& folders)
{
    CTreeItemTemplate* object = TemplateOf(item);
    if (object == nullptr) {
        return;
    }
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

// Keys from the root down to the item, not pointers, so a path can still be matched after a
// rebuild. An item without a template adds an empty key, which keeps the depth right.
std::vector<std::string> CLeftView::KeyPath(QTreeWidgetItem* item)
{
    std::vector<std::string> path;
    for (QTreeWidgetItem* up = item; up != nullptr; up = up->parent()) {
        CTreeItemTemplate* object = TemplateOf(up);
        path.insert(path.begin(), object != nullptr ? object->GetStateKey() : std::string());
    }
    return path;
}

CLeftView::CTreeState CLeftView::SaveState()
{
    CTreeState state;
    for (QTreeWidgetItemIterator it(this); *it != nullptr; ++it) {
        if ((*it)->isExpanded()) {
            state.expanded.insert(KeyPath(*it));
        }
    }
    // Without a current item the path stays empty; it then matches no item in RestoreState, as a
    // real path has at least one key.
    if (currentItem() != nullptr) {
        state.selected = KeyPath(currentItem());
    }
    return state;
}

void CLeftView::RestoreState(const CTreeState& state)
{
    if (IsFilling()) {
        AfterFill([this, state] { RestoreState(state); });
        return;
    }
    QTreeWidgetItem* selected = nullptr;
    CLateRestore late{state, {}, true};
    // Top down: expanding an item creates the children looked at next.
    std::vector<QTreeWidgetItem*> pending;
    for (int i = topLevelItemCount() - 1; i >= 0; --i) {
        pending.push_back(topLevelItem(i));
    }
    while (!pending.empty()) {
        QTreeWidgetItem* item = pending.back();
        pending.pop_back();
        const std::vector<std::string> path = KeyPath(item);
        // Tested before the expanded check, so a collapsed item can be selected too.
        if (selected == nullptr && path == state.selected) {
            selected = item;
        }
        if (state.expanded.count(path) == 0) {
            continue;
        }
        // Noted so that RestorePlacedLater leaves it alone: an item collapsed since then is not
        // opened again.
        late.seen.insert(path);
        item->setExpanded(true);
        for (int i = item->childCount() - 1; i >= 0; --i) {
            pending.push_back(item->child(i));
        }
    }
    if (selected != nullptr && selected != currentItem()) {
        setCurrentItem(selected);
    }
    if (currentItem() != nullptr) {
        scrollToItem(currentItem());
    }
    // A unit whose record is still being read is placed when it comes.
    m_lateRestore.reset();
    if (RecordReadsUnderWay()) {
        m_lateRestore = std::move(late);
    }
}

// Finishes RestoreState for a unit placed after it. The chain is walked root first, opening items
// that were expanded and are not in `seen` yet; the unit is selected only if it was the selected
// one and selectionStands still holds.
void CLeftView::RestorePlacedLater(QTreeWidgetItem* unit)
{
    if (!m_lateRestore || unit == nullptr) {
        return;
    }
    CLateRestore& late = *m_lateRestore;
    std::vector<QTreeWidgetItem*> chain;
    for (QTreeWidgetItem* up = unit; up != nullptr; up = up->parent()) {
        chain.insert(chain.begin(), up);
    }
    for (QTreeWidgetItem* item : chain) {
        const std::vector<std::string> path = KeyPath(item);
        if (late.state.expanded.count(path) > 0 && late.seen.insert(path).second) {
            item->setExpanded(true);
        }
    }
    if (late.selectionStands && late.state.selected == KeyPath(unit)) {
        setCurrentItem(unit);
    }
}

void CLeftView::ExpandAll(QTreeWidgetItem* item)
{
    QTreeWidgetItem* first = itemAt(0, 0);
    setUpdatesEnabled(false);
    std::vector<QTreeWidgetItem*> pending{item};
    while (!pending.empty()) {
        QTreeWidgetItem* next = pending.back();
        pending.pop_back();
        // An item may show the indicator with no children made yet; expanding it can create them,
        // so the children are counted only afterwards.
        if (next->childIndicatorPolicy() == QTreeWidgetItem::ShowIndicator || next->childCount() > 0) {
            next->setExpanded(true);
        }
        for (int i = next->childCount() - 1; i >= 0; --i) {
            pending.push_back(next->child(i));
        }
    }
    // Expanding moves the rows, so the item that was at the top is brought back there before
    // painting resumes.
    scrollToItem(first != nullptr ? first : item, QAbstractItemView::PositionAtTop);
    setUpdatesEnabled(true);
}

// Children go first, so that opening the item again later shows them collapsed.
void CLeftView::CollapseAll(QTreeWidgetItem* item)
{
    if (item->childCount() == 0) {
        return;
    }
    for (int i = 0; i < item->childCount(); ++i) {
        CollapseAll(item->child(i));
    }
    item->setExpanded(false);
}
