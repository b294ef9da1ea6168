#pragma once

#include "client/pages/GroupItem.h"

// The Port item: flags Port, PortWithoutT38, Port_v2, PortLocale, then the
// four codec activation tables, which its Codec Activation child edits.
class CUnitPortTemplate : public CGroupParentItem {
public:
    enum { kPort, kPortWithoutT38, kPort_v2, kPortLocale, kG711, kG723G729, kG726, kG729 };
    using CGroupParentItem::CGroupParentItem;

    int GetItemKind() override { return 8; }
    std::string GetLabel() override { return "Port"; }
    int GetViewIndex() override;
    void Edit() override;
};
