/*
 * Connects the CorNet-IP item to its page and its edit dialog. Edit sets up two callbacks on a
 * group edit object: read fetches each flagged group and copies it into the dialog, and writes
 * turns the dialog's copies into a list of per-target writes. Both work on the same dialog object,
 * which the edit object creates, and RunGroupEdit starts the job once they are in place.
 */
#include "client/pages/CorNetTemplate.h"

#include "client/pages/CorNetDlg.h"
#include "client/pages/CorNetView.h"
#include "client/pages/GroupEdit.h"
#include "client/pages/TableRows.h"
#include "client/session/FleetwardenClientDoc.h"
#include "client/shell/fleetview/LeftView.h"

int CCorNetTemplate::GetViewIndex()
{
    return SPageIndex<CCorNetView>::index;
}

void CCorNetTemplate::Edit()
{
    // Without a page or document there is no prompter and no data to edit, so the call does
    // nothing.
    if (m_view == nullptr || m_doc == nullptr) {
        return;
    }
    CAbstractionDataCollection& data = m_doc->GetAbstractionDataCollection();
    const auto edit = NewGroupEdit();
    SGroupEdit& spec = *edit;
    CCorNetDlg& dialog = spec.Make<CCorNetDlg>(*this, m_view->GetPrompter(), nullptr);
    const CUnitId& unit = spec.Keep(m_unitId);
    // A copy of the whole item is kept, and not just flags, because the read callback also asks it
    // for the group descriptions. It lives in the edit object, so the callbacks do not depend on
    // this item.
    const CItemCopy& self = spec.Keep(CItemCopy(*this));
    spec.read = [&] {
        bool ok = true;
        if (self.Flag(kPbx)) {
            // Tables are fetched through two callables, one for the row count and one for a row by
            // index. The trailing && ok keeps an earlier failure while still letting this group be
            // read.
            ok = dialog.CopyIn(ReadTableRows([&] { return data.GetCorNetPbxCount(unit); },
                                                    [&](int r) { return data.GetCorNetPbx(unit, r); })) &&
                 ok;
        }
        if (self.Flag(kRegistration)) {
            ok = dialog.CopyIn(ReadTableRows(
                     [&] { return data.GetCorNetSystemRegistrationCount(unit); },
                     [&](int r) { return data.GetCorNetSystemRegistration(unit, r); })) &&
                 ok;
        }
        if (self.Flag(kSecurity)) {
            // Security and the services variables are copied in together with the unit's
            // description of the group, which the matching CopyIn overloads require.
            const CUnitAbstractionInfo description = self.GetDescription(CCorNetSystemSecurity::Key());
            ok = dialog.CopyIn(ReadTableRows(
                                   [&] { return data.GetCorNetSystemSecurityCount(unit); },
                                   [&](int r) { return data.GetCorNetSystemSecurity(unit, r); }),
                               description) &&
                 ok;
        }
        if (self.Flag(kInitialization)) {
            ok = dialog.CopyIn(ReadTableRows(
                     [&] { return data.GetCorNetSystemInitializationCount(unit); },
                     [&](int r) { return data.GetCorNetSystemInitialization(unit, r); })) &&
                 ok;
        }
        if (self.Flag(kServicesVariables)) {
            const CUnitAbstractionInfo description = self.GetDescription(CCorNetSystemServicesVariables::Key());
            ok = dialog.CopyIn(data.GetCorNetSystemServicesVariables(unit), description) && ok;
        }
        if (self.Flag(kServicesTable)) {
            ok = dialog.CopyIn(ReadTableRows(
                     [&] { return data.GetCorNetSystemServicesTableCount(unit); },
                     [&](int r) { return data.GetCorNetSystemServicesTable(unit, r); })) &&
                 ok;
        }
        return ok;
    };
    // The target count and the row counts are taken when this callback runs, not when Edit sets it
    // up, so they reflect the dialog as it is at that moment.
    spec.writes = [&] {
        using Lines = std::vector<std::string>;
        // A reference to the dialog's own copies. The write callbacks below capture it by
        // reference and so reach into the dialog, which must still exist when they run.
        const CCorNetDlg::SCopies& c = dialog.Copies();
        // Registration and initialization are one unit's own numbers.
        const bool atMostOne = dialog.Targets().size() < 2;
        const auto rows = [](const auto& v) { return static_cast<int>(v.size()); };
        // The list is built in full each time, so the row counts are also taken from groups that
        // were not read; the first member then rules those out. The variables are a single record
        // and count as 1.
        return std::vector<SGroupWrite>{
            {c.pbx.Read(), rows(*c.pbx),
             [&data, &c](const CUnitId& s, const CUnitId& t, Lines& lines) {
                 data.SetCorNetPbxForUnits(s, {t}, *c.pbx, lines);
             }},
            {c.registration.Read() && atMostOne, rows(*c.registration),
             [&data, &c](const CUnitId& s, const CUnitId& t, Lines& lines) {
                 data.SetCorNetSystemRegistrationForUnits(s, {t}, *c.registration, lines);
             }},
            {c.initialization.Read() && atMostOne, rows(*c.initialization),
             [&data, &c](const CUnitId& s, const CUnitId& t, Lines& lines) {
                 data.SetCorNetSystemInitializationForUnits(s, {t}, *c.initialization, lines);
             }},
            {c.security.Read(), rows(*c.security),
             [&data, &c](const CUnitId& s, const CUnitId& t, Lines& lines) {
                 data.SetCorNetSystemSecurityForUnits(s, {t}, *c.security, lines);
             }},
            {c.variables.Read(), 1,
             [&data, &c](const CUnitId& s, const CUnitId& t, Lines& lines) {
                 data.SetCorNetSystemServicesVariablesForUnits(s, {t}, *c.variables, lines);
             }},
            {c.services.Read(), rows(*c.services),
             [&data, &c](const CUnitId& s, const CUnitId& t, Lines& lines) {
                 data.SetCorNetSystemServicesTableForUnits(s, {t}, *c.services, lines);
             }},
        };
    };
    // Comes last because the edit object must have both callbacks before it is run.
    RunGroupEdit(*this, edit, "CorNet-IP");
}
