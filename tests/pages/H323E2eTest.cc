// The H.323 page on the real server with the demo fleet: what it draws, and
// its Edit dialog writing one unit (aliases and direct gateway calls
// included) or several (gatekeeper settings only).
#include "tests/pages/PagesE2eFixture.h"

#include "client/controls/TableEditCtrl.h"
#include "client/pages/H323DirectGatewayCallDlg.h"
#include "client/pages/H323Dlg.h"
#include "client/pages/H323Template.h"
#include "client/pages/H323View.h"

using namespace fwpages;

namespace {

// The classic demo agent serves the H.323 groups at classic nodes 61 to 67.
const char* const kUseDhcpOid = ".1.3.6.1.4.1.4935.20.1.2.61.2.0";
const char* const kStatic1Oid = ".1.3.6.1.4.1.4935.20.1.2.62.1.1.1.1";
const char* const kStatic2Oid = ".1.3.6.1.4.1.4935.20.1.2.62.1.1.1.2";
const char* const kStaticPort1Oid = ".1.3.6.1.4.1.4935.20.1.2.62.1.1.2.1";
const char* const kAlias1Oid = ".1.3.6.1.4.1.4935.20.1.2.64.1.1.2.1.1";
const char* const kMethodOid = ".1.3.6.1.4.1.4935.20.1.2.65.1.0";
const char* const kCallEnable1Oid = ".1.3.6.1.4.1.4935.20.1.2.67.1.1.1.1";
const char* const kCallHost1Oid = ".1.3.6.1.4.1.4935.20.1.2.67.1.1.2.1";

// Puts back what the Edits change on the classic unit.
struct CH323Restore {
    CClientDocument& d;
    CUnitId unit;
    CH323GatekeeperDHCP dhcp;
    CH323RegistrationMethod method;
    std::vector<CH323GatekeeperStaticAddress> statics;
    std::vector<CH323Aliases> aliases;
    std::vector<CH323IfTelephonyAttributes> calls;

    explicit CH323Restore(CClientDocument& document) : d(document), unit(d.Unit(Mac("classic")))
    {
        CAbstractionDataCollection& data = d.doc.GetAbstractionDataCollection();
        dhcp = data.GetH323GatekeeperDHCP(unit);
        method = data.GetH323RegistrationMethod(unit);
        for (int i = 0; i < data.GetH323GatekeeperStaticAddressCount(unit); ++i) {
            statics.push_back(data.GetH323GatekeeperStaticAddress(unit, i));
        }
        for (int i = 0; i < data.GetH323AliasesCount(unit); ++i) {
            aliases.push_back(data.GetH323Aliases(unit, i));
        }
        for (int i = 0; i < data.GetH323IfTelephonyAttributesCount(unit); ++i) {
            calls.push_back(data.GetH323IfTelephonyAttributes(unit, i));
        }
    }
    ~CH323Restore()
    {
        CAbstractionDataCollection& data = d.doc.GetAbstractionDataCollection();
        std::string line;
        EXPECT_TRUE(data.SetH323GatekeeperDHCP(unit, dhcp, line)) << line;
        EXPECT_TRUE(data.SetH323RegistrationMethod(unit, method, line)) << line;
        for (size_t i = 0; i < statics.size(); ++i) {
            EXPECT_TRUE(data.SetH323GatekeeperStaticAddress(unit, static_cast<int>(i), statics[i], line)) << line;
        }
        for (size_t i = 0; i < aliases.size(); ++i) {
            EXPECT_TRUE(data.SetH323Aliases(unit, static_cast<int>(i), aliases[i], line)) << line;
        }
        for (size_t i = 0; i < calls.size(); ++i) {
            EXPECT_TRUE(data.SetH323IfTelephonyAttributes(unit, static_cast<int>(i), calls[i], line)) << line;
        }
    }
};

TEST(H323Page, DrawsGatekeeperRegistrationAliasesAndDirectGatewayCalls)
{
    CPagesFixture f;
    const CUnitId classic = f.Unit(Mac("classic"));
    const long type = classic.m_unitType;
    CAbstractionDataCollection& data = f.doc.GetAbstractionDataCollection();
    CGroupItem* item = f.GroupItem("classic", "H.323");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->GetItemKind(), 12);
    EXPECT_EQ(item->GetFlags(), std::vector<bool>(7, true));
    f.tree->setCurrentItem(item->GetTreeItem());
    ASSERT_NE(dynamic_cast<CH323View*>(f.views->GetCurrentView()), nullptr);

