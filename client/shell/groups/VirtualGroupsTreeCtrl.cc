/*
 * Shows one group's instances as top-level items with the units beneath them, and reports a drag
 * of selected units onto another top-level item. Every item keeps its number in the user role of
 * column 0: an instance id at the top level, a unit number below it, so the depth of an item
 * decides how its number is read. A drop changes no item here: HandleDrop emits UnitsDropped and
 * the receiver moves units and links.
 */
#include "client/shell/groups/VirtualGroupsTreeCtrl.h"

#include <QApplication>
#include <QDrag>
#include <QDragMoveEvent>
#include <QMimeData>
#include <QPainter>
#include <QStyle>

namespace {

const char* const kUnitsFormat = "application/x-fleetwarden-units";

// Reads the number without a null check, so callers test the item first.
long DataOf(const QTreeWidgetItem* item)
{
    return item->data(0, Qt::UserRole).toLongLong();
}

} // namespace

CVirtualGroupsTreeCtrl::CVirtualGroupsTreeCtrl(QWidget* parent) : CTreeCtrlEx(parent)
{
    setHeaderHidden(true);
    setRootIsDecorated(true);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDropIndicatorShown(true);
    // Qt scrolls the view while a drag nears its edges.
    setAutoScroll(true);
}

void CVirtualGroupsTreeCtrl::DeleteAllItems()
{
    clear();
    // Both pointers refer to items that clear() has just deleted; a stale m_unknown would be
    // handed out again by UnknownItem.
    m_unknown = nullptr;
    m_dragged = nullptr;
}

QTreeWidgetItem* CVirtualGroupsTreeCtrl::InsertInstanceItem(const std::string& name, long instanceId)
{
    auto* item = new QTreeWidgetItem(QStringList{QString::fromStdString(name)});
    item->setData(0, Qt::UserRole, static_cast<qlonglong>(instanceId));
    item->setIcon(0, QApplication::style()->standardIcon(QStyle::SP_DirIcon));
    // Instances stay above "<Unknown>".
    const int at = m_unknown ? indexOfTopLevelItem(m_unknown) : topLevelItemCount();
    // With two instances and "<Unknown>" at index 2, the new item is inserted at 2 and "<Unknown>"
    // moves to 3.
    insertTopLevelItem(at, item);
    return item;
}

QTreeWidgetItem* CVirtualGroupsTreeCtrl::UnknownItem()
{
    if (!m_unknown) {
        m_unknown = new QTreeWidgetItem(QStringList{"<Unknown>"});
        m_unknown->setData(0, Qt::UserRole, qlonglong(-1));
        m_unknown->setIcon(0, QApplication::style()->standardIcon(QStyle::SP_DirIcon));
        addTopLevelItem(m_unknown);
    }
    return m_unknown;
}

QTreeWidgetItem* CVirtualGroupsTreeCtrl::InsertUnitItem(const std::string& text, int unitNumber, long instanceId)
{
    if (unitNumber < 0) return nullptr;
    QTreeWidgetItem* parent = instanceId == -1 ? nullptr : FindInstanceItem(instanceId);
    if (!parent) parent = UnknownItem();
    auto* item = new QTreeWidgetItem(parent, QStringList{QString::fromStdString(text)});
    item->setData(0, Qt::UserRole, static_cast<qlonglong>(unitNumber));
    item->setIcon(0, QApplication::style()->standardIcon(QStyle::SP_ComputerIcon));
    // Opened on each insert, so a unit put under a collapsed instance shows at once.
    parent->setExpanded(true);
    return item;
}

QTreeWidgetItem* CVirtualGroupsTreeCtrl::FindInstanceItem(long instanceId) const
{
    for (int i = 0; i < topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = topLevelItem(i);
        // "<Unknown>" is skipped, so looking up -1 does not return it; ids below -1 are found like
        // others.
        if (item != m_unknown && DataOf(item) == instanceId) return item;
    }
    return nullptr;
}

QTreeWidgetItem* CVirtualGroupsTreeCtrl::FindUnitItem(int unitNumber) const
{
    if (unitNumber < 0) return nullptr;
    for (int i = 0; i < topLevelItemCount(); ++i) {
        QTreeWidgetItem* parent = topLevelItem(i);
        for (int j = 0; j < parent->childCount(); ++j) {
            if (DataOf(parent->child(j)) == unitNumber) return parent->child(j);
        }
    }
    return nullptr;
}

bool CVirtualGroupsTreeCtrl::SetInstanceId(long oldId, long newId)
{
    QTreeWidgetItem* item = FindInstanceItem(oldId);
    if (!item) return false;
    // Only the instance's own number changes. Its units stay where they are, because they hold
    // unit numbers and belong to the instance by parentage.
    item->setData(0, Qt::UserRole, static_cast<qlonglong>(newId));
    return true;
}

long CVirtualGroupsTreeCtrl::GetInstanceId(const QTreeWidgetItem* item) const
{
    // The parent test keeps the two kinds of number apart: unit 7 and instance 7 both store 7, and
    // only the top-level one may answer as an instance.
    return item && !item->parent() && item != m_unknown ? DataOf(item) : -1;
}

