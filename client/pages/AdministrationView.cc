/*
 * Reads a unit's administration structures into one set of copies and draws them as a page of
 * tables. ReadCopies works from the document, the unit and the flags, without the page's state,
 * and returns a commit that puts the finished set into the page; OnDraw then works from those
 * copies. The flags decide both what is read and which sections appear, so a section is drawn only
 * for a structure the unit has. The classic servers are reduced to an SServerState, from which the
 * current host and the mode are chosen by the same order of preference. The fifth-generation
 * uplink has its own path: ReadCopies records which carrier supplied it, and DrawUplink and the
 * item rely on that record.
 */
#include "client/pages/AdministrationView.h"

#include <QPainter>

#include "client/model/IdlText.h"
#include "client/pages/AdministrationTemplate.h"
#include "client/session/FleetwardenClientDoc.h"

namespace {

using T = CAdministrationTemplate;

// Shown where a value is unknown or the unit has no structure for it. An empty string is
// different: Row leaves that cell out.
const char* const kNa = "n/a";

// Columns: the label, then current, mode and static values.
constexpr int kCurrent = 15;
// The gaps between the columns are the room for their values: 28 - 15 = 13 for the current value
// and 38 - 28 = 10 for the mode. Moving one column changes the room of its neighbour.
constexpr int kMode = 28;
constexpr int kStatic = 38;
// Given to both the page header and the scroll size, so it must stay beyond kStatic; at present it
// leaves 50 - 38 = 12 for the static value.
constexpr int kWidth = 50;

// Draws one line of a section. Mode and static value default to empty, so a setting with a single
// value, such as the host name, passes just that one and the other cells stay blank.
void Row(QPainter& painter, QRect& row, const char* label, const std::string& current,
         const std::string& mode = std::string(), const std::string& configured = std::string())
{
    // An empty text becomes a null pointer, which stands for no cell. The other pointers lead into
    // the caller's strings, which last until DrawTableRow has returned.
    const auto cell = [](const std::string& text) { return text.empty() ? nullptr : text.c_str(); };
    DrawTableRow(painter, label, row, cell(current), kCurrent, cell(mode), kMode, cell(configured), kStatic);
}

} // namespace

// Prefers what the unit reports as its current host. Without that structure the host is worked out
// from the configuration: the DHCP host if DHCP is on, otherwise the static one. With neither twin
// the answer is n/a, even though a static host may be configured.
std::string CAdministrationView::CurrentHostText(const SServerState& s)
{
    if (!s.configured) {
        return kNa;
    }
    // Having the structure is enough here, whether or not it was read: its text is returned as it
    // is, with no fallback to the configured host.
    if (s.hasCurrent) {
        return s.currentHost;
    }
    if (s.hasDhcp) {
        return s.useDhcp ? s.dhcpHost : s.staticHost;
    }
    return kNa;
}

// Follows the same order as CurrentHostText, so the mode describes the host shown beside it: the
// mode in use if the unit reports it, otherwise the configured one.
std::string CAdministrationView::ModeText(const SServerState& s)
{
    if (!s.configured) {
        return kNa;
    }
    if (s.hasCurrent) {
        // A copy that was not read still holds some value in its DHCP switch, which would be drawn
        // as a real mode. The read test turns that case into n/a.
        return s.currentRead ? CUnitData::GetDhcpText(s.currentUseDhcp) : kNa;
    }
    if (s.hasDhcp) {
        return s.configuredRead ? CUnitData::GetDhcpText(s.useDhcp) : kNa;
    }
    return kNa;
}

// Starts from n/a and keeps it when no row is named exactly "Uplink", or when there are no rows.
// The loop does not stop at a match, so with several such rows the last one counts, and a matching
// row with an empty address gives a blank cell instead of n/a.
std::string CAdministrationView::UplinkCurrentIpText(const std::vector<CNetworkInterfacesStatus_gen5>& rows)
{
    std::string text = kNa;
    for (const CNetworkInterfacesStatus_gen5& row : rows) {
        if (std::string(IdlText(row.GetStruct().strInterfaceName)) == "Uplink") {
            text = IdlText(row.GetStruct().strCurrentIpAddr);
        }
    }
    return text;
}

