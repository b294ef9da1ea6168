// The Software Download pages on the real server with the demo fleet: what
// the classic and fifth-generation pages draw, and both Edit dialogs
// writing one unit or several.
#include "tests/pages/PagesE2eFixture.h"

#include <QRadioButton>

#include "client/pages/SoftwareDownloadConfigDlg.h"
#include "client/pages/SoftwareDownloadConfigTemplate.h"
#include "client/pages/SoftwareDownloadConfigView.h"
#include "client/pages/SoftwareDownloadConfig_gen5Dlg.h"

using namespace fwpages;

namespace {

// The classic demo agent serves SoftwareDownload at classic node 79 and
// SoftwareDownloadConfig at 83; the gen5 one TransferConfig_gen5 at gen5
// node 18 and the configured firmware packs at 20.
const char* const kPrimaryHostOid = ".1.3.6.1.4.1.4935.20.1.2.79.3.0";
const char* const kPrimaryPortOid = ".1.3.6.1.4.1.4935.20.1.2.79.4.0";
const char* const kUsernameOid = ".1.3.6.1.4.1.4935.20.1.2.83.4.0";
// The Remote choice in the classic dialog is written here as "1", which the classic Edit test
// reads back.
const char* const kSourceOid = ".1.3.6.1.4.1.4935.20.1.2.83.2.0";
const char* const kTransferHostOid = ".1.3.6.1.4.1.4935.20.1.3.18.1.0";
// The row number is the last part of the OID and counts from 1, while the dialog's pack fields
// count from 0. Text typed in PackEdit(1) is therefore expected at row 2, here.
const char* const kPack2Oid = ".1.3.6.1.4.1.4935.20.1.3.20.1.1.2.2";

using T = CSoftwareDownloadConfigTemplate;

// Puts back what the Edits change on the classic and gen5 units.
struct CDownloadRestore {
    // Declared before the unit ids because their initialisers call d.Unit, and members are
    // initialised in declaration order. It is a reference, so the document must outlive this
    // object: the tests declare the restorer after the fixture, and it is destroyed first.
    CClientDocument& d;
    CUnitId classic;
    CUnitId gen5;
    CSoftwareDownload download;
    CSoftwareDownloadConfig config;
    CSoftwareDownloadConfigEx ex;
    CTransferConfig_gen5 transfer;
    CFirmwarePacksConfig_gen5 packs;
    std::vector<CConfiguredFirmwarePacks_gen5> configured;

