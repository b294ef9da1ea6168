/*
 * Gives the CorNet-IP group its item kind, label, page and edit action.
 */
#pragma once

#include "client/pages/GroupItem.h"

// The CorNet-IP item: flags CorNetPbx, CorNetPbxCurrentIpConfig,
// CorNetSystemRegistration, CorNetSystemInitialization,
// CorNetSystemSecurity, CorNetSystemServicesVariables,
// CorNetSystemServicesTable.
class CCorNetTemplate : public CGroupItem {
public:
    // Positions in the flag vector that CCorNetView::ReadCopies tests, so a changed order would
    // make it read the wrong tables.
    enum { kPbx, kPbxCurrentIpConfig, kRegistration, kInitialization, kSecurity, kServicesVariables, kServicesTable };
    using CGroupItem::CGroupItem;

    int GetItemKind() override { return 18; }
    std::string GetLabel() override { return "CorNet-IP"; }
    int GetViewIndex() override;
    void Edit() override;
};
