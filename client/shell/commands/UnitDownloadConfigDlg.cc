/*
 * Adds the management-server settings to the target-unit dialog and keeps an edited copy of them
 * for the caller. The constructor fills the fields from the configuration it is given, or greys
 * the group when the unit has none to offer. On OK, accept() checks the address, stores the fields
 * in the copy and only then lets the base class close the dialog, so Config() and Apply() can be
 * read afterwards.
 */
#include "client/shell/commands/UnitDownloadConfigDlg.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "client/shell/commands/UnitLaunch.h"
#include "common/qt/Prompter.h"

CUnitDownloadConfigDlg::CUnitDownloadConfigDlg(const CUnitId& unit, const std::vector<CUnitId>& candidates,
                                               bool settingsSupported, const CFleetwardenConfig& config,
                                               CLeftView& treeView, CDialogRunner runner, CPrompter& prompter,
                                               QWidget* parent)
    : CUnitTargetDlg("Transfer configuration file to unit", unit, candidates, treeView, std::move(runner), parent),
      m_prompter(prompter), m_supported(settingsSupported), m_config(config)
{
    m_settings = new QGroupBox("Fleetwarden", this);
    auto* grid = new QGridLayout(m_settings);
    m_apply = new QCheckBox("Apply those values before transfering", m_settings);
    m_enable = new QCheckBox("Enable", m_settings);
    m_dhcp = new QCheckBox("Use DHCP", m_settings);
    m_address = new QLineEdit(m_settings);
    grid->addWidget(m_apply, 0, 0, 1, 2);
    grid->addWidget(m_enable, 1, 0, 1, 2);
    grid->addWidget(new QLabel("Fleetwarden Address", m_settings), 2, 0, 1, 2);
    grid->addWidget(m_dhcp, 3, 0, 1, 2);
    grid->addWidget(new QLabel("Static", m_settings), 4, 0);
    grid->addWidget(m_address, 4, 1);
    MainLayout()->addWidget(m_settings);
    Finish();
    if (m_supported) {
        const auto& s = m_config.GetStruct();
        m_enable->setChecked(s.bEnable);
        m_dhcp->setChecked(s.bUseDhcp);
        m_address->setText(QString::fromUtf8(s.strStaticFleetwardenHost.in()));
    } else {
        m_settings->setEnabled(false);
    }
}

bool CUnitDownloadConfigDlg::Apply() const
{
    // False for a unit without these settings, whatever the box says, so the caller then writes no
    // settings.
    return m_supported && m_apply->isChecked();
}

void CUnitDownloadConfigDlg::accept()
{
    // The units would take any text and lose their server; only an empty
    // text beside DHCP is left alone.
    const QString address = m_address->text().trimmed();
    // The address is checked only when it will be sent. With DHCP ticked an empty text passes, but
    // "10.0.0" is refused; with DHCP clear an empty text is refused too.
    if (Apply() && !(m_dhcp->isChecked() && address.isEmpty()) && !IsDottedIpv4(address)) {
        m_prompter.MessageBox(this,
                              "The static Fleetwarden address must be an IPv4 address: four numbers from 0 to 255 "
                              "separated by dots.",
                              QString(), CPrompter::kError, CPrompter::kOk);
        m_address->setFocus();
        return;
    }
    // The fields are stored even with the apply box clear; Apply() is what tells the caller
    // whether to use them.
    if (m_supported) {
        auto& s = m_config.GetStruct();
        s.bUseDhcp = m_dhcp->isChecked();
        s.bEnable = m_enable->isChecked();
        // The string member takes ownership of the raw pointer it is assigned, so it gets a CORBA
        // copy and not the temporary's buffer.
        s.strStaticFleetwardenHost = CORBA::string_dup(address.toUtf8().constData());
    }
    CUnitTargetDlg::accept();
}
