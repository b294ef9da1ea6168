#include "client/shell/fleetview/LeftView.h"

#include <algorithm>

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QMenu>
#include <QMouseEvent>
#include <QTimer>
#include <QApplication>

#include "client/session/CorbaException.h"
#include "client/session/FleetwardenClientDoc.h"
#include "client/shell/BackgroundCall.h"
#include "client/shell/fleetview/FleetViewHost.h"
#include "client/shell/fleetview/RightViews.h"
#include "client/shell/fleetview/UnitTemplate.h"

CTreeItemTemplate::SortCompare CTreeItem::s_compare = nullptr;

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
    if (column == 0 && (role == Qt::DisplayRole || role == Qt::EditRole)) {
        m_label = value.toString();
    }
}

CLeftView::CLeftView(CFleetwardenClientDoc& doc, IFleetViewHost& host, CPrompter& prompter, QWidget* parent)
    : QTreeWidget(parent), m_doc(doc), m_host(host), m_prompter(prompter)
{
    setHeaderHidden(true);
    setColumnCount(1);
    setIconSize(QSize(24, 16));
    setRootIsDecorated(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setExpandsOnDoubleClick(false);
    // Every row is one picture high: the view need not measure 100,000.
    setUniformRowHeights(true);
    connect(this, &QTreeWidget::currentItemChanged, this, [this] { OnSelectionChanged(); });
    connect(this, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) { OnItemExpanding(item); });
}

CLeftView::~CLeftView()
{
    // Items (and their objects) go before the view's references do.
    blockSignals(true);
    clear();
}

CTreeItemTemplate* CLeftView::TemplateOf(QTreeWidgetItem* item)
{
    auto* node = dynamic_cast<CTreeItem*>(item);
    return node != nullptr ? node->Object() : nullptr;
}

void CLeftView::PlaceUnits(QTreeWidget& tree, const std::vector<int>& unitNumbers)
{
    CWaitCursor wait(&m_host);
    auto* root = new CWardenTemplate;
    InsertTemplateItem(root, nullptr, true, &tree);
    // The root never fills itself with the whole fleet.
    root->SetChildrenPending(false);
    for (int unitNumber : unitNumbers) {
        root->FindOrInsertUnit(unitNumber, false, 0, &tree);
    }
    root->SortChildren(true, &tree);
    root->GetTreeItem()->setExpanded(true);
}

QTreeWidgetItem* CLeftView::PlaceUnit(QTreeWidget& tree, int unitNumber)
{
    CTreeItemTemplate* root = tree.topLevelItemCount() > 0 ? TemplateOf(tree.topLevelItem(0)) : nullptr;
    CUnitTemplate* unit = root != nullptr ? root->FindOrInsertUnit(unitNumber, true, 0, &tree) : nullptr;
    return unit != nullptr ? unit->GetTreeItem() : nullptr;
}

bool CLeftView::PlacedUnit(QTreeWidgetItem* item, CUnitId& unit)
{
    auto* object = dynamic_cast<CUnitTemplate*>(TemplateOf(item));
    if (object == nullptr || object->IsGroupItem()) {
        return false;
    }
    unit = object->GetUnitId();
    return true;
}

std::vector<QTreeWidgetItem*> CLeftView::PlacedUnitsBelow(QTreeWidgetItem* item)
{
    std::vector<QTreeWidgetItem*> items;
    CTreeItemTemplate* object = TemplateOf(item);
    if (object == nullptr) {
        return items;
    }
    std::vector<CTreeItemTemplate*> units;
    object->CollectUnitItems(units);
    for (CTreeItemTemplate* unit : units) {
        if (unit->GetTreeItem() != nullptr) {
            items.push_back(unit->GetTreeItem());
        }
    }
    return items;
}

void CLeftView::RemovePlacedUnit(QTreeWidgetItem* item)
{
    CTreeItemTemplate* parent = GetParentTemplate(item);
    DeleteChildItems(item, true);
    DeleteItem(item);
    DeleteItemAndEmptyParents(parent);
}

template <class F>
void CLeftView::Guarded(F&& f)
{
    try {
        f();
    } catch (CCorbaException* e) {
        m_host.HandleCorbaException(e);
    }
}

void CLeftView::OnInitialUpdate()
{
    if (m_initialised) {
        return;
    }
    m_initialised = true;
    Guarded([this] { InsertRootItem(); });
}

void CLeftView::InsertRootItem()
{
    auto* root = new CWardenTemplate;
    InsertTemplateItem(root, nullptr, true);
    root->CreateChildren();
}

void ServeEventsEvery(QElapsedTimer& clock, int ms)
{
    if (clock.elapsed() >= ms) {
        // Input given during a fill is refused, not kept: replayed after
        // it, a click would land on whatever row the filled tree shows
        // there. The fill is the GUI thread's own work, so no notice.
        fwlegacy::ServeEventsRefusingInput();
        clock.restart();
    }
}

