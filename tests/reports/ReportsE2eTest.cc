// Both fleet reports on the real server with the demo fleet: CSV through
// the save dialog, PDF through the print dialog (read back with poppler's
// tools), the preview, and one page of each report as a picture.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <deque>
#include <functional>

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QCheckBox>
#include <QListWidget>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QProcess>
#include <QProgressDialog>
#include <QTimer>
#include <QRegularExpression>
#include <QPushButton>
#include <QSplitter>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "client/async/BackgroundCall.h"
#include "client/shell/fleetview/LeftView.h"
#include "client/shell/reports/ReportDlg.h"
#include "client/shell/reports/ReportViews.h"
#include "tests/e2e/ClientDocument.h"
#include "tests/fixtures/process/ChildProcess.h"
#include "tests/fixtures/qt/ScriptedPrompter.h"
#include "tests/fixtures/qt/FleetViewTestHost.h"
#include "tests/fixtures/qt/WindowSystemInput.h"
#include "tests/fleetview/UnitRecords.h"

namespace {

// Registered while statics are set up, before the tests run. Google Test owns the object from here
// on, so it must not be deleted; the variable exists only to make the call happen.
const ::testing::Environment* const g_environment = ::testing::AddGlobalTestEnvironment(new CE2eServerEnvironment);

// The documents folder lives in a temp home, removed with what it holds
// when the process ends.
QString Home()
{
    // Made at the first call and deleted at exit, so the tests of one process share the folder and
    // the files they leave in it.
    static QTemporaryDir home;
    static const bool set = [] {
        // Runs once, after the folder exists. Qt looks up the documents folder through the
        // user-dirs file in the config folder, so with XDG_CONFIG_HOME still set the path could
        // lead out of the temp home.
        setenv("HOME", home.path().toLocal8Bit().constData(), 1);
        unsetenv("XDG_CONFIG_HOME");
        return true;
    }();
    (void)set;
    return home.path();
}

// Answers each nested window with the next scripted step.
class CScriptedRunner : public CReportRunner {
public:
    using Step = std::function<int(QDialog&)>;

    // Answers at once: `done` runs before this returns.
    void OpenDialog(QDialog* dialog, fwdialog::Done done) override
    {
        // The runner owns the dialog from here, so it is freed on both ways out, and only after
        // `done` has run.
        std::unique_ptr<QDialog> owned(dialog);
        // A dialog no step was given for fails the test and is rejected, so the flow ends instead
        // of waiting for an answer. Tests rely on this to show that no further dialog opens.
        if (steps.empty()) {
            ADD_FAILURE() << "unexpected dialog " << dialog->windowTitle().toStdString();
            if (done) done(QDialog::Rejected);
            return;
        }
        // Taken off the queue before it runs, because steps nest: a step that presses Save in the
        // Reports dialog can have the save dialog opened, and answered by the next step, before it
        // returns itself.
        Step step = std::move(steps.front());
        steps.pop_front();
        dialog->show();
        QApplication::processEvents();
        const int result = step(*dialog);
        dialog->hide();
        if (done) done(result);
    }
    void OpenPrintDialog(std::shared_ptr<QPrinter> printer, int pageCount, QWidget*,
                         std::function<void(bool)> chosen) override
    {
        // Stands in for the user: the printer is turned to a PDF file and the answer is given
        // before this returns. An empty printTo means the dialog was cancelled.
        offeredPages = pageCount;
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(printTo);
        chosen(!printTo.isEmpty());
    }
    // The real preview, shown long enough for its picture.
    void OpenPreview(std::shared_ptr<QPrinter> printer, QWidget* parent, std::function<void(QPrinter*)> paint,
                     std::function<void()> closed) override
    {
        {
            // The inner block destroys the preview before `closed` runs, so what follows, such as
            // the Reports dialog coming back, never meets a preview still open.
            QPrintPreviewDialog preview(printer.get(), parent);
            // The dialog asks for its pages through this signal once it is shown, so the
            // connection must be made before show().
            QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, &preview, paint);
            preview.resize(900, 700);
            preview.show();
            QApplication::processEvents();
            preview.grab().save(QString(FW_SCREENSHOT_DIR) + "/" + previewShot + ".png");
            ++previews;
            preview.close();
        }
        closed();
    }

