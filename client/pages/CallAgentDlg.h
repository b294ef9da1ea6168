#pragma once

#include <vector>

#include "client/pages/CallAgentGroup.h"
#include "client/pages/GroupCopy.h"
#include "client/pages/GroupDialog.h"
#include "client/session/AbstractionInfoCollection.h"

class CTableEditCtrl;
class QComboBox;
class QGroupBox;
class QVBoxLayout;

// "MGCP Configuration" and "NCS Configuration": the call agent, the local
// configuration, the gateway FQDN and the endpoints' local names. The FQDN
// and the endpoints belong to one unit: with several targets their fields
// are disabled and not written.
template <class G>
class TCallAgentDlg : public CGroupDialog {
public:
    struct SCopies {
        TGroupCopy<typename G::Server> server;
        TGroupCopy<typename G::LocalInfo> localInfo;
        TGroupCopy<typename G::GatewayFqdn> gatewayFqdn;
        TGroupCopy<CUnitFqdn> unitFqdn;
        TGroupCopy<std::vector<typename G::EndPoint>> endPoints;
        TGroupCopy<typename G::EndPoint_v2> endPoint_v2;
        auto Groups() { return std::tie(server, localInfo, gatewayFqdn, unitFqdn, endPoints, endPoint_v2); }
    };

    TCallAgentDlg(CGroupItem& item, CPrompter& prompter, QWidget* parent);

    // Copy-in: false when the unit's values could not be read. A
    // description that was not found comes empty.
    template <class H>
    bool CopyIn(const H& value)
    {
        return CopyInto(m_copies, value);
    }
    bool CopyIn(const typename G::LocalInfo& value, const CUnitAbstractionInfo& info);
    bool CopyIn(const CUnitFqdn& value, const CUnitAbstractionInfo& info);
    const SCopies& Copies() const { return m_copies; }
    // The grid shows the single local name (the endpoint table takes the
    // grid when the unit has both).
    bool WritesLocalName() const { return m_copies.endPoint_v2.Read() && !m_copies.endPoints.Read(); }

    QCheckBox* UseDhcpCheck() const { return m_useDhcp; }
    QLineEdit* CallAgentEdit() const { return m_callAgent; }
    QLineEdit* PortEdit() const { return m_port; }
    QComboBox* RestartLevelCombo() const { return m_restartLevel; }
    QLineEdit* StaticFqdnEdit() const { return m_staticFqdn; }
    QLineEdit* CurrentFqdnEdit() const { return m_currentFqdn; }
    QComboBox* FqdnModeCombo() const { return m_fqdnMode; }
    QLineEdit* CurrentFqdnModeEdit() const { return m_currentFqdnMode; }
    CTableEditCtrl* Grid() const { return m_grid; }

    void done(int result) override;

protected:
    void InitDialog() override;
    void SaveCopies() override;
    std::vector<std::string> TargetKeys() const override;
    void TargetsChosen() override { UpdateControls(); }

private:
    void UpdateControls();
    void SetUpEndPointGrid();
    void SetUpLocalNameGrid();
    void SetUpColumns(const std::vector<SDialogGridColumn>& columns);

    SCopies m_copies;
    CUnitAbstractionInfo m_localInfoInfo;
    CUnitAbstractionInfo m_unitFqdnInfo;
    bool m_endPointLayout = false;
    int m_useDhcpValue = 0;
    int m_portValue = 1;
    std::string m_callAgentValue;
    std::string m_staticFqdnValue;
    std::string m_staticFqdnShown;
    std::string m_currentFqdnValue;
    std::string m_currentFqdnModeValue;

    QCheckBox* m_useDhcp;
    QLineEdit* m_callAgent;
    QGroupBox* m_localBox;
    QLineEdit* m_port;
    QComboBox* m_restartLevel;
    QGroupBox* m_fqdnBox;
    QLineEdit* m_staticFqdn;
    QLineEdit* m_currentFqdn;
    QComboBox* m_fqdnMode;
    QLineEdit* m_currentFqdnMode;
    QVBoxLayout* m_gridPlace;
    CTableEditCtrl* m_grid = nullptr;
};

using CMgcpDlg = TCallAgentDlg<SMgcpGroup>;
using CNcsDlg = TCallAgentDlg<SNcsGroup>;
