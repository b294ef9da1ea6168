// The Administration pages on the real server with the demo fleet: the item
// under both unit types, the two pages, and the two Edit dialogs writing
// one unit, several (another type, an offline unit), none, or nothing
// after Cancel.
#include "tests/pages/PagesE2eFixture.h"
#include "tests/fixtures/qt/WindowSystemInput.h"

#include <map>

#include <QApplication>
#include <QScrollBar>
#include <QTimer>

#include "client/controls/UnitApply.h"
#include "client/pages/AdministrationDlg.h"
#include "client/pages/AdministrationTemplate.h"
#include "client/pages/AdministrationView.h"
#include "client/pages/Administration_gen5Dlg.h"
#include "client/async/BackgroundCall.h"

using namespace fwpages;

namespace {

using T = CAdministrationTemplate;

// The demo agents: FleetwardenConfig at common node 4, UnitIpConfig at
// classic node 1, SyslogCurrentIpConfig at common node 7; HostConfig_gen5,
// UplinkConfig_gen5 and DnsConfig_gen5 at gen5 nodes 1, 2 and 10.
const char* const kServerHostOid = ".1.3.6.1.4.1.4935.20.1.1.4.3.0";
const char* const kLocalIpOid = ".1.3.6.1.4.1.4935.20.1.2.1.6.0";
const char* const kRouterOid = ".1.3.6.1.4.1.4935.20.1.2.1.4.0";
const char* const kSyslogCurrentHostOid = ".1.3.6.1.4.1.4935.20.1.1.7.2.0";
const char* const kHostNameOid = ".1.3.6.1.4.1.4935.20.1.3.1.1.0";
const char* const kUplinkIpOid = ".1.3.6.1.4.1.4935.20.1.3.2.2.0";
const char* const kInterfaceIpOid = ".1.3.6.1.4.1.4935.20.1.3.5.1.1.3.1";
const char* const kSecondDnsOid = ".1.3.6.1.4.1.4935.20.1.3.10.1.1.1.2";
// The gen5 sources: the domain's (node 1), the default gateway's (7), the
// DNS servers' (9) and the SNTP server's (13).
const char* const kDomainSourceOid = ".1.3.6.1.4.1.4935.20.1.3.1.3.0";
const char* const kGatewaySourceOid = ".1.3.6.1.4.1.4935.20.1.3.7.1.0";
const char* const kDnsSourceOid = ".1.3.6.1.4.1.4935.20.1.3.9.1.0";
const char* const kSntpSourceOid = ".1.3.6.1.4.1.4935.20.1.3.13.1.0";

// Puts back what an Edit may change on the classic and gen5 units.
struct CAdministrationRestore {
    std::vector<std::function<bool(std::string&)>> restores;

