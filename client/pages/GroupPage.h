#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "client/session/UnitInfo.h"
#include "client/shell/fleetview/PageDrawing.h"

class CFleetwardenClientDoc;
class CLeftView;
class CUnitData;

// Rows 0 to count-1 of a table, each from `get`.
template <class H, class Get>
std::vector<H> ReadTableRows(int count, Get&& get)
{
    std::vector<H> rows;
    for (int row = 0; row < count; ++row) {
        rows.push_back(get(row));
    }
    return rows;
}

// The read-only page of one settings group: copies of the unit's
// abstractions, taken off the GUI thread when the item is selected, drawn
// as a report.
class CGroupPage : public CPageView {
public:
    explicit CGroupPage(QWidget* parent);

    // Keeps the unit and flags, reads the copies the flags call for, redraws.
    void Load(CFleetwardenClientDoc& doc, const CUnitId& unit, const std::vector<bool>& flags);
    void SetTreeView(CLeftView* tree) { m_tree = tree; }
    const CUnitId& GetUnitId() const { return m_unitId; }

protected:
    // Runs on a worker thread: takes copies from the document's collection
    // and returns what puts them in place on the GUI thread, so a paint
    // meanwhile draws the old copies whole.
    using Commit = std::function<void()>;
    virtual Commit ReadCopies(CFleetwardenClientDoc& doc, const CUnitId& unit, const std::vector<bool>& flags) = 0;
    bool Flag(size_t index) const { return index < m_flags.size() && m_flags[index]; }
    // A copy read with `get` when flag `index` is set, a blank one otherwise.
    template <class H, class Get>
    static std::shared_ptr<H> ReadCopy(const std::vector<bool>& flags, size_t index, Get&& get)
    {
        auto copy = std::make_shared<H>();
        if (index < flags.size() && flags[index]) {
            *copy = get();
        }
        return copy;
    }
    // The rows of a table read with `count` and `get` when flag `index` is
    // set, none otherwise.
    template <class H, class Count, class Get>
    static std::shared_ptr<std::vector<H>> ReadRows(const std::vector<bool>& flags, size_t index, Count&& count,
                                                    Get&& get)
    {
        auto rows = std::make_shared<std::vector<H>>();
        if (index < flags.size() && flags[index]) {
            *rows = ReadTableRows<H>(count(), get);
        }
        return rows;
    }
    // The heading that replaces a group whose values could not be read.
    static bool DrawUnavailable(QPainter& painter, QRect& row, const CUnitData& copy);
    void mouseReleaseEvent(QMouseEvent* event) override;

    CUnitId m_unitId;
    std::vector<bool> m_flags;

private:
    CLeftView* m_tree = nullptr;
};
