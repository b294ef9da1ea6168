/*
 * Draws a unit's codec settings as one table with a row per port, its columns gathered from up to
 * four tables that are read separately. ReadCopies fetches the tables and returns a commit that
 * puts them into the page's members; OnDraw then works from those members and m_flags.
 * CodecColumns settles which columns there are and where they stand, CodecRowCount how many rows,
 * and two lambdas in OnDraw turn each row and column into text on the painter. The tables may
 * differ in length, so a row that one of them lacks comes out as blank cells.
 */
#include "client/pages/CodecActivationView.h"

#include <QPainter>

#include "client/pages/CodecActivationTemplate.h"
#include "client/session/FleetwardenClientDoc.h"

// Reaches the page only through `self` in the returned commit, so a read that is never committed
// leaves the page as it was.
CGroupPage::Commit CCodecActivationView::ReadCopies(CFleetwardenClientDoc& doc, const CUnitId& unit,
                                                    const std::vector<bool>& flags)
{
    using T = CCodecActivationTemplate;
    CAbstractionDataCollection& data = doc.GetAbstractionDataCollection();
    auto g711 = ReadRows<CCodecActivationG711>(
        flags, T::kG711, [&] { return data.GetCodecActivationG711Count(unit); },
        [&](int row) { return data.GetCodecActivationG711(unit, row); });
    auto g723 = ReadRows<CCodecActivationG723G729>(
        flags, T::kG723G729, [&] { return data.GetCodecActivationG723G729Count(unit); },
        [&](int row) { return data.GetCodecActivationG723G729(unit, row); });
    auto g729 = ReadRows<CCodecActivationG729>(
        flags, T::kG729, [&] { return data.GetCodecActivationG729Count(unit); },
        [&](int row) { return data.GetCodecActivationG729(unit, row); });
    auto g726 = ReadRows<CCodecActivationG726>(
        flags, T::kG726, [&] { return data.GetCodecActivationG726Count(unit); },
        [&](int row) { return data.GetCodecActivationG726(unit, row); });
    // The handles are captured by value because the locals are gone once this method has returned.
    // All four tables are replaced in the same commit, so drawing does not mix the rows of two
    // reads.
    return CommitTo<CCodecActivationView>([g711, g723, g729, g726](CCodecActivationView& self) {
        self.m_g711 = *g711;
        self.m_g723g729 = *g723;
        self.m_g729 = *g729;
        self.m_g726 = *g726;
    });
}

void CCodecActivationView::OnDraw(QPainter& painter, const QRect& client)
{
    using T = CCodecActivationTemplate;
    const long type = m_unitId.m_unitType;
    int layout = 0;
    int width = 0;
    // Must come before the header is drawn: CodecColumns fills `width`, which DrawPageHeader and
    // SetPageScrollSizes both take.
    const std::vector<SCodecColumn> columns = CodecColumns(m_flags, layout, width);
    QRect row;
    const QFont previous = DrawPageHeader(painter, client, "Codec Activation", row, width);
    const QFont text = painter.font();
    QFont bold = text;
    bold.setBold(true);
    // A cell of each column, null where the column's table has no such row.
    const auto cell = [&](const SCodecColumn& column, size_t r) -> std::string {
        // `r` counts from 0. With four rows in a table, r = 3 gives the last one and r = 4 gives
        // null, which ends in the empty string below.
        const auto at = [r](const auto& rows) { return r < rows.size() ? &rows[r] : nullptr; };
        switch (column.table) {
        case T::kG711:
            if (const auto* g = at(m_g711)) {
                // Columns are told apart by the address of the field's static string, not by its
                // text, so `member` has to point at that very object. Within a table, the last
                // field named is the fallback for a member that matches none of the others.
                return column.member == &CCodecActivationG711::s_strPcmuField ? g->GetPcmuText(type)
                                                                              : g->GetPcmaText(type);
            }
            break;
        case T::kG723G729:
            if (const auto* g = at(m_g723g729)) {
                return column.member == &CCodecActivationG723G729::s_strG723Field ? g->GetG723Text(type)
                                                                                  : g->GetG729Text(type);
            }
            break;
        case T::kG726:
            if (const auto* g = at(m_g726)) {
                if (column.member == &CCodecActivationG726::s_strG726_16Field) {
                    return g->GetG726_16Text(type);
                }
                if (column.member == &CCodecActivationG726::s_strG726_24Field) {
                    return g->GetG726_24Text(type);
                }
                return column.member == &CCodecActivationG726::s_strG726_32Field ? g->GetG726_32Text(type)
                                                                                 : g->GetG726_40Text(type);
            }
            break;
        // The G729 table has a single column, so `member` need not be looked at.
        default:
            if (const auto* g = at(m_g729)) {
                return g->GetG729Text(type);
            }
            break;
        }
        return std::string();
    };
    // Label and up to eight (text, tab) cells.
    const auto drawRow = [&](const std::string& label, const std::vector<std::string>& texts) {
        // The pointers borrow from `texts`, which outlives the DrawTableRow call. Slots without a
        // column keep a null text and tab -1. `texts` must hold an entry for each column, as both
        // callers ensure by looping over `columns`.
        const char* t[8] = {};
        int tabs[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
        for (size_t i = 0; i < columns.size() && i < 8; ++i) {
            t[i] = texts[i].c_str();
            tabs[i] = columns[i].tab;
        }
        DrawTableRow(painter, label.c_str(), row, t[0], tabs[0], t[1], tabs[1], t[2], tabs[2], t[3], tabs[3], t[4],
                     tabs[4], t[5], tabs[5], t[6], tabs[6], t[7], tabs[7]);
    };
    painter.setFont(bold);
    // This early way out also sets the scroll sizes and gives the painter its former font back, as
    // the normal end does.
    if (!DrawSection(painter, row, "Codec Activation", m_g711, m_g723g729, m_g726, m_g729)) {
        SetPageScrollSizes(row, *this, width);
        painter.setFont(previous);
        return;
    }
    std::vector<std::string> titles;
    for (const SCodecColumn& column : columns) {
        titles.push_back(column.title);
    }
    drawRow("Port #", titles);
    painter.setFont(text);
    // The order follows the enum of the template class: G711, G723G729, G726, G729.
    const int counts[4] = {static_cast<int>(m_g711.size()), static_cast<int>(m_g723g729.size()),
                           static_cast<int>(m_g726.size()), static_cast<int>(m_g729.size())};
    // With eight G711 rows and four G723G729 rows the count is 8, and ports 5 to 8 show blanks in
    // the G723G729 columns.
    const int rows = CodecRowCount(m_flags, counts);
    for (int r = 0; r < rows; ++r) {
        std::vector<std::string> texts;
        for (const SCodecColumn& column : columns) {
            texts.push_back(cell(column, static_cast<size_t>(r)));
        }
        drawRow(std::to_string(r + 1) + "-", texts);
    }
    SetPageScrollSizes(row, *this, width);
    painter.setFont(previous);
}
