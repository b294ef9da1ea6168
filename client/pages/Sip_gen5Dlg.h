/*
 * Ties a unit's four SIP groups to the widgets that edit them: the copies struct holds the groups,
 * InitDialog fills the edit values from it and SaveCopies writes them back.
 */
#pragma once

#include "client/model/GroupHolders.h"
#include "client/pages/CopiesDialog.h"
#include "client/pages/SipDialogBase.h"

struct SSip_gen5Copies {
    TGroupCopy<CSipServer_gen5> server;
    TGroupCopy<CSipALG> alg;
    TGroupCopy<std::vector<CSipUA_gen5>> userAgents;
    TGroupCopy<std::vector<CSipAuthentication_gen5>> authentication;
    // std::tie yields references, so whoever walks the tuple works on these copies themselves and
    // must not keep it longer than the struct.
    auto Groups() { return std::tie(server, alg, userAgents, authentication); }
};

// "SIP Configuration" of fifth-generation units: the SIP end point, the SIP
// ALG, the end points' user agents and, through "Authentication...", the
// unit's credentials.
class CSip_gen5Dlg : public TCopiesDialog<SSip_gen5Copies, CSipDialogBase> {
    Q_OBJECT
public:
    CSip_gen5Dlg(CGroupItem& item, CPrompter& prompter, QWidget* parent);

    QLineEdit* ListenPortEdit() const { return m_listenPort; }
    QLineEdit* OutboundProxyEdit() const { return m_outbound; }
    QLineEdit* AlgListenPortEdit() const { return m_algPort; }
    QLineEdit* FirstRouteHostEdit() const { return m_firstRoute; }

public slots:
    void OnAuthentication() override;
    void UpdateControls() override;

protected:
    void InitDialog() override;
    void SaveCopies() override;
    std::vector<std::string> TargetKeys() const override;
    const char* GridKind() const override;

private:
    // Ports are held as int so that an entry such as 65536 can be recognised as out of range
    // before SaveCopies narrows it.
    int m_listenPortValue = 0;
    int m_algPortValue = 0;
    std::string m_outboundValue;
    std::string m_firstRouteValue;

    QLineEdit* m_listenPort;
    QLineEdit* m_outbound;
    QLineEdit* m_algPort;
    QLineEdit* m_firstRoute;
};
