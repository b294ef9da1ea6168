/*
 * Decides whether a unit gets the software download page, and opens the dialog that fits the
 * unit's groups. Edit picks the classic or the fifth-generation variant from the flags. Both
 * variants fill a shared edit specification with a dialog, a read callback that loads the groups
 * from the document's data collection, and a writes callback that lists how each group is sent to
 * a target. RunGroupEdit then takes over the specification.
 */
#include "client/pages/SoftwareDownloadConfigTemplate.h"

#include "client/pages/GroupEdit.h"
#include "client/pages/SoftwareDownloadConfigDlg.h"
#include "client/pages/SoftwareDownloadConfigView.h"
#include "client/pages/SoftwareDownloadConfig_gen5Dlg.h"
#include "client/pages/TableRows.h"
#include "client/session/FleetwardenClientDoc.h"
#include "client/shell/fleetview/LeftView.h"

namespace {
// The message log's title; the leading blank is the system's own.
const char* const kLogTitle = " Software Download";
using Lines = std::vector<std::string>;
} // namespace

// The page appears in two cases: all four classic groups are there, or at least one of the groups
// from kTransfer to kLastInstallation is. Three of the four classic groups alone are not enough.
bool CSoftwareDownloadConfigTemplate::CreationRule(CUnitTemplate&, std::vector<bool>& flags)
{
    // An index beyond the end counts as not set, so a short flag vector is no error.
    const auto set = [&flags](size_t i) { return i < flags.size() && flags[i]; };
    if (set(kDownload) && set(kConfig) && set(kCurrentIpConfig) && set(kLastStatus)) {
        return true;
    }
    // Walks the enumerators by value, so whatever is placed between these two also makes the page
    // appear.
    for (size_t i = kTransfer; i <= kLastInstallation; ++i) {
        if (set(i)) {
            return true;
        }
    }
    return false;
}

int CSoftwareDownloadConfigTemplate::GetViewIndex()
{
    return SPageIndex<CSoftwareDownloadConfigView>::index;
}

void CSoftwareDownloadConfigTemplate::Edit()
{
    if (m_view == nullptr || m_doc == nullptr) {
        return;
    }
    // One fifth-generation group is enough for that dialog, even if classic groups are flagged
    // too.
    if (Flag(kTransfer) || Flag(kPacksConfig) || Flag(kConfiguredPacks)) {
        EditGen5();
    } else {
        EditClassic();
    }
}

void CSoftwareDownloadConfigTemplate::EditClassic()
{
    CFleetwardenClientDoc& doc = *m_doc;
    CAbstractionDataCollection& data = doc.GetAbstractionDataCollection();
    const auto edit = NewGroupEdit();
    SGroupEdit& spec = *edit;
    CSoftwareDownloadConfigDlg& dialog = spec.Make<CSoftwareDownloadConfigDlg>(*this, m_view->GetPrompter(), nullptr);
    // The callbacks capture by reference, so the unit and the flags are handed to the
    // specification and used through the references it returns. Plain locals would be gone if a
    // callback ran after this method had returned.
    const CUnitId& unit = spec.Keep(m_unitId);
    const bool& download = spec.Keep(Flag(kDownload));
    const bool& config = spec.Keep(Flag(kConfig));
    const bool& ex = spec.Keep(Flag(kConfigEx));
    spec.read = [&] {
        bool ok = true;
        if (download) {
            // The call stands to the left of && on purpose: with ok first, one failed group would
            // keep the later ones from being read at all.
            ok = dialog.CopyIn(data.GetSoftwareDownload(unit)) && ok;
        }
        if (config) {
            CUnitAbstractionInfo info;
            doc.GetAbstractionInfoCollection().GetAbstractionInfo(unit.m_unitType, CSoftwareDownloadConfig::Key(),
                                                                  info);
            ok = dialog.SetSoftwareDownloadConfig(data.GetSoftwareDownloadConfig(unit), info) && ok;
        }
        if (ex) {
            ok = dialog.CopyIn(data.GetSoftwareDownloadConfigEx(unit)) && ok;
        }
        return ok;
    };
    spec.writes = [&] {
        // Each entry gives a group's flag, its number of rows and its writer. A writer fetches the
        // copy from the dialog only when it runs, so it sends what SaveCopies has stored by then,
        // to the single target it is given.
        return std::vector<SGroupWrite>{
            {download, 1,
             [&data, &dialog](const CUnitId& s, const CUnitId& t, Lines& lines) {
                 data.SetSoftwareDownloadForUnits(s, {t}, *dialog.Copies().download, lines);
             }},
            {config, 1,
             [&data, &dialog](const CUnitId& s, const CUnitId& t, Lines& lines) {
                 data.SetSoftwareDownloadConfigForUnits(s, {t}, *dialog.Copies().config, lines);
             }},
            {ex, 1,
             [&data, &dialog](const CUnitId& s, const CUnitId& t, Lines& lines) {
                 data.SetSoftwareDownloadConfigExForUnits(s, {t}, *dialog.Copies().ex, lines);
             }},
        };
    };
    RunGroupEdit(*this, edit, kLogTitle);
}

