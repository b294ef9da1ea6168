// The unit's SNMP commands on the demo server: its preferences written back
// to the server, its SNMPv3 users' dialog opened on it.
#include <gtest/gtest.h>
#include <optional>

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QLineEdit>
#include <QProgressDialog>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include "client/controls/ListCtrlEx.h"
#include "client/session/UnitCollection.h"
#include "client/async/BackgroundCall.h"
#include "client/shell/commands/UnitCommands.h"
#include "client/snmptools/snmpv3/SnmpPrefsDlg.h"
#include "client/snmptools/snmpv3/SnmpV3UsersDlg.h"
#include "tests/commands/CommandsFixture.h"
#include "tests/snmptools/SnmpToolsTestHost.h"

namespace {

// Drives the SNMP preference and SNMPv3 user commands through a real client document and checks
// the result on the server. Each test picks a unit, installs a callback that plays the operator,
// calls Run and then Settle, because the work may still be pending when Run returns. Stored values
// are read back through a second document, so they do not rest on what the first one holds. The
// demo units are shared between tests, so a test that suspends one must resume it before it ends.
struct CSnmpCommandsFixture : CTreeFixture {
    // Declared before the commands, which keep a pointer to it: members are destroyed in reverse
    // order, so the commands go first.
    CTestHost snmpHost{host.work};
    // Looked up each time a dialog opens, so a test can replace it between two runs. It must be
    // set before a command opens a dialog through it, since calling an empty std::function throws.
    std::function<int(QDialog&)> script;
    CUnitCommands commands{*tree, prompter, nullptr,
                           [this](QDialog& dialog) {
                               dialog.show();
                               return script(dialog);
                           },
                           // The fixture outlives the commands it starts.
                           std::shared_ptr<ISnmpToolsHost>(&snmpHost, [](ISnmpToolsHost*) {})};
};

TEST(SnmpCommands, PreferencesAreReadFromAndWrittenToTheServer)
{
    CSnmpCommandsFixture f;
    const CUnitId classic = f.Unit(World().Mac("classic"));
    VxCore::UnitSnmpPref before{};
    ASSERT_TRUE(f.doc.GetUnitCollection().GetUnitSnmpPrefs(classic.GetMacAddress(), before, false));
    // The dialog is shown but not executed by this callback, so the script returns the result that
    // the click on OK left in it.
    f.script = Expecting<CSnmpPrefsDlg>([&](CSnmpPrefsDlg& d) {
        // The versions of the unit's type only (the classic type: v1 and v2c).
        EXPECT_EQ(d.VersionList()->count(), 2);
        EXPECT_EQ(d.TimeoutEdit()->text().toLong(), before.lTimeout);
        // An offset from the stored value makes the write visible whatever the server held: 3000
        // would become 3250.
        d.TimeoutEdit()->setText(QString::number(before.lTimeout + 250));
        QTest::mouseClick(d.OkButton(), Qt::LeftButton);
        return d.result();
    });
    ASSERT_TRUE(f.commands.Run(kCmdSnmpPreferences, classic, {}));
    EXPECT_TRUE(Settle(f.Work()));
    CClientDocument fresh;
    VxCore::UnitSnmpPref after{};
    ASSERT_TRUE(fresh.doc.GetUnitCollection().GetUnitSnmpPrefs(classic.GetMacAddress(), after, false));
    EXPECT_EQ(after.lTimeout, before.lTimeout + 250);
    // Only the timeout was edited, so the version and the community must come back as they were.
    EXPECT_EQ(after.lSnmpVersion, before.lSnmpVersion);
    EXPECT_STREQ(after.strCommunityName.in(), before.strCommunityName.in());

    // Cancel writes nothing.
    f.script = [](QDialog&) { return int(QDialog::Rejected); };
    // Run returns true for a rejected dialog too: it tells that the command was handled, not that
    // anything was stored.
    ASSERT_TRUE(f.commands.Run(kCmdSnmpPreferences, classic, {}));
    EXPECT_TRUE(Settle(f.Work()));
    ASSERT_TRUE(fresh.doc.GetUnitCollection().GetUnitSnmpPrefs(classic.GetMacAddress(), after, false));
    EXPECT_EQ(after.lTimeout, before.lTimeout + 250);
}

// The server stores a unit's preferences without asking the unit; the read
// with them that follows is the first to find it silent, and says so.
TEST(SnmpCommands, PreferencesOfASilentUnitAreStoredAndTheSilenceIsSaid)
{
    CSnmpCommandsFixture f;
    const std::string mac = World().DeadMac();
    const CUnitId dead = f.Unit(mac);
    VxCore::UnitSnmpPref before{};
    ASSERT_TRUE(f.doc.GetUnitCollection().GetUnitSnmpPrefs(mac, before, false));
    f.script = Expecting<CSnmpPrefsDlg>([&](CSnmpPrefsDlg& d) {
        d.MaxRepetitionsEdit()->setText(QString::number(before.lMaxRepetitions + 1));
        QTest::mouseClick(d.OkButton(), Qt::LeftButton);
        return d.result();
    });
    ASSERT_TRUE(f.commands.Run(kCmdSnmpPreferences, dead, {}));
    EXPECT_TRUE(Settle(f.Work()));
    // Comparing the whole vector also proves that this is the only message shown.
    EXPECT_EQ(f.prompter.texts,
              std::vector<std::string>{"The SNMP preferences of unit " + mac +
                                       " were stored on the server, but the unit did not answer when read with them. "
                                       "It is shown offline until it answers."});
    CClientDocument fresh;
    VxCore::UnitSnmpPref after{};
    ASSERT_TRUE(fresh.doc.GetUnitCollection().GetUnitSnmpPrefs(mac, after, false));
    EXPECT_EQ(after.lMaxRepetitions, before.lMaxRepetitions + 1);
    // Puts the old preferences back, as the unit is used by other tests.
    EXPECT_TRUE(fresh.doc.GetUnitCollection().SetUnitSnmpPrefs(mac, before, std::string(), std::string(), false));
}

// Cancel of the read that follows the write: the preferences stay stored,
// the log line says so, and nothing more is asked of the operator.
TEST(SnmpCommands, CancelOfTheReadAfterStoringPreferencesIsSaid)
{
    fwtest::SimulatedUnit& agent = World().Unit("classic");
    CSnmpCommandsFixture f;
    const CUnitId classic = f.Unit(World().Mac("classic"));
    const std::string mac = classic.GetMacAddress();
    std::vector<std::string> log;
    // Declared after the log and the fixture it refers to, so an early return from a failed ASSERT
    // destroys it before them. The optional lets the test end it sooner.
    std::optional<fwwait::CLineFunction> lineSink;
    lineSink.emplace(f.Work(), [&log](const QString& line, fwwait::ELine) { log.push_back(line.toStdString()); });
    VxCore::UnitSnmpPref before{};
    ASSERT_TRUE(f.doc.GetUnitCollection().GetUnitSnmpPrefs(mac, before, false));
    f.script = Expecting<CSnmpPrefsDlg>([&](CSnmpPrefsDlg& d) {
        // Suspended only once the dialog is open, so that opening it is not held up. The read
        // after the write then stays unanswered long enough for the poll to find its notice.
        EXPECT_TRUE(agent.Suspend());
        d.MaxRepetitionsEdit()->setText(QString::number(before.lMaxRepetitions + 1));
        QTest::mouseClick(d.OkButton(), Qt::LeftButton);
        return d.result();
    });
    QString noticeText;
    QTimer poll;
    // Fires while the run serves events. Matching the label as well as the object name keeps it
    // from cancelling the notice of an earlier step, such as the write itself.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* notice = qobject_cast<QProgressDialog*>(w);
            if (notice == nullptr || notice->objectName() != "waitNotice" || !notice->isVisible() ||
                !notice->labelText().contains("are stored")) {
                continue;
            }
            // Copied before the click, since the notice may be gone once it is cancelled.
            noticeText = notice->labelText();
            if (auto* cancel = notice->findChild<QPushButton*>()) {
                QTest::mouseClick(cancel, Qt::LeftButton);
            }
            return;
        }
    });
    poll.start(20);
    // Kept and asserted only after the cleanup: an ASSERT here would leave the test with the agent
    // still suspended.
    const bool ran = f.commands.Run(kCmdSnmpPreferences, classic, {});
    EXPECT_TRUE(Settle(f.Work()));
    poll.stop();
    // Cancel ends the wait, but a worker may still be in its read. Waiting before the agent
    // resumes keeps that read from being answered late.
    EXPECT_TRUE(f.Work().Workers().WaitForWorkers(std::chrono::minutes(1)));
    lineSink.reset();
    agent.Resume();
    CClientDocument fresh;
    {
        // The server saw the unit silent: a live read brings it back.
        fresh.doc.GetUnitCollection().GetUnitInfo(fresh.Unit(mac).m_unitNumber, true, true);
    }
    VxCore::UnitSnmpPref after{};
    ASSERT_TRUE(fresh.doc.GetUnitCollection().GetUnitSnmpPrefs(mac, after, false));
    // Restored before the remaining checks so that a failing one cannot skip it; they compare the
    // copy already read into `after`.
    EXPECT_TRUE(fresh.doc.GetUnitCollection().SetUnitSnmpPrefs(mac, before, std::string(), std::string(), false));
    ASSERT_TRUE(ran);
    EXPECT_EQ(noticeText.toStdString(),
              "The SNMP preferences of unit " + mac + " are stored; reading the unit with them\u2026");
    EXPECT_EQ(log, std::vector<std::string>{"The SNMP preferences of unit " + mac +
                                            " are stored; reading the unit with them: cancelled."});
    EXPECT_EQ(f.prompter.texts, std::vector<std::string>{});
    EXPECT_EQ(after.lMaxRepetitions, before.lMaxRepetitions + 1);
}

