// The virtual groups tree alone, offscreen: where instances and units go,
// what may be selected together, and which drops are reported.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QtTest/QTest>

#include "client/shell/groups/VirtualGroupsTreeCtrl.h"
#include "tests/fixtures/qt/FleetViewTestHost.h"
#include "tests/fixtures/qt/ScriptedPrompter.h"

namespace {

// Paris (5) with unit 1, Lyon (6) with unit 2, unit 3 without an instance,
// unit 4 in an instance without an item, and Nice (-2) added afterwards.
struct CApplicationFirst {
    // Base classes are constructed before the members of the derived struct, so TestApplication()
    // has run by the time CTreeFixture builds its tree. Qt needs a QApplication before the first
    // widget.
    CApplicationFirst() { TestApplication(); }
};

struct CTreeFixture : CApplicationFirst {
    CTreeFixture()
    {
        tree.resize(260, 240);
        tree.InsertInstanceItem("Paris", 5);
        tree.InsertInstanceItem("Lyon", 6);
        tree.InsertUnitItem("unit one", 1, 5);
        tree.InsertUnitItem("unit two", 2, 6);
        tree.InsertUnitItem("unit three", 3, -1);
        // Neither -1 nor 99 matches an instance item, so units three and four both end up under
        // "<Unknown>".
        tree.InsertUnitItem("unit four", 4, 99);
        // Inserted once "<Unknown>" already holds units, to show that a late instance still goes
        // ahead of it. The negative id is swapped for 7 in the first test.
        tree.InsertInstanceItem("Nice", -2);
        tree.show();
    }
    // Searches all levels by exact label, so units are found under their instances; null when
    // nothing matches.
    QTreeWidgetItem* Item(const char* label)
    {
        const auto found = tree.findItems(label, Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : found.front();
    }
    void ClickOn(const char* label, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTreeWidgetItem* item = Item(label);
        // A failed ASSERT here leaves only ClickOn: the calling test records the failure and runs
        // on.
        ASSERT_NE(item, nullptr) << label;
        QTest::mouseClick(tree.viewport(), Qt::LeftButton, modifiers, tree.visualItemRect(item).center());
    }
    std::vector<std::string> Selected()
    {
        std::vector<std::string> labels;
        for (QTreeWidgetItem* i = tree.FirstSelectedItem(); i; i = tree.NextSelectedItem(i)) {
            labels.push_back(i->text(0).toStdString());
        }
        return labels;
    }
    CVirtualGroupsTreeCtrl tree;
};

TEST(VirtualGroupsTree, InstancesAndUnitsFindTheirPlaces)
{
    CTreeFixture f;
    EXPECT_EQ(TreePaths(f.tree),
              (std::vector<std::string>{"Paris", "Paris/unit one", "Lyon", "Lyon/unit two", "Nice", "<Unknown>",
                                        "<Unknown>/unit three", "<Unknown>/unit four"}));
    // Unit number -1 is refused: null comes back and no item is added.
    EXPECT_EQ(f.tree.InsertUnitItem("no unit", -1, 5), nullptr);
    EXPECT_EQ(f.tree.FindUnitItem(4), f.Item("unit four"));
    EXPECT_EQ(f.tree.FindUnitItem(-1), nullptr);
    EXPECT_EQ(f.tree.FindInstanceItem(-1), nullptr) << "<Unknown> is no instance";
    ASSERT_TRUE(f.tree.SetInstanceId(-2, 7));
    // The first call already replaced -2 by 7, so no item answers to -2 any more.
    EXPECT_FALSE(f.tree.SetInstanceId(-2, 8));
    EXPECT_EQ(f.tree.FindInstanceItem(7), f.Item("Nice"));

    // A -1 in a column means the item is not of that kind; "<Unknown>" is neither instance nor
    // unit and gives -1 for both.
    const struct {
        const char* label;
        long instance;
        int unit;
    } cases[] = {
        {"Paris", 5, -1}, {"Nice", 7, -1}, {"<Unknown>", -1, -1}, {"unit one", -1, 1}, {"unit four", -1, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(f.tree.GetInstanceId(f.Item(c.label)), c.instance);
        EXPECT_EQ(f.tree.GetUnitNumber(f.Item(c.label)), c.unit);
    }
    f.tree.DeleteAllItems();
    EXPECT_EQ(f.tree.topLevelItemCount(), 0);
    // A new "<Unknown>" comes after the forgotten one.
    f.tree.InsertUnitItem("unit three", 3, -1);
    EXPECT_EQ(TreePaths(f.tree), (std::vector<std::string>{"<Unknown>", "<Unknown>/unit three"}));
}

TEST(VirtualGroupsTree, SelectionHoldsUnitsOrOneInstance)
{
    CTreeFixture f;
    f.ClickOn("unit one");
    f.ClickOn("unit two", Qt::ControlModifier);
    EXPECT_EQ(f.Selected(), (std::vector<std::string>{"unit one", "unit two"}));
    // Selected units do not count as their instances: units under 5 and 6 are selected, yet the
    // answer is -1.
    EXPECT_EQ(f.tree.GetSelectedInstance(), -1);
    SaveScreenshot(f.tree, FW_SCREENSHOT_DIR, "groups_virtual_groups_tree");
    // Ctrl-clicking an instance drops the selected units instead of joining them. The reverse,
    // Ctrl-clicking a unit while an instance is selected, changes nothing; only a plain click
    // moves the selection to the unit.
    f.ClickOn("Lyon", Qt::ControlModifier);
    EXPECT_EQ(f.Selected(), (std::vector<std::string>{"Lyon"}));
    EXPECT_EQ(f.tree.GetSelectedInstance(), 6);
    f.ClickOn("unit three", Qt::ControlModifier);
    EXPECT_EQ(f.Selected(), (std::vector<std::string>{"Lyon"}));
    f.ClickOn("unit three");
    EXPECT_EQ(f.Selected(), (std::vector<std::string>{"unit three"}));
}

TEST(VirtualGroupsTree, OnlyDropsOnAnotherInstanceAreReported)
{
    // One fixture serves all rows because HandleDrop reports a drop without moving the item. After
    // "unit one" is reported for Lyon and "<Unknown>", it still sits under Paris, which is why the
    // later drop on Paris counts as its own instance.
    CTreeFixture f;
    QSignalSpy drops(&f.tree, &CVirtualGroupsTreeCtrl::UnitsDropped);
    const struct {
        const char* dragged;
        const char* target;
        // The marker has to differ from -1, which is a real report: the id sent for "<Unknown>".
        long reported;  // -2: nothing
    } cases[] = {
        {"unit one", "Lyon", 6},
        {"unit one", "<Unknown>", -1},
        {"unit three", "Paris", 5},
        {"unit one", "Paris", -2},  // its own instance
        {"unit three", "<Unknown>", -2},
        {"unit one", "unit two", -2},
        {"unit one", nullptr, -2},  // outside the items
        {"Paris", "Lyon", -2},      // instances are not dragged
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.dragged) + " onto " + (c.target ? c.target : "nothing"));
        drops.clear();
        const bool reported = f.tree.HandleDrop(f.Item(c.dragged), c.target ? f.Item(c.target) : nullptr);
        EXPECT_EQ(reported, c.reported != -2);
        // Has to stop the test on a mismatch, since drops[0] below needs a recorded signal.
        ASSERT_EQ(drops.size(), c.reported == -2 ? 0 : 1);
        if (c.reported != -2) {
            EXPECT_EQ(drops[0][0].toLongLong(), c.reported);
        }
    }
}

} // namespace
