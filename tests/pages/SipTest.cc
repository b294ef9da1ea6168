// The SIP dialogs without a server: the credentials text, the
// authentication dialog's three modes, and what the two SIP dialogs copy
// back, refuse and enable.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest/QTest>

#include "VxCore.h"
#include "client/controls/TableEditCtrl.h"
#include "client/pages/SipAuthenticationDlg.h"
#include "client/pages/SipCredentials.h"
#include "client/pages/SipDlg.h"
#include "client/pages/SipTemplate.h"
#include "client/pages/Sip_gen5Dlg.h"
#include "tests/fixtures/qt/ScriptedPrompter.h"

namespace {

// Builds a std::string from the CORBA member so that EXPECT_EQ compares and prints text, not
// pointers. The result owns its characters, so it stays valid after the struct it came from is
// gone.
std::string Str(const CORBA::String_member& s)
{
    return static_cast<const char*>(s);
}

// Runs each text through ParseRealmText and sends the rows it got through FormatRealmText. The
// second step shows the normal form: blanks outside the quotes and a trailing semicolon disappear,
// while escapes inside the quotes come back as they were.
TEST(SipCredentials, TextsReadAndWriteBack)
{
    struct Case {
        const char* label;
        std::string text;
        std::vector<std::vector<std::string>> rows; // realm, user, password
        bool ok;
        // Zero-based offset where reading stopped. In "second entry stops after its user" the
        // first entry and its semicolon fill 0 to 11, "r2" fills 12 to 15, the equals sign is 16
        // and "u2" fills 17 to 20. The missing colon is therefore reported at 21, the length of
        // the text. A quote that is never closed is reported at its opening quote instead, 0 or 12
        // here.
        size_t errorPos;
        // Formatted from the rows that were kept. In "junk after an entry" it is empty because an
        // entry counts once a semicolon or the end of the text follows it; the x at 12 comes
        // first, so the entry before it is dropped too.
        std::string written;
    } cases[] = {
        {"one entry", R"("r"="u":"p")", {{"r", "u", "p"}}, true, 0, R"("r"="u":"p")"},
        {"blanks around = : ;", R"( "r1" = "u1" : "p1" ; "r2"="u2":"p2")", {{"r1", "u1", "p1"}, {"r2", "u2", "p2"}},
         true, 0, R"("r1"="u1":"p1";"r2"="u2":"p2")"},
        {"trailing ;", R"("r"="u":"p";)", {{"r", "u", "p"}}, true, 0, R"("r"="u":"p")"},
        {"trailing ; and blanks", R"("r"="u":"p";  )", {{"r", "u", "p"}}, true, 0, R"("r"="u":"p")"},
        {"escaped quote", R"("a\"b"="u":"p")", {{"a\"b", "u", "p"}}, true, 0, R"("a\"b"="u":"p")"},
        {"escaped backslash", R"("c:\\d"="u":"p\\")", {{"c:\\d", "u", "p\\"}}, true, 0, R"("c:\\d"="u":"p\\")"},
        {"separators inside quotes", R"("r;=:"="u":"p")", {{"r;=:", "u", "p"}}, true, 0, R"("r;=:"="u":"p")"},
        {"empty values", R"(""="":"")", {{"", "", ""}}, true, 0, R"(""="":"")"},
        {"empty text", "", {}, true, 0, ""},
        // Reading stops at the fault, keeping the entries before it.
        {"second entry stops after its user", R"("r"="u":"p";"r2"="u2")", {{"r", "u", "p"}}, false, 21,
         R"("r"="u":"p")"},
        {"second entry without quotes", R"("r"="u":"p";r2="u2":"p2")", {{"r", "u", "p"}}, false, 12,
         R"("r"="u":"p")"},
        {"first quote never closed", R"("realm)", {}, false, 0, ""},
        {"second entry's quote never closed", R"("r"="u":"p";"r2)", {{"r", "u", "p"}}, false, 12, R"("r"="u":"p")"},
        {"no equals sign", R"("r" "u":"p")", {}, false, 4, ""},
        {"junk after an entry", R"("r"="u":"p" x)", {}, false, 12, ""},
    };
    for (const Case& c : cases) {
        const SCredentialsText parsed = ParseRealmText(c.text);
        std::vector<std::vector<std::string>> rows;
        for (const SipCredentialRow& r : parsed.rows) {
            rows.push_back({r.realm, r.user, r.password});
        }
        EXPECT_EQ(rows, c.rows) << c.label;
        EXPECT_EQ(parsed.ok, c.ok) << c.label;
        if (!c.ok) {
            // Compared for failing texts alone; the 0 in the passing cases fills the column and is
            // not checked.
            EXPECT_EQ(parsed.errorPos, c.errorPos) << c.label;
        }
        EXPECT_EQ(FormatRealmText(parsed.rows), c.written) << c.label;
    }
    // Whatever the values hold, a written text reads back whole.
    const std::vector<SipCredentialRow> values = {
        {0, "", "a\"b", "c\\", "\\\""}, {0, "", " ; ", "=:", "\"\""}, {0, "", "", "x\\\\y", ""}};
    const SCredentialsText back = ParseRealmText(FormatRealmText(values));
    ASSERT_TRUE(back.ok);
    // Has to be an ASSERT: the loop below indexes back.rows by the size of values, so a shorter
    // result would be read past its end.
    ASSERT_EQ(back.rows.size(), values.size());
    for (size_t i = 0; i < values.size(); ++i) {
        EXPECT_EQ(back.rows[i].realm, values[i].realm) << i;
        EXPECT_EQ(back.rows[i].user, values[i].user) << i;
        EXPECT_EQ(back.rows[i].password, values[i].password) << i;
    }
}

