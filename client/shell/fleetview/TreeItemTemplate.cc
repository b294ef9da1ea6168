#include "client/shell/fleetview/TreeItemTemplate.h"

#include <cstdio>
#include <map>

#include <QMenu>
#include <QPointer>

#include "client/session/CorbaException.h"
#include "client/session/FleetwardenClientDoc.h"
#include "client/shell/fleetview/FleetViewHost.h"
#include "client/shell/fleetview/LeftView.h"
#include "client/shell/fleetview/RightViews.h"
#include "client/shell/fleetview/UnitTemplate.h"
#include "common/qt/Prompter.h"

CWaitCursor::CWaitCursor(IFleetViewHost* host) : m_host(host)
{
    if (m_host != nullptr) {
        m_host->BeginWaitCursor();
    }
}

CWaitCursor::~CWaitCursor()
{
    if (m_host != nullptr) {
        m_host->EndWaitCursor();
    }
}

CTreeItemTemplate::CTreeItemTemplate() = default;
CTreeItemTemplate::~CTreeItemTemplate() = default;

IFleetViewHost* CTreeItemTemplate::Host() const
{
    return m_view != nullptr ? &m_view->GetHost() : nullptr;
}

void CTreeItemTemplate::Attach(QTreeWidgetItem* item, CLeftView* view, CFleetwardenClientDoc* doc)
{
    if (m_item == nullptr) {
        m_item = item;
    }
    if (m_view == nullptr) {
        m_view = view;
    }
    if (m_doc == nullptr) {
        m_doc = doc;
    }
}

bool IsDelegatedCommand(int commandId)
{
    switch (commandId) {
    case kCmdEditSnmp:
    case kCmdProperties:
    case kCmdAutodetect:
    case kCmdTransferFromUnit:
    case kCmdTransferToUnit:
    case kCmdSnmpV3Users:
    case kCmdSnmpPreferences:
    case kCmdTelnet:
    case kCmdBrowser:
    case kCmdSaveXml:
    case kCmdSaveTgx:
        return true;
    default:
        return commandId >= kCmdAction1 && commandId <= kCmdAction10;
    }
}

void GreyMissingCommands(QMenu& menu, IFleetViewHost* host)
{
    for (QAction* action : menu.actions()) {
        if (QMenu* sub = action->menu()) {
            GreyMissingCommands(*sub, host);
            bool any = false;
            for (QAction* inner : sub->actions()) {
                any = any || (!inner->isSeparator() && inner->isEnabled());
            }
            action->setEnabled(any);
        } else if (action->data().isValid() && IsDelegatedCommand(action->data().toInt()) &&
                   (host == nullptr || !host->HasCommand(action->data().toInt()))) {
            action->setEnabled(false);
        }
    }
}

void RemoveCommand(QMenu& menu, int commandId)
{
    for (QAction* action : menu.actions()) {
        if (QMenu* sub = action->menu()) {
            RemoveCommand(*sub, commandId);
        } else if (action->data().isValid() && action->data().toInt() == commandId) {
            menu.removeAction(action);
            delete action;
        }
    }
}

QMenu* CTreeItemTemplate::LoadContextMenu()
{
    m_menu = LoadTreeMenu(GetMenuId());
    if (m_menu != nullptr) {
        GreyMissingCommands(*m_menu, Host());
    }
    return m_menu.get();
}

bool CTreeItemTemplate::TrackContextMenu(CLeftView* owner, const QPoint& screenPos, bool destructive)
{
    QMenu* menu = LoadContextMenu();
    if (menu == nullptr || owner == nullptr) {
        return false;
    }
    if (!destructive) {
        RemoveCommand(*menu, kCmdDelete);
    }
    // The menu's loop may delete this item (its unit removed, the unit's
    // child items rebuilt) or the view; the command goes to the current
    // item, so only while that is still this one.
    const std::weak_ptr<const void> alive = LifeHandle();
    const QPointer<CLeftView> view = owner;
    QAction* chosen = menu->exec(screenPos);
    if (alive.expired() || !view || view->currentItem() != m_item) {
        return false;
    }
    if (chosen != nullptr && chosen->data().isValid()) {
        view->OnMenuCommand(chosen->data().toInt());
    }
    return true;
}