void CLeftView::FillTree()
{
    CTreeItemTemplate* root = GetRootTemplate();
    if (root == nullptr) {
        return;
    }
    QElapsedTimer clock;
    clock.start();
    for (int unitNumber : UnitsInLabelOrder(clock)) {
        root->FindOrInsertUnit(unitNumber, false, 0, nullptr);
        ServeEventsEvery(clock);
    }
    ServeEventsEvery(clock, 0);
    // Units went in in order: this sorts only what is out of it (folders).
    root->SortChildren(true);
    // Checking 100,000 siblings' order is a slice of its own.
    ServeEventsEvery(clock, 0);
}

namespace {

// Unit numbers ordered on keys taken once, events served while they are taken.
template <class MakeKey, class Less>
std::vector<int> OrderedByKey(const std::vector<CUnitId>& units, QElapsedTimer& clock, MakeKey makeKey, Less less)
{
    using Key = decltype(makeKey(units.front()));
    std::vector<std::pair<Key, int>> keyed;
    keyed.reserve(units.size());
    for (const CUnitId& unit : units) {
        keyed.emplace_back(makeKey(unit), unit.m_unitNumber);
        ServeEventsEvery(clock);
    }
    ServeEventsEvery(clock, 0);
    RunLocalStepOffGuiThread("Sorting the tree\u2026", [&] {
        std::stable_sort(keyed.begin(), keyed.end(), [&](const auto& a, const auto& b) { return less(a.first, b.first); });
    });
    std::vector<int> order;
    order.reserve(keyed.size());
    for (const auto& entry : keyed) {
        order.push_back(entry.second);
    }
    return order;
}

} // namespace

std::vector<int> CLeftView::UnitsInLabelOrder(QElapsedTimer& clock)
{
    // The order the tree's own comparison gives: sorting 100,000 siblings in
    // the view would block the GUI thread far longer.
    CUnitCollection& collection = m_doc.GetUnitCollection();
    const int option = m_host.GetViewOption();
    // A copy of 100,000 ids is a slice of its own; the collection is
    // shared with worker threads already.
    std::vector<CUnitId> units;
    RunLocalStepOffGuiThread("Listing the units\u2026", [&] { units = collection.GetUnitIds(); });
    if (units.empty()) {
        return {};
    }
    const auto label = [&](const CUnitId& unit) {
        return BuildUnitLabel(unit, collection.GetUnitInfo(unit.m_unitNumber, false, false), option);
    };
    if (option == IFleetViewHost::kLabelIp) {
        return OrderedByKey(
            units, clock, [&](const CUnitId& unit) { return CSubnetSortKey(label(unit)); },
            [](const CSubnetSortKey& a, const CSubnetSortKey& b) { return a.Compare(b) < 0; });
    }
    // Case-folded keys compared as they are order as a case-blind comparison
    // does; where they do not, the tree's sort afterwards mends it.
    return OrderedByKey(
        units, clock, [&](const CUnitId& unit) { return QString::fromStdString(label(unit)).toCaseFolded(); },
        [](const QString& a, const QString& b) { return a < b; });
}

void CLeftView::AddUnitToTree(int unitNumber)
{
    CUnitId unit;
    CTreeItemTemplate* root = GetRootTemplate();
    if (root != nullptr && !root->IsChildrenPending() && m_doc.GetUnitCollection().GetUnitIdByNumber(unitNumber, unit)) {
        root->FindOrInsertUnit(unitNumber, true, 0, nullptr);
    }
}

bool CLeftView::DeleteUnit(const CUnitId& unit)
{
    std::string error;
    if (!m_doc.DeleteUnit(unit, error)) {
        return false;
    }
    OnUpdate(kHintUnitRemoved, unit.m_unitNumber);
    return true;
}

