// A group item whose Edit goes on from the event loop while its unit's
// child items are to be rebuilt (the unit seen online again, or marked
// offline after a time-out): the notification comes during the reads, while
// the dialog is open, or during the apply. The items stay until the Edit is
// over, the Edit finishes on them, and the rebuild follows. An Edit's read
// cancelled on a stopped server and its connection window closed. The same
// notifications, or the unit's removal, while the unit's groups are made or
// an item's context menu is open; and all of these while the unit list
// fills in slices from the event loop. A unit back online opens at the first
// click on its expander. Also built and run with the address sanitizer,
// which sees any use of a freed item.
#include "tests/pages/TreeGestures.h"
#include "tests/e2e/ServerStopped.h"

#include <algorithm>
#include <optional>

#include <QApplication>
#include <QCoreApplication>
#include <QMenu>
#include <QPointer>
#include <QSplitter>
#include <QTimer>

using namespace fwpages;
using fwtree::ListedUnits;
using fwtree::TreeUnits;

namespace {

enum EMoment { kDuringReads, kDuringDialog, kDuringApply };

struct SCase {
    const char* unit;
    const char* group;
    EMoment moment;
    // Marked offline by the client (a write that timed out) before the
    // notification, instead of only seen online again.
    bool offline;
};

std::string Name(const SCase& c)
{
    const char* const moments[] = {"reads", "dialog", "apply"};
    return std::string(c.unit) + "/" + c.group + "/" + moments[c.moment] + (c.offline ? "/offline" : "/online");
}

TEST(ItemLifetime, AChildRebuildAskedDuringAnEditWaitsForItsEnd)
{
    // Port: reads on a worker that need the item's flags and descriptions.
    // Fifth-generation Administration: a read whose result the item keeps
    // afterwards.
    const SCase cases[] = {
        {"classic", "Port", kDuringReads, false},
        {"classic", "Port", kDuringDialog, true},
        {"classic", "Port", kDuringApply, false},
        {"gen5", "Administration", kDuringReads, true},
        {"gen5", "Administration", kDuringDialog, false},
        {"gen5", "Administration", kDuringApply, true},
    };
    CPagesFixture f;
    for (const SCase& c : cases) {
        SCOPED_TRACE(Name(c));
        CGroupItem* item = f.GroupItem(c.unit, c.group);
        ASSERT_NE(item, nullptr);
        f.tree->setCurrentItem(item->GetTreeItem());
        // The page's own read, started by the selection, ends first.
        ASSERT_TRUE(fwtest::ServeUntil([&f] { return f.Work().Pending() == 0; }));
        QTreeWidgetItem* owner = f.UnitItem(c.unit)->GetTreeItem();
        const int children = owner->childCount();
        const CUnitId unit = f.Unit(Mac(c.unit));
        const auto notify = [&] {
            if (c.offline) {
                f.doc.GetUnitCollection().MarkUnitOffline(unit.GetMacAddress());
            }
            CUnitTemplate::PostUnitNotifications({unit}, f.tree, 2);
        };
        int heldDuringDialog = -1;
        f.script = [&](QDialog& dialog) {
            dialog.show();
            if (c.moment == kDuringDialog) {
                // What the dialog's own loop would deliver.
                notify();
                QCoreApplication::processEvents();
                heldDuringDialog = owner->childCount();
                // The candidates and the target dialog after the notification.
                f.targetsScript = [](QDialog& targets) { return ChooseTargets(targets, {}, {}); };
                dynamic_cast<CGroupDialog&>(dialog).SetTargetUnits();
                EXPECT_TRUE(Settle(f.Work()));
            } else if (c.moment == kDuringApply) {
                notify();
            }
            QTest::mouseClick(dynamic_cast<CGroupDialog&>(dialog).OkButton(), Qt::LeftButton);
            return dialog.result();
        };
        f.host.logs.clear();
        f.dialogsRun = 0;
        if (c.moment == kDuringReads) {
            notify();
        }
        f.prompter.texts.clear();
        item->OnCommand(kCmdProperties);
        item = nullptr;
        // The Edit goes on from the event loop: served until it is over, the
        // unit's items counted at each turn while it runs.
        int heldChildren = children;
        int heldTurns = 0;
        EXPECT_TRUE(fwtest::ServeUntil([&] {
            // While the Edit holds them (the unit's record read again
            // beside it may outlast the Edit).
            if (f.tree->AreChildItemsHeld(unit.m_unitNumber)) {
                ++heldTurns;
                heldChildren = std::min(heldChildren, owner->childCount());
            }
            return f.Work().Pending() == 0;
        }));
        EXPECT_GT(heldTurns, 0);
        if (c.moment == kDuringDialog) {
            EXPECT_EQ(heldDuringDialog, children);
        }
        // The Edit went on to its end on the unit whose items were to be
        // rebuilt meanwhile. Marked offline, the unit may be refused or
        // fail its writes, by when the notification that reads it online
        // again comes.
        const auto results = ResultsByUnit(f.host)[Mac(c.unit)];
        if (c.offline) {
            EXPECT_EQ(f.host.logs.size() + f.prompter.texts.size(), 1u);
        } else {
            EXPECT_GE(f.dialogsRun, 1);
            EXPECT_FALSE(results.empty());
            EXPECT_EQ(results, std::vector<std::string>(results.size(), "Success"));
        }
        // The rebuild comes once the Edit is over.
        EXPECT_EQ(heldChildren, children);
        EXPECT_TRUE(fwtest::ServeUntil([&] { return owner->childCount() == 0; }));
        // The record read again after the rebuild says the unit is online.
        EXPECT_TRUE(fwtest::ServeUntil([&f] { return f.Work().Pending() == 0; }));
        EXPECT_NE(f.GroupItem(c.unit, c.group), nullptr);
    }
}

// A connection window of its own on the fixture's document, deleted when
// closed: its tree, its pages, its items.
struct CConnectionWindow {
    explicit CConnectionWindow(CPagesFixture& f) : window(new QSplitter)
    {
        window->setAttribute(Qt::WA_DeleteOnClose);
        tree = new CLeftView(f.doc, f.host, f.prompter, window);
        auto* views = new CRightViewContainer(window);
        RegisterConfigurationPages(*views);
        views->SetTreeView(tree);
        tree->SetViewContainer(views);
        window->resize(1000, 560);
        window->show();
        tree->OnInitialUpdate();
    }
    ~CConnectionWindow() { delete window.data(); }
    // The unit's group item `label`, its unit opened for it.
    CGroupItem* GroupItem(CPagesFixture& f, const std::string& unit, const std::string& label)
    {
        CUnitTemplate* owner = tree->GetRootTemplate()->FindUnitItem(f.Unit(Mac(unit)).m_unitNumber);
        if (owner == nullptr) {
            return nullptr;
        }
        tree->expandItem(owner->GetTreeItem());
        EXPECT_TRUE(CPagesFixture::GroupsMade(owner->GetTreeItem()));
        for (int i = 0; i < owner->GetTreeItem()->childCount(); ++i) {
            QTreeWidgetItem* child = owner->GetTreeItem()->child(i);
            if (child->text(0).toStdString() == label) {
                return dynamic_cast<CGroupItem*>(CLeftView::TemplateOf(child));
            }
        }
        return nullptr;
    }
    QPointer<QSplitter> window;
    CLeftView* tree = nullptr;
};

// An Edit's read on a stopped server, and the connection window closed
// under it: after a Cancel by a close request or from a timer, or by a
// close request during the read itself. The window goes at once, the Edit
// opens no dialog and says its read was cancelled, and once the server
// answers again the read's end touches nothing of the window (the suite
// runs under the address sanitizer).
TEST(ItemLifetime, AWindowClosedAfterAnEditsReadWasCancelledLeavesNothingToTouch)
{
    enum EGesture { kCancelThenCloseRequest, kCancelThenCloseFromATimer, kCloseRequestDuringTheRead };
    const char* const names[] = {"cancel, close request", "cancel, close from a timer", "close request"};
    CPagesFixture f;
    std::vector<std::string> log;
    std::optional<fwwait::CLineFunction> lineSink;
    lineSink.emplace(f.Work(), [&log](const QString& line, fwwait::ELine) { log.push_back(line.toStdString()); });
    for (const EGesture gesture : {kCancelThenCloseRequest, kCancelThenCloseFromATimer, kCloseRequestDuringTheRead}) {
        SCOPED_TRACE(names[gesture]);
        log.clear();
        f.dialogsRun = 0;
        CConnectionWindow w(f);
        CGroupItem* item = w.GroupItem(f, "gen5", "Administration");
        ASSERT_NE(item, nullptr);
        w.tree->scrollToItem(item->GetTreeItem());
        QCoreApplication::processEvents();
        const QPoint row = w.tree->visualItemRect(item->GetTreeItem()).center();
        ASSERT_TRUE(w.tree->viewport()->rect().contains(row));
        item = nullptr;
        CServerStopped server(World().ServerPid());
        ASSERT_TRUE(server.stopped);
        fwtest::QueueClickAt(*w.tree->viewport(), row, Qt::LeftButton, true);
        fwtest::FlushWindowSystemInput();
        // The Edit's read holds the window; the page's own read, started by
        // the same click's selection, waits beside it without holding it.
        EXPECT_TRUE(f.Work().Waiting()) << "the double click started no read, or waited for it";
        if (gesture == kCloseRequestDuringTheRead) {
            fwtest::QueueCloseRequest(*w.window);
        } else {
            {
                const fwtest::CNoticeCanceller cancel("Reading unit");
                ASSERT_TRUE(fwtest::ServeUntil([&f] { return !f.Work().Waiting(); }));
            }
            if (gesture == kCancelThenCloseRequest) {
                fwtest::QueueCloseRequest(*w.window);
            } else {
                QTimer::singleShot(0, [window = w.window] { delete window.data(); });
            }
        }
        ASSERT_TRUE(fwtest::ServeUntil([&] { return w.window.isNull(); }));
        EXPECT_EQ(f.Work().Pending(), 0);
        EXPECT_EQ(f.dialogsRun, 0);
        EXPECT_EQ(log, std::vector<std::string>{"Reading unit " + Mac("gen5") + ": cancelled."});
        server.Resume();
        EXPECT_TRUE(f.Work().Workers().WaitForWorkers());
        // What the read's end left for the GUI thread (the edit it filled).
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
    lineSink.reset();
    EXPECT_NE(f.GroupItem("gen5", "Administration"), nullptr);
}

// An Edit's dialog opened without a loop of its own: Escape, as the window
// system gives it, ends the Edit and lets the unit's child items go; the
// connection window deleted while it is up (as a lost session closes it)
// ends the dialog with it, writes nothing and touches nothing of the window.
TEST(ItemLifetime, AnEditsDialogEndsWithItsWindowAndLetsTheItemsGo)
{
    enum EGesture { kEscape, kWindowDeleted };
    CPagesFixture f;
    const int unit = f.Unit(Mac("gen5")).m_unitNumber;
    for (const EGesture gesture : {kEscape, kWindowDeleted}) {
        SCOPED_TRACE(gesture == kEscape ? "escape" : "window deleted");
        f.host.logs.clear();
        f.prompter.texts.clear();
        CConnectionWindow w(f);
        CGroupItem* item = w.GroupItem(f, "gen5", "Administration");
        ASSERT_NE(item, nullptr);
        QPointer<QDialog> shown;
        f.script = [&shown](QDialog& dialog) {
            shown = &dialog;
            return fwdialog::kLeaveOpen;
        };
        item->OnCommand(kCmdProperties);
        item = nullptr;
        ASSERT_TRUE(fwtest::ServeUntil([&] { return f.Work().Pending() == 0 && shown && shown->isVisible(); }));
        EXPECT_EQ(fwdialog::OpenCount(), 1);
        EXPECT_TRUE(w.tree->AreChildItemsHeld(unit));
        if (gesture == kEscape) {
            fwtest::QueueKey(*shown, Qt::Key_Escape, QString());
            fwtest::FlushWindowSystemInput();
            EXPECT_TRUE(fwtest::ServeUntil([&] {
                return fwdialog::OpenCount() == 0 && !w.tree->AreChildItemsHeld(unit);
            }));
        } else {
            QTimer::singleShot(0, [window = w.window] { delete window.data(); });
            EXPECT_TRUE(fwtest::ServeUntil([&] { return w.window.isNull() && fwdialog::OpenCount() == 0; }));
        }
        // The edit, and its dialog with it, goes from the event loop.
        EXPECT_TRUE(fwtest::ServeUntil([&] { return shown.isNull(); }));
        EXPECT_EQ(f.Work().Pending(), 0);
        EXPECT_TRUE(f.host.logs.empty());
        EXPECT_TRUE(f.prompter.texts.empty());
    }
    f.script = nullptr;
}

TEST(ItemLifetime, AUnitLostWhileItsGroupsAreMadeEndsTheirMaking)
{
    // The creators' rules ask the unit (its version, its SIP condition) off
    // the GUI thread after the expansion returned; the notification comes
    // before the answers. Dropped children are made again at the next
    // expansion.
    enum EEvent { kChildrenDropped, kUnitRemoved };
    const struct {
        const char* unit;
        EEvent event;
    } cases[] = {
        {"classic", kChildrenDropped},
        {"classic", kUnitRemoved},
        {"gen5", kChildrenDropped},
        {"gen5", kUnitRemoved},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.unit) + (c.event == kUnitRemoved ? "/removed" : "/dropped"));
        CPagesFixture f;
        const std::vector<std::string> labels = f.ChildLabels(c.unit);
        ASSERT_FALSE(labels.empty());
        const CUnitId unit = f.Unit(Mac(c.unit));
        // The groups to be made again at the next expansion.
        f.tree->OnUnitNotification(unit.m_unitNumber, 2);
        // The record that notification reads again is in first: read after
        // the removal, it would place the unit again, which the model here
        // still holds.
        ASSERT_TRUE(fwtest::ServeUntil([&f] { return f.Work().Pending() == 0; }));
        QTreeWidgetItem* owner = f.UnitItem(c.unit)->GetTreeItem();
        ASSERT_EQ(owner->childCount(), 0);
        bool delivered = false;
        QTimer::singleShot(0, f.tree, [&] {
            delivered = true;
            if (c.event == kUnitRemoved) {
                f.tree->OnUpdate(kHintUnitRemoved, unit.m_unitNumber);
            } else {
                f.tree->OnUnitNotification(unit.m_unitNumber, 2);
            }
        });
        f.tree->expandItem(owner);
        EXPECT_FALSE(delivered) << "the expansion served events";
        EXPECT_TRUE(fwtest::Eventually([&] {
            QCoreApplication::processEvents();
            return delivered;
        }));
        // The answers asked before it, in after it.
        EXPECT_TRUE(f.Work().Workers().WaitForWorkers());
        QCoreApplication::processEvents();
        if (c.event == kUnitRemoved) {
            EXPECT_EQ(f.UnitItem(c.unit), nullptr);
        } else {
            EXPECT_EQ(f.ChildLabels(c.unit), labels);
        }
    }
}

