// The tree's fill: the root, the units below it (in slices, see TreeFill.h),
// what waits for the fill's end, and the rebuilds and sorts that follow.
#include "client/shell/fleetview/LeftView.h"

#include <QTreeWidgetItemIterator>

#include "client/session/FleetwardenClientDoc.h"
#include "client/shell/fleetview/TreeFill.h"
#include "client/shell/fleetview/UnitTemplate.h"

void CLeftView::InsertRootItem()
{
    auto* root = new CWardenTemplate;
    InsertTemplateItem(root, nullptr, true);
    root->CreateChildren();
}

void CLeftView::FillTree()
{
    if (m_fill) {
        m_fill->Drop();
    }
    auto* fill = new CTreeFill(*this, [this] { FillEnded(); });
    m_fill = fill;
    fill->Start();
}

bool CLeftView::IsFilling() const
{
    return m_fill != nullptr;
}

void CLeftView::AfterFill(std::function<void()> step)
{
    if (IsFilling()) {
        m_afterFill.push_back(std::move(step));
        return;
    }
    step();
}

void CLeftView::FillEnded()
{
    if (m_fill) {
        m_fill->Drop();
        m_fill = nullptr;
    }
    // Before what waits for the fill (a restore among them) looks at it.
    PlaceUnitsLeftOut();
    // In order; a step that starts another fill leaves the rest to its end.
    while (!IsFilling() && !m_afterFill.empty()) {
        const std::function<void()> step = std::move(m_afterFill.front());
        m_afterFill.erase(m_afterFill.begin());
        step();
    }
}

void CLeftView::RebuildTree()
{
    m_lateRestore.reset();
    Guarded([this] {
        CTreeItemTemplate* root = GetRootTemplate();
        if (root == nullptr) {
            return;
        }
        DeleteChildItems(root->GetTreeItem(), true);
        FillTree();
    });
}

void CLeftView::RebuildSubtree(CTreeItemTemplate* object)
{
    if (IsFilling()) {
        // Of the whole tree once it is whole; an item may go meanwhile.
        const std::weak_ptr<const void> alive = object != nullptr ? object->LifeHandle() : std::weak_ptr<const void>();
        const bool whole = object == nullptr;
        AfterFill([this, object, alive, whole] {
            if (whole || !alive.expired()) {
                RebuildSubtree(object);
            }
        });
        return;
    }
    CTreeItemTemplate* root = GetRootTemplate();
    if (root == nullptr) {
        return;
    }
    if (object == nullptr) {
        object = root;
    }
    setUpdatesEnabled(false);
    Guarded([&] {
        std::vector<CTreeItemTemplate*> present;
        root->CollectUnitItems(present);
        std::vector<CUnitId> excluded;
        for (CTreeItemTemplate* item : present) {
            excluded.push_back(static_cast<CUnitTemplate*>(item)->GetUnitId());
        }
        for (const CUnitId& unit : m_doc.GetUnitCollection().GetUnitIdsExcluding(excluded)) {
            if (unit.m_present) {
                root->FindOrInsertUnit(unit.m_unitNumber, false, 0, nullptr);
            }
        }
        std::vector<CTreeItemTemplate*> below;
        object->CollectUnitItems(below);
        // Units are numbers from here: a removal may delete the items and
        // folders of the list.
        std::vector<int> numbers;
        for (CTreeItemTemplate* item : below) {
            numbers.push_back(static_cast<CUnitTemplate*>(item)->GetUnitId().m_unitNumber);
        }
        for (int number : numbers) {
            CUnitTemplate* unit = root->FindUnitItem(number);
            if (unit == nullptr) {
                continue;
            }
            bool refused = false;
            for (QTreeWidgetItem* up = unit->GetTreeItem()->parent(); up != nullptr && !refused; up = up->parent()) {
                CTreeItemTemplate* ancestor = TemplateOf(up);
                refused = ancestor != nullptr && !ancestor->AcceptsUnit(number);
            }
            if (refused) {
                unit->RemoveUnit(number);
                root->FindOrInsertUnit(number, false, 0, nullptr);
            }
        }
        // The object itself may have gone with its last unit.
        if (CTreeItemTemplate* still = GetRootTemplate()) {
            bool alive = still == object;
            for (QTreeWidgetItemIterator it(this); *it != nullptr && !alive; ++it) {
                alive = TemplateOf(*it) == object;
            }
            (alive ? object : still)->RefreshItem(true);
        }
    });
    setUpdatesEnabled(true);
    viewport()->update();
}

void CLeftView::ResortTree()
{
    OnResortTree(true);
}

void CLeftView::OnResortTree(bool recursive)
{
    // A fill sorts as it ends.
    if (CTreeItemTemplate* root = GetRootTemplate(); root != nullptr && !IsFilling()) {
        root->SortChildren(recursive);
    }
}

void CLeftView::AddUnitToTree(int unitNumber)
{
    if (IsFilling()) {
        // Not put in twice: the fill may hold it in its list already.
        AfterFill([this, unitNumber] {
            CTreeItemTemplate* root = GetRootTemplate();
            if (root != nullptr && root->FindUnitItem(unitNumber) == nullptr) {
                AddUnitToTree(unitNumber);
            }
        });
        return;
    }
    CUnitId unit;
    CTreeItemTemplate* root = GetRootTemplate();
    if (root != nullptr && !root->IsChildrenPending() && m_doc.GetUnitCollection().GetUnitIdByNumber(unitNumber, unit)) {
        root->FindOrInsertUnit(unitNumber, true, 0, nullptr);
    }
}

void CLeftView::OnItemExpanding(QTreeWidgetItem* item)
{
    CTreeItemTemplate* object = TemplateOf(item != nullptr ? item : currentItem());
    if (object == nullptr) {
        return;
    }
    Guarded([&] { object->CreateChildren(); });
}
