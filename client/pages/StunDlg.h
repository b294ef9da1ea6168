/*
 * Pairs the copies of three STUN groups with the dialog that edits them; the value members carry
 * the data between the copies and the widgets.
 */
#pragma once

#include "client/model/GroupHolders.h"
#include "client/pages/CopiesDialog.h"

class QLabel;

struct SStunCopies {
    TGroupCopy<CStun> stun;
    TGroupCopy<CStunIpConfig> ipConfig;
    TGroupCopy<CStunNatBinding> natBinding;
    // Gives references to the three copies, so changes made through the tuple reach the struct.
    auto Groups() { return std::tie(stun, ipConfig, natBinding); }
};

// "STUN": the STUN client's switch, server, intervals and NAT binding query
// interval, for the unit and its targets.
class CStunDlg : public TCopiesDialog<SStunCopies> {
    Q_OBJECT
public:
    CStunDlg(CGroupItem& item, CPrompter& prompter, QWidget* parent);

    QCheckBox* EnableCheck() const { return m_enable; }
    QLineEdit* HostEdit() const { return m_host; }
    QLineEdit* PortEdit() const { return m_port; }
    QLineEdit* QueryTimeoutEdit() const { return m_queryTimeout; }
    QLineEdit* CacheDurationEdit() const { return m_cacheDuration; }
    QLineEdit* KeepAliveEdit() const { return m_keepAlive; }
    QLineEdit* NatIntervalEdit() const { return m_natInterval; }
    QLabel* NatIntervalLabel() const { return m_natLabel; }

protected:
    void InitDialog() override;
    void SaveCopies() override;
    std::vector<std::string> TargetKeys() const override;

private:
    // The stored code for the switch, kept in its own type; the check box is translated to and
    // from it.
    long m_enableValue = 0;
    std::string m_hostValue;
    // The numbers start at 0 and keep that value if their group is not read.
    int m_portValue = 0;
    int m_queryTimeoutValue = 0;
    int m_cacheDurationValue = 0;
    int m_keepAliveValue = 0;
    int m_natIntervalValue = 0;

    QCheckBox* m_enable;
    QLineEdit* m_host;
    QLineEdit* m_port;
    QLineEdit* m_queryTimeout;
    QLineEdit* m_cacheDuration;
    QLineEdit* m_keepAlive;
    QLineEdit* m_natInterval;
    // Held only because it is shown and hidden along with the interval field.
    QLabel* m_natLabel;
};
