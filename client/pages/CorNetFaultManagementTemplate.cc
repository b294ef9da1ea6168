/*
 * Connects the Fault Management item to its page and its edit dialog. Edit describes the job in a
 * group edit object: one callback reads the flagged groups into the dialog, another lists the
 * writes for them, and RunGroupEdit takes over from there.
 */
#include "client/pages/CorNetFaultManagementTemplate.h"

#include "client/pages/CorNetFaultManagementDlg.h"
#include "client/pages/CorNetFaultManagementView.h"
#include "client/pages/GroupEdit.h"
#include "client/session/FleetwardenClientDoc.h"
#include "client/shell/fleetview/LeftView.h"

int CCorNetFaultManagementTemplate::GetViewIndex()
{
    return SPageIndex<CCorNetFaultManagementView>::index;
}

void CCorNetFaultManagementTemplate::Edit()
{
    if (m_view == nullptr || m_doc == nullptr) {
        return;
    }
    CAbstractionDataCollection& data = m_doc->GetAbstractionDataCollection();
    const auto edit = NewGroupEdit();
    SGroupEdit& spec = *edit;
    CCorNetFaultManagementDlg& dialog = spec.Make<CCorNetFaultManagementDlg>(*this, m_view->GetPrompter(), nullptr);
    // The unit and flags are kept inside the edit object because the callbacks hold references to
    // them; locals of Edit would be gone if a callback ran after it returned.
    const CUnitId& unit = spec.Keep(m_unitId);
    const bool& faults = spec.Keep(Flag(kFaultManagement));
    const bool& host = spec.Keep(Flag(kHost));
    spec.read = [&] {
        bool ok = true;
        if (host) {
            // CopyIn stands left of && so that it runs even after an earlier failure; with ok
            // first, a failed host read would skip the faults.
            ok = dialog.CopyIn(data.GetCorNetFaultManagementHost(unit)) && ok;
        }
        if (faults) {
            ok = dialog.CopyIn(data.GetCorNetFaultManagement(unit)) && ok;
        }
        return ok;
    };
    spec.writes = [&] {
        using Lines = std::vector<std::string>;
        // Both entries are listed whatever the flags are; the first member tells whether the group
        // takes part. The count is 1 because each group is a single record, not a table.
        return std::vector<SGroupWrite>{
            {host, 1,
             [&data, &dialog](const CUnitId& s, const CUnitId& t, Lines& lines) {
                 data.SetCorNetFaultManagementHostForUnits(s, {t}, *dialog.Copies().host, lines);
             }},
            {faults, 1,
             [&data, &dialog](const CUnitId& s, const CUnitId& t, Lines& lines) {
                 data.SetCorNetFaultManagementForUnits(s, {t}, *dialog.Copies().faults, lines);
             }},
        };
    };
    RunGroupEdit(*this, edit, "Fault Management");
}
