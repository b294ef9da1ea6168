/*
 * Runs a table view whose edits, moves and context commands work on the current cell. Keys, clicks
 * and calls that change the current cell end in currentChanged, which selects and announces it, so
 * the commands can read their target from the selection. Moves find their target through MoveFrom
 * and ResolveSelectable, which pass over columns that cannot be selected. Separately, m_textWidths
 * holds a minimum width for each column: model signals raise it, and column resizes are checked
 * against it.
 */
#include "client/controls/TableEditCtrl.h"

#include <algorithm>
#include <map>
#include <vector>

#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionViewItem>

#include "client/controls/TableEditDelegate.h"
#include "client/controls/TableEditHeader.h"
#include "common/qt/Prompter.h"

namespace {

// One map shared by every grid of the program, keyed by dialog kind. It lives in memory only, so
// the widths are gone when the program ends.
std::map<std::string, std::vector<int>>& RememberedWidths()
{
    static std::map<std::string, std::vector<int>> widths;
    return widths;
}

// The id travels in the action's data; the handler in contextMenuEvent reads it back and passes it
// to OnCommand. An action without data is ignored there.
QAction* AddCommand(QMenu& menu, const QString& text, int id, const QString& tip)
{
    QAction* action = menu.addAction(text);
    action->setData(id);
    action->setStatusTip(tip);
    return action;
}

} // namespace

// The model has the grid as its Qt parent and goes with it, and so does the delegate. The prompter
// is held by reference and must outlive the grid.
CTableEditCtrl::CTableEditCtrl(CPrompter& prompter, QWidget* parent)
    : QTableView(parent), m_prompter(prompter), m_model(new CTableEditModel(this)),
      m_delegate(new CTableEditDelegate(*this, prompter))
{
    // FitColumn casts the horizontal header to CTableEditHeader without a check, so no other kind
    // of header may be set on this grid.
    setHorizontalHeader(new CTableEditHeader(this));
    setModel(m_model);
    setItemDelegate(m_delegate);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::SelectedClicked);
    setTabKeyNavigation(true);
    setShowGrid(false);
    setWordWrap(false);
    setTextElideMode(Qt::ElideRight);
    verticalHeader()->setVisible(false);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    connect(m_delegate, &CTableEditDelegate::EditEnded, this, &CTableEditCtrl::EditEnded);
    connect(m_model, &CTableEditModel::CellModified, this, &CTableEditCtrl::CellModified);
    // Columns are never narrower than their texts: new rows and changed
    // cells widen them, and so does a width set below what they need.
    connect(m_model, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int first, int last) { FitRows(first, last); });
    connect(m_model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& from, const QModelIndex& to) { FitRows(from.row(), to.row()); });
    // FitRows only ever raises a minimum, so the widths of the old contents must be dropped first
    // or they would hold the new columns wide.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        m_textWidths.clear();
        FitRows(0, m_model->rowCount() - 1);
    });
    // KeepTextWidth may resize the column and so come back here once more; that second call finds
    // the width equal to the minimum and stops.
    connect(horizontalHeader(), &QHeaderView::sectionResized, this,
            [this](int column, int, int width) { KeepTextWidth(column, width); });
}

CTableEditCtrl::~CTableEditCtrl() = default;

void CTableEditCtrl::Setup(bool trackModified, bool forceSetMenu, QColor modifiedColour, QColor readOnlyColour)
{
    m_model->Setup(trackModified, modifiedColour, readOnlyColour);
    m_forceSetMenu = forceSetMenu;
}

int CTableEditCtrl::InsertColumn(const QString& title, const QStringList* choices, int width, bool readOnly,
                                 ECellType type, Qt::Alignment alignment, bool selectable)
{
    // Asked before the model adds the column, because the data column count is 0 only ahead of the
    // first one. The image column then gets its width together with that first column.
    const bool imageFirst = m_model->GetDataColumnCount() == 0 && m_model->HasImageColumn();
    const int column = m_model->InsertColumn(title, choices, width, readOnly, type, alignment, selectable);
    if (imageFirst) {
        setColumnWidth(0, m_model->GetColumnWidth(0));
    }
    // The owner's width is set first and then raised if the texts need more: asked for 50 with a
    // title that needs 80, the column ends at 80.
    setColumnWidth(column, width);
    FitColumn(column);
    return column;
}

