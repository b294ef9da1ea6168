/*
 * Builds the small dialogs that confirm a clone, delete or disable operation and let the user pick
 * the units it runs on. The shared base makes the target button in its constructor; each subclass
 * then builds its own body and passes it to Finish, which puts the layout together. The choice of
 * units stays in the base, to be read after OK.
 */
#include "client/snmptools/snmpv3/SnmpV3UserDlgs.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "client/snmptools/SnmpToolsHost.h"
#include "common/qt/Prompter.h"

CSnmpV3TargetDlg::CSnmpV3TargetDlg(ISnmpToolsHost& host, const CUnitId& unit, CFleetwardenClientDoc* document,
                                   const char* caption, QWidget* parent)
    : QDialog(parent), m_host(host), m_targets(unit, document)
{
    setWindowTitle(caption);
    m_targetButton = new QPushButton("Set Target Unit...", this);
    connect(m_targetButton, &QPushButton::clicked, this, &CSnmpV3TargetDlg::OnSetTargetUnits);
    // Greyed while the window around has no target-unit dialog.
    m_targetButton->setEnabled(host.CanChooseTargetUnits());
}

// To be called once, at the end of a subclass constructor: it sets the dialog's layout and needs
// the target button the base constructor made.
void CSnmpV3TargetDlg::Finish(QWidget* body)
{
    QDialogButtonBox* buttons = MakeTargetButtonBox(*this, m_targetButton, m_ok);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(body);
    layout->addWidget(buttons);
}

void CSnmpV3TargetDlg::OnSetTargetUnits()
{
    // No callback is needed, because GetTargetUnits reads m_targets directly when the caller asks.
    m_targets.Choose(m_host, this, {});
}

CSnmpV3CloneUserDlg::CSnmpV3CloneUserDlg(ISnmpToolsHost& host, const CUnitId& unit, CFleetwardenClientDoc* document,
                                         const std::string& oldUserName, QWidget* parent)
    : CSnmpV3TargetDlg(host, unit, document, "SNMPv3 Clone User", parent)
{
    auto* body = new QWidget(this);
    auto* form = new QFormLayout(body);
    m_oldEdit = new QLineEdit(QString::fromStdString(oldUserName), body);
    m_oldEdit->setReadOnly(true);
    m_newEdit = new QLineEdit(body);
    form->addRow("Old user name", m_oldEdit);
    form->addRow("New user name", m_newEdit);
    Finish(body);
}

void CSnmpV3CloneUserDlg::accept()
{
    // A USM security name holds 1 to 32 characters.
    const QString name = m_newEdit->text();
    // The limit counts UTF-8 bytes, not letters: 17 letters of two bytes each make 34 and are
    // refused.
    if (name.isEmpty() || name.startsWith(' ') || name.toUtf8().size() > kMaxUserNameLength) {
        m_host.Prompter().MessageBox(this, "Invalid user name", QString(), CPrompter::kWarning, CPrompter::kOk);
        m_newEdit->setFocus();
        return;
    }
    // Set only once the name has passed, so NewUserName is empty after Cancel.
    m_newName = name.toStdString();
    QDialog::accept();
}

CSnmpV3DeleteUserDlg::CSnmpV3DeleteUserDlg(ISnmpToolsHost& host, const CUnitId& unit, CFleetwardenClientDoc* document,
                                           const std::string& userName, QWidget* parent)
    : CSnmpV3TargetDlg(host, unit, document, "SNMPv3 Delete User", parent)
{
    auto* body = new QWidget(this);
    auto* form = new QFormLayout(body);
    m_userEdit = new QLineEdit(QString::fromStdString(userName), body);
    // The name is for display only, so there is nothing to check on OK and the inherited accept is
    // enough.
    m_userEdit->setReadOnly(true);
    form->addRow("Delete User", m_userEdit);
    Finish(body);
}

CSnmpV3DisableUserDlg::CSnmpV3DisableUserDlg(ISnmpToolsHost& host, const CUnitId& unit,
                                             CFleetwardenClientDoc* document, QWidget* parent)
    : CSnmpV3TargetDlg(host, unit, document, " Disable SNMP v1/v2", parent)
{
    auto* body = new QLabel("This operation is irreversible", this);
    Finish(body);
}
