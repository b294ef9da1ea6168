/*
 * Connects the STUN item to its page and its dialog. Edit fills a group edit with the dialog, a
 * read step that copies the unit's groups into it and a write step for each group, then hands it
 * to RunGroupEdit. The current server group takes no part, as the dialog has no copy of it.
 */
#include "client/pages/StunTemplate.h"

#include "client/pages/GroupEdit.h"
#include "client/pages/StunDlg.h"
#include "client/pages/StunView.h"
#include "client/session/FleetwardenClientDoc.h"
#include "client/shell/fleetview/LeftView.h"

int CStunTemplate::GetViewIndex()
{
    return SPageIndex<CStunView>::index;
}

void CStunTemplate::Edit()
{
    if (m_view == nullptr || m_doc == nullptr) {
        return;
    }
    CAbstractionDataCollection& data = m_doc->GetAbstractionDataCollection();
    const auto edit = NewGroupEdit();
    SGroupEdit& spec = *edit;
    CStunDlg& dialog = spec.Make<CStunDlg>(*this, m_view->GetPrompter(), nullptr);
    // The steps below capture these by reference, so the values are kept in the edit itself and
    // not in locals that end with this function.
    const CUnitId& unit = spec.Keep(m_unitId);
    const bool& stun = spec.Keep(Flag(kStun));
    const bool& ipConfig = spec.Keep(Flag(kIpConfig));
    const bool& natBinding = spec.Keep(Flag(kNatBinding));
    spec.read = [&] {
        bool ok = true;
        if (ipConfig) {
            // CopyIn stands before ok on purpose: one failure does not stop the later groups from
            // being read.
            ok = dialog.CopyIn(data.GetStunIpConfig(unit)) && ok;
        }
        if (stun) {
            ok = dialog.CopyIn(data.GetStun(unit)) && ok;
        }
        if (natBinding) {
            ok = dialog.CopyIn(data.GetStunNatBinding(unit)) && ok;
        }
        return ok;
    };
    // Each entry leads with its group's flag. The copy is dereferenced only when the write runs,
    // so it carries what the dialog holds by then, and each call gets a list with a single target.
    spec.writes = [&] {
        return std::vector<SGroupWrite>{
            {stun, 1,
             [&data, &dialog](const CUnitId& s, const CUnitId& t, std::vector<std::string>& lines) {
                 data.SetStunForUnits(s, {t}, *dialog.Copies().stun, lines);
             }},
            {ipConfig, 1,
             [&data, &dialog](const CUnitId& s, const CUnitId& t, std::vector<std::string>& lines) {
                 data.SetStunIpConfigForUnits(s, {t}, *dialog.Copies().ipConfig, lines);
             }},
            {natBinding, 1,
             [&data, &dialog](const CUnitId& s, const CUnitId& t, std::vector<std::string>& lines) {
                 data.SetStunNatBindingForUnits(s, {t}, *dialog.Copies().natBinding, lines);
             }},
        };
    };
    RunGroupEdit(*this, edit, "STUN");
}
