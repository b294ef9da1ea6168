#pragma once

#include <QTreeWidget>

// A report list that sorts its rows by a column's text when the operator
// clicks the column's header: the same column again flips the direction,
// another column sorts ascending. Texts compare byte by byte (UTF-8), so
// "10" sorts before "9" and upper case before lower case.
class CListCtrlEx : public QTreeWidget {
    Q_OBJECT
public:
    explicit CListCtrlEx(QWidget* parent = nullptr);

    // Sorts the rows first..last (-1: the last row); false when the column
    // does not exist or the range holds fewer than two rows. Rows keep
    // their data and selection.
    bool SortByColumn(int column, bool ascending, int first = 0, int last = -1);

    int SortColumn() const { return m_sortColumn; }
    bool SortAscending() const { return m_ascending; }

    // A left click on a header item.
    void OnHeaderItemClick(int column);

private:
    int m_sortColumn = -1;
    bool m_ascending = true;
};

// The byte order of two texts: negative, 0 or positive.
int CompareBytes(const QString& first, const QString& second);
