// The unit commands on the demo server: deletion (refused and done) and the
// launches with the unit's address.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <csignal>

#include "client/session/UnitCollection.h"
#include <QLineEdit>
#include <QPushButton>
#include <QProgressDialog>
#include <QApplication>
#include <QProgressBar>
#include <QTest>
#include <QTimer>

#include "client/controls/TreeCtrlEx.h"
#include "client/controls/UnitDestinationDlg.h"
#include "client/pages/GroupEdit.h"
#include "client/async/BackgroundCall.h"
#include "client/shell/commands/UnitCommands.h"
#include "client/shell/fleetview/UnitTemplate.h"
#include "client/shell/commands/UnitPropertiesDlg.h"
#include "client/shell/fleetview/TreeItemTemplate.h"
#include "tests/commands/CommandsFixture.h"
#include "tests/fixtures/process/ChildProcess.h"
#include "tests/fixtures/qt/WindowSystemInput.h"
#include "tests/fixtures/snmp/SimulatedUnit.h"
#include "tests/fleetview/UnitRecords.h"

namespace {

struct CCommandsFixture : CTreeFixture {
    int launches = 0;
    QString program;
    QStringList arguments;
    CUnitCommands commands{*tree, prompter, [this](const QString& p, const QStringList& a, int&) {
                               ++launches;
                               program = p;
                               arguments = a;
                               return true;
                           }};

    // A unit of the demo's classic type added on the server and to the tree.
    CUnitId AddUnit(const std::string& mac, const std::string& address)
    {
        const VxCore::UnitInfoEx info = UnitRecord(false, address.c_str(), "added");
        CUnitId unit;
        std::string error;
        EXPECT_TRUE(doc.AddUnit(mac, info, unit, error)) << error;
        tree->OnUpdate(kHintUnitAdded, unit.m_unitNumber);
        return unit;
    }
    bool InTree(const CUnitId& unit) { return tree->GetRootTemplate()->FindUnitItem(unit.m_unitNumber) != nullptr; }
};

TEST(UnitCommands, DeleteAsksThenDeletesOnTheServerFirst)
{
    CCommandsFixture f;
    const CUnitId unit = f.AddUnit("02005E00D001", "127.1.0.61");
    ASSERT_TRUE(f.InTree(unit));

    // "No": nothing happens.
    f.prompter.answer = CPrompter::kAnswerNo;
    EXPECT_TRUE(f.commands.Run(kCmdDelete, unit, {}));
    EXPECT_TRUE(Settle(f.Work()));
    EXPECT_EQ(f.prompter.texts, std::vector<std::string>{"Are you sure you want to delete '02005E00D001' ?"});
    EXPECT_TRUE(f.InTree(unit));

    // Another client deleted it meanwhile: the server refuses, the unit
    // stays here and the refusal is reported.
    {
        CClientDocument other;
        std::string error;
        ASSERT_TRUE(other.doc.DeleteUnit(other.Unit("02005E00D001"), error)) << error;
    }
    f.prompter.answer = CPrompter::kAnswerYes;
    // Started: the server answers on a worker, the tree follows after.
    f.commands.Delete(unit);
    ASSERT_TRUE(fwtest::ServeUntil([&f] { return f.Work().Pending() == 0; }));
    EXPECT_TRUE(f.InTree(unit));
    const std::vector<std::string> events = f.recorder.Events();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().rfind("error ", 0), 0u) << events.back();

    // A unit the server knows goes from the server, the collection and the tree.
    const CUnitId again = f.AddUnit("02005E00D003", "127.1.0.63");
    f.commands.Delete(again);
    ASSERT_TRUE(fwtest::ServeUntil([&f] { return f.Work().Pending() == 0; }));
    EXPECT_FALSE(f.InTree(again));
    EXPECT_FALSE(f.doc.GetUnitCollection().IsUnitPresent(again.m_unitNumber, false));
    CClientDocument fresh;
    CUnitId gone;
    EXPECT_FALSE(fresh.doc.GetUnitCollection().FindUnitIdByMacAddress("02005E00D003", gone));
}

