// The file-server actions of the unit menu on the demo server: the server's
// settings sent first when asked, the action on each target, one result
// line each, and the unit's values read back with snmpget.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>

#include "client/shell/commands/UnitRemoteFileLocationActionDlg.h"
#include "client/shell/commands/UnitUploadStartupConfigDlg.h"
#include "tests/commands/CommandsFixture.h"

namespace {

const std::string kServer = ".1.3.6.1.4.1.4935.20.1.2.";  // the file-server groups of the classic type

std::string Served(const std::string& oid)
{
    return ServedValue(World().Unit("classic"), oid);
}

void Type(QLineEdit* edit, const QString& text)
{
    edit->clear();
    QTest::keyClicks(edit, text);
}

struct CFileServerFixture : CScriptedCommandsFixture {
    // The classic unit's action `name` from its menu.
    bool RunAction(const std::string& name)
    {
        CUnitTemplate* item = tree->GetRootTemplate()->FindUnitItem(classic.m_unitNumber);
        EXPECT_NE(item, nullptr);
        const int command = item != nullptr ? ActionCommand(*item, name) : 0;
        EXPECT_NE(command, 0) << name;
        return command != 0 && Run(command);
    }
};

TEST(FileServerActions, FirmwareDownloadSendsTheServerThenSavesAndRunsOnEachTarget)
{
    CFileServerFixture f;
    f.script = Expecting<CUnitRemoteFileLocationActionDlg>([&f](CUnitRemoteFileLocationActionDlg& d) {
        // Firmware may go to other units; the type has the short (Belvorix)
        // form, so there is no file name; nothing is editable until asked.
        EXPECT_TRUE(d.TargetButton()->isEnabled());
        EXPECT_TRUE(d.PathEdit()->isHidden());
        EXPECT_FALSE(d.AddressEdit()->isEnabled());
        EXPECT_FALSE(d.SaveRunningBox()->isEnabled());
        QTest::mouseClick(d.ApplyBox(), Qt::LeftButton);
        EXPECT_TRUE(d.AddressEdit()->isEnabled());
        EXPECT_TRUE(d.SaveRunningBox()->isEnabled());
        Type(d.AddressEdit(), "127.0.0.9");
        // A port out of range keeps the dialog open and says why.
        for (const char* bad : {"70000", "x1", ""}) {
            Type(d.PortEdit(), bad);
            EXPECT_EQ(ClickOk(d), int(QDialog::Rejected)) << bad;
        }
        EXPECT_EQ(f.prompter.texts, std::vector<std::string>(3, "Please enter an integer between 0 and 65535."));
        Type(d.PortEdit(), "6969");
        d.SaveRunningBox()->setChecked(true);
        d.OnSetTargets();
        EXPECT_TRUE(Settle(f.Work()));
        EXPECT_EQ(d.Targets().size(), 2u);
        SaveScreenshot(d, FW_SCREENSHOT_DIR, "remote_file_location_dialog");
        return ClickOk(d);
    });
    ASSERT_TRUE(f.RunAction("DownloadFirmwareDigital"));
    ASSERT_EQ(f.host.logs.size(), 1u);
    EXPECT_EQ(f.host.logs[0].first, "DownloadFirmwareDigital");
    // Per unit: both firmware forms, the save, then the download; the dead
    // unit gets its own lines and the others still run.
    const std::string dead = f.deadMac + " : ERROR - no answer\n";
    EXPECT_EQ(SilentAsOne(f.host.logs[0].second),
              f.classicMac + " : Success FirmwareDownloadBelvorix.\n" + f.classicMac +
                  " : Success FirmwareDownloadDigital Config.\n" + f.classicMac + " : Success \n" + f.classicMac +
                  " : Success \n" + dead + dead + dead + dead);
    EXPECT_EQ(Served(kServer + "94.1.0"), "127.0.0.9");
    EXPECT_EQ(Served(kServer + "94.2.0"), "6969");
    EXPECT_EQ(Served(kServer + "92.1.0"), "127.0.0.9");
    EXPECT_EQ(Served(kServer + "92.2.0"), "6969");
    EXPECT_EQ(Served(kCommand), "6");
}

TEST(FileServerActions, StartupDownloadGoesToTheUnitOnlyAndSendsNothingUnasked)
{
    CFileServerFixture f;
    const std::string address = Served(kServer + "90.1.0");
    f.script = Expecting<CUnitRemoteFileLocationActionDlg>([](CUnitRemoteFileLocationActionDlg& d) {
        EXPECT_FALSE(d.TargetButton()->isEnabled());
        EXPECT_FALSE(d.ApplyBox()->isChecked());
        Type(d.AddressEdit(), "127.0.0.8");  // typed, but not to be applied
        return ClickOk(d);
    });
    ASSERT_TRUE(f.RunAction("DownloadStartupConfigDigital"));
    ASSERT_EQ(f.host.logs.size(), 1u);
    EXPECT_EQ(f.host.logs[0].first, "DownloadStartupConfigDigital");
    EXPECT_EQ(f.host.logs[0].second, f.classicMac + " : Success \n");
    EXPECT_EQ(Served(kServer + "90.1.0"), address);
    EXPECT_EQ(Served(kCommand), "5");

    // Cancel: no remote call at all.
    f.script = [](QDialog&) { return int(QDialog::Rejected); };
    ASSERT_TRUE(f.RunAction("DownloadStartupConfigDigital"));
    EXPECT_TRUE(f.host.logs.empty());
}

// The dialog on its own: which forms it was given decides the fields it
// shows and the forms OK writes the server into.
TEST(FileServerActions, TheDialogWritesTheServerIntoEveryFormItWasGiven)
{
    CTreeFixture f;
    CStartupConfigurationDownloadDigital digital;
    digital.GetStruct().strPath = CORBA::string_dup("units/startup.cfg");
    const CStartupConfigurationDownloadBelvorix belvorix;
    const struct {
        const char* what;
        bool withBelvorix;
        bool withDigital;
        bool applyOffered;
        bool pathShown;
    } cases[] = {
        {"neither form readable", false, false, false, true},
        {"the Digital form names the file", false, true, true, true},
        {"the Belvorix form has no file name", true, false, true, false},
        {"both forms: both get the server", true, true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CFileServerGroups groups;
        groups.fileKind = CFileServerGroups::kStartupConfiguration;
        if (c.withBelvorix) groups.startupBelvorix = belvorix;
        if (c.withDigital) groups.startupDigital = digital;
        CUnitRemoteFileLocationActionDlg d("Download startup configuration", f.Unit(World().Mac("classic")), {},
                                           *f.tree, nullptr, f.prompter, true, false, groups);
        d.show();
        EXPECT_EQ(d.ApplyBox()->isEnabled(), c.applyOffered);
        EXPECT_EQ(d.PathEdit()->isVisible(), c.pathShown);
        d.ApplyBox()->setChecked(true);
        Type(d.AddressEdit(), "127.0.0.3");
        Type(d.PortEdit(), "1069");
        ASSERT_EQ(ClickOk(d), int(QDialog::Accepted));
        const CFileServerGroups& out = d.Groups();
        EXPECT_EQ(out.startupBelvorix.has_value(), c.withBelvorix);
        EXPECT_EQ(out.startupDigital.has_value(), c.withDigital);
        if (out.startupBelvorix) {
            EXPECT_STREQ(out.startupBelvorix->GetStruct().strAddress.in(), "127.0.0.3");
            EXPECT_EQ(out.startupBelvorix->GetStruct().usPort, 1069);
        }
        if (out.startupDigital) {
            EXPECT_STREQ(out.startupDigital->GetStruct().strAddress.in(), "127.0.0.3");
            EXPECT_EQ(out.startupDigital->GetStruct().usPort, 1069);
            EXPECT_STREQ(out.startupDigital->GetStruct().strPath.in(), "units/startup.cfg");
        }
    }
}

TEST(FileServerActions, UploadGivesEachUnitAFileNameOfItsOwn)
{
    CFileServerFixture f;
    f.script = Expecting<CUnitUploadStartupConfigDlg>([&f](CUnitUploadStartupConfigDlg& d) {
        EXPECT_TRUE(d.TargetButton()->isEnabled());
        QTest::mouseClick(d.ApplyBox(), Qt::LeftButton);
        EXPECT_TRUE(d.PathEdit()->isEnabled());
        Type(d.AddressEdit(), "127.0.0.7");
        Type(d.PortEdit(), "1069");
        Type(d.PathEdit(), "ignored.cfg");
        d.OnSetTargets();
        EXPECT_TRUE(Settle(f.Work()));
        // Several targets: the file name is the unit's own.
        EXPECT_FALSE(d.PathEdit()->isEnabled());
        SaveScreenshot(d, FW_SCREENSHOT_DIR, "upload_startup_config_dialog");
        return ClickOk(d);
    });
    ASSERT_TRUE(f.RunAction("UploadStartupConfigDigital"));
    ASSERT_EQ(f.host.logs.size(), 1u);
    EXPECT_EQ(f.host.logs[0].first, "UploadStartupConfigDigital");
    // Per unit: the server settings, then the upload.
    EXPECT_EQ(SilentAsOne(f.host.logs[0].second),
              f.classicMac + " : Success StartupConfigurationUploadDigital Config.\n" + f.classicMac +
                  " : Success \n" + f.deadMac + " : ERROR - no answer\n" + f.deadMac + " : ERROR - no answer\n");
    EXPECT_EQ(Served(kServer + "91.1.0"), "127.0.0.7");
    EXPECT_EQ(Served(kServer + "91.2.0"), "1069");
    EXPECT_EQ(Served(kServer + "91.3.0"), f.classicMac + ".cfg");
    EXPECT_EQ(Served(kCommand), "7");
}

}  // namespace
