#pragma once

#include "client/shell/commands/UnitTargetDlg.h"

class CPrompter;
class QCheckBox;

// "Save configuration file to TGX config script": the target units and
// whether to fetch the configuration file from each unit first (asked
// again before OK).
class CUnitSaveToTgxDlg : public CUnitTargetDlg {
    Q_OBJECT
public:
    CUnitSaveToTgxDlg(const CUnitId& unit, const std::vector<CUnitId>& candidates, CLeftView& treeView,
                      CDialogRunner runner, CPrompter& prompter, QWidget* parent = nullptr);

    bool TransferFirst() const;
    QCheckBox* TransferBox() const { return m_transfer; }

public slots:
    void accept() override;

private:
    CPrompter& m_prompter;
    QCheckBox* m_transfer = nullptr;
};
