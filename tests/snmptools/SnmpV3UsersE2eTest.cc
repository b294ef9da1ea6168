// The SNMPv3 users dialog on the simulated gen5 unit, each change checked on
// the agent itself afterwards with the Net-SNMP tools: clone (and a name
// too long), a new authentication pass phrase (and a wrong old one), a lower
// security level, delete, and switching SNMPv1/v2c off; then clone, delete
// and a new pass phrase on the targets chosen in the target-unit dialog,
// beside the gen5 unit a unit of a type that takes part in multi-unit
// SNMPv3 changes (the gen5 type does not).
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <csignal>
#include <functional>
#include <sstream>

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QProgressDialog>
#include <QTimer>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QtTest/QTest>

#include "client/controls/ListCtrlEx.h"
#include "client/controls/TreeCtrlEx.h"
#include "client/controls/UnitDestinationDlg.h"
#include "client/shell/fleetview/LeftView.h"
#include "client/session/CorbaException.h"
#include "client/async/BackgroundCall.h"
#include "client/snmptools/snmpv3/SnmpV3SecurityDlg.h"
#include "client/snmptools/snmpv3/SnmpV3UserDlgs.h"
#include "client/snmptools/snmpv3/SnmpV3UsersDlg.h"
#include "tests/e2e/ClientDocument.h"
#include "tests/fixtures/process/ChildProcess.h"
#include "tests/fixtures/qt/FleetViewTestHost.h"
#include "tests/snmptools/SnmpToolsTestHost.h"

namespace {

CE2eWorld::Options WorldOptions()
{
    CE2eWorld::Options options;
    options.multiUnitSnmpV3 = true;
    return options;
}

const ::testing::Environment* const g_environment =
    ::testing::AddGlobalTestEnvironment(new CE2eServerEnvironment(WorldOptions()));

CE2eWorld& World() { return CE2eServerEnvironment::World(); }

using fwtest::kSysName;
const char* const kUsmUserSecurityName = ".1.3.6.1.6.3.15.1.2.2.1.3";

// snmpget of sysName as an SNMPv3 user; true when the agent answered.
bool GetAsUser(const std::string& user, const std::string& level, const std::string& auth, const std::string& priv,
               const char* unit = "gen5")
{
    std::vector<std::string> args = {"-v3", "-u", user, "-l", level, "-t", "1", "-r", "0", "-On", "-Oqv"};
    if (level != "noAuthNoPriv") args.insert(args.end(), {"-a", "SHA", "-A", auth});
    if (level == "authPriv") args.insert(args.end(), {"-x", "DES", "-X", priv});
    args.push_back(World().Unit(unit).Peer());
    args.push_back(kSysName);
    return fwtest::RunSnmpTool("snmpget", args).status == 0;
}

// The user names of the unit's USM table, walked with the v2c community.
std::vector<std::string> UsmUsers(const char* unit)
{
    const fwtest::ToolResult r = fwtest::RunSnmpTool(
        "snmpwalk", {"-v2c", "-c", "public", "-t", "1", "-r", "1", "-Oqv", World().Unit(unit).Peer(),
                     kUsmUserSecurityName});
    EXPECT_EQ(r.status, 0) << r.output;
    std::vector<std::string> users;
    std::istringstream lines(r.output);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.size() >= 2 && line.front() == '"' && line.back() == '"') line = line.substr(1, line.size() - 2);
        if (!line.empty()) users.push_back(line);
    }
    std::sort(users.begin(), users.end());
    return users;
}

// The units a tree of the target-unit dialog shows, by their labels (the
// MAC addresses in the default view).
std::vector<std::string> UnitsShown(QTreeWidget& tree)
{
    std::vector<std::string> units;
    for (const std::string& path : TreePaths(tree)) {
        const size_t slash = path.rfind('/');
        if (slash != std::string::npos) units.push_back(path.substr(slash + 1));
    }
    return units;
}

// sysName read with the v2c community; an agent that keeps the object out
// of the community's view answers "No Such Object".
bool GetWithCommunity()
{
    const fwtest::ToolResult r = fwtest::RunSnmpTool(
        "snmpget", {"-v2c", "-c", "public", "-t", "1", "-r", "0", "-Oqv", World().Unit("gen5").Peer(), kSysName});
    return r.status == 0 && r.output.find("No Such") == std::string::npos;
}

