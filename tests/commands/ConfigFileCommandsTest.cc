// The configuration-file commands of the unit menu on the demo server:
// transfer to the unit (management-server settings first when asked), save
// to XML and save as a TGX script, each on several targets with one line
// per unit, and the text log the script's lines go to.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QXmlStreamReader>

#include "client/shell/commands/UnitDownloadConfigDlg.h"
#include "client/shell/commands/UnitSaveToTgxDlg.h"
#include "client/shell/commands/UnitSaveToXmlDlg.h"
#include "platform/paths/Paths.h"
#include "tests/commands/CommandsFixture.h"

namespace {


using CConfigFileFixture = CScriptedCommandsFixture;

// The script plays the operator while Run waits: it fills in the settings, picks the targets and
// presses OK. The outcome is then checked twice, in the log lines and in values read back from the
// units.
TEST(ConfigFileCommands, TransferToUnitSendsTheManagementServerFirstWhenAsked)
{
    CConfigFileFixture f;
    f.script = Expecting<CUnitDownloadConfigDlg>([&f](CUnitDownloadConfigDlg& d) {
        EXPECT_TRUE(d.SettingsGroup()->isEnabled());
        d.ApplyBox()->setChecked(true);
        d.EnableBox()->setChecked(true);
        d.DhcpBox()->setChecked(false);
        // Typed keys go in at the cursor, so text already in the field would otherwise mix with
        // the new address.
        d.AddressEdit()->clear();
        QTest::keyClicks(d.AddressEdit(), "127.0.0.4");
        d.OnSetTargets();
        // Choosing targets can go on from the event loop, so the list is read only once no work is
        // pending.
        EXPECT_TRUE(Settle(f.Work()));
        EXPECT_EQ(d.Targets().size(), 3u);  // both types and the dead unit
        SaveScreenshot(d, FW_SCREENSHOT_DIR, "download_config_dialog");
        return ClickOk(d);
    });
    ASSERT_TRUE(f.Run(kCmdTransferToUnit));
    // An ASSERT, because the lines below index logs[0].
    ASSERT_EQ(f.host.logs.size(), 1u);
    EXPECT_EQ(f.host.logs[0].first, "Transfer configuration file to unit");
    // Per unit: the management server, then the transfer.
    EXPECT_EQ(SilentAsOne(f.host.logs[0].second),
              f.classicMac + " : Success Fleetwarden Config.\n" + f.classicMac + " : Success \n" + f.gen5Mac +
                  " : Success Fleetwarden Config.\n" + f.gen5Mac + " : Success \n" + f.deadMac +
                  " : ERROR - no answer\n" + f.deadMac + " : ERROR - no answer\n");
    // The log tells only what the client reports; this shows that the typed address reached the
    // unit.
    EXPECT_EQ(ServedValue(World().Unit("classic"), ".1.3.6.1.4.1.4935.20.1.1.4.3.0"), "127.0.0.4");
    EXPECT_EQ(ServedValue(World().Unit("classic"), kCommand), "8");
    EXPECT_EQ(ServedValue(World().Unit("gen5"), kCommand), "8");
}

// One open dialog takes every case in turn, and the script finally answers Rejected, so the
// accepted cases send nothing either.
TEST(ConfigFileCommands, TransferToUnitTakesOnlyAnIpv4StaticAddress)
{
    CConfigFileFixture f;
    const struct {
        const char* text;
        bool dhcp;
        bool accepted;
    } cases[] = {
        {"999.1.1.1", false, false}, {"1.2.3", false, false},   {"1.2.3.4.5", false, false},
        {"1.2.3.x", false, false},   {"1..3.4", false, false},  {"", false, false},
        {"host.example", true, false}, {"", true, true},        {"10.0.0.255", false, true},
    };
    f.script = Expecting<CUnitDownloadConfigDlg>([&](CUnitDownloadConfigDlg& d) {
        d.ApplyBox()->setChecked(true);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.text);
            f.prompter.texts.clear();
            d.setResult(QDialog::Rejected);
            d.DhcpBox()->setChecked(c.dhcp);
            // setText skips any input validator, so even text that could not be typed reaches the
            // check behind OK.
            d.AddressEdit()->setText(c.text);
            EXPECT_EQ(ClickOk(d) == QDialog::Accepted, c.accepted);
            // A refusal must come with a message, and an accepted address must raise none.
            EXPECT_EQ(f.prompter.texts.empty(), c.accepted);
        }
        // Nothing is sent from here.
        return int(QDialog::Rejected);
    });
    // Run is true although the dialog was cancelled; the empty log is what shows that nothing was
    // sent.
    ASSERT_TRUE(f.Run(kCmdTransferToUnit));
    EXPECT_TRUE(f.host.logs.empty());
}

