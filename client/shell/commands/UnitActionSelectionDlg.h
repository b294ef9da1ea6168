#pragma once

#include "client/shell/commands/UnitTargetDlg.h"

// "Action Unit Selection": names the operation and lets the operator choose
// its target units among the candidates (the unit itself until then).
class CUnitActionSelectionDlg : public CUnitTargetDlg {
    Q_OBJECT
public:
    CUnitActionSelectionDlg(const QString& title, const CUnitId& unit, const std::vector<CUnitId>& candidates,
                            CLeftView& treeView, CDialogRunner runner, QWidget* parent = nullptr);
};
