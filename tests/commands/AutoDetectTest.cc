// Unit auto-detection: a scan of loopback agents through the server, Stop in
// mid-scan, adding what was found, and the dialog's values.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

#include <QLabel>
#include <QPointer>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>

#include "client/controls/IpEdit.h"
#include "client/controls/ListCtrlEx.h"
#include "client/session/CorbaException.h"
#include "client/session/UnitCollection.h"
#include "client/async/BackgroundCall.h"
#include "client/async/WindowHold.h"
#include "common/qt/DialogRunner.h"
#include "client/shell/commands/UnitAutoDetectDlg.h"
#include "client/snmptools/snmpv3/SnmpPrefsDlg.h"
#include "tests/commands/CommandsFixture.h"
#include "tests/snmptools/SnmpToolsTestHost.h"

namespace {

int LastField(const std::string& address)
{
    return std::stoi(address.substr(address.rfind('.') + 1));
}

std::vector<std::string> Rows(CListCtrlEx& list)
{
    std::vector<std::string> rows;
    for (int i = 0; i < list.topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = list.topLevelItem(i);
        const bool checkable = row->flags().testFlag(Qt::ItemIsUserCheckable);
        rows.push_back((row->text(1) + (checkable ? (row->checkState(0) == Qt::Checked ? " [x]" : " [ ]") : "")).toStdString());
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

// Scans from `address` to the last field `to` of its subnet.
void Scan(CUnitAutoDetectDlg& dialog, const std::string& address, int to)
{
    const QStringList f = QString::fromStdString(address).split('.');
    dialog.SetSubnet(f[0].toInt(), f[1].toInt(), f[2].toInt());
    const int from = f[3].toInt();
    dialog.FromField(3)->setText(QString::number(from));
    dialog.ToLastField()->setText(QString::number(to));
    QTest::mouseClick(dialog.StartButton(), Qt::LeftButton);
    ASSERT_TRUE(dialog.IsScanning());
    EXPECT_EQ(dialog.StartButton()->text().toStdString(), "Stop");
    EXPECT_FALSE(dialog.OkButton()->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.IsScanning(), 60000);
    EXPECT_EQ(dialog.StartButton()->text().toStdString(), "Start");
}

TEST(AutoDetect, FindsTheLoopbackUnitsAndAddsTheCheckedOnes)
{
    const std::string classicMac = World().Mac("classic");
    const std::string gen5Mac = World().Mac("gen5");
    // The classic unit is forgotten by the server, so the scan finds it new.
    {
        CClientDocument other;
        std::string error;
        ASSERT_TRUE(other.doc.DeleteUnit(other.Unit(classicMac), error)) << error;
    }
    CTreeFixture f;
    const std::string classic = World().Unit("classic").Address();
    const std::string gen5 = World().Unit("gen5").Address();

    CUnitAutoDetectDlg dialog(*f.tree, CAutoDetectValues());
    dialog.show();
    // A range that ends before it starts scans its first address only.
    Scan(dialog, classic, LastField(classic) - 1);
    EXPECT_EQ(dialog.ToLastField()->text().toInt(), LastField(classic));
    EXPECT_EQ(Rows(*dialog.ResultList()), std::vector<std::string>{classicMac + " [x]"});

    // The rows of a scan add to those before: the known unit is listed
    // unchecked, the classic unit found again is not listed twice.
    Scan(dialog, gen5, LastField(gen5));
    Scan(dialog, classic, LastField(classic));
    std::vector<std::string> both = {classicMac + " [x]", gen5Mac + " [ ]"};
    std::sort(both.begin(), both.end());
    EXPECT_EQ(Rows(*dialog.ResultList()), both);
    EXPECT_TRUE(dialog.OkButton()->isEnabled());
    SaveScreenshot(dialog, FW_SCREENSHOT_DIR, "unit_detection_dialog");

    QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
    // The units are added off the GUI thread.
    ASSERT_TRUE(QTest::qWaitFor([&f] { return f.Work().Pending() == 0; }, 60000));
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    CUnitId added;
    ASSERT_TRUE(f.doc.GetUnitCollection().FindUnitIdByMacAddress(classicMac, added));
    EXPECT_TRUE(added.m_present);
    EXPECT_EQ(dialog.UnitToSelect(), added.m_unitNumber);
    EXPECT_NE(f.tree->GetRootTemplate()->FindUnitItem(added.m_unitNumber), nullptr);
    // And the server has it again.
    CClientDocument fresh;
    EXPECT_EQ(fresh.Unit(classicMac).m_macAddress, classicMac);
}

TEST(AutoDetect, NothingFoundGivesOneRowWithoutABox)
{
    CTreeFixture f;
    CUnitAutoDetectDlg dialog(*f.tree, CAutoDetectValues(), nullptr,
                              [](const QString&, const CScanPreferences&, CDetectedUnit&) { return false; });
    Scan(dialog, "127.0.0.1", 3);
    ASSERT_EQ(dialog.ResultList()->topLevelItemCount(), 1);
    EXPECT_EQ(dialog.ResultList()->topLevelItem(0)->text(0).toStdString(), "<none>");
    EXPECT_FALSE(dialog.OkButton()->isEnabled());
}

// The server goes away during a scan: the dialog closes and the window's
// lost-connection handling has the failure, no box of the dialog's own.
TEST(AutoDetect, ALostServerGoesToTheLostConnectionHandling)
{
    CTreeFixture f;
    f.host.takeCorbaFailures = true;
    CUnitAutoDetectDlg dialog(*f.tree, CAutoDetectValues(), nullptr,
                              [](const QString& address, const CScanPreferences&, CDetectedUnit&) -> bool {
                                  if (address.endsWith(".2")) throw new CCorbaException(CORBA::TRANSIENT());
                                  return false;
                              });
    dialog.show();
    Scan(dialog, "127.0.0.1", 5);
    EXPECT_EQ(dialog.result(), int(QDialog::Rejected));
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(f.host.corbaFailures.size(), 1u);
    EXPECT_TRUE(f.prompter.texts.empty()) << ::testing::PrintToString(f.prompter.texts);
}

// Lets the scan's addresses answer one at a time, when the test says so;
// one left waiting gives up after a minute, so a scan that waits for it
// cannot hang the suite.
class AnswerGate {
public:
    void Pass()
    {
        std::unique_lock<std::mutex> lock(m_lock);
        ++m_waiting;
        m_changed.notify_all();
        m_changed.wait_for(lock, std::chrono::seconds(60), [this] { return m_tickets > 0; });
        if (m_tickets > 0) --m_tickets;
        --m_waiting;
        m_changed.notify_all();
    }
    void Let()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        ++m_tickets;
        m_changed.notify_all();
    }
    // True once an address waits to answer.
    bool AwaitWaiting()
    {
        std::unique_lock<std::mutex> lock(m_lock);
        return m_changed.wait_for(lock, std::chrono::seconds(60), [this] { return m_waiting > 0 && m_tickets == 0; });
    }
    int Waiting()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_waiting;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    int m_waiting = 0;
    int m_tickets = 0;
};

TEST(AutoDetect, StopReturnsAtOnceAndLaterResultsAreDropped)
{
    CTreeFixture f;
    std::atomic<int> tried{0};
    AnswerGate gate;
    // Every address answers, once let.
    CUnitDetectionScan::Detector detector = [&tried, &gate](const QString& address, const CScanPreferences&,
                                                            CDetectedUnit& found) {
        ++tried;
        gate.Pass();
        found.address = address;
        found.mac = "02005E0000" + address.section('.', 3).rightJustified(2, '0').toStdString();
        return true;
    };
    CUnitAutoDetectDlg dialog(*f.tree, CAutoDetectValues(), nullptr, detector);
    QSignalSpy finished(&dialog.Scan(), &CUnitDetectionScan::Finished);
    dialog.SetSubnet(127, 0, 0);
    dialog.FromField(3)->setText("1");
    dialog.ToLastField()->setText("200");
    QTest::mouseClick(dialog.StartButton(), Qt::LeftButton);
    ASSERT_TRUE(gate.AwaitWaiting());
    gate.Let();
    QTRY_COMPARE_WITH_TIMEOUT(dialog.ResultList()->topLevelItemCount(), 1, 60000);
    EXPECT_EQ(dialog.StatusText()->text().toStdString().rfind("127.0.0.", 0), 0u);

    // Stop with the second address waiting to answer: the click returns
    // while it still waits.
    ASSERT_TRUE(gate.AwaitWaiting());
    QTest::mouseClick(dialog.StartButton(), Qt::LeftButton);
    EXPECT_EQ(gate.Waiting(), 1) << "Stop waited for the address in flight";
    EXPECT_FALSE(dialog.IsScanning());
    EXPECT_EQ(dialog.StartButton()->text().toStdString(), "Start");
    // The address in flight ends, its unit is not listed, nothing more is tried.
    gate.Let();
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 60000);
    EXPECT_EQ(dialog.ResultList()->topLevelItemCount(), 1);
    EXPECT_EQ(tried.load(), 2);
}

// A close request to the window under a running scan is kept until the
// dialog ends (the scan's results are the operator's to take or leave),
// and the dialog says that the close waits for it.
TEST(AutoDetect, ACloseKeptUntilTheDialogEndsIsSaidOnTheDialog)
{
    CTreeFixture f;
    AnswerGate gate;
    CUnitDetectionScan::Detector detector = [&gate](const QString&, const CScanPreferences&, CDetectedUnit&) {
        gate.Pass();
        return false;
    };
    fwwait::WatchCloseRequests(f.Work());
    QPointer<CUnitAutoDetectDlg> dialog = new CUnitAutoDetectDlg(*f.tree, CAutoDetectValues(), &f.frame, detector);
    fwdialog::Open(dialog, nullptr);
    ASSERT_TRUE(fwtest::ServeUntil([&] { return dialog->isVisible(); }));
    const QString title = dialog->windowTitle();
    dialog->SetSubnet(127, 0, 0);
    dialog->FromField(3)->setText("1");
    dialog->ToLastField()->setText("200");
    fwtest::QueueClick(*dialog->StartButton());
    fwtest::FlushWindowSystemInput();
    ASSERT_TRUE(dialog->IsScanning());
    ASSERT_TRUE(gate.AwaitWaiting());
    EXPECT_EQ(dialog->windowTitle(), title) << "said before any close was asked";

    fwtest::QueueCloseRequest(f.frame);
    fwtest::FlushWindowSystemInput();
    EXPECT_TRUE(f.frame.isVisible()) << "closed under the dialog";
    EXPECT_EQ(dialog->windowTitle(), title + " \u2014 its window closes when this ends");
    SaveScreenshotWithTitle(*dialog, FW_SCREENSHOT_DIR, "detection_close_kept");

    // Stop, then Cancel: the window goes.
    fwtest::QueueClick(*dialog->StartButton());
    fwtest::FlushWindowSystemInput();
    EXPECT_FALSE(dialog->IsScanning());
    gate.Let();
    fwtest::QueueKey(*dialog, Qt::Key_Escape, "\x1b");
    EXPECT_TRUE(fwtest::ServeUntil([&] { return dialog.isNull() && !f.frame.isVisible(); }));
    EXPECT_TRUE(fwtest::ServeUntil([&] { return f.Work().Pending() == 0; }));
}

// An address the server holds: closing the dialog does not wait for it; the
// worker ends later and reports to nobody.
TEST(AutoDetect, ClosingTheDialogNeverWaitsForTheAddressInFlight)
{
    CTreeFixture f;
    std::promise<void> release;
    auto released = release.get_future().share();
    auto trying = std::make_shared<std::atomic<bool>>(false);
    auto ended = std::make_shared<std::atomic<bool>>(false);
    {
        CUnitAutoDetectDlg dialog(*f.tree, CAutoDetectValues(), nullptr,
                                  [released, trying, ended](const QString&, const CScanPreferences&, CDetectedUnit&) {
                                      *trying = true;
                                      released.wait_for(std::chrono::seconds(60));
                                      *ended = true;
                                      return false;
                                  });
        dialog.SetSubnet(127, 0, 0);
        dialog.FromField(3)->setText("1");
        dialog.ToLastField()->setText("1");
        QTest::mouseClick(dialog.StartButton(), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return trying->load(); }, 60000));
    }
    EXPECT_FALSE(ended->load()) << "the dialog waited for the address in flight";
    release.set_value();
    EXPECT_TRUE(f.Work().Workers().WaitForWorkers(std::chrono::minutes(1)));
    EXPECT_TRUE(ended->load());
}

