#pragma once

#include <memory>
#include <string>
#include <vector>

#include <QTableView>

#include "client/controls/TableEditModel.h"

class CPrompter;
class CTableEditDelegate;
class QMenu;

// Context commands of the grid.
enum EGridCommand {
    kCmdApplyRowAll = 32804,
    kCmdApplyValueAll = 32807,
    kCmdForceSetCell = 32816,
    kCmdForceSetColumn = 32817,
    kCmdForceSetRow = 32818,
    kCmdForceSetTable = 32819,
    kCmdApplyValueRemaining = 32841,
    kCmdApplyRowRemaining = 32842,
    kCmdIncrementRemaining = 32855,
};

// The editable grid the table dialogs and the MIB data view embed: a table
// over CTableEditModel with its editors, keyboard moves that skip the
// columns that cannot be selected, validation of the numeric cells and the
// context commands.
class CTableEditCtrl : public QTableView {
    Q_OBJECT
public:
    CTableEditCtrl(CPrompter& prompter, QWidget* parent = nullptr);
    ~CTableEditCtrl() override;

    CTableEditModel& Model() { return *m_model; }
    const CTableEditModel& Model() const { return *m_model; }

    // The force-set flag chooses the larger context menu.
    void Setup(bool trackModified, bool forceSetMenu, QColor modifiedColour = QColor(255, 0, 0),
               QColor readOnlyColour = Qt::white);
    int InsertColumn(const QString& title, const QStringList* choices, int width, bool readOnly, ECellType type,
                     Qt::Alignment alignment = Qt::AlignLeft, bool selectable = true);
    void SetImages(std::vector<QIcon> images) { m_model->SetImages(std::move(images)); }
    void SetIndexColumn(bool on);
    void SetGridLines(bool on);
    bool HasGridLines() const { return showGrid(); }
    void AutoSizeColumn(int column);
    // The narrowest width of a column that shows its title, broken at its
    // blanks, and each text its cells hold or can be given (its choices)
    // without cutting a word; up to kMaxTextWidth pixels. No column is
    // made or left narrower: a width set by the owner, remembered from an
    // earlier grid or dragged by the operator below it is widened to it.
    int GetTextWidth(int column) const;
    static constexpr int kMaxTextWidth = 480;

    // The selected cell, (-1, -1) when none.
    int SelectedRow() const;
    int SelectedColumn() const;
    // Selects a cell; a column that cannot be selected passes the
    // selection on, forwards or backwards.
    void SelectCell(int row, int column, bool backwards);
    void RemoveSelection();
    // Opens the cell's editor; nothing on a read-only column.
    void BeginEdit(int row, int column);
    bool IsEditing() const { return state() == QAbstractItemView::EditingState; }

    // Checks one cell or all (row by row); the first bad cell gets its
    // type's message, the selection and an open editor.
    bool ValidateCell(int row, int column);
    bool ValidateAllCells();

    // The context menu of a column (null on a read-only one), and its
    // commands, acting on the selected cell.
    std::unique_ptr<QMenu> BuildContextMenu(int column);
    bool OnCommand(int commandId);

    // Column widths kept per dialog kind for the program run.
    void SaveColumnWidths(const std::string& kind) const;
    bool RestoreColumnWidths(const std::string& kind);

    // Where a move from the cell (row, column) leads; the editor's keys
    // use it too.
    QModelIndex MoveFrom(int row, int column, CursorAction action, Qt::KeyboardModifiers modifiers);
    void MoveAfterEdit(CursorAction action);
    // The move of a key that left an editor (Tab, Shift+Tab, Up, Down).
    void MoveAfterEditKey(int key);

signals:
    void CellSelected(int row, int column);
    void EditEnded();
    void CellModified(int row, int column);

protected:
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    // The cell a selection of (row, column) ends on, after skipping the
    // columns that cannot be selected.
    QModelIndex ResolveSelectable(int row, int column, bool backwards) const;
    int RowsPerPage() const;
    // The width a cell needs to show `text` whole.
    int CellTextWidth(int column, const QString& text) const;
    // Measures the cells of rows [first, last] (all the column's texts when
    // the column is new) and widens the columns that need it.
    void FitRows(int first, int last);
    void FitColumn(int column);
    // False for the image column, which shows no text.
    bool ShowsText(int column) const;
    // The widest text of the column's rows [first, last].
    int RowsTextWidth(int column, int first, int last) const;
    // What GetTextWidth answers for the column from now on (up to
    // kMaxTextWidth); the column is widened to it when narrower.
    void SetTextWidth(int column, int width);
    void KeepTextWidth(int column, int width);

    CPrompter& m_prompter;
    CTableEditModel* m_model;
    CTableEditDelegate* m_delegate;
    bool m_forceSetMenu = false;
    // Per column: what GetTextWidth answers.
    std::vector<int> m_textWidths;
};