// FoldCreatorFlags works in place: it takes one answer per creator key and leaves one flag per
// template group in the same vector, returning whether an item is to be made. Several keys can
// share a flag: key 9 alone and key 12 alone both turn on kFxo.
TEST(SipItem, TheCreatorsAnswersFoldIntoFifteenFlagsAndOnlySomeMakeAnItem)
{
    // Creator keys: 0-8 SipServer .. SipAuthentication, 9-12 the FXO
    // groups, 13 RegistrationStatus, 14-17 the fifth-generation groups.
    const auto with = [](std::initializer_list<int> on) {
        // Sized from CreatorKeys() so the input has one answer for each key, the length the fold
        // starts from.
        std::vector<bool> flags(CSipTemplate::CreatorKeys().size(), false);
        for (int i : on) {
            flags[static_cast<size_t>(i)] = true;
        }
        return flags;
    };
    struct Case {
        const char* label;
        std::vector<bool> answers;
        bool item;
        // Must be listed in ascending order of the constants, because the loop below collects the
        // set flags by rising index and the two vectors are compared element by element.
        std::vector<int> flagsOn;
    } cases[] = {
        {"server", with({0}), true, {CSipTemplate::kServer}},
        {"proxy group and location alone", with({3, 4, 5}), false,
         {CSipTemplate::kServerProxy, CSipTemplate::kServerProxyCurrentIpConfig, CSipTemplate::kTelephonyLocation}},
        {"registration status and FXO alone", with({9, 13}), false,
         {CSipTemplate::kFxo, CSipTemplate::kRegistrationStatus}},
        {"user agents and the last FXO group", with({7, 12}), true, {CSipTemplate::kUA, CSipTemplate::kFxo}},
        {"ALG", with({15}), true, {CSipTemplate::kALG}},
        {"fifth-generation credentials and status", with({13, 17}), true,
         {CSipTemplate::kRegistrationStatus, CSipTemplate::kAuthentication_gen5}},
        {"nothing", with({}), false, {}},
    };
    for (const Case& c : cases) {
        // A copy, since the fold overwrites and resizes the vector it is given.
        std::vector<bool> flags = c.answers;
        EXPECT_EQ(CSipTemplate::FoldCreatorFlags(flags), c.item) << c.label;
        ASSERT_EQ(flags.size(), static_cast<size_t>(CSipTemplate::kFlagCount)) << c.label;
        std::vector<int> on;
        for (size_t i = 0; i < flags.size(); ++i) {
            if (flags[i]) {
                on.push_back(static_cast<int>(i));
            }
        }
        EXPECT_EQ(on, c.flagsOn) << c.label;
    }
}

// Drives the authentication dialog alone. The prompter is declared before the dialog because the
// dialog's constructor takes it: members are built in declaration order and destroyed in reverse,
// so the prompter outlives its user. Tests hand over their data first, then call Prepare() and
// show().
struct CAuthFixture : CWithApplication {
    CScriptedPrompter prompter;
    CSipAuthenticationDlg dialog;
    // The flag selects the fifth-generation grid; without it, the setter a test calls decides
    // between the credentials text and the table rows.
    explicit CAuthFixture(bool gen5 = false) : dialog(prompter, nullptr, gen5) {}
    CTableEditModel& Model() { return dialog.Grid()->Model(); }
    // Reads the cells as displayed, not as stored, so a password that is set shows up here as
    // asterisks.
    std::vector<std::string> Row(int row)
    {
        std::vector<std::string> cells;
        for (int c = 0; c < Model().GetDataColumnCount(); ++c) {
            cells.push_back(Model().GetCellText(row, c).toStdString());
        }
        return cells;
    }
    // Sends a real click instead of calling accept(), so the dialog's own checks run and may
    // refuse to close.
    void Ok() { QTest::mouseClick(dialog.OkButton(), Qt::LeftButton); }
};