class SnmpV3UsersE2eTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestApplication();
        ASSERT_TRUE(m_client.doc.GetUnitCollection().FindUnitIdByMacAddress(World().Mac("gen5"), m_unit));
    }
    // The server talks SNMPv3 to the unit as fwadmin (authPriv, SHA/DES),
    // with the user's pass phrases stored.
    void ConfigureSnmpV3() { ConfigureSnmpV3(m_unit); }
    void ConfigureSnmpV3(const CUnitId& unit)
    {
        VxCore::UnitCollectionEx_var units = m_client.doc.GetSession().GetUnitCollectionEx();
        const char* mac = unit.m_macAddress.c_str();
        VxCore::UnitSnmpPref_var prefs;
        units->GetUnitSnmpPref(mac, prefs.out());
        prefs->lSnmpVersion = 3;
        prefs->strSecurityName = "fwadmin";
        prefs->lAuthProtocol = 1;
        prefs->lPrivProtocol = 0;
        prefs->lSecurityLevel = 3;
        units->SetUnitSnmpPref(mac, prefs.in());
        units->SetAuthPassword(mac, "fwadmin-auth-1");
        units->SetPrivacyPassword(mac, "fwadmin-priv-1");
    }
    std::unique_ptr<CSnmpV3UsersDlg> Open() { return Open(m_unit); }
    std::unique_ptr<CSnmpV3UsersDlg> Open(const CUnitId& unit)
    {
        VxCore::UnitCollectionEx_var units = m_client.doc.GetSession().GetUnitCollectionEx();
        auto dialog = std::make_unique<CSnmpV3UsersDlg>(m_host, unit, &m_client.doc,
                                                        m_client.doc.GetSession().GetSnmpQuery(),
                                                        VxCore::UnitCollection::_duplicate(units.in()));
        EXPECT_TRUE(dialog->Fill(dialog->ReadUnit()));
        return dialog;
    }
    static std::vector<std::string> Users(const CSnmpV3UsersDlg& dialog)
    {
        std::vector<std::string> users;
        for (int i = 0; i < dialog.UserList()->topLevelItemCount(); ++i) {
            users.push_back(dialog.UserList()->topLevelItem(i)->text(0).toStdString());
        }
        return users;
    }
    static std::string Row(const CSnmpV3UsersDlg& dialog, const std::string& user)
    {
        for (int i = 0; i < dialog.UserList()->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* item = dialog.UserList()->topLevelItem(i);
            if (item->text(0).toStdString() == user) {
                return (item->text(1) + "|" + item->text(2) + "|" + item->text(3)).toStdString();
            }
        }
        return "absent";
    }

    // The unit of the type that takes part in multi-unit changes, and the
    // target-unit dialogs over a fleet tree of the session's units.
    void UseSecondUnit()
    {
        ASSERT_TRUE(m_client.doc.GetUnitCollection().FindUnitIdByMacAddress(World().Mac("gen5-multi"), m_multi));
        ConfigureSnmpV3(m_unit);
        ConfigureSnmpV3(m_multi);
        m_view = std::make_unique<CLeftView>(m_client.doc, m_treeHost, m_treePrompter, nullptr);
        m_view->OnInitialUpdate();
        m_host.treeView = m_view.get();
    }
    // Answers an operation's confirmation: `fill` types into it, then its
    // "Set Target Unit..." opens the target-unit dialog, which records what
    // it shows, moves the units of m_chosen to the targets and ends with OK;
    // then the confirmation's OK.
    void Script(const std::function<void(QDialog&)>& fill)
    {
        m_host.runDialog = [this, fill](QDialog& d) -> int {
            if (auto* destination = dynamic_cast<CUnitDestinationDlg*>(&d)) {
                ++m_seen.opened;
                m_seen.available = UnitsShown(*destination->AvailableTree());
                m_seen.targets = UnitsShown(*destination->TargetTree());
                m_seen.note = destination->NoteLabel()->isHidden() ? "" : destination->NoteLabel()->text().toStdString();
                CTreeCtrlEx& available = *destination->AvailableTree();
                available.DeselectAll(false);
                for (const std::string& mac : m_chosen) {
                    const QList<QTreeWidgetItem*> found =
                        available.findItems(QString::fromStdString(mac), Qt::MatchExactly | Qt::MatchRecursive);
                    if (!found.isEmpty()) available.setCurrentItem(found.front(), 0, QItemSelectionModel::Select);
                }
                destination->MoveToTargets();
                if (!m_screenshot.empty()) {
                    destination->show();
                    QTest::qWait(30);
                    SaveScreenshot(*destination, FW_SCREENSHOT_DIR, m_screenshot.c_str());
                }
                destination->accept();
                return destination->result();
            }
            fill(d);
            if (auto* target = dynamic_cast<CSnmpV3TargetDlg*>(&d)) {
                target->TargetButton()->click();
                SettleWaits(m_host.Work());
                target->accept();
                return target->result();
            }
            if (auto* security = dynamic_cast<CSnmpV3SecurityDlg*>(&d)) {
                security->TargetButton()->click();
                SettleWaits(m_host.Work());
                security->accept();
                return security->result();
            }
            return int(QDialog::Rejected);
        };
    }
    static void NewUser(QDialog& d, const char* name)
    {
        dynamic_cast<CSnmpV3CloneUserDlg&>(d).NewUserEdit()->setText(name);
    }

    CClientDocument m_client;
    CTestHost m_host;
    CUnitId m_unit;
    CUnitId m_multi;
    CTestFleetViewHost m_treeHost{m_host.work};
    CScriptedPrompter m_treePrompter;
    std::unique_ptr<CLeftView> m_view;
    std::vector<std::string> m_chosen;
    struct {
        int opened = 0;
        std::vector<std::string> available;
        std::vector<std::string> targets;
        std::string note;
    } m_seen;
    std::string m_screenshot;
};

