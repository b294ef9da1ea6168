#pragma once

#include "client/pages/GroupItem.h"

// The Gateway item: flags network permissions, general dial, gateway
// permissions.
class CFxoGatewayTemplate : public CGroupItem {
public:
    enum : size_t { kNetworkPermissions, kGeneralDial, kGatewayPermissions };
    using CGroupItem::CGroupItem;

    int GetItemKind() override { return 7; }
    std::string GetLabel() override { return "Gateway"; }
    int GetViewIndex() override;
    void Edit() override;

};