TEST(ItemLifetime, AMenuWhoseItemIsGoneOrNoLongerSelectedRunsNoCommand)
{
    // Delete is chosen in the menu, where it is still open, after the event;
    // or chosen first, the event coming in the same turn, before the
    // choice's command runs.
    enum EEvent { kUnitRemoved, kChildrenDropped, kOtherSelected };
    const struct {
        const char* item;
        EEvent event;
        bool afterChoice;
    } cases[] = {
        {"unit", kUnitRemoved, false},
        {"Port", kChildrenDropped, false},
        {"unit", kOtherSelected, false},
        {"unit", kUnitRemoved, true},
        {"Port", kChildrenDropped, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.item) + "/" + std::to_string(c.event) + (c.afterChoice ? " after the choice" : ""));
        CPagesFixture f;
        f.prompter.answer = CPrompter::kAnswerNo;
        CTreeItemTemplate* item = std::string(c.item) == "unit" ? static_cast<CTreeItemTemplate*>(f.UnitItem("classic"))
                                                                : f.GroupItem("classic", c.item);
        ASSERT_NE(item, nullptr);
        f.tree->setCurrentItem(item->GetTreeItem());
        // The page of the selection read.
        ASSERT_TRUE(fwtest::ServeUntil([&f] { return f.Work().Pending() == 0; }));
        f.prompter.texts.clear();
        const int unit = f.Unit(Mac("classic")).m_unitNumber;
        const auto event = [&] {
            if (c.event == kUnitRemoved) {
                f.tree->OnUpdate(kHintUnitRemoved, unit);
            } else if (c.event == kChildrenDropped) {
                f.tree->OnUnitNotification(unit, 2);
            } else {
                f.tree->setCurrentItem(f.UnitItem("gen5")->GetTreeItem());
            }
        };
        QTimer::singleShot(0, f.tree, [&] {
            if (!c.afterChoice) {
                event();
            }
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (menu == nullptr) {
                return;
            }
            for (QAction* action : menu->actions()) {
                if (action->data().isValid() && action->data().toInt() == kCmdDelete) {
                    menu->setActiveAction(action);
                }
            }
            QTest::keyClick(menu, Qt::Key_Return);
            menu->close();
            if (c.afterChoice) {
                event();
            }
        });
        item->TrackContextMenu(f.tree, QPoint(10, 10));
        item = nullptr;
        // The menu is up without a loop of its own; its choice acts later.
        ASSERT_TRUE(fwtest::ServeUntil([] { return QApplication::activePopupWidget() == nullptr; }));
        ASSERT_TRUE(fwtest::ServeUntil([&f] { return f.Work().Pending() == 0; }));
        QCoreApplication::sendPostedEvents();
        // Neither the item's unit nor the one selected meanwhile.
        EXPECT_EQ(f.prompter.texts, std::vector<std::string>{});
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    }
}