std::weak_ptr<const void> CTreeItemTemplate::LifeHandle() const
{
    if (!m_life) {
        m_life = std::make_shared<const int>(0);
    }
    return m_life;
}

bool CTreeItemTemplate::OnCommand(int commandId)
{
    if (commandId == kCmdRefresh) {
        // A refresh waits on the server with the windows live: this item
        // may be gone when it ends.
        const std::weak_ptr<const void> alive = LifeHandle();
        RefreshData(false);
        if (!alive.expired()) {
            Select();
        }
        return true;
    }
    return false;
}

void CTreeItemTemplate::Select()
{
    if (m_view == nullptr || m_view->GetViewContainer() == nullptr) {
        return;
    }
    CWaitCursor wait(Host());
    QWidget* view = m_view->GetViewContainer()->ShowView(GetViewIndex());
    if (view != nullptr) {
        FillView(view);
    }
}

void CTreeItemTemplate::RefreshItem(bool recursive)
{
    if (m_item == nullptr) {
        return;
    }
    m_item->setText(0, QString::fromStdString(GetLabel()));
    const std::vector<QIcon>& images = TreeImages();
    const int image = GetImage();
    if (image >= 0 && image < static_cast<int>(images.size())) {
        m_item->setIcon(0, images[image]);
    }
    if (recursive) {
        for (int i = 0; i < m_item->childCount(); ++i) {
            if (CTreeItemTemplate* child = CLeftView::TemplateOf(m_item->child(i))) {
                child->RefreshItem(true);
            }
        }
    }
}

void CTreeItemTemplate::SortChildren(bool recursive, QTreeWidget* tree)
{
    (void)tree;
    CTreeItemTemplate* first = GetFirstChild();
    if (m_item == nullptr || first == nullptr) {
        return;
    }
    // The first child's comparison orders all siblings (labels otherwise).
    CTreeItem::s_compare = first->GetSortCallback();
    // Siblings inserted in order (a filled fleet) need no sort: Qt's would
    // still move every row and lay the view out again.
    bool inOrder = true;
    for (int i = 1; i < m_item->childCount() && inOrder; ++i) {
        inOrder = !(*m_item->child(i) < *m_item->child(i - 1));
    }
    if (!inOrder) {
        m_item->sortChildren(0, Qt::AscendingOrder);
    }
    CTreeItem::s_compare = nullptr;
    if (recursive) {
        for (int i = 0; i < m_item->childCount(); ++i) {
            if (CTreeItemTemplate* child = CLeftView::TemplateOf(m_item->child(i))) {
                child->SortChildren(true, tree);
            }
        }
    }
}

void CTreeItemTemplate::RebuildSubtree()
{
    if (m_view != nullptr) {
        m_view->RebuildSubtree(this);
    }
}

CUnitTemplate* CTreeItemTemplate::FindOrInsertUnit(int unitNumber, bool sort, int level, QTreeWidget* tree)
{
    if (!AcceptsUnit(unitNumber)) {
        return nullptr;
    }
    if (IsUnitLevel(level)) {
        CUnitId unit;
        if (m_doc == nullptr || !m_doc->GetUnitCollection().GetUnitIdByNumber(unitNumber, unit)) {
            return nullptr;
        }
        auto* item = new CUnitTemplate(unit, false);
        m_view->InsertTemplateItem(item, m_item, sort, tree);
        if (sort) {
            SortChildren(false, tree);
        }
        return item;
    }
    for (int i = 0; i < ChildCount(); ++i) {
        CTreeItemTemplate* child = ChildAt(i);
        if (CUnitTemplate* placed = child->FindOrInsertUnit(unitNumber, sort, level + 1, tree)) {
            return placed;
        }
    }
    if (CTreeItemTemplate* folder = CreateGroupFolder(unitNumber, level + 1)) {
        m_view->InsertTemplateItem(folder, m_item, sort, tree);
        if (sort) {
            SortChildren(false, tree);
        }
        return folder->FindOrInsertUnit(unitNumber, sort, level + 1, tree);
    }
    // The level is skipped here; past the last level the unit lands below.
    return FindOrInsertUnit(unitNumber, sort, level + 1, tree);
}

