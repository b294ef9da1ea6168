// The classic unit without SIP ALG, whose SIP item opens the classic
// dialogs, and Edits written to the edited unit and a second live unit of
// its type: the second agent ends up holding the edited unit's values for
// the groups that go to every target, and nothing else of it changes.
#include "tests/pages/PagesE2eFixture.h"

#include <functional>
#include <map>
#include <memory>
#include <tuple>

#include "client/controls/TableEditCtrl.h"
#include "client/pages/AdministrationDlg.h"
#include "client/pages/CallAgentDlg.h"
#include "client/pages/SipAuthenticationDlg.h"
#include "client/pages/SipDlg.h"
#include "client/pages/SipTemplate.h"
#include "client/pages/Sip_gen5Dlg.h"
#include "tests/pages/AgentWalk.h"

using namespace fwpages;

namespace {

std::string Demo(const std::string& tail)
{
    return std::string(kDemoObjects) + "." + tail;
}

// Classic: UnitFqdn at node 3, MgcpServer at 38, MgcpGatewayFqdn_v2 at 44, NcsServer at 45, NcsGatewayFqdn_v2 at 51,
// SipServer at 52 (its current values at 53), SipServerProxy at 55, SipUA at
// 57, SipUA_v2 at 58, SipAuthentication at 59; common: SipTelephonyLocation
// at 8; gen5: SipAuthentication_gen5 at 17.
const std::string kFqdnSource = Demo("2.3.3.0");
const std::string kStaticFqdn = Demo("2.3.4.0");
const std::string kMgcpHost = Demo("2.38.2.0");
const std::string kMgcpGatewayFqdn = Demo("2.44.1.0");
const std::string kNcsHost = Demo("2.45.2.0");
const std::string kNcsGatewayFqdn = Demo("2.51.1.0");
const std::string kMultiUaV2Realm1 = Demo("2.58.1.1.3.1");
const std::string kClassicAuth = Demo("2.59.");
const std::string kGen5Auth = Demo("3.17.");
// Classic UnitIpConfig: the static local address and the default router.
const std::string kLocalIp = Demo("2.1.6.0");
const std::string kRouter = Demo("2.1.4.0");

// One column of a table group's rows 1..n.
std::string Cell(const std::string& group, int column, int row)
{
    return Demo(group + ".1.1." + std::to_string(column) + "." + std::to_string(row));
}

std::string Agent(const std::string& unit, const std::string& oid)
{
    return AgentValue(unit, oid.c_str());
}

TEST(ClassicSipUnit, PageAndDialogShowWhatTheUnitHolds)
{
    // A value of its own in every place the page or the dialog reads.
    Served held = {
        {Demo("2.52.2.0"), {'s', "registrar.held.invalid"}},
        {Demo("2.52.4.0"), {'s', "proxy.held.invalid"}},
        {Demo("2.55.2.0"), {'s', "proxy-group.held.invalid"}},
        {Demo("1.8.1.0"), {'s', "49"}},
        {Demo("1.8.2.0"), {'s', "89"}},
    };
    for (int row = 1; row <= 4; ++row) {
        const std::string n = std::to_string(row);
        held[Cell("2.58", 1, row)] = {'s', "v2-user-" + n};
        held[Cell("2.58", 2, row)] = {'s', "v2-desk-" + n};
        held[Cell("2.57", 1, row)] = {'s', "ua-user-" + n};
        held[Cell("2.57", 2, row)] = {'s', "ua-desk-" + n};
    }
    const CPrepared prepared("classic-sip", held);
    const auto mode = [](const std::string& dhcp) { return dhcp == "1" ? "DHCP" : "Static"; };
    const std::string serverMode = mode(Agent("classic-sip", Demo("2.53.1.0")));
    const std::string currentRegistrar = Agent("classic-sip", Demo("2.53.2.0"));
    const std::string currentProxy = Agent("classic-sip", Demo("2.53.4.0"));
    // The proxy group's section shows the proxy group's own current values.
    const std::string groupMode = mode(Agent("classic-sip", Demo("2.56.1.0")));
    const std::string groupCurrentProxy = Agent("classic-sip", Demo("2.56.2.0"));
    // User agents 2 and 4 put the country and area codes before the name.
    std::vector<bool> prefixed;
    for (int row = 1; row <= 4; ++row) {
        prefixed.push_back(Agent("classic-sip", Cell("2.58", 4, row)) == "1");
    }
    ASSERT_EQ(prefixed, (std::vector<bool>{false, true, false, true}));

    CPagesFixture f;
    CGroupItem* item = f.GroupItem("classic-sip", "Sip");
    ASSERT_NE(item, nullptr);
    EXPECT_FALSE(item->GetFlags()[CSipTemplate::kALG]);
    f.tree->setCurrentItem(item->GetTreeItem());
    std::vector<std::vector<std::string>> expected = {
        {"Sip"},
        {"Sip Server"},
        {"Description", "Current IP", "Mode", "Static"},
        {"Registrar", currentRegistrar, serverMode, "registrar.held.invalid"},
        {"Proxy", currentProxy, serverMode, "proxy.held.invalid"},
        {"Sip Server"},
        {"Description", "Current IP", "Mode", "Static"},
        {"Proxy", groupCurrentProxy, groupMode, "proxy-group.held.invalid"},
        {"Telephony Location"},
        {"Description", "Value"},
        {"Country Code", "49"},
        {"Area Code", "89"},
        {"Sip User Agent Configuration"},
        {"#", "User Name", "Friendly Name"},
    };
    const auto user = [&](size_t i) {
        return std::string(prefixed[i] ? "4989" : "") + "v2-user-" + std::to_string(i + 1);
    };
    for (size_t i = 0; i < 4; ++i) {
        expected.push_back({std::to_string(i + 1) + "-", user(i), "v2-desk-" + std::to_string(i + 1)});
    }
    expected.push_back({"Sip User Agent Configuration"});
    expected.push_back({"#", "User Name", "Friendly Name", "Registration Status"});
    const std::vector<std::vector<std::string>> lines = f.PageLines();
    ASSERT_EQ(lines.size(), expected.size() + 4);
    EXPECT_EQ(std::vector<std::vector<std::string>>(lines.begin(), lines.begin() + expected.size()),
              NoBlanks(expected));
    // The plain user agents' friendly names beside the version-2 names; the
    // statuses are the status page's.
    for (size_t i = 0; i < 4; ++i) {
        const std::vector<std::string>& row = lines[expected.size() + i];
        ASSERT_GE(row.size(), 3u);
        EXPECT_EQ(std::vector<std::string>(row.begin(), row.begin() + 3),
                  (std::vector<std::string>{std::to_string(i + 1) + "-", user(i), "ua-desk-" + std::to_string(i + 1)}));
    }
    SaveScreenshot(f.frame, FW_SCREENSHOT_DIR, "pages_sip_page_classic_sip");

    // Its Edit opens the classic dialog with the same values.
    bool classicDialog = false;
    f.script = [&](QDialog& dialog) {
        auto* sip = dynamic_cast<CSipDlg*>(&dialog);
        classicDialog = sip != nullptr;
        if (sip == nullptr) {
            return static_cast<int>(QDialog::Rejected);
        }
        sip->show();
        EXPECT_EQ(sip->RegistrarEdit()->text().toStdString(), "registrar.held.invalid");
        EXPECT_EQ(sip->ProxyEdit()->text().toStdString(), "proxy-group.held.invalid");
        EXPECT_EQ(sip->CountryCodeEdit()->text().toStdString(), "49");
        EXPECT_EQ(sip->AreaCodeEdit()->text().toStdString(), "89");
        const CTableEditModel& grid = sip->Grid()->Model();
        EXPECT_EQ(grid.GetRowCount(), 4);
        for (int row = 0; row < grid.GetRowCount(); ++row) {
            const std::string n = std::to_string(row + 1);
            EXPECT_EQ(grid.GetCellText(row, 1).toStdString(), prefixed[static_cast<size_t>(row)] ? "CC+AC" : "<none>");
            EXPECT_EQ(grid.GetCellText(row, 2).toStdString(), "v2-user-" + n);
            EXPECT_EQ(grid.GetCellText(row, 3).toStdString(), "v2-desk-" + n);
        }
        SaveScreenshot(*sip, FW_SCREENSHOT_DIR, "pages_sip_dialog_classic_sip");
        QTest::mouseClick(sip->CancelButton(), Qt::LeftButton);
        return sip->result();
    };
    item->OnCommand(kCmdProperties);
    EXPECT_TRUE(Settle(f.Work()));
    EXPECT_TRUE(classicDialog);
    EXPECT_TRUE(f.host.logs.empty());
}

// The Edit's changes in its dialogs; the group dialog chooses the second
// unit through SetTargetUnits and is then closed with OK.
using Change = std::function<void(QDialog&)>;

struct SMultiTarget {
    std::string what;
    const char* unit;
    const char* second;
    int protocol; // the edited unit's signalling protocol; 0: the demo's
    const char* group;
    Served prepared;  // on the edited unit first
    Served differing; // on the second unit first: what the write replaces
    // The OIDs (or OID beginnings) that the second unit then holds as the
    // edited one does.
    std::vector<std::string> written;
    // The values the Edit changes on the edited unit.
    std::vector<std::string> edited;
    Change change;
    // With SipUA_v2 off, the classic dialog edits the SipAuthentication
    // rows themselves, a user agent's share each.
    bool withoutUaV2 = false;
};

void Targets(QDialog& dialog)
{
    auto& group = dynamic_cast<CGroupDialog&>(dialog);
    group.SetTargetUnits();
    EXPECT_TRUE(Settle(group.GetView()->Work()));
    EXPECT_EQ(group.Targets().size(), 2u);
}

// Different values for columns of rows 1..n of a table group.
Served Other(const std::string& group, std::initializer_list<int> columns, int rows)
{
    Served values;
    for (int column : columns) {
        for (int row = 1; row <= rows; ++row) {
            values[Cell(group, column, row)] = {'s', "second-" + std::to_string(column) + "-" + std::to_string(row)};
        }
    }
    return values;
}

// The credentials dialog starts from the text the unit holds when the Edit
// opens, not from the copy the page was drawn from before it changed.
TEST(ClassicSipUnit, CredentialsOpenOnWhatTheUnitHoldsSinceThePageWasDrawn)
{
    const CAgentCellsRestore restore({{"classic-sip", kMultiUaV2Realm1, "s"}});
    CPagesFixture f;
    CGroupItem* item = f.GroupItem("classic-sip", "Sip");
    ASSERT_NE(item, nullptr);
    DrawPageAndCancelAnEdit(f, *item);
    AgentSet("classic-sip", kMultiUaV2Realm1, "s", R"("r1"="u1":"p1";"r2"="u2":"p2")");
    int rows = -1;
    f.script = [&](QDialog& dialog) {
        dialog.show();
        if (auto* auth = dynamic_cast<CSipAuthenticationDlg*>(&dialog)) {
            rows = auth->Grid()->Model().rowCount();
            SaveScreenshot(*auth, FW_SCREENSHOT_DIR, "pages_sip_credentials_changed_on_unit");
            QTest::mouseClick(auth->CancelButton(), Qt::LeftButton);
            return auth->result();
        }
        auto& sip = dynamic_cast<CSipDlg&>(dialog);
        sip.Grid()->SelectCell(0, 2, false);
        QTest::mouseClick(sip.AuthenticationButton(), Qt::LeftButton);
        QTest::mouseClick(sip.CancelButton(), Qt::LeftButton);
        return sip.result();
    };
    item->OnCommand(kCmdProperties);
    EXPECT_TRUE(Settle(f.Work()));
    EXPECT_EQ(rows, 2);
    EXPECT_EQ(f.prompter.texts, std::vector<std::string>());
}

// The classic dialog's credentials of the user agent in the grid's row
// (selected at the column): the first realm changed, then the second unit
// chosen.
Change ClassicCredentials(int row, int column)
{
    return [row, column](QDialog& d) {
        if (auto* auth = dynamic_cast<CSipAuthenticationDlg*>(&d)) {
            auth->Grid()->Model().CommitEdit(0, 0, "office");
            QTest::mouseClick(auth->OkButton(), Qt::LeftButton);
            return;
        }
        auto& sip = dynamic_cast<CSipDlg&>(d);
        sip.Grid()->SelectCell(row, column, false);
        QTest::mouseClick(sip.AuthenticationButton(), Qt::LeftButton);
        Targets(d);
    };
}

// The FQDN groups of the second classic unit, all unlike the edited one's.
Served OtherFqdn(const std::string& gatewayFqdn)
{
    return {{kFqdnSource, {'i', "0"}},
            {kStaticFqdn, {'s', "second.static.invalid"}},
            {gatewayFqdn, {'s', "second.gateway.invalid"}}};
}

const std::vector<SMultiTarget>& MultiTargetCases()
{
    static const std::vector<SMultiTarget> cases = [] {
        Served gen5Auth = Other("3.17", {2, 3, 4, 5}, 3);
        gen5Auth[Cell("3.17", 1, 1)] = {'i', "100"}; // ApplyTo "Unit" where the demo has "EndPoint"
        std::vector<SMultiTarget> all = {
            {"fifth-generation credentials", "gen5", "gen5-2", 0, "Sip", {}, gen5Auth, {kGen5Auth},
             {Cell("3.17", 3, 1)},
             [](QDialog& d) {
                 if (auto* auth = dynamic_cast<CSipAuthenticationDlg*>(&d)) {
                     auth->Grid()->Model().CommitEdit(0, 3, "realm.test.invalid");
                     QTest::mouseClick(auth->OkButton(), Qt::LeftButton);
                     return;
                 }
                 // Targets first: the credentials table stays editable with two.
                 auto& sip = dynamic_cast<CSip_gen5Dlg&>(d);
                 Targets(d);
                 sip.UpdateControls();
                 QTest::mouseClick(sip.AuthenticationButton(), Qt::LeftButton);
             }},
            // The demo type's credentials are the user agents' texts, one
            // unit's own; the credentials table goes to both all the same.
            {"classic credentials text", "classic-sip", "classic-sip-2", 0, "Sip",
             {{kMultiUaV2Realm1, {'s', R"("home"="alice":"pw")"}}}, Other("2.59", {1, 2, 3}, 4), {kClassicAuth}, {},
             ClassicCredentials(0, 2)},
            {"classic credentials table", "classic-sip", "classic-sip-2", 0, "Sip", {}, Other("2.59", {1, 2, 3}, 4),
             {kClassicAuth}, {Cell("2.59", 1, 2)},
             ClassicCredentials(1, 1), true}, // user agent 2's one row
        };
        // The FQDN typed before the second unit is chosen, and the FQDN
        // groups left alone while the call agent changes.
        const struct {
            const char* what;
            int protocol;
            const char* group;
            std::string host;
            std::string gatewayFqdn;
        } callAgents[] = {{"MGCP", 2, "Mgcp", kMgcpHost, kMgcpGatewayFqdn},
                          {"NCS", 3, "Ncs", kNcsHost, kNcsGatewayFqdn}};
        for (const auto& c : callAgents) {
            all.push_back({c.what + std::string(" FQDN"), "classic-sip", "classic-sip-2", c.protocol, c.group, {},
                           OtherFqdn(c.gatewayFqdn), {kFqdnSource, kStaticFqdn, c.gatewayFqdn},
                           {kStaticFqdn, c.gatewayFqdn},
                           [](QDialog& d) {
                               Type(dynamic_cast<CMgcpDlg*>(&d) != nullptr
                                        ? dynamic_cast<CMgcpDlg&>(d).StaticFqdnEdit()
                                        : dynamic_cast<CNcsDlg&>(d).StaticFqdnEdit(),
                                    "gw.test.invalid");
                               Targets(d);
                           }});
            all.push_back({c.what + std::string(" call agent"), "classic-sip", "classic-sip-2", c.protocol, c.group,
                           {}, OtherFqdn(c.gatewayFqdn), {kFqdnSource, kStaticFqdn, c.gatewayFqdn, c.host}, {c.host},
                           [](QDialog& d) {
                               Targets(d);
                               Type(dynamic_cast<CMgcpDlg*>(&d) != nullptr
                                        ? dynamic_cast<CMgcpDlg&>(d).CallAgentEdit()
                                        : dynamic_cast<CNcsDlg&>(d).CallAgentEdit(),
                                    "ca.test.invalid");
                           }});
        }
        return all;
    }();
    return cases;
}

// The classic SIP item as the type would make it without SipUA_v2.
CGroupItem* WithoutUaV2(CPagesFixture& f, const std::string& unit)
{
    CGroupItem* real = f.GroupItem(unit, "Sip");
    if (real == nullptr) {
        return nullptr;
    }
    std::vector<bool> flags = real->GetFlags();
    flags[CSipTemplate::kUA_v2] = false;
    auto* item = new CSipTemplate(f.Unit(Mac(unit)), flags);
    f.tree->InsertTemplateItem(item, f.UnitItem(unit)->GetTreeItem(), true);
    return item;
}

bool Under(const std::string& oid, const std::vector<std::string>& beginnings)
{
    return std::any_of(beginnings.begin(), beginnings.end(),
                       [&](const std::string& b) { return oid == b || (b.back() == '.' && oid.rfind(b, 0) == 0); });
}

TEST(MultiTargetEdit, SecondLiveUnitGetsTheGroupsThatGoToEveryTargetAndNothingElse)
{
    for (const SMultiTarget& c : MultiTargetCases()) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<CSpeaks> speaks;
        if (c.protocol != 0) {
            speaks = std::make_unique<CSpeaks>(c.unit, c.protocol);
        }
        const CPrepared prepared(c.unit, c.prepared);
        const CPrepared differing(c.second, c.differing);
        const Served before = Walk(c.unit);
        const Served secondBefore = Walk(c.second);
        for (const auto& [oid, v] : c.differing) {
            ASSERT_FALSE(before.at(oid) == v) << oid << " is the same on both units";
        }
        {
            CPagesFixture f;
            CGroupItem* item = c.withoutUaV2 ? WithoutUaV2(f, c.unit) : f.GroupItem(c.unit, c.group);
            ASSERT_NE(item, nullptr);
            f.tree->setCurrentItem(item->GetTreeItem());
            f.targetsScript = [&](QDialog& targets) { return ChooseTargets(targets, {c.second}, {}); };
            f.script = [&](QDialog& dialog) {
                dialog.show();
                c.change(dialog);
                if (auto* group = dynamic_cast<CGroupDialog*>(&dialog)) {
                    QTest::mouseClick(group->OkButton(), Qt::LeftButton);
                }
                EXPECT_EQ(dialog.result(), QDialog::Accepted) << f.prompter.texts.size();
                return dialog.result();
            };
            item->OnCommand(kCmdProperties);
            EXPECT_TRUE(Settle(f.Work()));
            const auto results = ResultsByUnit(f.host);
            for (const std::string unit : {c.unit, c.second}) {
                ASSERT_EQ(results.count(Mac(unit)), 1u) << unit;
                for (const std::string& word : results.at(Mac(unit))) {
                    EXPECT_NE(word, "ERROR") << unit;
                }
            }
        }
        const Served after = Walk(c.unit);
        const Served secondAfter = Walk(c.second);
        std::vector<std::string> changed;
        for (const auto& [oid, v] : Changed(before, after)) {
            changed.push_back(oid);
        }
        EXPECT_EQ(changed, c.edited);
        // Each value of the second unit is the edited unit's where the
        // groups went, as it was everywhere else.
        std::string wrong;
        for (const auto& [oid, v] : secondAfter) {
            const bool written = Under(oid, c.written);
            const Served& expected = written ? after : secondBefore;
            if (expected.count(oid) == 0 || !(expected.at(oid) == v)) {
                wrong += "\n  " + oid + " " + secondBefore.at(oid).value + " -> " + v.value +
                         (written ? " (written)" : "");
            }
        }
        EXPECT_EQ(wrong, "");
        // The next case starts from the demo values again.
        for (const auto& [unit, was, now] : {std::tie(c.unit, before, after), std::tie(c.second, secondBefore, secondAfter)}) {
            Served back;
            for (const auto& [oid, v] : Changed(was, now)) {
                back[oid] = was.at(oid);
            }
            Set(unit, back);
        }
    }
}

