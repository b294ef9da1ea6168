/*
 * Builds message boxes and file dialogs and turns the way each one ended into an answer or a path.
 * The helpers at the top set up a dialog and read it afterwards; both prompters share them, so
 * they differ only in how they wait. CMessageBoxPrompter hands a heap dialog to fwdialog::Open and
 * returns, its callback reading the dialog later from the event loop. CModalPrompter runs the
 * dialog through ExecFitted and reads it before returning. In both, the reading comes after the
 * dialog ended and before it is deleted.
 */
#include "common/qt/Prompter.h"

#include <QFileDialog>
#include <QMessageBox>

#include "common/qt/DialogFit.h"
#include "common/qt/DialogRunner.h"

namespace {

// The box is made on the heap and not shown: the caller either passes it to Open, which then
// deletes it, or runs it and deletes it itself.
QMessageBox* MakeBox(QWidget* parent, const QString& text, const QString& caption, CPrompter::EIcon icon,
                     CPrompter::EButtons buttons)
{
    auto* box = new QMessageBox(parent);
    box->setWindowTitle(caption);
    box->setText(text);
    switch (icon) {
    case CPrompter::kInformation: box->setIcon(QMessageBox::Information); break;
    case CPrompter::kQuestion: box->setIcon(QMessageBox::Question); break;
    case CPrompter::kWarning: box->setIcon(QMessageBox::Warning); break;
    case CPrompter::kError: box->setIcon(QMessageBox::Critical); break;
    }
    switch (buttons) {
    case CPrompter::kYesNo:
    case CPrompter::kYesNoDefaultNo:
        box->setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        // Enter answers Yes for kYesNo and No for kYesNoDefaultNo; Escape answers No for both.
        box->setDefaultButton(buttons == CPrompter::kYesNo ? QMessageBox::Yes : QMessageBox::No);
        box->setEscapeButton(QMessageBox::No);
        break;
    case CPrompter::kOkCancel:
        box->setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        box->setEscapeButton(QMessageBox::Cancel);
        break;
    case CPrompter::kOk: box->setStandardButtons(QMessageBox::Ok); break;
    }
    return box;
}

// The answer of an ended box: Escape and the title bar's close answer with
// its escape button; a box with only OK answers OK however it ended.
CPrompter::EAnswer AnswerOf(QMessageBox& box, CPrompter::EButtons buttons)
{
    if (buttons == CPrompter::kOk) return CPrompter::kAnswerOk;
    switch (box.standardButton(box.clickedButton())) {
    case QMessageBox::Yes: return CPrompter::kAnswerYes;
    case QMessageBox::Ok: return CPrompter::kAnswerOk;
    // No and Cancel both end here, and so does a box ended without a click, for which
    // standardButton() gives NoButton.
    default: return CPrompter::kAnswerNo;
    }
}

// The file an ended file dialog chose: empty when cancelled.
QString ChosenFile(const QFileDialog& dialog, int result)
{
    // selectedFiles() can name an entry even after Cancel, so the result decides, not the list
    // alone.
    const QStringList files = dialog.selectedFiles();
    return result == QDialog::Accepted && !files.isEmpty() ? files.first() : QString();
}

void MakeOpenDialog(QFileDialog& dialog)
{
    // Without this mode the dialog would also accept a typed name that does not exist.
    dialog.setFileMode(QFileDialog::ExistingFile);
}

void MakeSaveDialog(QFileDialog& dialog, const QString& path, const QString& defaultSuffix)
{
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // With the suffix "csv", a typed "report" comes back as "report.csv".
    dialog.setDefaultSuffix(defaultSuffix);
    dialog.selectFile(path);
}

} // namespace

CPrompter::EAnswer CMessageBoxPrompter::MessageBox(QWidget* parent, const QString& text, const QString& caption,
                                                   EIcon icon, EButtons buttons)
{
    // A question asked here would get no answer without a loop: it is shown
    // and taken as No, the answer that changes nothing.
    fwdialog::Open(MakeBox(parent, text, caption, icon, buttons), nullptr);
    // Decided from the buttons alone while the box is still up: kOkCancel gives kAnswerNo here
    // even if the user later presses OK.
    return buttons == kOk ? kAnswerOk : kAnswerNo;
}

void CMessageBoxPrompter::Ask(QWidget* parent, const QString& text, const QString& caption, EIcon icon,
                              EButtons buttons, Answered answered)
{
    QMessageBox* box = MakeBox(parent, text, caption, icon, buttons);
    // The box's result code is ignored, since AnswerOf reads the clicked button. The bare pointer
    // holds because Open runs this before it deletes the box, and drops it unrun if the box goes
    // first with its parent.
    fwdialog::Open(box, [box, buttons, answered = std::move(answered)](int) {
        if (answered) answered(AnswerOf(*box, buttons));
    });
}

void CMessageBoxPrompter::ChooseOpenFile(QWidget* parent, const QString& caption, const QString& dir,
                                         const QString& filter, Chosen chosen)
{
    auto* dialog = new QFileDialog(parent, caption, dir, filter);
    MakeOpenDialog(*dialog);
    fwdialog::Open(dialog, [dialog, chosen = std::move(chosen)](int result) {
        if (chosen) chosen(ChosenFile(*dialog, result));
    });
}

void CMessageBoxPrompter::ChooseSaveFile(QWidget* parent, const QString& caption, const QString& path,
                                         const QString& filter, const QString& defaultSuffix, Chosen chosen)
{
    auto* dialog = new QFileDialog(parent, caption, path, filter);
    MakeSaveDialog(*dialog, path, defaultSuffix);
    // A cancelled dialog still calls `chosen`, with an empty path; only a dialog deleted before it
    // ends calls nothing.
    fwdialog::Open(dialog, [dialog, chosen = std::move(chosen)](int result) {
        if (chosen) chosen(ChosenFile(*dialog, result));
    });
}

CPrompter::EAnswer CModalPrompter::MessageBox(QWidget* parent, const QString& text, const QString& caption, EIcon icon,
                                              EButtons buttons)
{
    // CModalPrompter::Ask reaches this through CPrompter::Ask, so its callback runs before Ask
    // returns.
    QMessageBox* box = MakeBox(parent, text, caption, icon, buttons);
    fwdialog::ExecFitted(*box);
    const EAnswer answer = AnswerOf(*box, buttons);
    delete box;
    return answer;
}

QString CModalPrompter::OpenFileName(QWidget* parent, const QString& caption, const QString& dir,
                                     const QString& filter)
{
    QFileDialog dialog(parent, caption, dir, filter);
    MakeOpenDialog(dialog);
    // ExecFitted runs as an argument, so the loop has ended before ChosenFile looks at the
    // selection.
    return ChosenFile(dialog, fwdialog::ExecFitted(dialog));
}

QString CModalPrompter::SaveFileName(QWidget* parent, const QString& caption, const QString& path,
                                     const QString& filter, const QString& defaultSuffix)
{
    QFileDialog dialog(parent, caption, path, filter);
    MakeSaveDialog(dialog, path, defaultSuffix);
    return ChosenFile(dialog, fwdialog::ExecFitted(dialog));
}