CUnitTemplate* CTreeItemTemplate::FindUnitItem(int unitNumber)
{
    for (int i = 0; i < ChildCount(); ++i) {
        CTreeItemTemplate* child = ChildAt(i);
        if (CUnitTemplate* found = child->FindUnitItem(unitNumber)) {
            return found;
        }
    }
    return nullptr;
}

bool CTreeItemTemplate::RemoveUnit(int unitNumber)
{
    CUnitTemplate* unit = FindUnitItem(unitNumber);
    return unit != nullptr && unit->RemoveUnit(unitNumber);
}

bool CTreeItemTemplate::NotifyUnit(int unitNumber, int code)
{
    CUnitTemplate* unit = FindUnitItem(unitNumber);
    return unit != nullptr && unit->NotifyUnit(unitNumber, code);
}

void CTreeItemTemplate::CountUnits(int& online, int& offline)
{
    for (int i = 0; i < ChildCount(); ++i) {
        CTreeItemTemplate* child = ChildAt(i);
        child->CountUnits(online, offline);
    }
}

void CTreeItemTemplate::CollectUnitItems(std::vector<CTreeItemTemplate*>& items)
{
    for (int i = 0; i < ChildCount(); ++i) {
        CTreeItemTemplate* child = ChildAt(i);
        child->CollectUnitItems(items);
    }
}

int CTreeItemTemplate::GetDepth() const
{
    int depth = 0;
    for (QTreeWidgetItem* p = m_item != nullptr ? m_item->parent() : nullptr; p != nullptr; p = p->parent()) {
        ++depth;
    }
    return depth;
}

bool CTreeItemTemplate::IsUnitLevel(int level)
{
    IFleetViewHost* host = Host();
    CHierarchy* hierarchy = host != nullptr ? host->GetCurrentHierarchy() : nullptr;
    return hierarchy == nullptr || level >= static_cast<int>(hierarchy->GetGroupIds().size());
}

CTreeItemTemplate* CTreeItemTemplate::CreateGroupFolder(int unitNumber, int level)
{
    IFleetViewHost* host = Host();
    CHierarchy* hierarchy = host != nullptr ? host->GetCurrentHierarchy() : nullptr;
    if (hierarchy == nullptr || level < 1 || m_doc == nullptr) {
        return nullptr;
    }
    const long group = hierarchy->GetGroupIdAt(static_cast<unsigned>(level - 1));
    if (group == -1) {
        return nullptr;
    }
    CUnitId unit;
    if (!m_doc->GetUnitCollection().GetUnitIdByNumber(unitNumber, unit)) {
        return nullptr;
    }
    CGroupInfoCollection& info = m_doc->GetGroupInfoCollection();
    if (info.IsVirtualGroup(group)) {
        const long value = m_doc->GetGroupCollection().GetUnitGroupInstance(unit, group);
        return new CVirtualGroupFolderTemplate(group, info.IsInstanceOfGroup(value, group) ? value : -1);
    }
    if (CGroupInfoCollection::IsBuiltInGroupId(group)) {
        return new CStaticGroupFolderTemplate(m_doc->GetGroupCollection().GetBuiltInGroupValue(unit, group), group);
    }
    char text[512];
    snprintf(text, sizeof text,
             "Hierarchy '%s' contains group ID '%ld', which is not valid on the server.\nThis group ID will be "
             "locally removed from the hierarchy.\n\nYou should edit and save the hierarchy to avoid getting this "
             "warning next time you use it.",
             hierarchy->GetName().c_str(), group);
    m_view->GetPrompter().MessageBox(m_view, QString::fromUtf8(text), QString(), CPrompter::kWarning, CPrompter::kOk);
    hierarchy->RemoveGroup(group);
    return nullptr;
}

CTreeItemTemplate* CTreeItemTemplate::GetFirstChild() const
{
    return m_item != nullptr && m_item->childCount() > 0 ? CLeftView::TemplateOf(m_item->child(0)) : nullptr;
}

int CTreeItemTemplate::ChildCount() const
{
    return m_item != nullptr ? m_item->childCount() : 0;
}

