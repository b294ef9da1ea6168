#pragma once

#include "client/shell/groups/ManagementDlg.h"

class CFleetwardenClientDoc;

// "Hierarchies Management": the server's hierarchies.
class CHierarchiesDlg : public CManagementDlg {
    Q_OBJECT
public:
    CHierarchiesDlg(CFleetwardenClientDoc& doc, const CManagementInput& input, CPrompter& prompter,
                    CGroupsDialogRunner runner, QWidget* parent = nullptr);
};
