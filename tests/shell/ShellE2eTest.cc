// The client shell against the real server: connecting through the dialog
// (right and wrong password, unreachable server, the address list, two
// documents), the restore at start-up, the hierarchy and filter selectors,
// the loss of the server session, and the main window's picture.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStatusBar>
#include <QProgressBar>
#include <QSplitter>
#include <fstream>
#include <sstream>
#include <iostream>
#include <map>
#include <QMdiArea>
#include <QMenu>
#include <QRadioButton>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QTimer>
#include <future>
#include <thread>
#include <set>
#include <pwd.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <QDir>
#include <cstdlib>
#include <cstring>
#include <csignal>
#include <QProgressDialog>
#include <filesystem>
#include <QToolBar>
#include <QtTest/QTest>

#include "client/session/CollectionPollingManager.h"
#include "client/async/BackgroundCall.h"
#include "client/shell/ChildFrame.h"
#include "client/shell/commands/UnitAutoDetectDlg.h"
#include "client/controls/IpEdit.h"
#include "client/shell/fleetview/LeftView.h"
#include "client/shell/fleetview/RightViews.h"
#include "client/shell/fleetview/UnitTemplate.h"
#include "client/shell/ConnectionDocument.h"
#include "client/shell/CorbaSafeDialog.h"
#include "client/shell/MainFrame.h"
#include "client/shell/AutomationEntry.h"
#include "client/controls/UnitDestinationDlg.h"
#include "client/snmptools/mib/MibBrowserFrame.h"
#include "client/snmptools/mib/MibTreeView.h"
#include "client/snmptools/mib/WardenExpressDlg.h"
#include "client/snmptools/snmpv3/SnmpV3UserDlgs.h"
#include "client/snmptools/snmpv3/SnmpV3UsersDlg.h"
#include <QPushButton>
#include "platform/paths/Paths.h"
#include "tests/fixtures/snmp/DemoUnit.h"
#include "client/session/CollectionPollingManager.h"
#include "tests/e2e/E2eEnvironment.h"
#include "tests/e2e/ServerStopped.h"
#include "tests/fixtures/process/ChildProcess.h"
#include "tests/shell/ShellE2eFixture.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/fixtures/qt/WindowSystemInput.h"
#include "tests/fleetview/RecordingDevice.h"
#include "client/pages/GroupDialog.h"
#include "client/pages/PageCatalog.h"
#include "client/pages/GroupPage.h"
#include "client/shell/fleetview/PageRegistry.h"

namespace {
// The program plugs the pages into its windows; so do these tests.
const bool kPagesPlugged = (SetPageRegistration(&RegisterConfigurationPages), true);
} // namespace

namespace {

const ::testing::Environment* const g_environment = ::testing::AddGlobalTestEnvironment(new CE2eServerEnvironment);

CE2eWorld& World() { return CE2eServerEnvironment::World(); }

// A unit of the classic demo type at an address of its own, added to the
// server through the document (detected with the types' defaults).
struct COwnUnit {
    std::unique_ptr<fwtest::SimulatedUnit> agent;
    std::string mac;
    bool Start(const std::string& macKey) {
        mac = macKey;
        fwtest::SnmpUnitConfig config = fwtest::DemoUnitConfig("classic", macKey);
        config.port = World().DemoPort();
        agent = std::make_unique<fwtest::SimulatedUnit>(config);
        return agent->Start();
    }
    bool Add(CFleetwardenClientDoc& doc) {
        VxCore::UnitCollectionEx_var module = doc.GetUnitCollectionModule();
        CORBA::String_var found;
        VxCore::UnitInfoEx_var info;
        CORBA::Boolean detected = false;
        module->DetectUnitInfoEx(agent->Address().c_str(), -1, -1, found.out(), info.out(), detected);
        CUnitId unit;
        std::string error;
        return detected && mac == found.in() && doc.AddUnit(mac, info.in(), unit, error);
    }
};

// Two connection windows on one server; the units are deleted from the
// server at the end whatever happens.
struct CTwoClients {
    CChildFrame* first = nullptr;
    CFleetwardenClientDoc* doc = nullptr;    // the first window's
    CFleetwardenClientDoc* other = nullptr;  // deletes as another client would
    std::vector<std::string> macs;
    ~CTwoClients() {
        CFleetwardenClientDoc* any = other != nullptr ? other : doc;
        for (const std::string& mac : macs) {
            try {
                any->GetUnitCollectionModule()->DeleteUnitInfo(mac.c_str());
            } catch (...) {
            }
        }
    }
    // As another client would, off this client's window thread.
    void DeleteElsewhere(const std::string& mac) {
        const fwtest::CTestsOwnCall own;
        CUnitId unit;
        std::string error;
        ASSERT_TRUE(other->GetUnitCollection().FindUnitIdByMacAddress(mac, unit));
        ASSERT_TRUE(other->DeleteUnit(unit, error)) << error;
    }
};

class ShellE2eTest : public CShellE2eFixture {
protected:
    // Connects, adds the units through this first window, connects again,
    // and leaves the first window active and refreshed.
    void OpenTwoClients(std::vector<COwnUnit*> units, CTwoClients& two) {
        StartAndConnect("127.0.0.1", Password());
        ASSERT_EQ(Frames().size(), 1u);
        two.first = Frames()[0];
        two.doc = &two.first->GetDocument()->Doc();
        for (COwnUnit* unit : units) {
            two.macs.push_back(unit->mac);
            ASSERT_TRUE(unit->Add(*two.doc));
        }
        // The second window reads the fleet with the units in it.
        Login("127.0.0.1", Password());
        Connect();
        ASSERT_EQ(Frames().size(), 2u);
        two.other = &Frames()[1]->GetDocument()->Doc();
        m_app->GetMainFrame()->GetMdiArea()->setActiveSubWindow(
            qobject_cast<QMdiSubWindow*>(two.first->parentWidget()));
        Refresh(two.first);
    }
};

TEST_F(ShellE2eTest, RightPasswordOpensAConnectionWindowAndRemembersTheAddress) {
    StartAndConnect("localhost", Password());
    ASSERT_EQ(Frames().size(), 1u) << (m_prompter.texts.empty() ? "" : m_prompter.texts.back());
    CChildFrame* frame = Frames()[0];
    ASSERT_NE(frame->GetDocument(), nullptr);
    EXPECT_FALSE(frame->GetDocument()->Doc().GetUnitCollection().GetUnitIds().empty());
    EXPECT_EQ(frame->windowTitle(), "localhost");
    EXPECT_TRUE(frame->IsActivated());
    auto* sub = qobject_cast<QMdiSubWindow*>(frame->parentWidget());
    ASSERT_NE(sub, nullptr);
    EXPECT_TRUE(sub->isMaximized());
    EXPECT_TRUE(m_prompter.texts.empty());
    ASSERT_FALSE(ClientOptions().addresses.empty());
    EXPECT_EQ(ClientOptions().addresses.front(), "LOCALHOST");
    EXPECT_FALSE(ClientOptions().firstConnection);
    // The last connection is saved as typed; without "Remember" no password.
    EXPECT_EQ(m_registry->GetString("LastConnectionAddress"), "localhost");
    EXPECT_FALSE(m_registry->ValueExists("LastConnectionPassword"));
}

TEST_F(ShellE2eTest, RefusalsAndUnreachableServersSayWhyAndTheDialogComesBack) {
    const unsigned refusedPort = FreeTcpPort();
    const unsigned port = World().WardenPort();
    const struct {
        const char* what;
        QString address;
        unsigned port;
        QString password;
        std::string message;
        bool passwordKept;
    } cases[] = {
        {"wrong password", "127.0.0.1", port, "not-the-password", "Access denied, Invalid User/Password", false},
        {"refused port", "127.0.0.1", refusedPort, Password(),
         "Failed to connect to 127.0.0.1.\n\n127.0.0.1, port " + std::to_string(refusedPort) +
             ": connection refused.",
         true},
        {"closed host", "127.0.0.97", refusedPort, Password(),
         "Failed to connect to 127.0.0.97.\n\n127.0.0.97, port " + std::to_string(refusedPort) +
             ": connection refused.",
         true},
        {"unknown host", "no-such-host.invalid", port, Password(),
         "Failed to connect to no-such-host.invalid.\n\nno-such-host.invalid, port " + std::to_string(port) +
             ": host name not found.",
         true},
    };
    Start();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m_prompter.texts.clear();
        m_prompter.captions.clear();
        Login(c.address, c.password);
        m_script.login.port = c.port;
        m_script.connectDialogs = 0;
        Connect();
        EXPECT_TRUE(Frames().empty());
        ASSERT_EQ(m_prompter.texts.size(), 1u);
        EXPECT_EQ(m_prompter.texts[0], c.message);
        EXPECT_EQ(m_prompter.captions[0], "Connection error");
        // Shown again (and cancelled here) with what was typed; a refused
        // password is not offered again.
        EXPECT_EQ(m_script.connectDialogs, 2);
        EXPECT_EQ(m_script.offeredAddress, c.address);
        EXPECT_EQ(m_script.offeredPort, QString::number(c.port));
        EXPECT_EQ(m_script.offeredUser, QString::fromStdString(World().User()));
        EXPECT_EQ(m_script.offeredPassword, c.passwordKept ? c.password : QString());
    }
    EXPECT_TRUE(ClientOptions().addresses.empty());
    EXPECT_TRUE(ClientOptions().firstConnection);
}

TEST_F(ShellE2eTest, EveryConnectionOpensItsOwnDocument) {
    StartAndConnect("127.0.0.1", Password());
    Login("localhost", Password());
    Connect();
    EXPECT_EQ(m_script.offeredAddresses, QStringList{"127.0.0.1"});
    Login("127.0.0.1", Password());
    Connect();
    EXPECT_EQ(m_script.offeredAddresses, (QStringList{"LOCALHOST", "127.0.0.1"}));
    ASSERT_EQ(Frames().size(), 3u);
    EXPECT_EQ(m_app->GetDocuments().size(), 3u);
    const auto& addresses = ClientOptions().addresses;
    ASSERT_EQ(addresses.size(), 2u);
    EXPECT_EQ(addresses[0], "127.0.0.1");
    EXPECT_EQ(addresses[1], "LOCALHOST");
    // Closing a window closes its document and leaves the others.
    Frames()[0]->parentWidget()->close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_app->GetDocuments().size() == 2; }, 120000));
    // A second window on a document keeps it open until both are closed.
    CMainFrame* main = m_app->GetMainFrame();
    main->GetMdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(Frames()[0]->parentWidget()));
    CConnectionDocument* doc = Frames()[0]->GetDocument();
    main->GetAction(kIdNewWindow)->trigger();
    ASSERT_EQ(Frames().size(), 3u);
    EXPECT_EQ(Frames()[2]->GetDocument(), doc);
    Frames()[0]->parentWidget()->close();
    // The window gone and its close done: the document stays for the other.
    EXPECT_TRUE(fwtest::ServeUntil([&] { return Frames().size() == 2u && Work().Pending() == 0; }));
    EXPECT_EQ(m_app->GetDocuments().size(), 2u);
    Frames()[1]->parentWidget()->close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_app->GetDocuments().size() == 1; }, 120000));
}

TEST_F(ShellE2eTest, RememberedConnectionIsRestoredAtStartWithoutTheDialog) {
    StartAndConnect("127.0.0.1", Password(), true);
    ASSERT_EQ(Frames().size(), 1u);
    EXPECT_EQ(ClientOptions().restoreLastConnection, 1);
    EXPECT_FALSE(ReadFileText(m_registry->FileName()).contains(Password()));
    m_app.reset();

    ClientOptions() = CClientOptions();
    m_script = CDialogScript();
    Start();
    EXPECT_EQ(m_script.connectDialogs, 0);
    EXPECT_EQ(Frames().size(), 1u);
}

// A hierarchy and a filter made on the server for the selector tests.
void MakeHierarchyAndFilter(CFleetwardenClientDoc& doc, const std::string& hierarchyName,
                            const std::string& filterName) {
    std::string error;
    CHierarchy hierarchy;
    if (!doc.GetHierarchiesManager().FindHierarchy(hierarchyName, hierarchy)) {
        hierarchy.SetName(hierarchyName);
        hierarchy.AddGroup(-10);
        ASSERT_TRUE(doc.GetHierarchiesManager().AddHierarchy(hierarchy, error)) << error;
    }
    CFilter filter;
    if (!doc.GetFiltersManager().FindFilter(filterName, filter)) {
        filter.SetName(filterName);
        auto* condition = new CStaticGroupCondition;
        condition->Set(0, -12, "Online");
        filter.SetRootCondition(condition);
        ASSERT_TRUE(doc.GetFiltersManager().AddFilter(filter, error)) << error;
    }
}