    explicit CAdministrationRestore(CClientDocument& d)
    {
        CAbstractionDataCollection& data = d.doc.GetAbstractionDataCollection();
        for (const char* name : {"classic", "gen5"}) {
            const CUnitId unit = d.Unit(Mac(name));
            Keep(data, unit, data.GetFleetwardenConfig(unit), &CAbstractionDataCollection::SetFleetwardenConfig);
            Keep(data, unit, data.GetSyslog(unit), &CAbstractionDataCollection::SetSyslog);
        }
        const CUnitId classic = d.Unit(Mac("classic"));
        Keep(data, classic, data.GetUnitIpConfig(classic), &CAbstractionDataCollection::SetUnitIpConfig);
        Keep(data, classic, data.GetSntpConfig(classic), &CAbstractionDataCollection::SetSntpConfig);
        Keep(data, classic, data.GetSoftwareDownloadV2(classic), &CAbstractionDataCollection::SetSoftwareDownloadV2);
        Keep(data, classic, data.GetSoftwareDownload(classic), &CAbstractionDataCollection::SetSoftwareDownload);
        const CUnitId gen5 = d.Unit(Mac("gen5"));
        Keep(data, gen5, data.GetHostConfig_gen5(gen5), &CAbstractionDataCollection::SetHostConfig_gen5);
        Keep(data, gen5, data.GetSntpConfig_gen5(gen5), &CAbstractionDataCollection::SetSntpConfig_gen5);
        Keep(data, gen5, data.GetDefaultGatwayConfig_gen5(gen5),
             &CAbstractionDataCollection::SetDefaultGatwayConfig_gen5);
        Keep(data, gen5, data.GetDnsSourceConfig_gen5(gen5), &CAbstractionDataCollection::SetDnsSourceConfig_gen5);
        Keep(data, gen5, data.GetPppConfig_gen5(gen5), &CAbstractionDataCollection::SetPppConfig_gen5);
        for (int row = 0; row < data.GetDnsConfig_gen5Count(gen5); ++row) {
            const CDnsConfig_gen5 value = data.GetDnsConfig_gen5(gen5, row);
            restores.push_back([&data, gen5, row, value](std::string& line) {
                return data.SetDnsConfig_gen5(gen5, row, value, line);
            });
        }
        Keep(data, gen5, data.GetUplinkConfig_gen5(gen5), &CAbstractionDataCollection::SetUplinkConfig_gen5);
        const CNetworkInterfaces_gen5 uplink = data.GetNetworkInterfaces_gen5(gen5, 0);
        restores.push_back([&data, gen5, uplink](std::string& line) {
            return data.SetNetworkInterfaces_gen5(gen5, 0, uplink, line);
        });
    }
    template <class H>
    void Keep(CAbstractionDataCollection& data, const CUnitId& unit, const H& value,
              bool (CAbstractionDataCollection::*set)(const CUnitId&, const H&, std::string&))
    {
        EXPECT_EQ(value.GetLoadState(), CUnitData::kLoaded) << H::Key();
        restores.push_back([&data, unit, value, set](std::string& line) { return (data.*set)(unit, value, line); });
    }
    ~CAdministrationRestore()
    {
        for (const auto& restore : restores) {
            std::string line;
            EXPECT_TRUE(restore(line)) << line;
        }
    }
};

std::vector<std::string> Cells(std::vector<std::string> cells)
{
    for (std::string& cell : cells) {
        cell = NoBlanks(cell);
    }
    return cells;
}

// The section headings (rows of one cell), the page title first.
std::vector<std::string> Headings(const std::vector<std::vector<std::string>>& lines)
{
    std::vector<std::string> headings;
    for (const auto& row : lines) {
        if (row.size() == 1) {
            headings.push_back(row[0]);
        }
    }
    return headings;
}

// The rows of the page from the first one labelled `label` up to the next
// section heading (a row of one cell).
std::vector<std::vector<std::string>> Section(const std::vector<std::vector<std::string>>& lines,
                                              const std::string& heading)
{
    std::vector<std::vector<std::string>> rows;
    bool in = false;
    for (const auto& row : lines) {
        if (row.size() == 1 && in && row[0] != NoBlanks("PPP Configuration")) {
            break;
        }
        if (row.size() == 1 && row[0] == NoBlanks(heading)) {
            in = true;
        }
        if (in) {
            rows.push_back(row);
        }
    }
    return rows;
}

TEST(AdministrationItem, BothDemoTypesGetItAndTheUnitsVersionChoosesTheUplinkCarrier)
{
    CPagesFixture f;
    for (const char* unit : {"classic", "gen5", "dead"}) {
        const std::vector<std::string> labels = f.ChildLabels(unit);
        ASSERT_FALSE(labels.empty()) << unit;
        EXPECT_EQ(labels.front(), "Administration") << unit;
    }
    CGroupItem* classic = f.GroupItem("classic", "Administration");
    ASSERT_NE(classic, nullptr);
    EXPECT_EQ(classic->GetItemKind(), 5);
    EXPECT_EQ(classic->GetMenuId(), kMenuGroupItem);
    EXPECT_FALSE(T::IsFifthGeneration(classic->GetFlags()));
    for (int flag : {T::kUnitIpConfig, T::kCurrentIpConfig, T::kSntpConfig, T::kSoftwareDownloadV2,
                     T::kSoftwareDownload, T::kFleetwardenConfigDhcp_v2, T::kSyslogDhcp_v2}) {
        EXPECT_TRUE(classic->Flag(flag)) << flag;
    }
    // The units are registered here without a software version: the item
    // asks the unit (5.0.3), so the interface rows carry the uplink from
    // the first expansion on.
    CGroupItem* gen5 = f.GroupItem("gen5", "Administration");
    ASSERT_NE(gen5, nullptr);
    EXPECT_TRUE(T::IsFifthGeneration(gen5->GetFlags()));
    EXPECT_FALSE(gen5->Flag(T::kUplinkConfig_gen5));
    EXPECT_TRUE(gen5->Flag(T::kNetworkInterfaces_gen5));
    EXPECT_TRUE(gen5->Flag(T::kPppConfig_gen5));
    EXPECT_FALSE(gen5->Flag(T::kUnitIpConfig));
    EXPECT_TRUE(gen5->Flag(T::kFleetwardenConfig));
}

TEST(AdministrationPage, DrawsTheClassicUnitsConfiguredAndCurrentValues)
{
    CPagesFixture f;
    CGroupItem* item = f.GroupItem("classic", "Administration");
    ASSERT_NE(item, nullptr);
    f.tree->setCurrentItem(item->GetTreeItem());
    ASSERT_NE(dynamic_cast<CAdministrationView*>(f.views->GetCurrentView()), nullptr);
    const auto lines = f.PageLines();
    EXPECT_EQ(Headings(lines), Cells({"Administration", "IP Configuration", "Syslog Daemon", "Fleetwarden",
                                      "SNTP Server", "Software Download Servers", "Software Download Servers"}));
    const auto ip = Section(lines, "IP Configuration");
    ASSERT_GE(ip.size(), 3u);
    EXPECT_EQ(ip[1], Cells({"Description", "Current IP", "Mode", "Static"}));
    ASSERT_EQ(ip[2].size(), 4u);
    EXPECT_EQ(ip[2][0], NoBlanks("Local IP Address"));
    EXPECT_EQ(ip[2][3], AgentValue("classic", kLocalIpOid));
    // The syslog daemon's current twin supplies the current host.
    const auto syslog = Section(lines, "Syslog Daemon");
    ASSERT_GE(syslog.size(), 4u);
    ASSERT_EQ(syslog[2].size(), 4u);
    EXPECT_EQ(syslog[2][1], AgentValue("classic", kSyslogCurrentHostOid));
    EXPECT_EQ(syslog[3][0], NoBlanks("Messages to Syslog Daemon"));
    const auto server = Section(lines, "Fleetwarden");
    ASSERT_GE(server.size(), 3u);
    EXPECT_EQ(server[2].back(), AgentValue("classic", kServerHostOid));
    SaveScreenshot(f.frame, FW_SCREENSHOT_DIR, "pages_administration_page");

    // The dead unit could not be read: each section says so, no default
    // values shown.
    auto* page = dynamic_cast<CAdministrationView*>(f.views->GetCurrentView());
    page->Load(f.doc, f.Unit(Mac("dead")), item->GetFlags());
    const std::string unavailable = "Unavailable: the unit's values could not be read";
    EXPECT_EQ(f.PageLines(), NoBlanks({{"Administration"},
                                       {"IP Configuration"},
                                       {unavailable},
                                       {"Syslog Daemon"},
                                       {unavailable},
                                       {"Fleetwarden"},
                                       {unavailable},
                                       {"SNTP Server"},
                                       {unavailable},
                                       {"Software Download Servers"},
                                       {unavailable},
                                       {"Software Download Servers"},
                                       {unavailable}}));
}

TEST(AdministrationPage, DrawsTheFifthGenerationUplinkHostGatewayDnsAndSntp)
{
    CPagesFixture f;
    CGroupItem* item = f.GroupItem("gen5", "Administration");
    ASSERT_NE(item, nullptr);
    f.tree->setCurrentItem(item->GetTreeItem());
    const auto lines = f.PageLines();
    EXPECT_EQ(Headings(lines), Cells({"Administration", "Syslog Daemon", "Fleetwarden", "Host Configuration",
                                      "Uplink Configuration", "Default Gateway Configuration", "DNS Configuration",
                                      "SNTP Configuration"}));
    // Current address: the last status row named "Uplink" (all three are,
    // in the demo); the demo serves the uplink as static IPv4 (200).
    const auto uplink = Section(lines, "Uplink Configuration");
    ASSERT_GE(uplink.size(), 5u);
    EXPECT_EQ(uplink[2],
              Cells({"Local IP address", "192.0.2.33", "IpStatic", AgentValue("gen5", kInterfaceIpOid)}));
    EXPECT_EQ(uplink[3][0], NoBlanks("Uplink Status"));
    EXPECT_EQ(uplink[4], Cells({"Configured in", "Network interface row 1"}));
    const auto dns = Section(lines, "DNS Configuration");
    ASSERT_EQ(dns.size(), 4u);
    EXPECT_EQ(dns[2][0], NoBlanks("Primary DNS"));
    EXPECT_EQ(dns[3][0], NoBlanks("Secondary DNS"));
    EXPECT_EQ(dns[3].back(), AgentValue("gen5", kSecondDnsOid));
    std::string drawn;
    for (const auto& row : lines) {
        for (const std::string& cell : row) {
            drawn += cell + "|";
        }
    }
    EXPECT_EQ(drawn.find("demo-secret"), std::string::npos) << drawn;
    SaveScreenshot(f.frame, FW_SCREENSHOT_DIR, "pages_administration_gen5_page");
}

// A source code outside the two the dialog labels shows as the dialog shows
// it, "Unknown (N)", never as one of the labels.
TEST(AdministrationPage, FifthGenerationSourcesWithoutALabelShowTheirCode)
{
    const struct {
        const char* oid;
        const char* heading;
        const char* label;
        const char* value;
        const char* shown;
    } cases[] = {
        {kDomainSourceOid, "Host Configuration", "Domain Name", "300", "Unknown (300)"},
        {kGatewaySourceOid, "Default Gateway Configuration", "Default Gateway", "150", "Unknown (150)"},
        {kDnsSourceOid, "DNS Configuration", "Primary DNS", "300", "Unknown (300)"},
        {kSntpSourceOid, "SNTP Configuration", "SNTP Server", "100", "Automatic"},
    };
    CAgentCellsRestore restore({{"gen5", kDomainSourceOid, "i"},
                                {"gen5", kGatewaySourceOid, "i"},
                                {"gen5", kDnsSourceOid, "i"},
                                {"gen5", kSntpSourceOid, "i"}});
    for (const auto& c : cases) {
        AgentSet("gen5", c.oid, "i", c.value);
    }
    CPagesFixture f;
    CGroupItem* item = f.GroupItem("gen5", "Administration");
    ASSERT_NE(item, nullptr);
    f.tree->setCurrentItem(item->GetTreeItem());
    const auto lines = f.PageLines();
    for (const auto& c : cases) {
        bool found = false;
        for (const auto& row : Section(lines, c.heading)) {
            if (row.size() >= 3 && row[0] == NoBlanks(c.label)) {
                found = true;
                EXPECT_EQ(row[2], NoBlanks(c.shown)) << c.label;
            }
        }
        EXPECT_TRUE(found) << c.label;
    }
}

TEST(AdministrationEdit, WritesTheClassicUnitAndTheRefreshedPageShowsIt)
{
    CPagesFixture f;
    CAdministrationRestore restore(f);
    CGroupItem* item = f.GroupItem("classic", "Administration");
    ASSERT_NE(item, nullptr);
    f.tree->setCurrentItem(item->GetTreeItem());
    std::string severityShown;
    f.script = [&](QDialog& dialog) {
        auto* d = dynamic_cast<CAdministrationDlg*>(&dialog);
        EXPECT_NE(d, nullptr);
        if (d == nullptr) {
            return static_cast<int>(QDialog::Rejected);
        }
        d->show();
        EXPECT_GT(d->SeverityCombo()->count(), 1);
        EXPECT_TRUE(d->EmergencyFileEdit()->isVisible());
        severityShown = d->SeverityCombo()->currentText().toStdString();
        Type(d->LocalIpEdit(), "192.0.2.201");
        Type(d->ServerHostEdit(), "fleet.test.invalid");
        SaveScreenshot(*d, FW_SCREENSHOT_DIR, "pages_administration_dialog_e2e");
        QTest::mouseClick(d->OkButton(), Qt::LeftButton);
        return d->result();
    };
    // A click given while the units settle after the write is refused, not
    // replayed afterwards onto the tree: the gen5 unit's row is not selected.
    const QPoint gen5Row = f.tree->visualItemRect(f.UnitItem("gen5")->GetTreeItem()).center();
    ASSERT_TRUE(f.tree->viewport()->rect().contains(gen5Row));
    bool clicked = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // The apply is over and its window gone: the units settle now.
        const std::vector<std::string> events = f.recorder.Events();
        const bool applied = std::find(events.begin(), events.end(), "end") != events.end();
        // Given and delivered inside the settle wait itself: a click queued
        // just after it would rightly select the row.
        const bool applying = qobject_cast<CApplyProgressDlg*>(QApplication::activeModalWidget()) != nullptr;
        if (applied && !applying && f.Work().Waiting() && !clicked) {
            clicked = true;
            fwtest::QueueClickAt(*f.tree->viewport(), gen5Row);
            fwtest::FlushWindowSystemInput();
        }
    });
    poll.start(10);
    f.recorder.Clear();
    ASSERT_TRUE(item->OnCommand(kCmdProperties));
    EXPECT_TRUE(Settle(f.Work()));
    poll.stop();
    fwtest::FlushWindowSystemInput();
    QTest::qWait(20);
    EXPECT_TRUE(clicked);
    ASSERT_NE(f.tree->currentItem(), nullptr);
    EXPECT_EQ(f.tree->currentItem()->text(0).toStdString(), "Administration");
    const CUnitId classic = f.Unit(Mac("classic"));
    EXPECT_EQ(severityShown, f.doc.GetAbstractionDataCollection().GetSyslog(classic).GetMsgSeverityText(
                                 classic.m_unitType));
    EXPECT_EQ(AgentValue("classic", kLocalIpOid), "192.0.2.201");
    EXPECT_EQ(AgentValue("classic", kServerHostOid), "fleet.test.invalid");
    EXPECT_STREQ(f.doc.GetAbstractionDataCollection().GetUnitIpConfig(classic).GetStruct().strStaticLocalIp,
                 "192.0.2.201");
    ASSERT_EQ(f.host.logs.size(), 1u);
    EXPECT_EQ(f.host.logs[0].first, "Administration");
    // IP, management server, SNTP, syslog and both download structures.
    EXPECT_EQ(ResultsByUnit(f.host)[Mac("classic")], std::vector<std::string>(6, "Success"));
    EXPECT_EQ(f.recorder.Events().front(), "start 6");
    const auto ip = Section(f.PageLines(), "IP Configuration");
    ASSERT_GE(ip.size(), 3u);
    EXPECT_EQ(ip[2].back(), "192.0.2.201");
}