// The index counts from zero: 0 gives "Primary DNS" and 3 gives "Fourth DNS". From 4 on the answer
// is "Unknown", so a unit with more rows still gets a line for each.
std::string CAdministrationView::DnsLabel(size_t index)
{
    const char* const labels[] = {"Primary DNS", "Secondary DNS", "Third DNS", "Fourth DNS"};
    return index < 4 ? labels[index] : "Unknown";
}

CGroupPage::Commit CAdministrationView::ReadCopies(CFleetwardenClientDoc& doc, const CUnitId& unit,
                                                   const std::vector<bool>& flags)
{
    CAbstractionDataCollection& data = doc.GetAbstractionDataCollection();
    // Shared ownership keeps the copies alive from the end of this function until the returned
    // commit has run.
    auto c = std::make_shared<SCopies>();
    // An index beyond the end counts as closed, so a short flag vector leads to fewer reads and
    // not to an access outside it.
    const auto on = [&flags](int index) { return static_cast<size_t>(index) < flags.size() && flags[index]; };
    // The getter is passed as a closure so that it runs only when the flag is open: the unit is
    // not asked for a structure it lacks, and that copy keeps its initial state.
    const auto read = [&](int index, auto& copy, auto&& get) {
        if (on(index)) {
            copy = get();
        }
    };
    // The same rule for structures with several rows; the count is not asked for either when the
    // flag is closed. A count of zero or less adds no rows.
    const auto readRows = [&](int index, auto& rows, auto&& count, auto&& get) {
        if (on(index)) {
            const int n = count();
            for (int i = 0; i < n; ++i) {
                rows.push_back(get(i));
            }
        }
    };
    read(T::kFleetwardenConfig, c->fleetwarden, [&] { return data.GetFleetwardenConfig(unit); });
    read(T::kSntpConfig, c->sntp, [&] { return data.GetSntpConfig(unit); });
    read(T::kUnitIpConfig, c->ip, [&] { return data.GetUnitIpConfig(unit); });
    read(T::kSyslog, c->syslog, [&] { return data.GetSyslog(unit); });
    read(T::kSoftwareDownloadV2, c->downloadV2, [&] { return data.GetSoftwareDownloadV2(unit); });
    read(T::kCurrentSoftwareDownloadV2IpConfig, c->currentDownloadV2,
         [&] { return data.GetCurrentSoftwareDownloadV2IpConfig(unit); });
    read(T::kCurrentIpConfig, c->currentIp, [&] { return data.GetCurrentIpConfig(unit); });
    read(T::kFleetwardenConfigDhcp_v2, c->fleetwardenDhcp, [&] { return data.GetFleetwardenConfigDhcp_v2(unit); });
    read(T::kFleetwardenCurrentIpConfig, c->fleetwardenCurrent,
         [&] { return data.GetFleetwardenCurrentIpConfig(unit); });
    read(T::kSntpConfigDhcp_v2, c->sntpDhcp, [&] { return data.GetSntpConfigDhcp_v2(unit); });
    read(T::kSntpCurrentIpConfig, c->sntpCurrent, [&] { return data.GetSntpCurrentIpConfig(unit); });
    read(T::kSyslogDhcp_v2, c->syslogDhcp, [&] { return data.GetSyslogDhcp_v2(unit); });
    read(T::kSyslogCurrentIpConfig, c->syslogCurrent, [&] { return data.GetSyslogCurrentIpConfig(unit); });
    read(T::kSoftwareDownloadCurrentIpConfig, c->downloadCurrent,
         [&] { return data.GetSoftwareDownloadCurrentIpConfig(unit); });
    read(T::kSoftwareDownload, c->download, [&] { return data.GetSoftwareDownload(unit); });
    // The uplink comes from the one carrier the item keeps; both are open
    // only while the unit's version is unknown, and then the structure
    // comes first. An unreadable carrier is not the unit being unreadable:
    // the section falls back to the current address.
    const bool bothOpen = on(T::kUplinkConfig_gen5) && on(T::kNetworkInterfaces_gen5);
    // The source is recorded even when the structure does not load, so that the page can still
    // name the carrier and say that it could not be read. Loading is kept apart in
    // uplinkSourceRead.
    if (on(T::kUplinkConfig_gen5)) {
        c->uplink = data.GetUplinkConfig_gen5(unit);
        c->uplinkSource = kUplinkStructure;
        c->uplinkSourceRead = c->uplink.GetLoadState() == CUnitData::kLoaded;
    }
    // The interfaces are asked only while no uplink was read, so a structure that loaded keeps its
    // place as the source.
    if (on(T::kNetworkInterfaces_gen5) && !c->uplinkSourceRead) {
        c->uplinkSource = kUplinkInterfaces;
        const int n = data.GetNetworkInterfaces_gen5Count(unit);
        for (int i = 0; i < n; ++i) {
            const CNetworkInterfaces_gen5 row = data.GetNetworkInterfaces_gen5(unit, i);
            // The first active uplink row is taken and the rows after it are not read. Its index
            // counts from zero and is kept for the text that names the row.
            if (row.IsActiveUplink()) {
                c->activeUplink = row;
                c->activeUplinkRow = i;
                c->uplinkSourceRead = true;
                break;
            }
        }
        // With both carriers open and neither delivering, there is no telling which one the unit
        // uses. Without a source, the item's callback closes nothing and the next read can try
        // both again. With the interfaces alone open, they remain the source, marked as not read.
        if (!c->uplinkSourceRead && bothOpen) {
            c->uplinkSource = kNoUplinkSource;
        }
    }
    read(T::kPppConfig_gen5, c->ppp, [&] { return data.GetPppConfig_gen5(unit); });
    read(T::kHostConfig_gen5, c->host, [&] { return data.GetHostConfig_gen5(unit); });
    read(T::kSntpConfig_gen5, c->sntp5, [&] { return data.GetSntpConfig_gen5(unit); });
    read(T::kDefaultGatwayConfig_gen5, c->gateway, [&] { return data.GetDefaultGatwayConfig_gen5(unit); });
    read(T::kDnsSourceConfig_gen5, c->dnsSource, [&] { return data.GetDnsSourceConfig_gen5(unit); });
    // Stays false both when the status was not asked for and when it did not load; the commit
    // tells the two apart by the page's flag.
    bool statusRead = false;
    if (on(T::kUplinkStatus_gen5)) {
        c->uplinkStatus = data.GetUplinkStatus_gen5(unit);
        statusRead = c->uplinkStatus.GetLoadState() == CUnitData::kLoaded;
    }
    readRows(
        T::kDnsConfig_gen5, c->dns, [&] { return data.GetDnsConfig_gen5Count(unit); },
        [&](int i) { return data.GetDnsConfig_gen5(unit, i); });
    read(T::kSntpCurrentIpConfig_gen5, c->sntp5Current, [&] { return data.GetSntpCurrentIpConfig_gen5(unit); });
    readRows(
        T::kNetworkInterfacesStatus_gen5, c->interfaceStatus,
        [&] { return data.GetNetworkInterfacesStatus_gen5Count(unit); },
        [&](int i) { return data.GetNetworkInterfacesStatus_gen5(unit, i); });
    read(T::kCurrentDefaultGatwayConfig_gen5, c->gatewayCurrent,
         [&] { return data.GetCurrentDefaultGatwayConfig_gen5(unit); });
    readRows(
        T::kCurrentDnsConfig_gen5, c->dnsCurrent, [&] { return data.GetCurrentDnsConfig_gen5Count(unit); },
        [&](int i) { return data.GetCurrentDnsConfig_gen5(unit, i); });
    read(T::kCurrentDomainConfig_gen5, c->domainCurrent, [&] { return data.GetCurrentDomainConfig_gen5(unit); });
    // Captures the pointer and the status result by value, because the locals of ReadCopies are
    // gone when the commit runs.
    return CommitTo<CAdministrationView>([c, statusRead](CAdministrationView& self) {
        // The whole set is replaced in one assignment, so no value from an earlier read remains
        // beside the new ones.
        self.m_c = *c;
        if (!statusRead && self.Flag(T::kUplinkStatus_gen5)) {
            // A status that was asked for but did not load closes this flag on the page, and
            // DrawUplink then leaves the status row out. The commit changes the page's flags, not
            // those passed to ReadCopies.
            self.m_flags[T::kUplinkStatus_gen5] = false;
        }
    });
}

