#pragma once

#include "client/pages/CallFwdGroups.h"
#include "client/pages/GroupCopy.h"
#include "client/pages/GroupDialog.h"
#include "client/session/AbstractionInfoCollection.h"

class CTableEditCtrl;
class QGroupBox;

// A call-forwarding dialog: the digits that switch the service on and off,
// and the per-port table, which "Exclude service settings from multiple
// targets" keeps from being written to several units.
template <class Group>
class CCallFwdDlg : public CGroupDialog {
public:
    using Table = typename Group::Table;
    using DigitMap = typename Group::DigitMap;
    enum { kPort, kEnable, kStatus, kTimeOut, kAddress };

    CCallFwdDlg(CGroupItem& item, CAbstractionInfoCollection& info, CPrompter& prompter, QWidget* parent);
    ~CCallFwdDlg() override;

    // Copy-in: false when the unit's values could not be read.
    bool SetDigitMap(const DigitMap& value);
    void SetRows(const std::vector<Table>& rows);
    const DigitMap& GetDigitMap() const { return *m_map; }
    const std::vector<Table>& GetRows() const { return m_rows; }
    bool DigitMapPresent() const { return m_map.Read(); }
    bool TablePresent() const { return m_tablePresent; }
    // The table is written when not excluded, or to the edited unit alone.
    bool WritesTable() const { return m_tablePresent && (m_exclude == 0 || Targets().size() == 1); }

    QLineEdit* EnableDigitsEdit() const { return m_enableEdit; }
    QLineEdit* DisableDigitsEdit() const { return m_disableEdit; }
    QCheckBox* ExcludeCheck() const { return m_excludeCheck; }
    CTableEditCtrl* Grid() const { return m_grid; }
    QGroupBox* SettingsBox() const { return m_settingsBox; }
    // The grid column of a member, -1 when the group has none.
    static int Column(int member);

    // Kept for the program run, per group.
    static bool& ExclusionMemory();

protected:
    void InitDialog() override;
    void TargetsChosen() override { ApplyExcludeRule(); }
    void SaveCopies() override;
    bool CheckControls() override;
    std::vector<std::string> TargetKeys() const override;

private:
    void ApplyExcludeRule();

    CAbstractionInfoCollection& m_info;
    CUnitAbstractionInfo m_tableInfo;
    TGroupCopy<DigitMap> m_map;
    std::vector<Table> m_rows;
    bool m_tablePresent = false;
    std::string m_enableDigits;
    std::string m_disableDigits;
    int m_exclude = 0;

    QGroupBox* m_generalBox;
    QLineEdit* m_enableEdit;
    QLineEdit* m_disableEdit;
    QGroupBox* m_settingsBox;
    CTableEditCtrl* m_grid;
    QCheckBox* m_excludeCheck;
};

using CServiceCallFwdUncondDlg = CCallFwdDlg<SCallFwdUnconditional>;
using CServiceCallFwdOnBusyDlg = CCallFwdDlg<SCallFwdOnBusy>;
using CServiceCallFwdNoAnswerDlg = CCallFwdDlg<SCallFwdOnNoAnswer>;