TEST_F(ShellE2eTest, SelectorsListTheServersHierarchiesAndFiltersAndTheChoiceIsKept) {
    StartAndConnect("127.0.0.1", Password());
    ASSERT_EQ(Frames().size(), 1u);
    MakeHierarchyAndFilter(Frames()[0]->GetDocument()->Doc(), "By type", "Online only");
    // A new connection reads them; its selectors list them after "<None>".
    Login("127.0.0.1", Password());
    Connect();
    ASSERT_EQ(Frames().size(), 2u);
    CMainFrame* main = m_app->GetMainFrame();
    CChildFrame* frame = main->GetActiveChildFrame();
    ASSERT_EQ(frame, Frames()[1]);
    QComboBox* hierarchies = main->GetHierarchySelector();
    QComboBox* filters = main->GetFilterSelector();
    EXPECT_TRUE(main->GetViewToolBar()->isVisible());
    ASSERT_GE(hierarchies->count(), 2);
    EXPECT_EQ(hierarchies->itemText(0), "<None>");
    EXPECT_EQ(hierarchies->currentIndex(), 0);
    const int h = hierarchies->findText("By type");
    const int f = filters->findText("Online only");
    ASSERT_GT(h, 0);
    ASSERT_GT(f, 0);

    hierarchies->setCurrentIndex(h);
    main->OnHierarchySelected(h);
    filters->setCurrentIndex(f);
    main->OnFilterSelected(f);
    ASSERT_NE(frame->GetCurrentHierarchy(), nullptr);
    EXPECT_EQ(frame->GetCurrentHierarchy()->GetName(), "By type");
    ASSERT_NE(frame->GetCurrentFilter(), nullptr);
    EXPECT_EQ(frame->GetCurrentFilter()->GetName(), "Online only");
    // The other window keeps its own.
    EXPECT_EQ(Frames()[0]->GetCurrentHierarchy(), nullptr);

    // Choosing "<None>" drops the hierarchy.
    main->OnHierarchySelected(0);
    EXPECT_EQ(frame->GetCurrentHierarchy(), nullptr);
    main->OnHierarchySelected(h);

    // Closing the window saves its choice; the next window applies it.
    frame->parentWidget()->close();
    EXPECT_EQ(m_registry->GetString("Hierarchy"), "By type");
    EXPECT_EQ(m_registry->GetString("Filter"), "Online only");
    Login("127.0.0.1", Password());
    Connect();
    CChildFrame* next = main->GetActiveChildFrame();
    ASSERT_NE(next, nullptr);
    ASSERT_NE(next->GetCurrentHierarchy(), nullptr);
    EXPECT_EQ(next->GetCurrentHierarchy()->GetName(), "By type");
    EXPECT_EQ(hierarchies->currentText(), "By type");
    EXPECT_EQ(filters->currentText(), "Online only");
}

// Stops and starts the server: the document's module references die.
void RestartServer() {
    std::string output;
    World().StopServer(output);
    ASSERT_TRUE(World().StartServer(output)) << output;
}

TEST_F(ShellE2eTest, LostSessionOffersToReconnectAndYesRefreshes) {
    StartAndConnect("127.0.0.1", Password());
    ASSERT_EQ(Frames().size(), 1u);
    RestartServer();
    m_prompter.answer = CPrompter::kAnswerYes;
    int refreshed = 0;
    int refreshedWhenAsked = -1;
    m_prompter.whenAsked = [&](const std::string&) { refreshedWhenAsked = refreshed; };
    QObject::connect(Frames()[0], &CChildFrame::Refreshed, [&] { ++refreshed; });
    Frames()[0]->OnRefresh();
    ASSERT_TRUE(fwtest::ServeUntil([&] { return !m_prompter.texts.empty(); }));
    EXPECT_TRUE(m_prompter.Asked("Server connection session lost (IDL:omg.org/CORBA/"));
    EXPECT_TRUE(m_prompter.Asked("). \nDo you want to reconnect"));
    EXPECT_EQ(refreshedWhenAsked, 0);
    // The refresh runs after the reconnection and finds the server.
    const size_t asked = m_prompter.texts.size();
    EXPECT_TRUE(fwtest::ServeUntil([&] { return refreshed == 1 && Work().Pending() == 0; }));
    EXPECT_EQ(m_prompter.texts.size(), asked);
    ASSERT_EQ(Frames().size(), 1u);
    EXPECT_FALSE(Frames()[0]->GetDocument()->Doc().GetUnitCollection().GetUnitIds().empty());
}

TEST_F(ShellE2eTest, LostSessionAnsweredNoOrUnreachableClosesTheDocument) {
    for (const bool serverBack : {true, false}) {
        SCOPED_TRACE(serverBack ? "answered No" : "reconnection fails");
        m_prompter.texts.clear();
        StartAndConnect("127.0.0.1", Password());
        ASSERT_EQ(Frames().size(), 1u);
        std::string output;
        World().StopServer(output);
        if (serverBack) {
            ASSERT_TRUE(World().StartServer(output)) << output;
            m_prompter.answer = CPrompter::kAnswerNo;
        } else {
            m_prompter.answer = CPrompter::kAnswerYes;
        }
        Refresh(Frames()[0]);
        EXPECT_TRUE(m_prompter.Asked("Do you want to reconnect"));
        EXPECT_EQ(m_prompter.Asked("Connection failed"), !serverBack);
        if (serverBack) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return m_app->GetDocuments().empty(); }, 120000));
            EXPECT_TRUE(Frames().empty());
        } else {
            // A failed reconnection leaves the window, saying so.
            ASSERT_TRUE(fwtest::ServeUntil([this] { return Work().Pending() == 0; }));
            ASSERT_EQ(Frames().size(), 1u);
            EXPECT_TRUE(Frames()[0]->GetDocument()->IsLost());
            EXPECT_TRUE(Frames()[0]->GetLostBanner()->isVisible());
        }
        m_app.reset();
        if (!serverBack) {
            ASSERT_TRUE(World().StartServer(output)) << output;
        }
    }
}

// A lost session met by a wait of a window that is not the active one asks
// about that window's connection: answered No, that one closes, the active
// one stays.
TEST_F(ShellE2eTest, ALostSessionOfAWaitAsksAboutItsOwnWindowNotTheActiveOne) {
    StartAndConnect("127.0.0.1", Password());
    Login("127.0.0.1", Password());
    Connect();
    ASSERT_EQ(Frames().size(), 2u);
    CChildFrame* waiting = Frames()[0];
    CChildFrame* active = Frames()[1];
    CConnectionDocument* activeDocument = active->GetDocument();
    m_app->GetMainFrame()->GetMdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(active->parentWidget()));
    ASSERT_EQ(m_app->GetActiveChildFrame(), active);
    m_prompter.answer = CPrompter::kAnswerNo;
    ASSERT_TRUE(fwwait::Background(
        Work(), fwwait::SWait{waiting->GetLeftView(), nullptr, "Reading\u2026", {}},
        []() -> int { throw new CCorbaException(CORBA::TRANSIENT()); }, [](int) {}));
    ASSERT_TRUE(fwtest::ServeUntil([&] { return m_app->GetDocuments().size() == 1u && Work().Pending() == 0; }));
    EXPECT_TRUE(m_prompter.Asked("Do you want to reconnect"));
    ASSERT_EQ(Frames().size(), 1u);
    EXPECT_EQ(Frames()[0], active);
    EXPECT_EQ(m_app->GetDocuments(), std::vector<CConnectionDocument*>{activeDocument});
}

// A lost session kept while another wait holds the main window is dropped
// when its own window closes meanwhile: no other connection is asked.
TEST_F(ShellE2eTest, ALostSessionKeptForTheHoldsIsDroppedWhenItsWindowCloses) {
    StartAndConnect("127.0.0.1", Password());
    Login("127.0.0.1", Password());
    Connect();
    ASSERT_EQ(Frames().size(), 2u);
    CChildFrame* closing = Frames()[0];
    CChildFrame* active = Frames()[1];
    m_app->GetMainFrame()->GetMdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(active->parentWidget()));
    m_prompter.answer = CPrompter::kAnswerNo;
    std::promise<void> release;
    const std::shared_future<void> released = release.get_future().share();
    ASSERT_TRUE(fwwait::Read(
        Work(), fwwait::SWait{active, active, "Reading\u2026", {}},
        [released] { return released.wait_for(std::chrono::minutes(1)) == std::future_status::ready; }, [](bool) {}));
    ASSERT_TRUE(fwwait::Background(
        Work(), fwwait::SWait{closing->GetLeftView(), nullptr, "Reading\u2026", {}},
        []() -> int { throw new CCorbaException(CORBA::TRANSIENT()); }, [](int) {}));
    ASSERT_TRUE(fwtest::ServeUntil([this] { return Work().Pending() == 1; }));
    const QPointer<CChildFrame> gone(closing);
    closing->parentWidget()->close();
    ASSERT_TRUE(fwtest::ServeUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return gone.isNull();
    }));
    release.set_value();
    ASSERT_TRUE(fwtest::ServeUntil([this] { return Work().Pending() == 0 && !Work().Waiting(); }));
    QCoreApplication::processEvents();
    EXPECT_FALSE(m_prompter.Asked("Do you want to reconnect"));
    ASSERT_EQ(Frames().size(), 1u);
    EXPECT_EQ(Frames()[0], active);
}

// A dialog that calls the server while it is open.
class CRefreshingDialog : public CCorbaExceptionSafeDialog {
public:
    explicit CRefreshingDialog(CConnectionDocument& doc) : m_doc(doc) {}
    void CallServer() {
        CFleetwardenClientApp::Instance()->Guarded(this,
                                                   [this] { OffTheGuiThread([this] { m_doc.ReloadUnits(false); }); });
    }
    CConnectionDocument& m_doc;
};

TEST_F(ShellE2eTest, LostSessionInsideDialogsEndsThem) {
    StartAndConnect("127.0.0.1", Password());
    ASSERT_EQ(Frames().size(), 1u);
    CConnectionDocument* doc = Frames()[0]->GetDocument();
    RestartServer();

    // An exception-safe dialog ends and its caller receives the exception.
    CRefreshingDialog safe(*doc);
    bool ended = false;
    QObject::connect(&safe, &QDialog::finished, [&ended](int) { ended = true; });
    QTimer::singleShot(0, &safe, [&] { safe.CallServer(); });
    safe.open();
    ASSERT_TRUE(fwtest::ServeUntil([&ended] { return ended; }));
    CCorbaException* caught = nullptr;
    try {
        safe.ThrowPending();
    } catch (CCorbaException* e) {
        caught = e;
    }
    ASSERT_NE(caught, nullptr);
    EXPECT_TRUE(caught->IsSystem());
    caught->Delete();
    EXPECT_TRUE(m_prompter.texts.empty());

    // A plain dialog is ended, and the session asked about; Yes reconnects.
    m_prompter.answer = CPrompter::kAnswerYes;
    QDialog plain(m_app->GetMainFrame());
    QTimer::singleShot(0, &plain, [&] {
        m_app->Guarded(&plain, [&] { OffTheGuiThread([&] { doc->ReloadUnits(false); }); });
    });
    EXPECT_EQ(plain.exec(), QDialog::Rejected);
    ASSERT_EQ(m_prompter.texts.size(), 1u);
    EXPECT_EQ(m_prompter.texts[0].rfind("Server connection session lost (", 0), 0u);
    EXPECT_EQ(m_prompter.buttons[0], CPrompter::kYesNo);
    Settle();
    EXPECT_EQ(m_prompter.texts.size(), 1u);
    // Neither closed the document.
    EXPECT_EQ(m_app->GetDocuments().size(), 1u);
    EXPECT_FALSE(doc->IsLost());
}