// With several targets each other unit keeps its own local address, as it
// holds it when the Edit writes: another operator may have changed it since
// the client last read it.
TEST(MultiTargetEdit, SecondUnitKeepsTheLocalAddressItHoldsWhenTheEditWrites)
{
    const CAgentCellsRestore restore({{"classic-sip", kRouter, "s"},
                                      {"classic-sip-2", kRouter, "s"},
                                      {"classic-sip-2", kLocalIp, "s"}});
    CPagesFixture f;
    const CUnitId second = f.Unit(Mac("classic-sip-2"));
    ASSERT_EQ(f.doc.GetAbstractionDataCollection().GetUnitIpConfig(second).GetLoadState(), CUnitData::kLoaded);
    AgentSet("classic-sip-2", kLocalIp, "s", "192.0.2.77");
    CGroupItem* item = f.GroupItem("classic-sip", "Administration");
    ASSERT_NE(item, nullptr);
    f.tree->setCurrentItem(item->GetTreeItem());
    f.targetsScript = [&](QDialog& targets) { return ChooseTargets(targets, {"classic-sip-2"}, {}); };
    f.script = [&](QDialog& dialog) {
        auto& d = dynamic_cast<CAdministrationDlg&>(dialog);
        d.show();
        Targets(d);
        Type(d.RouterEdit(), "192.0.2.254");
        QTest::mouseClick(d.OkButton(), Qt::LeftButton);
        return d.result();
    };
    item->OnCommand(kCmdProperties);
    EXPECT_TRUE(Settle(f.Work()));
    EXPECT_EQ(Agent("classic-sip-2", kRouter), "192.0.2.254");
    EXPECT_EQ(Agent("classic-sip-2", kLocalIp), "192.0.2.77");
}