// The grid shows a mask in place of the password, so the dialog has to tell an untouched mask from
// typed text. The test edits a different column in one row and the password cell in another, then
// compares the complete text written on OK.
TEST(SipAuthentication, StoredPasswordsAreMaskedAndKeptUnlessTheirCellChanges)
{
    CAuthFixture f;
    f.dialog.SetRealmText(R"("home"="alice":"s3cret";"work"="bob":"";"lab"="carol":"old")");
    f.dialog.Prepare();
    f.dialog.show();
    ASSERT_EQ(f.Model().GetRowCount(), 3);
    // The stored password has six characters and the mask five, so the mask does not give away the
    // length. The empty password of the next row stays empty, which lets the user see that none is
    // set.
    EXPECT_EQ(f.Row(0), (std::vector<std::string>{"home", "alice", "*****"}));
    EXPECT_EQ(f.Row(1), (std::vector<std::string>{"work", "bob", ""}));
    EXPECT_TRUE(f.dialog.AddButton()->isVisible());
    SaveScreenshot(f.dialog, FW_SCREENSHOT_DIR, "pages_sip_authentication_dialog");
    // Row 0: another realm, the stored password stays. Row 2: the five
    // asterisks typed become the password.
    f.Model().CommitEdit(0, 0, "house");
    f.Model().CommitEdit(2, 2, "*****");
    f.Ok();
    ASSERT_EQ(f.dialog.result(), QDialog::Accepted);
    std::string text;
    f.dialog.GetRealmText(text);
    EXPECT_EQ(text, R"("house"="alice":"s3cret";"work"="bob":"";"lab"="carol":"*****")");
}

// The readable first entry is still shown, but accepting would write back that one row and lose
// the rest of the text. OK therefore has to prompt and stay open, and cancelling has to return the
// original string untouched.
TEST(SipAuthentication, ABrokenTextRefusesOkWithThePositionAndCancelKeepsIt)
{
    CAuthFixture f;
    const std::string broken = R"("r"="u":"p";"r2"="u2")";
    f.dialog.SetRealmText(broken);
    f.dialog.Prepare();
    f.dialog.show();
    EXPECT_EQ(f.Model().GetRowCount(), 1);
    f.Ok();
    EXPECT_TRUE(f.dialog.isVisible());
    EXPECT_NE(f.dialog.result(), QDialog::Accepted);
    ASSERT_EQ(f.prompter.texts.size(), 1u);
    // The message counts from 1 while the parser counts from 0: the fault at offset 21 is shown as
    // character 22.
    EXPECT_NE(f.prompter.texts[0].find("from character 22 on"), std::string::npos) << f.prompter.texts[0];
    f.dialog.reject();
    std::string text;
    f.dialog.GetRealmText(text);
    EXPECT_EQ(text, broken);
}

// The number in a new row's name comes from a running count, not from the row count. Rows 1 and 2
// are added and row 1 is deleted, which leaves one row; the next is still NewRealm3. Numbering by
// row count would produce a second NewRealm2.
TEST(SipAuthentication, AddNumbersNewRowsAndDeleteNeedsASelection)
{
    CAuthFixture f;
    f.dialog.Prepare();
    f.dialog.show();
    EXPECT_FALSE(f.dialog.DeleteButton()->isEnabled());
    f.dialog.OnAdd();
    f.dialog.OnAdd();
    // Selecting a cell is what enables Delete, and the same selection tells OnDelete() which row
    // to remove.
    f.dialog.Grid()->SelectCell(0, 0, false);
    EXPECT_TRUE(f.dialog.DeleteButton()->isEnabled());
    f.dialog.OnDelete();
    f.dialog.OnAdd();
    f.Model().CommitEdit(1, 2, "pw");
    EXPECT_EQ(f.Row(0), (std::vector<std::string>{"NewRealm2", "NewUser2", ""}));
    f.Ok();
    std::string text;
    f.dialog.GetRealmText(text);
    EXPECT_EQ(text, R"("NewRealm2"="NewUser2":"";"NewRealm3"="NewUser3":"pw")");
}

