// What the tree does while the server or a unit keeps it waiting, given as
// a window system gives it: a gesture returns at once (what it needs comes
// from a worker) or holds its window behind a notice with Cancel, and the
// window keeps running its timers either way; a page's read notice stays
// with its page; a fill spanning several turns of the event loop holds the
// window and leaves the tree and its list agreeing.
#include "tests/pages/TreeGestures.h"
#include <optional>

#include "tests/fleetview/UnitRecords.h"

using namespace fwtree;

namespace {

// With the server stopped, each gesture on a unit returns at once (what it
// needs from the server comes on a worker, the tree or page saying so) or
// holds the window behind its notice with Cancel; the window's timers run
// on meanwhile. Once the server answers, the gesture ends as it would have.
TEST(TreeWaits, WithTheServerStoppedAGestureReturnsAtOnceOrShowsItsNotice)
{
    enum EGesture { kExpand, kContextMenu, kOverview, kDelete };
    enum EExpect { kAtOnce, kNotice };
    const struct {
        const char* name;
        EGesture gesture;
        const char* unit;
        EExpect expect;
    } cases[] = {
        {"expanding a unit whose type is not read yet", kExpand, "gen5", kAtOnce},
        {"the context menu of a unit whose type is not read yet", kContextMenu, "classic", kAtOnce},
        {"the overview of a unit", kOverview, "gen5", kAtOnce},
        {"Delete", kDelete, "added", kNotice},
    };
    const std::string addedMac = "02005EA1F0D1";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CClientDocument adder;
        if (c.gesture == kDelete) {
            std::string error;
            CUnitId added;
            ASSERT_TRUE(adder.doc.AddUnit(addedMac, UnitRecord(false, "127.255.20.9"), added, error)) << error;
        }
        CPagesFixture f;
        f.prompter.answer = CPrompter::kAnswerYes;
        const std::string mac = c.gesture == kDelete ? addedMac : Mac(c.unit);
        const int number = f.Unit(mac).m_unitNumber;
        CUnitTemplate* item = f.tree->GetRootTemplate()->FindUnitItem(number);
        ASSERT_NE(item, nullptr);
        QTreeWidgetItem* row = item->GetTreeItem();
        const long type = item->GetUnitId().m_unitType;
        if (c.gesture != kDelete) {
            ASSERT_FALSE(f.doc.GetAbstractionInfoCollection().IsTypeKnown(type));
        } else {
            f.tree->setCurrentItem(row);
            ASSERT_TRUE(fwtest::ServeUntil([&f] { return Ended(f.Work()); }));
        }
        f.tree->scrollToItem(row);
        const QRect rect = f.tree->visualItemRect(row);
        CMenuWatch menus(f.tree);
        CTicks ticks;
        CStoppedServer server;
        ASSERT_TRUE(server.stopped);

        switch (c.gesture) {
        case kExpand:
            fwtest::QueueClickAt(*f.tree->viewport(), QPoint(rect.left() - f.tree->indentation() / 2, rect.center().y()));
            break;
        case kContextMenu:
            fwtest::QueueClickAt(*f.tree->viewport(), rect.center(), Qt::RightButton);
            break;
        case kOverview:
            fwtest::QueueClickAt(*f.tree->viewport(), rect.center());
            break;
        case kDelete:
            // As Tree Item > Delete gives it.
            f.tree->OnMenuCommand(kCmdDelete);
            break;
        }
        fwtest::FlushWindowSystemInput();
        const int ticksAtReturn = ticks.count;
        if (c.expect == kAtOnce) {
            switch (c.gesture) {
            case kExpand:
                EXPECT_TRUE(row->isExpanded());
                ASSERT_EQ(row->childCount(), 1);
                EXPECT_EQ(row->child(0)->text(0).toStdString(), "Reading\u2026");
                break;
            case kContextMenu:
                // The menu is up without a loop of its own: the watch sees it
                // from the event loop.
                ASSERT_TRUE(fwtest::ServeUntil([&] { return !menus.opened.empty(); }));
                EXPECT_EQ(menus.opened, std::vector<std::string>{mac});
                EXPECT_EQ(menus.actionsEnabled, std::vector<bool>{false}) << "actions offered before the type is read";
                break;
            case kOverview: {
                auto* overview = dynamic_cast<CUnitView*>(f.views->GetCurrentView());
                ASSERT_NE(overview, nullptr);
                EXPECT_TRUE(overview->IsReading());
                break;
            }
            case kDelete:
                break;
            }
            EXPECT_EQ(fwtest::ShownNotice(), nullptr);
        } else {
            QProgressDialog* notice = nullptr;
            ASSERT_TRUE(fwtest::ServeUntil([&] { return (notice = fwtest::ShownNotice()) != nullptr; }));
            EXPECT_EQ(notice->labelText().toStdString(), "Deleting unit " + mac + "\u2026");
            EXPECT_NE(notice->findChild<QPushButton*>(), nullptr) << "no Cancel";
            // The held window refuses a click meanwhile.
            fwtest::QueueClickAt(*f.tree->viewport(), f.tree->visualItemRect(f.tree->topLevelItem(0)).center());
            fwtest::FlushWindowSystemInput();
            EXPECT_EQ(f.tree->currentItem(), row);
        }
        EXPECT_TRUE(fwtest::ServeUntil([&] { return ticks.count >= ticksAtReturn + 5; })) << "the window froze";
        EXPECT_FALSE(Ended(f.Work())) << "the server answered while stopped";
        server.Resume();
        ASSERT_TRUE(fwtest::ServeUntil([&f] { return Ended(f.Work()); }));
        EXPECT_FALSE(server.fired) << "the window waited on the server";

        switch (c.gesture) {
        case kExpand:
            EXPECT_TRUE(CPagesFixture::GroupsMade(row));
            EXPECT_GT(row->childCount(), 1);
            break;
        case kContextMenu:
            EXPECT_TRUE(f.doc.GetAbstractionInfoCollection().IsTypeKnown(type));
            break;
        case kOverview:
            EXPECT_FALSE(dynamic_cast<CUnitView*>(f.views->GetCurrentView())->IsReading());
            break;
        case kDelete: {
            EXPECT_EQ(f.tree->GetRootTemplate()->FindUnitItem(number), nullptr);
            CClientDocument after;
            CUnitId gone;
            EXPECT_FALSE(after.doc.GetUnitCollection().FindUnitIdByMacAddress(mac, gone));
            break;
        }
        }
    }
}

