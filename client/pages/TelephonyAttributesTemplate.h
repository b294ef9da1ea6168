#pragma once

#include "client/pages/GroupItem.h"

// The Telephony Attributes item: flags automatic call, call direction, hook
// flash.
class CTelephonyAttributesTemplate : public CGroupItem {
public:
    enum : size_t { kAutomaticCall, kCallDirection, kHookFlash };
    using CGroupItem::CGroupItem;

    int GetItemKind() override { return 17; }
    std::string GetLabel() override { return "Telephony Attributes"; }
    int GetViewIndex() override;
    void Edit() override;
};
