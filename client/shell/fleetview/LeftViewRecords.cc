// The units' records (and the links to the virtual groups that place them)
// the tree lacks: read on a worker in batches, then shown on the unit's item,
// in its place in the tree and on the page beside it.
#include "client/shell/fleetview/LeftView.h"

#include <algorithm>
#include <map>
#include <memory>
#include <set>

#include <QTimer>

#include "client/session/FleetwardenClientDoc.h"
#include "client/async/BackgroundCall.h"
#include "client/shell/fleetview/FleetViewHost.h"
#include "client/shell/fleetview/RightViews.h"
#include "client/shell/fleetview/UnitTemplate.h"

namespace {

using SBatch = std::set<int>;

void ReadRecords(CFleetwardenClientDoc& doc, const SBatch& batch, const std::vector<long>& linkedGroups,
                 const fwwait::CStopToken& stop)
{
    CUnitCollection& units = doc.GetUnitCollection();
    std::vector<CUnitId> present;
    for (const int number : batch) {
        // A cancelled fill drops what this reads: no further call for it.
        if (stop.StopRequested()) {
            return;
        }
        CUnitId unit;
        if (!units.GetUnitIdByNumber(number, unit) || !unit.m_present) {
            continue;
        }
        // A read begun by another reader stores later: this one waits on
        // a read of its own rather than show what is not there yet.
        if (units.GetUnitInfo(number, false, false).GetLoadState() == CUnitData::kLoading) {
            units.GetUnitInfo(number, false, true);
        }
        VxCore::ProductInfo product;
        units.GetUnitProductInfo(unit, product);
        present.push_back(unit);
    }
    doc.GetGroupCollection().ReadUnitGroupInstances(present, linkedGroups);
}

// The tree's unit items by their unit's number.
std::map<int, CUnitTemplate*> PlacedUnits(CTreeItemTemplate& root)
{
    std::vector<CTreeItemTemplate*> items;
    root.CollectUnitItems(items);
    std::map<int, CUnitTemplate*> placed;
    for (CTreeItemTemplate* item : items) {
        auto* unit = static_cast<CUnitTemplate*>(item);
        placed.emplace(unit->GetUnitId().m_unitNumber, unit);
    }
    return placed;
}

} // namespace

void CLeftView::WantUnitRecord(int unitNumber)
{
    // Its read is under way, or being shown: that showing asks nothing.
    if (m_recordsReading.count(unitNumber) > 0) {
        return;
    }
    m_recordsWanted.insert(unitNumber);
    if (!m_recordBatch) {
        // What one turn of the event loop asks goes in one batch.
        m_recordBatch = true;
        QTimer::singleShot(0, this, [this] { ReadWantedRecords(); });
    }
}

void CLeftView::ReadWantedRecords()
{
    auto batch = std::make_shared<const SBatch>(std::move(m_recordsWanted));
    m_recordsWanted.clear();
    if (batch->empty()) {
        m_recordBatch = false;
        return;
    }
    const std::vector<int> units(batch->begin(), batch->end());
    m_recordsReading.insert(batch->begin(), batch->end());
    // The collection is the document's model, which outlives the workers.
    CFleetwardenClientDoc* doc = &m_doc;
    const std::vector<long> linkedGroups = LinkedGroupsWanted();
    fwwait::Background(
        Work(),
        fwwait::SWait{this, nullptr, QString(),
                      [this, units](fwwait::CFailure& failure) {
                          // Asked again by the next gesture, not by a loop.
                          m_recordsWanted.clear();
                          ShowUnitRecords(units);
                          HandOnLostConnection(this, failure);
                      }},
        [doc, batch, linkedGroups](const fwwait::CStopToken& stop) { ReadRecords(*doc, *batch, linkedGroups, stop); },
        [this, units] { ShowUnitRecords(units); });
}

std::vector<long> CLeftView::LinkedGroupsWanted()
{
    std::vector<long> groups;
    if (CHierarchy* hierarchy = m_host.GetCurrentHierarchy()) {
        CGroupInfoCollection& info = m_doc.GetGroupInfoCollection();
        for (const long group : hierarchy->GetGroupIds()) {
            if (info.IsVirtualGroup(group)) {
                groups.push_back(group);
            }
        }
    }
    if (const CFilter* filter = m_host.GetCurrentFilter()) {
        for (const long group : filter->GetVirtualGroupIds()) {
            if (std::find(groups.begin(), groups.end(), group) == groups.end()) {
                groups.push_back(group);
            }
        }
    }
    return groups;
}

void CLeftView::ShowUnitRecords(const std::vector<int>& units)
{
    const auto PlacedLater = [this](CUnitTemplate* unit) {
        if (unit != nullptr) {
            RestorePlacedLater(unit->GetTreeItem());
        }
    };
    Guarded([&] {
        CTreeItemTemplate* root = GetRootTemplate();
        if (root == nullptr) {
            return;
        }
        const std::map<int, CUnitTemplate*> placed = PlacedUnits(*root);
        for (const int number : units) {
            // No longer listed: its item waits for the rebuild or the removal.
            if (!m_doc.GetUnitCollection().IsUnitPresent(number, false)) {
                continue;
            }
            const auto it = placed.find(number);
            if (it != placed.end()) {
                CUnitTemplate* unit = it->second;
                unit->RefreshUnitInfo();
                RefreshItemState(unit->GetTreeItem(), true);
                // Its place may follow from what was read: as a rebuild
                // places it.
                bool refused = false;
                for (QTreeWidgetItem* up = unit->GetTreeItem()->parent(); up != nullptr && !refused;
                     up = up->parent()) {
                    CTreeItemTemplate* ancestor = TemplateOf(up);
                    refused = ancestor != nullptr && !ancestor->AcceptsUnit(number);
                }
                if (refused) {
                    unit->RemoveUnit(number);
                    PlacedLater(root->FindOrInsertUnit(number, true, 0, nullptr));
                }
            } else if (IsFilling()) {
                // The fill may have passed it while it was not held.
                m_placeAfterFill.insert(number);
            } else {
                // Left out while what places it was not held.
                PlacedLater(root->FindOrInsertUnit(number, true, 0, nullptr));
            }
            if (m_container != nullptr) {
                m_container->OnUnitChanged(number);
            }
        }
    });
    for (const int number : units) {
        m_recordsReading.erase(number);
    }
    m_recordBatch = false;
    if (!m_recordsWanted.empty()) {
        m_recordBatch = true;
        QTimer::singleShot(0, this, [this] { ReadWantedRecords(); });
    }
    if (!RecordReadsUnderWay()) {
        m_lateRestore.reset();
    }
}

bool CLeftView::RecordReadsUnderWay() const
{
    return m_recordBatch || !m_recordsWanted.empty() || !m_recordsReading.empty();
}

void CLeftView::PlaceUnitsLeftOut()
{
    const std::set<int> units = std::move(m_placeAfterFill);
    m_placeAfterFill.clear();
    CTreeItemTemplate* root = GetRootTemplate();
    if (units.empty() || root == nullptr) {
        return;
    }
    // One walk of the tree, however many units were left out.
    Guarded([&] {
        const std::map<int, CUnitTemplate*> placed = PlacedUnits(*root);
        for (const int number : units) {
            if (placed.count(number) == 0 && m_doc.GetUnitCollection().IsUnitPresent(number, false)) {
                root->FindOrInsertUnit(number, true, 0, nullptr);
            }
        }
    });
}