CTreeItemTemplate* CTreeItemTemplate::ChildAt(int index) const
{
    return m_item != nullptr ? CLeftView::TemplateOf(m_item->child(index)) : nullptr;
}

CTreeItemTemplate* CTreeItemTemplate::GetNextSibling() const
{
    if (m_item == nullptr || m_item->parent() == nullptr) {
        return nullptr;
    }
    QTreeWidgetItem* parent = m_item->parent();
    const int next = parent->indexOfChild(m_item) + 1;
    return next < parent->childCount() ? CLeftView::TemplateOf(parent->child(next)) : nullptr;
}

void CTreeItemTemplate::ShowMessageLog(const std::string& title, const std::string& lines)
{
    if (IFleetViewHost* host = Host()) {
        host->ShowMessageLog(title, lines);
    }
}

// Root and folders.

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

} // namespace

void CFolderOperations::SynchronizeUnitsIn(CTreeItemTemplate& folder)
{
    CLeftView* view = folder.GetView();
    if (view == nullptr ||
        view->GetPrompter().MessageBox(
            view,
            "This action will check online status for each unit.This may take severals minutes. Continue ?",
            QString(), CPrompter::kQuestion, CPrompter::kYesNo) != CPrompter::kAnswerYes) {
        return;
    }
    // The model posts a notification for each changed record.
    CFleetwardenClientDoc* doc = &view->GetDocument();
    RunForEachUnit(view, UnitIdsBelow(folder),
                   [doc](const CUnitId& unit) { doc->GetUnitCollection().RefreshUnit(unit, true, true); }, nullptr,
                   nullptr);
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
    if (view->GetPrompter().MessageBox(view, question, QString(), CPrompter::kQuestion, CPrompter::kYesNoDefaultNo) !=
        CPrompter::kAnswerYes) {
        return;
    }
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
    if (m_view == nullptr) {
        return;
    }
    CWaitCursor wait(Host());
    m_childrenPending = true;
    m_view->DeleteChildItems(m_item, true);
    m_doc->Reload();
    Host()->ReapplyHierarchy();
    Host()->ReapplyFilter();
    m_view->RefreshItemState(m_item, true);
    CreateChildren();
}

bool CWardenTemplate::AcceptsUnit(int unitNumber)
{
    IFleetViewHost* host = Host();
    const CFilter* filter = host != nullptr ? host->GetCurrentFilter() : nullptr;
    CUnitId unit;
    if (filter == nullptr || m_doc == nullptr || !m_doc->GetUnitCollection().GetUnitIdByNumber(unitNumber, unit)) {
        return true;
    }
    return filter->Evaluate(unit, &m_doc->GetGroupCollection());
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
    CWaitCursor wait(Host());
    // A child's refresh waits with the windows live, during which any item
    // may go: each child is asked for before its turn.
    const std::weak_ptr<const void> alive = LifeHandle();
    std::vector<std::pair<CTreeItemTemplate*, std::weak_ptr<const void>>> children;
    for (int i = 0; i < ChildCount(); ++i) {
        CTreeItemTemplate* child = ChildAt(i);
        children.emplace_back(child, child->LifeHandle());
    }
    for (const auto& [child, childAlive] : children) {
        if (!childAlive.expired()) {
            child->RefreshData(true);
        }
    }
    if (!alive.expired() && m_view != nullptr) {
        m_view->RefreshItemState(m_item, true);
    }
}

bool CStaticGroupFolderTemplate::AcceptsUnit(int unitNumber)
{
    CUnitId unit;
    if (m_doc == nullptr || !m_doc->GetUnitCollection().GetUnitIdByNumber(unitNumber, unit)) {
        return false;
    }
    const CUnitInfo record = m_doc->GetUnitCollection().GetUnitInfo(unitNumber, false, false);
    if (record.GetLoadState() != CUnitData::kLoaded) {
        return false;
    }
    return QString::fromStdString(m_doc->GetGroupCollection().GetBuiltInGroupValue(unit, m_groupId))
               .compare(QString::fromStdString(m_label), Qt::CaseInsensitive) == 0;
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
    const long value = m_doc->GetGroupCollection().GetUnitGroupInstance(unit, m_groupId);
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
