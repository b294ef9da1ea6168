// The MIB tools against the real server and the simulated demo units: the
// tree builder with its cache, the request helper's markup, and the browser
// (get, walk, table into the grid, set on several targets, the question on
// Enter, find) with its picture.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QApplication>
#include <QPainter>
#include <QProgressDialog>
#include <QTimer>
#include <QScreen>
#include <QPushButton>
#include <QHeaderView>
#include <QtTest/QTest>
#include <csignal>
#include <optional>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "client/controls/TableEditCtrl.h"
#include "client/controls/TreeCtrlEx.h"
#include "client/controls/UnitDestinationDlg.h"
#include "client/async/BackgroundCall.h"
#include "client/shell/fleetview/LeftView.h"
#include "client/shell/fleetview/UnitTemplate.h"
#include "client/snmptools/mib/FindNodeDlg.h"
#include "client/snmptools/mib/LogView.h"
#include "client/snmptools/mib/MibBrowserFrame.h"
#include "client/snmptools/mib/MibDataView.h"
#include "client/snmptools/mib/MibDetailView.h"
#include "client/snmptools/mib/MibNodeWrapper.h"
#include "client/snmptools/mib/MibTreeView.h"
#include "client/snmptools/mib/ResultMarkup.h"
#include "client/snmptools/mib/WardenExpressDlg.h"
#include "tests/e2e/ClientDocument.h"
#include "tests/fixtures/process/ChildProcess.h"
#include "tests/fixtures/qt/FleetViewTestHost.h"
#include "tests/fixtures/qt/WindowSystemInput.h"
#include "tests/snmptools/SnmpToolsTestHost.h"

namespace fs = std::filesystem;

namespace {

const ::testing::Environment* const g_environment = ::testing::AddGlobalTestEnvironment(new CE2eServerEnvironment);

CE2eWorld& World() { return CE2eServerEnvironment::World(); }

QString Title(const CTableEditModel& grid, int column)
{
    return grid.headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
}

// Types into a cell's editor as the operator does; Enter ends it unless
// `enter` is false.
void TypeIntoCell(CTableEditCtrl& grid, int row, int column, const QString& text, bool enter = true)
{
    grid.BeginEdit(row, column);
    auto* editor = qobject_cast<QLineEdit*>(grid.indexWidget(grid.currentIndex()));
    ASSERT_NE(editor, nullptr) << row << "," << column;
    editor->setText(text);
    if (enter) QTest::keyClick(editor, Qt::Key_Return);
}

// Runs `shown` once the wait notice shows (polled from the wait's loop).
void WhenNoticeShows(QTimer& poll, const std::function<void(QProgressDialog& notice)>& shown)
{
    QObject::connect(&poll, &QTimer::timeout, [&poll, shown] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* notice = qobject_cast<QProgressDialog*>(w);
            if (notice == nullptr || notice->objectName() != "waitNotice" || !notice->isVisible()) continue;
            poll.stop();
            shown(*notice);
            return;
        }
    });
    poll.start(20);
}

// Clicks the notice's Cancel as the window system gives a click.
void CancelNotice(QProgressDialog& notice)
{
    auto* cancel = notice.findChild<QPushButton*>();
    ASSERT_NE(cancel, nullptr);
    fwtest::QueueClick(*cancel);
    fwtest::FlushWindowSystemInput();
}

const char* const kSysDescr = ".1.3.6.1.2.1.1.1";
const char* const kSysContact = ".1.3.6.1.2.1.1.4";
const char* const kSysLocation = ".1.3.6.1.2.1.1.6";

class MibBrowserE2eTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestApplication();
        // Every test starts without cached modules.
        m_cache = CMibModuleCache::CacheRoot();
        fs::remove_all(m_cache);
        MibBrowserOptions() = CMibBrowserOptions();
        ASSERT_TRUE(m_client.doc.GetUnitCollection().FindUnitIdByMacAddress(World().Mac("classic"), m_classic));
        ASSERT_TRUE(m_client.doc.GetUnitCollection().FindUnitIdByMacAddress(World().DeadMac(), m_dead));
        m_lineSink.emplace(m_host.Work(),
                           [this](const QString& line, fwwait::ELine) { m_lines.push_back(line.toStdString()); });
    }
    void TearDown() override { m_lineSink.reset(); }

    // A browser of the classic unit, built and created.
    std::unique_ptr<CWardenExpressDlg> OpenBrowser()
    {
        SMibTreeLoad tree = CWardenExpressDlg::LoadTree(&m_client.doc, m_classic);
        EXPECT_TRUE(tree.built);
        EXPECT_GE(tree.mibVersion, 0);
        auto dialog = std::make_unique<CWardenExpressDlg>(m_host, &m_client.doc, m_classic, std::move(tree));
        dialog->Create();
        return dialog;
    }
    static std::string Log(CDlgFrame& frame) { return frame.GetLogView()->toPlainText().toStdString(); }
    static bool Select(CDlgFrame& frame, const char* label) { return frame.GetTreeView()->SelectNodeByLabel(label); }
    void Settle() { SettleWaits(m_host.Work()); }

    std::string m_cache;
    CClientDocument m_client;
    CTestHost m_host;
    CUnitId m_classic;
    CUnitId m_dead;
    // The waits' lines, as the message log and the status bar get them.
    std::vector<std::string> m_lines;
    std::optional<fwwait::CLineFunction> m_lineSink;
};

TEST_F(MibBrowserE2eTest, ModulesAreFetchedOnceThenReadFromTheServersCacheFolder)
{
    VxCore::MibManager_var manager = m_client.doc.GetSession().GetMibManager();
    const std::string folder = CMibModuleCache::ServerFolder("127.0.0.1", World().WardenPort());
    ASSERT_EQ(folder.rfind(m_cache, 0), 0u);

    CMibTreeBuilder first(folder);
    long version = -1;
    ASSERT_TRUE(first.Build(manager.in(), m_classic.m_unitType, version));
    EXPECT_GT(first.GetFetchCount(), 0);
    ASSERT_NE(first.GetRoot(), nullptr);
    EXPECT_EQ(first.GetLabelForOid(std::string(kSysDescr) + ".0"), "sysDescr");
    EXPECT_EQ(first.GetLabelForOid(".1.3.6.1.4.1.4935"), "vantrelix");
    const size_t files = std::distance(fs::directory_iterator(folder), fs::directory_iterator());
    EXPECT_EQ(static_cast<int>(files), first.GetFetchCount());

    CMibTreeBuilder second(folder);
    ASSERT_TRUE(second.Build(manager.in(), m_classic.m_unitType, version));
    EXPECT_EQ(second.GetFetchCount(), 0);
    EXPECT_EQ(second.GetNodes().size(), first.GetNodes().size());

    // A damaged file: that module alone comes from the server again.
    const fs::path victim = fs::directory_iterator(folder)->path();
    fs::resize_file(victim, fs::file_size(victim) / 2);
    CMibTreeBuilder third(folder);
    ASSERT_TRUE(third.Build(manager.in(), m_classic.m_unitType, version));
    EXPECT_EQ(third.GetFetchCount(), 1);
    EXPECT_EQ(third.GetNodes().size(), first.GetNodes().size());

    // An unknown unit type builds nothing.
    CMibTreeBuilder none(folder);
    EXPECT_FALSE(none.Build(manager.in(), 4711, version));
}