// A fill of several slices: the window is held from the first to the last,
// a refresh of the selection asked meanwhile shows the whole tree's units
// once it ends, a unit removed meanwhile is in neither, and a window closed
// meanwhile is touched by no slice (also built with the address sanitizer).
TEST(TreeWaits, AFillInSlicesHoldsTheWindowAndLeavesTreeAndListAgreeing)
{
    enum EMeanwhile { kNothing, kUnitRemoved, kWindowClosed };
    const struct {
        const char* name;
        EMeanwhile meanwhile;
    } cases[] = {
        {"nothing", kNothing},
        {"a unit removed", kUnitRemoved},
        {"the window closed", kWindowClosed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CPagesFixture f;
        QTreeWidgetItem* root = f.tree->topLevelItem(0);
        f.tree->setCurrentItem(root);
        auto* list = dynamic_cast<CUnitListView*>(f.views->GetCurrentView());
        ASSERT_NE(list, nullptr);
        const std::vector<std::string> all = TreeUnits(*f.tree);
        ASSERT_GE(all.size(), 3u);
        ASSERT_EQ(ListedUnits(*list), all);
        const CUnitId classic = f.Unit(Mac("classic"));
        std::vector<std::string> expected = all;
        if (c.meanwhile == kUnitRemoved) {
            expected.erase(std::find(expected.begin(), expected.end(), classic.GetMacAddress()));
        }
        bool happened = false;
        // Queued as the first unit goes in: served between two slices.
        f.host.onceIconOptionAsked = [&] {
            QMetaObject::invokeMethod(
                &f.frame,
                [&] {
                    happened = f.tree->IsFilling();
                    if (c.meanwhile == kUnitRemoved) {
                        // As the model does for a unit another client deleted.
                        f.doc.GetUnitCollection().RemoveUnit(classic);
                        f.tree->OnUnitNotification(classic.m_unitNumber, IUnitUpdateSink::kRemoved);
                    } else if (c.meanwhile == kWindowClosed) {
                        // As the frame's children go when it closes.
                        delete f.tree;
                        f.tree = nullptr;
                        delete f.views;
                        f.views = nullptr;
                    }
                },
                Qt::QueuedConnection);
        };
        CSliceUnits slices(1);
        f.tree->RebuildTree();
        f.tree->RefreshSelection();
        ASSERT_TRUE(f.tree->IsFilling());
        EXPECT_TRUE(f.Work().Waiting()) << "the window is not held";
        ASSERT_TRUE(fwtest::ServeUntil([&] { return (f.tree == nullptr || !f.tree->IsFilling()) && Ended(f.Work()); }));
        EXPECT_TRUE(happened) << "not during the fill";
        // The list's fill, held with the tree's, may end a few slices later.
        EXPECT_TRUE(fwtest::ServeUntil([&f] { return !f.Work().Waiting(); })) << "the window is still held";
        if (c.meanwhile == kWindowClosed) {
            continue;
        }
        // The removal waits for no window to be held, then the list follows.
        ASSERT_TRUE(fwtest::ServeUntil([&] { return TreeUnits(*f.tree) == expected && !list->IsFilling(); }));
        EXPECT_EQ(ListedUnits(*list), expected);
    }
}

// Two quick selections of one page while its unit is silent: the notice
// that shows is the newer read's, and its Cancel gives that read up.
TEST(TreeWaits, TwoQuickSelectionsOfOnePageLeaveCancelOnTheNewerRead)
{
    CPagesFixture f;
    std::vector<std::string> log;
    std::optional<fwwait::CLineFunction> lineSink;
    lineSink.emplace(f.Work(), [&log](const QString& line, fwwait::ELine) { log.push_back(line.toStdString()); });
    CGroupItem* folder = f.GroupItem("classic", "STUN");
    ASSERT_NE(folder, nullptr);
    QTreeWidgetItem* owner = f.UnitItem("classic")->GetTreeItem();
    CSilentUnit silent(f, "classic", 600000);
    f.tree->scrollToItem(owner, QAbstractItemView::PositionAtTop);
    // The page, the unit's overview, the page again: within one turn, long
    // before the first read's notice is due.
    for (QTreeWidgetItem* item : {folder->GetTreeItem(), owner, folder->GetTreeItem()}) {
        fwtest::QueueClickAt(*f.tree->viewport(), f.tree->visualItemRect(item).center());
    }
    fwtest::FlushWindowSystemInput();
    ASSERT_EQ(f.tree->currentItem(), folder->GetTreeItem());
    auto* page = dynamic_cast<CGroupPage*>(f.views->GetCurrentView());
    ASSERT_NE(page, nullptr);
    QPointer<QProgressDialog> notice;
    ASSERT_TRUE(WithEvents([&] { return (notice = VisibleNotice()) != nullptr; }));
    QPushButton* cancel = notice->findChild<QPushButton*>();
    ASSERT_NE(cancel, nullptr);
    fwtest::QueueClick(*cancel);
    fwtest::FlushWindowSystemInput();
    EXPECT_FALSE(page->IsReading()) << "Cancel gave up an older read";
    EXPECT_TRUE(WithEvents([&] { return notice == nullptr || !notice->isVisible(); }));
    EXPECT_EQ(log, std::vector<std::string>{"Reading unit " + silent.mac + ": cancelled."});
    silent.agent.Resume();
    EXPECT_TRUE(fwtest::ServeUntil([&f] { return Ended(f.Work()); }));
    lineSink.reset();
}

// A page's read notice goes when its page is left: none is left over the
// unit's overview, and a second page's read shows its own alone.
TEST(TreeWaits, APageLeftTakesItsReadNoticeWithIt)
{
    CPagesFixture f;
    CGroupItem* stun = f.GroupItem("classic", "STUN");
    CGroupItem* administration = f.GroupItem("classic", "Administration");
    ASSERT_NE(stun, nullptr);
    ASSERT_NE(administration, nullptr);
    QTreeWidgetItem* owner = f.UnitItem("classic")->GetTreeItem();
    CSilentUnit silent(f, "classic", 600000);
    f.tree->scrollToItem(owner, QAbstractItemView::PositionAtTop);
    const auto shown = [] {
        int count = 0;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            count += w->objectName() == "pageReadNotice" && w->isVisible() ? 1 : 0;
        }
        return count;
    };
    const auto click = [&](QTreeWidgetItem* item) {
        fwtest::QueueClickAt(*f.tree->viewport(), f.tree->visualItemRect(item).center());
        fwtest::FlushWindowSystemInput();
        ASSERT_EQ(f.tree->currentItem(), item);
    };
    click(stun->GetTreeItem());
    ASSERT_TRUE(WithEvents([&] { return shown() == 1; }));
    click(owner);
    EXPECT_EQ(shown(), 0) << "the read's notice stayed over the overview";
    click(administration->GetTreeItem());
    ASSERT_TRUE(WithEvents([&] { return shown() == 1; }));
    click(stun->GetTreeItem());
    EXPECT_EQ(shown(), 0);
    ASSERT_TRUE(WithEvents([&] { return shown() == 1; }));
    SaveScreenshot(f.frame, FW_SCREENSHOT_DIR, "tree_page_read_notice");
    silent.agent.Resume();
    EXPECT_TRUE(fwtest::ServeUntil([&f] { return Ended(f.Work()); }));
    EXPECT_EQ(shown(), 0);
}

