#include "client/shell/fleetview/LeftView.h"

#include <algorithm>

#include <QApplication>
#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QTimer>

#include "client/session/CorbaException.h"
#include "client/session/FleetwardenClientDoc.h"
#include "client/async/BackgroundCall.h"
#include "client/shell/fleetview/FleetViewHost.h"
#include "client/shell/fleetview/RightViews.h"
#include "client/shell/fleetview/TreeFill.h"
#include "client/shell/fleetview/UnitTemplate.h"
#include "common/qt/Prompter.h"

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
    connect(this, &QTreeWidget::currentItemChanged, this, [this] {
        DropLateSelection();
        OnSelectionChanged();
    });
    connect(this, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) { OnItemExpanding(item); });
}

CLeftView::~CLeftView()
{
    // A fill under way goes first: none of its slices runs on what follows.
    delete m_fill.data();
    // Holds that outlive the view (an operation dropped with the view's
    // children, after these members went) release nothing of it.
    DropChildItemHolds();
    // Items (and their objects) go before the view's references do.
    blockSignals(true);
    clear();
}

void CLeftView::Guarded(const std::function<void()>& f)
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

void CLeftView::FillTree()
{
    if (m_fill) {
        m_fill->Drop();
    }
    auto* fill = new CTreeFill(*this, [this] { FillEnded(); });
    m_fill = fill;
    fill->Start();
}

bool CLeftView::IsFilling() const
{
    return m_fill != nullptr;
}

void CLeftView::AfterFill(std::function<void()> step)
{
    if (IsFilling()) {
        m_afterFill.push_back(std::move(step));
        return;
    }
    step();
}

void CLeftView::FillEnded()
{
    if (m_fill) {
        m_fill->Drop();
        m_fill = nullptr;
    }
    // Before what waits for the fill (a restore among them) looks at it.
    PlaceUnitsLeftOut();
    // In order; a step that starts another fill leaves the rest to its end.
    while (!IsFilling() && !m_afterFill.empty()) {
        const std::function<void()> step = std::move(m_afterFill.front());
        m_afterFill.erase(m_afterFill.begin());
        step();
    }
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
            if (IsFilling()) {
                // The fill's end sorts.
                break;
            }
            if (root != nullptr) {
                root->SortChildren(true);
            }
            break;
        case kHintUnitRemoved:
            // A unit not put in yet: the fill passes it over, since the
            // model no longer holds it.
            if (root != nullptr) {
                root->RemoveUnit(unitNumber);
            }
            break;
        case kHintViewOptions:
            if (IsFilling()) {
                AfterFill([this] { OnUpdate(kHintViewOptions); });
                break;
            }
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

void CLeftView::RebuildTree()
{
    m_lateRestore.reset();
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
    if (IsFilling()) {
        // Of the whole tree once it is whole; an item may go meanwhile.
        const std::weak_ptr<const void> alive = object != nullptr ? object->LifeHandle() : std::weak_ptr<const void>();
        const bool whole = object == nullptr;
        AfterFill([this, object, alive, whole] {
            if (whole || !alive.expired()) {
                RebuildSubtree(object);
            }
        });
        return;
    }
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
    OnResortTree(true);
}

void CLeftView::OnResortTree(bool recursive)
{
    // A fill sorts as it ends.
    if (CTreeItemTemplate* root = GetRootTemplate(); root != nullptr && !IsFilling()) {
        root->SortChildren(recursive);
    }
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
        // Taken out of the due set before any removal runs: one that comes
        // due meanwhile is kept for the next look.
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
    // Looked at again when a modal window ends (a dialog, a hold's notice)
    // and when an Edit lets the items go (ReleaseChildItems).
    const bool watch = !m_removalsDue.empty();
    if (watch != m_watchingUnblocks) {
        m_watchingUnblocks = watch;
        if (watch) {
            qApp->installEventFilter(this);
        } else {
            qApp->removeEventFilter(this);
        }
    }
}

bool CLeftView::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::WindowUnblocked && m_watchingUnblocks) {
        // From the event loop, once the modal window that ended is gone.
        QMetaObject::invokeMethod(this, &CLeftView::RemoveDueUnits, Qt::QueuedConnection);
    }
    return QTreeWidget::eventFilter(watched, event);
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
    Guarded([&] { object->CreateChildren(); });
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

void CLeftView::mousePressEvent(QMouseEvent* event)
{
    // A click on no row leaves the highlight where it is: Tree Item's
    // commands act on the highlighted item, the one the page shows.
    if (itemAt(event->pos()) == nullptr) {
        event->accept();
        return;
    }
    DropLateSelection();
    QTreeWidget::mousePressEvent(event);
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
    // The command started (an Edit reads first and opens its dialog
    // later): the row does not open or close as well.
    if (handled) {
        event->accept();
        return;
    }
    // No command ran, nor waited: the item clicked opens or closes.
    QTreeWidget::mouseDoubleClickEvent(event);
    item->setExpanded(!item->isExpanded());
}
