// The configuration helper's pages offscreen, against a temp root whose data
// sources run on the suite's engine.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QScreen>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <signal.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/paths/Paths.h"
#include "platform/protect/Protect.h"
#include "platform/registry/RegistryTesting.h"
#include "server/db/OperatorTables.h"
#include "server/runtime/RegistryHelper.h"
#include "server/runtime/ServerSettings.h"
#include "common/qt/DialogFit.h"
#include "tests/fixtures/qt/ScriptedPrompter.h"
#include "tests/fixtures/qt/WindowSystemInput.h"
#include "tests/db/DbTestSupport.h"
#include "tools/config/ConfigApp.h"
#include "tools/config/ConfigPages.h"

namespace {

// The section the tests read and write directly. The pages, the command line run and the server's
// own reader are checked against the same values.
const char* kSection = "Settings";

void Screenshot(QWidget& widget, const char* name) {
    SaveScreenshot(widget, FW_SCREENSHOT_DIR, name);
}

// Fills the password dialog and presses OK; true when it closed.
std::function<bool(CDbPasswordDlg&)> TypePasswords(const QString& user, const QString& oldPassword,
                                                   const QString& newPassword, const QString& confirm) {
    // The arguments are captured by value, as the function runs later, when a button is clicked. A
    // disabled user field is left alone, so callers may pass an empty user there. A refused entry
    // leaves the dialog open, and the result is then not Accepted.
    return [=](CDbPasswordDlg& dialog) {
        if (dialog.UserEdit()->isEnabled()) dialog.UserEdit()->setText(user);
        dialog.OldEdit()->setText(oldPassword);
        dialog.NewEdit()->setText(newPassword);
        dialog.ConfirmEdit()->setText(confirm);
        dialog.accept();
        return dialog.result() == QDialog::Accepted;
    };
}

// Gives each test its own reference data in App(), the operator's tables in User(), a settings
// registry and a prompter that records messages instead of showing them. The tests drive the real
// pages through their widgets and then read back what was stored.
class ConfigPagesTest : public DbTest {
protected:
    // The base set-up comes first because the rows below are inserted through the data source it
    // provides.
    void SetUp() override {
        DbTest::SetUp();
        TestApplication();
        // id 1: SNMPv1; id 2: SNMPv2c; id 6: SNMPv3 with authentication only.
        InsertPref(App(), {1, 161, 0, 1000, 1, std::string("public"), 7, 2, std::string("u1"), std::string("c1"), 0,
                           std::string("auth-one"), 0, std::string("priv-one"), 1});
        InsertPref(App(), {2, 161, 1, 2000, 2, std::string("private"), 10, 0, std::string(), std::string(), 0,
                           std::string(), 0, std::string(), 1});
        // The last column is the security level, here 2 for authentication without privacy. A
        // privacy pass phrase is stored all the same, so that a test can show it is left alone
        // when the level does not use it.
        InsertPref(App(), {6, 1161, 3, 3000, 3, std::string("v3"), 12, 1, std::string("fwadmin"), std::string("ctx"),
                           1, std::string("auth-pass-6"), 0, std::string("priv-pass-6"), 2});
        // The names run in a different order from the ids, so a list sorted by id would be told
        // from one sorted by name. Only Alpha gateway, id 2, starts out unsupported.
        const struct {
            int32_t id;
            const char* description;
            int32_t supported;
        } types[] = {{1, "Zeta gateway", 1}, {2, "Alpha gateway", 0}, {3, "Mid gateway", 1}};
        for (const auto& t : types)
            Exec(App(),
                 "INSERT INTO \"UNIT_IDENTITY\" (\"UNIT_ID\", \"MIB_VERSION_ID\", \"PRODUCT_ID\", \"SNMP_PREF_ID\", "
                 "\"UNIT_DESCRIPTION\", \"UNIT_DEFAULT_NAME_CONFIG_FILE\", \"UNIT_FORMAT_CONFIG_FILE\", "
                 "\"UNIT_SUPPORTED\") VALUES (?, 1, 1, 1, ?, '', 0, ?)",
                 {t.id, std::string(t.description), t.supported});
    }

