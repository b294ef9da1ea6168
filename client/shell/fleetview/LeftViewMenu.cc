// The tree's commands and gestures: the menu of the item clicked, the
// commands of the menus, toolbar and keys, and a double click.
#include "client/shell/fleetview/LeftView.h"

#include <QContextMenuEvent>
#include <QMouseEvent>

#include "client/shell/fleetview/TreeItemTemplate.h"

void CLeftView::OnMenuCommand(int commandId)
{
    QTreeWidgetItem* selected = currentItem();
    CTreeItemTemplate* object = TemplateOf(selected);
    if (object == nullptr) {
        return;
    }
    Guarded([&] {
        if (commandId == kCmdExpand) {
            ExpandAll(selected);
        } else if (commandId == kCmdCollapse) {
            CollapseAll(selected);
        } else if (!object->OnCommand(commandId) && commandId == kCmdRefreshTree) {
            if (CTreeItemTemplate* root = GetRootTemplate()) {
                root->OnCommand(kCmdRefreshTree);
            }
        }
    });
}

void CLeftView::contextMenuEvent(QContextMenuEvent* event)
{
    // The menu is the clicked item's, or none: never that of whatever lies
    // under the pointer once something has changed the tree.
    QTreeWidgetItem* item = itemAt(event->pos());
    CTreeItemTemplate* object = TemplateOf(item);
    if (object == nullptr) {
        event->ignore();
        return;
    }
    // Selecting waits on nothing (the page's read goes on behind): the
    // item is still the one clicked when its menu opens.
    setCurrentItem(item);
    Guarded([&] { object->TrackContextMenu(this, event->globalPos()); });
    event->accept();
}

void CLeftView::mousePressEvent(QMouseEvent* event)
{
    // A click on no row leaves the highlight where it is: Tree Item's
    // commands act on the highlighted item, the one the page shows.
    if (itemAt(event->pos()) == nullptr) {
        event->accept();
        return;
    }
    DropLateSelection();
    QTreeWidget::mousePressEvent(event);
}

void CLeftView::mouseDoubleClickEvent(QMouseEvent* event)
{
    QTreeWidgetItem* item = itemAt(event->pos());
    CTreeItemTemplate* object = TemplateOf(item);
    if (object == nullptr) {
        QTreeWidget::mouseDoubleClickEvent(event);
        return;
    }
    bool handled = false;
    Guarded([&] { handled = object->OnCommand(kCmdProperties); });
    // The command started (an Edit reads first and opens its dialog
    // later): the row does not open or close as well.
    if (handled) {
        event->accept();
        return;
    }
    // No command ran, nor waited: the item clicked opens or closes.
    QTreeWidget::mouseDoubleClickEvent(event);
    item->setExpanded(!item->isExpanded());
}

void CLeftView::ExpandAll(QTreeWidgetItem* item)
{
    QTreeWidgetItem* first = itemAt(0, 0);
    setUpdatesEnabled(false);
    std::vector<QTreeWidgetItem*> pending{item};
    while (!pending.empty()) {
        QTreeWidgetItem* next = pending.back();
        pending.pop_back();
        if (next->childIndicatorPolicy() == QTreeWidgetItem::ShowIndicator || next->childCount() > 0) {
            next->setExpanded(true);
        }
        for (int i = next->childCount() - 1; i >= 0; --i) {
            pending.push_back(next->child(i));
        }
    }
    scrollToItem(first != nullptr ? first : item, QAbstractItemView::PositionAtTop);
    setUpdatesEnabled(true);
}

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
