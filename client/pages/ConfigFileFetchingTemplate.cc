/*
 * Opens the edit dialog for the configuration file fetching item and describes to the group edit
 * how to read and write its values. Edit builds a spec with a dialog, a read step and a list of
 * writes, then hands it to RunGroupEdit. The item's flags decide which of the three editable
 * groups take part in both steps.
 */
#include "client/pages/ConfigFileFetchingTemplate.h"

#include "client/pages/ConfigFileFetchingDlg.h"
#include "client/pages/ConfigFileFetchingView.h"
#include "client/pages/GroupEdit.h"
#include "client/session/FleetwardenClientDoc.h"
#include "client/shell/fleetview/LeftView.h"

int CConfigFileFetchingTemplate::GetViewIndex()
{
    return SPageIndex<CConfigFileFetchingView>::index;
}

void CConfigFileFetchingTemplate::Edit()
{
    if (m_view == nullptr || m_doc == nullptr) {
        return;
    }
    CFleetwardenClientDoc& doc = *m_doc;
    CAbstractionDataCollection& data = doc.GetAbstractionDataCollection();
    const auto edit = NewGroupEdit();
    SGroupEdit& spec = *edit;
    CConfigFileFetchingDlg& dialog = spec.Make<CConfigFileFetchingDlg>(*this, m_view->GetPrompter(), nullptr);
    // The closures below capture by reference, so the unit and the flags are stored in the spec
    // through Keep. Plain locals would dangle if a closure ran after Edit had returned.
    const CUnitId& unit = spec.Keep(m_unitId);
    const bool& fetching = spec.Keep(Flag(kFetching));
    const bool& ex = spec.Keep(Flag(kEx));
    const bool& ipConfig = spec.Keep(Flag(kIpConfig));
    spec.read = [&] {
        bool ok = true;
        if (ipConfig) {
            // CopyIn stands before `&& ok` so that it runs even after an earlier failure. If the
            // IP group fails, the others are still read, and the result stays false.
            ok = dialog.CopyIn(data.GetConfigFileFetchingIpConfig(unit)) && ok;
        }
        if (fetching) {
            CUnitAbstractionInfo info;
            doc.GetAbstractionInfoCollection().GetAbstractionInfo(unit.m_unitType, CConfigFileFetching::Key(), info);
            ok = dialog.CopyIn(data.GetConfigFileFetching(unit), info) && ok;
        }
        if (ex) {
            ok = dialog.CopyIn(data.GetConfigFileFetchingEx(unit)) && ok;
        }
        return ok;
    };
    // Each entry carries its group's flag and a closure for one pair of units. The closures look
    // up dialog.Copies() when they are called, so they send what the dialog holds at that time and
    // not what it held when the list was made.
    spec.writes = [&] {
        using Lines = std::vector<std::string>;
        return std::vector<SGroupWrite>{
            {ipConfig, 1,
             [&data, &dialog](const CUnitId& s, const CUnitId& t, Lines& lines) {
                 data.SetConfigFileFetchingIpConfigForUnits(s, {t}, *dialog.Copies().ipConfig, lines);
             }},
            {fetching, 1,
             [&data, &dialog](const CUnitId& s, const CUnitId& t, Lines& lines) {
                 data.SetConfigFileFetchingForUnits(s, {t}, *dialog.Copies().fetching, lines);
             }},
            {ex, 1,
             [&data, &dialog](const CUnitId& s, const CUnitId& t, Lines& lines) {
                 data.SetConfigFileFetchingExForUnits(s, {t}, *dialog.Copies().ex, lines);
             }},
        };
    };
    RunGroupEdit(*this, edit, "Configuration File Fetching");
}
