/*
 * Reads the four STUN groups of a unit and paints them as one section. ReadCopies collects them
 * from the document and returns a commit that stores them in the view; OnDraw uses only the stored
 * copies, with the flags deciding which rows appear.
 */
#include "client/pages/StunView.h"

#include <QPainter>

#include "client/pages/StunTemplate.h"
#include "client/session/FleetwardenClientDoc.h"

CGroupPage::Commit CStunView::ReadCopies(CFleetwardenClientDoc& doc, const CUnitId& unit,
                                         const std::vector<bool>& flags)
{
    CAbstractionDataCollection& data = doc.GetAbstractionDataCollection();
    auto stun = ReadCopy<CStun>(flags, CStunTemplate::kStun, [&] { return data.GetStun(unit); });
    auto ipConfig =
        ReadCopy<CStunIpConfig>(flags, CStunTemplate::kIpConfig, [&] { return data.GetStunIpConfig(unit); });
    auto current = ReadCopy<CStunCurrentIpConfig>(flags, CStunTemplate::kCurrentIpConfig,
                                                  [&] { return data.GetStunCurrentIpConfig(unit); });
    auto nat =
        ReadCopy<CStunNatBinding>(flags, CStunTemplate::kNatBinding, [&] { return data.GetStunNatBinding(unit); });
    // Holds the results by value, so it needs neither the document nor the unit when it runs. It
    // dereferences all four, including those whose flag is off.
    return CommitTo<CStunView>([stun, ipConfig, current, nat](CStunView& self) {
        self.m_stun = *stun;
        self.m_ipConfig = *ipConfig;
        self.m_currentIpConfig = *current;
        self.m_natBinding = *nat;
    });
}

void CStunView::OnDraw(QPainter& painter, const QRect& client)
{
    const int width = 50;
    QRect row;
    const QFont previous = DrawPageHeader(painter, client, " STUN", row, width);
    using T = CStunTemplate;
    // The STUN group decides whether there is a section at all; the other three only add to it.
    if (Flag(T::kStun) &&
        DrawSection(painter, row, "STUN Client", &m_stun, Asked(T::kIpConfig, m_ipConfig),
                    Asked(T::kCurrentIpConfig, m_currentIpConfig), Asked(T::kNatBinding, m_natBinding))) {
        DrawTableRow(painter, "Status", row, m_stun.GetEnableText(m_unitId.m_unitType).c_str(), 8);
        // The server rows depend on the current values. The configured host and port appear beside
        // them, as "N/A" if that group is absent.
        if (Flag(CStunTemplate::kCurrentIpConfig)) {
            std::string currentHost = m_currentIpConfig.GetHostText();
            std::string currentPort = m_currentIpConfig.GetPortText();
            std::string host = "N/A";
            std::string port = "N/A";
            if (Flag(CStunTemplate::kIpConfig)) {
                host = m_ipConfig.GetHostText();
                port = m_ipConfig.GetPortText();
            }
            QFont bold = painter.font();
            // Keeps the font of the normal rows, so that only the heading is bold. It is separate
            // from the font saved at the top, which is put back at the end.
            const QFont text = bold;
            bold.setBold(true);
            painter.setFont(bold);
            DrawTableRow(painter, "", row, "Current", 8, "Configured", 18);
            painter.setFont(text);
            DrawTableRow(painter, "Host", row, currentHost.c_str(), 8, host.c_str(), 18);
            DrawTableRow(painter, "Port", row, currentPort.c_str(), 8, port.c_str(), 18);
        }
        // An empty row that sets the timing values apart from the rows above.
        DrawTableRow(painter, "", row, "", 8);
        DrawTableRow(painter, "Query Timeout (ms)", row, m_stun.GetQueryTimeoutText().c_str(), 18,
                     "Query Cache Duration(s)", 25, m_stun.GetQueryCacheDurationText().c_str(), 45);
        // The NAT interval shares the keepalive row, from column 25 on; without that group the row
        // ends after the keepalive value.
        if (Flag(CStunTemplate::kNatBinding)) {
            DrawTableRow(painter, "Keepalive Interval (s)", row, m_stun.GetKeepAliveIntervalText().c_str(), 18,
                         "NAT Binding Query Interval (s)", 25,
                         m_natBinding.GetNatBindingQueryIntervalText().c_str(), 45);
        } else {
            DrawTableRow(painter, "Keepalive Interval (s)", row, m_stun.GetKeepAliveIntervalText().c_str(), 18);
        }
    }
    // Outside the section's condition, so a unit without the STUN group still gets its scroll
    // sizes and the painter its font.
    SetPageScrollSizes(row, *this, width);
    painter.setFont(previous);
}
