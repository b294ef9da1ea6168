/*
 * Runs the edit of the subscriber services item and holds the one table of services that the
 * dialog's columns and the page are laid out from. Edit assembles a group edit from a dialog that
 * owns the working copies, a read step that fills them from the document's data collection, and a
 * write step that passes them on for a source and a target unit. The item's flags decide which
 * tables are read. RunGroupEdit comes last because it needs both steps in place.
 */
#include "client/pages/ServicesTemplate.h"

#include "client/model/GroupHolders.h"
#include "client/pages/GroupEdit.h"
#include "client/pages/GroupPage.h"
#include "client/pages/ServicesDlg.h"
#include "client/pages/ServicesView.h"
#include "client/session/FleetwardenClientDoc.h"
#include "client/shell/fleetview/LeftView.h"

const std::vector<SServiceEntry>& ServiceEntries()
{
    using T = CServicesTemplate;
    using G = CServicesCommonGroup;
    // The entries keep the addresses of the field names, not their text, so building the table
    // doesn't depend on those strings being initialised first. The order is the display order, and
    // column indexes refer to it.
    static const std::vector<SServiceEntry> entries = {
        {"Attended Transfer", T::kCommonGroup, &G::s_strAttendedTransferEnableField,
         &G::s_strAttendedTransferStatusField, 13},
        {"Blind Transfer", T::kBlindTransfer, &CServiceBlindTransfer::s_strEnableField,
         &CServiceBlindTransfer::s_strStatusField, 10},
        {"Call Hold", T::kCommonGroup, &G::s_strCallHoldEnableField, &G::s_strCallHoldStatusField, 7},
        {"Call Waiting", T::kCommonGroup, &G::s_strCallWaitingEnableField, &G::s_strCallWaitingStatusField, 9},
        {"Conference", T::kConference, &CServiceConference::s_strEnableField, &CServiceConference::s_strStatusField,
         9},
        {"Second Call", T::kCommonGroup, &G::s_strSecondCallEnableField, &G::s_strSecondCallStatusField, 0},
    };
    return entries;
}

int CServicesTemplate::GetViewIndex()
{
    return SPageIndex<CServicesView>::index;
}

void CServicesTemplate::Edit()
{
    // The prompter comes from the view and the data from the document, so there is nothing to edit
    // with unless both are present.
    if (m_view == nullptr || m_doc == nullptr) {
        return;
    }
    CFleetwardenClientDoc& doc = *m_doc;
    CAbstractionDataCollection& data = doc.GetAbstractionDataCollection();
    const auto edit = NewGroupEdit();
    SGroupEdit& spec = *edit;
    CServicesDlg& dialog =
        spec.Make<CServicesDlg>(*this, doc.GetAbstractionInfoCollection(), m_view->GetPrompter(), nullptr);
    // The steps below capture by reference, so they work on what Keep returns and not on the
    // item's own members.
    const CUnitId& unit = spec.Keep(m_unitId);
    const CItemCopy& self = spec.Keep(CItemCopy(*this));
    spec.read = [&] {
        // In each line below CopyIn stands to the left of "&& ok", so a failed table doesn't stop
        // the later ones from being read; one failure still makes the whole result false.
        bool ok = true;
        if (self.Flag(kCallWaitingDigitMap)) {
            ok = dialog.CopyIn(data.GetServiceCallWaitingDigitMap(unit)) && ok;
        }
        if (self.Flag(kBlindTransfer)) {
            ok = dialog.CopyIn(ReadTableRows<CServiceBlindTransfer>(
                     data.GetServiceBlindTransferCount(unit),
                     [&](int row) { return data.GetServiceBlindTransfer(unit, row); })) &&
                 ok;
        }
        if (self.Flag(kConference)) {
            ok = dialog.CopyIn(ReadTableRows<CServiceConference>(
                     data.GetServiceConferenceCount(unit),
                     [&](int row) { return data.GetServiceConference(unit, row); })) &&
                 ok;
        }
        if (self.Flag(kCommonGroup)) {
            ok = dialog.CopyIn(ReadTableRows<CServicesCommonGroup>(
                     data.GetServicesCommonGroupCount(unit),
                     [&](int row) { return data.GetServicesCommonGroup(unit, row); })) &&
                 ok;
        }
        return ok;
    };
    spec.writes = [&] {
        using Lines = std::vector<std::string>;
        const CServicesDlg::SCopies& c = dialog.Copies();
        // Each table has an entry here whatever the flags say, and passes on its copy's Read()
        // state. The digit map is a single value without rows, so its entry is written out with a
        // 1 where the others give TableWrite their row vector.
        return std::vector<SGroupWrite>{
            {c.digitMap.Read(), 1,
             [&](const CUnitId& s, const CUnitId& t, Lines& lines) {
                 // The setter takes a list of targets; this step gets one target per call and
                 // wraps it as a list of one.
                 data.SetServiceCallWaitingDigitMapForUnits(s, {t}, *c.digitMap, lines);
             }},
            TableWrite(c.blindTransfer.Read(), *c.blindTransfer,
                  [&](const CUnitId& s, const CUnitId& t, Lines& lines) {
                      data.SetServiceBlindTransferForUnits(s, {t}, *c.blindTransfer, lines);
                  }),
            TableWrite(c.conference.Read(), *c.conference,
                  [&](const CUnitId& s, const CUnitId& t, Lines& lines) {
                      data.SetServiceConferenceForUnits(s, {t}, *c.conference, lines);
                  }),
            TableWrite(c.commonGroup.Read(), *c.commonGroup,
                  [&](const CUnitId& s, const CUnitId& t, Lines& lines) {
                      data.SetServicesCommonGroupForUnits(s, {t}, *c.commonGroup, lines);
                  }),
        };
    };
    RunGroupEdit(*this, edit, "Subscriber Services");
}
