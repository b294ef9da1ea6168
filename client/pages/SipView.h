#pragma once

#include <string>
#include <vector>

#include "client/model/GroupHolders.h"
#include "client/pages/GroupPage.h"

// The SIP page: servers (classic, proxy group, fifth-generation end point),
// the ALG, the telephony location and the user agents with their
// registration status.
class CSipView : public CGroupPage {
public:
    explicit CSipView(QWidget* parent) : CGroupPage(parent) {}
    void OnDraw(QPainter& painter, const QRect& client) override;

    // The sections that show a current proxy, each from its own group: the
    // server group's "Sip Server", the proxy group's "Sip Server" and the
    // fifth-generation "Sip Endpoint".
    enum ESection { kServerSection, kProxySection, kEndpointSection };

    // The composite texts: "n/a" when no rule applies.
    std::string GetRegistrarText() const;
    std::string GetProxyText(ESection section) const;
    std::string GetModeText(ESection section) const;
    // Empty beyond the end of the table the row comes from.
    std::string GetUserNameText(size_t row) const;

protected:
    static Commit ReadCopies(CFleetwardenClientDoc& doc, const CUnitId& unit, const std::vector<bool>& flags);
    Reader GetReader() const override { return &ReadCopies; }

private:
    struct SCopies {
        CSipServer server;
        CSipServer_gen5 server_gen5;
        CSipALG alg;
        CSipServerDhcp_v2 dhcp;
        CSipServerCurrentIpConfig current;
        CSipServerProxy proxy;
        CSipServerProxyCurrentIpConfig proxyCurrent;
        CSipTelephonyLocation location;
        std::vector<CSipUA_v2> userAgentsV2;
        std::vector<CSipUA> userAgents;
        std::vector<CSipUA_gen5> userAgents_gen5;
        std::vector<CRegistrationStatus> status;
    };
    void DrawColumnHeadings(QPainter& painter, QRect& row) const;
    SCopies m_c;
};
