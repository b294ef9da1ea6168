// The CorNet-IP, fault management, MGCP and NCS dialogs without a server:
// the refusals that keep them open (16-bit values never wrap, text is
// never stored as 0), what OK copies back, and what they show.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest/QTest>

#include "client/controls/TableEditCtrl.h"
#include "client/pages/CallAgentDlg.h"
#include "client/pages/CallAgentTemplate.h"
#include "client/pages/CorNetDlg.h"
#include "client/pages/CorNetFaultManagementDlg.h"
#include "client/pages/CorNetFaultManagementTemplate.h"
#include "client/pages/CorNetServicesDlg.h"
#include "client/pages/CorNetTemplate.h"
#include "tests/fixtures/qt/ScriptedPrompter.h"

namespace {

// All dialogs here work on this one unit. No agent stands behind it: the fixtures hand over its
// values through CopyIn().
const CUnitId kUnit("02005EA1B2C3", 1, 1, true);

// A description whose member has the given labels.
CUnitAbstractionInfo Info(const char* member, const std::vector<std::pair<long, const char*>>& labels)
{
    // Builds a description with a single item. The item's name is the struct member it describes,
    // such as lSecurityLevel, and each pair becomes one number with its label.
    VxCore::SnmpAbstractionDescription d;
    d.strName = "";
    d.strDisplayName = "";
    d.lType = 0;
    // A CORBA sequence starts out empty, and its length must be set before an element is assigned.
    // The same holds for the enumeration below.
    d.items.length(1);
    d.items[0].strName = member;
    d.items[0].strDisplayName = member;
    d.items[0].strDefaultValue = "";
    d.items[0].lType = 3;
    d.items[0].bReadOnly = false;
    d.items[0].enumeration.length(static_cast<CORBA::ULong>(labels.size()));
    for (CORBA::ULong i = 0; i < labels.size(); ++i) {
        // The number comes from the pair and not from its position, so the labels need not start
        // at 0 or be without gaps.
        d.items[0].enumeration[i].lId = labels[i].first;
        d.items[0].enumeration[i].strDisplayValue = labels[i].second;
    }
    CUnitAbstractionInfo info;
    info.CopyFrom(d);
    return info;
}

// H comes first because it cannot be deduced and has to be named, as in Holder<CCorNetPbx>(p); the
// struct type follows from the argument.
template <class H, class S>
H Holder(const S& s)
{
    H h;
    h.SetFromStruct(s);
    return h;
}

// Replaces the text instead of adding to it. The new text arrives as key events, so the field
// handles it like typing by a user. An empty text just leaves the field empty, which one of the
// cases needs.
void Type(QLineEdit* edit, const QString& text)
{
    edit->clear();
    QTest::keyClicks(edit, text);
}

// Clicks the button rather than calling accept(), so that the checks behind OK run and can keep
// the dialog open.
void Ok(CGroupDialog& dialog)
{
    QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
}

// --- Fault management -----------------------------------------------------

struct CFaultDialogFixture : CWithApplication {
    // The order of the members matters. The prompter and the item are passed to the dialog's
    // constructor, so they must exist before it and be destroyed after it. The application comes
    // from the base class and is there before the first widget is made.
    CScriptedPrompter prompter;
    CCorNetFaultManagementTemplate item;
    CCorNetFaultManagementDlg dialog;