    // The values are bound by position, so a row needs 15 of them in the order of the columns
    // named here.
    static void InsertPref(const char* source, const std::vector<Value>& values, const char* table = "SNMP_PREF_GENERAL") {
        Exec(source,
             std::string("INSERT INTO \"") + table +
                 "\" (\"SNMP_PREF_ID\", \"REMOTE_PORT\", \"SNMP_VERSION\", \"TIMEOUT\", "
                 "\"RETRIES\", \"COMMUNITY_NAME\", \"MAX_REPETITION\", \"NON_REPETEARS\", \"SECURITY_NAME\", "
                 "\"CONTEXT_NAME\", \"AUTH_PROTOCOL\", \"AUTH_PASSWORD\", \"PRIV_PROTOCOL\", \"PRIV_PASSWORD\", "
                 "\"SECURITY_LEVEL\") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
             values);
    }

    // The stored default row of a unit type, read as the server reads it.
    CSnmpPrefRecord DefaultRow(int32_t id) {
        CDatabase database;
        database.Open(User());
        CSnmpPrefRecordSet records(&database, "SNMP_PREF_GEN_DEFAULT");
        records.SetFilter(CFilter().Equal("SNMP_PREF_ID", id));
        records.Open();
        EXPECT_FALSE(records.IsEOF()) << id;
        return records.GetRow();
    }

    // One entry per unit type in the order of the ids: Zeta, Alpha, Mid. The page lists them by
    // name, so positions here and in the list do not correspond.
    std::vector<std::string> Selection() {
        return Column(User(), "SELECT \"UNIT_SUPPORTED\" FROM \"UNIT_IDENTITY_SUPPORTED\" ORDER BY \"UNIT_ID\"");
    }

    // A missing value can only be told from a stored 0 by the status, so pass it where that
    // difference matters.
    uint32_t Dword(const char* name, long* status = nullptr) { return m_registry.GetDword(kSection, name, status); }

