#pragma once

#include <utility>
#include <vector>

#include <QAbstractTableModel>
#include <QColor>
#include <QIcon>
#include <QStringList>

#include "client/controls/CellText.h"

// The data of the editable grid: typed columns, the rows' texts and cell
// data, and the cells the operator changed. Columns are data columns; the
// row index the grid can show lives in the vertical header.
class CTableEditModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum ERole {
        kCellTypeRole = Qt::UserRole + 1, // ECellType as int
        kChoicesRole,                     // QStringList, absent for free entry
        kHasChoicesRole,                  // bool
        kCellDataRole,                    // the owner's integer
        kModifiedRole,                    // bool
    };
    // A (row, column) pair of the modified list.
    using CCell = std::pair<int, int>;

    explicit CTableEditModel(QObject* parent = nullptr);

    // Tracking on records every change made through the grid's editors and
    // commands. A read-only colour of white stands for the system grey.
    void Setup(bool trackModified, QColor modifiedColour = QColor(255, 0, 0), QColor readOnlyColour = Qt::white);
    bool IsTrackingModified() const { return m_track; }

    // Columns. In a grid given images before its first column, that column
    // is preceded by an image column (read-only, not selectable) whose cells
    // show the image their cell data names.
    void SetImages(std::vector<QIcon> images);
    bool HasImageColumn() const { return !m_images.empty(); }
    int InsertColumn(const QString& title, const QStringList* choices, int width, bool readOnly, ECellType type,
                     Qt::Alignment alignment = Qt::AlignLeft, bool selectable = true);
    void ResetGrid();
    void SetIndexColumn(bool on);
    bool HasIndexColumn() const { return m_indexColumn; }
    void SetColumnReadOnly(int column, bool readOnly);
    void SetColumnIncrement(int column, bool on);
    bool IsColumnReadOnly(int column) const;
    bool IsColumnSelectable(int column) const;
    bool HasColumnIncrement(int column) const;
    ECellType GetColumnType(int column) const;
    int GetColumnWidth(int column) const;
    // The texts a pick column offers; empty for free entry.
    QStringList GetColumnChoices(int column) const;
    int GetDataColumnCount() const { return static_cast<int>(m_columns.size()); }
    int GetRowCount() const { return static_cast<int>(m_rows.size()); }

    // Rows. AddRow refuses a list that does not hold one text per column;
    // an empty index text numbers the row from 1.
    bool AddRow(const QStringList& texts, int* newRow = nullptr, const QString& indexText = QString());
    void DeleteRow(int row);
    void DeleteAllRows();
    QString GetIndexText(int row) const;

    // Cells; these never mark a cell modified. Out of range: empty, 0, false.
    void SetCellText(int row, int column, const QString& text);
    QString GetCellText(int row, int column) const;
    bool SetCellData(int row, int column, int value);
    int GetCellData(int row, int column) const;
    bool GetCellNumber(int row, int column, double& value) const;
    bool GetCellInteger(int row, int column, long& value) const;
    bool GetCellPositiveInteger(int row, int column, unsigned long& value) const;
    bool IsCellValid(int row, int column) const;
    // The first cell, row by row, that fails its column's type; false when
    // every cell passes.
    bool FindInvalidCell(int& row, int& column) const;

    // Modified cells, oldest first.
    const std::vector<CCell>& GetModifiedCells() const { return m_modified; }
    bool IsCellModified(int row, int column) const;
    // Lists the cell once and announces it every time.
    void MarkCellModified(int row, int column);
    void ClearModifiedCells();

    // An edit made by the operator: writes the text and, with tracking on,
    // marks the cell.
    void CommitEdit(int row, int column, const QString& text);

    // The context commands. Read-only columns are never changed.
    void ApplyValueToColumn(const QString& value, int column, int firstRow);
    void ApplyRowToRows(int row, int firstRow);
    void ForceSetCell(int row, int column);
    void ForceSetColumn(int column);
    void ForceSetRow(int row);
    void ForceSetTable();
    void IncrementRemaining(int row, int column);

    // Process-wide width of the row-number column; 5 to 2000 pixels.
    static void SetIndexColumnWidth(int width);
    static int GetIndexColumnWidth();

    // QAbstractItemModel.
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

signals:
    void CellModified(int row, int column);

private:
    struct CColumn {
        QString title;
        bool hasChoices = false;
        QStringList choices;
        int width = 0;
        bool readOnly = false;
        ECellType type = ECellType::typeText;
        Qt::Alignment alignment = Qt::AlignLeft;
        bool selectable = true;
        bool increment = false;
    };
    struct CRow {
        QString index;
        QStringList texts;
        std::vector<int> data;
    };
    bool IsCell(int row, int column) const;
    // Writes a text that differs and, with tracking, marks the cell.
    void WriteChanged(int row, int column, const QString& text);

    std::vector<CColumn> m_columns;
    std::vector<CRow> m_rows;
    std::vector<CCell> m_modified;
    std::vector<QIcon> m_images;
    bool m_track = false;
    bool m_indexColumn = false;
    QColor m_modifiedColour = QColor(255, 0, 0);
    QColor m_readOnlyColour;
};
