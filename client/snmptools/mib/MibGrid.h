#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

class QTableWidget;
class QWidget;

// What the data view needs of a grid: declared columns (title, read-only,
// choice list), rows of texts, the modified cells in the order they were
// changed, and the owner's two notifications. Kept narrow so the client's
// shared editable grid can stand behind it; here a QTableWidget does.
class CMibGrid : public QObject {
    Q_OBJECT
public:
    explicit CMibGrid(QWidget* parent);

    QTableWidget* Widget() const { return m_table; }
    void Reset();
    // The leading row-number column (empty title).
    void AddRowNumberColumn();
    void AddColumn(const QString& title, bool readOnly, const QStringList& choices = {});
    int ColumnCount() const;
    // Columns that hold values (without the row-number column).
    int DataColumnCount() const;
    bool HasRowNumberColumn() const { return m_rowNumbers; }
    void ClearRows();
    void AddRow(const QStringList& values);
    int RowCount() const;
    // Data column `column` of the row; "" when absent.
    QString Text(int row, int column) const;
    void SetText(int row, int column, const QString& text);
    QString ColumnTitle(int listColumn) const;
    // As (row, list column), oldest first.
    const std::vector<std::pair<int, int>>& ModifiedCells() const { return m_modified; }
    void ClearModified();
    void MarkCellModified(int row, int dataColumn);
    void AutoSizeColumn(int listColumn);
    void SetGridLines(bool on);
    // Commits an open cell editor.
    void CommitEdit();

signals:
    void CellSelected(int row, int listColumn);
    void EditEnded();

private:
    void Paint(int row, int listColumn);
    QTableWidget* m_table;
    bool m_rowNumbers = false;
    bool m_filling = false;
    std::vector<bool> m_readOnly;
    std::vector<QStringList> m_choices;
    std::vector<std::pair<int, int>> m_modified;
};
