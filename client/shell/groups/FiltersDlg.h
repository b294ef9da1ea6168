/*
 * Declares the management dialog for filters, which adds only a constructor to the behaviour of
 * CManagementDlg.
 */
#pragma once

#include "client/shell/groups/ManagementDlg.h"

class CFleetwardenClientDoc;

// "Filters Management": the server's filters.
class CFiltersDlg : public CManagementDlg {
    Q_OBJECT
public:
    CFiltersDlg(CFleetwardenClientDoc& doc, const CManagementInput& input, CPrompter& prompter,
                fwwait::CWorkOwner& work, CGroupsDialogRunner runner, QWidget* parent = nullptr);
};
