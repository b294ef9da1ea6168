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

void CFiltersDlg::RunEditor(int index, fwdialog::Done done)
{
    CFilterPropInput input;
    if (index >= 0) {
        input.isNew = false;
        input.index = index;
        m_doc.GetFiltersManager().GetFilterAt(index, input.filter);
    }
    OpenNested(m_runner, *this, new CFilterPropDlg(m_doc, input, m_prompter, this), std::move(done));
}

CServerChange CFiltersDlg::CopyChange(unsigned index, const std::string& newName)
{
    CFilter copy;
    m_doc.GetFiltersManager().GetFilterAt(index, copy);
    copy.SetName(newName);
    CFiltersManager* manager = &m_doc.GetFiltersManager();
    return [manager, copy](std::string& error) { return manager->AddFilter(copy, error); };
}

CServerChange CFiltersDlg::DeleteChange(unsigned index)
{
    CFiltersManager* manager = &m_doc.GetFiltersManager();
    return [manager, index](std::string& error) { return manager->DeleteFilter(index, error); };
}
