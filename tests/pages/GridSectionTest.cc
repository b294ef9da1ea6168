// The table dialogs' grid section without a server: only cells the
// operator changed come back, an enumeration value without a label
// survives, changed numbers outside their range keep the dialog open, and
// column widths carry over from one dialog of a kind to the next.
#include <gtest/gtest.h>

#include <algorithm>

#include "client/controls/TableEditCtrl.h"
#include "client/pages/GroupGrid.h"
#include "client/session/AbstractionInfoCollection.h"
#include "tests/fixtures/qt/ScriptedPrompter.h"

namespace {

// A description with one enumerated member "lEnable" (0 Disable, 1 Enable)
// and one plain member "strAddress".
CUnitAbstractionInfo Info()
{
    VxCore::SnmpAbstractionDescription d;
    d.strName = "IDL:VxCore/Test:1.0";
    d.items.length(2);
    d.items[0].strName = "lEnable";
    d.items[0].enumeration.length(2);
    d.items[0].enumeration[0].lId = 0;
    d.items[0].enumeration[0].strDisplayValue = "Disable";
    d.items[0].enumeration[1].lId = 1;
    d.items[0].enumeration[1].strDisplayValue = "Enable";
    d.items[1].strName = "strAddress";
    CUnitAbstractionInfo info;
    info.CopyFrom(d);
    return info;
}

struct CGrid : CWithApplication {
    CScriptedPrompter prompter;
    CTableEditCtrl grid{prompter};
    CGrid()
    {
        grid.resize(400, 200);
        SetUpGroupGrid(grid, true);
        const QStringList choices = EnumChoices(Info(), "lEnable");
        grid.InsertColumn("Enable", &choices, 80, false, ECellType::typeText);
        grid.InsertColumn("Timeout", nullptr, 80, false, ECellType::typeInteger);
        grid.InsertColumn("Address", nullptr, 80, false, ECellType::typeText);
        grid.Model().AddRow({"Enable", "40", "a"});
        grid.Model().AddRow({"Unknown enumeration value", "41", "b"}); // value 7 has no label
    }
};

TEST(GroupGrid, EnumChoicesAreTheLabelsInOrderOrNoneForAPlainMember)
{
    EXPECT_EQ(EnumChoices(Info(), "lEnable"), (QStringList{"Disable", "Enable"}));
    EXPECT_TRUE(EnumChoices(Info(), "strAddress").isEmpty());
    EXPECT_TRUE(EnumChoices(Info(), "lMissing").isEmpty());
}

TEST(GroupGrid, OnlyChangedCellsAreReadBackAndAnUnlabelledValueSurvives)
{
    struct Case {
        const char* label;
        int row;
        int column;
        const char* typed; // null: untouched
        long before;
        long after;
        bool changed;
    } cases[] = {
        {"untouched cell without a label", 1, 0, nullptr, 7, 7, false},
        {"untouched cell with a label", 0, 0, nullptr, 1, 1, false},
        {"a label chosen", 1, 0, "Disable", 7, 0, true},
        {"a text that is no label", 0, 0, "Enabled", 1, 1, false},
    };
    for (const Case& c : cases) {
        CGrid g;
        if (c.typed != nullptr) {
            g.grid.Model().CommitEdit(c.row, c.column, c.typed);
        }
        long value = c.before;
        EXPECT_EQ(ReadEnumCell(g.grid, c.row, c.column, Info(), "lEnable", value), c.changed) << c.label;
        EXPECT_EQ(value, c.after) << c.label;
    }
    CGrid g;
    std::string address = "kept";
    EXPECT_FALSE(ReadTextCell(g.grid, 0, 2, address));
    g.grid.Model().CommitEdit(0, 2, "");
    EXPECT_TRUE(ReadTextCell(g.grid, 0, 2, address));
    EXPECT_EQ(address, "");
    long index = 5;
    g.grid.Model().CommitEdit(1, 2, "Two");
    EXPECT_TRUE(ReadChoiceCell(g.grid, 1, 2, {"One", "Two"}, index));
    EXPECT_EQ(index, 1);
}

TEST(GroupGrid, ChangedNumbersOutsideTheirRangeAreRefusedWithTheBounds)
{
    struct Case {
        const char* typed;
        bool accepted;
        const char* message;
    } cases[] = {
        {"0", true, nullptr},
        {" 2147483647 ", true, nullptr},
        {"-1", false, "Please enter an integer between 0 and 2147483647."},
        {"2147483648", false, "Please enter an integer."}, // beyond the unit's 32 bits
        {"12x", false, "Please enter an integer."},
    };
    for (const Case& c : cases) {
        CGrid g;
        g.grid.Model().CommitEdit(1, 1, c.typed);
        EXPECT_EQ(CheckGridRanges(g.grid, g.prompter, {{1, 0, 2147483647}}), c.accepted) << c.typed;
        EXPECT_EQ(g.prompter.texts.empty() ? "" : g.prompter.texts.back(), c.message ? c.message : "") << c.typed;
        if (!c.accepted) {
            EXPECT_EQ(g.grid.SelectedRow(), 1) << c.typed;
            EXPECT_EQ(g.grid.SelectedColumn(), 1) << c.typed;
        }
    }
    // A value out of range that the operator did not touch is the unit's own.
    CGrid g;
    g.grid.Model().SetCellText(0, 1, "-5");
    EXPECT_TRUE(CheckGridRanges(g.grid, g.prompter, {{1, 0, 10}}));
}

// No column is narrower than its texts need, whatever share it is given.
TEST(GroupGrid, ColumnsTakePercentagesFirstThenTheWidthsTheLastDialogLeft)
{
    int left = 0;
    {
        CGrid g;
        SizeGroupColumns(g.grid, "GroupGridTest", {25, 25, -1});
        const int width = g.grid.viewport()->width();
        EXPECT_EQ(g.grid.columnWidth(0), std::max(width * 25 / 100, g.grid.GetTextWidth(0)));
        EXPECT_EQ(g.grid.columnWidth(2), std::max(width - 2 * (width * 25 / 100), g.grid.GetTextWidth(2)));
        g.grid.setColumnWidth(0, 233);
        left = g.grid.columnWidth(0);
        EXPECT_EQ(left, std::max(233, g.grid.GetTextWidth(0)));
        g.grid.SaveColumnWidths("GroupGridTest");
    }
    CGrid g;
    SizeGroupColumns(g.grid, "GroupGridTest", {25, 25, -1});
    EXPECT_EQ(g.grid.columnWidth(0), left);
}

} // namespace