TEST_F(ShellE2eTest, UnitNewsSelectionMenuAndHelpReachTheTree) {
    StartAndConnect("127.0.0.1", Password());
    ASSERT_EQ(Frames().size(), 1u);
    CChildFrame* frame = Frames()[0];
    CLeftView* tree = frame->GetLeftView();
    // Nothing selected but the root: its kind gives the help context.
    EXPECT_EQ(HelpTopicFor(frame->GetHelpContext()), tree->GetSelectedItemKind());

    ASSERT_TRUE(m_app->SelectUnitByMacAddress(QString::fromStdString(World().Mac("classic"))));
    EXPECT_EQ(HelpTopicFor(frame->GetHelpContext()), 4);
    // The Tree Item menu mirrors the selected unit's context menu.
    QMenu* own = tree->GetSelectedTemplate()->LoadContextMenu();
    ASSERT_NE(own, nullptr);
    QStringList expected;
    for (QAction* a : own->actions()) expected << a->text();
    QMenu* mirrored = m_app->GetMainFrame()->GetTreeItemMenu();
    emit mirrored->aboutToShow();
    QStringList copied;
    for (QAction* a : mirrored->actions()) copied << a->text();
    EXPECT_EQ(copied, expected);

    // A unit notification of the model, from another thread, reaches the
    // item through the document: code 3 redraws it (here with a new label
    // option that no view was told of).
    CUnitId classic;
    ASSERT_TRUE(frame->GetDocument()->Doc().GetUnitCollection().FindUnitIdByMacAddress(World().Mac("classic"),
                                                                                        classic));
    CUnitTemplate* item = tree->GetRootTemplate()->FindUnitItem(classic.m_unitNumber);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->GetTreeItem()->text(0).toStdString(), World().Mac("classic"));
    ClientOptions().viewOption = 1;
    std::thread poller([&] { frame->GetDocument()->PostMessageToAllViews(classic.m_unitNumber, 3); });
    poller.join();
    EXPECT_TRUE(QTest::qWaitFor([&] { return item->GetTreeItem()->text(0) == "classic"; }, 120000));

    // View Options tells every document's views at once.
    m_script.other = [](QDialog& d) {
        if (auto* options = qobject_cast<CViewOptionDlg*>(&d)) options->DisplayButton(2)->setChecked(true);
        d.accept();
        return d.result();
    };
    m_app->OnViewOptions();
    const std::string ip = frame->GetDocument()->Doc().GetUnitCollection().GetUnitFieldText(classic,
                                                                                           CUnitCollection::kFieldIp);
    ASSERT_FALSE(ip.empty());
    item = tree->GetRootTemplate()->FindUnitItem(classic.m_unitNumber);
    EXPECT_EQ(item->GetTreeItem()->text(0).toStdString(), ip);
}

TEST_F(ShellE2eTest, EditSnmpOpensTheUnitsMibBrowser) {
    StartAndConnect("127.0.0.1", Password());
    ASSERT_EQ(Frames().size(), 1u);
    CChildFrame* frame = Frames()[0];
    CUnitId classic;
    ASSERT_TRUE(frame->GetDocument()->Doc().GetUnitCollection().FindUnitIdByMacAddress(World().Mac("classic"),
                                                                                        classic));
    QString title, status, selected;
    bool targetsOffered = false;
    std::vector<std::string> targets;
    m_script.other = [&](QDialog& d) {
        // The target-unit dialog over the connection window's tree: the
        // browsed unit is its first target.
        if (auto* destination = qobject_cast<CUnitDestinationDlg*>(&d)) {
            for (const CUnitId& unit : destination->Targets()) targets.push_back(unit.m_macAddress);
            return int(QDialog::Rejected);
        }
        auto* browser = qobject_cast<CWardenExpressDlg*>(&d);
        if (browser == nullptr) return int(QDialog::Rejected);
        title = browser->windowTitle();
        status = browser->Frame()->StatusText();
        selected = browser->Frame()->GetTreeView()->GetSelectedLabel();
        targetsOffered = browser->Frame()->TargetButton()->isEnabled();
        browser->Frame()->TargetButton()->click();
        EXPECT_TRUE(fwtest::ServeUntil([this] { return Work().Pending() == 0; }));
        browser->reject();
        return browser->result();
    };
    EXPECT_TRUE(frame->RunUnitCommand(kCmdEditSnmp, classic));
    ASSERT_TRUE(fwtest::ServeUntil([this] { return Work().Pending() == 0; }));
    EXPECT_EQ(title, "Edit SNMP");
    EXPECT_EQ(status, "Connected to " + QString::fromStdString(World().Mac("classic")));
    EXPECT_EQ(selected, "system");
    EXPECT_TRUE(targetsOffered);
    EXPECT_EQ(targets, std::vector<std::string>{World().Mac("classic")});
    EXPECT_TRUE(m_prompter.texts.empty());
    // The browser kept its layout in the client's settings.
    EXPECT_EQ(m_registry->GetString("FWESelItem"), "system");
}

TEST_F(ShellE2eTest, SnmpV3UsersOfferTheTargetUnitsOfTheWindowsTree) {
    StartAndConnect("127.0.0.1", Password());
    ASSERT_EQ(Frames().size(), 1u);
    CChildFrame* frame = Frames()[0];
    CUnitId gen5;
    ASSERT_TRUE(
        frame->GetDocument()->Doc().GetUnitCollection().FindUnitIdByMacAddress(World().Mac("gen5"), gen5));
    int usersDialogs = 0;
    int targetsOffered = -1;
    m_script.other = [&](QDialog& d) {
        if (auto* disable = qobject_cast<CSnmpV3DisableUserDlg*>(&d)) {
            targetsOffered = disable->TargetButton()->isEnabled() ? 1 : 0;
            return int(QDialog::Rejected);
        }
        if (auto* users = qobject_cast<CSnmpV3UsersDlg*>(&d)) {
            ++usersDialogs;
            users->DisableButton()->click();
        }
        return int(QDialog::Rejected);
    };
    EXPECT_TRUE(frame->RunUnitCommand(kCmdSnmpV3Users, gen5));
    ASSERT_TRUE(fwtest::ServeUntil([this] { return Work().Pending() == 0; }));
    EXPECT_EQ(usersDialogs, 1);
    EXPECT_EQ(targetsOffered, 1);
}

TEST_F(ShellE2eTest, MainWindowScreenshot) {
    StartAndConnect("127.0.0.1", Password());
    ASSERT_EQ(Frames().size(), 1u);
    CMainFrame* main = m_app->GetMainFrame();
    main->resize(1100, 720);
    // The root's unit list, then the overview of an activated unit.
    SaveScreenshot(*main, FW_SCREENSHOT_DIR, "main_window");
    EXPECT_TRUE(m_app->SelectUnitByMacAddress(QString::fromStdString(World().Mac("classic"))));
    EXPECT_FALSE(m_app->SelectUnitByMacAddress("0000000000*"));
    SaveScreenshot(*main, FW_SCREENSHOT_DIR, "main_window_unit");
}

// The program itself: connects at start from its command line, then
// answers activation requests as the single client of its configuration.
// The environment without XDG_RUNTIME_DIR while it lives, for this process
// and the programs it starts: the socket then lives below the settings.
// Their Qt makes a runtime folder below TMPDIR meanwhile: one that was not
// there before goes after, when nothing is left in it.
class CNoRuntimeFolder {
public:
    CNoRuntimeFolder()
    {
        const char* value = getenv("XDG_RUNTIME_DIR");
        m_saved = value != nullptr;
        if (m_saved) m_value = value;
        unsetenv("XDG_RUNTIME_DIR");
        const passwd* user = getpwuid(getuid());
        m_qtFolder = QDir::tempPath().toStdString() + "/runtime-" + (user != nullptr ? user->pw_name : "");
        m_qtFolderWasThere = std::filesystem::exists(m_qtFolder);
    }
    ~CNoRuntimeFolder()
    {
        if (m_saved) setenv("XDG_RUNTIME_DIR", m_value.c_str(), 1);
        if (!m_qtFolderWasThere) rmdir(m_qtFolder.c_str());
    }

private:
    bool m_saved = false;
    std::string m_value;
    std::string m_qtFolder;
    bool m_qtFolderWasThere = true;
};

// Starts an X server on the first free display, whose number it writes out;
// what it says of displays another X server took meanwhile goes to standard
// error, out of that number's way. The display's name, empty on failure.
std::string StartXServer(fwtest::ChildProcess& xserver)
{
    fwtest::SpawnOptions fromPath;
    fromPath.searchPath = true;
    std::string number;
    if (!xserver.Start({"Xvfb", "-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "1280x800x24"}, fromPath) ||
        !xserver.ReadLine(number, 60000)) {
        return std::string();
    }
    return ":" + number;
}

// This process's environment for a program on `display`.
std::vector<std::string> EnvironmentOn(const std::string& display)
{
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry(*e);
        if (entry.rfind("DISPLAY=", 0) != 0 && entry.rfind("QT_QPA_PLATFORM=", 0) != 0) env.push_back(entry);
    }
    env.push_back("DISPLAY=" + display);
    env.push_back("QT_QPA_PLATFORM=xcb");
    return env;
}

// The activation name a client started below `root` serves.
QString ActivationNameBelow(const std::string& root)
{
    const std::string previous = fw::paths::Root();
    fw::paths::SetRoot(root);
    const QString name = CComApplicationEntryPoint::DefaultName();
    fw::paths::SetRoot(previous);
    return name;
}

// Starts the client program below `root`, connecting at start to the test
// world's server with the password on its standard input; true once it has
// connected (its settings name the address).
bool StartConnectedClient(fwtest::ChildProcess& client, const std::string& root, fwtest::SpawnOptions options)
{
    int input[2];
    if (pipe(input) != 0) return false;
    const std::string line = World().Password() + "\n";
    const bool written = write(input[1], line.data(), line.size()) == static_cast<ssize_t>(line.size());
    close(input[1]);
    options.in = input[0];
    const bool started = written && client.Start({FW_CLIENT_BIN, "--root", root, "--connect",
                                                  "127.0.0.1:" + std::to_string(World().WardenPort()), "--user",
                                                  World().User(), "--password-stdin"},
                                                 options);
    close(input[0]);
    const QString settings = QString::fromStdString(root) + "/home/.config/fleetwarden/client.ini";
    return started &&
           QTest::qWaitFor([&] { return ReadFileText(settings).contains("LastConnectionAddress=127.0.0.1"); }, 60000);
}

// A root whose client settings folder is at least `depth` characters long.
std::string DeepRoot(const std::string& base, size_t depth)
{
    std::string root = base;
    while (root.size() + std::string("/home/.config/fleetwarden").size() < depth) root += "/settings-folder";
    return root;
}

// The settings folder deeper than a socket address can hold, as in a deep
// --root, a long home or a temp folder's: the running client still serves
// activation, and a second start hands over instead of starting another.
TEST_F(ShellE2eTest, ProgramConnectsAtStartAndServesActivation) {
    const CNoRuntimeFolder noRuntime;
    const std::string root = DeepRoot(World().Root() + "/program-" + std::to_string(++s_count), 200);
    fwtest::ChildProcess client;
    EXPECT_TRUE(StartConnectedClient(client, root, {}));
    const QString settings = QString::fromStdString(root) + "/home/.config/fleetwarden/client.ini";
    EXPECT_FALSE(ReadFileText(settings).contains(Password()));

    const QString name = ActivationNameBelow(root);
    ASSERT_GE(name.size(), 200);
    EXPECT_NE(CComApplicationEntryPoint::Activate(name, "02005EA1E001", 30000), 0);
    // A second start with --activate hands over and ends.
    fwtest::SpawnOptions joined;
    joined.err = fwtest::kErrToOut;
    const fwtest::ToolResult second =
        fwtest::RunTool({FW_CLIENT_BIN, "--root", root, "--activate", "02005EA1*"}, 60000, joined);
    EXPECT_EQ(second.status, 0);
    EXPECT_NE(second.output, "");
    EXPECT_EQ(second.output.find("starting one"), std::string::npos) << second.output;
}

// Sends `window` the close request a window manager sends for its title
// bar's close button (WM_DELETE_WINDOW); false when the X server refused it.
bool SendCloseRequest(const std::string& display, uint32_t window)
{
    xcb_connection_t* x = xcb_connect(display.c_str(), nullptr);
    const auto atom = [x](const char* name) {
        xcb_intern_atom_reply_t* reply =
            xcb_intern_atom_reply(x, xcb_intern_atom(x, 0, static_cast<uint16_t>(strlen(name)), name), nullptr);
        const xcb_atom_t found = reply != nullptr ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        free(reply);
        return found;
    };
    bool sent = false;
    if (xcb_connection_has_error(x) == 0) {
        xcb_client_message_event_t request{};
        request.response_type = XCB_CLIENT_MESSAGE;
        request.format = 32;
        request.window = window;
        request.type = atom("WM_PROTOCOLS");
        request.data.data32[0] = atom("WM_DELETE_WINDOW");
        request.data.data32[1] = XCB_CURRENT_TIME;
        xcb_generic_error_t* error = xcb_request_check(
            x, xcb_send_event_checked(x, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&request)));
        sent = error == nullptr && request.type != xcb_atom_t(XCB_ATOM_NONE);
        free(error);
    }
    xcb_disconnect(x);
    return sent;
}

// Bytes a client sent that the (stopped) server process `pid` has not read:
// a call left waiting on it. Summed over the TCP sockets it holds.
long UnreadRequestBytes(pid_t pid)
{
    std::set<std::string> sockets;
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    std::error_code error;
    for (const auto& fd : std::filesystem::directory_iterator(fds, error)) {
        std::error_code linkError;
        const std::string target = std::filesystem::read_symlink(fd.path(), linkError).string();
        if (target.rfind("socket:[", 0) == 0) sockets.insert(target.substr(8, target.size() - 9));
    }
    long unread = 0;
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        std::ifstream in(table);
        std::string line;
        std::getline(in, line);
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
            fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
            const size_t colon = queues.find(':');
            if (state == "01" && sockets.count(inode) != 0 && colon != std::string::npos) {
                unread += std::stol(queues.substr(colon + 1), nullptr, 16);
            }
        }
    }
    return unread;
}

