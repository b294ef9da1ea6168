#pragma once

#include "client/model/GroupHolders.h"
#include "client/pages/GroupDialog.h"
#include "client/session/AbstractionInfoCollection.h"

class CTableEditCtrl;
class QRadioButton;

// "Dial Map": the allowed rules (version 2 when the unit has them, else
// version 1) and the refused rules in two grids at one place, switched by
// "Allowed" and "Refused". Rows are edited in place, never added.
class CDialMapDlg : public CGroupDialog {
    Q_OBJECT
public:
    enum { kStatus, kValidity, kDialMap, kPrefix, kRemoveCount, kSuffix };

    CDialMapDlg(CGroupItem& item, const CUnitAbstractionInfo& rulesV2Info, CPrompter& prompter, QWidget* parent);
    ~CDialMapDlg() override;

    void SetRules_v2(const std::vector<CDialMapRule_v2>& rows);
    void SetRules(const std::vector<CDialMapRule>& rows);
    void SetRefusedRules(const std::vector<CDialMapRuleRefused>& rows);
    const std::vector<CDialMapRule_v2>& GetRuleTable() const { return m_rulesV2; }
    const std::vector<CDialMapRule>& GetRuleTable_v1() const { return m_rules; }
    const std::vector<CDialMapRuleRefused>& GetRefusedRuleTable() const { return m_refused; }

    CTableEditCtrl* AllowedGrid() const { return m_allowedGrid; }
    CTableEditCtrl* RefusedGrid() const { return m_refusedGrid; }
    QRadioButton* AllowedButton() const { return m_allowedButton; }
    QRadioButton* RefusedButton() const { return m_refusedButton; }

protected:
    void InitDialog() override;
    bool CheckControls() override;
    void SaveCopies() override;
    std::vector<std::string> TargetKeys() const override;

private:
    bool ShowsV2() const { return m_rulesV2Present; }
    void ShowGrid(bool allowed);
    // A changed digit map gets the validity of its syntax.
    void UpdateValidity(CTableEditCtrl* grid, int row, int column);

    CUnitAbstractionInfo m_rulesV2Info;
    std::vector<CDialMapRule_v2> m_rulesV2;
    std::vector<CDialMapRule> m_rules;
    std::vector<CDialMapRuleRefused> m_refused;
    bool m_rulesV2Present = false;
    bool m_rulesPresent = false;
    bool m_refusedPresent = false;

    CTableEditCtrl* m_allowedGrid;
    CTableEditCtrl* m_refusedGrid;
    QRadioButton* m_allowedButton;
    QRadioButton* m_refusedButton;
};
