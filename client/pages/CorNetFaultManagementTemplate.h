/*
 * Declares the tree item for fault management, which supplies its label, kind, page and edit
 * action.
 */
#pragma once

#include "client/pages/GroupItem.h"

// The Fault Management item: flags CorNetFaultManagement,
// CorNetFaultManagementHost, CorNetFaultManagementStatus,
// CorNetFaultManagementCurrentHostConfig.
class CCorNetFaultManagementTemplate : public CGroupItem {
public:
    // Flag indexes, 0 to 3, shared with the page's ReadCopies; their order must match the item's
    // flags.
    enum { kFaultManagement, kHost, kStatus, kCurrentHostConfig };
    using CGroupItem::CGroupItem;

    int GetItemKind() override { return 19; }
    std::string GetLabel() override { return "Fault Management"; }
    int GetViewIndex() override;
    void Edit() override;
};