// The client program on an X server (Xvfb), connected to the server, which
// then stops while the client reads a unit for its selection: the main
// window's close request ends the process, without waiting for the server.
TEST_F(ShellE2eTest, ProgramEndsAfterItsWindowClosedWhileTheServerIsStopped) {
    const CNoRuntimeFolder noRuntime;
    fwtest::SpawnOptions quiet;
    quiet.err = fwtest::kErrToOut;
    fwtest::ChildProcess xserver;
    const std::string display = StartXServer(xserver);
    ASSERT_FALSE(display.empty()) << xserver.Output();

    const std::string root = World().Root() + "/program-exit-" + std::to_string(++s_count);
    std::vector<std::string> env = EnvironmentOn(display);
    fwtest::SpawnOptions options = quiet;
    options.env = &env;
    fwtest::ChildProcess client;
    ASSERT_TRUE(StartConnectedClient(client, root, options)) << client.ReadAll(1000);

    const QString name = ActivationNameBelow(root);
    CServerStopped server(World().ServerPid());
    ASSERT_TRUE(server.stopped);
    // Selecting the unit reads it from the stopped server.
    const long window = CComApplicationEntryPoint::Activate(name, QString::fromStdString(World().Mac("classic")), 30000);
    ASSERT_NE(window, 0);
    // A call waits on the stopped server: the process cannot end by
    // waiting for its workers.
    ASSERT_TRUE(QTest::qWaitFor([&] { return UnreadRequestBytes(World().ServerPid()) > 0; }, 60000));
    ASSERT_TRUE(SendCloseRequest(display, static_cast<uint32_t>(window)));
    // Only a hang reaches this bound; the server stays stopped meanwhile.
    const int status = client.Wait(60000);
    EXPECT_EQ(status, 0) << client.ReadAll(1000);
    EXPECT_FALSE(server.fired);
}

// Not a check: prints how long after the last close the client ends with
// the server stopped, 20 times each, for the program (a unit's read under
// way), and in the process under a detection scan and under 40 waiting
// reads (the exit alone; the program's end after it is _Exit). Run by hand:
// shell_e2e_tests --gtest_also_run_disabled_tests --gtest_filter='*DISABLED_ExitTimes*'
TEST_F(ShellE2eTest, DISABLED_ExitTimesWithTheServerStopped) {
    constexpr int kRuns = 20;
    const auto ms = [](std::chrono::steady_clock::duration d) {
        return std::chrono::duration_cast<std::chrono::microseconds>(d).count() / 1000.0;
    };
    std::vector<double> program;
    {
        const CNoRuntimeFolder noRuntime;
        fwtest::ChildProcess xserver;
        const std::string display = StartXServer(xserver);
        ASSERT_FALSE(display.empty()) << xserver.Output();
        std::vector<std::string> env = EnvironmentOn(display);
        for (int run = 0; run < kRuns; ++run) {
            fwtest::SpawnOptions options;
            options.err = fwtest::kErrToOut;
            options.env = &env;
            const std::string root = World().Root() + "/exit-times-" + std::to_string(++s_count);
            fwtest::ChildProcess client;
            ASSERT_TRUE(StartConnectedClient(client, root, options)) << client.ReadAll(1000);
            CServerStopped server(World().ServerPid());
            ASSERT_TRUE(server.stopped);
            const long window = CComApplicationEntryPoint::Activate(
                ActivationNameBelow(root), QString::fromStdString(World().Mac("classic")), 30000);
            ASSERT_NE(window, 0);
            const auto closed = std::chrono::steady_clock::now();
            ASSERT_TRUE(SendCloseRequest(display, static_cast<uint32_t>(window)));
            EXPECT_EQ(client.Wait(60000), 0);
            program.push_back(ms(std::chrono::steady_clock::now() - closed));
        }
    }
    std::vector<double> scan;
    std::vector<double> reads;
    for (int run = 0; run < 2 * kRuns; ++run) {
        const bool scanning = run < kRuns;
        StartAndConnect("127.0.0.1", Password());
        CChildFrame* frame = Frames()[0];
        CServerStopped held(World().ServerPid());
        ASSERT_TRUE(held.stopped);
        if (scanning) {
            auto* dialog = new CUnitAutoDetectDlg(*frame->GetLeftView(), CAutoDetectValues(), frame);
            dialog->SetSubnet(127, 0, 0);
            dialog->FromField(3)->setText("1");
            dialog->ToLastField()->setText("250");
            dialog->show();
            dialog->OnStartStop();
            ASSERT_TRUE(dialog->IsScanning());
        } else {
            const std::shared_ptr<CFleetwardenClientDoc> doc = m_app->GetDocuments()[0]->SharedDoc();
            for (int i = 0; i < 40; ++i) {
                fwwait::Read(
                    Work(), fwwait::SWait{frame, frame, "Reading the units\u2026", [](fwwait::CFailure&) {}},
                    [doc] {
                        VxCore::UnitCollectionEx_var module = doc->GetSession().GetUnitCollectionEx();
                        return static_cast<bool>(module->_non_existent());
                    },
                    [](bool) {});
            }
        }
        ASSERT_TRUE(fwtest::ServeUntil([this] { return Work().Workers().Running() >= 1; }));
        // Let the calls reach the stopped server.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const auto closed = std::chrono::steady_clock::now();
        m_app->ExitInstance();
        (scanning ? scan : reads).push_back(ms(std::chrono::steady_clock::now() - closed));
        EXPECT_TRUE(m_app->CallsAbandoned());
        held.Resume();
        EXPECT_TRUE(Work().Workers().WaitForWorkers(std::chrono::minutes(1)));
        m_app.reset();
    }
    const auto say = [](const char* what, const std::vector<double>& times) {
        std::ostringstream line;
        line << what << " (ms):";
        for (double t : times) line << " " << t;
        line << "  max " << *std::max_element(times.begin(), times.end());
        std::cout << line.str() << std::endl;
    };
    say("program, a unit's read under way", program);
    say("exit under a detection scan", scan);
    say("exit under 40 waiting reads", reads);
}

// A client that cannot serve activation says so, and so does a start with
// --activate that finds no client to hand over to.
TEST_F(ShellE2eTest, ProgramSaysWhenItCannotServeActivation) {
    const CNoRuntimeFolder noRuntime;
    const std::string root = World().Root() + "/blocked-" + std::to_string(++s_count);
    const std::string config = root + "/home/.config/fleetwarden";
    ASSERT_TRUE(fw::paths::MakeDirs(config));
    // A file where the socket's folder should be.
    std::ofstream(config + "/run") << "not a folder\n";
    fwtest::SpawnOptions options;
    options.err = fwtest::kErrToOut;
    fwtest::ChildProcess client;
    ASSERT_TRUE(client.Start({FW_CLIENT_BIN, "--root", root, "--activate", "02005EA1E001"}, options));
    // Only guards against a hang: both lines come before the window shows.
    EXPECT_TRUE(client.ReadUntil("starting one", std::chrono::seconds(60))) << client.Output();
    EXPECT_TRUE(client.ReadUntil("Activation by other programs is not served: cannot listen on " + config +
                                     "/run/fleetwarden-client-",
                                 std::chrono::seconds(60)))
        << client.Output();
    EXPECT_NE(client.Output().find(config + "/run: Not a directory"), std::string::npos) << client.Output();
}

// The socket's folder reached through a link, even to another folder only
// this user can enter: the link is not followed, and the client names it.
TEST_F(ShellE2eTest, ProgramRefusesASocketFolderReachedThroughALink) {
    const CNoRuntimeFolder noRuntime;
    const std::string root = World().Root() + "/linked-" + std::to_string(++s_count);
    const std::string config = root + "/home/.config/fleetwarden";
    const std::string elsewhere = root + "/elsewhere";
    ASSERT_TRUE(fw::paths::MakeDirs(config));
    ASSERT_TRUE(fw::paths::MakePrivateDir(elsewhere));
    ASSERT_TRUE(fw::paths::IsPrivateFolder(elsewhere));
    ASSERT_EQ(symlink(elsewhere.c_str(), (config + "/run").c_str()), 0);
    fwtest::SpawnOptions options;
    options.err = fwtest::kErrToOut;
    fwtest::ChildProcess client;
    ASSERT_TRUE(client.Start({FW_CLIENT_BIN, "--root", root, "--activate", "02005EA1E001"}, options));
    // Only guards against a hang: the line comes before the window shows.
    EXPECT_TRUE(client.ReadUntil("Activation by other programs is not served: cannot listen on " + config +
                                     "/run/fleetwarden-client-",
                                 std::chrono::seconds(60)))
        << client.Output();
    // With the system's reason for a link opened as a folder without following it.
    EXPECT_NE(client.Output().find(config + "/run: "), std::string::npos) << client.Output();
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere)) << "no socket was made through the link";
}

// Every command id of a menu (submenus too) with its state; a submenu
// under its text.
void CollectStates(const QMenu& menu, std::map<int, bool>& commands, std::map<std::string, bool>& submenus) {
    for (QAction* a : menu.actions()) {
        if (a->menu() != nullptr) {
            submenus[a->text().toStdString()] = a->isEnabled();
            CollectStates(*a->menu(), commands, submenus);
        } else if (a->data().isValid()) {
            commands[a->data().toInt()] = a->isEnabled();
        }
    }
}

TEST_F(ShellE2eTest, CommandsWithoutAnImplementationAreGreyedInEveryMenu) {
    StartAndConnect("127.0.0.1", Password());
    ASSERT_EQ(Frames().size(), 1u);
    CChildFrame* frame = Frames()[0];
    CLeftView* tree = frame->GetLeftView();
    CMainFrame* main = m_app->GetMainFrame();
    const auto menuOf = [&](const std::string& mac) {
        if (mac.empty()) {
            tree->setCurrentItem(tree->topLevelItem(0));
        } else {
            EXPECT_TRUE(m_app->SelectUnitByMacAddress(QString::fromStdString(mac)));
        }
        // The item's own menu and the main window's "Tree Item" copy, once
        // the unit type's descriptions the menu's commands need are read.
        tree->GetSelectedTemplate()->LoadContextMenu();
        Settle();
        std::pair<std::map<int, bool>, std::map<std::string, bool>> own, copy;
        CollectStates(*tree->GetSelectedTemplate()->LoadContextMenu(), own.first, own.second);
        emit main->GetTreeItemMenu()->aboutToShow();
        CollectStates(*main->GetTreeItemMenu(), copy.first, copy.second);
        EXPECT_EQ(own, copy);
        return own;
    };
    const auto root = menuOf("");
    const auto unit = menuOf(World().Mac("classic"));
    const struct {
        const char* what;
        const std::map<int, bool>& menu;
        int command;
        bool enabled;
    } cases[] = {
        {"root", root.first, kCmdAutodetect, true},     {"root", root.first, kCmdDelete, true},
        {"root", root.first, kCmdSynchronize, true},    {"root", root.first, kCmdServerProperties, true},
        {"root", root.first, kCmdRefresh, true},        {"root", root.first, kCmdRefreshTree, true},
        {"unit", unit.first, kCmdEditSnmp, true},       {"unit", unit.first, kCmdTelnet, true},
        {"unit", unit.first, kCmdBrowser, false},       {"unit", unit.first, kCmdDelete, true},  // no browser on this type
        {"unit", unit.first, kCmdTransferFromUnit, true}, {"unit", unit.first, kCmdSnmpV3Users, false},  // SNMPv2c unit
        {"unit", unit.first, kCmdSnmpPreferences, true}, {"unit", unit.first, kCmdProperties, true},
        {"unit", unit.first, kCmdTransferToUnit, true}, {"unit", unit.first, kCmdSaveXml, true},
        {"unit", unit.first, kCmdSaveTgx, true},        {"unit", unit.first, kCmdRefresh, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.what) + " " + std::to_string(c.command));
        ASSERT_EQ(c.menu.count(c.command), 1u);
        EXPECT_EQ(c.menu.at(c.command), c.enabled);
    }
    for (const auto& [text, enabled] : unit.second) {
        EXPECT_TRUE(enabled) << text;  // actions, and the configuration files' transfer from the unit
    }
    for (int command : {kIdRefresh, kIdRefreshTree, kIdClearOidsCache, kIdReports, kIdGroups, kIdHierarchies,
                        kIdFilters, kIdFindUnit, kIdAutodetect}) {
        EXPECT_TRUE(main->GetAction(command)->isEnabled()) << command;
    }
}