TEST_F(MibBrowserE2eTest, GetOfSysDescrGivesExactMarkupAndAWalkNamesEveryVariable)
{
    auto dialog = OpenBrowser();
    CDlgFrame& frame = *dialog->Frame();
    CSnmpHelper& helper = frame.GetSnmpHelper();
    const std::string served = ServedValue(World().Unit("classic"), std::string(kSysDescr) + ".0");
    ASSERT_FALSE(served.empty());

    std::string value;
    ASSERT_TRUE(helper.GetSnmp(kSysDescr, value, nullptr));
    EXPECT_EQ(value, served);
    EXPECT_EQ(helper.GetResultHeader(), "Get request result: <g>SUCCESS<n>\r\n");
    using C = EMarkupColour;
    const std::vector<CMarkupSegment> expected = {
        {C::kNormal, "sysDescr ("}, {C::kBlue, ".1.3.6.1.2.1.1.1.0"}, {C::kNormal, ") = "},
        {C::kDarkBlue, served},     {C::kNormal, "\r\n"},
    };
    EXPECT_EQ(SplitMarkup(helper.GetResultText()), expected);

    // The walk of system through the browser: every variable named, in the
    // agent's order, and the grid left alone.
    ASSERT_TRUE(Select(frame, "system"));
    frame.OnGetWalk();
    Settle();
    const auto& results = helper.GetResults();
    ASSERT_GE(results.size(), 7u);
    for (size_t i = 0; i < results.size(); ++i) {
        SCOPED_TRACE(results[i].GetOid());
        EXPECT_EQ(results[i].GetOid().rfind(".1.3.6.1.2.1.1.", 0), 0u);
        if (i > 0) {
            EXPECT_NE(results[i].GetOid(), results[i - 1].GetOid());
        }
    }
    const std::string log = Log(frame);
    EXPECT_NE(log.find("GetWalk request result: SUCCESS\nsysDescr (.1.3.6.1.2.1.1.1.0) = " + served), std::string::npos)
        << log;
    EXPECT_NE(log.find("sysObjectID (.1.3.6.1.2.1.1.2.0) = "), std::string::npos);
    EXPECT_EQ(frame.GetDataView()->Grid().Model().GetRowCount(), 0);

    // Colours of the log's runs: green SUCCESS, blue OIDs.
    QTextCursor cursor(frame.GetLogView()->document());
    const int success = frame.GetLogView()->toPlainText().indexOf("SUCCESS");
    cursor.setPosition(success + 1);
    EXPECT_EQ(cursor.charFormat().foreground().color(), QColor(0, 128, 0));
    const int oid = frame.GetLogView()->toPlainText().indexOf(".1.3.6.1.2.1.1.1.0");
    cursor.setPosition(oid + 1);
    EXPECT_EQ(cursor.charFormat().foreground().color(), QColor(0, 0, 255));

    dialog->resize(1100, 700);
    dialog->show();
    frame.GetTreeView()->expandItem(frame.GetTreeView()->currentItem());
    QTest::qWait(50);
    SaveScreenshot(*dialog, FW_SCREENSHOT_DIR, "mib_browser_walk");
}

TEST_F(MibBrowserE2eTest, TheInterfacesTableFillsTheGridRowByRow)
{
    auto dialog = OpenBrowser();
    CDlgFrame& frame = *dialog->Frame();
    ASSERT_TRUE(Select(frame, "ifTable"));
    const CTableEditModel& grid = frame.GetDataView()->Grid().Model();
    const int columns = grid.GetDataColumnCount();
    ASSERT_GT(columns, 3);
    EXPECT_EQ(Title(grid, 0), "ifIndex");
    frame.OnGet();
    Settle();
    ASSERT_EQ(grid.GetRowCount(), 1) << Log(frame);
    EXPECT_EQ(grid.GetCellText(0, 0), "1");
    EXPECT_NE(Log(frame).find("Get table request result: SUCCESS\nifTable (.1.3.6.1.2.1.2.2)"), std::string::npos)
        << Log(frame);
    // A cell's column shows in the details.
    frame.GetDataView()->OnCellSelected(0, 2);
    EXPECT_EQ(frame.GetDetailView()->Oid().toStdString(), ".1.3.6.1.2.1.2.2.1.3");

    // With the row-number column the data columns keep their positions.
    m_host.gridIndexColumn = true;
    auto numbered = OpenBrowser();
    ASSERT_TRUE(Select(*numbered->Frame(), "ifTable"));
    numbered->Frame()->OnGet();
    Settle();
    const CTableEditCtrl& g2 = numbered->Frame()->GetDataView()->Grid();
    ASSERT_EQ(g2.Model().GetRowCount(), 1);
    EXPECT_TRUE(g2.Model().HasIndexColumn());
    EXPECT_FALSE(g2.verticalHeader()->isHidden());
    EXPECT_EQ(g2.Model().headerData(0, Qt::Vertical, Qt::DisplayRole).toString(), "1");
    EXPECT_EQ(g2.Model().GetDataColumnCount(), columns);
    EXPECT_EQ(g2.Model().GetCellText(0, 0), "1");
    // A scalar never shows row numbers.
    ASSERT_TRUE(Select(*numbered->Frame(), "sysContact"));
    EXPECT_FALSE(g2.Model().HasIndexColumn());
}

// A Get on a unit that does not answer returns at once and shows what it
// waits on, with Cancel; Cancel gives the browser back at once, leaves the
// grid empty, says so once, and the answer that comes later is dropped.
TEST_F(MibBrowserE2eTest, AGetOnASilentUnitCanBeCancelled)
{
    fwtest::SimulatedUnit& agent = World().Unit("classic");
    auto dialog = OpenBrowser();
    CDlgFrame& frame = *dialog->Frame();
    ASSERT_TRUE(Select(frame, "sysDescr"));
    const std::string mac = m_classic.GetMacAddress();
    QString noticeText;
    bool givenBackAtCancel = false;
    QTimer poll;
    WhenNoticeShows(poll, [&](QProgressDialog& notice) {
        noticeText = notice.labelText();
        CancelNotice(notice);
        givenBackAtCancel = !m_host.Work().Waiting() && frame.isEnabled();
    });
    ASSERT_TRUE(agent.Suspend());
    frame.OnGet();
    const bool returnedAtOnce = m_host.Work().Pending() == 1;
    Settle();
    poll.stop();
    agent.Resume();
    // The answer comes, and goes nowhere.
    EXPECT_TRUE(m_host.Work().Workers().WaitForWorkers());
    QCoreApplication::processEvents();
    EXPECT_TRUE(returnedAtOnce);
    EXPECT_EQ(noticeText.toStdString(), "Reading sysDescr from unit " + mac + "\u2026");
    EXPECT_TRUE(givenBackAtCancel);
    EXPECT_TRUE(frame.isEnabled());
    EXPECT_EQ(frame.GetDataView()->Grid().Model().GetRowCount(), 0);
    EXPECT_EQ(m_lines, std::vector<std::string>{"Reading sysDescr from unit " + mac + ": cancelled."});
    EXPECT_EQ(Log(frame).find("Get request result"), std::string::npos) << Log(frame);
    {
        // The server saw the unit silent: a live read brings it back.
        CClientDocument fresh;
        fresh.doc.GetUnitCollection().GetUnitInfo(m_classic.m_unitNumber, true, true);
    }
}

