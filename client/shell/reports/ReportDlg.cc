/*
 * Lets the user choose a report and preview it, print it or export it as CSV. Each action creates
 * a report view, has ReadThen fetch its records in the background, and goes on only when they have
 * arrived. Printing and saving continue as chains of child dialogs whose callbacks share the view.
 * Preview instead ends the Reports dialog with a result code, and RunReports opens the preview and
 * brings the dialog back when it closes. The chosen report and the line-break option are kept in
 * function statics, so they carry over from one dialog to the next.
 */
#include "client/shell/reports/ReportDlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QDate>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPointer>
#include <QPrinter>
#include <QPushButton>
#include <QSaveFile>
#include <QStandardPaths>
#include <QVBoxLayout>

#include "client/session/FleetwardenClientDoc.h"
#include "client/async/BackgroundCall.h"
#include "client/shell/fleetview/FleetViewHost.h"
#include "client/shell/fleetview/LeftView.h"
#include "client/shell/reports/ReportViews.h"
#include "common/qt/Prompter.h"

namespace {

// Used both as list entries and as the keys CreateReport compares, so the text shown and the
// lookup cannot drift apart.
const char kSummary[] = "Summary";
const char kDetail[] = "Detail";

// Process-wide choices of the Reports dialog.
QString& LastChosenReport()
{
    // Empty until the first Reports dialog is built, then the last entry selected.
    static QString name;
    return name;
}

bool& LastReplaceLineBreaks()
{
    static bool replace = false;
    return replace;
}

// Shows the wait cursor for the length of a scope. Qt keeps override cursors on a stack, so each
// set needs exactly one restore; a copy would restore twice, hence no copying.
class CBusyCursor {
public:
    CBusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~CBusyCursor() { QApplication::restoreOverrideCursor(); }
    CBusyCursor(const CBusyCursor&) = delete;
    CBusyCursor& operator=(const CBusyCursor&) = delete;
};

// The printer of the report type, or null when none can be had.
std::unique_ptr<QPrinter> ReportPrinter(CReportView& view, const QString& pdfName)
{
    CBusyCursor busy;
    if (!view.GetReportPrinter()) {
        return nullptr;
    }
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    view.GetPrinterSetup().ApplyTo(*printer);
    // A PDF printer needs a file to write to. A name that came with the setup is kept, and a
    // printer with another output format is left alone.
    if (printer->outputFormat() == QPrinter::PdfFormat && printer->outputFileName().isEmpty()) {
        printer->setOutputFileName(pdfName);
    }
    return printer;
}

QString DocumentsFile(const QString& extension)
{
    // The date is year, month and day run together, so two calls on one day with the same
    // extension give the same name, and a second export that day meets the first one's file.
    return QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
        .filePath(QStringLiteral("report_") + QDate::currentDate().toString(QStringLiteral("yyyyMMdd")) + extension);
}

} // namespace

// ---- runner ----

void CReportRunner::OpenDialog(QDialog* dialog, fwdialog::Done done)
{
    fwdialog::Open(dialog, std::move(done));
}

void CReportRunner::OpenPrintDialog(std::shared_ptr<QPrinter> printer, int pageCount, QWidget* parent,
                                    std::function<void(bool chosen)> chosen)
{
    auto* dialog = new QPrintDialog(printer.get(), parent);
    // The page count limits the range and also preselects all of it: 12 pages offer 1 to 12.
    dialog->setMinMax(1, pageCount);
    dialog->setFromTo(1, pageCount);
    // The printer is kept as long as the dialog that prints on it.
    fwdialog::Open(dialog, [printer, chosen = std::move(chosen)](int result) {
        // Called on cancel too, with false, so the caller can tell the two apart.
        if (chosen) chosen(result == QDialog::Accepted);
    });
}

void CReportRunner::OpenPreview(std::shared_ptr<QPrinter> printer, QWidget* parent,
                                std::function<void(QPrinter*)> paint, std::function<void()> closed)
{
    auto* preview = new QPrintPreviewDialog(printer.get(), parent);
    // The preview asks for painting again whenever its pages must be redrawn, for example after a
    // change of page setup, so `paint` has to work more than once.
    QObject::connect(preview, &QPrintPreviewDialog::paintRequested, preview, std::move(paint));
    // Holds the printer until the preview has ended, since the preview dialog has only a plain
    // pointer to it. The result code does not matter: `closed` runs either way.
    fwdialog::Open(preview, [printer, closed = std::move(closed)](int) {
        if (closed) closed();
    });
}

// ---- save dialog ----

