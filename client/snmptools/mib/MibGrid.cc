/*
 * Wraps a QTableWidget and keeps beside it a list of the cells that were changed. An edit arrives
 * as itemChanged, is recorded by MarkCellModified, painted red and then announced with EditEnded.
 * Two column numberings meet here: list columns count the optional row-number column, data columns
 * do not, so they differ by 1 or 0. Columns have to be declared before rows are added, since
 * AddRow makes cells only for the columns present.
 */
#include "client/snmptools/mib/MibGrid.h"

#include <QHeaderView>
#include <QSignalBlocker>
#include <QAbstractItemDelegate>
#include <QTableWidget>
#include <algorithm>

CMibGrid::CMibGrid(QWidget* parent) : QObject(parent), m_table(new QTableWidget(parent))
{
    m_table->verticalHeader()->hide();
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                             QAbstractItemView::AnyKeyPressed);
    connect(m_table, &QTableWidget::currentCellChanged, this,
            [this](int row, int column) { emit CellSelected(row, column); });
    // Typing and SetText both arrive here, while m_filling keeps out the changes the grid makes
    // itself. With row numbers shown, list column 3 becomes data column 2, which MarkCellModified
    // turns back into 3.
    connect(m_table, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (m_filling) return;
        const int column = item->column() - (m_rowNumbers ? 1 : 0);
        MarkCellModified(item->row(), column);
        emit EditEnded();
    });
}

void CMibGrid::Reset()
{
    // Blocked so that emptying the table reports no selection change to the owner while the lists
    // below still describe the old columns.
    const QSignalBlocker block(m_table);
    m_table->clear();
    m_table->setRowCount(0);
    m_table->setColumnCount(0);
    m_rowNumbers = false;
    m_readOnly.clear();
    m_choices.clear();
    m_modified.clear();
}

// Has to come before the first AddColumn, because the column offset takes the numbers to be in
// list column 0.
void CMibGrid::AddRowNumberColumn()
{
    m_rowNumbers = true;
    AddColumn(QString(), true);
}

void CMibGrid::AddColumn(const QString& title, bool readOnly, const QStringList& choices)
{
    const int c = m_table->columnCount();
    m_table->setColumnCount(c + 1);
    m_table->setHorizontalHeaderItem(c, new QTableWidgetItem(title));
    m_table->setColumnWidth(c, title.isEmpty() ? 40 : 150);
    m_readOnly.push_back(readOnly);
    m_choices.push_back(choices);
    if (!choices.isEmpty()) m_table->horizontalHeaderItem(c)->setToolTip(choices.join(", "));
}

int CMibGrid::ColumnCount() const { return m_table->columnCount(); }
int CMibGrid::DataColumnCount() const { return m_table->columnCount() - (m_rowNumbers ? 1 : 0); }
int CMibGrid::RowCount() const { return m_table->rowCount(); }

void CMibGrid::ClearRows()
{
    const QSignalBlocker block(m_table);
    m_table->setRowCount(0);
    // The entries name rows by position, so old ones would turn up on rows added later.
    m_modified.clear();
}

void CMibGrid::AddRow(const QStringList& values)
{
    // setItem raises itemChanged too; without the flag each filled cell would count as an edit.
    m_filling = true;
    const int row = m_table->rowCount();
    m_table->setRowCount(row + 1);
    int column = 0;
    if (m_rowNumbers) {
        auto* number = new QTableWidgetItem(QString::number(row + 1));
        number->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        m_table->setItem(row, column++, number);
    }
    // Missing values become empty cells and surplus ones are dropped: two values for three data
    // columns leave the third empty.
    for (int i = 0; column < m_table->columnCount(); ++column, ++i) {
        auto* item = new QTableWidgetItem(i < values.size() ? values[i] : QString());
        Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        if (!m_readOnly[column]) flags |= Qt::ItemIsEditable;
        item->setFlags(flags);
        if (m_readOnly[column]) item->setBackground(Qt::white);
        m_table->setItem(row, column, item);
    }
    m_filling = false;
}

QString CMibGrid::Text(int row, int column) const
{
    const QTableWidgetItem* item = m_table->item(row, column + (m_rowNumbers ? 1 : 0));
    return item != nullptr ? item->text() : QString();
}

// A text that differs from the cell's marks it modified and emits EditEnded, just as typing does;
// an absent cell is ignored.
void CMibGrid::SetText(int row, int column, const QString& text)
{
    QTableWidgetItem* item = m_table->item(row, column + (m_rowNumbers ? 1 : 0));
    if (item != nullptr) item->setText(text);
}

QString CMibGrid::ColumnTitle(int listColumn) const
{
    const QTableWidgetItem* header = m_table->horizontalHeaderItem(listColumn);
    return header != nullptr ? header->text().left(1024) : QString();
}

void CMibGrid::Paint(int row, int listColumn)
{
    QTableWidgetItem* item = m_table->item(row, listColumn);
    if (item == nullptr) return;
    // Changing the colour raises itemChanged as well, which would otherwise be taken for another
    // edit.
    m_filling = true;
    const bool modified = std::find(m_modified.begin(), m_modified.end(), std::make_pair(row, listColumn)) !=
                          m_modified.end();
    item->setForeground(modified ? QColor(255, 0, 0) : QColor(Qt::black));
    m_filling = false;
}

void CMibGrid::MarkCellModified(int row, int dataColumn)
{
    const int listColumn = dataColumn + (m_rowNumbers ? 1 : 0);
    const auto cell = std::make_pair(row, listColumn);
    // A cell edited again keeps its first place, so it is listed once and in the order of first
    // edits.
    if (std::find(m_modified.begin(), m_modified.end(), cell) == m_modified.end()) m_modified.push_back(cell);
    Paint(row, listColumn);
}

void CMibGrid::ClearModified()
{
    // The list is emptied before painting, because Paint picks red or black by looking the cell up
    // in it.
    const auto cells = m_modified;
    m_modified.clear();
    for (const auto& c : cells) Paint(c.first, c.second);
}

void CMibGrid::AutoSizeColumn(int listColumn)
{
    m_table->resizeColumnToContents(listColumn);
    m_table->setColumnWidth(listColumn, std::max(m_table->columnWidth(listColumn), 150));
}

void CMibGrid::SetGridLines(bool on) { m_table->setShowGrid(on); }

void CMibGrid::CommitEdit()
{
    // An open cell editor hands its text to the cell and closes.
    for (QWidget* editor : m_table->viewport()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (!editor->isVisible()) continue;
        // The commit has to come before the close, which gives the editor up. Both are protected
        // slots of the view, so they are invoked by name.
        QMetaObject::invokeMethod(m_table, "commitData", Q_ARG(QWidget*, editor));
        QMetaObject::invokeMethod(m_table, "closeEditor", Q_ARG(QWidget*, editor),
                                  Q_ARG(QAbstractItemDelegate::EndEditHint, QAbstractItemDelegate::NoHint));
    }
}