void CTableEditCtrl::SetGridLines(bool on)
{
    setShowGrid(on);
    // The line takes a pixel of each cell.
    for (int c = 0; c < static_cast<int>(m_textWidths.size()); ++c) {
        FitColumn(c);
    }
}

void CTableEditCtrl::SetIndexColumn(bool on)
{
    m_model->SetIndexColumn(on);
    verticalHeader()->setVisible(on);
    if (on) {
        verticalHeader()->setFixedWidth(CTableEditModel::GetIndexColumnWidth());
    }
}

// Takes the widest of the title and the cells in the grid's font and adds 20 pixels: a widest text
// of 60 gives 80. The result still passes through KeepTextWidth, so the column can end up wider
// than this.
void CTableEditCtrl::AutoSizeColumn(int column)
{
    if (column < 0 || column >= m_model->GetDataColumnCount()) {
        return;
    }
    const QFontMetrics metrics(font());
    int width = metrics.horizontalAdvance(m_model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString());
    for (int row = 0; row < m_model->GetRowCount(); ++row) {
        width = std::max(width,
                         metrics.horizontalAdvance(m_model->index(row, column).data(Qt::DisplayRole).toString()));
    }
    setColumnWidth(column, width + 20);
}

int CTableEditCtrl::CellTextWidth(int column, const QString& text) const
{
    if (text.isEmpty()) {
        return 0;
    }
    // The style is asked for the size of a whole item, so its margins around the text are counted
    // too; the bare text advance would be too small and the text would be elided.
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.index = m_model->index(0, column);
    option.text = text;
    option.features |= QStyleOptionViewItem::HasDisplay;
    const int width = style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), this).width();
    return width + (showGrid() ? 1 : 0);
}

// A column that has not been measured yet answers 0, which means no minimum.
int CTableEditCtrl::GetTextWidth(int column) const
{
    return column >= 0 && column < static_cast<int>(m_textWidths.size()) ? m_textWidths[column] : 0;
}

bool CTableEditCtrl::ShowsText(int column) const
{
    return !(column == 0 && m_model->HasImageColumn());
}

int CTableEditCtrl::RowsTextWidth(int column, int first, int last) const
{
    int width = 0;
    // The range is clamped to the rows that exist. An empty table gives last = -1, so the loop
    // does not run and the answer is 0.
    for (int row = std::max(0, first); row <= last && row < m_model->rowCount(); ++row) {
        width = std::max(width, CellTextWidth(column, m_model->index(row, column).data().toString()));
    }
    return width;
}

// The column must exist in the model; both callers see to that. The list of minimums grows here on
// demand, with 0 for columns not measured yet. A text that needs 600 pixels is stored as 480. The
// current width is then checked at once, because a new minimum by itself causes no resize signal.
void CTableEditCtrl::SetTextWidth(int column, int width)
{
    if (static_cast<int>(m_textWidths.size()) < m_model->columnCount()) {
        m_textWidths.resize(m_model->columnCount(), 0);
    }
    m_textWidths[column] = std::min(width, kMaxTextWidth);
    KeepTextWidth(column, columnWidth(column));
}

// Measures the column from scratch: the title, the choices and all rows. Unlike FitRows this can
// lower the stored minimum, for instance after the grid lines are switched off, but the column
// itself is not made narrower.
void CTableEditCtrl::FitColumn(int column)
{
    if (column < 0 || column >= m_model->columnCount()) {
        return;
    }
    int width = 0;
    if (ShowsText(column)) {
        width = static_cast<CTableEditHeader*>(horizontalHeader())->WordWidth(column);
        for (const QString& choice : m_model->GetColumnChoices(column)) {
            width = std::max(width, CellTextWidth(column, choice));
        }
        width = std::max(width, RowsTextWidth(column, 0, m_model->rowCount() - 1));
    }
    SetTextWidth(column, width);
}

