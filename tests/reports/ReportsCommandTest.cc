// The "&Reports..." command of the client: off without a connection
// window, on with one, and opening the Reports dialog for the active
// window's tree. (The server comes from ReportsE2eTest.cc's environment.)
#include <gtest/gtest.h>

#include <QtTest/QTest>

#include <QAction>
#include <QListWidget>

#include "client/shell/ChildFrame.h"
#include "client/shell/ClientApp.h"
#include "client/shell/ConnectionDocument.h"
#include "client/shell/MainFrame.h"
#include "client/shell/reports/ReportDlg.h"
#include "tests/e2e/E2eEnvironment.h"
#include "tests/shell/ShellTestSupport.h"
#include "client/pages/PageCatalog.h"
#include "client/shell/fleetview/PageRegistry.h"

namespace {
// The program plugs the pages into its windows; so do these tests.
const bool kPagesPlugged = (SetPageRegistration(&RegisterConfigurationPages), true);
} // namespace

namespace {

TEST(ReportsCommand, FollowsTheConnectionAndOpensTheDialogOfTheActiveWindow)
{
    TestApplication();
    CE2eWorld& world = CE2eServerEnvironment::World();
    CClientRegistry registry(QString::fromStdString(world.Root()) + "/client-reports.ini");
    CShellPrompter prompter;
    CDialogScript script;
    CFleetwardenClientApp app(prompter, registry);
    app.SetDialogRunner([&script](QDialog& d) { return script.Run(d); });
    CFleetwardenClientApp::Options options;
    options.orb = world.Orb();
    options.poa = world.Poa();
    // The connect dialog at start is cancelled: no connection window.
    ASSERT_TRUE(app.InitInstance({"fleetwarden-client"}, options));
    QAction* reports = app.GetMainFrame()->GetAction(kIdReports);
    ASSERT_NE(reports, nullptr);
    EXPECT_FALSE(reports->isEnabled());

    script.answerLogin = true;
    script.login = {"127.0.0.1", world.WardenPort(), QString::fromStdString(world.User()),
                    QString::fromStdString(world.Password()), false};
    app.OnConnect();
    // The connection is read off the GUI thread.
    ASSERT_TRUE(QTest::qWaitFor([&app] { return !app.IsConnectInProgress(); }, 60000));
    CChildFrame* frame = app.GetMainFrame()->GetActiveChildFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(reports->isEnabled());

    std::vector<QString> shown;
    script.other = [&shown](QDialog& d) {
        auto* dialog = qobject_cast<CReportDlg*>(&d);
        if (dialog != nullptr) {
            for (int i = 0; i < dialog->GetList()->count(); ++i) {
                shown.push_back(dialog->GetList()->item(i)->text());
            }
        }
        return static_cast<int>(QDialog::Rejected);
    };
    reports->trigger();
    EXPECT_EQ(shown, (std::vector<QString>{"Detail", "Summary"}));
    EXPECT_TRUE(prompter.texts.empty());
}

} // namespace
