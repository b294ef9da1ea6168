// The tree's items: made, refreshed, held and deleted; the units taken out;
// the unit types their items wait for.
#include "client/shell/fleetview/LeftView.h"

#include <QMetaObject>

#include <memory>
#include <utility>

#include "client/async/BackgroundCall.h"
#include "client/session/FleetwardenClientDoc.h"
#include "client/session/Sinks.h"
#include "client/shell/fleetview/FleetViewHost.h"
#include "client/shell/fleetview/UnitTemplate.h"
#include "common/qt/Prompter.h"

CTreeItemTemplate* CLeftView::TemplateOf(QTreeWidgetItem* item)
{
    auto* node = dynamic_cast<CTreeItem*>(item);
    return node != nullptr ? node->Object() : nullptr;
}

QTreeWidgetItem* CLeftView::InsertTemplateItem(CTreeItemTemplate* object, QTreeWidgetItem* parent, bool sort,
                                               QTreeWidget* tree)
{
    QTreeWidget* target = tree != nullptr ? tree : this;
    auto* item = new CTreeItem(object);
    object->Attach(item, this, &m_doc);
    item->setText(0, QString::fromStdString(object->GetLabel()));
    const std::vector<QIcon>& images = TreeImages();
    const int image = object->GetImage();
    if (image >= 0 && image < static_cast<int>(images.size())) {
        item->setIcon(0, images[image]);
    }
    item->setChildIndicatorPolicy(object->HasChildren(false) ? QTreeWidgetItem::ShowIndicator
                                                             : QTreeWidgetItem::DontShowIndicatorWhenChildless);
    if (parent == nullptr) {
        target->addTopLevelItem(item);
        if (sort) {
            target->sortItems(0, Qt::AscendingOrder);
        }
    } else {
        parent->addChild(item);
        if (sort) {
            parent->sortChildren(0, Qt::AscendingOrder);
        }
    }
    return item;
}

void CLeftView::RefreshItemState(QTreeWidgetItem* item, bool checkChildren)
{
    CTreeItemTemplate* object = TemplateOf(item);
    if (object == nullptr) {
        return;
    }
    object->CTreeItemTemplate::RefreshItem(false);
    if (!checkChildren) {
        return;
    }
    if (object->HasChildren(true)) {
        item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    } else {
        DeleteChildItems(item, true);
        item->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
        object->SetChildrenPending(true);
    }
}

void CLeftView::DeleteChildItems(QTreeWidgetItem* item, bool collapseFirst)
{
    if (item == nullptr) {
        return;
    }
    if (auto* unit = dynamic_cast<CUnitTemplate*>(TemplateOf(item));
        unit != nullptr && !unit->IsGroupItem() && AreChildItemsHeld(unit->GetUnitId().m_unitNumber)) {
        m_rebuildsDue.insert(unit->GetUnitId().m_unitNumber);
        return;
    }
    MoveSelectionOutOf(item, false);
    if (collapseFirst) {
        item->setExpanded(false);
    }
    // Each child owns its object and its own children.
    const QList<QTreeWidgetItem*> children = item->takeChildren();
    for (QTreeWidgetItem* child : children) {
        delete child;
    }
}

void CLeftView::HoldChildItems(int unitNumber)
{
    ++m_childHolds[unitNumber];
}

void CLeftView::ReleaseChildItems(int unitNumber)
{
    const auto hold = m_childHolds.find(unitNumber);
    if (hold == m_childHolds.end() || --hold->second > 0) {
        return;
    }
    m_childHolds.erase(hold);
    if (m_removalsDue.count(unitNumber) > 0) {
        // Queued: the hold may end inside the Edit's own teardown.
        QMetaObject::invokeMethod(this, &CLeftView::RemoveDueUnits, Qt::QueuedConnection);
    }
    if (m_rebuildsDue.erase(unitNumber) > 0) {
        // Its items go and its record is read again, as when its state changed.
        QMetaObject::invokeMethod(
            this, [this, unitNumber] { OnUnitNotification(unitNumber, IUnitUpdateSink::kOnlineChanged); },
            Qt::QueuedConnection);
    }
}

CChildItemsHold::CChildItemsHold(CLeftView* view, int unitNumber) : m_view(view), m_unitNumber(unitNumber)
{
    if (m_view) {
        m_view->m_holdObjects.insert(this);
        m_view->HoldChildItems(m_unitNumber);
    }
}

CChildItemsHold::~CChildItemsHold()
{
    if (m_view) {
        m_view->m_holdObjects.erase(this);
        m_view->ReleaseChildItems(m_unitNumber);
    }
}

void CLeftView::DropChildItemHolds()
{
    for (CChildItemsHold* hold : m_holdObjects) {
        hold->m_view = nullptr;
    }
    m_holdObjects.clear();
    m_childHolds.clear();
    m_rebuildsDue.clear();
}

