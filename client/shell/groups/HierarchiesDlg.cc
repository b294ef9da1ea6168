#include "client/shell/groups/HierarchiesDlg.h"

#include "client/session/FleetwardenClientDoc.h"
#include "client/shell/groups/HierarchyPropDlg.h"
#include "common/qt/Prompter.h"

CHierarchiesDlg::CHierarchiesDlg(CFleetwardenClientDoc& doc, const CManagementInput& input, CPrompter& prompter,
                                 CGroupsDialogRunner runner, QWidget* parent)
    : CManagementDlg("hierarchy", "Hierarchy", "Hierarchies", input, prompter, std::move(runner), parent), m_doc(doc)
{
    setWindowTitle("Hierarchies Management");
    Fill();
}

std::vector<std::string> CHierarchiesDlg::Names()
{
    std::vector<std::string> names;
    m_doc.GetHierarchiesManager().GetHierarchyNames(names);
    return names;
}

void CHierarchiesDlg::RunEditor(int index, fwdialog::Done done)
{
    CHierarchyPropInput input;
    if (index >= 0) {
        input.isNew = false;
        input.index = index;
        m_doc.GetHierarchiesManager().GetHierarchyAt(index, input.hierarchy);
        // Levels naming groups the server no longer has are dropped from
        // the working copy; the server's copy changes only on save.
        const std::vector<long> levels = input.hierarchy.GetGroupIds();
        for (long id : levels) {
            if (m_doc.GetGroupInfoCollection().IsKnownGroupId(id)) continue;
            m_prompter.MessageBox(this,
                                  QString("Hierarchy '%1' contains group ID '%2', which is not valid on the "
                                          "server.\nThis group ID will be removed from the hierarchy.")
                                      .arg(ToQString(input.hierarchy.GetName()))
                                      .arg(id),
                                  "Invalid group ID encountered", CPrompter::kWarning, CPrompter::kOk);
            input.hierarchy.RemoveGroup(id);
        }
    }
    OpenNested(m_runner, *this, new CHierarchyPropDlg(m_doc, input, m_prompter, this), std::move(done));
}

CServerChange CHierarchiesDlg::CopyChange(unsigned index, const std::string& newName)
{
    CHierarchy copy;
    m_doc.GetHierarchiesManager().GetHierarchyAt(index, copy);
    copy.SetName(newName);
    CHierarchiesManager* manager = &m_doc.GetHierarchiesManager();
    return [manager, copy](std::string& error) { return manager->AddHierarchy(copy, error); };
}

CServerChange CHierarchiesDlg::DeleteChange(unsigned index)
{
    CHierarchiesManager* manager = &m_doc.GetHierarchiesManager();
    return [manager, index](std::string& error) { return manager->DeleteHierarchy(index, error); };
}
