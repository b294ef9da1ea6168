// The H.323 dialogs without a server: aliases split into the grid and
// joined back, the refusal of parts that would not read back, the static
// gatekeepers, absent parts, and the direct gateway calls without the unit
// type's description.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QtTest/QTest>

#include "client/controls/TableEditCtrl.h"
#include "client/pages/H323DirectGatewayCallDlg.h"
#include "client/pages/H323Dlg.h"
#include "client/pages/H323Template.h"
#include "client/session/AbstractionInfoCollection.h"
#include "tests/fixtures/qt/ScriptedPrompter.h"

namespace {

using T = CH323Template;

CH323Aliases Alias(const char* configured, const char* current = "")
{
    VxCore::H323Aliases a;
    a.strAliases = configured;
    a.strCurrentAliases = current;
    CH323Aliases row;
    row.SetFromStruct(a);
    return row;
}

CH323GatekeeperStaticAddress Gatekeeper(const char* host, CORBA::UShort port)
{
    VxCore::H323GatekeeperStaticAddress g;
    g.strHost = host;
    g.usPort = port;
    CH323GatekeeperStaticAddress row;
    row.SetFromStruct(g);
    return row;
}

CH323IfTelephonyAttributes Call(long enable, const char* host)
{
    VxCore::H323IfTelephonyAttributes t;
    t.lDirectGatewayCallEnable = enable;
    t.strDirectGatewayCallHost = host;
    CH323IfTelephonyAttributes row;
    row.SetFromStruct(t);
    return row;
}

// An H.323 dialog whose unit type's descriptions cannot be found (no
// server): the registration list stays empty.
struct CH323Fixture : CWithApplication {
    CScriptedPrompter prompter;
    CAbstractionInfoCollection infos;
    T item;
    CH323Dlg dialog;

