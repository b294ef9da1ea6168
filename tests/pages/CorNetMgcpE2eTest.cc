// The CorNet-IP, fault management, MGCP and NCS pages on the real server
// with the demo fleet: which units get the items, what the pages draw,
// and the Edit dialogs writing one unit or several, checked on the agents.
#include "tests/pages/PagesE2eFixture.h"

#include <map>

#include "client/controls/TableEditCtrl.h"
#include "client/pages/CallAgentDlg.h"
#include "client/pages/CallAgentTemplate.h"
#include "client/pages/CallAgentView.h"
#include "client/pages/CorNetDlg.h"
#include "client/pages/CorNetFaultManagementDlg.h"
#include "client/pages/CorNetFaultManagementView.h"
#include "client/pages/CorNetServicesDlg.h"
#include "client/pages/CorNetView.h"
#include "tests/pages/AgentWalk.h"

using namespace fwpages;

namespace {

// The classic demo agent's groups (node.member.0 for a scalar,
// node.1.1.member.row for a table row).
std::string Classic(const std::string& tail)
{
    // The tail carries no leading dot, because the prefix already ends in one: Classic("41.1.0")
    // gives .1.3.6.1.4.1.4935.20.1.2.41.1.0.
    return ".1.3.6.1.4.1.4935.20.1.2." + tail;
}
// In the table OIDs the last number is the row and counts from 1, while the dialog grids count
// rows from 0. So 68.1.1.2.1, member 2 of row 1, is what the tests reach with CommitEdit(0, 2,
// ...) in the PBX grid.
const std::string kMgcpHost = Classic("38.2.0");
const std::string kMgcpPort = Classic("41.1.0");
// Member 2 of the first endpoint row. The endpoint grid shows this member in column 1, so
// CommitEdit(0, 1, ...) is the edit that ends up here.
const std::string kMgcpEndPoint1Term2 = Classic("42.1.1.2.1");
const std::string kMgcpGatewayFqdn = Classic("44.1.0");
const std::string kStaticFqdn = Classic("3.4.0");
const std::string kNcsPort = Classic("48.1.0");
const std::string kNcsEndPoint1Term2 = Classic("49.1.1.2.1");
const std::string kPbxHost1 = Classic("68.1.1.1.1");
const std::string kPbxPort1 = Classic("68.1.1.2.1");
const std::string kSubscriber1 = Classic("70.1.1.1.1");
const std::string kServiceKeyCode1 = Classic("74.1.1.3.1");
const std::string kFaultHost = Classic("76.1.0");
const std::string kFaultPort = Classic("76.2.0");

// Puts the classic agent's values back as they were: a test that writes
// the unit names every OID it may change.
struct CAgentRestore {
    std::vector<std::pair<std::string, std::string>> kept; // OID, "TYPE: value"
    // Reads each value before the test changes it. -Ov leaves only the type and the value, for
    // example "INTEGER: 5060", which is the form the destructor takes apart again. Reading uses
    // the public community, writing back the private one.
    explicit CAgentRestore(const std::vector<std::string>& oids)
    {
        for (const std::string& oid : oids) {
            const fwtest::ToolResult r =
                fwtest::RunSnmpTool("snmpget", {"-v2c", "-c", "public", "-On", "-Ov", World().Unit("classic").Peer(), oid});
            EXPECT_EQ(r.status, 0) << r.output;
            std::string text = r.output;
            // snmpget ends its output with a newline. Left in place it would become part of the
            // value that is written back.
            while (!text.empty() && text.back() == '\n') {
                text.pop_back();
            }
            kept.emplace_back(oid, text);
        }
    }
    // Runs on an early return too, so a failed ASSERT in the test body still puts the values back.
    // The tests declare this object before CPagesFixture; locals are destroyed in reverse order,
    // so the client is gone by the time the agent is reset.
    ~CAgentRestore()
    {
        for (const auto& k : kept) {
            // Splits at the first colon and space: "INTEGER: 5060" becomes type INTEGER and value
            // 5060. A later colon within the value stays part of it.
            const size_t colon = k.second.find(": ");
            const std::string type = k.second.substr(0, colon);
            std::string value = colon == std::string::npos ? std::string() : k.second.substr(colon + 2);
            // snmpget prints strings in quotes, but snmpset would store the quotes as text, so the
            // outer pair is cut off. The size check keeps size() - 2 from going below zero on a
            // lone quote.
            if (value.size() >= 2 && value.front() == '"') {
                value = value.substr(1, value.size() - 2);
            }
            // snmpset needs a type letter before each value: s for a string, i for an integer.
            // Other types are written as unsigned, so "Gauge32: 5060" goes back as u 5060.
            const char* code = type == "STRING" ? "s" : type == "INTEGER" ? "i" : "u";
            const fwtest::ToolResult r = fwtest::RunSnmpTool(
                "snmpset", {"-v2c", "-c", "private", World().Unit("classic").Peer(), k.first, code, value});
            // A non-fatal check, as the fatal ones cannot be used in a destructor. It also lets
            // the loop go on to the remaining OIDs after one that could not be written.
            EXPECT_EQ(r.status, 0) << k.first << " " << r.output;
        }
    }
};

// The result words of the log, per unit: "Success", "WARNING", "ERROR".
std::map<std::string, std::vector<std::string>> ResultsByUnit(const CTestFleetViewHost& host)
{
    // A log line reads "<unit> : <word> ...". The part before the first " : " becomes the key and
    // the first word after it the result, so "<unit> : WARNING - Mgcp endpoints not written" adds
    // WARNING to that unit. The words keep the order of the log, which lets the tests compare
    // whole vectors.
    std::map<std::string, std::vector<std::string>> byUnit;
    for (const std::string& line : LogLines(host)) {
        const size_t colon = line.find(" : ");
        // A line of another form fails the test but does not stop the count, so the failure output
        // still shows the results of the other lines.
        if (colon == std::string::npos) {
            ADD_FAILURE() << line;
            continue;
        }
        const std::string rest = line.substr(colon + 3);
        byUnit[line.substr(0, colon)].push_back(rest.substr(0, rest.find(' ')));
    }
    return byUnit;
}

// The caller names the dialog type it expects. On another type this records a failure and returns
// null instead of stopping, because a fatal check cannot return a value; every script must
// therefore test for null and return Rejected. The dialog is shown here because the scripts check
// isVisible() after a refused OK.
template <class Dialog>
Dialog* Shown(QDialog& dialog)
{
    auto* d = dynamic_cast<Dialog*>(&dialog);
    EXPECT_NE(d, nullptr);
    if (d != nullptr) {
        d->show();
    }
    return d;
}

// The items of this family among a unit's children (other families' items
// come and go with their own groups).
std::vector<std::string> SignallingItems(const std::vector<std::string>& labels)
{
    // Order and duplicates are kept, so an item that was added twice or in another place makes the
    // comparison fail.
    std::vector<std::string> mine;
    for (const std::string& label : labels) {
        if (label == "CorNet-IP" || label == "Fault Management" || label == "Mgcp" || label == "Ncs") {
            mine.push_back(label);
        }
    }
    return mine;
}

// Builds a new fixture for each protocol and compares the items of three kinds of unit. CSpeaks is
// set up before the fixture in each scope and therefore outlives it, so the agent's protocol holds
// for as long as the client is there.
TEST(SignallingItems, MgcpAndNcsFollowTheUnitsCurrentProtocol)
{
    struct Case {
        int protocol;
        std::vector<std::string> classic;
    } cases[] = {
        // Items come in the order they are made: Mgcp and Ncs before CorNet-IP.
        {2, {"Mgcp", "CorNet-IP", "Fault Management"}},
        {3, {"Ncs", "CorNet-IP", "Fault Management"}},
        {1, {"CorNet-IP", "Fault Management"}},
    };
    // The check on the dead unit only holds while that unit has not been found silent, so it is
    // made in the first round alone.
    bool first = true;
    for (const Case& c : cases) {
        CSpeaks speaks("classic", c.protocol);
        CPagesFixture f;
        EXPECT_EQ(SignallingItems(f.ChildLabels("classic")), c.classic) << c.protocol;
        // The gen5 unit gets none of the four items, whatever protocol the classic unit speaks.
        EXPECT_EQ(SignallingItems(f.ChildLabels("gen5")), std::vector<std::string>{}) << c.protocol;
        if (first) {
            // A classic unit not yet found silent: its protocol cannot be
            // asked, so it gets no Mgcp item.
            EXPECT_EQ(SignallingItems(f.ChildLabels("dead")),
                      (std::vector<std::string>{"CorNet-IP", "Fault Management"}));
            first = false;
        }
    }
    // The loop ended with protocol 1, under which there is no Mgcp item, so protocol 2 is set
    // again for the checks on kinds and flags.
    CSpeaks speaks("classic", 2);
    CPagesFixture f;
    CGroupItem* mgcp = f.GroupItem("classic", "Mgcp");
    ASSERT_NE(mgcp, nullptr);
    EXPECT_EQ(mgcp->GetItemKind(), 9);
    EXPECT_EQ(mgcp->GetFlags(), std::vector<bool>(9, true));
    for (const auto& [label, kind] : std::vector<std::pair<std::string, int>>{{"CorNet-IP", 18}, {"Fault Management", 19}}) {
        CGroupItem* item = f.GroupItem("classic", label);
        ASSERT_NE(item, nullptr) << label;
        EXPECT_EQ(item->GetItemKind(), kind) << label;
    }
}

// --- CorNet-IP ------------------------------------------------------------

TEST(CorNetPage, DrawsThePortsTablesWithoutThePasswords)
{
    // The expected lines are built from the same data collection that the page draws from. The
    // test thus pins down layout, order and column contents without depending on the demo agent's
    // values.
    CPagesFixture f;
    const CUnitId classic = f.Unit(Mac("classic"));
    CAbstractionDataCollection& data = f.doc.GetAbstractionDataCollection();
    CGroupItem* item = f.GroupItem("classic", "CorNet-IP");
    ASSERT_NE(item, nullptr);
    // Selecting the tree item is what brings up the page, so it has to come before the current
    // view is checked or its lines are read.
    f.tree->setCurrentItem(item->GetTreeItem());
    ASSERT_NE(dynamic_cast<CCorNetView*>(f.views->GetCurrentView()), nullptr);

    std::vector<std::vector<std::string>> expected = {
        {"CorNet-IP"}, {"CorNet-IP PBX"}, {"Current", "Configured"}, {"Port #", "Host", "Port", "Host", "Port"}};
    // A fatal check, because the loop below reads rows 0 and 1 and adds exactly two lines for
    // them.
    ASSERT_EQ(data.GetCorNetPbxCount(classic), 2);
    for (int i = 0; i < 2; ++i) {
        const CCorNetPbxCurrentIpConfig current = data.GetCorNetPbxCurrentIpConfig(classic, i);
        const CCorNetPbx pbx = data.GetCorNetPbx(classic, i);
        expected.push_back({std::to_string(i + 1) + "-", current.GetCorNetPbxHostText(),
                            current.GetCorNetPbxPortText(), pbx.GetCorNetPbxHostText(), pbx.GetCorNetPbxPortText()});
    }
    expected.push_back({"Registration And Initialization"});
    expected.push_back({"Port #", "Subscriber Number", "Location Identifier Number", "Emergency Number"});
    // Four registration rows, one initialization row.
    for (int i = 0; i < 4; ++i) {
        const CCorNetSystemRegistration r = data.GetCorNetSystemRegistration(classic, i);
        std::vector<std::string> row = {std::to_string(i + 1) + "-", r.GetSubscriberNumberText(),
                                        r.GetLocationIdentifierNumberText()};
        // Registration and initialization are separate tables that share one grid. Only the first
        // row has an initialization entry, so row 1- has four cells and rows 2- to 4- have three.
        if (i == 0) {
            row.push_back(data.GetCorNetSystemInitialization(classic, 0).GetEmergencyNumberText());
        }
        expected.push_back(row);
    }
    const CCorNetSystemSecurity security = data.GetCorNetSystemSecurity(classic, 0);
    expected.push_back({"Security"});
    expected.push_back({"Port #", "Password", "Security Level"});
    // The page draws six stars in place of the password, so the expected line holds the stars and
    // not the value that was read.
    expected.push_back({"1-", "******", security.GetSecurityLevelText(classic.m_unitType)});
    EXPECT_EQ(f.PageLines(), NoBlanks(expected));
    // The comparison above takes the level text from the same getter on both sides and would also
    // pass on a bare number. This asks for at least one character that is no digit, which means
    // the level was turned into a label.
    EXPECT_NE(security.GetSecurityLevelText(classic.m_unitType).find_first_not_of("0123456789"), std::string::npos);
    SaveScreenshot(f.frame, FW_SCREENSHOT_DIR, "pages_cornet_page");
}

// One pass through the whole edit: a refused port, corrected cells, the services dialog opened
// from within, then OK. The values are read back from the agent and not from the client's own
// data.
TEST(CorNetEdit, OneUnitGetsThePortsNumbersAndServicesAfterARefusedPort)
{
    CAgentRestore restore({kPbxHost1, kPbxPort1, kSubscriber1, kServiceKeyCode1});
    CPagesFixture f;
    CGroupItem* item = f.GroupItem("classic", "CorNet-IP");
    ASSERT_NE(item, nullptr);
    f.tree->setCurrentItem(item->GetTreeItem());
    bool refusedKeptOpen = false;
    // The same script answers two dialogs, since OnSystemServices() opens the services dialog
    // while the CorNet-IP dialog is still running. The services dialog is tried first because
    // Shown<CCorNetDlg> would record a failure for it.
    f.script = [&](QDialog& dialog) {
        if (auto* services = dynamic_cast<CCorNetServicesDlg*>(&dialog)) {
            services->show();
            services->Grid()->Model().CommitEdit(0, 3, "77");
            QTest::mouseClick(services->OkButton(), Qt::LeftButton);
            return services->result();
        }
        auto* d = Shown<CCorNetDlg>(dialog);
        if (d == nullptr) {
            return static_cast<int>(QDialog::Rejected);
        }
        EXPECT_TRUE(d->RegistrationGrid()->isEnabled());
        // 70000 does not fit into 16 bits and would become 4464 if it were cut down. The first OK
        // must therefore leave the dialog open, and the cells are then corrected in that same
        // dialog.
        d->PbxGrid()->Model().CommitEdit(0, 2, "70000");
        QTest::mouseClick(d->OkButton(), Qt::LeftButton);
        refusedKeptOpen = d->isVisible() && d->result() != QDialog::Accepted;
        d->PbxGrid()->Model().CommitEdit(0, 2, "5099");
        d->PbxGrid()->Model().CommitEdit(0, 1, "pbx.test.invalid");
        d->RegistrationGrid()->Model().CommitEdit(0, 1, "4711");
        SaveScreenshot(*d, FW_SCREENSHOT_DIR, "pages_cornet_dialog_e2e");
        // OK in the services dialog only changes the copies held by the CorNet-IP dialog. They
        // reach the agent with the OK that follows, which is why one log holds all the results.
        d->OnSystemServices();
        QTest::mouseClick(d->OkButton(), Qt::LeftButton);
        return d->result();
    };
    // Cleared after the page was loaded, so that the first recorded event is the start of the
    // write.
    f.recorder.Clear();
    item->OnCommand(kCmdProperties);
    // The agent and the log may only be read once the work has settled; before that the values
    // could still be the old ones.
    EXPECT_TRUE(Settle(f.Work()));
    EXPECT_TRUE(refusedKeptOpen);
    // Exactly one message: the refused port caused it, and neither the second OK nor the one in
    // the services dialog added another.
    EXPECT_EQ(f.prompter.texts, std::vector<std::string>{"Please enter an integer between 0 and 65535."});
    EXPECT_EQ(AgentValue("classic", kPbxPort1.c_str()), "5099");
    EXPECT_EQ(AgentValue("classic", kPbxHost1.c_str()), "pbx.test.invalid");
    EXPECT_EQ(AgentValue("classic", kSubscriber1.c_str()), "4711");
    EXPECT_EQ(AgentValue("classic", kServiceKeyCode1.c_str()), "77");
    ASSERT_EQ(f.host.logs.size(), 1u);
    EXPECT_EQ(f.host.logs[0].first, "CorNet-IP");
    // Two PBX rows, four registration rows, one initialization row, one
    // security row, the variables and three services rows.
    EXPECT_EQ(ResultsByUnit(f.host)[Mac("classic")], std::vector<std::string>(12, "Success"));
    ASSERT_FALSE(f.recorder.Events().empty());
    // The announced number of steps equals the number of results: 2 + 4 + 1 + 1 + 1 + 3 = 12.
    EXPECT_EQ(f.recorder.Events().front(), "start 12");
    // After the write the open page must show the new host without being selected again. Cell 3 is
    // the configured host, cell 1 the current one. Asking for five cells keeps out the other rows
    // that begin with 1-, which are shorter.
    bool pageShowsHost = false;
    for (const auto& cells : f.PageLines()) {
        pageShowsHost = pageShowsHost || (cells.size() == 5 && cells[0] == "1-" && cells[3] == "pbx.test.invalid");
    }
    EXPECT_TRUE(pageShowsHost);
}

// The registration numbers belong to one unit, so an edit made to them before a second target was
// chosen must be dropped on OK, while the PBX rows still go to both units.
TEST(CorNetEdit, SeveralTargetsLeaveTheRegistrationNumbersAlone)
{
    // The subscriber number is named although it should stay as it is, so that a failing run
    // leaves the agent as it was found too.
    CAgentRestore restore({kPbxHost1, kPbxPort1, kSubscriber1});
    CPagesFixture f;
    CGroupItem* item = f.GroupItem("classic", "CorNet-IP");
    ASSERT_NE(item, nullptr);
    const std::string subscriber = AgentValue("classic", kSubscriber1.c_str());
    f.script = [&](QDialog& dialog) {
        auto* d = Shown<CCorNetDlg>(dialog);
        if (d == nullptr) {
            return static_cast<int>(QDialog::Rejected);
        }
        // Typed while the unit is the only target and the grid still enabled. The value 999 must
        // not turn up on the agent later.
        d->RegistrationGrid()->Model().CommitEdit(0, 1, "999");
        // The first list names the units to add, the second those to take away. The script must be
        // in place before SetTargetUnits() opens the targets dialog.
        f.targetsScript = [](QDialog& targets) { return ChooseTargets(targets, {"dead"}, {}); };
        d->SetTargetUnits();
        EXPECT_TRUE(Settle(f.Work()));
        EXPECT_EQ(d->Targets().size(), 2u);
        EXPECT_FALSE(d->RegistrationGrid()->isEnabled());
        // Taking the second unit away enables the grid again, so its state follows the current
        // number of targets and is not fixed by the first choice. The next step adds the unit once
        // more, and OK is then pressed with two targets.
        f.targetsScript = [](QDialog& targets) { return ChooseTargets(targets, {}, {"dead"}); };
        d->SetTargetUnits();
        EXPECT_TRUE(Settle(f.Work()));
        EXPECT_TRUE(d->RegistrationGrid()->isEnabled());
        f.targetsScript = [](QDialog& targets) { return ChooseTargets(targets, {"dead"}, {}); };
        d->SetTargetUnits();
        EXPECT_TRUE(Settle(f.Work()));
        d->PbxGrid()->Model().CommitEdit(0, 1, "pbx2.test.invalid");
        QTest::mouseClick(d->OkButton(), Qt::LeftButton);
        return d->result();
    };
    f.recorder.Clear();
    item->OnCommand(kCmdProperties);
    EXPECT_TRUE(Settle(f.Work()));
    EXPECT_EQ(AgentValue("classic", kPbxHost1.c_str()), "pbx2.test.invalid");
    EXPECT_EQ(AgentValue("classic", kSubscriber1.c_str()), subscriber);
    // Per unit: two PBX rows, one security row, the variables, three
    // services rows.
    ASSERT_FALSE(f.recorder.Events().empty());
    // Each unit gets 2 + 1 + 1 + 3 = 7 writes, so two units make 14. Compared with the 12 for a
    // single unit, the four registration rows and the initialization row are left out.
    EXPECT_EQ(f.recorder.Events().front(), "start 14");
    auto results = ResultsByUnit(f.host);
    EXPECT_EQ(results[Mac("classic")], std::vector<std::string>(7, "Success"));
    // operator[] creates an empty entry for a unit that is not in the log, and the loop below
    // would pass on it without checking anything.
    ASSERT_FALSE(results[Mac("dead")].empty());
    for (const std::string& word : results[Mac("dead")]) {
        EXPECT_EQ(word, "ERROR");
    }
}

// --- Fault management -----------------------------------------------------

TEST(FaultManagementPage, DrawsTrapsServerAndThresholds)
{
    CPagesFixture f;
    const CUnitId classic = f.Unit(Mac("classic"));
    // The getters for enumerated values such as the trap status take the unit type to find the
    // label. Those for hosts, ports and plain numbers do without it.
    const long type = classic.m_unitType;
    CAbstractionDataCollection& data = f.doc.GetAbstractionDataCollection();
    const CCorNetFaultManagement fm = data.GetCorNetFaultManagement(classic);
    const CCorNetFaultManagementHost host = data.GetCorNetFaultManagementHost(classic);
    const CCorNetFaultManagementStatus status = data.GetCorNetFaultManagementStatus(classic);
    const CCorNetFaultManagementCurrentHostConfig current = data.GetCorNetFaultManagementCurrentHostConfig(classic);
    CGroupItem* item = f.GroupItem("classic", "Fault Management");
    ASSERT_NE(item, nullptr);
    f.tree->setCurrentItem(item->GetTreeItem());
    ASSERT_NE(dynamic_cast<CCorNetFaultManagementView*>(f.views->GetCurrentView()), nullptr);
    const std::vector<std::vector<std::string>> expected = {
        {"Fault Management"},
        {"Traps"},
        {"Status", fm.GetTrapEnableText(type)},
        {"Compute Period (Seconds)", fm.GetComputePeriodSText()},
        {"Report Delay (Minutes)", fm.GetReportDelayMText()},
        {"Fault Management Server"},
        {"Current", "Configured"},
        {"Host", "Port", "Host", "Port"},
        {current.GetFaultManagementHostText(), current.GetFaultManagementPortText(), host.GetFaultManagementHostText(),
         host.GetFaultManagementPortText()},
        {"Jitter Buffer Thresholds"},
        {"Status", status.GetJitterBufferStatusText(type)},
        {"Overrun Ratio (%)", fm.GetJitterBufferOverrunRatioText()},
        {"Underrun Ratio (%)", fm.GetJitterBufferUnderrunRatioText()},
        {"Packet Lost Threshold"},
        {"Status", status.GetPacketLostStatusText(type)},
        {"Packet Lost Ratio (%)", fm.GetPacketLostRatioText()},
    };
    EXPECT_EQ(f.PageLines(), NoBlanks(expected));
    SaveScreenshot(f.frame, FW_SCREENSHOT_DIR, "pages_fault_management_page");

    // The dead unit's values could not be read: each section says so, no
    // placeholders drawn.
    auto* page = dynamic_cast<CCorNetFaultManagementView*>(f.views->GetCurrentView());
    // The same view is loaded again with another unit while the classic unit's lines are still on
    // it, so anything left over from them would show up in the comparison. All four flags are on,
    // so no section is left out.
    page->Load(f.doc, f.Unit(Mac("dead")), {true, true, true, true});
    const std::string unavailable = "Unavailable: the unit's values could not be read";
    // The section titles stay, but the rows and column headings below them give way to a single
    // line in each section.
    EXPECT_EQ(f.PageLines(), NoBlanks({{"Fault Management"},
                                       {"Traps"},
                                       {unavailable},
                                       {"Fault Management Server"},
                                       {unavailable},
                                       {"Jitter Buffer Thresholds"},
                                       {unavailable},
                                       {"Packet Lost Threshold"},
                                       {unavailable}}));
}

// Writes through the dialog after one refusal and compares the complete progress sequence, not
// only its start.
TEST(FaultManagementEdit, APortOf70000IsRefusedAndTheNextOneWritten)
{
    CAgentRestore restore({kFaultHost, kFaultPort});
    CPagesFixture f;
    CGroupItem* item = f.GroupItem("classic", "Fault Management");
    ASSERT_NE(item, nullptr);
    // Picks a port the agent does not have at the moment: 1163, or 1164 if 1163 is already set.
    // With an unchanged value, reading it back would not prove that anything was written.
    const std::string port = AgentValue("classic", kFaultPort.c_str()) == "1163" ? "1164" : "1163";
    f.script = [&](QDialog& dialog) {
        auto* d = Shown<CCorNetFaultManagementDlg>(dialog);
        if (d == nullptr) {
            return static_cast<int>(QDialog::Rejected);
        }
        Type(d->PortEdit(), "70000");
        QTest::mouseClick(d->OkButton(), Qt::LeftButton);
        EXPECT_TRUE(d->isVisible());
        Type(d->PortEdit(), QString::fromStdString(port));
        Type(d->HostEdit(), "fm.test.invalid");
        SaveScreenshot(*d, FW_SCREENSHOT_DIR, "pages_fault_management_dialog_e2e");
        QTest::mouseClick(d->OkButton(), Qt::LeftButton);
        return d->result();
    };
    f.recorder.Clear();
    item->OnCommand(kCmdProperties);
    EXPECT_TRUE(Settle(f.Work()));
    EXPECT_EQ(f.prompter.texts, std::vector<std::string>{"Please enter an integer between 0 and 65535."});
    EXPECT_EQ(AgentValue("classic", kFaultPort.c_str()), port);
    EXPECT_EQ(AgentValue("classic", kFaultHost.c_str()), "fm.test.invalid");
    EXPECT_EQ(ResultsByUnit(f.host)[Mac("classic")], std::vector<std::string>(2, "Success"));
    // Two writes, one for the fault values and one for the server, each with its own step. The
    // refused OK leaves no trace here, so nothing was started for it.
    EXPECT_EQ(f.recorder.Events(), (std::vector<std::string>{"start 2", "step", "step", "end"}));
}

// --- MGCP and NCS ---------------------------------------------------------

TEST(MgcpPage, DrawsCallAgentLocalConfigurationFqdnsAndEndpointsWithTheirStatus)
{
    // Without protocol 2 the unit has no Mgcp item, and the lookup below would return null.
    CSpeaks speaks("classic", 2);
    CPagesFixture f;
    const CUnitId classic = f.Unit(Mac("classic"));
    const long type = classic.m_unitType;
    CAbstractionDataCollection& data = f.doc.GetAbstractionDataCollection();
    CGroupItem* item = f.GroupItem("classic", "Mgcp");
    ASSERT_NE(item, nullptr);
    f.tree->setCurrentItem(item->GetTreeItem());
    auto* page = dynamic_cast<CMgcpView*>(f.views->GetCurrentView());
    ASSERT_NE(page, nullptr);
    const CMgcpServer server = data.GetMgcpServer(classic);
    const CMgcpLocalInfo local = data.GetMgcpLocalInfo(classic);
    const CUnitFqdn fqdn = data.GetUnitFqdn(classic);
    // Two section titles appear twice. The first FQDN section holds the gateway FQDN and the
    // second the unit's FQDN mode and current name; the first endpoint section holds the single
    // local name and the second the endpoint table.
    std::vector<std::vector<std::string>> expected = {
        {"MGCP"},
        {"Call Agent"},
        {"Description", "Current IP", "Mode", "Static"},
        {"Local IP Address", data.GetMgcpServerCurrentIpConfig(classic).GetHostText(),
         data.GetMgcpServerCurrentIpConfig(classic).GetUseDhcpText(), server.GetHostText()},
        {"Local configuration"},
        {"Description", "Value"},
        {"MGCP listening port", local.GetMgcpProtocolPortText()},
        {"Level of restart for RSIPs", local.GetMgcpRestartLevelText(type)},
        {"FQDN configuration"},
        {"Description", "Value"},
        {"Gateway FQDN", data.GetMgcpGatewayFqdn_v2(classic).GetGatewayFqdnText()},
        {"FQDN configuration"},
        {"Description", "Value"},
        {"Gateway FQDN Mode", fqdn.GetCurrentFqdnSourceText(type)},
        {"Current Gateway FQDN", fqdn.GetCurrentFqdnText()},
        {"Endpoint Configuration"},
        {"Description", "Value"},
        {"Local Name Term1", data.GetMgcpEndPoint_v2(classic).GetIdTerm1Text()},
        {"Endpoint Configuration"},
        {"#", "Endpoint Name", "Registration Status"},
    };
    // Four endpoints, two registration statuses.
    for (int i = 0; i < 4; ++i) {
        // Rows 1- and 2- have a third cell with the status, rows 3- and 4- end after the endpoint
        // name.
        std::vector<std::string> row = {std::to_string(i + 1) + "-", data.GetMgcpEndPoint(classic, i).GetEndPointText()};
        if (i < 2) {
            row.push_back(data.GetRegistrationStatus(classic, i).GetStatusText(type));
        }
        expected.push_back(row);
    }
    EXPECT_EQ(f.PageLines(), NoBlanks(expected));
    SaveScreenshot(f.frame, FW_SCREENSHOT_DIR, "pages_mgcp_page");

    // The dead unit's values could not be read, and the page keeps nothing
    // of the unit drawn before: each section says so (a table whose row
    // count could not be read shows no rows).
    page->Load(f.doc, f.Unit(Mac("dead")), std::vector<bool>(9, true));
    const std::string unavailable = "Unavailable: the unit's values could not be read";
    // The sections with an unavailable line lose their "Description" and "Value" headings as well,
    // whereas the endpoint table keeps its own column headings.
    EXPECT_EQ(f.PageLines(), NoBlanks({{"MGCP"},
                                       {"Call Agent"},
                                       {unavailable},
                                       {"Local configuration"},
                                       {unavailable},
                                       {"FQDN configuration"},
                                       {unavailable},
                                       {"FQDN configuration"},
                                       {unavailable},
                                       {"Endpoint Configuration"},
                                       {unavailable},
                                       {"Endpoint Configuration"},
                                       {"#", "Endpoint Name", "Registration Status"}}));
}

// Runs the dialog twice on the same item, first for one unit and then with a second target. The
// second run builds on the values the first one wrote.
TEST(MgcpEdit, OneUnitGetsEverythingAndSeveralOnlyTheCallAgentAndLocalConfiguration)
{
    CSpeaks speaks("classic", 2);
    CPagesFixture f;
    CGroupItem* item = f.GroupItem("classic", "Mgcp");
    ASSERT_NE(item, nullptr);
    f.tree->setCurrentItem(item->GetTreeItem());
    f.script = [&](QDialog& dialog) {
        auto* d = Shown<CMgcpDlg>(dialog);
        if (d == nullptr) {
            return static_cast<int>(QDialog::Rejected);
        }
        // Two kinds of refusal, each with its own message: a number out of range and a text that
        // is no number. The lowest port here is 1, while the PBX and fault management ports accept
        // 0.
        for (const char* refused : {"70000", "port"}) {
            Type(d->PortEdit(), refused);
            QTest::mouseClick(d->OkButton(), Qt::LeftButton);
            EXPECT_TRUE(d->isVisible()) << refused;
        }
        Type(d->PortEdit(), "2428");
        // One field feeds two groups, the unit's static FQDN and the gateway FQDN. Both OIDs are
        // therefore read back below and must hold the same name.
        Type(d->StaticFqdnEdit(), "gw.test.invalid");
        d->Grid()->Model().CommitEdit(0, 1, "line/");
        SaveScreenshot(*d, FW_SCREENSHOT_DIR, "pages_mgcp_dialog_e2e");
        QTest::mouseClick(d->OkButton(), Qt::LeftButton);
        return d->result();
    };
    f.recorder.Clear();
    item->OnCommand(kCmdProperties);
    EXPECT_TRUE(Settle(f.Work()));
    EXPECT_EQ(f.prompter.texts, (std::vector<std::string>{"Please enter an integer between 1 and 65535.",
                                                          "Please enter an integer."}));
    EXPECT_EQ(AgentValue("classic", kMgcpPort.c_str()), "2428");
    EXPECT_EQ(AgentValue("classic", kStaticFqdn.c_str()), "gw.test.invalid");
    EXPECT_EQ(AgentValue("classic", kMgcpGatewayFqdn.c_str()), "gw.test.invalid");
    EXPECT_EQ(AgentValue("classic", kMgcpEndPoint1Term2.c_str()), "line/");
    ASSERT_EQ(f.host.logs.size(), 1u);
    EXPECT_EQ(f.host.logs[0].first, "Mgcp");
    // Server, local info, both FQDNs and four endpoint rows.
    EXPECT_EQ(ResultsByUnit(f.host)[Mac("classic")], std::vector<std::string>(8, "Success"));
    ASSERT_FALSE(f.recorder.Events().empty());
    // 1 server + 1 local info + 2 FQDNs + 4 endpoints = 8.
    EXPECT_EQ(f.recorder.Events().front(), "start 8");

    // With a second target the unit's own FQDN fields and endpoints are
    // disabled; the FQDN groups go to every target with the dialog's values,
    // the endpoints edited before go nowhere, and the log says so.
    const std::string endPoint = AgentValue("classic", kMgcpEndPoint1Term2.c_str());
    f.script = [&](QDialog& dialog) {
        auto* d = Shown<CMgcpDlg>(dialog);
        if (d == nullptr) {
            return static_cast<int>(QDialog::Rejected);
        }
        // The name and the endpoint are entered before the second target is chosen, because these
        // fields are disabled afterwards. On OK the name is still written, but the endpoint is
        // not.
        Type(d->StaticFqdnEdit(), "gw2.test.invalid");
        d->Grid()->Model().CommitEdit(0, 1, "edited/");
        f.targetsScript = [](QDialog& targets) { return ChooseTargets(targets, {"dead"}, {}); };
        d->SetTargetUnits();
        EXPECT_TRUE(Settle(f.Work()));
        EXPECT_EQ(d->Targets().size(), 2u);
        EXPECT_FALSE(d->StaticFqdnEdit()->isEnabled());
        EXPECT_FALSE(d->CurrentFqdnEdit()->isEnabled());
        EXPECT_FALSE(d->FqdnModeCombo()->isEnabled());
        EXPECT_FALSE(d->Grid()->isEnabled());
        EXPECT_TRUE(d->CallAgentEdit()->isEnabled());
        EXPECT_TRUE(d->PortEdit()->isEnabled());
        SaveScreenshot(*d, FW_SCREENSHOT_DIR, "pages_mgcp_dialog_targets");
        Type(d->CallAgentEdit(), "ca.test.invalid");
        QTest::mouseClick(d->OkButton(), Qt::LeftButton);
        return d->result();
    };
    f.recorder.Clear();
    // ResultsByUnit() goes through the whole log, so the eight results of the first run would
    // otherwise be counted with these.
    f.host.logs.clear();
    item->OnCommand(kCmdProperties);
    EXPECT_TRUE(Settle(f.Work()));
    EXPECT_EQ(AgentValue("classic", kMgcpHost.c_str()), "ca.test.invalid");
    EXPECT_EQ(AgentValue("classic", kStaticFqdn.c_str()), "gw2.test.invalid");
    EXPECT_EQ(AgentValue("classic", kMgcpGatewayFqdn.c_str()), "gw2.test.invalid");
    EXPECT_EQ(AgentValue("classic", kMgcpEndPoint1Term2.c_str()), endPoint);
    auto results = ResultsByUnit(f.host);
    // Four writes for server, local info and the two FQDN groups, then the warning about the
    // endpoints. The dead unit gets the same warning, although its writes failed.
    EXPECT_EQ(results[Mac("classic")], (std::vector<std::string>{"Success", "Success", "Success", "Success", "WARNING"}));
    EXPECT_EQ(results[Mac("dead")], (std::vector<std::string>{"ERROR", "ERROR", "ERROR", "ERROR", "WARNING"}));
    // Looks for the complete line, so the wording and the number of chosen targets are checked as
    // well as the result word.
    const std::vector<std::string> log = LogLines(f.host);
    EXPECT_NE(std::find(log.begin(), log.end(),
                        Mac("dead") + " : WARNING - Mgcp endpoints not written: the changes belong to one unit and 2 "
                                      "target units were chosen"),
              log.end());
    ASSERT_FALSE(f.recorder.Events().empty());
    // Four writes for each of two targets. The warnings are not counted, because nothing is sent
    // for them.
    EXPECT_EQ(f.recorder.Events().front(), "start 8");
}

// Checks first the page and then the dialog under protocol 3. The page has no status column, and
// its endpoint rows therefore consist of two cells.
TEST(NcsPageAndEdit, NoRegistrationStatusAndTheEndpointsWrittenToTheOneUnit)
{
    CSpeaks speaks("classic", 3);
    CPagesFixture f;
    const CUnitId classic = f.Unit(Mac("classic"));
    CAbstractionDataCollection& data = f.doc.GetAbstractionDataCollection();
    CGroupItem* item = f.GroupItem("classic", "Ncs");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->GetItemKind(), 10);
    // One flag fewer than the nine of the Mgcp item.
    EXPECT_EQ(item->GetFlags().size(), 8u);
    f.tree->setCurrentItem(item->GetTreeItem());
    ASSERT_NE(dynamic_cast<CNcsView*>(f.views->GetCurrentView()), nullptr);
    // PageLines() returns the cells without blanks, which is why the texts compared below read
    // "EndpointName" and "Ncslisteningport".
    const std::vector<std::vector<std::string>> lines = f.PageLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), std::vector<std::string>{"Ncs"});
    const std::vector<std::vector<std::string>> endpoints = {
        {"#", "EndpointName"},
        {"1-", NoBlanks(data.GetNcsEndPoint(classic, 0).GetEndPointText())},
        {"2-", NoBlanks(data.GetNcsEndPoint(classic, 1).GetEndPointText())},
        {"3-", NoBlanks(data.GetNcsEndPoint(classic, 2).GetEndPointText())},
        {"4-", NoBlanks(data.GetNcsEndPoint(classic, 3).GetEndPointText())},
    };
    // Guards the iterator arithmetic in the next check: with fewer than five lines, end() - 5
    // would point before the first one.
    ASSERT_GE(lines.size(), endpoints.size());
    // The heading and the four endpoint rows must be the last five lines, so the endpoint table
    // closes the page and nothing may follow it.
    EXPECT_EQ(std::vector<std::vector<std::string>>(lines.end() - 5, lines.end()), endpoints);
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        std::vector<std::string>{"Ncslisteningport", data.GetNcsLocalInfo(classic).GetNcsProtocolPortText()}),
              lines.end());
    SaveScreenshot(f.frame, FW_SCREENSHOT_DIR, "pages_ncs_page");

    f.script = [&](QDialog& dialog) {
        auto* d = Shown<CNcsDlg>(dialog);
        if (d == nullptr) {
            return static_cast<int>(QDialog::Rejected);
        }
        EXPECT_EQ(d->windowTitle(), "NCS Configuration");
        Type(d->PortEdit(), "2429");
        d->Grid()->Model().CommitEdit(0, 1, "ncs/");
        SaveScreenshot(*d, FW_SCREENSHOT_DIR, "pages_ncs_dialog_e2e");
        QTest::mouseClick(d->OkButton(), Qt::LeftButton);
        return d->result();
    };
    f.recorder.Clear();
    item->OnCommand(kCmdProperties);
    EXPECT_TRUE(Settle(f.Work()));
    EXPECT_EQ(AgentValue("classic", kNcsPort.c_str()), "2429");
    EXPECT_EQ(AgentValue("classic", kNcsEndPoint1Term2.c_str()), "ncs/");
    ASSERT_EQ(f.host.logs.size(), 1u);
    EXPECT_EQ(f.host.logs[0].first, "Ncs");
    // As many writes as the Mgcp edit of a single unit makes.
    EXPECT_EQ(ResultsByUnit(f.host)[Mac("classic")], std::vector<std::string>(8, "Success"));
}

} // namespace