// Looks only at the given rows and keeps the larger of the old and new widths, so a change to one
// cell does not measure the whole table again. A text that gets shorter therefore leaves the
// minimum as it was.
void CTableEditCtrl::FitRows(int first, int last)
{
    for (int c = 0; c < m_model->columnCount(); ++c) {
        if (ShowsText(c)) {
            SetTextWidth(c, std::max(GetTextWidth(c), RowsTextWidth(c, first, last)));
        }
    }
}

// Only a width strictly below the minimum is corrected. With a minimum of 80, a drag to 60 is set
// back to 80, and the resize signal of that correction changes nothing more.
void CTableEditCtrl::KeepTextWidth(int column, int width)
{
    if (column < 0 || column >= static_cast<int>(m_textWidths.size()) || isColumnHidden(column)) {
        return;
    }
    if (width < m_textWidths[column]) {
        setColumnWidth(column, m_textWidths[column]);
    }
}

// A view can have a current cell that is not selected, so both are checked. SelectedColumn uses
// the same test, so the two are -1 together.
int CTableEditCtrl::SelectedRow() const
{
    const QModelIndex current = currentIndex();
    return current.isValid() && selectionModel()->isSelected(current) ? current.row() : -1;
}

int CTableEditCtrl::SelectedColumn() const
{
    const QModelIndex current = currentIndex();
    return current.isValid() && selectionModel()->isSelected(current) ? current.column() : -1;
}

// Walks cell by cell in reading order until it meets a selectable column. With three columns of
// which only column 1 is selectable, (0, 2) forwards goes on to (1, 0) and ends on (1, 1). From
// (2, 2) on the last of three rows there is nothing further, so the walk turns round and ends on
// (2, 1). A start outside the table gives an invalid index.
QModelIndex CTableEditCtrl::ResolveSelectable(int row, int column, bool backwards) const
{
    const int rows = m_model->GetRowCount();
    const int columns = m_model->GetDataColumnCount();
    if (row < 0 || row >= rows || column < 0 || column >= columns) {
        return QModelIndex();
    }
    // Each step moves on by the direction; turning round at either end of
    // the table. Owners keep one selectable column, the bound is a guard.
    for (int steps = 0; steps < 2 * rows * columns + 2; ++steps) {
        if (m_model->IsColumnSelectable(column)) {
            return m_model->index(row, column);
        }
        if (backwards) {
            if (column > 0) {
                --column;
            } else if (row > 0) {
                --row;
                column = columns - 1;
            } else {
                ++column;
                backwards = false;
            }
        } else {
            if (column < columns - 1) {
                ++column;
            } else if (row < rows - 1) {
                ++row;
                column = 0;
            } else {
                --column;
                backwards = true;
            }
        }
    }
    return QModelIndex();
}

void CTableEditCtrl::SelectCell(int row, int column, bool backwards)
{
    const QModelIndex cell = ResolveSelectable(row, column, backwards);
    if (!cell.isValid()) {
        return;
    }
    // This leads to currentChanged, which does the selecting and emits CellSelected.
    setCurrentIndex(cell);
    scrollTo(cell);
    setFocus();
}

// Clears the current cell as well as the selection, since later moves start from the current cell.
// With no current cell, the next move begins at the first selectable one. CellSelected is not
// emitted for this.
void CTableEditCtrl::RemoveSelection()
{
    selectionModel()->clearSelection();
    selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
}

void CTableEditCtrl::BeginEdit(int row, int column)
{
    if (m_model->IsColumnReadOnly(column) || row < 0 || row >= m_model->GetRowCount()) {
        return;
    }
    const QModelIndex cell = m_model->index(row, column);
    // The cell must be current before its editor opens: the delegate's AcceptEditor takes the type
    // to check against from the current index.
    setCurrentIndex(cell);
    scrollTo(cell);
    edit(cell);
}

bool CTableEditCtrl::ValidateCell(int row, int column)
{
    if (m_model->IsCellValid(row, column)) {
        return true;
    }
    m_prompter.MessageBox(this, CellTypeMessage(m_model->GetColumnType(column)), QApplication::applicationName(),
                          CPrompter::kWarning, CPrompter::kOk);
    return false;
}

