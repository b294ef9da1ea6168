/*
 * Gathers a unit's software download groups and paints them as one table. ReadCopies asks the
 * document's data collection for the groups and returns a commit, which moves the results into a
 * view when it is run on one. OnDraw then works from those members and the flags alone and asks
 * the document for nothing. Reading and drawing use the same flag positions from
 * CSoftwareDownloadConfigTemplate, so a new group needs its flag, its read, its line in the commit
 * and its part in OnDraw.
 */
#include "client/pages/SoftwareDownloadConfigView.h"

#include "client/pages/SoftwareDownloadConfigTemplate.h"
#include "client/session/FleetwardenClientDoc.h"

// Works without a view: the results stay in locals until the commit copies them into one. Each
// group is read under its own flag, and the getter goes in as a lambda so that ReadCopy decides
// whether the collection is asked.
CGroupPage::Commit CSoftwareDownloadConfigView::ReadCopies(CFleetwardenClientDoc& doc, const CUnitId& unit,
                                                           const std::vector<bool>& flags)
{
    using T = CSoftwareDownloadConfigTemplate;
    CAbstractionDataCollection& data = doc.GetAbstractionDataCollection();
    auto download = ReadCopy<CSoftwareDownload>(flags, T::kDownload, [&] { return data.GetSoftwareDownload(unit); });
    auto config =
        ReadCopy<CSoftwareDownloadConfig>(flags, T::kConfig, [&] { return data.GetSoftwareDownloadConfig(unit); });
    auto ex =
        ReadCopy<CSoftwareDownloadConfigEx>(flags, T::kConfigEx, [&] { return data.GetSoftwareDownloadConfigEx(unit); });
    auto current = ReadCopy<CSoftwareDownloadCurrentIpConfig>(
        flags, T::kCurrentIpConfig, [&] { return data.GetSoftwareDownloadCurrentIpConfig(unit); });
    auto status = ReadCopy<CLastSoftwareDownloadStatus>(flags, T::kLastStatus,
                                                        [&] { return data.GetLastSoftwareDownloadStatus(unit); });
    auto transfer =
        ReadCopy<CTransferConfig_gen5>(flags, T::kTransfer, [&] { return data.GetTransferConfig_gen5(unit); });
    auto last = ReadCopy<CLastInstallationFirmwarePacks_gen5>(
        flags, T::kLastInstallation, [&] { return data.GetLastInstallationFirmwarePacks_gen5(unit); });
    auto packs =
        ReadCopy<CFirmwarePacksConfig_gen5>(flags, T::kPacksConfig, [&] { return data.GetFirmwarePacksConfig_gen5(unit); });
    // Row groups take two getters, one for the count and one for the row at an index, because the
    // collection hands rows out singly.
    auto configured = ReadRows<CConfiguredFirmwarePacks_gen5>(
        flags, T::kConfiguredPacks, [&] { return data.GetConfiguredFirmwarePacks_gen5Count(unit); },
        [&](int i) { return data.GetConfiguredFirmwarePacks_gen5(unit, i); });
    auto installed = ReadRows<CInstalledFirmwarePacks_gen5>(
        flags, T::kInstalledPacks, [&] { return data.GetInstalledFirmwarePacks_gen5Count(unit); },
        [&](int i) { return data.GetInstalledFirmwarePacks_gen5(unit, i); });
    // Captures the results by value, so the commit does not depend on doc, unit or flags and can
    // run after this call has returned. All ten results are dereferenced whatever the flags say,
    // so a read must give something to dereference even for a group whose flag is off.
    return CommitTo<CSoftwareDownloadConfigView>([=](CSoftwareDownloadConfigView& self) {
        self.m_download = *download;
        self.m_config = *config;
        self.m_ex = *ex;
        self.m_current = *current;
        self.m_lastStatus = *status;
        self.m_transfer = *transfer;
        self.m_lastInstallation = *last;
        self.m_packsConfig = *packs;
        self.m_configured = *configured;
        self.m_installed = *installed;
    });
}

