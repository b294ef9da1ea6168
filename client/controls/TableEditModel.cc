/*
 * Holds the grid's columns, rows and list of modified cells, and serves them to Qt views through
 * the model interface. Operator edits arrive through setData and go on to CommitEdit, which writes
 * the text and, with tracking on, marks the cell; the fill commands take the same path through
 * WriteChanged, while SetCellText writes without marking. Each row keeps one text and one integer
 * per column, so a passed IsCell check is enough to index both. Structural changes are bracketed
 * by Qt's begin and end calls, which attached views need to keep their indexes right.
 */
#include "client/controls/TableEditModel.h"

#include <algorithm>

#include <QApplication>
#include <QPalette>

namespace {

// Shared by all grids in the process; SetIndexColumnWidth ignores a width outside its range and
// keeps the former one.
int g_indexColumnWidth = 50;

// The same six characters for a text of any length, so the display does not give the length away.
const QString kPasswordShown = QStringLiteral("******");

} // namespace

CTableEditModel::CTableEditModel(QObject* parent) : QAbstractTableModel(parent)
{
    Setup(false);
}

// White is a marker here, not a usable colour: it is exchanged for the palette's disabled text
// colour. Cells already listed as modified stay listed.
void CTableEditModel::Setup(bool trackModified, QColor modifiedColour, QColor readOnlyColour)
{
    m_track = trackModified;
    m_modifiedColour = modifiedColour;
    m_readOnlyColour = readOnlyColour == QColor(Qt::white)
                           ? QApplication::palette().color(QPalette::Disabled, QPalette::Text)
                           : readOnlyColour;
}

void CTableEditModel::SetIndexColumnWidth(int width)
{
    if (width >= 5 && width <= 2000) {
        g_indexColumnWidth = width;
    }
}

int CTableEditModel::GetIndexColumnWidth()
{
    return g_indexColumnWidth;
}

// Call this before the first InsertColumn, which is where the image column is put in. ResetGrid
// keeps the images, so the first column inserted after a reset gets an image column before it
// again.
void CTableEditModel::SetImages(std::vector<QIcon> images)
{
    m_images = std::move(images);
}

// Returns the new column's index, which counts the image column: in a grid with images the first
// titled column gets 1, not 0. All later calls that take a column expect this numbering.
int CTableEditModel::InsertColumn(const QString& title, const QStringList* choices, int width, bool readOnly,
                                  ECellType type, Qt::Alignment alignment, bool selectable)
{
    if (m_columns.empty() && !m_images.empty()) {
        CColumn image;
        image.width = 24;
        image.readOnly = true;
        image.selectable = false;
        beginInsertColumns(QModelIndex(), 0, 0);
        m_columns.push_back(image);
        endInsertColumns();
    }
    CColumn column;
    column.title = title;
    // A null pointer means free entry; an empty list still makes a pick column, only one without
    // choices. The flag keeps the two apart.
    column.hasChoices = choices != nullptr;
    if (choices != nullptr) {
        column.choices = *choices;
    }
    column.width = width;
    column.readOnly = readOnly;
    column.type = type;
    column.alignment = alignment;
    column.selectable = selectable;
    const int at = GetDataColumnCount();
    beginInsertColumns(QModelIndex(), at, at);
    m_columns.push_back(column);
    // Existing rows grow with the columns, getting an empty text and 0, so that each row still
    // matches the column count.
    for (CRow& row : m_rows) {
        row.texts.append(QString());
        row.data.push_back(0);
    }
    endInsertColumns();
    return at;
}

// Drops the columns along with the rows; the images, the colours and the tracking and index
// settings stay.
void CTableEditModel::ResetGrid()
{
    beginResetModel();
    if (m_track) {
        m_modified.clear();
    }
    m_rows.clear();
    m_columns.clear();
    endResetModel();
}

// A change of this setting empties the grid, columns included, so it belongs before the columns
// and rows are set up. Passing the present value leaves everything alone.
void CTableEditModel::SetIndexColumn(bool on)
{
    if (on != m_indexColumn) {
        ResetGrid();
        m_indexColumn = on;
        headerDataChanged(Qt::Vertical, 0, -1);
    }
}

