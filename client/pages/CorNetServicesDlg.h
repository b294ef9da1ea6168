#pragma once

#include "client/pages/CorNetDlg.h"

class QComboBox;
class QLabel;

// "CorNet System Services": the call features, how a dialled code ends
// (an end key, or time-outs) and the table of feature codes. Opened from
// the CorNet-IP dialog on copies, which OK hands back.
class CCorNetServicesDlg : public CGroupDialog {
    Q_OBJECT
public:
    CCorNetServicesDlg(const CEditedItem& item, CPrompter& prompter, QWidget* parent);

    void CopyIn(const CCorNetDlg::SServices& copies, const CUnitAbstractionInfo& variablesInfo);
    const CCorNetDlg::SServices& Copies() const { return m_copies; }

    QCheckBox* CallFeaturesCheck() const { return m_callFeatures; }
    QComboBox* EndingMethodCombo() const { return m_endingMethod; }
    QLineEdit* EndKeyEdit() const { return m_endKey; }
    QLineEdit* TimeoutEdit() const { return m_timeout; }
    QLineEdit* InterDigitEdit() const { return m_interDigit; }
    CTableEditCtrl* Grid() const { return m_grid; }

public slots:
    void accept() override;
    void done(int result) override;

protected:
    void InitDialog() override;
    void SaveCopies() override;
    std::vector<std::string> TargetKeys() const override { return {}; }

private:
    // Ending method 1 ends a code with the end key; any other with the
    // time-outs (also while nothing is selected).
    bool EndsWithKey() const;
    void UpdateEndingControls();

    CCorNetDlg::SServices m_copies;
    CUnitAbstractionInfo m_info;
    int m_callFeaturesValue = 0;
    std::string m_endKeyValue;
    int m_timeoutValue = 0;
    int m_interDigitValue = 0;

    QCheckBox* m_callFeatures;
    QComboBox* m_endingMethod;
    QLabel* m_endKeyLabel;
    QLineEdit* m_endKey;
    QLabel* m_timeoutLabel;
    QLineEdit* m_timeout;
    QLabel* m_interDigitLabel;
    QLineEdit* m_interDigit;
    CTableEditCtrl* m_grid;
};
