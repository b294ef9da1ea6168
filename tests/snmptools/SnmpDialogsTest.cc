// The SNMP preference, SNMPv3 security and user confirmation dialogs
// offscreen, without a server: what each choice enables, the range and pass
// phrase checks with their messages, the group choice, and the names.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest/QTest>

#include "client/snmptools/mib/FindNodeDlg.h"
#include "client/snmptools/snmpv3/SnmpPrefsDlg.h"
#include "client/snmptools/snmpv3/SnmpV3SecurityDlg.h"
#include "client/snmptools/snmpv3/SnmpV3UserDlgs.h"
#include "tests/snmptools/SnmpToolsTestHost.h"

namespace {

// Drives real dialog objects through their widgets and compares what they enable, refuse and
// return. A test fills a values structure, builds a dialog with the scripted host, changes fields,
// presses OK or calls accept, then reads result() and Values(). The host stands in for the
// surrounding window: it answers pass phrase requests, runs nested dialogs through a callback,
// supplies target units and records the messages shown. Those scripts and records last for a whole
// test, so loops clear or set them before the next dialog is built or used.
class SnmpDialogsTest : public ::testing::Test {
protected:
    // Qt widgets cannot be created without an application object, so this runs ahead of the test
    // body. The host below is a member and is constructed earlier still, together with the
    // fixture.
    void SetUp() override { TestApplication(); }
    CTestHost m_host;
};

// Versions are identified by the numbers 0, 1 and 3. The two bulk fields are open for 1 and 3 and
// the security button for 3 alone.
TEST_F(SnmpDialogsTest, TheVersionDecidesWhatCanBeEdited)
{
    const struct {
        int version;
        bool bulk;
        bool security;
    } cases[] = {{0, false, false}, {1, true, false}, {3, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        CSnmpPrefsValues in;
        in.version = c.version;
        CSnmpPrefsDlg dialog(m_host, {0, 1, 3}, true, in);
        EXPECT_EQ(dialog.VersionList()->currentData().toInt(), c.version);
        EXPECT_EQ(dialog.NonRepeatersEdit()->isEnabled(), c.bulk);
        EXPECT_EQ(dialog.MaxRepetitionsEdit()->isEnabled(), c.bulk);
        EXPECT_EQ(dialog.SecurityButton()->isEnabled(), c.security);
    }
    // A version that is not offered: the first entry of the sorted list.
    CSnmpPrefsValues in;
    // With 0 requested and {3, 1} offered, sorting puts 1 first and that entry is selected.
    // Pressing OK then returns 1, so the caller gets the version that was on display and not the
    // one it passed in.
    in.version = 0;
    CSnmpPrefsDlg dialog(m_host, {3, 1}, true, in);
    EXPECT_EQ(dialog.VersionList()->currentText().toStdString(), CUnitData::GetSnmpVersionText(1));
    QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.Values().version, 1);
}

// Runs the same edits twice, once cancelled and once accepted, so any difference in the result
// comes from how the security dialog was closed. The preferences themselves are confirmed with OK
// both times.
TEST_F(SnmpDialogsTest, SnmpV3SecurityValuesTravelThroughThePreferences)
{
    CSnmpPrefsValues in;
    in.version = 3;
    in.userName = "fwadmin";
    in.contextName = "ctx";
    in.securityLevel = 1;
    in.authProtocol = -1;
    m_host.answerPassPhrase = true;
    m_host.newPass = "auth-pass-phrase";
    // Cancel keeps the values; OK brings the security dialog's back.
    for (const bool accept : {false, true}) {
        SCOPED_TRACE(accept);
        // The host calls this in place of running the nested dialog modally, which would block the
        // test. It captures the loop variable by reference, so it has to be installed again on
        // each pass.
        m_host.runDialog = [&](QDialog& d) {
            // The cast to a reference throws if the preferences open some other dialog, so a wrong
            // dialog cannot go unnoticed.
            auto& security = dynamic_cast<CSnmpV3SecurityDlg&>(d);
            EXPECT_EQ(security.UserEdit()->text(), "fwadmin");
            EXPECT_EQ(security.ContextEdit()->text(), "ctx");
            // isVisibleTo asks whether the button would appear once the dialog is shown. isVisible
            // would be false for any widget here, since the dialog is not on screen.
            EXPECT_FALSE(security.TargetButton()->isVisibleTo(&security));
            security.UserEdit()->setText("operator");
            // The level comes first: the authentication group is disabled below level 2, and
            // click() does nothing on a disabled button. After that the pass phrase request is
            // answered from the host's newPass.
            security.LevelButton(2)->click();
            security.AuthList()->setCurrentIndex(1);
            security.AuthPasswordButton()->click();
            if (accept) security.accept();
            // When accepting, the dialog's own result is passed on instead of a fixed value, so a
            // validation that refused the input would show up as a rejection.
            return accept ? security.result() : int(QDialog::Rejected);
        };
        CSnmpPrefsDlg dialog(m_host, {0, 1, 3}, false, in);
        dialog.SecurityButton()->click();
        QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
        const CSnmpPrefsValues out = dialog.Values();
        EXPECT_EQ(out.userName, accept ? "operator" : "fwadmin");
        EXPECT_EQ(out.securityLevel, accept ? 2 : 1);
        EXPECT_EQ(out.authProtocol, accept ? 1 : -1);
        EXPECT_EQ(out.authPassPhrase, accept ? "auth-pass-phrase" : "");
        EXPECT_EQ(out.contextName, "ctx");
    }
}

// Checks run in the order port, time-out, retries, non-repeaters, maximum repetitions and stop at
// the first failure. In the "port first" case the time-out of 30001 is wrong as well, but just the
// port message may appear.
TEST_F(SnmpDialogsTest, OutOfRangeNumbersAreRefusedInOrderAndTheDialogStaysOpen)
{
    const struct {
        const char* what;
        const char* port;
        const char* timeout;
        const char* retries;
        const char* nonRepeaters;
        const char* maxRepetitions;
        const char* message;  // empty: accepted
    } cases[] = {
        {"the largest values", "65535", "30000", "30000", "65535", "65535", ""},
        {"port first", "65536", "30001", "1", "0", "0", "The port number must be between 0 and 65535"},
        {"time-out", "161", "30001", "1", "0", "0", "The timeout value must be between 0 and 30000"},
        {"retries capped", "161", "1000", "30001", "0", "0", "The number of retries must be between 0 and 30000"},
        {"non repeaters, even when disabled", "161", "1000", "1", "65536", "0",
         "The non repeaters value must be between 0 and 65535"},
        {"max repetitions", "161", "1000", "1", "0", "70000",
         "The maximum repetitions value must be between 0 and 65535"},
        {"not a number", "16x", "1000", "1", "0", "0", "Please enter an unsigned integer."},
        {"negative", "161", "-1", "1", "0", "0", "Please enter an unsigned integer."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m_host.prompter.texts.clear();
        CSnmpPrefsValues in;
        // Version 0 disables the two bulk fields, yet 65536 in one of them must still be refused:
        // the check covers the values whether or not they can be edited. setText works on disabled
        // fields, which is how the case gets there.
        in.version = 0;
        CSnmpPrefsDlg dialog(m_host, {0, 1, 3}, true, in);
        dialog.PortEdit()->setText(c.port);
        dialog.TimeoutEdit()->setText(c.timeout);
        dialog.RetriesEdit()->setText(c.retries);
        dialog.NonRepeatersEdit()->setText(c.nonRepeaters);
        dialog.MaxRepetitionsEdit()->setText(c.maxRepetitions);
        QTest::keyClicks(dialog.CommunityEdit(), "private");
        QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
        // One row has no message, so the expected numbers below can be fixed. They are the upper
        // limits themselves, which shows that the ranges are inclusive.
        if (*c.message == '\0') {
            EXPECT_TRUE(m_host.prompter.texts.empty());
            EXPECT_EQ(dialog.result(), QDialog::Accepted);
            const CSnmpPrefsValues out = dialog.Values();
            EXPECT_EQ(out.port, 65535u);
            EXPECT_EQ(out.timeout, 30000u);
            EXPECT_EQ(out.retries, 30000u);
            EXPECT_EQ(out.community, "private");
        } else {
            // Comparing the whole list proves that there was exactly one message, not merely that
            // the expected one was among several.
            EXPECT_EQ(m_host.prompter.texts, std::vector<std::string>{c.message});
            EXPECT_NE(dialog.result(), QDialog::Accepted);
        }
    }
}

// Level 2 needs an authentication pass phrase and level 3 a privacy one in addition, checked in
// that order. emptyAccepted permits leaving a phrase out, but not entering a short one: seven
// characters are refused even then, as the minimum is eight.
TEST_F(SnmpDialogsTest, SecurityLevelsNeedPassPhrasesUnlessEmptyIsAccepted)
{
    const struct {
        const char* what;
        bool emptyAccepted;
        int level;
        const char* newAuth;
        const char* newPriv;
        const char* message;  // empty: accepted
    } cases[] = {
        {"level 1 needs nothing", false, 1, "", "", ""},
        {"level 2 from a unit keeps the stored pass phrase", true, 2, "", "", ""},
        {"level 2 from detection", false, 2, "", "", "Invalid Authentication password."},
        {"level 3, authentication first", false, 3, "", "", "Invalid Authentication password."},
        {"level 3 without privacy", false, 3, "auth-pass", "", "Invalid Privacy password."},
        {"seven characters", true, 2, "1234567", "", "Invalid Authentication password."},
        {"level 3 complete", false, 3, "auth-pass", "priv-pass", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m_host.prompter.texts.clear();
        m_host.passPhraseAsks.clear();
        // The host cancels the pass phrase dialog that follows a refusal. Otherwise the missing
        // phrase could be supplied and the refusal would no longer be what is tested.
        m_host.answerPassPhrase = false;
        CSnmpV3SecurityMode mode;
        mode.emptyAccepted = c.emptyAccepted;
        CSnmpV3SecurityValues in;
        in.userName = "fwadmin";
        in.securityLevel = c.level;
        in.newAuthPassPhrase = c.newAuth;
        in.newPrivPassPhrase = c.newPriv;
        CSnmpV3SecurityDlg dialog(m_host, mode, in);
        EXPECT_EQ(dialog.AuthGroup()->isEnabled(), c.level >= 2);
        EXPECT_EQ(dialog.PrivGroup()->isEnabled(), c.level == 3);
        QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
        if (*c.message == '\0') {
            EXPECT_EQ(dialog.result(), QDialog::Accepted);
            EXPECT_EQ(dialog.Values().securityLevel, c.level);
        } else {
            EXPECT_EQ(m_host.prompter.texts, std::vector<std::string>{c.message});
            // The matching pass phrase dialog opens at once.
            ASSERT_EQ(m_host.passPhraseAsks.size(), 1u);
            // rfind with position 0 can match at the start alone, so this is a prefix test. The
            // expected prefix is picked from the message, which ties a privacy complaint to the
            // privacy dialog and not to the authentication one.
            EXPECT_EQ(m_host.passPhraseAsks[0].rfind(std::string(c.message).find("Privacy") != std::string::npos
                                                         ? "SNMPv3 Privacy min 8"
                                                         : "SNMPv3 Authentication min 8",
                                                     0),
                      0u);
            EXPECT_NE(dialog.result(), QDialog::Accepted);
        }
    }
}

// Changing an existing user may lower the security level but not raise it, so the buttons up to
// the current level are enabled. User name and protocols are fixed, and the protocols appear as
// text instead of lists.
TEST_F(SnmpDialogsTest, ModifyingAUserOffersLowerLevelsAndItsGroupByExactName)
{
    CSnmpV3SecurityMode mode;
    mode.userNameEditable = false;
    mode.contextMode = false;
    mode.protocolsChangeable = false;
    mode.oldPassPhraseAsked = true;
    mode.emptyAccepted = true;
    mode.targetUnitsShown = true;
    const struct {
        const char* what;
        int level;
        std::string group;
        std::vector<bool> levelsEnabled;
        const char* chosen;
        int groupCount;
    } cases[] = {
        {"authNoPriv user in its group", 2, "fwAdmin", {true, true, false}, "fwAdmin", 3},
        {"noAuthNoPriv user, a group that is only a prefix", 1, "fw", {true, false, false}, "fw", 4},
        {"authPriv user", 3, "fwReadOnly", {true, true, true}, "fwReadOnly", 3},
    };
    // A scripted target choice stands for the window's unit tree.
    m_host.targets = {CUnitId("02005EA1E001", 1, 2, true)};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CSnmpV3SecurityValues in;
        in.userName = "fwadmin";
        in.securityLevel = c.level;
        in.authProtocol = 1;
        in.contextOrGroup = c.group;
        CSnmpV3SecurityDlg dialog(m_host, mode, in, {"fwReadOnly", "fwAdministrators", "fwAdmin"},
                                  CUnitId("02005EA1E005", 2, 1, true));
        for (int l = 1; l <= 3; ++l) EXPECT_EQ(dialog.LevelButton(l)->isEnabled(), c.levelsEnabled[l - 1]) << l;
        EXPECT_EQ(dialog.GroupList()->currentText().toStdString(), c.chosen);
        EXPECT_EQ(dialog.GroupList()->count(), c.groupCount);
        EXPECT_TRUE(dialog.UserEdit()->isReadOnly());
        EXPECT_EQ(dialog.AuthText()->text().toStdString(), c.level >= 2 ? "SHA" : "");
        // The protocol texts are empty at levels that do not use them: SHA appears from level 2
        // and DES at level 3.
        EXPECT_EQ(dialog.PrivText()->text().toStdString(), c.level == 3 ? "DES" : "");
        EXPECT_FALSE(dialog.AuthList()->isVisibleTo(&dialog));
        // Without a document the target choice says so.
        m_host.prompter.texts.clear();
        // The host must have targets for this click to count, because the button is disabled
        // without them and the message would not come.
        dialog.TargetButton()->click();
        EXPECT_EQ(m_host.prompter.texts, std::vector<std::string>{"UnitId and PDoc not initialised"});
        if (c.level == 2) {
            dialog.show();
            // The event loop has to run briefly so that the dialog is laid out and painted before
            // the picture is taken.
            QTest::qWait(20);
            SaveScreenshot(dialog, FW_SCREENSHOT_DIR, "snmpv3_security_modify");
        }
    }
    // A new pass phrase asks for the old one too.
    m_host.passPhraseAsks.clear();
    m_host.answerPassPhrase = true;
    m_host.oldPass = "old-pass-phrase";
    m_host.newPass = "new-pass-phrase";
    CSnmpV3SecurityValues in;
    in.userName = "fwadmin";
    in.securityLevel = 2;
    in.contextOrGroup = "fwAdmin";
    CSnmpV3SecurityDlg dialog(m_host, mode, in, {"fwAdmin", "fwReadOnly"}, CUnitId("02005EA1E005", 2, 1, true));
    dialog.AuthPasswordButton()->click();
    // The entry records that the request included the old pass phrase, which follows from
    // oldPassPhraseAsked in the mode.
    EXPECT_EQ(m_host.passPhraseAsks, std::vector<std::string>{"SNMPv3 Authentication (old asked) min 8"});
    dialog.accept();
    ASSERT_EQ(dialog.result(), QDialog::Accepted);
    const CSnmpV3SecurityValues out = dialog.Values();
    EXPECT_EQ(out.oldAuthPassPhrase, "old-pass-phrase");
    EXPECT_EQ(out.newAuthPassPhrase, "new-pass-phrase");
    EXPECT_EQ(out.contextOrGroup, "fwAdmin");
    // No targets were chosen, so the result has one unit, the one the dialog was opened for. The
    // host's scripted target has a different address and must not slip in.
    ASSERT_EQ(out.targetUnits.size(), 1u);
    EXPECT_EQ(out.targetUnits[0].m_macAddress, "02005EA1E005");
}

// Applies one set of names to the clone dialog, where the text is set by program, and to the
// security dialog, where it is typed. Lengths 32 and 33 mark the upper limit, and a blank is
// allowed inside a name but not in front.
TEST_F(SnmpDialogsTest, UserNamesAreOneToThirtyTwoCharactersWithoutALeadingBlank)
{
    const struct {
        std::string name;
        bool accepted;
    } cases[] = {
        {"", false},          {" lead", false},         {"in side", true},
        {"x", true},          {std::string(32, 'n'), true}, {std::string(33, 'n'), false},
    };
    const CUnitId unit("02005EA1E005", 2, 1, true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_host.prompter.texts.clear();
        CSnmpV3CloneUserDlg clone(m_host, unit, nullptr, "fwadmin");
        clone.NewUserEdit()->setText(QString::fromStdString(c.name));
        QTest::mouseClick(clone.OkButton(), Qt::LeftButton);
        EXPECT_EQ(clone.result() == QDialog::Accepted, c.accepted);
        // A refusal must come with a message and an acceptance without one, so the user is not
        // left with a dialog that stays open for no visible reason.
        EXPECT_EQ(m_host.prompter.texts.empty(), c.accepted);
        if (c.accepted) {
            EXPECT_EQ(clone.NewUserName(), c.name);
        }
        // The security dialog takes the same names, typed.
        CSnmpV3SecurityValues in;
        in.userName = "placeholder";
        CSnmpV3SecurityDlg security(m_host, CSnmpV3SecurityMode(), in);
        // The field starts with "placeholder". Without clearing it, the typed characters would be
        // added to that text and a different name would be tested.
        security.UserEdit()->clear();
        QTest::keyClicks(security.UserEdit(), QString::fromStdString(c.name));
        security.accept();
        // The edit box itself holds at most 32 characters.
        EXPECT_EQ(security.result() == QDialog::Accepted, c.accepted || c.name.size() == 33);
    }
    // Without "Set Target Unit..." the targets are the unit alone.
    CSnmpV3DeleteUserDlg del(m_host, unit, nullptr, "fwclone");
    EXPECT_TRUE(del.UserEdit()->isReadOnly());
    ASSERT_EQ(del.GetTargetUnits().size(), 1u);
    EXPECT_EQ(del.GetTargetUnits()[0].m_macAddress, "02005EA1E005");
    CSnmpV3DisableUserDlg disable(m_host, unit, nullptr);
    EXPECT_EQ(disable.windowTitle(), " Disable SNMP v1/v2");

    // A window without a target-unit dialog greys "Set Target Unit...".
    for (const bool can : {true, false}) {
        SCOPED_TRACE(can);
        // The targets are set before the dialogs are built, and both the disable dialog and the
        // security dialog must reflect them. An empty list means the host offers no choice.
        m_host.targets = can ? std::vector<CUnitId>{unit} : std::vector<CUnitId>{};
        CSnmpV3DisableUserDlg target(m_host, unit, nullptr);
        EXPECT_EQ(target.TargetButton()->isEnabled(), can);
        CSnmpV3SecurityMode shown;
        shown.targetUnitsShown = true;
        CSnmpV3SecurityDlg security(m_host, shown, CSnmpV3SecurityValues());
        EXPECT_EQ(security.TargetButton()->isEnabled(), can);
    }

    CSnmpV3CloneUserDlg clone(m_host, unit, nullptr, "fwadmin");
    clone.NewUserEdit()->setText("fwoperator");
    CSnmpPrefsValues prefs;
    // Version 3 opens the bulk fields and the security button, so the preferences picture shows
    // those controls enabled.
    prefs.version = 3;
    prefs.community = "private";
    CSnmpPrefsDlg prefsDialog(m_host, {0, 1, 3}, true, prefs);
    CMibBrowserOptions options;
    options.findText = "sysContact";
    options.matchCase = true;
    CFindNodeDlg find(options);
    // The element type is spelled out because pointers to different dialog classes have no common
    // type to deduce from a braced list. Showing them together lets one wait serve all the
    // pictures.
    for (QDialog* d : std::initializer_list<QDialog*>{&clone, &del, &disable, &prefsDialog, &find}) d->show();
    QTest::qWait(20);
    SaveScreenshot(clone, FW_SCREENSHOT_DIR, "snmpv3_clone");
    SaveScreenshot(del, FW_SCREENSHOT_DIR, "snmpv3_delete");
    SaveScreenshot(disable, FW_SCREENSHOT_DIR, "snmpv3_disable");
    SaveScreenshot(prefsDialog, FW_SCREENSHOT_DIR, "snmp_preferences");
    SaveScreenshot(find, FW_SCREENSHOT_DIR, "mib_find_node");
}

} // namespace
