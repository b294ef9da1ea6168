// The tree's selection: the page of the item selected, shown again when it
// changes, and a unit selected by number.
#include "client/shell/fleetview/LeftView.h"

#include "client/shell/fleetview/UnitTemplate.h"

QTreeWidgetItem* CLeftView::RefreshSelection()
{
    QTreeWidgetItem* selected = currentItem();
    if (IsFilling()) {
        // The list of a folder shows the whole tree's units, or none.
        if (!m_selectionDue) {
            m_selectionDue = true;
            AfterFill([this] {
                m_selectionDue = false;
                RefreshSelection();
            });
        }
        return selected;
    }
    CTreeItemTemplate* object = TemplateOf(selected);
    if (object == nullptr) {
        return nullptr;
    }
    object->Select();
    return selected;
}

void CLeftView::OnSelectionChanged()
{
    Guarded([this] {
        QTreeWidgetItem* selected = currentItem();
        if (selected == nullptr) {
            return;
        }
        RefreshItemState(selected, true);
        RefreshSelection();
    });
}

bool CLeftView::SelectUnit(int unitNumber)
{
    CTreeItemTemplate* root = GetRootTemplate();
    CUnitTemplate* unit = root != nullptr ? root->FindUnitItem(unitNumber) : nullptr;
    if (unit == nullptr || unit->GetTreeItem() == nullptr) {
        return false;
    }
    setCurrentItem(unit->GetTreeItem());
    scrollToItem(unit->GetTreeItem());
    return currentItem() == unit->GetTreeItem();
}

int CLeftView::GetSelectedItemKind()
{
    CTreeItemTemplate* object = GetSelectedTemplate();
    return object != nullptr ? object->GetItemKind() : 0;
}

CTreeItemTemplate* CLeftView::GetSelectedTemplate()
{
    return TemplateOf(currentItem());
}
