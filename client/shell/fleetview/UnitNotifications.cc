// What the unit item does with the model's notifications: the record the
// collection holds is shown at once; what must be read from the server
// again (after a write of this client, or the unit's type) is read on a
// worker and shown when it comes, if the item is still there.
#include "client/shell/fleetview/UnitTemplate.h"

#include <QMetaObject>

#include "client/session/FleetwardenClientDoc.h"
#include "client/async/BackgroundCall.h"
#include "client/shell/fleetview/LeftView.h"
#include "client/shell/fleetview/RightViews.h"

namespace {

// What a worker read again of a unit.
struct SUnitReread {
    CUnitId typed;
    bool typeChanged = false;
};

} // namespace

void CUnitTemplate::OnUnitNotification(unsigned code)
{
    if (m_view == nullptr) {
        return;
    }
    CLeftView* view = m_view;
    QTreeWidgetItem* owner = GetOwnerItem();
    const bool selected = view->currentItem() == owner;
    switch (code) {
    case 0:
    case 1:
    case 4:
        ReadAgain(code);
        break;
    case 2:
        // The children go at once; the record, which the server may hold
        // otherwise than this client marked it, is read again.
        view->DeleteChildItems(owner, true);
        if (CTreeItemTemplate* unitItem = CLeftView::TemplateOf(owner)) {
            unitItem->SetChildrenPending(true);
        }
        m_doc->GetAbstractionDataCollection().InvalidateUnit(m_unitId);
        RefreshUnitInfo();
        view->RefreshItemState(owner, true);
        if (selected) {
            view->RefreshSelection();
        }
        ReadAgain(code);
        break;
    case 3:
        RefreshUnitInfo();
        view->RefreshItemState(owner, false);
        if (selected) {
            view->RefreshSelection();
        }
        break;
    default:
        break;
    }
}

void CUnitTemplate::ReadAgain(unsigned code)
{
    // The record anew (a write changed it, its state is in question, or its
    // type may have changed), and for 4 the type the server stored for the
    // unit (the unit itself is not asked), with the new type's descriptions.
    CFleetwardenClientDoc* doc = m_doc;
    const CUnitId unit = m_unitId;
    const bool askType = code == 4 && !m_groupItem;
    const std::weak_ptr<const void> alive = LifeHandle();
    CUnitTemplate* item = this;
    fwwait::Background(
        m_view->Work(), fwwait::SWait{m_view, nullptr, QString(), {}},
        [doc, unit, askType] {
            SUnitReread read;
            read.typed = unit;
            if (askType && doc->GetUnitCollection().RefreshUnitType(read.typed) &&
                read.typed.m_unitType != unit.m_unitType) {
                read.typeChanged = true;
                doc->GetAbstractionInfoCollection().LoadUnitType(read.typed.m_unitType);
            }
            doc->GetUnitCollection().GetUnitInfo(unit.m_unitNumber, false, true);
            return read;
        },
        [alive, item, code](const SUnitReread& read) {
            if (!alive.expired()) {
                item->ShowReadAgain(code, read.typed, read.typeChanged);
            }
        });
}

void CUnitTemplate::ShowReadAgain(unsigned code, const CUnitId& typed, bool typeChanged)
{
    CLeftView* view = m_view;
    QTreeWidgetItem* owner = GetOwnerItem();
    if (view == nullptr || owner == nullptr) {
        return;
    }
    if (typeChanged) {
        // Its groups are those of the new type.
        m_unitId = typed;
        OnUnitNotification(2);
    } else {
        const bool selected = view->currentItem() == owner;
        RefreshUnitInfo();
        if (code != 1) {
            view->RefreshItemState(owner, code == 2 || code == 4);
        }
        if (code == 1 || (code != 0 && selected)) {
            view->RefreshSelection();
        }
    }
    // The list or overview on the right shows the same state as the tree.
    if (CRightViewContainer* container = view->GetViewContainer()) {
        container->OnUnitChanged(m_unitId.m_unitNumber);
    }
}

void CUnitTemplate::PostUnitNotifications(const std::vector<CUnitId>& units, CLeftView* view, int code)
{
    for (const CUnitId& unit : units) {
        const int unitNumber = unit.m_unitNumber;
        QMetaObject::invokeMethod(
            view, [view, unitNumber, code] { view->OnUnitNotification(unitNumber, code); }, Qt::QueuedConnection);
    }
}
