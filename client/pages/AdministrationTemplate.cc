/*
 * Opens, reads and writes the administration settings of one unit, with one dialog for classic
 * units and another for the fifth generation. The item's flags say which structures the unit has
 * and so which are asked for and written. Edit itself only prepares the work: it fills a group
 * edit with closures for the read, the step after it and the writes, then hands it to
 * RunGroupEdit. A fifth-generation uplink can come from two carriers; ApplyVersionRule settles
 * which when the version is known, otherwise FillView and Edit learn it from what the unit
 * delivers and pass it to KeepUplinkCarrier.
 */
#include "client/pages/AdministrationTemplate.h"

#include "client/pages/AdministrationDlg.h"
#include "client/pages/AdministrationView.h"
#include "client/pages/Administration_gen5Dlg.h"
#include "client/pages/GroupEdit.h"
#include "client/session/FleetwardenClientDoc.h"
#include "client/shell/fleetview/LeftView.h"

namespace {

using T = CAdministrationTemplate;
using Lines = std::vector<std::string>;

// A unit applies its address, host and uplink settings a moment after
// the write answers: the page is read again only then.
constexpr int kSettleMs = 1000;

// The uplink flags of one Edit: what the reads found, kept by the item.
struct SUplinkFlags {
    // Both carriers may start out open, but after the read at most one of uplink and interfaces is
    // still set. The ppp flag goes with interfaces, because the uplink structure brings PPP fields
    // of its own.
    bool uplink = false;
    bool interfaces = false;
    bool ppp = false;
};

} // namespace

// One open flag is enough. The list holds the eight structures the fifth-generation dialog can
// write; status and current-value structures such as kUplinkStatus_gen5 do not count by
// themselves.
bool CAdministrationTemplate::IsFifthGeneration(const std::vector<bool>& flags)
{
    for (int index : {kUplinkConfig_gen5, kHostConfig_gen5, kSntpConfig_gen5, kDefaultGatwayConfig_gen5,
                      kDnsConfig_gen5, kDnsSourceConfig_gen5, kNetworkInterfaces_gen5, kPppConfig_gen5}) {
        // The size test comes first, so a vector shorter than the enum is accepted and its missing
        // flags count as closed.
        if (static_cast<size_t>(index) < flags.size() && flags[index]) {
            return true;
        }
    }
    return false;
}

// Changes the flags in place. A non-null version must point to at least three numbers, and a
// vector too short for all flags is left untouched.
void CAdministrationTemplate::ApplyVersionRule(const int* version, std::vector<bool>& flags)
{
    if (version == nullptr || flags.size() < kFlagCount) {
        return;
    }
    // The three numbers are compared from left to right, and the first difference decides. 2.0.30
    // is lower because 30 < 31, so the unit uses its uplink structure; 2.0.31 is equal and 2.1.0
    // is higher at the second number, so both use the network interfaces.
    const int interfacesFrom[] = {2, 0, 31};
    const bool interfaces =
        !std::lexicographical_compare(version, version + 3, interfacesFrom, interfacesFrom + 3);
    // Flags are only cleared here, so a structure the unit did not have in the first place is not
    // opened by its version.
    if (interfaces) {
        flags[kUplinkConfig_gen5] = false;
    } else {
        // The separate PPP structure is closed along with the interfaces it belongs to.
        flags[kNetworkInterfaces_gen5] = false;
        flags[kPppConfig_gen5] = false;
    }
}

int CAdministrationTemplate::GetViewIndex()
{
    return SPageIndex<CAdministrationView>::index;
}

void CAdministrationTemplate::KeepUplinkCarrier(bool structure, bool interfaces, bool ppp)
{
    // Nothing changes once one carrier is closed, so a choice already made stands. Equal arguments
    // mean the read gave no answer: with both false, both carriers stay open and a later read can
    // still decide.
    if (!Flag(kUplinkConfig_gen5) || !Flag(kNetworkInterfaces_gen5) || structure == interfaces) {
        return;
    }
    SetFlag(kUplinkConfig_gen5, structure);
    SetFlag(kNetworkInterfaces_gen5, interfaces);
    SetFlag(kPppConfig_gen5, ppp);
}

