// The root and the folders of the unit tree: their commands (detection,
// synchronisation, deletion and refresh of the units below them), lists and
// sort orders.
#include "client/shell/fleetview/TreeItemTemplate.h"

#include <cstdio>
#include <map>

#include "client/session/FleetwardenClientDoc.h"
#include "client/shell/fleetview/FleetViewHost.h"
#include "client/shell/fleetview/LeftView.h"
#include "client/shell/fleetview/RightViews.h"
#include "client/shell/fleetview/UnitTemplate.h"
#include "common/qt/Prompter.h"

void CFolderOperations::AutoDetectIn(CTreeItemTemplate& folder, const std::string& subnetPrefix)
{
    CLeftView* view = folder.GetView();
    if (view == nullptr) {
        return;
    }
    // Greyed in every menu while the window has no detection.
    if (!view->GetHost().HasCommand(kCmdAutodetect) || !view->GetHost().RunFolderCommand(kCmdAutodetect, subnetPrefix)) {
        return;
    }
    view->OnUpdate(kHintUnitsAdded);
    view->RefreshSelection();
}

namespace {

std::vector<CUnitId> UnitIdsBelow(CTreeItemTemplate& folder)
{
    std::vector<CTreeItemTemplate*> items;
    folder.CollectUnitItems(items);
    std::vector<CUnitId> units;
    units.reserve(items.size());
    for (CTreeItemTemplate* item : items) {
        units.push_back(static_cast<CUnitTemplate*>(item)->GetUnitId());
    }
    return units;
}

// Runs `work` for each unit off the GUI thread; the loop holds only ids and
// the document, never an item, which a step may delete.
void RunForEachUnit(CLeftView* view, std::vector<CUnitId> units, std::function<void(const CUnitId&)> work,
                    std::function<void(const CUnitId&)> done, std::function<void()> finished)
{
    auto shared = std::make_shared<const std::vector<CUnitId>>(std::move(units));
    const int count = static_cast<int>(shared->size());
    const bool started = view->GetHost().RunUnitLoop(
        count, [shared, work](int i) { work((*shared)[static_cast<size_t>(i)]); },
        [shared, done](int i) {
            if (done) {
                done((*shared)[static_cast<size_t>(i)]);
            }
        },
        [finished](bool) {
            if (finished) {
                finished();
            }
        });
    if (!started) {
        view->GetPrompter().MessageBox(view, "Another operation on units is running in this window.", QString(),
                                       CPrompter::kInformation, CPrompter::kOk);
    }
}

// After the operator said yes: the server deletes, the tree follows.
void DeleteUnits(CLeftView* view, std::vector<CUnitId> units);

} // namespace

void CFolderOperations::SynchronizeUnitsIn(CTreeItemTemplate& folder)
{
    CLeftView* view = folder.GetView();
    if (view == nullptr) {
        return;
    }
    // The units as the folder holds them when asked: the folder may be gone
    // by the answer, which comes only while the view stands.
    std::vector<CUnitId> units = UnitIdsBelow(folder);
    view->GetPrompter().Ask(
        view, "This action will check online status for each unit.This may take severals minutes. Continue ?",
        QString(), CPrompter::kQuestion, CPrompter::kYesNo, [view, units](CPrompter::EAnswer answer) {
            if (answer != CPrompter::kAnswerYes) {
                return;
            }
            // The model posts a notification for each changed record.
            CFleetwardenClientDoc* doc = &view->GetDocument();
            RunForEachUnit(
                view, units, [doc](const CUnitId& unit) { doc->GetUnitCollection().RefreshUnit(unit, true, true); },
                nullptr, nullptr);
        });
}

void CFolderOperations::RefreshUnitsIn(CTreeItemTemplate& folder)
{
    if (CLeftView* view = folder.GetView()) {
        RefreshUnitsOffThread(view, UnitIdsBelow(folder));
    }
}

void RefreshUnitsOffThread(CLeftView* view, std::vector<CUnitId> units)
{
    CFleetwardenClientDoc* doc = &view->GetDocument();
    RunForEachUnit(
        view, std::move(units),
        [doc](const CUnitId& unit) {
            // A new software version or type drops the unit's groups
            // through the notification the model posts.
            doc->GetAbstractionDataCollection().InvalidateUnit(unit);
            doc->GetUnitCollection().RefreshUnit(unit, true, true);
            CUnitId typed = unit;
            if (doc->GetUnitCollection().RefreshUnitType(typed) && typed.m_unitType != unit.m_unitType) {
                doc->PostMessageToAllViews(unit.m_unitNumber, 4);
            }
        },
        nullptr, [view] { view->RefreshSelection(); });
}