// The same for the static FQDN, which no page writes to several units at
// once: the multi-unit write itself, with the unit's own name cached
// before another operator changed it.
TEST(MultiTargetEdit, SecondUnitKeepsTheStaticFqdnItHoldsWhenTheWriteIsMade)
{
    const CAgentCellsRestore restore({{"classic-sip", kStaticFqdn, "s"}, {"classic-sip-2", kStaticFqdn, "s"}});
    CPagesFixture f;
    CAbstractionDataCollection& data = f.doc.GetAbstractionDataCollection();
    const CUnitId source = f.Unit(Mac("classic-sip"));
    const CUnitId second = f.Unit(Mac("classic-sip-2"));
    ASSERT_EQ(data.GetUnitFqdn(second).GetLoadState(), CUnitData::kLoaded);
    AgentSet("classic-sip-2", kStaticFqdn, "s", "second.example.net");
    CUnitFqdn value = data.GetUnitFqdn(source);
    ASSERT_EQ(value.GetLoadState(), CUnitData::kLoaded);
    value.GetStruct().strStaticFqdn = CORBA::string_dup("source.example.net");
    std::vector<std::string> lines;
    EXPECT_TRUE(data.SetUnitFqdnForUnits(source, {source, second}, value, lines));
    EXPECT_EQ(lines, (std::vector<std::string>{Mac("classic-sip") + " : Success UnitFqdn Config.",
                                               Mac("classic-sip-2") + " : Success UnitFqdn Config."}));
    EXPECT_EQ(Agent("classic-sip", kStaticFqdn), "source.example.net");
    EXPECT_EQ(Agent("classic-sip-2", kStaticFqdn), "second.example.net");
}

} // namespace
