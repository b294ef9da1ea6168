#include "client/snmptools/UnitDestinationChoice.h"

#include <QPointer>
#include <QWidget>

#include "client/controls/UnitDestinationDlg.h"
#include "client/controls/UnitPlacement.h"
#include "client/session/FleetwardenClientDoc.h"
#include "client/async/BackgroundCall.h"

void ChooseUnitDestinations(fwwait::CWorkOwner& work, IUnitPlacement& treeView, const fwdialog::Runner& open,
                            QWidget* parent, const CUnitId& unit, const std::vector<CUnitId>& candidates,
                            const std::vector<CUnitId>& targets,
                            std::function<void(const std::vector<CUnitId>& targets)> chosen)
{
    CUnitDestinationInput input;
    input.editedUnit = unit;
    input.candidates = candidates;
    input.targets = targets;
    // The dialog places the candidates from the records the collection
    // holds: those not held yet are read first, off the window's thread.
    // What follows runs while the tree is there, and the parent if one was
    // given.
    auto* tree = dynamic_cast<QObject*>(&treeView);
    const QPointer<QWidget> owner(parent);
    const bool owned = parent != nullptr;
    CFleetwardenClientDoc* document = &treeView.GetDocument();
    IUnitPlacement* placement = &treeView;
    fwwait::Read(
        work,
        fwwait::SWait{tree != nullptr ? tree : parent, parent, "Reading the units the operation can go to\u2026", {}},
        [document, candidates] {
            for (const CUnitId& candidate : candidates) {
                document->GetUnitCollection().GetUnitInfo(candidate.m_unitNumber, false, false);
            }
            return true;
        },
        [tree, placement, open, owner, owned, input, chosen = std::move(chosen)](bool) {
            if (owned && owner.isNull()) return;
            auto* dialog = new CUnitDestinationDlg(input, *placement, owner.data());
            // The choice lays its units out as the tree does: it ends with the tree.
            if (tree != nullptr) QObject::connect(tree, &QObject::destroyed, dialog, &QDialog::reject);
            fwdialog::Run(open, dialog, [dialog, chosen](int result) {
                if (result == QDialog::Accepted && chosen) chosen(dialog->Targets());
            });
        });
}