TEST(SnmpCommands, SnmpV3UsersOpenOnTheUnit)
{
    CSnmpCommandsFixture f;
    const CUnitId gen5 = f.Unit(World().Mac("gen5"));
    std::vector<std::string> users;
    // This dialog is run by the SNMP tools' host, not by the fixture's script, which stays unset
    // here. Returning Rejected closes it without accepting anything.
    f.snmpHost.runDialog = [&users](QDialog& dialog) {
        auto* d = dynamic_cast<CSnmpV3UsersDlg*>(&dialog);
        EXPECT_NE(d, nullptr);
        // The null test is needed because EXPECT_NE does not stop the callback, and ASSERT cannot
        // be used in a lambda that returns int.
        for (int i = 0; d != nullptr && i < d->UserList()->topLevelItemCount(); ++i) {
            users.push_back(d->UserList()->topLevelItem(i)->text(0).toStdString());
        }
        return int(QDialog::Rejected);
    };
    ASSERT_TRUE(f.commands.Run(kCmdSnmpV3Users, gen5, {}));
    EXPECT_TRUE(Settle(f.Work()));
    // If no dialog was run, the host's first message, when there is one, is printed to show why.
    EXPECT_EQ(f.snmpHost.dialogsRun, 1) << (f.snmpHost.prompter.texts.empty() ? "" : f.snmpHost.prompter.texts[0]);
    EXPECT_FALSE(users.empty());

    // Without the SNMP tools' window these commands are not run here.
    CUnitCommands bare(*f.tree, f.prompter);
    EXPECT_FALSE(bare.Run(kCmdSnmpPreferences, gen5, {}));
    EXPECT_FALSE(bare.Run(kCmdSnmpV3Users, gen5, {}));
}

}  // namespace
