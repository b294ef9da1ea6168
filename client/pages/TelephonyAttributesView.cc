/*
 * Reads the flagged telephony tables of a unit and paints them as one table with a row per port.
 * ReadCopies is static and touches no page: it fills shared vectors and returns a commit that
 * copies them into the view. OnDraw then works from those members alone, using the item's flags to
 * choose the columns and their tab positions.
 */
#include "client/pages/TelephonyAttributesView.h"

#include <algorithm>

#include <QPainter>

#include "client/pages/GroupPage.h"
#include "client/pages/TelephonyAttributesTemplate.h"
#include "client/session/FleetwardenClientDoc.h"

CGroupPage::Commit CTelephonyAttributesView::ReadCopies(CFleetwardenClientDoc& doc, const CUnitId& unit,
                                                        const std::vector<bool>& flags)
{
    CAbstractionDataCollection& data = doc.GetAbstractionDataCollection();
    using Item = CTelephonyAttributesTemplate;
    // A flag beyond the end of the vector counts as off, so a short list does not cause a read out
    // of range.
    const auto flag = [&flags](size_t i) { return i < flags.size() && flags[i]; };
    // Shared pointers keep the rows alive after this function returns, for as long as the commit
    // holds them.
    auto automatic = std::make_shared<std::vector<CTelephonyAttributeAutomaticCall>>();
    auto direction = std::make_shared<std::vector<CTelephonyAttributeCallDirection>>();
    auto hookFlash = std::make_shared<std::vector<CTelephonyAttributeHookFlash>>();
    if (flag(Item::kAutomaticCall)) {
        ReadGroupRows(*automatic, [&] { return data.GetTelephonyAttributeAutomaticCallCount(unit); },
                      [&](int r) { return data.GetTelephonyAttributeAutomaticCall(unit, r); });
    }
    if (flag(Item::kCallDirection)) {
        ReadGroupRows(*direction, [&] { return data.GetTelephonyAttributeCallDirectionCount(unit); },
                      [&](int r) { return data.GetTelephonyAttributeCallDirection(unit, r); });
    }
    if (flag(Item::kHookFlash)) {
        ReadGroupRows(*hookFlash, [&] { return data.GetTelephonyAttributeHookFlashCount(unit); },
                      [&](int r) { return data.GetTelephonyAttributeHookFlash(unit, r); });
    }
    // All three members are replaced, so a table whose flag is off becomes empty instead of
    // keeping the rows of an earlier read.
    return CommitTo<CTelephonyAttributesView>([automatic, direction, hookFlash](CTelephonyAttributesView& self) {
        self.m_automatic = *automatic;
        self.m_direction = *direction;
        self.m_hookFlash = *hookFlash;
    });
}

void CTelephonyAttributesView::OnDraw(QPainter& painter, const QRect& client)
{
    QRect row;
    const QFont previous = DrawPageHeader(painter, client, "Telephony Attributes", row, 68);
    // When the section is not to be filled, the scroll sizes and the painter's font still have to
    // be set before leaving, just as at the end.
    if (!DrawSection(painter, row, "Telephony Attributes", m_automatic, m_direction, m_hookFlash)) {
        SetPageScrollSizes(row, *this, 50);
        painter.setFont(previous);
        return;
    }
    using Item = CTelephonyAttributesTemplate;
    const bool direction = Flag(Item::kCallDirection);
    const bool automatic = Flag(Item::kAutomaticCall);
    const bool hookFlash = Flag(Item::kHookFlash);
    // Each shown column after the last one shown: 6, then 10 or 11 or 26 on.
    const int directionTab = 6;
    // With all columns shown the tabs are 6, 16, 27 and 53. Without call direction they are 6, 17
    // and 43, and hook flash alone stands at 6.
    const int automaticTab = direction ? 16 : 6;
    const int addressTab = automaticTab + 11;
    const int hookFlashTab = automatic ? addressTab + 26 : (direction ? 16 : 6);
    // Texts and tabs of the shown columns, in order.
    const auto draw = [&](const char* label, const char* d, const char* a, const char* addr, const char* h) {
        std::vector<std::pair<const char*, int>> cells;
        if (direction) {
            cells.push_back({d, directionTab});
        }
        if (automatic) {
            cells.push_back({a, automaticTab});
            cells.push_back({addr, addressTab});
        }
        if (hookFlash) {
            cells.push_back({h, hookFlashTab});
        }
        // DrawTableRow takes four cells, so missing ones are filled with a null text and tab -1.
        // At most four are pushed above, so nothing is cut off.
        cells.resize(4, {nullptr, -1});
        DrawTableRow(painter, label, row, cells[0].first, cells[0].second, cells[1].first, cells[1].second,
                     cells[2].first, cells[2].second, cells[3].first, cells[3].second);
    };
    {
        // The block ends the life of the bold object before the data rows are drawn.
        const CBoldText bold(painter);
        draw("Port #", "Call direction", "Automatic call", "Automatic call address", "Hook flash processing");
    }
    const long type = m_unitId.m_unitType;
    const size_t rows = std::max({m_automatic.size(), m_direction.size(), m_hookFlash.size()});
    for (size_t i = 0; i < rows; ++i) {
        const std::string label = std::to_string(i + 1) + "-";
        // The texts are held in locals because draw receives bare pointers into them. A row past
        // the end of a table gets an empty text.
        const std::string d = i < m_direction.size() ? m_direction[i].GetRestrictionText(type) : "";
        const std::string a = i < m_automatic.size() ? m_automatic[i].GetEnableText(type) : "";
        const std::string addr = i < m_automatic.size() ? CUnitData::GetTextOrEmpty(m_automatic[i].GetAddressText()) : "";
        const std::string h = i < m_hookFlash.size() ? m_hookFlash[i].GetProcessingText(type) : "";
        draw(label.c_str(), d.c_str(), a.c_str(), addr.c_str(), h.c_str());
    }
    SetPageScrollSizes(row, *this, 50);
    painter.setFont(previous);
}
