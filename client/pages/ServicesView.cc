/*
 * Reads a unit's subscriber services and draws them as a page of text, one block per port.
 * ReadCopies fetches the tables first and returns a commit that later stores them in the view, and
 * OnDraw works from those stored copies without going back to the document. Both look at the same
 * flags, so a table the item doesn't have is neither asked for nor given a column. The shared
 * service table supplies the order and width of the columns.
 */
#include "client/pages/ServicesView.h"

#include <algorithm>

#include <QPainter>

#include "client/pages/ServicesTemplate.h"
#include "client/session/FleetwardenClientDoc.h"

// Static, so it can't touch a view while it reads: the results stay in local holders, and the
// returned commit captures these and assigns all four members together.
CGroupPage::Commit CServicesView::ReadCopies(CFleetwardenClientDoc& doc, const CUnitId& unit,
                                             const std::vector<bool>& flags)
{
    using T = CServicesTemplate;
    CAbstractionDataCollection& data = doc.GetAbstractionDataCollection();
    auto digitMap = ReadCopy<CServiceCallWaitingDigitMap>(flags, T::kCallWaitingDigitMap,
                                                          [&] { return data.GetServiceCallWaitingDigitMap(unit); });
    auto blind = ReadRows<CServiceBlindTransfer>(
        flags, T::kBlindTransfer, [&] { return data.GetServiceBlindTransferCount(unit); },
        [&](int row) { return data.GetServiceBlindTransfer(unit, row); });
    auto conference = ReadRows<CServiceConference>(
        flags, T::kConference, [&] { return data.GetServiceConferenceCount(unit); },
        [&](int row) { return data.GetServiceConference(unit, row); });
    auto common = ReadRows<CServicesCommonGroup>(
        flags, T::kCommonGroup, [&] { return data.GetServicesCommonGroupCount(unit); },
        [&](int row) { return data.GetServicesCommonGroup(unit, row); });
    return CommitTo<CServicesView>([digitMap, blind, conference, common](CServicesView& self) {
        self.m_digitMap = *digitMap;
        self.m_blindTransfer = *blind;
        self.m_conference = *conference;
        self.m_commonGroup = *common;
    });
}

// The row rectangle is passed from one drawing call to the next and finally gives
// SetPageScrollSizes the extent of the page. A new section therefore has to be drawn before that
// call.
void CServicesView::OnDraw(QPainter& painter, const QRect& client)
{
    using T = CServicesTemplate;
    const int width = 68;
    const long type = m_unitId.m_unitType;
    QRect row;
    const QFont previous = DrawPageHeader(painter, client, "Subscriber Services", row, width);
    const QFont text = painter.font();
    QFont bold = text;
    bold.setBold(true);
    // The flag is tested first, so without it DrawSection isn't called and no heading appears.
    if (Flag(T::kCallWaitingDigitMap) && DrawSection(painter, row, "Call Waiting", &m_digitMap)) {
        DrawTableRow(painter, "Digits to disable", row,
                     CUnitData::GetTextOrEmpty(m_digitMap.GetCancelDigitMapText()).c_str(), 20);
    }
    // Per service: its name, Enable and Status labels for a port, empty
    // when its table has no row for the port.
    struct SSlot {
        std::string name, enable, status;
        int tab = width;
    };
    // Fills a slot for port index r, or leaves it untouched when the service's table is too short.
    // The name is set together with the values, so a missing row blanks the heading of that column
    // too.
    const auto fill = [&](const SServiceEntry& service, size_t r, SSlot& slot) {
        const auto set = [&](const std::string& enable, const std::string& status) {
            slot.name = service.name;
            slot.enable = enable;
            slot.status = status;
        };
        const CServicesCommonGroup* common = r < m_commonGroup.size() ? &m_commonGroup[r] : nullptr;
        if (service.flag == T::kBlindTransfer) {
            if (r < m_blindTransfer.size()) {
                set(m_blindTransfer[r].GetEnableText(type), m_blindTransfer[r].GetStatusText(type));
            }
        } else if (service.flag == T::kConference) {
            if (r < m_conference.size()) {
                set(m_conference[r].GetEnableText(type), m_conference[r].GetStatusText(type));
            }
        } else if (common != nullptr) {
            // Four services share the common table, so the flag can't tell them apart; the name of
            // the Enable member does. The last branch takes whatever is left, which is Second
            // Call, so a further common service needs its own test before it.
            const std::string& member = *service.enable;
            if (member == CServicesCommonGroup::s_strAttendedTransferEnableField) {
                set(common->GetAttendedTransferEnableText(type), common->GetAttendedTransferStatusText(type));
            } else if (member == CServicesCommonGroup::s_strCallHoldEnableField) {
                set(common->GetCallHoldEnableText(type), common->GetCallHoldStatusText(type));
            } else if (member == CServicesCommonGroup::s_strCallWaitingEnableField) {
                set(common->GetCallWaitingEnableText(type), common->GetCallWaitingStatusText(type));
            } else {
                set(common->GetSecondCallEnableText(type), common->GetSecondCallStatusText(type));
            }
        }
    };
    if (Flag(T::kBlindTransfer) || Flag(T::kConference) || Flag(T::kCommonGroup)) {
        // The longest table sets the number of blocks. With two blind transfer rows and four
        // common rows, four ports are drawn, and ports 3 and 4 have an empty blind transfer cell.
        const size_t ports = std::max({m_blindTransfer.size(), m_conference.size(), m_commonGroup.size()});
        for (size_t r = 0; r < ports; ++r) {
            // One slot per entry of ServiceEntries(). A seventh service would need a larger array
            // here and another pair of arguments in the row call below.
            SSlot cells[6];
            size_t used = 0;
            int position = 10;
            for (const SServiceEntry& service : ServiceEntries()) {
                // A service without its flag takes neither a slot nor any width, so the later ones
                // move left. With all flags set the columns start at 10, 23, 33, 40, 49 and 58;
                // with only blind transfer and conference they start at 10 and 20.
                if (!Flag(service.flag)) {
                    continue;
                }
                SSlot& slot = cells[used++];
                fill(service, r, slot);
                // Columns stay in place when a shorter table has no row here.
                slot.tab = position;
                position += service.pageWidth;
            }
            DrawTextLine(painter, ("Port " + std::to_string(r + 1)).c_str(), 0, row);
            // Draws one member of all six slots as a row. Slots that were not used hold empty text
            // and keep the page width, 68, as their tab.
            const auto line = [&](const char* label, std::string SSlot::*text) {
                DrawTableRow(painter, label, row, (cells[0].*text).c_str(), cells[0].tab, (cells[1].*text).c_str(),
                             cells[1].tab, (cells[2].*text).c_str(), cells[2].tab, (cells[3].*text).c_str(),
                             cells[3].tab, (cells[4].*text).c_str(), cells[4].tab, (cells[5].*text).c_str(),
                             cells[5].tab);
            };
            painter.setFont(bold);
            line("Services", &SSlot::name);
            painter.setFont(text);
            line("Activation", &SSlot::enable);
            line("Status", &SSlot::status);
        }
    }
    SetPageScrollSizes(row, *this, width);
    // Puts back the font that DrawPageHeader returned, so the painter doesn't keep the page's
    // fonts.
    painter.setFont(previous);
}
