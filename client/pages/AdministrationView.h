#pragma once

#include "client/model/GroupHolders.h"
#include "client/pages/GroupPage.h"
#include "client/session/AbstractionInfoCollection.h"

// The Administration page: configured values beside what the unit reports
// as current.
class CAdministrationView : public CGroupPage {
public:
    // The carriers of a fifth-generation unit's uplink settings.
    enum EUplinkSource { kNoUplinkSource, kUplinkStructure, kUplinkInterfaces };

    struct SCopies {
        CFleetwardenConfig fleetwarden;
        CSntpConfig sntp;
        CUnitIpConfig ip;
        CSyslog syslog;
        CSoftwareDownloadV2 downloadV2;
        CCurrentSoftwareDownloadV2IpConfig currentDownloadV2;
        CCurrentIpConfig currentIp;
        CFleetwardenConfigDhcp_v2 fleetwardenDhcp;
        CFleetwardenCurrentIpConfig fleetwardenCurrent;
        CSntpConfigDhcp_v2 sntpDhcp;
        CSntpCurrentIpConfig sntpCurrent;
        CSyslogDhcp_v2 syslogDhcp;
        CSyslogCurrentIpConfig syslogCurrent;
        CSoftwareDownloadCurrentIpConfig downloadCurrent;
        CSoftwareDownload download;
        CUplinkConfig_gen5 uplink;
        CSntpConfig_gen5 sntp5;
        CHostConfig_gen5 host;
        CDefaultGatwayConfig_gen5 gateway;
        CSntpCurrentIpConfig_gen5 sntp5Current;
        CCurrentDefaultGatwayConfig_gen5 gatewayCurrent;
        CCurrentDomainConfig_gen5 domainCurrent;
        CUplinkStatus_gen5 uplinkStatus;
        CDnsSourceConfig_gen5 dnsSource;
        std::vector<CDnsConfig_gen5> dns;
        std::vector<CCurrentDnsConfig_gen5> dnsCurrent;
        std::vector<CNetworkInterfacesStatus_gen5> interfaceStatus;
        CNetworkInterfaces_gen5 activeUplink;
        // Which carrier the uplink rows come from, the active interface's
        // row (from 0), and whether that carrier could be read.
        EUplinkSource uplinkSource = kNoUplinkSource;
        int activeUplinkRow = -1;
        bool uplinkSourceRead = false;
        CPppConfig_gen5 ppp;
    };

    explicit CAdministrationView(QWidget* parent) : CGroupPage(parent) {}
    // The carrier of the last load's uplink rows.
    EUplinkSource GetUplinkSource() const { return m_c.uplinkSource; }
    void OnDraw(QPainter& painter, const QRect& client) override;

    // The current host and the mode of a server: "n/a" unless it is
    // configured; the unit's current values when it reports them, else
    // the DHCP-supplied host (configured for DHCP) or the static one.
    struct SServerState {
        bool configured = false;
        bool useDhcp = false;
        std::string staticHost;
        bool hasDhcp = false;
        std::string dhcpHost;
        bool hasCurrent = false;
        bool currentUseDhcp = false;
        std::string currentHost;
        // Whether the modes above were read: one not read is "n/a".
        bool configuredRead = true;
        bool currentRead = true;
    };
    static std::string CurrentHostText(const SServerState& s);
    static std::string ModeText(const SServerState& s);
    // The current address of the interface named exactly "Uplink" (the
    // last such row), "n/a" without one.
    static std::string UplinkCurrentIpText(const std::vector<CNetworkInterfacesStatus_gen5>& rows);
    static std::string DnsLabel(size_t index);
    // The carrier of the uplink rows as the page names it.
    static std::string UplinkSourceText(const SCopies& c);

protected:
    static Commit ReadCopies(CFleetwardenClientDoc& doc, const CUnitId& unit, const std::vector<bool>& flags);
    Reader GetReader() const override { return &ReadCopies; }

private:
    void DrawColumnHeadings(QPainter& painter, QRect& row);
    void DrawUplink(QPainter& painter, QRect& row);

    SCopies m_c;
};
