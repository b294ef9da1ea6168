// The SIP page and its two Edit dialogs on the real server with the demo
// fleet: which units get the item, what the page draws, and the writes to
// one unit and to several, checked on the agents.
#include "tests/pages/PagesE2eFixture.h"

#include <map>

#include "client/controls/TableEditCtrl.h"
#include "client/pages/SipAuthenticationDlg.h"
#include "client/pages/SipDlg.h"
#include "client/pages/SipTemplate.h"
#include "client/pages/SipView.h"
#include "client/pages/Sip_gen5Dlg.h"

using namespace fwpages;

namespace {

const std::string kDemo = ".1.3.6.1.4.1.4935.20.1.";
// Classic: SipServer at node 52 (registrar 2, proxy 4), SipServerProxy at
// 55 (proxy 2), SipUA_v2 rows at 58 (user name 1), SipALG at 60 (port 1);
// common: SipTelephonyLocation at 8 (area code 2); gen5: SipServer_gen5 at
// 15 (port 1, registrar 2), SipUA_gen5 rows at 16 (friendly name 3).
const std::string kRegistrarOid = kDemo + "2.52.2.0";
const std::string kServerProxyOid = kDemo + "2.52.4.0";
const std::string kProxyGroupOid = kDemo + "2.55.2.0";
// Table rows count from 1 on the agent but from 0 in the data collection and the grids, so this
// row 1 is the user agent the tests fetch with index 0.
const std::string kUaV2UserOid = kDemo + "2.58.1.1.1.1";
const std::string kUaV2RealmOid = kDemo + "2.58.1.1.3.1";
const std::string kAlgPortOid = kDemo + "2.60.1.0";
const std::string kAreaCodeOid = kDemo + "1.8.2.0";
const std::string kGen5PortOid = kDemo + "3.15.1.0";
const std::string kGen5RegistrarOid = kDemo + "3.15.2.0";
const std::string kGen5UaNameOid = kDemo + "3.16.1.1.3.2";

// The tests compare against this rather than the client's own data, so that a passing check shows
// the value reached the unit. Strings come back in the agent's printed form, which matters for
// text holding quotes.
std::string Agent(const char* unit, const std::string& oid)
{
    return AgentValue(unit, oid.c_str());
}

// What an Edit may change on the demo units' SIP groups, put back after.
struct CSipRestore {
    // This refers into the fixture's document, so a restore object has to be declared after the
    // fixture: locals are destroyed in reverse order, and the destructor still writes through this
    // reference.
    CAbstractionDataCollection& data;
    CUnitId classic, gen5;
    CSipServer server;
    CSipServerProxy proxy;
    // Index 0 is the classic unit's location and index 1 the gen5 unit's. The group is common to
    // both types, and the edit to several units changes it on both.
    CSipTelephonyLocation location[2];
    CSipALG alg;
    std::vector<CSipUA_v2> uaV2;
    CSipServer_gen5 server5;
    std::vector<CSipUA_gen5> ua5;
    std::vector<CSipAuthentication_gen5> auth5;

