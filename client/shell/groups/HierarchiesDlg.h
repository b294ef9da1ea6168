#pragma once

#include "client/shell/groups/ManagementDlg.h"

class CFleetwardenClientDoc;

// "Hierarchies Management": the server's hierarchies.
class CHierarchiesDlg : public CManagementDlg {
    Q_OBJECT
public:
    CHierarchiesDlg(CFleetwardenClientDoc& doc, const CManagementInput& input, CPrompter& prompter,
                    CGroupsDialogRunner runner, QWidget* parent = nullptr);

protected:
    std::vector<std::string> Names() override;
    void RunEditor(int index, fwdialog::Done done) override;
    CServerChange CopyChange(unsigned index, const std::string& newName) override;
    CServerChange DeleteChange(unsigned index) override;

private:
    CFleetwardenClientDoc& m_doc;
};
