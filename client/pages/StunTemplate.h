#pragma once

#include "client/pages/GroupItem.h"

// The STUN item: flags Stun, StunIpConfig, StunCurrentIpConfig,
// StunNatBinding.
class CStunTemplate : public CGroupItem {
public:
    enum { kStun, kIpConfig, kCurrentIpConfig, kNatBinding };
    using CGroupItem::CGroupItem;

    int GetItemKind() override { return 22; }
    std::string GetLabel() override { return "STUN"; }
    int GetViewIndex() override;
    void Edit() override;
};