std::string CSoftwareDownloadConfigView::GetLanguageText() const
{
    return m_packsConfig.GetLanguageText();
}

// The version belongs to the packs configuration group, which can be absent while the configured
// packs are present; the rows then show "n/a" instead.
std::string CSoftwareDownloadConfigView::GetFirmwareVersionText() const
{
    return Flag(CSoftwareDownloadConfigTemplate::kPacksConfig) ? m_packsConfig.GetVersionText() : "n/a";
}

void CSoftwareDownloadConfigView::OnDraw(QPainter& painter, const QRect& client)
{
    using T = CSoftwareDownloadConfigTemplate;
    // Goes to both the header and the scroll sizes, which must agree. The rightmost column used
    // below starts at 47.
    const int width = 52;
    const long type = m_unitId.m_unitType;
    QRect row;
    // The row rectangle starts out null, is passed through the header and every row call, and
    // finally sizes the scroll area. The returned font has to be put back on the painter on both
    // ways out of this method.
    const QFont previous = DrawPageHeader(painter, client, "Software Download", row, width);
    const auto line = [&](const char* label, const std::string& value, int tab) {
        DrawTableRow(painter, label, row, value.c_str(), tab);
    };
    // A false result ends the page here, yet the scroll sizes and the font still have to be set as
    // at the normal end.
    if (!DrawSection(painter, row, "Software Download")) {
        SetPageScrollSizes(row, *this, width);
        painter.setFont(previous);
        return;
    }
    // The flag is tested first, so DrawSection is not called at all for a group the unit lacks.
    // The same order holds for the sections below.
    if (Flag(T::kLastStatus) && DrawSection(painter, row, nullptr, &m_lastStatus)) {
        line("Last Software Download Status", m_lastStatus.GetLastSoftwareDownloadStatusText(type), 24);
    }
    if (Flag(T::kCurrentIpConfig) && DrawSection(painter, row, nullptr, &m_current, Asked(T::kDownload, m_download))) {
        // The configured columns belong to a different group from the current servers. With
        // kDownload off, the primary row shows the current host and port followed by three times
        // "N/A".
        std::string mode = "N/A";
        std::string primary = "N/A";
        std::string primaryPort = "N/A";
        std::string secondary = "N/A";
        std::string secondaryPort = "N/A";
        if (Flag(T::kDownload)) {
            mode = m_download.GetUseDhcpText();
            primary = m_download.GetPrimaryStaticHostText();
            primaryPort = m_download.GetPrimaryStaticPortText();
            secondary = m_download.GetSecondaryStaticHostText();
            secondaryPort = m_download.GetSecondaryStaticPortText();
        }
        // The heading and the two server rows must keep the same tab stops: 13, 24, 30, 36 and 47.
        // The mode is one setting for both servers, so it appears in both rows.
        DrawBoldRow(painter, "Description", row, "Current IP", 13, "Port", 24, "MODE", 30, "Static IP", 36, "Port", 47);
        DrawTableRow(painter, "Primary Server", row, m_current.GetPrimaryHostText().c_str(), 13,
                     m_current.GetPrimaryPortText().c_str(), 24, mode.c_str(), 30, primary.c_str(), 36,
                     primaryPort.c_str(), 47);
        DrawTableRow(painter, "Secondary Server", row, m_current.GetSecondaryHostText().c_str(), 13,
                     m_current.GetSecondaryPortText().c_str(), 24, mode.c_str(), 30, secondary.c_str(), 36,
                     secondaryPort.c_str(), 47);
    }
    if (Flag(T::kConfig) && DrawSection(painter, row, {"Download", true}, &m_config, Asked(T::kDownload, m_download),
                                        Asked(T::kConfigEx, m_ex))) {
        const CSoftwareDownloadConfig& c = m_config;
        // Two pairs share this row: the protocol at 13, and the user name with its label at 24 and
        // its value at 31. The next row leaves its first columns empty so that the password falls
        // under the user name.
        DrawTableRow(painter, "Transfer Protocol", row, c.GetProtocolText(type).c_str(), 13, "Username", 24,
                     c.GetUsernameText().c_str(), 31);
        // The holder masks the password: no character of it is drawn.
        DrawTableRow(painter, "", row, "", 13, "Password", 24, c.GetPasswordText().c_str(), 31);
        DrawTableRow(painter, "", row, "", 13);
        line("Source", c.GetProvisionSourceText(type), 13);
        line("File Location", c.GetFileLocationText(), 13);
        // The path comes from the download group, not the config group, so the row is left out
        // when that group is absent.
        if (Flag(T::kDownload)) {
            line("Image Location", m_download.GetPathText(), 13);
        }
        DrawBoldRow(painter, "Auto-Update", row, nullptr, -1);
        line("On Restart", c.GetRestartEnableText(type), 13);
        line("Periodic", c.GetPeriodicEnableText(type), 13);
        line("Update Every", c.GetUpdatePeriodText(type), 13);
        // Exactly one of the two time rows is drawn. The range wins if the extended group is
        // present and gives a text; with the flag off, or with an empty range, the time of day is
        // shown.
        const std::string range = Flag(T::kConfigEx) ? m_ex.GetTimeRangeText() : std::string();
        if (!range.empty()) {
            line("Time Range", range, 13);
        } else {
            line("Time Of Day", c.GetTimeOfDayText(type), 13);
        }
    }
    // The transfer flag decides for the whole block: the last installation and language rows
    // follow it and not flags of their own.
    if (Flag(T::kTransfer) &&
        DrawSection(painter, row, nullptr, &m_transfer, Asked(T::kLastInstallation, m_lastInstallation),
                    Asked(T::kPacksConfig, m_packsConfig))) {
        DrawBoldRow(painter, "Description", row, "Status", 36);
        line("Last Installation Result", m_lastInstallation.GetLastInstallationResultText(), 36);
        line("Last Successful Installation ", m_lastInstallation.GetLastSuccessfulInstallationText(), 36);
        DrawBoldRow(painter, "Transfer Configuration", row, nullptr, -1);
        line("Host Name ", m_transfer.GetHostNameText(), 36);
        line("Transfer Protocol ", m_transfer.GetProtocolText(), 36);
        line("Location", m_transfer.GetLocationText(), 36);
        line("User Name ", m_transfer.GetUserNameText(), 36);
        DrawBoldRow(painter, "Firmware Packs Configuration", row, nullptr, -1);
        line("Language ", GetLanguageText(), 36);
    }
    if (Flag(T::kConfiguredPacks) && DrawSection(painter, row, "Configured Firmware Packs", m_configured)) {
        DrawBoldRow(painter, "Index", row, "Name", 13, "Version", 36);
        // Fetched once, as configured rows take their version from the shared packs configuration
        // and not from the row.
        const std::string version = GetFirmwareVersionText();
        for (const CConfiguredFirmwarePacks_gen5& pack : m_configured) {
            const std::string name = pack.GetFirmwarePackText();
            // A slot without a pack shows its index alone; otherwise the shared version would
            // stand beside an empty name.
            if (name.empty()) {
                DrawTableRow(painter, pack.GetIndexText().c_str(), row, nullptr, -1);
            } else {
                DrawTableRow(painter, pack.GetIndexText().c_str(), row, name.c_str(), 13, version.c_str(), 36);
            }
        }
    }
    if (Flag(T::kInstalledPacks) && DrawSection(painter, row, "Installed Firmware Packs", m_installed)) {
        DrawBoldRow(painter, "Index", row, "Name", 13, "Version", 36);
        // Installed packs carry a version each, so two rows can differ here, unlike in the
        // configured table.
        for (const CInstalledFirmwarePacks_gen5& pack : m_installed) {
            DrawTableRow(painter, pack.GetIndexText().c_str(), row, pack.GetFirmwarePackText().c_str(), 13,
                         pack.GetVersionText().c_str(), 36);
        }
    }
    // Has to follow the last row, since the scroll area is worked out from where the row rectangle
    // ended up.
    SetPageScrollSizes(row, *this, width);
    painter.setFont(previous);
}