// The dialog's waits on a unit that does not answer say what they wait on,
// with Cancel: a cancelled read leaves the dialog unopened with no other
// message; a cancelled clone gives the window back at once, is not shown as
// done, goes on to reach the agent, and its outcome is logged.
TEST_F(SnmpV3UsersE2eTest, WaitsOnASilentUnitSayWhatTheyWaitOnAndCancelSaysWhatIsTrue)
{
    const std::string mac = m_unit.m_macAddress;
    ConfigureSnmpV3();
    const CLongUnitTimeout patient(m_client.doc, mac);
    fwtest::SimulatedUnit& agent = World().Unit("gen5");
    std::vector<std::string> noticed;
    std::vector<std::string> cancelled;
    std::optional<fwwait::CLineFunction> lineSink;
    lineSink.emplace(m_host.Work(),
                     [&cancelled](const QString& line, fwwait::ELine) { cancelled.push_back(line.toStdString()); });
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* notice = qobject_cast<QProgressDialog*>(w);
            if (notice == nullptr || notice->objectName() != "waitNotice" || !notice->isVisible()) continue;
            noticed.push_back(notice->labelText().toStdString());
            if (auto* cancel = notice->findChild<QPushButton*>()) QTest::mouseClick(cancel, Qt::LeftButton);
            return;
        }
    });
    poll.start(20);

    ASSERT_TRUE(agent.Suspend());
    {
        // The window the command comes from.
        QWidget window;
        CSnmpV3UsersDlg::Open(m_host, m_unit, &m_client.doc, &window);
        SettleWaits(m_host.Work());
    }
    agent.Resume();
    poll.stop();
    EXPECT_EQ(noticed, std::vector<std::string>{"Reading the SNMPv3 users of unit " + mac + "\u2026"});
    EXPECT_EQ(cancelled, std::vector<std::string>{"Reading the SNMPv3 users of unit " + mac + ": cancelled."});
    EXPECT_TRUE(m_host.prompter.texts.empty());
    EXPECT_EQ(m_host.dialogsRun, 0);

    // The cancelled read ends with the agent back.
    m_host.Work().Workers().WaitForWorkers();
    const std::string clone = "waitclone";
    auto dialog = Open();
    ASSERT_TRUE(m_host.prompter.texts.empty()) << m_host.prompter.texts.front();
    ASSERT_TRUE(dialog->SelectUser("fwadmin"));
    const std::vector<std::string> shown = Users(*dialog);
    m_host.runDialog = [&](QDialog& d) {
        NewUser(d, clone.c_str());
        d.accept();
        return d.result();
    };
    noticed.clear();
    cancelled.clear();
    poll.start(20);
    ASSERT_TRUE(agent.Suspend());
    dialog->CloneButton()->click();
    SettleWaits(m_host.Work());
    // Back at the Cancel, the agent still silent: nothing said done.
    const std::vector<std::string> usersMeanwhile = Users(*dialog);
    agent.Resume();
    poll.stop();
    EXPECT_EQ(noticed, std::vector<std::string>{"Cloning user fwadmin on unit " + mac + "\u2026"});
    EXPECT_TRUE(m_host.logs.empty());
    EXPECT_EQ(usersMeanwhile, shown);
    // The guard against a hang: the clone reaches the agent within its
    // time-outs.
    m_host.Work().Workers().WaitForWorkers();
    QCoreApplication::processEvents();
    lineSink.reset();
    const std::string cloning = "Cloning user fwadmin on unit " + mac;
    EXPECT_EQ(cancelled, (std::vector<std::string>{
                             cloning + ": cancel asked; the write goes on, its outcome will be logged.",
                             cloning + ": done."}));
    const std::vector<std::string> onAgent = UsmUsers("gen5");
    EXPECT_NE(std::find(onAgent.begin(), onAgent.end(), clone), onAgent.end());

    // The unit's users as they were.
    auto again = Open();
    ASSERT_TRUE(again->SelectUser(clone));
    m_host.runDialog = [](QDialog& d) {
        d.accept();
        return d.result();
    };
    again->OnDelete();
    SettleWaits(m_host.Work());
    const std::vector<std::string> left = UsmUsers("gen5");
    EXPECT_EQ(std::find(left.begin(), left.end(), clone), left.end());
}