int CVirtualGroupsTreeCtrl::GetUnitNumber(const QTreeWidgetItem* item) const
{
    return item && item->parent() && DataOf(item) >= 0 ? static_cast<int>(DataOf(item)) : -1;
}

long CVirtualGroupsTreeCtrl::GetSelectedInstance() const
{
    // The first selected item is enough, since an instance is selected alone; a selected unit
    // gives -1.
    return GetInstanceId(FirstSelectedItem());
}

bool CVirtualGroupsTreeCtrl::CanSelectItem(QTreeWidgetItem* item)
{
    return item && item->parent();
}

bool CVirtualGroupsTreeCtrl::AnyTopLevelSelected() const
{
    for (int i = 0; i < topLevelItemCount(); ++i) {
        if (topLevelItem(i)->isSelected()) return true;
    }
    return false;
}

QItemSelectionModel::SelectionFlags CVirtualGroupsTreeCtrl::selectionCommand(const QModelIndex& index,
                                                                              const QEvent* event) const
{
    QTreeWidgetItem* item = itemFromIndex(index);
    QItemSelectionModel::SelectionFlags flags = CTreeCtrlEx::selectionCommand(index, event);
    if (!item) return flags;
    const bool selecting = flags.testFlag(QItemSelectionModel::Select) || flags.testFlag(QItemSelectionModel::Toggle);
    if (!item->parent()) {
        // An instance is selected alone, as the caret.
        const QItemSelectionModel::SelectionFlags plain = QTreeWidget::selectionCommand(index, event);
        // Qt's own command tells whether the event selects at all. A Toggle becomes ClearAndSelect
        // too, so toggling an instance while units are selected replaces them instead of joining
        // them.
        const bool wanted = plain.testFlag(QItemSelectionModel::Select) || plain.testFlag(QItemSelectionModel::Toggle);
        return wanted ? QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows : flags;
    }
    // Units join a selection of units only.
    if (selecting && !flags.testFlag(QItemSelectionModel::Clear) && AnyTopLevelSelected()) {
        // With an instance selected, adding a unit without clearing would mix both kinds, so the
        // selection stays as it is. A command that clears first passes, as it drops the instance
        // itself.
        return QItemSelectionModel::NoUpdate;
    }
    return flags;
}

bool CVirtualGroupsTreeCtrl::IsDropTarget(const QTreeWidgetItem* dragged, const QTreeWidgetItem* target) const
{
    // The target is null when the pointer is over empty space, and has a parent when it is a unit.
    if (!dragged || !target || target->parent()) return false;
    return target != dragged->parent();
}

bool CVirtualGroupsTreeCtrl::HandleDrop(const QTreeWidgetItem* dragged, const QTreeWidgetItem* target)
{
    // The unit check is needed here as well: an instance has no parent, so IsDropTarget alone
    // would accept any top-level target for it.
    if (GetUnitNumber(dragged) < 0 || !IsDropTarget(dragged, target)) return false;
    emit UnitsDropped(DataOf(target));
    return true;
}

void CVirtualGroupsTreeCtrl::startDrag(Qt::DropActions)
{
    QTreeWidgetItem* item = currentItem();
    // Only units are dragged.
    if (GetUnitNumber(item) < 0 || !item->isSelected()) return;
    QRect area;
    for (QTreeWidgetItem* s = FirstSelectedItem(); s; s = NextSelectedItem(s)) {
        area = area.united(visualItemRect(s));
    }
    area = area.intersected(viewport()->rect());
    // Set before exec, which runs the event loop in which dragMoveEvent and dropEvent read it.
    m_dragged = item;
    auto* mime = new QMimeData;
    // Only the current unit's number travels in the data; the drop handlers do not read it back
    // and work from m_dragged.
    mime->setData(kUnitsFormat, QByteArray::number(GetUnitNumber(item)));
    QDrag drag(this);
    drag.setMimeData(mime);
    if (!area.isEmpty()) drag.setPixmap(viewport()->grab(area));
    // Returns when the drag has ended. A receiver of UnitsDropped may have deleted the dragged
    // item by then, so `item` must not be used after this call.
    drag.exec(Qt::MoveAction);
    m_dragged = nullptr;
}

void CVirtualGroupsTreeCtrl::dragEnterEvent(QDragEnterEvent* event)
{
    // The source is this tree only for its own drags, so units dragged from another window are
    // refused.
    if (event->source() == this && event->mimeData()->hasFormat(kUnitsFormat)) {
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

void CVirtualGroupsTreeCtrl::dragMoveEvent(QDragMoveEvent* event)
{
    // Let the view scroll near its edges, then judge the item under the pointer.
    CTreeCtrlEx::dragMoveEvent(event);
    if (event->source() == this && IsDropTarget(m_dragged, itemAt(event->position().toPoint()))) {
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

void CVirtualGroupsTreeCtrl::dropEvent(QDropEvent* event)
{
    if (event->source() == this && HandleDrop(m_dragged, itemAt(event->position().toPoint()))) {
        event->setDropAction(Qt::IgnoreAction);  // the dialog moves the items itself
        event->accept();
    } else {
        event->ignore();
    }
}