TEST(AdministrationEdit, ManyTargetsWithTheExclusionWriteNoIpAndAnEmptyListWritesNothing)
{
    CPagesFixture f;
    CAdministrationRestore restore(f);
    CGroupItem* item = f.GroupItem("classic", "Administration");
    ASSERT_NE(item, nullptr);
    const std::string routerBefore = AgentValue("classic", kRouterOid);
    f.script = [&](QDialog& dialog) {
        auto* d = dynamic_cast<CAdministrationDlg*>(&dialog);
        if (d == nullptr) {
            return static_cast<int>(QDialog::Rejected);
        }
        d->show();
        f.targetsScript = [](QDialog& targets) { return ChooseTargets(targets, {"gen5", "dead"}, {}); };
        d->SetTargetUnits();
        EXPECT_TRUE(Settle(f.Work()));
        EXPECT_EQ(d->Targets().size(), 3u);
        // Several targets: the local address is the unit's own.
        EXPECT_FALSE(d->LocalIpEdit()->isEnabled());
        EXPECT_TRUE(d->RouterEdit()->isEnabled());
        if (!d->ExcludeCheck()->isChecked()) {
            QTest::keyClick(d->ExcludeCheck(), Qt::Key_Space);
        }
        EXPECT_FALSE(d->RouterEdit()->isEnabled());
        EXPECT_FALSE(d->IpDhcpCheck()->isEnabled());
        Type(d->RouterEdit(), "192.0.2.254");
        Type(d->ServerHostEdit(), "fleet-many.test.invalid");
        QTest::mouseClick(d->OkButton(), Qt::LeftButton);
        return d->result();
    };
    f.recorder.Clear();
    item->OnCommand(kCmdProperties);
    EXPECT_TRUE(Settle(f.Work()));
    EXPECT_EQ(AgentValue("classic", kRouterOid), routerBefore);
    EXPECT_EQ(AgentValue("classic", kServerHostOid), "fleet-many.test.invalid");
    EXPECT_EQ(AgentValue("gen5", kServerHostOid), "fleet-many.test.invalid");
    auto byUnit = ResultsByUnit(f.host);
    // No IP step: management server, SNTP, syslog, two download structures.
    EXPECT_EQ(byUnit[Mac("classic")], std::vector<std::string>(5, "Success"));
    ASSERT_EQ(byUnit[Mac("gen5")].size(), 5u);
    EXPECT_EQ(byUnit[Mac("gen5")][0], "Success"); // the management server: both types
    EXPECT_EQ(byUnit[Mac("gen5")][2], "Success"); // syslog: both types
    for (size_t i : {1u, 3u, 4u}) {
        EXPECT_EQ(byUnit[Mac("gen5")][i], "WARNING") << i; // not of its type
    }
    EXPECT_EQ(byUnit[Mac("dead")], std::vector<std::string>(5, "ERROR"));
    EXPECT_EQ(f.recorder.Events().front(), "start 15");

    // The exclusion is remembered; every unit moved away writes nothing.
    const std::string before = AgentValue("classic", kServerHostOid);
    bool excludeRemembered = false;
    f.script = [&](QDialog& dialog) {
        auto* d = dynamic_cast<CAdministrationDlg*>(&dialog);
        if (d == nullptr) {
            return static_cast<int>(QDialog::Rejected);
        }
        d->show();
        excludeRemembered = d->ExcludeCheck()->isChecked();
        QTest::keyClick(d->ExcludeCheck(), Qt::Key_Space);
        f.targetsScript = [](QDialog& targets) { return ChooseTargets(targets, {}, {"classic"}); };
        d->SetTargetUnits();
        EXPECT_TRUE(Settle(f.Work()));
        EXPECT_TRUE(d->Targets().empty());
        Type(d->ServerHostEdit(), "nobody.test.invalid");
        QTest::mouseClick(d->OkButton(), Qt::LeftButton);
        return d->result();
    };
    f.recorder.Clear();
    f.host.logs.clear();
    item->OnCommand(kCmdProperties);
    EXPECT_TRUE(Settle(f.Work()));
    EXPECT_TRUE(excludeRemembered);
    EXPECT_EQ(AgentValue("classic", kServerHostOid), before);
    ASSERT_EQ(f.host.logs.size(), 1u);
    EXPECT_TRUE(LogLines(f.host).empty());
    EXPECT_EQ(f.recorder.Events(), (std::vector<std::string>{"start 0", "end"}));
}