// Before the test that changes fwadmin: it leaves the unit's users as it
// found them.
TEST_F(SnmpV3UsersE2eTest, RowsAreSortedByNameAndAHeaderClickSortsKeepingTheSelection)
{
    ConfigureSnmpV3();
    auto dialog = Open();
    const auto clone = [&](const std::string& name) {
        ASSERT_TRUE(dialog->SelectUser("fwadmin"));
        m_host.runDialog = [&](QDialog& d) {
            auto& c = dynamic_cast<CSnmpV3CloneUserDlg&>(d);
            c.NewUserEdit()->setText(QString::fromStdString(name));
            c.accept();
            return c.result();
        };
        dialog->OnClone();
        SettleWaits(m_host.Work());
    };
    for (const char* name : {"b9", "Zed", "b10"}) clone(name);
    // Byte order: upper case first, "b10" before "b9".
    EXPECT_EQ(Users(*dialog), (std::vector<std::string>{"Zed", "b10", "b9", "fwadmin"}));

    dialog->show();
    QTest::qWait(30);
    CListCtrlEx& list = *dialog->UserList();
    const auto clickHeader = [&](int column) {
        QHeaderView* header = list.header();
        QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier,
                          QPoint(header->sectionViewportPosition(column) + 5, header->height() / 2));
    };
    const auto selected = [&] {
        const QList<QTreeWidgetItem*> items = list.selectedItems();
        return items.size() == 1 ? items.front()->text(0).toStdString() : std::to_string(items.size()) + " rows";
    };
    ASSERT_TRUE(dialog->SelectUser("b9"));
    const struct {
        int column;
        std::vector<std::string> order;
    } clicks[] = {
        {0, {"Zed", "b10", "b9", "fwadmin"}}, // first click on a column: ascending
        {0, {"fwadmin", "b9", "b10", "Zed"}}, // again: descending
        {1, {"fwadmin", "b9", "b10", "Zed"}}, // another column: one level for all, the order stays
    };
    for (const auto& c : clicks) {
        SCOPED_TRACE(c.column);
        clickHeader(c.column);
        EXPECT_EQ(Users(*dialog), c.order);
        EXPECT_EQ(selected(), "b9");
        EXPECT_TRUE(dialog->DeleteButton()->isEnabled());
        EXPECT_FALSE(dialog->ModifyButton()->isEnabled());
    }
    // A click on a row selects it; the buttons follow.
    const QList<QTreeWidgetItem*> fwadmin = list.findItems("fwadmin", Qt::MatchExactly);
    ASSERT_EQ(fwadmin.size(), 1);
    QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::NoModifier, list.visualItemRect(fwadmin.front()).center());
    EXPECT_EQ(selected(), "fwadmin");
    EXPECT_TRUE(dialog->ModifyButton()->isEnabled());
    EXPECT_FALSE(dialog->DeleteButton()->isEnabled());
    dialog->resize(700, 260);
    QTest::qWait(30);
    SaveScreenshot(*dialog, FW_SCREENSHOT_DIR, "snmpv3_users_sorted");

    m_host.runDialog = [](QDialog& d) {
        dynamic_cast<CSnmpV3DeleteUserDlg&>(d).accept();
        return d.result();
    };
    for (const char* name : {"b9", "Zed", "b10"}) {
        ASSERT_TRUE(dialog->SelectUser(name));
        dialog->OnDelete();
        SettleWaits(m_host.Work());
    }
    EXPECT_EQ(Users(*dialog), std::vector<std::string>{"fwadmin"});
}

// Before the test that changes fwadmin: the units' users are left as found.
TEST_F(SnmpV3UsersE2eTest, CloneNewPassPhraseAndDeleteReachEveryChosenTarget)
{
    UseSecondUnit();
    const std::string gen5 = m_unit.m_macAddress;
    const std::string multi = m_multi.m_macAddress;
    const std::vector<std::string> before = UsmUsers("gen5");
    ASSERT_EQ(UsmUsers("gen5-multi"), before);
    auto dialog = Open();
    m_chosen = {multi};

    ASSERT_TRUE(dialog->SelectUser("fwadmin"));
    Script([](QDialog& d) { NewUser(d, "fwshared"); });
    dialog->OnClone();
    SettleWaits(m_host.Work());
    // The gen5 type stays out of multi-unit changes, the classic unit talks
    // SNMPv2c: the other unit alone is offered, the edited one is no choice.
    EXPECT_EQ(m_seen.opened, 1);
    EXPECT_EQ(m_seen.available, std::vector<std::string>{multi});
    EXPECT_TRUE(m_seen.targets.empty());
    ASSERT_EQ(m_host.logs.size(), 1u);
    EXPECT_EQ(m_host.logs[0], (std::vector<std::string>{gen5 + ": SUCCESS.", "", multi + ": SUCCESS.", ""}));
    std::vector<std::string> cloned = before;
    cloned.push_back("fwshared");
    std::sort(cloned.begin(), cloned.end());
    EXPECT_EQ(UsmUsers("gen5"), cloned);
    EXPECT_EQ(UsmUsers("gen5-multi"), cloned);

    // A new authentication pass phrase on both, then the old one again.
    for (const auto& pass : {std::make_pair("fwadmin-auth-1", "fwadmin-auth-3"),
                             std::make_pair("fwadmin-auth-3", "fwadmin-auth-1")}) {
        SCOPED_TRACE(pass.second);
        m_host.logs.clear();
        m_host.oldPass = pass.first;
        m_host.newPass = pass.second;
        ASSERT_TRUE(dialog->SelectUser("fwadmin"));
        Script([](QDialog& d) { dynamic_cast<CSnmpV3SecurityDlg&>(d).AuthPasswordButton()->click(); });
        dialog->OnModify();
        SettleWaits(m_host.Work());
        ASSERT_EQ(m_host.logs.size(), 1u);
        EXPECT_EQ(m_host.logs[0], (std::vector<std::string>{gen5 + ": SUCCESS: Authentication password changed.", "",
                                                            multi + ": SUCCESS: Authentication password changed.",
                                                            ""}));
        for (const char* unit : {"gen5", "gen5-multi"}) {
            EXPECT_TRUE(GetAsUser("fwadmin", "authPriv", pass.second, "fwadmin-priv-1", unit)) << unit;
            EXPECT_FALSE(GetAsUser("fwadmin", "authPriv", pass.first, "fwadmin-priv-1", unit)) << unit;
        }
    }

    m_host.logs.clear();
    ASSERT_TRUE(dialog->SelectUser("fwshared"));
    Script([](QDialog&) {});
    dialog->OnDelete();
    SettleWaits(m_host.Work());
    ASSERT_EQ(m_host.logs.size(), 1u);
    EXPECT_EQ(m_host.logs[0], (std::vector<std::string>{gen5 + ": SUCCESS.", "", multi + ": SUCCESS.", ""}));
    EXPECT_EQ(UsmUsers("gen5"), before);
    EXPECT_EQ(UsmUsers("gen5-multi"), before);
}

