/*
 * Declares the fault management dialog and the pair of group copies it works on. The copies hold
 * the unit's data, while the value members hold what the fields show between InitDialog and
 * SaveCopies.
 */
#pragma once

#include "client/model/GroupHolders.h"
#include "client/pages/CopiesDialog.h"

struct SCorNetFaultManagementCopies {
    TGroupCopy<CCorNetFaultManagement> faults;
    TGroupCopy<CCorNetFaultManagementHost> host;
    // std::tie yields references, so whoever walks the groups works on these two members and not
    // on duplicates.
    auto Groups() { return std::tie(faults, host); }
};

// "Fault Management": the CorNet-IP fault-management traps, their
// thresholds and the server that receives them, for the unit and its
// targets.
class CCorNetFaultManagementDlg : public TCopiesDialog<SCorNetFaultManagementCopies> {
    Q_OBJECT
public:
    CCorNetFaultManagementDlg(CGroupItem& item, CPrompter& prompter, QWidget* parent);

    QCheckBox* TrapsCheck() const { return m_traps; }
    QLineEdit* ComputePeriodEdit() const { return m_computePeriod; }
    QLineEdit* ReportDelayEdit() const { return m_reportDelay; }
    QLineEdit* OverrunEdit() const { return m_overrun; }
    QLineEdit* UnderrunEdit() const { return m_underrun; }
    QLineEdit* HostEdit() const { return m_host; }
    QLineEdit* PortEdit() const { return m_port; }
    QLineEdit* PacketLostEdit() const { return m_packetLost; }

protected:
    void InitDialog() override;
    void SaveCopies() override;
    std::vector<std::string> TargetKeys() const override;

private:
    // Starting values for the fields. InitDialog replaces those of a group that was read; for an
    // unread group they stay on show, and SaveCopies does not store them.
    long m_trapsValue = 1;
    int m_computePeriodValue = 5;
    int m_reportDelayValue = 1;
    std::string m_hostValue;
    int m_portValue = 162;
    int m_overrunValue = 1;
    int m_underrunValue = 1;
    int m_packetLostValue = 1;

    QCheckBox* m_traps;
    QLineEdit* m_computePeriod;
    QLineEdit* m_reportDelay;
    QLineEdit* m_overrun;
    QLineEdit* m_underrun;
    QLineEdit* m_host;
    QLineEdit* m_port;
    QLineEdit* m_packetLost;
};
