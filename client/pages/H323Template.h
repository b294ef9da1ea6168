#pragma once

#include "client/pages/GroupItem.h"

// The H.323 item: flags H323GatekeeperDHCP, H323GatekeeperCurrentAddress,
// H323GatekeeperStaticAddress, H323RegistrationMethod,
// H323RegistrationStatus, H323Aliases, H323IfTelephonyAttributes.
class CH323Template : public CGroupItem {
public:
    enum { kDhcp, kCurrentAddress, kStaticAddress, kRegistrationMethod, kRegistrationStatus, kAliases, kTelephony };
    using CGroupItem::CGroupItem;

    int GetItemKind() override { return 12; }
    std::string GetLabel() override { return "H.323"; }
    int GetViewIndex() override;
    void Edit() override;
};