long Count(const std::vector<std::string>& progress, const std::string& entry)
{
    return std::count_if(progress.begin(), progress.end(),
                         [&](const std::string& e) { return e.rfind(entry, 0) == 0; });
}

TEST(ItemLifetime, AListFillServingEventsShowsEachUnitOnceAndUsesNoFreedItem)
{
    // The root's list, made a row a slice, serves events before its first
    // row and again once every row is made, before they go in. A
    // notification that refills the list, the unit's removal, or the tree
    // rebuilt (for another hierarchy, with or without the window's refill
    // after it) arrives at either.
    enum EEvent { kRefilled, kUnitRemoved, kHierarchyChanged, kTreeRebuilt };
    const char* const names[] = {"refilled", "removed", "hierarchy", "rebuilt"};
    const struct {
        EEvent event;
        bool rowsMade;
    } cases[] = {
        {kRefilled, false},   {kRefilled, true},   {kUnitRemoved, false}, {kUnitRemoved, true},
        {kHierarchyChanged, false}, {kHierarchyChanged, true}, {kTreeRebuilt, false}, {kTreeRebuilt, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(names[c.event]) + (c.rowsMade ? "/rows made" : "/first row"));
        CPagesFixture f;
        f.tree->setCurrentItem(f.tree->topLevelItem(0));
        auto* list = dynamic_cast<CUnitListView*>(f.views->GetCurrentView());
        ASSERT_NE(list, nullptr);
        ASSERT_TRUE(list->IsShowingUnits());
        const size_t units = TreeUnits(*f.tree).size();
        ASSERT_GE(units, 2u);
        const int unit = f.Unit(Mac("classic")).m_unitNumber;
        long stepsAtEvent = -1;
        const auto event = [&] {
            stepsAtEvent = Count(f.host.progress, "step");
            switch (c.event) {
            case kRefilled:
                f.tree->OnUnitNotification(unit, 1);
                break;
            case kUnitRemoved:
                f.tree->OnUpdate(kHintUnitRemoved, unit);
                break;
            case kHierarchyChanged:
                f.tree->RebuildTree();
                f.tree->RefreshSelection();
                break;
            case kTreeRebuilt:
                f.tree->RebuildTree();
                break;
            }
        };
        fwtree::CSliceUnits slices(1);
        if (c.rowsMade) {
            // Queued as the last row is made: served before the rows go in.
            f.host.onProgressStep = [&, queued = false]() mutable {
                if (!queued && Count(f.host.progress, "step") == static_cast<long>(units)) {
                    queued = true;
                    QMetaObject::invokeMethod(f.tree, event, Qt::QueuedConnection);
                }
            };
        } else {
            // Queued before the fill: served ahead of its first slice.
            QMetaObject::invokeMethod(f.tree, event, Qt::QueuedConnection);
        }
        f.host.progress.clear();
        f.tree->RefreshSelection();
        ASSERT_TRUE(
            fwtest::ServeUntil([&] { return !f.tree->IsFilling() && !list->IsFilling() && f.Work().Pending() == 0; }));
        f.host.onProgressStep = nullptr;
        EXPECT_EQ(stepsAtEvent, c.rowsMade ? static_cast<long>(units) : 0);
        const std::vector<std::string> listed = ListedUnits(*list);
        if (c.event == kTreeRebuilt) {
            // No refill: the rows left are of units still in the tree.
            const std::vector<std::string> tree = TreeUnits(*f.tree);
            EXPECT_TRUE(std::includes(tree.begin(), tree.end(), listed.begin(), listed.end()));
            EXPECT_EQ(std::adjacent_find(listed.begin(), listed.end()), listed.end());
        } else {
            EXPECT_EQ(listed, TreeUnits(*f.tree));
        }
        EXPECT_EQ(Count(f.host.progress, "start"), Count(f.host.progress, "end"));
        // The rows take notifications and double clicks whatever became of
        // their items.
        for (int i = 0; i < list->GetList()->topLevelItemCount(); ++i) {
            emit list->GetList()->itemDoubleClicked(list->GetList()->topLevelItem(i), 0);
        }
        f.tree->OnUnitNotification(f.Unit(Mac("gen5")).m_unitNumber, 0);
    }
}

