/*
 * Reads a unit's call agent values and draws them as a page. ReadCopies works without a page: it
 * gathers the flagged groups in a separate SCopies and returns a commit that assigns the whole set
 * to m_copies. OnDraw and the two text methods then work from m_copies and the item's flags,
 * without asking the session data again. Sections whose flags are unset are left out.
 */
#include "client/pages/CallAgentView.h"

#include <algorithm>
#include <memory>

#include <QPainter>

#include "client/pages/GroupItem.h"
#include "client/pages/TableRows.h"
#include "client/session/FleetwardenClientDoc.h"

template <class G>
CGroupPage::Commit TCallAgentView<G>::ReadCopies(CFleetwardenClientDoc& doc, const CUnitId& unit,
                                                 const std::vector<bool>& flags)
{
    CAbstractionDataCollection& data = doc.GetAbstractionDataCollection();
    // An index past the end counts as unset. This matters for NCS, whose key list has eight
    // entries, so index 8 may not exist.
    const auto flag = [&flags](size_t i) { return i < flags.size() && flags[i]; };
    // Copies of unset flags stay blank, so nothing of a unit shown before
    // remains.
    auto c = std::make_shared<SCopies>();
    if (flag(kCallAgentServer)) {
        c->server = (data.*G::kGetServer)(unit);
    }
    if (flag(kCallAgentCurrentIpConfig)) {
        c->current = (data.*G::kGetCurrentIpConfig)(unit);
    }
    if (flag(kCallAgentDhcp)) {
        c->dhcp = (data.*G::kGetDhcp)(unit);
    }
    if (flag(kCallAgentLocalInfo)) {
        c->localInfo = (data.*G::kGetLocalInfo)(unit);
    }
    if (flag(kCallAgentGatewayFqdn)) {
        c->gatewayFqdn = (data.*G::kGetGatewayFqdn)(unit);
    }
    if (flag(kCallAgentUnitFqdn)) {
        c->unitFqdn = data.GetUnitFqdn(unit);
    }
    if (flag(kCallAgentEndPoint_v2)) {
        c->endPoint_v2 = (data.*G::kGetEndPoint_v2)(unit);
    }
    if (flag(kCallAgentEndPoint)) {
        c->endPoints = ReadTableRows([&] { return (data.*G::kGetEndPointCount)(unit); },
                                                      [&](int row) { return (data.*G::kGetEndPoint)(unit, row); });
    }
    // The group's constant is tested as well as the flag, so the statuses of an NCS page stay
    // empty whatever the vector holds.
    if (G::kRegistrationStatus && flag(kCallAgentRegistrationStatus)) {
        c->statuses = ReadTableRows([&] { return data.GetRegistrationStatusCount(unit); },
                                                    [&](int row) { return data.GetRegistrationStatus(unit, row); });
    }
    // The commit shares ownership of the copies, so they outlive this call. They are assigned in
    // one step, so the page does not mix groups from two reads.
    return CommitTo<TCallAgentView>([c](TCallAgentView& self) { self.m_copies = *c; });
}

// The current configuration wins if its flag is set; otherwise bUseDhcp picks the DHCP or the
// configured address. With the server flag but neither of the other two the result is "n/a", even
// though a configured address may be at hand.
template <class G>
std::string TCallAgentView<G>::GetCurrentIpText() const
{
    if (!Flag(kCallAgentServer)) {
        return "n/a";
    }
    if (Flag(kCallAgentCurrentIpConfig)) {
        return m_copies.current.GetHostText();
    }
    if (Flag(kCallAgentDhcp)) {
        return m_copies.server.GetStruct().bUseDhcp ? m_copies.dhcp.GetHostText() : m_copies.server.GetHostText();
    }
    return "n/a";
}

// Unlike the address, the mode needs no DHCP flag: without the current configuration it comes from
// the configured server's own setting.
template <class G>
std::string TCallAgentView<G>::GetModeText() const
{
    if (!Flag(kCallAgentServer)) {
        return "n/a";
    }
    return Flag(kCallAgentCurrentIpConfig) ? m_copies.current.GetUseDhcpText() : m_copies.server.GetUseDhcpText();
}

