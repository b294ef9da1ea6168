/*
 * Decides whether a unit gets the SIP item, handles its Refresh and prepares its editing. The
 * creator's support answers come in the order of CreatorKeys, FoldCreatorFlags turns them into the
 * item's flags, and those flags then choose the dialog, the groups read and the groups written.
 * Edit sets up one lambda that reads the groups into the dialog and one that lists the writes from
 * the dialog's copies, and hands both to RunGroupEdit.
 */
#include "client/pages/SipTemplate.h"

#include "client/pages/GroupCreator.h"
#include "client/pages/GroupEdit.h"
#include "client/pages/SipDlg.h"
#include "client/pages/SipView.h"
#include "client/pages/Sip_gen5Dlg.h"
#include "client/pages/TableRows.h"
#include "client/session/CorbaException.h"
#include "client/session/FleetwardenClientDoc.h"
#include "client/async/BackgroundCall.h"
#include "client/shell/fleetview/FleetViewHost.h"
#include "client/shell/fleetview/LeftView.h"

int CSipTemplate::GetViewIndex()
{
    return SPageIndex<CSipView>::index;
}

// The order is fixed: FoldCreatorFlags takes positions 9 to 12 for the FXO keys, and the others
// must match the flag enum once those four have become one. A key added or moved here needs the
// same change in the enum and in the fold.
std::vector<const char*> CSipTemplate::CreatorKeys()
{
    return {CSipServer::Key(),
            CSipServerCurrentIpConfig::Key(),
            CSipServerDhcp_v2::Key(),
            CSipServerProxy::Key(),
            CSipServerProxyCurrentIpConfig::Key(),
            CSipTelephonyLocation::Key(),
            CSipUA_v2::Key(),
            CSipUA::Key(),
            CSipAuthentication::Key(),
            g_keyFxoNetworkPermission,
            g_keyFxoGatewayGeneralDial,
            g_keyFxoGatewayPermission,
            g_keyFxoIfLineStatus,
            CRegistrationStatus::Key(),
            CSipServer_gen5::Key(),
            CSipALG::Key(),
            CSipUA_gen5::Key(),
            CSipAuthentication_gen5::Key()};
}

// The look-up by unit type comes first, so a type that supports the fifth-generation abstraction
// is accepted without its current protocol being asked. Without a document neither can be looked
// up and the answer is no.
bool CSipTemplate::SipConditionHolds(CUnitTemplate& unit)
{
    CFleetwardenClientDoc* doc = unit.GetDocument();
    if (doc == nullptr) {
        return false;
    }
    // Only a classic unit can speak another protocol; one that does (or
    // cannot be asked) is no SIP unit now.
    return doc->GetAbstractionInfoCollection().IsAbstractionSupported(unit.GetUnitId().m_unitType,
                                                                      "SignalingProtocolSip_gen5") ||
           UnitConditionHolds(unit, "IsCurrentSignalingProtocolSip",
                              &CAbstractionDataCollection::GetSipProtocolCondition);
}

// The condition is tested first: when it fails the flags stay unfolded, still in the creator's
// order.
bool CSipTemplate::CreatorRule(CUnitTemplate& unit, std::vector<bool>& flags)
{
    return SipConditionHolds(unit) && FoldCreatorFlags(flags);
}

bool CSipTemplate::FoldCreatorFlags(std::vector<bool>& flags)
{
    // The positions below are fixed, so a list that does not hold exactly 18 answers is refused
    // unchanged.
    if (flags.size() != kFlagCount + 3) {
        return false;
    }
    // The four FXO keys fold into one flag.
    const bool fxo = flags[9] || flags[10] || flags[11] || flags[12];
    // Erasing 9 to 12 and putting one flag at 9 leaves 18 - 4 + 1 = 15. What came behind moves
    // down by three: the registration status goes from 13 to 10, its enum value. The four flags
    // have to be read before this.
    flags.erase(flags.begin() + 9, flags.begin() + 13);
    flags.insert(flags.begin() + kFxo, fxo);
    // The proxy groups, the telephony location, FXO and the registration status are not enough by
    // themselves, so a unit with only those gets no SIP item. The flags are already folded even
    // when the answer is false.
    for (int f : {kServer, kServerCurrentIpConfig, kServerDhcp_v2, kUA_v2, kUA, kAuthentication, kServer_gen5, kALG,
                  kUA_gen5, kAuthentication_gen5}) {
        if (flags[static_cast<size_t>(f)]) {
            return true;
        }
    }
    return false;
}

// One fifth-generation group is enough, and Edit then leaves the older groups out altogether.
bool CSipTemplate::UsesGen5Dialog() const
{
    return Flag(kServer_gen5) || Flag(kALG) || Flag(kUA_gen5) || Flag(kAuthentication_gen5);
}

