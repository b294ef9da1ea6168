#pragma once

#include <QString>

#include <functional>

class QWidget;

// Every message box of the operator programs goes through one of these, so
// tests read the texts and answer without a window blocking them. The
// client's boxes (CMessageBoxPrompter) run no loop of their own: a box with
// only OK is shown and left, a question's answer and a file dialog's choice
// arrive later through a function. Only the small operator tools' boxes
// (CModalPrompter) wait for their answer in a modal loop.
class CPrompter {
public:
    enum EIcon { kInformation, kQuestion, kWarning, kError };
    // kYesNoDefaultNo: Enter answers No (destructive questions). kOkCancel
    // answers kAnswerOk or, for Cancel, kAnswerNo.
    enum EButtons { kOk, kYesNo, kYesNoDefaultNo, kOkCancel };
    enum EAnswer { kAnswerOk, kAnswerYes, kAnswerNo };
    using Answered = std::function<void(EAnswer answer)>;
    using Chosen = std::function<void(const QString& path)>;

    virtual ~CPrompter() = default;

    // A box; the real one returns at once: kAnswerOk for kOk, and for a
    // question kAnswerNo, the answer that changes nothing (ask it with Ask).
    // A scripted one answers here.
    virtual EAnswer MessageBox(QWidget* parent, const QString& text, const QString& caption, EIcon icon,
                               EButtons buttons) = 0;
    // A question: `answered` runs once with the answer, from the event loop,
    // and only while `parent` (when given) is still there. A scripted
    // prompter may answer before Ask returns: nothing may follow the call.
    virtual void Ask(QWidget* parent, const QString& text, const QString& caption, EIcon icon, EButtons buttons,
                     Answered answered)
    {
        const EAnswer answer = MessageBox(parent, text, caption, icon, buttons);
        if (answered) answered(answer);
    }
    // An open-file dialog: `chosen` gets the chosen file's full path, empty
    // when cancelled. `filter` is in Qt's form ("Executable files (*)").
    virtual void ChooseOpenFile(QWidget* parent, const QString& caption, const QString& dir, const QString& filter,
                                Chosen chosen)
    {
        const QString path = OpenFileName(parent, caption, dir, filter);
        if (chosen) chosen(path);
    }
    // A save-file dialog starting at `path`; the suffix is added to a name
    // typed without one.
    virtual void ChooseSaveFile(QWidget* parent, const QString& caption, const QString& path, const QString& filter,
                                const QString& defaultSuffix, Chosen chosen)
    {
        const QString file = SaveFileName(parent, caption, path, filter, defaultSuffix);
        if (chosen) chosen(file);
    }

protected:
    // What a scripted prompter answers a file dialog with (the real one
    // overrides the Choose functions instead).
    virtual QString OpenFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter)
    {
        (void)parent, (void)caption, (void)dir, (void)filter;
        return QString();
    }
    virtual QString SaveFileName(QWidget* parent, const QString& caption, const QString& path, const QString& filter,
                                 const QString& defaultSuffix)
    {
        (void)parent, (void)caption, (void)path, (void)filter, (void)defaultSuffix;
        return QString();
    }
};

// The real boxes (QMessageBox, QFileDialog), window-modal with open().
class CMessageBoxPrompter : public CPrompter {
public:
    EAnswer MessageBox(QWidget* parent, const QString& text, const QString& caption, EIcon icon,
                       EButtons buttons) override;
    void Ask(QWidget* parent, const QString& text, const QString& caption, EIcon icon, EButtons buttons,
             Answered answered) override;
    void ChooseOpenFile(QWidget* parent, const QString& caption, const QString& dir, const QString& filter,
                        Chosen chosen) override;
    void ChooseSaveFile(QWidget* parent, const QString& caption, const QString& path, const QString& filter,
                        const QString& defaultSuffix, Chosen chosen) override;
};

// The operator tools' boxes (the export tool, the configuration helper):
// small programs whose windows go on only once a box is answered, so each
// box waits for its answer in a modal loop. The client never uses these.
class CModalPrompter : public CMessageBoxPrompter {
public:
    EAnswer MessageBox(QWidget* parent, const QString& text, const QString& caption, EIcon icon,
                       EButtons buttons) override;
    void Ask(QWidget* parent, const QString& text, const QString& caption, EIcon icon, EButtons buttons,
             Answered answered) override
    {
        CPrompter::Ask(parent, text, caption, icon, buttons, std::move(answered));
    }
    void ChooseOpenFile(QWidget* parent, const QString& caption, const QString& dir, const QString& filter,
                        Chosen chosen) override
    {
        CPrompter::ChooseOpenFile(parent, caption, dir, filter, std::move(chosen));
    }
    void ChooseSaveFile(QWidget* parent, const QString& caption, const QString& path, const QString& filter,
                        const QString& defaultSuffix, Chosen chosen) override
    {
        CPrompter::ChooseSaveFile(parent, caption, path, filter, defaultSuffix, std::move(chosen));
    }
protected:
    QString OpenFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter) override;
    QString SaveFileName(QWidget* parent, const QString& caption, const QString& path, const QString& filter,
                         const QString& defaultSuffix) override;
};
