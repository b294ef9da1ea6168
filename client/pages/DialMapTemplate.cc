/*
 * Connects the DialMap item to its page and runs its edit dialog. Edit fills a group edit with a
 * dialog, a read step that loads the flagged tables into it, and a list of writes that sends the
 * edited tables to a target unit. Reading and writing are only described here as callbacks, and
 * RunGroupEdit gets them together with the dialog. The same three flags steer both steps, so a
 * table that was not read is also marked as not to be written.
 */
#include "client/pages/DialMapTemplate.h"

#include "client/pages/GroupPage.h"
#include "client/pages/DialMapDlg.h"
#include "client/pages/DialMapView.h"
#include "client/pages/GroupEdit.h"
#include "client/session/FleetwardenClientDoc.h"
#include "client/shell/fleetview/LeftView.h"

int CDialMapTemplate::GetViewIndex()
{
    return SPageIndex<CDialMapView>::index;
}

void CDialMapTemplate::Edit()
{
    // Without a view there is no prompter for the dialog, and without a document there is no data
    // to read.
    if (m_view == nullptr || m_doc == nullptr) {
        return;
    }
    CAbstractionDataCollection& data = m_doc->GetAbstractionDataCollection();
    const auto edit = NewGroupEdit();
    SGroupEdit& spec = *edit;
    // The callbacks below capture by reference, so the unit, the dialog and the flags come from
    // spec and not from locals that end with this function.
    const CUnitId& unit = spec.Keep(m_unitId);
    CUnitAbstractionInfo info;
    m_doc->GetAbstractionInfoCollection().GetAbstractionInfo(unit.m_unitType, CDialMapRule_v2::Key(), info);
    CDialMapDlg& dialog = spec.Make<CDialMapDlg>(*this, info, m_view->GetPrompter(), nullptr);
    const bool& v2 = spec.Keep(Flag(kRulesV2));
    const bool& v1 = spec.Keep(Flag(kRules));
    const bool& refused = spec.Keep(Flag(kRefused));
    spec.read = [&] {
        bool ok = true;
        if (v2) {
            std::vector<CDialMapRule_v2> rows;
            // The call stands left of "&& ok" so that it runs even after an earlier failure. If
            // the version-2 read fails, the version-1 and refused tables are still read, and the
            // result stays false.
            ok = ReadGroupRows(rows, [&] { return data.GetDialMapRule_v2Count(unit); },
                               [&](int r) { return data.GetDialMapRule_v2(unit, r); }) &&
                 ok;
            // Called for an empty table too, since the setter also marks the table as present.
            dialog.SetRules_v2(rows);
        }
        if (v1) {
            std::vector<CDialMapRule> rows;
            ok = ReadGroupRows(rows, [&] { return data.GetDialMapRuleCount(unit); },
                               [&](int r) { return data.GetDialMapRule(unit, r); }) &&
                 ok;
            dialog.SetRules(rows);
        }
        if (refused) {
            std::vector<CDialMapRuleRefused> rows;
            ok = ReadGroupRows(rows, [&] { return data.GetDialMapRuleRefusedCount(unit); },
                               [&](int r) { return data.GetDialMapRuleRefused(unit, r); }) &&
                 ok;
            dialog.SetRefusedRules(rows);
        }
        return ok;
    };
    spec.writes = [&] {
        using Lines = std::vector<std::string>;
        // Built when the callback is called, so the row counts are those the dialog holds at that
        // time. The setters likewise fetch the rules from the dialog when they run, for one target
        // unit at a time.
        return std::vector<SGroupWrite>{
            {v2, static_cast<int>(dialog.GetRuleTable().size()),
             [&data, &dialog](const CUnitId& s, const CUnitId& t, Lines& lines) {
                 data.SetDialMapRule_v2ForUnits(s, {t}, dialog.GetRuleTable(), lines);
             }},
            {v1, static_cast<int>(dialog.GetRuleTable_v1().size()),
             [&data, &dialog](const CUnitId& s, const CUnitId& t, Lines& lines) {
                 data.SetDialMapRuleForUnits(s, {t}, dialog.GetRuleTable_v1(), lines);
             }},
            {refused, static_cast<int>(dialog.GetRefusedRuleTable().size()),
             [&data, &dialog](const CUnitId& s, const CUnitId& t, Lines& lines) {
                 data.SetDialMapRuleRefusedForUnits(s, {t}, dialog.GetRefusedRuleTable(), lines);
             }},
        };
    };
    RunGroupEdit(*this, edit, "DialMap");
}