bool CSipTemplate::OnCommand(int commandId)
{
    // Other commands, and a Refresh without fifth-generation user agents, a document or a view, go
    // straight to the base class.
    if (commandId == kCmdRefresh && Flag(kUA_gen5) && m_doc != nullptr && m_view != nullptr) {
        // Only an explicit Refresh makes the server forget the type's item
        // OIDs; a page load never does. The refresh follows once the server
        // did, while the item stands.
        const std::weak_ptr<const void> alive = LifeHandle();
        // The clearing task takes the document and the unit by value, so it does not depend on
        // this item still being there.
        CFleetwardenClientDoc* doc = m_doc;
        const CUnitId unit = m_unitId;
        fwwait::Write(
            m_view->Work(),
            fwwait::SWait{m_view, m_view,
                          fwwait::UnitText("Asking the server to forget the item OIDs of", unit.GetMacAddress()), {}},
            std::string(), [doc, unit] { doc->GetAbstractionDataCollection().ClearItemUnitOidsCache(unit); }, nullptr,
            [this, alive] {
                // Once the handle has expired the item must not be touched, and the refresh is
                // dropped.
                if (!alive.expired()) {
                    // The base class is called directly, since this class's own OnCommand would
                    // start clearing the cache again.
                    CGroupItem::OnCommand(kCmdRefresh);
                }
            });
        return true;
    }
    return CGroupItem::OnCommand(commandId);
}

namespace {

using Lines = std::vector<std::string>;

} // namespace

