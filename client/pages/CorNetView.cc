/*
 * Reads the CorNet-IP tables of one unit and paints them as a page of up to three sections.
 * ReadCopies fills a fresh set of rows for the tables whose flag is set and returns a commit that
 * puts the set into the view. OnDraw then paints from those copies and does not ask the data
 * collection again. Two of the sections join a pair of tables by row index, so either table of the
 * pair may be the shorter one.
 */
#include "client/pages/CorNetView.h"

#include <algorithm>
#include <memory>

#include <QPainter>

#include "client/pages/CorNetTemplate.h"
#include "client/pages/TableRows.h"
#include "client/session/FleetwardenClientDoc.h"

namespace {

// The table's rows when the flag is set.
template <class H, class Count, class Get>
void ReadTable(bool flag, std::vector<H>& rows, Count&& count, Get&& get)
{
    // With the flag clear neither callback runs and rows keeps what the caller passed, which is an
    // empty vector in ReadCopies.
    if (flag) {
        rows = ReadTableRows(count, get);
    }
}

// The text of row i, empty past the table's end.
template <class H, class Text>
std::string Cell(const std::vector<H>& rows, size_t i, Text&& text)
{
    // The size test comes first, so text is not called for a row that does not exist.
    return i < rows.size() ? text(rows[i]) : std::string();
}

std::string RowLabel(size_t i)
{
    // Rows count from 0 but ports are shown from 1, so row 0 gives "1-".
    return std::to_string(i + 1) + "-";
}

} // namespace

CGroupPage::Commit CCorNetView::ReadCopies(CFleetwardenClientDoc& doc, const CUnitId& unit,
                                           const std::vector<bool>& flags)
{
    using T = CCorNetTemplate;
    CAbstractionDataCollection& data = doc.GetAbstractionDataCollection();
    // A flag vector that is too short counts as not set instead of being read past its end.
    const auto flag = [&flags](size_t i) { return i < flags.size() && flags[i]; };
    auto c = std::make_shared<SCopies>();
    ReadTable(flag(T::kPbx), c->pbx, [&] { return data.GetCorNetPbxCount(unit); },
              [&](int r) { return data.GetCorNetPbx(unit, r); });
    ReadTable(flag(T::kPbxCurrentIpConfig), c->current, [&] { return data.GetCorNetPbxCurrentIpConfigCount(unit); },
              [&](int r) { return data.GetCorNetPbxCurrentIpConfig(unit, r); });
    ReadTable(flag(T::kRegistration), c->registration, [&] { return data.GetCorNetSystemRegistrationCount(unit); },
              [&](int r) { return data.GetCorNetSystemRegistration(unit, r); });
    ReadTable(flag(T::kInitialization), c->initialization,
              [&] { return data.GetCorNetSystemInitializationCount(unit); },
              [&](int r) { return data.GetCorNetSystemInitialization(unit, r); });
    ReadTable(flag(T::kSecurity), c->security, [&] { return data.GetCorNetSystemSecurityCount(unit); },
              [&](int r) { return data.GetCorNetSystemSecurity(unit, r); });
    // The lambda holds the shared rows until the commit runs. It replaces the whole struct, so a
    // table whose flag was clear becomes empty and shows no rows from an earlier read.
    return CommitTo<CCorNetView>([c](CCorNetView& self) { self.m_copies = *c; });
}

void CCorNetView::OnDraw(QPainter& painter, const QRect& client)
{
    using T = CCorNetTemplate;
    const int width = 53;
    const long type = m_unitId.m_unitType;
    const SCopies& c = m_copies;
    QRect row;
    const QFont previous = DrawPageHeader(painter, client, "CorNet-IP", row, width);
    if ((Flag(T::kPbx) || Flag(T::kPbxCurrentIpConfig)) &&
        DrawSection(painter, row, "CorNet-IP PBX", c.pbx, c.current)) {
        DrawBoldRow(painter, "", row, "Current", 10, "Configured", 30);
        DrawBoldRow(painter, "Port #", row, "Host", 6, "Port", 21, "Host", 26, "Port", 40);
        // The longer table sets the number of lines. With 2 current and 3 configured rows, n is 3
        // and the third line has blank Current cells beside its configured host and port.
        const size_t n = std::max(c.pbx.size(), c.current.size());
        for (size_t i = 0; i < n; ++i) {
            // The generic parameter lets one lambda serve both row types, which only have to share
            // the getter's name.
            const auto host = [](const auto& r) { return r.GetCorNetPbxHostText(); };
            const auto port = [](const auto& r) { return r.GetCorNetPbxPortText(); };
            DrawTableRow(painter, RowLabel(i).c_str(), row, Cell(c.current, i, host).c_str(), 6,
                         Cell(c.current, i, port).c_str(), 21, Cell(c.pbx, i, host).c_str(), 26,
                         Cell(c.pbx, i, port).c_str(), 40);
        }
    }
    if ((Flag(T::kRegistration) || Flag(T::kInitialization)) &&
        DrawSection(painter, row, "Registration And Initialization", c.registration, c.initialization)) {
        DrawBoldRow(painter, "Port #", row, "Subscriber Number", 7, "Location Identifier Number", 21,
                    "Emergency Number", 39);
        const size_t n = std::max(c.registration.size(), c.initialization.size());
        for (size_t i = 0; i < n; ++i) {
            DrawTableRow(
                painter, RowLabel(i).c_str(), row,
                Cell(c.registration, i, [](const auto& r) { return r.GetSubscriberNumberText(); }).c_str(), 7,
                Cell(c.registration, i, [](const auto& r) { return r.GetLocationIdentifierNumberText(); }).c_str(),
                21, Cell(c.initialization, i, [](const auto& r) { return r.GetEmergencyNumberText(); }).c_str(), 39);
        }
    }
    if (Flag(T::kSecurity) && DrawSection(painter, row, "Security", c.security)) {
        DrawBoldRow(painter, "Port #", row, "Password", 7, "Security Level", 21);
        // Only the security level comes from the row. The password column is a fixed mask, the
        // same for each port.
        for (size_t i = 0; i < c.security.size(); ++i) {
            DrawTableRow(painter, RowLabel(i).c_str(), row, "******", 7,
                         c.security[i].GetSecurityLevelText(type).c_str(), 21);
        }
    }
    // The draw calls above share row, so the scroll sizes must be set after the last section.
    SetPageScrollSizes(row, *this, width);
    painter.setFont(previous);
}
