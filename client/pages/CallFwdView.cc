/*
 * Reads a unit's call-forwarding values and paints them as a page. ReadCopies fetches into fresh
 * copies and returns a commit that later assigns them to the view, so reading never touches what
 * OnDraw is showing. OnDraw then works from the view's members alone, with the flags deciding
 * which sections appear.
 */
#include "client/pages/CallFwdView.h"

#include <QPainter>

#include "client/pages/CallFwdTemplate.h"
#include "client/session/FleetwardenClientDoc.h"

template <class Group>
CGroupPage::Commit CCallFwdView<Group>::ReadCopies(CFleetwardenClientDoc& doc, const CUnitId& unit,
                                                  const std::vector<bool>& flags)
{
    CAbstractionDataCollection& data = doc.GetAbstractionDataCollection();
    using Item = CCallFwdTemplate<Group>;
    auto map = ReadCopy<typename Group::DigitMap>(flags, Item::kDigitMap, [&] { return Group::Map(data, unit); });
    // Shared ownership lets the commit hold the rows after this function has returned.
    auto rows = std::make_shared<std::vector<typename Group::Table>>();
    // A flag list too short to hold kTable counts as not having the table, and the rows stay
    // empty.
    if (Item::kTable < flags.size() && flags[Item::kTable]) {
        ReadGroupRows(*rows, [&] { return Group::Count(data, unit); }, [&](int r) { return Group::Row(data, unit, r); });
    }
    return CommitTo<CCallFwdView>([map, rows](CCallFwdView& self) {
        self.m_map = *map;
        self.m_rows = *rows;
    });
}

template <class Group>
void CCallFwdView<Group>::OnDraw(QPainter& painter, const QRect& client)
{
    const int width = 68;
    QRect row;
    const QFont previous = DrawPageHeader(painter, client, Group::kLabel, row, width);
    using Item = CCallFwdTemplate<Group>;
    if (Flag(Item::kDigitMap) && DrawSection(painter, row, "General", &m_map)) {
        DrawTableRow(painter, "Digits to enable", row, CUnitData::GetTextOrEmpty(m_map.GetEnableDigitMapText()).c_str(),
                     20);
        DrawTableRow(painter, "Digits to disable", row,
                     CUnitData::GetTextOrEmpty(m_map.GetDisableDigitMapText()).c_str(), 20);
    }
    if (Flag(Item::kTable) && DrawSection(painter, row, Group::kSettings, m_rows)) {
        // Column positions depend on the time-out: with it, status, time-out and address stand at
        // 24, 35 and 45; without it, status and address stand at 25 and 37.
        const int status = Group::kTimeOut ? 24 : 25;
        const int address = Group::kTimeOut ? 45 : 37;
        const long type = m_unitId.m_unitType;
        // Declared in the if statement, bold covers both branches and ends before the data rows
        // are drawn.
        if (const CBoldText bold(painter); Group::kTimeOut) {
            DrawTableRow(painter, "Port #", row, "Allow Call Forward digits", 6, "Service Status", status, "Timeout(ms)",
                         35, "Forwarding Address", address);
        } else {
            DrawTableRow(painter, "Port #", row, "Allow Call Forward digits", 6, "Service Status", status,
                         "Forwarding Address", address);
        }
        for (size_t i = 0; i < m_rows.size(); ++i) {
            const auto& r = m_rows[i];
            // Rows are stored from 0 but ports are shown from 1, so i = 0 gives " 1-".
            const std::string label = " " + std::to_string(i + 1) + "-";
            const std::string fwd = CUnitData::GetTextOrEmpty(r.GetFwdAddressText());
            // This has to be if constexpr: the branch not taken is never instantiated, so a Table
            // without GetTimeOutText still compiles. The headings above use literals only and can
            // do with a plain if.
            if constexpr (Group::kTimeOut) {
                DrawTableRow(painter, label.c_str(), row, r.GetEnableText(type).c_str(), 6,
                             r.GetActivationText(type).c_str(), status, r.GetTimeOutText().c_str(), 35, fwd.c_str(),
                             address);
            } else {
                DrawTableRow(painter, label.c_str(), row, r.GetEnableText(type).c_str(), 6,
                             r.GetActivationText(type).c_str(), status, fwd.c_str(), address);
            }
        }
    }
    // Comes after the drawing because it takes row as the sections have left it.
    SetPageScrollSizes(row, *this, width);
    painter.setFont(previous);
}

template class CCallFwdView<SCallFwdUnconditional>;
template class CCallFwdView<SCallFwdOnBusy>;
template class CCallFwdView<SCallFwdOnNoAnswer>;