TEST(ConfigFileCommands, SaveToXmlAsksBeforeIncludingTheSnmpSettings)
{
    CConfigFileFixture f;
    f.script = Expecting<CUnitSaveToXmlDlg>([&f](CUnitSaveToXmlDlg& d) {
        EXPECT_TRUE(d.TransferBox()->isChecked());
        EXPECT_TRUE(d.SnmpSpecificBox()->isEnabled());
        // This tick is what makes OK ask the question below.
        d.SnmpSpecificBox()->setChecked(true);
        d.OnSetTargets();
        EXPECT_TRUE(Settle(f.Work()));
        SaveScreenshot(d, FW_SCREENSHOT_DIR, "save_to_xml_dialog");
        // Cancel on the question keeps the dialog open; OK closes it.
        f.prompter.answer = CPrompter::kAnswerNo;
        EXPECT_EQ(ClickOk(d), int(QDialog::Rejected));
        f.prompter.answer = CPrompter::kAnswerOk;
        return ClickOk(d);
    });
    ASSERT_TRUE(f.Run(kCmdSaveXml));
    // Two captions, because each click on OK asks anew: once answered No, once OK. Being an
    // ASSERT, it also guards texts[0].
    ASSERT_EQ(f.prompter.captions, std::vector<std::string>(2, "Include SNMP specific settings?"));
    EXPECT_EQ(f.prompter.texts[0],
              "You have selected to include SNMP specific settings in the generated XML configuration file. The "
              "content of the file SnmpGenericTemplate.xml located in the DefaultCfgFile folder will be appended to "
              "the generated XML configuration file.\n\nAre you sure you want to include SNMP specific settings?\n\n"
              "Note that the SNMP settings might not reflect the actual values from the unit.");
    ASSERT_EQ(f.host.logs.size(), 1u);
    EXPECT_EQ(f.host.logs[0].first, "SaveConfigWithSnmpSpecific");
    // A transfer that worked leaves no line; one that failed leaves its own.
    EXPECT_EQ(SilentAsOne(f.host.logs[0].second), f.classicMac + " : Success \n" + f.gen5Mac + " : Success \n" +
                                                        f.deadMac + " : ERROR - no answer\n" + f.deadMac +
                                                        " : ERROR - no answer\n");
    // Read after both steps, so it holds the action given last, the save.
    EXPECT_EQ(ServedValue(World().Unit("classic"), kCommand), "3");
    // Each {MAC}.xml is the XML form, the classic unit's assignment form
    // notwithstanding.
    for (const std::string& mac : {f.classicMac, f.gen5Mac}) {
        SCOPED_TRACE(mac);
        QFile file(QString::fromStdString(fw::paths::CfgFileDir() + "/" + mac + ".xml"));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QXmlStreamReader xml(&file);
        int objects = 0;
        // atEnd() also turns true on a parse error, so the loop ends on a broken file and
        // hasError() has to be checked afterwards.
        while (!xml.atEnd()) {
            if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("Object")) ++objects;
        }
        EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
        // An empty but well-formed document would pass the error check alone.
        EXPECT_GT(objects, 0);
    }
}

// OK is pressed twice, first with the transfer ticked and the question refused, then with it
// unticked. The second press must go through without a question.
TEST(ConfigFileCommands, TgxScriptLinesGoToTheTextLog)
{
    CConfigFileFixture f;
    f.script = Expecting<CUnitSaveToTgxDlg>([&f](CUnitSaveToTgxDlg& d) {
        EXPECT_TRUE(d.TransferBox()->isChecked());
        f.prompter.answer = CPrompter::kAnswerNo;
        EXPECT_EQ(ClickOk(d), int(QDialog::Rejected));
        EXPECT_EQ(f.prompter.captions,
                  std::vector<std::string>{"Transfer configuration file from unit before proceeding?"});
        // Without the transfer nothing is asked.
        d.TransferBox()->setChecked(false);
        d.OnSetTargets();
        EXPECT_TRUE(Settle(f.Work()));
        SaveScreenshot(d, FW_SCREENSHOT_DIR, "save_to_tgx_dialog");
        return ClickOk(d);
    });
    ASSERT_TRUE(f.Run(kCmdSaveTgx));
    // Still the one question from the first click.
    EXPECT_EQ(f.prompter.texts.size(), 1u);
    EXPECT_TRUE(f.host.logs.empty());
    // The fixture stores this text when the log dialog opens. The silent unit has one line here,
    // against two in the XML test, because no transfer was tried before the save.
    ASSERT_EQ(f.textLog.size(), 1u);
    // The other type has no script: never a candidate.
    EXPECT_EQ(SilentAsOne(f.textLog[0]), f.classicMac + " : Success \n" + f.deadMac + " : ERROR - no answer\n");
    EXPECT_EQ(ServedValue(World().Unit("classic"), kCommand), "4");
}

}  // namespace