void CTableEditModel::SetColumnReadOnly(int column, bool readOnly)
{
    if (column >= 0 && column < GetDataColumnCount()) {
        m_columns[column].readOnly = readOnly;
        // The text colour depends on the read-only flag, so the whole column is announced. Without
        // rows there is no valid index to announce.
        if (!m_rows.empty()) {
            emit dataChanged(index(0, column), index(GetRowCount() - 1, column));
        }
    }
}

// Only stores the flag; IncrementRemaining does not look at it.
void CTableEditModel::SetColumnIncrement(int column, bool on)
{
    if (column >= 0 && column < GetDataColumnCount()) {
        m_columns[column].increment = on;
    }
}

QStringList CTableEditModel::GetColumnChoices(int column) const
{
    return column >= 0 && column < GetDataColumnCount() && m_columns[column].hasChoices ? m_columns[column].choices
                                                                                       : QStringList();
}

bool CTableEditModel::IsColumnReadOnly(int column) const
{
    return column >= 0 && column < GetDataColumnCount() && m_columns[column].readOnly;
}

bool CTableEditModel::IsColumnSelectable(int column) const
{
    return column >= 0 && column < GetDataColumnCount() && m_columns[column].selectable;
}

bool CTableEditModel::HasColumnIncrement(int column) const
{
    return column >= 0 && column < GetDataColumnCount() && m_columns[column].increment;
}

ECellType CTableEditModel::GetColumnType(int column) const
{
    return column >= 0 && column < GetDataColumnCount() ? m_columns[column].type : ECellType::typeText;
}

int CTableEditModel::GetColumnWidth(int column) const
{
    return column >= 0 && column < GetDataColumnCount() ? m_columns[column].width : 0;
}

bool CTableEditModel::IsCell(int row, int column) const
{
    return row >= 0 && row < GetRowCount() && column >= 0 && column < GetDataColumnCount();
}

// The count includes the image column: with images and two titled columns a row needs three texts,
// the first for the image cell.
bool CTableEditModel::AddRow(const QStringList& texts, int* newRow, const QString& indexText)
{
    if (texts.size() != GetDataColumnCount()) {
        return false;
    }
    const int at = GetRowCount();
    CRow row;
    // The number is stored as text when the row is added, so the first row gets "1"; deleting a
    // row does not renumber the others.
    row.index = indexText.isEmpty() ? QString::number(at + 1) : indexText;
    row.texts = texts;
    row.data.assign(texts.size(), 0);
    beginInsertRows(QModelIndex(), at, at);
    m_rows.push_back(std::move(row));
    endInsertRows();
    if (newRow != nullptr) {
        *newRow = at;
    }
    return true;
}

void CTableEditModel::DeleteRow(int row)
{
    if (row < 0 || row >= GetRowCount()) {
        return;
    }
    beginRemoveRows(QModelIndex(), row, row);
    m_rows.erase(m_rows.begin() + row);
    endRemoveRows();
}

void CTableEditModel::DeleteAllRows()
{
    beginResetModel();
    m_rows.clear();
    if (m_track) {
        m_modified.clear();
    }
    endResetModel();
}

QString CTableEditModel::GetIndexText(int row) const
{
    return row >= 0 && row < GetRowCount() ? m_rows[row].index : QString();
}

void CTableEditModel::SetCellText(int row, int column, const QString& text)
{
    if (!IsCell(row, column)) {
        return;
    }
    m_rows[row].texts[column] = text;
    const QModelIndex cell = index(row, column);
    emit dataChanged(cell, cell);
}

QString CTableEditModel::GetCellText(int row, int column) const
{
    return IsCell(row, column) ? m_rows[row].texts[column] : QString();
}

bool CTableEditModel::SetCellData(int row, int column, int value)
{
    if (!IsCell(row, column)) {
        return false;
    }
    m_rows[row].data[column] = value;
    return true;
}

int CTableEditModel::GetCellData(int row, int column) const
{
    return IsCell(row, column) ? m_rows[row].data[column] : 0;
}

// The column's type must match exactly: an integer column is not read as a number here. The value
// is zeroed first, so a wrong type or a cell out of range leaves 0 with the false result.
bool CTableEditModel::GetCellNumber(int row, int column, double& value) const
{
    value = 0;
    return GetColumnType(column) == ECellType::typeNumber && IsCell(row, column) &&
           ParseNumber(GetCellText(row, column), value);
}

