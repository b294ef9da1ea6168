// The unit commands' waits on the demo server, given as an operator gives
// them: a command returns at once while its window keeps painting; Cancel
// of a read is one line and no dialog; a cancelled write goes on and its
// outcome, failure included, is logged; a second write to a unit while one
// runs is refused with its reason; a refreshed silent unit is waited on
// once whatever the poll does meanwhile; an apply whose window goes stops
// before the next unit and still says how it ended.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <thread>

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "client/session/CorbaException.h"
#include "client/session/UnitCollection.h"
#include "client/shell/commands/UnitPropertiesDlg.h"
#include "client/snmptools/snmpv3/SnmpPrefsDlg.h"
#include "tests/commands/CommandsFixture.h"
#include "tests/e2e/ServerStopped.h"
#include "tests/snmptools/SnmpToolsTestHost.h"

namespace {

// Counts what a widget paints.
class CPaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        paints += event->type() == QEvent::Paint ? 1 : 0;
        return false;
    }
};

// The commands on the fixture's tree with the SNMP dialogs' window: the
// target-unit dialog chooses every candidate, every other dialog is shown,
// named in `opened` and answered by `script`; the waits' lines go to `log`.
struct CWaitsFixture : CTreeFixture {
    CTestHost snmpHost{host.work};
    std::function<int(QDialog&)> script;
    std::vector<std::string> opened;
    std::vector<std::string> log;
    std::optional<fwwait::CLineFunction> m_lineSink;
    CUnitCommands commands{*tree, prompter, nullptr, [this](QDialog& dialog) { return Run(dialog); },
                           // The fixture outlives the commands it starts.
                           std::shared_ptr<ISnmpToolsHost>(&snmpHost, [](ISnmpToolsHost*) {})};

    CWaitsFixture()
    {
        m_lineSink.emplace(host.Work(),
                           [this](const QString& line, fwwait::ELine) { log.push_back(line.toStdString()); });
    }
    ~CWaitsFixture()
    {
        EXPECT_TRUE(Work().Workers().WaitForWorkers());
        QCoreApplication::processEvents();
        m_lineSink.reset();
    }
    int Run(QDialog& dialog)
    {
        if (dynamic_cast<CUnitDestinationDlg*>(&dialog) != nullptr) {
            return ChooseAllCandidates(dialog);
        }
        opened.push_back(dialog.metaObject()->className());
        dialog.show();
        return script ? script(dialog) : int(QDialog::Rejected);
    }
    // The unit's action `name` as a menu command.
    int Action(const CUnitId& unit, const std::string& name)
    {
        CUnitTemplate* item = tree->GetRootTemplate()->FindUnitItem(unit.m_unitNumber);
        return item != nullptr ? ActionCommand(*item, name) : 0;
    }
};

std::string Cancelled(const char* notice, const std::string& mac)
{
    return std::string(notice) + " " + mac + ": cancelled.";
}

// With the server stopped, each command that must read first returns at
// once with its read under way, the tree paints and its timers run; Cancel
// at the notice drops the read: one line, no dialog, no box.
TEST(CommandWaits, ACommandReturnsAtOnceAndTheCancelOfItsReadIsOneLine)
{
    CWaitsFixture f;
    const CUnitId classic = f.Unit(World().Mac("classic"));
    const std::string mac = classic.GetMacAddress();
    const struct {
        const char* what;
        int command;
        const char* notice;
    } cases[] = {
        {"properties", kCmdProperties, "Reading unit"},
        {"SNMP preferences", kCmdSnmpPreferences, "Reading the SNMP preferences of unit"},
        {"transfer to unit", kCmdTransferToUnit, "Reading unit"},
        {"firmware download", f.Action(classic, "DownloadFirmwareDigital"), "Reading unit"},
        {"startup configuration upload", f.Action(classic, "UploadStartupConfigDigital"), "Reading unit"},
    };
    CPaintCounter painted;
    f.tree->viewport()->installEventFilter(&painted);
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        ++ticks;
        f.tree->viewport()->update();
    });
    ticker.start(20);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NE(c.command, 0);
        f.log.clear();
        f.opened.clear();
        f.prompter.texts.clear();
        CServerStopped server(World().ServerPid());
        ASSERT_TRUE(server.stopped);
        ASSERT_TRUE(f.commands.Run(c.command, classic, {}));
        EXPECT_EQ(f.Work().Pending(), 1) << "the command waited, or started no read";
        const int ticksBefore = ticks;
        const int paintsBefore = painted.paints;
        {
            const fwtest::CNoticeCanceller cancel(c.notice);
            ASSERT_TRUE(fwtest::ServeUntil([&f] { return f.Work().Pending() == 0; }));
        }
        EXPECT_GT(ticks, ticksBefore);
        EXPECT_GT(painted.paints, paintsBefore);
        server.Resume();
        EXPECT_TRUE(f.Work().Workers().WaitForWorkers());
        QCoreApplication::processEvents();
        EXPECT_EQ(f.log, std::vector<std::string>{Cancelled(c.notice, mac)});
        EXPECT_EQ(f.opened, std::vector<std::string>{});
        EXPECT_EQ(f.prompter.texts, std::vector<std::string>{});
    }
}

