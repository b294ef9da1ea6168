/*
 * Runs an export or import job behind a small progress window and shows the log afterwards. The
 * first show event queues RunJob(), which checks the names, runs the job on the GUI thread and
 * reports the outcome. The job calls back into the window through IExportProgress to set row
 * texts, advance the bar and ask for confirmation or cancellation. Because the job blocks the
 * event loop, the window repaints itself explicitly and takes in a Cancel press only where it
 * processes events. m_running and the Cancel button's enabled state together decide what reject()
 * does.
 */
#include "tools/export/ExportWindow.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <vector>

#include "common/qt/DialogFit.h"
#include "common/qt/Prompter.h"
#include "tools/export/ExportFile.h"

// const at namespace scope would give internal linkage; the extern declaration in the header makes
// the name visible to other files.
const char* const kExportProgramTitle = "fwnexport";

// The window flags ask for a title bar without a close button. Only an import gets a Cancel
// button, so m_cancel stays null for an export and each later use tests it first.
CExportProgressDlg::CExportProgressDlg(const CExportJobSettings& settings, CPrompter& prompter,
                                       const CExportWindowTimings& timings, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      m_settings(settings),
      m_prompter(prompter),
      m_timings(timings) {
    auto* grid = new QGridLayout;
    // The order must follow ERow, since Row() turns an id into an index by subtraction.
    const char* labels[] = {"Units collection", "Groups/Hierarchies/Filters", "Default SNMP preferences",
                            "Units to support"};
    for (int i = 0; i < 4; ++i) {
        grid->addWidget(new QLabel(labels[i], this), i, 0);
        m_rows[i] = new QLabel("Waiting", this);
        m_rows[i]->setMinimumWidth(160);
        grid->addWidget(m_rows[i], i, 1);
    }
    m_progress = new QProgressBar(this);
    m_progress->setRange(0, 4);
    m_progress->setValue(0);
    m_progress->setTextVisible(false);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(m_progress);
    if (!m_settings.bExport) {
        m_cancel = new QPushButton("Cancel", this);
        // Enabled by RunJob() only while the job runs.
        m_cancel->setEnabled(false);
        connect(m_cancel, &QPushButton::clicked, this, &CExportProgressDlg::reject);
        layout->addWidget(m_cancel, 0, Qt::AlignRight);
    }
    m_logViewer = [this](const QString& directory) {
        CExportLogDlg viewer(directory, this);
        fwdialog::ExecFitted(viewer);
    };
}

QLabel* CExportProgressDlg::Row(ERow row) const {
    // The ids are consecutive from 1005, so kRowSnmpPrefs (1007) gives index 2. A new ERow value
    // needs a larger m_rows and another label.
    return m_rows[row - kRowUnits];
}

QString CExportProgressDlg::RowText(ERow row) const {
    return Row(row)->text();
}

int CExportProgressDlg::ProgressValue() const {
    return m_progress->value();
}

void CExportProgressDlg::SetTitle(const std::string& title) {
    setWindowTitle(QString::fromStdString(title));
    repaint();
}

void CExportProgressDlg::SetRowText(ERow row, EText text) {
    Row(row)->setText(RowStateText(text));
    Row(row)->repaint();
}

void CExportProgressDlg::StepIt() {
    // Clamped to the maximum: a fifth step computes 5 and stays at 4.
    m_progress->setValue(std::min(m_progress->value() + 1, m_progress->maximum()));
    m_progress->repaint();
    // The job runs on this thread: a Cancel pressed meanwhile lands here.
    if (m_cancel != nullptr && m_cancel->isEnabled()) QCoreApplication::processEvents();
}

// Events are processed first so that a click or Escape still waiting in the queue reaches reject()
// before the flag is read.
bool CExportProgressDlg::CancelRequested() {
    QCoreApplication::processEvents();
    // From here the import commits: too late to cancel.
    if (m_cancel != nullptr) m_cancel->setEnabled(false);
    return m_cancelRequested;
}

// During a run this never closes the window. The first request sets the flag and disables the
// button, so further ones are ignored, as is Escape during an export, which has no button.
void CExportProgressDlg::reject() {
    // Escape or Cancel while the job runs asks it to stop; the window
    // closes itself when the job is done.
    if (m_running) {
        if (m_cancel != nullptr && m_cancel->isEnabled()) {
            m_cancelRequested = true;
            m_cancel->setEnabled(false);
        }
        return;
    }
    QDialog::reject();
}

// Lists one table per line in the order given. No is the default button, and anything but an
// explicit Yes refuses the clearing.
bool CExportProgressDlg::ConfirmClear(const std::vector<std::string>& tables) {
    QString names;
    for (const std::string& table : tables) names += "\n  " + QString::fromStdString(table);
    return m_prompter.MessageBox(this,
                                 "The import deletes every row of these operator tables:" + names +
                                     "\n\nContinue ?",
                                 kExportProgramTitle, CPrompter::kQuestion,
                                 CPrompter::kYesNoDefaultNo) == CPrompter::kAnswerYes;
}

void CExportProgressDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (m_firstShow) {
        m_firstShow = false;
        // The zero timer defers the job until control returns to the event loop, instead of
        // running it inside the show event. m_firstShow keeps a later show from starting it again.
        QTimer::singleShot(0, this, &CExportProgressDlg::RunJob);
    }
}