    // With host off, the server's flag is false and no server values are copied in, so the dialog
    // has to show its defaults. trapEnable takes any number, also one that is neither on nor off.
    explicit CFaultDialogFixture(bool host = true, long trapEnable = 1)
        : item(kUnit, {true, host, true, true}), dialog(item, prompter, nullptr)
    {
        dialog.CopyIn(Holder<CCorNetFaultManagement>(VxCore::CorNetFaultManagement{static_cast<CORBA::Long>(trapEnable), 10, 2, 30, 40, 50}));
        if (host) {
            VxCore::CorNetFaultManagementHost h;
            h.strFaultManagementHost = "fm.example.net";
            h.usFaultManagementPort = 1162;
            dialog.CopyIn(Holder<CCorNetFaultManagementHost>(h));
        }
        // Prepare() comes after the last CopyIn(), when all the values the dialog is to show are
        // there.
        dialog.Prepare();
        dialog.show();
    }
};

// Each case types one text into one field and presses OK. A refusal must show one message, put the
// focus on the field and leave the copies untouched.
TEST(FaultManagementDialog, SixteenBitFieldsRefuseWhatTheyCannotHold)
{
    // The refused numbers are those that 16 bits would turn into another valid value: 70000 into
    // 4464, 65536 into 0, -1 into 65535 and 100000 into 34464. The limits 0 and 65535 themselves
    // are accepted.
    struct Case {
        const char* label;
        QLineEdit* (CCorNetFaultManagementDlg::*field)() const;
        QString text;
        const char* refusal; // null: accepted
    } cases[] = {
        {"port 70000 (not 4464)", &CCorNetFaultManagementDlg::PortEdit, "70000",
         "Please enter an integer between 0 and 65535."},
        {"port not a number (not 0)", &CCorNetFaultManagementDlg::PortEdit, "snmp", "Please enter an integer."},
        {"port 65535", &CCorNetFaultManagementDlg::PortEdit, "65535", nullptr},
        {"compute period 65536", &CCorNetFaultManagementDlg::ComputePeriodEdit, "65536",
         "Please enter an integer between 0 and 65535."},
        {"report delay -1", &CCorNetFaultManagementDlg::ReportDelayEdit, "-1",
         "Please enter an integer between 0 and 65535."},
        {"overrun empty", &CCorNetFaultManagementDlg::OverrunEdit, "", "Please enter an integer."},
        {"underrun 100000", &CCorNetFaultManagementDlg::UnderrunEdit, "100000",
         "Please enter an integer between 0 and 65535."},
        {"packet lost 0", &CCorNetFaultManagementDlg::PacketLostEdit, "0", nullptr},
    };
    for (const Case& c : cases) {
        // A new dialog for each case, so the list of messages starts empty and the port starts at
        // 1162.
        CFaultDialogFixture f;
        // The inner parentheses are needed because a call binds more tightly than the .* operator.
        QLineEdit* edit = (f.dialog.*c.field)();
        Type(edit, c.text);
        Ok(f.dialog);
        if (c.refusal == nullptr) {
            EXPECT_EQ(f.dialog.result(), QDialog::Accepted) << c.label;
            continue;
        }
        EXPECT_TRUE(f.dialog.isVisible()) << c.label;
        EXPECT_EQ(f.prompter.texts, std::vector<std::string>{c.refusal}) << c.label;
        EXPECT_EQ(f.dialog.focusWidget(), edit) << c.label;
        // The port must still be 1162, whichever field was refused: OK copies nothing back until
        // every field has passed.
        EXPECT_EQ(f.dialog.Copies().host->GetStruct().usFaultManagementPort, 1162) << c.label;
    }
}

TEST(FaultManagementDialog, OkCopiesBackAndAnAbsentServerKeepsItsDefaults)
{
    {
        // A trap switch outside 0 and 1 shows partly ticked with its number,
        // and OK keeps it.
        CFaultDialogFixture f(true, 5);
        // A plain check box has only two states and would turn the 5 into 0 or 1. The partly
        // ticked third state stands for a number that is neither.
        EXPECT_EQ(f.dialog.TrapsCheck()->checkState(), Qt::PartiallyChecked);
        EXPECT_TRUE(f.dialog.TrapsCheck()->text().endsWith("(Unknown (5))")) << f.dialog.TrapsCheck()->text().toStdString();
        EXPECT_EQ(f.dialog.HostEdit()->text(), "fm.example.net");
        Type(f.dialog.HostEdit(), "fm2.example.net");
        Type(f.dialog.OverrunEdit(), "65535");
        Ok(f.dialog);
        ASSERT_EQ(f.dialog.result(), QDialog::Accepted);
        const VxCore::CorNetFaultManagement& v = f.dialog.Copies().faults->GetStruct();
        // The box was not touched, so OK gives back the 5. The compute period of 10 was not edited
        // either and comes back unchanged.
        EXPECT_EQ(v.lTrapEnable, 5);
        EXPECT_EQ(v.usJitterBufferOverrunRatio, 65535);
        EXPECT_EQ(v.usComputePeriodS, 10);
        EXPECT_STREQ(f.dialog.Copies().host->GetStruct().strFaultManagementHost.in(), "fm2.example.net");
    }
    {
        // Without server values the host field is empty and the port field shows 162.
        CFaultDialogFixture f(false, 0);
        EXPECT_FALSE(f.dialog.TrapsCheck()->isChecked());
        EXPECT_EQ(f.dialog.HostEdit()->text(), "");
        EXPECT_EQ(f.dialog.PortEdit()->text(), "162");
        SaveScreenshot(f.dialog, FW_SCREENSHOT_DIR, "pages_fault_management_dialog");
        Ok(f.dialog);
        EXPECT_EQ(f.dialog.result(), QDialog::Accepted);
        // OK was accepted with the default port on display, yet the server part still counts as
        // not read. Defaults are thus not mistaken for values of the unit.
        EXPECT_FALSE(f.dialog.Copies().host.Read());
        EXPECT_EQ(f.dialog.Copies().faults->GetStruct().lTrapEnable, 0);
    }
}

// --- CorNet-IP ------------------------------------------------------------

const CUnitAbstractionInfo& SecurityInfo()
{
    // Static because the function returns a reference, which has to stay valid after the call. It
    // is built once, at the first use.
    static const CUnitAbstractionInfo info = Info("lSecurityLevel", {{0, "None"}, {1, "Standard"}, {2, "High"}});
    return info;
}

// Fills the dialog with small values that can be told apart: hosts pbx0 and pbx1 on ports 4060 and
// 4061, subscribers 100, 101 and so on, emergency numbers from 110. A part that is switched off
// gets neither its flag nor its values.
struct CCorNetDialogFixture : CWithApplication {
    CScriptedPrompter prompter;
    CCorNetTemplate item;
    CCorNetDlg dialog;