bool CTableEditModel::GetCellInteger(int row, int column, long& value) const
{
    value = 0;
    return GetColumnType(column) == ECellType::typeInteger && IsCell(row, column) &&
           ParseInteger(GetCellText(row, column), value);
}

bool CTableEditModel::GetCellPositiveInteger(int row, int column, unsigned long& value) const
{
    value = 0;
    return GetColumnType(column) == ECellType::typePositiveInteger && IsCell(row, column) &&
           ParsePositiveInteger(GetCellText(row, column), value);
}

bool CTableEditModel::IsCellValid(int row, int column) const
{
    return IsCell(row, column) && IsValidCellText(GetColumnType(column), GetCellText(row, column));
}

// Leaves row and column untouched when it returns false, so they may be read only after true.
bool CTableEditModel::FindInvalidCell(int& row, int& column) const
{
    for (int r = 0; r < GetRowCount(); ++r) {
        for (int c = 0; c < GetDataColumnCount(); ++c) {
            if (!IsCellValid(r, c)) {
                row = r;
                column = c;
                return true;
            }
        }
    }
    return false;
}

bool CTableEditModel::IsCellModified(int row, int column) const
{
    return std::find(m_modified.begin(), m_modified.end(), CCell(row, column)) != m_modified.end();
}

void CTableEditModel::MarkCellModified(int row, int column)
{
    if (!IsCellModified(row, column)) {
        m_modified.emplace_back(row, column);
        // The cell is listed either way, but only one inside the grid has an index to repaint.
        if (IsCell(row, column)) {
            const QModelIndex cell = index(row, column);
            emit dataChanged(cell, cell, {Qt::ForegroundRole, kModifiedRole});
        }
    }
    emit CellModified(row, column);
}

void CTableEditModel::ClearModifiedCells()
{
    m_modified.clear();
    if (!m_rows.empty() && !m_columns.empty()) {
        emit dataChanged(index(0, 0), index(GetRowCount() - 1, GetDataColumnCount() - 1),
                         {Qt::ForegroundRole, kModifiedRole});
    }
}

// Does not compare with the old text, so committing the same text still marks the cell;
// WriteChanged is the variant that compares. The text is written before the mark, so a receiver of
// CellModified already reads the new one.
void CTableEditModel::CommitEdit(int row, int column, const QString& text)
{
    if (!IsCell(row, column)) {
        return;
    }
    SetCellText(row, column, text);
    if (m_track) {
        MarkCellModified(row, column);
    }
}

void CTableEditModel::WriteChanged(int row, int column, const QString& text)
{
    if (GetCellText(row, column) != text) {
        CommitEdit(row, column, text);
    }
}

void CTableEditModel::ApplyValueToColumn(const QString& value, int column, int firstRow)
{
    // IsColumnReadOnly answers false for a column out of range, so the range needs its own test.
    if (IsColumnReadOnly(column) || column < 0 || column >= GetDataColumnCount()) {
        return;
    }
    for (int r = std::max(firstRow, 0); r < GetRowCount(); ++r) {
        WriteChanged(r, column, value);
    }
}

// The source row may lie among the targets: its cells already hold the values, so WriteChanged
// passes them over and they are not marked. Read-only columns, the image column among them, are
// skipped by ApplyValueToColumn.
void CTableEditModel::ApplyRowToRows(int row, int firstRow)
{
    if (row < 0 || row >= GetRowCount()) {
        return;
    }
    for (int c = 0; c < GetDataColumnCount(); ++c) {
        ApplyValueToColumn(GetCellText(row, c), c, firstRow);
    }
}

// Marks the cell while its text stays as it is. The column, row and table variants all end here,
// so this one check keeps read-only columns out of each of them.
void CTableEditModel::ForceSetCell(int row, int column)
{
    if (IsCell(row, column) && !IsColumnReadOnly(column)) {
        MarkCellModified(row, column);
    }
}

void CTableEditModel::ForceSetColumn(int column)
{
    for (int r = 0; r < GetRowCount(); ++r) {
        ForceSetCell(r, column);
    }
}