void CSoftwareDownloadConfigTemplate::EditGen5()
{
    CFleetwardenClientDoc& doc = *m_doc;
    CAbstractionDataCollection& data = doc.GetAbstractionDataCollection();
    const auto edit = NewGroupEdit();
    SGroupEdit& spec = *edit;
    CSoftwareDownloadConfig_gen5Dlg& dialog =
        spec.Make<CSoftwareDownloadConfig_gen5Dlg>(*this, m_view->GetPrompter(), nullptr);
    const CUnitId& unit = spec.Keep(m_unitId);
    const bool& transfer = spec.Keep(Flag(kTransfer));
    const bool& packsConfig = spec.Keep(Flag(kPacksConfig));
    const bool& configured = spec.Keep(Flag(kConfiguredPacks));
    // Follows the same pattern as the classic variant: groups without a flag are skipped, and a
    // failure is remembered without stopping the remaining reads.
    spec.read = [&] {
        bool ok = true;
        CAbstractionInfoCollection& infos = doc.GetAbstractionInfoCollection();
        if (transfer) {
            CUnitAbstractionInfo info;
            infos.GetAbstractionInfo(unit.m_unitType, CTransferConfig_gen5::Key(), info);
            ok = dialog.SetTransferConfig(data.GetTransferConfig_gen5(unit), info) && ok;
        }
        if (packsConfig) {
            CUnitAbstractionInfo info;
            infos.GetAbstractionInfo(unit.m_unitType, CFirmwarePacksConfig_gen5::Key(), info);
            ok = dialog.SetFirmwarePacksConfig(data.GetFirmwarePacksConfig_gen5(unit), info) && ok;
        }
        if (configured) {
            // The table is gathered row by row from a count and an index callback, then copied
            // into the dialog as a whole.
            ok = dialog.CopyIn(
                     ReadTableRows([&] { return data.GetConfiguredFirmwarePacks_gen5Count(unit); },
                                   [&](int i) { return data.GetConfiguredFirmwarePacks_gen5(unit, i); })) &&
                 ok;
        }
        return ok;
    };
    spec.writes = [&] {
        // Counted when the writes are requested, after the table was read. A table of five packs
        // is entered with 5 rows, where the single-structure groups have 1.
        const int rows = static_cast<int>(dialog.Copies().configuredRows->size());
        return std::vector<SGroupWrite>{
            {transfer, 1,
             [&data, &dialog](const CUnitId& s, const CUnitId& t, Lines& lines) {
                 data.SetTransferConfig_gen5ForUnits(s, {t}, *dialog.Copies().transfer, lines);
             }},
            {packsConfig, 1,
             [&data, &dialog](const CUnitId& s, const CUnitId& t, Lines& lines) {
                 data.SetFirmwarePacksConfig_gen5ForUnits(s, {t}, *dialog.Copies().packsConfig, lines);
             }},
            {configured, rows,
             [&data, &dialog](const CUnitId& s, const CUnitId& t, Lines& lines) {
                 data.SetConfiguredFirmwarePacks_gen5ForUnits(s, {t}, *dialog.Copies().configuredRows, lines);
             }},
        };
    };
    RunGroupEdit(*this, edit, kLogTitle);
}
