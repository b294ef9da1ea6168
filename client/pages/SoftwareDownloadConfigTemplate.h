#pragma once

#include "client/pages/GroupItem.h"

// The Software Download item: ten flags, classic ones first, then those of
// the fifth generation.
class CSoftwareDownloadConfigTemplate : public CGroupItem {
public:
    enum {
        kDownload,
        kConfig,
        kConfigEx,
        kCurrentIpConfig,
        kLastStatus,
        kTransfer,
        kPacksConfig,
        kConfiguredPacks,
        kInstalledPacks,
        kLastInstallation,
    };
    using CGroupItem::CGroupItem;

    // Classic units need their servers, settings, current servers and
    // last status; any fifth-generation abstraction is enough.
    static bool CreationRule(CUnitTemplate& unit, std::vector<bool>& flags);

    int GetItemKind() override { return 23; }
    std::string GetLabel() override { return "Software Download"; }
    int GetViewIndex() override;
    void Edit() override;

private:
    void EditClassic();
    void EditGen5();
};