// Each mode runs in its own block, so the first fixture and its dialog are destroyed before the
// second is built.
TEST(SipAuthentication, TableAndFifthGenerationModesWriteTheirRowsBack)
{
    {
        CAuthFixture f;
        CSipAuthentication row;
        row.SetFromStruct(VxCore::SipAuthentication{"realm", "user", "pw"});
        // Two equal rows: only the second is edited, so a change that landed in the wrong row
        // would show.
        f.dialog.SetAuthenticationRows({row, row});
        f.dialog.Prepare();
        f.dialog.show();
        // In table mode the rows can be edited but not added or removed, unlike the text mode,
        // where the Add button is visible.
        EXPECT_FALSE(f.dialog.AddButton()->isVisible());
        EXPECT_FALSE(f.dialog.DeleteButton()->isVisible());
        f.Model().CommitEdit(1, 1, "other");
        f.Ok();
        std::vector<CSipAuthentication> back;
        f.dialog.GetAuthenticationRows(back);
        ASSERT_EQ(back.size(), 2u);
        EXPECT_EQ(Str(back[1].GetStruct().strUserName), "other");
        // The grid was never given a new password, so the stored one must come back, not its mask.
        EXPECT_EQ(Str(back[1].GetStruct().strPassword), "pw");
    }
    {
        CAuthFixture f(true);
        const auto auth = [](short applyTo, const char* endPoint) {
            CSipAuthentication_gen5 a;
            a.SetFromStruct(VxCore::SipAuthentication_gen5{applyTo, endPoint, "r", "u", "pw"});
            return a;
        };
        const auto ua = [](const char* port) {
            CSipUA_gen5 u;
            u.SetFromStruct(VxCore::SipUA_gen5{port, "n", "f"});
            return u;
        };
        // The three codes cover different cases: 100 is displayed as "Unit", 300 has no name and
        // is displayed with its number, and 200 is the row that gets switched to "Unit" below.
        f.dialog.SetAuthentication_gen5Rows({auth(100, "slot1"), auth(300, "slot2"), auth(200, "slot1")});
        f.dialog.SetUserAgents_gen5({ua("slot1"), ua(""), ua("slot2")});
        // The choices are built from the user agents' ports, not from the authentication rows. The
        // ports slot1, empty and slot2 give one empty choice in front of the two names; the agent
        // without a port does not add another.
        EXPECT_EQ(f.dialog.GetEndPointChoices(), (QStringList{"", "slot1", "slot2"}));
        f.dialog.Prepare();
        f.dialog.show();
        EXPECT_EQ(f.Row(0), (std::vector<std::string>{"1", "Unit", "slot1", "r", "u", "*****"}));
        EXPECT_EQ(f.Row(1), (std::vector<std::string>{"2", "Unknown (300)", "slot2", "r", "u", "*****"}));
        // Changes the code of the third row from 200 to 100. Its slot1 must then go, although the
        // first row, also "Unit" but not edited, keeps the same end point.
        f.Model().CommitEdit(2, 1, "Unit");
        f.Model().CommitEdit(2, 5, "new");
        SaveScreenshot(f.dialog, FW_SCREENSHOT_DIR, "pages_sip_authentication_gen5_dialog");
        f.Ok();
        std::vector<CSipAuthentication_gen5> back;
        f.dialog.GetAuthentication_gen5Rows(back);
        ASSERT_EQ(back.size(), 3u);
        // Untouched rows go back as they came, an unknown code too; "Unit"
        // chosen drops the end point.
        EXPECT_EQ(back[0].GetStruct().nApplyTo, 100);
        EXPECT_EQ(Str(back[0].GetStruct().strEndPoint), "slot1");
        EXPECT_EQ(back[1].GetStruct().nApplyTo, 300);
        EXPECT_EQ(Str(back[1].GetStruct().strEndPoint), "slot2");
        EXPECT_EQ(back[2].GetStruct().nApplyTo, 100);
        EXPECT_EQ(Str(back[2].GetStruct().strEndPoint), "");
        EXPECT_EQ(Str(back[2].GetStruct().strPassword), "new");
        EXPECT_EQ(Str(back[0].GetStruct().strPassword), "pw");
    }
}

CUnitId Unit()
{
    return CUnitId("02005EA1B2C3", 1, 1, true);
}

// A classic SIP dialog with the given groups present.
struct CSipFixture : CWithApplication {
    CScriptedPrompter prompter;
    CSipTemplate item;
    CSipDlg dialog;
    // Stands in for running a nested dialog: it receives the dialog and returns its result code.
    // Left empty, it makes a nested dialog count as cancelled.
    std::function<int(QDialog&)> nested;

