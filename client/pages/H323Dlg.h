#pragma once

#include "client/model/GroupHolders.h"
#include "client/pages/CopiesDialog.h"

class CAbstractionInfoCollection;
class CTableEditCtrl;
class QComboBox;
class QLabel;

struct SH323Copies {
    TGroupCopy<CH323GatekeeperDHCP> dhcp;
    TGroupCopy<std::vector<CH323GatekeeperStaticAddress>> staticAddresses;
    TGroupCopy<CH323RegistrationMethod> registrationMethod;
    TGroupCopy<std::vector<CH323Aliases>> aliases;
    TGroupCopy<std::vector<CH323IfTelephonyAttributes>> directGatewayCalls;
    auto Groups() { return std::tie(dhcp, staticAddresses, registrationMethod, aliases, directGatewayCalls); }
};

// "H.323": the gatekeeper (DHCP or static addresses), the registration
// method and the aliases; the direct gateway calls in a dialog of their own.
class CH323Dlg : public TCopiesDialog<SH323Copies> {
    Q_OBJECT
public:
    CH323Dlg(CGroupItem& item, CAbstractionInfoCollection& infos, CPrompter& prompter, QWidget* parent);

    // The alias types offered in the alias grid, an empty one first.
    static const QStringList& AliasTypes();

    QCheckBox* DhcpCheck() const { return m_dhcp; }
    CTableEditCtrl* GatekeeperGrid() const { return m_gatekeepers; }
    QComboBox* RegistrationCombo() const { return m_registration; }
    CTableEditCtrl* AliasGrid() const { return m_aliasGrid; }
    QPushButton* DirectGatewayCallButton() const { return m_directGatewayCall; }
    // The alias grid's first text column: 0 without the "#" column.
    int AliasColumn() const;

public slots:
    void accept() override;
    void done(int result) override;

protected:
    void InitDialog() override;
    void SaveCopies() override;
    std::vector<std::string> TargetKeys() const override;
    void TargetsChosen() override;

private:
    void OnDirectGatewayCall();
    void UpdateSingleTargetControls();

    CAbstractionInfoCollection& m_infos;
    QCheckBox* m_dhcp;
    CTableEditCtrl* m_gatekeepers;
    QLabel* m_registrationLabel;
    QLabel* m_methodLabel;
    QComboBox* m_registration;
    CTableEditCtrl* m_aliasGrid;
    QPushButton* m_directGatewayCall;
};