    CMFCRegistryHelper m_registry{"Warden_3_2", true};
    CScriptedPrompter m_prompter;
};

// On a small screen the helper's window and its password dialog are on it
// whole, as the helper opens them, with OK and Cancel in sight.
TEST_F(ConfigPagesTest, OnASmallScreenTheWindowAndItsDialogsFitWithTheirButtons) {
    QScreen& screen = *QGuiApplication::primaryScreen();
    const fwtest::CScreenSize small(screen, QRect(0, 0, 1024, 480));
    // Read after the screen has been made small; taken earlier, these would be the limits of the
    // full-size screen and the checks would pass too easily.
    const QRect room = screen.availableGeometry();
    // Functions rather than ready dialogs, so that each one is built, fitted and shown while the
    // small screen is in force and is gone before the next.
    const struct {
        const char* name;
        std::function<std::unique_ptr<QDialog>()> make;
    } cases[] = {
        {"config_window_small_screen",
         [this] { return std::make_unique<CConfiFleetwardenPropertySheet>(m_registry, m_prompter); }},
        {"config_password_small_screen",
         [this] { return std::make_unique<CDbPasswordDlg>("operator", "secret", 8, m_prompter); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<QDialog> dialog = c.make();
        fwdialog::FitToScreen(*dialog);
        dialog->show();
        // Showing only starts the layout. The pending events have to run before positions and
        // sizes can be measured.
        QCoreApplication::processEvents();
        // The frame is measured, not just the contents, since a title bar off the screen would
        // keep the user from moving the window.
        EXPECT_TRUE(room.contains(dialog->frameGeometry()));
        auto* box = dialog->findChild<QDialogButtonBox*>();
        ASSERT_NE(box, nullptr);
        for (QPushButton* button : {box->button(QDialogButtonBox::Ok), box->button(QDialogButtonBox::Cancel)}) {
            ASSERT_NE(button, nullptr);
            // A button's position is relative to its parent, so it is mapped to screen coordinates
            // before being compared with the screen.
            EXPECT_TRUE(room.contains(QRect(button->mapToGlobal(QPoint(0, 0)), button->size())))
                << button->text().toStdString();
        }
        // A wrapped text has the height it needs at its width.
        for (QLabel* label : dialog->findChildren<QLabel*>()) {
            if (label->wordWrap() && label->isVisible()) {
                EXPECT_GE(label->height(), label->heightForWidth(label->width())) << label->text().toStdString();
            }
        }
        Screenshot(*dialog, c.name);
        dialog->reject();
    }
}

TEST_F(ConfigPagesTest, SettingsPageWritesWhatTheServerReads) {
    // A new installation: only the values a server would leave.
    ASSERT_TRUE(m_registry.SetDword(kSection, "PollingEnable", 1));
    {
        CConfiFleetwardenPropertySheet sheet(m_registry, m_prompter);
        CConfigFleetwardenDlg& page = *sheet.SettingsPage();
        EXPECT_EQ(page.PortEdit()->text(), "1002");
        EXPECT_EQ(page.TrapPortEdit()->text(), "162");
        EXPECT_EQ(page.PollingTimeEdit()->text(), "10");  // missing: the server's default, not 0
        EXPECT_TRUE(page.ConfigProcessingCheck()->isChecked());
        EXPECT_TRUE(page.PollingCheck()->isChecked());
        EXPECT_FALSE(sheet.IsChanged());
        sheet.reject();
    }
    // Shown and cancelled, the two ports exist all the same.
    EXPECT_EQ(Dword("WardenPort"), 1002u);
    EXPECT_EQ(Dword("SnmpTrapPort"), 162u);
    long status = 0;
    // Status 2 means the value is absent. The page showed 10 minutes, but that default must not
    // have been written by merely opening and cancelling.
    Dword("PollingTime", &status);
    EXPECT_EQ(status, 2);

    CConfiFleetwardenPropertySheet sheet(m_registry, m_prompter);
    CConfigFleetwardenDlg& page = *sheet.SettingsPage();
    page.PortEdit()->setText("12002");
    page.PollingTimeEdit()->setText("3");
    page.ConfigProcessingCheck()->click();
    // Blanks are part of the password, as typed.
    page.m_runPasswordDialog = TypePasswords("operator", "", " two  blanks ", " two  blanks ");
    page.PasswordButton()->click();
    EXPECT_EQ(page.UserEdit()->text(), "operator");
    EXPECT_TRUE(sheet.IsChanged());
    sheet.show();
    Screenshot(sheet, "fleetwarden-config-settings");
    sheet.accept();
    EXPECT_TRUE(sheet.SavedCleanly());
    EXPECT_TRUE(m_prompter.texts.empty());

    EXPECT_EQ(Dword("WardenPort"), 12002u);
    EXPECT_EQ(Dword("PollingTime"), 3u);
    EXPECT_EQ(Dword("ConfigProcessingEnable"), 0u);
    const std::string stored = m_registry.GetString(kSection, "Password").str();
    // The stored text must be in protected form and must not contain a readable piece of the
    // password either.
    EXPECT_TRUE(fw::protect::IsProtected(stored));
    EXPECT_EQ(stored.find("two"), std::string::npos);
    // The server's own reader has the last word: it must find the port, the cleared check box and
    // the login, with the blanks in the password intact.
    CServerSettings server;
    ASSERT_TRUE(server.ReadSettings());
    EXPECT_EQ(server.GetWardenPort(), 12002u);
    EXPECT_FALSE(server.IsConfigProcessingEnabled());
    VxCore::CString user, password;
    ASSERT_TRUE(server.ReadLoginSettings(user, password));
    EXPECT_EQ(user.str(), "operator");
    EXPECT_EQ(password.str(), " two  blanks ");
}

// The page says which period the server polls with: the minutes, or the
// period in milliseconds that overrides them.
TEST_F(ConfigPagesTest, SettingsPageShowsThePollingPeriodInForce) {
    // In turn, each case storing more.
    const struct {
        const char* what;
        uint32_t minutes;   // 0: left as it is
        uint32_t ms;        // 0: left as it is
        uint32_t enable;
        const char* shown;
    } cases[] = {
        {"defaults", 0, 0, 1, "Period in force: 10 minutes."},
        {"minutes", 3, 0, 1, "Period in force: 3 minutes."},
        {"override", 3, 30000, 1,
         "Period in force: 30 seconds, set by PollingIntervalMs (30000 ms), which overrides the minutes."},
        {"override, off", 5, 1500, 0,
         "Period in force: 1500 ms, set by PollingIntervalMs (1500 ms), which overrides the minutes. "
         "Automatic refresh is off."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.minutes != 0) {
            ASSERT_TRUE(m_registry.SetDword(kSection, "PollingTime", c.minutes));
        }
        if (c.ms != 0) {
            ASSERT_TRUE(m_registry.SetDword(kSection, "PollingIntervalMs", c.ms));
        }
        ASSERT_TRUE(m_registry.SetDword(kSection, "PollingEnable", c.enable));
        // Built only after the values are stored, because the label is checked as the new sheet
        // shows it, with no edit made in between.
        CConfiFleetwardenPropertySheet sheet(m_registry, m_prompter);
        CConfigFleetwardenDlg& page = *sheet.SettingsPage();
        EXPECT_EQ(page.PollingInForceLabel()->text().toStdString(), c.shown);
        if (c.ms != 0) {
            sheet.show();
            Screenshot(sheet, "config-polling-override");
        }
        sheet.reject();
    }
}

TEST_F(ConfigPagesTest, AStoredPasswordThatCannotBeReadIsKeptUntilANewOneIsSet) {
    const std::string unreadable = "enc1:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA";
    ASSERT_TRUE(m_registry.SetString(kSection, "User", "operator"));
    ASSERT_TRUE(m_registry.SetString(kSection, "Password", unreadable.c_str()));
    {
        CConfiFleetwardenPropertySheet sheet(m_registry, m_prompter);
        // Building the sheet is enough to bring up the one warning; nothing has been shown or
        // clicked yet.
        ASSERT_EQ(m_prompter.texts.size(), 1u);
        EXPECT_NE(m_prompter.texts[0].find("It is kept as it is until you set a new one with \"Password...\"."),
                  std::string::npos)
            << m_prompter.texts[0];
        // Another field is changed so that the save really writes. The password must come through
        // it unchanged, character for character.
        sheet.SettingsPage()->PortEdit()->setText("12003");
        sheet.accept();
        EXPECT_TRUE(sheet.SavedCleanly());
    }
    EXPECT_EQ(Dword("WardenPort"), 12003u);
    EXPECT_EQ(m_registry.GetString(kSection, "Password").str(), unreadable);

    CConfiFleetwardenPropertySheet sheet(m_registry, m_prompter);
    CConfigFleetwardenDlg& page = *sheet.SettingsPage();
    // No old password can be compared here, so an empty one is accepted and the new one replaces
    // the unreadable value.
    page.m_runPasswordDialog = TypePasswords("operator", "", "fresh", "fresh");
    page.PasswordButton()->click();
    sheet.accept();
    VxCore::CString user, password;
    CServerSettings server;
    ASSERT_TRUE(server.ReadLoginSettings(user, password));
    EXPECT_EQ(password.str(), "fresh");
}

TEST_F(ConfigPagesTest, PasswordDialogChecksOldAndRepeatedPasswords) {
    // A minimum length of 0 selects the login password, with an editable user and 1 to 20
    // characters; with 8 the user is fixed and the length has to reach that minimum. Thus
    // "seven77", with 7 characters, is refused and "eight888", with 8, passes. Blanks count:
    // "secret " is not "secret".
    const struct {
        int minLength;
        const char* oldTyped;
        const char* newTyped;
        const char* confirm;
        const char* message;  // "" when the dialog closes
    } cases[] = {
        {0, "secret", "next one", "next one", ""},
        // The login password: every login fails with an empty one.
        {0, "secret", "", "", "The password must have 1 to 20 characters"},
        {0, "secret ", "next", "next", "The password you typed in the Old Password box is incorrect."},
        {0, "secret", "next", "next ", "The passwords you typed do not match. Type the new password in both text boxes."},
        {8, "secret", "seven77", "seven77", "Password must be at least 8 characters"},
        {8, "secret", "eight888", "eight888", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.newTyped);
        CScriptedPrompter prompter;
        CDbPasswordDlg dialog("fwadmin", "secret", c.minLength, prompter);
        EXPECT_EQ(dialog.UserEdit()->isEnabled(), c.minLength == 0);
        const bool closed = TypePasswords("fwadmin", c.oldTyped, c.newTyped, c.confirm)(dialog);
        // An empty message in the table means the dialog closes. In that case the new password
        // must be available as typed, otherwise the given message must be the only one.
        EXPECT_EQ(closed, std::string(c.message).empty());
        if (closed) EXPECT_EQ(dialog.NewPassword().toStdString(), c.newTyped);
        else EXPECT_EQ(prompter.texts, std::vector<std::string>{c.message});
    }
}

// Counts down at each rename and kills the process when it reaches 0. With 3, two renames go
// through and the third is never carried out, as the hook runs before it. SIGKILL cannot be
// caught, so no clean-up code gets to repair the file.
int g_renamesBeforeKill = 0;
void KillAtRename(const std::string&) {
    if (--g_renamesBeforeKill == 0) raise(SIGKILL);
}

// The login and the ports one run sets, as the server would read them.
struct CLoginAndPorts {
    std::string user, password;
    uint32_t wardenPort = 0, trapPort = 0;
    bool operator==(const CLoginAndPorts& o) const {
        return user == o.user && password == o.password && wardenPort == o.wardenPort && trapPort == o.trapPort;
    }
};

// A helper run killed at its first, second or third rewrite of the settings
// file leaves the previous run's values or its own, never a mix.
TEST_F(ConfigPagesTest, AKilledCommandLineRunLeavesOneRunsValuesWhole) {
    // Runs the helper as from a shell, without windows. The password arrives on standard input,
    // ended by a newline that is not part of it.
    auto run = [this](const CLoginAndPorts& values) {
        CConfigCommandLine line;
        line.headless = true;
        line.user = values.user;
        line.passwordFromStdin = true;
        line.wardenPort = values.wardenPort;
        line.trapPort = values.trapPort;
        std::istringstream in(values.password + "\n");
        std::ostringstream out, err;
        return RunConfigCommandLine(m_registry, line, in, out, err);
    };
    // A new reader is made for each call, so the values come from what is stored now and not from
    // an object filled before the kill.
    auto stored = [this] {
        CServerSettings server;
        VxCore::CString user, password;
        EXPECT_TRUE(server.ReadLoginSettings(user, password));
        return CLoginAndPorts{user.str(), password.str(), Dword("WardenPort"), Dword("SnmpTrapPort")};
    };
    const CLoginAndPorts before{"first", "first-secret", 12001, 12162};
    const CLoginAndPorts after{"second", "second-secret", 13001, 13162};
    for (int kill : {1, 2, 3}) {
        SCOPED_TRACE(kill);
        // Each round starts again from the first run's values. Otherwise a round whose child had
        // finished would leave the second run's values, and the next check could no longer tell
        // old from new.
        ASSERT_EQ(run(before), 0);
        ASSERT_EQ(stored(), before);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // Counter and hook are set in the child alone, so the parent's own writes in the next
            // round are not hit.
            g_renamesBeforeKill = kill;
            fw::registry::testing::SetBeforeRenameHook(&KillAtRename);
            run(after);
            // Leaves without running exit handlers or destructors, which belong to the parent's
            // copy of the test and could remove data the parent still needs. It is reached when
            // the run makes fewer rewrites than the kill waits for.
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        const CLoginAndPorts left = stored();
        EXPECT_TRUE(left == before || left == after)
            << left.user << " / " << left.password << " / " << left.wardenPort << " / " << left.trapPort;
        // Killed at the first rewrite: nothing of the new run may be there.
        if (kill == 1) {
            // A run that sets values must rewrite the file at least once, so the first kill has to
            // strike. For the later ones the child may also end normally, which is why the signal
            // is not required there.
            EXPECT_TRUE(WIFSIGNALED(status));
            EXPECT_EQ(left, before);
        }
    }
}

// A settings file the helper cannot write is refused with the values not
// written and why; what a planted link points at is left alone.
TEST_F(ConfigPagesTest, ACommandLineRunThatCannotWriteSaysWhy) {
    const std::string dir = fw::paths::SettingsDir();
    const std::string victim = dir + "/victim";
    struct Case {
        const char* what;
        std::function<void()> spoil;
        std::string reason;
    };
    // Both obstacles sit at the lock file, which has to be opened before anything is written. They
    // fail for different reasons, and the system's own text for each is expected in the message.
    const Case cases[] = {
        {"link planted at the lock",
         [&] { ASSERT_EQ(symlink(victim.c_str(), (dir + "/registry.lock").c_str()), 0); },
         "cannot open lock file " + dir + "/registry.lock: Too many levels of symbolic links"},
        {"folder in place of the lock",
         [&] { std::filesystem::create_directory(dir + "/registry.lock"); },
         "cannot open lock file " + dir + "/registry.lock: Is a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(m_registry.SetString(kSection, "User", "before"));
        { std::ofstream(victim) << "keep me\n"; }
        std::filesystem::remove(dir + "/registry.lock");  // the write above left it
        c.spoil();
        CConfigCommandLine line;
        line.headless = true;
        line.user = "after";
        line.passwordFromStdin = true;
        line.wardenPort = 12001;
        std::istringstream in("after-secret\n");
        std::ostringstream out, err;
        EXPECT_EQ(RunConfigCommandLine(m_registry, line, in, out, err), 1);
        // The values not saved are named in one line: the three this run was asked to set. The
        // trap port was not given, so it is not listed.
        EXPECT_EQ(err.str(), "fleetwarden-config: not saved: User Password WardenPort (" + c.reason + ")\n");
        EXPECT_EQ(out.str(), "");
        // Removes the link itself, not its target, or else the empty folder. The lock's place is
        // then free for the reading below and for the next round's write.
        std::filesystem::remove(dir + "/registry.lock");
        EXPECT_EQ(m_registry.GetString(kSection, "User").str(), "before");
        std::ifstream kept(victim);
        std::string text((std::istreambuf_iterator<char>(kept)), std::istreambuf_iterator<char>());
        EXPECT_EQ(text, "keep me\n");
    }
}

TEST_F(ConfigPagesTest, RefusedValuesAndFailedWritesAreReportedAndNoRestartIsOffered) {
    CConfiFleetwardenPropertySheet sheet(m_registry, m_prompter);
    CConfigFleetwardenDlg& page = *sheet.SettingsPage();
    // One below the permitted range of 1 to 1440 minutes, so the save has to stop at this field
    // and ask for another value.
    page.PollingTimeEdit()->setText("0");
    sheet.accept();
    EXPECT_EQ(sheet.result(), 0);  // still open
    EXPECT_TRUE(m_prompter.Asked("Polling delay (minutes): Please enter an integer between 1 and 1440."));

    page.PollingTimeEdit()->setText("5");
    // The settings file becomes unwritable between load and save.
    const std::string file = fw::paths::SettingsDir() + "/registry";
    std::filesystem::remove(file);
    // A folder under the file's name fails for any user. Taking away write permission would not
    // do, since root could still write.
    std::filesystem::create_directory(file);
    sheet.accept();
    EXPECT_FALSE(sheet.SavedCleanly());
    // The seven values are refused together, including those never edited, because they go into
    // the same file. The reason follows them on its own line.
    EXPECT_TRUE(m_prompter.Asked("These settings could not be saved: WardenPort, SnmpTrapPort, User, Password, "
                                 "PollingTime, PollingEnable, ConfigProcessingEnable.\ncannot read " + file + ": Is a directory."))
        << ::testing::PrintToString(m_prompter.texts);
    CServiceController controller;
    // The zero timings keep the call from waiting. After a failed save it must not suggest a
    // restart, since the server would find nothing new.
    OfferRestart(sheet, m_prompter, controller, CRestartTimings{0, 0, 0}, nullptr);
    EXPECT_FALSE(m_prompter.Asked("restarted"));
}

TEST_F(ConfigPagesTest, UnitSelectionPageListsByNameAndSavesTheChecks) {
    CConfiFleetwardenPropertySheet sheet(m_registry, m_prompter);
    // Page 1 is the unit selection and page 2 the SNMP preferences.
    sheet.ShowPage(1);
    CUnitSelectionDlg& page = *sheet.UnitSelectionPage();
    QTreeWidget& list = *page.UnitList();
    ASSERT_EQ(list.topLevelItemCount(), 3);
    const char* order[] = {"Alpha gateway", "Mid gateway", "Zeta gateway"};
    // In the order of the names, so Alpha is the unchecked one. The same state reads 1, 0, 1 in
    // Selection(), which goes by id.
    const Qt::CheckState checks[] = {Qt::Unchecked, Qt::Checked, Qt::Checked};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(list.topLevelItem(i)->text(0).toStdString(), order[i]);
        EXPECT_EQ(list.topLevelItem(i)->checkState(0), checks[i]);
    }
    EXPECT_EQ(Selection(), (std::vector<std::string>{"1", "0", "1"}));  // seeded from UNIT_IDENTITY
    EXPECT_FALSE(page.IsChanged());
    sheet.show();
    Screenshot(sheet, "fleetwarden-config-units");

    page.OnSelectAll();
    EXPECT_TRUE(page.IsChanged());
    // Selecting all and then clearing the last item gives Zeta off and the other two on. By id,
    // with Zeta first, that is 0, 1, 1.
    list.topLevelItem(2)->setCheckState(0, Qt::Unchecked);  // Zeta (id 1)
    sheet.accept();
    EXPECT_TRUE(sheet.SavedCleanly());
    EXPECT_EQ(Selection(), (std::vector<std::string>{"0", "1", "1"}));

    // Default Config. answered No changes nothing; Yes goes back to UNIT_IDENTITY.
    CScriptedPrompter prompter;
    // A second sheet starts from the selection just saved, which differs from the reference table;
    // going back to the defaults is therefore a real change.
    CConfiFleetwardenPropertySheet second(m_registry, prompter);
    second.ShowPage(1);
    CUnitSelectionDlg& again = *second.UnitSelectionPage();
    // The answer has to be set before the call, because the question is asked and answered within
    // it.
    prompter.answer = CPrompter::kAnswerNo;
    again.OnDefaultConfig();
    EXPECT_FALSE(again.IsChanged());
    prompter.answer = CPrompter::kAnswerYes;
    again.OnDefaultConfig();
    EXPECT_TRUE(again.IsChanged());
    EXPECT_EQ(again.UnitList()->topLevelItem(0)->checkState(0), Qt::Unchecked);
    second.accept();
    EXPECT_EQ(Selection(), (std::vector<std::string>{"1", "0", "1"}));
}

TEST_F(ConfigPagesTest, ClearAllOnNothingCheckedChangesNothing) {
    // With nothing supported in the reference data, the page starts with no box checked, so
    // clearing them again has nothing to change.
    Exec(App(), "UPDATE \"UNIT_IDENTITY\" SET \"UNIT_SUPPORTED\" = 0");
    CConfiFleetwardenPropertySheet sheet(m_registry, m_prompter);
    sheet.ShowPage(1);
    sheet.UnitSelectionPage()->OnClearAll();
    EXPECT_FALSE(sheet.IsChanged());
    sheet.accept();
    CServiceController controller;
    OfferRestart(sheet, m_prompter, controller, CRestartTimings{0, 0, 0}, nullptr);
    // No message at all may have come up: neither a failed save nor an offer to restart a server
    // whose settings are the same.
    EXPECT_TRUE(m_prompter.texts.empty());
}

TEST_F(ConfigPagesTest, SnmpPreferencesPageWritesTheFieldsOfEachVersion) {
    CConfiFleetwardenPropertySheet sheet(m_registry, m_prompter);
    sheet.ShowPage(2);
    CSnmpPrefDlg& page = *sheet.SnmpPrefPage();
    QListWidget& list = *page.UnitList();
    // Unit types the reference data lacks (Unit Tgx, id 4) are left out.
    ASSERT_EQ(list.count(), 3);
    EXPECT_EQ(list.item(0)->text(), "Unit 2.x");
    EXPECT_EQ(list.currentRow(), 0);
    EXPECT_FALSE(page.VersionCombo()->isEnabled());
    EXPECT_EQ(page.CommunityEdit()->text(), "public");
    EXPECT_FALSE(page.NonRepeatersEdit()->isEnabled());
    sheet.show();
    Screenshot(sheet, "fleetwarden-config-snmp");

    // Unit 2.x (SNMPv1): a new community; the GetBulk and SNMPv3 fields keep
    // their stored values even when the edits say otherwise.
    page.CommunityEdit()->setText("north-community");
    // The edit is disabled for SNMPv1, but code can still fill it. That makes the test strict: 99
    // must not reach the table, where the stored 2 has to remain.
    page.NonRepeatersEdit()->setText("99");
    // Unit 5.x (SNMPv3, authentication only): a new user and pass phrases.
    list.setCurrentRow(2);
    EXPECT_EQ(list.currentItem()->text(), "Unit 5.x");
    EXPECT_TRUE(page.SecurityButton()->isEnabled());
    // Stands in for the security dialog and works on the item the page hands over. Its return
    // value tells the page whether anything was changed.
    page.m_runSecurityDialog = [this](CSnmpPrefItem& item) {
        CSnmpSecurityDlg dialog(item, m_prompter);
        EXPECT_TRUE(dialog.LevelButton(2)->isChecked());
        EXPECT_FALSE(dialog.PrivPasswordButton()->isEnabled());
        dialog.m_runPasswordDialog = TypePasswords("", "auth-pass-6", "new-auth-phrase", "new-auth-phrase");
        dialog.AuthPasswordButton()->click();
        dialog.m_runPasswordDialog = TypePasswords("", "priv-pass-6", "new-priv-phrase", "new-priv-phrase");
        // The button is off at level 2 and ignores clicks, so it is switched on by hand to get a
        // changed privacy pass phrase into the item.
        dialog.PrivPasswordButton()->setEnabled(true);
        dialog.PrivPasswordButton()->click();  // changed in the item, but level 2 keeps the stored one
        dialog.UserEdit()->setText("operator3");
        dialog.show();
        Screenshot(dialog, "fleetwarden-config-snmpv3");
        dialog.accept();
        return dialog.IsChanged();
    };
    page.SecurityButton()->click();
    // Unit 4.x: Default Config. from the reference row, after a local edit.
    list.setCurrentRow(1);
    // A local edit first, so that the 2000 expected below can only have come from the reference
    // row.
    page.TimeoutEdit()->setText("1");
    page.OnDefaultConfig();
    EXPECT_TRUE(m_prompter.Asked("Apply default configuration for \"Unit 4.x\" ?"));
    EXPECT_EQ(page.TimeoutEdit()->text(), "2000");
    // Changed behind the sheet's back after it has loaded. If the save wrote only fields it knew
    // to be changed, "drift" would stay; restoring the defaults has to write the complete row.
    Exec(User(), "UPDATE \"SNMP_PREF_GEN_DEFAULT\" SET \"SECURITY_NAME\" = 'drift' WHERE \"SNMP_PREF_ID\" = 2");
    sheet.accept();
    EXPECT_TRUE(sheet.SavedCleanly());

    CSnmpPrefRecord v1 = DefaultRow(1);
    EXPECT_EQ(v1.m_COMMUNITY_NAME, "north-community");
    // Read past the record class on purpose, to see the column as it is stored: the community must
    // be in protected form, though DefaultRow just returned it readable.
    const std::vector<std::string> stored =
        Column(User(), "SELECT \"COMMUNITY_NAME\" FROM \"SNMP_PREF_GEN_DEFAULT\" WHERE \"SNMP_PREF_ID\" = 1");
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_TRUE(fw::protect::IsProtected(stored[0]));
    EXPECT_EQ(v1.m_NON_REPETEARS, 2);
    EXPECT_EQ(v1.m_SECURITY_NAME, "u1");
    CSnmpPrefRecord v3 = DefaultRow(6);
    EXPECT_EQ(v3.m_SECURITY_NAME, "operator3");
    EXPECT_EQ(v3.m_AUTH_PASSWORD, "new-auth-phrase");
    // The new phrase was set in the item, but at level 2 privacy is not in use, so the stored one
    // must still be there.
    EXPECT_EQ(v3.m_PRIV_PASSWORD, "priv-pass-6");
    CSnmpPrefRecord defaults = DefaultRow(2);
    EXPECT_EQ(defaults.m_TIMEOUT, 2000);
    EXPECT_EQ(defaults.m_SECURITY_NAME, "");  // every field of the reference row
}

TEST_F(ConfigPagesTest, AFailedRowWriteIsReported) {
    CConfiFleetwardenPropertySheet sheet(m_registry, m_prompter);
    // Both pages are loaded while their tables still exist. The tables go only after the edits, so
    // it is the save that fails and not the loading.
    sheet.ShowPage(2);
    sheet.ShowPage(1);
    sheet.SnmpPrefPage()->CommunityEdit()->setText("lost");
    sheet.UnitSelectionPage()->OnClearAll();
    Exec(User(), "DROP TABLE \"SNMP_PREF_GEN_DEFAULT\"");
    Exec(User(), "DROP TABLE \"UNIT_IDENTITY_SUPPORTED\"");
    sheet.accept();
    EXPECT_FALSE(sheet.SavedCleanly());
    // Each page reports its own failure. The message names the listed types together, including
    // Unit 4.x and Unit 5.x, which were not edited here.
    EXPECT_TRUE(m_prompter.Asked("The SNMP preferences of these unit types could not be saved: Unit 2.x, Unit 4.x, Unit 5.x."));
    EXPECT_TRUE(m_prompter.Asked("The selection of these unit types could not be saved: Alpha gateway, Mid gateway, Zeta gateway."));
    CServiceController controller;
    OfferRestart(sheet, m_prompter, controller, CRestartTimings{0, 0, 0}, nullptr);
    EXPECT_FALSE(m_prompter.Asked("restarted"));
}

TEST_F(ConfigPagesTest, AReferenceTableThatDoesNotLoadLeavesThePagesEmpty) {
    // The reference tables go before the sheet is built, so the pages never see a row.
    Exec(App(), "DROP TABLE \"SNMP_PREF_GENERAL\"");
    Exec(App(), "DROP TABLE \"UNIT_IDENTITY\"");
    CConfiFleetwardenPropertySheet sheet(m_registry, m_prompter);
    sheet.ShowPage(1);
    sheet.ShowPage(2);
    EXPECT_EQ(sheet.SnmpPrefPage()->UnitList()->count(), 0);
    EXPECT_EQ(sheet.UnitSelectionPage()->UnitList()->topLevelItemCount(), 0);
    // One message for each of the two pages. The pages stay usable but empty, and an empty list
    // must not count as a failed save below.
    EXPECT_EQ(m_prompter.texts, (std::vector<std::string>{"Could not correctly fill unit type list",
                                                          "Could not correctly fill unit type list"}));
    sheet.accept();
    EXPECT_TRUE(sheet.SavedCleanly());
}

} // namespace
