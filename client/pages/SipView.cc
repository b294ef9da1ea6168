/*
 * Reads the SIP page's groups and draws them as sections of text rows. ReadCopies collects the
 * data without touching a view and returns a commit that moves it into m_c. OnDraw and the text
 * functions then work from m_c and the flags alone. The text functions settle which copy supplies
 * a current value, or give "n/a" when the unit has no group that tells it.
 */
#include "client/pages/SipView.h"

#include <QPainter>

#include "client/pages/SipTemplate.h"
#include "client/pages/TableRows.h"
#include "client/session/FleetwardenClientDoc.h"

namespace {
const char* const kNa = "n/a";

// Draws `painter`'s next row in the bold text font.
template <class... Args>
void BoldRow(QPainter& painter, Args&&... args)
{
    // The font is kept and put back so that the rows after this one are not bold too.
    const QFont text = painter.font();
    QFont bold = text;
    bold.setBold(true);
    painter.setFont(bold);
    DrawTableRow(painter, std::forward<Args>(args)...);
    painter.setFont(text);
}
} // namespace

// A group is read just when its flag is on; the others keep their defaults, so drawing has to test
// the same flags. The credentials tables are not read, as the page shows none of them.
CGroupPage::Commit CSipView::ReadCopies(CFleetwardenClientDoc& doc, const CUnitId& unit,
                                        const std::vector<bool>& flags)
{
    CAbstractionDataCollection& data = doc.GetAbstractionDataCollection();
    // A position beyond the end of a short flags vector counts as off.
    const auto on = [&flags](size_t i) { return i < flags.size() && flags[i]; };
    auto c = std::make_shared<SCopies>();
    // Opening a page reads only: the server's OID cache is left alone.
    if (on(CSipTemplate::kServer)) {
        c->server = data.GetSipServer(unit);
    }
    if (on(CSipTemplate::kServer_gen5)) {
        c->server_gen5 = data.GetSipServer_gen5(unit);
    }
    if (on(CSipTemplate::kALG)) {
        c->alg = data.GetSipALG(unit);
    }
    if (on(CSipTemplate::kServerCurrentIpConfig)) {
        c->current = data.GetSipServerCurrentIpConfig(unit);
    }
    if (on(CSipTemplate::kServerDhcp_v2)) {
        c->dhcp = data.GetSipServerDhcp_v2(unit);
    }
    if (on(CSipTemplate::kServerProxy)) {
        c->proxy = data.GetSipServerProxy(unit);
    }
    if (on(CSipTemplate::kServerProxyCurrentIpConfig)) {
        c->proxyCurrent = data.GetSipServerProxyCurrentIpConfig(unit);
    }
    if (on(CSipTemplate::kTelephonyLocation)) {
        c->location = data.GetSipTelephonyLocation(unit);
    }
    if (on(CSipTemplate::kUA_v2)) {
        c->userAgentsV2 = ReadTableRows([&] { return data.GetSipUA_v2Count(unit); },
                                                   [&](int i) { return data.GetSipUA_v2(unit, i); });
    }
    if (on(CSipTemplate::kUA)) {
        c->userAgents = ReadTableRows([&] { return data.GetSipUACount(unit); },
                                              [&](int i) { return data.GetSipUA(unit, i); });
    }
    if (on(CSipTemplate::kUA_gen5)) {
        c->userAgents_gen5 = ReadTableRows([&] { return data.GetSipUA_gen5Count(unit); },
                                                        [&](int i) { return data.GetSipUA_gen5(unit, i); });
    }
    if (on(CSipTemplate::kRegistrationStatus)) {
        c->status = ReadTableRows([&] { return data.GetRegistrationStatusCount(unit); },
                                                       [&](int i) { return data.GetRegistrationStatus(unit, i); });
    }
    // The commit moves the data out of the shared struct, so it can fill a view only once.
    return CommitTo<CSipView>([c](CSipView& self) { self.m_c = std::move(*c); });
}

// The current configuration group comes first. With the DHCP group instead, the server's own DHCP
// setting picks between the DHCP host and the static one. With neither, the static host is not
// passed off as the current one. The fifth-generation server is looked at only when the older
// server group is absent.
std::string CSipView::GetRegistrarText() const
{
    if (Flag(CSipTemplate::kServer)) {
        if (Flag(CSipTemplate::kServerCurrentIpConfig)) {
            return m_c.current.GetRegistrarHostText();
        }
        if (Flag(CSipTemplate::kServerDhcp_v2)) {
            return m_c.server.GetStruct().bUseDhcp ? m_c.dhcp.GetRegistrarHostText()
                                                   : m_c.server.GetRegistrarHostText();
        }
        return kNa;
    }
    return Flag(CSipTemplate::kServer_gen5) ? m_c.server_gen5.GetRegistrarHostText() : kNa;
}

