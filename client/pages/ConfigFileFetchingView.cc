/*
 * Draws a unit's configuration file fetching settings as a page of two sections: the address in
 * use beside the configured one, then the download, auto-update and privacy values. ReadCopies
 * fetches four groups and returns a commit that stores them in the page, where OnDraw picks them
 * up. The flags decide which sections appear and which values fall back to a substitute. `row`
 * carries the drawing position from one call to the next, and at the end it gives the scroll
 * sizes.
 */
#include "client/pages/ConfigFileFetchingView.h"

#include <QPainter>

#include "client/pages/ConfigFileFetchingTemplate.h"
#include "client/session/FleetwardenClientDoc.h"

// Works without a page: the members are set through `self` when the commit is run.
CGroupPage::Commit CConfigFileFetchingView::ReadCopies(CFleetwardenClientDoc& doc, const CUnitId& unit,
                                                       const std::vector<bool>& flags)
{
    using T = CConfigFileFetchingTemplate;
    CAbstractionDataCollection& data = doc.GetAbstractionDataCollection();
    auto fetching =
        ReadCopy<CConfigFileFetching>(flags, T::kFetching, [&] { return data.GetConfigFileFetching(unit); });
    auto ex = ReadCopy<CConfigFileFetchingEx>(flags, T::kEx, [&] { return data.GetConfigFileFetchingEx(unit); });
    auto ip = ReadCopy<CConfigFileFetchingIpConfig>(flags, T::kIpConfig,
                                                    [&] { return data.GetConfigFileFetchingIpConfig(unit); });
    auto current = ReadCopy<CConfigFileFetchingCurrentIpConfig>(
        flags, T::kCurrentIpConfig, [&] { return data.GetConfigFileFetchingCurrentIpConfig(unit); });
    // Captured by value, since the commit outlives these locals. The four groups change together,
    // so the current and the configured address come from the same read.
    return CommitTo<CConfigFileFetchingView>([fetching, ex, ip, current](CConfigFileFetchingView& self) {
        self.m_fetching = *fetching;
        self.m_ex = *ex;
        self.m_ipConfig = *ip;
        self.m_current = *current;
    });
}

void CConfigFileFetchingView::OnDraw(QPainter& painter, const QRect& client)
{
    using T = CConfigFileFetchingTemplate;
    const int width = 52;
    const long type = m_unitId.m_unitType;
    QRect row;
    const QFont previous = DrawPageHeader(painter, client, "Configuration File Fetching", row, width);
    const QFont text = painter.font();
    QFont bold = text;
    bold.setBold(true);
    // Switches to bold for one row and back to the normal font, so the lines that follow need not
    // set it. Unused cells keep a null text and position -1.
    const auto boldRow = [&](const char* label, const char* t1 = nullptr, int p1 = -1, const char* t2 = nullptr,
                             int p2 = -1, const char* t3 = nullptr, int p3 = -1, const char* t4 = nullptr,
                             int p4 = -1, const char* t5 = nullptr, int p5 = -1) {
        painter.setFont(bold);
        DrawTableRow(painter, label, row, t1, p1, t2, p2, t3, p3, t4, p4, t5, p5);
        painter.setFont(text);
    };
    // Puts the value at position 13, the same column as the first value of the wider rows, so the
    // page lines up.
    const auto line = [&](const char* label, const std::string& value) {
        DrawTableRow(painter, label, row, value.c_str(), 13);
    };
    // Leaving early still needs the scroll sizes and the painter's former font.
    if (!DrawSection(painter, row, "Configuration File Fetching")) {
        SetPageScrollSizes(row, *this, width);
        painter.setFont(previous);
        return;
    }
    // The flag is tested first, so without it DrawSection is not called and no heading or space is
    // drawn for the section.
    if (Flag(T::kCurrentIpConfig) && DrawSection(painter, row, nullptr, &m_current, Asked(T::kIpConfig, m_ipConfig))) {
        line("Status", m_current.GetStatusText(type));
        // The row mixes two groups: address and port in use come from the current one, while mode
        // and static address come from the configured one. Without the flag for the latter, these
        // three read N/A and the row is still drawn.
        std::string host = "N/A";
        std::string port = "N/A";
        std::string mode = "N/A";
        if (Flag(T::kIpConfig)) {
            host = m_ipConfig.GetHostText();
            port = m_ipConfig.GetPortText();
            mode = m_ipConfig.GetConfigSourceText(type);
        }
        boldRow("Description", "Current IP", 13, "Port", 24, "Mode", 30, "Static IP", 36, "Port", 47);
        // The c_str pointers are taken inside the call, so temporary strings they may point into
        // last until DrawTableRow returns.
        DrawTableRow(painter, "Host", row, m_current.GetHostText().c_str(), 13, m_current.GetPortText().c_str(), 24,
                     mode.c_str(), 30, host.c_str(), 36, port.c_str(), 47);
    }
    if (Flag(T::kFetching) &&
        DrawSection(painter, row, {"Download", true}, &m_fetching, Asked(T::kEx, m_ex))) {
        const CConfigFileFetching& f = m_fetching;
        DrawTableRow(painter, "Transfer Protocol", row, f.GetProtocolText(type).c_str(), 13, "Username", 24,
                     f.GetUsernameText().c_str(), 31);
        // The empty label and first cell leave the left half blank, which puts the password right
        // under the username at 24 and 31.
        DrawTableRow(painter, "", row, "", 13, "Password", 24, f.GetPasswordText().c_str(), 31);
        line("Specific File Name", f.GetSpecificFileNameText());
        line("Generic File Name", f.GetFileNameText());
        line("File Location", f.GetFileLocationText());
        boldRow("Auto-Update");
        line("On Restart", f.GetRestartEnableText(type));
        line("Periodic", f.GetPeriodicEnableText(type));
        line("Update Every", f.GetUpdatePeriodText(type));
        // A time range takes the place of the time of day. With the Ex flag set and a range
        // entered, only "Time Range" is drawn; with no flag or an empty range, only "Time Of Day".
        const std::string range = Flag(T::kEx) ? m_ex.GetTimeRangeText() : std::string();
        if (!range.empty()) {
            line("Time Range", range);
        } else {
            line("Time Of Day", f.GetTimeOfDayText(type));
        }
        boldRow("Privacy");
        line("Status", f.GetPrivacyEnableText(type));
        line("Specific Secret", f.GetSpecificSecretText());
        line("Generic Secret", f.GetGenericSecretText());
    }
    SetPageScrollSizes(row, *this, width);
    painter.setFont(previous);
}