    // Takes the snapshot by reading each group whole, so it must be constructed before a test
    // makes its first write, including the writes that merely prepare a credentials text. Tables
    // are copied row by row up to the count at that moment.
    explicit CSipRestore(CClientDocument& d)
        : data(d.doc.GetAbstractionDataCollection()), classic(d.Unit(Mac("classic"))), gen5(d.Unit(Mac("gen5")))
    {
        server = data.GetSipServer(classic);
        proxy = data.GetSipServerProxy(classic);
        location[0] = data.GetSipTelephonyLocation(classic);
        location[1] = data.GetSipTelephonyLocation(gen5);
        alg = data.GetSipALG(classic);
        for (int i = 0; i < data.GetSipUA_v2Count(classic); ++i) {
            uaV2.push_back(data.GetSipUA_v2(classic, i));
        }
        server5 = data.GetSipServer_gen5(gen5);
        for (int i = 0; i < data.GetSipUA_gen5Count(gen5); ++i) {
            ua5.push_back(data.GetSipUA_gen5(gen5, i));
        }
        for (int i = 0; i < data.GetSipAuthentication_gen5Count(gen5); ++i) {
            auth5.push_back(data.GetSipAuthentication_gen5(gen5, i));
        }
    }
    // Runs when a test ends early through a failed ASSERT as well, because leaving the test body
    // destroys its locals. The writes use EXPECT so that one refused group is reported and the
    // remaining ones are still put back. The setter's message in line is printed with the failure.
    ~CSipRestore()
    {
        std::string line;
        EXPECT_TRUE(data.SetSipServer(classic, server, line)) << line;
        EXPECT_TRUE(data.SetSipServerProxy(classic, proxy, line)) << line;
        EXPECT_TRUE(data.SetSipTelephonyLocation(classic, location[0], line)) << line;
        EXPECT_TRUE(data.SetSipTelephonyLocation(gen5, location[1], line)) << line;
        EXPECT_TRUE(data.SetSipALG(classic, alg, line)) << line;
        EXPECT_TRUE(data.SetSipServer_gen5(gen5, server5, line)) << line;
        // Row i of the snapshot goes back to row i of the table. Restoring these rows also
        // restores the classic credentials text, which is a field of the user agent itself.
        for (size_t i = 0; i < uaV2.size(); ++i) {
            EXPECT_TRUE(data.SetSipUA_v2(classic, static_cast<int>(i), uaV2[i], line)) << line;
        }
        for (size_t i = 0; i < ua5.size(); ++i) {
            EXPECT_TRUE(data.SetSipUA_gen5(gen5, static_cast<int>(i), ua5[i], line)) << line;
        }
        // The gen5 credentials sit in a table of their own, so restoring the gen5 user agents
        // would not bring them back.
        for (size_t i = 0; i < auth5.size(); ++i) {
            EXPECT_TRUE(data.SetSipAuthentication_gen5(gen5, static_cast<int>(i), auth5[i], line)) << line;
        }
    }
};

// The result words of the log by unit ("Success", "WARNING", "ERROR").
std::map<std::string, std::vector<std::string>> ResultsByUnit(const CTestFleetViewHost& host)
{
    // Words are kept per unit in log order, and the tests compare that order with the order of the
    // groups. Looking up a unit that logged nothing creates an empty list, so the comparison fails
    // instead of reading out of range.
    std::map<std::string, std::vector<std::string>> byUnit;
    for (const std::string& line : LogLines(host)) {
        // Searching for the colon with a blank on each side lets the unit's name contain plain
        // colons of its own.
        const size_t colon = line.find(" : ");
        // ASSERT cannot be used in a function that returns a value, so a malformed line is
        // recorded as a failure here and then skipped by hand.
        EXPECT_NE(colon, std::string::npos) << line;
        if (colon == std::string::npos) {
            continue;
        }
        // Three characters are skipped for " : ". For "U : WARNING text" the separator is at 1,
        // the rest is "WARNING text" and the blank at 7 cuts it to "WARNING". A rest without a
        // blank is taken whole, since find then gives npos.
        const std::string rest = line.substr(colon + 3);
        byUnit[line.substr(0, colon)].push_back(rest.substr(0, rest.find(' ')));
    }
    return byUnit;
}

std::vector<std::string> Repeat(const char* word, size_t n)
{
    return std::vector<std::string>(n, word);
}


// The flags are compared as whole lists, so position and length both count. Of the 15 positions
// the classic type sets 0 to 10 and 12, and gen5 sets 5, 10, 11, 13 and 14, which leaves 5 and 10
// as the ones they share.
TEST(SipItem, BothDemoTypesGetTheItemWithTheirFlags)
{
    CPagesFixture f;
    const std::vector<bool> classic = {true, true, true, true, true, true, true, true,
                                       true, true, true, false, true, false, false};
    const std::vector<bool> gen5 = {false, false, false, false, false, true, false, false,
                                    false, false, true, true, false, true, true};
    for (const auto& [unit, flags] : {std::make_pair("classic", classic), std::make_pair("gen5", gen5)}) {
        CGroupItem* item = f.GroupItem(unit, "Sip");
        ASSERT_NE(item, nullptr) << unit;
        EXPECT_EQ(item->GetFlags(), flags) << unit;
        EXPECT_EQ(item->GetItemKind(), 11);
    }
}

// The expected rows are built from the client's data at run time rather than from fixed demo
// values, so the test follows whatever the units hold. It checks the classic page in full, then
// the same page loaded with an unreadable unit, then the start and the end of the gen5 page.
TEST(SipPage, DrawsEachTypesSections)
{
    CPagesFixture f;
    CAbstractionDataCollection& data = f.doc.GetAbstractionDataCollection();
    {
        const CUnitId unit = f.Unit(Mac("classic"));
        const CSipServer server = data.GetSipServer(unit);
        const CSipServerCurrentIpConfig current = data.GetSipServerCurrentIpConfig(unit);
        const CSipServerProxy proxy = data.GetSipServerProxy(unit);
        const CSipServerProxyCurrentIpConfig proxyCurrent = data.GetSipServerProxyCurrentIpConfig(unit);
        const CSipTelephonyLocation location = data.GetSipTelephonyLocation(unit);
        const CSipALG alg = data.GetSipALG(unit);
        CGroupItem* item = f.GroupItem("classic", "Sip");
        ASSERT_NE(item, nullptr);
        f.tree->setCurrentItem(item->GetTreeItem());
        f.WaitForPage();
        // The cast checks that selecting the item brought up the SIP page and not some other view.
        // The pointer is used again further down to load another unit directly.
        auto* page = dynamic_cast<CSipView*>(f.views->GetCurrentView());
        ASSERT_NE(page, nullptr);
        std::vector<std::vector<std::string>> expected = {
            {"Sip"},
            {"Sip Server"},
            {"Description", "Current IP", "Mode", "Static"},
            {"Registrar", current.GetRegistrarHostText(), current.GetUseDhcpText(), server.GetRegistrarHostText()},
            {"Proxy", current.GetProxyHostText(), current.GetUseDhcpText(), server.GetProxyHostText()},
            {"Sip ALG"},
            {"Description", "Current IP", "Mode", "Static"},
            {"SIP ALG Listen Port", std::to_string(alg.GetListenPort())},
            {"SIP ALG First Route Host", alg.GetFirstRouteHostText()},
            {"Sip Server"},
            {"Description", "Current IP", "Mode", "Static"},
            // The proxy group's section shows the proxy group's current values,
            // whatever the server group holds.
            {"Proxy", proxyCurrent.GetProxyHostText(), proxyCurrent.GetUseDhcpText(), proxy.GetProxyHostText()},
            {"Telephony Location"},
            {"Description", "Value"},
            {"Country Code", location.GetCountryCodeText()},
            {"Area Code", location.GetAreaCodeText()},
            {"Sip User Agent Configuration"},
            {"#", "User Name", "Friendly Name"},
        };
        // The two groups must hold different current proxies here. If they were equal, a page that
        // drew the server group's value in the proxy group's section would pass unnoticed.
        ASSERT_NE(proxyCurrent.GetProxyHostText(), current.GetProxyHostText());
        for (int i = 0; i < data.GetSipUA_v2Count(unit); ++i) {
            const CSipUA_v2 ua = data.GetSipUA_v2(unit, i);
            // A user agent with the prefix option is drawn with country code and area code in
            // front of its name: with 49, 30 and 100 the cell reads 4930100. Without the option
            // the name stands alone.
            const std::string prefix =
                ua.GetPrefixCcAc() ? location.GetCountryCodeText() + location.GetAreaCodeText() : "";
            expected.push_back({std::to_string(i + 1) + "-", prefix + ua.GetUserNameText(), ua.GetFriendlyNameText()});
        }
        expected.push_back({"Sip User Agent Configuration"});
        expected.push_back({"#", "User Name", "Friendly Name", "Registration Status"});
        // The section has as many rows as the longer of the two tables, and the shorter one leaves
        // its cells empty. With 4 user agents and 6 statuses there are 6 rows, the last two
        // without a friendly name.
        const int rows = std::max(data.GetSipUACount(unit), data.GetRegistrationStatusCount(unit));
        ASSERT_GT(rows, 0);
        for (int i = 0; i < rows; ++i) {
            expected.push_back({std::to_string(i + 1) + "-", page->GetUserNameText(static_cast<size_t>(i)),
                                i < data.GetSipUACount(unit) ? data.GetSipUA(unit, i).GetFriendlyNameText() : "",
                                i < data.GetRegistrationStatusCount(unit)
                                    ? data.GetRegistrationStatus(unit, i).GetStatusText(unit.m_unitType)
                                    : ""});
        }
        std::vector<std::vector<std::string>> lines = f.PageLines();
        // Empty cells draw nothing.
        for (auto& row : expected) {
            // Later cells move up when an empty one is dropped, so a row with no friendly name is
            // expected as three texts with the status directly after the user name.
            row.erase(std::remove(row.begin(), row.end(), ""), row.end());
        }
        EXPECT_EQ(lines, NoBlanks(expected));
        SaveScreenshot(f.frame, FW_SCREENSHOT_DIR, "pages_sip_page_classic");

        // The offline unit's groups could not be read: no defaults drawn.
        std::vector<bool> flags(CSipTemplate::kFlagCount, false);
        // Two sections are switched on by hand, so the expected page is the title and, for each
        // section, its heading and the notice.
        flags[CSipTemplate::kServer] = true;
        flags[CSipTemplate::kTelephonyLocation] = true;
        page->Load(f.doc, f.Unit(Mac("dead")), flags);
        EXPECT_EQ(f.PageLines(), NoBlanks({{"Sip"},
                                           {"Sip Server"},
                                           {"Unavailable: the unit's values could not be read"},
                                           {"Telephony Location"},
                                           {"Unavailable: the unit's values could not be read"}}));
    }
    {
        const CUnitId unit = f.Unit(Mac("gen5"));
        const CSipServer_gen5 server = data.GetSipServer_gen5(unit);
        CGroupItem* item = f.GroupItem("gen5", "Sip");
        ASSERT_NE(item, nullptr);
        f.tree->setCurrentItem(item->GetTreeItem());
        const std::vector<std::vector<std::string>> lines = f.PageLines();
        // Seven head lines and at least one more are needed before the iterator range and back()
        // below may be used.
        ASSERT_GE(lines.size(), 8u);
        const std::vector<std::vector<std::string>> head = {
            {"Sip"},
            {"SipEndpoint"},
            {"Description", "Current"},
            {"SIPListenPort", NoBlanks(server.GetListenPortText())},
            {"SIPRegistrar", NoBlanks(server.GetRegistrarHostText())},
            {"SIPProxy", NoBlanks(server.GetProxyHostText())},
            {"SIPOutboundProxy", NoBlanks(server.GetProxyOutboundHostText())},
        };
        EXPECT_EQ(std::vector<std::vector<std::string>>(lines.begin(), lines.begin() + 7), head);
        // Eight end points under their own heading, after the status rows.
        const CSipUA_gen5 last = data.GetSipUA_gen5(unit, 7);
        // Index 7 is the eighth end point, and the page numbers rows from 1, hence "8-".
        const std::vector<std::string> lastRow = {"8-", last.GetPortText(), last.GetUserNameText(),
                                                  last.GetFriendlyNameText()};
        EXPECT_EQ(lines.back(), NoBlanks({lastRow})[0]);
        SaveScreenshot(f.frame, FW_SCREENSHOT_DIR, "pages_sip_page_gen5");
        // An explicit Refresh makes the server forget the type's item OIDs;
        // the end points are read again, all eight.
        ASSERT_TRUE(item->OnCommand(kCmdRefresh));
        EXPECT_TRUE(Settle(f.Work()));
        // The comparison is with the lines painted before the refresh. Losing even the last end
        // point would leave a different row at the end.
        EXPECT_EQ(f.PageLines().back(), lines.back());
    }
}

// One script serves both dialogs. The credentials dialog opens while the click on the
// Authentication button is still being handled, so the script is entered a second time from inside
// itself and has to tell the dialogs apart by type first.
TEST(SipEdit, Gen5UnitRefusesABadPortThenWritesServerAgentsAndCredentials)
{
    CPagesFixture f;
    CSipRestore restore(f);
    CGroupItem* item = f.GroupItem("gen5", "Sip");
    ASSERT_NE(item, nullptr);
    f.tree->setCurrentItem(item->GetTreeItem());
    // A port the agent does not hold yet is chosen, 5071 if it has 5070 and 5070 otherwise, so the
    // check at the end cannot pass unless a write took place.
    const std::string port = Agent("gen5", kGen5PortOid) == "5070" ? "5071" : "5070";
    // These are set inside the script and checked after it. Without them, a dialog that did not
    // open would skip the checks in the script silently.
    bool refusedKeptOpen = false;
    bool authenticationOpened = false;
    f.script = [&](QDialog& dialog) {
        if (auto* auth = dynamic_cast<CSipAuthenticationDlg*>(&dialog)) {
            authenticationOpened = true;
            auth->show();
            SaveScreenshot(*auth, FW_SCREENSHOT_DIR, "pages_sip_authentication_gen5_e2e");
            auth->Grid()->Model().CommitEdit(0, 4, "e2e-user");
            QTest::mouseClick(auth->OkButton(), Qt::LeftButton);
            return auth->result();
        }
        auto* sip = dynamic_cast<CSip_gen5Dlg*>(&dialog);
        EXPECT_NE(sip, nullptr);
        if (sip == nullptr) {
            // The cast is needed because the return type of the lambda is deduced: result() gives
            // an int, and returning the bare enumerator beside it would not compile.
            return static_cast<int>(QDialog::Rejected);
        }
        sip->show();
        // 70000 lies above the limit of 65535, so OK must leave the dialog visible and not
        // accepted. The same open dialog then takes a valid port, which shows that a refusal does
        // not end the edit.
        Type(sip->ListenPortEdit(), "70000");
        QTest::mouseClick(sip->OkButton(), Qt::LeftButton);
        refusedKeptOpen = sip->isVisible() && sip->result() != QDialog::Accepted;
        Type(sip->ListenPortEdit(), QString::fromStdString(port));
        Type(sip->RegistrarEdit(), "registrar.e2e.invalid");
        // Grid row 1 is the second user agent, the one whose friendly name is later read from the
        // agent at table row 2.
        sip->Grid()->Model().CommitEdit(1, 3, "E2E Desk");
        EXPECT_TRUE(sip->AuthenticationButton()->isEnabled());
        QTest::mouseClick(sip->AuthenticationButton(), Qt::LeftButton);
        SaveScreenshot(*sip, FW_SCREENSHOT_DIR, "pages_sip_gen5_dialog_e2e");
        QTest::mouseClick(sip->OkButton(), Qt::LeftButton);
        return sip->result();
    };
    f.recorder.Clear();
    ASSERT_TRUE(item->OnCommand(kCmdProperties));
    // The writes are background work that goes on after the dialog closes, so the agents may be
    // read only once it has settled.
    EXPECT_TRUE(Settle(f.Work()));
    EXPECT_TRUE(refusedKeptOpen);
    EXPECT_TRUE(authenticationOpened);
    // Comparing the whole list also proves there was exactly one message: the valid port and the
    // credentials raised none.
    EXPECT_EQ(f.prompter.texts, std::vector<std::string>{"Please enter an integer between 0 and 65535."});
    EXPECT_EQ(Agent("gen5", kGen5PortOid), port);
    EXPECT_EQ(Agent("gen5", kGen5RegistrarOid), "registrar.e2e.invalid");
    EXPECT_EQ(Agent("gen5", kGen5UaNameOid), "E2E Desk");
    const CUnitId gen5 = f.Unit(Mac("gen5"));
    CAbstractionDataCollection& data = f.doc.GetAbstractionDataCollection();
    EXPECT_EQ(std::string(data.GetSipAuthentication_gen5(gen5, 0).GetStruct().strUserName), "e2e-user");
    ASSERT_EQ(f.host.logs.size(), 1u);
    EXPECT_EQ(f.host.logs[0].first, "Sip");
    // The end point, eight user agents, three credentials.
    EXPECT_EQ(ResultsByUnit(f.host)[Mac("gen5")], Repeat("Success", 12));
    // The total is announced at the start and must match the steps then taken: 1 + 8 + 3 = 12.
    EXPECT_EQ(f.recorder.Events().front(), "start 12");
    EXPECT_EQ(f.recorder.Steps(), 12);
}

// Three dialog runs follow each other on one item: credentials cancelled, one unit written,
// several units written. Each run installs its own script, and later runs build on what earlier
// ones wrote, so their order matters.
TEST(SipEdit, ClassicDialogKeepsTheRegistrarWritesOneUnitsAgentsAndSeveralUnitsServers)
{
    CPagesFixture f;
    CSipRestore restore(f);
    // The classic item in the tree opens the fifth-generation dialog, as the last test shows, so
    // the classic dialog has to be reached through this separate item.
    CSipTemplate* item = ClassicSipDialogItem(f);
    ASSERT_NE(item, nullptr);

    const std::string registrar = Agent("classic", kRegistrarOid);
    const std::string user = Agent("classic", kUaV2UserOid) == "e2e100" ? "e2e101" : "e2e100";
    CAbstractionDataCollection& data = f.doc.GetAbstractionDataCollection();
    const CUnitId classic = f.Unit(Mac("classic"));

    // The demo's credentials text of user agent 2 is not in the format:
    // OK is refused with the place, and Cancel leaves the text alone.
    const std::string demoRealm = data.GetSipUA_v2(classic, 1).GetStruct().strAuthenticationRealm.in();
    f.script = [&](QDialog& dialog) {
        if (auto* auth = dynamic_cast<CSipAuthenticationDlg*>(&dialog)) {
            auth->show();
            QTest::mouseClick(auth->OkButton(), Qt::LeftButton);
            EXPECT_TRUE(auth->isVisible());
            QTest::mouseClick(auth->CancelButton(), Qt::LeftButton);
            return auth->result();
        }
        auto* sip = dynamic_cast<CSipDlg*>(&dialog);
        if (sip == nullptr) {
            return static_cast<int>(QDialog::Rejected);
        }
        sip->show();
        // The selected row decides whose credentials the Authentication button opens. Row 1 is
        // user agent 2, the one with the unreadable text.
        sip->Grid()->SelectCell(1, 2, false);
        QTest::mouseClick(sip->AuthenticationButton(), Qt::LeftButton);
        EXPECT_FALSE(sip->IsAuthenticationEdited());
        QTest::mouseClick(sip->CancelButton(), Qt::LeftButton);
        return sip->result();
    };
    item->OnCommand(kCmdProperties);
    EXPECT_TRUE(Settle(f.Work()));
    ASSERT_EQ(f.prompter.texts.size(), 1u);
    // rfind with position 0 tests for a leading text: it gives 0 if the message begins with these
    // words and npos otherwise. The size check above has to come first, as the first element is
    // read here.
    EXPECT_EQ(f.prompter.texts[0].rfind("The credentials text could not be read from character 1 on", 0), 0u)
        << f.prompter.texts[0];
    EXPECT_EQ(std::string(data.GetSipUA_v2(classic, 1).GetStruct().strAuthenticationRealm.in()), demoRealm);
    f.prompter.texts.clear();

    // A well-formed text gets a new credential, written escaped.
    CSipUA_v2 first = data.GetSipUA_v2(classic, 0);
    // The CORBA string member takes ownership of the pointer assigned to it and frees it later, so
    // it is given a duplicate. The text reads realm, user name, password, and further entries
    // would follow after a semicolon.
    first.GetStruct().strAuthenticationRealm = CORBA::string_dup(R"("home"="alice":"pw")");
    std::string line;
    // The text must be on the unit before the dialog opens, because the dialog works on copies of
    // what the unit holds.
    ASSERT_TRUE(data.SetSipUA_v2(classic, 0, first, line)) << line;
    std::string realmWritten;
    f.script = [&](QDialog& dialog) {
        if (auto* auth = dynamic_cast<CSipAuthenticationDlg*>(&dialog)) {
            auth->show();
            SaveScreenshot(*auth, FW_SCREENSHOT_DIR, "pages_sip_authentication_e2e");
            auth->OnAdd();
            // The new credential is the last row. One entry was there, so the count is 2 and the
            // edit goes to row 1. The realm contains quotes on purpose, to exercise the escaping.
            auth->Grid()->Model().CommitEdit(auth->Grid()->Model().GetRowCount() - 1, 0, "say \"hi\"");
            QTest::mouseClick(auth->OkButton(), Qt::LeftButton);
            return auth->result();
        }
        auto* sip = dynamic_cast<CSipDlg*>(&dialog);
        EXPECT_NE(sip, nullptr);
        if (sip == nullptr) {
            return static_cast<int>(QDialog::Rejected);
        }
        sip->show();
        EXPECT_EQ(sip->RegistrarEdit()->text().toStdString(), registrar);
        EXPECT_TRUE(sip->RegistrarEdit()->isReadOnly()); // the classic type has FXO groups
        Type(sip->ProxyEdit(), "proxy.e2e.invalid");
        sip->Grid()->Model().CommitEdit(0, 2, QString::fromStdString(user));
        sip->Grid()->SelectCell(0, 2, false);
        QTest::mouseClick(sip->AuthenticationButton(), Qt::LeftButton);
        // The copies belong to the dialog, so the text is taken while the dialog still exists,
        // after the nested credentials dialog has closed.
        realmWritten = (*sip->Copies().userAgentsV2)[0].GetStruct().strAuthenticationRealm.in();
        SaveScreenshot(*sip, FW_SCREENSHOT_DIR, "pages_sip_dialog_e2e");
        QTest::mouseClick(sip->OkButton(), Qt::LeftButton);
        return sip->result();
    };
    f.recorder.Clear();
    ASSERT_TRUE(item->OnCommand(kCmdProperties));
    EXPECT_TRUE(Settle(f.Work()));
    EXPECT_EQ(Agent("classic", kRegistrarOid), registrar);
    EXPECT_EQ(Agent("classic", kServerProxyOid), "proxy.e2e.invalid");
    // One proxy field feeds two groups: the same host must arrive in the server group and in the
    // proxy group.
    EXPECT_EQ(Agent("classic", kProxyGroupOid), "proxy.e2e.invalid");
    EXPECT_EQ(Agent("classic", kUaV2UserOid), user);
    // The added credential went out escaped and reads back whole.
    EXPECT_EQ(realmWritten, R"("home"="alice":"pw";"say \"hi\""="NewUser1":"")");
    // The agent holds the text as written (its printed form escapes quotes
    // and backslashes once more).
    const std::string agentRealm = Agent("classic", kUaV2RealmOid);
    // Each backslash and each quote gains a backslash in the printed form, so \"hi\" as written is
    // printed as \\\"hi\\\". The comparison covers the beginning of the text, up to the new user
    // name.
    EXPECT_EQ(agentRealm.rfind(R"(\"home\"=\"alice\":\"pw\";\"say \\\"hi\\\"\"=\"NewUser1\")", 0), 0u) << agentRealm;
    // Server, proxy group, location, four version-2 user agents and, the
    // credentials being edited, the four authentication rows; the plain
    // user-agent table is left as the unit has it.
    EXPECT_EQ(ResultsByUnit(f.host)[Mac("classic")], Repeat("Success", 11));
    EXPECT_EQ(f.recorder.Steps(), 11);

    // Several units of both types and the offline one: the grid is off and
    // only the server groups and the location go out; the user agent edited
    // anyway gets a warning per target.
    const std::string area = Agent("gen5", kAreaCodeOid) == "30" ? "31" : "30";
    // Read afresh, since the run before has just changed this name. It must survive the coming
    // run, in which the grid is edited but not written.
    const std::string userBefore = Agent("classic", kUaV2UserOid);
    f.script = [&](QDialog& dialog) {
        auto* sip = dynamic_cast<CSipDlg*>(&dialog);
        if (sip == nullptr) {
            return static_cast<int>(QDialog::Rejected);
        }
        sip->show();
        // Choosing the targets has a script of its own, apart from the one for the SIP dialog. The
        // dialog's own unit stays a target, so two chosen units make three.
        f.targetsScript = [](QDialog& targets) { return ChooseTargets(targets, {"gen5", "dead"}, {}); };
        sip->SetTargetUnits();
        EXPECT_TRUE(Settle(f.Work()));
        sip->UpdateControls();
        EXPECT_EQ(sip->Targets().size(), 3u);
        EXPECT_FALSE(sip->Grid()->isEnabled());
        EXPECT_FALSE(sip->AuthenticationButton()->isEnabled());
        // The edit goes straight into the model, which a disabled grid does not prevent. That is
        // how an edit can exist although the user could not have typed it now.
        sip->Grid()->Model().CommitEdit(0, 2, "never-written");
        Type(sip->AreaCodeEdit(), QString::fromStdString(area));
        QTest::mouseClick(sip->OkButton(), Qt::LeftButton);
        return sip->result();
    };
    f.recorder.Clear();
    f.host.logs.clear();
    item->OnCommand(kCmdProperties);
    EXPECT_TRUE(Settle(f.Work()));
    EXPECT_EQ(Agent("gen5", kAreaCodeOid), area);
    EXPECT_EQ(Agent("classic", kUaV2UserOid), userBefore);
    auto results = ResultsByUnit(f.host);
    // The order is server, proxy group, location, user agents. The classic unit takes the first
    // three, gen5 has just the location in common with the dialog, and the offline unit fails on
    // all three. The last entry is the warning about the user agents.
    EXPECT_EQ(results[Mac("classic")], (std::vector<std::string>{"Success", "Success", "Success", "WARNING"}));
    EXPECT_EQ(results[Mac("gen5")], (std::vector<std::string>{"WARNING", "WARNING", "Success", "WARNING"}));
    EXPECT_EQ(results[Mac("dead")], (std::vector<std::string>{"ERROR", "ERROR", "ERROR", "WARNING"}));
    // Three groups for three units make 9 steps; the warnings about user agents add none.
    EXPECT_EQ(f.recorder.Steps(), 9);
}

// The credentials have to be edited while there is a single target, because the Authentication
// button is disabled once several are chosen. The edit is then carried along to the targets added
// afterwards.
TEST(SipEdit, EditedCredentialsGoToEveryTargetAndTheUserAgentsEditWarns)
{
    CPagesFixture f;
    CSipRestore restore(f);
    CSipTemplate* item = ClassicSipDialogItem(f);
    ASSERT_NE(item, nullptr);
    CAbstractionDataCollection& data = f.doc.GetAbstractionDataCollection();
    const CUnitId classic = f.Unit(Mac("classic"));
    CSipUA_v2 first = data.GetSipUA_v2(classic, 0);
    first.GetStruct().strAuthenticationRealm = CORBA::string_dup(R"("home"="alice":"pw")");
    std::string line;
    ASSERT_TRUE(data.SetSipUA_v2(classic, 0, first, line)) << line;
    // Read after the prepared text was written, so the later comparison shows whether the dialog
    // changed it, in the same printed form on both sides.
    const std::string realm = Agent("classic", kUaV2RealmOid);

    // The credentials are edited first, then two more targets are chosen.
    f.script = [&](QDialog& dialog) {
        if (auto* auth = dynamic_cast<CSipAuthenticationDlg*>(&dialog)) {
            auth->Grid()->Model().CommitEdit(0, 0, "office");
            QTest::mouseClick(auth->OkButton(), Qt::LeftButton);
            return auth->result();
        }
        auto* sip = dynamic_cast<CSipDlg*>(&dialog);
        EXPECT_NE(sip, nullptr);
        if (sip == nullptr) {
            return static_cast<int>(QDialog::Rejected);
        }
        sip->show();
        sip->Grid()->SelectCell(0, 2, false);
        QTest::mouseClick(sip->AuthenticationButton(), Qt::LeftButton);
        // Unlike the cancelled case in the test before, accepting the credentials dialog marks
        // them as edited, and that is what brings the four credential rows into the write.
        EXPECT_TRUE(sip->IsAuthenticationEdited());
        f.targetsScript = [](QDialog& targets) { return ChooseTargets(targets, {"gen5", "dead"}, {}); };
        sip->SetTargetUnits();
        EXPECT_TRUE(Settle(f.Work()));
        EXPECT_EQ(sip->Targets().size(), 3u);
        QTest::mouseClick(sip->OkButton(), Qt::LeftButton);
        return sip->result();
    };
    f.host.logs.clear();
    item->OnCommand(kCmdProperties);
    EXPECT_TRUE(Settle(f.Work()));
    // The user agents' credentials text is one unit's own: kept, and said.
    EXPECT_EQ(Agent("classic", kUaV2RealmOid), realm);
    auto results = ResultsByUnit(f.host);
    // Server, proxy, location, the user agents' warning and the four
    // credential rows.
    EXPECT_EQ(results[Mac("classic")], (std::vector<std::string>{"Success", "Success", "Success", "WARNING", "Success",
                                                                "Success", "Success", "Success"}));
    // The credentials go to the other targets too, row by row: a type
    // without them and the offline unit refuse each.
    EXPECT_EQ(results[Mac("gen5")],
              (std::vector<std::string>{"WARNING", "WARNING", "Success", "WARNING", "ERROR", "ERROR", "ERROR", "ERROR"}));
    EXPECT_EQ(results[Mac("dead")],
              (std::vector<std::string>{"ERROR", "ERROR", "ERROR", "WARNING", "ERROR", "ERROR", "ERROR", "ERROR"}));
}

TEST(SipEdit, ClassicItemOpensTheFifthGenerationDialogForItsAlgAndCancelWritesNothing)
{
    CPagesFixture f;
    CSipRestore restore(f);
    CGroupItem* item = f.GroupItem("classic", "Sip");
    ASSERT_NE(item, nullptr);
    const std::string before = Agent("classic", kAlgPortOid);
    const std::string port = before == "5080" ? "5081" : "5080";
    // Cancel has to come first: the value in before is read once, ahead of the loop, and would no
    // longer be the agent's after the pass with OK.
    for (bool ok : {false, true}) {
        f.script = [&](QDialog& dialog) {
            auto* sip = dynamic_cast<CSip_gen5Dlg*>(&dialog);
            EXPECT_NE(sip, nullptr);
            if (sip == nullptr) {
                return static_cast<int>(QDialog::Rejected);
            }
            sip->show();
            EXPECT_FALSE(sip->AuthenticationButton()->isEnabled());
            Type(sip->AlgListenPortEdit(), QString::fromStdString(port));
            QTest::mouseClick(ok ? sip->OkButton() : sip->CancelButton(), Qt::LeftButton);
            return sip->result();
        };
        // Cleared in each pass so that the count below covers this pass alone: one log after OK
        // and none after Cancel.
        f.host.logs.clear();
        item->OnCommand(kCmdProperties);
        EXPECT_TRUE(Settle(f.Work()));
        EXPECT_EQ(Agent("classic", kAlgPortOid), ok ? port : before) << ok;
        EXPECT_EQ(f.host.logs.size(), ok ? 1u : 0u) << ok;
    }
}

} // namespace
