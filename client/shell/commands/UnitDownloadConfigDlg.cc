#include "client/shell/commands/UnitDownloadConfigDlg.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

CUnitDownloadConfigDlg::CUnitDownloadConfigDlg(const CUnitId& unit, const std::vector<CUnitId>& candidates,
                                               bool settingsSupported, const CFleetwardenConfig& config,
                                               CLeftView& treeView, CDialogRunner runner, QWidget* parent)
    : CUnitTargetDlg("Transfer configuration file to unit", unit, candidates, treeView, std::move(runner), parent),
      m_supported(settingsSupported), m_config(config)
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
    return m_supported && m_apply->isChecked();
}

void CUnitDownloadConfigDlg::accept()
{
    if (m_supported) {
        auto& s = m_config.GetStruct();
        s.bUseDhcp = m_dhcp->isChecked();
        s.bEnable = m_enable->isChecked();
        s.strStaticFleetwardenHost = CORBA::string_dup(m_address->text().toUtf8().constData());
    }
    CUnitTargetDlg::accept();
}