// A GetWalk on a unit that does not answer: a click on the tree given
// before the notice shows, and one given under it, go nowhere (the walked
// node stays selected); the notice says what is waited on, and its Cancel
// gives the browser back at once (a click then is the tree's), and the
// walk's result is dropped.
TEST_F(MibBrowserE2eTest, AGetWalkOnASilentUnitRefusesClicksAndCanBeCancelled)
{
    fwtest::SimulatedUnit& agent = World().Unit("classic");
    auto dialog = OpenBrowser();
    dialog->resize(1100, 700);
    dialog->show();
    dialog->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
    CDlgFrame& frame = *dialog->Frame();
    CMibTreeView& tree = *frame.GetTreeView();
    ASSERT_TRUE(Select(frame, "system"));
    const QList<QTreeWidgetItem*> found = tree.findItems("interfaces", Qt::MatchExactly | Qt::MatchRecursive);
    ASSERT_EQ(found.size(), 1);
    tree.scrollToItem(found.front());
    const QPoint interfaces = tree.visualItemRect(found.front()).center();
    ASSERT_TRUE(tree.viewport()->rect().contains(interfaces));
    const std::string mac = m_classic.GetMacAddress();
    const auto clickInterfaces = [&] {
        fwtest::QueueClickAt(*tree.viewport(), interfaces);
        fwtest::FlushWindowSystemInput();
    };

    QString noticeText;
    QString selectedBeforeNotice;
    QString selectedUnderNotice;
    QString selectedAfterCancel;
    bool givenBack = false;
    QTimer::singleShot(100, [&] {
        clickInterfaces();
        selectedBeforeNotice = tree.GetSelectedLabel();
    });
    QTimer poll;
    WhenNoticeShows(poll, [&](QProgressDialog& notice) {
        noticeText = notice.labelText();
        clickInterfaces();
        selectedUnderNotice = tree.GetSelectedLabel();
        SaveScreenshot(*dialog, FW_SCREENSHOT_DIR, "mib_browser_walk_waiting");
        SaveScreenshot(notice, FW_SCREENSHOT_DIR, "mib_browser_walk_notice");
        CancelNotice(notice);
        // Cancel ended the wait while the walk still runs: no notice, the
        // browser given back.
        QTimer::singleShot(0, [&] {
            bool notices = false;
            for (QWidget* w : QApplication::topLevelWidgets()) {
                notices = notices || (w->objectName() == "waitNotice" && w->isVisible());
            }
            givenBack = !notices && !m_host.Work().Waiting();
            clickInterfaces();
            selectedAfterCancel = tree.GetSelectedLabel();
        });
    });
    ASSERT_TRUE(agent.Suspend());
    frame.OnGetWalk();
    ASSERT_TRUE(fwtest::ServeUntil([&] { return !selectedAfterCancel.isEmpty(); }));
    poll.stop();
    agent.Resume();
    EXPECT_TRUE(m_host.Work().Workers().WaitForWorkers());
    QCoreApplication::processEvents();
    EXPECT_EQ(noticeText.toStdString(), "Walking system on unit " + mac + "\u2026");
    EXPECT_EQ(selectedBeforeNotice, "system");
    EXPECT_EQ(selectedUnderNotice, "system");
    EXPECT_TRUE(givenBack);
    EXPECT_EQ(selectedAfterCancel, "interfaces");
    EXPECT_TRUE(frame.isEnabled());
    EXPECT_EQ(m_lines, std::vector<std::string>{"Walking system on unit " + mac + ": cancelled."});
    const std::string log = Log(frame);
    EXPECT_EQ(log.find("GetWalk request result"), std::string::npos) << log;
    {
        // The server saw the unit silent: a live read brings it back.
        CClientDocument fresh;
        fresh.doc.GetUnitCollection().GetUnitInfo(m_classic.m_unitNumber, true, true);
    }
}

