/*
 * Reads a unit's seven H.323 copies and draws them as a page of up to five sections. ReadCopies
 * gets the copies through the document's collection and touches no view; the commit it returns
 * puts them into a view's members. OnDraw then works from those members and the same flags,
 * reading nothing from the document. Both index the flags with CH323Template's enum, so its order
 * must match the key list of the "H.323" entry in the page table.
 */
#include "client/pages/H323View.h"

#include "client/pages/H323Template.h"
#include "client/session/FleetwardenClientDoc.h"

// Being static, it has no view to write to, and its results leave through the returned commit
// alone. The getter lambdas hold data and unit by reference, so they are good for the length of
// this call; the commit must not capture them.
CGroupPage::Commit CH323View::ReadCopies(CFleetwardenClientDoc& doc, const CUnitId& unit,
                                         const std::vector<bool>& flags)
{
    using T = CH323Template;
    CAbstractionDataCollection& data = doc.GetAbstractionDataCollection();
    // Copies the flags do not ask for are blank, so nothing of a unit
    // shown before stays on the page.
    auto dhcp = ReadCopy<CH323GatekeeperDHCP>(flags, T::kDhcp, [&] { return data.GetH323GatekeeperDHCP(unit); });
    auto method = ReadCopy<CH323RegistrationMethod>(flags, T::kRegistrationMethod,
                                                    [&] { return data.GetH323RegistrationMethod(unit); });
    auto current = ReadRows<CH323GatekeeperCurrentAddress>(
        flags, T::kCurrentAddress, [&] { return data.GetH323GatekeeperCurrentAddressCount(unit); },
        [&](int i) { return data.GetH323GatekeeperCurrentAddress(unit, i); });
    auto statics = ReadRows<CH323GatekeeperStaticAddress>(
        flags, T::kStaticAddress, [&] { return data.GetH323GatekeeperStaticAddressCount(unit); },
        [&](int i) { return data.GetH323GatekeeperStaticAddress(unit, i); });
    auto status = ReadRows<CH323RegistrationStatus>(
        flags, T::kRegistrationStatus, [&] { return data.GetH323RegistrationStatusCount(unit); },
        [&](int i) { return data.GetH323RegistrationStatus(unit, i); });
    auto aliases = ReadRows<CH323Aliases>(
        flags, T::kAliases, [&] { return data.GetH323AliasesCount(unit); },
        [&](int i) { return data.GetH323Aliases(unit, i); });
    auto calls = ReadRows<CH323IfTelephonyAttributes>(
        flags, T::kTelephony, [&] { return data.GetH323IfTelephonyAttributesCount(unit); },
        [&](int i) { return data.GetH323IfTelephonyAttributes(unit, i); });
    // [=] copies the handles to the results, because the locals are gone once this returns. The
    // commit assigns all seven members, asked for or not: a member left out would keep the values
    // of the unit shown before.
    return CommitTo<CH323View>([=](CH323View& self) {
        self.m_dhcp = *dhcp;
        self.m_registrationMethod = *method;
        self.m_currentAddresses = *current;
        self.m_staticAddresses = *statics;
        self.m_registrationStatus = *status;
        self.m_aliases = *aliases;
        self.m_directGatewayCalls = *calls;
    });
}

