#pragma once

#include <functional>
#include <memory>

#include <QDialog>
#include <QString>

#include "common/qt/DialogRunner.h"

class CLeftView;
class CPrompter;
class CReportView;
class QCheckBox;
class QLineEdit;
class QListWidget;
class QPrinter;
class QPushButton;

// Opens the reports' nested windows, none with a loop of its own: dialogs,
// the print dialog and the preview. Tests script it so nothing blocks.
class CReportRunner {
public:
    virtual ~CReportRunner() = default;
    // A dialog made on the heap; `done` follows it (see fwdialog::Runner).
    virtual void OpenDialog(QDialog* dialog, fwdialog::Done done);
    // The print dialog on the printer for pages 1 to pageCount; `chosen`
    // gets false when cancelled. Nothing runs when `parent` goes first.
    virtual void OpenPrintDialog(std::shared_ptr<QPrinter> printer, int pageCount, QWidget* parent,
                                 std::function<void(bool chosen)> chosen);
    // The preview of the pages that `paint` draws on the printer; `closed`
    // follows it.
    virtual void OpenPreview(std::shared_ptr<QPrinter> printer, QWidget* parent,
                             std::function<void(QPrinter*)> paint, std::function<void()> closed);
};

struct CReportExportValues {
    QString fileName;
    bool replaceLineBreaks = false;
};

// "Save report to file": the file name and the line-break option.
class CReportExportDlg : public QDialog {
    Q_OBJECT
public:
    CReportExportDlg(const CReportExportValues& values, CPrompter& prompter, QWidget* parent = nullptr);
    CReportExportValues Values() const;

private:
    void OnBrowse();

    CPrompter& m_prompter;
    QLineEdit* m_fileName;
    QCheckBox* m_replace;
};

// "Reports": the two reports of the connection window's tree, previewed,
// printed or saved as CSV.
class CReportDlg : public QDialog {
    Q_OBJECT
public:
    // The dialog's result when the operator asked for a preview.
    enum { kPreviewRequested = 2 };

    // tree: the unit tree of the window the dialog was opened for.
    CReportDlg(CLeftView* tree, CPrompter& prompter, std::shared_ptr<CReportRunner> runner,
               QWidget* parent = nullptr);

    QListWidget* GetList() const { return m_list; }
    QPushButton* GetPreviewButton() const { return m_preview; }
    QPushButton* GetPrintButton() const { return m_print; }
    QPushButton* GetSaveButton() const { return m_save; }
    // The report chosen for the preview.
    QString GetChosenReport() const;

    // The default CSV file: the documents folder, report_YYYYMMDD.csv.
    static QString DefaultCsvName();
    // A new report of the listed kind ("Summary", "Detail") over the tree.
    static std::unique_ptr<CReportView> CreateReport(const QString& name, CLeftView* tree);
    // Preview of one report; the page setup chosen there stays for the type.
    // `closed` follows it.
    static void Preview(const std::shared_ptr<CReportView>& view, CReportRunner& runner, QWidget* parent,
                        std::function<void()> closed);
    // The report the preview was asked for, its units read.
    std::shared_ptr<CReportView> PreviewedReport() const { return m_previewed; }

private:
    void OnSelectionChanged();
    void OnPreview();
    void OnPrint();
    void OnSave();
    void PrintReport(const std::shared_ptr<CReportView>& view);
    // The save dialog opened with `values`, then the file written; a file
    // that cannot be written brings the dialog back with what was typed.
    void SaveReport(const std::shared_ptr<CReportView>& view, const CReportExportValues& values);
    void WriteReport(const std::shared_ptr<CReportView>& view, const CReportExportValues& values);
    std::unique_ptr<CReportView> CreateChosenReport();
    // Reads what `view` shows on a worker, the dialog held meanwhile with
    // its notice and Cancel; `then` runs once it is read, while the dialog
    // stands.
    void ReadThen(const std::shared_ptr<CReportView>& view, std::function<void()> then);

    CLeftView* m_tree;
    CPrompter& m_prompter;
    std::shared_ptr<CReportRunner> m_runner;
    QListWidget* m_list;
    QPushButton* m_preview;
    QPushButton* m_print;
    QPushButton* m_save;
    std::shared_ptr<CReportView> m_previewed;
};

// The child frame's "&Reports..." command: the Reports dialog, again after
// each preview, until it is closed. Returns at once.
void RunReports(CLeftView* tree, CPrompter& prompter, std::shared_ptr<CReportRunner> runner, QWidget* parent);