// A write cancelled at its notice gives the window back and goes on; when
// it then fails, the log says so with the reason.
TEST(CommandWaits, ACancelledWriteThatThenFailsIsLoggedAsFailed)
{
    fwtest::SimulatedUnit& agent = World().Unit("gen5");
    CWaitsFixture f;
    const CUnitId gen5 = f.Unit(World().Mac("gen5"));
    const std::string mac = gen5.GetMacAddress();
    f.script = [&](QDialog& dialog) {
        auto* properties = dynamic_cast<CUnitPropertiesDlg*>(&dialog);
        if (properties == nullptr || f.opened.size() > 1) return int(QDialog::Rejected);
        EXPECT_TRUE(agent.Suspend());
        properties->SysLocationEdit()->setPlainText("rack 11");
        return int(QDialog::Accepted);
    };
    {
        const fwtest::CNoticeCanceller cancel("Writing to");
        ASSERT_TRUE(f.commands.Run(kCmdProperties, gen5, {}));
        EXPECT_TRUE(Settle(f.Work()));
    }
    EXPECT_TRUE(f.Work().Workers().WaitForWorkers());
    agent.Resume();
    EXPECT_TRUE(fwtest::ServeUntil([&] { return f.log.size() >= 2; }));
    EXPECT_EQ(f.log, (std::vector<std::string>{
                         "Writing to unit " + mac + ": cancel asked; the write goes on, its outcome will be logged.",
                         "Writing to unit " + mac + ": failed: Unable to set SNMP System Information (Timeout error)."}));
    EXPECT_EQ(f.opened, std::vector<std::string>{"CUnitPropertiesDlg"});
    // The server saw the unit silent: a live read brings it back.
    CClientDocument fresh;
    fresh.doc.GetUnitCollection().GetUnitInfo(fresh.Unit(mac).m_unitNumber, true, true);
}

