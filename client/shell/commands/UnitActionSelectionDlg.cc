/*
 * Builds a target-choice dialog on the base class, adding only the closing Finish() call, which
 * runs once the base part is constructed.
 */
#include "client/shell/commands/UnitActionSelectionDlg.h"

CUnitActionSelectionDlg::CUnitActionSelectionDlg(const QString& title, const CUnitId& unit,
                                                 const std::vector<CUnitId>& candidates, CLeftView& treeView,
                                                 CDialogRunner runner, QWidget* parent)
    : CUnitTargetDlg(title, unit, candidates, treeView, std::move(runner), parent)
{
    Finish();
}