TEST_F(SnmpV3UsersE2eTest, TheEditedUnitOfAnExcludedTypeStaysATargetWhateverTheChoice)
{
    UseSecondUnit();
    const std::string gen5 = m_unit.m_macAddress;
    const std::vector<std::string> before = UsmUsers("gen5");
    auto dialog = Open();
    // The target-unit dialog ends with OK and no unit chosen.
    m_screenshot = "snmpv3_clone_targets";
    ASSERT_TRUE(dialog->SelectUser("fwadmin"));
    Script([](QDialog& d) { NewUser(d, "fwlocal"); });
    dialog->OnClone();
    SettleWaits(m_host.Work());
    EXPECT_EQ(m_seen.opened, 1);
    EXPECT_EQ(m_seen.available, std::vector<std::string>{m_multi.m_macAddress});
    EXPECT_EQ(m_seen.note, "The changes are applied to the unit being edited and to the units chosen here.");
    ASSERT_EQ(m_host.logs.size(), 1u);
    EXPECT_EQ(m_host.logs[0], (std::vector<std::string>{gen5 + ": SUCCESS.", ""}));
    std::vector<std::string> cloned = before;
    cloned.push_back("fwlocal");
    std::sort(cloned.begin(), cloned.end());
    EXPECT_EQ(UsmUsers("gen5"), cloned);
    EXPECT_EQ(UsmUsers("gen5-multi"), before);

    m_screenshot.clear();
    ASSERT_TRUE(dialog->SelectUser("fwlocal"));
    Script([](QDialog&) {});
    dialog->OnDelete();
    SettleWaits(m_host.Work());
    EXPECT_EQ(UsmUsers("gen5"), before);
}

TEST_F(SnmpV3UsersE2eTest, SetTargetUnitSaysSoWhenNoOtherUnitCanTakeTheChange)
{
    UseSecondUnit();
    const std::string multi = m_multi.m_macAddress;
    const std::vector<std::string> before = UsmUsers("gen5-multi");
    // The other SNMPv3 unit is of the excluded gen5 type.
    auto dialog = Open(m_multi);
    ASSERT_TRUE(dialog->SelectUser("fwadmin"));
    Script([](QDialog& d) { NewUser(d, "fwalone"); });
    dialog->OnClone();
    SettleWaits(m_host.Work());
    EXPECT_EQ(m_seen.opened, 0) << "no target-unit dialog without a unit to offer";
    EXPECT_EQ(m_host.prompter.texts,
              std::vector<std::string>{"No other unit can take this change: it applies to this unit only."});
    ASSERT_EQ(m_host.logs.size(), 1u);
    EXPECT_EQ(m_host.logs[0], (std::vector<std::string>{multi + ": SUCCESS.", ""}));
    std::vector<std::string> cloned = before;
    cloned.push_back("fwalone");
    std::sort(cloned.begin(), cloned.end());
    EXPECT_EQ(UsmUsers("gen5-multi"), cloned);
    const std::vector<std::string> other = UsmUsers("gen5");
    EXPECT_EQ(std::count(other.begin(), other.end(), "fwalone"), 0);

    ASSERT_TRUE(dialog->SelectUser("fwalone"));
    Script([](QDialog&) {});
    dialog->OnDelete();
    SettleWaits(m_host.Work());
    EXPECT_EQ(UsmUsers("gen5-multi"), before);
}

