#include "client/shell/groups/FiltersDlg.h"

#include "client/session/FleetwardenClientDoc.h"
#include "client/shell/groups/FilterPropDlg.h"

namespace {

CManagementKind FiltersKind(CFleetwardenClientDoc& doc, CPrompter& prompter)
{
    CFiltersManager& filters = doc.GetFiltersManager();
    CManagementKind kind = ManagementKindOf(filters, "filter", "Filter", "Filters");
    kind.editor = [&doc, &filters, &prompter](int index, QWidget& list) -> QDialog* {
        return new CFilterPropDlg(doc, EntryInput(filters, index), prompter, &list);
    };
    return kind;
}

} // namespace

CFiltersDlg::CFiltersDlg(CFleetwardenClientDoc& doc, const CManagementInput& input, CPrompter& prompter,
                         CGroupsDialogRunner runner, QWidget* parent)
    : CManagementDlg(FiltersKind(doc, prompter), input, prompter, std::move(runner), parent)
{
}