TEST(AdministrationEdit, TheFifthGenerationDialogWritesItsUnitAndAnEmptyListNothing)
{
    CPagesFixture f;
    CAdministrationRestore restore(f);
    CGroupItem* item = f.GroupItem("gen5", "Administration");
    ASSERT_NE(item, nullptr);
    f.tree->setCurrentItem(item->GetTreeItem());
    f.script = [&](QDialog& dialog) {
        auto* d = dynamic_cast<CAdministration_gen5Dlg*>(&dialog);
        EXPECT_NE(d, nullptr);
        if (d == nullptr) {
            return static_cast<int>(QDialog::Rejected);
        }
        d->show();
        EXPECT_EQ(d->Copies().selectedInterface, 0);
        EXPECT_EQ(d->ConnectionTypeCombo()->currentText(), "IpStatic");
        EXPECT_TRUE(d->StaticIpEdit()->isEnabled());
        EXPECT_FALSE(d->ServiceNameEdit()->isEnabled());
        // Letters in a period are refused and the dialog stays open.
        Type(d->PeriodEdit(), "often");
        QTest::mouseClick(d->OkButton(), Qt::LeftButton);
        EXPECT_TRUE(d->isVisible());
        Type(d->PeriodEdit(), "30");
        Type(d->StaticIpEdit(), "203.0.113.77");
        Type(d->HostNameEdit(), "gw5.test.invalid");
        Type(d->DnsEdit(1), "198.51.100.2");
        SaveScreenshot(*d, FW_SCREENSHOT_DIR, "pages_administration_gen5_dialog_e2e");
        QTest::mouseClick(d->OkButton(), Qt::LeftButton);
        return d->result();
    };
    // What the page shows beside the result window.
    std::string hostShown;
    f.host.whileLogShown = [&] {
        const auto host = Section(f.PageLines(), "Host Configuration");
        hostShown = host.size() > 2 ? host[2].back() : std::string();
    };
    f.recorder.Clear();
    ASSERT_TRUE(item->OnCommand(kCmdProperties));
    EXPECT_TRUE(Settle(f.Work()));
    f.host.whileLogShown = nullptr;
    EXPECT_EQ(f.prompter.texts, std::vector<std::string>{"Please enter an integer."});
    EXPECT_EQ(AgentValue("gen5", kInterfaceIpOid), "203.0.113.77");
    EXPECT_EQ(AgentValue("gen5", kHostNameOid), "gw5.test.invalid");
    EXPECT_EQ(AgentValue("gen5", kSecondDnsOid), "198.51.100.2");
    EXPECT_EQ(hostShown, "gw5.test.invalid");
    // SNTP, gateway, DNS source, two DNS rows, host and PPP; the interface
    // row adds its line but no step.
    EXPECT_EQ(f.recorder.Events().front(), "start 7");
    EXPECT_EQ(ResultsByUnit(f.host)[Mac("gen5")], std::vector<std::string>(8, "Success"));

    // No other unit shares a fifth-generation setting. An empty target
    // list writes nothing but the edited unit's own interface row.
    f.script = [&](QDialog& dialog) {
        auto* d = dynamic_cast<CAdministration_gen5Dlg*>(&dialog);
        if (d == nullptr) {
            return static_cast<int>(QDialog::Rejected);
        }
        d->show();
        f.targetsScript = [](QDialog& targets) { return ChooseTargets(targets, {}, {"gen5"}); };
        d->SetTargetUnits();
        EXPECT_TRUE(Settle(f.Work()));
        EXPECT_TRUE(d->Targets().empty());
        EXPECT_TRUE(d->HostNameEdit()->isEnabled());
        Type(d->StaticIpEdit(), "203.0.113.78");
        Type(d->DnsEdit(1), "198.51.100.3");
        QTest::mouseClick(d->OkButton(), Qt::LeftButton);
        return d->result();
    };
    f.recorder.Clear();
    f.host.logs.clear();
    item->OnCommand(kCmdProperties);
    EXPECT_TRUE(Settle(f.Work()));
    EXPECT_EQ(AgentValue("gen5", kSecondDnsOid), "198.51.100.2");
    EXPECT_EQ(AgentValue("gen5", kInterfaceIpOid), "203.0.113.78");
    ASSERT_EQ(f.host.logs.size(), 1u);
    EXPECT_EQ(ResultsByUnit(f.host)[Mac("gen5")], std::vector<std::string>{"Success"});
    EXPECT_EQ(LogLines(f.host).size(), 1u);
    EXPECT_EQ(f.recorder.Events(), (std::vector<std::string>{"start 0", "end"}));
}

