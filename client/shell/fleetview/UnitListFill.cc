/*
 * Fills the unit list with a row for each unit still present below a folder, a slice at a time
 * when the folder is large. Start does a small folder in one go; otherwise Slice moves through
 * making rows, ordering them on a worker, putting them in and sizing the columns. Rows belong to
 * the fill until PutIn hands them to the list. Units may go between slices, so an item pointer is
 * used only after its handle was tested. Both ways finish in End, where the list drops the fill.
 */
#include "client/shell/fleetview/UnitListFill.h"

#include <iterator>

#include "client/shell/fleetview/FleetViewHost.h"
#include "client/shell/fleetview/LeftView.h"
#include "client/shell/fleetview/UnitTemplate.h"

// One for the whole program: CUnitListView sets it just for the sort of folder rows and clears it
// again. While it is null, rows compare by their first text.
CTreeItemTemplate::SortCompare CUnitListRow::s_compare = nullptr;

namespace {

// The work of the window whose tree holds `folder`; none outside a tree.
std::shared_ptr<fwwait::CWorkOwner> WorkOf(CTreeItemTemplate& folder)
{
    CLeftView* tree = folder.GetView();
    return tree != nullptr ? tree->GetHost().WorkOwner() : nullptr;
}

} // namespace

CUnitListFill::CUnitListFill(CUnitListView& list, CTreeItemTemplate& folder)
    : CSlicedFill(&list, QStringLiteral("Filling the unit list\u2026"), WorkOf(folder)), m_list(list),
      m_folderAlive(folder.LifeHandle())
{
    folder.CollectUnitItems(m_units);
    m_alive.reserve(m_units.size());
    for (CTreeItemTemplate* item : m_units) {
        m_alive.push_back(item->LifeHandle());
    }
    CLeftView* tree = folder.GetView();
    m_host = tree != nullptr ? &tree->GetHost() : nullptr;
}

CUnitListFill::~CUnitListFill()
{
    qDeleteAll(m_rows);
}

void CUnitListFill::Start()
{
    // Records that ProgressStart was called, so that EndProgress ends it once and a second call
    // does nothing.
    m_progress = m_host != nullptr;
    if (m_host != nullptr) {
        m_host->ProgressStart(static_cast<int>(m_units.size()));
    }
    if (static_cast<int>(m_units.size()) > fwfill::SliceUnits()) {
        // What ran before the list (the tree's own fill) ends its turn.
        Again();
        return;
    }
    MakeRows(true);
    PutIn(CUnitListView::OrderOf(Keys(), m_list.SortsAsAddresses(m_list.m_sortColumn), m_list.m_ascending));
    m_list.SizeColumns();
    End();
}

void CUnitListFill::EndProgress()
{
    if (m_progress) {
        m_progress = false;
        m_host->ProgressEnd();
    }
}

void CUnitListFill::Slice()
{
    if (m_folderAlive.expired()) {
        // The folder left the tree: the list shows nothing of it.
        m_list.m_unitRows.clear();
        // The map was emptied first because it points at rows the fill still owns and deletes in
        // its destructor.
        m_list.DropFill();
        return;
    }
    switch (m_phase) {
    case kRows:
        MakeRows(false);
        if (m_next < m_units.size()) {
            Again();
            return;
        }
        // Texts and sort settings are copied here, so the worker touches no widget.
        OffThread(
            QStringLiteral("Sorting the unit list\u2026"),
            [keys = Keys(), addresses = m_list.SortsAsAddresses(m_list.m_sortColumn), ascending = m_list.m_ascending] {
                return CUnitListView::OrderOf(keys, addresses, ascending);
            },
            [this](std::vector<int> order) {
                m_order = std::move(order);
                m_phase = kPutIn;
            });
        return;
    case kPutIn:
        PutIn(m_order);
        // The column sizing after it is a slice of its own.
        m_phase = kSize;
        Again();
        return;
    case kSize:
        m_list.SizeColumns();
        End();
        return;
    }
}

// A unit that has gone gets no row but still counts as a step, so the progress reaches the total
// given to ProgressStart. The budget is looked at after a unit is done, so each slice gets on by
// at least one.
void CUnitListFill::MakeRows(bool all)
{
    fwfill::CBudget budget;
    while (m_next < m_units.size()) {
        const size_t i = m_next++;
        if (!m_alive[i].expired()) {
            auto* row = new CUnitListRow(m_units[i], m_alive[i]);
            m_list.FillUnitRow(row);
            m_list.m_unitRows.insert(static_cast<CUnitTemplate*>(m_units[i])->GetUnitId().m_unitNumber, row);
            m_rows.push_back(row);
        }
        if (m_host != nullptr) {
            m_host->ProgressStep();
        }
        if (!all && budget.Spent()) {
            return;
        }
    }
}

std::vector<std::string> CUnitListFill::Keys() const
{
    std::vector<std::string> keys;
    keys.reserve(static_cast<size_t>(m_rows.size()));
    for (QTreeWidgetItem* row : m_rows) {
        keys.push_back(row->text(m_list.m_sortColumn).toStdString());
    }
    return keys;
}

void CUnitListFill::PutIn(const std::vector<int>& order)
{
    QList<QTreeWidgetItem*> sorted;
    sorted.reserve(m_rows.size());
    for (int i : order) {
        sorted.push_back(m_rows[i]);
    }
    // From here the rows are no longer the fill's; otherwise its destructor would delete rows the
    // list owns.
    m_rows.clear();
    // Units removed since their rows were made leave the list.
    for (auto it = m_list.m_unitRows.begin(); it != m_list.m_unitRows.end();) {
        it = it.value()->Object() == nullptr ? m_list.m_unitRows.erase(it) : std::next(it);
    }
    const auto gone = [](QTreeWidgetItem* row) {
        if (static_cast<CUnitListRow*>(row)->Object() != nullptr) {
            return false;
        }
        delete row;
        return true;
    };
    // The map was purged above while these rows still existed; deleting them first would leave it
    // with dangling pointers.
    sorted.erase(std::remove_if(sorted.begin(), sorted.end(), gone), sorted.end());
    m_list.m_list->addTopLevelItems(sorted);
}

void CUnitListFill::End()
{
    Release();
    m_list.RowsPutIn();
    m_list.ShowEmptyState();
    m_list.update();
    // Last, since it lets go of this fill.
    m_list.DropFill();
}
