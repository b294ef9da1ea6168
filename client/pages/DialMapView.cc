/*
 * Reads the three dial map tables of a unit and paints them as a page. ReadCopies loads the
 * flagged tables into shared vectors and returns a commit that copies them into the view's
 * members, and OnDraw paints from those members. Each section needs both its flag and a true
 * result from DrawSection before its heading and rules are drawn. Unlike the edit dialog, which
 * prefers version 2, the page shows the rules of both versions when both flags are set.
 */
#include "client/pages/DialMapView.h"

#include <QPainter>

#include "client/pages/GroupPage.h"
#include "client/pages/DialMapTemplate.h"
#include "client/session/FleetwardenClientDoc.h"

namespace {

std::string OrNone(const std::string& text)
{
    // Makes an empty text visible in its column, where a blank could pass for a value that failed
    // to load.
    return text.empty() ? "<none>" : text;
}

void DrawHeading(QPainter& painter, QRect& row, bool suffix)
{
    // Bold lasts for the life of this object, so it ends with the function and the rules that
    // follow are drawn in the normal font.
    const CBoldText bold(painter);
    if (suffix) {
        // The offsets must equal those OnDraw uses for the rule rows, or the headings no longer
        // stand above their columns.
        DrawTableRow(painter, "Status", row, "Validity", 8, "Dial Map", 14, "Prefix", 44, "Remove Count", 53,
                     "Suffix To Remove", 61);
    } else {
        DrawTableRow(painter, "Status", row, "Validity", 8, "Dial Map", 14, "Prefix", 44, "Remove Count", 53);
    }
}

} // namespace

CGroupPage::Commit CDialMapView::ReadCopies(CFleetwardenClientDoc& doc, const CUnitId& unit,
                                            const std::vector<bool>& flags)
{
    CAbstractionDataCollection& data = doc.GetAbstractionDataCollection();
    using Item = CDialMapTemplate;
    // An index past the end of the vector counts as a flag that is not set.
    const auto flag = [&flags](size_t i) { return i < flags.size() && flags[i]; };
    // Created even for tables that are not read, so the commit can copy from each pointer without
    // a null test.
    auto v2 = std::make_shared<std::vector<CDialMapRule_v2>>();
    auto v1 = std::make_shared<std::vector<CDialMapRule>>();
    auto refused = std::make_shared<std::vector<CDialMapRuleRefused>>();
    if (flag(Item::kRulesV2)) {
        ReadGroupRows(*v2, [&] { return data.GetDialMapRule_v2Count(unit); },
                      [&](int r) { return data.GetDialMapRule_v2(unit, r); });
    }
    if (flag(Item::kRules)) {
        ReadGroupRows(*v1, [&] { return data.GetDialMapRuleCount(unit); },
                      [&](int r) { return data.GetDialMapRule(unit, r); });
    }
    if (flag(Item::kRefused)) {
        ReadGroupRows(*refused, [&] { return data.GetDialMapRuleRefusedCount(unit); },
                      [&](int r) { return data.GetDialMapRuleRefused(unit, r); });
    }
    // The captured pointers keep the rows alive until the commit runs. It assigns the three
    // members together, so a table without its flag is emptied and does not keep old rows.
    return CommitTo<CDialMapView>([v2, v1, refused](CDialMapView& self) {
        self.m_rulesV2 = *v2;
        self.m_rules = *v1;
        self.m_refused = *refused;
    });
}

void CDialMapView::OnDraw(QPainter& painter, const QRect& client)
{
    const int width = 68;
    QRect row;
    const QFont previous = DrawPageHeader(painter, client, "DialMap", row, width);
    using Item = CDialMapTemplate;
    const long type = m_unitId.m_unitType;
    if (Flag(Item::kRulesV2) && DrawSection(painter, row, "Allowed", m_rulesV2)) {
        DrawHeading(painter, row, false);
        // The prefix text depends on the unit type, as in the dialog, so type is passed along with
        // each rule.
        for (const CDialMapRule_v2& r : m_rulesV2) {
            DrawTableRow(painter, r.GetEnableText().c_str(), row, r.GetIsValidText().c_str(), 8,
                         r.GetDialMapText().c_str(), 14, r.GetPrefixDigitText(type).c_str(), 44,
                         r.GetRemDigitCountText().c_str(), 53);
        }
    }
    // This heading repeats "Allowed", and the extra suffix column sets the version-1 section apart
    // from the one above.
    if (Flag(Item::kRules) && DrawSection(painter, row, "Allowed", m_rules)) {
        DrawHeading(painter, row, true);
        for (const CDialMapRule& r : m_rules) {
            DrawTableRow(painter, r.GetEnableText().c_str(), row, r.GetIsValidText().c_str(), 8,
                         OrNone(r.GetDialMapText()).c_str(), 14, OrNone(r.GetPrefixDigitText()).c_str(), 44,
                         r.GetRemDigitCountText().c_str(), 53, OrNone(r.GetSuffixToRemoveText()).c_str(), 61);
        }
    }
    if (Flag(Item::kRefused) && DrawSection(painter, row, "Refused", m_refused)) {
        {
            const CBoldText bold(painter);
            DrawTableRow(painter, "Status", row, "Validity", 8, "Dial Map", 14);
        }
        for (const CDialMapRuleRefused& r : m_refused) {
            DrawTableRow(painter, r.GetEnableText().c_str(), row, r.GetIsValidText().c_str(), 8,
                         OrNone(r.GetDialMapText()).c_str(), 14);
        }
    }
    // Must follow the last section, because the drawing calls share row and the scroll sizes are
    // taken from it.
    SetPageScrollSizes(row, *this, width);
    painter.setFont(previous);
}
