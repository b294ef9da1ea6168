#pragma once

#include <QTreeWidget>

// A tree in which the operator selects several items with Ctrl and Shift.
// Only visible items are ever selected: collapsing an item deselects what
// it hides, and the selection is read in visible order.
class CTreeCtrlEx : public QTreeWidget {
    Q_OBJECT
public:
    explicit CTreeCtrlEx(QWidget* parent = nullptr);

    unsigned CountSelectedItems() const;
    QTreeWidgetItem* FirstSelectedItem() const;
    QTreeWidgetItem* NextSelectedItem(QTreeWidgetItem* item) const;
    // Selecting asks CanSelectItem first; clearing is never refused.
    bool SetSelectState(QTreeWidgetItem* item, bool selected);
    // Unless keepCaret, the caret goes too.
    void DeselectAll(bool keepCaret);
    // Selects the visible items from one to the other, both included, and
    // deselects all others; `to` becomes the caret. False when neither is
    // visible.
    bool SelectRange(QTreeWidgetItem* from, QTreeWidgetItem* to);

    // Whether the selection may take an item; every item by default.
    virtual bool CanSelectItem(QTreeWidgetItem* item);

signals:
    // A drag begins on `item`, carrying the selection.
    void BeginDrag(QTreeWidgetItem* item);

protected:
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event = nullptr) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;

private:
    void DeselectDescendants(QTreeWidgetItem* item);
};