TEST(UnitCommands, LaunchesGetTheUnitsAddress)
{
    CCommandsFixture f;
    const CUnitCommands::Settings settings{"x-terminal-emulator -e ssh %ADDR%", "xdg-open http://%ADDR%/"};
    const CUnitId classic = f.Unit(World().Mac("classic"));
    const QString address = QString::fromStdString(World().Unit("classic").Address());

    EXPECT_TRUE(f.commands.Run(kCmdTelnet, classic, settings));
    EXPECT_TRUE(Settle(f.Work()));
    EXPECT_EQ(f.program.toStdString(), "x-terminal-emulator");
    EXPECT_EQ(f.arguments, (QStringList{"-e", "ssh", address}));
    EXPECT_TRUE(f.commands.Run(kCmdBrowser, classic, settings));
    EXPECT_TRUE(Settle(f.Work()));
    EXPECT_EQ(f.program.toStdString(), "xdg-open");
    EXPECT_EQ(f.arguments, (QStringList{"http://" + address + "/"}));
    EXPECT_TRUE(f.prompter.texts.empty());

    // A unit without an address starts nothing.
    const CUnitId bare = f.AddUnit("02005E00D002", "");
    EXPECT_TRUE(f.commands.Run(kCmdTelnet, bare, settings));
    EXPECT_TRUE(Settle(f.Work()));
    EXPECT_EQ(f.launches, 2);
    EXPECT_EQ(f.prompter.texts, std::vector<std::string>{"Unknown unit IP address"});
    std::string error;
    EXPECT_TRUE(f.doc.DeleteUnit(bare, error)) << error;

    // Commands that are not these are left to others.
    EXPECT_FALSE(f.commands.Run(kCmdEditSnmp, classic, settings));
}

// Every target unit gets its own line; the dead unit's line says so and the
// others still run.
TEST(UnitCommands, ActionsAndTransfersReportOneLinePerTarget)
{
    CCommandsFixture f;
    const CUnitId classic = f.Unit(World().Mac("classic"));
    CUnitTemplate* item = f.tree->GetRootTemplate()->FindUnitItem(classic.m_unitNumber);
    ASSERT_NE(item, nullptr);
    // The menu's actions come once the unit type's descriptions are read.
    item->LoadContextMenu();
    ASSERT_TRUE(fwtest::ServeUntil([&f] { return f.Work().Pending() == 0; }));
    item->LoadContextMenu();
    ASSERT_FALSE(item->GetActions().empty());
    // The target-unit dialog: every candidate chosen.
    CUnitCommands commands(*f.tree, f.prompter, nullptr, [&f](QDialog& dialog) {
        if (auto* targets = dynamic_cast<CUnitActionSelectionDlg*>(&dialog)) {
            targets->show();
            targets->OnSetTargets();
            EXPECT_TRUE(Settle(f.Work()));
            return int(QDialog::Accepted);
        }
        return ChooseAllCandidates(dialog);
    });
    const std::string classicMac = World().Mac("classic");
    const std::string gen5Mac = World().Mac("gen5");
    const std::string deadMac = World().DeadMac();
    int plain = 0;
    for (unsigned i = 0; i < item->GetActions().size(); ++i) {
        const std::string name = item->GetActions()[i].first;
        // The file-server actions have dialogs of their own (FileServerActionsTest).
        if (name.find("Download") == 0 || name.find("Upload") == 0) continue;
        SCOPED_TRACE(name);
        f.host.logs.clear();
        ASSERT_TRUE(commands.Run(kCmdAction1 + static_cast<int>(i), classic, {}));
        EXPECT_TRUE(Settle(f.Work()));
        ASSERT_EQ(f.host.logs.size(), 1u);
        EXPECT_EQ(f.host.logs[0].first, name);
        // The other type offers the action too; the dead unit times out.
        EXPECT_EQ(f.host.logs[0].second, classicMac + " : Success \n" + gen5Mac + " : Success \n" + deadMac +
                                             " : ERROR - Timeout\n");
        ++plain;
    }
    EXPECT_GT(plain, 0);
    f.host.logs.clear();
    ASSERT_TRUE(commands.Run(kCmdTransferFromUnit, classic, {}));
    EXPECT_TRUE(Settle(f.Work()));
    ASSERT_EQ(f.host.logs.size(), 1u);
    EXPECT_EQ(f.host.logs[0].first, "Transfer configuration file from unit");
    // The fifth-generation type lists "ExcludeUploadConfig": never a candidate.
    EXPECT_EQ(f.host.logs[0].second, classicMac + " : Success \n" + deadMac + " : ERROR - Offline\n");
}

