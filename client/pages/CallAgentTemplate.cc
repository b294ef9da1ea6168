/*
 * Decides whether a unit gets an MGCP or NCS item, and runs that item's edit. Edit fills a group
 * edit with two functions and hands it to RunGroupEdit: read copies the flagged groups from the
 * session data into the dialog, and writes builds the list of setter calls from the dialog's
 * copies and its chosen targets. The accessors come from G, so both protocols share this code.
 */
#include "client/pages/CallAgentTemplate.h"

#include "client/pages/CallAgentDlg.h"
#include "client/pages/CallAgentView.h"
#include "client/pages/GroupCreator.h"
#include "client/pages/GroupEdit.h"
#include "client/pages/TableRows.h"
#include "client/session/FleetwardenClientDoc.h"
#include "client/shell/fleetview/LeftView.h"

template <class G>
int TCallAgentTemplate<G>::GetViewIndex()
{
    return SPageIndex<TCallAgentView<G>>::index;
}

template <class G>
bool TCallAgentTemplate<G>::CreatorRule(CUnitTemplate& unit, std::vector<bool>& flags)
{
    if (!UnitConditionHolds(unit, G::kTexts.condition, G::kCondition)) {
        return false;
    }
    // Looks at flags 0 to 7. A set registration status has index 8 and is not reached, while one
    // of the others is enough, even the DHCP flag alone.
    for (size_t i = 0; i < flags.size() && i < kCallAgentRegistrationStatus; ++i) {
        if (flags[i]) {
            return true;
        }
    }
    return false;
}

template <class G>
void TCallAgentTemplate<G>::Edit()
{
    if (m_view == nullptr || m_doc == nullptr) {
        return;
    }
    CAbstractionDataCollection& data = m_doc->GetAbstractionDataCollection();
    const auto edit = NewGroupEdit();
    SGroupEdit& spec = *edit;
    TCallAgentDlg<G>& dialog = spec.Make<TCallAgentDlg<G>>(*this, m_view->GetPrompter(), nullptr);
    // The functions below capture by reference, so the unit and a copy of the item are kept
    // through spec and not in locals of Edit.
    const CUnitId& unit = spec.Keep(m_unitId);
    const CItemCopy& self = spec.Keep(CItemCopy(*this));
    spec.read = [&] {
        bool ok = true;
        if (self.Flag(kCallAgentServer)) {
            // CopyIn stands before "&& ok" so that it still runs after an earlier failure; the
            // other way round, one failed group would leave the later ones uncopied.
            ok = dialog.CopyIn((data.*G::kGetServer)(unit)) && ok;
        }
        if (self.Flag(kCallAgentLocalInfo)) {
            const CUnitAbstractionInfo description = self.GetDescription(G::LocalInfo::Key());
            ok = dialog.CopyIn((data.*G::kGetLocalInfo)(unit), description) && ok;
        }
        if (self.Flag(kCallAgentGatewayFqdn)) {
            ok = dialog.CopyIn((data.*G::kGetGatewayFqdn)(unit)) && ok;
        }
        if (self.Flag(kCallAgentUnitFqdn)) {
            const CUnitAbstractionInfo description = self.GetDescription(CUnitFqdn::Key());
            ok = dialog.CopyIn(data.GetUnitFqdn(unit), description) && ok;
        }
        if (self.Flag(kCallAgentEndPoint_v2)) {
            ok = dialog.CopyIn((data.*G::kGetEndPoint_v2)(unit)) && ok;
        }
        if (self.Flag(kCallAgentEndPoint)) {
            ok = dialog.CopyIn(ReadTableRows(
                     [&] { return (data.*G::kGetEndPointCount)(unit); },
                     [&](int row) { return (data.*G::kGetEndPoint)(unit, row); })) &&
                 ok;
        }
        return ok;
    };
    spec.writes = [&] {
        using Lines = std::vector<std::string>;
        // Refers to the dialog's own copies, so the setter lambdas can still use it after this
        // function has returned.
        const auto& c = dialog.Copies();
        // The FQDN groups go to every target with the edited unit's values;
        // the endpoints are one unit's own and go to one target only.
        const size_t targets = dialog.Targets().size();
        // Worked out when writes is called, so it follows the targets the dialog holds at that
        // moment.
        const bool one = targets == 1;
        // Goes into at most one of the two endpoint entries, as WritesLocalName is false once the
        // endpoint table was read.
        const std::string dropped = OneUnitEditLine(G::kTexts.logTitle + std::string(" endpoints"),
                                                    GridEdited(dialog.Grid()), targets);
        return std::vector<SGroupWrite>{
            {c.server.Read(), 1,
             [&data, &c](const CUnitId& s, const CUnitId& t, Lines& lines) {
                 (data.*G::kSetServer)(s, {t}, *c.server, lines);
             }},
            {c.localInfo.Read(), 1,
             [&data, &c](const CUnitId& s, const CUnitId& t, Lines& lines) {
                 (data.*G::kSetLocalInfo)(s, {t}, *c.localInfo, lines);
             }},
            {c.gatewayFqdn.Read(), 1,
             [&data, &c](const CUnitId& s, const CUnitId& t, Lines& lines) {
                 (data.*G::kSetGatewayFqdn)(s, {t}, *c.gatewayFqdn, lines);
             }},
            {c.unitFqdn.Read(), 1,
             [&data, &c](const CUnitId& s, const CUnitId& t, Lines& lines) {
                 data.SetUnitFqdnForUnits(s, {t}, *c.unitFqdn, lines);
             }},
            {dialog.WritesLocalName() && one, 1,
             [&data, &c](const CUnitId& s, const CUnitId& t, Lines& lines) {
                 (data.*G::kSetEndPoint_v2)(s, {t}, *c.endPoint_v2, lines);
             },
             dialog.WritesLocalName() ? dropped : std::string()},
            {c.endPoints.Read() && one, static_cast<int>(c.endPoints->size()),
             [&data, &c](const CUnitId& s, const CUnitId& t, Lines& lines) {
                 (data.*G::kSetEndPoint)(s, {t}, *c.endPoints, lines);
             },
             c.endPoints.Read() ? dropped : std::string()},
        };
    };
    RunGroupEdit(*this, edit, G::kTexts.logTitle);
}

// The member bodies are in this file, so other files link against these two instantiations; a
// further group needs its own line.
template class TCallAgentTemplate<SMgcpGroup>;
template class TCallAgentTemplate<SNcsGroup>;