// The gen5 unit's item as a unit of firmware 2.0.31 or later gets it (the
// interface rows carry the uplink), or with neither carrier.
CGroupItem* Gen5ItemWithoutUplinkStructure(CPagesFixture& f, bool interfaces)
{
    std::vector<bool> flags(T::kFlagCount, false);
    for (const SGroupCreator& creator : GroupCreators()) {
        if (std::string(creator.label) == "Administration") {
            flags = GroupFlags(creator, f.doc, *f.UnitItem("gen5"));
        }
    }
    const int version[] = {2, 0, 31, 0};
    T::ApplyVersionRule(version, flags);
    if (!interfaces) {
        flags[T::kNetworkInterfaces_gen5] = false;
        flags[T::kPppConfig_gen5] = false;
    }
    auto* item = new CAdministrationTemplate(f.Unit(Mac("gen5")), flags);
    f.tree->InsertTemplateItem(item, f.UnitItem("gen5")->GetTreeItem(), true);
    return item;
}

TEST(AdministrationEdit, ALaterFirmwaresUplinkIsItsActiveInterfaceRowWrittenOnTheEditedUnit)
{
    CPagesFixture f;
    CAdministrationRestore restore(f);
    f.ChildLabels("gen5");
    CGroupItem* item = Gen5ItemWithoutUplinkStructure(f, true);
    f.tree->setCurrentItem(item->GetTreeItem());
    const auto uplink = Section(f.PageLines(), "Uplink Configuration");
    ASSERT_GE(uplink.size(), 4u);
    EXPECT_EQ(uplink[2],
              Cells({"Local IP address", "192.0.2.33", "IpStatic", AgentValue("gen5", kInterfaceIpOid)}));
    EXPECT_EQ(uplink[3][0], NoBlanks("Uplink Status"));

    f.script = [&](QDialog& dialog) {
        auto* d = dynamic_cast<CAdministration_gen5Dlg*>(&dialog);
        EXPECT_NE(d, nullptr);
        if (d == nullptr) {
            return static_cast<int>(QDialog::Rejected);
        }
        d->show();
        // The first of the demo's three rows named "Uplink".
        EXPECT_EQ(d->Copies().selectedInterface, 0);
        EXPECT_EQ(d->ConnectionTypeCombo()->currentText(), "IpStatic");
        EXPECT_TRUE(d->StaticIpEdit()->isEnabled());
        Type(d->StaticIpEdit(), "203.0.113.88");
        QTest::mouseClick(d->OkButton(), Qt::LeftButton);
        return d->result();
    };
    f.recorder.Clear();
    ASSERT_TRUE(item->OnCommand(kCmdProperties));
    EXPECT_TRUE(Settle(f.Work()));
    EXPECT_EQ(AgentValue("gen5", kInterfaceIpOid), "203.0.113.88");
    // SNTP, gateway, DNS source, two DNS rows, host and PPP; the interface
    // row adds its line but no step.
    EXPECT_EQ(f.recorder.Events().front(), "start 7");
    EXPECT_EQ(ResultsByUnit(f.host)[Mac("gen5")], std::vector<std::string>(8, "Success"));
}