void CLeftView::DeleteItem(QTreeWidgetItem* item)
{
    if (item == nullptr) {
        return;
    }
    MoveSelectionOutOf(item, true);
    QTreeWidgetItem* parent = item->parent();
    if (parent != nullptr && parent->childCount() == 1) {
        parent->setExpanded(false);
    }
    delete item;
}

void CLeftView::MoveSelectionOutOf(QTreeWidgetItem* item, bool itself)
{
    // Left to the view, the selection of a row taken out moves to the row
    // now in its place, another unit's perhaps, in the middle of the
    // removal; it goes up to what holds the row instead.
    if (item == nullptr || item->treeWidget() != this) {
        return;
    }
    bool taken = false;
    for (QTreeWidgetItem* up = currentItem(); up != nullptr && !taken; up = up->parent()) {
        taken = up == item && (itself || up != currentItem());
    }
    if (taken) {
        setCurrentItem(itself ? item->parent() : item);
    }
}

void CLeftView::DeleteItemAndEmptyParents(CTreeItemTemplate* object)
{
    // The top item of whichever tree holds the object stays (the target-unit
    // dialog's trees have roots of their own).
    while (object != nullptr) {
        QTreeWidgetItem* item = object->GetTreeItem();
        if (item == nullptr || item->parent() == nullptr || item->childCount() > 0) {
            return;
        }
        CTreeItemTemplate* parent = GetParentTemplate(item);
        DeleteItem(item);
        object = parent;
    }
}

void CLeftView::ExpandItem(CTreeItemTemplate* object)
{
    if (object != nullptr && object->GetTreeItem() != nullptr) {
        object->GetTreeItem()->setExpanded(true);
    }
}

CTreeItemTemplate* CLeftView::GetParentTemplate(QTreeWidgetItem* item)
{
    return item != nullptr ? TemplateOf(item->parent()) : nullptr;
}

CTreeItemTemplate* CLeftView::GetRootTemplate()
{
    return topLevelItemCount() > 0 ? TemplateOf(topLevelItem(0)) : nullptr;
}

bool CLeftView::DeleteUnit(const CUnitId& unitIn)
{
    const CUnitId unit = unitIn;
    const std::string mac = unit.GetMacAddress();
    if (Work().WriteUnderWay(mac)) {
        m_prompter.MessageBox(this, fwwait::WriteUnderWayText(mac), QString(), CPrompter::kInformation,
                              CPrompter::kOk);
        return false;
    }
    // A refusal's reason goes to the document's error reporter; the
    // continuation has only the tree to mend, at once.
    using Result = std::pair<bool, std::string>;
    CFleetwardenClientDoc* doc = &m_doc;
    return fwwait::Write(
        Work(), fwwait::SWait{this, this, fwwait::UnitText("Deleting", mac), {}}, mac,
        [doc, unit] {
            std::string error;
            const bool deleted = doc->DeleteUnit(unit, error);
            if (deleted) {
                // Every window of the document drops the unit, this one
                // too when its wait was cancelled.
                doc->PostMessageToAllViews(unit.m_unitNumber, IUnitUpdateSink::kRemoved);
            }
            return Result(deleted, error);
        },
        [](const Result& result) {
            return result.first ? std::string() : result.second.empty() ? std::string("refused") : result.second;
        },
        [this, number = unit.m_unitNumber](const Result& result) {
            if (result.first) {
                OnUpdate(kHintUnitRemoved, number);
            }
        });
}

void CLeftView::WantUnitType(long unitType)
{
    CAbstractionInfoCollection& infos = m_doc.GetAbstractionInfoCollection();
    if (infos.IsTypeKnown(unitType) || !m_typeLoads.insert(unitType).second) {
        return;
    }
    // A type that could not be read is asked again at the next gesture
    // that wants it. The collection is the document's model.
    fwwait::Background(
        Work(),
        fwwait::SWait{this, nullptr, QString(), [this, unitType](fwwait::CFailure&) { m_typeLoads.erase(unitType); }},
        [&infos, unitType] { infos.LoadUnitType(unitType); }, [this, unitType] { UnitTypeLoaded(unitType); });
}

void CLeftView::UnitTypeLoaded(long unitType)
{
    m_typeLoads.erase(unitType);
    CTreeItemTemplate* root = GetRootTemplate();
    if (root == nullptr || !m_doc.GetAbstractionInfoCollection().IsTypeKnown(unitType)) {
        return;
    }
    // The pictures of the type's family, and the expander of a type that
    // has no settings groups.
    const bool pictures = m_host.IsIconTreeOptionOn();
    std::vector<CTreeItemTemplate*> units;
    root->CollectUnitItems(units);
    for (CTreeItemTemplate* item : units) {
        auto* unit = static_cast<CUnitTemplate*>(item);
        if (unit->GetUnitId().m_unitType != unitType) {
            continue;
        }
        if (pictures) {
            unit->CTreeItemTemplate::RefreshItem(false);
        }
        if (!unit->HasChildren(true)) {
            RefreshItemState(unit->GetTreeItem(), true);
        }
    }
}