    // Registration and initialization rows of different counts.
    CCorNetDialogFixture(bool security = true, bool services = true, size_t registrations = 3,
                         size_t initializations = 1)
        : item(kUnit, {true, true, true, true, security, services, services}), dialog(item, prompter, nullptr)
    {
        std::vector<CCorNetPbx> pbx;
        for (int i = 0; i < 2; ++i) {
            VxCore::CorNetPbx p;
            // The text is a temporary, but assigning a const char* to a CORBA string member makes
            // a copy, so nothing points to it afterwards.
            p.strCorNetPbxHost = ("pbx" + std::to_string(i)).c_str();
            p.usCorNetPbxPort = static_cast<CORBA::UShort>(4060 + i);
            pbx.push_back(Holder<CCorNetPbx>(p));
        }
        dialog.CopyIn(pbx);
        std::vector<CCorNetSystemRegistration> reg;
        for (size_t i = 0; i < registrations; ++i) {
            VxCore::CorNetSystemRegistration r;
            r.strSubscriberNumber = ("10" + std::to_string(i)).c_str();
            r.strLocationIdentifierNumber = ("L" + std::to_string(i)).c_str();
            reg.push_back(Holder<CCorNetSystemRegistration>(r));
        }
        dialog.CopyIn(reg);
        std::vector<CCorNetSystemInitialization> init;
        for (size_t i = 0; i < initializations; ++i) {
            VxCore::CorNetSystemInitialization n;
            n.strEmergencyNumber = ("11" + std::to_string(i)).c_str();
            init.push_back(Holder<CCorNetSystemInitialization>(n));
        }
        dialog.CopyIn(init);
        if (security) {
            VxCore::CorNetSystemSecurity s;
            s.strPassword = "port-secret";
            // Level 2 is "High" in SecurityInfo(), which is what the grid must show. The password
            // is there to check that OK does not lose it.
            s.lSecurityLevel = 2;
            dialog.CopyIn(std::vector<CCorNetSystemSecurity>{Holder<CCorNetSystemSecurity>(s)}, SecurityInfo());
        }
        if (services) {
            VxCore::CorNetSystemServicesVariables v;
            v.bCallFeatureEnabel = true;
            // Ending method 0 is "Timeout" in the labels passed along with the variables, so the
            // services dialog starts with the time-outs enabled and the end key disabled.
            v.nEndingMethod = 0;
            v.strEndKey = "#";
            v.unTimeOut = 4;
            v.unTimeoutInterDigit = 2;
            dialog.CopyIn(Holder<CCorNetSystemServicesVariables>(v),
                          Info("nEndingMethod", {{0, "Timeout"}, {1, "EndKey"}}));
            VxCore::CorNetSystemServicesTable t;
            t.strName = "Pickup";
            t.bEnable = true;
            t.unKeyCode = 12;
            t.strActivationSequence = "*8";
            t.n2StageFlag = 0;
            t.unFirstDigitTimer = 3;
            // A second stage flag the client has no label for.
            VxCore::CorNetSystemServicesTable odd = t;
            odd.strName = "Park";
            odd.n2StageFlag = 6;
            dialog.CopyIn(std::vector<CCorNetSystemServicesTable>{Holder<CCorNetSystemServicesTable>(t),
                                                                   Holder<CCorNetSystemServicesTable>(odd)});
        }
        dialog.Prepare();
        dialog.show();
    }
    // Sets a cell through the model, without opening a cell editor. Rows and columns count from 0,
    // and column 0 holds the port number, so column 1 of the PBX grid is the host and column 2 the
    // port.
    static void SetCell(CTableEditCtrl* grid, int row, int column, const QString& text)
    {
        grid->Model().CommitEdit(row, column, text);
    }
};

// Cells are free text, so a wrong port is only noticed on OK. The dialog then has to lead back to
// the cell in question.
TEST(CorNetDialog, APbxPortThatDoesNotFitSixteenBitsKeepsTheDialogOpenAtItsCell)
{
    // The stored value is only looked at in the accepted cases; the 0 in the others is a filler.
    // Blanks around a number are allowed, so " 5060 " is stored as 5060.
    struct Case {
        QString text;
        const char* refusal;
        int stored;
    } cases[] = {
        {"70000", "Please enter an integer between 0 and 65535.", 0},
        {"50x", "Please enter an integer.", 0},
        {"", "Please enter an integer.", 0},
        {"65535", nullptr, 65535},
        {" 5060 ", nullptr, 5060},
    };
    for (const Case& c : cases) {
        CCorNetDialogFixture f;
        // The second row is used on purpose: a selection that merely stayed on the first row would
        // not pass the check below.
        f.SetCell(f.dialog.PbxGrid(), 1, 2, c.text);
        Ok(f.dialog);
        if (c.refusal == nullptr) {
            ASSERT_EQ(f.dialog.result(), QDialog::Accepted) << c.text.toStdString();
            EXPECT_EQ((*f.dialog.Copies().pbx)[1].GetStruct().usCorNetPbxPort, c.stored) << c.text.toStdString();
            continue;
        }
        EXPECT_TRUE(f.dialog.isVisible()) << c.text.toStdString();
        EXPECT_EQ(f.prompter.texts, std::vector<std::string>{c.refusal}) << c.text.toStdString();
        EXPECT_EQ(f.dialog.PbxGrid()->SelectedRow(), 1);
        EXPECT_EQ(f.dialog.PbxGrid()->SelectedColumn(), 2);
        // 4061 is the port the fixture gave to row 1, 4060 + 1, so the refused text did not reach
        // the copies.
        EXPECT_EQ((*f.dialog.Copies().pbx)[1].GetStruct().usCorNetPbxPort, 4061) << c.text.toStdString();
    }
}

// Follows values in both directions, from the copies into the cells and from the cells back,
// including the number of the security level and the columns that come from two tables.
TEST(CorNetDialog, TheGridsShowTheLongerTableAndOkCopiesTheCellsBack)
{
    CCorNetDialogFixture f;
    CTableEditModel& reg = f.dialog.RegistrationGrid()->Model();
    // Three registration rows and one initialization row share the grid, and the longer table sets
    // the number of rows.
    ASSERT_EQ(reg.GetRowCount(), 3);
    EXPECT_EQ(reg.GetCellText(0, 3), "110");
    EXPECT_EQ(reg.GetCellText(2, 1), "102");
    EXPECT_EQ(reg.GetCellText(2, 3), ""); // no initialization row 3
    EXPECT_EQ(f.dialog.SecurityGrid()->Model().GetCellText(0, 2), "High");
    EXPECT_TRUE(f.dialog.ServicesButton()->isEnabled());
    SaveScreenshot(f.dialog, FW_SCREENSHOT_DIR, "pages_cornet_dialog");

    f.SetCell(f.dialog.PbxGrid(), 0, 1, "pbx.example.net");
    f.SetCell(f.dialog.RegistrationGrid(), 1, 2, "L-new");
    // Column 3 belongs to the initialization table, columns 1 and 2 to the registration table. The
    // two edits in this grid must therefore end up in different copies.
    f.SetCell(f.dialog.RegistrationGrid(), 0, 3, "112");
    // The cell holds the label, and OK turns it back into its number: "Standard" becomes 1.
    f.SetCell(f.dialog.SecurityGrid(), 0, 2, "Standard");
    Ok(f.dialog);
    ASSERT_EQ(f.dialog.result(), QDialog::Accepted);
    const CCorNetDlg::SCopies& c = f.dialog.Copies();
    EXPECT_STREQ((*c.pbx)[0].GetStruct().strCorNetPbxHost.in(), "pbx.example.net");
    EXPECT_EQ((*c.pbx)[0].GetStruct().usCorNetPbxPort, 4060);
    EXPECT_STREQ((*c.registration)[1].GetStruct().strLocationIdentifierNumber.in(), "L-new");
    EXPECT_STREQ((*c.initialization)[0].GetStruct().strEmergencyNumber.in(), "112");
    EXPECT_EQ((*c.security)[0].GetStruct().lSecurityLevel, 1);
    // The security row is copied back with its new level, and the password that was not edited
    // must come through unchanged.
    EXPECT_STREQ((*c.security)[0].GetStruct().strPassword.in(), "port-secret");
}

TEST(CorNetDialog, AbsentPartsHideTheSecurityBoxAndDisableTheServices)
{
    // A dialog with all its parts, needed only to compare the heights.
    CCorNetDialogFixture full;
    // Here the initialization table is the longer one, 3 rows against 1, so the row count below
    // cannot come from the registration table alone.
    CCorNetDialogFixture f(false, false, 1, 3);
    EXPECT_FALSE(f.dialog.SecurityBox()->isVisible());
    EXPECT_FALSE(f.dialog.ServicesButton()->isEnabled());
    // The security box must give up its space as well, not just disappear and leave a gap.
    EXPECT_LT(f.dialog.height(), full.dialog.height());
    EXPECT_EQ(f.dialog.RegistrationGrid()->Model().GetRowCount(), 3);
    EXPECT_TRUE(f.dialog.OkButton()->isVisible());
    SaveScreenshot(f.dialog, FW_SCREENSHOT_DIR, "pages_cornet_dialog_no_security");
}

TEST(CorNetServicesDialog, TheEndingMethodChoosesItsFieldsAndOkMapsTheGrid)
{
    CCorNetDialogFixture f;
    // Taken before the services dialog runs, to compare the time-out after OK.
    CCorNetDlg::SServices kept = f.dialog.Copies();
    bool ran = false;
    // The runner stands in for the modal loop: it receives the dialog, works on it and returns the
    // result. It checks with non-fatal expectations because it has to return a value.
    SetDialogRunner([&](QDialog& dialog) {
        auto* s = dynamic_cast<CCorNetServicesDlg*>(&dialog);
        EXPECT_NE(s, nullptr);
        if (s == nullptr) {
            return static_cast<int>(QDialog::Rejected);
        }
        ran = true;
        s->show();
        // The targets are chosen in the CorNet-IP dialog, so the services dialog offers no button
        // for them.
        EXPECT_FALSE(s->TargetButton()->isVisible());
        // Time-outs (0) enable the two time-outs only; the end key (1) the
        // key, which shows the unit's from the start.
        EXPECT_FALSE(s->EndKeyEdit()->isEnabled());
        EXPECT_EQ(s->EndKeyEdit()->text(), "#");
        EXPECT_TRUE(s->TimeoutEdit()->isEnabled());
        // Selected by its label, so the test does not depend on the order of the entries in the
        // list.
        s->EndingMethodCombo()->setCurrentIndex(s->EndingMethodCombo()->findText("EndKey"));
        EXPECT_TRUE(s->EndKeyEdit()->isEnabled());
        EXPECT_FALSE(s->TimeoutEdit()->isEnabled());
        EXPECT_FALSE(s->InterDigitEdit()->isEnabled());
        SaveScreenshot(*s, FW_SCREENSHOT_DIR, "pages_cornet_services_dialog");
        Type(s->EndKeyEdit(), "*");
        CTableEditModel& cells = s->Grid()->Model();
        EXPECT_EQ(cells.GetCellText(0, 2), "Enable");
        EXPECT_EQ(cells.GetCellText(0, 5), "No");
        // A number without a label is shown as it is, so that the user can see it and OK can give
        // it back.
        EXPECT_EQ(cells.GetCellText(1, 5), "Unknown (6)");
        cells.CommitEdit(0, 2, "Disable");
        cells.CommitEdit(0, 5, "Yes");
        // A key code that is no number is refused, not stored as 0.
        cells.CommitEdit(0, 3, "twelve");
        Ok(*s);
        EXPECT_TRUE(s->isVisible());
        EXPECT_EQ(f.prompter.texts, std::vector<std::string>{"Please enter an integer."});
        // One more than 32 bits can hold; cut down it would be 0. The next value, 4294967295, is
        // the largest that fits and must be accepted.
        cells.CommitEdit(0, 3, "4294967296");
        Ok(*s);
        EXPECT_TRUE(s->isVisible());
        cells.CommitEdit(0, 3, "4294967295");
        Ok(*s);
        return s->result();
    });
    f.dialog.OnSystemServices();
    // The runner refers to local variables of this test and has to be taken out before they go
    // away.
    SetDialogRunner(nullptr);
    // If the services dialog was never opened, the checks inside the runner did not take place
    // either.
    ASSERT_TRUE(ran);
    const CCorNetDlg::SCopies& c = f.dialog.Copies();
    EXPECT_EQ(c.variables->GetStruct().nEndingMethod, 1);
    EXPECT_STREQ(c.variables->GetStruct().strEndKey.in(), "*");
    // The end key was chosen, so the time-out field was disabled when OK was pressed. Its old
    // value must be kept.
    EXPECT_EQ(c.variables->GetStruct().unTimeOut, kept.variables->GetStruct().unTimeOut);
    EXPECT_FALSE((*c.services)[0].GetStruct().bEnable);
    EXPECT_EQ((*c.services)[0].GetStruct().n2StageFlag, 1);
    // The second row still holds 6: a cell showing "Unknown (6)" that nobody changed gives back
    // its number.
    EXPECT_EQ((*c.services)[1].GetStruct().n2StageFlag, 6);
    EXPECT_EQ((*c.services)[0].GetStruct().unKeyCode, 4294967295u);

    // Cancel leaves the CorNet-IP dialog's copies as they were.
    SetDialogRunner([](QDialog& dialog) {
        auto* s = dynamic_cast<CCorNetServicesDlg*>(&dialog);
        s->Grid()->Model().CommitEdit(0, 1, "Changed");
        return static_cast<int>(QDialog::Rejected);
    });
    f.dialog.OnSystemServices();
    SetDialogRunner(nullptr);
    // The edit was made in the services dialog's own grid, and only OK would have carried it over.
    EXPECT_STREQ((*f.dialog.Copies().services)[0].GetStruct().strName.in(), "Pickup");
}

// --- MGCP and NCS ---------------------------------------------------------

// Flags of the dialog's copies: server, local info, gateway FQDN, unit
// FQDN, endpoint table, single local name.
template <class G>
struct CCallAgentDialogFixture : CWithApplication {
    // One fixture serves both protocols. G supplies the struct types and, through kPort and
    // kRestartLevel, pointers to the members that differ between them. All the item's flags are
    // on, so what a dialog lacks is decided only by which CopyIn() calls are left out.
    CScriptedPrompter prompter;
    TCallAgentTemplate<G> item;
    TCallAgentDlg<G> dialog;