    // Copies in just the groups asked for. A negative count leaves that group out altogether,
    // whereas 0 would copy in an empty list. The copies and the FXO switch come before Prepare(),
    // and the dialog is shown last.
    CSipFixture(bool server, bool proxy, bool location, bool fxo, int userAgents, int v2Agents, int authRows)
        : item(Unit(), std::vector<bool>(CSipTemplate::kFlagCount, true)), dialog(item, prompter, nullptr)
    {
        // The runner captures this fixture and outlives the constructor, so the destructor has to
        // take it out again.
        SetDialogRunner([this](QDialog& d) { return nested ? nested(d) : static_cast<int>(QDialog::Rejected); });
        if (fxo) {
            dialog.SetFxoSupported();
        }
        if (server) {
            CSipServer s;
            s.SetFromStruct(VxCore::SipServer{false, "registrar.example", 5060, "proxy.example", 5061});
            dialog.CopyIn(s);
        }
        if (proxy) {
            CSipServerProxy p;
            // DHCP mode and proxy host differ from the server group's on purpose, so a test can
            // tell which group a displayed value came from.
            p.SetFromStruct(VxCore::SipServerProxy{true, "proxy-group.example", 5062});
            dialog.CopyIn(p);
        }
        if (location) {
            CSipTelephonyLocation l;
            l.SetFromStruct(VxCore::SipTelephonyLocation{"49", "89"});
            dialog.CopyIn(l);
        }
        if (userAgents >= 0) {
            std::vector<CSipUA> rows(static_cast<size_t>(userAgents));
            for (int i = 0; i < userAgents; ++i) {
                const std::string n = std::to_string(i + 1);
                // The pointers come from temporary strings, which live until the end of this full
                // statement, so SetFromStruct has finished by then.
                rows[static_cast<size_t>(i)].SetFromStruct(VxCore::SipUA{("user" + n).c_str(), ("line " + n).c_str()});
            }
            dialog.CopyIn(rows);
        }
        if (v2Agents >= 0) {
            std::vector<CSipUA_v2> rows(static_cast<size_t>(v2Agents));
            for (int i = 0; i < v2Agents; ++i) {
                // The prefix flag alternates: off for the first agent, on for the second, so both
                // displayed texts occur with two agents.
                rows[static_cast<size_t>(i)].SetFromStruct(
                    VxCore::SipUA_v2{"2001", "desk", R"("r"="u":"p")", i % 2 == 1});
            }
            dialog.CopyIn(rows);
        }
        if (authRows >= 0) {
            std::vector<CSipAuthentication> rows(static_cast<size_t>(authRows));
            for (int i = 0; i < authRows; ++i) {
                rows[static_cast<size_t>(i)].SetFromStruct(
                    VxCore::SipAuthentication{("realm" + std::to_string(i)).c_str(), "u", "p"});
            }
            dialog.CopyIn(rows);
        }
        dialog.Prepare();
        dialog.show();
    }
    // Removes the runner that holds a pointer to this fixture, so that a dialog opened by a later
    // test cannot call into a destroyed object.
    ~CSipFixture() { SetDialogRunner(nullptr); }
    void Ok() { QTest::mouseClick(dialog.OkButton(), Qt::LeftButton); }
};

// Shows one dialog for each mix of groups, then changes the proxy and clicks OK. With both groups
// present, the single proxy field is written to both of them.
TEST(SipDialog, TheRegistrarComesFromTheServerGroupAndOkWritesItBack)
{
    struct Case {
        const char* label;
        bool server, proxy, fxo;
        const char* registrarShown;
        bool dhcpShown;
        const char* proxyShown;
    } cases[] = {
        {"server alone", true, false, false, "registrar.example", false, "proxy.example"},
        // The proxy group wins the check and the proxy; the registrar stays.
        {"server and proxy group", true, true, false, "registrar.example", true, "proxy-group.example"},
        {"proxy group alone", false, true, false, "", true, "proxy-group.example"},
        {"FXO: registrar read-only", true, false, true, "registrar.example", false, "proxy.example"},
    };
    for (const Case& c : cases) {
        CSipFixture f(c.server, c.proxy, true, c.fxo, -1, -1, -1);
        EXPECT_EQ(f.dialog.RegistrarEdit()->text().toStdString(), c.registrarShown) << c.label;
        EXPECT_EQ(f.dialog.DhcpCheck()->isChecked(), c.dhcpShown) << c.label;
        EXPECT_EQ(f.dialog.ProxyEdit()->text().toStdString(), c.proxyShown) << c.label;
        // Read-only and disabled are separate states: FXO leaves the registrar enabled but locked,
        // while a missing server group disables the field.
        EXPECT_EQ(f.dialog.RegistrarEdit()->isReadOnly(), c.fxo) << c.label;
        EXPECT_EQ(f.dialog.RegistrarEdit()->isEnabled(), c.server) << c.label;
        f.dialog.ProxyEdit()->setText("new-proxy");
        f.Ok();
        ASSERT_EQ(f.dialog.result(), QDialog::Accepted) << c.label;
        const CSipDlg::SCopies& copies = f.dialog.Copies();
        // A group's copy is looked at only where the fixture copied that group in; the others have
        // nothing to dereference.
        if (c.server) {
            EXPECT_EQ(Str(copies.server->GetStruct().strRegistrarHost), "registrar.example") << c.label;
            EXPECT_EQ(Str(copies.server->GetStruct().strProxyHost), "new-proxy") << c.label;
            // The check was left alone: the server keeps its own mode, also
            // where the proxy group's was shown.
            EXPECT_FALSE(copies.server->GetStruct().bUseDhcp) << c.label;
        }
        if (c.proxy) {
            EXPECT_EQ(Str(copies.proxy->GetStruct().strProxyHost), "new-proxy") << c.label;
        }
    }
}