void CFolderOperations::DeleteAllUnitsIn(CTreeItemTemplate& folder)
{
    CLeftView* view = folder.GetView();
    if (view == nullptr) {
        return;
    }
    std::vector<CUnitId> units = UnitIdsBelow(folder);
    const QString question = QString("Are you sure you want to delete all units under this folder ?\n\n%1 unit(s) "
                                     "will be deleted on the server.")
                                 .arg(units.size());
    // Answered only while the view stands; the folder may be gone by then.
    view->GetPrompter().Ask(view, question, QString(), CPrompter::kQuestion, CPrompter::kYesNoDefaultNo,
                            [view, units](CPrompter::EAnswer answer) {
                                if (answer == CPrompter::kAnswerYes) DeleteUnits(view, units);
                            });
}

namespace {

void DeleteUnits(CLeftView* view, std::vector<CUnitId> units)
{
    // The server deletes off the GUI thread; each deleted unit then leaves
    // the tree (and may take this folder with it).
    CFleetwardenClientDoc* doc = &view->GetDocument();
    auto deleted = std::make_shared<std::vector<char>>(units.size(), 0);
    auto index = std::make_shared<std::map<int, size_t>>();
    for (size_t i = 0; i < units.size(); ++i) {
        (*index)[units[i].m_unitNumber] = i;
    }
    RunForEachUnit(
        view, std::move(units),
        [doc, deleted, index](const CUnitId& unit) {
            std::string error;
            (*deleted)[index->at(unit.m_unitNumber)] = doc->DeleteUnit(unit, error) ? 1 : 0;
        },
        [view, deleted, index](const CUnitId& unit) {
            if ((*deleted)[index->at(unit.m_unitNumber)] != 0) {
                view->OnUpdate(kHintUnitRemoved, unit.m_unitNumber);
            }
        },
        nullptr);
}

} // namespace

void CFolderOperations::FillUnitList(CTreeItemTemplate& folder, QWidget* view)
{
    auto* list = dynamic_cast<CUnitListView*>(view);
    if (list != nullptr && folder.GetView() != nullptr) {
        list->Fill(&folder, folder.GetView()->IsShowUnitsOn() || folder.HoldsUnits());
    }
}

bool CWardenTemplate::OnCommand(int commandId)
{
    switch (commandId) {
    case kCmdProperties:
    case kCmdServerProperties:
        ShowServerProperties();
        return true;
    case kCmdRefreshTree:
        RefreshTree();
        return true;
    case kCmdRefresh:
        if (IFleetViewHost* host = Host()) {
            host->RefreshDocument();
        }
        return true;
    default:
        return FolderCommand(*this, commandId) || CTreeItemTemplate::OnCommand(commandId);
    }
}

void CWardenTemplate::ShowServerProperties()
{
    if (IFleetViewHost* host = Host()) {
        host->ShowServerProperties();
    }
}

void CWardenTemplate::CreateChildren()
{
    if (!m_childrenPending || m_view == nullptr) {
        return;
    }
    m_view->DeleteChildItems(m_item, true);
    m_childrenPending = false;
    m_view->FillTree();
}

int CWardenTemplate::GetViewIndex()
{
    return kViewUnitList;
}

void CWardenTemplate::RefreshData(bool)
{
    // The window reloads the document off the GUI thread.
    if (IFleetViewHost* host = Host()) {
        host->RefreshDocument();
    }
}

bool CWardenTemplate::AcceptsUnit(int unitNumber)
{
    IFleetViewHost* host = Host();
    const CFilter* filter = host != nullptr ? host->GetCurrentFilter() : nullptr;
    CUnitId unit;
    if (filter == nullptr || m_doc == nullptr || !m_doc->GetUnitCollection().GetUnitIdByNumber(unitNumber, unit)) {
        return true;
    }
    // From what is held: a unit the filter cannot decide yet is placed
    // once its record and links are read.
    CGroupCollection::CHeldValues held(m_doc->GetGroupCollection());
    const bool accepted = filter->Evaluate(unit, &held);
    if (held.Missing()) {
        if (m_view != nullptr) {
            m_view->WantUnitRecord(unitNumber);
        }
        return false;
    }
    return accepted;
}