TEST_F(ShellE2eTest, FirstLookRefreshKeysAndDeletionsThatNameTheirTarget) {
    StartAndConnect("127.0.0.1", Password());
    ASSERT_EQ(Frames().size(), 1u);
    CChildFrame* frame = Frames()[0];
    CLeftView* tree = frame->GetLeftView();
    CMainFrame* main = m_app->GetMainFrame();
    const size_t units = frame->GetDocument()->Doc().GetUnitCollection().GetUnitIds().size();
    // The root open and selected, the fleet in the list.
    QTreeWidgetItem* root = tree->topLevelItem(0);
    EXPECT_EQ(tree->currentItem(), root);
    EXPECT_TRUE(root->isExpanded());
    auto* list = qobject_cast<CUnitListView*>(frame->GetRightViewContainer()->GetCurrentView());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(static_cast<size_t>(list->GetList()->topLevelItemCount()), units);
    EXPECT_EQ(list->GetEmptyText(), "");

    // The title band's menu is the folder's, without Delete.
    std::map<int, bool> band;
    std::map<std::string, bool> bandSubmenus;
    list->GetList()->setCurrentItem(list->GetList()->topLevelItem(0));
    QTest::mouseClick(list, Qt::RightButton, {}, QPoint(list->width() / 2, list->GetBandHeight() / 2));
    // The menu is up without a loop of its own.
    ASSERT_TRUE(fwtest::ServeUntil([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr; }));
    if (auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
        CollectStates(*popup, band, bandSubmenus);
        popup->close();
    }
    ASSERT_FALSE(band.empty());
    EXPECT_EQ(band.count(kCmdDelete), 0u);
    EXPECT_EQ(band.count(kCmdSynchronize), 1u);

    // Delete on the root names the count, and No is the default.
    m_prompter.answer = CPrompter::kAnswerNo;
    m_prompter.texts.clear();
    main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main));
    tree->setFocus();
    QTest::keyClick(tree, Qt::Key_Delete);
    ASSERT_EQ(m_prompter.texts.size(), 1u);
    EXPECT_EQ(m_prompter.texts[0], "Are you sure you want to delete all units under this folder ?\n\n" +
                                       std::to_string(units) + " unit(s) will be deleted on the server.");
    EXPECT_EQ(m_prompter.buttons.back(), CPrompter::kYesNoDefaultNo);
    // On a unit, it names the unit.
    ASSERT_TRUE(m_app->SelectUnitByMacAddress(QString::fromStdString(World().Mac("classic"))));
    tree->setFocus();
    QTest::keyClick(tree, Qt::Key_Delete);
    ASSERT_EQ(m_prompter.texts.size(), 2u);
    EXPECT_EQ(m_prompter.texts[1], "Are you sure you want to delete '" + World().Mac("classic") + "' ?");
    EXPECT_EQ(m_prompter.buttons.back(), CPrompter::kYesNoDefaultNo);
    EXPECT_EQ(frame->GetDocument()->Doc().GetUnitCollection().GetUnitIds().size(), units);

    // F5 on the root reloads the document and keeps it open and selected.
    int refreshed = 0;
    QObject::connect(frame, &CChildFrame::Refreshed, [&] { ++refreshed; });
    tree->setCurrentItem(tree->topLevelItem(0));
    tree->setFocus();
    QTest::keyClick(tree, Qt::Key_F5);
    Settle();
    EXPECT_EQ(refreshed, 1);
    EXPECT_EQ(tree->currentItem(), tree->topLevelItem(0));
    EXPECT_TRUE(tree->topLevelItem(0)->isExpanded());

    // The server's OIDs cache: the outcome is told.
    m_prompter.texts.clear();
    main->GetAction(kIdClearOidsCache)->trigger();
    Settle();
    ASSERT_EQ(m_prompter.texts.size(), 1u);
    EXPECT_EQ(m_prompter.texts[0], "The server's OIDs cache was cleared.");
}

TEST_F(ShellE2eTest, RefreshKeepsOpenFoldersAndTheSelectedUnit) {
    StartAndConnect("127.0.0.1", Password());
    MakeHierarchyAndFilter(Frames()[0]->GetDocument()->Doc(), "By type", "Online only");
    Login("127.0.0.1", Password());
    Connect();
    CMainFrame* main = m_app->GetMainFrame();
    CChildFrame* frame = main->GetActiveChildFrame();
    const int h = main->GetHierarchySelector()->findText("By type");
    ASSERT_GT(h, 0);
    main->OnHierarchySelected(h);
    CLeftView* tree = frame->GetLeftView();
    QTreeWidgetItem* root = tree->topLevelItem(0);
    ASSERT_GE(root->childCount(), 1);
    QTreeWidgetItem* folder = root->child(root->childCount() - 1);
    const QString folderLabel = folder->text(0);
    // A rebuilt item may take the old one's address: a mark tells them apart.
    constexpr int kOldItemMark = Qt::UserRole + 0x4F4C;
    folder->setData(0, kOldItemMark, true);
    folder->setExpanded(true);
    ASSERT_GE(folder->childCount(), 1);
    tree->setCurrentItem(folder->child(0));
    const std::string unit = tree->GetSelectedTemplate()->GetStateKey();
    Refresh(frame);
    root = tree->topLevelItem(0);
    QTreeWidgetItem* again = nullptr;
    for (int i = 0; i < root->childCount(); ++i) {
        if (root->child(i)->text(0) == folderLabel) again = root->child(i);
    }
    ASSERT_NE(again, nullptr);
    EXPECT_FALSE(again->data(0, kOldItemMark).toBool());  // rebuilt, not kept
    EXPECT_TRUE(again->isExpanded());
    ASSERT_NE(tree->GetSelectedTemplate(), nullptr);
    EXPECT_EQ(tree->GetSelectedTemplate()->GetStateKey(), unit);
    EXPECT_EQ(tree->currentItem()->parent(), again);
}

TEST_F(ShellE2eTest, SynchronizeRunsOffTheWindowAndListAndTreeAgreeAfterwards) {
    StartAndConnect("127.0.0.1", Password());
    ASSERT_EQ(Frames().size(), 1u);
    CChildFrame* frame = Frames()[0];
    CLeftView* tree = frame->GetLeftView();
    CMainFrame* main = m_app->GetMainFrame();
    auto* list = qobject_cast<CUnitListView*>(frame->GetRightViewContainer()->GetCurrentView());
    ASSERT_NE(list, nullptr);

    // The GUI thread keeps serving events while the units are asked.
    int ticks = 0;
    QTimer timer;
    timer.setInterval(5);
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start();
    m_prompter.answer = CPrompter::kAnswerYes;
    frame->OnTreeCommand(kCmdSynchronize);
    EXPECT_TRUE(frame->IsUnitLoopRunning());
    EXPECT_TRUE(main->GetCancelButton()->isVisible());
    EXPECT_TRUE(main->GetProgress()->isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !frame->IsUnitLoopRunning(); }, 60000));
    // The units' notifications, and the reads of the records they name.
    ASSERT_TRUE(fwtest::ServeUntil([&] {
        return Work().Pending() == 0 && Work().Workers().Running() == 0 && !tree->IsFilling() && !list->IsFilling();
    }));
    timer.stop();
    EXPECT_GE(ticks, 3);
    EXPECT_FALSE(main->GetCancelButton()->isVisible());
    EXPECT_FALSE(main->GetProgress()->isVisible());

    // Every row says what its tree item says, by text and by picture.
    CTreeItemTemplate* root = tree->GetRootTemplate();
    bool sawOffline = false;
    for (int i = 0; i < list->GetList()->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = list->GetList()->topLevelItem(i);
        CUnitId id;
        ASSERT_TRUE(frame->GetDocument()->Doc().GetUnitCollection().FindUnitIdByMacAddress(
            row->text(0).toStdString(), id));
        CUnitTemplate* item = root->FindUnitItem(id.m_unitNumber);
        ASSERT_NE(item, nullptr);
        const CUnitInfo record = frame->GetDocument()->Doc().GetUnitCollection().GetUnitInfo(id.m_unitNumber, false,
                                                                                             false);
        SCOPED_TRACE(row->text(0).toStdString());
        EXPECT_EQ(row->text(7).toStdString(), record.GetOnlineText());
        EXPECT_EQ(row->toolTip(0), record.IsOnline() ? "Online" : "Offline");
        EXPECT_EQ(row->icon(0).cacheKey(), item->GetTreeItem()->icon(0).cacheKey());
        sawOffline = sawOffline || row->text(0).toStdString() == World().DeadMac();
        if (row->text(0).toStdString() == World().DeadMac()) {
            EXPECT_EQ(row->text(7), "No");
        }
    }
    EXPECT_TRUE(sawOffline);
    SaveScreenshot(*main, FW_SCREENSHOT_DIR, "main_window_after_synchronize");
}

TEST_F(ShellE2eTest, UnitLoopCancelStopsBeforeTheNextUnit) {
    StartAndConnect("127.0.0.1", Password());
    ASSERT_EQ(Frames().size(), 1u);
    CChildFrame* frame = Frames()[0];
    CMainFrame* main = m_app->GetMainFrame();
    std::vector<int> done;
    int finished = 0;
    bool cancelled = false;
    int ticks = 0;
    QTimer timer;
    timer.setInterval(5);
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start();
    // The fourth unit is under way until Cancel was clicked for the third:
    // however far the worker would run ahead of the window, Cancel comes
    // while a unit is under way.
    std::promise<void> cancelClicked;
    const std::shared_future<void> clicked = cancelClicked.get_future().share();
    ASSERT_TRUE(frame->RunUnitLoop(
        50,
        [clicked](int i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (i == 3) clicked.wait_for(std::chrono::minutes(1));
        },
        [&](int i) {
            done.push_back(i);
            if (i == 2) {
                QTest::mouseClick(main->GetCancelButton(), Qt::LeftButton);
                cancelClicked.set_value();
            }
        },
        [&](bool c) {
            ++finished;
            cancelled = c;
        }));
    // A second loop waits for the first.
    EXPECT_FALSE(frame->RunUnitLoop(1, [](int) {}, [](int) {}, [](bool) {}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished == 1; }, 120000));
    timer.stop();
    EXPECT_TRUE(cancelled);
    // The unit under way when Cancel came ends; no other starts.
    ASSERT_GE(done.size(), 3u);
    EXPECT_LE(done.size(), 4u);
    EXPECT_GE(ticks, 3);
    EXPECT_FALSE(main->GetProgress()->isVisible());
}

// The unit loop asks the owner of the background work between units too:
// once the client ends, the unit under way is the last.
TEST_F(ShellE2eTest, UnitLoopStopsBeforeTheNextUnitOnceTheClientEnds) {
    StartAndConnect("127.0.0.1", Password());
    ASSERT_EQ(Frames().size(), 1u);
    std::promise<void> entered;
    std::promise<void> go;
    const std::shared_future<void> goes = go.get_future().share();
    auto started = std::make_shared<std::atomic<int>>(0);
    bool finished = false;
    ASSERT_TRUE(Frames()[0]->RunUnitLoop(
        5,
        [&entered, goes, started](int) {
            if ((*started)++ == 0) {
                entered.set_value();
                goes.wait_for(std::chrono::minutes(1));
            }
        },
        [](int) {}, [&](bool) { finished = true; }));
    ASSERT_EQ(entered.get_future().wait_for(std::chrono::minutes(1)), std::future_status::ready);
    m_app->Work().Close();
    go.set_value();
    ASSERT_TRUE(fwtest::ServeUntil([&] { return finished; }));
    EXPECT_EQ(started->load(), 1);
}

TEST_F(ShellE2eTest, ServerGoneShowsNotConnectedAndReconnectBringsTheFleetBack) {
    CConnectionDocument::SetWatchPeriodMs(200);
    StartAndConnect("127.0.0.1", Password());
    ASSERT_EQ(Frames().size(), 1u);
    CChildFrame* frame = Frames()[0];
    CMainFrame* main = m_app->GetMainFrame();
    EXPECT_FALSE(frame->GetLostBanner()->isVisible());
    std::string output;
    World().StopServer(output);
    EXPECT_TRUE(QTest::qWaitFor([&] { return frame->GetLostBanner()->isVisible(); }, 120000));
    EXPECT_EQ(main->statusBar()->currentMessage(), "Not connected");
    EXPECT_FALSE(frame->GetSplitter()->isEnabled());
    EXPECT_TRUE(frame->findChild<QLabel*>("lostText")->text().startsWith("<b>Not connected</b>"));
    main->resize(1100, 720);
    SaveScreenshot(*main, FW_SCREENSHOT_DIR, "main_window_server_gone");

    // Reconnect while it is still away: told, still offered.
    m_prompter.texts.clear();
    frame->GetReconnectButton()->click();
    Settle();
    EXPECT_TRUE(m_prompter.Asked("Connection failed"));
    EXPECT_TRUE(frame->GetLostBanner()->isVisible());

    ASSERT_TRUE(World().StartServer(output)) << output;
    int refreshed = 0;
    QObject::connect(frame, &CChildFrame::Refreshed, [&] { ++refreshed; });
    frame->GetReconnectButton()->click();
    Settle();
    EXPECT_FALSE(frame->GetLostBanner()->isVisible());
    EXPECT_EQ(refreshed, 1);
    EXPECT_TRUE(frame->GetSplitter()->isEnabled());
    EXPECT_EQ(main->statusBar()->currentMessage(), "Ready");
    EXPECT_FALSE(frame->GetDocument()->Doc().GetUnitCollection().GetUnitIds().empty());
    EXPECT_GT(frame->GetLeftView()->topLevelItem(0)->childCount(), 0);
    CConnectionDocument::SetWatchPeriodMs(0);
}