CReportExportDlg::CReportExportDlg(const CReportExportValues& values, CPrompter& prompter, QWidget* parent)
    : QDialog(parent), m_prompter(prompter)
{
    setWindowTitle("Save report to file");
    auto* layout = new QGridLayout(this);
    layout->addWidget(new QLabel("Filename", this), 0, 0);
    m_fileName = new QLineEdit(values.fileName, this);
    m_fileName->setObjectName("fileName");
    m_fileName->setMinimumWidth(360);
    layout->addWidget(m_fileName, 0, 1);
    auto* browse = new QPushButton("Browse...", this);
    browse->setObjectName("browse");
    // Keeps Browse from becoming the default button, so Enter in the file name field confirms the
    // dialog.
    browse->setAutoDefault(false);
    layout->addWidget(browse, 0, 2);
    m_replace = new QCheckBox("Replace embedded carriage returns with spaces", this);
    m_replace->setObjectName("replaceLineBreaks");
    m_replace->setChecked(values.replaceLineBreaks);
    layout->addWidget(m_replace, 1, 1, 1, 2);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons, 2, 0, 1, 3);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(browse, &QPushButton::clicked, this, &CReportExportDlg::OnBrowse);
}

CReportExportValues CReportExportDlg::Values() const
{
    // The name is returned as typed, neither trimmed nor checked; a bad one shows up when
    // WriteReport opens the file.
    return CReportExportValues{m_fileName->text(), m_replace->isChecked()};
}

void CReportExportDlg::OnBrowse()
{
    // The file dialog is this dialog's child: its choice never outlives it.
    m_prompter.ChooseSaveFile(this, QString(), m_fileName->text(), "Text (Comma delimited) (*.csv);;All Files (*)",
                              "csv", [this](const QString& chosen) {
                                  // An empty choice leaves the typed name as it was.
                                  if (!chosen.isEmpty()) {
                                      m_fileName->setText(QFileInfo(chosen).absoluteFilePath());
                                  }
                              });
}

// ---- Reports dialog ----

CReportDlg::CReportDlg(CLeftView* tree, CPrompter& prompter, std::shared_ptr<CReportRunner> runner, QWidget* parent)
    : QDialog(parent), m_tree(tree), m_prompter(prompter), m_runner(std::move(runner))
{
    setWindowTitle("Reports");
    auto* layout = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    left->addWidget(new QLabel("Available reports", this));
    m_list = new QListWidget(this);
    m_list->setObjectName("reports");
    // The list sorts its entries, so "Detail" stands at row 0 although "Summary" is added first.
    m_list->setSortingEnabled(true);
    m_list->addItems({kSummary, kDetail});
    left->addWidget(m_list);
    layout->addLayout(left);
    auto* right = new QVBoxLayout;
    m_preview = new QPushButton("Print Preview...", this);
    m_print = new QPushButton("Print...", this);
    m_save = new QPushButton("Save to file...", this);
    auto* close = new QPushButton("Close", this);
    // Enter closes the dialog; the other buttons give up auto-default below so that focus on one
    // of them does not take that role over.
    close->setDefault(true);
    for (QPushButton* button : {m_preview, m_print, m_save}) {
        button->setAutoDefault(false);
    }
    for (QPushButton* button : {m_preview, m_print, m_save, close}) {
        right->addWidget(button);
    }
    right->addStretch();
    layout->addLayout(right);

    const QList<QListWidgetItem*> last = m_list->findItems(LastChosenReport(), Qt::MatchExactly);
    // The first time nothing has been remembered and row 0 is taken, which is "Detail" after
    // sorting. Later dialogs start on the report chosen last.
    m_list->setCurrentItem(last.isEmpty() || LastChosenReport().isEmpty() ? m_list->item(0) : last.first());
    LastChosenReport() = m_list->currentItem()->text();
    // Called by hand because the signal is connected only below, so selecting the entry above did
    // not set the buttons.
    OnSelectionChanged();

    connect(m_list, &QListWidget::currentItemChanged, this, &CReportDlg::OnSelectionChanged);
    connect(m_preview, &QPushButton::clicked, this, &CReportDlg::OnPreview);
    connect(m_print, &QPushButton::clicked, this, &CReportDlg::OnPrint);
    connect(m_save, &QPushButton::clicked, this, &CReportDlg::OnSave);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
}

QString CReportDlg::GetChosenReport() const
{
    // Without a current entry the name is empty, and CreateReport answers that with null.
    return m_list->currentItem() != nullptr ? m_list->currentItem()->text() : QString();
}