// A double click on a page never read of a silent unit: the page's read and
// the Edit's read both wait, and one notice shows, whose Cancel is the only
// one to give.
TEST(TreeWaits, ADoubleClickOnAPageNeverReadShowsOneNotice)
{
    CPagesFixture f;
    CGroupItem* folder = f.GroupItem("classic", "STUN");
    ASSERT_NE(folder, nullptr);
    QTreeWidgetItem* owner = f.UnitItem("classic")->GetTreeItem();
    CSilentUnit silent(f, "classic", 600000);
    f.tree->scrollToItem(owner, QAbstractItemView::PositionAtTop);
    const auto shown = [] {
        int count = 0;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            count += qobject_cast<QProgressDialog*>(w) != nullptr && w->isVisible() ? 1 : 0;
        }
        return count;
    };
    fwtest::QueueClickAt(*f.tree->viewport(), f.tree->visualItemRect(folder->GetTreeItem()).center(),
                         Qt::LeftButton, true);
    fwtest::FlushWindowSystemInput();
    ASSERT_EQ(f.tree->currentItem(), folder->GetTreeItem());
    auto* page = dynamic_cast<CGroupPage*>(f.views->GetCurrentView());
    ASSERT_NE(page, nullptr);
    // The page's notice would be due before the Edit's.
    QPointer<QProgressDialog> notice;
    ASSERT_TRUE(WithEvents([&] { return (notice = fwtest::ShownNotice()) != nullptr; }));
    EXPECT_EQ(shown(), 1);
    SaveScreenshot(f.frame, FW_SCREENSHOT_DIR, "tree_double_click_one_notice");
    QPushButton* cancel = notice->findChild<QPushButton*>();
    ASSERT_NE(cancel, nullptr);
    fwtest::QueueClick(*cancel);
    fwtest::FlushWindowSystemInput();
    ASSERT_TRUE(WithEvents([&] { return notice == nullptr || !notice->isVisible(); }));
    EXPECT_EQ(shown(), 0);
    EXPECT_TRUE(page->IsReading());
    silent.agent.Resume();
    EXPECT_TRUE(fwtest::ServeUntil([&f] { return Ended(f.Work()); }));
    EXPECT_EQ(shown(), 0);
    EXPECT_FALSE(page->IsReading());
}

