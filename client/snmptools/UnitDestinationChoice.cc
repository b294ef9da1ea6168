#include "client/snmptools/UnitDestinationChoice.h"

#include "client/controls/UnitDestinationDlg.h"

void ChooseUnitDestinations(IUnitPlacement& treeView, const fwdialog::Runner& open, QWidget* parent,
                            const CUnitId& unit, const std::vector<CUnitId>& candidates,
                            const std::vector<CUnitId>& targets,
                            std::function<void(const std::vector<CUnitId>& targets)> chosen)
{
    CUnitDestinationInput input;
    input.editedUnit = unit;
    input.candidates = candidates;
    input.targets = targets;
    auto* dialog = new CUnitDestinationDlg(input, treeView, parent);
    fwdialog::Run(open, dialog, [dialog, chosen = std::move(chosen)](int result) {
        if (result == QDialog::Accepted && chosen) chosen(dialog->Targets());
    });
}