// A run on several units leaves the window's events going; Cancel lets the
// unit in hand finish and starts no other.
TEST(UnitCommands, CancelStopsBeforeTheNextUnitAndTheWindowKeepsGoing)
{
    CCommandsFixture f;
    const CUnitId classic = f.Unit(World().Mac("classic"));
    // A silent unit sorted right after the classic one: its action waits for the time-out.
    // Its address is claimed, so no other suite's simulated unit answers there.
    const fwtest::OwnLoopbackAddress silentAt;
    const CUnitId silent = f.AddUnit("02005EA1E002", silentAt.Address());
    CUnitTemplate* item = f.tree->GetRootTemplate()->FindUnitItem(classic.m_unitNumber);
    ASSERT_NE(item, nullptr);
    const int command = ActionCommand(*item, "SaveRunningConfiguration");
    ASSERT_NE(command, 0);
    CUnitCommands commands(*f.tree, f.prompter, nullptr, [&f](QDialog& dialog) {
        if (auto* targets = dynamic_cast<CUnitActionSelectionDlg*>(&dialog)) {
            targets->OnSetTargets();
            EXPECT_TRUE(Settle(f.Work()));
            return int(QDialog::Accepted);
        }
        return ChooseAllCandidates(dialog);
    });
    int ticks = 0;
    bool cancelled = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        ++ticks;
        auto* progress = dynamic_cast<CApplyProgressDlg*>(QApplication::activeModalWidget());
        auto* bar = progress != nullptr ? progress->findChild<QProgressBar*>() : nullptr;
        if (!cancelled && bar != nullptr && bar->value() == 1) {
            QTest::mouseClick(progress->CancelButton(), Qt::LeftButton);
            cancelled = true;
        }
    });
    watch.start(5);
    ASSERT_TRUE(commands.Run(command, classic, {}));
    EXPECT_TRUE(Settle(f.Work()));
    watch.stop();
    EXPECT_TRUE(cancelled);
    EXPECT_GT(ticks, 10);  // the window's events ran during the run
    ASSERT_EQ(f.host.logs.size(), 1u);
    // The units after the one under way are named as not changed.
    const std::string log = SilentAsOne(f.host.logs[0].second);
    const std::string written = World().Mac("classic") + " : Success \n02005EA1E002 : ERROR - no answer\n";
    EXPECT_EQ(log.substr(0, written.size()), written);
    EXPECT_EQ(log.substr(written.size()).rfind("Cancelled: not applied to ", 0), 0u) << log;
    EXPECT_EQ(log.find(World().Mac("classic"), written.size()), std::string::npos) << log;
    std::string error;
    EXPECT_TRUE(f.doc.DeleteUnit(silent, error)) << error;
}

TEST(UnitCommands, PropertiesChangeTheUnitOnTheServer)
{
    CCommandsFixture f;
    const CUnitId gen5 = f.Unit(World().Mac("gen5"));
    CUnitCommands commands(*f.tree, f.prompter, nullptr, [&f](QDialog& dialog) {
        auto* properties = dynamic_cast<CUnitPropertiesDlg*>(&dialog);
        EXPECT_NE(properties, nullptr);
        properties->show();
        properties->FriendlyNameEdit()->clear();
        QTest::keyClicks(properties->FriendlyNameEdit(), QString(60, 'n'));
        EXPECT_EQ(properties->FriendlyNameEdit()->text().size(), 50);
        properties->FriendlyNameEdit()->setText("gen5 lab");
        properties->SysNameEdit()->setText("lab-gen5");
        SaveScreenshot(*properties, FW_SCREENSHOT_DIR, "unit_properties_dialog");
        return int(QDialog::Accepted);
    });
    ASSERT_TRUE(commands.Run(kCmdProperties, gen5, {}));
    EXPECT_TRUE(Settle(f.Work()));
    CClientDocument fresh;
    // Read live, with why a read that fails failed.
    CUnitInfo record;
    std::string failure;
    fresh.doc.GetUnitCollection().RefreshUnit(fresh.Unit(World().Mac("gen5")), false, true, &record, &failure);
    ASSERT_EQ(record.GetLoadState(), CUnitData::kLoaded) << "the unit was not read: " << failure;
    EXPECT_EQ(record.GetFriendlyName(), "gen5 lab");
    EXPECT_EQ(record.GetSysName(), "lab-gen5");
}

using fwtest::kSysName;
using fwtest::kSysContact;
const char* const kSysLocation = ".1.3.6.1.2.1.1.6.0";

// Sets a system text on the agent itself, behind the server's back.
void ServeSystemText(fwtest::SimulatedUnit& agent, const char* oid, const std::string& text)
{
    const fwtest::ToolResult r =
        fwtest::RunSnmpTool("snmpset", {"-v2c", "-c", "private", agent.Peer(), oid, "s", text});
    ASSERT_EQ(r.status, 0) << r.output;
}