void CReportDlg::OnSelectionChanged()
{
    const bool chosen = m_list->currentItem() != nullptr;
    if (chosen) {
        LastChosenReport() = m_list->currentItem()->text();
    }
    // The default printer is looked up afresh on each change of selection. Preview and Print need
    // one; saving to a file does not.
    CPrintingDeviceHelper printer;
    printer.LoadDefaultPrinter();
    m_preview->setEnabled(chosen && printer.HasPrinter());
    m_print->setEnabled(chosen && printer.HasPrinter());
    m_save->setEnabled(chosen);
}

QString CReportDlg::DefaultCsvName()
{
    return DocumentsFile(QStringLiteral(".csv"));
}

// Gives null for a name it does not know, so callers must test the result before using it.
std::unique_ptr<CReportView> CReportDlg::CreateReport(const QString& name, CLeftView* tree)
{
    if (name == QLatin1String(kSummary)) {
        return std::make_unique<CDeviceSummaryView>(tree);
    }
    if (name == QLatin1String(kDetail)) {
        return std::make_unique<CReportDetailView>(tree);
    }
    return nullptr;
}

std::unique_ptr<CReportView> CReportDlg::CreateChosenReport()
{
    // Null here comes with a message, while an unknown report name gives null silently; the
    // callers just stop in both cases.
    if (m_tree == nullptr) {
        m_prompter.MessageBox(this, "Failed to open the report: the connection window is gone.", QString(),
                              CPrompter::kError, CPrompter::kOk);
        return nullptr;
    }
    return CreateReport(GetChosenReport(), m_tree);
}

void CReportDlg::ReadThen(const std::shared_ptr<CReportView>& view, std::function<void()> then)
{
    // The document's model outlives the workers.
    CFleetwardenClientDoc* doc = &m_tree->GetDocument();
    // The unit numbers are taken from the view here, before the work is handed over, so the worker
    // has just the document and a list of numbers and does not touch the view. The tree must not
    // be null, which CreateChosenReport has checked.
    fwwait::Read(
        m_tree->Work(), fwwait::SWait{this, this, "Reading the units of the report\u2026", {}},
        [doc, numbers = view->UnitNumbers()](const fwwait::CStopToken& stop) {
            return ReadReportRecords(*doc, numbers, stop);
        },
        [view, then = std::move(then)](SReportRecords read) {
            // The records go into the view before `then` runs, because the steps that follow
            // paginate, print or export from them.
            view->SetRecords(std::move(read));
            then();
        });
}

void CReportDlg::OnPreview()
{
    std::shared_ptr<CReportView> view = CreateChosenReport();
    if (view == nullptr) {
        return;
    }
    ReadThen(view, [this, view] {
        // Stored before done(), since the handler in RunReports fetches the report as soon as the
        // dialog reports its result.
        m_previewed = view;
        done(kPreviewRequested);
    });
}

// Runs after the Reports dialog has ended, so it uses nothing of that dialog: the view and the
// printer live on in the callbacks.
void CReportDlg::Preview(const std::shared_ptr<CReportView>& view, CReportRunner& runner, QWidget* parent,
                         std::function<void()> closed)
{
    std::shared_ptr<QPrinter> printer = ReportPrinter(*view, DocumentsFile(QStringLiteral(".pdf")));
    if (printer == nullptr) {
        // Without a printer there is no preview to close, yet `closed` still has to run, or the
        // Reports dialog would not come back.
        if (closed) closed();
        return;
    }
    runner.OpenPreview(
        printer, parent,
        [view](QPrinter* target) {
            CBusyCursor busy;
            view->Print(*target);
        },
        [view, printer, closed = std::move(closed)] {
            // The page setup chosen in the preview stays for this report type.
            view->GetPrinterSetup().TakeFrom(*printer);
            // Comes after the setup is stored, because it may open the Reports dialog again and a
            // further preview would start from that setup.
            if (closed) closed();
        });
}

void CReportDlg::OnPrint()
{
    std::shared_ptr<CReportView> view = CreateChosenReport();
    if (view != nullptr) {
        ReadThen(view, [this, view] { PrintReport(view); });
    }
}

void CReportDlg::PrintReport(const std::shared_ptr<CReportView>& view)
{
    // The same printer serves pagination, print dialog and output, so the pages counted are laid
    // out for the printer the dialog starts with.
    std::shared_ptr<QPrinter> printer = ReportPrinter(*view, DocumentsFile(QStringLiteral(".pdf")));
    if (printer == nullptr) {
        return;
    }
    int pages = 0;
    {
        // The scope ends the wait cursor before the print dialog opens.
        CBusyCursor busy;
        pages = view->Prepare(*printer);
    }
    // The range offered is the pagination's. The print dialog is this
    // dialog's child: its answer comes only while this dialog stands.
    m_runner->OpenPrintDialog(printer, pages, this, [this, view, printer](bool chosen) {
        if (!chosen) {
            return;
        }
        bool printed = false;
        {
            // Again a scope of its own, so that the failure message does not appear under a wait
            // cursor.
            CBusyCursor busy;
            printed = view->Print(*printer);
        }
        if (!printed) {
            m_prompter.MessageBox(this, "The report could not be printed.", QString(), CPrompter::kError,
                                  CPrompter::kOk);
        }
    });
}