// The button of a dialog whose text (without its mnemonic) is `text`.
QPushButton* DialogButton(QDialog& dialog, const QString& text) {
    for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
        if (button->text().remove('&') == text) return button;
    }
    return nullptr;
}

// The child labelled `label` of the selected unit item, expanded for it
// (once the answers its groups wait on have come); null when it has none.
QTreeWidgetItem* SelectedUnitChild(CLeftView& tree, const QString& label) {
    QTreeWidgetItem* unit = tree.currentItem();
    unit->setExpanded(true);
    EXPECT_TRUE(QTest::qWaitFor([unit] {
        for (int i = 0; i < unit->childCount(); ++i) {
            if (CLeftView::TemplateOf(unit->child(i)) == nullptr) return false;
        }
        return true;
    }, 120000));
    for (int i = 0; i < unit->childCount(); ++i) {
        if (unit->child(i)->text(0) == label) return unit->child(i);
    }
    return nullptr;
}

// Stops the server under each kind of modal dialog, waits until the window
// says so, then closes the dialog as an operator would (Escape, Cancel, or
// OK over a change, which tries a write); the dialog stays operable, closing
// it asks nothing of the server, a write is told the session is lost, and
// the banner's Reconnect brings the fleet back once the server is.
TEST_F(ShellE2eTest, ModalDialogsStayOperableWhileTheServerIsAway) {
    CConnectionDocument::SetWatchPeriodMs(200);
    StartAndConnect("127.0.0.1", Password());
    ASSERT_EQ(Frames().size(), 1u);
    CChildFrame* frame = Frames()[0];
    CLeftView* tree = frame->GetLeftView();
    // The Edit dialogs of the pages take the same runner.
    ::SetDialogRunner([this](QDialog& d) { return m_script.Run(d); });
    struct Restore {
        ~Restore() {
            ::SetDialogRunner(nullptr);
            CConnectionDocument::SetWatchPeriodMs(0);
        }
    } restore;
    const std::string classic = World().Mac("classic");
    const auto selectUnit = [&] { ASSERT_TRUE(m_app->SelectUnitByMacAddress(QString::fromStdString(classic))); };
    const auto selectStun = [&] {
        selectUnit();
        QTreeWidgetItem* stun = SelectedUnitChild(*tree, "STUN");
        ASSERT_NE(stun, nullptr);
        tree->setCurrentItem(stun);
        ASSERT_EQ(tree->currentItem()->text(0), "STUN");
    };
    // The unit's actions are known once its menu was made.
    int saveRunning = -1;
    const auto selectForAction = [&] {
        selectUnit();
        auto* unit = dynamic_cast<CUnitTemplate*>(tree->GetSelectedTemplate());
        ASSERT_NE(unit, nullptr);
        unit->LoadContextMenu();
        const auto& actions = unit->GetActions();
        for (size_t i = 0; i < actions.size(); ++i) {
            if (actions[i].first == "SaveRunningConfiguration") saveRunning = kCmdAction1 + static_cast<int>(i);
        }
        ASSERT_GE(saveRunning, kCmdAction1);
    };
    enum EClose { kEscape, kCancel, kOkWrite };
    const struct {
        const char* what;
        std::function<void()> select;
        int command;
        EClose close;
    } cases[] = {
        {"SNMP preferences, Escape", selectUnit, kCmdSnmpPreferences, kEscape},
        {"SNMP preferences, Cancel", selectUnit, kCmdSnmpPreferences, kCancel},
        {"properties, Escape", selectUnit, kCmdProperties, kEscape},
        {"properties, OK over a new name", selectUnit, kCmdProperties, kOkWrite},
        {"STUN Edit, Cancel", selectStun, kCmdProperties, kCancel},
        {"STUN Edit, Escape", selectStun, kCmdProperties, kEscape},
        {"unit action, Escape", selectForAction, -1, kEscape},
        {"unit action, Cancel", selectForAction, -1, kCancel},
    };
    int shot = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.select();
        m_prompter.texts.clear();
        m_prompter.answer = CPrompter::kAnswerYes;
        std::string output;
        bool ran = false;
        bool enabled = false;
        bool closed = false;
        QString title;
        m_script.other = [&](QDialog& d) {
            ran = true;
            title = d.windowTitle();
            QTimer::singleShot(0, &d, [&] {
                World().StopServer(output);
                if (!QTest::qWaitFor([&] { return frame->GetLostBanner()->isVisible(); }, 120000)) return d.reject();
                enabled = d.isEnabled();
                if (shot++ == 0) SaveScreenshot(d, FW_SCREENSHOT_DIR, "dialog_server_gone");
                switch (c.close) {
                case kEscape:
                    QTest::keyClick(&d, Qt::Key_Escape);
                    break;
                case kCancel:
                    if (QPushButton* cancel = DialogButton(d, "Cancel")) QTest::mouseClick(cancel, Qt::LeftButton);
                    break;
                case kOkWrite:
                    if (auto* name = d.findChild<QLineEdit*>()) {
                        name->selectAll();
                        QTest::keyClicks(name, "renamed while away");
                    }
                    if (QPushButton* ok = DialogButton(d, "OK")) QTest::mouseClick(ok, Qt::LeftButton);
                    break;
                }
                closed = !d.isVisible();
                // A dialog that took neither is ended here, so the run goes on.
                if (!closed) d.reject();
            });
            return d.exec();
        };
        tree->OnMenuCommand(c.command >= 0 ? c.command : saveRunning);
        Settle();
        ASSERT_TRUE(ran);
        EXPECT_TRUE(enabled) << title.toStdString();
        EXPECT_TRUE(closed) << title.toStdString();
        if (c.close == kOkWrite) {
            // Told the session is lost; the reconnection it offers finds no
            // server yet.
            EXPECT_EQ(m_prompter.texts.empty() ? std::string() : m_prompter.texts[0].substr(0, 32),
                      "Server connection session lost (");
            EXPECT_TRUE(m_prompter.Asked("Connection failed"));
        } else {
            // Closing asked nothing of the server.
            EXPECT_TRUE(m_prompter.texts.empty()) << m_prompter.texts.front();
        }
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        ASSERT_TRUE(World().StartServer(output)) << output;
        m_prompter.texts.clear();
        frame->GetReconnectButton()->click();
        Settle();
        EXPECT_FALSE(frame->GetLostBanner()->isVisible());
        EXPECT_TRUE(frame->GetSplitter()->isEnabled());
        EXPECT_TRUE(m_prompter.texts.empty()) << m_prompter.texts.front();
        EXPECT_FALSE(frame->GetDocument()->Doc().GetUnitCollection().GetUnitIds().empty());
    }
    EXPECT_EQ(m_app->GetDocuments().size(), 1u);
}

// Two clients of one server: units the second deletes leave the first's
// tree, unit list and overview at its next fleet re-read; an Edit open on
// such a unit says it was deleted and writes nothing.
TEST_F(ShellE2eTest, UnitsDeletedByAnotherClientLeaveAtTheNextReRead) {
    COwnUnit listed, edited;
    ASSERT_TRUE(listed.Start("02005EA1E0A1"));
    ASSERT_TRUE(edited.Start("02005EA1E0A2"));
    CTwoClients two;
    OpenTwoClients({&listed, &edited}, two);
    CChildFrame* first = two.first;
    CFleetwardenClientDoc& doc = *two.doc;
    const auto deleteElsewhere = [&](const std::string& mac) { two.DeleteElsewhere(mac); };
    CLeftView* tree = first->GetLeftView();
    CUnitId listedId, editedId;
    ASSERT_TRUE(doc.GetUnitCollection().FindUnitIdByMacAddress(listed.mac, listedId));
    ASSERT_TRUE(doc.GetUnitCollection().FindUnitIdByMacAddress(edited.mac, editedId));
    const auto inTree = [&](const CUnitId& unit) {
        return tree->GetRootTemplate()->FindUnitItem(unit.m_unitNumber) != nullptr;
    };
    const auto listRows = [&] {
        QStringList macs;
        auto* list = qobject_cast<CUnitListView*>(first->GetRightViewContainer()->GetCurrentView());
        for (int i = 0; list && i < list->GetList()->topLevelItemCount(); ++i) {
            macs << list->GetList()->topLevelItem(i)->text(0);
        }
        return macs;
    };
    ASSERT_TRUE(inTree(listedId));
    ASSERT_TRUE(inTree(editedId));
    CCollectionPollingManager* polling = m_app->GetPollingManager();
    polling->SetPeriodSeconds(1);
    polling->Enable();
    polling->Start();

    // The root's list shows the unit until the re-read after its deletion.
    tree->setCurrentItem(tree->topLevelItem(0));
    ASSERT_TRUE(listRows().contains(QString::fromStdString(listed.mac)));
    deleteElsewhere(listed.mac);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !inTree(listedId); }, 120000));
    EXPECT_FALSE(listRows().contains(QString::fromStdString(listed.mac)));
    EXPECT_TRUE(listRows().contains(QString::fromStdString(World().Mac("classic"))));

    // The overview of the other unit, and an Edit of one of its groups open
    // while it is deleted.
    ASSERT_TRUE(first->SelectUnit(editedId.m_unitNumber));
    ASSERT_TRUE(qobject_cast<CUnitView*>(first->GetRightViewContainer()->GetCurrentView()));
    QTreeWidgetItem* stunItem = SelectedUnitChild(*tree, "STUN");
    ASSERT_NE(stunItem, nullptr);
    CTreeItemTemplate* stun = CLeftView::TemplateOf(stunItem);
    ASSERT_NE(stun, nullptr);
    bool droppedWhileOpen = false;
    bool keptWhileOpen = false;
    int logs = 0;
    ::SetDialogRunner([&](QDialog& d) {
        deleteElsewhere(edited.mac);
        droppedWhileOpen = QTest::qWaitFor(
            [&] { return !doc.GetUnitCollection().IsUnitPresent(editedId.m_unitNumber, false); }, 120000);
        // Its items stay while the dialog may use them.
        keptWhileOpen = inTree(editedId);
        d.accept();
        return d.result();
    });
    m_script.other = [&](QDialog&) {
        ++logs;
        return int(QDialog::Accepted);
    };
    m_prompter.texts.clear();
    static_cast<CUnitTemplate*>(stun)->Edit();
    EXPECT_TRUE(fwtest::ServeUntil([this] { return Work().Pending() == 0; }));
    ::SetDialogRunner(nullptr);
    EXPECT_TRUE(droppedWhileOpen);
    EXPECT_TRUE(keptWhileOpen);
    ASSERT_EQ(m_prompter.texts.size(), 1u);
    EXPECT_EQ(m_prompter.texts[0], "The STUN settings of unit " + edited.mac +
                                       " were not written: the unit was deleted from the server while they were "
                                       "edited.");
    // No result lines of writes to a unit the server no longer knows.
    EXPECT_EQ(logs, 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !inTree(editedId); }, 120000));
    // The overview went with its item: what is shown now is another item's.
    auto* selected = dynamic_cast<CUnitTemplate*>(tree->GetSelectedTemplate());
    EXPECT_TRUE(selected == nullptr || selected->GetUnitId().m_macAddress != edited.mac);
    m_app->GetMainFrame()->resize(1100, 720);
    SaveScreenshot(*m_app->GetMainFrame(), FW_SCREENSHOT_DIR, "main_window_unit_deleted_elsewhere");
    // The other units stay.
    CUnitId classic;
    EXPECT_TRUE(doc.GetUnitCollection().FindUnitIdByMacAddress(World().Mac("classic"), classic));
    EXPECT_TRUE(inTree(classic));
    polling->Stop();
}


