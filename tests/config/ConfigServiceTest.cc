// What the helper writes, as the real server reads it: the login set from
// the command line and from the settings page, and the service restarted
// through the pid-file runner.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <csignal>
#include <fstream>
#include <unistd.h>

#include "client/session/Fleetwarden.h"
#include "platform/service/ServiceManager.h"
#include "server/runtime/RegistryHelper.h"
#include "tests/fixtures/qt/ScriptedPrompter.h"
#include "tests/e2e/E2eWorld.h"
#include "tools/config/ConfigApp.h"
#include "tools/config/ConfigPages.h"

namespace {

pid_t RecordedPid() {
    std::ifstream in(fw::service::RunDir() + "/Warden_3_2.pid");
    long pid = 0;
    in >> pid;
    return static_cast<pid_t>(pid);
}

class ConfigServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        TestApplication();
        m_world.Build();
    }
    void TearDown() override {
        // A service left running by a failed test must not outlive it.
        CServiceController controller;
        int state = 0;
        controller.GetStateText(kConfigServiceName, state);
        if (state == CServiceController::kRunning) {
            if (pid_t pid = RecordedPid(); pid > 0) ::kill(pid, SIGKILL);
        }
    }

    bool LogsIn(const std::string& user, const std::string& password) {
        CFleetwarden session;
        return session.Connect("127.0.0.1", m_world.WardenPort()) &&
               session.Login(user.c_str(), password.c_str(), m_world.Poa());
    }

    CE2eWorld m_world;
};

TEST_F(ConfigServiceTest, TheServerTakesTheLoginTheHelperWritesAndRestartsAsAService) {
    // Installed and started through the runner, as an operator would.
    fwtest::Outcome o = fwtest::RunProgram({FLEETWARDEN_BIN, "-install", "-manual", "--root", m_world.Root()});
    ASSERT_EQ(o.exitCode, 0) << o.err;
    CServiceController controller;
    ASSERT_EQ(controller.Start(kConfigServiceName), 0);
    ASSERT_TRUE(fwtest::Eventually([&] { return LogsIn(m_world.User(), m_world.Password()); }));
    const pid_t first = RecordedPid();

    // The operator's command line: the password comes on standard input.
    fwtest::TempDir dir;
    const std::string input = dir.Path() + "/password";
    std::ofstream(input) << "first operator pw\n";
    std::vector<std::string> argv = {"/bin/sh", "-c", "exec \"$@\" <" + input, "sh", FW_CONFIG_BIN, "--root",
                                     m_world.Root(), "--user", "operator", "--password-stdin"};
    EXPECT_EQ(fwtest::WaitForExit(fwtest::Spawn(argv)), 0);
    EXPECT_TRUE(LogsIn("operator", "first operator pw"));
    EXPECT_FALSE(LogsIn(m_world.User(), m_world.Password()));

    // The settings page: a new password, then OK and Yes to the restart.
    CMFCRegistryHelper registry(kConfigServiceName, true);
    CScriptedPrompter prompter;
    ASSERT_TRUE(CheckServiceKey(registry, prompter));
    CConfiFleetwardenPropertySheet sheet(registry, prompter);
    CConfigFleetwardenDlg& page = *sheet.SettingsPage();
    page.m_runPasswordDialog = [](CDbPasswordDlg& dialog) {
        dialog.OldEdit()->setText("first operator pw");
        dialog.NewEdit()->setText("second one");
        dialog.ConfirmEdit()->setText("second one");
        dialog.accept();
        return dialog.result() == QDialog::Accepted;
    };
    page.PasswordButton()->click();
    sheet.accept();
    ASSERT_EQ(sheet.result(), QDialog::Accepted) << ::testing::PrintToString(prompter.texts);
    ASSERT_TRUE(sheet.SavedCleanly());
    OfferRestart(sheet, prompter, controller, CRestartTimings{20, 250, 100}, nullptr);
    EXPECT_TRUE(prompter.Asked("The Fleetwarden Network service must be restarted for the changes to take effect; "
                               "the user name and password take effect at the next login without a restart.\n"
                               "Do you want to restart the Fleetwarden Network service?"));
    EXPECT_EQ(prompter.texts.size(), 1u);  // no failure reported
    int state = 0;
    EXPECT_EQ(controller.GetStateText(kConfigServiceName, state), "Running");
    EXPECT_NE(RecordedPid(), first);
    ASSERT_TRUE(fwtest::Eventually([&] { return LogsIn("operator", "second one"); }));
    EXPECT_FALSE(LogsIn("operator", "first operator pw"));

    // A stop that cannot be sent (the service is gone) and a start that is
    // refused are reported with the state the service ended in.
    ASSERT_EQ(controller.Stop(kConfigServiceName), 0);
    ASSERT_TRUE(fwtest::Eventually([&] {
        int s = 0;
        controller.GetStateText(kConfigServiceName, s);
        return s == CServiceController::kStopped;
    }));
    // Installed but stopped: the offer is to start it, and Yes starts it.
    prompter.texts.clear();
    OfferRestart(sheet, prompter, controller, CRestartTimings{20, 250, 100}, nullptr);
    ASSERT_EQ(prompter.texts.size(), 1u) << ::testing::PrintToString(prompter.texts);
    EXPECT_TRUE(prompter.Asked("is installed but not running"));
    EXPECT_EQ(controller.GetStateText(kConfigServiceName, state), "Running");
    ASSERT_EQ(controller.Stop(kConfigServiceName), 0);
    ASSERT_TRUE(fwtest::Eventually([&] {
        int s = 0;
        controller.GetStateText(kConfigServiceName, s);
        return s == CServiceController::kStopped;
    }));
    o = fwtest::RunProgram({FLEETWARDEN_BIN, "-uninstall", "--root", m_world.Root()});
    ASSERT_EQ(o.exitCode, 0) << o.err;
    // Not installed: said at once in plain words, nothing is tried.
    prompter.texts.clear();
    OfferRestart(sheet, prompter, controller, CRestartTimings{20, 250, 100}, nullptr);
    ASSERT_EQ(prompter.texts.size(), 1u) << ::testing::PrintToString(prompter.texts);
    EXPECT_TRUE(prompter.Asked("The Fleetwarden Network service is not installed on this machine"));
    EXPECT_EQ(prompter.buttons.back(), CPrompter::kOk);
    CRestartOutcome outcome = RestartService(controller, kConfigServiceName, CRestartTimings{3, 0, 0}, [](int) {});
    EXPECT_FALSE(outcome.Ok());
    EXPECT_EQ(outcome.finalState, "Unable to find service");
    EXPECT_NE(RestartFailureText(outcome).find("Service state: Unable to find service"), std::string::npos);
}

} // namespace