TEST(SipDialog, GridsLocationAndTheirCopies)
{
    {
        // Version-2 user agents: the prefix column sets the flag.
        CSipFixture f(true, false, false, false, -1, 2, -1);
        CTableEditModel& m = f.dialog.Grid()->Model();
        ASSERT_EQ(m.GetDataColumnCount(), 4);
        EXPECT_EQ(m.GetCellText(0, 1), "<none>");
        EXPECT_EQ(m.GetCellText(1, 1), "CC+AC");
        // No location group was copied in, so its fields are off; the second block passes one and
        // finds the field enabled with its value.
        EXPECT_FALSE(f.dialog.CountryCodeEdit()->isEnabled());
        // The two flags are swapped, which tests setting and clearing in one run.
        m.CommitEdit(0, 1, "CC+AC");
        m.CommitEdit(1, 1, "<none>");
        m.CommitEdit(1, 3, "hall");
        f.Ok();
        const auto& rows = *f.dialog.Copies().userAgentsV2;
        EXPECT_TRUE(rows[0].GetStruct().bPrefixCcAc);
        EXPECT_FALSE(rows[1].GetStruct().bPrefixCcAc);
        EXPECT_EQ(Str(rows[1].GetStruct().strFriendlyName), "hall");
        // The agent's credentials text has not been edited here; it must survive the rewrite of
        // the other fields in the same row.
        EXPECT_EQ(Str(rows[1].GetStruct().strAuthenticationRealm), R"("r"="u":"p")");
    }
    {
        CSipFixture f(true, false, true, false, 2, -1, -1);
        CTableEditModel& m = f.dialog.Grid()->Model();
        // Classic user agents lack the prefix column, so the user name sits in column 1 here.
        ASSERT_EQ(m.GetDataColumnCount(), 3);
        EXPECT_TRUE(f.dialog.CountryCodeEdit()->isEnabled());
        EXPECT_EQ(f.dialog.CountryCodeEdit()->text(), "49");
        f.dialog.AreaCodeEdit()->setText("30");
        m.CommitEdit(1, 1, "user9");
        SaveScreenshot(f.dialog, FW_SCREENSHOT_DIR, "pages_sip_dialog_offline");
        f.Ok();
        EXPECT_EQ(Str(f.dialog.Copies().location->GetStruct().strAreaCode), "30");
        EXPECT_EQ(Str((*f.dialog.Copies().userAgents)[1].GetStruct().strUserName), "user9");
    }
}

// In a QDialog, Return normally triggers the default button and Escape rejects. While a cell is
// being edited, the grid has to consume both keys, or a user finishing a cell would close the
// dialog with it.
TEST(SipDialog, EnterAndEscapeInACellEndTheEditNotTheDialog)
{
    for (int key : {Qt::Key_Return, Qt::Key_Escape}) {
        CSipFixture f(true, false, false, false, 2, -1, -1);
        f.dialog.Grid()->SelectCell(0, 1, false);
        f.dialog.Grid()->BeginEdit(0, 1);
        ASSERT_TRUE(f.dialog.Grid()->IsEditing()) << key;
        // The open cell editor is a child of the grid's viewport, not of the grid directly.
        QWidget* editor = f.dialog.Grid()->viewport()->findChild<QLineEdit*>();
        ASSERT_NE(editor, nullptr) << key;
        QTest::keyClicks(editor, "x");
        QTest::keyClick(editor, static_cast<Qt::Key>(key));
        EXPECT_FALSE(f.dialog.Grid()->IsEditing()) << key;
        // This check catches both keys. The result check below can only notice Return, as a dialog
        // closed by Escape is not accepted either.
        EXPECT_TRUE(f.dialog.isVisible()) << key;
        EXPECT_NE(f.dialog.result(), QDialog::Accepted) << key;
    }
}