TEST(AutoDetect, ValuesRoundTripAndLoopbackIsNeverOffered)
{
    CTreeFixture f;
    CAutoDetectValues values;
    values.subnet[0] = 10;
    values.subnet[1] = 20;
    values.subnet[2] = 30;
    values.timeoutMs = 750;
    // Retries take the preferences' whole range, up to 30000.
    values.retries = 30000;
    values.specificTimeout = true;
    CUnitAutoDetectDlg dialog(*f.tree, values, nullptr,
                              [](const QString& address, const CScanPreferences& prefs, CDetectedUnit&) {
                                  EXPECT_TRUE(address.startsWith("10.20.30."));
                                  EXPECT_EQ(prefs.pref.lSnmpVersion, -1);
                                  EXPECT_EQ(prefs.pref.lTimeout, 750);
                                  EXPECT_EQ(prefs.pref.lRetries, 30000);
                                  return false;
                              });
    EXPECT_EQ(dialog.FromField(0)->text().toStdString(), "10");
    dialog.FromField(3)->setText("5");
    dialog.ToLastField()->setText("6");
    QTest::mouseClick(dialog.StartButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.IsScanning(), 60000);
    EXPECT_EQ(dialog.Values().subnet[2], 30);
    EXPECT_EQ(dialog.Values().timeoutMs, 750);
    EXPECT_EQ(dialog.Values().retries, 30000);
    EXPECT_TRUE(dialog.Values().specificTimeout);

    // Without a stored subnet the computer's own is offered, never 127.x.
    CUnitAutoDetectDlg fresh(*f.tree, CAutoDetectValues());
    EXPECT_NE(fresh.FromField(0)->text().toStdString(), "127");
    int subnet[3] = {-1, -1, -1};
    if (LocalSubnet(subnet)) {
        EXPECT_NE(subnet[0], 127);
    }
}

