// The table dialogs' grid: what it reads back into a unit's values. Only
// the cells the operator changed count, so an untouched value without a
// label goes back as it came and never as -1.
#include <gtest/gtest.h>

#include <algorithm>

#include <QAbstractItemModelTester>

#include "client/pages/GroupGrid.h"
#include "tests/fixtures/qt/ScriptedPrompter.h"

namespace {

// The labels are not in alphabetical order, so a list in entry order (Unlocked first) can be told
// from a sorted one (Locked first). No entry has the value 7, which lets the tests use it as a
// value without a label.
const CGroupGrid::Entries kStates = {{0, "Unlocked"}, {1, "Locked"}, {2, "ShuttingDown"}};

TEST(GroupGrid, ReadsBackOnlyTheCellsTheOperatorChanged)
{
    TestApplication();
    CScriptedPrompter prompter;
    CGroupGrid grid(prompter, std::string(), nullptr);
    // Watches the model through every row and cell change below and reports breaks of Qt's model
    // rules. Declared after the grid, it is destroyed before the model it watches.
    QAbstractItemModelTester tester(&grid.Model());
    grid.Prepare(true);
    grid.AddTextColumn("#", 30);
    // The add calls return the column's index. "#" takes 0, so these must be 1 and 2, and all
    // later reads and edits rely on them.
    const int state = grid.AddEnumColumn("State", kStates, 80, true);
    const int offset = grid.AddNumberColumn("Offset", 80);
    ASSERT_EQ(state, 1);
    ASSERT_EQ(offset, 2);
    EXPECT_EQ(grid.Label(state, 1), "Locked");
    EXPECT_EQ(grid.Label(state, 7), "Unknown (7)");
    EXPECT_EQ(grid.Label(offset, 0), "");

    struct Case {
        const char* what;
        const char* edit;   // null: the operator leaves the cell alone
        long unitValue;
        long expected;
    } enumCases[] = {
        {"untouched label", nullptr, 1, 1},
        {"untouched value without a label", nullptr, 7, 7},
        {"changed to a label", "ShuttingDown", 7, 2},
        {"changed to the label it had", "Locked", 1, 1},
        {"changed to a text that is no label", "Unknown enumeration value", 1, 1},
        {"changed to an empty text", "", 2, 2},
    };
    for (const Case& c : enumCases) {
        grid.Model().DeleteAllRows();
        // Every case reuses row 0, so a mark left by the case before must not pass for an edit in
        // this one.
        grid.Model().ClearModifiedCells();
        ASSERT_TRUE(grid.Model().AddRow({"1", grid.Label(state, c.unitValue), "0.00"})) << c.what;
        if (c.edit != nullptr) {
            grid.Model().CommitEdit(0, state, c.edit);
        }
        // Starts as the unit's value because ReadEnum writes only for a changed cell whose text is
        // a label: 7 with "ShuttingDown" typed becomes 2, while 1 with an unknown text stays 1.
        long value = c.unitValue;
        grid.ReadEnum(0, state, value);
        EXPECT_EQ(value, c.expected) << c.what;
    }

    struct NumberCase {
        const char* what;
        const char* edit;
        double expected;
    } numberCases[] = {
        {"untouched keeps the unit's precision", nullptr, 1.2345},
        {"changed", "-3.5", -3.5},
        {"changed to no number", "abc", 1.2345},
    };
    for (const NumberCase& c : numberCases) {
        grid.Model().DeleteAllRows();
        grid.Model().ClearModifiedCells();
        // The cell shows 1.23 for a unit value of 1.2345, so reading an untouched cell back would
        // lose digits.
        ASSERT_TRUE(grid.Model().AddRow({"1", "Locked", "1.23"})) << c.what;
        if (c.edit != nullptr) {
            grid.Model().CommitEdit(0, offset, c.edit);
        }
        double value = 1.2345;
        grid.ReadNumber(0, offset, value);
        EXPECT_DOUBLE_EQ(value, c.expected) << c.what;
    }
}

TEST(GroupGrid, ChoicesFollowTheEntriesOrSortedAndWidthsComeBackForTheSameKind)
{
    TestApplication();
    CScriptedPrompter prompter;
    // Returns the column's header text, not its list of choices.
    const auto choices = [](const CGroupGrid& grid, int column) {
        return grid.Model().headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
    };
    {
        // This grid is gone before the next one is built, so its widths have to outlive it under
        // the shared name.
        CGroupGrid grid(prompter, "GroupGridTest", nullptr);
        grid.Prepare(false);
        EXPECT_FALSE(grid.HasGridLines());
        grid.AddEnumColumn("As given", kStates, 80);
        grid.AddEnumColumn("Sorted", kStates, 90, true);
        // The choices are asked for through a cell's index, which is valid only once a row exists.
        grid.Model().AddRow({"Unlocked", "Unlocked"});
        EXPECT_EQ(grid.Model().data(grid.Model().index(0, 0), CTableEditModel::kChoicesRole).toStringList(),
                  (QStringList{"Unlocked", "Locked", "ShuttingDown"}));
        EXPECT_EQ(grid.Model().data(grid.Model().index(0, 1), CTableEditModel::kChoicesRole).toStringList(),
                  (QStringList{"Locked", "ShuttingDown", "Unlocked"}));
        EXPECT_EQ(choices(grid, 1), "Sorted");
        grid.setColumnWidth(0, 123);
    }
    CGroupGrid next(prompter, "GroupGridTest", nullptr);
    next.AddEnumColumn("As given", kStates, 80);
    next.AddEnumColumn("Sorted", kStates, 90, true);
    // Comes after the columns are added, as there is no column to size before that.
    next.RestoreWidths();
    // Never narrower than the widest choice.
    EXPECT_EQ(next.columnWidth(0), std::max(123, next.GetTextWidth(0)));
    EXPECT_EQ(next.columnWidth(1), std::max(90, next.GetTextWidth(1)));
    // Yes and No for a boolean member.
    EXPECT_EQ(FindEnumValue(CGroupGrid::YesNo(), "Yes"), 1);
    EXPECT_EQ(FindEnumValue(CGroupGrid::YesNo(), "No"), 0);
}

} // namespace