    std::vector<std::vector<std::string>> expected = {
        {"H.323"},
        {"H.323 Gatekeeper"},
        {"Mode", data.GetH323GatekeeperDHCP(classic).GetCurrentUseDHCPText()},
        {"Gatekeeper", "Current", "Static"},
    };
    const int currents = data.GetH323GatekeeperCurrentAddressCount(classic);
    const int statics = data.GetH323GatekeeperStaticAddressCount(classic);
    ASSERT_EQ(currents, 2);
    for (int i = 0; i < std::max(currents, statics); ++i) {
        expected.push_back({std::to_string(i + 1), data.GetH323GatekeeperCurrentAddress(classic, i).GetHostText(),
                            data.GetH323GatekeeperStaticAddress(classic, i).GetHostText()});
    }
    // A row whose first cell is empty joins the heading above it.
    expected.push_back({"Registration Method"});
    expected.push_back({data.GetH323RegistrationMethod(classic).GetRegistrationMethodText(type)});
    expected.push_back({"Registration Status"});
    expected.push_back({"Port #", "Gatekeeper"});
    for (int i = 0; i < data.GetH323RegistrationStatusCount(classic); ++i) {
        expected.push_back({std::to_string(i + 1) + "-", data.GetH323RegistrationStatus(classic, i).GetGatekeeperHostText()});
    }
    expected.push_back({"Aliases"});
    expected.push_back({"Current", "Configured"});
    expected.push_back({"#", "Type", "Alias", "Type", "Alias"});
    ASSERT_EQ(data.GetH323AliasesCount(classic), 3);
    for (int i = 0; i < 3; ++i) {
        std::string c[4];
        std::string k[4];
        data.GetH323Aliases(classic, i).GetCurrentAliasEntries(c[0], c[1], c[2], c[3]);
        data.GetH323Aliases(classic, i).GetAliasEntries(k[0], k[1], k[2], k[3]);
        expected.push_back({std::to_string(i + 1) + "-", c[0], c[1], k[0], k[1]});
        expected.push_back({c[2], c[3], k[2], k[3]});
    }
    expected.push_back({"Direct Gateway Call"});
    expected.push_back({"Port #", "Enable", "Gateway"});
    for (int i = 0; i < data.GetH323IfTelephonyAttributesCount(classic); ++i) {
        const CH323IfTelephonyAttributes call = data.GetH323IfTelephonyAttributes(classic, i);
        expected.push_back({std::to_string(i + 1) + "-", call.GetDirectGatewayCallEnableText(type),
                            call.GetDirectGatewayCallHostText()});
    }
    const auto lines = f.PageLines();
    EXPECT_EQ(lines, NoBlanks(expected));
    // The demo aliases hold no "=": the alias parts are empty.
    const std::vector<std::string> firstAlias = {"1-", "classicCurrentAliases", "<empty>", "classicAliases",
                                                 "<empty>"};
    EXPECT_NE(std::find(lines.begin(), lines.end(), firstAlias), lines.end());
    SaveScreenshot(f.frame, FW_SCREENSHOT_DIR, "pages_h323_page");

    // Current addresses without static ones, and no DHCP: "n/a" and
    // "<empty>", also right after a page that had them.
    auto* page = dynamic_cast<CH323View*>(f.views->GetCurrentView());
    page->Load(f.doc, classic, {false, true, false, false, false, false, false});
    EXPECT_EQ(f.PageLines(), NoBlanks({{"H.323"},
                                       {"H.323 Gatekeeper"},
                                       {"Mode", "n/a"},
                                       {"Gatekeeper", "Current", "Static"},
                                       {"1", "192.0.2.11", "<empty>"},
                                       {"2", "192.0.2.12", "<empty>"}}));
    // The dead unit: its sections say they could not be read (a table
    // whose row count could not be read shows no rows).
    page->Load(f.doc, f.Unit(Mac("dead")), item->GetFlags());
    const std::string unavailable = "Unavailable: the unit's values could not be read";
    EXPECT_EQ(f.PageLines(), NoBlanks({{"H.323"},
                                       {"H.323 Gatekeeper"},
                                       {unavailable},
                                       {"Registration Method"},
                                       {unavailable},
                                       {"Registration Status"},
                                       {"Port #", "Gatekeeper"},
                                       {"Aliases"},
                                       {"Current", "Configured"},
                                       {"#", "Type", "Alias", "Type", "Alias"},
                                       {"Direct Gateway Call"},
                                       {"Port #", "Enable", "Gateway"}}));
}

