#pragma once

#include <QDialog>
#include <QString>
#include <functional>
#include <string>
#include <vector>

#include "tools/export/ExportJob.h"

class CPrompter;
class QLabel;
class QProgressBar;
class QTextEdit;
class QPushButton;

// The pauses of a windowed run; tests set them to 0.
struct CExportWindowTimings {
    int titleWaitMs = 500;
    int endWaitMs = 1000;
};

// The progress window: four rows and a bar. The job starts once, after the
// window is first shown, and the window closes itself when it is done.
class CExportProgressDlg : public QDialog, public IExportProgress {
    Q_OBJECT
public:
    CExportProgressDlg(const CExportJobSettings& settings, CPrompter& prompter,
                       const CExportWindowTimings& timings = CExportWindowTimings(), QWidget* parent = nullptr);

    // 0 success or an import cancelled before any change, 1 the job failed,
    // 2 the names were refused.
    int GetExitCode() const { return m_exitCode; }
    // Opens the log viewer; replaced by tests.
    void SetLogViewer(std::function<void(const QString& directory)> viewer) { m_logViewer = std::move(viewer); }
    // Called with the window just before the end box (tests take their
    // screenshot there).
    void SetBeforeEndBox(std::function<void()> hook) { m_beforeEndBox = std::move(hook); }

    QString RowText(ERow row) const;
    int ProgressValue() const;

    void SetTitle(const std::string& title) override;
    void SetRowText(ERow row, EText text) override;
    void StepIt() override;
    bool ConfirmClear(const std::vector<std::string>& tables) override;
    bool CancelRequested() override;

    // An import's Cancel: stops it before it commits and rolls it back.
    QPushButton* CancelButton() const { return m_cancel; }

public slots:
    void RunJob();
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Pause(int ms);
    QLabel* Row(ERow row) const;

    CExportJobSettings m_settings;
    CPrompter& m_prompter;
    CExportWindowTimings m_timings;
    std::function<void(const QString&)> m_logViewer;
    std::function<void()> m_beforeEndBox;
    QLabel* m_rows[4] = {};
    QProgressBar* m_progress = nullptr;
    QPushButton* m_cancel = nullptr;
    bool m_firstShow = true;
    bool m_running = false;
    bool m_cancelRequested = false;
    int m_exitCode = 1;
};

// The log viewer: the log file's lines in a read-only text box.
class CExportLogDlg : public QDialog {
    Q_OBJECT
public:
    explicit CExportLogDlg(const QString& directory, QWidget* parent = nullptr);
    QString Text() const;

private:
    QTextEdit* m_text = nullptr;
};

// The title of the program's message boxes.
extern const char* const kExportProgramTitle;
