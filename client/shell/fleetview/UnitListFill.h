#pragma once

#include <algorithm>
#include <memory>
#include <numeric>
#include <vector>

#include <QTreeWidgetItem>

#include "client/shell/fleetview/FillSlices.h"
#include "client/shell/fleetview/RightViews.h"
#include "client/shell/fleetview/TreeItemTemplate.h"

class IFleetViewHost;

// Rows sort by their item object's comparison where it has one. A row
// outlives its item when the unit is removed or the tree rebuilt while the
// list stays: the row then has no object.
class CUnitListRow : public QTreeWidgetItem {
public:
    CUnitListRow(CTreeItemTemplate* object, std::weak_ptr<const void> alive)
        : m_object(object), m_alive(std::move(alive))
    {
    }
    CTreeItemTemplate* Object() const { return m_alive.expired() ? nullptr : m_object; }
    bool operator<(const QTreeWidgetItem& other) const override
    {
        const auto* row = dynamic_cast<const CUnitListRow*>(&other);
        if (s_compare != nullptr && row != nullptr) {
            return s_compare(m_object, row->m_object) < 0;
        }
        return text(0) < other.text(0);
    }
    static CTreeItemTemplate::SortCompare s_compare;

private:
    CTreeItemTemplate* m_object;
    std::weak_ptr<const void> m_alive;
};

// The order of `keys` (indexes), stable; on a worker.
template <class Key, class Less>
std::vector<int> OrderOf(const std::vector<Key>& keys, Less less)
{
    std::vector<int> order(keys.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return less(keys[static_cast<size_t>(a)], keys[static_cast<size_t>(b)]);
    });
    return order;
}

// One fill of the list with a folder's units: rows made in slices (events
// served in between may remove units or rebuild the tree: only handles are
// trusted across them), ordered as the list is sorted on keys taken once (the
// view's own sort unpacks two texts per comparison), put in at once, the
// columns sized.
class CUnitListFill : public CSlicedFill {
    Q_OBJECT
public:
    CUnitListFill(CUnitListView& list, CTreeItemTemplate& folder);
    ~CUnitListFill() override;
    // Fills at once when the folder fits in one slice; else starts the fill
    // the event loop goes on with.
    void Start();
    // The progress bar is the list's no longer (the list refilled or gone).
    void EndProgress();

protected:
    void Slice() override;

private:
    // Rows for the next units, a slice's worth unless `all`.
    void MakeRows(bool all);
    // The texts of the column the rows are ordered by.
    std::vector<std::string> Keys() const;
    // The rows in `order` (indexes into those made) into the list.
    void PutIn(const std::vector<int>& order);
    void End();

    CUnitListView& m_list;
    IFleetViewHost* m_host = nullptr;
    std::weak_ptr<const void> m_folderAlive;
    std::vector<CTreeItemTemplate*> m_units;
    std::vector<std::weak_ptr<const void>> m_alive;
    size_t m_next = 0;
    // Made, not in the list yet: the fill's own until then.
    QList<QTreeWidgetItem*> m_rows;
    std::vector<int> m_order;
    bool m_progress = false;
    enum EPhase { kRows, kPutIn, kSize } m_phase = kRows;
};
