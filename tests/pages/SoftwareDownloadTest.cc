// The Software Download item and dialogs without a server: which units get
// the item, the classic dialog's checks and mappings, and the fifth
// generation's firmware packs.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest/QTest>

#include "client/pages/SoftwareDownloadConfigDlg.h"
#include "client/pages/SoftwareDownloadConfigTemplate.h"
#include "client/pages/SoftwareDownloadConfig_gen5Dlg.h"
#include "tests/fixtures/qt/ScriptedPrompter.h"

namespace {

using T = CSoftwareDownloadConfigTemplate;

// The tests here need only an identity to build items and dialogs; the values come from the
// fixtures and are not read from a unit.
CUnitId Unit()
{
    return CUnitId("02005EA1B2C3", 1, 1, true);
}

// Turns a list of the item's abstraction constants into its ten-place flag vector. Each constant
// is used directly as an index, so it must lie between 0 and 9: operator[] does not check. An
// empty list gives ten times false, and a constant given twice changes nothing.
std::vector<bool> Flags(std::initializer_list<int> set)
{
    std::vector<bool> flags(10, false);
    for (int i : set) {
        flags[static_cast<size_t>(i)] = true;
    }
    return flags;
}

// The two families follow different rules. A classic unit needs servers, configuration, current
// addresses and last status together, and the cases without servers or last status fail for one
// missing flag. The time range is optional and not enough alone. For the fifth generation, one
// abstraction is enough.
TEST(SoftwareDownloadItem, ClassicUnitsNeedFourAbstractionsAndAnyFifthGenerationOneIsEnough)
{
    struct Case {
        const char* label;
        std::vector<bool> flags;
        bool created;
    } cases[] = {
        {"the four classic ones", Flags({T::kDownload, T::kConfig, T::kCurrentIpConfig, T::kLastStatus}), true},
        {"no last status", Flags({T::kDownload, T::kConfig, T::kCurrentIpConfig}), false},
        {"no servers", Flags({T::kConfig, T::kCurrentIpConfig, T::kLastStatus}), false},
        {"the time range alone", Flags({T::kConfigEx}), false},
        {"nothing", Flags({}), false},
        {"transfer alone", Flags({T::kTransfer}), true},
        {"installed packs alone", Flags({T::kInstalledPacks}), true},
        {"last installation alone", Flags({T::kLastInstallation}), true},
    };
    // The rule gets a template to judge beside the flags. This one has no flags itself, so the
    // outcome depends only on the vector of each case.
    T unit(Unit(), {});
    for (const Case& c : cases) {
        // The rule works on a copy, so the case table stays as written whatever is done to the
        // vector.
        std::vector<bool> flags = c.flags;
        EXPECT_EQ(T::CreationRule(unit, flags), c.created) << c.label;
    }
}

// A classic dialog on a unit with the given abstractions; without the
// unit type's enumerations its lists stay empty.
struct CClassicFixture : CWithApplication {
    CScriptedPrompter prompter;
    T item;
    // Keep this below prompter and item. Members are built in declaration order and the dialog's
    // constructor takes both; they are also destroyed in reverse, so the dialog goes first.
    CSoftwareDownloadConfigDlg dialog;