template <class G>
void TCallAgentView<G>::OnDraw(QPainter& painter, const QRect& client)
{
    const int width = 50;
    const long type = m_unitId.m_unitType;
    const SCopies& c = m_copies;
    // Handed from one draw helper to the next, so the order of the calls below is the order on the
    // page; the scroll sizes are set from it at the end.
    QRect row;
    const QFont previous = DrawPageHeader(painter, client, G::kTexts.pageHeader, row, width);
    const auto valueHeading = [&] { DrawBoldRow(painter, "Description", row, "Value", 20); };
    const auto value = [&](const char* label, const std::string& text) {
        DrawTableRow(painter, label, row, text.c_str(), 20);
    };
    // DrawSection is not called for an unflagged group, and its result decides whether the rows
    // follow. The current and DHCP copies go in too, because the address row may show them.
    if (Flag(kCallAgentServer) &&
        DrawSection(painter, row, "Call Agent", &c.server, Asked(kCallAgentCurrentIpConfig, c.current),
                    Asked(kCallAgentDhcp, c.dhcp))) {
        DrawBoldRow(painter, "Description", row, "Current IP", 15, "Mode", 28, "Static", 35);
        DrawTableRow(painter, "Local IP Address", row, GetCurrentIpText().c_str(), 15, GetModeText().c_str(), 28,
                     c.server.GetHostText().c_str(), 35);
    }
    if (Flag(kCallAgentLocalInfo) && DrawSection(painter, row, "Local configuration", &c.localInfo)) {
        valueHeading();
        value(G::kTexts.pagePortRow, (c.localInfo.*G::kPortText)());
        value("Level of restart for RSIPs", (c.localInfo.*G::kRestartLevelText)(type));
    }
    if (Flag(kCallAgentGatewayFqdn) && DrawSection(painter, row, "FQDN configuration", &c.gatewayFqdn)) {
        valueHeading();
        value("Gateway FQDN", c.gatewayFqdn.GetGatewayFqdnText());
    }
    if (Flag(kCallAgentUnitFqdn) && DrawSection(painter, row, "FQDN configuration", &c.unitFqdn)) {
        valueHeading();
        value("Gateway FQDN Mode", c.unitFqdn.GetCurrentFqdnSourceText(type));
        value("Current Gateway FQDN", c.unitFqdn.GetCurrentFqdnText());
    }
    if (Flag(kCallAgentEndPoint_v2) && DrawSection(painter, row, "Endpoint Configuration", &c.endPoint_v2)) {
        valueHeading();
        value("Local Name Term1", c.endPoint_v2.GetIdTerm1Text());
    }
    const bool statuses = G::kRegistrationStatus && Flag(kCallAgentRegistrationStatus);
    // Names and statuses share one table, and either flag alone brings it up.
    if ((Flag(kCallAgentEndPoint) || statuses) &&
        DrawSection(painter, row, "Endpoint Configuration", c.endPoints, c.statuses)) {
        if (statuses) {
            DrawBoldRow(painter, "#", row, "Endpoint Name", 15, "Registration Status", 30);
        } else {
            DrawBoldRow(painter, "#", row, "Endpoint Name", 15);
        }
        // The two lists may differ in length, so the longer one sets the row count and missing
        // cells stay empty: 2 names and 4 statuses give 4 rows, labelled 1- to 4-, the last two
        // without a name.
        const size_t n = std::max(c.endPoints.size(), statuses ? c.statuses.size() : 0);
        for (size_t i = 0; i < n; ++i) {
            const std::string label = " " + std::to_string(i + 1) + "-";
            const std::string name = i < c.endPoints.size() ? c.endPoints[i].GetEndPointText() : std::string();
            const std::string status =
                statuses && i < c.statuses.size() ? c.statuses[i].GetStatusText(type) : std::string();
            if (statuses) {
                DrawTableRow(painter, label.c_str(), row, name.c_str(), 15, status.c_str(), 30);
            } else {
                DrawTableRow(painter, label.c_str(), row, name.c_str(), 15);
            }
        }
    }
    SetPageScrollSizes(row, *this, width);
    painter.setFont(previous);
}

// Provides the code of the members defined above for both groups, since other files see just their
// declarations.
template class TCallAgentView<SMgcpGroup>;
template class TCallAgentView<SNcsGroup>;
