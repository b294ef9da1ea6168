/*
 * Runs the edit of the Telephony Attributes item. Edit fills a group edit with a dialog, a read
 * step that loads the flagged tables into it, and a writes step that turns the edited rows into
 * write entries, then hands all of it to RunGroupEdit. The item's flags decide which tables take
 * part in both steps.
 */
#include "client/pages/TelephonyAttributesTemplate.h"

#include "client/pages/GroupPage.h"
#include "client/pages/GroupEdit.h"
#include "client/pages/TelephonyAttributesDlg.h"
#include "client/pages/TelephonyAttributesView.h"
#include "client/session/FleetwardenClientDoc.h"
#include "client/shell/fleetview/LeftView.h"

int CTelephonyAttributesTemplate::GetViewIndex()
{
    return SPageIndex<CTelephonyAttributesView>::index;
}

void CTelephonyAttributesTemplate::Edit()
{
    // Without a view there is no prompter, and without a document no data to read or write, so the
    // edit does not start.
    if (m_view == nullptr || m_doc == nullptr) {
        return;
    }
    CAbstractionDataCollection& data = m_doc->GetAbstractionDataCollection();
    const auto edit = NewGroupEdit();
    SGroupEdit& spec = *edit;
    CTelephonyAttributesDlg& dialog = spec.Make<CTelephonyAttributesDlg>(*this, m_doc->GetAbstractionInfoCollection(),
                                                                         m_view->GetPrompter(), nullptr);
    // The unit and the flags are given to spec.Keep instead of staying plain locals, because the
    // lambdas stored in spec capture them by reference.
    const CUnitId& unit = spec.Keep(m_unitId);
    const bool& automatic = spec.Keep(Flag(kAutomaticCall));
    const bool& direction = spec.Keep(Flag(kCallDirection));
    const bool& hookFlash = spec.Keep(Flag(kHookFlash));
    spec.read = [&] {
        bool ok = true;
        if (automatic) {
            std::vector<CTelephonyAttributeAutomaticCall> rows;
            // The read stands before "&& ok" so that it is not skipped after an earlier failure.
            // If the first table fails and the others succeed, all are still loaded into the
            // dialog and the result is false.
            ok = ReadGroupRows(rows, [&] { return data.GetTelephonyAttributeAutomaticCallCount(unit); },
                               [&](int r) { return data.GetTelephonyAttributeAutomaticCall(unit, r); }) &&
                 ok;
            dialog.SetAutomaticCallRows(rows);
        }
        if (direction) {
            std::vector<CTelephonyAttributeCallDirection> rows;
            ok = ReadGroupRows(rows, [&] { return data.GetTelephonyAttributeCallDirectionCount(unit); },
                               [&](int r) { return data.GetTelephonyAttributeCallDirection(unit, r); }) &&
                 ok;
            dialog.SetCallDirectionRows(rows);
        }
        if (hookFlash) {
            std::vector<CTelephonyAttributeHookFlash> rows;
            ok = ReadGroupRows(rows, [&] { return data.GetTelephonyAttributeHookFlashCount(unit); },
                               [&](int r) { return data.GetTelephonyAttributeHookFlash(unit, r); }) &&
                 ok;
            dialog.SetHookFlashRows(rows);
        }
        return ok;
    };
    // Builds the list at the time of the call, so WritesAutomaticCall and the row counts reflect
    // the dialog as it is then. An entry holds whether to write, the number of rows, and the call
    // that writes one source's rows to one target.
    spec.writes = [&] {
        using Lines = std::vector<std::string>;
        return std::vector<SGroupWrite>{
            {automatic && dialog.WritesAutomaticCall(), static_cast<int>(dialog.GetAutomaticCallRows().size()),
             [&data, &dialog](const CUnitId& s, const CUnitId& t, Lines& lines) {
                 data.SetTelephonyAttributeAutomaticCallForUnits(s, {t}, dialog.GetAutomaticCallRows(), lines);
             }},
            {direction, static_cast<int>(dialog.GetCallDirectionRows().size()),
             [&data, &dialog](const CUnitId& s, const CUnitId& t, Lines& lines) {
                 data.SetTelephonyAttributeCallDirectionForUnits(s, {t}, dialog.GetCallDirectionRows(), lines);
             }},
            {hookFlash, static_cast<int>(dialog.GetHookFlashRows().size()),
             [&data, &dialog](const CUnitId& s, const CUnitId& t, Lines& lines) {
                 data.SetTelephonyAttributeHookFlashForUnits(s, {t}, dialog.GetHookFlashRows(), lines);
             }},
        };
    };
    RunGroupEdit(*this, edit, "Telephony Attributes");
}
