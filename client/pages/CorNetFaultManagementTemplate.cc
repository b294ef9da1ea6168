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
    CCorNetFaultManagementDlg dialog(*this, m_view->GetPrompter(), nullptr);
    const CUnitId unit = m_unitId;
    const bool faults = Flag(kFaultManagement);
    const bool host = Flag(kHost);
    SGroupEdit spec;
    spec.read = [&] {
        bool ok = true;
        if (host) {
            ok = dialog.CopyIn(data.GetCorNetFaultManagementHost(unit)) && ok;
        }
        if (faults) {
            ok = dialog.CopyIn(data.GetCorNetFaultManagement(unit)) && ok;
        }
        return ok;
    };
    spec.writes = [&] {
        using Lines = std::vector<std::string>;
        return std::vector<SGroupWrite>{
            {host, 1,
             [&data, &dialog](const CUnitId& s, const CUnitId& t, Lines& lines) {
                 data.SetCorNetFaultManagementHostForUnits(s, {t}, dialog.Copies().host, lines);
             }},
            {faults, 1,
             [&data, &dialog](const CUnitId& s, const CUnitId& t, Lines& lines) {
                 data.SetCorNetFaultManagementForUnits(s, {t}, dialog.Copies().faults, lines);
             }},
        };
    };
    RunGroupEdit(*this, dialog, spec, "Fault Management");
}
