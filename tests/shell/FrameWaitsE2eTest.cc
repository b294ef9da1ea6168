// The connection window's waits against the real server, stopped or killed
// where a test needs it to hold or fail a call: closing the main window or
// the document while a command waits touches nothing freed (this suite also
// runs under the address sanitizer), a cancelled fleet refresh holds every
// window of its document and the commands that would use its model, a
// reload that fails after its cancel is said, and a unit loop's lost session
// waits for the wait under way.
#include <gtest/gtest.h>

#include <QAction>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>

#include <atomic>
#include <optional>
#include <csignal>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "client/session/CorbaException.h"
#include "client/async/BackgroundCall.h"
#include "client/async/Synchronizer.h"
#include "client/shell/ChildFrame.h"
#include "client/shell/ConnectionDocument.h"
#include "client/shell/MainFrame.h"
#include "client/shell/ShellDialogs.h"
#include "client/shell/fleetview/LeftView.h"
#include "client/controls/UnitApply.h"
#include "client/pages/AdministrationDlg.h"
#include "client/pages/GroupItem.h"
#include "client/pages/PageCatalog.h"
#include "client/shell/reports/ReportDlg.h"
#include "client/shell/fleetview/PageRegistry.h"
#include "client/shell/fleetview/TreeItemTemplate.h"
#include "client/shell/fleetview/UnitTemplate.h"
#include "tests/e2e/E2eEnvironment.h"
#include "tests/fixtures/net/FreePort.h"
#include "tests/fixtures/process/ChildProcess.h"
#include "tests/fixtures/qt/WindowSystemInput.h"
#include "tests/shell/ShellE2eFixture.h"
#include "common/qt/DialogRunner.h"

#include <QDialog>
#include <QMessageBox>

