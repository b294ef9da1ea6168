#pragma once

#include "client/model/GroupHolders.h"
#include "client/pages/GroupDialog.h"

class CAbstractionInfoCollection;
class CTableEditCtrl;
class QComboBox;
class QLabel;

// "H.323": the gatekeeper (DHCP or static addresses), the registration
// method and the aliases; the direct gateway calls in a dialog of their own.
class CH323Dlg : public CGroupDialog {
    Q_OBJECT
public:
    struct SCopies {
        CH323GatekeeperDHCP dhcp;
        std::vector<CH323GatekeeperStaticAddress> staticAddresses;
        CH323RegistrationMethod registrationMethod;
        std::vector<CH323Aliases> aliases;
        std::vector<CH323IfTelephonyAttributes> directGatewayCalls;
        bool dhcpPresent = false;
        bool staticAddressesPresent = false;
        bool registrationMethodPresent = false;
        bool aliasesPresent = false;
        bool directGatewayCallsPresent = false;
    };

    CH323Dlg(CGroupItem& item, CAbstractionInfoCollection& infos, CPrompter& prompter, QWidget* parent);

    // Copy-in: false when the unit's values could not be read.
    bool SetGatekeeperDhcp(const CH323GatekeeperDHCP& value);
    bool SetStaticAddresses(const std::vector<CH323GatekeeperStaticAddress>& rows);
    bool SetRegistrationMethod(const CH323RegistrationMethod& value);
    bool SetAliases(const std::vector<CH323Aliases>& rows);
    bool SetDirectGatewayCalls(const std::vector<CH323IfTelephonyAttributes>& rows);
    const SCopies& Copies() const { return m_copies; }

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
    SCopies m_copies;
    QCheckBox* m_dhcp;
    CTableEditCtrl* m_gatekeepers;
    QLabel* m_registrationLabel;
    QLabel* m_methodLabel;
    QComboBox* m_registration;
    CTableEditCtrl* m_aliasGrid;
    QPushButton* m_directGatewayCall;
};