// Uses the same columns as Row, so headings and values line up. The bold font is set for this one
// line and the former font put back, since the rows that follow draw with whatever font the
// painter holds.
void CAdministrationView::DrawColumnHeadings(QPainter& painter, QRect& row)
{
    const QFont text = painter.font();
    QFont bold = text;
    bold.setBold(true);
    painter.setFont(bold);
    DrawTableRow(painter, "Description", row, "Current IP", kCurrent, "Mode", kMode, "Static", kStatic);
    painter.setFont(text);
}

void CAdministrationView::OnDraw(QPainter& painter, const QRect& client)
{
    QRect row;
    // The row rectangle is set up here and then handed by reference through every section in turn,
    // so the order of the calls below is the order on the page. The font returned is put back at
    // the very end.
    const QFont previous = DrawPageHeader(painter, client, "Administration", row, kWidth);
    const long type = m_unitId.m_unitType;
    const SCopies& c = m_c;

    const auto loaded = [](const CUnitData& copy) { return copy.GetLoadState() == CUnitData::kLoaded; };
    // The pattern of the sections that follow: a flag says that the unit has the structure, and
    // the result of DrawSection says whether to draw the rows below the heading. One open flag of
    // the two is enough here, so the section can have current values without a configuration, or
    // the reverse.
    if ((Flag(T::kCurrentIpConfig) || Flag(T::kUnitIpConfig)) &&
        DrawSection(painter, row, "IP Configuration", Asked(T::kCurrentIpConfig, c.currentIp),
                    Asked(T::kUnitIpConfig, c.ip))) {
        DrawColumnHeadings(painter, row);
        // One DHCP switch covers the whole IP configuration, so the same mode is repeated on the
        // address rows.
        const std::string mode = c.ip.GetUseDhcpText();
        Row(painter, row, "Local IP Address", c.currentIp.GetIpAddressText(), mode, c.ip.GetStaticLocalIpText());
        Row(painter, row, "Subnet Mask", c.currentIp.GetSubnetMaskText(), mode, c.ip.GetStaticSubnetMaskIpText());
        Row(painter, row, "Default Router", c.currentIp.GetDefaultRouterIpAddressText(), mode,
            c.ip.GetStaticRouterIpText());
        Row(painter, row, "Primary DNS", c.currentIp.GetPrimDnsIpAddressText(), mode, c.ip.GetStaticPrimDnsIpText());
        Row(painter, row, "Secondary DNS", c.currentIp.GetSecDnsIpAddressText(), mode,
            c.ip.GetStaticSecDnsIpText());
        // Shown only for a unit configured for DHCP, so unknown while the
        // configuration could not be read.
        const bool ipUnread = Flag(T::kUnitIpConfig) && !loaded(c.ip);
        // Three cases: if the configuration could not be read, the cell repeats the mode text;
        // with DHCP on, it shows the server that the unit reports; with a static configuration it
        // stays blank, as no DHCP server applies.
        Row(painter, row, "DHCP Server",
            ipUnread ? mode : c.ip.GetStruct().bUseDhcp ? c.currentIp.GetDhcpServerIpText() : "");
    }
    // A server's section: its configuration and the two twins the unit
    // reports, each drawn as far as it was read.
    const auto server = [&](int configured, int dhcp, int current, const auto& configuredCopy,
                            const auto& currentCopy, std::string staticHost, std::string dhcpHost,
                            std::string currentHost) {
        SServerState s;
        s.configured = Flag(configured);
        // Taken over even from a copy that was not read. The matching read flags, configuredRead
        // and currentRead, are what let ModeText tell a real setting from an initial value.
        s.useDhcp = configuredCopy.GetStruct().bUseDhcp;
        s.configuredRead = loaded(configuredCopy);
        s.staticHost = std::move(staticHost);
        s.hasDhcp = Flag(dhcp);
        s.dhcpHost = std::move(dhcpHost);
        s.hasCurrent = Flag(current);
        s.currentUseDhcp = currentCopy.GetStruct().bUseDhcp;
        s.currentRead = loaded(currentCopy);
        s.currentHost = std::move(currentHost);
        return s;
    };
    if (Flag(T::kSyslog) && DrawSection(painter, row, "Syslog Daemon", &c.syslog,
                                        Asked(T::kSyslogDhcp_v2, c.syslogDhcp),
                                        Asked(T::kSyslogCurrentIpConfig, c.syslogCurrent))) {
        const SServerState s = server(T::kSyslog, T::kSyslogDhcp_v2, T::kSyslogCurrentIpConfig, c.syslog,
                                      c.syslogCurrent, c.syslog.GetStaticHostText(),
                                      c.syslogDhcp.GetDhcpHostText(), c.syslogCurrent.GetHostText());
        DrawColumnHeadings(painter, row);
        // The static host is shown in its own column whatever the mode is, so the configured value
        // stays visible while DHCP supplies the current one.
        Row(painter, row, "Syslog Daemon", CurrentHostText(s), ModeText(s), c.syslog.GetStaticHostText());
        // The severity text depends on the unit type as well as on the stored value. It starts at
        // column 25 instead of kCurrent because the label is longer than the usual 15 columns.
        DrawTableRow(painter, "Messages to Syslog Daemon", row, c.syslog.GetMsgSeverityText(type).c_str(), 25);
    }
    if (Flag(T::kFleetwardenConfig) &&
        DrawSection(painter, row, "Fleetwarden", &c.fleetwarden, Asked(T::kFleetwardenConfigDhcp_v2, c.fleetwardenDhcp),
                    Asked(T::kFleetwardenCurrentIpConfig, c.fleetwardenCurrent))) {
        const SServerState s =
            server(T::kFleetwardenConfig, T::kFleetwardenConfigDhcp_v2, T::kFleetwardenCurrentIpConfig,
                   c.fleetwarden, c.fleetwardenCurrent, c.fleetwarden.GetStaticFleetwardenHostText(),
                   c.fleetwardenDhcp.GetDhcpFleetwardenHostText(), c.fleetwardenCurrent.GetFleetwardenHostText());
        DrawColumnHeadings(painter, row);
        Row(painter, row, "Fleetwarden", CurrentHostText(s), ModeText(s),
            c.fleetwarden.GetStaticFleetwardenHostText());
    }
    if (Flag(T::kSntpConfig) && DrawSection(painter, row, "SNTP Server", &c.sntp,
                                            Asked(T::kSntpConfigDhcp_v2, c.sntpDhcp),
                                            Asked(T::kSntpCurrentIpConfig, c.sntpCurrent))) {
        const SServerState s = server(T::kSntpConfig, T::kSntpConfigDhcp_v2, T::kSntpCurrentIpConfig, c.sntp,
                                      c.sntpCurrent, c.sntp.GetStaticSntpHostText(),
                                      c.sntpDhcp.GetDhcpSntpHostText(), c.sntpCurrent.GetSntpHostText());
        DrawColumnHeadings(painter, row);
        Row(painter, row, "SNTP Server", CurrentHostText(s), ModeText(s), c.sntp.GetStaticSntpHostText());
    }
    if (Flag(T::kSoftwareDownloadV2) &&
        DrawSection(painter, row, "Software Download Servers", &c.downloadV2,
                    Asked(T::kCurrentSoftwareDownloadV2IpConfig, c.currentDownloadV2))) {
        DrawColumnHeadings(painter, row);
        Row(painter, row, "Software Server", c.currentDownloadV2.GetServerHostText(), c.downloadV2.GetUseDhcpText(),
            c.downloadV2.GetServerStaticHostText());
        // The emergency server has no DHCP choice on this page, so its mode is a fixed word. Its
        // current host is worked out from the configuration together with the host the unit
        // reports.
        Row(painter, row, "Emergency Server",
            c.downloadV2.GetEmergencyHostText(c.currentDownloadV2.GetEmergencyServerHostText()), "Static",
            c.downloadV2.GetServerStaticEmergencyHostText());
        // File names have neither a mode nor a static counterpart, so they stand alone in the
        // first value column.
        Row(painter, row, "Filename/Pathname", c.downloadV2.GetFileNameText());
        Row(painter, row, "Emergency Filename", c.downloadV2.GetEmergencyFileNameText());
    }
    if (Flag(T::kSoftwareDownload) &&
        DrawSection(painter, row, "Software Download Servers", &c.download,
                    Asked(T::kSoftwareDownloadCurrentIpConfig, c.downloadCurrent))) {
        DrawColumnHeadings(painter, row);
        // Here the mode comes from the structure with the current values, unlike the V2 section
        // above, which takes it from the configuration. Both server rows share it.
        const std::string mode = c.downloadCurrent.GetUseDhcpText();
        Row(painter, row, "Primary Server", c.downloadCurrent.GetPrimaryHostText(), mode,
            c.download.GetPrimaryStaticHostText());
        Row(painter, row, "Secondary Server", c.downloadCurrent.GetSecondaryHostText(), mode,
            c.download.GetSecondaryStaticHostText());
        Row(painter, row, "Pathname", c.download.GetPathText());
    }
    if (Flag(T::kHostConfig_gen5) && DrawSection(painter, row, "Host Configuration", &c.host,
                                                 Asked(T::kCurrentDomainConfig_gen5, c.domainCurrent))) {
        DrawColumnHeadings(painter, row);
        Row(painter, row, "Host Name", c.host.GetHostNameText());
        // Without the structure for the current domain the cell reads n/a, while the configured
        // source and name are still drawn from the host configuration. The gateway and SNTP
        // sections below treat their current values the same way.
        Row(painter, row, "Domain Name",
            Flag(T::kCurrentDomainConfig_gen5) ? c.domainCurrent.GetCurrentDomainNameText() : kNa,
            c.host.GetConfigDomainSourceText(), c.host.GetDomainNameText());
    }
    // Called without a test, since the uplink depends on the source found by the read and not on a
    // single flag; DrawUplink decides for itself whether there is anything to show.
    DrawUplink(painter, row);
    if (Flag(T::kDefaultGatwayConfig_gen5) &&
        DrawSection(painter, row, "Default Gateway Configuration", &c.gateway,
                    Asked(T::kCurrentDefaultGatwayConfig_gen5, c.gatewayCurrent))) {
        DrawColumnHeadings(painter, row);
        Row(painter, row, "Default Gateway",
            Flag(T::kCurrentDefaultGatwayConfig_gen5) ? c.gatewayCurrent.GetCurrentDefaultRouterText() : kNa,
            c.gateway.GetConfigSourceText(), c.gateway.GetStaticDefaultRouterText());
    }
    if (Flag(T::kDnsConfig_gen5) && DrawSection(painter, row, "DNS Configuration", c.dns,
                                                Asked(T::kDnsSourceConfig_gen5, c.dnsSource), c.dnsCurrent)) {
        DrawColumnHeadings(painter, row);
        // One source setting applies to all DNS rows, so it is worked out once before the loop.
        const std::string source = Flag(T::kDnsSourceConfig_gen5)
                                       ? c.dnsSource.GetConfigSourceText()
                                       : kNa;
        // The configured rows set the number of lines, and current rows are matched to them by
        // position. With two configured servers and one current row, the second line shows n/a as
        // its current value; current rows beyond the configured ones are not drawn.
        for (size_t i = 0; i < c.dns.size(); ++i) {
            // The order of the tests matters: the size is checked before the row is indexed, and
            // the row must have loaded before its text is used.
            const std::string current =
                Flag(T::kCurrentDnsConfig_gen5) && i < c.dnsCurrent.size() && loaded(c.dnsCurrent[i])
                    ? std::string(IdlText(c.dnsCurrent[i].GetStruct().strCurrentDns))
                    : kNa;
            Row(painter, row, DnsLabel(i).c_str(), current, source, c.dns[i].GetStaticDnsText());
        }
    }
    if (Flag(T::kSntpConfig_gen5) && DrawSection(painter, row, "SNTP Configuration", &c.sntp5,
                                                 Asked(T::kSntpCurrentIpConfig_gen5, c.sntp5Current))) {
        DrawColumnHeadings(painter, row);
        Row(painter, row, "SNTP Server",
            Flag(T::kSntpCurrentIpConfig_gen5) ? c.sntp5Current.GetCurrentServerHostText() : kNa,
            c.sntp5.GetConfigSourceText(), c.sntp5.GetStaticServerHostText());
    }
    // Must follow the last section, because the size of the scroll area is taken from where the
    // row rectangle ended up.
    SetPageScrollSizes(row, *this, kWidth);
    painter.setFont(previous);
}