// Before the test that changes fwadmin, as the next one. A change
// cancelled at its notice goes on: meanwhile every other change
// to the unit is refused with its reason before its dialog opens, and the
// message log says the change's outcome when it ends, a failure included.
TEST_F(SnmpV3UsersE2eTest, ACancelledChangeThatThenFailsIsLoggedAsFailed)
{
    const std::string mac = m_unit.m_macAddress;
    ConfigureSnmpV3();
    fwtest::SimulatedUnit& agent = World().Unit("gen5");
    std::vector<std::string> lines;
    std::optional<fwwait::CLineFunction> lineSink;
    lineSink.emplace(m_host.Work(),
                     [&lines](const QString& line, fwwait::ELine) { lines.push_back(line.toStdString()); });
    auto dialog = Open();
    ASSERT_TRUE(dialog->SelectUser("fwadmin"));
    m_host.runDialog = [](QDialog& d) {
        NewUser(d, "waitfails");
        d.accept();
        return d.result();
    };
    // The server is held until the Cancel: the unit's time-outs run after it.
    const pid_t server = World().ServerPid();
    ASSERT_TRUE(agent.Suspend());
    ASSERT_TRUE(fwtest::SuspendProcess(server));
    const fwtest::ResumeGuard resumed([server] { kill(server, SIGCONT); });
    {
        const fwtest::CNoticeCanceller canceller("Cloning user fwadmin");
        dialog->CloneButton()->click();
        SettleWaits(m_host.Work());
    }
    ASSERT_TRUE(m_host.Work().WriteUnderWay(mac));
    const int dialogs = m_host.dialogsRun;
    m_host.prompter.texts.clear();
    for (QPushButton* button : {dialog->CloneButton(), dialog->ModifyButton(), dialog->DisableButton()}) {
        SCOPED_TRACE(button->text().toStdString());
        ASSERT_TRUE(button->isEnabled());
        button->click();
    }
    kill(server, SIGCONT);
    EXPECT_TRUE(m_host.Work().Workers().WaitForWorkers());
    QCoreApplication::processEvents();
    agent.Resume();
    lineSink.reset();
    EXPECT_EQ(m_host.dialogsRun, dialogs);
    EXPECT_EQ(m_host.prompter.texts,
              std::vector<std::string>(3, fwwait::WriteUnderWayText(mac).toStdString()));
    const std::string cloning = "Cloning user fwadmin on unit " + mac;
    EXPECT_EQ(lines, (std::vector<std::string>{
                         cloning + ": cancel asked; the write goes on, its outcome will be logged.",
                         cloning + ": failed: Unable to clone the user - CloneSnmpUsmUser (Timeout)."}));
    EXPECT_TRUE(m_host.logs.empty());
    const std::vector<std::string> onAgent = UsmUsers("gen5");
    EXPECT_EQ(std::find(onAgent.begin(), onAgent.end(), "waitfails"), onAgent.end());
    // The server saw the unit silent: a live read brings it back.
    m_client.doc.GetUnitCollection().GetUnitInfo(m_unit.m_unitNumber, true, true);
}