// While a cancelled write to a unit still runs (the server holds it), a
// second write to it is refused with its reason: up front, or at OK when
// the first began while the second's dialog was open. Nothing of the
// second reaches the server.
TEST(CommandWaits, ASecondWriteToAUnitWhileACancelledOneRunsIsRefusedWithItsReason)
{
    enum EWhen { kAfter, kWhileOpen };
    const struct {
        const char* what;
        int first;
        int second;
        EWhen when;
    } cases[] = {
        {"properties after SNMP preferences", kCmdSnmpPreferences, kCmdProperties, kAfter},
        {"SNMP preferences after properties", kCmdProperties, kCmdSnmpPreferences, kAfter},
        {"properties at OK, SNMP preferences meanwhile", kCmdSnmpPreferences, kCmdProperties, kWhileOpen},
    };
    CWaitsFixture f;
    const CUnitId classic = f.Unit(World().Mac("classic"));
    const std::string mac = classic.GetMacAddress();
    const std::string name = f.doc.GetUnitCollection().GetUnitInfo(classic.m_unitNumber, false, true).GetFriendlyName();
    VxCore::UnitSnmpPref prefs{};
    ASSERT_TRUE(f.doc.GetUnitCollection().GetUnitSnmpPrefs(mac, prefs, false));
    const auto notice = [](int command) { return command == kCmdProperties ? "Writing to" : "Writing the SNMP"; };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::optional<CServerStopped> server;
        // Each dialog writes a change; the first write meets a stopped server.
        f.script = [&](QDialog& dialog) {
            const bool first = !server.has_value();
            if (first && c.when == kWhileOpen && dynamic_cast<CUnitPropertiesDlg*>(&dialog) != nullptr) {
                // The first write begins, and is cancelled, while this dialog is open.
                const fwtest::CNoticeCanceller cancel(notice(c.first));
                EXPECT_TRUE(f.commands.Run(c.first, classic, {}));
                EXPECT_TRUE(Settle(f.Work()));
            } else if (first) {
                server.emplace(World().ServerPid());
                EXPECT_TRUE(server->stopped);
            }
            if (auto* properties = dynamic_cast<CUnitPropertiesDlg*>(&dialog)) {
                properties->FriendlyNameEdit()->setText("written twice");
            } else if (auto* snmp = dynamic_cast<CSnmpPrefsDlg*>(&dialog)) {
                snmp->TimeoutEdit()->setText(QString::number(prefs.lTimeout + 100));
                QTest::mouseClick(snmp->OkButton(), Qt::LeftButton);
                return snmp->result();
            }
            return int(QDialog::Accepted);
        };
        f.log.clear();
        f.opened.clear();
        f.prompter.texts.clear();
        if (c.when == kAfter) {
            const fwtest::CNoticeCanceller cancel(notice(c.first));
            ASSERT_TRUE(f.commands.Run(c.first, classic, {}));
            EXPECT_TRUE(Settle(f.Work()));
            EXPECT_TRUE(f.Work().WriteUnderWay(mac));
            f.opened.clear();
        }
        ASSERT_TRUE(f.commands.Run(c.second, classic, {}));
        EXPECT_TRUE(Settle(f.Work()));
        EXPECT_EQ(f.prompter.texts, std::vector<std::string>{fwwait::WriteUnderWayText(mac).toStdString()});
        // Refused before its dialog opened, or at its OK (the first's dialog
        // opened meanwhile).
        const std::vector<std::string> opened =
            c.when == kAfter ? std::vector<std::string>() : std::vector<std::string>{"CUnitPropertiesDlg", "CSnmpPrefsDlg"};
        EXPECT_EQ(f.opened, opened);
        server.reset();
        EXPECT_TRUE(f.Work().Workers().WaitForWorkers());
        EXPECT_TRUE(fwtest::ServeUntil([&] { return f.log.size() >= 2; }));
        ASSERT_EQ(f.log.size(), 2u);
        EXPECT_EQ(f.log[1].substr(f.log[1].size() - 7), ": done.") << f.log[1];
        // Only the first write reached the server; put back.
        CClientDocument fresh;
        VxCore::UnitSnmpPref now{};
        ASSERT_TRUE(fresh.doc.GetUnitCollection().GetUnitSnmpPrefs(mac, now, false));
        const std::string nameNow = fresh.doc.GetUnitCollection().GetUnitInfo(fresh.Unit(mac).m_unitNumber, false, true)
                                        .GetFriendlyName();
        EXPECT_EQ(now.lTimeout != prefs.lTimeout, c.first == kCmdSnmpPreferences);
        EXPECT_EQ(nameNow != name, c.first == kCmdProperties);
        EXPECT_TRUE(fresh.doc.GetUnitCollection().SetUnitSnmpPrefs(mac, prefs, std::string(), std::string(), false));
        EXPECT_TRUE(fresh.doc.GetUnitCollection().SetFriendlyName(fresh.Unit(mac), name));
    }
}

