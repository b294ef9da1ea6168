/*
 * Runs the edit of a unit's FXO gateway settings. Edit describes the work to RunGroupEdit in two
 * functions: one reads the groups flagged for the unit into the dialog, the other lists what to
 * write to a target unit. Both work from what the edit object keeps and not from the item.
 */
#include "client/pages/FxoGatewayTemplate.h"

#include "client/pages/GroupPage.h"
#include "client/pages/FxoGatewayDlg.h"
#include "client/pages/FxoGatewayView.h"
#include "client/pages/GroupEdit.h"
#include "client/session/FleetwardenClientDoc.h"
#include "client/shell/fleetview/LeftView.h"

int CFxoGatewayTemplate::GetViewIndex()
{
    return SPageIndex<CFxoGatewayView>::index;
}

void CFxoGatewayTemplate::Edit()
{
    if (m_view == nullptr || m_doc == nullptr) {
        return;
    }
    CAbstractionDataCollection& data = m_doc->GetAbstractionDataCollection();
    const auto edit = NewGroupEdit();
    SGroupEdit& spec = *edit;
    CFxoGatewayDlg& dialog = spec.Make<CFxoGatewayDlg>(*this, m_view->GetPrompter(), nullptr);
    // The item may be deleted while the edit waits, so the lambdas use these kept values and never
    // the item's members.
    const CUnitId& unit = spec.Keep(m_unitId);
    const bool& network = spec.Keep(Flag(kNetworkPermissions));
    const bool& general = spec.Keep(Flag(kGeneralDial));
    const bool& gateway = spec.Keep(Flag(kGatewayPermissions));
    spec.read = [&] {
        bool ok = true;
        if (network) {
            std::vector<CFxoNetworkPermission> rows;
            // The read stands left of && so that an earlier failure does not skip it: every
            // flagged group is read, and ok ends false if any of them failed.
            ok = ReadGroupRows(rows, [&] { return data.GetFxoNetworkPermissionCount(unit); },
                               [&](int r) { return data.GetFxoNetworkPermission(unit, r); }) &&
                 ok;
            dialog.SetNetworkPermissions(rows);
        }
        if (general) {
            ok = dialog.SetGeneralDial(data.GetFxoGatewayGeneralDial(unit)) && ok;
        }
        if (gateway) {
            std::vector<CFxoGatewayPermission> rows;
            ok = ReadGroupRows(rows, [&] { return data.GetFxoGatewayPermissionCount(unit); },
                               [&](int r) { return data.GetFxoGatewayPermission(unit, r); }) &&
                 ok;
            dialog.SetGatewayPermissions(rows);
        }
        return ok;
    };
    spec.writes = [&] {
        using Lines = std::vector<std::string>;
        // Each entry is the group's flag, its row count and the function that writes it; the
        // functions fetch the dialog's values when they are called, so they send what was saved
        // last.
        return std::vector<SGroupWrite>{
            {network, static_cast<int>(dialog.GetNetworkPermissions().size()),
             [&data, &dialog](const CUnitId& s, const CUnitId& t, Lines& lines) {
                 data.SetFxoNetworkPermissionForUnits(s, {t}, dialog.GetNetworkPermissions(), lines);
             }},
            {general, 1,
             [&data, &dialog](const CUnitId& s, const CUnitId& t, Lines& lines) {
                 data.SetFxoGatewayGeneralDialForUnits(s, {t}, dialog.GetGeneralDial(), lines);
             }},
            {gateway, static_cast<int>(dialog.GetGatewayPermissions().size()),
             [&data, &dialog](const CUnitId& s, const CUnitId& t, Lines& lines) {
                 data.SetFxoGatewayPermissionForUnits(s, {t}, dialog.GetGatewayPermissions(), lines);
             }},
        };
    };
    RunGroupEdit(*this, edit, "Fxo Gateway");
}
