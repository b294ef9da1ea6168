// The tree's gestures on a unit whose agent is stopped, given as a window
// system gives them: selecting one of its folders starts the page's read
// and returns, the page says it is reading, and each gesture acts on the
// item it was given on even when the unit's folders leave the tree once
// the read times out.
#include "tests/pages/TreeGestures.h"

#include <QApplication>
#include <optional>
#include <QMenu>
#include <QPointer>
#include <QProgressDialog>
#include <QTimer>

#include "client/pages/AdministrationView.h"
#include "client/async/BackgroundCall.h"
#include "client/shell/fleetview/FillSlices.h"
#include "tests/fixtures/qt/WindowSystemInput.h"

using namespace fwpages;

namespace {

using namespace fwtree;

enum EGesture { kLeftClick, kRightClick, kDoubleClick, kDownKey };

struct SGestureCase {
    const char* name;
    EGesture gesture;
    const char* folder;
};

// The folder's row is given the gesture while the unit's row is selected;
// the read of the folder's page times out, the unit is marked offline and
// its folders leave the tree. Whatever the gesture did (a menu opened, the
// item highlighted, the item commands go to) is the clicked unit's.
TEST(TreeGestures, ActOnTheItemTheyWereGivenOnWhileItsUnitGoesSilent)
{
    const SGestureCase cases[] = {
        {"right-click on Sip", kRightClick, "Sip"},
        {"right-click on STUN", kRightClick, "STUN"},
        {"left-click on Administration", kLeftClick, "Administration"},
        {"double-click on Port", kDoubleClick, "Port"},
        // From the unit's row down to its first folder.
        {"Down key onto Administration", kDownKey, "Administration"},
    };
    for (const SGestureCase& c : cases) {
        SCOPED_TRACE(c.name);
        CPagesFixture f;
        f.prompter.answer = CPrompter::kAnswerNo;
        CTreeNotifier notifier(f);
        // A unit with a row below its folders, so that the row under the
        // pointer is another unit's once they are gone.
        const std::string unit = "classic";
        CGroupItem* folder = f.GroupItem(unit, c.folder);
        ASSERT_NE(folder, nullptr);
        QTreeWidgetItem* owner = f.UnitItem(unit)->GetTreeItem();
        ASSERT_NE(f.tree->itemBelow(owner->child(owner->childCount() - 1)), nullptr);
        f.tree->setCurrentItem(owner);
        const std::string clicked = PathOf(folder->GetTreeItem());
        CSilentUnit silent(f, unit, 1500);
        CMenuWatch menus(f.tree);
        f.script = [](QDialog&) { return static_cast<int>(QDialog::Rejected); };

        f.tree->scrollToItem(folder->GetTreeItem());
        if (c.gesture == kDownKey) {
            ASSERT_EQ(f.tree->itemBelow(owner), folder->GetTreeItem());
            f.frame.activateWindow();
            f.tree->setFocus();
            fwtest::QueueKey(*f.tree, Qt::Key_Down, QString());
        } else {
            const QPoint at = f.tree->visualItemRect(folder->GetTreeItem()).center();
            fwtest::QueueClickAt(*f.tree->viewport(), at,
                                 c.gesture == kRightClick ? Qt::RightButton : Qt::LeftButton,
                                 c.gesture == kDoubleClick);
        }
        fwtest::FlushWindowSystemInput();
        if (c.gesture == kDownKey) {
            EXPECT_EQ(PathOf(f.tree->currentItem()), clicked) << "the key did not reach the tree";
        }
        ASSERT_TRUE(WithEvents([&] { return owner->childCount() == 0; })) << "the unit's folders stayed";
        QCoreApplication::processEvents();

        for (const std::string& menu : menus.opened) {
            EXPECT_EQ(menu, clicked) << "a menu opened for another item";
        }
        EXPECT_EQ(menus.opened.size(), c.gesture == kRightClick ? 1u : 0u);
        // What the tree highlights is what its commands act on: the clicked
        // unit, its folder gone.
        const QList<QTreeWidgetItem*> highlighted = f.tree->selectedItems();
        if (highlighted.size() != 1) {
            ADD_FAILURE() << highlighted.size() << " items highlighted";
            continue;
        }
        EXPECT_EQ(highlighted.front(), f.tree->currentItem());
        EXPECT_EQ(UnitOf(highlighted.front()), silent.mac);
        f.host.commands.clear();
        f.host.commandUnits.clear();
        f.tree->OnMenuCommand(kCmdSnmpPreferences);
        EXPECT_EQ(f.host.commandUnits, std::vector<std::string>{silent.mac});
        f.prompter.texts.clear();
        f.tree->OnMenuCommand(kCmdDelete);
        EXPECT_EQ(f.prompter.texts, std::vector<std::string>{"Are you sure you want to delete '" + silent.mac + "' ?"});
        if (c.gesture == kLeftClick) {
            SaveScreenshot(f.frame, FW_SCREENSHOT_DIR, "tree_gesture_left_click");
        }
    }
}

// The operator moves on from a folder whose read is in flight: what the
// read brings later is dropped, and the page left behind keeps nothing of
// it.
TEST(TreeGestures, AReadForAnItemNoLongerSelectedIsDropped)
{
    CPagesFixture f;
    CGroupItem* folder = f.GroupItem("classic", "STUN");
    ASSERT_NE(folder, nullptr);
    QTreeWidgetItem* owner = f.UnitItem("classic")->GetTreeItem();
    CSilentUnit silent(f, "classic", 600000);
    f.tree->scrollToItem(owner, QAbstractItemView::PositionAtTop);
    for (QTreeWidgetItem* item : {folder->GetTreeItem(), owner}) {
        fwtest::QueueClickAt(*f.tree->viewport(), f.tree->visualItemRect(item).center());
        fwtest::FlushWindowSystemInput();
        EXPECT_EQ(f.tree->currentItem(), item);
        if (item != owner) {
            ASSERT_TRUE(WithEvents([] { return VisibleNotice() != nullptr; }));
        }
    }
    // The STUN page, now hidden behind the unit's overview.
    CGroupPage* page = nullptr;
    for (QObject* child : f.views->children()) {
        if (auto* view = dynamic_cast<CGroupPage*>(child); view != nullptr && view->IsReading()) {
            page = view;
        }
    }
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(page->IsReading());
    silent.agent.Resume();
    EXPECT_TRUE(WithEvents([&f] { return f.Work().Workers().Running() == 0; }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(page->IsReading()) << "the page kept the read of an item no longer selected";
    EXPECT_TRUE(WithEvents([] { return VisibleNotice() == nullptr; })) << "the dropped read's notice stayed";
}

// The window closes while a page's read waits on a stopped unit: its tree
// and pages go, the read ends once the unit answers, and neither its worker
// nor what it brings back touches the pages that went (built with the
// address sanitizer too, which sees any use of them).
TEST(TreeGestures, AReadOutlivingItsClosedWindowTouchesNoneOfIt)
{
    for (const char* folderLabel : {"STUN", "Administration", "Port"}) {
        SCOPED_TRACE(folderLabel);
        CPagesFixture f;
        CGroupItem* folder = f.GroupItem("classic", folderLabel);
        ASSERT_NE(folder, nullptr);
        CSilentUnit silent(f, "classic", 600000);
        f.tree->scrollToItem(folder->GetTreeItem());
        fwtest::QueueClickAt(*f.tree->viewport(), f.tree->visualItemRect(folder->GetTreeItem()).center());
        fwtest::FlushWindowSystemInput();
        auto* page = dynamic_cast<CGroupPage*>(f.views->GetCurrentView());
        ASSERT_NE(page, nullptr);
        ASSERT_TRUE(page->IsReading());
        ASSERT_GE(f.Work().Workers().Running(), 1);
        // As the frame's children go when it closes.
        delete f.tree;
        f.tree = nullptr;
        delete f.views;
        f.views = nullptr;
        silent.agent.Resume();
        EXPECT_TRUE(WithEvents([&f] { return f.Work().Workers().Running() == 0; }));
        QCoreApplication::processEvents();
        EXPECT_EQ(VisibleNotice(), nullptr);
    }
}

// A selected unit, or one whose folder is selected, leaves the tree (the
// server no longer lists it): the selection goes up to what held it, never
// to the unit in the row that took its place.
TEST(TreeGestures, ASelectionLeavingTheTreeGoesToWhatHeldIt)
{
    for (const bool onFolder : {false, true}) {
        SCOPED_TRACE(onFolder ? "folder" : "unit");
        CPagesFixture f;
        CGroupItem* folder = f.GroupItem("classic", "STUN");
        ASSERT_NE(folder, nullptr);
        QTreeWidgetItem* owner = f.UnitItem("classic")->GetTreeItem();
        QTreeWidgetItem* holder = owner->parent();
        ASSERT_NE(f.tree->itemBelow(owner), nullptr);
        f.tree->setCurrentItem(onFolder ? folder->GetTreeItem() : owner);
        f.tree->OnUnitNotification(f.Unit(Mac("classic")).m_unitNumber, IUnitUpdateSink::kRemoved);
        ASSERT_EQ(f.UnitItem("classic"), nullptr);
        EXPECT_EQ(f.tree->currentItem(), holder);
        EXPECT_EQ(f.tree->selectedItems(), QList<QTreeWidgetItem*>{holder});
    }
}

// A click given while the tree fills (in slices from the event loop, which
// paints and runs timers in between) is dropped, not replayed onto the
// filled tree at the row then under it.
TEST(TreeGestures, AClickGivenWhileTheTreeFillsIsDropped)
{
    CPagesFixture f;
    QTreeWidgetItem* root = f.tree->topLevelItem(0);
    ASSERT_NE(root, nullptr);
    ASSERT_GT(root->childCount(), 1);
    f.tree->setCurrentItem(root);
    root->setExpanded(true);
    f.tree->scrollToTop();
    QTreeWidgetItem* last = root->child(root->childCount() - 1);
    const QPoint at = f.tree->visualItemRect(last).center();
    // A unit a slice: the demo fleet's fill spans several turns.
    CSliceUnits slices(1);
    // Given once the fill puts the units in, after its waits.
    f.host.onceIconOptionAsked = [&] { fwtest::QueueClickAt(*f.tree->viewport(), at); };
    f.tree->RebuildTree();
    ASSERT_TRUE(f.tree->IsFilling());
    ASSERT_TRUE(fwtest::ServeUntil([&] { return !f.tree->IsFilling(); }));
    EXPECT_FALSE(f.host.onceIconOptionAsked) << "the fill put in no unit";
    // The units' rows where they were when the click was given.
    f.tree->topLevelItem(0)->setExpanded(true);
    f.tree->scrollToTop();
    ASSERT_EQ(PathOf(f.tree->itemAt(at)), PathOf(f.tree->topLevelItem(0)->child(f.tree->topLevelItem(0)->childCount() - 1)));
    QCoreApplication::processEvents();
    fwtest::FlushWindowSystemInput();
    QCoreApplication::processEvents();
    EXPECT_EQ(f.tree->currentItem(), f.tree->topLevelItem(0));
}

// A click on the expander of a unit whose agent is stopped returns at once:
// the unit says it is reading, and a click given right after it selects the
// row it was given on. The groups come with the unit's answers; a unit that
// does not answer is shown offline; the answers of an expansion that a
// rebuild of the unit's children overtook are dropped.
TEST(TreeGestures, AnExpanderClickOnASilentUnitReturnsAtOnce)
{
    enum EEnd { kAnswers, kTimesOut, kRebuiltMeanwhile };
    const struct {
        const char* name;
        EEnd end;
    } cases[] = {
        {"the unit answers", kAnswers},
        {"the unit does not answer", kTimesOut},
        {"the children rebuilt during the read", kRebuiltMeanwhile},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CPagesFixture f;
        CTreeNotifier notifier(f);
        const std::string unit = "classic";
        const std::vector<std::string> labels = f.ChildLabels(unit);
        ASSERT_FALSE(labels.empty());
        const CUnitId id = f.Unit(Mac(unit));
        QTreeWidgetItem* owner = f.UnitItem(unit)->GetTreeItem();
        // Its groups to be made again at the next expansion.
        f.tree->OnUnitNotification(id.m_unitNumber, 2);
        ASSERT_EQ(owner->childCount(), 0);
        f.tree->setCurrentItem(owner);
        QTreeWidgetItem* root = f.tree->topLevelItem(0);
        f.tree->scrollToTop();
        const QRect row = f.tree->visualItemRect(owner);
        ASSERT_TRUE(f.tree->viewport()->rect().contains(row));
        const QPoint expander(row.left() - f.tree->indentation() / 2, row.center().y());
        CSilentUnit silent(f, unit, c.end == kTimesOut ? 1500 : 600000);

        fwtest::QueueClickAt(*f.tree->viewport(), expander);
        fwtest::QueueClickAt(*f.tree->viewport(), f.tree->visualItemRect(root).center());
        fwtest::FlushWindowSystemInput();
        EXPECT_TRUE(owner->isExpanded());
        ASSERT_EQ(owner->childCount(), 1);
        EXPECT_EQ(owner->child(0)->text(0).toStdString(), "Reading\u2026");
        EXPECT_EQ(f.tree->currentItem(), root) << "the click after the expander's did not reach the tree";
        if (c.end == kAnswers) {
            SaveScreenshot(f.frame, FW_SCREENSHOT_DIR, "tree_expanding_silent_unit");
        }
        if (c.end == kRebuiltMeanwhile) {
            // As when the unit is seen with another type; then expanded anew.
            f.tree->OnUnitNotification(id.m_unitNumber, 2);
            ASSERT_EQ(owner->childCount(), 0);
            fwtest::QueueClickAt(*f.tree->viewport(), expander);
            fwtest::FlushWindowSystemInput();
            ASSERT_TRUE(owner->isExpanded());
            ASSERT_EQ(owner->childCount(), 1);
        }
        if (c.end == kTimesOut) {
            ASSERT_TRUE(WithEvents([&] { return owner->childCount() == 0; })) << "the reading row stayed";
            EXPECT_FALSE(f.doc.GetUnitCollection().GetUnitInfo(id.m_unitNumber, false, false).IsOnline());
            EXPECT_NE(owner->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
            continue;
        }
        EXPECT_TRUE(silent.agent.Resume());
        // Every read asked, answered and its answer delivered.
        EXPECT_TRUE(CPagesFixture::GroupsMade(owner));
        EXPECT_TRUE(f.Work().Workers().WaitForWorkers());
        QCoreApplication::processEvents();
        std::vector<std::string> made;
        for (int i = 0; i < owner->childCount(); ++i) {
            made.push_back(owner->child(i)->text(0).toStdString());
        }
        EXPECT_EQ(made, labels);
    }
}

// What a page of a unit being read draws: "Reading…" while the read is in
// flight, then the read given up with the notice's Cancel; the copies that
// come after the cancel are dropped.
TEST(TreeGestures, APageSaysItIsReadingThenThatTheReadWasCancelled)
{
    CPagesFixture f;
    std::vector<std::string> log;
    std::optional<fwwait::CLineFunction> lineSink;
    lineSink.emplace(f.Work(), [&log](const QString& line, fwwait::ELine) { log.push_back(line.toStdString()); });
    CGroupItem* folder = f.GroupItem("classic", "STUN");
    ASSERT_NE(folder, nullptr);
    // No unit updates reach the tree: the item stays selected while the
    // given-up read ends.
    CSilentUnit silent(f, "classic", 600000);

    std::vector<std::vector<std::string>> reading;
    QTimer::singleShot(0, [&] { reading = f.DrawnLines(); });
    f.tree->scrollToItem(folder->GetTreeItem());
    fwtest::QueueClickAt(*f.tree->viewport(), f.tree->visualItemRect(folder->GetTreeItem()).center());
    fwtest::FlushWindowSystemInput();
    ASSERT_TRUE(WithEvents([&] { return !reading.empty(); }));
    EXPECT_EQ(reading, NoBlanks({{"STUN"}, {"Reading\u2026"}}));

    QPointer<QProgressDialog> notice;
    ASSERT_TRUE(WithEvents([&] {
        notice = VisibleNotice();
        return notice != nullptr;
    }));
    EXPECT_EQ(notice->labelText().toStdString(), "Reading unit " + silent.mac + "\u2026");
    SaveScreenshot(f.frame, FW_SCREENSHOT_DIR, "tree_page_reading");
    QPushButton* cancel = notice->findChild<QPushButton*>();
    ASSERT_NE(cancel, nullptr);
    fwtest::QueueClick(*cancel);
    fwtest::FlushWindowSystemInput();
    ASSERT_TRUE(WithEvents([&] { return notice == nullptr || !notice->isVisible(); }));
    const auto cancelled = NoBlanks({{"STUN"}, {"Not read: the read was cancelled"}});
    EXPECT_EQ(f.DrawnLines(), cancelled);
    EXPECT_EQ(log, std::vector<std::string>{"Reading unit " + silent.mac + ": cancelled."});

    // The unit answers and the read that was given up ends (its worker has
    // posted what it read once it counts as ended): the page keeps saying
    // what happened.
    silent.agent.Resume();
    EXPECT_TRUE(WithEvents([&f] { return f.Work().Workers().Running() == 0; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(f.DrawnLines(), cancelled);
    SaveScreenshot(f.frame, FW_SCREENSHOT_DIR, "tree_page_cancelled");
    lineSink.reset();
}

} // namespace