void CLeftView::OnUpdate(int hint, int unitNumber)
{
    Guarded([&] {
        CTreeItemTemplate* root = GetRootTemplate();
        switch (hint) {
        case kHintUnitAdded:
            AddUnitToTree(unitNumber);
            break;
        case kHintUnitsAdded:
            if (root != nullptr) {
                CWaitCursor wait(&m_host);
                root->SortChildren(true);
            }
            break;
        case kHintUnitRemoved:
            if (root != nullptr) {
                CWaitCursor wait(&m_host);
                root->RemoveUnit(unitNumber);
            }
            break;
        case kHintViewOptions:
            if (root != nullptr) {
                root->RefreshItem(true);
                root->SortChildren(true);
                RefreshSelection();
            }
            break;
        default:
            break;
        }
    });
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

QTreeWidgetItem* CLeftView::RefreshSelection()
{
    QTreeWidgetItem* selected = currentItem();
    CTreeItemTemplate* object = TemplateOf(selected);
    if (object == nullptr) {
        return nullptr;
    }
    CWaitCursor wait(&m_host);
    object->Select();
    return selected;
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
    if (m_rebuildsDue.erase(unitNumber) > 0) {
        QMetaObject::invokeMethod(this, "OnUnitNotification", Qt::QueuedConnection, Q_ARG(int, unitNumber),
                                  Q_ARG(int, 2));
    }
}

CChildItemsHold::CChildItemsHold(CLeftView* view, int unitNumber) : m_view(view), m_unitNumber(unitNumber)
{
    if (m_view) {
        m_view->HoldChildItems(m_unitNumber);
    }
}

CChildItemsHold::~CChildItemsHold()
{
    if (m_view) {
        m_view->ReleaseChildItems(m_unitNumber);
    }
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

void CLeftView::RebuildTree()
{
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
    if (CTreeItemTemplate* root = GetRootTemplate()) {
        root->SortChildren(true);
    }
}

void CLeftView::OnResortTree(bool recursive)
{
    if (CTreeItemTemplate* root = GetRootTemplate()) {
        root->SortChildren(recursive);
    }
}

void CLeftView::ExpandItem(CTreeItemTemplate* object)
{
    if (object != nullptr && object->GetTreeItem() != nullptr) {
        object->GetTreeItem()->setExpanded(true);
    }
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

void CLeftView::CollectFolders(QTreeWidgetItem* item, std::vector<CTreeItemTemplate*>& folders)
{
    CTreeItemTemplate* object = TemplateOf(item);
    if (object == nullptr) {
        return;
    }
    if (object->HoldsUnits()) {
        folders.push_back(object);
        return;
    }
    for (int i = 0; i < item->childCount(); ++i) {
        CollectFolders(item->child(i), folders);
    }
}

void CLeftView::CollectUnitFolders(std::vector<CTreeItemTemplate*>& folders)
{
    if (topLevelItemCount() > 0) {
        CollectFolders(topLevelItem(0), folders);
    }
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

CTreeItemTemplate* CLeftView::GetParentTemplate(QTreeWidgetItem* item)
{
    return item != nullptr ? TemplateOf(item->parent()) : nullptr;
}

CTreeItemTemplate* CLeftView::GetRootTemplate()
{
    return topLevelItemCount() > 0 ? TemplateOf(topLevelItem(0)) : nullptr;
}

bool CLeftView::IsShowUnitsOn()
{
    return m_host.IsShowUnitsOn();
}

void CLeftView::OnMenuCommand(int commandId)
{
    QTreeWidgetItem* selected = currentItem();
    CTreeItemTemplate* object = TemplateOf(selected);
    if (object == nullptr) {
        return;
    }
    Guarded([&] {
        if (commandId == kCmdExpand) {
            ExpandAll(selected);
        } else if (commandId == kCmdCollapse) {
            CollapseAll(selected);
        } else if (!object->OnCommand(commandId) && commandId == kCmdRefreshTree) {
            if (CTreeItemTemplate* root = GetRootTemplate()) {
                root->OnCommand(kCmdRefreshTree);
            }
        }
    });
}

void CLeftView::OnUnitNotification(int unitNumber, int code)
{
    if (code == IUnitUpdateSink::kRemoved) {
        RemoveUnitWhenFree(unitNumber);
        return;
    }
    Guarded([&] {
        if (CTreeItemTemplate* root = GetRootTemplate()) {
            root->NotifyUnit(unitNumber, code);
        }
        // The list or overview on the right shows the same state as the tree.
        if (m_container != nullptr) {
            m_container->OnUnitChanged(unitNumber);
        }
    });
}

void CLeftView::RemoveUnitWhenFree(int unitNumber)
{
    m_removalsDue.insert(unitNumber);
    RemoveDueUnits();
}

void CLeftView::RemoveDueUnits()
{
    if (QApplication::activeModalWidget() == nullptr) {
        // Taken out first: a removal's refill serves events, and a further
        // notice may come in meanwhile.
        std::vector<int> ready;
        for (const int unitNumber : m_removalsDue) {
            if (!AreChildItemsHeld(unitNumber)) {
                ready.push_back(unitNumber);
            }
        }
        for (const int unitNumber : ready) {
            m_removalsDue.erase(unitNumber);
        }
        for (const int unitNumber : ready) {
            OnUpdate(kHintUnitRemoved, unitNumber);
        }
    }
    if (m_removalsDue.empty()) {
        return;
    }
    // Neither the dialog's end nor a hold's release is told to the tree:
    // looked at again shortly.
    if (m_removalTimer == nullptr) {
        m_removalTimer = new QTimer(this);
        m_removalTimer->setSingleShot(true);
        m_removalTimer->setInterval(200);
        connect(m_removalTimer, &QTimer::timeout, this, &CLeftView::RemoveDueUnits);
    }
    m_removalTimer->start();
}

std::vector<std::string> CLeftView::KeyPath(QTreeWidgetItem* item)
{
    std::vector<std::string> path;
    for (QTreeWidgetItem* up = item; up != nullptr; up = up->parent()) {
        CTreeItemTemplate* object = TemplateOf(up);
        path.insert(path.begin(), object != nullptr ? object->GetStateKey() : std::string());
    }
    return path;
}

CLeftView::CTreeState CLeftView::SaveState()
{
    CTreeState state;
    for (QTreeWidgetItemIterator it(this); *it != nullptr; ++it) {
        if ((*it)->isExpanded()) {
            state.expanded.insert(KeyPath(*it));
        }
    }
    if (currentItem() != nullptr) {
        state.selected = KeyPath(currentItem());
    }
    return state;
}

void CLeftView::RestoreState(const CTreeState& state)
{
    QTreeWidgetItem* selected = nullptr;
    // Top down: expanding an item creates the children looked at next.
    std::vector<QTreeWidgetItem*> pending;
    for (int i = topLevelItemCount() - 1; i >= 0; --i) {
        pending.push_back(topLevelItem(i));
    }
    while (!pending.empty()) {
        QTreeWidgetItem* item = pending.back();
        pending.pop_back();
        const std::vector<std::string> path = KeyPath(item);
        if (selected == nullptr && path == state.selected) {
            selected = item;
        }
        if (state.expanded.count(path) == 0) {
            continue;
        }
        item->setExpanded(true);
        for (int i = item->childCount() - 1; i >= 0; --i) {
            pending.push_back(item->child(i));
        }
    }
    if (selected != nullptr && selected != currentItem()) {
        setCurrentItem(selected);
    }
    if (currentItem() != nullptr) {
        scrollToItem(currentItem());
    }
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

void CLeftView::OnItemExpanding(QTreeWidgetItem* item)
{
    CTreeItemTemplate* object = TemplateOf(item != nullptr ? item : currentItem());
    if (object == nullptr) {
        return;
    }
    Guarded([&] {
        CWaitCursor wait(&m_host);
        object->CreateChildren();
    });
}

void CLeftView::ExpandAll(QTreeWidgetItem* item)
{
    QTreeWidgetItem* first = itemAt(0, 0);
    setUpdatesEnabled(false);
    std::vector<QTreeWidgetItem*> pending{item};
    while (!pending.empty()) {
        QTreeWidgetItem* next = pending.back();
        pending.pop_back();
        if (next->childIndicatorPolicy() == QTreeWidgetItem::ShowIndicator || next->childCount() > 0) {
            next->setExpanded(true);
        }
        for (int i = next->childCount() - 1; i >= 0; --i) {
            pending.push_back(next->child(i));
        }
    }
    scrollToItem(first != nullptr ? first : item, QAbstractItemView::PositionAtTop);
    setUpdatesEnabled(true);
}

void CLeftView::CollapseAll(QTreeWidgetItem* item)
{
    if (item->childCount() == 0) {
        return;
    }
    for (int i = 0; i < item->childCount(); ++i) {
        CollapseAll(item->child(i));
    }
    item->setExpanded(false);
}

void CLeftView::contextMenuEvent(QContextMenuEvent* event)
{
    // The menu is the clicked item's, or none: never that of whatever lies
    // under the pointer once something has changed the tree.
    QTreeWidgetItem* item = itemAt(event->pos());
    CTreeItemTemplate* object = TemplateOf(item);
    if (object == nullptr) {
        event->ignore();
        return;
    }
    // Selecting waits on nothing (the page's read goes on behind): the
    // item is still the one clicked when its menu opens.
    setCurrentItem(item);
    Guarded([&] { object->TrackContextMenu(this, event->globalPos()); });
    event->accept();
}

void CLeftView::mouseDoubleClickEvent(QMouseEvent* event)
{
    QTreeWidgetItem* item = itemAt(event->pos());
    CTreeItemTemplate* object = TemplateOf(item);
    if (object == nullptr) {
        QTreeWidget::mouseDoubleClickEvent(event);
        return;
    }
    bool handled = false;
    Guarded([&] { handled = object->OnCommand(kCmdProperties); });
    // The command may have waited (an Edit's read) while the tree changed:
    // nothing more is done, least of all to the row now under the pointer.
    if (handled) {
        event->accept();
        return;
    }
    // No command ran, nor waited: the item clicked opens or closes.
    QTreeWidget::mouseDoubleClickEvent(event);
    item->setExpanded(!item->isExpanded());
}