// The authentication rows are split evenly among the agents, in order. With 8 rows and 4 agents
// each has 2, so the agent at index 3 gets rows 6 and 7. Where the rows do not divide evenly, as
// with 3 for 4 or 7 for 3, nothing opens and the edited mark stays off.
TEST(SipDialog, AuthenticationOpensTheSelectedAgentsShareAndMarksTheEditOnlyOnOk)
{
    struct Case {
        const char* label;
        int userAgents, authRows, selected;
        int answer;
        std::vector<std::string> realmsOffered; // empty: nothing opens
        bool edited;
    } cases[] = {
        {"4 agents, 8 rows, the fourth", 4, 8, 3, QDialog::Accepted, {"realm6", "realm7"}, true},
        {"4 agents, 8 rows, cancelled", 4, 8, 0, QDialog::Rejected, {"realm0", "realm1"}, false},
        {"4 agents, 3 rows", 4, 3, 0, QDialog::Accepted, {}, false},
        {"3 agents, 7 rows", 3, 7, 0, QDialog::Accepted, {}, false},
    };
    for (const Case& c : cases) {
        CSipFixture f(true, false, false, false, c.userAgents, -1, c.authRows);
        std::vector<std::string> offered;
        // Runs inside the click below, while the locals it captures by reference are still alive.
        f.nested = [&](QDialog& d) {
            auto* auth = dynamic_cast<CSipAuthenticationDlg*>(&d);
            EXPECT_NE(auth, nullptr);
            // The null test is repeated because EXPECT_NE does not stop the function, and the
            // ASSERT macros cannot be used in a lambda that returns a value.
            for (int r = 0; auth != nullptr && r < auth->Grid()->Model().GetRowCount(); ++r) {
                offered.push_back(auth->Grid()->Model().GetCellText(r, 0).toStdString());
            }
            if (auth != nullptr && c.answer == QDialog::Accepted) {
                auth->Grid()->Model().CommitEdit(0, 1, "changed");
                // The edit is committed before accept(), so that it is part of what the dialog
                // hands back.
                auth->accept();
            }
            return c.answer;
        };
        f.dialog.Grid()->SelectCell(c.selected, 1, false);
        EXPECT_TRUE(f.dialog.AuthenticationButton()->isEnabled()) << c.label;
        QTest::mouseClick(f.dialog.AuthenticationButton(), Qt::LeftButton);
        EXPECT_EQ(offered, c.realmsOffered) << c.label;
        EXPECT_EQ(f.dialog.IsAuthenticationEdited(), c.edited) << c.label;
        if (c.edited) {
            // Row 0 of the nested dialog is row 6 of the full list: agent 3 times 2 rows, plus 0.
            // Row 5 belongs to the agent before it and must keep its old user.
            EXPECT_EQ(Str((*f.dialog.Copies().authentication)[6].GetStruct().strUserName), "changed") << c.label;
            EXPECT_EQ(Str((*f.dialog.Copies().authentication)[5].GetStruct().strUserName), "u") << c.label;
        }
    }
}

// A fifth-generation dialog with the end point and, optionally, the ALG.
struct CGen5Fixture : CWithApplication {
    CScriptedPrompter prompter;
    CSipTemplate item;
    CSip_gen5Dlg dialog;

    // Without the ALG its group is never copied in, which is how a dialog for a unit lacking it
    // looks. The two user agents are identical, so an edit to one can be told from the other.
    explicit CGen5Fixture(bool alg)
        : item(Unit(), std::vector<bool>(CSipTemplate::kFlagCount, true)), dialog(item, prompter, nullptr)
    {
        CSipServer_gen5 s;
        s.SetFromStruct(VxCore::SipServer_gen5{5060, "reg", "prx", "out"});
        dialog.CopyIn(s);
        if (alg) {
            CSipALG a;
            a.SetFromStruct(VxCore::SipALG{5070, "route"});
            dialog.CopyIn(a);
        }
        CSipUA_gen5 ua;
        ua.SetFromStruct(VxCore::SipUA_gen5{"slot1", "3001", "front"});
        dialog.CopyIn(std::vector{ua, ua});
        dialog.Prepare();
        dialog.show();
    }
    // Clears first, as key clicks add to the text already there. Unlike setText(), they pass
    // through the field's input handling as a user's typing would.
    void Type(QLineEdit* edit, const QString& text)
    {
        edit->clear();
        QTest::keyClicks(edit, text);
    }
    void Ok() { QTest::mouseClick(dialog.OkButton(), Qt::LeftButton); }
};

