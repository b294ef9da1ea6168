#pragma once

#include "client/model/GroupHolders.h"
#include "client/pages/GroupDialog.h"

class CTableEditCtrl;
class QGroupBox;
class QLabel;

// "SIP Configuration" of units before the fifth generation: registrar and
// proxy with their DHCP mode, the telephony location, the user agents, and
// their credentials through "Authentication...".
class CSipDlg : public CGroupDialog {
    Q_OBJECT
public:
    struct SCopies {
        CSipServer server;
        CSipServerProxy proxy;
        CSipTelephonyLocation location;
        std::vector<CSipUA_v2> userAgentsV2;
        std::vector<CSipUA> userAgents;
        std::vector<CSipAuthentication> authentication;
        bool serverPresent = false;
        bool proxyPresent = false;
        bool locationPresent = false;
        bool userAgentsV2Present = false;
        bool userAgentsPresent = false;
        bool authenticationPresent = false;
        bool fxo = false;
    };

    CSipDlg(CGroupItem& item, CPrompter& prompter, QWidget* parent);

    // Copy-in: false when the unit's values could not be read.
    bool SetSipServer(const CSipServer& value);
    bool SetSipServerProxy(const CSipServerProxy& value);
    bool SetSipTelephonyLocation(const CSipTelephonyLocation& value);
    bool SetSipUA_v2Rows(const std::vector<CSipUA_v2>& rows);
    bool SetSipUARows(const std::vector<CSipUA>& rows);
    bool SetSipAuthenticationRows(const std::vector<CSipAuthentication>& rows);
    void SetFxoSupported() { m_copies.fxo = true; }
    const SCopies& Copies() const { return m_copies; }
    bool IsAuthenticationEdited() const { return m_authenticationEdited; }

    QCheckBox* DhcpCheck() const { return m_dhcp; }
    QLineEdit* RegistrarEdit() const { return m_registrar; }
    QLineEdit* ProxyEdit() const { return m_proxy; }
    QLineEdit* CountryCodeEdit() const { return m_country; }
    QLineEdit* AreaCodeEdit() const { return m_area; }
    CTableEditCtrl* Grid() const { return m_grid; }
    QPushButton* AuthenticationButton() const { return m_authentication; }

public slots:
    void OnAuthentication();
    void UpdateControls();
    void done(int result) override;

protected:
    void InitDialog() override;
    void TargetsChosen() override { UpdateControls(); }
    void SaveCopies() override;
    std::vector<std::string> TargetKeys() const override;

private:
    void SetUpGrid();
    // The grid shows the version-2 table when the unit has it, else the
    // plain one.
    bool GridIsV2() const { return m_copies.userAgentsV2Present; }

    SCopies m_copies;
    bool m_authenticationEdited = false;
    int m_dhcpValue = 0;
    std::string m_registrarValue;
    std::string m_proxyValue;
    // The check and proxy as they opened, from the proxy group when the
    // unit has it.
    int m_dhcpShown = 0;
    std::string m_proxyShown;
    std::string m_areaValue;
    std::string m_countryValue;

    QCheckBox* m_dhcp;
    QLineEdit* m_registrar;
    QLineEdit* m_proxy;
    QGroupBox* m_locationBox;
    QLineEdit* m_country;
    QLineEdit* m_area;
    CTableEditCtrl* m_grid;
    QPushButton* m_authentication;
};