// The dialog goes with its window while a dialog of its own is open after a
// wait (the users dialog itself, Modify's security dialog, a change's
// result log), answered at once or left open without a loop of its own
// while the window is deleted from the event loop: what follows touches
// nothing of it (the suite runs under the address sanitizer too).
TEST_F(SnmpV3UsersE2eTest, ADialogGoneWithItsWindowIsNotTouchedAfterward)
{
    ConfigureSnmpV3();
    VxCore::UnitCollectionEx_var units = m_client.doc.GetSession().GetUnitCollectionEx();
    const std::vector<std::string> before = UsmUsers("gen5");
    enum EGone { kUsersDialog, kSecurityDialog, kResultLog };
    const struct {
        const char* what;
        EGone gone;
        // Opened for real; the window goes while it is up.
        bool leftOpen;
    } cases[] = {
        {"the users dialog", kUsersDialog, false},
        {"the users dialog, open", kUsersDialog, true},
        {"the security dialog of Modify", kSecurityDialog, false},
        {"the security dialog of Modify, open", kSecurityDialog, true},
        {"the result log of a clone", kResultLog, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto* window = new QWidget;
        const QPointer<QWidget> alive(window);
        int runs = 0;
        m_host.runDialog = [&](QDialog& d) -> int {
            ++runs;
            const bool users = qobject_cast<CSnmpV3UsersDlg*>(&d) != nullptr;
            const bool security = qobject_cast<CSnmpV3SecurityDlg*>(&d) != nullptr;
            if ((c.gone == kUsersDialog && users) || (c.gone == kSecurityDialog && security)) {
                if (c.leftOpen) {
                    QTimer::singleShot(0, [alive] { delete alive.data(); });
                    return fwdialog::kLeaveOpen;
                }
                delete alive.data();
                return int(QDialog::Accepted);
            }
            if (auto* clone = qobject_cast<CSnmpV3CloneUserDlg*>(&d)) NewUser(*clone, "fwgone");
            d.accept();
            return d.result();
        };
        m_host.onLog = [&] { delete alive.data(); };
        if (c.gone == kUsersDialog) {
            CSnmpV3UsersDlg::Open(m_host, m_unit, &m_client.doc, window);
        } else {
            auto* dialog = new CSnmpV3UsersDlg(m_host, m_unit, &m_client.doc, m_client.doc.GetSession().GetSnmpQuery(),
                                               VxCore::UnitCollection::_duplicate(units.in()), window);
            ASSERT_TRUE(dialog->Fill(dialog->ReadUnit()));
            ASSERT_TRUE(dialog->SelectUser("fwadmin"));
            if (c.gone == kSecurityDialog) {
                dialog->OnModify();
            } else {
                dialog->OnClone();
            }
        }
        SettleWaits(m_host.Work());
        EXPECT_TRUE(fwtest::ServeUntil([&] { return alive.isNull(); }));
        EXPECT_EQ(fwdialog::OpenCount(), 0);
        // Nothing opened after the window went.
        EXPECT_EQ(runs, 1);
        m_host.onLog = nullptr;
    }
    // The clone whose log closed the window: the unit's users as they were.
    auto dialog = Open();
    ASSERT_TRUE(dialog->SelectUser("fwgone"));
    m_host.runDialog = [](QDialog& d) {
        d.accept();
        return d.result();
    };
    dialog->OnDelete();
    SettleWaits(m_host.Work());
    EXPECT_EQ(UsmUsers("gen5"), before);
}

TEST_F(SnmpV3UsersE2eTest, CloneModifyDeleteAndDisableActOnTheAgent)
{
    const std::string mac = m_unit.m_macAddress;
    ConfigureSnmpV3();
    auto dialog = Open();
    EXPECT_EQ(dialog->ConfiguredUser(), "fwadmin");
    EXPECT_EQ(Users(*dialog), std::vector<std::string>{"fwadmin"});
    EXPECT_EQ(Row(*dialog, "fwadmin"), "Authentication with privacy|SHA|DES");
    ASSERT_TRUE(dialog->SelectUser("fwadmin"));
    // The only row, and the configured user: no Delete, but Modify.
    EXPECT_TRUE(dialog->CloneButton()->isEnabled());
    EXPECT_TRUE(dialog->ModifyButton()->isEnabled());
    EXPECT_FALSE(dialog->DeleteButton()->isEnabled());

    // Clone: a name of 33 characters is refused, one of 32 is taken.
    const std::string longName(33, 'c');
    const std::string cloneName(32, 'c');
    std::string refused;
    m_host.runDialog = [&](QDialog& d) -> int {
        auto& clone = dynamic_cast<CSnmpV3CloneUserDlg&>(d);
        EXPECT_EQ(clone.OldUserEdit()->text(), "fwadmin");
        clone.NewUserEdit()->setText(QString::fromStdString(longName));
        clone.accept();
        if (clone.result() == QDialog::Accepted) return int(QDialog::Accepted);
        refused = m_host.prompter.texts.empty() ? "" : m_host.prompter.texts.back();
        clone.NewUserEdit()->setText(QString::fromStdString(cloneName));
        clone.accept();
        return clone.result();
    };
    dialog->OnClone();
    SettleWaits(m_host.Work());
    EXPECT_EQ(refused, "Invalid user name");
    ASSERT_EQ(m_host.logTitles.size(), 1u);
    EXPECT_EQ(m_host.logTitles[0], "Clone User " + cloneName + " ");
    EXPECT_EQ(m_host.logs[0], (std::vector<std::string>{mac + ": SUCCESS.", ""}));
    EXPECT_EQ(Users(*dialog), (std::vector<std::string>{cloneName, "fwadmin"}));
    EXPECT_TRUE(GetAsUser(cloneName, "authPriv", "fwadmin-auth-1", "fwadmin-priv-1"));

    // A new authentication pass phrase with a wrong old one fails; with the
    // right one the agent takes the new one.
    const auto modify = [&](int level, const std::string& oldPass, const std::string& newPass) {
        m_host.oldPass = oldPass;
        m_host.newPass = newPass;
        m_host.runDialog = [&](QDialog& d) {
            auto& security = dynamic_cast<CSnmpV3SecurityDlg&>(d);
            if (!newPass.empty()) security.AuthPasswordButton()->click();
            security.LevelButton(level)->click();
            security.accept();
            return security.result();
        };
        ASSERT_TRUE(dialog->SelectUser("fwadmin"));
        dialog->OnModify();
        SettleWaits(m_host.Work());
    };
    m_host.logs.clear();
    modify(3, "not-the-old-one", "fwadmin-auth-2");
    ASSERT_EQ(m_host.logs.size(), 1u);
    ASSERT_EQ(m_host.logs[0].size(), 2u);
    EXPECT_EQ(m_host.logs[0][0].rfind(mac + ": ERROR: Unable to set new authentication password - "
                                            "ChangeSnmpUsmAuthPassword (", 0),
              0u)
        << m_host.logs[0][0];
    EXPECT_TRUE(GetAsUser("fwadmin", "authNoPriv", "fwadmin-auth-1", ""));

    m_host.logs.clear();
    modify(3, "fwadmin-auth-1", "fwadmin-auth-2");
    ASSERT_EQ(m_host.logs.size(), 1u);
    EXPECT_EQ(m_host.logTitles.back(), "Modify User fwadmin ");
    EXPECT_EQ(m_host.logs[0], (std::vector<std::string>{mac + ": SUCCESS: Authentication password changed.", ""}));
    EXPECT_TRUE(GetAsUser("fwadmin", "authNoPriv", "fwadmin-auth-2", ""));
    EXPECT_FALSE(GetAsUser("fwadmin", "authNoPriv", "fwadmin-auth-1", ""));

    // Lowering the level to authNoPriv takes privacy away on the agent.
    m_host.logs.clear();
    modify(2, "", "");
    ASSERT_EQ(m_host.logs.size(), 1u);
    EXPECT_EQ(m_host.logs[0], (std::vector<std::string>{mac + ": SUCCESS: Security Level changed.", ""}));
    EXPECT_EQ(Row(*dialog, "fwadmin"), "Authentication without privacy|SHA|");
    EXPECT_FALSE(GetAsUser("fwadmin", "authPriv", "fwadmin-auth-2", "fwadmin-priv-1"));
    EXPECT_TRUE(GetAsUser("fwadmin", "authNoPriv", "fwadmin-auth-2", ""));

    // Delete the clone (not the configured user, and two rows).
    ASSERT_TRUE(dialog->SelectUser(cloneName));
    EXPECT_TRUE(dialog->DeleteButton()->isEnabled());
    EXPECT_FALSE(dialog->ModifyButton()->isEnabled());
    m_host.runDialog = [](QDialog& d) {
        dynamic_cast<CSnmpV3DeleteUserDlg&>(d).accept();
        return d.result();
    };
    m_host.logs.clear();
    dialog->OnDelete();
    SettleWaits(m_host.Work());
    EXPECT_EQ(m_host.logTitles.back(), "Delete User " + cloneName + " ");
    EXPECT_EQ(m_host.logs.at(0), (std::vector<std::string>{mac + ": SUCCESS.", ""}));
    EXPECT_EQ(Users(*dialog), std::vector<std::string>{"fwadmin"});
    EXPECT_FALSE(GetAsUser(cloneName, "authPriv", "fwadmin-auth-1", "fwadmin-priv-1"));

    // Switching SNMPv1/v2c off: a No to the question changes nothing.
    m_host.runDialog = [](QDialog& d) {
        dynamic_cast<CSnmpV3DisableUserDlg&>(d).accept();
        return d.result();
    };
    m_host.prompter.answer = CPrompter::kAnswerNo;
    m_host.logs.clear();
    dialog->OnDisableSnmpV1V2();
    SettleWaits(m_host.Work());
    EXPECT_TRUE(m_host.prompter.Asked("This operation is irreversible. Are you sure you want to disable SNMP v1/v2?"));
    EXPECT_TRUE(m_host.logs.empty());
    EXPECT_TRUE(GetWithCommunity());
    m_host.prompter.answer = CPrompter::kAnswerYes;
    dialog->OnDisableSnmpV1V2();
    SettleWaits(m_host.Work());
    EXPECT_EQ(m_host.logTitles.back(), "Disable SNMP v1//v2");
    EXPECT_EQ(m_host.logs.at(0), (std::vector<std::string>{mac + ": SUCCESS: SNMPv1 disabled",
                                                           mac + ": SUCCESS: SNMPv2 disabled", ""}));
    EXPECT_FALSE(GetWithCommunity());
    EXPECT_TRUE(GetAsUser("fwadmin", "authNoPriv", "fwadmin-auth-2", ""));

    dialog->show();
    QTest::qWait(30);
    SaveScreenshot(*dialog, FW_SCREENSHOT_DIR, "snmpv3_users");
}

TEST_F(SnmpV3UsersE2eTest, AUnitThatDoesNotAnswerClosesTheDialogWithItsReason)
{
    CUnitId dead;
    ASSERT_TRUE(m_client.doc.GetUnitCollection().FindUnitIdByMacAddress(World().DeadMac(), dead));
    VxCore::UnitCollectionEx_var units = m_client.doc.GetSession().GetUnitCollectionEx();
    const std::vector<std::string> refused{"Unable to refresh user list - GetSnmpUsmTable (Timeout)."};
    CSnmpV3UsersDlg dialog(m_host, dead, &m_client.doc, m_client.doc.GetSession().GetSnmpQuery(),
                           VxCore::UnitCollection::_duplicate(units.in()));
    EXPECT_FALSE(dialog.Fill(dialog.ReadUnit()));
    EXPECT_EQ(m_host.prompter.texts, refused);
    // Opened from a window: the same message, and nothing opens. The box
    // stands over the window: the dialog that never opened goes, and a box
    // of its own would go with it unseen.
    struct CBoxes : CScriptedPrompter {
        EAnswer MessageBox(QWidget* parent, const QString& text, const QString& caption, EIcon icon,
                           EButtons buttons) override
        {
            parents.push_back(parent);
            return CScriptedPrompter::MessageBox(parent, text, caption, icon, buttons);
        }
        std::vector<QWidget*> parents;
    } boxes;
    m_host.prompterInUse = &boxes;
    QWidget window;
    CSnmpV3UsersDlg::Open(m_host, dead, &m_client.doc, &window);
    SettleWaits(m_host.Work());
    m_host.prompterInUse = nullptr;
    EXPECT_EQ(boxes.texts, refused);
    EXPECT_EQ(boxes.parents, std::vector<QWidget*>{&window});
    EXPECT_EQ(m_host.dialogsRun, 0);
}

} // namespace
