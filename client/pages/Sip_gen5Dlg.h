#pragma once

#include "client/model/GroupHolders.h"
#include "client/pages/GroupDialog.h"

class CTableEditCtrl;

// "SIP Configuration" of fifth-generation units: the SIP end point, the SIP
// ALG, the end points' user agents and, through "Authentication...", the
// unit's credentials.
class CSip_gen5Dlg : public CGroupDialog {
    Q_OBJECT
public:
    struct SCopies {
        CSipServer_gen5 server;
        CSipALG alg;
        std::vector<CSipUA_gen5> userAgents;
        std::vector<CSipAuthentication_gen5> authentication;
        bool serverPresent = false;
        bool algPresent = false;
        bool userAgentsPresent = false;
        bool authenticationPresent = false;
    };

    CSip_gen5Dlg(CGroupItem& item, CPrompter& prompter, QWidget* parent);

    bool SetSipServer_gen5(const CSipServer_gen5& value);
    bool SetSipALG(const CSipALG& value);
    bool SetSipUA_gen5Rows(const std::vector<CSipUA_gen5>& rows);
    bool SetSipAuthentication_gen5Rows(const std::vector<CSipAuthentication_gen5>& rows);
    const SCopies& Copies() const { return m_copies; }
    bool IsAuthenticationEdited() const { return m_authenticationEdited; }

    QLineEdit* ListenPortEdit() const { return m_listenPort; }
    QLineEdit* RegistrarEdit() const { return m_registrar; }
    QLineEdit* ProxyEdit() const { return m_proxy; }
    QLineEdit* OutboundProxyEdit() const { return m_outbound; }
    QLineEdit* AlgListenPortEdit() const { return m_algPort; }
    QLineEdit* FirstRouteHostEdit() const { return m_firstRoute; }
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
    SCopies m_copies;
    bool m_authenticationEdited = false;
    int m_listenPortValue = 0;
    int m_algPortValue = 0;
    std::string m_registrarValue;
    std::string m_proxyValue;
    std::string m_outboundValue;
    std::string m_firstRouteValue;

    QLineEdit* m_listenPort;
    QLineEdit* m_registrar;
    QLineEdit* m_proxy;
    QLineEdit* m_outbound;
    QLineEdit* m_algPort;
    QLineEdit* m_firstRoute;
    CTableEditCtrl* m_grid;
    QPushButton* m_authentication;
};