void CH323View::OnDraw(QPainter& painter, const QRect& client)
{
    using T = CH323Template;
    const int width = 50;
    const long type = m_unitId.m_unitType;
    QRect row;
    const QFont previous = DrawPageHeader(painter, client, "H.323", row, width);
    const auto orEmpty = [](const std::string& text) { return CUnitData::GetTextOrEmpty(text); };
    // Rows count from 0 but ports are shown from 1: index 0 with suffix "-" gives "1-".
    const auto number = [](size_t i, const char* suffix) { return std::to_string(i + 1) + suffix; };
    // One section serves three flags, so any one of them opens it. The DHCP copy goes through
    // Asked with its flag because the section may be drawn for an address table alone.
    if ((Flag(T::kDhcp) || Flag(T::kCurrentAddress) || Flag(T::kStaticAddress)) &&
        DrawSection(painter, row, "H.323 Gatekeeper", Asked(T::kDhcp, m_dhcp), m_currentAddresses,
                    m_staticAddresses)) {
        const std::string mode = Flag(T::kDhcp) ? m_dhcp.GetCurrentUseDHCPText() : "n/a";
        DrawTableRow(painter, "Mode", row, mode.c_str(), 14);
        DrawBoldRow(painter, "Gatekeeper", row, "Current", 14, "Static", 30);
        // The two address tables share rows by index and may differ in length, so the longer one
        // sets the count. With one current and three static addresses, n is 3, and rows 2 and 3
        // take "" for the current host; the size checks below keep the index inside each table.
        const size_t n = std::max(m_currentAddresses.size(), m_staticAddresses.size());
        for (size_t i = 0; i < n; ++i) {
            const std::string current =
                orEmpty(i < m_currentAddresses.size() ? m_currentAddresses[i].GetHostText() : "");
            const std::string fixed = orEmpty(i < m_staticAddresses.size() ? m_staticAddresses[i].GetHostText() : "");
            DrawTableRow(painter, "", row, number(i, "").c_str(), 6, current.c_str(), 14, fixed.c_str(), 30);
        }
    }
    if (Flag(T::kRegistrationMethod) && DrawSection(painter, row, "Registration Method", &m_registrationMethod)) {
        DrawTableRow(painter, "", row, m_registrationMethod.GetRegistrationMethodText(type).c_str(), 6);
    }
    if (Flag(T::kRegistrationStatus) && DrawSection(painter, row, "Registration Status", m_registrationStatus)) {
        DrawBoldRow(painter, "Port #", row, "Gatekeeper", 6);
        for (size_t i = 0; i < m_registrationStatus.size(); ++i) {
            DrawTableRow(painter, number(i, "-").c_str(), row,
                         orEmpty(m_registrationStatus[i].GetGatekeeperHostText()).c_str(), 6);
        }
    }
    if (Flag(T::kAliases) && DrawSection(painter, row, "Aliases", m_aliases)) {
        DrawBoldRow(painter, "", row, "Current", 8, "Configured", 28);
        DrawBoldRow(painter, "#", row, "Type", 6, "Alias", 13, "Type", 26, "Alias", 34);
        for (size_t i = 0; i < m_aliases.size(); ++i) {
            // Each port takes two table rows, one per alias. Entries 0 and 1 are the type and text
            // of the first, entries 2 and 3 those of the second, for the current and the
            // configured side alike. The second row has no port number.
            std::string current[4];
            std::string configured[4];
            m_aliases[i].GetCurrentAliasEntries(current[0], current[1], current[2], current[3]);
            m_aliases[i].GetAliasEntries(configured[0], configured[1], configured[2], configured[3]);
            DrawTableRow(painter, number(i, "-").c_str(), row, current[0].c_str(), 6, current[1].c_str(), 13,
                         configured[0].c_str(), 26, configured[1].c_str(), 34);
            DrawTableRow(painter, "", row, current[2].c_str(), 6, current[3].c_str(), 13, configured[2].c_str(), 26,
                         configured[3].c_str(), 34);
        }
    }
    if (Flag(T::kTelephony) && DrawSection(painter, row, "Direct Gateway Call", m_directGatewayCalls)) {
        DrawBoldRow(painter, "Port #", row, "Enable", 6, "Gateway", 21);
        for (size_t i = 0; i < m_directGatewayCalls.size(); ++i) {
            const CH323IfTelephonyAttributes& call = m_directGatewayCalls[i];
            DrawTableRow(painter, number(i, "-").c_str(), row, call.GetDirectGatewayCallEnableText(type).c_str(), 6,
                         orEmpty(call.GetDirectGatewayCallHostText()).c_str(), 21);
        }
    }
    // This must follow the last section: row has been handed through every drawing call and now
    // tells where the content ends. The font that DrawPageHeader returned is put back last, so the
    // painter leaves as it came.
    SetPageScrollSizes(row, *this, width);
    painter.setFont(previous);
}