TEST(H323Edit, OneUnitGetsEverythingIncludingAliasesAndDirectGatewayCalls)
{
    CPagesFixture f;
    CH323Restore restore(f);
    CGroupItem* item = f.GroupItem("classic", "H.323");
    ASSERT_NE(item, nullptr);
    f.tree->setCurrentItem(item->GetTreeItem());
    const std::string port = AgentValue("classic", kStaticPort1Oid);
    std::vector<std::string> enableChoices;
    f.script = [&](QDialog& dialog) {
        if (auto* sub = dynamic_cast<CH323DirectGatewayCallDlg*>(&dialog)) {
            sub->show();
            CTableEditModel& grid = sub->Grid()->Model();
            EXPECT_EQ(grid.GetRowCount(), 4);
            enableChoices = {grid.GetCellText(0, 1).toStdString(), grid.GetCellText(1, 1).toStdString()};
            grid.SetCellText(0, 1, "Disable");
            grid.SetCellText(0, 2, "gw.test.invalid");
            SaveScreenshot(*sub, FW_SCREENSHOT_DIR, "pages_h323_direct_gateway_call_dialog_e2e");
            QTest::mouseClick(sub->OkButton(), Qt::LeftButton);
            return sub->result();
        }
        auto* d = dynamic_cast<CH323Dlg*>(&dialog);
        EXPECT_NE(d, nullptr);
        if (d == nullptr) {
            return static_cast<int>(QDialog::Rejected);
        }
        d->show();
        EXPECT_EQ(d->RegistrationCombo()->currentText(), "Gatekeeper");
        d->RegistrationCombo()->setCurrentIndex(d->RegistrationCombo()->findText("Direct"));
        QTest::keyClick(d->DhcpCheck(), Qt::Key_Space);
        d->GatekeeperGrid()->Model().SetCellText(0, 1, "gk.test.invalid");
        // Three alias rows: the "#" column comes first.
        EXPECT_EQ(d->AliasColumn(), 1);
        CTableEditModel& aliases = d->AliasGrid()->Model();
        aliases.SetCellText(0, 1, "H323ID");
        aliases.SetCellText(0, 2, "gw-7");
        aliases.SetCellText(0, 3, "E164");
        aliases.SetCellText(0, 4, "5551234");
        EXPECT_TRUE(d->DirectGatewayCallButton()->isEnabled());
        QTest::mouseClick(d->DirectGatewayCallButton(), Qt::LeftButton);
        SaveScreenshot(*d, FW_SCREENSHOT_DIR, "pages_h323_dialog_e2e");
        QTest::mouseClick(d->OkButton(), Qt::LeftButton);
        return d->result();
    };
    f.recorder.Clear();
    ASSERT_TRUE(item->OnCommand(kCmdProperties));
    EXPECT_TRUE(Settle(f.Work()));
    EXPECT_EQ(enableChoices, (std::vector<std::string>{"Enable", "Disable"}));
    EXPECT_EQ(AgentValue("classic", kUseDhcpOid), "1");
    EXPECT_EQ(AgentValue("classic", kMethodOid), "2");
    EXPECT_EQ(AgentValue("classic", kStatic1Oid), "gk.test.invalid");
    EXPECT_EQ(AgentValue("classic", kStaticPort1Oid), port);
    EXPECT_EQ(AgentValue("classic", kAlias1Oid), "H323ID=gw-7;E164=5551234");
    EXPECT_EQ(AgentValue("classic", kCallEnable1Oid), "0");
    EXPECT_EQ(AgentValue("classic", kCallHost1Oid), "gw.test.invalid");
    ASSERT_EQ(f.host.logs.size(), 1u);
    EXPECT_EQ(f.host.logs[0].first, "H.323");
    // DHCP, method, 2 static rows, 3 alias rows, 4 ports.
    EXPECT_EQ(ResultsByUnit(f.host)[Mac("classic")], std::vector<std::string>(11, "Success"));
    ASSERT_FALSE(f.recorder.Events().empty());
    EXPECT_EQ(f.recorder.Events().front(), "start 11");
    EXPECT_EQ(f.recorder.Steps(), 11);
    // The refreshed page splits the written aliases.
    const auto lines = f.PageLines();
    EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                           [](const std::vector<std::string>& row) {
                               return row.size() == 5 && row[0] == "1-" && row[3] == "H323ID" && row[4] == "gw-7";
                           }),
              lines.end());
}

