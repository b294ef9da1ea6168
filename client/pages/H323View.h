/*
 * Declares the page that keeps one unit's H.323 copies between reading and drawing.
 */
#pragma once

#include "client/model/GroupHolders.h"
#include "client/pages/GroupPage.h"

// The H.323 page: gatekeeper mode and addresses, registration method and
// status, aliases and direct gateway calls.
class CH323View : public CGroupPage {
public:
    explicit CH323View(QWidget* parent) : CGroupPage(parent) {}
    void OnDraw(QPainter& painter, const QRect& client) override;

protected:
    // Matches the base's Reader, which GetReader hands out as a plain function pointer; it must
    // therefore stay static and get all it needs from its arguments.
    static Commit ReadCopies(CFleetwardenClientDoc& doc, const CUnitId& unit, const std::vector<bool>& flags);
    Reader GetReader() const override { return &ReadCopies; }

private:
    // The commit replaces these members together, so they belong to the same unit.
    CH323GatekeeperDHCP m_dhcp;
    CH323RegistrationMethod m_registrationMethod;
    std::vector<CH323GatekeeperCurrentAddress> m_currentAddresses;
    std::vector<CH323GatekeeperStaticAddress> m_staticAddresses;
    std::vector<CH323RegistrationStatus> m_registrationStatus;
    std::vector<CH323Aliases> m_aliases;
    std::vector<CH323IfTelephonyAttributes> m_directGatewayCalls;
};