    // Used up from the front, one for each dialog opened through OpenDialog. Tests check that it
    // is empty at the end, as a step left over means an expected dialog never came.
    std::deque<Step> steps;
    QString printTo;
    // Stays -1 until a print dialog is asked for.
    int offeredPages = -1;
    int previews = 0;
    QString previewShot = "reports_preview";
};

// The texts of one unit as MakeLayout writes them to its record. The MAC address goes apart from
// the record, as the unit's key, and also decides its rack.
struct CUnitFields {
    const char* mac;
    const char* ip;
    const char* friendlyName;
    const char* sysName;
    const char* sysContact;
    const char* sysDescr;
};

// Three units that never answer (their records are what the server keeps),
// two in rack North, one in rack `South, "B"`; a hierarchy by rack then
// status and a filter that keeps only the racks.
const CUnitFields kUnits[] = {
    {"02005EA1D002", "127.255.40.2", "", "edge-b", "", "Plain unit"},
    {"02005EA1D001", "127.255.40.1", "Lab \"A\", rack 2\r\nshelf 3", "core-a, main", "ops\nteam",
     "Gateway \"A\"\r\nline 2"},
    {"02005EA1D003", "127.255.41.3", "", "south-c", "", ""},
};

// Runs once in the process, however many fixtures are made: the tests share one server, which
// keeps these units, racks, hierarchy and filter from one test to the next.
void MakeLayout()
{
    static const bool made = [] {
        CClientDocument d;
        std::string error;
        CGroupInfoCollection& info = d.doc.GetGroupInfoCollection();
        const long rack = info.AddVirtualGroup("Rack", error);
        const long north = info.AddGroupInstance(rack, "North", error);
        const long south = info.AddGroupInstance(rack, "South, \"B\"", error);
        EXPECT_TRUE(rack >= 0 && north >= 0 && south >= 0) << error;
        for (const CUnitFields& u : kUnits) {
            VxCore::UnitInfoEx record = UnitRecord(false, u.ip, u.friendlyName, u.sysName);
            record.strSysContact = u.sysContact;
            record.strSysDescription = u.sysDescr;
            CUnitId unit;
            EXPECT_TRUE(d.doc.AddUnit(u.mac, record, unit, error)) << error;
            // The address ending in 3 goes to the South rack, the other two to North. The
            // std::string makes this a comparison of texts; two char pointers would compare
            // addresses.
            EXPECT_TRUE(d.doc.GetGroupCollection().LinkUnitToVirtualGroup(
                unit, rack, std::string(u.mac) == "02005EA1D003" ? south : north, error))
                << error;
        }
        CHierarchy h;
        h.SetName("racks by status");
        // The order of the AddGroup calls is the order of the levels, so the rack comes first in
        // the folder paths of the reports.
        h.AddGroup(rack);
        h.AddGroup(-12);
        EXPECT_TRUE(d.doc.GetHierarchiesManager().AddHierarchy(h, error)) << error;
        CFilter racks;
        racks.SetName("racks only");
        auto* either = new CLogicalCondition;
        // A unit passes if either rack condition holds. Joining them with "and" would pass none of
        // these units, as each is linked to just one rack.
        either->SetOperator(CLogicalCondition::kOr);
        for (long instance : {north, south}) {
            auto* in = new CVirtualGroupCondition;
            in->Set(CVirtualGroupCondition::kIs, rack, instance);
            either->AddChild(in);
        }
        racks.SetRootCondition(either);
        EXPECT_TRUE(d.doc.GetFiltersManager().AddFilter(racks, error)) << error;
        return true;
    }();
    (void)made;
}

// The application (and the temp home) come before any widget, the
// server's layout before the document reads it.
struct CWithReportsApplication {
    // Works through the order of bases: CReportFixture names this struct first, so this
    // constructor has finished before its CClientDocument base is built. Swapping the two bases
    // would break that.
    CWithReportsApplication()
    {
        Home();
        TestApplication();
        MakeLayout();
    }
};

// A logged-in document with its tree laid out by the racks.
struct CReportFixture : CWithReportsApplication, CClientDocument {
    CTestFleetViewHost host;
    CScriptedPrompter prompter;
    CScriptedRunner runner;
    // Declared after host, prompter and runner, so it is destroyed before them, while the objects
    // handed to the tree still exist.
    QSplitter frame;
    CLeftView* tree;

