#pragma once

#include "client/model/GroupHolders.h"
#include "client/pages/CopiesDialog.h"
#include "client/pages/SipDialogBase.h"

class QGroupBox;
class QLabel;

struct SSipCopies {
    TGroupCopy<CSipServer> server;
    TGroupCopy<CSipServerProxy> proxy;
    TGroupCopy<CSipTelephonyLocation> location;
    TGroupCopy<std::vector<CSipUA_v2>> userAgentsV2;
    TGroupCopy<std::vector<CSipUA>> userAgents;
    TGroupCopy<std::vector<CSipAuthentication>> authentication;
    auto Groups() { return std::tie(server, proxy, location, userAgentsV2, userAgents, authentication); }
    bool fxo = false;
};

// "SIP Configuration" of units before the fifth generation: registrar and
// proxy with their DHCP mode, the telephony location, the user agents, and
// their credentials through "Authentication...".
class CSipDlg : public TCopiesDialog<SSipCopies, CSipDialogBase> {
    Q_OBJECT
public:
    CSipDlg(CGroupItem& item, CPrompter& prompter, QWidget* parent);

    void SetFxoSupported() { m_copies.fxo = true; }

    QCheckBox* DhcpCheck() const { return m_dhcp; }
    QLineEdit* CountryCodeEdit() const { return m_country; }
    QLineEdit* AreaCodeEdit() const { return m_area; }

public slots:
    void OnAuthentication() override;
    void UpdateControls() override;

protected:
    void InitDialog() override;
    void SaveCopies() override;
    std::vector<std::string> TargetKeys() const override;
    const char* GridKind() const override;

private:
    void SetUpGrid();
    // The grid shows the version-2 table when the unit has it, else the
    // plain one.
    bool GridIsV2() const { return m_copies.userAgentsV2.Read(); }

    int m_dhcpValue = 0;
    // The check and proxy as they opened, from the proxy group when the
    // unit has it.
    int m_dhcpShown = 0;
    std::string m_proxyShown;
    std::string m_areaValue;
    std::string m_countryValue;

    QCheckBox* m_dhcp;
    QGroupBox* m_locationBox;
    QLineEdit* m_country;
    QLineEdit* m_area;
};
