#pragma once

#include "client/pages/CallAgentGroup.h"
#include "client/pages/GroupItem.h"

// The Mgcp and Ncs items: the flags of CallAgentKeys<G>().
template <class G>
class TCallAgentTemplate : public CGroupItem {
public:
    using CGroupItem::CGroupItem;

    int GetItemKind() override { return G::kTexts.kind; }
    std::string GetLabel() override { return G::kTexts.label; }
    int GetViewIndex() override;
    void Edit() override;

    // No item while the unit speaks another protocol (or cannot be asked);
    // the registration status alone makes none either.
    static bool CreatorRule(CUnitTemplate& unit, std::vector<bool>& flags);
};

using CMgcpTemplate = TCallAgentTemplate<SMgcpGroup>;
using CNcsTemplate = TCallAgentTemplate<SNcsGroup>;