bool CGroupFolderTemplate::OnCommand(int commandId)
{
    if (commandId == kCmdRefresh) {
        RefreshUnitsIn(*this);
        return true;
    }
    return FolderCommand(*this, commandId) || CTreeItemTemplate::OnCommand(commandId);
}

int CGroupFolderTemplate::GetViewIndex()
{
    return kViewUnitList;
}

void CGroupFolderTemplate::RefreshData(bool)
{
    // Unit by unit, off the GUI thread.
    RefreshUnitsIn(*this);
}

bool CStaticGroupFolderTemplate::AcceptsUnit(int unitNumber)
{
    CUnitId unit;
    if (m_doc == nullptr || !m_doc->GetUnitCollection().GetUnitIdByNumber(unitNumber, unit)) {
        return false;
    }
    // Placed once its record is held: the tree never waits on the server.
    std::string value;
    if (!m_doc->GetGroupCollection().GetHeldBuiltInGroupValue(unit, m_groupId, value)) {
        if (m_view != nullptr) {
            m_view->WantUnitRecord(unitNumber);
        }
        return false;
    }
    return QString::fromStdString(value).compare(QString::fromStdString(m_label), Qt::CaseInsensitive) == 0;
}

CTreeItemTemplate::SortCompare CStaticGroupFolderTemplate::GetSortCallback()
{
    return m_groupId == CGroupInfoCollection::kSubnet ? &CompareSubnets : nullptr;
}

namespace {

// A subnet label ("10.0.2" or "10.0.2.0") as four numbers, missing ones 0.
bool ParseSubnetLabel(const std::string& text, int values[4])
{
    values[3] = 0;
    char extra = 0;
    const int n = std::sscanf(text.c_str(), "%d.%d.%d.%d%c", &values[0], &values[1], &values[2], &values[3], &extra);
    return n == 3 || n == 4;
}

} // namespace

CSubnetSortKey::CSubnetSortKey(std::string text) : label(std::move(text))
{
    isAddress = ParseSubnetLabel(label, values);
}

int CSubnetSortKey::Compare(const CSubnetSortKey& other) const
{
    // Labels that are no address ("????") go after every address.
    if (!isAddress || !other.isAddress) {
        return isAddress == other.isAddress ? label.compare(other.label) : (isAddress ? -1 : 1);
    }
    for (int i = 0; i < 4; ++i) {
        if (values[i] != other.values[i]) {
            return values[i] - other.values[i];
        }
    }
    return 0;
}

int CStaticGroupFolderTemplate::CompareSubnets(CTreeItemTemplate* first, CTreeItemTemplate* second)
{
    return CSubnetSortKey(first->GetLabel()).Compare(CSubnetSortKey(second->GetLabel()));
}

void CStaticGroupFolderTemplate::AutoDetect()
{
    int prefix[3];
    std::string subnet;
    if (m_groupId == CGroupInfoCollection::kSubnet && ParseDottedTriple(prefix, m_label)) {
        subnet = std::to_string(prefix[0]) + "." + std::to_string(prefix[1]) + "." + std::to_string(prefix[2]);
    }
    AutoDetectIn(*this, subnet);
}

std::string CVirtualGroupFolderTemplate::GetLabel()
{
    if (m_value == -1 || m_doc == nullptr) {
        return "<Unknown>";
    }
    return m_doc->GetGroupInfoCollection().GetGroupInstanceName(m_value);
}

bool CVirtualGroupFolderTemplate::AcceptsUnit(int unitNumber)
{
    CUnitId unit;
    if (m_doc == nullptr || !m_doc->GetUnitCollection().GetUnitIdByNumber(unitNumber, unit)) {
        return false;
    }
    long value = -1;
    if (!m_doc->GetGroupCollection().GetHeldUnitGroupInstance(unit, m_groupId, value)) {
        if (m_view != nullptr) {
            m_view->WantUnitRecord(unitNumber);
        }
        return false;
    }
    const bool known = m_doc->GetGroupInfoCollection().IsInstanceOfGroup(value, m_groupId);
    return m_value == -1 ? !known : known && value == m_value;
}

int CVirtualGroupFolderTemplate::CompareFolders(CTreeItemTemplate* first, CTreeItemTemplate* second)
{
    const auto* a = dynamic_cast<CVirtualGroupFolderTemplate*>(first);
    const auto* b = dynamic_cast<CVirtualGroupFolderTemplate*>(second);
    if (a != nullptr && a->m_value < 0) {
        return 1;
    }
    if (b != nullptr && b->m_value < 0) {
        return -1;
    }
    return first->GetLabel().compare(second->GetLabel());
}