// The uplink rows and the line that names their carrier.
std::pair<std::string, std::string> UplinkShown(CPagesFixture& f)
{
    const auto uplink = Section(f.PageLines(), "Uplink Configuration");
    EXPECT_GE(uplink.size(), 5u);
    return uplink.size() < 5 ? std::make_pair(std::string(), std::string())
                             : std::make_pair(uplink[2].back(), uplink[4].back());
}

TEST(AdministrationPage, TheUplinkComesFromOneCarrierUntilTheItemIsMadeAgain)
{
    CPagesFixture f;
    const std::pair<std::string, std::string> interfaceRow{AgentValue("gen5", kInterfaceIpOid),
                                                           NoBlanks("Network interface row 1")};
    // The demo unit's version is read when the item is made: an offline
    // and online cycle rebuilds the item, which shows the same carrier.
    for (int view = 0; view < 2; ++view) {
        CGroupItem* item = f.GroupItem("gen5", "Administration");
        ASSERT_NE(item, nullptr) << view;
        f.tree->setCurrentItem(item->GetTreeItem());
        EXPECT_EQ(UplinkShown(f), interfaceRow) << view;
        if (view == 0) {
            auto* page = dynamic_cast<CAdministrationView*>(f.views->GetCurrentView());
            ASSERT_NE(page, nullptr);
            page->verticalScrollBar()->setValue(page->verticalScrollBar()->maximum());
            SaveScreenshot(f.frame, FW_SCREENSHOT_DIR, "pages_administration_uplink_source");
        }
        f.tree->OnUnitNotification(f.Unit(Mac("gen5")).m_unitNumber, 2);
        QCoreApplication::processEvents();
    }

    // Made with both carriers (a version it could not read): the first
    // one the unit delivers, the structure, is kept for its views and Edit.
    std::vector<bool> flags;
    for (const SGroupCreator& creator : GroupCreators()) {
        if (std::string(creator.label) == "Administration") {
            flags = GroupFlags(creator, f.doc, *f.UnitItem("gen5"));
        }
    }
    flags[T::kUplinkConfig_gen5] = true;
    flags[T::kNetworkInterfaces_gen5] = true;
    f.ChildLabels("gen5");
    auto* open = new CAdministrationTemplate(f.Unit(Mac("gen5")), flags);
    f.tree->InsertTemplateItem(open, f.UnitItem("gen5")->GetTreeItem(), true);
    const std::pair<std::string, std::string> structure{AgentValue("gen5", kUplinkIpOid),
                                                        NoBlanks("Uplink configuration")};
    for (int view = 0; view < 2; ++view) {
        f.tree->setCurrentItem(open->GetTreeItem());
        EXPECT_EQ(UplinkShown(f), structure) << view;
        EXPECT_TRUE(open->Flag(T::kUplinkConfig_gen5));
        EXPECT_FALSE(open->Flag(T::kNetworkInterfaces_gen5));
        EXPECT_FALSE(open->Flag(T::kPppConfig_gen5));
    }
    int interfaceRowEdited = -2;
    f.script = [&](QDialog& dialog) {
        if (auto* d = dynamic_cast<CAdministration_gen5Dlg*>(&dialog)) {
            interfaceRowEdited = d->Copies().selectedInterface;
        }
        return static_cast<int>(QDialog::Rejected);
    };
    open->OnCommand(kCmdProperties);
    EXPECT_TRUE(Settle(f.Work()));
    EXPECT_EQ(interfaceRowEdited, -1);
}