    CReportFixture()
    {
        PreloadRecords();
        tree = new CLeftView(doc, host, prompter, &frame);
        frame.resize(400, 300);
        frame.show();
        tree->OnInitialUpdate();
        // The two Find calls fill in the host's hierarchy and filter, so they must come before
        // RebuildTree; the report's folders are the ones of this tree.
        EXPECT_TRUE(doc.GetHierarchiesManager().FindHierarchy("racks by status", host.hierarchy));
        EXPECT_TRUE(doc.GetFiltersManager().FindFilter("racks only", host.filter));
        tree->RebuildTree();
        // The rack links are read on a worker before the units are placed.
        EXPECT_TRUE(ServeUntilTreePlaced(*tree));
    }
    fwwait::CWorkOwner& Work() { return host.Work(); }

    // Steps of the Reports dialog: choose a report, press a button.
    CScriptedRunner::Step Choose(const char* report, QPushButton* (CReportDlg::*button)() const, int result)
    {
        // The step runs later, from within Run, so it keeps the button as a member pointer and
        // applies it to the dialog it is then given. With a null button it only chooses the
        // report.
        return [this, report, button, result](QDialog& d) {
            // A cast to a reference throws when another dialog turns up, which ends the test
            // there.
            auto& dialog = dynamic_cast<CReportDlg&>(d);
            const auto found = dialog.GetList()->findItems(report, Qt::MatchExactly);
            EXPECT_EQ(found.size(), 1);
            dialog.GetList()->setCurrentItem(found.first());
            if (button != nullptr) {
                QTest::mouseClick((dialog.*button)(), Qt::LeftButton);
                // The units are read on a worker first.
                EXPECT_TRUE(fwtest::ServeUntil([this] { return Work().Pending() == 0; }));
            }
            // What the Reports dialog ends with: Rejected closes it, kPreviewRequested goes on to
            // the preview.
            return result;
        };
    }
    // The save dialog: a file name (empty: keep the proposed one), the
    // option, OK.
    static CScriptedRunner::Step Save(const QString& file, bool replace, QString* proposed = nullptr)
    {
        return [file, replace, proposed](QDialog& d) {
            auto* name = d.findChild<QLineEdit*>("fileName");
            auto* option = d.findChild<QCheckBox*>("replaceLineBreaks");
            if (name == nullptr || option == nullptr) {
                ADD_FAILURE() << "not the save dialog";
                return static_cast<int>(QDialog::Rejected);
            }
            // Read before the new name is set, so the caller gets the dialog's own proposal.
            if (proposed != nullptr) {
                *proposed = name->text();
            }
            if (!file.isEmpty()) {
                name->setText(file);
            }
            option->setChecked(replace);
            return static_cast<int>(QDialog::Accepted);
        };
    }
    // The runner is a member, so the shared pointer gets a deleter that does nothing; the default
    // one would delete part of the fixture. The steps must be set before this call, as dialogs are
    // answered while it runs.
    void Run() { RunReports(tree, prompter, std::shared_ptr<CReportRunner>(&runner, [](CReportRunner*) {}), &frame); }
};