    CCallAgentDialogFixture(bool gatewayFqdn, bool unitFqdn, bool endPoints, bool localName)
        : item(kUnit, std::vector<bool>(9, true)), dialog(item, prompter, nullptr)
    {
        typename G::Server::Struct s;
        s.bUseDhcp = false;
        s.strHost = "ca.example.net";
        s.usPort = 2727;
        dialog.CopyIn(Holder<typename G::Server>(s));
        // The braces give every member a defined value, since only two of them are set below.
        typename G::LocalInfo::Struct l{};
        l.*G::kPort = 2427;
        l.*G::kRestartLevel = 2;
        dialog.CopyIn(Holder<typename G::LocalInfo>(l),
                      Info(G::kTexts.restartMember, {{0, "None"}, {1, "Endpoint"}, {2, "Gateway"}}));
        if (gatewayFqdn) {
            typename G::GatewayFqdn::Struct g;
            g.strGatewayFqdn = "gw.example.net";
            dialog.CopyIn(Holder<typename G::GatewayFqdn>(g));
        }
        if (unitFqdn) {
            VxCore::UnitFqdn u;
            u.lCurrentFqdnSource = 1;
            u.strCurrentFqdn = "dhcp.example.net";
            u.lFqdnSource = 0;
            u.strStaticFqdn = "static.example.net";
            // Two members need the same labels, but Info() describes only one. The description is
            // copied out, lengthened to two items, its first item repeated under the other name,
            // and the result copied back in.
            VxCore::SnmpAbstractionDescription d;
            CUnitAbstractionInfo both = Info("lFqdnSource", {{0, "Static"}, {1, "Dhcp"}});
            d = both.GetDescription();
            d.items.length(2);
            d.items[1] = d.items[0];
            d.items[1].strName = "lCurrentFqdnSource";
            both.CopyFrom(d);
            dialog.CopyIn(Holder<CUnitFqdn>(u), both);
        }
        if (endPoints) {
            std::vector<typename G::EndPoint> rows;
            for (int i = 0; i < 2; ++i) {
                typename G::EndPoint::Struct e;
                // Row 0 becomes "@gw0" and "aaln/1", row 1 "@gw1" and "aaln/2", so each cell shows
                // which row and which term it came from.
                e.strIdTerm1 = ("@gw" + std::to_string(i)).c_str();
                e.strIdTerm2 = ("aaln/" + std::to_string(i + 1)).c_str();
                rows.push_back(Holder<typename G::EndPoint>(e));
            }
            dialog.CopyIn(rows);
        }
        if (localName) {
            typename G::EndPoint_v2::Struct e;
            e.strIdTerm1 = "aaln/";
            dialog.CopyIn(Holder<typename G::EndPoint_v2>(e));
        }
        dialog.Prepare();
        dialog.show();
    }
};

template <class G>
class CallAgentDialog : public ::testing::Test {};
using Groups = ::testing::Types<SMgcpGroup, SNcsGroup>;
// Runs each TYPED_TEST once with the MGCP types and once with the NCS types; inside a test,
// TypeParam is the group in turn.
TYPED_TEST_SUITE(CallAgentDialog, Groups);

// Checks both sides of each limit: 0 and 70000 are refused, 1 and 65535 accepted. After a refusal
// the copy must still hold the fixture's 2427.
TYPED_TEST(CallAgentDialog, TheListeningPortRefusesWhatIsNotAPort)
{
    struct Case {
        QString text;
        const char* refusal;
    } cases[] = {
        {"70000", "Please enter an integer between 1 and 65535."},
        {"0", "Please enter an integer between 1 and 65535."},
        {"port", "Please enter an integer."},
        {"65535", nullptr},
        {"1", nullptr},
    };
    for (const Case& c : cases) {
        CCallAgentDialogFixture<TypeParam> f(false, true, true, false);
        Type(f.dialog.PortEdit(), c.text);
        Ok(f.dialog);
        if (c.refusal == nullptr) {
            ASSERT_EQ(f.dialog.result(), QDialog::Accepted) << c.text.toStdString();
            EXPECT_EQ(f.dialog.Copies().localInfo->GetStruct().*TypeParam::kPort, c.text.toLong());
            continue;
        }
        EXPECT_TRUE(f.dialog.isVisible()) << c.text.toStdString();
        EXPECT_EQ(f.prompter.texts, std::vector<std::string>{c.refusal}) << c.text.toStdString();
        EXPECT_EQ(f.dialog.focusWidget(), f.dialog.PortEdit());
        EXPECT_EQ(f.dialog.Copies().localInfo->GetStruct().*TypeParam::kPort, 2427);
    }
}

// Units differ in which FQDN group and which endpoint form they have. Each case shows one
// combination, edits whatever it offers and checks that OK puts the texts into the copies that are
// present.
TYPED_TEST(CallAgentDialog, TheFqdnAndEndpointFormsShowAndComeBackAsTheUnitHasThem)
{
    // With both FQDN groups the unit's own name is shown, but the mode cannot be changed. With
    // both endpoint forms the table is shown. The single local name is used only without a table,
    // in a grid of one column instead of three.
    struct Case {
        const char* label;
        bool gatewayFqdn, unitFqdn, endPoints, localName;
        const char* staticFqdn;
        const char* currentMode;
        bool modeEnabled;
        int columns;
        bool writesLocalName;
    } cases[] = {
        {"gateway FQDN, local name", true, false, false, true, "gw.example.net", "Static", false, 1, true},
        {"unit FQDN, endpoint table", false, true, true, false, "static.example.net", "Dhcp", true, 3, false},
        {"both FQDNs, both endpoint forms", true, true, true, true, "static.example.net", "Dhcp", false, 3, false},
        {"neither", false, false, false, false, "", "", true, 3, false},
    };
    for (const Case& c : cases) {
        CCallAgentDialogFixture<TypeParam> f(c.gatewayFqdn, c.unitFqdn, c.endPoints, c.localName);
        EXPECT_EQ(f.dialog.StaticFqdnEdit()->text().toStdString(), c.staticFqdn) << c.label;
        EXPECT_EQ(f.dialog.CurrentFqdnModeEdit()->text().toStdString(), c.currentMode) << c.label;
        // The "neither" case has modeEnabled set, but without an FQDN group the list must be
        // disabled all the same, hence the second condition.
        EXPECT_EQ(f.dialog.FqdnModeCombo()->isEnabled(), c.modeEnabled && (c.gatewayFqdn || c.unitFqdn)) << c.label;
        EXPECT_EQ(f.dialog.StaticFqdnEdit()->isEnabled(), c.gatewayFqdn || c.unitFqdn) << c.label;
        EXPECT_EQ(f.dialog.Grid()->Model().GetDataColumnCount(), c.columns) << c.label;
        EXPECT_EQ(f.dialog.Grid()->isEnabled(), c.endPoints || c.localName) << c.label;
        EXPECT_EQ(f.dialog.WritesLocalName(), c.writesLocalName) << c.label;
        EXPECT_EQ(f.dialog.RestartLevelCombo()->currentText(), "Gateway") << c.label;
        if (c.unitFqdn) {
            EXPECT_EQ(f.dialog.FqdnModeCombo()->currentText(), "Static") << c.label;
        }
        CTableEditModel& cells = f.dialog.Grid()->Model();
        // The single local name is in column 0. In the table, column 1 is term 2 and column 2 is
        // term 1, the reverse of their order in the struct, and the checks at the end depend on
        // that.
        if (c.writesLocalName) {
            cells.CommitEdit(0, 0, "line/");
        } else if (c.endPoints) {
            EXPECT_EQ(cells.GetCellText(1, 1), "aaln/2") << c.label;
            cells.CommitEdit(1, 1, "aaln/9");
            cells.CommitEdit(1, 2, "@gw9");
        }
        Type(f.dialog.StaticFqdnEdit(), "new.example.net");
        Type(f.dialog.CallAgentEdit(), "ca2.example.net");
        f.dialog.RestartLevelCombo()->setCurrentIndex(f.dialog.RestartLevelCombo()->findText("Endpoint"));
        Ok(f.dialog);
        ASSERT_EQ(f.dialog.result(), QDialog::Accepted) << c.label;
        const auto& copies = f.dialog.Copies();
        EXPECT_STREQ(copies.server->GetStruct().strHost.in(), "ca2.example.net") << c.label;
        // The test does not touch the call agent's port, so OK has to keep the 2727 when it writes
        // the new host.
        EXPECT_EQ(copies.server->GetStruct().usPort, 2727) << c.label;
        EXPECT_EQ(copies.localInfo->GetStruct().*TypeParam::kRestartLevel, 1) << c.label;
        // If both groups are present, the one field must reach both copies. The current FQDN is
        // only displayed and stays as it was.
        if (c.gatewayFqdn) {
            EXPECT_STREQ(copies.gatewayFqdn->GetStruct().strGatewayFqdn.in(), "new.example.net") << c.label;
        }
        if (c.unitFqdn) {
            EXPECT_STREQ(copies.unitFqdn->GetStruct().strStaticFqdn.in(), "new.example.net") << c.label;
            EXPECT_STREQ(copies.unitFqdn->GetStruct().strCurrentFqdn.in(), "dhcp.example.net") << c.label;
        }
        if (c.writesLocalName) {
            EXPECT_STREQ(copies.endPoint_v2->GetStruct().strIdTerm1.in(), "line/") << c.label;
        }
        if (c.endPoints) {
            EXPECT_STREQ((*copies.endPoints)[1].GetStruct().strIdTerm2.in(), "aaln/9") << c.label;
            EXPECT_STREQ((*copies.endPoints)[1].GetStruct().strIdTerm1.in(), "@gw9") << c.label;
            // Only row 1 was edited, so row 0 must come back as it went in.
            EXPECT_STREQ((*copies.endPoints)[0].GetStruct().strIdTerm2.in(), "aaln/1") << c.label;
        }
    }
}

// Opens each dialog twice. The first time it sets a column width and closes, the second time it
// must find that width again and not the other dialog's.
TEST(CallAgentWidths, MgcpAndNcsDialogsEachKeepTheirOwnEndpointColumnWidths)
{
    int mgcpWidth = 0;
    {
        CCallAgentDialogFixture<SMgcpGroup> f(false, true, true, false);
        f.dialog.Grid()->setColumnWidth(1, 123);
        SaveScreenshot(f.dialog, FW_SCREENSHOT_DIR, "pages_mgcp_dialog");
        // Closed without OK: the column widths are remembered even if the values are discarded.
        f.dialog.reject();
    }
    {
        CCallAgentDialogFixture<SNcsGroup> f(false, true, true, false);
        // Read before this dialog sets its own width, so despite its name the variable holds what
        // the NCS dialog opens with. It would be 123 if both dialogs kept their widths in one
        // place.
        mgcpWidth = f.dialog.Grid()->columnWidth(1);
        f.dialog.Grid()->setColumnWidth(1, 77);
        SaveScreenshot(f.dialog, FW_SCREENSHOT_DIR, "pages_ncs_dialog");
        f.dialog.reject();
    }
    EXPECT_NE(mgcpWidth, 123);
    // The dialogs above have been destroyed by now, so the widths found here were stored outside
    // them.
    CCallAgentDialogFixture<SMgcpGroup> mgcp(false, true, true, false);
    EXPECT_EQ(mgcp.dialog.Grid()->columnWidth(1), 123);
    CCallAgentDialogFixture<SNcsGroup> ncs(false, true, true, false);
    EXPECT_EQ(ncs.dialog.Grid()->columnWidth(1), 77);
}

} // namespace
