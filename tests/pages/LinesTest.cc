// The FXO gateway and dial map dialogs without a server: what they offer
// for the tables a unit has, and what OK writes back into the copies.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest/QTest>

#include "client/controls/TableEditCtrl.h"
#include "client/pages/DialMapDlg.h"
#include "client/pages/DialMapTemplate.h"
#include "client/pages/FxoGatewayDlg.h"
#include "client/pages/FxoGatewayTemplate.h"
#include "tests/fixtures/qt/ScriptedPrompter.h"

namespace {

// All dialogs in these tests are built for this one unit id.
const CUnitId kUnit("02005EA1B2C3", 1, 1, true);

// Builds rows that can be told apart by index: row 2 gets prefix "2" and allowed numbers "5552".
// Row 1 alone has Allow All set, so a test can see the check box change when it switches from
// category 0 to 1.
std::vector<CFxoGatewayPermission> Categories(int rows)
{
    std::vector<CFxoGatewayPermission> result(rows);
    for (int r = 0; r < rows; ++r) {
        VxCore::FxoGatewayPermission p;
        p.strPrefix = std::to_string(r).c_str();
        p.strAllowed = ("555" + std::to_string(r)).c_str();
        p.bAllowAll = r == 1;
        result[r].SetFromStruct(p);
    }
    return result;
}

// Wraps one port's settings in the holder type that SetNetworkPermissions takes. The mode is
// passed through unchecked, so a case can ask for a value the dialog has no text for, such as 5.
CFxoNetworkPermission Port(long mode, bool redirect, const char* address)
{
    VxCore::FxoNetworkPermission p;
    p.lPermissionMode = mode;
    p.bRedirectEnable = redirect;
    p.strRedirectToAddress = address;
    CFxoNetworkPermission holder;
    holder.SetFromStruct(p);
    return holder;
}

// Member order matters: the dialog's constructor receives item and prompter, so both must be
// declared before it. Destruction runs in reverse, so the dialog goes first, while the objects it
// was given still exist.
struct CFxoFixture : CWithApplication {
    CScriptedPrompter prompter;
    CFxoGatewayTemplate item{kUnit, {true, true, true}};
    CFxoGatewayDlg dialog{item, prompter, nullptr};
};

TEST(FxoGatewayDialog, OffersOnlyTheCategoriesWhoseRowExists)
{
    // The first number is how many rows the table has, the second how many categories the combo
    // should list. The list stops at five, so 7 rows still offer 5.
    struct Case {
        int rows;
        int offered;
    } cases[] = {{0, 0}, {3, 3}, {5, 5}, {7, 5}};
    for (const Case& c : cases) {
        // A fresh fixture for every case keeps rows and dialog results from carrying over to the
        // next one.
        CFxoFixture f;
        f.dialog.SetGatewayPermissions(Categories(c.rows));
        f.dialog.Prepare();
        EXPECT_EQ(f.dialog.CategoryCombo()->count(), c.offered) << c.rows;
        // With no category to show, the prefix field must be disabled, as in the 0 row case.
        EXPECT_EQ(f.dialog.DialPrefixEdit()->isEnabled(), c.offered > 0) << c.rows;
        f.dialog.show();
        QTest::mouseClick(f.dialog.OkButton(), Qt::LeftButton);
        EXPECT_EQ(f.dialog.result(), QDialog::Accepted) << c.rows;
        // OK must hand back the whole table, including rows that were not offered: with 7 rows,
        // the two beyond the fifth are still there.
        EXPECT_EQ(f.dialog.GetGatewayPermissions().size(), static_cast<size_t>(c.rows));
    }
}

// Edits pass through the same few widgets for all categories, so a switch must store the shown row
// before loading the next. The test edits row 0, visits row 1, returns, and then checks all three
// rows after OK.
TEST(FxoGatewayDialog, EachSwitchStoresTheShownCategoryAndAllowAllKeepsTheNumbers)
{
    CFxoFixture f;
    f.dialog.SetGatewayPermissions(Categories(3));
    f.dialog.Prepare();
    f.dialog.show();
    EXPECT_EQ(f.dialog.DialPrefixEdit()->text(), "0");
    f.dialog.DialPrefixEdit()->setText("90");
    // This switch has to save "90" into row 0 before the widgets are refilled from row 1. Without
    // that, the check for "90" after switching back would find the old "0".
    f.dialog.CategoryCombo()->setCurrentIndex(1);
    EXPECT_TRUE(f.dialog.AllowAllCheck()->isChecked());
    EXPECT_EQ(f.dialog.AllowedNumbersEdit()->toPlainText(), "5551");
    // Clears the flag that row 1 started with; the switch on the next line is what stores it.
    f.dialog.AllowAllCheck()->setChecked(false);
    f.dialog.CategoryCombo()->setCurrentIndex(0);
    EXPECT_EQ(f.dialog.DialPrefixEdit()->text(), "90");
    // No switch follows this change, so it reaches row 0 only if OK itself stores the category on
    // show.
    f.dialog.AllowAllCheck()->setChecked(true);
    QTest::mouseClick(f.dialog.OkButton(), Qt::LeftButton);
    const auto& rows = f.dialog.GetGatewayPermissions();
    EXPECT_STREQ(rows[0].GetStruct().strPrefix, "90");
    EXPECT_TRUE(rows[0].GetStruct().bAllowAll);
    EXPECT_STREQ(rows[0].GetStruct().strAllowed, "5550"); // kept under Allow All
    EXPECT_FALSE(rows[1].GetStruct().bAllowAll);
    // Row 2 was never selected and must come back as it was built.
    EXPECT_STREQ(rows[2].GetStruct().strPrefix, "2");
}

// The case fields after text are the values expected after OK, except modeShown, which is the cell
// text before the edit. The cases tie modes 0, 1 and 2 to "PSTN <= Network", "PSTN => Network" and
// "PSTN <=> Network". Mode 5 has no text and shows as "Unknown (5)", yet must survive an untouched
// OK as 5.
TEST(FxoGatewayDialog, NetworkPermissionsWriteBackOnlyWhatTheOperatorChanged)
{
    struct Case {
        const char* label;
        CFxoNetworkPermission port;
        int column; // -1: untouched
        const char* text;
        long mode;
        bool redirect;
        const char* address;
        const char* modeShown;
    } cases[] = {
        {"a mode without a text, untouched", Port(5, true, "192.0.2.7"), -1, nullptr, 5, true, "192.0.2.7",
         "Unknown (5)"},
        {"a mode without a text, picked", Port(5, true, "192.0.2.7"), CFxoGatewayDlg::kMode, "PSTN <=> Network", 2,
         true, "192.0.2.7", "Unknown (5)"},
        {"redirect off", Port(1, true, "192.0.2.7"), CFxoGatewayDlg::kIncoming, "IP dial tone", 1, false,
         "192.0.2.7", "PSTN => Network"},
        {"redirect on", Port(0, false, ""), CFxoGatewayDlg::kIncoming, "Connect to network phone number", 0, true, "",
         "PSTN <= Network"},
        {"an address", Port(2, true, "a"), CFxoGatewayDlg::kAddress, "192.0.2.8", 2, true, "192.0.2.8",
         "PSTN <=> Network"},
    };
    for (const Case& c : cases) {
        CFxoFixture f;
        f.dialog.SetNetworkPermissions({c.port});
        f.dialog.Prepare();
        CTableEditCtrl& grid = *f.dialog.Grid();
        // Read before the edit, so the case that picks a new mode still expects "Unknown (5)"
        // here.
        EXPECT_EQ(grid.Model().GetCellText(0, CFxoGatewayDlg::kMode).toStdString(), c.modeShown) << c.label;
        if (c.column >= 0) {
            grid.Model().CommitEdit(0, c.column, c.text);
        }
        f.dialog.show();
        QTest::mouseClick(f.dialog.OkButton(), Qt::LeftButton);
        const auto& row = f.dialog.GetNetworkPermissions()[0].GetStruct();
        EXPECT_EQ(row.lPermissionMode, c.mode) << c.label;
        EXPECT_EQ(static_cast<bool>(row.bRedirectEnable), c.redirect) << c.label;
        EXPECT_STREQ(row.strRedirectToAddress, c.address) << c.label;
    }
    // Without network permissions the grid has no columns.
    CFxoFixture f;
    f.dialog.Prepare();
    EXPECT_EQ(f.dialog.Grid()->Model().GetDataColumnCount(), 0);
}

// A description of DialMapRule_v2 whose prefixes are 70 "0" and 79 "9".
CUnitAbstractionInfo PrefixInfo()
{
    VxCore::SnmpAbstractionDescription d;
    d.strName = CDialMapRule_v2::Key();
    // The length must be set before indexing, because it creates the elements filled in below.
    d.items.length(1);
    d.items[0].strName = CDialMapRule_v2::s_strPrefixDigitField.c_str();
    d.items[0].enumeration.length(2);
    d.items[0].enumeration[0].lId = 70;
    d.items[0].enumeration[0].strDisplayValue = "0";
    d.items[0].enumeration[1].lId = 79;
    d.items[0].enumeration[1].strDisplayValue = "9";
    CUnitAbstractionInfo info;
    info.CopyFrom(d);
    return info;
}

// Only the prefix and digit removal settings vary. The dial map "(9xxx)" and the valid flag are
// fixed, so a test can check that the flag returns unchanged.
CDialMapRule_v2 RuleV2(bool prefixOn, long prefix, bool removeOn, long count)
{
    VxCore::DialMapRule_v2 r;
    r.bEnable = true;
    r.strDialMap = "(9xxx)";
    r.bIsValid = true;
    r.bRemDigitEnable = removeOn;
    r.lRemDigitCount = count;
    r.bPrefixEnable = prefixOn;
    r.lPrefixDigit = prefix;
    CDialMapRule_v2 holder;
    holder.SetFromStruct(r);
    return holder;
}

// The dialog with the keys it looks for candidate units with in sight.
struct CDialMapProbe : CDialMapDlg {
    using CDialMapDlg::CDialMapDlg;
    using CDialMapDlg::TargetKeys;
};

// As in the gateway fixture, the dialog comes last because it is constructed from the members
// above it.
struct CDialMapFixture : CWithApplication {
    CScriptedPrompter prompter;
    CDialMapTemplate item{kUnit, {true, true, true}};
    CDialMapProbe dialog{item, PrefixInfo(), prompter, nullptr};
};

// Version 2 rules take precedence for the columns: with both versions present the allowed grid has
// 5, and with version 1 alone it has 6. Keys are compared in order: version 2, version 1, refused.
TEST(DialMapDialog, TheColumnsAndTargetKeysFollowTheTablesPresent)
{
    struct Case {
        const char* label;
        bool v2, v1, refused;
        int allowedColumns;
        bool refusedEnabled;
        std::vector<std::string> keys;
    } cases[] = {
        {"both versions", true, true, true, 5, true,
         {CDialMapRule_v2::Key(), CDialMapRule::Key(), CDialMapRuleRefused::Key()}},
        {"version 1 only", false, true, false, 6, false, {CDialMapRule::Key()}},
        {"refused only", false, false, true, 5, true, {CDialMapRuleRefused::Key()}},
    };
    for (const Case& c : cases) {
        CDialMapFixture f;
        // A table is made absent by not calling its setter, and the setters run before Prepare,
        // which the checks below depend on.
        if (c.v2) {
            f.dialog.SetRules_v2({RuleV2(false, 0, false, 0)});
        }
        if (c.v1) {
            f.dialog.SetRules({CDialMapRule()});
        }
        if (c.refused) {
            f.dialog.SetRefusedRules({CDialMapRuleRefused()});
        }
        f.dialog.Prepare();
        EXPECT_EQ(f.dialog.AllowedGrid()->Model().GetDataColumnCount(), c.allowedColumns) << c.label;
        EXPECT_EQ(f.dialog.RefusedButton()->isEnabled(), c.refusedEnabled) << c.label;
        EXPECT_EQ(f.dialog.TargetKeys(), c.keys) << c.label;
    }
}

TEST(DialMapDialog, PrefixAndRemoveCountCellsWriteBackOnlyWhenChanged)
{
    struct Case {
        const char* label;
        CDialMapRule_v2 rule;
        int column; // -1: untouched
        const char* text;
        bool prefixOn;
        long prefix;
        bool removeOn;
        long count;
    } cases[] = {
        {"an untouched prefix without a label", RuleV2(true, 71, false, 0), -1, nullptr, true, 71, false, 0},
        {"a label picked", RuleV2(false, 0, false, 0), CDialMapDlg::kPrefix, "9", true, 79, false, 0},
        {"<none> picked", RuleV2(true, 70, false, 0), CDialMapDlg::kPrefix, "<none>", false, 0, false, 0},
        {"removal off written as 0", RuleV2(false, 0, false, 4), CDialMapDlg::kRemoveCount, "0", false, 0, false, 0},
        {"3 turns removal on", RuleV2(false, 0, false, 4), CDialMapDlg::kRemoveCount, "3", false, 0, true, 3},
        {"7 with blanks", RuleV2(false, 0, true, 1), CDialMapDlg::kRemoveCount, " 7 ", false, 0, true, 7},
    };
    for (const Case& c : cases) {
        CDialMapFixture f;
        f.dialog.SetRules_v2({c.rule});
        f.dialog.Prepare();
        if (c.column >= 0) {
            f.dialog.AllowedGrid()->Model().CommitEdit(0, c.column, c.text);
        }
        f.dialog.show();
        QTest::mouseClick(f.dialog.OkButton(), Qt::LeftButton);
        // An assertion rather than an expectation: if OK is not accepted, the test ends here
        // instead of comparing values that were not written back.
        ASSERT_EQ(f.dialog.result(), QDialog::Accepted) << c.label;
        const auto& r = f.dialog.GetRuleTable()[0].GetStruct();
        EXPECT_EQ(static_cast<bool>(r.bPrefixEnable), c.prefixOn) << c.label;
        EXPECT_EQ(r.lPrefixDigit, c.prefix) << c.label;
        EXPECT_EQ(static_cast<bool>(r.bRemDigitEnable), c.removeOn) << c.label;
        EXPECT_EQ(r.lRemDigitCount, c.count) << c.label;
        EXPECT_TRUE(r.bIsValid) << c.label; // the unit's verdict goes back unchanged
    }
}

// Both grids are edited in row 0, with a width change before each switch. Width 77 of column 0
// must carry over to the refused grid, and 66 of column 1 must carry back to the allowed one.
TEST(DialMapDialog, SwitchingGridsKeepsEachGridsEditsAndTheFirstColumnsWidths)
{
    CDialMapFixture f;
    f.dialog.SetRules_v2({RuleV2(false, 0, false, 0)});
    // A refused rule is needed for the refused button to be enabled; a disabled button would
    // ignore the click below.
    f.dialog.SetRefusedRules({CDialMapRuleRefused()});
    f.dialog.Prepare();
    // Qt reports a child widget as visible only while its window is shown, so the visibility
    // checks need this call.
    f.dialog.show();
    f.dialog.AllowedGrid()->setColumnWidth(0, 77);
    f.dialog.AllowedGrid()->Model().CommitEdit(0, CDialMapDlg::kDialMap, "(1xx)");
    QTest::mouseClick(f.dialog.RefusedButton(), Qt::LeftButton);
    EXPECT_TRUE(f.dialog.RefusedGrid()->isVisible());
    EXPECT_FALSE(f.dialog.AllowedGrid()->isVisible());
    EXPECT_EQ(f.dialog.RefusedGrid()->columnWidth(0), 77);
    f.dialog.RefusedGrid()->setColumnWidth(1, 66);
    f.dialog.RefusedGrid()->Model().CommitEdit(0, CDialMapDlg::kDialMap, "(*xx)");
    QTest::mouseClick(f.dialog.AllowedButton(), Qt::LeftButton);
    EXPECT_EQ(f.dialog.AllowedGrid()->columnWidth(1), 66);
    // The refused grid is hidden by now, yet OK must write back its "(*xx)" along with the allowed
    // grid's "(1xx)".
    QTest::mouseClick(f.dialog.OkButton(), Qt::LeftButton);
    EXPECT_STREQ(f.dialog.GetRuleTable()[0].GetStruct().strDialMap, "(1xx)");
    EXPECT_STREQ(f.dialog.GetRefusedRuleTable()[0].GetStruct().strDialMap, "(*xx)");
}

} // namespace
