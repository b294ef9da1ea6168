/*
 * Builds a one-field name prompt that closes on OK only when the length of the text is within
 * bounds. The base class does the layout and the check, while two small subclasses supply the
 * caption, label and refusal wording. A caller fills in a starting name with SetName() if there is
 * one, runs the dialog, and reads GetName() once it was accepted.
 */
#include "client/shell/groups/NamePropDlgs.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "common/qt/Prompter.h"

namespace {
const int kMinName = 1;
const int kMaxName = 32;
} // namespace

CNamePropDlg::CNamePropDlg(const char* caption, const char* label, const char* refusal, const char* refusalCaption,
                           CPrompter& prompter, QWidget* parent)
    : QDialog(parent), m_prompter(prompter), m_refusal(refusal), m_refusalCaption(refusalCaption)
{
    setWindowTitle(caption);
    auto* layout = new QVBoxLayout(this);
    m_edit = new QLineEdit(this);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(new QLabel(label, this));
    layout->addWidget(m_edit);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &CNamePropDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CNamePropDlg::reject);
    resize(320, sizeHint().height());
}

std::string CNamePropDlg::GetName() const
{
    return m_edit->text().toStdString();
}

void CNamePropDlg::SetName(const std::string& name)
{
    m_edit->setText(QString::fromStdString(name));
}

void CNamePropDlg::accept()
{
    // Counts the UTF-16 units of the QString, blanks included: 0 and 33 are refused, 1 and 32
    // pass. GetName() returns UTF-8, so 32 accented letters can come out as 64 bytes.
    const int length = static_cast<int>(m_edit->text().size());
    if (length < kMinName || length > kMaxName) {
        m_prompter.MessageBox(this, QString(m_refusal).arg(kMinName).arg(kMaxName), m_refusalCaption,
                              CPrompter::kError, CPrompter::kOk);
        // Leaving without QDialog::accept() keeps the prompt open with the typed text, ready to be
        // corrected.
        return;
    }
    QDialog::accept();
}

CVirtualGroupPropDlg::CVirtualGroupPropDlg(bool isNew, CPrompter& prompter, QWidget* parent)
    : CNamePropDlg(isNew ? "New Virtual Group" : "Rename Virtual Group", "Group name:",
                   "Please enter a virtual group name with a length between %1 and %2 characters",
                   "Invalid virtual group name", prompter, parent)
{
}

CInstancePropDlg::CInstancePropDlg(bool isNew, CPrompter& prompter, QWidget* parent)
    : CNamePropDlg(isNew ? "New Instance" : "Rename Instance", "Instance name:",
                   "Please enter an instance name with a length between %1 and %2 characters",
                   "Invalid instance name", prompter, parent)
{
}
