/*
 * Declares the page for an MGCP or NCS item. GetReader hands the static ReadCopies to the base
 * class, the commit it returns fills m_copies, and OnDraw shows them.
 */
#pragma once

#include <vector>

#include "client/pages/CallAgentGroup.h"
#include "client/pages/GroupPage.h"

// The MGCP and NCS pages.
template <class G>
class TCallAgentView : public CGroupPage {
public:
    explicit TCallAgentView(QWidget* parent) : CGroupPage(parent) {}
    void OnDraw(QPainter& painter, const QRect& client) override;
    // The call agent's address in use and its mode; "n/a" without the
    // configured server.
    std::string GetCurrentIpText() const;
    std::string GetModeText() const;

protected:
    // Static, so it has no page to change; that is left to the returned Commit.
    static Commit ReadCopies(CFleetwardenClientDoc& doc, const CUnitId& unit, const std::vector<bool>& flags);
    Reader GetReader() const override { return &ReadCopies; }

private:
    // One member for each flag of ECallAgentFlag; statuses stays empty for NCS.
    struct SCopies {
        typename G::Server server;
        typename G::CurrentIpConfig current;
        typename G::Dhcp dhcp;
        typename G::LocalInfo localInfo;
        typename G::GatewayFqdn gatewayFqdn;
        CUnitFqdn unitFqdn;
        typename G::EndPoint_v2 endPoint_v2;
        std::vector<typename G::EndPoint> endPoints;
        std::vector<CRegistrationStatus> statuses;
    };
    SCopies m_copies;
};

using CMgcpView = TCallAgentView<SMgcpGroup>;
using CNcsView = TCallAgentView<SNcsGroup>;
