// What the tree keeps of itself across a rebuild: the items open and the one
// selected, by their keys, shown again once the fill (or a late record) has
// placed them.
#include "client/shell/fleetview/LeftView.h"

#include "client/shell/fleetview/TreeItemTemplate.h"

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
        if (selected == nullptr && path == state.selected) {
            selected = item;
        }
        if (state.expanded.count(path) == 0) {
            continue;
        }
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