void CReportDlg::OnSave()
{
    std::shared_ptr<CReportView> view = CreateChosenReport();
    if (view != nullptr) {
        // The save dialog opens only once the records are there. It starts with today's file name
        // and the line-break choice of the last export.
        ReadThen(view, [this, view] { SaveReport(view, {DefaultCsvName(), LastReplaceLineBreaks()}); });
    }
}

void CReportDlg::SaveReport(const std::shared_ptr<CReportView>& view, const CReportExportValues& values)
{
    // The save dialog and the question are this dialog's children: their
    // answers come only while it stands.
    auto* dialog = new CReportExportDlg(values, m_prompter, this);
    m_runner->OpenDialog(dialog, [this, dialog, view](int result) {
        if (result != QDialog::Accepted) {
            return;
        }
        // Copied out of the dialog now, because the answer to the question below may come when the
        // dialog is gone.
        const CReportExportValues typed = dialog->Values();
        // Only an existing file leads to the question. A name that is new or belongs to a folder
        // goes straight on, and the folder then fails in WriteReport when the file is opened.
        if (!QFileInfo(typed.fileName).isFile()) {
            WriteReport(view, typed);
            return;
        }
        m_prompter.Ask(this, typed.fileName + " already exists.\nDo you want to replace it?", "Save As",
                       CPrompter::kWarning, CPrompter::kYesNo, [this, view, typed](CPrompter::EAnswer answer) {
                           // Any answer but Yes ends the save and leaves the existing file
                           // untouched.
                           if (answer == CPrompter::kAnswerYes) WriteReport(view, typed);
                       });
    });
}

void CReportDlg::WriteReport(const std::shared_ptr<CReportView>& view, const CReportExportValues& values)
{
    // Remembered before writing, so a failed export keeps the choice as well.
    LastReplaceLineBreaks() = values.replaceLineBreaks;
    QString error;
    {
        CBusyCursor busy;
        // Written beside the target and renamed over it: a failed export
        // never leaves a half-written file.
        // A brand-new account may not have its documents folder yet.
        QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
        QSaveFile file(values.fileName);
        // The order matters: each step runs only if the one before succeeded, and the target is
        // replaced only by commit(), after WriteCsv has reported success.
        if (file.open(QIODevice::WriteOnly) && view->WriteCsv(file, values.replaceLineBreaks) && file.commit()) {
            m_prompter.MessageBox(this, "Save report successfully", QString(), CPrompter::kInformation,
                                  CPrompter::kOk);
            return;
        }
        // Read before cancelWriting, which puts an error text of its own in place of the real
        // cause.
        error = file.errorString();
        file.cancelWriting();
    }
    m_prompter.MessageBox(this,
                          "The report could not be saved to " + values.fileName + ":\n" + error +
                              "\n\nChoose another file name or folder.",
                          QString(), CPrompter::kError, CPrompter::kOk);
    // Offers the save dialog again with the values just tried. The view still holds its records,
    // so a second attempt does not read the units again.
    SaveReport(view, values);
}

void RunReports(CLeftView* tree, CPrompter& prompter, std::shared_ptr<CReportRunner> runner, QWidget* parent)
{
    auto* dialog = new CReportDlg(tree, prompter, runner, parent);
    // Held by address through every round of dialog and preview, so the prompter must outlive them
    // all.
    CPrompter* asking = &prompter;
    // The dialog is `parent`'s child: `parent` stands when its answer comes.
    runner->OpenDialog(dialog, [tree, asking, runner, parent, dialog](int result) {
        // Close and Cancel end here; only a preview request goes on.
        if (result != CReportDlg::kPreviewRequested) {
            return;
        }
        // This shared pointer keeps the report alive independently of the dialog that created it.
        const std::shared_ptr<CReportView> view = dialog->PreviewedReport();
        // Closing the preview brings the Reports dialog back, while the
        // window it belongs to stands.
        const QPointer<QWidget> owner(parent);
        const auto again = [tree, asking, runner, owner] {
            // Each round builds a new dialog, which finds its selection again through
            // LastChosenReport. When the owner has been destroyed the pointer is null and the
            // round ends.
            if (owner) RunReports(tree, *asking, runner, owner);
        };
        if (view == nullptr) {
            again();
            return;
        }
        CReportDlg::Preview(view, *runner, parent, again);
    });
}