// A unit another client deleted, met before this client's next fleet
// re-read (polling off): its page, properties, SNMP preferences and an
// Edit say it was deleted, at opening or at OK when the deletion came while
// the dialog was open; nothing reaches the server and the unit leaves the
// tree there and then.
TEST_F(ShellE2eTest, AUnitDeletedElsewhereIsSaidSoBeforeAnyReRead) {
    enum EWhen { kBeforeOpening, kWhileOpen };
    const struct {
        const char* what;
        const char* mac;
        bool stun;  // the unit's STUN item, else the unit's
        int command;  // -1: the page alone
        EWhen when;
        const char* said;  // after the MAC
    } cases[] = {
        {"page", "02005EA1E0B1", true, -1, kBeforeOpening, ""},
        {"properties", "02005EA1E0B2", false, kCmdProperties, kBeforeOpening, "Unit %1 was deleted from the server."},
        {"SNMP preferences", "02005EA1E0B3", false, kCmdSnmpPreferences, kBeforeOpening,
         "Unit %1 was deleted from the server."},
        {"STUN Edit", "02005EA1E0B4", true, kCmdProperties, kBeforeOpening,
         "The STUN settings of unit %1 cannot be edited: the unit was deleted from the server."},
        {"properties, OK over a new name", "02005EA1E0B5", false, kCmdProperties, kWhileOpen,
         "The properties of unit %1 were not written: the unit was deleted from the server while they were "
         "edited."},
        {"SNMP preferences, OK", "02005EA1E0B6", false, kCmdSnmpPreferences, kWhileOpen,
         "The SNMP preferences of unit %1 were not written: the unit was deleted from the server while they were "
         "edited."},
    };
    std::vector<COwnUnit> agents(std::size(cases));
    for (size_t i = 0; i < agents.size(); ++i) ASSERT_TRUE(agents[i].Start(cases[i].mac));
    CTwoClients two;
    std::vector<COwnUnit*> added;
    for (COwnUnit& agent : agents) added.push_back(&agent);
    OpenTwoClients(added, two);
    CChildFrame* first = two.first;
    CFleetwardenClientDoc& doc = *two.doc;
    CLeftView* tree = first->GetLeftView();
    ::SetDialogRunner([this](QDialog& d) { return m_script.Run(d); });
    struct Restore {
        ~Restore() { ::SetDialogRunner(nullptr); }
    } restore;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CUnitId unit;
        ASSERT_TRUE(doc.GetUnitCollection().FindUnitIdByMacAddress(c.mac, unit));
        const auto inTree = [&] { return tree->GetRootTemplate()->FindUnitItem(unit.m_unitNumber) != nullptr; };
        const auto deleteElsewhere = [&] { two.DeleteElsewhere(c.mac); };
        ASSERT_TRUE(first->SelectUnit(unit.m_unitNumber));
        QTreeWidgetItem* stunItem = SelectedUnitChild(*tree, "STUN");
        ASSERT_NE(stunItem, nullptr);
        // The page's own case selects its item only once the unit is gone.
        if (c.stun && c.command >= 0) tree->setCurrentItem(stunItem);
        int dialogs = 0;
        m_script.other = [&](QDialog& d) {
            ++dialogs;
            if (c.when == kWhileOpen) {
                deleteElsewhere();
                if (c.command == kCmdProperties) {
                    if (auto* name = d.findChild<QLineEdit*>()) name->setText("renamed after its deletion");
                }
                d.accept();
            } else {
                d.reject();
            }
            return d.result();
        };
        m_prompter.texts.clear();
        if (c.when == kBeforeOpening) deleteElsewhere();
        if (c.command < 0) {
            // Held, so that the page is still there to be drawn.
            const CChildItemsHold hold(tree, unit.m_unitNumber);
            tree->setCurrentItem(stunItem);
            auto* page = dynamic_cast<CGroupPage*>(first->GetRightViewContainer()->GetCurrentView());
            ASSERT_NE(page, nullptr);
            // Selecting only starts the page's read.
            ASSERT_TRUE(fwtest::Eventually([&] {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
                return !page->IsReading();
            }, std::chrono::seconds(60)));
            CRecordingDevice device(700, 900);
            {
                QPainter painter(&device);
                page->DrawPage(painter, QRect(0, 0, device.width(), device.height()));
            }
            const auto rows = device.ShownRows();
            ASSERT_EQ(rows.size(), 2u);
            EXPECT_EQ(rows[1], std::vector<std::string>{"Removed: the unit was deleted from the server"});
            SaveScreenshot(*first, FW_SCREENSHOT_DIR, "page_of_a_unit_deleted_elsewhere");
        } else {
            tree->OnMenuCommand(c.command);
            EXPECT_TRUE(fwtest::ServeUntil([this] { return Work().Pending() == 0; }));
            EXPECT_EQ(dialogs, c.when == kWhileOpen ? 1 : 0);
            ASSERT_EQ(m_prompter.texts.size(), 1u) << m_prompter.texts.back();
            EXPECT_EQ(m_prompter.texts[0], QString(c.said).arg(c.mac).toStdString());
        }
        EXPECT_FALSE(doc.GetUnitCollection().IsUnitPresent(unit.m_unitNumber, false));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !inTree(); }, 120000));
    }
}

// A fleet Refresh cancelled while the server holds it goes on; the panes
// wait greyed out and then show what it loaded, so Properties of a unit
// that exists never says it was deleted.
TEST_F(ShellE2eTest, ACancelledFleetRefreshKeepsTheTreeOnTheModelItShows) {
    StartAndConnect("127.0.0.1", Password());
    CChildFrame* frame = Frames()[0];
    CLeftView* tree = frame->GetLeftView();
    CFleetwardenClientDoc& doc = frame->GetDocument()->Doc();
    const std::string mac = World().Mac("classic");
    CUnitId unit;
    ASSERT_TRUE(doc.GetUnitCollection().FindUnitIdByMacAddress(mac, unit));
    ASSERT_TRUE(frame->SelectUnit(unit.m_unitNumber));
    // The server holds the reload until the cancel was given.
    const bool stopped = fwtest::SuspendProcess(World().ServerPid());
    if (stopped) {
        const fwtest::CNoticeCanceller cancel("Reading the unit list");
        frame->OnRefresh();
        EXPECT_TRUE(fwtest::ServeUntil([&] { return !tree->isEnabled(); }));
    }
    if (stopped) kill(World().ServerPid(), SIGCONT);
    ASSERT_TRUE(stopped);
    EXPECT_FALSE(tree->isEnabled()) << "the tree took input on a model being replaced";
    SaveScreenshot(*m_app->GetMainFrame(), FW_SCREENSHOT_DIR, "fleet_refresh_cancelled_panes_wait");
    EXPECT_TRUE(Work().Workers().WaitForWorkers(std::chrono::minutes(1)));
    EXPECT_TRUE(QTest::qWaitFor([&] { return tree->isEnabled(); }, 120000));

    ::SetDialogRunner([this](QDialog& d) { return m_script.Run(d); });
    struct Restore {
        ~Restore() { ::SetDialogRunner(nullptr); }
    } restore;
    int dialogs = 0;
    m_script.other = [&](QDialog& d) {
        ++dialogs;
        d.reject();
        return d.result();
    };
    m_prompter.texts.clear();
    tree->OnMenuCommand(kCmdProperties);
    Settle();
    EXPECT_EQ(dialogs, 1);
    for (const std::string& text : m_prompter.texts) EXPECT_EQ(text.find("deleted"), std::string::npos) << text;
    ASSERT_NE(tree->GetSelectedTemplate(), nullptr);
    CUnitId now;
    ASSERT_TRUE(doc.GetUnitCollection().FindUnitIdByMacAddress(mac, now));
    auto* selected = dynamic_cast<CUnitTemplate*>(tree->GetSelectedTemplate());
    ASSERT_NE(selected, nullptr);
    EXPECT_EQ(selected->GetUnitId().m_unitNumber, now.m_unitNumber);
}

// Edit SNMP reads the unit type's MIB tree off the window's thread: with the
// server stopped the command returns at once, the window keeps serving its
// events (a timer fires), the notice says what it waits on with Cancel, and
// Cancel opens nothing and says so in the status bar.
TEST_F(ShellE2eTest, EditSnmpWithTheServerStoppedReturnsAtOnceAndCanBeCancelled) {
    StartAndConnect("127.0.0.1", Password());
    ASSERT_EQ(Frames().size(), 1u);
    CChildFrame* frame = Frames()[0];
    CUnitId classic;
    ASSERT_TRUE(frame->GetDocument()->Doc().GetUnitCollection().FindUnitIdByMacAddress(World().Mac("classic"),
                                                                                        classic));
    const std::string mac = World().Mac("classic");
    int browsers = 0;
    m_script.other = [&](QDialog& d) {
        if (qobject_cast<CWardenExpressDlg*>(&d) != nullptr) ++browsers;
        return int(QDialog::Rejected);
    };
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(20);
    CServerStopped held(World().ServerPid());
    ASSERT_TRUE(held.stopped);
    QString noticed;
    int ticksAtNotice = -1;
    {
        // Once the notice shows: what it says, then its Cancel.
        QTimer look;
        QObject::connect(&look, &QTimer::timeout, [&] {
            QProgressDialog* notice = fwtest::ShownNotice();
            if (notice == nullptr || !noticed.isEmpty()) return;
            noticed = notice->labelText();
            ticksAtNotice = ticks;
            if (auto* cancel = notice->findChild<QPushButton*>()) {
                fwtest::QueueClick(*cancel);
                fwtest::FlushWindowSystemInput();
            }
        });
        look.start(5);
        EXPECT_TRUE(frame->RunUnitCommand(kCmdEditSnmp, classic));
        EXPECT_EQ(Work().Pending(), 1) << "the command waited";
        EXPECT_TRUE(fwtest::ServeUntil([this] { return Work().Pending() == 0; }));
    }
    timer.stop();
    held.Resume();
    EXPECT_TRUE(Work().Workers().WaitForWorkers(std::chrono::minutes(1)));
    QCoreApplication::processEvents();
    EXPECT_EQ(noticed.toStdString(), "Loading the MIB of unit " + mac + "\u2026");
    EXPECT_GE(ticksAtNotice, 3);
    EXPECT_EQ(browsers, 0);
    EXPECT_EQ(m_app->GetMainFrame()->statusBar()->currentMessage().toStdString(),
              "Loading the MIB of unit " + mac + ": cancelled.");
    EXPECT_TRUE(m_prompter.texts.empty()) << m_prompter.texts.front();
}

// After the browser, a value set is followed by the offer to save the
// running configuration, a write whose result line the message log shows;
// while another write to the unit still runs (a Set whose wait was
// cancelled) the save is refused with its reason; a connection window
// closed while the browser is open ends the browser, and nothing is offered.
TEST_F(ShellE2eTest, EditSnmpOffersToSaveTheRunningConfigurationAfterASet) {
    StartAndConnect("127.0.0.1", Password());
    ASSERT_EQ(Frames().size(), 1u);
    QPointer<CChildFrame> frame(Frames()[0]);
    QPointer<CConnectionDocument> document(frame->GetDocument());
    CUnitId classic;
    ASSERT_TRUE(document->Doc().GetUnitCollection().FindUnitIdByMacAddress(World().Mac("classic"), classic));
    const std::string mac = World().Mac("classic");
    const std::string question =
        "Do you want to save the unit's running configuration\r\nto the startup configuration now?";
    // The window's close comes last: it ends the connection.
    const struct {
        const char* what;
        bool set;
        bool writing;
        bool closeWindow;
        CPrompter::EAnswer answer;
        bool asked;
        bool saved;
    } cases[] = {
        {"nothing set", false, false, false, CPrompter::kAnswerYes, false, false},
        {"a value set, No", true, false, false, CPrompter::kAnswerNo, true, false},
        {"a value set, Yes", true, false, false, CPrompter::kAnswerYes, true, true},
        {"a value set, another write under way", true, true, false, CPrompter::kAnswerYes, false, false},
        {"a value set, the window closed meanwhile", true, false, true, CPrompter::kAnswerYes, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(frame.isNull());
        std::vector<std::string> saved;
        bool endedByTheWindow = false;
        // A write to the unit that runs until the test lets it go.
        QObject writer;
        std::promise<void> release;
        m_script.other = [&](QDialog& d) -> int {
            if (auto* log = qobject_cast<CMessageLogDlg*>(&d)) {
                for (int i = 0; i < log->List()->count(); ++i) saved.push_back(log->List()->item(i)->text().toStdString());
                return int(QDialog::Accepted);
            }
            auto* browser = qobject_cast<CWardenExpressDlg*>(&d);
            if (browser == nullptr) return int(QDialog::Rejected);
            browser->SetConfigurationChanged(c.set);
            if (c.writing) {
                EXPECT_TRUE(fwwait::Write(
                    Work(), fwwait::SWait{&writer, nullptr, "Writing to the unit\u2026", {}}, mac,
                    [held = release.get_future().share()] {
                        held.wait_for(std::chrono::minutes(1));
                        return 0;
                    },
                    [](const int&) { return std::string(); }, [](int) {}));
            }
            if (!c.closeWindow) return int(QDialog::Accepted);
            // The browser runs as the application runs it, while the
            // connection closes; a bound against hanging.
            QTimer::singleShot(0, document.data(), [document] { document->OnCloseDocument(); });
            QTimer::singleShot(60000, browser, [browser] { browser->done(QDialog::Accepted); });
            const int result = browser->exec();
            endedByTheWindow = result == QDialog::Rejected;
            return result;
        };
        m_prompter.texts.clear();
        m_prompter.answer = c.answer;
        EXPECT_TRUE(frame->RunUnitCommand(kCmdEditSnmp, classic));
        if (c.writing) {
            ASSERT_TRUE(fwtest::ServeUntil([&] { return !m_prompter.texts.empty(); }));
            EXPECT_EQ(m_prompter.texts, std::vector<std::string>{fwwait::WriteUnderWayText(mac).toStdString()});
            release.set_value();
        } else {
            release.set_value();
        }
        ASSERT_TRUE(fwtest::ServeUntil([this] { return Work().Pending() == 0; }));
        EXPECT_EQ(m_prompter.Asked(question), c.asked);
        if (c.saved) {
            ASSERT_EQ(saved.size(), 1u);
            EXPECT_EQ(saved[0].rfind(mac, 0), 0u) << saved[0];
            EXPECT_NE(saved[0].find("Success"), std::string::npos) << saved[0];
        } else {
            EXPECT_TRUE(saved.empty());
        }
        EXPECT_EQ(endedByTheWindow, c.closeWindow);
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return frame.isNull(); }, 120000));
}

