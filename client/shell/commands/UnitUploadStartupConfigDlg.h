#pragma once

#include "client/model/GroupHolders.h"
#include "client/shell/commands/UnitFileServerDlg.h"

// The upload of the units' startup configurations to a file server. With
// more than one target every unit is sent a file name of its own, so the
// file name field is then disabled.
class CUnitUploadStartupConfigDlg : public CUnitFileServerDlg {
    Q_OBJECT
public:
    CUnitUploadStartupConfigDlg(const QString& title, const CUnitId& unit, const std::vector<CUnitId>& candidates,
                                CLeftView& treeView, CDialogRunner runner, CPrompter& prompter,
                                bool saveRunningOffered, bool moreTargetsAllowed,
                                const CStartupConfigurationUploadDigital& upload, QWidget* parent = nullptr);

    // After OK: the unit's settings with the dialog's server.
    const CStartupConfigurationUploadDigital& Upload() const { return m_upload; }

public slots:
    void accept() override;

protected:
    void TargetsChosen() override;
    void UpdateParameterControls() override;

private:
    CStartupConfigurationUploadDigital m_upload;
};
