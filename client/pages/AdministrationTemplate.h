#pragma once

#include "client/pages/GroupItem.h"

// The Administration item: the unit's own IP configuration, its management,
// SNTP, syslog and software-download servers (classic units), or its
// uplink, host, gateway, DNS and SNTP settings (fifth generation).
class CAdministrationTemplate : public CGroupItem {
public:
    // The flags, in the order of the item's keys in the page catalog.
    enum {
        kFleetwardenConfig,
        kSntpConfig,
        kUnitIpConfig,
        kSyslog,
        kSoftwareDownloadV2,
        kCurrentSoftwareDownloadV2IpConfig,
        kSoftwareDownload,
        kSoftwareDownloadCurrentIpConfig,
        kCurrentIpConfig,
        kFleetwardenConfigDhcp_v2,
        kFleetwardenCurrentIpConfig,
        kSntpConfigDhcp_v2,
        kSntpCurrentIpConfig,
        kSyslogDhcp_v2,
        kSyslogCurrentIpConfig,
        kUplinkConfig_gen5,
        kHostConfig_gen5,
        kSntpConfig_gen5,
        kSntpCurrentIpConfig_gen5,
        kNetworkInterfacesStatus_gen5,
        kDefaultGatwayConfig_gen5,
        kCurrentDefaultGatwayConfig_gen5,
        kDnsConfig_gen5,
        kCurrentDnsConfig_gen5,
        kCurrentDomainConfig_gen5,
        kDnsSourceConfig_gen5,
        kUplinkStatus_gen5,
        kNetworkInterfaces_gen5,
        kPppConfig_gen5,
        kFlagCount
    };
    using CGroupItem::CGroupItem;

    int GetItemKind() override { return 5; }
    std::string GetLabel() override { return "Administration"; }
    int GetViewIndex() override;
    void FillView(QWidget* view) override;
    void Edit() override;

    // Any flag of the fifth-generation set: Edit opens that dialog.
    static bool IsFifthGeneration(const std::vector<bool>& flags);
    // The software version decides which of the two uplink carriers a unit
    // uses: from 2.0.31 on (compared as a version) its network interfaces,
    // before that its uplink structure. `version` null: flags unchanged.
    static void ApplyVersionRule(const int* version, std::vector<bool>& flags);

private:
    // Both uplink carriers open (the version was unknown at creation): the
    // one the unit delivered is kept, the other closed for the item's life.
    void KeepUplinkCarrier(bool structure, bool interfaces, bool ppp);
};
