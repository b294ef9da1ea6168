// The MIB tools against the real server and the simulated demo units: the
// tree builder with its cache, the request helper's markup, and the browser
// (get, walk, table into the grid, set on several targets, the question on
// Enter, find) with its picture.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTableWidget>
#include <QtTest/QTest>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "client/snmptools/mib/FindNodeDlg.h"
#include "client/snmptools/mib/LogView.h"
#include "client/snmptools/mib/MibBrowserFrame.h"
#include "client/snmptools/mib/MibDataView.h"
#include "client/snmptools/mib/MibDetailView.h"
#include "client/snmptools/mib/MibGrid.h"
#include "client/snmptools/mib/MibNodeWrapper.h"
#include "client/snmptools/mib/MibTreeView.h"
#include "client/snmptools/mib/ResultMarkup.h"
#include "client/snmptools/mib/WardenExpressDlg.h"
#include "tests/e2e/ClientDocument.h"
#include "tests/snmptools/SnmpToolsTestHost.h"

namespace fs = std::filesystem;

namespace {

const ::testing::Environment* const g_environment = ::testing::AddGlobalTestEnvironment(new CE2eServerEnvironment);

CE2eWorld& World() { return CE2eServerEnvironment::World(); }

const char* const kSysDescr = ".1.3.6.1.2.1.1.1";
const char* const kSysContact = ".1.3.6.1.2.1.1.4";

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
    }

    // A browser of the classic unit, built and created.
    std::unique_ptr<CWardenExpressDlg> OpenBrowser()
    {
        auto dialog = std::make_unique<CWardenExpressDlg>(m_host, &m_client.doc, m_classic);
        long version = -1;
        EXPECT_TRUE(dialog->BuildMibTree(version));
        EXPECT_GE(version, 0);
        dialog->Create();
        return dialog;
    }
    static std::string Log(CDlgFrame& frame) { return frame.GetLogView()->toPlainText().toStdString(); }
    static bool Select(CDlgFrame& frame, const char* label) { return frame.GetTreeView()->SelectNodeByLabel(label); }

    std::string m_cache;
    CClientDocument m_client;
    CTestHost m_host;
    CUnitId m_classic;
    CUnitId m_dead;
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
    EXPECT_EQ(frame.GetDataView()->Grid().RowCount(), 0);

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
    CMibGrid& grid = frame.GetDataView()->Grid();
    const int columns = grid.DataColumnCount();
    ASSERT_GT(columns, 3);
    EXPECT_EQ(grid.ColumnTitle(0), "ifIndex");
    frame.OnGet();
    ASSERT_EQ(grid.RowCount(), 1) << Log(frame);
    EXPECT_EQ(grid.Text(0, 0), "1");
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
    CMibGrid& g2 = numbered->Frame()->GetDataView()->Grid();
    ASSERT_EQ(g2.RowCount(), 1);
    EXPECT_TRUE(g2.HasRowNumberColumn());
    EXPECT_EQ(g2.DataColumnCount(), columns);
    EXPECT_EQ(g2.Text(0, 0), "1");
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
    EXPECT_EQ(frame.GetDataView()->Grid().DataColumnCount(), 1);
    EXPECT_EQ(frame.GetDataView()->Grid().ColumnTitle(0), "ifIndex");
    frame.OnGet();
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
    CMibGrid& grid = frame.GetDataView()->Grid();
    ASSERT_EQ(grid.RowCount(), 1);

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
        // Typing into the cell and pressing Enter.
        QTableWidget* table = grid.Widget();
        table->setCurrentCell(0, 0);
        table->editItem(table->item(0, 0));
        QWidget* editor = table->findChild<QLineEdit*>();
        ASSERT_NE(editor, nullptr);
        static_cast<QLineEdit*>(editor)->setText(typed[i]);
        QTest::keyClick(editor, Qt::Key_Return);
        QTest::qWait(20);
        EXPECT_EQ(m_host.prompter.Asked("The value will be set on 2 units."), c.asked);
        EXPECT_EQ(ServedValue(World().Unit("classic"), std::string(kSysContact) + ".0"), c.served);
    }
    EXPECT_TRUE(dialog->WasConfigurationChanged());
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
        dialog->setGeometry(100, 120, 900, 600);
        ASSERT_TRUE(Select(frame, "sysName"));
        frame.AutomaticGetBox()->setChecked(true);
        MibBrowserOptions().matchCase = true;
        dialog->accept();
    }
    EXPECT_EQ(m_host.dwords["FWELeft"], 100u);
    EXPECT_EQ(m_host.dwords["FWERight"], 1000u);
    EXPECT_EQ(m_host.strings["FWESelItem"], "sysName");
    EXPECT_EQ(m_host.dwords["FWEAuto"], 1u);
    EXPECT_EQ(m_host.dwords["FWECase"], 1u);
    EXPECT_EQ(m_host.dwords["FWEWhole "], 0u);

    MibBrowserOptions() = CMibBrowserOptions();
    auto dialog = OpenBrowser();
    CDlgFrame& frame = *dialog->Frame();
    EXPECT_EQ(dialog->geometry(), QRect(100, 120, 900, 600));
    EXPECT_TRUE(frame.AutomaticGetBox()->isChecked());
    EXPECT_TRUE(MibBrowserOptions().matchCase);
    // The saved node is selected and, with Automatic GET on, read at once.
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
    CMibGrid& grid = frame.GetDataView()->Grid();
    const int columns = grid.DataColumnCount();
    ASSERT_GE(grid.RowCount(), 3) << Log(frame);
    ASSERT_GE(columns, 2);
    const std::vector<CSnmpVarBind> cells = frame.GetSnmpHelper().GetTableCells();
    ASSERT_EQ(cells.size(), static_cast<size_t>(grid.RowCount() * columns));

    // Typing into two cells writes both at once, as Enter does.
    grid.SetText(0, 0, "2");
    grid.SetText(1, 0, "3");
    QTest::qWait(50);
    EXPECT_EQ(ServedValue(World().Unit("classic"), cells[0].GetOid()), "2");
    EXPECT_EQ(ServedValue(World().Unit("classic"), cells[columns].GetOid()), "3");
    EXPECT_TRUE(grid.ModifiedCells().empty());
    EXPECT_NE(Log(frame).find("Set table request result: 02005EA1E001 SUCCESS"), std::string::npos) << Log(frame);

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
