/*
 * Draws a unit's FXO gateway settings as a page of text rows. ReadCopies collects the flagged
 * groups into shared storage and returns a commit that copies them into the view; OnDraw then
 * paints from the members alone. One row rectangle runs through the drawing calls, and its final
 * state gives the page's scroll size.
 */
#include "client/pages/FxoGatewayView.h"

#include <QPainter>

#include "client/pages/GroupPage.h"
#include "client/pages/FxoGatewayTemplate.h"
#include "client/session/FleetwardenClientDoc.h"
#include "client/model/IdlText.h"

const std::vector<const char*>& CFxoGatewayView::CategoryHeadings()
{
    static const std::vector<const char*> headings = {
        "Gateway Permissions: Local Call, Same AC",
        "Gateway Permissions: Local Call, Different AC",
        "Gateway Permissions: Long Distance Call, Same AC",
        "Gateway Permissions: Long Distance Call, Different AC",
        "Gateway Permissions: Long Distance Call, Different CC",
    };
    return headings;
}

CGroupPage::Commit CFxoGatewayView::ReadCopies(CFleetwardenClientDoc& doc, const CUnitId& unit,
                                               const std::vector<bool>& flags)
{
    CAbstractionDataCollection& data = doc.GetAbstractionDataCollection();
    using Item = CFxoGatewayTemplate;
    // An index past the end of the flag vector counts as not set instead of being read out of
    // range.
    const auto flag = [&flags](size_t i) { return i < flags.size() && flags[i]; };
    // Shared pointers let the returned commit own the rows after this function has ended.
    auto network = std::make_shared<std::vector<CFxoNetworkPermission>>();
    auto gateway = std::make_shared<std::vector<CFxoGatewayPermission>>();
    auto general = ReadCopy<CFxoGatewayGeneralDial>(flags, Item::kGeneralDial,
                                                    [&] { return data.GetFxoGatewayGeneralDial(unit); });
    if (flag(Item::kNetworkPermissions)) {
        ReadGroupRows(*network, [&] { return data.GetFxoNetworkPermissionCount(unit); },
                      [&](int r) { return data.GetFxoNetworkPermission(unit, r); });
    }
    if (flag(Item::kGatewayPermissions)) {
        // The result is not checked: a row that did not load is left out by
        // DrawPermissionCategory.
        ReadGroupRows(*gateway, [&] { return data.GetFxoGatewayPermissionCount(unit); },
                      [&](int r) { return data.GetFxoGatewayPermission(unit, r); });
    }
    return CommitTo<CFxoGatewayView>([network, general, gateway](CFxoGatewayView& self) {
        self.m_network = *network;
        self.m_generalDial = *general;
        self.m_gateway = *gateway;
    });
}

// category must be below five, which OnDraw ensures by comparing the list sizes before it calls.
void CFxoGatewayView::DrawPermissionCategory(QPainter& painter, QRect& row, size_t category)
{
    if (m_gateway[category].GetLoadState() != CUnitData::kLoaded) {
        return;
    }
    const auto& r = m_gateway[category].GetStruct();
    const std::string allowed = IdlText(r.strAllowed);
    DrawTextLine(painter, CategoryHeadings()[category], 0, row);
    // With neither Allow All nor a number there is nothing to permit, so the prefix is not drawn
    // either. Allow All goes before the list: with it set and the numbers "555" present, the page
    // shows the prefix and "Allow All" only.
    if (!r.bAllowAll && allowed.empty()) {
        DrawTableRow(painter, "Refuse all", row, nullptr, -1);
        return;
    }
    const std::string prefix = IdlText(r.strPrefix);
    DrawTableRow(painter, "Dial Prefix", row, prefix.empty() ? "<none>" : prefix.c_str(), 10);
    if (r.bAllowAll) {
        DrawTableRow(painter, "Allow All", row, nullptr, -1);
    } else {
        DrawTableRow(painter, "Allowed Numbers", row, allowed.c_str(), 15);
    }
}

void CFxoGatewayView::OnDraw(QPainter& painter, const QRect& client)
{
    const int width = 50;
    QRect row;
    const QFont previous = DrawPageHeader(painter, client, "Fxo Gateway", row, width);
    using Item = CFxoGatewayTemplate;
    // The flag is tested first, so a group the unit lacks does not even get its heading.
    if (Flag(Item::kNetworkPermissions) && DrawSection(painter, row, "Network Permissions", m_network)) {
        {
            // The inner block ends the bold font before the port rows are drawn.
            const CBoldText bold(painter);
            DrawTableRow(painter, "Port #", row, "Mode", 6, "Network phone number", 22);
        }
        for (size_t i = 0; i < m_network.size(); ++i) {
            const std::string label = " " + std::to_string(i + 1) + "-";
            DrawTableRow(painter, label.c_str(), row, m_network[i].GetPermissionModeText().c_str(), 6,
                         m_network[i].GetRedirectToAddressText().c_str(), 22);
        }
    }
    if (Flag(Item::kGeneralDial) && DrawSection(painter, row, "Gateway Permissions", &m_generalDial)) {
        DrawTableRow(painter, "General Dial Prefix", row, m_generalDial.GetPrefixText().c_str(), 20);
    }
    // The categories only when the unit has all five; each only once read.
    if (Flag(Item::kGatewayPermissions) && m_gateway.size() == CategoryHeadings().size() &&
        DrawSection(painter, row, nullptr)) {
        for (size_t c = 0; c < m_gateway.size(); ++c) {
            DrawPermissionCategory(painter, row, c);
        }
    }
    // Comes last, when row has passed all the content.
    SetPageScrollSizes(row, *this, width);
    painter.setFont(previous);
}