// F5 on a page whose read waits on a silent unit: the page reads anew and
// the item's Refresh reads the unit, two waits with one text in one window,
// whatever started them. One notice says both, and how many; its Cancel
// gives up each.
TEST(TreeWaits, AnF5UnderAPageReadShowsOneNoticeForBothWaits)
{
    CPagesFixture f;
    std::vector<std::string> log;
    std::optional<fwwait::CLineFunction> lineSink;
    lineSink.emplace(f.Work(), [&log](const QString& line, fwwait::ELine) { log.push_back(line.toStdString()); });
    CGroupItem* folder = f.GroupItem("classic", "STUN");
    ASSERT_NE(folder, nullptr);
    QTreeWidgetItem* owner = f.UnitItem("classic")->GetTreeItem();
    CSilentUnit silent(f, "classic", 600000);
    f.tree->scrollToItem(owner, QAbstractItemView::PositionAtTop);
    const auto notices = [] {
        std::vector<QProgressDialog*> shown;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* notice = qobject_cast<QProgressDialog*>(w);
            if (notice != nullptr && notice->isVisible()) shown.push_back(notice);
        }
        return shown;
    };
    fwtest::QueueClickAt(*f.tree->viewport(), f.tree->visualItemRect(folder->GetTreeItem()).center());
    fwtest::FlushWindowSystemInput();
    ASSERT_EQ(f.tree->currentItem(), folder->GetTreeItem());
    auto* page = dynamic_cast<CGroupPage*>(f.views->GetCurrentView());
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(WithEvents([&] { return notices().size() == 1; }));
    // As the F5 key gives it.
    f.tree->OnMenuCommand(kCmdRefresh);
    const QString what = "Reading unit " + QString::fromStdString(silent.mac) + "\u2026";
    ASSERT_TRUE(WithEvents([&] {
        const std::vector<QProgressDialog*> shown = notices();
        return shown.size() == 1 && shown[0]->labelText() == what + "\n(2 requests)";
    })) << notices().size() << " " << (notices().empty() ? std::string() : notices()[0]->labelText().toStdString());
    ASSERT_TRUE(f.Work().Waiting()) << "the Refresh holds the window";
    QPointer<QProgressDialog> notice = notices()[0];
    EXPECT_EQ(notice->windowModality(), Qt::WindowModal);
    SaveScreenshotWithTitle(*notice, FW_SCREENSHOT_DIR, "tree_f5_under_page_read_one_notice");
    QPushButton* cancel = notice->findChild<QPushButton*>();
    ASSERT_NE(cancel, nullptr);
    fwtest::QueueClick(*cancel);
    fwtest::FlushWindowSystemInput();
    EXPECT_TRUE(WithEvents([&] { return notices().empty(); }));
    EXPECT_FALSE(page->IsReading());
    EXPECT_FALSE(f.Work().Waiting());
    const std::string cancelled = "Reading unit " + silent.mac + ": cancelled.";
    EXPECT_EQ(log, (std::vector<std::string>{cancelled, cancelled}));
    silent.agent.Resume();
    EXPECT_TRUE(fwtest::ServeUntil([&f] { return Ended(f.Work()); }));
    lineSink.reset();
}

