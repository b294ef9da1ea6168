/*
 * Builds a small dialog with one name field and refuses OK while that field is empty. OK runs
 * accept(), which stores the typed text in m_newName before the dialog closes, so the caller can
 * read it afterwards.
 */
#include "client/shell/groups/CopyDlg.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "client/shell/groups/GroupDialogs.h"
#include "common/qt/Prompter.h"

CCopyDlg::CCopyDlg(const std::string& caption, const std::string& prompt, const std::string& sourceName,
                   CPrompter& prompter, QWidget* parent)
    : QDialog(parent), m_prompter(prompter)
{
    setWindowTitle(ToQString(caption));
    auto* layout = new QVBoxLayout(this);
    m_prompt = new QLabel(ToQString(prompt), this);
    m_edit = new QLineEdit(sourceName.empty() ? QString() : QString("Copy of %1").arg(ToQString(sourceName)), this);
    // The whole proposal is selected, so typing replaces it at once.
    m_edit->selectAll();
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(m_prompt);
    layout->addWidget(m_edit);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &CCopyDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CCopyDlg::reject);
    resize(360, sizeHint().height());
}

void CCopyDlg::accept()
{
    if (m_edit->text().isEmpty()) {
        m_prompter.MessageBox(this, "Please enter a name", "Invalid name", CPrompter::kError, CPrompter::kOk);
        // Returning without QDialog::accept() keeps the dialog open for another try, and m_newName
        // stays as it was.
        return;
    }
    m_newName = m_edit->text().toStdString();
    QDialog::accept();
}