// Names the carrier for the "Configured in" line. Rows are counted from one for the reader:
// activeUplinkRow 2 gives "Network interface row 3", and a negative index gives "Network
// interfaces". A carrier that was not read gets the note added, and with no source the text stays
// empty, without the note.
std::string CAdministrationView::UplinkSourceText(const SCopies& c)
{
    std::string text;
    if (c.uplinkSource == kUplinkStructure) {
        text = "Uplink configuration";
    } else if (c.uplinkSource == kUplinkInterfaces) {
        text = c.activeUplinkRow >= 0 ? "Network interface row " + std::to_string(c.activeUplinkRow + 1)
                                      : "Network interfaces";
    }
    if (!text.empty() && !c.uplinkSourceRead) {
        text += " (could not be read)";
    }
    return text;
}

void CAdministrationView::DrawUplink(QPainter& painter, QRect& row)
{
    const SCopies& c = m_c;
    // At most one of these two can be true, as both test the same source. Both are false when
    // there is no source or when the carrier was not read.
    const bool structure = c.uplinkSource == kUplinkStructure && c.uplinkSourceRead;
    const bool interfaces = c.uplinkSource == kUplinkInterfaces && c.uplinkSourceRead;
    // With no carrier and no interface status, there is neither a configuration nor a current
    // address, so the section is left out altogether.
    if (c.uplinkSource == kNoUplinkSource && !Flag(T::kNetworkInterfacesStatus_gen5)) {
        return;
    }
    // The uplink structure is handed over even when it did not load, but the interface row only
    // when an active one was found, since without one there is no row to stand for.
    if (!DrawSection(painter, row, "Uplink Configuration", c.interfaceStatus,
                     c.uplinkSource == kUplinkStructure ? &c.uplink : nullptr, interfaces ? &c.activeUplink : nullptr,
                     Asked(T::kUplinkStatus_gen5, c.uplinkStatus))) {
        return;
    }
    const std::string currentIp =
        Flag(T::kNetworkInterfacesStatus_gen5) ? UplinkCurrentIpText(c.interfaceStatus) : std::string(kNa);
    const QFont text = painter.font();
    QFont bold = text;
    bold.setBold(true);
    // With no configuration to show, the mode and static columns would be empty, so the headings
    // are cut down to the current address, which comes from the interface status and does not
    // depend on the carrier.
    if (!structure && !interfaces) {
        painter.setFont(bold);
        DrawTableRow(painter, "Description", row, "Current IP", kCurrent);
        painter.setFont(text);
        Row(painter, row, "Local IP address", currentIp);
    } else {
        // Exactly one of the two is true in this branch, so testing structure alone is enough to
        // choose between the copies.
        DrawColumnHeadings(painter, row);
        const std::string connection = structure ? c.uplink.GetUplinkConnectionTypeText()
                                                 : c.activeUplink.GetInterfaceConnectionTypeText();
        Row(painter, row, "Local IP address", currentIp, connection,
            structure ? c.uplink.GetUplinkStaticIpAddrText() : c.activeUplink.GetInterfaceStaticIpAddrText());
    }
    // Also closed by the commit when the status did not load, so an open flag here means there is
    // a value to draw.
    if (Flag(T::kUplinkStatus_gen5)) {
        Row(painter, row, "Uplink Status", c.uplinkStatus.GetUplinkStatusText());
    }
    // Which carrier the mode and static values come from, beside them.
    if (c.uplinkSource != kNoUplinkSource) {
        // No current value is passed, which leaves that column blank and puts the name of the
        // carrier under the mode.
        DrawTableRow(painter, "Configured in", row, nullptr, kCurrent, UplinkSourceText(c).c_str(), kMode);
    }
    // The PPP password is never drawn.
    const std::string connection = structure    ? c.uplink.GetUplinkConnectionTypeText()
                                   : interfaces ? c.activeUplink.GetInterfaceConnectionTypeText()
                                                : std::string();
    // Compares the display text of the connection type, so rewording it in either getter would
    // make this block disappear. The text is empty when no carrier was read, which leaves the
    // block out as well. The uplink structure holds the PPP settings itself; with the interfaces
    // they come from a separate structure, so its flag must be open.
    if (connection == "PppIpcp" && (structure || Flag(T::kPppConfig_gen5))) {
        painter.setFont(bold);
        DrawTableRow(painter, "PPP Configuration", row, nullptr, kCurrent);
        painter.setFont(text);
        // The labels are the same for both carriers and just the copy differs; a row added to one
        // branch belongs in the other too.
        if (structure) {
            Row(painter, row, "Service Name", c.uplink.GetUplinkPppServiceNameText());
            Row(painter, row, "Protocol", c.uplink.GetUplinkPppProtocolText());
            Row(painter, row, "User Name", c.uplink.GetUplinkPppUserNameText());
        } else {
            Row(painter, row, "Service Name", c.ppp.GetUplinkPppServiceNameText());
            Row(painter, row, "Protocol", c.ppp.GetUplinkPppProtocolText());
            Row(painter, row, "User Name", c.ppp.GetUplinkPppUserNameText());
        }
    }
}
