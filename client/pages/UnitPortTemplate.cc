/*
 * Runs the edit of a unit's port settings: a read step fills the dialog from the document's data
 * collection, and a list of writes, one per settings group, sends the dialog's copies back. Both
 * steps are lambdas handed on inside the edit object, so what they refer to lives in that object
 * or in the document and not in Edit's own stack frame. The item's flags decide which groups are
 * read.
 */
#include "client/pages/UnitPortTemplate.h"

#include "client/pages/GroupEdit.h"
#include "client/pages/GroupPage.h"
#include "client/pages/UnitPortDlg.h"
#include "client/pages/UnitPortView.h"
#include "client/session/FleetwardenClientDoc.h"
#include "client/shell/fleetview/LeftView.h"

int CUnitPortTemplate::GetViewIndex()
{
    return SPageIndex<CUnitPortView>::index;
}

void CUnitPortTemplate::Edit()
{
    if (m_view == nullptr || m_doc == nullptr) {
        return;
    }
    CAbstractionDataCollection& data = m_doc->GetAbstractionDataCollection();
    const auto edit = NewGroupEdit();
    SGroupEdit& spec = *edit;
    CUnitPortDlg& dialog = spec.Make<CUnitPortDlg>(*this, m_view->GetPrompter(), nullptr);
    // The id and the item are copied into the edit because the lambdas below capture by reference;
    // plain locals would be gone if a step ran after Edit returned.
    const CUnitId& unit = spec.Keep(m_unitId);
    const CItemCopy& self = spec.Keep(CItemCopy(*this));
    const auto& info = spec.Keep([&self](const char* key) { return self.GetDescription(key); });
    spec.read = [&] {
        bool ok = true;
        if (self.Flag(kPortLocale)) {
            // The call stands to the left of && so that it runs even when ok is already false: one
            // failing group does not keep the later ones from being filled.
            ok = dialog.SetLocale(data.GetPortLocale(unit), info(CPortLocale::Key())) && ok;
        }
        if (self.Flag(kPort)) {
            ok = dialog.SetPortRows(ReadTableRows<CPort>(data.GetPortCount(unit),
                                                         [&](int row) { return data.GetPort(unit, row); }),
                                    info(CPort::Key())) &&
                 ok;
        }
        if (self.Flag(kPortWithoutT38)) {
            ok = dialog.SetPortWithoutT38Rows(
                     ReadTableRows<CPortWithoutT38>(data.GetPortWithoutT38Count(unit),
                                                    [&](int row) { return data.GetPortWithoutT38(unit, row); }),
                     info(CPortWithoutT38::Key())) &&
                 ok;
        }
        if (self.Flag(kPort_v2)) {
            ok = dialog.SetPort_v2Rows(ReadTableRows<CPort_v2>(data.GetPort_v2Count(unit),
                                                               [&](int row) { return data.GetPort_v2(unit, row); }),
                                       info(CPort_v2::Key())) &&
                 ok;
        }
        return ok;
    };
    spec.writes = [&] {
        using Lines = std::vector<std::string>;
        // Fetched when the list of writes is built, so the writes work on the copies the dialog
        // holds at that moment.
        const CUnitPortDlg::SCopies& c = dialog.Copies();
        return std::vector<SGroupWrite>{
            {c.locale.Read(), 1,
             [&](const CUnitId& s, const CUnitId& t, Lines& lines) {
                 // Each call gets a list with the single target t, so the lines it adds belong to
                 // one target.
                 data.SetPortLocaleForUnits(s, {t}, *c.locale, lines);
             }},
            TableWrite(c.port.Read(), *c.port,
                       [&](const CUnitId& s, const CUnitId& t, Lines& lines) {
                           data.SetPortForUnits(s, {t}, *c.port, lines);
                       }),
            TableWrite(c.withoutT38.Read(), *c.withoutT38,
                       [&](const CUnitId& s, const CUnitId& t, Lines& lines) {
                           data.SetPortWithoutT38ForUnits(s, {t}, *c.withoutT38, lines);
                       }),
            TableWrite(c.v2.Read(), *c.v2,
                       [&](const CUnitId& s, const CUnitId& t, Lines& lines) {
                           data.SetPort_v2ForUnits(s, {t}, *c.v2, lines);
                       }),
        };
    };
    RunGroupEdit(*this, edit, "Port");
}