// "SNMP Settings..." edits the specific preferences the scan then uses;
// it is open only while they are chosen and no scan runs.
TEST(AutoDetect, SnmpSettingsGiveTheScanItsOwnPreferences)
{
    CTreeFixture f;
    CTestHost snmpHost{f.host.work};
    std::vector<std::string> communities;
    CUnitAutoDetectDlg dialog(*f.tree, CAutoDetectValues(), nullptr,
                              [&communities](const QString&, const CScanPreferences& prefs, CDetectedUnit&) {
                                  communities.push_back(std::string(prefs.pref.strCommunityName.in()) + " " +
                                                        std::to_string(prefs.pref.lTimeout));
                                  return false;
                              });
    dialog.show();
    EXPECT_FALSE(dialog.SnmpSettingsButton()->isEnabled());  // no SNMP tools' window
    dialog.SetSnmpToolsHost(&snmpHost);
    EXPECT_FALSE(dialog.SnmpSettingsButton()->isEnabled());  // the default preferences chosen
    QTest::mouseClick(dialog.findChildren<QRadioButton*>().at(1), Qt::LeftButton);
    ASSERT_TRUE(dialog.SnmpSettingsButton()->isEnabled());
    snmpHost.runDialog = [](QDialog& d) {
        auto* prefs = dynamic_cast<CSnmpPrefsDlg*>(&d);
        EXPECT_NE(prefs, nullptr);
        if (prefs == nullptr) return int(QDialog::Rejected);
        prefs->show();
        EXPECT_EQ(prefs->VersionList()->count(), 3);
        prefs->CommunityEdit()->setText("scan-community");
        prefs->TimeoutEdit()->setText("800");
        SaveScreenshot(*prefs, FW_SCREENSHOT_DIR, "detection_snmp_settings_dialog");
        QTest::mouseClick(prefs->OkButton(), Qt::LeftButton);
        return prefs->result();
    };
    QTest::mouseClick(dialog.SnmpSettingsButton(), Qt::LeftButton);
    dialog.SetSubnet(127, 0, 0);
    dialog.FromField(3)->setText("5");
    dialog.ToLastField()->setText("5");
    QTest::mouseClick(dialog.StartButton(), Qt::LeftButton);
    EXPECT_FALSE(dialog.SnmpSettingsButton()->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.IsScanning(), 60000);
    EXPECT_EQ(communities, std::vector<std::string>{"scan-community 800"});
    EXPECT_EQ(dialog.Values().prefsChoice, 1);
    EXPECT_STREQ(dialog.Values().specific.pref.strCommunityName.in(), "scan-community");
}

}  // namespace
