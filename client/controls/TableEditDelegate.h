#pragma once

#include <QStyledItemDelegate>

class CPrompter;
class CTableEditCtrl;

// The grid's in-place editors, picked by the cell type: an edit box (masked
// and starting empty for passwords) or a drop-down list for a column with
// choices. An editor writes only what the operator changed, refuses a
// numeric text its type does not take (the message, and the editor stays
// open), and keeps Enter and Escape to itself.
class CTableEditDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    CTableEditDelegate(CTableEditCtrl& grid, CPrompter& prompter);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

    // Whether the open editor's text may be written; false after telling
    // the operator why (once per attempt).
    bool AcceptEditor(QWidget* editor, bool tell);

signals:
    void EditEnded();

protected:
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    // Commits and closes the editor, then moves the grid's cell by the key
    // (none for -1).
    void LeaveEditor(QWidget* editor, int key);

    CTableEditCtrl& m_grid;
    CPrompter& m_prompter;
    bool m_telling = false;
};