// A Set is a write: its Cancel gives the browser back at once but never
// calls it cancelled. The write goes on, a second Set to the unit is
// refused meanwhile with its reason, the browser closes without waiting,
// and the message log says the write's outcome when it ends, a failure
// included.
TEST_F(MibBrowserE2eTest, ACancelledSetGoesOnAndItsOutcomeIsLogged)
{
    fwtest::SimulatedUnit& agent = World().Unit("classic");
    const std::string mac = m_classic.GetMacAddress();
    const std::string oid = std::string(kSysLocation) + ".0";
    const struct {
        const char* what;
        // The server is stopped until the Cancel, so the unit's time-outs
        // run after it; else the unit waits long and answers after it.
        bool serverHeld;
        const char* outcome;
        bool taken;
    } cases[] = {
        {"the unit answers after the Cancel", false, ": done.", true},
        {"the unit stays silent", true, ": failed: Timeout.", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto dialog = OpenBrowser();
        dialog->show();
        CDlgFrame& frame = *dialog->Frame();
        ASSERT_TRUE(Select(frame, "sysLocation"));
        frame.OnGet();
        Settle();
        CTableEditCtrl& grid = frame.GetDataView()->Grid();
        ASSERT_EQ(grid.Model().GetRowCount(), 1) << Log(frame);
        const std::string before = ServedValue(agent, oid);
        const std::string typed = before == "rack 7, cancelled wait" ? "rack 8, cancelled wait" : "rack 7, cancelled wait";
        TypeIntoCell(grid, 0, 0, QString::fromStdString(typed), false);
        m_lines.clear();
        std::unique_ptr<CLongUnitTimeout> patient;
        if (!c.serverHeld) patient = std::make_unique<CLongUnitTimeout>(m_client.doc, mac);

        QString noticeText;
        QTimer poll;
        WhenNoticeShows(poll, [&](QProgressDialog& notice) {
            noticeText = notice.labelText();
            CancelNotice(notice);
        });
        const pid_t server = World().ServerPid();
        ASSERT_TRUE(agent.Suspend());
        if (c.serverHeld) {
            ASSERT_TRUE(fwtest::SuspendProcess(server));
        }
        frame.OnSet();
        // Back at the Cancel, the write still on its way.
        Settle();
        poll.stop();
        EXPECT_EQ(noticeText.toStdString(), "Writing sysLocation to unit " + mac + "\u2026");
        EXPECT_TRUE(m_host.Work().WriteUnderWay(mac));
        EXPECT_FALSE(m_host.Work().Waiting());
        m_host.prompter.texts.clear();
        frame.OnSet();
        EXPECT_EQ(m_host.prompter.texts, std::vector<std::string>{fwwait::WriteUnderWayText(mac).toStdString()});
        if (!c.serverHeld) {
            dialog->resize(1100, 700);
            QTest::qWait(20);
            SaveScreenshot(*dialog, FW_SCREENSHOT_DIR, "mib_browser_set_going_on");
        }
        // Closing does not wait for the write.
        dialog->reject();
        EXPECT_FALSE(dialog->isVisible());
        dialog.reset();
        // Only now may the unit (or the server) answer.
        if (c.serverHeld) {
            kill(server, SIGCONT);
        } else {
            agent.Resume();
        }
        EXPECT_TRUE(m_host.Work().Workers().WaitForWorkers());
        // The outcome's line, handed over as the write ends.
        EXPECT_TRUE(fwtest::ServeUntil([&] { return m_lines.size() >= 2; }));
        agent.Resume();
        const std::string said = "Writing sysLocation to unit " + mac;
        EXPECT_EQ(m_lines, (std::vector<std::string>{
                               said + ": cancel asked; the write goes on, its outcome will be logged.",
                               said + c.outcome}));
        EXPECT_EQ(ServedValue(agent, oid), c.taken ? typed : before);
        // The server saw the unit silent: a live read brings it back.
        m_client.doc.GetUnitCollection().GetUnitInfo(m_classic.m_unitNumber, true, true);
    }
}

// The browser goes (the application quits) while a cancelled Set still
// waits on a silent unit: the write reaches the unit once it answers, and
// neither the worker nor its outcome touches the browser that went.
TEST_F(MibBrowserE2eTest, ABrowserGoneWhileItsCancelledSetRunsIsNotTouched)
{
    fwtest::SimulatedUnit& agent = World().Unit("classic");
    const std::string mac = m_classic.GetMacAddress();
    const CLongUnitTimeout patient(m_client.doc, mac);
    // A scalar, and a text cell of a table.
    for (const char* node : {"sysLocation", "vxmPortv2Table"}) {
        SCOPED_TRACE(node);
        auto dialog = OpenBrowser();
        dialog->show();
        CDlgFrame& frame = *dialog->Frame();
        ASSERT_TRUE(Select(frame, node));
        frame.OnGet();
        Settle();
        CTableEditCtrl& grid = frame.GetDataView()->Grid();
        ASSERT_GE(grid.Model().GetRowCount(), 1) << Log(frame);
        int column = 0;
        std::string oid = std::string(kSysLocation) + ".0";
        std::string typed = "rack 9, browser gone";
        if (std::string(node) == "vxmPortv2Table") {
            while (column < grid.Model().GetDataColumnCount() &&
                   Title(grid.Model(), column) != "vxmPortv2InputOffset") {
                ++column;
            }
            ASSERT_LT(column, grid.Model().GetDataColumnCount());
            oid = frame.GetSnmpHelper().GetTableCells().at(column).GetOid();
            typed = ServedValue(agent, oid) == "5" ? "6" : "5";
        }
        ASSERT_NE(ServedValue(agent, oid), typed);
        TypeIntoCell(grid, 0, column, QString::fromStdString(typed), false);
        QTimer poll;
        WhenNoticeShows(poll, [](QProgressDialog& notice) { CancelNotice(notice); });
        ASSERT_TRUE(agent.Suspend());
        frame.OnSet();
        Settle();
        poll.stop();
        EXPECT_TRUE(m_host.Work().WriteUnderWay(mac));
        EXPECT_GE(m_host.Work().Workers().Running(), 1);
        dialog.reset();
        agent.Resume();
        QTRY_VERIFY_WITH_TIMEOUT(m_host.Work().Workers().Running() == 0, 120000);
        QCoreApplication::processEvents();
        EXPECT_EQ(ServedValue(agent, oid), typed);
    }
}

// A close request from the window system while a request waits on a silent
// unit, before its notice shows: the request is cancelled (a read dropped,
// a write going on) and the browser closes at once; nothing of it is
// touched when the answer comes.
TEST_F(MibBrowserE2eTest, ACloseRequestDuringARequestCancelsItAndClosesTheBrowser)
{
    fwtest::SimulatedUnit& agent = World().Unit("classic");
    const std::string mac = m_classic.GetMacAddress();
    const CLongUnitTimeout patient(m_client.doc, mac);
    const struct {
        const char* node;
        bool set;
        std::vector<std::string> lines;
    } cases[] = {
        {"sysDescr", false, {"Reading sysDescr from unit " + mac + ": cancelled."}},
        {"sysLocation",
         true,
         {"Writing sysLocation to unit " + mac + ": cancel asked; the write goes on, its outcome will be logged.",
          "Writing sysLocation to unit " + mac + ": done."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.node);
        auto dialog = OpenBrowser();
        dialog->resize(900, 600);
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
        CDlgFrame& frame = *dialog->Frame();
        ASSERT_TRUE(Select(frame, c.node));
        if (c.set) {
            frame.OnGet();
            Settle();
            ASSERT_EQ(frame.GetDataView()->Grid().Model().GetRowCount(), 1) << Log(frame);
            TypeIntoCell(frame.GetDataView()->Grid(), 0, 0, "rack 3, closed browser", false);
        }
        m_lines.clear();
        ASSERT_TRUE(agent.Suspend());
        if (c.set) {
            frame.OnSet();
        } else {
            frame.OnGet();
        }
        ASSERT_TRUE(m_host.Work().Waiting());
        fwtest::QueueCloseRequest(*dialog);
        fwtest::FlushWindowSystemInput();
        EXPECT_TRUE(fwtest::ServeUntil([&] { return !dialog->isVisible(); }));
        EXPECT_EQ(dialog->result(), QDialog::Rejected);
        EXPECT_FALSE(m_host.Work().Waiting());
        dialog.reset();
        agent.Resume();
        EXPECT_TRUE(m_host.Work().Workers().WaitForWorkers());
        EXPECT_TRUE(fwtest::ServeUntil([&] { return m_lines.size() >= c.lines.size(); }));
        EXPECT_EQ(m_lines, c.lines);
    }
}

// With Automatic GET on, the saved node is read at the opening once the
// browser runs as the application runs it (modal): the read holds the
// browser from its start, and a click on another node given before the
// notice shows goes nowhere.
TEST_F(MibBrowserE2eTest, TheReadAtTheOpeningHoldsTheBrowser)
{
    fwtest::SimulatedUnit& agent = World().Unit("classic");
    const std::string mac = m_classic.GetMacAddress();
    const CLongUnitTimeout patient(m_client.doc, mac);
    m_host.dwords["FWEAuto"] = 1;
    m_host.strings["FWESelItem"] = "sysDescr";
    ASSERT_TRUE(agent.Suspend());
    auto dialog = OpenBrowser();
    dialog->resize(900, 600);
    CMibTreeView& tree = *dialog->Frame()->GetTreeView();
    // A click on another node, given as soon as the browser runs: after the
    // opening's read started, before its notice shows.
    QString selectedUnderTheRead;
    QMetaObject::invokeMethod(
        dialog.get(),
        [&] {
            const QList<QTreeWidgetItem*> found =
                tree.findItems("sysContact", Qt::MatchExactly | Qt::MatchRecursive);
            ASSERT_EQ(found.size(), 1);
            tree.scrollToItem(found.front());
            fwtest::QueueClickAt(*tree.viewport(), tree.visualItemRect(found.front()).center());
            fwtest::FlushWindowSystemInput();
            selectedUnderTheRead = tree.GetSelectedLabel();
        },
        Qt::QueuedConnection);
    QString noticeText;
    QTimer poll;
    WhenNoticeShows(poll, [&](QProgressDialog& notice) {
        noticeText = notice.labelText();
        CancelNotice(notice);
        dialog->done(QDialog::Rejected);
    });
    // A bound against hanging.
    QTimer::singleShot(60000, dialog.get(), [&] { dialog->done(QDialog::Rejected); });
    dialog->exec();
    poll.stop();
    agent.Resume();
    EXPECT_TRUE(m_host.Work().Workers().WaitForWorkers());
    QCoreApplication::processEvents();
    EXPECT_EQ(noticeText.toStdString(), "Reading sysDescr from unit " + mac + "\u2026");
    EXPECT_EQ(selectedUnderTheRead, "sysDescr");
    EXPECT_EQ(m_lines, std::vector<std::string>{"Reading sysDescr from unit " + mac + ": cancelled."});
    {
        // The server saw the unit silent: a live read brings it back.
        CClientDocument fresh;
        fresh.doc.GetUnitCollection().GetUnitInfo(m_classic.m_unitNumber, true, true);
    }
}

TEST_F(MibBrowserE2eTest, DetailsListEnumerationsIndexesOrRanges)
{
    auto dialog = OpenBrowser();
    CDlgFrame& frame = *dialog->Frame();
    const struct {
        const char* node;
        const char* label;
        const char* values;
    } cases[] = {
        {"ifAdminStatus", "Enum", "1: up\n2: down\n3: testing\n"},
        {"ifEntry", "Index", "ifIndex\n"},
        {"ifIndex", "Range", "(1..2147483647)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.node);
        ASSERT_TRUE(Select(frame, c.node));
        EXPECT_EQ(frame.GetDetailView()->ValueLabel().toStdString(), c.label);
        EXPECT_EQ(frame.GetDetailView()->ValueList().toStdString(), c.values);
    }
    // An entry shows its index columns only, and Get on it reads nothing.
    ASSERT_TRUE(Select(frame, "ifEntry"));
    EXPECT_EQ(frame.GetDataView()->Grid().Model().GetDataColumnCount(), 1);
    EXPECT_EQ(Title(frame.GetDataView()->Grid().Model(), 0), "ifIndex");
    frame.OnGet();
    Settle();
    EXPECT_EQ(Log(frame), "");

    // Automatic GET while not connected only says why.
    ASSERT_TRUE(Select(frame, "ifAdminStatus"));
    frame.UnitList()->addItem("other");
    frame.UnitList()->setCurrentIndex(1);
    EXPECT_EQ(frame.StatusText(), "Not connected");
    EXPECT_FALSE(frame.Action(CDlgFrame::kIdGetWalk)->isEnabled());
    frame.GetLogView()->DeleteContents();
    frame.AutomaticGetBox()->setChecked(true);
    EXPECT_EQ(Log(frame), "\nAutomatic GET cannot be performed.\nReason: not connected\n");
}

TEST_F(MibBrowserE2eTest, ASetOnTwoTargetsReportsEachAndTheOfflineOneTimesOut)
{
    auto dialog = OpenBrowser();
    CDlgFrame& frame = *dialog->Frame();
    ASSERT_TRUE(Select(frame, "sysContact"));
    CMibNodeWrapper* node = frame.GetTreeView()->SelectedNode();
    ASSERT_TRUE(node->IsSettable());
    frame.SetTargets({m_classic, m_dead});

    std::string result;
    EXPECT_TRUE(node->SetScalarValue("ops@example.test", result));
    EXPECT_EQ(result, "Set request result: 02005EA1E001 <g>SUCCESS<n>\r\n"
                      "sysContact  (<b>.1.3.6.1.2.1.1.4.0<n>) = <d>ops@example.test<n>\r\n"
                      "Set request result: 02005EA1E0DD <r>Timeout ERROR<n>\r\n");
    EXPECT_EQ(ServedValue(World().Unit("classic"), std::string(kSysContact) + ".0"), "ops@example.test");

    // Without the browsed unit among the targets a Set is no success.
    frame.SetTargets({m_dead});
    EXPECT_FALSE(node->SetScalarValue("x", result));
}

TEST_F(MibBrowserE2eTest, EnterInACellAsksBeforeWritingToMoreThanTheBrowsedUnit)
{
    auto dialog = OpenBrowser();
    CDlgFrame& frame = *dialog->Frame();
    ASSERT_TRUE(Select(frame, "sysContact"));
    frame.OnGet();
    Settle();
    CTableEditCtrl& grid = frame.GetDataView()->Grid();
    ASSERT_EQ(grid.Model().GetRowCount(), 1);

    const struct {
        const char* what;
        std::vector<CUnitId> targets;
        CPrompter::EAnswer answer;
        bool asked;
        const char* served;
    } cases[] = {
        {"browsed unit only", {m_classic}, CPrompter::kAnswerNo, false, "first@example.test"},
        {"two targets, No", {m_classic, m_dead}, CPrompter::kAnswerNo, true, "first@example.test"},
        {"two targets, Yes", {m_classic, m_dead}, CPrompter::kAnswerYes, true, "third@example.test"},
    };
    const char* typed[] = {"first@example.test", "second@example.test", "third@example.test"};
    for (size_t i = 0; i < 3; ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.what);
        frame.SetTargets(c.targets);
        m_host.prompter.texts.clear();
        m_host.prompter.answer = c.answer;
        TypeIntoCell(grid, 0, 0, typed[i]);
        QTest::qWait(20);
        Settle();
        EXPECT_EQ(m_host.prompter.Asked("The value will be set on 2 units."), c.asked);
        EXPECT_EQ(ServedValue(World().Unit("classic"), std::string(kSysContact) + ".0"), c.served);
    }
    EXPECT_TRUE(dialog->WasConfigurationChanged());

    // The toolbar's Set with the editor still open takes what it holds.
    frame.SetTargets({m_classic});
    TypeIntoCell(grid, 0, 0, "toolbar@example.test", false);
    ASSERT_TRUE(grid.IsEditing());
    frame.OnSet();
    EXPECT_FALSE(grid.IsEditing());
    Settle();
    EXPECT_EQ(ServedValue(World().Unit("classic"), std::string(kSysContact) + ".0"), "toolbar@example.test");
}

TEST_F(MibBrowserE2eTest, SetWritesOnlyAValueReadOrTypedAndAnEmptyOneOnceConfirmed)
{
    fwtest::SimulatedUnit& agent = World().Unit("classic");
    const std::string oid = std::string(kSysLocation) + ".0";
    ASSERT_EQ(fwtest::RunSnmpTool("snmpset", {"-v2c", "-c", "private", agent.Peer(), oid, "s", "Rack 4"}).status, 0);
    const std::string noValue = "No value to set. Use Get first, then change the value in the grid.";
    const std::string emptyValue = "sysLocation will be set to an empty value. Do you want to continue?";
    const struct {
        const char* what;
        bool get;
        const char* typed; // nullptr: the cell is left as Get filled it
        CPrompter::EAnswer answer;
        std::vector<std::string> asked;
        const char* served;
        bool changed;
    } cases[] = {
        {"neither Get nor typed", false, nullptr, CPrompter::kAnswerYes, {noValue}, "Rack 4", false},
        {"as Get filled it", true, nullptr, CPrompter::kAnswerYes, {}, "Rack 4", true},
        {"typed", true, "Rack 5", CPrompter::kAnswerYes, {}, "Rack 5", true},
        {"emptied, not confirmed", true, "", CPrompter::kAnswerNo, {emptyValue}, "Rack 5", false},
        {"emptied, confirmed", true, "", CPrompter::kAnswerYes, {emptyValue}, "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A browser of its own: Automatic GET is off, so the grid starts
        // without a row.
        auto browser = OpenBrowser();
        CDlgFrame& fresh = *browser->Frame();
        ASSERT_TRUE(Select(fresh, "sysLocation"));
        CTableEditCtrl& cells = fresh.GetDataView()->Grid();
        ASSERT_EQ(cells.Model().GetRowCount(), 0);
        if (c.get) {
            fresh.OnGet();
            Settle();
            ASSERT_EQ(cells.Model().GetRowCount(), 1) << Log(fresh);
        }
        if (c.typed != nullptr) TypeIntoCell(cells, 0, 0, c.typed, false);
        m_host.prompter.texts.clear();
        m_host.prompter.answer = c.answer;
        fresh.GetLogView()->DeleteContents();
        fresh.OnSet();
        Settle();
        EXPECT_EQ(m_host.prompter.texts, c.asked);
        EXPECT_EQ(ServedValue(agent, oid), c.served);
        EXPECT_EQ(browser->WasConfigurationChanged(), c.changed);
        EXPECT_EQ(Log(fresh).find("Set request result: 02005EA1E001 SUCCESS") != std::string::npos, c.changed)
            << Log(fresh);
        if (c.typed != nullptr && *c.typed == '\0' && c.answer == CPrompter::kAnswerNo) {
            browser->resize(1100, 700);
            browser->show();
            QTest::qWait(50);
            SaveScreenshot(*browser, FW_SCREENSHOT_DIR, "mib_browser_empty_value_declined");
        }
    }
}

// Records the questions as the scripted prompter does, and keeps their
// answers for the test to give later, as an operator would.
class CLaterPrompter : public CScriptedPrompter {
public:
    void Ask(QWidget* parent, const QString& text, const QString& caption, EIcon icon, EButtons buttons,
             Answered answered) override
    {
        MessageBox(parent, text, caption, icon, buttons);
        pending.push_back(std::move(answered));
    }
    std::vector<Answered> pending;
};

// The question before an empty value is set leaves the browser usable
// until it is answered: Yes given after another node was shown, or after
// the browser closed, sets nothing and touches nothing that went.
TEST_F(MibBrowserE2eTest, AnEmptyValuesLateYesSetsOnlyTheNodeItWasAskedFor)
{
    fwtest::SimulatedUnit& agent = World().Unit("classic");
    const std::string oid = std::string(kSysLocation) + ".0";
    enum EMeanwhile { kNothing, kOtherNode, kBrowserClosed };
    const struct {
        const char* what;
        EMeanwhile meanwhile;
        const char* served;
    } cases[] = {
        {"answered on the same node", kNothing, ""},
        {"another node shown first", kOtherNode, "Rack 4"},
        {"the browser closed first", kBrowserClosed, "Rack 4"},
    };
    CLaterPrompter later;
    m_host.prompterInUse = &later;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(fwtest::RunSnmpTool("snmpset", {"-v2c", "-c", "private", agent.Peer(), oid, "s", "Rack 4"}).status,
                  0);
        auto browser = OpenBrowser();
        CDlgFrame& frame = *browser->Frame();
        ASSERT_TRUE(Select(frame, "sysLocation"));
        frame.OnGet();
        Settle();
        CTableEditCtrl& cells = frame.GetDataView()->Grid();
        ASSERT_EQ(cells.Model().GetRowCount(), 1) << Log(frame);
        TypeIntoCell(cells, 0, 0, "", false);
        later.pending.clear();
        frame.OnSet();
        ASSERT_EQ(later.pending.size(), 1u);
        if (c.meanwhile == kOtherNode) {
            ASSERT_TRUE(Select(frame, "sysContact"));
        }
        if (c.meanwhile == kBrowserClosed) browser.reset();
        const CPrompter::Answered answer = later.pending.front();
        later.pending.clear();
        answer(CPrompter::kAnswerYes);
        Settle();
        EXPECT_EQ(ServedValue(agent, oid), c.served);
        if (browser) {
            EXPECT_EQ(browser->WasConfigurationChanged(), c.meanwhile == kNothing);
        }
    }
    m_host.prompterInUse = nullptr;
}

// The column of that title, -1 when the grid has none.
int ColumnOf(const CTableEditModel& grid, const QString& title)
{
    for (int c = 0; c < grid.GetDataColumnCount(); ++c) {
        if (Title(grid, c) == title) return c;
    }
    return -1;
}

// The demo MIB has no enumerated object, so the classic unit serves a
// writable ifAdminStatus for its interface (at its next start).
void ServeAdminStatus()
{
    static const bool served = [] {
        fwtest::SimulatedUnit& unit = World().Unit("classic");
        unit.Config().overrides.push_back({".1.3.6.1.2.1.2.2.1.7.1", "integer", "1", true});
        std::string error;
        EXPECT_TRUE(unit.Restart(&error)) << error;
        return true;
    }();
    (void)served;
}

TEST_F(MibBrowserE2eTest, AnEnumeratedCellIsPickedFromItsLabelsAndSetAsItsNumber)
{
    ServeAdminStatus();
    auto dialog = OpenBrowser();
    CDlgFrame& frame = *dialog->Frame();
    ASSERT_TRUE(Select(frame, "ifTable"));
    frame.OnGet();
    Settle();
    CTableEditCtrl& grid = frame.GetDataView()->Grid();
    ASSERT_EQ(grid.Model().GetRowCount(), 1) << Log(frame);
    const int admin = ColumnOf(grid.Model(), "ifAdminStatus");
    const int type = ColumnOf(grid.Model(), "ifType");
    ASSERT_GE(admin, 0);
    ASSERT_GE(type, 0);
    EXPECT_EQ(grid.Model().GetCellText(0, admin), "up");

    // A read-only enumerated column opens no editor.
    grid.BeginEdit(0, type);
    EXPECT_FALSE(grid.IsEditing());

    // Inside the offscreen screen, so the drop-down is not pushed aside.
    const QRect screen = dialog->screen()->availableGeometry();
    dialog->setGeometry(screen.adjusted(0, 0, -10, -10));
    dialog->show();
    const struct {
        const char* label;
        const char* served;
    } cases[] = {{"down", "2"}, {"testing", "3"}, {"up", "1"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const QString before = grid.Model().GetCellText(0, admin);
        grid.BeginEdit(0, admin);
        auto* combo = qobject_cast<QComboBox*>(grid.indexWidget(grid.currentIndex()));
        ASSERT_NE(combo, nullptr);
        QStringList items;
        for (int i = 0; i < combo->count(); ++i) items << combo->itemText(i);
        EXPECT_EQ(items, QStringList({"down", "testing", "up"}));
        EXPECT_EQ(combo->currentText(), before);
        combo->showPopup();
        QTest::qWait(50);
        if (QString(c.label) == "down") {
            // The browser with the drop-down open: the list is a window of
            // its own, drawn onto the dialog's picture where it shows.
            QPixmap shot = dialog->grab();
            QWidget* popup = combo->view()->window();
            QPainter painter(&shot);
            painter.drawPixmap(dialog->mapFromGlobal(popup->mapToGlobal(QPoint(0, 0))), popup->grab());
            painter.end();
            shot.save(QString(FW_SCREENSHOT_DIR) + "/mib_browser_enum_dropdown.png");
        }
        combo->setCurrentIndex(combo->findText(c.label));
        combo->hidePopup();
        QTest::keyClick(combo, Qt::Key_Return);
        QTest::qWait(50);
        Settle();
        EXPECT_FALSE(grid.IsEditing());
        EXPECT_EQ(ServedValue(World().Unit("classic"), ".1.3.6.1.2.1.2.2.1.7.1"), c.served) << Log(frame);
        EXPECT_TRUE(grid.Model().GetModifiedCells().empty());
    }
    EXPECT_NE(Log(frame).find("Set table request result: 02005EA1E001 SUCCESS"), std::string::npos) << Log(frame);
}

// The units shown in a tree of the target-unit dialog, by MAC address.
void CollectMacs(QTreeWidgetItem* item, std::vector<std::string>& macs, std::vector<QTreeWidgetItem*>& items)
{
    if (auto* unit = dynamic_cast<CUnitTemplate*>(CLeftView::TemplateOf(item))) {
        if (!unit->IsGroupItem()) {
            macs.push_back(unit->GetUnitId().m_macAddress);
            items.push_back(item);
        }
    }
    for (int i = 0; i < item->childCount(); ++i) CollectMacs(item->child(i), macs, items);
}

TEST_F(MibBrowserE2eTest, TargetUnitsChosenInTheDialogReceiveTheSet)
{
    CTestFleetViewHost treeHost(m_host.work);
    CScriptedPrompter treePrompter;
    CLeftView view(m_client.doc, treeHost, treePrompter, nullptr);
    view.OnInitialUpdate();
    m_host.treeView = &view;
    auto dialog = OpenBrowser();
    CDlgFrame& frame = *dialog->Frame();
    EXPECT_TRUE(frame.TargetButton()->isEnabled());
    EXPECT_EQ(frame.TargetButton()->text(), "Set target units...");

    const auto macs = [](const std::vector<CUnitId>& units) {
        std::vector<std::string> out;
        for (const CUnitId& u : units) out.push_back(u.m_macAddress);
        return out;
    };
    const std::string classic = World().Mac("classic");
    const std::string dead = World().DeadMac();
    // What the dialog offers and what the operator does with it.
    const struct {
        const char* what;
        bool accept;
        std::vector<std::string> expected;
    } cases[] = {
        {"the dead unit added, Cancel", false, {classic}},
        {"the dead unit added, OK", true, {classic, dead}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> available;
        std::vector<std::string> targets;
        m_host.runDialog = [&](QDialog& d) -> int {
            auto* destination = dynamic_cast<CUnitDestinationDlg*>(&d);
            if (destination == nullptr) return int(QDialog::Rejected);
            std::vector<QTreeWidgetItem*> items;
            for (int i = 0; i < destination->AvailableTree()->topLevelItemCount(); ++i) {
                CollectMacs(destination->AvailableTree()->topLevelItem(i), available, items);
            }
            std::vector<QTreeWidgetItem*> unused;
            for (int i = 0; i < destination->TargetTree()->topLevelItemCount(); ++i) {
                CollectMacs(destination->TargetTree()->topLevelItem(i), targets, unused);
            }
            for (size_t i = 0; i < available.size(); ++i) {
                if (available[i] == dead) destination->AvailableTree()->setCurrentItem(items[i]);
            }
            destination->MoveToTargets();
            if (!c.accept) return int(QDialog::Rejected);
            destination->accept();
            return destination->result();
        };
        frame.TargetButton()->click();
        Settle();
        // Candidates are the units of the browsed unit's MIB version; the
        // targets start with the browsed unit.
        EXPECT_EQ(targets, std::vector<std::string>{classic});
        EXPECT_NE(std::find(available.begin(), available.end(), dead), available.end());
        EXPECT_EQ(std::find(available.begin(), available.end(), World().Mac("gen5")), available.end());
        EXPECT_EQ(macs(dialog->TargetUnits()), c.expected);
        EXPECT_EQ(macs(frame.GetSnmpHelper().GetTargetUnits()), c.expected);
    }

    // A Set typed in the grid goes to both, after the question.
    ASSERT_TRUE(Select(frame, "sysContact"));
    frame.OnGet();
    Settle();
    m_host.prompter.texts.clear();
    m_host.prompter.answer = CPrompter::kAnswerYes;
    frame.GetLogView()->DeleteContents();
    TypeIntoCell(frame.GetDataView()->Grid(), 0, 0, "targets@example.test");
    QTest::qWait(20);
    Settle();
    EXPECT_TRUE(m_host.prompter.Asked("The value will be set on 2 units. Do you want to continue?"));
    EXPECT_EQ(ServedValue(World().Unit("classic"), std::string(kSysContact) + ".0"), "targets@example.test");
    const std::string log = Log(frame);
    EXPECT_NE(log.find("Set request result: " + classic + " SUCCESS"), std::string::npos) << log;
    EXPECT_NE(log.find("Set request result: " + dead + " Timeout ERROR"), std::string::npos) << log;
    dialog.reset();
}

TEST_F(MibBrowserE2eTest, FindAndFindNextWalkTheTreeWithoutWrappingAround)
{
    auto dialog = OpenBrowser();
    CDlgFrame& frame = *dialog->Frame();
    EXPECT_FALSE(frame.Action(CDlgFrame::kIdFindNext)->isEnabled());
    const struct {
        const char* what;
        QString name;
        bool whole;
        bool matchCase;
        bool fromRoot;
        QString selected;  // empty: not found
    } cases[] = {
        {"other case, whole word", "SYSDESCR", true, false, true, "sysDescr"},
        {"other case, match case", "SYSDESCR", true, true, true, ""},
        {"part of a name, whole word", "sysDes", true, false, true, ""},
        {"part of a name", "ifPhys", false, false, true, "ifPhysAddress"},
        {"the root is never found from the root", "1", true, false, true, "1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(Select(frame, "system"));
        m_host.prompter.texts.clear();
        m_host.runDialog = [&](QDialog& d) {
            auto& find = dynamic_cast<CFindNodeDlg&>(d);
            find.NameEdit()->setText("  " + c.name + " ");
            find.WholeWordBox()->setChecked(c.whole);
            find.MatchCaseBox()->setChecked(c.matchCase);
            find.FromRootBox()->setChecked(c.fromRoot);
            find.accept();
            return find.result();
        };
        frame.OnFind();
        if (c.selected.isEmpty()) {
            EXPECT_TRUE(m_host.prompter.Asked("< " + c.name.toStdString() + " > not found."));
            EXPECT_EQ(frame.GetTreeView()->GetSelectedLabel(), "system");
        } else {
            EXPECT_TRUE(m_host.prompter.texts.empty());
            EXPECT_EQ(frame.GetTreeView()->GetSelectedLabel(), c.selected);
        }
    }
    // The root item ".1" is labelled "1": the find above skipped it and
    // found the next "1" below it.
    EXPECT_NE(frame.GetTreeView()->currentItem(), frame.GetTreeView()->topLevelItem(0));

    // Find Next goes on after the match and stops at the end of the tree.
    MibBrowserOptions().findText = "sysContact";
    MibBrowserOptions().wholeWord = true;
    frame.UpdateCommands();
    EXPECT_TRUE(frame.Action(CDlgFrame::kIdFindNext)->isEnabled());
    ASSERT_TRUE(Select(frame, "system"));
    frame.OnFindNext();
    EXPECT_EQ(frame.GetTreeView()->GetSelectedLabel(), "sysContact");
    m_host.prompter.texts.clear();
    frame.OnFindNext();
    EXPECT_TRUE(m_host.prompter.Asked("< sysContact > not found."));
    EXPECT_EQ(frame.GetTreeView()->GetSelectedLabel(), "sysContact");
}

TEST_F(MibBrowserE2eTest, LayoutSelectionAndOptionsComeBackAtTheNextOpening)
{
    {
        auto dialog = OpenBrowser();
        CDlgFrame& frame = *dialog->Frame();
        // First use: the neutral default node.
        EXPECT_EQ(frame.GetTreeView()->GetSelectedLabel(), "system");
        EXPECT_EQ(frame.StatusText(), "Connected to 02005EA1E001");
        // Within the test's screen (800x600), where it comes back unmoved.
        dialog->setGeometry(100, 120, 600, 400);
        ASSERT_TRUE(Select(frame, "sysName"));
        frame.AutomaticGetBox()->setChecked(true);
        MibBrowserOptions().matchCase = true;
        dialog->accept();
    }
    EXPECT_EQ(m_host.dwords["FWELeft"], 100u);
    EXPECT_EQ(m_host.dwords["FWERight"], 700u);
    EXPECT_EQ(m_host.strings["FWESelItem"], "sysName");
    EXPECT_EQ(m_host.dwords["FWEAuto"], 1u);
    EXPECT_EQ(m_host.dwords["FWECase"], 1u);
    EXPECT_EQ(m_host.dwords["FWEWhole "], 0u);

    MibBrowserOptions() = CMibBrowserOptions();
    auto dialog = OpenBrowser();
    CDlgFrame& frame = *dialog->Frame();
    EXPECT_EQ(dialog->geometry(), QRect(100, 120, 600, 400));
    EXPECT_TRUE(frame.AutomaticGetBox()->isChecked());
    EXPECT_TRUE(MibBrowserOptions().matchCase);
    // The saved node is selected and, with Automatic GET on, read at once.
    Settle();
    EXPECT_EQ(frame.GetTreeView()->GetSelectedLabel(), "sysName");
    EXPECT_NE(Log(frame).find("Get request result: SUCCESS\nsysName (.1.3.6.1.2.1.1.5.0)"), std::string::npos)
        << Log(frame);
    // Get and Set follow the node: sysDescr is read-only, a trap type neither.
    ASSERT_TRUE(Select(frame, "sysDescr"));
    EXPECT_TRUE(frame.Action(CDlgFrame::kIdGet)->isEnabled());
    EXPECT_FALSE(frame.Action(CDlgFrame::kIdSet)->isEnabled());
}

} // namespace

namespace {

// Last of its file: it stops the classic unit for a while.
TEST_F(MibBrowserE2eTest, EditedTableCellsAreSetAndCellsNotSentAfterATimeOutStayFailed)
{
    auto dialog = OpenBrowser();
    CDlgFrame& frame = *dialog->Frame();
    ASSERT_TRUE(Select(frame, "vxmPortv2Table"));
    CMibNodeWrapper* table = frame.GetTreeView()->SelectedNode();
    ASSERT_TRUE(table->IsSettable());
    frame.OnGet();
    Settle();
    CTableEditCtrl& grid = frame.GetDataView()->Grid();
    const int columns = grid.Model().GetDataColumnCount();
    ASSERT_GE(grid.Model().GetRowCount(), 3) << Log(frame);
    ASSERT_GE(columns, 2);
    const std::vector<CSnmpVarBind> cells = frame.GetSnmpHelper().GetTableCells();
    ASSERT_EQ(cells.size(), static_cast<size_t>(grid.Model().GetRowCount() * columns));

    // Two cells of a text column typed and ended with Enter before the first
    // Set runs: the first Set writes both.
    int text = 0;
    while (text < columns && Title(grid.Model(), text) != "vxmPortv2InputOffset") ++text;
    ASSERT_LT(text, columns);
    TypeIntoCell(grid, 0, text, "2");
    TypeIntoCell(grid, 1, text, "3");
    QTest::qWait(50);
    Settle();
    EXPECT_EQ(ServedValue(World().Unit("classic"), cells[text].GetOid()), "2");
    EXPECT_EQ(ServedValue(World().Unit("classic"), cells[columns + text].GetOid()), "3");
    EXPECT_TRUE(grid.Model().GetModifiedCells().empty());
    EXPECT_NE(Log(frame).find("Set table request result: 02005EA1E001 SUCCESS"), std::string::npos) << Log(frame);

    // An emptied cell goes only after a Yes: on No nothing is sent and the
    // cell stays edited.
    const std::string third = ServedValue(World().Unit("classic"), cells[2 * columns + text].GetOid());
    m_host.prompter.texts.clear();
    m_host.prompter.answer = CPrompter::kAnswerNo;
    TypeIntoCell(grid, 2, text, "", false);
    frame.OnSet();
    EXPECT_EQ(m_host.prompter.texts,
              std::vector<std::string>{"1 cell will be set to an empty value. Do you want to continue?"});
    EXPECT_EQ(ServedValue(World().Unit("classic"), cells[2 * columns + text].GetOid()), third);
    EXPECT_EQ(grid.Model().GetModifiedCells().size(), 1u);

    // The unit stops answering: the first cell times out, the other two are
    // not sent, and all three are reported failed.
    World().Unit("classic").Stop();
    std::string result;
    std::vector<int> failed;
    const bool ok = table->SetTableValues({"1", "1", "1"}, {{0, 1}, {1, 1}, {2, 1}}, columns, result, failed);
    std::string error;
    ASSERT_TRUE(World().Unit("classic").Restart(&error)) << error;
    EXPECT_FALSE(ok);
    EXPECT_EQ(result, "Set table request result: 02005EA1E001 <r>ERROR<n>\r\n (<b>" + cells[1].GetOid() +
                          "<n>) = <r>Timeout<n>\r\n");
    EXPECT_EQ(failed, (std::vector<int>{1, columns + 1, 2 * columns + 1}));
}

} // namespace