// A file that cannot be opened gives a marker instead of an empty array, so it cannot pass for an
// empty file and shows up in the failure message.
QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// A program that is missing or runs longer than 60 seconds is not reported here; its output is
// empty or cut short, and the callers' checks on the text then fail. Its error output is not
// returned.
QString Tool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(60000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The marks between @ signs are filled in by Expected. D001 comes before D002 although kUnits adds
// them the other way round, so the rows do not follow the order of adding.
const char kSummaryCsv[] =
    "\"Group\",\"MAC Address\",\"SNMP sysName\",\"IP Address\",\"Status\",\"Type\",\"SNMP sysDescription\"\r\n"
    "\"Group: \\North\\@STATUS@\",\"02005EA1D001\",\"core-a, main\",\"127.255.40.1\",\"@STATUS@\",\"@TYPE@\","
    "\"Gateway \"\"A\"\"@BREAK@line 2\"\r\n"
    "\"Group: \\North\\@STATUS@\",\"02005EA1D002\",\"edge-b\",\"127.255.40.2\",\"@STATUS@\",\"@TYPE@\",\"Plain unit\"\r\n"
    "\"Group: \\South, \"\"B\"\"\\@STATUS@\",\"02005EA1D003\",\"south-c\",\"127.255.41.3\",\"@STATUS@\",\"@TYPE@\","
    "\"\"\r\n";

// Here the folder path stands without the "Group: " of the summary. @LF@ is a lone line feed and
// @BREAK@ a CR LF, kept apart because replacing turns them into one and two spaces.
const char kDetailCsv[] =
    "\"Group\",\"MAC Address\",\"Friendly name\",\"SNMP sysName\",\"SNMP sysContact\",\"SNMP sysLocation\","
    "\"SNMP sysDescr\",\"SNMP sysObjectId\",\"IP Address\",\"Status\",\"Configuration state\",\"Product type\","
    "\"Software version\",\"Hardware version\"\r\n"
    "\"\\North\\@STATUS@\",\"02005EA1D001\",\"Lab \"\"A\"\", rack 2@BREAK@shelf 3\",\"core-a, main\",\"ops@LF@team\","
    "\"\",\"Gateway \"\"A\"\"@BREAK@line 2\",\"\",\"127.255.40.1\",\"@STATUS@\",\"@STATE@\",\"@TYPE@\",\"\",\"\"\r\n"
    "\"\\North\\@STATUS@\",\"02005EA1D002\",\"\",\"edge-b\",\"\",\"\",\"Plain unit\",\"\",\"127.255.40.2\",\"@STATUS@\","
    "\"@STATE@\",\"@TYPE@\",\"\",\"\"\r\n"
    "\"\\South, \"\"B\"\"\\@STATUS@\",\"02005EA1D003\",\"\",\"south-c\",\"\",\"\",\"\",\"\",\"127.255.41.3\","
    "\"@STATUS@\",\"@STATE@\",\"@TYPE@\",\"\",\"\"\r\n";

// The fixture with the line breaks as the option writes them and the
// texts the demo data gives.
QByteArray Expected(const char* fixture, bool replace, const QString& type, const QString& state,
                    const QString& status)
{
    QString text = QString::fromUtf8(fixture);
    // A CR LF: two spaces, or one LF.
    text.replace("@BREAK@", replace ? "  " : "\n");
    text.replace("@LF@", replace ? " " : "\n");
    // The demo texts go in as they are, without doubling quotes or mending line breaks, so they
    // must hold neither for the comparison to work.
    text.replace("@TYPE@", type);
    text.replace("@STATE@", state);
    text.replace("@STATUS@", status);
    return text.toUtf8();
}

TEST(Reports, CsvOfBothReportsWithAndWithoutLineBreaks)
{
    CReportFixture f;
    // One unit's type, state and status fill all three rows of a fixture, so the three units must
    // agree in them.
    const CUnitInfo record =
        f.doc.GetUnitCollection().GetUnitInfo(f.Unit("02005EA1D001").m_unitNumber, false, false);
    VxCore::ProductInfo product;
    ASSERT_TRUE(f.doc.GetUnitCollection().GetProductInfo(record.GetRecord().lProductId, product));
    const QString type = QString::fromUtf8(product.strProductName.in());
    // With an empty type the expected column would be empty too, and a report that lost the
    // product name would still match.
    ASSERT_FALSE(type.isEmpty());
    const QString state = QString::fromStdString(record.GetConfigurationStateText());
    // As the server keeps it for units added by hand (nothing polls here).
    const QString status = QString::fromStdString(record.GetStatusText());

    const struct {
        const char* report;
        bool replace;
        const char* fixture;
    } cases[] = {
        {"Summary", false, kSummaryCsv},
        {"Summary", true, kSummaryCsv},
        {"Detail", false, kDetailCsv},
        {"Detail", true, kDetailCsv},
    };
    const QString dir = QDir(Home()).filePath("exports");
    QDir().mkpath(dir);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.report) + (c.replace ? " replaced" : " kept"));
        // Each case has a file of its own, such as Summary-lf.csv, so no case runs into the
        // question about replacing a file.
        const QString file = dir + "/" + c.report + (c.replace ? "-spaces.csv" : "-lf.csv");
        f.prompter.texts.clear();
        // The second step is used up while the first is still waiting for the units to be read.
        f.runner.steps = {f.Choose(c.report, &CReportDlg::GetSaveButton, QDialog::Rejected),
                          CReportFixture::Save(file, c.replace)};
        f.Run();
        EXPECT_TRUE(f.runner.steps.empty());
        // Exactly one text: neither a question nor an error came before the success message.
        EXPECT_EQ(f.prompter.texts, (std::vector<std::string>{"Save report successfully"}));
        EXPECT_EQ(ReadAll(file).toStdString(), Expected(c.fixture, c.replace, type, state, status).toStdString());
    }
}

