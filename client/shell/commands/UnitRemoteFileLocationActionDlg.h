#pragma once

#include <optional>

#include "client/model/GroupHolders.h"
#include "client/shell/commands/UnitFileServerDlg.h"

// The unit's file-server settings a download uses: the startup
// configuration's or the firmware's, each in the forms the unit type
// supports (a group is absent when unsupported or unreadable).
struct CFileServerGroups {
    enum EKind { kNone = 0, kStartupConfiguration = 1, kFirmware = 2 };
    int fileKind = kNone;
    std::optional<CStartupConfigurationDownloadDigital> startupDigital;
    std::optional<CFirmwareDownloadDigital> firmwareDigital;
    std::optional<CStartupConfigurationDownloadBelvorix> startupBelvorix;
    std::optional<CFirmwareDownloadBelvorix> firmwareBelvorix;
};

// The download of a startup configuration or of a firmware: the target
// units and the file server to send first. A Belvorix group has no file
// name: with one the dialog shows address and port only.
class CUnitRemoteFileLocationActionDlg : public CUnitFileServerDlg {
    Q_OBJECT
public:
    CUnitRemoteFileLocationActionDlg(const QString& title, const CUnitId& unit, const std::vector<CUnitId>& candidates,
                                     CLeftView& treeView, CDialogRunner runner, CPrompter& prompter,
                                     bool saveRunningOffered, bool moreTargetsAllowed, const CFileServerGroups& groups,
                                     QWidget* parent = nullptr);

    // After OK: the groups with the dialog's server written into each one.
    const CFileServerGroups& Groups() const { return m_groups; }

public slots:
    void accept() override;

private:
    CFileServerGroups m_groups;
};
