/*
 * Connects a group's tree item to its page, its descriptions and its child items. Showing an item
 * starts a page load that outlasts the call, so the load carries its own test of whether the item
 * still matters. Parent items get their children from one registered function, asked anew at each
 * expansion.
 */
#include "client/pages/GroupItem.h"

#include <QPointer>

#include "client/pages/EditedItem.h"
#include "client/pages/GroupPage.h"
#include "client/session/FleetwardenClientDoc.h"
#include "client/shell/fleetview/LeftView.h"

CGroupItem::CGroupItem(const CUnitId& unit, std::vector<bool> flags)
    : CUnitTemplate(unit, true), m_flags(std::move(flags))
{
}

void CGroupItem::FillView(QWidget* view)
{
    LoadPage(view, {});
}

void CGroupItem::LoadPage(QWidget* view, std::function<void()> shown)
{
    auto* page = dynamic_cast<CGroupPage*>(view);
    if (page == nullptr || m_doc == nullptr) {
        return;
    }
    // The copies are for this item while the tree shows it selected; once
    // another is, or the item left the tree, they are dropped.
    const std::weak_ptr<const void> alive = LifeHandle();
    // Captured instead of `this`, which may be gone when the test runs. The QPointer turns null
    // with the view, and `item` is only compared, never dereferenced. `inTree` tells an item that
    // never had a view from one whose view was destroyed.
    const QPointer<CLeftView> tree = m_view;
    const bool inTree = m_view != nullptr;
    QTreeWidgetItem* const item = m_item;
    page->Load(
        *m_doc, m_unitId, m_flags,
        [alive, tree, inTree, item] { return !alive.expired() && (!inTree || (tree && tree->currentItem() == item)); },
        std::move(shown));
}

CEditedItem::CEditedItem(CGroupItem& item)
    : m_unitId(item.GetUnitId()), m_view(item.GetView()), m_item(&item), m_alive(item.LifeHandle())
{
}

CUnitAbstractionInfo CGroupItem::GetDescription(const char* key) const
{
    // The item was made from its type's descriptions: they are held.
    CUnitAbstractionInfo description;
    // Not examined afterwards: without a document or a match the caller gets a default
    // description.
    bool known = false;
    if (m_doc != nullptr) {
        m_doc->GetAbstractionInfoCollection().FindAbstractionInfo(m_unitId.m_unitType, key, &description, known);
    }
    return description;
}

// Must be built while the item stands. The flags are copied, but the description collection is
// only pointed to, so the document has to outlive the copy.
CItemCopy::CItemCopy(const CGroupItem& item)
    : m_unitType(item.GetUnitId().m_unitType), m_flags(item.GetFlags()),
      m_infos(item.GetDocument() != nullptr ? &item.GetDocument()->GetAbstractionInfoCollection() : nullptr)
{
}

CUnitAbstractionInfo CItemCopy::GetDescription(const char* key) const
{
    CUnitAbstractionInfo description;
    if (m_infos != nullptr) {
        m_infos->GetAbstractionInfo(m_unitType, key, description);
    }
    return description;
}

namespace {

// Shared by all parent items; while it is null they report no children.
CGroupParentItem::ChildGroups s_childGroups = nullptr;

} // namespace

void CGroupParentItem::SetChildGroups(ChildGroups groups)
{
    s_childGroups = groups;
}

bool CGroupParentItem::HasChildren(bool)
{
    // Only counts the makers without running them, so asking creates no items.
    return m_doc != nullptr && s_childGroups != nullptr && !s_childGroups(*this).empty();
}

void CGroupParentItem::CreateChildren()
{
    if (m_view == nullptr || m_doc == nullptr) {
        return;
    }
    // Not collapsed first: the tree is expanding this item right now.
    m_view->DeleteChildItems(GetTreeItem(), false);
    if (s_childGroups == nullptr) {
        return;
    }
    // Runs after the old children are removed, so expanding again does not double them.
    for (const auto& make : s_childGroups(*this)) {
        m_view->InsertTemplateItem(make(), GetTreeItem(), true);
    }
}
