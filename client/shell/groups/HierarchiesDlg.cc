/*
 * Supplies the generic management dialog with the wording, manager and editor factory for
 * hierarchies. Before an editor opens, its input is checked against the groups the server knows,
 * and unknown levels are taken out after a warning. CManagementDlg does the rest.
 */
#include "client/shell/groups/HierarchiesDlg.h"

#include "client/session/FleetwardenClientDoc.h"
#include "client/shell/groups/HierarchyPropDlg.h"
#include "common/qt/Prompter.h"

namespace {

CManagementKind HierarchiesKind(CFleetwardenClientDoc& doc, CPrompter& prompter, fwwait::CWorkOwner& work)
{
    CHierarchiesManager& hierarchies = doc.GetHierarchiesManager();
    CManagementKind kind = ManagementKindOf(hierarchies, "hierarchy", "Hierarchy", "Hierarchies");
    // Runs for a new hierarchy (index -1) as well as an existing one. The document, prompter and
    // work owner are held by reference and must outlive the dialog.
    kind.editor = [&doc, &hierarchies, &prompter, &work](int index, QWidget& list) -> QDialog* {
        CHierarchyPropInput input = EntryInput(hierarchies, index);
        // Levels naming groups the server no longer has are dropped from
        // the working copy; the server's copy changes only on save.
        const std::vector<long> levels = input.item.GetGroupIds();
        // Walks the copy in `levels`, since RemoveGroup changes the hierarchy during the loop.
        // With levels 4, 9 and 12 and 9 unknown, one warning appears and the editor opens with 4
        // and 12.
        for (long id : levels) {
            if (doc.GetGroupInfoCollection().IsKnownGroupId(id)) continue;
            prompter.MessageBox(&list,
                                QString("Hierarchy '%1' contains group ID '%2', which is not valid on the "
                                        "server.\nThis group ID will be removed from the hierarchy.")
                                    .arg(ToQString(input.item.GetName()))
                                    .arg(id),
                                "Invalid group ID encountered", CPrompter::kWarning, CPrompter::kOk);
            input.item.RemoveGroup(id);
        }
        return new CHierarchyPropDlg(doc, input, prompter, work, &list);
    };
    return kind;
}

} // namespace

CHierarchiesDlg::CHierarchiesDlg(CFleetwardenClientDoc& doc, const CManagementInput& input, CPrompter& prompter,
                                 fwwait::CWorkOwner& work, CGroupsDialogRunner runner, QWidget* parent)
    : CManagementDlg(HierarchiesKind(doc, prompter, work), input, prompter, work, std::move(runner), parent)
{
}
