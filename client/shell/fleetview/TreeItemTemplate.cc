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
    // While the menu is up this item may go (its unit removed, the unit's
    // child items rebuilt, the menu with it) or the view; the command goes
    // to the current item, so only while that is still this one. It runs
    // from the event loop, once the menu's own handler has returned.
    const std::weak_ptr<const void> alive = LifeHandle();
    const QPointer<CLeftView> view = owner;
    QObject::connect(menu, &QMenu::triggered, menu, [this, alive, view](QAction* chosen) {
        if (chosen == nullptr || !chosen->data().isValid() || !view) {
            return;
        }
        const int command = chosen->data().toInt();
        QMetaObject::invokeMethod(
            view.data(),
            [this, alive, view, command] {
                if (alive.expired() || !view || view->currentItem() != m_item) {
                    return;
                }
                view->OnMenuCommand(command);
            },
            Qt::QueuedConnection);
    });
    menu->popup(screenPos);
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
        if (tree == nullptr) {
            m_view->FollowPlacedUnit(item->GetTreeItem());
        }
        return item;
    }
    for (int i = 0; i < ChildCount(); ++i) {
        CTreeItemTemplate* child = ChildAt(i);
        if (CUnitTemplate* placed = child->FindOrInsertUnit(unitNumber, sort, level + 1, tree)) {
            return placed;
        }
    }
    bool later = false;
    if (CTreeItemTemplate* folder = CreateGroupFolder(unitNumber, level + 1, &later)) {
        m_view->InsertTemplateItem(folder, m_item, sort, tree);
        if (sort) {
            SortChildren(false, tree);
        }
        return folder->FindOrInsertUnit(unitNumber, sort, level + 1, tree);
    }
    if (later) {
        return nullptr;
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

CTreeItemTemplate* CTreeItemTemplate::CreateGroupFolder(int unitNumber, int level, bool* later)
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
    // Its folder follows from its links or its record: none before they are
    // held (they are read on a worker, and the unit placed then).
    const auto readLater = [&] {
        m_view->WantUnitRecord(unitNumber);
        if (later != nullptr) {
            *later = true;
        }
        return nullptr;
    };
    if (info.IsVirtualGroup(group)) {
        long value = -1;
        if (!m_doc->GetGroupCollection().GetHeldUnitGroupInstance(unit, group, value)) {
            return readLater();
        }
        return new CVirtualGroupFolderTemplate(group, info.IsInstanceOfGroup(value, group) ? value : -1);
    }
    if (CGroupInfoCollection::IsBuiltInGroupId(group)) {
        std::string value;
        if (!m_doc->GetGroupCollection().GetHeldBuiltInGroupValue(unit, group, value)) {
            return readLater();
        }
        return new CStaticGroupFolderTemplate(value, group);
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
