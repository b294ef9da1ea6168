#include "client/shell/fleetview/TreeFill.h"

#include <algorithm>
#include <utility>

#include "client/session/FleetwardenClientDoc.h"
#include "client/shell/fleetview/FleetViewHost.h"
#include "client/shell/fleetview/LeftView.h"
#include "client/shell/fleetview/UnitTemplate.h"
#include "common/qt/Prompter.h"

namespace {

// Unit numbers ordered on keys taken once.
template <class MakeKey, class Less>
std::vector<int> OrderedByKey(const std::vector<CUnitId>& units, MakeKey makeKey, Less less)
{
    using Key = decltype(makeKey(units.front()));
    std::vector<std::pair<Key, int>> keyed;
    keyed.reserve(units.size());
    for (const CUnitId& unit : units) {
        keyed.emplace_back(makeKey(unit), unit.m_unitNumber);
    }
    std::stable_sort(keyed.begin(), keyed.end(), [&](const auto& a, const auto& b) { return less(a.first, b.first); });
    std::vector<int> order;
    order.reserve(keyed.size());
    for (const auto& entry : keyed) {
        order.push_back(entry.second);
    }
    return order;
}

} // namespace

std::vector<int> OrderUnitsByLabel(CUnitCollection& collection, int option, bool heldOnly)
{
    const std::vector<CUnitId> units = collection.GetUnitIds();
    if (units.empty()) {
        return {};
    }
    const auto label = [&](const CUnitId& unit) {
        return BuildUnitLabel(unit,
                              heldOnly ? collection.GetHeldUnitInfo(unit.m_unitNumber)
                                       : collection.GetUnitInfo(unit.m_unitNumber, false, false),
                              option);
    };
    if (option == IFleetViewHost::kLabelIp) {
        return OrderedByKey(
            units, [&](const CUnitId& unit) { return CSubnetSortKey(label(unit)); },
            [](const CSubnetSortKey& a, const CSubnetSortKey& b) { return a.Compare(b) < 0; });
    }
    // Case-folded keys compared as they are order as a case-blind comparison
    // does; where they do not, the tree's sort afterwards mends it.
    return OrderedByKey(
        units, [&](const CUnitId& unit) { return QString::fromStdString(label(unit)).toCaseFolded(); },
        [](const QString& a, const QString& b) { return a < b; });
}

CTreeFill::CTreeFill(CLeftView& view, std::function<void()> ended)
    : CSlicedFill(&view, QStringLiteral("Filling the tree\u2026"), view.GetHost().WorkOwner()), m_view(view),
      m_ended(std::move(ended))
{
}

void CTreeFill::Start()
{
    CFleetwardenClientDoc& doc = m_view.GetDocument();
    CUnitCollection& units = doc.GetUnitCollection();
    const int option = m_view.GetHost().GetViewOption();
    const std::vector<long> linked = m_view.LinkedGroupsWanted();
    const bool large = units.GetUnitSlotCount() > fwfill::SliceUnits();
    if (large || !LinksHeld(doc, linked)) {
        // The document's model outlives the workers of a closing document.
        // The links of the hierarchy's and filter's virtual groups are read
        // here, with the records a large fleet's order needs.
        CFleetwardenClientDoc* model = &doc;
        OffThread(
            QStringLiteral("Sorting the tree\u2026"),
            [model, linked, option, large] {
                CUnitCollection& collection = model->GetUnitCollection();
                model->GetGroupCollection().ReadUnitGroupInstances(collection.GetUnitIds(), linked);
                return OrderUnitsByLabel(collection, option, !large);
            },
            [this](std::vector<int> order) { m_order = std::move(order); });
        return;
    }
    // On the GUI thread: what is held (a record not held is read when its
    // item asks for it).
    m_order = OrderUnitsByLabel(units, option, true);
    if (!Insert(true)) {
        return;
    }
    if (CTreeItemTemplate* root = m_view.GetRootTemplate()) {
        root->SortChildren(true);
    }
    End();
}

bool CTreeFill::LinksHeld(CFleetwardenClientDoc& doc, const std::vector<long>& groups)
{
    if (groups.empty()) {
        return true;
    }
    CGroupCollection& links = doc.GetGroupCollection();
    for (const CUnitId& unit : doc.GetUnitCollection().GetUnitIds()) {
        for (const long group : groups) {
            long instance = -1;
            if (!links.GetHeldUnitGroupInstance(unit, group, instance)) {
                return false;
            }
        }
    }
    return true;
}

bool CTreeFill::Insert(bool all)
{
    const QPointer<CTreeFill> self(this);
    fwfill::CBudget budget;
    while (m_next < m_order.size()) {
        CTreeItemTemplate* root = m_view.GetRootTemplate();
        if (root == nullptr) {
            m_next = m_order.size();
            break;
        }
        root->FindOrInsertUnit(m_order[m_next++], false, 0, nullptr);
        if (!self || Dropped()) {
            return false;
        }
        if (!all && budget.Spent()) {
            break;
        }
    }
    return true;
}

void CTreeFill::Slice()
{
    if (m_next < m_order.size()) {
        if (Insert(false)) {
            // Checking 100,000 siblings' order is a slice of its own.
            Again();
        }
        return;
    }
    // Units went in in order: this sorts only what is out of it (folders).
    if (CTreeItemTemplate* root = m_view.GetRootTemplate()) {
        root->SortChildren(true);
    }
    End();
}

void CTreeFill::End()
{
    Release();
    if (m_ended) {
        const std::function<void()> ended = std::move(m_ended);
        m_ended = nullptr;
        ended();
    }
}

void CTreeFill::Cancelled()
{
    // The tree keeps what was placed; the rest was not read.
    Work().Say(this, CancelledLine(), fwwait::ELine::kReadCancelled);
    End();
}

QString CTreeFill::CancelledLine()
{
    return QStringLiteral("Filling the tree: cancelled; the units not read yet are not shown.");
}

void CTreeFill::Failed(fwwait::CFailure& failure)
{
    const QPointer<CLeftView> view(&m_view);
    const QString text = QString::fromStdString(failure.Text());
    Work().AfterWaits([view, text] {
        if (view) {
            view->GetPrompter().MessageBox(view, "The tree could not be filled: " + text, QString(),
                                           CPrompter::kError, CPrompter::kOk);
        }
    });
    End();
}
