/*
 * Reads the four fault management groups and paints them as a text page. Reading and drawing are
 * kept apart: ReadCopies collects the groups without touching a page and returns a commit, which
 * stores them in the view's members, and OnDraw paints from those members alone. A section that
 * combines two groups is drawn when the flags of both are set.
 */
#include "client/pages/CorNetFaultManagementView.h"

#include <QPainter>

#include "client/pages/CorNetFaultManagementTemplate.h"
#include "client/session/FleetwardenClientDoc.h"

CGroupPage::Commit CCorNetFaultManagementView::ReadCopies(CFleetwardenClientDoc& doc, const CUnitId& unit,
                                                          const std::vector<bool>& flags)
{
    using T = CCorNetFaultManagementTemplate;
    CAbstractionDataCollection& data = doc.GetAbstractionDataCollection();
    auto faults = ReadCopy<CCorNetFaultManagement>(flags, T::kFaultManagement,
                                                   [&] { return data.GetCorNetFaultManagement(unit); });
    auto host =
        ReadCopy<CCorNetFaultManagementHost>(flags, T::kHost, [&] { return data.GetCorNetFaultManagementHost(unit); });
    auto status = ReadCopy<CCorNetFaultManagementStatus>(flags, T::kStatus,
                                                         [&] { return data.GetCorNetFaultManagementStatus(unit); });
    auto current = ReadCopy<CCorNetFaultManagementCurrentHostConfig>(
        flags, T::kCurrentHostConfig, [&] { return data.GetCorNetFaultManagementCurrentHostConfig(unit); });
    // The results are captured by value so that they outlive this function. All four are
    // dereferenced without a test, so ReadCopy has to yield an object for a group whose flag is
    // off too.
    return CommitTo<CCorNetFaultManagementView>([faults, host, status, current](CCorNetFaultManagementView& self) {
        self.m_faults = *faults;
        self.m_host = *host;
        self.m_status = *status;
        self.m_current = *current;
    });
}

void CCorNetFaultManagementView::OnDraw(QPainter& painter, const QRect& client)
{
    using T = CCorNetFaultManagementTemplate;
    const int width = 50;
    // Passed to the getters of coded values, whose text can depend on the unit type; the getters
    // of plain numbers do without it.
    const long type = m_unitId.m_unitType;
    QRect row;
    // The header sets the first row, which the later calls carry down the page, and returns the
    // font to restore at the end.
    const QFont previous = DrawPageHeader(painter, client, "Fault Management", row, width);
    const auto line = [&](const char* label, const std::string& value, int tab) {
        DrawTableRow(painter, label, row, value.c_str(), tab);
    };
    const CCorNetFaultManagement& f = m_faults;
    if (Flag(T::kFaultManagement) && DrawSection(painter, row, "Traps", &f)) {
        line("Status", f.GetTrapEnableText(type), 28);
        line("Compute Period (Seconds)", f.GetComputePeriodSText(), 28);
        line("Report Delay (Minutes)", f.GetReportDelayMText(), 28);
    }
    // This section sets the current server beside the configured one, so it needs both groups.
    if (Flag(T::kHost) && Flag(T::kCurrentHostConfig) &&
        DrawSection(painter, row, "Fault Management Server", &m_current, &m_host)) {
        // The upper headings span two columns each: "Current" at 8 lies over Host at 0 and Port at
        // 18, "Configured" at 30 over Host at 25 and Port at 45.
        DrawBoldRow(painter, "", row, "Current", 8, "Configured", 30);
        DrawBoldRow(painter, "Host", row, "Port", 18, "Host", 25, "Port", 45);
        DrawTableRow(painter, m_current.GetFaultManagementHostText().c_str(), row,
                     m_current.GetFaultManagementPortText().c_str(), 18, m_host.GetFaultManagementHostText().c_str(),
                     25, m_host.GetFaultManagementPortText().c_str(), 45);
    }
    // The status line comes from m_status and the ratios from m_faults, so both sections below
    // depend on both flags.
    if (Flag(T::kStatus) && Flag(T::kFaultManagement)) {
        if (DrawSection(painter, row, "Jitter Buffer Thresholds", &m_status, &f)) {
            line("Status", m_status.GetJitterBufferStatusText(type), 20);
            line("Overrun Ratio (%)", f.GetJitterBufferOverrunRatioText(), 20);
            line("Underrun Ratio (%)", f.GetJitterBufferUnderrunRatioText(), 20);
        }
        if (DrawSection(painter, row, "Packet Lost Threshold", &m_status, &f)) {
            line("Status", m_status.GetPacketLostStatusText(type), 20);
            line("Packet Lost Ratio (%)", f.GetPacketLostRatioText(), 20);
        }
    }
    // Has to follow the last section, since the scroll size is worked out from where the row ended
    // up.
    SetPageScrollSizes(row, *this, width);
    painter.setFont(previous);
}
