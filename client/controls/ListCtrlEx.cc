/*
 * Sorts the top-level rows of a list in place by one column's text. A header click settles the
 * column and direction and hands them to SortByColumn, which takes the rows out, orders them and
 * puts the same items back. The column and direction of the last click are kept for the next one;
 * a direct call to SortByColumn leaves them alone.
 */
#include "client/controls/ListCtrlEx.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include <QHeaderView>

int CompareBytes(const QString& first, const QString& second)
{
    return std::strcmp(first.toUtf8().constData(), second.toUtf8().constData());
}

CListCtrlEx::CListCtrlEx(QWidget* parent) : QTreeWidget(parent)
{
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setSortingEnabled(false);
    header()->setSectionsClickable(true);
    connect(header(), &QHeaderView::sectionClicked, this, &CListCtrlEx::OnHeaderItemClick);
}

bool CListCtrlEx::SortByColumn(int column, bool ascending, int first, int last)
{
    const int count = topLevelItemCount();
    if (last < 0) {
        last = count - 1;
    }
    first = std::max(first, 0);
    last = std::min(last, count - 1);
    if (column < 0 || column >= columnCount() || last - first < 1) {
        return false;
    }
    QTreeWidgetItem* current = currentItem();
    std::vector<std::pair<QTreeWidgetItem*, bool>> rows;
    for (int i = first; i <= last; ++i) {
        QTreeWidgetItem* item = topLevelItem(i);
        rows.emplace_back(item, item->isSelected());
    }
    std::stable_sort(rows.begin(), rows.end(), [&](const auto& a, const auto& b) {
        const int order = CompareBytes(a.first->text(column), b.first->text(column));
        return ascending ? order < 0 : order > 0;
    });
    const QSignalBlocker quiet(this);
    // Taken from the end so that the lower indexes stay valid. A taken item is not deleted;
    // nothing in the list owns it until it is inserted again below.
    for (int i = last; i >= first; --i) {
        takeTopLevelItem(i);
    }
    for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
        insertTopLevelItem(first + i, rows[i].first);
    }
    // Taking a row out drops its selection, so the flags saved before are put back.
    for (const auto& row : rows) {
        row.first->setSelected(row.second);
    }
    if (current != nullptr) {
        setCurrentItem(current, 0, QItemSelectionModel::NoUpdate);
    }
    return true;
}

void CListCtrlEx::OnHeaderItemClick(int column)
{
    m_ascending = column == m_sortColumn ? !m_ascending : true;
    m_sortColumn = column;
    SortByColumn(column, m_ascending);
}
