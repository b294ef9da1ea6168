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
    int RunEditor(int index) override;
    bool AddCopy(unsigned index, const std::string& newName, std::string& error) override;
    bool Delete(unsigned index, std::string& error) override;

private:
    CFleetwardenClientDoc& m_doc;
};
