#include "common/qt/Prompter.h"

#include <QFileDialog>
#include <QMessageBox>

#include "common/qt/DialogRunner.h"

namespace {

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

} // namespace

CPrompter::EAnswer CMessageBoxPrompter::MessageBox(QWidget* parent, const QString& text, const QString& caption,
                                                   EIcon icon, EButtons buttons)
{
    // A question asked here would get no answer without a loop: it is shown
    // and taken as No, the answer that changes nothing.
    fwdialog::Open(MakeBox(parent, text, caption, icon, buttons), nullptr);
    return buttons == kOk ? kAnswerOk : kAnswerNo;
}

void CMessageBoxPrompter::Ask(QWidget* parent, const QString& text, const QString& caption, EIcon icon,
                              EButtons buttons, Answered answered)
{
    QMessageBox* box = MakeBox(parent, text, caption, icon, buttons);
    fwdialog::Open(box, [box, answered = std::move(answered)](int) {
        // Escape and the title bar's close answer with the escape button.
        const QMessageBox::StandardButton pressed = box->standardButton(box->clickedButton());
        EAnswer answer = kAnswerNo;
        if (pressed == QMessageBox::Yes) answer = kAnswerYes;
        if (pressed == QMessageBox::Ok) answer = kAnswerOk;
        if (answered) answered(answer);
    });
}

void CMessageBoxPrompter::ChooseOpenFile(QWidget* parent, const QString& caption, const QString& dir,
                                         const QString& filter, Chosen chosen)
{
    auto* dialog = new QFileDialog(parent, caption, dir, filter);
    dialog->setFileMode(QFileDialog::ExistingFile);
    fwdialog::Open(dialog, [dialog, chosen = std::move(chosen)](int result) {
        const QStringList files = dialog->selectedFiles();
        if (chosen) chosen(result == QDialog::Accepted && !files.isEmpty() ? files.first() : QString());
    });
}

void CMessageBoxPrompter::ChooseSaveFile(QWidget* parent, const QString& caption, const QString& path,
                                         const QString& filter, const QString& defaultSuffix, Chosen chosen)
{
    auto* dialog = new QFileDialog(parent, caption, path, filter);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setDefaultSuffix(defaultSuffix);
    dialog->selectFile(path);
    fwdialog::Open(dialog, [dialog, chosen = std::move(chosen)](int result) {
        const QStringList files = dialog->selectedFiles();
        if (chosen) chosen(result == QDialog::Accepted && !files.isEmpty() ? files.first() : QString());
    });
}

CPrompter::EAnswer CModalPrompter::MessageBox(QWidget* parent, const QString& text, const QString& caption, EIcon icon,
                                              EButtons buttons)
{
    QMessageBox* box = MakeBox(parent, text, caption, icon, buttons);
    box->exec();
    const QMessageBox::StandardButton pressed = box->standardButton(box->clickedButton());
    delete box;
    if (buttons == kOk) return kAnswerOk;
    if (pressed == QMessageBox::Yes) return kAnswerYes;
    if (pressed == QMessageBox::Ok) return kAnswerOk;
    return kAnswerNo;
}

QString CModalPrompter::OpenFileName(QWidget* parent, const QString& caption, const QString& dir,
                                     const QString& filter)
{
    return QFileDialog::getOpenFileName(parent, caption, dir, filter);
}

QString CModalPrompter::SaveFileName(QWidget* parent, const QString& caption, const QString& path,
                                     const QString& filter, const QString& defaultSuffix)
{
    QFileDialog dialog(parent, caption, path, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(defaultSuffix);
    dialog.selectFile(path);
    return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty() ? dialog.selectedFiles().first()
                                                                                  : QString();
}