    // The defaults give a unit with servers and an empty time range. Passing false for download or
    // ex leaves out that value altogether, which stands for a unit without the abstraction and
    // differs from an empty value.
    explicit CClassicFixture(bool download = true, bool ex = true, long source = 0, const char* range = "")
        : item(Unit(), Flags({T::kDownload, T::kConfig, T::kConfigEx})),
          dialog(item, prompter, nullptr)
    {
        if (download) {
            // The braces zero the fields that are not set below.
            VxCore::SoftwareDownload d{};
            d.strPath = "/images/vx.img";
            d.bUseDhcp = false;
            d.strPrimaryStaticHost = "192.0.2.10";
            d.usPrimaryStaticPort = 6969;
            d.strSecondaryStaticHost = "192.0.2.11";
            d.usSecondaryStaticPort = 7070;
            CSoftwareDownload value;
            value.SetFromStruct(d);
            dialog.CopyIn(value);
        }
        // The periodic flag is not set here and so starts at 0, which is why one press of Space in
        // the copy-back test must turn it into 1.
        VxCore::SoftwareDownloadConfig c{};
        c.strFileLocation = "remote/dir";
        c.lProvisionSource = source;
        // No enumeration is loaded, so no list entry matches this protocol or the time of day
        // below. The copy-back test uses both to show that an OK with empty lists does not
        // overwrite them.
        c.lProtocol = 7;
        c.strUsername = "loader";
        c.strPassword = "pw";
        c.lRestartEnable = 1;
        c.lTimeOfDay = 5;
        CSoftwareDownloadConfig config;
        config.SetFromStruct(c);
        dialog.SetSoftwareDownloadConfig(config, CUnitAbstractionInfo());
        if (ex) {
            VxCore::SoftwareDownloadConfigEx e;
            e.strTimeRange = range;
            CSoftwareDownloadConfigEx value;
            value.SetFromStruct(e);
            dialog.CopyIn(value);
        }
        // All values must be in before this call, and the tests read the fields only after it. If
        // no servers were copied in, the server fields hold defaults from here on.
        dialog.Prepare();
        // The refusal tests ask whether the dialog is still visible, which would be false from the
        // start if it were not shown.
        dialog.show();
    }
    // Goes through the real button, so the dialog's own checks run before anything is accepted.
    void Ok() { QTest::mouseClick(dialog.OkButton(), Qt::LeftButton); }
};

// Each case changes one field of an otherwise valid dialog and presses OK. The limits are tested
// at their edges where it matters: 65535 and 63 characters pass, 65536 and 64 characters are
// refused.
TEST(SoftwareDownloadDialog, PortsAndLengthsOutOfRangeKeepTheDialogOpenAtTheField)
{
    using D = CSoftwareDownloadConfigDlg;
    struct Case {
        const char* label;
        // A pointer to the getter and not to a widget, because each case builds its own dialog and
        // the field does not exist yet when the table is made.
        QLineEdit* (D::*field)() const;
        QString text;
        const char* refusal; // null: accepted
    } cases[] = {
        {"primary port 0", &D::PrimaryPortEdit, "0", "Please enter an integer between 1 and 65535."},
        {"primary port 70000 (not 4464)", &D::PrimaryPortEdit, "70000",
         "Please enter an integer between 1 and 65535."},
        {"secondary port 65536", &D::SecondaryPortEdit, "65536", "Please enter an integer between 1 and 65535."},
        {"secondary port not a number (not 0)", &D::SecondaryPortEdit, "6x9", "Please enter an integer."},
        {"primary port 65535", &D::PrimaryPortEdit, "65535", nullptr},
        {"user name of 64", &D::UsernameEdit, QString(64, 'u'), "Please enter no more than 63 characters."},
        {"user name of 63", &D::UsernameEdit, QString(63, 'u'), nullptr},
        {"password of 64", &D::PasswordEdit, QString(64, 'p'), "Please enter no more than 63 characters."},
        {"file location of 64", &D::FileLocationEdit, QString(64, 'f'), "Please enter no more than 63 characters."},
        {"time range of 25", &D::TimeRangeEdit, QString(25, '1'), "Please enter no more than 24 characters."},
    };
    for (const Case& c : cases) {
        // A new dialog for each case, so no message, edited field or result carries over from the
        // one before.
        CClassicFixture f;
        QLineEdit* edit = (f.dialog.*c.field)();
        edit->setText(c.text);
        f.Ok();
        if (c.refusal == nullptr) {
            EXPECT_EQ(f.dialog.result(), QDialog::Accepted) << c.label;
            EXPECT_TRUE(f.prompter.texts.empty()) << c.label;
            continue;
        }
        EXPECT_TRUE(f.dialog.isVisible()) << c.label;
        EXPECT_NE(f.dialog.result(), QDialog::Accepted) << c.label;
        EXPECT_EQ(f.prompter.texts, std::vector<std::string>{c.refusal}) << c.label;
        // focusWidget() asks the dialog for its own focus child, so this holds even if the window
        // system has not made the window active.
        EXPECT_EQ(f.dialog.focusWidget(), edit) << c.label;
        // A refused OK must not have copied the ports: both still hold the fixture's values, also
        // when the refused text was typed in one of the port fields.
        EXPECT_EQ(f.dialog.Copies().download->GetStruct().usPrimaryStaticPort, 6969) << c.label;
        EXPECT_EQ(f.dialog.Copies().download->GetStruct().usSecondaryStaticPort, 7070) << c.label;
    }
}

// The source has two radio buttons but the unit may hold other values. 0 checks Static and 1
// checks Remote; 2 checks neither and must come back as 2 unless the user picks one. The second
// part checks the remaining fields in one dialog.
TEST(SoftwareDownloadDialog, OkCopiesTheFieldsBackAndTheSourceAsStaticOrRemote)
{
    struct Case {
        const char* label;
        long source;     // the unit's
        bool pickRemote; // clicked before OK; false keeps what was shown
        bool staticShown;
        bool remoteShown;
        long written;
    } cases[] = {
        {"static stays static", 0, false, true, false, 0},
        {"remote stays remote", 1, false, false, true, 1},
        {"2 is neither and kept", 2, false, false, false, 2},
        {"2 switched to remote", 2, true, false, false, 1},
        {"static switched to remote", 0, true, true, false, 1},
    };
    for (const Case& c : cases) {
        CClassicFixture f(true, true, c.source);
        EXPECT_EQ(f.dialog.StaticRadio()->isChecked(), c.staticShown) << c.label;
        EXPECT_EQ(f.dialog.RemoteRadio()->isChecked(), c.remoteShown) << c.label;
        if (c.pickRemote) {
            QTest::mouseClick(f.dialog.RemoteRadio(), Qt::LeftButton);
            // The two buttons exclude each other, so picking Remote has to release Static; after a
            // source of 2 it was not checked to begin with.
            EXPECT_FALSE(f.dialog.StaticRadio()->isChecked()) << c.label;
        }
        f.Ok();
        ASSERT_EQ(f.dialog.result(), QDialog::Accepted) << c.label;
        EXPECT_EQ(f.dialog.Copies().config->GetStruct().lProvisionSource, c.written) << c.label;
    }

    CClassicFixture f;
    EXPECT_EQ(f.dialog.windowTitle(), "Software Download");
    EXPECT_FALSE(f.dialog.DhcpCheck()->isChecked());
    EXPECT_EQ(f.dialog.PrimaryServerEdit()->text(), "192.0.2.10");
    EXPECT_EQ(f.dialog.SecondaryPortEdit()->text(), "7070");
    EXPECT_EQ(f.dialog.ImageLocationEdit()->text(), "/images/vx.img");
    EXPECT_EQ(f.dialog.PasswordEdit()->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(f.dialog.RestartCheck()->isChecked());
    // Space toggles a check box, so these two go from off to on. The restart box is left alone and
    // must keep its 1.
    QTest::keyClick(f.dialog.DhcpCheck(), Qt::Key_Space);
    QTest::keyClick(f.dialog.PeriodicCheck(), Qt::Key_Space);
    f.dialog.PrimaryServerEdit()->setText("tftp.test.invalid");
    f.dialog.PrimaryPortEdit()->setText("1069");
    f.dialog.ImageLocationEdit()->setText("/images/next.img");
    f.dialog.UsernameEdit()->setText("loader2");
    SaveScreenshot(f.dialog, FW_SCREENSHOT_DIR, "pages_software_download_dialog");
    f.Ok();
    ASSERT_EQ(f.dialog.result(), QDialog::Accepted);
    const auto& d = f.dialog.Copies().download->GetStruct();
    EXPECT_TRUE(d.bUseDhcp);
    // The cast to a C string is needed so that EXPECT_STREQ compares characters; the field is a
    // string object and not a plain pointer.
    EXPECT_STREQ(static_cast<const char*>(d.strPrimaryStaticHost), "tftp.test.invalid");
    EXPECT_EQ(d.usPrimaryStaticPort, 1069);
    EXPECT_STREQ(static_cast<const char*>(d.strPath), "/images/next.img");
    const auto& c = f.dialog.Copies().config->GetStruct();
    EXPECT_EQ(c.lPeriodicEnable, 1);
    EXPECT_EQ(c.lRestartEnable, 1);
    EXPECT_STREQ(static_cast<const char*>(c.strUsername), "loader2");
    // Empty lists keep the unit's values.
    EXPECT_EQ(c.lProtocol, 7);
    EXPECT_EQ(c.lTimeOfDay, 5);
}

// Two missing abstractions are handled differently: the server fields fall back to defaults and
// stay filled, while the time range field is switched off. The second dialog shows how a time
// range and the older time of day exclude each other.
TEST(SoftwareDownloadDialog, WithoutServersTheDefaultsShowAndWithoutTimeRangeItsFieldIsOff)
{
    CClassicFixture f(false, false);
    EXPECT_EQ(f.dialog.PrimaryServerEdit()->text(), "192.168.1.1");
    EXPECT_EQ(f.dialog.SecondaryServerEdit()->text(), "192.168.1.1");
    EXPECT_EQ(f.dialog.PrimaryPortEdit()->text(), "69");
    EXPECT_EQ(f.dialog.SecondaryPortEdit()->text(), "69");
    EXPECT_FALSE(f.dialog.TimeRangeEdit()->isEnabled());
    EXPECT_TRUE(f.dialog.DeprecatedLabel()->isHidden());
    EXPECT_TRUE(f.dialog.TimeOfDayCombo()->isEnabled());
    // Showing defaults must not make the servers look as if they had been read from the unit.
    EXPECT_FALSE(f.dialog.Copies().download.Read());

    // With a range such as this one the time of day no longer counts: its list is disabled and the
    // label marking it as deprecated appears.
    CClassicFixture ranged(true, true, 0, "02:00-04:00");
    EXPECT_FALSE(ranged.dialog.DeprecatedLabel()->isHidden());
    EXPECT_FALSE(ranged.dialog.TimeOfDayCombo()->isEnabled());
    ranged.dialog.TimeRangeEdit()->setText("");
    // setText does not emit editingFinished; Qt sends it on Return or when the field loses focus.
    // The test emits it by hand, since this is the signal after which the time of day is offered
    // again for an empty range.
    emit ranged.dialog.TimeRangeEdit()->editingFinished();
    EXPECT_TRUE(ranged.dialog.TimeOfDayCombo()->isEnabled());
    EXPECT_TRUE(ranged.dialog.DeprecatedLabel()->isEnabled());
}

// A fifth-generation dialog on a unit with `rows` configured packs.
struct CGen5Fixture : CWithApplication {
    CScriptedPrompter prompter;
    T item;
    // Last for the same reason as in the classic fixture: it is built from item and prompter.
    CSoftwareDownloadConfig_gen5Dlg dialog;

    // Any row count from 0 up is allowed, also more than the dialog's five fields. It must not be
    // negative, because it is cast to the vector's size.
    explicit CGen5Fixture(int rows)
        : item(Unit(), Flags({T::kTransfer, T::kPacksConfig, T::kConfiguredPacks})),
          dialog(item, prompter, nullptr)
    {
        VxCore::TransferConfig_gen5 t{};
        t.strHostName = "fw.example.net";
        t.strLocation = "/fw";
        t.strUserName = "fw";
        t.strPassword = "secret";
        // Again a protocol without a loaded enumeration; the last test expects 3 to survive OK.
        t.sProtocol = 3;
        CTransferConfig_gen5 transfer;
        transfer.SetFromStruct(t);
        dialog.SetTransferConfig(transfer, CUnitAbstractionInfo());
        VxCore::FirmwarePacksConfig_gen5 p{};
        p.sLanguage = 1;
        p.strVersion = "5.0.3";
        p.bAutomaticRestartEnable = true;
        CFirmwarePacksConfig_gen5 packs;
        packs.SetFromStruct(p);
        dialog.SetFirmwarePacksConfig(packs, CUnitAbstractionInfo());
        std::vector<CConfiguredFirmwarePacks_gen5> configured(static_cast<size_t>(rows));
        for (int i = 0; i < rows; ++i) {
            VxCore::ConfiguredFirmwarePacks_gen5 r{};
            // Row indexes and pack names count from 1 and the vector from 0, so configured[0]
            // holds index 1 and "pack-1".
            r.ulIndex = static_cast<CORBA::ULong>(i + 1);
            // The converted bytes live only until the end of this statement, so the assignment has
            // to copy them, as CORBA strings do for a const char*.
            r.strFirmwarePack = QString("pack-%1").arg(i + 1).toUtf8().constData();
            configured[static_cast<size_t>(i)].SetFromStruct(r);
        }
        dialog.CopyIn(configured);
        dialog.Prepare();
        dialog.show();
    }
};

// The dialog has five pack fields, whatever the unit has. With three rows the last two fields are
// empty and what is typed there is dropped; with six the sixth row is never shown and must come
// back unchanged; with none OK still succeeds and returns no rows.
TEST(SoftwareDownloadGen5Dialog, PacksFillTheRowsTheUnitHasAndNoMore)
{
    struct Case {
        const char* label;
        int rows;
        std::vector<QString> shown;
    } cases[] = {
        {"three rows", 3, {"pack-1", "pack-2", "pack-3", "", ""}},
        {"six rows: the sixth kept", 6, {"pack-1", "pack-2", "pack-3", "pack-4", "pack-5"}},
        {"no row", 0, {"", "", "", "", ""}},
    };
    for (const Case& c : cases) {
        CGen5Fixture f(c.rows);
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(f.dialog.PackEdit(i)->text(), c.shown[static_cast<size_t>(i)]) << c.label << " pack " << i + 1;
            // All five fields get new text, also those without a row behind them, to show that
            // typing alone does not create a row.
            f.dialog.PackEdit(i)->setText(QString("new-%1").arg(i + 1));
        }
        QTest::mouseClick(f.dialog.OkButton(), Qt::LeftButton);
        ASSERT_EQ(f.dialog.result(), QDialog::Accepted) << c.label;
        const auto& rows = *f.dialog.Copies().configuredRows;
        // OK must neither add nor drop rows, so the count is compared before the contents.
        ASSERT_EQ(rows.size(), static_cast<size_t>(c.rows)) << c.label;
        for (size_t i = 0; i < rows.size(); ++i) {
            // Only the first five rows can be edited. For six rows, index 4 gives "new-5" and
            // index 5 still gives "pack-6".
            const std::string expected = i < 5 ? "new-" + std::to_string(i + 1) : "pack-" + std::to_string(i + 1);
            EXPECT_EQ(std::string(rows[i].GetStruct().strFirmwarePack), expected) << c.label << " row " << i;
        }
    }

    CGen5Fixture f(3);
    EXPECT_EQ(f.dialog.HostNameEdit()->text(), "fw.example.net");
    EXPECT_EQ(f.dialog.PasswordEdit()->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(f.dialog.AutomaticRestartCheck()->isChecked());
    EXPECT_EQ(f.dialog.VersionEdit()->text(), "5.0.3");
    // One character over the limit of 255. The refused dialog stays usable: the test corrects the
    // host name in it and presses OK again.
    f.dialog.HostNameEdit()->setText(QString(256, 'h'));
    QTest::mouseClick(f.dialog.OkButton(), Qt::LeftButton);
    EXPECT_NE(f.dialog.result(), QDialog::Accepted);
    EXPECT_EQ(f.prompter.texts, std::vector<std::string>{"Please enter no more than 255 characters."});
    f.prompter.texts.clear();
    f.dialog.HostNameEdit()->setText("fw2.example.net");
    // The fixture switched automatic restart on, so one press of Space turns it off, and the copy
    // must come back false.
    QTest::keyClick(f.dialog.AutomaticRestartCheck(), Qt::Key_Space);
    f.dialog.VersionEdit()->setText("5.1.0");
    SaveScreenshot(f.dialog, FW_SCREENSHOT_DIR, "pages_software_download_gen5_dialog");
    QTest::mouseClick(f.dialog.OkButton(), Qt::LeftButton);
    ASSERT_EQ(f.dialog.result(), QDialog::Accepted);
    EXPECT_STREQ(static_cast<const char*>(f.dialog.Copies().transfer->GetStruct().strHostName), "fw2.example.net");
    EXPECT_EQ(f.dialog.Copies().transfer->GetStruct().sProtocol, 3);
    EXPECT_FALSE(f.dialog.Copies().packsConfig->GetStruct().bAutomaticRestartEnable);
    EXPECT_STREQ(static_cast<const char*>(f.dialog.Copies().packsConfig->GetStruct().strVersion), "5.1.0");
}

} // namespace
