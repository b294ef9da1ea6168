#pragma once

#include <string>

#include "client/pages/GroupItem.h"

class CServiceBlindTransfer;
class CServiceConference;
class CServicesCommonGroup;

// The Subscriber Services item: flags ServiceBlindTransfer,
// ServiceCallWaitingDigitMap, ServiceConference, ServicesCommonGroup. The
// call-forwarding items hang below it, made again at every expansion.
class CServicesTemplate : public CGroupParentItem {
public:
    enum { kBlindTransfer, kCallWaitingDigitMap, kConference, kCommonGroup };
    using CGroupParentItem::CGroupParentItem;

    int GetItemKind() override { return 13; }
    std::string GetLabel() override { return "Subscriber Services"; }
    bool HasChildren(bool) override { return true; }
    int GetViewIndex() override;
    void Edit() override;
};

// The six services in the order the dialog's columns and the page show
// them: name, the flag of the table that holds them, and their Enable and
// Status members.
struct SServiceEntry {
    const char* name;
    int flag;
    const std::string* enable;
    const std::string* status;
    // Page width of its cell; the last has none.
    int pageWidth;
};
const std::vector<SServiceEntry>& ServiceEntries();