void CTableEditModel::ForceSetRow(int row)
{
    for (int c = 0; c < GetDataColumnCount(); ++c) {
        ForceSetCell(row, c);
    }
}

void CTableEditModel::ForceSetTable()
{
    for (int r = 0; r < GetRowCount(); ++r) {
        ForceSetRow(r);
    }
}

void CTableEditModel::IncrementRemaining(int row, int column)
{
    if (!IsCell(row, column) || IsColumnReadOnly(column)) {
        return;
    }
    // An empty start cell is filled with "0", giving the rows below a value to count from.
    QString value = GetCellText(row, column);
    if (value.isEmpty()) {
        value = QStringLiteral("0");
        SetCellText(row, column, value);
    }
    for (int r = row + 1; r < GetRowCount(); ++r) {
        // The value is carried from row to row, so each row gets the increment of the one above
        // it, whatever it held before. A row that already holds the result is not marked.
        value = IncrementText(value);
        WriteChanged(r, column, value);
    }
}

// A table's cells have no children, so a valid parent has 0 rows; columnCount follows the same
// rule.
int CTableEditModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : GetRowCount();
}

int CTableEditModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : GetDataColumnCount();
}

QVariant CTableEditModel::data(const QModelIndex& index, int role) const
{
    const int row = index.row();
    const int column = index.column();
    if (!index.isValid() || !IsCell(row, column)) {
        return QVariant();
    }
    const CColumn& c = m_columns[column];
    switch (role) {
    case Qt::DisplayRole:
        // Only the display text is masked; the edit role below returns the stored text.
        return c.type == ECellType::typePassword ? kPasswordShown : m_rows[row].texts[column];
    case Qt::EditRole:
        return m_rows[row].texts[column];
    case Qt::DecorationRole: {
        const int image = m_rows[row].data[column];
        // The cell data is the image's position: with three images 0 to 2 show one, while -1 or 3
        // shows none. New cells hold 0 and so show the first image until SetCellData changes it.
        if (column == 0 && HasImageColumn() && image >= 0 && image < static_cast<int>(m_images.size())) {
            return m_images[image];
        }
        return QVariant();
    }
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(c.alignment | Qt::AlignVCenter);
    case Qt::ForegroundRole:
        // Read-only is tested first, so a marked cell in a read-only column keeps the read-only
        // colour.
        if (c.readOnly) {
            return m_readOnlyColour;
        }
        if (m_track && IsCellModified(row, column)) {
            return m_modifiedColour;
        }
        return QVariant();
    case kCellTypeRole:
        return static_cast<int>(c.type);
    case kChoicesRole:
        // Free entry gives an invalid variant, which differs from a pick column's empty list.
        return c.hasChoices ? QVariant(c.choices) : QVariant();
    case kHasChoicesRole:
        return c.hasChoices;
    case kCellDataRole:
        return m_rows[row].data[column];
    case kModifiedRole:
        return IsCellModified(row, column);
    default:
        return QVariant();
    }
}

QVariant CTableEditModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole) {
        return QVariant();
    }
    if (orientation == Qt::Horizontal) {
        return section >= 0 && section < GetDataColumnCount() ? QVariant(m_columns[section].title) : QVariant();
    }
    // For a vertical header the section is the row; a section beyond the last row gets an empty
    // text.
    return m_indexColumn ? QVariant(GetIndexText(section)) : QVariant();
}

Qt::ItemFlags CTableEditModel::flags(const QModelIndex& index) const
{
    if (!index.isValid() || !IsCell(index.row(), index.column())) {
        return Qt::NoItemFlags;
    }
    const CColumn& c = m_columns[index.column()];
    Qt::ItemFlags f = Qt::ItemIsEnabled;
    // Editing depends on both flags: a column that is not selectable is not editable either, even
    // when it is not read-only.
    if (c.selectable) {
        f |= Qt::ItemIsSelectable;
        if (!c.readOnly) {
            f |= Qt::ItemIsEditable;
        }
    }
    return f;
}

// The way in for views and editors. It checks read-only itself, so a caller that ignores flags is
// refused too.
bool CTableEditModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || !IsCell(index.row(), index.column()) ||
        IsColumnReadOnly(index.column())) {
        return false;
    }
    CommitEdit(index.row(), index.column(), value.toString());
    return true;
}
