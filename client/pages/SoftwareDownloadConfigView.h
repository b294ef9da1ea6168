/*
 * Keeps one copy of each software download group and paints the page from them. The reader gathers
 * new copies apart from the view, and its commit then replaces the members that OnDraw uses.
 */
#pragma once

#include "client/model/GroupHolders.h"
#include "client/pages/GroupPage.h"

// The Software Download page: servers, download and auto-update settings,
// the last download, and the fifth generation's transfer and firmware packs.
class CSoftwareDownloadConfigView : public CGroupPage {
public:
    explicit CSoftwareDownloadConfigView(QWidget* parent) : CGroupPage(parent) {}
    void OnDraw(QPainter& painter, const QRect& client) override;

    std::string GetLanguageText() const;
    std::string GetFirmwareVersionText() const;

protected:
    // Static, so that GetReader can hand out its address and reading needs no view object.
    static Commit ReadCopies(CFleetwardenClientDoc& doc, const CUnitId& unit, const std::vector<bool>& flags);
    Reader GetReader() const override { return &ReadCopies; }

private:
    CSoftwareDownload m_download;
    CSoftwareDownloadConfig m_config;
    CSoftwareDownloadConfigEx m_ex;
    CSoftwareDownloadCurrentIpConfig m_current;
    CLastSoftwareDownloadStatus m_lastStatus;
    CTransferConfig_gen5 m_transfer;
    CFirmwarePacksConfig_gen5 m_packsConfig;
    CLastInstallationFirmwarePacks_gen5 m_lastInstallation;
    // A commit assigns both vectors whole, so no rows of an earlier read remain.
    std::vector<CConfiguredFirmwarePacks_gen5> m_configured;
    std::vector<CInstalledFirmwarePacks_gen5> m_installed;
};