// Waits in a local event loop, so the window keeps painting and responding. Zero or less returns
// at once.
void CExportProgressDlg::Pause(int ms) {
    if (ms <= 0) return;
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void CExportProgressDlg::RunJob() {
    const char* title = m_settings.bExport ? "Fleetwarden Network Export" : "Fleetwarden Network Import";
    SetTitle(title);
    Pause(m_timings.titleWaitMs);
    m_progress->setRange(0, 4);
    m_progress->setValue(0);
    // The job keeps references to m_settings and this window, both of which outlive it.
    CExportJob job(m_settings, *this);
    const std::string error = job.CheckNames();
    if (!error.empty()) {
        m_exitCode = 2;
        m_prompter.MessageBox(this, QString::fromStdString(error) + "\n\n" + kExportUsage, kExportProgramTitle,
                              CPrompter::kError, CPrompter::kOk);
    } else {
        m_running = true;
        if (m_cancel != nullptr) m_cancel->setEnabled(true);
        const bool ok = m_settings.bExport ? job.RunExport() : job.RunImport();
        // Once m_running is false, reject() would close the window, so the button is turned off
        // first and stays off through the end box and the final pause.
        if (m_cancel != nullptr) m_cancel->setEnabled(false);
        m_running = false;
        // A cancelled import returns ok as false but still exits with 0.
        m_exitCode = ok || job.WasCancelled() ? 0 : 1;
        if (m_beforeEndBox) m_beforeEndBox();
        const QString text = QString::fromStdString(job.EndText(ok)) + ". Would you like to read the log file ?";
        if (m_prompter.MessageBox(this, text, kExportProgramTitle, CPrompter::kQuestion, CPrompter::kYesNo) ==
            CPrompter::kAnswerYes) {
            m_logViewer(QString::fromStdString(m_settings.directory));
            repaint();
        }
    }
    Pause(m_timings.endWaitMs);
    // Closes the window whatever the outcome; callers read the result from GetExitCode().
    accept();
}

// Reads the log once, during construction, so lines written later do not appear.
CExportLogDlg::CExportLogDlg(const QString& directory, QWidget* parent) : QDialog(parent) {
    setWindowTitle("Export/Import Log");
    setSizeGripEnabled(true);
    m_text = new QTextEdit(this);
    m_text->setReadOnly(true);
    m_text->setLineWrapMode(QTextEdit::NoWrap);
    auto* close = new QPushButton("Close", this);
    close->setDefault(true);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_text);
    layout->addLayout(buttons);
    resize(700, 420);

    QApplication::setOverrideCursor(Qt::WaitCursor);
    std::vector<std::string> lines;
    QString text;
    if (ReadLogLines(directory.toStdString(), lines)) {
        for (const std::string& line : lines) text += QString::fromStdString(line) + "\n";
    } else {
        text = "Error loading log file";
    }
    // Set as plain text, so markup characters in a log line show literally.
    m_text->setPlainText(text);
    // Override cursors stack, so this must pair with the setOverrideCursor() call above.
    QApplication::restoreOverrideCursor();
}

QString CExportLogDlg::Text() const {
    return m_text->toPlainText();
}
