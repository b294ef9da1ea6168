/*
 * Declares the form together with the three group copies it edits. Data enters through CopyIn or,
 * for the configuration group, through SetSoftwareDownloadConfig; it rests in the copies, passes
 * through the plain edit values below and reaches the widgets. Saving goes the other way, and the
 * caller then picks the results up from the copies.
 */
#pragma once

#include "client/model/GroupHolders.h"
#include "client/pages/DialogFields.h"
#include "client/pages/CopiesDialog.h"
#include "client/session/AbstractionInfoCollection.h"

class QComboBox;
class QLabel;
class QRadioButton;

// Each group is read on its own, so a unit without the extended group can still have its servers
// and transfer edited.
struct SSoftwareDownloadConfigCopies {
    TGroupCopy<CSoftwareDownload> download;
    TGroupCopy<CSoftwareDownloadConfig> config;
    TGroupCopy<CSoftwareDownloadConfigEx> ex;
    auto Groups() { return std::tie(download, config, ex); }
};

// "Software Download" for units that are not of the fifth generation: the
// download servers, the transfer, where the image comes from and the
// automatic update schedule.
class CSoftwareDownloadConfigDlg : public TCopiesDialog<SSoftwareDownloadConfigCopies> {
    Q_OBJECT
public:
    CSoftwareDownloadConfigDlg(CGroupItem& item, CPrompter& prompter, QWidget* parent);

    // Use this for the configuration group instead of a bare CopyIn, which would leave m_info
    // unset and the combo boxes without their information.
    bool SetSoftwareDownloadConfig(const CSoftwareDownloadConfig& value, const CUnitAbstractionInfo& info);

    // The accessors lend out widgets that belong to the dialog's Qt object tree; callers must not
    // delete them or use them once the dialog is gone.
    QCheckBox* DhcpCheck() const { return m_dhcp; }
    QLineEdit* PrimaryServerEdit() const { return m_primaryServer; }
    QLineEdit* PrimaryPortEdit() const { return m_primaryPort; }
    QLineEdit* SecondaryServerEdit() const { return m_secondaryServer; }
    QLineEdit* SecondaryPortEdit() const { return m_secondaryPort; }
    QComboBox* ProtocolCombo() const { return m_protocol; }
    QLineEdit* UsernameEdit() const { return m_username; }
    QLineEdit* PasswordEdit() const { return m_password; }
    QRadioButton* RemoteRadio() const { return m_remote; }
    QRadioButton* StaticRadio() const { return m_static; }
    QLineEdit* FileLocationEdit() const { return m_fileLocation; }
    QLineEdit* ImageLocationEdit() const { return m_imageLocation; }
    QCheckBox* RestartCheck() const { return m_update.restart; }
    QCheckBox* PeriodicCheck() const { return m_update.periodic; }
    QComboBox* UpdatePeriodCombo() const { return m_update.updatePeriod; }
    QComboBox* TimeUnitCombo() const { return m_update.timeUnit; }
    QLineEdit* TimeRangeEdit() const { return m_update.time.range; }
    QLabel* TimeRangeLabel() const { return m_update.time.rangeLabel; }
    QComboBox* TimeOfDayCombo() const { return m_update.time.timeOfDay; }
    QLabel* TimeOfDayLabel() const { return m_update.time.timeOfDayLabel; }
    QLabel* DeprecatedLabel() const { return m_update.time.deprecated; }

protected:
    void InitDialog() override;
    void SaveCopies() override;
    std::vector<std::string> TargetKeys() const override;

private:
    void UpdateTimeControls();
    // Takes over the typed range first and updates the time controls only if that succeeds.
    void OnTimeRangeLeft();

    // Held by value because the caller's object is a local of its read callback and is gone by the
    // time InitDialog needs it.
    CUnitAbstractionInfo m_info;
    int m_dhcpValue = 1;
    // Shown until the unit's servers are read.
    std::string m_primaryServerValue = "192.168.1.1";
    int m_primaryPortValue = 69;
    std::string m_secondaryServerValue = "192.168.1.1";
    int m_secondaryPortValue = 69;
    std::string m_usernameValue;
    std::string m_passwordValue;
    std::string m_fileLocationValue;
    std::string m_imageLocationValue;
    // Codes as the unit reports them, not plain 0 or 1 flags.
    long m_restartValue = 0;
    long m_periodicValue = 0;
    std::string m_timeRangeValue;

    QCheckBox* m_dhcp;
    QLineEdit* m_primaryServer;
    QLineEdit* m_primaryPort;
    QLineEdit* m_secondaryServer;
    QLineEdit* m_secondaryPort;
    QComboBox* m_protocol;
    QLineEdit* m_username;
    QLineEdit* m_password;
    QRadioButton* m_remote;
    QRadioButton* m_static;
    QLineEdit* m_fileLocation;
    QLineEdit* m_imageLocation;
    SAutoUpdateBox m_update;
};