TEST(AdministrationPage, WithNeitherUplinkCarrierOnlyTheCurrentAddressIsDrawn)
{
    CPagesFixture f;
    f.ChildLabels("gen5");
    CGroupItem* item = Gen5ItemWithoutUplinkStructure(f, false);
    f.tree->setCurrentItem(item->GetTreeItem());
    const auto uplink = Section(f.PageLines(), "Uplink Configuration");
    ASSERT_EQ(uplink.size(), 4u);
    EXPECT_EQ(uplink[1], Cells({"Description", "Current IP"}));
    EXPECT_EQ(uplink[2], Cells({"Local IP address", "192.0.2.33"}));
    EXPECT_EQ(uplink[3][0], NoBlanks("Uplink Status"));
}

TEST(AdministrationEdit, CancelWritesNothingAndAnUnreadableUnitIsNotEdited)
{
    CPagesFixture f;
    CGroupItem* item = f.GroupItem("gen5", "Administration");
    ASSERT_NE(item, nullptr);
    const std::string before = AgentValue("gen5", kHostNameOid);
    f.script = [&](QDialog& dialog) {
        auto* d = dynamic_cast<CAdministration_gen5Dlg*>(&dialog);
        EXPECT_NE(d, nullptr);
        if (d != nullptr) {
            d->show();
            Type(d->HostNameEdit(), "cancelled.test.invalid");
            QTest::mouseClick(d->CancelButton(), Qt::LeftButton);
        }
        return dialog.result();
    };
    f.recorder.Clear();
    item->OnCommand(kCmdProperties);
    EXPECT_TRUE(Settle(f.Work()));
    EXPECT_EQ(f.dialogsRun, 1);
    EXPECT_EQ(AgentValue("gen5", kHostNameOid), before);
    EXPECT_TRUE(f.host.logs.empty());
    EXPECT_TRUE(f.recorder.Events().empty());

    // The dead unit's copies could not be read: refused before any dialog.
    CUnitTemplate* deadUnit = f.UnitItem("dead");
    ASSERT_NE(deadUnit, nullptr);
    CGroupItem* classic = f.GroupItem("classic", "Administration");
    ASSERT_NE(classic, nullptr);
    auto* dead = new CAdministrationTemplate(f.Unit(Mac("dead")), classic->GetFlags());
    f.tree->InsertTemplateItem(dead, deadUnit->GetTreeItem(), true);
    f.dialogsRun = 0;
    dead->OnCommand(kCmdProperties);
    EXPECT_TRUE(Settle(f.Work()));
    EXPECT_EQ(f.dialogsRun, 0);
    EXPECT_EQ(f.prompter.texts, std::vector<std::string>{"The Administration settings of unit " + Mac("dead") +
                                                         " could not be read; they cannot be edited."});
    EXPECT_TRUE(f.host.logs.empty());
}

} // namespace
