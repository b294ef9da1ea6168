#pragma once

#include <string>

#include "client/controls/TreeCtrlEx.h"

// The tree of the virtual groups dialog: one virtual group's instances at
// the top level ("<Unknown>" last, for units without one) and the units
// under their instance. Selected units are dragged onto another instance;
// the drop is reported, the dialog does the rest.
class CVirtualGroupsTreeCtrl : public CTreeCtrlEx {
    Q_OBJECT
public:
    explicit CVirtualGroupsTreeCtrl(QWidget* parent = nullptr);

    void DeleteAllItems();
    QTreeWidgetItem* InsertInstanceItem(const std::string& name, long instanceId);
    // Under the item of its instance; under "<Unknown>" for -1 or an
    // instance without an item. Null for a negative unit number.
    QTreeWidgetItem* InsertUnitItem(const std::string& text, int unitNumber, long instanceId);
    // Inserted at the top level when first asked for.
    QTreeWidgetItem* UnknownItem();
    QTreeWidgetItem* FindInstanceItem(long instanceId) const;
    QTreeWidgetItem* FindUnitItem(int unitNumber) const;
    bool SetInstanceId(long oldId, long newId);
    // -1 for "<Unknown>", a unit item or none.
    long GetInstanceId(const QTreeWidgetItem* item) const;
    // -1 for anything but a unit item.
    int GetUnitNumber(const QTreeWidgetItem* item) const;
    long GetSelectedInstance() const;

    // Units may be selected together; an instance only alone.
    bool CanSelectItem(QTreeWidgetItem* item) override;

    // The drop of the units dragged from `dragged` onto `target`: reported
    // with the target's instance id (-1 for "<Unknown>") when the target is
    // an instance or "<Unknown>" other than the dragged unit's own.
    bool HandleDrop(const QTreeWidgetItem* dragged, const QTreeWidgetItem* target);

signals:
    void UnitsDropped(long instanceId);

protected:
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event = nullptr) const override;
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    bool IsDropTarget(const QTreeWidgetItem* dragged, const QTreeWidgetItem* target) const;
    bool AnyTopLevelSelected() const;

    QTreeWidgetItem* m_unknown = nullptr;
    QTreeWidgetItem* m_dragged = nullptr;
};
