#pragma once

#include <QString>

class QWidget;

// Every message box of the operator programs goes through one of these, so
// tests read the texts and answer without a window blocking them.
class CPrompter {
public:
    enum EIcon { kInformation, kQuestion, kWarning, kError };
    enum EButtons { kOk, kYesNo };
    enum EAnswer { kAnswerOk, kAnswerYes, kAnswerNo };

    virtual ~CPrompter() = default;
    virtual EAnswer MessageBox(QWidget* parent, const QString& text, const QString& caption, EIcon icon,
                               EButtons buttons) = 0;
};

// The real boxes (QMessageBox).
class CMessageBoxPrompter : public CPrompter {
public:
    EAnswer MessageBox(QWidget* parent, const QString& text, const QString& caption, EIcon icon,
                       EButtons buttons) override;
};
