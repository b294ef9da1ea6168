#pragma once

#include "client/pages/GroupItem.h"

// The SIP item: fifteen flags, the tenth standing for any FXO group.
class CSipTemplate : public CGroupItem {
public:
    enum {
        kServer,
        kServerCurrentIpConfig,
        kServerDhcp_v2,
        kServerProxy,
        kServerProxyCurrentIpConfig,
        kTelephonyLocation,
        kUA_v2,
        kUA,
        kAuthentication,
        kFxo,
        kRegistrationStatus,
        kServer_gen5,
        kALG,
        kUA_gen5,
        kAuthentication_gen5,
        kFlagCount
    };
    using CGroupItem::CGroupItem;

    int GetItemKind() override { return 11; }
    std::string GetLabel() override { return "Sip"; }
    int GetViewIndex() override;
    bool OnCommand(int commandId) override;
    void Edit() override;
    // The fifth-generation dialog edits the unit.
    bool UsesGen5Dialog() const;

    // The creator's keys (four FXO keys in place of flag kFxo) and its rule.
    static std::vector<const char*> CreatorKeys();
    // True unless the unit's current signalling protocol is another one or
    // cannot be read (the SIP and FXO gateway items need SIP).
    static bool SipConditionHolds(CUnitTemplate& unit);
    static bool CreatorRule(CUnitTemplate& unit, std::vector<bool>& flags);
    // The creator's eighteen support answers folded into the item's fifteen
    // flags; false when none of them makes an item.
    static bool FoldCreatorFlags(std::vector<bool>& flags);
};