    // Takes the snapshot from the client's own data collection, so it must be built before the
    // test's first Edit. A restorer made after a write would put the test's values back instead of
    // the demo ones.
    explicit CDownloadRestore(CClientDocument& document)
        : d(document), classic(d.Unit(Mac("classic"))), gen5(d.Unit(Mac("gen5")))
    {
        CAbstractionDataCollection& data = d.doc.GetAbstractionDataCollection();
        download = data.GetSoftwareDownload(classic);
        config = data.GetSoftwareDownloadConfig(classic);
        ex = data.GetSoftwareDownloadConfigEx(classic);
        transfer = data.GetTransferConfig_gen5(gen5);
        packs = data.GetFirmwarePacksConfig_gen5(gen5);
        // The rows are kept in index order, and the destructor relies on that: the position in the
        // vector is the row index it writes to.
        for (int i = 0; i < data.GetConfiguredFirmwarePacks_gen5Count(gen5); ++i) {
            configured.push_back(data.GetConfiguredFirmwarePacks_gen5(gen5, i));
        }
    }
    // Runs when the test scope ends, also after a failed ASSERT has returned early, so later tests
    // find the demo values again. The checks are EXPECT because a fatal assertion needs a plain
    // void function and cannot be used in a destructor; one failed write does not stop the
    // following ones.
    ~CDownloadRestore()
    {
        CAbstractionDataCollection& data = d.doc.GetAbstractionDataCollection();
        std::string line;
        EXPECT_TRUE(data.SetSoftwareDownload(classic, download, line)) << line;
        EXPECT_TRUE(data.SetSoftwareDownloadConfig(classic, config, line)) << line;
        EXPECT_TRUE(data.SetSoftwareDownloadConfigEx(classic, ex, line)) << line;
        EXPECT_TRUE(data.SetTransferConfig_gen5(gen5, transfer, line)) << line;
        EXPECT_TRUE(data.SetFirmwarePacksConfig_gen5(gen5, packs, line)) << line;
        for (size_t i = 0; i < configured.size(); ++i) {
            EXPECT_TRUE(data.SetConfiguredFirmwarePacks_gen5(gen5, static_cast<int>(i), configured[i], line)) << line;
        }
    }
};

// Both kinds of unit use the same item kind and the same ten-place flag vector. The classic unit
// sets the first five places and the fifth-generation unit the last five, so each item shows which
// family of abstractions it has to draw and edit.
TEST(SoftwareDownloadItem, ClassicUnitsGetTheClassicFlagsAndFifthGenerationUnitsTheirOwn)
{
    CPagesFixture f;
    struct Case {
        const char* unit;
        std::vector<bool> flags;
    } cases[] = {
        {"classic", {true, true, true, true, true, false, false, false, false, false}},
        {"gen5", {false, false, false, false, false, true, true, true, true, true}},
    };
    for (const Case& c : cases) {
        // The item is looked up by unit and caption in the fixture's tree, so this also proves
        // that the item was created for that unit. The ASSERT is needed because the next lines
        // dereference it.
        CGroupItem* item = f.GroupItem(c.unit, "Software Download");
        ASSERT_NE(item, nullptr) << c.unit;
        EXPECT_EQ(item->GetFlags(), c.flags) << c.unit;
        EXPECT_EQ(item->GetItemKind(), 23);
    }
}

// The expected rows are built from the document's data with its text getters, so the test checks
// which value lands in which row, the row order and the headings. The wording of the values
// themselves is not checked here, apart from the password search further down.
TEST(SoftwareDownloadPage, DrawsTheClassicServersDownloadAndAutoUpdateWithThePasswordMasked)
{
    CPagesFixture f;
    const CUnitId classic = f.Unit(Mac("classic"));
    // Several getters take the unit type as well, because the text of an enumerated value is
    // looked up for that type.
    const long type = classic.m_unitType;
    CAbstractionDataCollection& data = f.doc.GetAbstractionDataCollection();
    const CSoftwareDownload download = data.GetSoftwareDownload(classic);
    const CSoftwareDownloadConfig config = data.GetSoftwareDownloadConfig(classic);
    const CSoftwareDownloadConfigEx ex = data.GetSoftwareDownloadConfigEx(classic);
    const CSoftwareDownloadCurrentIpConfig current = data.GetSoftwareDownloadCurrentIpConfig(classic);
    const CLastSoftwareDownloadStatus status = data.GetLastSoftwareDownloadStatus(classic);
    // Without a time range in the demo data the Time Range row would have no value to compare, so
    // the test stops here instead of passing on an empty cell.
    ASSERT_FALSE(ex.GetTimeRangeText().empty());

    CGroupItem* item = f.GroupItem("classic", "Software Download");
    ASSERT_NE(item, nullptr);
    // Selecting the tree item is what brings up the page; the next check confirms that the current
    // view is of the right class before its lines are read.
    f.tree->setCurrentItem(item->GetTreeItem());
    ASSERT_NE(dynamic_cast<CSoftwareDownloadConfigView*>(f.views->GetCurrentView()), nullptr);
    // One DHCP flag serves both servers, so the same mode text is expected in the primary and the
    // secondary row. The current address comes from a different abstraction than the static one,
    // which is why a row mixes two sources.
    const std::vector<std::vector<std::string>> expected = {
        {"Software Download"},
        {"Software Download"},
        {"Last Software Download Status", status.GetLastSoftwareDownloadStatusText(type)},
        {"Description", "Current IP", "Port", "MODE", "Static IP", "Port"},
        {"Primary Server", current.GetPrimaryHostText(), current.GetPrimaryPortText(), download.GetUseDhcpText(),
         download.GetPrimaryStaticHostText(), download.GetPrimaryStaticPortText()},
        {"Secondary Server", current.GetSecondaryHostText(), current.GetSecondaryPortText(),
         download.GetUseDhcpText(), download.GetSecondaryStaticHostText(), download.GetSecondaryStaticPortText()},
        {"Download"},
        {"Transfer Protocol", config.GetProtocolText(type), "Username", config.GetUsernameText()},
        {"Password", config.GetPasswordText()},
        {"Source", config.GetProvisionSourceText(type)},
        {"File Location", config.GetFileLocationText()},
        {"Image Location", download.GetPathText()},
        {"Auto-Update"},
        {"On Restart", config.GetRestartEnableText(type)},
        {"Periodic", config.GetPeriodicEnableText(type)},
        {"Update Every", config.GetUpdatePeriodText(type)},
        {"Time Range", ex.GetTimeRangeText()},
    };
    EXPECT_EQ(f.PageLines(), NoBlanks(expected));
    // The row comparison cannot catch a password in clear text, because its expected cell comes
    // from GetPasswordText too and both sides would match. This joins every drawn cell and
    // searches for the demo password itself. The separator keeps two neighbouring cells from
    // forming a match together.
    std::string drawn;
    for (const auto& row : f.PageLines()) {
        for (const std::string& cell : row) {
            drawn += cell + "|";
        }
    }
    EXPECT_EQ(drawn.find("demo-secret"), std::string::npos) << drawn;
    SaveScreenshot(f.frame, FW_SCREENSHOT_DIR, "pages_software_download_page");

    // Without the servers: "N/A" in the mode and static columns. The dead
    // unit's values could not be read: nothing of them is drawn.
    auto* page = dynamic_cast<CSoftwareDownloadConfigView*>(f.views->GetCurrentView());
    // Loads the open page directly with only flag 3 set, without going through the tree. The
    // current addresses are still drawn, while the status line, the Download section and the
    // Auto-Update section disappear with their flags.
    page->Load(f.doc, classic, {false, false, false, true, false, false, false, false, false, false});
    EXPECT_EQ(f.PageLines(),
              NoBlanks({{"Software Download"},
                        {"Software Download"},
                        {"Description", "Current IP", "Port", "MODE", "Static IP", "Port"},
                        {"Primary Server", current.GetPrimaryHostText(), current.GetPrimaryPortText(), "N/A", "N/A",
                         "N/A"},
                        {"Secondary Server", current.GetSecondaryHostText(), current.GetSecondaryPortText(), "N/A",
                         "N/A", "N/A"}}));
    // The flags are those of the classic item, so the page is asked for all five classic
    // abstractions. What empties it is the failed reading of the dead unit and not a missing flag:
    // the notice stands twice under the title and once under Download, and no Auto-Update heading
    // follows.
    page->Load(f.doc, f.Unit(Mac("dead")), item->GetFlags());
    const std::string unavailable = "Unavailable: the unit's values could not be read";
    EXPECT_EQ(f.PageLines(), NoBlanks({{"Software Download"},
                                       {"Software Download"},
                                       {unavailable},
                                       {unavailable},
                                       {"Download"},
                                       {unavailable}}));
}

// The fixed part of the page is listed first and the two pack tables are appended from the
// document, so the rows must come in the order configured, then installed.
TEST(SoftwareDownloadPage, DrawsTheFifthGenerationTransferAndFirmwarePacks)
{
    CPagesFixture f;
    const CUnitId gen5 = f.Unit(Mac("gen5"));
    CAbstractionDataCollection& data = f.doc.GetAbstractionDataCollection();
    const CTransferConfig_gen5 transfer = data.GetTransferConfig_gen5(gen5);
    const CFirmwarePacksConfig_gen5 packs = data.GetFirmwarePacksConfig_gen5(gen5);
    const CLastInstallationFirmwarePacks_gen5 last = data.GetLastInstallationFirmwarePacks_gen5(gen5);
    CGroupItem* item = f.GroupItem("gen5", "Software Download");
    ASSERT_NE(item, nullptr);
    f.tree->setCurrentItem(item->GetTreeItem());
    std::vector<std::vector<std::string>> expected = {
        {"Software Download"},
        {"Software Download"},
        {"Description", "Status"},
        {"Last Installation Result", last.GetLastInstallationResultText()},
        {"Last Successful Installation", last.GetLastSuccessfulInstallationText()},
        {"Transfer Configuration"},
        {"Host Name", transfer.GetHostNameText()},
        {"Transfer Protocol", transfer.GetProtocolText()},
        {"Location", transfer.GetLocationText()},
        {"User Name", transfer.GetUserNameText()},
        {"Firmware Packs Configuration"},
        {"Language", packs.GetLanguageText()},
        {"Configured Firmware Packs"},
        {"Index", "Name", "Version"},
    };
    // A configured row has no version of its own here: each one shows the single version from the
    // firmware-pack settings. The installed rows below carry their own.
    for (int i = 0; i < data.GetConfiguredFirmwarePacks_gen5Count(gen5); ++i) {
        const CConfiguredFirmwarePacks_gen5 row = data.GetConfiguredFirmwarePacks_gen5(gen5, i);
        expected.push_back({row.GetIndexText(), row.GetFirmwarePackText(), packs.GetVersionText()});
    }
    expected.push_back({"Installed Firmware Packs"});
    expected.push_back({"Index", "Name", "Version"});
    for (int i = 0; i < data.GetInstalledFirmwarePacks_gen5Count(gen5); ++i) {
        const CInstalledFirmwarePacks_gen5 row = data.GetInstalledFirmwarePacks_gen5(gen5, i);
        expected.push_back({row.GetIndexText(), row.GetFirmwarePackText(), row.GetVersionText()});
    }
    // 14 fixed rows, 3 configured packs, 2 heading rows and 2 installed packs make 21. Without
    // this count, a document that had read no packs would give an equally short expectation and
    // page, and the comparison would still pass.
    EXPECT_EQ(expected.size(), 14u + 3u + 2u + 2u);
    EXPECT_EQ(f.PageLines(), NoBlanks(expected));
    SaveScreenshot(f.frame, FW_SCREENSHOT_DIR, "pages_software_download_gen5_page");
}

// One command runs the whole path: the item opens the dialog, the script plays the user, OK hands
// over the values, and background work writes them. The results are then checked at the agent, in
// the client's data, in the log and in the progress events. The second half repeats it with two
// target units.
TEST(SoftwareDownloadEdit, ClassicWritesOneUnitAfterARefusedPortThenSeveralWithALinePerUnit)
{
    CPagesFixture f;
    CDownloadRestore restore(f);
    CGroupItem* item = f.GroupItem("classic", "Software Download");
    ASSERT_NE(item, nullptr);
    f.tree->setCurrentItem(item->GetTreeItem());
    // Picks a port the agent does not have yet, so the later check cannot pass on an old value:
    // "1069" becomes "1070", and anything else becomes "1069".
    const std::string port = AgentValue("classic", kPrimaryPortOid) == "1069" ? "1070" : "1069";
    bool refusedKeptOpen = false;
    // The script is called with the dialog when the command below opens it, and returns the
    // dialog's result code. It must be set before OnCommand.
    f.script = [&](QDialog& dialog) {
        auto* d = dynamic_cast<CSoftwareDownloadConfigDlg*>(&dialog);
        EXPECT_NE(d, nullptr);
        // An ASSERT cannot be used in a lambda that returns a value, so the wrong dialog class is
        // reported by EXPECT and then left as rejected before d is dereferenced.
        if (d == nullptr) {
            return static_cast<int>(QDialog::Rejected);
        }
        // The dialog has to be shown by the script, because the refusal check below asks whether
        // it is still visible.
        d->show();
        // More than one entry shows that the list was filled with the unit type's enumeration,
        // which the tests without a server do not have.
        EXPECT_GT(d->ProtocolCombo()->count(), 1);
        Type(d->PrimaryPortEdit(), "70000");
        QTest::mouseClick(d->OkButton(), Qt::LeftButton);
        // Both halves matter: a refused OK must neither close the dialog nor leave an accepted
        // result behind. The script then goes on in the same dialog with a valid port.
        refusedKeptOpen = d->isVisible() && d->result() != QDialog::Accepted;
        Type(d->PrimaryPortEdit(), QString::fromStdString(port));
        Type(d->PrimaryServerEdit(), "tftp.test.invalid");
        Type(d->UsernameEdit(), "loader7");
        QTest::mouseClick(d->RemoteRadio(), Qt::LeftButton);
        SaveScreenshot(*d, FW_SCREENSHOT_DIR, "pages_software_download_dialog_e2e");
        QTest::mouseClick(d->OkButton(), Qt::LeftButton);
        return d->result();
    };
    // Drops the events recorded so far, so that the exact list compared below holds only those of
    // this Edit.
    f.recorder.Clear();
    ASSERT_TRUE(item->OnCommand(kCmdProperties));
    // The writes run as background work. The agent and the document may be read only after it has
    // settled, or the checks would race with it.
    EXPECT_TRUE(Settle(f.Work()));
    EXPECT_TRUE(refusedKeptOpen);
    // Exactly one message: the first OK was refused for 70000, and the second went through without
    // a prompt.
    EXPECT_EQ(f.prompter.texts, std::vector<std::string>{"Please enter an integer between 1 and 65535."});
    EXPECT_EQ(AgentValue("classic", kPrimaryPortOid), port);
    EXPECT_EQ(AgentValue("classic", kPrimaryHostOid), "tftp.test.invalid");
    EXPECT_EQ(AgentValue("classic", kUsernameOid), "loader7");
    EXPECT_EQ(AgentValue("classic", kSourceOid), "1");
    // The agent checks above prove the write reached the unit; this one proves that the client's
    // own copy followed it.
    EXPECT_EQ(f.doc.GetAbstractionDataCollection()
                  .GetSoftwareDownload(f.Unit(Mac("classic")))
                  .GetStruct()
                  .usPrimaryStaticPort,
              std::stoi(port));
    ASSERT_EQ(f.host.logs.size(), 1u);
    EXPECT_EQ(f.host.logs[0].first, " Software Download");
    // One result for each written abstraction: the download servers, the download configuration
    // and its extension with the time range. The progress events below show the same three as
    // steps.
    EXPECT_EQ(ResultsByUnit(f.host)[Mac("classic")], (std::vector<std::string>{"Success", "Success", "Success"}));
    EXPECT_EQ(f.recorder.Events(), (std::vector<std::string>{"start 3", "step", "step", "step", "end"}));

    // With the dead unit (no unit of another type supports these
    // abstractions, so none is offered): an error per abstraction.
    f.script = [&](QDialog& dialog) {
        auto* d = dynamic_cast<CSoftwareDownloadConfigDlg*>(&dialog);
        if (d == nullptr) {
            return static_cast<int>(QDialog::Rejected);
        }
        d->show();
        // Must be set before SetTargetUnits, which opens the target dialog this script answers.
        f.targetsScript = [](QDialog& targets) { return ChooseTargets(targets, {"dead"}, {}); };
        d->SetTargetUnits();
        // Adding a target starts work of its own, so the targets are counted only after it has
        // settled: the classic unit itself plus the dead one make two.
        EXPECT_TRUE(Settle(f.Work()));
        EXPECT_EQ(d->Targets().size(), 2u);
        Type(d->UsernameEdit(), "loader8");
        QTest::mouseClick(d->OkButton(), Qt::LeftButton);
        return d->result();
    };
    f.recorder.Clear();
    // The log of the first Edit would otherwise be mixed into the results grouped by unit.
    f.host.logs.clear();
    item->OnCommand(kCmdProperties);
    EXPECT_TRUE(Settle(f.Work()));
    EXPECT_EQ(AgentValue("classic", kUsernameOid), "loader8");
    auto byUnit = ResultsByUnit(f.host);
    // The failing unit does not hold back the reachable one: the classic unit still gets its three
    // successes.
    EXPECT_EQ(byUnit[Mac("classic")], (std::vector<std::string>{"Success", "Success", "Success"}));
    EXPECT_EQ(byUnit[Mac("dead")], (std::vector<std::string>{"ERROR", "ERROR", "ERROR"}));
    ASSERT_FALSE(f.recorder.Events().empty());
    // Two units with three abstractions each give six steps, and the failing ones are counted in
    // the total as well.
    EXPECT_EQ(f.recorder.Events().front(), "start 6");
}

// Three passes over one fixture: a cancelled Edit, an Edit refused because the unit could not be
// read, and an accepted one. The first two must leave the log empty, since the last pass expects
// exactly one entry without clearing it.
TEST(SoftwareDownloadEdit, FifthGenerationWritesTransferAndPacksAndCancelWritesNothing)
{
    CPagesFixture f;
    CDownloadRestore restore(f);
    CGroupItem* item = f.GroupItem("gen5", "Software Download");
    ASSERT_NE(item, nullptr);
    f.tree->setCurrentItem(item->GetTreeItem());
    const std::string before = AgentValue("gen5", kTransferHostOid);
    f.script = [&](QDialog& dialog) {
        auto* d = dynamic_cast<CSoftwareDownloadConfig_gen5Dlg*>(&dialog);
        EXPECT_NE(d, nullptr);
        if (d != nullptr) {
            d->show();
            Type(d->HostNameEdit(), "fw-cancelled.test.invalid");
            QTest::mouseClick(d->CancelButton(), Qt::LeftButton);
        }
        // Uses the dialog passed in and not d, which is null when the class is wrong.
        return dialog.result();
    };
    f.recorder.Clear();
    item->OnCommand(kCmdProperties);
    EXPECT_TRUE(Settle(f.Work()));
    // Cancel must stop everything after the dialog: the typed host does not reach the agent,
    // nothing is logged, and no progress is even started.
    EXPECT_EQ(AgentValue("gen5", kTransferHostOid), before);
    EXPECT_TRUE(f.host.logs.empty());
    EXPECT_TRUE(f.recorder.Events().empty());

    // An offline unit's settings could not be read: no dialog, no write.
    CUnitTemplate* deadUnit = f.UnitItem("dead");
    ASSERT_NE(deadUnit, nullptr);
    // The item is built by hand with all five classic flags, so the refusal below comes from the
    // failed readings and not from abstractions the item lacks.
    auto* dead = new T(f.Unit(Mac("dead")), {true, true, true, true, true, false, false, false, false, false});
    f.tree->InsertTemplateItem(dead, deadUnit->GetTreeItem(), true);
    // The cancelled dialog above was counted too, so the counter starts again from 0.
    f.dialogsRun = 0;
    dead->OnCommand(kCmdProperties);
    EXPECT_TRUE(Settle(f.Work()));
    EXPECT_EQ(f.dialogsRun, 0);
    EXPECT_EQ(f.prompter.texts, std::vector<std::string>{"The Software Download settings of unit " + Mac("dead") +
                                                         " could not be read; they cannot be edited."});
    EXPECT_TRUE(f.host.logs.empty());

    f.script = [&](QDialog& dialog) {
        auto* d = dynamic_cast<CSoftwareDownloadConfig_gen5Dlg*>(&dialog);
        if (d == nullptr) {
            return static_cast<int>(QDialog::Rejected);
        }
        d->show();
        // The demo unit has three configured packs: 4 and 5 stay empty.
        EXPECT_FALSE(d->PackEdit(2)->text().isEmpty());
        EXPECT_TRUE(d->PackEdit(3)->text().isEmpty());
        EXPECT_GT(d->ProtocolCombo()->count(), 1);
        Type(d->HostNameEdit(), "fw.test.invalid");
        Type(d->PackEdit(1), "voice-pack");
        // The unit has no fifth row, so this text has nowhere to go. It must be dropped without a
        // message and without adding a row; the count checked after OK is still 3.
        Type(d->PackEdit(4), "ignored");
        SaveScreenshot(*d, FW_SCREENSHOT_DIR, "pages_software_download_gen5_dialog_e2e");
        QTest::mouseClick(d->OkButton(), Qt::LeftButton);
        return d->result();
    };
    f.recorder.Clear();
    item->OnCommand(kCmdProperties);
    EXPECT_TRUE(Settle(f.Work()));
    EXPECT_EQ(AgentValue("gen5", kTransferHostOid), "fw.test.invalid");
    EXPECT_EQ(AgentValue("gen5", kPack2Oid), "voice-pack");
    EXPECT_EQ(f.doc.GetAbstractionDataCollection().GetConfiguredFirmwarePacks_gen5Count(f.Unit(Mac("gen5"))), 3);
    ASSERT_EQ(f.host.logs.size(), 1u);
    EXPECT_EQ(f.host.logs[0].first, " Software Download");
    // Transfer, firmware-pack settings and three pack rows.
    EXPECT_EQ(LogLines(f.host).size(), 5u);
    ASSERT_FALSE(f.recorder.Events().empty());
    EXPECT_EQ(f.recorder.Events().front(), "start 5");
    EXPECT_EQ(f.recorder.Steps(), 5);
}

} // namespace
