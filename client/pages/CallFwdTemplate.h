#pragma once

#include "client/pages/CallFwdGroups.h"
#include "client/pages/GroupCreator.h"
#include "client/pages/GroupItem.h"

// A call-forwarding item, a child of the Subscriber Services item: flags
// table, digit map.
template <class Group>
class CCallFwdTemplate : public CGroupItem {
public:
    enum : size_t { kTable, kDigitMap };
    using CGroupItem::CGroupItem;

    int GetItemKind() override { return Group::kKind; }
    std::string GetLabel() override { return Group::kLabel; }
    int GetViewIndex() override;
    void Edit() override;
};

using CServiceCallFwdUncondTemplate = CCallFwdTemplate<SCallFwdUnconditional>;
using CServiceCallFwdOnBusyTemplate = CCallFwdTemplate<SCallFwdOnBusy>;
using CServiceCallFwdNoAnswerTemplate = CCallFwdTemplate<SCallFwdOnNoAnswer>;

// The creator of one of the three items.
template <class Group>
SGroupCreator CallForwardingCreator();

// The creators of the three items, below the Subscriber Services item, which
// makes them again each time it is expanded.
const std::vector<SGroupCreator>& CallForwardingCreators();
