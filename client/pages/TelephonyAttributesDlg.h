#pragma once

#include "client/model/GroupHolders.h"
#include "client/pages/GroupDialog.h"
#include "client/session/AbstractionInfoCollection.h"

class CTableEditCtrl;

// "Telephony Attributes": one grid row per port with the call direction,
// the automatic call and its address, and the hook flash processing; the
// automatic call can be kept from being written to several units.
class CTelephonyAttributesDlg : public CGroupDialog {
    Q_OBJECT
public:
    CTelephonyAttributesDlg(CGroupItem& item, CAbstractionInfoCollection& info, CPrompter& prompter, QWidget* parent);
    ~CTelephonyAttributesDlg() override;

    void SetAutomaticCallRows(const std::vector<CTelephonyAttributeAutomaticCall>& rows);
    void SetCallDirectionRows(const std::vector<CTelephonyAttributeCallDirection>& rows);
    void SetHookFlashRows(const std::vector<CTelephonyAttributeHookFlash>& rows);
    const std::vector<CTelephonyAttributeAutomaticCall>& GetAutomaticCallRows() const { return m_automatic; }
    const std::vector<CTelephonyAttributeCallDirection>& GetCallDirectionRows() const { return m_direction; }
    const std::vector<CTelephonyAttributeHookFlash>& GetHookFlashRows() const { return m_hookFlash; }
    // The automatic call is written unless excluded from several targets.
    bool WritesAutomaticCall() const { return m_automaticPresent && !(m_exclude != 0 && Targets().size() > 1); }

    CTableEditCtrl* Grid() const { return m_grid; }
    QCheckBox* ExcludeCheck() const { return m_excludeCheck; }
    int CallDirectionColumn() const { return m_directionColumn; }
    int AutomaticCallColumn() const { return m_automaticColumn; }
    int AddressColumn() const { return m_addressColumn; }
    int HookFlashColumn() const { return m_hookFlashColumn; }

    // Kept for the program run.
    static bool& ExclusionMemory();

protected:
    void InitDialog() override;
    void TargetsChosen() override { UpdateAutomaticCallColumns(); }
    void SaveCopies() override;
    std::vector<std::string> TargetKeys() const override;

private:
    void UpdateAutomaticCallColumns();

    CAbstractionInfoCollection& m_info;
    CUnitAbstractionInfo m_automaticInfo;
    CUnitAbstractionInfo m_directionInfo;
    CUnitAbstractionInfo m_hookFlashInfo;
    std::vector<CTelephonyAttributeAutomaticCall> m_automatic;
    std::vector<CTelephonyAttributeCallDirection> m_direction;
    std::vector<CTelephonyAttributeHookFlash> m_hookFlash;
    bool m_automaticPresent = false;
    bool m_directionPresent = false;
    bool m_hookFlashPresent = false;
    int m_exclude = 0;
    int m_directionColumn = -1;
    int m_automaticColumn = -1;
    int m_addressColumn = -1;
    int m_hookFlashColumn = -1;

    CTableEditCtrl* m_grid;
    QCheckBox* m_excludeCheck;
};