// Stops at the first bad cell the model finds. The message comes first and the editor opens after
// it has been closed, so the box does not take the focus from the editor. BeginEdit is given the
// bad cell itself, because SelectCell may have moved on to another column.
bool CTableEditCtrl::ValidateAllCells()
{
    int row = -1;
    int column = -1;
    if (!m_model->FindInvalidCell(row, column)) {
        return true;
    }
    ValidateCell(row, column);
    SelectCell(row, column, false);
    BeginEdit(row, column);
    return false;
}

// The caller owns the menu through the pointer although the grid is its parent; whichever goes
// first, the menu is deleted once, because a QObject leaves its parent when it is destroyed. The
// force commands appear only when Setup asked for them, and the increment only on a column that
// has one.
std::unique_ptr<QMenu> CTableEditCtrl::BuildContextMenu(int column)
{
    if (m_model->IsColumnReadOnly(column)) {
        return nullptr;
    }
    auto menu = std::make_unique<QMenu>(this);
    QMenu* value = menu->addMenu(QStringLiteral("Apply value to"));
    AddCommand(*value, QStringLiteral("All"), kCmdApplyValueAll,
               QStringLiteral("Apply current cell value to all cells in the column"));
    AddCommand(*value, QStringLiteral("Remaining"), kCmdApplyValueRemaining,
               QStringLiteral("Apply current cell value to all remaining cells in the column"));
    QMenu* row = menu->addMenu(QStringLiteral("Apply row to"));
    AddCommand(*row, QStringLiteral("All"), kCmdApplyRowAll,
               QStringLiteral("Apply current row values to all rows in the table"));
    AddCommand(*row, QStringLiteral("Remaining"), kCmdApplyRowRemaining,
               QStringLiteral("Apply current row values to all remaining rows in the table"));
    if (m_forceSetMenu) {
        QMenu* force = menu->addMenu(QStringLiteral("Force set"));
        AddCommand(*force, QStringLiteral("Cell"), kCmdForceSetCell,
                   QStringLiteral("Force set of the value in the current cell"));
        AddCommand(*force, QStringLiteral("Column"), kCmdForceSetColumn,
                   QStringLiteral("Force set of the values in the current column"));
        AddCommand(*force, QStringLiteral("Row"), kCmdForceSetRow,
                   QStringLiteral("Force set of the values in the current row"));
        AddCommand(*force, QStringLiteral("Table"), kCmdForceSetTable,
                   QStringLiteral("Force set of all the values in the table"));
    }
    if (m_model->HasColumnIncrement(column)) {
        AddCommand(*menu, QStringLiteral("Increment Remaining"), kCmdIncrementRemaining, QString());
    }
    return menu;
}

bool CTableEditCtrl::OnCommand(int commandId)
{
    const int row = SelectedRow();
    const int column = SelectedColumn();
    // Handled before the check for a selected row, as the whole table needs no selected cell. The
    // commands below read the selected cell, and without one they do nothing and return false.
    if (commandId == kCmdForceSetTable) {
        m_model->ForceSetTable();
        return true;
    }
    if (row < 0) {
        return false;
    }
    switch (commandId) {
    case kCmdApplyValueAll:
        // The "all" and "remaining" variants differ only in the last argument, the start row: 0
        // for all, the selected row for remaining. With row 3 selected, remaining passes 3.
        m_model->ApplyValueToColumn(m_model->GetCellText(row, column), column, 0);
        return true;
    case kCmdApplyValueRemaining:
        m_model->ApplyValueToColumn(m_model->GetCellText(row, column), column, row);
        return true;
    case kCmdApplyRowAll:
        m_model->ApplyRowToRows(row, 0);
        return true;
    case kCmdApplyRowRemaining:
        m_model->ApplyRowToRows(row, row);
        return true;
    case kCmdForceSetCell:
        m_model->ForceSetCell(row, column);
        return true;
    case kCmdForceSetColumn:
        m_model->ForceSetColumn(column);
        return true;
    case kCmdForceSetRow:
        m_model->ForceSetRow(row);
        return true;
    case kCmdIncrementRemaining:
        m_model->IncrementRemaining(row, column);
        return true;
    default:
        return false;
    }
}

