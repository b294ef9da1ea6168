/*
 * Ties the H.323 item to its page and runs the edit of its settings. Edit makes the dialog, then
 * describes the work as two functions: one reads the flagged groups from the document's collection
 * into the dialog's copies, the other lists the writes that send those copies to the targets.
 * RunGroupEdit gets both and drives them. The item's flags decide which groups take part in either
 * direction.
 */
#include "client/pages/H323Template.h"

#include "client/pages/GroupEdit.h"
#include "client/pages/H323Dlg.h"
#include "client/pages/H323View.h"
#include "client/pages/TableRows.h"
#include "client/session/FleetwardenClientDoc.h"
#include "client/shell/fleetview/LeftView.h"

int CH323Template::GetViewIndex()
{
    return SPageIndex<CH323View>::index;
}

void CH323Template::Edit()
{
    if (m_view == nullptr || m_doc == nullptr) {
        return;
    }
    CAbstractionDataCollection& data = m_doc->GetAbstractionDataCollection();
    const auto edit = NewGroupEdit();
    SGroupEdit& spec = *edit;
    CH323Dlg& dialog =
        spec.Make<CH323Dlg>(*this, m_doc->GetAbstractionInfoCollection(), m_view->GetPrompter(), nullptr);
    // The functions below capture by reference, so each name they use has to refer to something
    // that lives as long as the edit. Keep provides that for the unit and the flags; a plain local
    // used in them would dangle once Edit returns.
    const CUnitId& unit = spec.Keep(m_unitId);
    const bool& dhcp = spec.Keep(Flag(kDhcp));
    const bool& method = spec.Keep(Flag(kRegistrationMethod));
    const bool& statics = spec.Keep(Flag(kStaticAddress));
    const bool& aliases = spec.Keep(Flag(kAliases));
    const bool& telephony = spec.Keep(Flag(kTelephony));
    spec.read = [&] {
        bool ok = true;
        if (dhcp) {
            // CopyIn stands left of `&& ok` so that it runs even after an earlier failure. If the
            // DHCP read fails, the registration method is still read and copied in, and the result
            // stays false.
            ok = dialog.CopyIn(data.GetH323GatekeeperDHCP(unit)) && ok;
        }
        if (method) {
            ok = dialog.CopyIn(data.GetH323RegistrationMethod(unit)) && ok;
        }
        if (statics) {
            ok = dialog.CopyIn(
                     ReadTableRows([&] { return data.GetH323GatekeeperStaticAddressCount(unit); },
                                   [&](int i) { return data.GetH323GatekeeperStaticAddress(unit, i); })) &&
                 ok;
        }
        if (aliases) {
            ok = dialog.CopyIn(ReadTableRows([&] { return data.GetH323AliasesCount(unit); },
                                                 [&](int i) { return data.GetH323Aliases(unit, i); })) &&
                 ok;
        }
        if (telephony) {
            ok = dialog.CopyIn(
                     ReadTableRows([&] { return data.GetH323IfTelephonyAttributesCount(unit); },
                                   [&](int i) { return data.GetH323IfTelephonyAttributes(unit, i); })) &&
                 ok;
        }
        return ok;
    };
    spec.writes = [&] {
        using Lines = std::vector<std::string>;
        const CH323Dlg::SCopies& c = dialog.Copies();
        // Aliases and direct gateway calls belong to one unit: written only
        // when it is the only target.
        const bool single = dialog.Targets().size() <= 1;
        // Each entry holds whether to write, a count and the write itself: 1 for a single value,
        // the number of rows for a table, so two static addresses give 2. The inner functions
        // capture only `data` and `dialog`, because `c` and `single` end with this call while the
        // returned entries live on.
        return std::vector<SGroupWrite>{
            {dhcp, 1,
             [&data, &dialog](const CUnitId& s, const CUnitId& t, Lines& lines) {
                 data.SetH323GatekeeperDHCPForUnits(s, {t}, *dialog.Copies().dhcp, lines);
             }},
            {method, 1,
             [&data, &dialog](const CUnitId& s, const CUnitId& t, Lines& lines) {
                 data.SetH323RegistrationMethodForUnits(s, {t}, *dialog.Copies().registrationMethod, lines);
             }},
            {statics, static_cast<int>(c.staticAddresses->size()),
             [&data, &dialog](const CUnitId& s, const CUnitId& t, Lines& lines) {
                 data.SetH323GatekeeperStaticAddressForUnits(s, {t}, *dialog.Copies().staticAddresses, lines);
             }},
            {aliases && single, static_cast<int>(c.aliases->size()),
             [&data, &dialog](const CUnitId& s, const CUnitId& t, Lines& lines) {
                 data.SetH323AliasesForUnits(s, {t}, *dialog.Copies().aliases, lines);
             }},
            {telephony && single, static_cast<int>(c.directGatewayCalls->size()),
             [&data, &dialog](const CUnitId& s, const CUnitId& t, Lines& lines) {
                 data.SetH323IfTelephonyAttributesForUnits(s, {t}, *dialog.Copies().directGatewayCalls, lines);
             }},
        };
    };
    RunGroupEdit(*this, edit, "H.323");
}