// A port is stored in 16 bits, so an unchecked conversion would turn 65536 into 0, 70000 into 4464
// and -1 into 65535, each a plausible port. The dialog must refuse such a text with one message,
// stay open and leave its copy alone.
TEST(SipGen5Dialog, PortsOutsideSixteenBitsAreRefusedNeverWrapped)
{
    struct Case {
        const char* label;
        QLineEdit* (CSip_gen5Dlg::*field)() const;
        QString text;
        // Null means the text is accepted; otherwise this is the one message expected.
        const char* refusal;
        // The server's listen port after the click, also in the ALG cases. 5060 is the value from
        // the fixture, so it means nothing was written.
        int stored;
    } cases[] = {
        {"65535", &CSip_gen5Dlg::ListenPortEdit, "65535", nullptr, 65535},
        {"0", &CSip_gen5Dlg::ListenPortEdit, "0", nullptr, 0},
        {"65536", &CSip_gen5Dlg::ListenPortEdit, "65536", "Please enter an integer between 0 and 65535.", 5060},
        {"70000", &CSip_gen5Dlg::ListenPortEdit, "70000", "Please enter an integer between 0 and 65535.", 5060},
        {"-1", &CSip_gen5Dlg::ListenPortEdit, "-1", "Please enter an integer between 0 and 65535.", 5060},
        {"not a number", &CSip_gen5Dlg::ListenPortEdit, "50x", "Please enter an integer.", 5060},
        {"ALG 70000", &CSip_gen5Dlg::AlgListenPortEdit, "70000", "Please enter an integer between 0 and 65535.",
         5060},
        {"ALG empty", &CSip_gen5Dlg::AlgListenPortEdit, "", "Please enter an integer.", 5060},
    };
    for (const Case& c : cases) {
        CGen5Fixture f(true);
        // The outer parentheses are required: a call binds tighter than the .* operator.
        f.Type((f.dialog.*c.field)(), c.text);
        f.Ok();
        if (c.refusal == nullptr) {
            EXPECT_EQ(f.dialog.result(), QDialog::Accepted) << c.label;
        } else {
            EXPECT_TRUE(f.dialog.isVisible()) << c.label;
            EXPECT_EQ(f.prompter.texts, std::vector<std::string>{c.refusal}) << c.label;
        }
        EXPECT_EQ(f.dialog.Copies().server->GetStruct().usListenPort, c.stored) << c.label;
    }
}

// Edits one server field and one user name, then checks that these reach the copies while the
// agent's port, shown in a read-only column, keeps its value.
TEST(SipGen5Dialog, OkCopiesFieldsAndNamesButNeverTheEndpoint)
{
    CGen5Fixture f(false);
    CTableEditModel& m = f.dialog.Grid()->Model();
    EXPECT_TRUE(m.IsColumnReadOnly(1));
    EXPECT_EQ(f.dialog.AlgListenPortEdit()->text(), "0");
    // No authentication rows were copied in, so there is nothing to open; hidden and disabled both
    // count.
    EXPECT_TRUE(f.dialog.AuthenticationButton()->isHidden() || !f.dialog.AuthenticationButton()->isEnabled());
    f.Type(f.dialog.OutboundProxyEdit(), "edge.example");
    // No ALG: its fields are off, and even a bad value is neither checked
    // nor written.
    EXPECT_FALSE(f.dialog.AlgListenPortEdit()->isEnabled());
    EXPECT_FALSE(f.dialog.FirstRouteHostEdit()->isEnabled());
    // Uses setText() because a disabled field takes no typed keys. 99999 would be refused if the
    // field were checked, so an accepted dialog proves that it was skipped.
    f.dialog.AlgListenPortEdit()->setText("99999");
    m.CommitEdit(1, 2, "3002");
    SaveScreenshot(f.dialog, FW_SCREENSHOT_DIR, "pages_sip_gen5_dialog_offline");
    f.Ok();
    ASSERT_EQ(f.dialog.result(), QDialog::Accepted);
    const CSip_gen5Dlg::SCopies& c = f.dialog.Copies();
    EXPECT_EQ(Str(c.server->GetStruct().strProxyOutboundHost), "edge.example");
    EXPECT_EQ(Str((*c.userAgents)[1].GetStruct().strUserName), "3002");
    EXPECT_EQ(Str((*c.userAgents)[1].GetStruct().strPort), "slot1");
    // The ALG copy must still be marked as not read after OK, since no group was ever copied in.
    EXPECT_FALSE(c.alg.Read());
}

} // namespace