// The server section chooses its source in the same order as GetRegistrarText, so the section's
// two rows agree. The proxy section needs both the proxy group and its current configuration.
std::string CSipView::GetProxyText(ESection section) const
{
    switch (section) {
    case kServerSection:
        if (!Flag(CSipTemplate::kServer)) {
            return kNa;
        }
        if (Flag(CSipTemplate::kServerCurrentIpConfig)) {
            return m_c.current.GetProxyHostText();
        }
        if (Flag(CSipTemplate::kServerDhcp_v2)) {
            return m_c.server.GetStruct().bUseDhcp ? m_c.dhcp.GetProxyHostText() : m_c.server.GetProxyHostText();
        }
        return kNa;
    case kProxySection:
        return Flag(CSipTemplate::kServerProxy) && Flag(CSipTemplate::kServerProxyCurrentIpConfig)
                   ? m_c.proxyCurrent.GetProxyHostText()
                   : kNa;
    case kEndpointSection:
        return Flag(CSipTemplate::kServer_gen5) ? m_c.server_gen5.GetProxyHostText() : kNa;
    }
    return kNa;
}

// The mode follows the same groups as the current host, so the two columns belong together. The
// endpoint section draws no mode and gets "n/a".
std::string CSipView::GetModeText(ESection section) const
{
    switch (section) {
    case kServerSection:
        if (!Flag(CSipTemplate::kServer)) {
            return kNa;
        }
        if (Flag(CSipTemplate::kServerCurrentIpConfig)) {
            return m_c.current.GetUseDhcpText();
        }
        return Flag(CSipTemplate::kServerDhcp_v2) ? m_c.server.GetUseDhcpText() : kNa;
    case kProxySection:
        return Flag(CSipTemplate::kServerProxy) && Flag(CSipTemplate::kServerProxyCurrentIpConfig)
                   ? m_c.proxyCurrent.GetUseDhcpText()
                   : kNa;
    case kEndpointSection:
        return kNa;
    }
    return kNa;
}

std::string CSipView::GetUserNameText(size_t row) const
{
    if (Flag(CSipTemplate::kUA_v2)) {
        if (row >= m_c.userAgentsV2.size()) {
            return {};
        }
        const CSipUA_v2& ua = m_c.userAgentsV2[row];
        // The prefix is put in front only when the unit also has the telephony location. Country
        // code "1", area code "555" and user name "1234" give "15551234"; with the prefix off the
        // name stays "1234".
        if (ua.GetPrefixCcAc() && Flag(CSipTemplate::kTelephonyLocation)) {
            // The name the unit registers with is not known while its
            // prefix is not: the location's placeholder alone stands for it.
            if (m_c.location.GetLoadState() != CUnitData::kLoaded) {
                return m_c.location.GetCountryCodeText();
            }
            return m_c.location.GetCountryCodeText() + m_c.location.GetAreaCodeText() + ua.GetUserNameText();
        }
        return ua.GetUserNameText();
    }
    if (Flag(CSipTemplate::kUA_gen5)) {
        return row < m_c.userAgents_gen5.size() ? m_c.userAgents_gen5[row].GetUserNameText() : std::string();
    }
    // OnDraw can ask for a row past the end, since the registration status table may be the longer
    // one; such a row gets an empty name.
    return row < m_c.userAgents.size() ? m_c.userAgents[row].GetUserNameText() : std::string();
}

void CSipView::DrawColumnHeadings(QPainter& painter, QRect& row) const
{
    // The numbers behind the texts match those OnDraw gives its rows, so headings and rows have to
    // change together.
    if (Flag(CSipTemplate::kServer_gen5)) {
        BoldRow(painter, "Description", row, "Current ", 35);
    } else {
        BoldRow(painter, "Description", row, "Current IP", 15, "Mode", 28, "Static", 35);
    }
}

