#pragma once

#include "client/pages/GroupItem.h"

// The Configuration File Fetching item: flags ConfigFileFetching,
// ConfigFileFetchingEx, ConfigFileFetchingIpConfig,
// ConfigFileFetchingCurrentIpConfig.
class CConfigFileFetchingTemplate : public CGroupItem {
public:
    enum { kFetching, kEx, kIpConfig, kCurrentIpConfig };
    using CGroupItem::CGroupItem;

    int GetItemKind() override { return 21; }
    std::string GetLabel() override { return "Configuration File Fetching"; }
    int GetViewIndex() override;
    void Edit() override;
};