namespace {

const bool kPagesPlugged = (SetPageRegistration(&RegisterConfigurationPages), true);
const ::testing::Environment* const g_environment = ::testing::AddGlobalTestEnvironment(new CE2eServerEnvironment);

CE2eWorld& World() { return CE2eServerEnvironment::World(); }

const char* const kStillReloading =
    "The unit list is still being read from the server; the tree is shown again when it has arrived.";

class FrameWaitsE2eTest : public CShellE2eFixture {
protected:
    void TearDown() override {
        EXPECT_TRUE(Work().Workers().WaitForWorkers(std::chrono::minutes(2)));
        m_app.reset();
    }
    void StartAndConnect() {
        CShellE2eFixture::StartAndConnect("127.0.0.1", Password());
        ASSERT_EQ(Frames().size(), 1u) << (m_prompter.texts.empty() ? "" : m_prompter.texts.back());
        Main()->show();
    }
    // Opens the Administration Edit of `unit` for real, by a double-click on
    // its group item; `dialog` is the Edit's dialog, up with its values read.
    void OpenAdministration(CLeftView* tree, const CUnitId& unit, QPointer<CAdministrationDlg>& dialog) {
        QTreeWidgetItem* administration = nullptr;
        ASSERT_TRUE(fwtest::ServeUntil([&] {
            administration = nullptr;
            CUnitTemplate* owner = tree->GetRootTemplate()->FindUnitItem(unit.m_unitNumber);
            if (owner == nullptr) return false;
            QTreeWidgetItem* item = owner->GetTreeItem();
            tree->expandItem(item);
            for (int i = 0; i < item->childCount(); ++i) {
                if (CLeftView::TemplateOf(item->child(i)) != nullptr && item->child(i)->text(0) == "Administration") {
                    administration = item->child(i);
                }
            }
            return administration != nullptr && Work().Pending() == 0;
        }));
        tree->scrollToItem(administration);
        fwtest::QueueClickAt(*tree->viewport(), tree->visualItemRect(administration).center(), Qt::LeftButton, true);
        fwtest::FlushWindowSystemInput();
        ASSERT_TRUE(fwtest::ServeUntil([&] {
            dialog = qobject_cast<CAdministrationDlg*>(QApplication::activeModalWidget());
            return dialog != nullptr && dialog->isVisible() && Work().Pending() == 0;
        })) << (m_prompter.texts.empty() ? "" : m_prompter.texts.back());
    }
    // The write log's lines.
    QStringList WriteLog() const {
        QStringList lines;
        if (auto* log = Main()->findChild<QWidget*>("writeLog")) {
            if (auto* list = log->findChild<QListWidget*>()) {
                for (int i = 0; i < list->count(); ++i) lines << list->item(i)->text();
            }
        }
        return lines;
    }
};

// A close request to the main window, as the window system sends it, or the
// document closed by a timer while a command waits on a stopped server: what
// went takes its waits with it, nothing freed is touched, a write still says
// how it ended, and everything ends once the server answers.
TEST_F(FrameWaitsE2eTest, ClosingTheWindowOrTheDocumentDuringAWaitTouchesNothingFreed) {
    enum class EWait { kRefresh, kCancelledRefresh, kClearOidsCache };
    enum class EClose { kCloseRequest, kDocumentByTimer, kBoth };
    const struct {
        const char* name;
        EWait wait;
        EClose close;
        QStringList writeLog;
    } cases[] = {
        {"refresh, close request", EWait::kRefresh, EClose::kCloseRequest, {}},
        {"refresh, document closed by a timer", EWait::kRefresh, EClose::kDocumentByTimer, {}},
        {"refresh, both", EWait::kRefresh, EClose::kBoth, {}},
        {"cancelled refresh, document closed by a timer", EWait::kCancelledRefresh, EClose::kDocumentByTimer, {}},
        {"OIDs cache write, close request", EWait::kClearOidsCache, EClose::kCloseRequest,
         {"Clearing the server's OIDs cache: cancel asked; the write goes on, its outcome will be logged.",
          "Clearing the server's OIDs cache: done."}},
        {"OIDs cache write, document closed by a timer", EWait::kClearOidsCache, EClose::kDocumentByTimer,
         {"Clearing the server's OIDs cache: cancel asked; the write goes on, its outcome will be logged.",
          "Clearing the server's OIDs cache: done."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_prompter.texts.clear();
        ASSERT_NO_FATAL_FAILURE(StartAndConnect());
        QPointer<CChildFrame> frame(Frames()[0]);
        QPointer<CConnectionDocument> document(frame->GetDocument());
        CServerStopped server(World().ServerPid());
        ASSERT_TRUE(server.stopped);
        if (c.wait == EWait::kClearOidsCache) {
            Main()->GetAction(kIdClearOidsCache)->trigger();
        } else {
            frame->OnRefresh();
        }
        if (c.wait == EWait::kCancelledRefresh) {
            const fwtest::CNoticeCanceller cancel("Reading the unit list");
            ASSERT_TRUE(fwtest::ServeUntil([&] { return document->IsReloading() && !frame->GetSplitter()->isEnabled(); }));
        }
        if (c.close != EClose::kCloseRequest) {
            QTimer::singleShot(0, document.data(), [document] { document->OnCloseDocument(); });
        }
        if (c.close != EClose::kDocumentByTimer) {
            // Before the notice shows.
            fwtest::QueueCloseRequest(*Main());
            fwtest::FlushWindowSystemInput();
        }
        if (c.close == EClose::kCloseRequest) {
            ASSERT_TRUE(fwtest::ServeUntil([&] { return !Main()->isVisible(); }));
            EXPECT_FALSE(document.isNull());
        } else {
            ASSERT_TRUE(fwtest::ServeUntil([&] { return document.isNull() && frame.isNull(); }));
            EXPECT_GT(Work().Workers().Running(), 0) << "the document waited for the server to close";
        }
        server.Resume();
        ASSERT_TRUE(Work().Workers().WaitForWorkers(std::chrono::minutes(2)));
        ASSERT_TRUE(
            fwtest::ServeUntil([&] { return Work().Pending() == 0 && WriteLog().size() == c.writeLog.size(); }));
        EXPECT_EQ(WriteLog(), c.writeLog);
        if (!frame.isNull()) {
            // The reload the cancel left ended: the window shows it.
            EXPECT_TRUE(frame->GetSplitter()->isEnabled());
        }
        EXPECT_TRUE(m_prompter.texts.empty()) << m_prompter.texts.front();
        m_app.reset();
    }
}

// A close request to the main window while a connection waits on a stopped
// server cancels it: the connect dialog does not come again over the closed
// window, and the login the server answers later is dropped whole.
TEST_F(FrameWaitsE2eTest, ClosingTheMainWindowEndsAConnectionWithoutTheDialogAgain) {
    Start();
    Main()->show();
    CServerStopped server(World().ServerPid());
    ASSERT_TRUE(server.stopped);
    Login("127.0.0.1", Password());
    m_script.connectDialogs = 0;
    m_app->OnConnect();
    ASSERT_TRUE(m_app->IsConnectInProgress());
    fwtest::QueueCloseRequest(*Main());
    fwtest::FlushWindowSystemInput();
    ASSERT_TRUE(fwtest::ServeUntil([this] { return !m_app->IsConnectInProgress(); }));
    EXPECT_FALSE(Main()->isVisible());
    EXPECT_EQ(m_script.connectDialogs, 1) << "the dialog came again over a closed window";
    server.Resume();
    ASSERT_TRUE(Work().Workers().WaitForWorkers(std::chrono::minutes(2)));
    Settle();
    EXPECT_TRUE(Frames().empty());
    EXPECT_TRUE(m_prompter.texts.empty()) << m_prompter.texts.front();
}

// A cancelled fleet refresh: every window of the document greys out until
// the reload ends, and what would act on the model meanwhile is refused
// with the reason, from the main window's commands, its selectors and the
// tree item's own Refresh; then both windows show the reloaded fleet.
TEST_F(FrameWaitsE2eTest, ACancelledRefreshHoldsEveryWindowOfItsDocumentAndWhatUsesItsModel) {
    ASSERT_NO_FATAL_FAILURE(StartAndConnect());
    Main()->GetAction(kIdNewWindow)->trigger();
    ASSERT_EQ(Frames().size(), 2u);
    const std::vector<CChildFrame*> frames = Frames();
    ASSERT_EQ(frames[0]->GetDocument(), frames[1]->GetDocument());
    CUnitId classic;
    ASSERT_TRUE(frames[0]->GetDocument()->Doc().GetUnitCollection().FindUnitIdByMacAddress(World().Mac("classic"),
                                                                                          classic));
    ASSERT_TRUE(frames[1]->SelectUnit(classic.m_unitNumber));
    int dialogs = 0;
    m_script.other = [&](QDialog&) {
        ++dialogs;
        return int(QDialog::Rejected);
    };
    int refreshed = 0;
    for (CChildFrame* frame : frames) QObject::connect(frame, &CChildFrame::Refreshed, [&] { ++refreshed; });
    CServerStopped server(World().ServerPid());
    ASSERT_TRUE(server.stopped);
    {
        const fwtest::CNoticeCanceller cancel("Reading the unit list");
        frames[0]->OnRefresh();
        ASSERT_TRUE(fwtest::ServeUntil([&] { return !frames[0]->GetSplitter()->isEnabled(); }));
    }
    EXPECT_FALSE(frames[1]->GetSplitter()->isEnabled()) << "the other window of the document took input";
    // Activated, a greyed window's status line says why it is greyed.
    for (CChildFrame* frame : frames) {
        Main()->GetMdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(frame->parentWidget()));
        EXPECT_EQ(Main()->statusBar()->currentMessage().toStdString(), kStillReloading);
    }
    const int workers = Work().Workers().Running();
    const struct {
        const char* name;
        std::function<void()> gesture;
    } gestures[] = {
        {"Groups", [&] { Main()->GetAction(kIdGroups)->trigger(); }},
        {"Find Unit", [&] { Main()->GetAction(kIdFindUnit)->trigger(); }},
        {"Refresh", [&] { Main()->GetAction(kIdRefresh)->trigger(); }},
        {"New Window", [&] { Main()->GetAction(kIdNewWindow)->trigger(); }},
        {"hierarchy selector", [&] { Main()->OnHierarchySelected(0); }},
        {"Refresh of the selected unit", [&] { frames[1]->OnTreeCommandOrRefresh(kCmdRefresh); }},
    };
    for (const auto& g : gestures) {
        SCOPED_TRACE(g.name);
        m_prompter.texts.clear();
        Main()->GetMdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(frames[1]->parentWidget()));
        g.gesture();
        // Said from the event loop.
        EXPECT_TRUE(fwtest::ServeUntil([&] { return !m_prompter.texts.empty(); }));
        EXPECT_EQ(m_prompter.texts, std::vector<std::string>{kStillReloading});
        EXPECT_EQ(dialogs, 0);
        EXPECT_EQ(Frames().size(), 2u);
        EXPECT_EQ(Work().Workers().Running(), workers) << "a worker started on the model being reloaded";
    }
    SaveScreenshot(*Main(), FW_SCREENSHOT_DIR, "fleet_refresh_cancelled_every_window_waits");
    server.Resume();
    ASSERT_TRUE(fwtest::ServeUntil([&] {
        return frames[0]->GetSplitter()->isEnabled() && frames[1]->GetSplitter()->isEnabled();
    }));
    EXPECT_EQ(refreshed, 2);
    EXPECT_EQ(Main()->statusBar()->currentMessage(), "Ready");
}

// A reconnection brings back a document that two windows show: both reload
// once, whether the banner's Reconnect or a lost session's Yes asked for
// it, and nothing is refused on the way.
TEST_F(FrameWaitsE2eTest, AReconnectionReloadsEveryWindowOfItsDocumentOnce) {
    CConnectionDocument::SetWatchPeriodMs(200);
    struct Restore {
        ~Restore() { CConnectionDocument::SetWatchPeriodMs(0); }
    } restore;
    const struct {
        const char* name;
        bool fromLostSession;
        std::vector<std::string> said;
    } cases[] = {
        {"Reconnect", false, {}},
        {"a lost session's Yes", true, {"Server connection session lost ("}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_prompter.texts.clear();
        ASSERT_NO_FATAL_FAILURE(StartAndConnect());
        Main()->GetAction(kIdNewWindow)->trigger();
        const std::vector<CChildFrame*> frames = Frames();
        ASSERT_EQ(frames.size(), 2u);
        std::string output;
        World().StopServer(output);
        ASSERT_TRUE(fwtest::ServeUntil([&] { return frames[0]->GetDocument()->IsLost(); }));
        ASSERT_TRUE(World().StartServer(output)) << output;
        std::vector<int> refreshed(2, 0);
        for (size_t i = 0; i < frames.size(); ++i) {
            QObject::connect(frames[i], &CChildFrame::Refreshed, [&refreshed, i] { ++refreshed[i]; });
        }
        m_prompter.answer = CPrompter::kAnswerYes;
        if (c.fromLostSession) {
            frames[0]->OnRefresh();
        } else {
            frames[0]->GetReconnectButton()->click();
        }
        Settle();
        std::vector<std::string> said;
        for (const std::string& text : m_prompter.texts) said.push_back(text.substr(0, 32));
        EXPECT_EQ(said, c.said);
        EXPECT_FALSE(frames[0]->GetDocument()->IsLost());
        EXPECT_EQ(refreshed, (std::vector<int>{1, 1}));
        m_app.reset();
    }
}

// The server dies while a cancelled refresh still waits on it: the windows
// come back and the failure is said (the lost session's question), once.
TEST_F(FrameWaitsE2eTest, ACancelledRefreshWhoseReloadFailsSaysSo) {
    ASSERT_NO_FATAL_FAILURE(StartAndConnect());
    CChildFrame* frame = Frames()[0];
    bool heldWhenAsked = true;
    m_prompter.whenAsked = [&](const std::string&) { heldWhenAsked = Work().Waiting(); };
    m_prompter.answer = CPrompter::kAnswerNo;
    std::string output;
    {
        CServerStopped server(World().ServerPid());
        ASSERT_TRUE(server.stopped);
        const fwtest::CNoticeCanceller cancel("Reading the unit list");
        frame->OnRefresh();
        ASSERT_TRUE(fwtest::ServeUntil([&] { return !frame->GetSplitter()->isEnabled(); }));
        kill(World().ServerPid(), SIGKILL);
    }
    World().StopServer(output);
    ASSERT_TRUE(fwtest::ServeUntil([&] { return m_prompter.Asked("Server connection session lost ("); }));
    EXPECT_FALSE(heldWhenAsked);
    // No: the document closes.
    EXPECT_TRUE(fwtest::ServeUntil([&] { return m_app->GetDocuments().empty(); }));
    // The ORB still holds connections to the killed server: the next
    // test's login meets them.
    ASSERT_TRUE(World().StartServer(output)) << output;
}

// The server killed while more waits than the pool has workers wait on it,
// then started again: every wait fails, by each route a failure takes to
// the application (a wait holding the window, the tree's own reads, a read
// of no window's), and the session is asked about once. The question is
// the real box, up until answered by input; the document stays meanwhile.
// Yes reconnects and reads the fleet again (the loss of that new session
// is asked about again); No closes the document.
TEST_F(FrameWaitsE2eTest, AServerKilledUnderManyWaitsIsAskedAboutOnce) {
    for (const bool answer : {true, false}) {
        SCOPED_TRACE(answer ? "Yes" : "No");
        m_prompter.texts.clear();
        m_prompter.realQuestion = [](const QString& text) { return text.contains("Do you want to reconnect"); };
        ASSERT_NO_FATAL_FAILURE(StartAndConnect());
        QPointer<CChildFrame> frame(Frames()[0]);
        QPointer<CConnectionDocument> document(frame->GetDocument());
        QPointer<CLeftView> tree(frame->GetLeftView());
        int refreshed = 0;
        QObject::connect(frame.data(), &CChildFrame::Refreshed, [&refreshed] { ++refreshed; });
        const std::shared_ptr<CFleetwardenClientDoc> doc = document->SharedDoc();
        const auto readFleet = [doc] {
            VxCore::UnitCollectionEx_var module = doc->GetUnitCollectionModule();
            VxCore::SeqUnitIdEntry_var units;
            CallRemote([&] { module->GetUnits(units.out()); });
            return units->length();
        };
        constexpr int kWaits = fwwait::CSynchronizer::kWorkerThreads + 8;
        std::string output;
        {
            CServerStopped server(World().ServerPid());
            ASSERT_TRUE(server.stopped);
            frame->OnRefresh();
            for (int i = 1; i < kWaits; ++i) {
                switch (i % 3) {
                case 0:
                    ASSERT_TRUE(fwwait::Read(Work(),
                                             fwwait::SWait{frame.data(), frame.data(), "Reading the fleet\u2026", {}},
                                             readFleet, [](CORBA::ULong) {}));
                    break;
                case 1:
                    ASSERT_TRUE(fwwait::Background(
                        Work(),
                        fwwait::SWait{tree.data(), nullptr, QString(),
                                      [tree](fwwait::CFailure& failure) { HandOnLostConnection(tree, failure); }},
                        readFleet, [](CORBA::ULong) {}));
                    break;
                default:
                    ASSERT_TRUE(fwwait::Background(Work(), fwwait::SWait{tree.data(), nullptr, QString(), {}},
                                                   readFleet, [](CORBA::ULong) {}));
                    break;
                }
            }
            ASSERT_TRUE(fwtest::ServeUntil([this] {
                return Work().Workers().Running() >= kWaits &&
                       fwtest::SocketsWithUnreadBytesAt("tcp", World().WardenPort()) > 0;
            }));
            ASSERT_EQ(kill(World().ServerPid(), SIGKILL), 0);
        }
        World().StopServer(output);
        ASSERT_TRUE(World().StartServer(output)) << output;
        QPointer<QMessageBox> question;
        ASSERT_TRUE(fwtest::ServeUntil([&] {
            question = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            return document.isNull() || (question && question->isVisible() && Work().Workers().Running() == 0);
        })) << (m_prompter.texts.empty() ? "" : m_prompter.texts.back());
        ASSERT_FALSE(document.isNull()) << "closed before the answer, after "
                                        << (m_prompter.texts.empty() ? "" : m_prompter.texts.back());
        // What every failed wait reported has run.
        Settle();
        ASSERT_EQ(m_prompter.texts.size(), 1u) << m_prompter.texts.back();
        EXPECT_EQ(m_prompter.texts[0].rfind("Server connection session lost (IDL:omg.org/CORBA/", 0), 0u);
        ASSERT_FALSE(document.isNull()) << "closed before the answer";
        EXPECT_FALSE(question.isNull());
        EXPECT_EQ(QApplication::activeModalWidget(), question.data());
        if (answer) SaveScreenshot(*question, FW_SCREENSHOT_DIR, "server_killed_under_many_waits");
        fwtest::QueueClick(*question->button(answer ? QMessageBox::Yes : QMessageBox::No));
        fwtest::FlushWindowSystemInput();
        if (answer) {
            ASSERT_TRUE(fwtest::ServeUntil([&] { return refreshed == 1 && Work().Pending() == 0; }));
            Settle();
            ASSERT_FALSE(document.isNull());
            EXPECT_FALSE(document->IsLost());
            EXPECT_FALSE(doc->GetUnitCollection().GetUnitIds().empty());
            // The fleet as the restarted server lists it.
            EXPECT_EQ(OffTheGuiThread(readFleet), doc->GetUnitCollection().GetUnitIds().size());
        } else {
            ASSERT_TRUE(fwtest::ServeUntil([&] { return document.isNull() && frame.isNull(); }));
            Settle();
            EXPECT_TRUE(m_app->GetDocuments().empty());
        }
        EXPECT_EQ(m_prompter.texts.size(), 1u) << m_prompter.texts.back();
        if (answer) {
            // The session Yes brought back is another one: its loss is
            // asked about again.
            World().StopServer(output);
            frame->OnRefresh();
            const bool asked = fwtest::ServeUntil([&] {
                question = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                return question && question->isVisible() && Work().Pending() == 0;
            });
            ASSERT_TRUE(World().StartServer(output)) << output;
            ASSERT_TRUE(asked);
            EXPECT_EQ(m_prompter.texts.size(), 2u);
            fwtest::QueueClick(*question->button(QMessageBox::No));
            fwtest::FlushWindowSystemInput();
            ASSERT_TRUE(fwtest::ServeUntil([&] { return document.isNull(); }));
            Settle();
        }
        EXPECT_EQ(fwdialog::OpenCount(), 0);
        m_app.reset();
    }
    m_prompter.realQuestion = nullptr;
}

// A unit loop that meets a lost session while another command's wait holds
// the window says so only once that wait has ended.
TEST_F(FrameWaitsE2eTest, AUnitLoopsLostSessionWaitsForTheWaitUnderWay) {
    ASSERT_NO_FATAL_FAILURE(StartAndConnect());
    QPointer<CChildFrame> frame(Frames()[0]);
    std::promise<void> loopGo;
    std::promise<void> readGo;
    bool heldWhenAsked = true;
    m_prompter.whenAsked = [&](const std::string&) { heldWhenAsked = Work().Waiting(); };
    m_prompter.answer = CPrompter::kAnswerNo;
    ASSERT_TRUE(frame->RunUnitLoop(
        1,
        [go = loopGo.get_future().share()](int) {
            go.wait_for(std::chrono::seconds(60));
            throw new CCorbaException(CORBA::TRANSIENT());
        },
        nullptr, nullptr));
    bool readEnded = false;
    ASSERT_TRUE(fwwait::Read(
        Work(), fwwait::SWait{frame.data(), frame.data(), "Reading for the test\u2026", {}},
        [go = readGo.get_future().share()] {
            go.wait_for(std::chrono::seconds(60));
            return 1;
        },
        [&](int) { readEnded = true; }));
    loopGo.set_value();
    ASSERT_TRUE(fwtest::ServeUntil([&] { return frame.isNull() || !frame->IsUnitLoopRunning(); }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(m_prompter.texts.empty()) << "opened during the wait: " << m_prompter.texts.front();
    readGo.set_value();
    ASSERT_TRUE(fwtest::ServeUntil([&] { return m_prompter.Asked("Server connection session lost ("); }));
    EXPECT_TRUE(readEnded);
    EXPECT_FALSE(heldWhenAsked);
}


// A dialog or question up after a wait, opened for real (window-modal,
// without a loop of its own), while something closes or rebuilds what it
// sits on: the connection lost and "No" answered, a rebuild of the tree, a
// notification removing its unit, a close request to the main window. The
// window goes with the dialogs on it and none of their answers runs; a
// dialog that stays is ended by input and the client goes on; a close
// request waits for the dialog. Also the hold an Edit keeps on a unit's
// child items, ended after its window went.
TEST_F(FrameWaitsE2eTest, WhatClosesUnderADialogTouchesNothingFreed) {
    enum class EDialog { kProperties, kFileCommand, kSnmpPreferences, kEdit, kQuestion, kChildItemsHold };
    enum class EUnder { kSessionLostNo, kTreeRebuilt, kUnitRemoved, kUnitDeletedElsewhere, kCloseRequest };
    enum class EExpect { kWindowClosed, kDialogEndsAndClientGoesOn, kMainClosedWhenItEnds, kUnitLeavesWhenItEnds };
    const struct {
        const char* name;
        EDialog dialog;
        EUnder under;
        EExpect expected;
    } cases[] = {
        {"Properties, session lost, No", EDialog::kProperties, EUnder::kSessionLostNo, EExpect::kWindowClosed},
        {"Properties, tree rebuilt", EDialog::kProperties, EUnder::kTreeRebuilt,
         EExpect::kDialogEndsAndClientGoesOn},
        {"Properties, unit removed", EDialog::kProperties, EUnder::kUnitRemoved,
         EExpect::kDialogEndsAndClientGoesOn},
        {"Properties, close request", EDialog::kProperties, EUnder::kCloseRequest, EExpect::kMainClosedWhenItEnds},
        {"file command, session lost, No", EDialog::kFileCommand, EUnder::kSessionLostNo, EExpect::kWindowClosed},
        {"file command, tree rebuilt", EDialog::kFileCommand, EUnder::kTreeRebuilt,
         EExpect::kDialogEndsAndClientGoesOn},
        {"file command, unit removed", EDialog::kFileCommand, EUnder::kUnitRemoved,
         EExpect::kDialogEndsAndClientGoesOn},
        {"SNMP preferences, session lost, No", EDialog::kSnmpPreferences, EUnder::kSessionLostNo,
         EExpect::kWindowClosed},
        {"SNMP preferences, tree rebuilt", EDialog::kSnmpPreferences, EUnder::kTreeRebuilt,
         EExpect::kDialogEndsAndClientGoesOn},
        {"SNMP preferences, unit removed", EDialog::kSnmpPreferences, EUnder::kUnitRemoved,
         EExpect::kDialogEndsAndClientGoesOn},
        {"Edit, session lost, No", EDialog::kEdit, EUnder::kSessionLostNo, EExpect::kWindowClosed},
        {"Edit, tree rebuilt", EDialog::kEdit, EUnder::kTreeRebuilt, EExpect::kDialogEndsAndClientGoesOn},
        {"Edit, unit removed", EDialog::kEdit, EUnder::kUnitRemoved, EExpect::kDialogEndsAndClientGoesOn},
        {"Edit, close request", EDialog::kEdit, EUnder::kCloseRequest, EExpect::kMainClosedWhenItEnds},
        // The server no longer lists the unit: its item stays while the
        // dialog (and the Edit's hold on its items) does, and goes after.
        {"SNMP preferences, unit deleted elsewhere", EDialog::kSnmpPreferences, EUnder::kUnitDeletedElsewhere,
         EExpect::kUnitLeavesWhenItEnds},
        {"Edit, unit deleted elsewhere", EDialog::kEdit, EUnder::kUnitDeletedElsewhere,
         EExpect::kUnitLeavesWhenItEnds},
        {"question, session lost, No", EDialog::kQuestion, EUnder::kSessionLostNo, EExpect::kWindowClosed},
        {"question, tree rebuilt", EDialog::kQuestion, EUnder::kTreeRebuilt, EExpect::kDialogEndsAndClientGoesOn},
        {"question, unit removed", EDialog::kQuestion, EUnder::kUnitRemoved, EExpect::kDialogEndsAndClientGoesOn},
        {"question, close request", EDialog::kQuestion, EUnder::kCloseRequest, EExpect::kMainClosedWhenItEnds},
        {"child items held, session lost, No", EDialog::kChildItemsHold, EUnder::kSessionLostNo,
         EExpect::kWindowClosed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_prompter.texts.clear();
        m_prompter.answer = CPrompter::kAnswerNo;
        m_prompter.realQuestion = [](const QString& text) { return text.startsWith("Are you sure you want to delete"); };
        // Every dialog of the application opens for real.
        m_script.other = [](QDialog&) { return fwdialog::kLeaveOpen; };
        ASSERT_NO_FATAL_FAILURE(StartAndConnect());
        QPointer<CChildFrame> frame(Frames()[0]);
        QPointer<CLeftView> tree(frame->GetLeftView());
        CUnitId unit;
        ASSERT_TRUE(frame->GetDocument()->Doc().GetUnitCollection().FindUnitIdByMacAddress(World().Mac("classic"),
                                                                                          unit));
        ASSERT_TRUE(frame->SelectUnit(unit.m_unitNumber));
        // An operation that outlives the view: dropped with the view's
        // children, after the view's own members went.
        if (c.dialog == EDialog::kChildItemsHold) {
            struct CHeldByAChild : QObject {
                CHeldByAChild(CLeftView* view, int unitNumber) : QObject(view), hold(view, unitNumber) {}
                CChildItemsHold hold;
            };
            new CHeldByAChild(tree, unit.m_unitNumber);
        } else if (c.dialog == EDialog::kEdit) {
            QPointer<CAdministrationDlg> edit;
            ASSERT_NO_FATAL_FAILURE(OpenAdministration(tree, unit, edit));
        } else {
            const int command = c.dialog == EDialog::kProperties        ? kCmdProperties
                                : c.dialog == EDialog::kFileCommand     ? kCmdTransferFromUnit
                                : c.dialog == EDialog::kSnmpPreferences ? kCmdSnmpPreferences
                                                                        : kCmdDelete;
            ASSERT_TRUE(frame->RunUnitCommand(command, unit));
            ASSERT_TRUE(fwtest::ServeUntil([this] {
                QWidget* modal = QApplication::activeModalWidget();
                return modal != nullptr && modal->isVisible() && Work().Pending() == 0;
            }));
        }
        QPointer<QWidget> dialog(QApplication::activeModalWidget());
        QPointer<CConnectionDocument> document(frame->GetDocument());
        switch (c.under) {
        // From the event loop, as a poll's failure or a notification comes.
        case EUnder::kSessionLostNo:
            QTimer::singleShot(0, frame.data(), [this, frame] {
                m_app->ProcessCorbaException(new CCorbaException(CORBA::TRANSIENT()), frame);
            });
            break;
        case EUnder::kTreeRebuilt:
            QTimer::singleShot(0, tree.data(), [tree] { tree->RebuildTree(); });
            ASSERT_TRUE(fwtest::ServeUntil([&] { return Work().Pending() == 0; }));
            break;
        case EUnder::kUnitRemoved:
            QTimer::singleShot(0, tree.data(), [tree, unit] { tree->OnUpdate(kHintUnitRemoved, unit.m_unitNumber); });
            ASSERT_TRUE(fwtest::ServeUntil([&] { return tree->GetRootTemplate()->FindUnitItem(unit.m_unitNumber) == nullptr; }));
            break;
        case EUnder::kUnitDeletedElsewhere:
            // As the model does for a unit another client deleted.
            frame->GetDocument()->Doc().GetUnitCollection().RemoveUnit(unit);
            tree->OnUnitNotification(unit.m_unitNumber, IUnitUpdateSink::kRemoved);
            Settle();
            EXPECT_NE(tree->GetRootTemplate()->FindUnitItem(unit.m_unitNumber), nullptr)
                << "removed under the dialog";
            break;
        case EUnder::kCloseRequest:
            fwtest::QueueCloseRequest(*Main());
            fwtest::FlushWindowSystemInput();
            break;
        }
        switch (c.expected) {
        case EExpect::kWindowClosed:
            ASSERT_TRUE(fwtest::ServeUntil([&] { return frame.isNull() && dialog.isNull(); }))
                << frame.isNull() << dialog.isNull() << document.isNull() << (frame ? frame->isVisible() : false)
                << (m_prompter.texts.empty() ? "" : m_prompter.texts.back());
            EXPECT_TRUE(m_prompter.Asked("Server connection session lost ("));
            break;
        case EExpect::kUnitLeavesWhenItEnds:
            ASSERT_FALSE(dialog.isNull());
            fwtest::QueueKey(*dialog, Qt::Key_Escape, "\x1b");
            ASSERT_TRUE(fwtest::ServeUntil([&] {
                return dialog.isNull() && tree->GetRootTemplate()->FindUnitItem(unit.m_unitNumber) == nullptr;
            })) << dialog.isNull();
            EXPECT_TRUE(Main()->isVisible());
            break;
        case EExpect::kDialogEndsAndClientGoesOn:
        case EExpect::kMainClosedWhenItEnds:
            ASSERT_FALSE(dialog.isNull());
            EXPECT_TRUE(Main()->isVisible()) << "a close request carried out under the dialog";
            // Escape: the dialog's Cancel, the question's No.
            fwtest::QueueKey(*dialog, Qt::Key_Escape, "\x1b");
            ASSERT_TRUE(fwtest::ServeUntil([&] { return dialog.isNull() && fwdialog::OpenCount() == 0; }));
            if (c.expected == EExpect::kMainClosedWhenItEnds) {
                EXPECT_TRUE(fwtest::ServeUntil([&] { return !Main()->isVisible(); }));
            } else {
                // The window takes the next command, on a unit still there.
                ASSERT_FALSE(frame.isNull());
                CUnitId other;
                ASSERT_TRUE(frame->GetDocument()->Doc().GetUnitCollection().FindUnitIdByMacAddress(
                    World().Mac("gen5"), other));
                ASSERT_TRUE(frame->RunUnitCommand(kCmdProperties, other));
                ASSERT_TRUE(fwtest::ServeUntil([] { return qobject_cast<QDialog*>(QApplication::activeModalWidget()); }));
                QPointer<QWidget> again(QApplication::activeModalWidget());
                fwtest::QueueKey(*again, Qt::Key_Escape, "\x1b");
                ASSERT_TRUE(fwtest::ServeUntil([&] { return again.isNull() && fwdialog::OpenCount() == 0; }));
            }
            break;
        }
        Settle();
        EXPECT_EQ(fwdialog::OpenCount(), 0);
        m_app.reset();
    }
    m_prompter.realQuestion = nullptr;
    m_script.other = nullptr;
}

// A close request to the main window under the first dialog of a gesture
// whose dialogs follow one another, each ended by input in turn: the window
// stays while any of them is up or due to open from an answer (the turn
// between Reports ending and its Print Preview opening included), then goes
// with all it owns once the last one ended.
TEST_F(FrameWaitsE2eTest, ACloseUnderAChainOfDialogsIsCarriedOutAfterTheLastOne) {
    enum class EGesture { kReportsPreview, kEditTargets };
    const struct {
        const char* name;
        EGesture gesture;
        // The dialogs up in turn after the first one's step, the last one
        // ended last.
        std::vector<const char*> then;
    } cases[] = {
        {"Reports, its Print Preview, Reports again", EGesture::kReportsPreview,
         {"QPrintPreviewDialog", "CReportDlg"}},
        {"an Edit, its target units, the Edit again", EGesture::kEditTargets,
         {"CUnitDestinationDlg", "CAdministrationDlg"}},
    };
    const auto modalShown = [this](const char* className) {
        QPointer<QWidget> shown;
        const bool up = fwtest::ServeUntil([&] {
            shown = QApplication::activeModalWidget();
            return shown != nullptr && shown->isVisible() && shown->inherits(className) && Work().Pending() == 0;
        });
        return up ? shown : QPointer<QWidget>();
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_prompter.texts.clear();
        m_script.other = [](QDialog&) { return fwdialog::kLeaveOpen; };
        ASSERT_NO_FATAL_FAILURE(StartAndConnect());
        QPointer<CChildFrame> frame(Frames()[0]);
        QPointer<CLeftView> tree(frame->GetLeftView());
        QPointer<QWidget> first;
        if (c.gesture == EGesture::kReportsPreview) {
            frame->OnReports();
            first = modalShown("CReportDlg");
        } else {
            CUnitId unit;
            ASSERT_TRUE(frame->GetDocument()->Doc().GetUnitCollection().FindUnitIdByMacAddress(
                World().Mac("classic"), unit));
            QPointer<CAdministrationDlg> edit;
            ASSERT_NO_FATAL_FAILURE(OpenAdministration(tree, unit, edit));
            first = edit.data();
        }
        ASSERT_FALSE(first.isNull());
        fwtest::QueueCloseRequest(*Main());
        fwtest::FlushWindowSystemInput();
        // The step that opens the next dialog.
        if (c.gesture == EGesture::kReportsPreview) {
            auto* report = static_cast<CReportDlg*>(first.data());
            const auto detail = report->GetList()->findItems("Detail", Qt::MatchExactly);
            ASSERT_EQ(detail.size(), 1);
            report->GetList()->setCurrentItem(detail.first());
            ASSERT_TRUE(report->GetPreviewButton()->isEnabled());
            fwtest::QueueClick(*report->GetPreviewButton());
        } else {
            fwtest::QueueClick(*static_cast<CAdministrationDlg*>(first.data())->TargetButton());
        }
        fwtest::FlushWindowSystemInput();
        for (const char* next : c.then) {
            SCOPED_TRACE(next);
            QPointer<QWidget> shown = modalShown(next);
            ASSERT_FALSE(shown.isNull());
            EXPECT_TRUE(Main()->isVisible()) << "the close was carried out before this dialog";
            if (std::string(next) == "QPrintPreviewDialog") {
                SaveScreenshot(*shown, FW_SCREENSHOT_DIR, "close_kept_under_print_preview");
            }
            // Escape: its Cancel or Close.
            fwtest::QueueKey(*shown, Qt::Key_Escape, "\x1b");
            fwtest::FlushWindowSystemInput();
            ASSERT_TRUE(fwtest::ServeUntil([&] { return shown.isNull() || !shown->isVisible(); }));
        }
        // The last one ended: the window goes, and the frame with it.
        ASSERT_TRUE(fwtest::ServeUntil([&] { return !Main()->isVisible() && fwdialog::OpenCount() == 0; }))
            << fwdialog::OpenCount();
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        EXPECT_TRUE(m_prompter.texts.empty()) << m_prompter.texts.front();
        Settle();
        m_app.reset();
    }
    m_script.other = nullptr;
}

// The Edit of a unit's Administration, Syslog changed by typing, the unit's
// agent stopped before OK, then a close request to the main window during
// "Writing the changes…": the window closes (at once or when the write
// ends) and the write's outcome is still logged while the client goes on;
// when the client ends at once, as the program does when its last window
// closed, or ends under the write's window just as the write ended, nothing
// is said, into the windows it took down or anywhere; the end comes while
// the Edit holds the unit's child items and touches nothing freed (this
// suite also runs under the address sanitizer).
TEST_F(FrameWaitsE2eTest, AnEditsWriteToASilentUnitOutlivesItsClosedWindowAndLogsItsOutcome) {
    enum class EEnd { kClientGoesOn, kClientEndsAtOnce, kWriteEndsAsTheClientEnds };
    const struct {
        const char* name;
        EEnd end;
    } cases[] = {
        {"the client goes on", EEnd::kClientGoesOn},
        {"the client ends at once", EEnd::kClientEndsAtOnce},
        // The client ends with the write's window up, its worker done and
        // its continuation not run yet: what ends with the windows would
        // say its lines then.
        {"the write ends as the client ends", EEnd::kWriteEndsAsTheClientEnds},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_prompter.texts.clear();
        // The Edit's dialog, and the log of its writes, open for real.
        std::vector<QPointer<CMessageLogDlg>> logs;
        m_script.other = [&logs](QDialog& dialog) {
            if (auto* log = qobject_cast<CMessageLogDlg*>(&dialog)) logs.emplace_back(log);
            return fwdialog::kLeaveOpen;
        };
        ASSERT_NO_FATAL_FAILURE(StartAndConnect());
        CLeftView* tree = Frames()[0]->GetLeftView();
        CUnitId unit;
        ASSERT_TRUE(Frames()[0]->GetDocument()->Doc().GetUnitCollection().FindUnitIdByMacAddress(
            World().Mac("classic"), unit));
        // Online again after the write an earlier row left timed out.
        Frames()[0]->GetDocument()->Doc().GetUnitCollection().RefreshUnit(unit, true, true);
        QPointer<CAdministrationDlg> dialog;
        ASSERT_NO_FATAL_FAILURE(OpenAdministration(tree, unit, dialog));
        QLineEdit* syslog = dialog->SyslogHostEdit();
        fwtest::QueueClick(*syslog);
        fwtest::QueueKey(*syslog, Qt::Key_End, QString());
        for (int i = syslog->text().size(); i > 0; --i) fwtest::QueueKey(*syslog, Qt::Key_Backspace, QString());
        for (const QChar ch : QString("192.0.2.77")) fwtest::QueueKey(*syslog, ch.unicode(), ch);
        fwtest::FlushWindowSystemInput();
        ASSERT_EQ(syslog->text(), "192.0.2.77");
        fwtest::SimulatedUnit& agent = World().Unit("classic");
        ASSERT_TRUE(agent.Suspend());
        struct CResumed {
            fwtest::SimulatedUnit& agent;
            ~CResumed() { agent.Resume(); }
        } resumed{agent};
        fwtest::QueueClick(*dialog->OkButton());
        fwtest::FlushWindowSystemInput();
        QPointer<CApplyProgressDlg> writing;
        ASSERT_TRUE(fwtest::ServeUntil([&] {
            writing = qobject_cast<CApplyProgressDlg*>(QApplication::activeModalWidget());
            return writing != nullptr && writing->isVisible();
        })) << (m_prompter.texts.empty() ? "" : m_prompter.texts.back());
        if (c.end == EEnd::kClientGoesOn) SaveScreenshot(*writing, FW_SCREENSHOT_DIR, "edit_write_to_a_silent_unit");
        // The close must find the write at the unit: one closed before it
        // starts is a cancel between units, with nothing to outlive.
        ASSERT_TRUE(fwtest::ServeUntil([&] { return fwtest::UnreadBytesAt("udp", agent.Port(), agent.Address()); }));
        if (c.end != EEnd::kWriteEndsAsTheClientEnds) {
            fwtest::QueueCloseRequest(*Main());
            fwtest::FlushWindowSystemInput();
            ASSERT_TRUE(fwtest::ServeUntil([&] { return !Main()->isVisible(); }));
        }
        // The first write waits out the unit's time-out; the unit is then
        // offline for the others.
        const std::string timedOut = World().Mac("classic") + " : ERROR - Timeout (Unit IP Config)";
        std::vector<std::string> said;
        if (c.end != EEnd::kClientGoesOn) {
            ASSERT_TRUE(tree->AreChildItemsHeld(unit.m_unitNumber)) << "the Edit ended before the client";
            // A window that stays and shows any window's lines hears nothing
            // of the windows the exit takes down, then or later.
            std::optional<fwwait::CLineFunction> lineSink;
            lineSink.emplace(Work(),
                             [&said](const QString& line, fwwait::ELine) { said.push_back(line.toStdString()); });
            if (c.end == EEnd::kWriteEndsAsTheClientEnds) {
                // The write ends (the unit timed out) while no event is
                // served: its end waits for the event loop, which the exit
                // never gives it.
                for (int i = 0; i < 12000 && Work().Workers().Running() > 0; ++i) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                }
                ASSERT_EQ(Work().Workers().Running(), 0);
            }
            const std::shared_ptr<fwwait::CSynchronizer> work = m_app->Workers().shared_from_this();
            m_app.reset();
            agent.Resume();
            ASSERT_TRUE(work->WaitForWorkers(std::chrono::minutes(2)));
            QCoreApplication::processEvents();
            EXPECT_TRUE(said.empty()) << said.front();
        } else {
            ASSERT_TRUE(fwtest::ServeUntil([&] { return !logs.empty() && Work().Pending() == 0; }));
            ASSERT_FALSE(logs.back().isNull());
            for (int i = 0; i < logs.back()->List()->count(); ++i) {
                said.push_back(logs.back()->List()->item(i)->text().toStdString());
            }
            EXPECT_FALSE(tree->AreChildItemsHeld(unit.m_unitNumber));
            ASSERT_FALSE(said.empty());
            EXPECT_EQ(said.front(), timedOut);
        }
        EXPECT_TRUE(m_prompter.texts.empty()) << m_prompter.texts.front();
        m_app.reset();
        agent.Resume();
        ASSERT_TRUE(Work().Workers().WaitForWorkers(std::chrono::minutes(2)));
    }
    m_script.other = nullptr;
}

} // namespace