TEST(ItemLifetime, ListRowsOutliveTheirItemsWhileTheTreeIsRebuilt)
{
    // The root stays selected while the tree is rebuilt for another
    // hierarchy, a unit a slice; the rebuild serves a notification for a
    // listed unit before the window refills the list, and a row is
    // double-clicked before that.
    CPagesFixture f;
    QTreeWidgetItem* root = f.tree->topLevelItem(0);
    f.tree->setCurrentItem(root);
    f.tree->RefreshSelection();
    auto* list = dynamic_cast<CUnitListView*>(f.views->GetCurrentView());
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(ListedUnits(*list), TreeUnits(*f.tree));
    const int unit = f.Unit(Mac("classic")).m_unitNumber;
    bool served = false;
    QMetaObject::invokeMethod(
        f.tree,
        [&] {
            served = true;
            f.tree->OnUnitNotification(unit, 0);
        },
        Qt::QueuedConnection);
    auto slices = std::make_unique<fwtree::CSliceUnits>(1);
    f.tree->RebuildTree();
    ASSERT_GT(list->GetList()->topLevelItemCount(), 0);
    emit list->GetList()->itemDoubleClicked(list->GetList()->topLevelItem(0), 0);
    EXPECT_EQ(f.tree->currentItem(), root);
    ASSERT_TRUE(fwtest::ServeUntil([&] { return !f.tree->IsFilling(); }));
    slices.reset();
    EXPECT_TRUE(served);
    f.tree->RefreshSelection();
    ASSERT_TRUE(fwtest::ServeUntil([&] { return !list->IsFilling() && f.Work().Pending() == 0; }));
    EXPECT_EQ(ListedUnits(*list), TreeUnits(*f.tree));
}

} // namespace