void CTableEditCtrl::SaveColumnWidths(const std::string& kind) const
{
    // The lookup creates the entry for a new kind; an entry from an earlier save is emptied first,
    // so the list holds exactly one width per data column.
    std::vector<int>& widths = RememberedWidths()[kind];
    widths.clear();
    for (int c = 0; c < m_model->GetDataColumnCount(); ++c) {
        widths.push_back(columnWidth(c));
    }
}

bool CTableEditCtrl::RestoreColumnWidths(const std::string& kind)
{
    const auto found = RememberedWidths().find(kind);
    // Widths are matched by position alone, so a list of another length is refused as a whole: 4
    // saved widths for a grid of 5 columns change nothing and return false.
    if (found == RememberedWidths().end() ||
        static_cast<int>(found->second.size()) != m_model->GetDataColumnCount()) {
        return false;
    }
    for (int c = 0; c < m_model->GetDataColumnCount(); ++c) {
        setColumnWidth(c, found->second[c]);
    }
    return true;
}

// Row 0 stands for all rows: a view 300 pixels high with rows of 24 gives 12. An empty table has a
// row height of 0, so the divisor is held at 1 or more, and the result is at least 1 so that a
// page move gets somewhere.
int CTableEditCtrl::RowsPerPage() const
{
    const int height = std::max(1, rowHeight(0));
    return std::max(1, viewport()->height() / height);
}

// Returns a target and moves nothing itself. Three answers matter to callers: a cell to go to, the
// same cell when an arrow key is at the edge, and an invalid index when there is nowhere to go. A
// start of (-1, -1), which an invalid current index yields, leads to the first selectable cell.
QModelIndex CTableEditCtrl::MoveFrom(int row, int column, CursorAction action, Qt::KeyboardModifiers modifiers)
{
    const int lastRow = m_model->GetRowCount() - 1;
    const int lastColumn = m_model->GetDataColumnCount() - 1;
    if (lastRow < 0 || lastColumn < 0) {
        return QModelIndex();
    }
    if (row < 0 || column < 0) {
        return ResolveSelectable(0, 0, false);
    }
    const QModelIndex stay = m_model->index(row, column);
    const bool ctrl = modifiers.testFlag(Qt::ControlModifier);
    switch (action) {
    case MoveUp:
        return row > 0 ? ResolveSelectable(row - 1, column, false) : stay;
    case MoveDown:
        return row < lastRow ? ResolveSelectable(row + 1, column, false) : stay;
    case MoveLeft:
        return column > 0 ? ResolveSelectable(row, column - 1, false) : stay;
    case MoveRight:
        return column < lastColumn ? ResolveSelectable(row, column + 1, false) : stay;
    case MoveNext:
        // Next and previous run on across rows: with four columns, next from (1, 3) tries (2, 0),
        // and previous from (2, 0) tries (1, 3). Previous resolves backwards so that columns it
        // cannot stop on are passed in the direction of travel. Past either end of the table the
        // index is invalid.
        if (column < lastColumn) {
            return ResolveSelectable(row, column + 1, false);
        }
        return row < lastRow ? ResolveSelectable(row + 1, 0, false) : QModelIndex();
    case MovePrevious:
        if (column > 0) {
            return ResolveSelectable(row, column - 1, true);
        }
        return row > 0 ? ResolveSelectable(row - 1, lastColumn, true) : QModelIndex();
    case MovePageUp:
        // Clamped to the first and last row: from row 5 with 12 rows a page, page up lands on row
        // 0.
        return ResolveSelectable(std::max(0, row - RowsPerPage()), column, false);
    case MovePageDown:
        return ResolveSelectable(std::min(lastRow, row + RowsPerPage()), column, false);
    case MoveHome:
        return ResolveSelectable(ctrl ? 0 : row, 0, false);
    case MoveEnd:
        return ResolveSelectable(ctrl ? lastRow : row, lastColumn, false);
    }
    return stay;
}

// Called by the view for its own navigation keys, so they follow the same skipping rules as the
// moves that leave an editor.
QModelIndex CTableEditCtrl::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers)
{
    const QModelIndex current = currentIndex();
    return MoveFrom(current.row(), current.column(), action, modifiers);
}

