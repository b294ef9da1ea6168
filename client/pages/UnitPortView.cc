/*
 * Reads a unit's port settings into copies and paints them as the Port page. ReadCopies touches no
 * view: it returns a commit that later puts all the copies into the view passed to it, and OnDraw
 * works from those members. Both consult the item's flags, indexed by the enum of
 * CUnitPortTemplate, so the order of that enum matters here.
 */
#include "client/pages/UnitPortView.h"

#include <QPainter>

#include "client/pages/UnitPortTemplate.h"
#include "client/session/FleetwardenClientDoc.h"

CGroupPage::Commit CUnitPortView::ReadCopies(CFleetwardenClientDoc& doc, const CUnitId& unit,
                                             const std::vector<bool>& flags)
{
    using T = CUnitPortTemplate;
    CAbstractionDataCollection& data = doc.GetAbstractionDataCollection();
    auto locale = ReadCopy<CPortLocale>(flags, T::kPortLocale, [&] { return data.GetPortLocale(unit); });
    auto port = ReadRows<CPort>(
        flags, T::kPort, [&] { return data.GetPortCount(unit); }, [&](int row) { return data.GetPort(unit, row); });
    auto without = ReadRows<CPortWithoutT38>(
        flags, T::kPortWithoutT38, [&] { return data.GetPortWithoutT38Count(unit); },
        [&](int row) { return data.GetPortWithoutT38(unit, row); });
    auto v2 = ReadRows<CPort_v2>(
        flags, T::kPort_v2, [&] { return data.GetPort_v2Count(unit); },
        [&](int row) { return data.GetPort_v2(unit, row); });
    std::string suffix;
    // The size is tested first because indexing a shorter flag vector past its end would be
    // undefined.
    if (flags.size() > T::kPort && flags[T::kPort]) {
        CUnitAbstractionInfo info;
        CUnitAbstractionInfo::EnumEntries codecs;
        if (doc.GetAbstractionInfoCollection().GetAbstractionInfo(unit.m_unitType, CPort::Key(), info) &&
            info.GetEnumEntries(CPort::s_strVoicePreferredCodecField, codecs)) {
            for (const auto& codec : codecs) {
                // One codec label containing 726 is enough: the heading of the kPort table then
                // reads "G.711/G.726 Silence Suppression". Without such a label, or without a
                // description, the suffix stays empty and the heading names G.711 alone.
                if (codec.second.find("726") != std::string::npos) {
                    suffix = "/G.726";
                }
            }
        }
    }
    // Captured by value, because the commit is used after this call's locals are gone.
    return CommitTo<CUnitPortView>([locale, port, without, v2, suffix](CUnitPortView& self) {
        self.m_locale = *locale;
        self.m_port = *port;
        self.m_withoutT38 = *without;
        self.m_v2 = *v2;
        self.m_suffix = suffix;
    });
}

void CUnitPortView::OnDraw(QPainter& painter, const QRect& client)
{
    using T = CUnitPortTemplate;
    const int width = 68;
    const long type = m_unitId.m_unitType;
    QRect row;
    const QFont previous = DrawPageHeader(painter, client, "Port", row, width);
    const QFont text = painter.font();
    QFont bold = text;
    bold.setBold(true);
    // The flag is tested first, so no section is started for a unit type that lacks the group.
    if (Flag(T::kPortLocale) && DrawSection(painter, row, "Locale Port Configuration", &m_locale)) {
        DrawTableRow(painter, "Locale", row, m_locale.GetCountryText(type).c_str(), 30);
    }
    // Prints a table's title and its bold column heads, then puts the normal font back for the
    // rows. A null t38 leaves that column out.
    const auto section = [&](const char* t38, int input, int output, const std::string& silence, int silenceTab) {
        DrawTextLine(painter, "Port Configuration", 0, row);
        painter.setFont(bold);
        if (t38 != nullptr) {
            DrawTableRow(painter, "Port #", row, "State", 6, "Preferred Codec", 12, t38, 23, "Input Offset", input,
                         "Output Offset", output, silence.c_str(), silenceTab);
        } else {
            DrawTableRow(painter, "Port #", row, "State", 6, "Preferred Codec", 12, "Input Offset", input,
                         "Output Offset", output, silence.c_str(), silenceTab);
        }
        painter.setFont(text);
    };
    // Ports count from 1 on the page: index 0 gives " 1-".
    const auto number = [](size_t i) { return " " + std::to_string(i + 1) + "-"; };
    if (Flag(T::kPort)) {
        // The head positions go with those of the rows below (35 with 36, 44 with 45), so change
        // them together. Only this table takes the suffix, which was derived from the CPort
        // description.
        section("Use T38 on Fax", 35, 44, "G.711" + m_suffix + " Silence Suppression", 56);
        for (size_t i = 0; i < m_port.size(); ++i) {
            const CPort& p = m_port[i];
            DrawTableRow(painter, number(i).c_str(), row, p.GetCurrentStateText(type).c_str(), 5,
                         p.GetVoicePreferredCodecText(type).c_str(), 12, p.GetT38FaxEnableText(type).c_str(), 27,
                         p.GetInputOffsetText(true).c_str(), 36, p.GetOutputOffsetText(true).c_str(), 45,
                         p.GetSilenceSuppressionText(type).c_str(), 56);
        }
    }
    if (Flag(T::kPortWithoutT38)) {
        // Without the T38 column the later columns move left: Input Offset stands at 27 instead of
        // 35.
        section(nullptr, 27, 37, "G.711 Silence Suppression", 47);
        for (size_t i = 0; i < m_withoutT38.size(); ++i) {
            const CPortWithoutT38& p = m_withoutT38[i];
            DrawTableRow(painter, number(i).c_str(), row, p.GetCurrentStateText(type).c_str(), 5,
                         p.GetVoicePreferredCodecText(type).c_str(), 12, p.GetInputOffsetText(true).c_str(), 28,
                         p.GetOutputOffsetText(true).c_str(), 38, p.GetSilenceSuppressionText(type).c_str(), 47);
        }
    }
    if (Flag(T::kPort_v2)) {
        section("Use T38 on Fax", 35, 44, "G.711 Silence Suppression", 56);
        for (size_t i = 0; i < m_v2.size(); ++i) {
            const CPort_v2& p = m_v2[i];
            DrawTableRow(painter, number(i).c_str(), row, p.GetStateText(type).c_str(), 5,
                         p.GetVoicePreferredCodecText(type).c_str(), 12, p.GetT38FaxEnableText().c_str(), 27,
                         p.GetInputOffsetText(true).c_str(), 36, p.GetOutputOffsetText(true).c_str(), 45,
                         p.GetSilenceSuppressionText(type).c_str(), 56);
        }
    }
    SetPageScrollSizes(row, *this, width);
    // The painter is the caller's, so the font kept from the header call is put back before
    // returning.
    painter.setFont(previous);
}