void CSipTemplate::Edit()
{
    if (m_view == nullptr || m_doc == nullptr) {
        return;
    }
    CAbstractionDataCollection& data = m_doc->GetAbstractionDataCollection();
    const auto edit = NewGroupEdit();
    SGroupEdit& spec = *edit;
    // The lambdas below capture by reference. The unit id, the copy of the item and the dialog
    // therefore belong to the edit object and not to this call's locals, and last as long as it
    // does.
    const CUnitId& unit = spec.Keep(m_unitId);
    const CItemCopy& self = spec.Keep(CItemCopy(*this));
    if (UsesGen5Dialog()) {
        CSip_gen5Dlg& dialog = spec.Make<CSip_gen5Dlg>(*this, m_view->GetPrompter(), nullptr);
        spec.read = [&] {
            bool ok = true;
            if (self.Flag(kServer_gen5)) {
                // CopyIn stands before ok so that it runs even when an earlier group failed. With
                // the two swapped, the first failure would skip the reads after it and leave those
                // groups out of the dialog.
                ok = dialog.CopyIn(data.GetSipServer_gen5(unit)) && ok;
            }
            if (self.Flag(kALG)) {
                ok = dialog.CopyIn(data.GetSipALG(unit)) && ok;
            }
            if (self.Flag(kUA_gen5)) {
                const auto rows = ReadTableRows([&] { return data.GetSipUA_gen5Count(unit); },
                    [&](int i) { return data.GetSipUA_gen5(unit, i); });
                ok = dialog.CopyIn(rows) && ok;
            }
            if (self.Flag(kAuthentication_gen5)) {
                const auto count = [&] { return data.GetSipAuthentication_gen5Count(unit); };
                const auto row = [&](int i) { return data.GetSipAuthentication_gen5(unit, i); };
                const auto rows = ReadTableRows(count, row);
                ok = dialog.CopyIn(rows) && ok;
            }
            return ok;
        };
        spec.writes = [&] {
            const CSip_gen5Dlg::SCopies& c = dialog.Copies();
            // One unit's user agents never go to several units; an edited
            // credentials table goes to every target.
            const size_t targets = dialog.Targets().size();
            const bool oneUnit = targets < 2;
            const int uaRows = static_cast<int>(c.userAgents->size());
            const int authRows = static_cast<int>(c.authentication->size());
            // An entry holds the condition for writing, the number of rows, the write itself and,
            // for user agents, the line about edits that several targets cannot take. With three
            // targets and an edited grid the user agents' condition is false, and OneUnitEditLine
            // is given the edit and the count of 3.
            return std::vector<SGroupWrite>{
                {Flag(kServer_gen5), 1,
                 [&data, &c = c](const CUnitId& s, const CUnitId& t, Lines& l) {
                     data.SetSipServer_gen5ForUnits(s, {t}, *c.server, l);
                 }},
                {Flag(kALG), 1,
                 [&data, &c = c](const CUnitId& s, const CUnitId& t, Lines& l) {
                     data.SetSipALGForUnits(s, {t}, *c.alg, l);
                 }},
                {Flag(kUA_gen5) && oneUnit && uaRows > 0, uaRows,
                 [&data, &c = c](const CUnitId& s, const CUnitId& t, Lines& l) {
                     data.SetSipUA_gen5ForUnits(s, {t}, *c.userAgents, l);
                 },
                 OneUnitEditLine("SIP user agents", Flag(kUA_gen5) && GridEdited(dialog.Grid()), targets)},
                {Flag(kAuthentication_gen5) && dialog.IsAuthenticationEdited() && authRows > 0, authRows,
                 [&data, &c = c](const CUnitId& s, const CUnitId& t, Lines& l) {
                     data.SetSipAuthentication_gen5ForUnits(s, {t}, *c.authentication, l);
                 }},
            };
        };
        RunGroupEdit(*this, edit, GetLabel());
        return;
    }
    CSipDlg& dialog = spec.Make<CSipDlg>(*this, m_view->GetPrompter(), nullptr);
    spec.read = [&] {
        bool ok = true;
        // InitDialog makes the registrar read-only from this, so it has to be set before the
        // dialog fills its fields.
        if (self.Flag(kFxo)) {
            dialog.SetFxoSupported();
        }
        if (self.Flag(kServer)) {
            ok = dialog.CopyIn(data.GetSipServer(unit)) && ok;
        }
        if (self.Flag(kServerProxy)) {
            ok = dialog.CopyIn(data.GetSipServerProxy(unit)) && ok;
        }
        if (self.Flag(kTelephonyLocation)) {
            ok = dialog.CopyIn(data.GetSipTelephonyLocation(unit)) && ok;
        }
        if (self.Flag(kUA_v2)) {
            const auto rows = ReadTableRows([&] { return data.GetSipUA_v2Count(unit); },
                [&](int i) { return data.GetSipUA_v2(unit, i); });
            ok = dialog.CopyIn(rows) && ok;
        }
        if (self.Flag(kUA)) {
            const auto rows = ReadTableRows([&] { return data.GetSipUACount(unit); },
                [&](int i) { return data.GetSipUA(unit, i); });
            ok = dialog.CopyIn(rows) && ok;
        }
        if (self.Flag(kAuthentication)) {
            const auto rows = ReadTableRows([&] { return data.GetSipAuthenticationCount(unit); },
                [&](int i) { return data.GetSipAuthentication(unit, i); });
            ok = dialog.CopyIn(rows) && ok;
        }
        return ok;
    };
    spec.writes = [&] {
        const CSipDlg::SCopies& c = dialog.Copies();
        const size_t targets = dialog.Targets().size();
        const bool oneUnit = targets < 2;
        const bool edited = dialog.IsAuthenticationEdited();
        // With the version-2 user agents the credentials are their texts.
        const std::string uaDropped =
            OneUnitEditLine("SIP user agents", GridEdited(dialog.Grid()) || (edited && Flag(kUA_v2)), targets);
        // The conditions below also ask for more than zero rows, so an empty table is not written.
        const int v2Rows = static_cast<int>(c.userAgentsV2->size());
        const int uaRows = static_cast<int>(c.userAgents->size());
        const int authRows = static_cast<int>(c.authentication->size());
        // With both user-agent tables the grid edits the version-2 one;
        // the plain one is left as the unit has it.
        const bool uaEdited = Flag(kUA) && !Flag(kUA_v2);
        // At most one of the two user agents' entries can hold, and only that one carries the line
        // about dropped edits, so it is not given twice. A unit with both tables, one target and
        // three version-2 rows writes those 3 rows and skips the plain table.
        return std::vector<SGroupWrite>{
            {Flag(kServer), 1,
             [&data, &c = c](const CUnitId& s, const CUnitId& t, Lines& l) {
                 data.SetSipServerForUnits(s, {t}, *c.server, l);
             }},
            {Flag(kServerProxy), 1,
             [&data, &c = c](const CUnitId& s, const CUnitId& t, Lines& l) {
                 data.SetSipServerProxyForUnits(s, {t}, *c.proxy, l);
             }},
            {Flag(kTelephonyLocation), 1,
             [&data, &c = c](const CUnitId& s, const CUnitId& t, Lines& l) {
                 data.SetSipTelephonyLocationForUnits(s, {t}, *c.location, l);
             }},
            {Flag(kUA_v2) && oneUnit && v2Rows > 0, v2Rows,
             [&data, &c = c](const CUnitId& s, const CUnitId& t, Lines& l) {
                 data.SetSipUA_v2ForUnits(s, {t}, *c.userAgentsV2, l);
             },
             Flag(kUA_v2) ? uaDropped : std::string()},
            {uaEdited && oneUnit && uaRows > 0, uaRows,
             [&data, &c = c](const CUnitId& s, const CUnitId& t, Lines& l) {
                 data.SetSipUAForUnits(s, {t}, *c.userAgents, l);
             },
             uaEdited ? uaDropped : std::string()},
            {Flag(kAuthentication) && edited && authRows > 0, authRows,
             [&data, &c = c](const CUnitId& s, const CUnitId& t, Lines& l) {
                 data.SetSipAuthenticationForUnits(s, {t}, *c.authentication, l);
             }},
        };
    };
    RunGroupEdit(*this, edit, GetLabel());
}