TEST(H323Edit, TwoTargetsGetOnlyTheGatekeeperSettingsNoneNothingAndCancelWritesNothing)
{
    CPagesFixture f;
    CH323Restore restore(f);
    CGroupItem* item = f.GroupItem("classic", "H.323");
    ASSERT_NE(item, nullptr);
    const std::string alias = AgentValue("classic", kAlias1Oid);
    const std::string host = AgentValue("classic", kCallHost1Oid);
    bool disabledWithMany = false;
    bool enabledAgainWithOne = false;
    f.script = [&](QDialog& dialog) {
        auto* d = dynamic_cast<CH323Dlg*>(&dialog);
        if (d == nullptr) {
            return static_cast<int>(QDialog::Rejected);
        }
        d->show();
        f.targetsScript = [](QDialog& targets) { return ChooseTargets(targets, {"dead"}, {}); };
        d->SetTargetUnits();
        EXPECT_TRUE(Settle(f.Work()));
        disabledWithMany = !d->AliasGrid()->isEnabled() && !d->DirectGatewayCallButton()->isEnabled() &&
                           d->GatekeeperGrid()->isEnabled() && d->DhcpCheck()->isEnabled() &&
                           d->RegistrationCombo()->isEnabled();
        f.targetsScript = [](QDialog& targets) { return ChooseTargets(targets, {}, {"dead"}); };
        d->SetTargetUnits();
        EXPECT_TRUE(Settle(f.Work()));
        enabledAgainWithOne = d->AliasGrid()->isEnabled() && d->DirectGatewayCallButton()->isEnabled();
        f.targetsScript = [](QDialog& targets) { return ChooseTargets(targets, {"dead"}, {}); };
        d->SetTargetUnits();
        EXPECT_TRUE(Settle(f.Work()));
        EXPECT_EQ(d->Targets().size(), 2u);
        d->AliasGrid()->Model().SetCellText(0, 1, "TPN");
        d->GatekeeperGrid()->Model().SetCellText(1, 1, "gk2.test.invalid");
        QTest::mouseClick(d->OkButton(), Qt::LeftButton);
        return d->result();
    };
    f.recorder.Clear();
    item->OnCommand(kCmdProperties);
    EXPECT_TRUE(Settle(f.Work()));
    EXPECT_TRUE(disabledWithMany);
    EXPECT_TRUE(enabledAgainWithOne);
    EXPECT_EQ(AgentValue("classic", kAlias1Oid), alias);
    EXPECT_EQ(AgentValue("classic", kStatic2Oid),
              "gk2.test.invalid");
    auto byUnit = ResultsByUnit(f.host);
    EXPECT_EQ(byUnit[Mac("classic")], std::vector<std::string>(4, "Success"));
    EXPECT_EQ(byUnit[Mac("dead")], std::vector<std::string>(4, "ERROR"));
    ASSERT_FALSE(f.recorder.Events().empty());
    EXPECT_EQ(f.recorder.Events().front(), "start 8");

    // The sub-dialog's OK, then Cancel in the main dialog: nothing written.
    f.script = [&](QDialog& dialog) {
        if (auto* sub = dynamic_cast<CH323DirectGatewayCallDlg*>(&dialog)) {
            sub->Grid()->Model().SetCellText(0, 2, "gw-never.test.invalid");
            QTest::mouseClick(sub->OkButton(), Qt::LeftButton);
            return sub->result();
        }
        auto* d = dynamic_cast<CH323Dlg*>(&dialog);
        if (d == nullptr) {
            return static_cast<int>(QDialog::Rejected);
        }
        d->show();
        QTest::mouseClick(d->DirectGatewayCallButton(), Qt::LeftButton);
        EXPECT_EQ(std::string((*d->Copies().directGatewayCalls)[0].GetStruct().strDirectGatewayCallHost),
                  "gw-never.test.invalid");
        QTest::mouseClick(d->CancelButton(), Qt::LeftButton);
        return d->result();
    };
    f.recorder.Clear();
    f.host.logs.clear();
    item->OnCommand(kCmdProperties);
    EXPECT_TRUE(Settle(f.Work()));
    EXPECT_EQ(AgentValue("classic", kCallHost1Oid), host);
    EXPECT_TRUE(f.host.logs.empty());
    EXPECT_TRUE(f.recorder.Events().empty());

    // No target at all: the per-unit parts are off and nothing is written.
    f.script = [&](QDialog& dialog) {
        auto* d = dynamic_cast<CH323Dlg*>(&dialog);
        if (d == nullptr) {
            return static_cast<int>(QDialog::Rejected);
        }
        d->show();
        f.targetsScript = [](QDialog& targets) { return ChooseTargets(targets, {}, {"classic"}); };
        d->SetTargetUnits();
        EXPECT_TRUE(Settle(f.Work()));
        EXPECT_FALSE(d->AliasGrid()->isEnabled());
        EXPECT_FALSE(d->DirectGatewayCallButton()->isEnabled());
        d->GatekeeperGrid()->Model().SetCellText(0, 1, "gk-never.test.invalid");
        QTest::mouseClick(d->OkButton(), Qt::LeftButton);
        return d->result();
    };
    f.recorder.Clear();
    item->OnCommand(kCmdProperties);
    EXPECT_TRUE(Settle(f.Work()));
    EXPECT_NE(AgentValue("classic", kStatic1Oid), "gk-never.test.invalid");
    EXPECT_TRUE(LogLines(f.host).empty());
    EXPECT_EQ(f.recorder.Events(), (std::vector<std::string>{"start 0", "end"}));
}

} // namespace