// Properties on `unit`: each opening of the dialog is shown and its values
// kept in `opened` before `script` answers it.
bool RunProperties(CCommandsFixture& f, const CUnitId& unit, std::vector<CUnitProperties>& opened,
                   const std::function<int(CUnitPropertiesDlg&)>& script)
{
    CUnitCommands commands(*f.tree, f.prompter, nullptr, [&](QDialog& dialog) {
        auto* properties = dynamic_cast<CUnitPropertiesDlg*>(&dialog);
        EXPECT_NE(properties, nullptr);
        if (properties == nullptr) return int(QDialog::Rejected);
        properties->show();
        opened.push_back(properties->Values());
        return script(*properties);
    });
    const bool ran = commands.Run(kCmdProperties, unit, {});
    EXPECT_TRUE(Settle(f.Work()));
    return ran;
}

TEST(UnitCommands, PropertiesWriteOnlyWhatWasChangedOnTopOfWhatTheUnitHoldsNow)
{
    fwtest::SimulatedUnit& agent = World().Unit("classic");
    ServeSystemText(agent, kSysName, "gw-before");
    ServeSystemText(agent, kSysContact, "noc@before.test");
    ServeSystemText(agent, kSysLocation, "Rack 1");
    // A document that never refreshed the unit: its record holds no system
    // texts, or those of an older read.
    CCommandsFixture f;
    const CUnitId classic = f.Unit(World().Mac("classic"));
    std::vector<CUnitProperties> opened;
    ASSERT_TRUE(RunProperties(f, classic, opened, [&](CUnitPropertiesDlg& properties) {
        if (opened.size() > 1) return int(QDialog::Rejected);
        // Another operator changes the contact while the dialog is open.
        ServeSystemText(agent, kSysContact, "noc@meanwhile.test");
        properties.SysLocationEdit()->selectAll();
        QTest::keyClicks(properties.SysLocationEdit(), "Rack 9");
        SaveScreenshot(properties, FW_SCREENSHOT_DIR, "unit_properties_read_from_unit");
        return int(QDialog::Accepted);
    }));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].sysName, "gw-before");
    EXPECT_EQ(opened[0].sysContact, "noc@before.test");
    EXPECT_EQ(opened[0].sysLocation, "Rack 1");
    EXPECT_EQ(f.prompter.texts, std::vector<std::string>{});
    EXPECT_EQ(ServedValue(agent, kSysName), "gw-before");
    EXPECT_EQ(ServedValue(agent, kSysContact), "noc@meanwhile.test");
    EXPECT_EQ(ServedValue(agent, kSysLocation), "Rack 9");
}

TEST(UnitCommands, PropertiesOfASilentUnitSaySoAndChangeOnlyTheFriendlyName)
{
    CCommandsFixture f;
    const CUnitId dead = f.Unit(World().DeadMac());
    std::vector<CUnitProperties> opened;
    ASSERT_TRUE(RunProperties(f, dead, opened, [&](CUnitPropertiesDlg& properties) {
        if (opened.size() > 1) return int(QDialog::Rejected);
        EXPECT_FALSE(properties.SysLocationEdit()->isEnabled());
        EXPECT_FALSE(properties.SysNameEdit()->isEnabled());
        properties.FriendlyNameEdit()->setText("dead lab");
        SaveScreenshot(properties, FW_SCREENSHOT_DIR, "unit_properties_silent_unit");
        // Whatever the disabled field holds is not the operator's.
        properties.SysLocationEdit()->setPlainText("rack 9");
        return int(QDialog::Accepted);
    }));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].sysName, "");
    EXPECT_EQ(opened[0].sysLocation, "");
    EXPECT_EQ(f.prompter.texts, std::vector<std::string>{"Unable to read the SNMP System Information of unit " +
                                                         World().DeadMac() +
                                                         " (Timeout error). Only the friendly name can be changed."});
    CClientDocument fresh;
    const CUnitInfo record =
        fresh.doc.GetUnitCollection().GetUnitInfo(fresh.Unit(World().DeadMac()).m_unitNumber, false, true);
    EXPECT_EQ(record.GetFriendlyName(), "dead lab");
    EXPECT_EQ(record.GetSysLocation(), "");
}

