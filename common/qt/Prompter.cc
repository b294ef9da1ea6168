#include "common/qt/Prompter.h"

#include <QFileDialog>
#include <QMessageBox>

CPrompter::EAnswer CMessageBoxPrompter::MessageBox(QWidget* parent, const QString& text, const QString& caption,
                                                   EIcon icon, EButtons buttons) {
    QMessageBox box(parent);
    box.setWindowTitle(caption);
    box.setText(text);
    switch (icon) {
    case kInformation: box.setIcon(QMessageBox::Information); break;
    case kQuestion: box.setIcon(QMessageBox::Question); break;
    case kWarning: box.setIcon(QMessageBox::Warning); break;
    case kError: box.setIcon(QMessageBox::Critical); break;
    }
    if (buttons == kYesNo || buttons == kYesNoDefaultNo) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(buttons == kYesNo ? QMessageBox::Yes : QMessageBox::No);
        box.setEscapeButton(QMessageBox::No);
        return box.exec() == QMessageBox::Yes ? kAnswerYes : kAnswerNo;
    }
    if (buttons == kOkCancel) {
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        box.setEscapeButton(QMessageBox::Cancel);
        return box.exec() == QMessageBox::Ok ? kAnswerOk : kAnswerNo;
    }
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
    return kAnswerOk;
}

QString CMessageBoxPrompter::OpenFileName(QWidget* parent, const QString& caption, const QString& dir,
                                          const QString& filter) {
    return QFileDialog::getOpenFileName(parent, caption, dir, filter);
}

QString CMessageBoxPrompter::SaveFileName(QWidget* parent, const QString& caption, const QString& path,
                                          const QString& filter, const QString& defaultSuffix) {
    QFileDialog dialog(parent, caption, path, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(defaultSuffix);
    dialog.selectFile(path);
    return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty() ? dialog.selectedFiles().first()
                                                                                  : QString();
}