// A click on the tree's empty space leaves the highlight on the item the
// page shows, and Tree Item's commands act on that same item.
TEST(TreeWaits, AClickOnNoRowKeepsTheHighlightTheCommandsActOn)
{
    CPagesFixture f;
    f.prompter.answer = CPrompter::kAnswerNo;
    QTreeWidgetItem* unit = f.UnitItem("gen5")->GetTreeItem();
    f.tree->scrollToItem(unit);
    fwtest::QueueClickAt(*f.tree->viewport(), f.tree->visualItemRect(unit).center());
    fwtest::FlushWindowSystemInput();
    ASSERT_EQ(f.tree->currentItem(), unit);
    const QPoint empty(f.tree->viewport()->width() / 2, f.tree->viewport()->height() - 4);
    ASSERT_EQ(f.tree->itemAt(empty), nullptr);
    fwtest::QueueClickAt(*f.tree->viewport(), empty);
    fwtest::FlushWindowSystemInput();
    EXPECT_EQ(f.tree->selectedItems(), QList<QTreeWidgetItem*>{unit});
    EXPECT_EQ(f.tree->currentItem(), unit);
    f.prompter.texts.clear();
    f.tree->OnMenuCommand(kCmdDelete);
    EXPECT_EQ(f.prompter.texts, std::vector<std::string>{"Are you sure you want to delete '" + Mac("gen5") + "' ?"});
    EXPECT_TRUE(fwtest::ServeUntil([&f] { return Ended(f.Work()); }));
}

} // namespace