void CTableEditCtrl::MoveAfterEdit(CursorAction action)
{
    const QModelIndex next = moveCursor(action, Qt::NoModifier);
    // An invalid target, such as next from the last cell, leaves the current cell where it is. The
    // grid takes the focus either way, since the editor that had it is closing.
    if (next.isValid()) {
        setCurrentIndex(next);
        scrollTo(next);
    }
    setFocus();
}

void CTableEditCtrl::MoveAfterEditKey(int key)
{
    switch (key) {
    case Qt::Key_Tab:
        MoveAfterEdit(MoveNext);
        break;
    case Qt::Key_Backtab:
        MoveAfterEdit(MovePrevious);
        break;
    case Qt::Key_Up:
        MoveAfterEdit(MoveUp);
        break;
    case Qt::Key_Down:
        MoveAfterEdit(MoveDown);
        break;
    default:
        setFocus();
        break;
    }
}

// Acts only while no editor is open; during an edit the delegate's event filter deals with the
// keys. Keys not handled here go to the base class, which turns navigation keys into moveCursor
// calls and may open an editor on typed text.
void CTableEditCtrl::keyPressEvent(QKeyEvent* event)
{
    if (state() != EditingState) {
        switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // The cell below; the dialog's default button does not fire.
            MoveAfterEdit(MoveDown);
            event->accept();
            return;
        case Qt::Key_F2: {
            const QModelIndex current = currentIndex();
            if (current.isValid()) {
                BeginEdit(current.row(), current.column());
            }
            event->accept();
            return;
        }
        default:
            break;
        }
    }
    QTableView::keyPressEvent(event);
}

void CTableEditCtrl::mousePressEvent(QMouseEvent* event)
{
    // The cell is looked up before an open editor is settled. The editor is the widget set on the
    // current cell or, failing that, the one with the focus; when its text is refused, the press
    // is swallowed and the current cell does not change.
    const QModelIndex cell = indexAt(event->position().toPoint());
    if (state() == EditingState) {
        QWidget* editor = indexWidget(currentIndex());
        if (editor == nullptr) {
            editor = QApplication::focusWidget();
        }
        // A refused text keeps its editor; the operator has been told.
        if (editor != nullptr && !m_delegate->AcceptEditor(editor, false)) {
            event->accept();
            return;
        }
    }
    // Swallowed so that a click on such a column leaves the selection alone. A click beside the
    // cells goes on to the base class.
    if (cell.isValid() && !m_model->IsColumnSelectable(cell.column())) {
        event->accept();
        return;
    }
    QTableView::mousePressEvent(event);
}

void CTableEditCtrl::contextMenuEvent(QContextMenuEvent* event)
{
    const QModelIndex cell = indexAt(event->pos());
    if (!cell.isValid() || !m_model->IsColumnSelectable(cell.column())) {
        return;
    }
    // The selection must move before the menu shows, because OnCommand reads its target from the
    // selection and not from the click.
    SelectCell(cell.row(), cell.column(), false);
    std::unique_ptr<QMenu> menu = BuildContextMenu(cell.column());
    if (menu == nullptr) {
        return;
    }
    // Shown and left: a child of the grid, it answers only while the grid is
    // here, and goes once closed.
    QMenu* shown = menu.release();
    shown->setAttribute(Qt::WA_DeleteOnClose);
    // The top menu also reports actions chosen in its submenus, so this one connection serves all
    // commands.
    connect(shown, &QMenu::triggered, this, [this](QAction* chosen) {
        if (chosen->data().isValid()) {
            OnCommand(chosen->data().toInt());
        }
    });
    shown->popup(event->globalPos());
}

// Selects the current cell on every change, so moves by key and calls to setCurrentIndex keep the
// selection on the current cell. An invalid current cell, as RemoveSelection sets, selects and
// emits nothing.
void CTableEditCtrl::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QTableView::currentChanged(current, previous);
    if (current.isValid()) {
        selectionModel()->select(current, QItemSelectionModel::ClearAndSelect);
        emit CellSelected(current.row(), current.column());
    }
}
