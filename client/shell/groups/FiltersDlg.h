#pragma once

#include "client/shell/groups/ManagementDlg.h"

class CFleetwardenClientDoc;

// "Filters Management": the server's filters.
class CFiltersDlg : public CManagementDlg {
    Q_OBJECT
public:
    CFiltersDlg(CFleetwardenClientDoc& doc, const CManagementInput& input, CPrompter& prompter,
                CGroupsDialogRunner runner, QWidget* parent = nullptr);

protected:
    std::vector<std::string> Names() override;
    void RunEditor(int index, fwdialog::Done done) override;
    CServerChange CopyChange(unsigned index, const std::string& newName) override;
    CServerChange DeleteChange(unsigned index) override;

private:
    CFleetwardenClientDoc& m_doc;
};