TEST(Reports, SavingTwiceADayProposesTheSameFileAndAsksBeforeReplacing)
{
    CReportFixture f;
    const QString expected = QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
                                 .filePath("report_" + QDate::currentDate().toString("yyyyMMdd") + ".csv");
    // Must hold before the next line removes the file: it shows that the path lies in the temp
    // home and not in a real documents folder.
    ASSERT_TRUE(expected.startsWith(Home()));
    QFile::remove(expected);
    QString first;
    QString second;
    f.runner.steps = {f.Choose("Summary", &CReportDlg::GetSaveButton, QDialog::Rejected),
                      CReportFixture::Save(QString(), false, &first)};
    f.Run();
    EXPECT_EQ(first, expected);
    const QByteArray written = ReadAll(expected);
    ASSERT_TRUE(written.startsWith("\"Group\",\"MAC Address\""));

    // The detail report over it: No keeps the summary, Yes replaces it.
    for (CPrompter::EAnswer answer : {CPrompter::kAnswerNo, CPrompter::kAnswerYes}) {
        f.prompter.texts.clear();
        f.prompter.captions.clear();
        f.prompter.answer = answer;
        // Just two steps, so a dialog opened once more after the No would fail the test as
        // unexpected.
        f.runner.steps = {f.Choose("Detail", &CReportDlg::GetSaveButton, QDialog::Rejected),
                          CReportFixture::Save(QString(), true, &second)};
        f.Run();
        EXPECT_EQ(second, expected);
        ASSERT_FALSE(f.prompter.texts.empty());
        EXPECT_EQ(f.prompter.texts[0], (expected + " already exists.\nDo you want to replace it?").toStdString());
        EXPECT_EQ(f.prompter.captions[0], "Save As");
        // The third column tells the reports apart: "Friendly name" in the detail, "SNMP sysName"
        // in the summary. The equality checks both answers: the header is there after Yes and not
        // after No.
        EXPECT_EQ(ReadAll(expected).startsWith("\"Group\",\"MAC Address\",\"Friendly name\""),
                  answer == CPrompter::kAnswerYes);
    }
    // The option chosen last is offered next time.
    f.runner.steps = {f.Choose("Detail", &CReportDlg::GetSaveButton, QDialog::Rejected), [](QDialog& d) {
                          // The saves above ticked the option, and this is a new dialog, so the
                          // tick must have been remembered between them.
                          EXPECT_TRUE(d.findChild<QCheckBox*>("replaceLineBreaks")->isChecked());
                          d.grab().save(QString(FW_SCREENSHOT_DIR) + "/reports_save_dialog.png");
                          return static_cast<int>(QDialog::Rejected);
                      }};
    f.Run();
    EXPECT_TRUE(f.runner.steps.empty());
}

TEST(Reports, AFileThatCannotBeWrittenIsReportedAndTheNameOfferedAgain)
{
    CReportFixture f;
    // A plain file takes the place of the folder, so no file can be created below it. Unlike a
    // folder without write permission, this also stops a process running as root.
    const QString blocked = QDir(Home()).filePath("not-a-folder");
    QFile plain(blocked);
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    const QString target = blocked + "/report.csv";
    QString offeredAgain;
    // Three steps: choose the report, give the bad path, then meet the save dialog a second time,
    // note its name and cancel.
    f.runner.steps = {f.Choose("Summary", &CReportDlg::GetSaveButton, QDialog::Rejected),
                      CReportFixture::Save(target, false), [&offeredAgain](QDialog& d) {
                          offeredAgain = d.findChild<QLineEdit*>("fileName")->text();
                          return static_cast<int>(QDialog::Rejected);
                      }};
    f.Run();
    ASSERT_EQ(f.prompter.texts.size(), 1u);
    const std::string& text = f.prompter.texts[0];
    // rfind with position 0 tests for a prefix. The reason after the line break comes from the
    // failed write and is not compared.
    EXPECT_EQ(text.rfind("The report could not be saved to " + target.toStdString() + ":\n", 0), 0u) << text;
    EXPECT_NE(text.find("Choose another file name or folder."), std::string::npos) << text;
    // The name typed is offered again, not the day's default.
    EXPECT_EQ(offeredAgain, target);
    EXPECT_FALSE(QFile::exists(target));
}

