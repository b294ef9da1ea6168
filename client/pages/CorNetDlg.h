#pragma once

#include <vector>

#include "client/model/GroupHolders.h"
#include "client/pages/CopiesDialog.h"
#include "client/session/AbstractionInfoCollection.h"

class CTableEditCtrl;
class QGroupBox;
class QVBoxLayout;

struct SCorNetServices {
    TGroupCopy<CCorNetSystemServicesVariables> variables;
    TGroupCopy<std::vector<CCorNetSystemServicesTable>> services;
};
struct SCorNetCopies : SCorNetServices {
    TGroupCopy<std::vector<CCorNetPbx>> pbx;
    TGroupCopy<std::vector<CCorNetSystemRegistration>> registration;
    TGroupCopy<std::vector<CCorNetSystemInitialization>> initialization;
    TGroupCopy<std::vector<CCorNetSystemSecurity>> security;
    auto Groups() { return std::tie(variables, services, pbx, registration, initialization, security); }
};

// "CorNet-IP": per port the PBX, the registration and initialization
// numbers and the security; the system services in a dialog of their own.
// Registration and initialization belong to one unit: with several targets
// their grid is disabled and they are not written.
class CCorNetDlg : public TCopiesDialog<SCorNetCopies> {
    Q_OBJECT
public:
    using SServices = SCorNetServices;

    CCorNetDlg(CGroupItem& item, CPrompter& prompter, QWidget* parent);

    // Copy-in: false when the unit's values could not be read.
    using TCopiesDialog<SCorNetCopies>::CopyIn;
    bool CopyIn(const std::vector<CCorNetSystemSecurity>& rows, const CUnitAbstractionInfo& info);
    bool CopyIn(const CCorNetSystemServicesVariables& value, const CUnitAbstractionInfo& info);

    CTableEditCtrl* PbxGrid() const { return m_pbxGrid; }
    CTableEditCtrl* RegistrationGrid() const { return m_registrationGrid; }
    CTableEditCtrl* SecurityGrid() const { return m_securityGrid; }
    QGroupBox* SecurityBox() const { return m_securityBox; }
    QPushButton* ServicesButton() const { return m_servicesButton; }

    // "CorNet System Services...": the services dialog on copies; OK
    // takes them back.
    void OnSystemServices();

public slots:
    void accept() override;
    void done(int result) override;

protected:
    void InitDialog() override;
    void SaveCopies() override;
    std::vector<std::string> TargetKeys() const override;
    void TargetsChosen() override;

private:
    CTableEditCtrl* AddGrid(QGroupBox* box, const std::vector<SDialogGridColumn>& columns, const char* widthsKind);

    CUnitAbstractionInfo m_securityInfo;
    CUnitAbstractionInfo m_variablesInfo;
    QGroupBox* m_pbxBox;
    QGroupBox* m_registrationBox;
    QGroupBox* m_securityBox;
    CTableEditCtrl* m_pbxGrid = nullptr;
    CTableEditCtrl* m_registrationGrid = nullptr;
    CTableEditCtrl* m_securityGrid = nullptr;
    QPushButton* m_servicesButton;
};