void CSipView::OnDraw(QPainter& painter, const QRect& client)
{
    const int width = 50;
    QRect row;
    // DrawPageHeader returns the font to go back to, and the last line of this method restores it.
    const QFont previous = DrawPageHeader(painter, client, "Sip", row, width);
    using T = CSipTemplate;
    const std::string registrar = GetRegistrarText();
    // The flag goes first so that a group that was not read is not drawn. The companion groups go
    // through Asked with their flags because their copies are filled only when those are on.
    // DrawSection's answer decides whether the rows follow.
    if (Flag(T::kServer) && DrawSection(painter, row, "Sip Server", &m_c.server,
                                        Asked(T::kServerCurrentIpConfig, m_c.current),
                                        Asked(T::kServerDhcp_v2, m_c.dhcp))) {
        DrawColumnHeadings(painter, row);
        const std::string mode = GetModeText(kServerSection);
        DrawTableRow(painter, "Registrar", row, registrar.c_str(), 15, mode.c_str(), 28,
                     m_c.server.GetRegistrarHostText().c_str(), 35);
        DrawTableRow(painter, "Proxy", row, GetProxyText(kServerSection).c_str(), 15, mode.c_str(), 28,
                     m_c.server.GetProxyHostText().c_str(), 35);
    }
    if (Flag(T::kServer_gen5) && DrawSection(painter, row, "Sip Endpoint", &m_c.server_gen5)) {
        DrawColumnHeadings(painter, row);
        DrawTableRow(painter, "SIP Listen Port", row, m_c.server_gen5.GetListenPortText().c_str(), 35);
        DrawTableRow(painter, "SIP Registrar", row, registrar.c_str(), 35);
        DrawTableRow(painter, "SIP Proxy", row, GetProxyText(kEndpointSection).c_str(), 35);
        DrawTableRow(painter, "SIP Outbound Proxy ", row, m_c.server_gen5.GetProxyOutboundHostText().c_str(), 35);
    }
    if (Flag(T::kALG) && DrawSection(painter, row, "Sip ALG", &m_c.alg)) {
        DrawColumnHeadings(painter, row);
        DrawTableRow(painter, "SIP ALG Listen Port", row, std::to_string(m_c.alg.GetListenPort()).c_str(), 35);
        DrawTableRow(painter, "SIP ALG First Route Host", row, m_c.alg.GetFirstRouteHostText().c_str(), 35);
    }
    // The current host and the mode are "n/a" unless the unit also has the proxy's current
    // configuration; the static host does not depend on it.
    if (Flag(T::kServerProxy) && DrawSection(painter, row, "Sip Server", &m_c.proxy,
                                             Asked(T::kServerProxyCurrentIpConfig, m_c.proxyCurrent))) {
        DrawColumnHeadings(painter, row);
        DrawTableRow(painter, "Proxy", row, GetProxyText(kProxySection).c_str(), 15,
                     GetModeText(kProxySection).c_str(), 28, m_c.proxy.GetProxyHostText().c_str(), 35);
    }
    if (Flag(T::kTelephonyLocation) && DrawSection(painter, row, "Telephony Location", &m_c.location)) {
        BoldRow(painter, "Description", row, "Value", 20);
        DrawTableRow(painter, "Country Code", row, m_c.location.GetCountryCodeText().c_str(), 20);
        DrawTableRow(painter, "Area Code", row, m_c.location.GetAreaCodeText().c_str(), 20);
    }
    const auto label = [](size_t i) { return " " + std::to_string(i + 1) + "-"; };
    if (Flag(T::kUA_v2) && DrawSection(painter, row, "Sip User Agent Configuration", m_c.userAgentsV2)) {
        BoldRow(painter, "#", row, "User Name", 6, "Friendly Name", 20);
        for (size_t i = 0; i < m_c.userAgentsV2.size(); ++i) {
            DrawTableRow(painter, label(i).c_str(), row, GetUserNameText(i).c_str(), 6,
                         m_c.userAgentsV2[i].GetFriendlyNameText().c_str(), 20);
        }
    }
    // Either table is enough for this section. GetUserNameText looks at the version-2 and
    // fifth-generation flags first, so on a unit with the registration status and one of those
    // tables, the names here come from that table.
    if ((Flag(T::kUA) || Flag(T::kRegistrationStatus)) &&
        DrawSection(painter, row, "Sip User Agent Configuration", m_c.userAgents, m_c.status)) {
        BoldRow(painter, "#", row, "User Name", 6, "Friendly Name", 20, "Registration Status", 35);
        // The tables may differ in length. With 2 plain user agents, 4 status rows and no other
        // user agents' table, 4 rows are drawn and the last two have a status but no names.
        const size_t m = std::max(m_c.userAgents.size(), m_c.status.size());
        for (size_t i = 0; i < m; ++i) {
            const std::string name = i < m_c.userAgents.size() ? m_c.userAgents[i].GetFriendlyNameText() : "";
            const std::string status =
                i < m_c.status.size() ? m_c.status[i].GetStatusText(m_unitId.m_unitType) : std::string();
            DrawTableRow(painter, label(i).c_str(), row, GetUserNameText(i).c_str(), 6, name.c_str(), 20,
                         status.c_str(), 35);
        }
    }
    // The user name is taken from the row itself, since GetUserNameText would prefer a version-2
    // table if the unit had one.
    if (Flag(T::kUA_gen5) && DrawSection(painter, row, "Sip User Agent Configuration", m_c.userAgents_gen5)) {
        BoldRow(painter, "#", row, "Endpoint", 6, "User Name", 20, "Friendly Name", 35);
        for (size_t i = 0; i < m_c.userAgents_gen5.size(); ++i) {
            const CSipUA_gen5& ua = m_c.userAgents_gen5[i];
            DrawTableRow(painter, label(i).c_str(), row, ua.GetPortText().c_str(), 6, ua.GetUserNameText().c_str(),
                         20, ua.GetFriendlyNameText().c_str(), 35);
        }
    }
    // The row rectangle has moved down with everything drawn, so the scroll sizes can be set only
    // after the last section.
    SetPageScrollSizes(row, *this, width);
    painter.setFont(previous);
}
