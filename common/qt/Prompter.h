#pragma once

#include <QString>

class QWidget;

// Every message box of the operator programs goes through one of these, so
// tests read the texts and answer without a window blocking them.
class CPrompter {
public:
    enum EIcon { kInformation, kQuestion, kWarning, kError };
    // kYesNoDefaultNo: Enter answers No (destructive questions). kOkCancel
    // answers kAnswerOk or, for Cancel, kAnswerNo.
    enum EButtons { kOk, kYesNo, kYesNoDefaultNo, kOkCancel };
    enum EAnswer { kAnswerOk, kAnswerYes, kAnswerNo };

    virtual ~CPrompter() = default;
    virtual EAnswer MessageBox(QWidget* parent, const QString& text, const QString& caption, EIcon icon,
                               EButtons buttons) = 0;
    // An open-file dialog: the chosen file's full path, empty when cancelled.
    // `filter` is in Qt's form ("Executable files (*)").
    virtual QString OpenFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter) {
        (void)parent, (void)caption, (void)dir, (void)filter;
        return QString();
    }
    // A save-file dialog starting at `path`: the chosen file's full path,
    // empty when cancelled. The suffix is added to a name typed without one.
    virtual QString SaveFileName(QWidget* parent, const QString& caption, const QString& path, const QString& filter,
                                 const QString& defaultSuffix) {
        (void)parent, (void)caption, (void)path, (void)filter, (void)defaultSuffix;
        return QString();
    }
};

// The real boxes (QMessageBox).
class CMessageBoxPrompter : public CPrompter {
public:
    EAnswer MessageBox(QWidget* parent, const QString& text, const QString& caption, EIcon icon,
                       EButtons buttons) override;
    QString OpenFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter) override;
    QString SaveFileName(QWidget* parent, const QString& caption, const QString& path, const QString& filter,
                         const QString& defaultSuffix) override;
};
