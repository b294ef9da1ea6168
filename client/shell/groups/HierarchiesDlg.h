/*
 * Declares the management dialog for hierarchies, which adds only a constructor to the behaviour
 * of CManagementDlg.
 */
#pragma once

#include "client/shell/groups/ManagementDlg.h"

class CFleetwardenClientDoc;

// "Hierarchies Management": the server's hierarchies.
class CHierarchiesDlg : public CManagementDlg {
    Q_OBJECT
public:
    CHierarchiesDlg(CFleetwardenClientDoc& doc, const CManagementInput& input, CPrompter& prompter,
                    fwwait::CWorkOwner& work, CGroupsDialogRunner runner, QWidget* parent = nullptr);
};