TEST(Reports, PrintedPdfHasAPagePerFolderWithItsHeads)
{
    CReportFixture f;
    // One unit's status serves for both pages, so both racks must show the same one.
    const QString status = QString::fromStdString(
        f.doc.GetUnitCollection().GetUnitInfo(f.Unit("02005EA1D003").m_unitNumber, false, false).GetStatusText());
    // A4 is 595 by 842 points, so the page sizes also check the orientation: the summary is
    // landscape, the detail portrait.
    const struct {
        const char* report;
        const char* title;
        const char* picture;
        const char* pageSize;
    } cases[] = {
        {"Summary", "Fleetwarden Network - Summary report", "reports_summary_page1", "842 x 595 pts"},
        {"Detail", "Fleetwarden Network - Detail report", "reports_detail_page1", "595 x 842 pts"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.report);
        const QString pdf = QDir(Home()).filePath(QString(c.report) + ".pdf");
        // A name here makes the scripted print dialog accept; left empty, it would cancel.
        f.runner.printTo = pdf;
        f.runner.steps = {f.Choose(c.report, &CReportDlg::GetPrintButton, QDialog::Rejected)};
        f.Run();
        // Two unit folders, a forced break between them.
        EXPECT_EQ(f.runner.offeredPages, 2);
        const QString info = Tool("pdfinfo", {pdf});
        // The line end in the pattern keeps 2 from matching 20 or more pages.
        EXPECT_TRUE(info.contains(QRegularExpression("Pages:\\s+2\\n"))) << info.toStdString();
        EXPECT_TRUE(info.contains(c.pageSize)) << info.toStdString();
        // -layout keeps the columns side by side as printed, -f and -l pick the single page, and
        // the last "-" sends the text to standard output, where Tool reads it.
        const QString page1 = Tool("pdftotext", {"-layout", "-f", "1", "-l", "1", pdf, "-"});
        const QString page2 = Tool("pdftotext", {"-layout", "-f", "2", "-l", "2", pdf, "-"});
        EXPECT_TRUE(page1.contains(c.title)) << page1.toStdString();
        EXPECT_FALSE(page2.contains(c.title)) << page2.toStdString();
        EXPECT_TRUE(page1.contains("Group: \\North\\" + status)) << page1.toStdString();
        EXPECT_TRUE(page2.contains("Group: \\South, \"B\"\\" + status)) << page2.toStdString();
        EXPECT_TRUE(page1.contains("Page: 1 of 2"));
        EXPECT_TRUE(page2.contains("Page: 2 of 2"));
        EXPECT_TRUE(page1.contains("02005EA1D001") && page1.contains("02005EA1D002"));
        EXPECT_FALSE(page1.contains("02005EA1D003"));
        EXPECT_TRUE(page2.contains("02005EA1D003"));
        // The first page as a picture, to look at.
        const QString picture = QString(FW_SCREENSHOT_DIR) + "/" + c.picture;
        // -singlefile leaves the page number out of the name, so the picture is exactly this path
        // with ".png" added.
        Tool("pdftoppm", {"-png", "-r", "60", "-f", "1", "-l", "1", "-singlefile", pdf, picture});
        EXPECT_TRUE(QFile::exists(picture + ".png"));
    }
}