// A click on the branch indicator of a unit item, as the window system
// delivers it.
void ClickExpander(CLeftView& tree, QTreeWidgetItem* item)
{
    tree.scrollToItem(item);
    const QRect row = tree.visualItemRect(item);
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(row.left() - tree.indentation() / 2, row.center().y()));
}

TEST(ItemLifetime, AUnitBackOnlineOpensAtTheFirstClickOnItsExpander)
{
    // The unit was open, one of its pages, the unit itself or another unit
    // selected, when it went offline and its groups left the tree.
    enum ESelected { kPage, kUnit, kOther };
    const char* const names[] = {"page", "unit", "other"};
    for (const ESelected selected : {kPage, kUnit, kOther}) {
        SCOPED_TRACE(names[selected]);
        CPagesFixture f;
        CGroupItem* page = f.GroupItem("gen5", "STUN");
        ASSERT_NE(page, nullptr);
        QTreeWidgetItem* owner = f.UnitItem("gen5")->GetTreeItem();
        const int groups = owner->childCount();
        EXPECT_TRUE(owner->isExpanded());
        f.tree->setCurrentItem(selected == kPage ? page->GetTreeItem()
                               : selected == kUnit ? owner
                                                   : f.UnitItem("classic")->GetTreeItem());
        // The page of the selection read.
        ASSERT_TRUE(fwtest::ServeUntil([&f] { return f.Work().Pending() == 0; }));
        const CUnitId unit = f.Unit(Mac("gen5"));
        f.doc.GetUnitCollection().MarkUnitOffline(unit.GetMacAddress());
        // Each notification reads the unit's record again on a worker; until
        // that read is back the record is "Loading" and the unit shows no
        // expander, however long a loaded machine takes.
        CUnitTemplate::PostUnitNotifications({unit}, f.tree, 2);
        QCoreApplication::processEvents();
        ASSERT_TRUE(fwtest::ServeUntil([&f] { return f.Work().Pending() == 0; }));
        ASSERT_EQ(owner, f.UnitItem("gen5")->GetTreeItem());
        ASSERT_EQ(owner->childCount(), 0);
        // Seen online again by a live read.
        ASSERT_TRUE(f.doc.GetUnitCollection().GetUnitInfo(unit.m_unitNumber, true, true).IsOnline());
        CUnitTemplate::PostUnitNotifications({unit}, f.tree, 2);
        QCoreApplication::processEvents();
        ASSERT_TRUE(fwtest::ServeUntil([&f] { return f.Work().Pending() == 0; }));
        ASSERT_EQ(owner, f.UnitItem("gen5")->GetTreeItem());
        EXPECT_EQ(owner->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
        ClickExpander(*f.tree, owner);
        // Its groups are made once the unit's type and record are read.
        EXPECT_TRUE(fwtest::ServeUntil([&f] { return f.Work().Pending() == 0; }));
        EXPECT_TRUE(owner->isExpanded());
        EXPECT_EQ(owner->childCount(), groups);
    }
}