// With "Refresh data before opening", a silent unit is asked once: the
// dialog opens on what the refresh found, whatever the poll does to the
// unit's record meanwhile: stores it again (offline), or drops it, as a
// fleet re-read does once the unit has been asked.
TEST(CommandWaits, PropertiesWithRefreshWaitOnASilentUnitOnceWhateverThePollDoes)
{
    enum EPoll { kStoresTheRecord, kDropsTheRecord };
    for (const EPoll kind : {kStoresTheRecord, kDropsTheRecord}) {
        SCOPED_TRACE(kind == kStoresTheRecord ? "the poll stores the record" : "a fleet re-read drops the record");
        CWaitsFixture f;
        const CUnitId dead = f.Unit(World().DeadMac());
        // What one read of the silent unit asks of it: one time-out.
        World().Dead().TakeRequests();
        f.doc.GetUnitCollection().GetUnitInfo(dead.m_unitNumber, true, true);
        const int oneTimeout = World().Dead().TakeRequests();
        ASSERT_GT(oneTimeout, 0);
        f.host.editionRefresh = true;
        // The poll's own step on its thread, over and over while the command runs.
        std::atomic<bool> polling{true};
        std::thread poll([&] {
            while (polling) {
                try {
                    if (kind == kStoresTheRecord) {
                        f.doc.RefreshPolledUnit(dead);
                    } else if (World().Dead().HasRequests()) {
                        f.doc.GetUnitCollection().LoadUnits(false);
                    }
                } catch (CCorbaException* e) {
                    e->Delete();
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
        ASSERT_TRUE(f.commands.Run(kCmdProperties, dead, {}));
        EXPECT_TRUE(Settle(f.Work()));
        polling = false;
        poll.join();
        EXPECT_EQ(World().Dead().TakeRequests(), oneTimeout);
        EXPECT_EQ(f.opened, std::vector<std::string>{"CUnitPropertiesDlg"});
        EXPECT_EQ(f.prompter.texts, std::vector<std::string>{"Unable to read the SNMP System Information of unit " +
                                                             World().DeadMac() +
                                                             " (the unit did not answer the refresh). Only the "
                                                             "friendly name can be changed."});
    }
}

// An apply to several units whose window goes while the server holds the
// first write: it stops before the next unit, and its lines are said, in
// the window's message log when a close request waited for the end, in the
// log of writes when the window was deleted meanwhile.
TEST(CommandWaits, AnApplyWhoseWindowGoesStopsBeforeTheNextUnitAndSaysHowItEnded)
{
    enum EGone { kCloseRequest, kDeletedFromATimer };
    for (const EGone gone : {kCloseRequest, kDeletedFromATimer}) {
        SCOPED_TRACE(gone == kCloseRequest ? "close request" : "deleted from a timer");
        CWaitsFixture f;
        const CUnitId classic = f.Unit(World().Mac("classic"));
        QPointer<QSplitter> window = new QSplitter;
        window->setAttribute(Qt::WA_DeleteOnClose);
        auto* tree = new CLeftView(f.doc, f.host, f.prompter, window);
        auto* views = new CRightViewContainer(window);
        views->SetTreeView(tree);
        tree->SetViewContainer(views);
        window->resize(900, 520);
        window->show();
        tree->OnInitialUpdate();
        CUnitTemplate* item = tree->GetRootTemplate()->FindUnitItem(classic.m_unitNumber);
        ASSERT_NE(item, nullptr);
        const int command = ActionCommand(*item, "SaveRunningConfiguration");
        ASSERT_NE(command, 0);
        std::optional<CServerStopped> server;
        CUnitCommands commands(*tree, f.prompter, nullptr, [&](QDialog& dialog) {
            if (auto* targets = dynamic_cast<CUnitActionSelectionDlg*>(&dialog)) {
                targets->OnSetTargets();
                EXPECT_TRUE(Settle(f.Work()));
                server.emplace(World().ServerPid());
                return int(QDialog::Accepted);
            }
            return ChooseAllCandidates(dialog);
        });
        ASSERT_TRUE(commands.Run(command, classic, {}));
        ASSERT_TRUE(fwtest::ServeUntil(
            [] { return qobject_cast<CApplyProgressDlg*>(QApplication::activeModalWidget()) != nullptr; }));
        if (gone == kCloseRequest) {
            fwtest::QueueCloseRequest(*window);
            fwtest::FlushWindowSystemInput();
            QCoreApplication::processEvents();
            EXPECT_FALSE(window.isNull()) << "closed while its apply ran";
        } else {
            QTimer::singleShot(0, [window] { delete window.data(); });
            ASSERT_TRUE(fwtest::ServeUntil([&] { return window.isNull(); }));
        }
        server.reset();
        ASSERT_TRUE(fwtest::ServeUntil([&] { return window.isNull() && f.Work().Pending() == 0; }));
        EXPECT_TRUE(f.Work().Workers().WaitForWorkers());
        QCoreApplication::processEvents();
        std::vector<std::string> lines = f.log;
        if (gone == kCloseRequest) {
            EXPECT_TRUE(f.log.empty());
            ASSERT_EQ(f.host.logs.size(), 1u);
            lines.clear();
            for (size_t start = 0, end; (end = f.host.logs[0].second.find('\n', start)) != std::string::npos;
                 start = end + 1) {
                lines.push_back(f.host.logs[0].second.substr(start, end - start));
            }
        } else {
            EXPECT_TRUE(f.host.logs.empty());
        }
        // The unit in hand when the window went (if the worker had reached
        // it) is written; the others are named as not written.
        ASSERT_FALSE(lines.empty());
        EXPECT_LE(lines.size(), 2u);
        if (lines.size() == 2) {
            EXPECT_EQ(lines[0], classic.GetMacAddress() + " : Success ");
        }
        EXPECT_EQ(lines.back().rfind("Cancelled: not applied to ", 0), 0u) << lines.back();
        EXPECT_NE(lines.back().find(World().Mac("gen5")), std::string::npos) << lines.back();
    }
}

} // namespace
