#pragma once

#include "client/model/GroupHolders.h"
#include "client/shell/commands/UnitTargetDlg.h"

class CPrompter;
class QCheckBox;
class QGroupBox;
class QLineEdit;

// "Transfer configuration file to unit": the target units and, where the
// unit type has them, the management-server settings to send first.
class CUnitDownloadConfigDlg : public CUnitTargetDlg {
    Q_OBJECT
public:
    CUnitDownloadConfigDlg(const CUnitId& unit, const std::vector<CUnitId>& candidates, bool settingsSupported,
                           const CFleetwardenConfig& config, CLeftView& treeView, CDialogRunner runner,
                           CPrompter& prompter, QWidget* parent = nullptr);

    // After OK: whether to send the settings first, and the settings (the
    // trap port stays the unit's).
    bool Apply() const;
    const CFleetwardenConfig& Config() const { return m_config; }

    QGroupBox* SettingsGroup() const { return m_settings; }
    QCheckBox* ApplyBox() const { return m_apply; }
    QCheckBox* EnableBox() const { return m_enable; }
    QCheckBox* DhcpBox() const { return m_dhcp; }
    QLineEdit* AddressEdit() const { return m_address; }

public slots:
    void accept() override;

private:
    CPrompter& m_prompter;
    bool m_supported;
    CFleetwardenConfig m_config;
    QGroupBox* m_settings = nullptr;
    QCheckBox* m_apply = nullptr;
    QCheckBox* m_enable = nullptr;
    QCheckBox* m_dhcp = nullptr;
    QLineEdit* m_address = nullptr;
};
