/*
 * Gives the nodes of the unit tree their common behaviour: sorting, selection, refresh, and walks
 * over the items below. A node's object reaches its item, view and document through pointers set
 * by Attach, and most methods do nothing or return an empty result while these are null. Walks
 * such as CountUnits only pass the call down, so the results come from overrides in the items
 * below. Sorting goes through the item's operator<, which reads one comparison shared by all items
 * and set by SortChildren for the length of a sort.
 */
#include "client/shell/fleetview/TreeItemTemplate.h"

#include <QMenu>

#include "client/session/FleetwardenClientDoc.h"
#include "client/shell/fleetview/FleetViewHost.h"
#include "client/shell/fleetview/LeftView.h"
#include "client/shell/fleetview/RightViews.h"

// A null host makes both ends do nothing; otherwise the host has to outlive this object, as the
// destructor calls it again.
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

CTreeItemTemplate::SortCompare CTreeItem::s_compare = nullptr;

// Compares by the sort's callback if one is set, else by the kept labels, ignoring case. Only a
// negative result counts as less, so equal siblings are never out of order. An item of another
// class has no kept label, hence the displayed texts.
bool CTreeItem::operator<(const QTreeWidgetItem& other) const
{
    const auto* node = dynamic_cast<const CTreeItem*>(&other);
    if (node == nullptr) {
        return text(0).compare(other.text(0), Qt::CaseInsensitive) < 0;
    }
    if (s_compare != nullptr && m_object != nullptr && node->m_object != nullptr) {
        return s_compare(m_object.get(), node->m_object.get()) < 0;
    }
    return m_label.compare(node->m_label, Qt::CaseInsensitive) < 0;
}

void CTreeItem::setData(int column, int role, const QVariant& value)
{
    QTreeWidgetItem::setData(column, role, value);
    // Qt's tree items keep display and edit text as one value, so a change through either role has
    // to renew the sort key.
    if (column == 0 && (role == Qt::DisplayRole || role == Qt::EditRole)) {
        m_label = value.toString();
    }
}

IFleetViewHost* CTreeItemTemplate::Host() const
{
    return m_view != nullptr ? &m_view->GetHost() : nullptr;
}

// The first non-null value of each pointer stays; later calls fill only what is still null.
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

// The token's value means nothing. This object holds the only lasting reference, so the handle
// expires when the object is destroyed.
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
        // If the item is gone, no member may be touched; the command still counts as handled.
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
    // Compares neighbours only: for A, C, B the second step finds B before C and stops with a sort
    // needed.
    for (int i = 1; i < m_item->childCount() && inOrder; ++i) {
        inOrder = !(*m_item->child(i) < *m_item->child(i - 1));
    }
    if (!inOrder) {
        m_item->sortChildren(0, Qt::AscendingOrder);
    }
    // Cleared before going down, since the callback belongs to this row of siblings; comparisons
    // outside a sort then use labels.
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

// Adds to the caller's counters without resetting them, so they must start at the wanted value,
// normally 0.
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

// With two groups, levels 0 and 1 hold folders and level 2 and beyond hold units; without a
// hierarchy every level holds units.
bool CTreeItemTemplate::IsUnitLevel(int level)
{
    IFleetViewHost* host = Host();
    CHierarchy* hierarchy = host != nullptr ? host->GetCurrentHierarchy() : nullptr;
    return hierarchy == nullptr || level >= static_cast<int>(hierarchy->GetGroupIds().size());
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

// A top-level item gets null, having no parent item to search. For the last of five children, next
// is 5, which is not below the count, so the result is null too.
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
