/*
 * A tree with multiple selection that works on visible items: counting, stepping and range
 * selection all walk from item to item in display order. Collapsing a branch deselects everything
 * under it, so that no selected item drops out of that walk by being folded away. CanSelectItem is
 * asked both by SetSelectState and by selectionCommand, so selection by code through the former
 * and by mouse or keyboard through the latter obey one rule.
 */
#include "client/controls/TreeCtrlEx.h"

#include <functional>

#include <QMouseEvent>

CTreeCtrlEx::CTreeCtrlEx(QWidget* parent) : QTreeWidget(parent)
{
    setHeaderHidden(true);
    setColumnCount(1);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setRootIsDecorated(true);
    setExpandsOnDoubleClick(false);
    connect(this, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* item) { DeselectDescendants(item); });
}

namespace {

// The next item in visible order (below an expanded item: its first child).
QTreeWidgetItem* NextVisible(const QTreeWidget& tree, QTreeWidgetItem* item)
{
    return item == nullptr ? tree.topLevelItem(0) : tree.itemBelow(item);
}

} // namespace

unsigned CTreeCtrlEx::CountSelectedItems() const
{
    unsigned count = 0;
    for (QTreeWidgetItem* item = FirstSelectedItem(); item != nullptr; item = NextSelectedItem(item)) {
        ++count;
    }
    return count;
}

// The first item is tested on its own because NextSelectedItem starts below the item it is given.
QTreeWidgetItem* CTreeCtrlEx::FirstSelectedItem() const
{
    QTreeWidgetItem* first = topLevelItemCount() > 0 ? topLevelItem(0) : nullptr;
    if (first != nullptr && first->isSelected() && !first->isHidden()) {
        return first;
    }
    return first != nullptr ? NextSelectedItem(first) : nullptr;
}

QTreeWidgetItem* CTreeCtrlEx::NextSelectedItem(QTreeWidgetItem* item) const
{
    for (QTreeWidgetItem* next = NextVisible(*this, item); next != nullptr; next = itemBelow(next)) {
        if (next->isSelected()) {
            return next;
        }
    }
    return nullptr;
}

bool CTreeCtrlEx::CanSelectItem(QTreeWidgetItem*)
{
    return true;
}

// Only selecting can be refused; deselecting needs no permission. False means a null or refused
// item, not an unchanged state.
bool CTreeCtrlEx::SetSelectState(QTreeWidgetItem* item, bool selected)
{
    if (item == nullptr || (selected && !CanSelectItem(item))) {
        return false;
    }
    item->setSelected(selected);
    return true;
}

void CTreeCtrlEx::DeselectAll(bool keepCaret)
{
    if (!keepCaret) {
        // NoUpdate moves the caret without touching the selection, which is cleared separately
        // below.
        selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    }
    clearSelection();
}

bool CTreeCtrlEx::SelectRange(QTreeWidgetItem* from, QTreeWidgetItem* to)
{
    QTreeWidgetItem* start = nullptr;
    QTreeWidgetItem* end = nullptr;
    // Whichever end comes first in display order becomes the start, so from may lie below to. If
    // neither is visible, nothing changes and the result is false.
    for (QTreeWidgetItem* item = NextVisible(*this, nullptr); item != nullptr; item = itemBelow(item)) {
        if (item == from || item == to) {
            start = item;
            end = item == from ? to : from;
            break;
        }
    }
    if (start == nullptr) {
        return false;
    }
    {
        // One change notice for the whole range.
        const QSignalBlocker quiet(this);
        // Moves the caret only; the loop below decides what is selected.
        setCurrentItem(to, 0, QItemSelectionModel::NoUpdate);
        bool inside = false;
        bool done = false;
        for (QTreeWidgetItem* item = NextVisible(*this, nullptr); item != nullptr; item = itemBelow(item)) {
            if (item == start) {
                inside = true;
            }
            // Items outside the range are deselected in the same pass. The flag done is set after
            // the end item is handled, so that item is included, and with from equal to to exactly
            // one item is selected.
            const bool selected = inside && !done;
            if (item->isSelected() != selected) {
                SetSelectState(item, selected);
            }
            if (item == end) {
                done = true;
            }
        }
    }
    emit itemSelectionChanged();
    return true;
}

QItemSelectionModel::SelectionFlags CTreeCtrlEx::selectionCommand(const QModelIndex& index,
                                                                  const QEvent* event) const
{
    QItemSelectionModel::SelectionFlags flags = QTreeWidget::selectionCommand(index, event);
    // An item the selection may not take is never added to it.
    if (flags.testFlag(QItemSelectionModel::Select) || flags.testFlag(QItemSelectionModel::Toggle)) {
        QTreeWidgetItem* item = itemFromIndex(index);
        if (item != nullptr && !item->isSelected() &&
            !const_cast<CTreeCtrlEx*>(this)->CanSelectItem(item)) {
            // Other flags stay: a plain click on a refused item can still clear the old selection.
            // An item already selected is not filtered, so it can be toggled off.
            flags &= ~(QItemSelectionModel::Select | QItemSelectionModel::Toggle);
        }
    }
    return flags;
}

void CTreeCtrlEx::mousePressEvent(QMouseEvent* event)
{
    // A context menu acts on a multi-selection: the right button leaves it.
    if (event->button() == Qt::RightButton && CountSelectedItems() >= 2) {
        event->accept();
        return;
    }
    QTreeWidget::mousePressEvent(event);
}

void CTreeCtrlEx::startDrag(Qt::DropActions supportedActions)
{
    // Sent before the base call, which runs the drag and returns only when it is over.
    emit BeginDrag(currentItem());
    QTreeWidget::startDrag(supportedActions);
}

// Recurses through all levels, since a nested branch may hold selected items while its own parent
// is not selected. The collapsed item itself keeps its state.
void CTreeCtrlEx::DeselectDescendants(QTreeWidgetItem* item)
{
    const std::function<void(QTreeWidgetItem*)> walk = [&](QTreeWidgetItem* parent) {
        for (int i = 0; i < parent->childCount(); ++i) {
            QTreeWidgetItem* child = parent->child(i);
            if (child->isSelected()) {
                child->setSelected(false);
            }
            walk(child);
        }
    };
    walk(item);
}