void CAdministrationTemplate::FillView(QWidget* view)
{
    // The cast gives null for a view of another kind; the callback below tests for that before it
    // uses the page.
    auto* page = dynamic_cast<CAdministrationView*>(view);
    // The page's read ends after this returns; this item is asked only when
    // its copies are kept, which needs it alive and selected.
    LoadPage(view, [this, page] {
        // The page may have moved on to another unit by the time its read ends, so its uplink
        // source counts for this item only if the MAC addresses match.
        if (page != nullptr && page->GetUnitId().m_macAddress == m_unitId.m_macAddress) {
            const CAdministrationView::EUplinkSource source = page->GetUplinkSource();
            // A page without a source yields false for all three arguments, which
            // KeepUplinkCarrier takes as no answer. A page that found its uplink in the interfaces
            // yields false, true and the present PPP flag.
            KeepUplinkCarrier(source == CAdministrationView::kUplinkStructure,
                              source == CAdministrationView::kUplinkInterfaces,
                              source == CAdministrationView::kUplinkInterfaces && Flag(kPppConfig_gen5));
        }
    });
}

void CAdministrationTemplate::Edit()
{
    // The document supplies the data and the view supplies the prompter for the dialog; without
    // either one there is nothing to open.
    if (m_view == nullptr || m_doc == nullptr) {
        return;
    }
    CFleetwardenClientDoc& doc = *m_doc;
    CAbstractionDataCollection& data = doc.GetAbstractionDataCollection();
    CAbstractionInfoCollection& infos = doc.GetAbstractionInfoCollection();
    const auto edit = NewGroupEdit();
    SGroupEdit& spec = *edit;
    // The closures below capture by reference, so what they use must live in the group edit, the
    // item or the document. That is why the unit, the flags and the helpers go through Keep and
    // the dialogs through Make: a plain local captured that way would be gone once Edit has
    // returned.
    const CUnitId& unit = spec.Keep(m_unitId);
    const long type = unit.m_unitType;
    const std::vector<bool>& flags = spec.Keep(m_flags);
    const auto& flag = spec.Keep([&flags](int index) { return flags[index]; });
    // The type is captured by value because it is a local of Edit, while infos refers to a
    // collection of the document.
    const auto& info = spec.Keep([&infos, type](const char* key) {
        CUnitAbstractionInfo result;
        infos.GetAbstractionInfo(type, key, result);
        return result;
    });
    spec.settleMs = kSettleMs;

    if (!IsFifthGeneration(flags)) {
        CAdministrationDlg& dialog = spec.Make<CAdministrationDlg>(*this, m_view->GetPrompter(), nullptr);
        spec.read = [&] {
            bool ok = true;
            // The result is combined after the copy was made, so one failure does not stop the
            // reads that follow and the dialog gets what the unit does deliver. If SNTP fails and
            // syslog then loads, ok is true && false, which stays false.
            const auto keep = [&ok](bool loaded) { ok = loaded && ok; };
            if (flag(kFleetwardenConfig)) {
                keep(dialog.CopyIn(data.GetFleetwardenConfig(unit)));
            }
            if (flag(kSntpConfig)) {
                keep(dialog.CopyIn(data.GetSntpConfig(unit)));
            }
            if (flag(kUnitIpConfig)) {
                keep(dialog.CopyIn(data.GetUnitIpConfig(unit)));
            }
            if (flag(kSyslog)) {
                // Syslog needs the abstraction info of this unit type as well, and therefore goes
                // through the dialog's own CopyIn overload.
                const CUnitAbstractionInfo syslogInfo = info(CSyslog::Key());
                keep(dialog.CopyIn(data.GetSyslog(unit), syslogInfo));
            }
            if (flag(kSoftwareDownloadV2)) {
                keep(dialog.CopyIn(data.GetSoftwareDownloadV2(unit)));
            }
            if (flag(kCurrentSoftwareDownloadV2IpConfig)) {
                keep(dialog.CopyIn(data.GetCurrentSoftwareDownloadV2IpConfig(unit)));
            }
            if (flag(kSoftwareDownload)) {
                keep(dialog.CopyIn(data.GetSoftwareDownload(unit)));
            }
            if (flag(kCurrentIpConfig)) {
                keep(dialog.CopyIn(data.GetCurrentIpConfig(unit)));
            }
            return ok;
        };
        // The conditions are worked out when this closure runs, not when it is set up, so
        // IpAllowed answers for the targets and the exclusion as they stand then. Each entry holds
        // its condition, the number of steps it counts for and the write itself.
        spec.writes = [&] {
            const auto& c = dialog.Copies();
            return std::vector<SGroupWrite>{
                {flag(kUnitIpConfig) && dialog.IpAllowed(), 1,
                 [&](const CUnitId& s, const CUnitId& t, Lines& lines) {
                     // Here s is the edited unit and t one target: the call takes a list but is
                     // given a single unit at a time, and its messages are collected in lines.
                     data.SetUnitIpConfigForUnits(s, {t}, *c.ip, lines);
                 }},
                {flag(kFleetwardenConfig), 1,
                 [&](const CUnitId& s, const CUnitId& t, Lines& lines) {
                     data.SetFleetwardenConfigForUnits(s, {t}, *c.fleetwarden, lines);
                 }},
                {flag(kSntpConfig), 1,
                 [&](const CUnitId& s, const CUnitId& t, Lines& lines) {
                     data.SetSntpConfigForUnits(s, {t}, *c.sntp, lines);
                 }},
                {flag(kSyslog), 1,
                 [&](const CUnitId& s, const CUnitId& t, Lines& lines) {
                     data.SetSyslogForUnits(s, {t}, *c.syslog, lines);
                 }},
                {flag(kSoftwareDownloadV2), 1,
                 [&](const CUnitId& s, const CUnitId& t, Lines& lines) {
                     data.SetSoftwareDownloadV2ForUnits(s, {t}, *c.downloadV2, lines);
                 }},
                {flag(kSoftwareDownload), 1,
                 [&](const CUnitId& s, const CUnitId& t, Lines& lines) {
                     data.SetSoftwareDownloadForUnits(s, {t}, *c.download, lines);
                 }},
            };
        };
        RunGroupEdit(*this, edit, "Administration");
        return;
    }

    CAdministration_gen5Dlg& dialog = spec.Make<CAdministration_gen5Dlg>(*this, m_view->GetPrompter(), nullptr);
    // Found by the read, kept by the item afterwards and used by the writes.
    SUplinkFlags& found =
        spec.Keep(SUplinkFlags{flag(kUplinkConfig_gen5), flag(kNetworkInterfaces_gen5), flag(kPppConfig_gen5)});
    // Narrows found while it reads and leaves the flags alone, so that the check further down can
    // tell a carrier that failed from one the unit does not have.
    spec.read = [&] {
        bool ok = true;
        const auto keep = [&ok](bool loaded) { ok = loaded && ok; };
        // The uplink comes from the one carrier the item keeps. Both are
        // open only while the unit's version is unknown: the structure is
        // tried first, and the carrier the unit delivers is kept.
        if (found.uplink) {
            const CUnitAbstractionInfo uplinkInfo = info(CUplinkConfig_gen5::Key());
            const CUplinkConfig_gen5 uplink = data.GetUplinkConfig_gen5(unit);
            // The load state is tested here instead of going through keep, because a structure
            // that does not load is no failure as long as the interfaces can still supply the
            // uplink.
            if (uplink.GetLoadState() == CUnitData::kLoaded) {
                // With the structure loaded, the interfaces and their PPP structure are neither
                // read nor written.
                found.interfaces = false;
                found.ppp = false;
                dialog.SetUplinkConfig(uplink, uplinkInfo);
            } else {
                found.uplink = false;
            }
        }
        if (found.interfaces) {
            const CUnitAbstractionInfo interfacesInfo = info(CNetworkInterfaces_gen5::Key());
            const int count = data.GetNetworkInterfaces_gen5Count(unit);
            // A negative count is raised to zero before it becomes a size; converted directly, it
            // would ask for a huge vector.
            std::vector<CNetworkInterfaces_gen5> rows(static_cast<size_t>(std::max(count, 0)));
            for (int i = 0; i < count && found.interfaces; ++i) {
                rows[i] = data.GetNetworkInterfaces_gen5(unit, i);
                // The rows count as a whole. With three rows and the second unreadable, the loop
                // ends before the third and the dialog is given none of them. A count of zero
                // skips the loop, leaves the flag set and passes on an empty list.
                found.interfaces = rows[i].GetLoadState() == CUnitData::kLoaded;
            }
            if (found.interfaces) {
                dialog.SetNetworkInterfacesRows(rows, interfacesInfo);
            } else {
                found.ppp = false;
            }
        }
        // The test of the flags keeps a unit that has neither carrier from being reported as a
        // failed read.
        if (!found.uplink && !found.interfaces && (flag(kUplinkConfig_gen5) || flag(kNetworkInterfaces_gen5))) {
            // The carrier could not be read: the unit is not answering.
            ok = false;
        }
        // Must come after both carriers were tried, since either of them can clear this flag.
        if (found.ppp) {
            const CUnitAbstractionInfo pppInfo = info(CPppConfig_gen5::Key());
            keep(dialog.SetPppConfig(data.GetPppConfig_gen5(unit), pppInfo));
        }
        if (flag(kHostConfig_gen5)) {
            keep(dialog.CopyIn(data.GetHostConfig_gen5(unit)));
        }
        if (flag(kSntpConfig_gen5)) {
            keep(dialog.CopyIn(data.GetSntpConfig_gen5(unit)));
        }
        if (flag(kDefaultGatwayConfig_gen5)) {
            keep(dialog.CopyIn(data.GetDefaultGatwayConfig_gen5(unit)));
        }
        if (flag(kDnsSourceConfig_gen5)) {
            keep(dialog.CopyIn(data.GetDnsSourceConfig_gen5(unit)));
        }
        if (flag(kDnsConfig_gen5)) {
            const int count = data.GetDnsConfig_gen5Count(unit);
            std::vector<CDnsConfig_gen5> rows;
            // A count of zero or less leaves the list empty. The rows are gathered unchecked, and
            // the result of CopyIn tells whether they could be used.
            for (int i = 0; i < count; ++i) {
                rows.push_back(data.GetDnsConfig_gen5(unit, i));
            }
            keep(dialog.CopyIn(rows));
        }
        return ok;
    };
    // Carries the outcome over to the item's own flags, which the read did not touch. If neither
    // carrier was found, KeepUplinkCarrier leaves both open.
    spec.afterRead = [&] { KeepUplinkCarrier(found.uplink, found.interfaces, found.ppp); };
    spec.writes = [&] {
        const auto& c = dialog.Copies();
        // One answer governs the host, uplink, interface and PPP writes. SNTP, gateway and DNS
        // depend on their flags alone. The uplink entries test found instead of the flags, so a
        // carrier that did not deliver is not written.
        const bool allowed = dialog.WriteAllowed();
        // The interface row is the edited unit's own, chosen targets or
        // none; it counts no step.
        SGroupWrite interfaceRow{found.interfaces && allowed && c.selectedInterface >= 0, 0,
                                 [&](const CUnitId& s, const CUnitId&, Lines& lines) {
                                     // This call reports in a single string, which is added to the
                                     // list so that its message arrives like those of the other
                                     // writes. A negative selectedInterface means no row, and the
                                     // condition above keeps it from being used as an index.
                                     std::string line;
                                     data.SetNetworkInterfaces_gen5(s, c.selectedInterface,
                                                                    (*c.interfaceRows)[c.selectedInterface], line);
                                     lines.push_back(line);
                                 }};
        // The closure ignores its target and writes to s, so running it for several targets would
        // write the same row of the edited unit again each time.
        interfaceRow.sourceOnly = true;
        // DNS counts one step for each row: two servers make two steps, though a single call
        // writes them. The size is taken even when the DNS flag is closed, so dnsRows has to be
        // usable in that case too.
        return std::vector<SGroupWrite>{
            {flag(kSntpConfig_gen5), 1,
             [&](const CUnitId& s, const CUnitId& t, Lines& lines) {
                 data.SetSntpConfig_gen5ForUnits(s, {t}, *c.sntp, lines);
             }},
            {flag(kDefaultGatwayConfig_gen5), 1,
             [&](const CUnitId& s, const CUnitId& t, Lines& lines) {
                 data.SetDefaultGatwayConfig_gen5ForUnits(s, {t}, *c.gateway, lines);
             }},
            {flag(kDnsSourceConfig_gen5), 1,
             [&](const CUnitId& s, const CUnitId& t, Lines& lines) {
                 data.SetDnsSourceConfig_gen5ForUnits(s, {t}, *c.dnsSource, lines);
             }},
            {flag(kDnsConfig_gen5), static_cast<int>(c.dnsRows->size()),
             [&](const CUnitId& s, const CUnitId& t, Lines& lines) {
                 data.SetDnsConfig_gen5ForUnits(s, {t}, *c.dnsRows, lines);
             }},
            {flag(kHostConfig_gen5) && allowed, 1,
             [&](const CUnitId& s, const CUnitId& t, Lines& lines) {
                 data.SetHostConfig_gen5ForUnits(s, {t}, *c.host, lines);
             }},
            {found.uplink && allowed, 1,
             [&](const CUnitId& s, const CUnitId& t, Lines& lines) {
                 data.SetUplinkConfig_gen5ForUnits(s, {t}, *c.uplink, lines);
             }},
            interfaceRow,
            {found.ppp && allowed, 1,
             [&](const CUnitId& s, const CUnitId& t, Lines& lines) {
                 data.SetPppConfig_gen5ForUnits(s, {t}, *c.ppp, lines);
             }},
        };
    };
    RunGroupEdit(*this, edit, "Administration");
}
