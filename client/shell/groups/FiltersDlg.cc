#include "client/shell/groups/FiltersDlg.h"

#include "client/session/FleetwardenClientDoc.h"
#include "client/shell/groups/FilterPropDlg.h"

CFiltersDlg::CFiltersDlg(CFleetwardenClientDoc& doc, const CManagementInput& input, CPrompter& prompter,
                         CGroupsDialogRunner runner, QWidget* parent)
    : CManagementDlg("filter", "Filter", "Filters", input, prompter, std::move(runner), parent), m_doc(doc)
{
    setWindowTitle("Filters Management");
    Fill();
}

std::vector<std::string> CFiltersDlg::Names()
{
    std::vector<std::string> names;
    m_doc.GetFiltersManager().GetFilterNames(names);
    return names;
}

int CFiltersDlg::RunEditor(int index)
{
    CFilterPropInput input;
    if (index >= 0) {
        input.isNew = false;
        input.index = index;
        m_doc.GetFiltersManager().GetFilterAt(index, input.filter);
    }
    CFilterPropDlg editor(m_doc, input, m_prompter, this);
    return m_runner(editor);
}

bool CFiltersDlg::AddCopy(unsigned index, const std::string& newName, std::string& error)
{
    CFilter copy;
    m_doc.GetFiltersManager().GetFilterAt(index, copy);
    copy.SetName(newName);
    return m_doc.GetFiltersManager().AddFilter(copy, error);
}

bool CFiltersDlg::Delete(unsigned index, std::string& error)
{
    return m_doc.GetFiltersManager().DeleteFilter(index, error);
}
