/*
 * Supplies the generic management dialog with what it needs to list and edit the server's filters:
 * the wording, the filters manager and a factory for the filter editor. The list, its buttons and
 * the sending of changes all run in CManagementDlg.
 */
#include "client/shell/groups/FiltersDlg.h"

#include "client/session/FleetwardenClientDoc.h"
#include "client/shell/groups/FilterPropDlg.h"

namespace {

CManagementKind FiltersKind(CFleetwardenClientDoc& doc, CPrompter& prompter, fwwait::CWorkOwner& work)
{
    CFiltersManager& filters = doc.GetFiltersManager();
    CManagementKind kind = ManagementKindOf(filters, "filter", "Filter", "Filters");
    // Capturing the reference `filters` binds to the manager itself, so the lambda stays valid
    // after this function returns.
    kind.editor = [&doc, &filters, &prompter, &work](int index, QWidget& list) -> QDialog* {
        return new CFilterPropDlg(doc, EntryInput(filters, index), prompter, work, &list);
    };
    return kind;
}

} // namespace

CFiltersDlg::CFiltersDlg(CFleetwardenClientDoc& doc, const CManagementInput& input, CPrompter& prompter,
                         fwwait::CWorkOwner& work, CGroupsDialogRunner runner, QWidget* parent)
    : CManagementDlg(FiltersKind(doc, prompter, work), input, prompter, work, std::move(runner), parent)
{
}
