#pragma once

#include "client/pages/GroupItem.h"

// The DialMap item: flags version-2 rules, version-1 rules, refused rules.
class CDialMapTemplate : public CGroupItem {
public:
    enum : size_t { kRulesV2, kRules, kRefused };
    using CGroupItem::CGroupItem;

    int GetItemKind() override { return 6; }
    std::string GetLabel() override { return "DialMap"; }
    int GetViewIndex() override;
    void Edit() override;
};
