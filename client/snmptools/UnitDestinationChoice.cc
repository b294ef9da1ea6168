#include "client/snmptools/UnitDestinationChoice.h"

#include "client/controls/UnitDestinationDlg.h"

bool ChooseUnitDestinations(IUnitPlacement& treeView, const std::function<int(QDialog&)>& run, QWidget* parent,
                            const CUnitId& unit, const std::vector<CUnitId>& candidates,
                            std::vector<CUnitId>& targets)
{
    CUnitDestinationInput input;
    input.editedUnit = unit;
    input.candidates = candidates;
    input.targets = targets;
    CUnitDestinationDlg dialog(input, treeView, parent);
    if (run(dialog) != QDialog::Accepted) return false;
    targets = dialog.Targets();
    return true;
}