// A unit whose record must come from the server while it is stopped: Save
// returns at once, the dialog's timers run on behind the notice, and Cancel
// ends the wait with no save dialog.
TEST(Reports, WithTheServerStoppedSavingReturnsAtOnceAndCanBeCancelled)
{
    CReportFixture f;
    CUnitCollection& units = f.doc.GetUnitCollection();
    CUnitId unit;
    ASSERT_TRUE(units.FindUnitIdByMacAddress("02005EA1D002", unit));
    const pid_t server = CE2eServerEnvironment::World().ServerPid();
    bool held = false;
    bool ticking = false;
    bool cancelled = false;
    // One step only: should a save dialog open after the cancel, the runner would report it as
    // unexpected. The captured locals outlive the step because Run answers it before returning.
    f.runner.steps = {[&](QDialog& d) {
        auto& dialog = dynamic_cast<CReportDlg&>(d);
        int ticks = 0;
        QTimer timer;
        // The timer fires only while the GUI thread serves events, so a rising count shows that
        // the thread is not blocked.
        QObject::connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
        timer.start(10);
        // A write leaves the record to be read again; once the dialog is
        // up, so that the tree's own read of what it lacks is not first.
        EXPECT_TRUE(units.SetFriendlyName(unit, ""));
        // Without this the report could be made from the records already held, and nothing would
        // wait for the stopped server.
        EXPECT_NE(units.GetHeldUnitInfo(unit.m_unitNumber).GetLoadState(), CUnitData::kLoaded);
        EXPECT_TRUE(fwtest::SuspendProcess(server));
        // The server is shared, so it must run again however this step ends, or later tests would
        // hang. SIGCONT does nothing to a running process, so the second one further down does no
        // harm.
        fwtest::ResumeGuard resume([server] { kill(server, SIGCONT); });
        fwtest::QueueClick(*dialog.GetSaveButton());
        fwtest::FlushWindowSystemInput();
        // Read straight after the click: the server cannot answer, so the wait is still open if
        // Save came back without blocking.
        held = f.Work().Waiting();
        QProgressDialog* notice = nullptr;
        // The condition also stores the notice it finds, for the label and the button below.
        if (fwtest::ServeUntil([&] { return (notice = fwtest::ShownNotice()) != nullptr; })) {
            EXPECT_EQ(notice->labelText().toStdString(), "Reading the units of the report\u2026");
            // Counts from here, so ticks from before the notice do not help: five more at 10 ms
            // take about 50 ms of served events.
            const int at = ticks;
            ticking = fwtest::ServeUntil([&] { return ticks >= at + 5; });
            if (auto* cancel = notice->findChild<QPushButton*>()) {
                fwtest::QueueClick(*cancel);
                fwtest::FlushWindowSystemInput();
                // Judged while the server is still stopped, so it must be the button that ended
                // the wait and not an answer.
                cancelled = fwtest::ServeUntil([&f] { return f.Work().Pending() == 0; }) && !f.Work().Waiting();
            }
        }
        kill(server, SIGCONT);
        // The worker's call can finish only once the server runs again, so this wait has to come
        // after the SIGCONT.
        EXPECT_TRUE(f.Work().Workers().WaitForWorkers());
        // A cancelled read that ends later opens nothing.
        EXPECT_TRUE(fwtest::ServeUntil([&f] { return f.Work().Pending() == 0; }));
        return static_cast<int>(QDialog::Rejected);
    }};
    f.Run();
    // The step only sets the flags; they are checked after Run, when the server is going again.
    EXPECT_TRUE(held) << "the units were read on the GUI thread";
    EXPECT_TRUE(ticking) << "the dialog froze";
    EXPECT_TRUE(cancelled);
}

TEST(Reports, ClosingThePreviewBringsTheDialogBackWithTheReportChosen)
{
    CReportFixture f;
    QString shownAfterPreview;
    // The first step ends the dialog with kPreviewRequested. The preview then opens and closes,
    // and the dialog opened after it takes the second step.
    f.runner.steps = {f.Choose("Detail", &CReportDlg::GetPreviewButton, CReportDlg::kPreviewRequested),
                      [&](QDialog& d) {
                          auto& dialog = dynamic_cast<CReportDlg&>(d);
                          // Nothing is chosen in this step, so the report and the enabled buttons
                          // must come from the choice made before the preview.
                          shownAfterPreview = dialog.GetChosenReport();
                          EXPECT_TRUE(dialog.GetPrintButton()->isEnabled());
                          EXPECT_TRUE(dialog.GetPreviewButton()->isEnabled());
                          dialog.grab().save(QString(FW_SCREENSHOT_DIR) + "/reports_dialog.png");
                          return static_cast<int>(QDialog::Rejected);
                      }};
    f.Run();
    EXPECT_EQ(f.runner.previews, 1);
    EXPECT_EQ(shownAfterPreview, "Detail");
    EXPECT_TRUE(f.runner.steps.empty());
    EXPECT_TRUE(f.prompter.texts.empty());
}

} // namespace