// Closing a document whose cancelled refresh still waits on the server
// does not wait for it: the window closes at once, and the worker ends
// later on the model it was given.
TEST_F(ShellE2eTest, ClosingADocumentNeverWaitsForTheWorkersOfItsCancelledWaits) {
    StartAndConnect("127.0.0.1", Password());
    CChildFrame* frame = Frames()[0];
    QPointer<CConnectionDocument> document(frame->GetDocument());
    CServerStopped held(World().ServerPid());
    ASSERT_TRUE(held.stopped);
    {
        const fwtest::CNoticeCanceller cancel("Reading the unit list");
        frame->OnRefresh();
        ASSERT_TRUE(fwtest::ServeUntil([&] { return !frame->GetLeftView()->isEnabled(); }));
    }
    document->OnCloseDocument();
    const bool gone = QTest::qWaitFor([&] { return document.isNull(); }, 60000);
    const int workersAtClose = Work().Workers().Running();
    held.Resume();
    EXPECT_TRUE(gone);
    EXPECT_GE(workersAtClose, 1) << "the close waited for the cancelled refresh";
    EXPECT_TRUE(Work().Workers().WaitForWorkers(std::chrono::minutes(1)));
}

// The client closed while a cancelled refresh still waits on the stopped
// server: the exit ends within its bound, the call abandoned (the program
// then ends its process without tearing the ORB down under it).
TEST_F(ShellE2eTest, ExitWithTheServerStoppedAbandonsTheCallsStillWaiting) {
    StartAndConnect("127.0.0.1", Password());
    CChildFrame* frame = Frames()[0];
    CServerStopped held(World().ServerPid());
    ASSERT_TRUE(held.stopped);
    {
        const fwtest::CNoticeCanceller cancel("Reading the unit list");
        frame->OnRefresh();
        ASSERT_TRUE(fwtest::ServeUntil([&] { return !frame->GetLeftView()->isEnabled(); }));
    }
    ASSERT_GE(Work().Workers().Running(), 1);
    m_app->ExitInstance();
    const int workersAtExit = Work().Workers().Running();
    const bool abandoned = m_app->CallsAbandoned();
    EXPECT_FALSE(held.fired) << "the exit waited for the server";
    held.Resume();
    EXPECT_TRUE(abandoned);
    EXPECT_GE(workersAtExit, 1);
    EXPECT_TRUE(Work().Workers().WaitForWorkers(std::chrono::minutes(1)));
}

// A refresh that waits on a unit that does not answer (the unit's own, as
// before an Edit, or a group item's Refresh) keeps the windows live, and a
// unit another client deleted meanwhile leaves the tree without the
// refresh touching its gone item.
TEST_F(ShellE2eTest, RefreshOfASilentUnitKeepsTheWindowsLive) {
    COwnUnit silent, deleted;
    ASSERT_TRUE(silent.Start("02005EA1E0C1"));
    ASSERT_TRUE(deleted.Start("02005EA1E0C2"));
    CTwoClients two;
    OpenTwoClients({&silent, &deleted}, two);
    CLeftView* tree = two.first->GetLeftView();
    const struct {
        const char* what;
        COwnUnit* unit;
        bool deleteMeanwhile;
    } cases[] = {{"silent", &silent, false}, {"deleted while refreshed", &deleted, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CUnitId unit;
        ASSERT_TRUE(two.doc->GetUnitCollection().FindUnitIdByMacAddress(c.unit->mac, unit));
        ASSERT_TRUE(two.first->SelectUnit(unit.m_unitNumber));
        if (c.deleteMeanwhile) {
            // A group item's Refresh reads the unit itself.
            QTreeWidgetItem* stunItem = SelectedUnitChild(*tree, "STUN");
            ASSERT_NE(stunItem, nullptr);
            tree->setCurrentItem(stunItem);
        }
        auto* item = dynamic_cast<CUnitTemplate*>(tree->GetSelectedTemplate());
        ASSERT_NE(item, nullptr);
        ASSERT_EQ(item->GetTreeItem()->text(0), c.deleteMeanwhile ? "STUN" : QString::fromStdString(c.unit->mac));
        if (!c.deleteMeanwhile) {
            ASSERT_TRUE(item->GetUnitInfo().IsOnline());
        }
        c.unit->agent->Stop();
        int ticks = 0;
        QTimer timer;
        timer.setInterval(20);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            if (++ticks == 1 && c.deleteMeanwhile) {
                two.DeleteElsewhere(c.unit->mac);
                OffTheGuiThread([&] { two.doc->RemoveUnitsNotListed(); });
            }
        });
        timer.start();
        if (c.deleteMeanwhile) {
            tree->OnMenuCommand(kCmdRefresh);
        } else {
            item->RefreshData(false);
        }
        EXPECT_TRUE(fwtest::ServeUntil([this] { return Work().Pending() == 0; }));
        timer.stop();
        EXPECT_GT(ticks, 0);
        if (c.deleteMeanwhile) {
            EXPECT_TRUE(QTest::qWaitFor(
                [&] { return tree->GetRootTemplate()->FindUnitItem(unit.m_unitNumber) == nullptr; }, 120000));
        } else {
            EXPECT_FALSE(item->GetUnitInfo().IsOnline());
        }
    }
}

// Whether the server answers through `session` (its unit collection exists).
bool SessionAnswers(CFleetwarden& session) {
    try {
        VxCore::UnitCollectionEx_var module = session.GetUnitCollectionEx();
        return !CORBA::is_nil(module) && !module->_non_existent();
    } catch (CCorbaException* e) {
        e->Delete();
    } catch (const CORBA::Exception&) {
    }
    return false;
}

// A reconnection cancelled while the server holds it is dropped whole: when
// the server answers it later, the log has said it was cancelled, the
// window still says "Not connected" and its session is still the lost one;
// Reconnect then brings the fleet back.
TEST_F(ShellE2eTest, ACancelledReconnectionIsDroppedWholeWhenTheServerAnswersLater) {
    CConnectionDocument::SetWatchPeriodMs(200);
    struct Restore {
        ~Restore() { CConnectionDocument::SetWatchPeriodMs(0); }
    } restore;
    StartAndConnect("127.0.0.1", Password());
    CChildFrame* frame = Frames()[0];
    CConnectionDocument* document = frame->GetDocument();
    std::string output;
    World().StopServer(output);
    ASSERT_TRUE(QTest::qWaitFor([&] { return frame->GetLostBanner()->isVisible(); }, 120000));
    ASSERT_TRUE(World().StartServer(output)) << output;
    // The new server holds the reconnection until its Cancel was given.
    const pid_t server = World().ServerPid();
    ASSERT_TRUE(fwtest::SuspendProcess(server));
    int boxes = 0;
    m_script.other = [&](QDialog&) {
        ++boxes;
        return QDialog::Rejected;
    };
    m_prompter.texts.clear();
    {
        const fwtest::CNoticeCanceller cancel("Reconnecting to the server");
        fwtest::QueueClick(*frame->GetReconnectButton());
        fwtest::FlushWindowSystemInput();
        // Given back at the cancel.
        ASSERT_TRUE(
            fwtest::ServeUntil([&] { return Work().Pending() == 0 && frame->GetReconnectButton()->isEnabled(); }));
    }
    kill(server, SIGCONT);
    // The reconnection's worker ends on the server's answer, a login.
    EXPECT_TRUE(Work().Workers().WaitForWorkers(std::chrono::minutes(1)));
    QCoreApplication::processEvents();
    // A cancelled read is said in the status bar, in no box.
    EXPECT_EQ(m_app->GetMainFrame()->statusBar()->currentMessage().toStdString(),
              "Reconnecting to the server: cancelled.");
    EXPECT_EQ(boxes, 0);
    EXPECT_TRUE(m_prompter.texts.empty()) << m_prompter.texts.front();
    EXPECT_TRUE(document->IsLost());
    EXPECT_TRUE(frame->GetLostBanner()->isVisible());
    EXPECT_TRUE(frame->GetReconnectButton()->isEnabled());
    EXPECT_FALSE(SessionAnswers(document->Doc().GetSession())) << "the window says Not connected on a live session";
    SaveScreenshot(*m_app->GetMainFrame(), FW_SCREENSHOT_DIR, "reconnection_cancelled_then_answered");

    fwtest::QueueClick(*frame->GetReconnectButton());
    fwtest::FlushWindowSystemInput();
    Settle();
    EXPECT_FALSE(frame->GetLostBanner()->isVisible());
    EXPECT_TRUE(SessionAnswers(document->Doc().GetSession()));
    EXPECT_FALSE(document->Doc().GetUnitCollection().GetUnitIds().empty());
}

// A document whose watch is in a call to a stopped server closes without
// waiting for that call, which ends later on its own.
TEST_F(ShellE2eTest, ClosingADocumentNeverWaitsForItsWatchInACallToAStoppedServer) {
    CConnectionDocument::SetWatchPeriodMs(50);
    struct Restore {
        ~Restore() { CConnectionDocument::SetWatchPeriodMs(0); }
    } restore;
    StartAndConnect("127.0.0.1", Password());
    QPointer<CConnectionDocument> document(Frames()[0]->GetDocument());
    CServerStopped held(World().ServerPid());
    ASSERT_TRUE(held.stopped);
    const bool inCall = QTest::qWaitFor([] { return CConnectionDocument::WatchCallsUnderWay() > 0; }, 120000);
    document->OnCloseDocument();
    const bool gone = QTest::qWaitFor([&] { return document.isNull(); }, 60000);
    const int callsAtClose = CConnectionDocument::WatchCallsUnderWay();
    held.Resume();
    ASSERT_TRUE(inCall);
    EXPECT_TRUE(gone);
    EXPECT_GE(callsAtClose, 1) << "the close waited for the watch's call";
    EXPECT_TRUE(Work().Workers().WaitForWorkers(std::chrono::minutes(1)));
    EXPECT_EQ(CConnectionDocument::WatchCallsUnderWay(), 0);
}

// A document closed while the polling thread waits on a stopped server for
// it: the window closes at once, and the poll ends later on the model it
// holds.
TEST_F(ShellE2eTest, ClosingADocumentNeverWaitsForAPollOfAStoppedServer) {
    StartAndConnect("127.0.0.1", Password());
    QPointer<CConnectionDocument> document(Frames()[0]->GetDocument());
    CCollectionPollingManager* polling = CCollectionPollingManager::GetInstance();
    ASSERT_NE(polling, nullptr);
    CServerStopped held(World().ServerPid());
    ASSERT_TRUE(held.stopped);
    polling->SetPeriodSeconds(1);
    polling->Enable();
    polling->Start();
    const bool inStep = QTest::qWaitFor([&] { return polling->StepsUnderWay() > 0; }, 120000);
    const std::weak_ptr<CFleetwardenClientDoc> model = document->SharedDoc();
    document->OnCloseDocument();
    const bool gone = QTest::qWaitFor([&] { return document.isNull(); }, 60000);
    const int stepsAtClose = polling->StepsUnderWay();
    const bool modelKept = !model.expired();
    held.Resume();
    ASSERT_TRUE(inStep);
    EXPECT_TRUE(gone);
    EXPECT_GE(stepsAtClose, 1) << "the close waited for the poll";
    EXPECT_TRUE(modelKept) << "the model went under the poll";
    polling->Stop();
    EXPECT_TRUE(polling->WaitForThreads(std::chrono::minutes(1)));
    EXPECT_EQ(polling->StepsUnderWay(), 0);
}

} // namespace