    CH323Fixture(const std::vector<CH323Aliases>& aliases, bool all = true)
        : item(CUnitId("02005EA1B2C3", 1, 1, true), std::vector<bool>(7, all)),
          dialog(item, infos, prompter, nullptr)
    {
        if (all) {
            VxCore::H323GatekeeperDHCP d{true, true};
            CH323GatekeeperDHCP dhcp;
            dhcp.SetFromStruct(d);
            dialog.CopyIn(dhcp);
            CH323RegistrationMethod method;
            method.SetFromStruct(VxCore::H323RegistrationMethod{2});
            dialog.CopyIn(method);
            dialog.CopyIn(std::vector{Gatekeeper("192.0.2.1", 1719), Gatekeeper("192.0.2.2", 1720)});
            dialog.CopyIn(aliases);
            dialog.CopyIn(std::vector{Call(1, "gw1"), Call(0, "")});
        }
        dialog.Prepare();
        dialog.show();
    }
    QStringList AliasCells(int row)
    {
        QStringList cells;
        for (int c = dialog.AliasColumn(); c < dialog.AliasColumn() + 4; ++c) {
            cells << dialog.AliasGrid()->Model().GetCellText(row, c);
        }
        return cells;
    }
    void SetAliasCells(int row, const QStringList& cells)
    {
        for (int c = 0; c < 4; ++c) {
            dialog.AliasGrid()->Model().SetCellText(row, dialog.AliasColumn() + c, cells[c]);
        }
    }
    void Ok() { QTest::mouseClick(dialog.OkButton(), Qt::LeftButton); }
};

TEST(H323Dialog, AliasTextsSplitIntoTheGridAndJoinBack)
{
    struct Case {
        const char* label;
        const char* text;
        QStringList cells;   // as shown
        QStringList typed;   // empty: left as shown
        const char* written;
    } cases[] = {
        {"two entries", "H323ID=gw-7;E164=5551234", {"H323ID", "gw-7", "E164", "5551234"}, {},
         "H323ID=gw-7;E164=5551234"},
        {"one entry", "E164=100", {"E164", "100", "", ""}, {}, "E164=100"},
        {"an entry without alias", "PUU;E164=200", {"PUU", "", "E164", "200"}, {}, "PUU;E164=200"},
        {"blanks around entries", "  H323ID=a  ;  E164=1 ", {"H323ID", "a", "E164", "1"}, {}, "H323ID=a;E164=1"},
        {"empty text", "", {"", "", "", ""}, {}, ""},
        {"second entry cleared", "H323ID=a;E164=1", {"H323ID", "a", "E164", "1"}, {"H323ID", "a", "", ""},
         "H323ID=a"},
        {"first entry cleared", "H323ID=a;E164=1", {"H323ID", "a", "E164", "1"}, {"", "", "E164", "1"}, "E164=1"},
        {"aliases typed", "", {"", "", "", ""}, {"DPN", "7", "TPN", "8"}, "DPN=7;TPN=8"},
    };
    for (const Case& c : cases) {
        for (const bool twoRows : {false, true}) {
            std::vector<CH323Aliases> rows = {Alias(c.text)};
            if (twoRows) {
                rows.push_back(Alias("E164=999"));
            }
            CH323Fixture f(rows);
            // Exactly one row: no "#" column.
            EXPECT_EQ(f.dialog.AliasColumn(), twoRows ? 1 : 0) << c.label;
            EXPECT_EQ(f.dialog.AliasGrid()->Model().GetDataColumnCount(), twoRows ? 5 : 4) << c.label;
            EXPECT_EQ(f.AliasCells(0), c.cells) << c.label << (twoRows ? " (two rows)" : "");
            if (!c.typed.isEmpty()) {
                f.SetAliasCells(0, c.typed);
            }
            f.Ok();
            ASSERT_EQ(f.dialog.result(), QDialog::Accepted) << c.label;
            const auto& aliases = *f.dialog.Copies().aliases;
            EXPECT_EQ(std::string(aliases[0].GetStruct().strAliases), c.written) << c.label;
            EXPECT_EQ(std::string(aliases[0].GetStruct().strCurrentAliases), "") << c.label;
            if (twoRows) {
                EXPECT_EQ(std::string(aliases[1].GetStruct().strAliases), "E164=999") << c.label;
            }
        }
    }
}

TEST(H323Dialog, APartThatWouldNotReadBackKeepsTheDialogOpenAtItsCell)
{
    for (const QString& bad : {QString("E164=1"), QString("a;b")}) {
        CH323Fixture f({Alias("H323ID=a")});
        f.SetAliasCells(0, {"H323ID", bad, "", ""});
        f.Ok();
        EXPECT_TRUE(f.dialog.isVisible()) << bad.toStdString();
        EXPECT_NE(f.dialog.result(), QDialog::Accepted) << bad.toStdString();
        EXPECT_EQ(f.prompter.texts, std::vector<std::string>{"An alias type or alias cannot contain \";\" or \"=\"."});
        EXPECT_EQ(f.dialog.AliasGrid()->SelectedRow(), 0);
        EXPECT_EQ(f.dialog.AliasGrid()->SelectedColumn(), 1);
        EXPECT_EQ(std::string((*f.dialog.Copies().aliases)[0].GetStruct().strAliases), "H323ID=a");
    }
}

TEST(H323Dialog, OkTakesTheGatekeeperHostsAndDhcpAndKeepsPortsAndTheMethod)
{
    CH323Fixture f({Alias("H323ID=a"), Alias("E164=1")});
    EXPECT_EQ(f.dialog.windowTitle(), "H.323");
    EXPECT_TRUE(f.dialog.DhcpCheck()->isChecked());
    CTableEditModel& gatekeepers = f.dialog.GatekeeperGrid()->Model();
    ASSERT_EQ(gatekeepers.GetRowCount(), 2);
    EXPECT_EQ(gatekeepers.GetCellText(1, 0), "2");
    EXPECT_EQ(gatekeepers.GetCellText(1, 1), "192.0.2.2");
    EXPECT_TRUE(gatekeepers.IsColumnReadOnly(0));
    EXPECT_TRUE(f.dialog.GatekeeperGrid()->HasGridLines());
    // No description: an empty list, and OK keeps the method.
    EXPECT_EQ(f.dialog.RegistrationCombo()->count(), 0);
    EXPECT_EQ(f.dialog.AliasGrid()->Model().GetCellText(1, 0), "2");
    EXPECT_TRUE(f.dialog.DirectGatewayCallButton()->isEnabled());
    gatekeepers.SetCellText(0, 1, "gk.test.invalid");
    QTest::keyClick(f.dialog.DhcpCheck(), Qt::Key_Space);
    SaveScreenshot(f.dialog, FW_SCREENSHOT_DIR, "pages_h323_dialog");
    f.Ok();
    ASSERT_EQ(f.dialog.result(), QDialog::Accepted);
    const CH323Dlg::SCopies& c = f.dialog.Copies();
    EXPECT_FALSE(c.dhcp->GetStruct().bUseDHCP);
    EXPECT_TRUE(c.dhcp->GetStruct().bCurrentUseDHCP);
    EXPECT_EQ(std::string((*c.staticAddresses)[0].GetStruct().strHost), "gk.test.invalid");
    EXPECT_EQ((*c.staticAddresses)[0].GetStruct().usPort, 1719);
    EXPECT_EQ(std::string((*c.staticAddresses)[1].GetStruct().strHost), "192.0.2.2");
    EXPECT_EQ(c.registrationMethod->GetStruct().lRegistrationMethod, 2);
}

TEST(H323Dialog, AbsentPartsAreDisabledAndCannotBlockOk)
{
    CH323Fixture f({}, false);
    EXPECT_FALSE(f.dialog.DhcpCheck()->isEnabled());
    EXPECT_FALSE(f.dialog.GatekeeperGrid()->isEnabled());
    EXPECT_EQ(f.dialog.GatekeeperGrid()->Model().GetRowCount(), 0);
    EXPECT_FALSE(f.dialog.RegistrationCombo()->isEnabled());
    EXPECT_FALSE(f.dialog.AliasGrid()->isEnabled());
    // No rows: the "#" column is there.
    EXPECT_EQ(f.dialog.AliasGrid()->Model().GetDataColumnCount(), 5);
    EXPECT_FALSE(f.dialog.DirectGatewayCallButton()->isEnabled());
    f.Ok();
    EXPECT_EQ(f.dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(f.prompter.texts.empty());
}

TEST(H323DirectGatewayCallDialog, WithoutTheDescriptionOkChangesNoRowAndCancelNeither)
{
    CWithApplication app;
    CScriptedPrompter prompter;
    CAbstractionInfoCollection infos;
    T item(CUnitId("02005EA1B2C3", 1, 1, true), std::vector<bool>(7, true));
    for (const bool ok : {true, false}) {
        std::vector<CH323IfTelephonyAttributes> rows = {Call(1, "gw1"), Call(0, "")};
        CH323DirectGatewayCallDlg dialog(rows, item, infos, prompter, nullptr);
        dialog.show();
        CTableEditModel& grid = dialog.Grid()->Model();
        ASSERT_EQ(grid.GetRowCount(), 2);
        EXPECT_EQ(grid.GetCellText(0, 0), "1");
        EXPECT_EQ(grid.GetCellText(0, 1), "ERROR: Not an item");
        EXPECT_EQ(grid.GetCellText(0, 2), "gw1");
        grid.SetCellText(0, 2, "gw9");
        if (ok) {
            SaveScreenshot(dialog, FW_SCREENSHOT_DIR, "pages_h323_direct_gateway_call_dialog");
        }
        QTest::mouseClick(ok ? dialog.OkButton() : dialog.CancelButton(), Qt::LeftButton);
        EXPECT_EQ(dialog.result(), ok ? QDialog::Accepted : QDialog::Rejected);
        EXPECT_EQ(rows[0].GetStruct().lDirectGatewayCallEnable, 1);
        EXPECT_EQ(std::string(rows[0].GetStruct().strDirectGatewayCallHost), "gw1");
    }
}

} // namespace
