/*
 * Declares the dialog for a unit's configuration file fetching, together with the struct of group
 * copies it edits. Values come in through CopyIn, one call per group, before InitDialog shows
 * them; SaveCopies puts the edited values back into the same copies. The overload with info is
 * declared here for the group that needs combo box lists, and the using declaration keeps the
 * inherited template visible beside it, which the item relies on for the other two groups.
 */
#pragma once

#include "client/model/GroupHolders.h"
#include "client/pages/CopiesDialog.h"
#include "client/session/AbstractionInfoCollection.h"

class QComboBox;
class QLabel;

// Groups returns a tuple of references, so code that walks it changes these copies and not
// duplicates of them.
struct SConfigFileFetchingCopies {
    TGroupCopy<CConfigFileFetching> fetching;
    TGroupCopy<CConfigFileFetchingEx> ex;
    TGroupCopy<CConfigFileFetchingIpConfig> ipConfig;
    auto Groups() { return std::tie(fetching, ex, ipConfig); }
};

// "Configuration File Fetching": how the unit fetches its configuration
// file, for the unit and its targets.
class CConfigFileFetchingDlg : public TCopiesDialog<SConfigFileFetchingCopies> {
    Q_OBJECT
public:
    CConfigFileFetchingDlg(CGroupItem& item, CPrompter& prompter, QWidget* parent);

    // Copy-in: false when the unit's values could not be read.
    bool CopyIn(const CConfigFileFetching& value, const CUnitAbstractionInfo& info);
    using TCopiesDialog<SConfigFileFetchingCopies>::CopyIn;

    // The accessors hand out the widgets themselves; the dialog's widget tree keeps owning them.
    QCheckBox* EnableCheck() const { return m_enable; }
    QComboBox* ProtocolCombo() const { return m_protocol; }
    QLineEdit* UsernameEdit() const { return m_username; }
    QLineEdit* PasswordEdit() const { return m_password; }
    QCheckBox* DhcpCheck() const { return m_dhcp; }
    QLineEdit* HostEdit() const { return m_host; }
    QLineEdit* PortEdit() const { return m_port; }
    QLineEdit* SpecificFileEdit() const { return m_specificFile; }
    QLineEdit* GenericFileEdit() const { return m_genericFile; }
    QLineEdit* LocationEdit() const { return m_location; }
    QCheckBox* RestartCheck() const { return m_restart; }
    QCheckBox* PeriodicCheck() const { return m_periodic; }
    QComboBox* UpdatePeriodCombo() const { return m_updatePeriod; }
    QComboBox* TimeUnitCombo() const { return m_timeUnit; }
    QLineEdit* TimeRangeEdit() const { return m_timeRange; }
    QLabel* TimeRangeLabel() const { return m_timeRangeLabel; }
    QComboBox* TimeOfDayCombo() const { return m_timeOfDay; }
    QLabel* TimeOfDayLabel() const { return m_timeOfDayLabel; }
    QLabel* DeprecatedLabel() const { return m_deprecated; }
    QCheckBox* PrivacyCheck() const { return m_privacy; }
    QLineEdit* SpecificSecretEdit() const { return m_specificSecret; }
    QLineEdit* GenericSecretEdit() const { return m_genericSecret; }

protected:
    void InitDialog() override;
    void SaveCopies() override;
    std::vector<std::string> TargetKeys() const override;

private:
    void UpdateTimeControls();
    void OnTimeRangeLeft();

    // Set by the CopyIn that takes an info; supplies the entries of the combo boxes.
    CUnitAbstractionInfo m_info;
    long m_enableValue = 3;
    std::string m_usernameValue;
    std::string m_passwordValue;
    long m_dhcpValue = 1;
    std::string m_hostValue = "192.168.1.1";
    int m_portValue = 69;
    std::string m_specificFileValue = "%mac%.cfg";
    std::string m_genericFileValue;
    std::string m_locationValue;
    long m_restartValue = 1;
    long m_periodicValue = 0;
    std::string m_timeRangeValue;
    long m_privacyValue = 0;
    std::string m_genericSecretValue;
    std::string m_specificSecretValue;

    // The widget pointers have no initial value here; the constructor assigns each of them before
    // it binds or connects anything.
    QCheckBox* m_enable;
    QComboBox* m_protocol;
    QLineEdit* m_username;
    QLineEdit* m_password;
    QCheckBox* m_dhcp;
    QLineEdit* m_host;
    QLineEdit* m_port;
    QLineEdit* m_specificFile;
    QLineEdit* m_genericFile;
    QLineEdit* m_location;
    QCheckBox* m_restart;
    QCheckBox* m_periodic;
    QComboBox* m_updatePeriod;
    QComboBox* m_timeUnit;
    QLabel* m_timeRangeLabel;
    QLineEdit* m_timeRange;
    QLabel* m_timeOfDayLabel;
    QComboBox* m_timeOfDay;
    QLabel* m_deprecated;
    QCheckBox* m_privacy;
    QLineEdit* m_specificSecret;
    QLineEdit* m_genericSecret;
};