TEST(UnitCommands, PropertiesOfAUnitFallingSilentComeBackWithWhatWasTyped)
{
    fwtest::SimulatedUnit& agent = World().Unit("gen5");
    CCommandsFixture f;
    const CUnitId gen5 = f.Unit(World().Mac("gen5"));
    // Ticks while the write waits on the unit show that the window is served.
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(10);
    std::vector<CUnitProperties> opened;
    std::vector<int> ticksAtOpen;
    const std::string location = ServedValue(agent, kSysLocation);
    const bool ran = RunProperties(f, gen5, opened, [&](CUnitPropertiesDlg& properties) {
        ticksAtOpen.push_back(ticks);
        if (opened.size() == 1) {
            EXPECT_TRUE(agent.Suspend());
            properties.FriendlyNameEdit()->setText("gen5 rack");
            properties.SysLocationEdit()->setPlainText("rack 9");
            return int(QDialog::Accepted);
        }
        EXPECT_TRUE(agent.Resume());
        return int(QDialog::Rejected);
    });
    // Whatever happened above, the unit answers again for the tests after.
    agent.Resume();
    {
        // The server saw the unit silent: a live read brings it back.
        CClientDocument fresh;
        fresh.doc.GetUnitCollection().GetUnitInfo(fresh.Unit(World().Mac("gen5")).m_unitNumber, true, true);
    }
    ASSERT_TRUE(ran);
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_GT(ticksAtOpen[1], ticksAtOpen[0]);
    EXPECT_EQ(opened[1].friendlyName, "gen5 rack");
    EXPECT_EQ(opened[1].sysLocation, "rack 9");
    // The name reached the server; the system texts could not.
    EXPECT_EQ(f.prompter.texts, std::vector<std::string>{"Unable to set SNMP System Information (Timeout error)."});
    EXPECT_EQ(ServedValue(agent, kSysLocation), location);
}

// With "Refresh data before opening", a silent unit is waited on once: the
// dialog opens on what the refresh found, without reading the unit again.
TEST(UnitCommands, PropertiesWithRefreshOfASilentUnitWaitOnItOnce)
{
    CCommandsFixture f;
    const CUnitId dead = f.Unit(World().DeadMac());
    CUnitTemplate* item = f.tree->GetRootTemplate()->FindUnitItem(dead.m_unitNumber);
    ASSERT_NE(item, nullptr);
    // What one refresh asks of the unit.
    World().Dead().TakeRequests();
    item->Refresh(false);
    EXPECT_TRUE(Settle(f.Work()));
    const int oneRefresh = World().Dead().TakeRequests();
    ASSERT_GT(oneRefresh, 0);

    f.host.editionRefresh = true;
    std::vector<CUnitProperties> opened;
    ASSERT_TRUE(RunProperties(f, dead, opened, [](CUnitPropertiesDlg&) { return int(QDialog::Rejected); }));
    EXPECT_EQ(World().Dead().TakeRequests(), oneRefresh);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(f.prompter.texts, std::vector<std::string>{"Unable to read the SNMP System Information of unit " +
                                                         World().DeadMac() +
                                                         " (the unit did not answer the refresh). Only the friendly "
                                                         "name can be changed."});
}

// Cancel during the write of Properties: the write goes on and reaches the
// unit; the log says so, never "cancelled", and says how it ended.
TEST(UnitCommands, CancelOfAPropertiesWriteSaysTheWriteGoesOnAndHowItEnded)
{
    fwtest::SimulatedUnit& agent = World().Unit("classic");
    ServeSystemText(agent, kSysLocation, "Rack 1");
    CCommandsFixture f;
    const CUnitId classic = f.Unit(World().Mac("classic"));
    const std::string mac = World().Mac("classic");
    std::vector<std::string> log;
    std::optional<fwwait::CLineFunction> lineSink;
    lineSink.emplace(f.Work(), [&log](const QString& line, fwwait::ELine) { log.push_back(line.toStdString()); });
    bool serverStopped = false;
    std::vector<CUnitProperties> opened;
    bool ran = false;
    {
        const fwtest::CNoticeCanceller cancel("Writing to");
        ran = RunProperties(f, classic, opened, [&](CUnitPropertiesDlg& properties) {
            if (opened.size() > 1) return int(QDialog::Rejected);
            properties.SysLocationEdit()->setPlainText("Rack 7");
            // The server holds the write until the cancel was given.
            serverStopped = fwtest::SuspendProcess(World().ServerPid());
            return int(QDialog::Accepted);
        });
    }
    if (serverStopped) {
        kill(World().ServerPid(), SIGCONT);
    }
    ASSERT_TRUE(serverStopped);
    EXPECT_TRUE(ran);
    EXPECT_EQ(opened.size(), 1u);
    EXPECT_TRUE(f.Work().Workers().WaitForWorkers(std::chrono::minutes(1)));
    // The outcome's line is queued by the write's worker as it ends.
    EXPECT_TRUE(fwtest::ServeUntil([&] { return log.size() >= 2; }));
    lineSink.reset();
    EXPECT_EQ(log, (std::vector<std::string>{
                       "Writing to unit " + mac + ": cancel asked; the write goes on, its outcome will be logged.",
                       "Writing to unit " + mac + ": done."}));
    EXPECT_EQ(ServedValue(agent, kSysLocation), "Rack 7");
}

}  // namespace
