/*
 * Declares the edit dialog for a classic unit and the bundle of typed copies it works on.
 * CAdministrationTemplate::Edit hands in each structure the unit has through CopyIn, and
 * afterwards writes from the copies the dialog holds. Two conditions decide how far the IP
 * configuration goes: the exclusion and the chosen targets, which is why both a click handler and
 * the target hook exist. The widgets have matching value members beside them, and the copies are
 * saved through the overridden SaveCopies.
 */
#pragma once

#include "client/model/GroupHolders.h"
#include "client/pages/CopiesDialog.h"
#include "client/pages/TargetExclusion.h"
#include "client/session/AbstractionInfoCollection.h"

class QComboBox;
class QGroupBox;
class QLabel;

// The item copies currentDownloadV2 and currentIp in for display but has no write for them; the
// other six structures each have an entry in its list of writes.
struct SAdministrationCopies {
    TGroupCopy<CFleetwardenConfig> fleetwarden;
    TGroupCopy<CSntpConfig> sntp;
    TGroupCopy<CUnitIpConfig> ip;
    TGroupCopy<CSyslog> syslog;
    TGroupCopy<CSoftwareDownloadV2> downloadV2;
    TGroupCopy<CCurrentSoftwareDownloadV2IpConfig> currentDownloadV2;
    TGroupCopy<CCurrentIpConfig> currentIp;
    TGroupCopy<CSoftwareDownload> download;
    // Returns references, not values, so the tuple must not outlive this struct. Code that walks
    // the groups reaches just what is listed here: a new TGroupCopy member has to be added to the
    // tie by hand.
    auto Groups()
    {
        return std::tie(fleetwarden, sntp, ip, syslog, downloadV2, currentDownloadV2, currentIp, download);
    }
};

// "Administration" of a classic unit: its IP configuration, management,
// SNTP and syslog servers and software-download servers, for the unit and
// its targets.
class CAdministrationDlg : public TCopiesDialog<SAdministrationCopies> {
    Q_OBJECT
public:
    CAdministrationDlg(CGroupItem& item, CPrompter& prompter, QWidget* parent);

    // Copy-in: false when the unit's values could not be read.
    using TCopiesDialog<SAdministrationCopies>::CopyIn;
    // Declaring this overload hides the CopyIn overloads of the base class, so the using
    // declaration above is needed for the other structures. The item looks up the info for the
    // unit's type under CSyslog::Key() and passes it along with the value.
    bool CopyIn(const CSyslog& value, const CUnitAbstractionInfo& info);
    // IP configuration goes to the targets: the exclusion is clear, or
    // the edited unit is the only target.
    bool IpAllowed() const;

    QCheckBox* IpDhcpCheck() const { return m_ipDhcp; }
    QLineEdit* LocalIpEdit() const { return m_localIp; }
    QLabel* LocalIpLabel() const { return m_localIpLabel; }
    QLineEdit* SubnetMaskEdit() const { return m_subnetMask; }
    QLineEdit* RouterEdit() const { return m_router; }
    QLineEdit* PrimaryDnsEdit() const { return m_primaryDns; }
    QLineEdit* SecondaryDnsEdit() const { return m_secondaryDns; }
    QCheckBox* ServerEnableCheck() const { return m_serverEnable; }
    QCheckBox* ServerDhcpCheck() const { return m_serverDhcp; }
    QLineEdit* ServerHostEdit() const { return m_serverHost; }
    QGroupBox* SntpBox() const { return m_sntpBox; }
    QCheckBox* SntpEnableCheck() const { return m_sntpEnable; }
    QCheckBox* SntpDhcpCheck() const { return m_sntpDhcp; }
    QLineEdit* SntpHostEdit() const { return m_sntpHost; }
    QCheckBox* SyslogDhcpCheck() const { return m_syslogDhcp; }
    QLineEdit* SyslogHostEdit() const { return m_syslogHost; }
    QComboBox* SeverityCombo() const { return m_severity; }
    QCheckBox* DownloadDhcpCheck() const { return m_downloadDhcp; }
    QLineEdit* PrimaryServerEdit() const { return m_primaryServer; }
    QLabel* PrimaryServerLabel() const { return m_primaryServerLabel; }
    QLineEdit* SecondaryServerEdit() const { return m_secondaryServer; }
    QLabel* SecondaryServerLabel() const { return m_secondaryServerLabel; }
    QLineEdit* PathEdit() const { return m_path; }
    QLabel* PathLabel() const { return m_pathLabel; }
    QLineEdit* EmergencyFileEdit() const { return m_emergencyFile; }
    QCheckBox* ExcludeCheck() const { return m_exclude; }

protected:
    void InitDialog() override;
    void SaveCopies() override;
    std::vector<std::string> TargetKeys() const override;
    // A new choice of targets can change whether the edited unit is the only target, one of the
    // two conditions behind IpAllowed, so the IP controls are brought up to date here.
    void TargetsChosen() override { UpdateIpControls(); }

private:
    void UpdateIpControls();
    void EnableSntpControls(bool enable);
    void OnExcludeClicked();

    CUnitAbstractionInfo m_syslogInfo;
    // These start at zero, so a setting whose structure is not copied in has a defined value and
    // reads as off.
    int m_serverDhcpValue = 0;
    int m_serverEnableValue = 0;
    int m_ipDhcpValue = 0;
    int m_downloadDhcpValue = 0;
    int m_syslogDhcpValue = 0;
    int m_sntpDhcpValue = 0;
    int m_sntpEnableValue = 0;
    CTargetExclusion m_exclusion;
    std::string m_serverHostValue;
    std::string m_localIpValue;
    std::string m_routerValue;
    std::string m_subnetMaskValue;
    std::string m_primaryDnsValue;
    std::string m_secondaryDnsValue;
    std::string m_emergencyFileValue;
    std::string m_secondaryServerValue;
    std::string m_pathValue;
    std::string m_primaryServerValue;
    std::string m_syslogHostValue;
    std::string m_sntpHostValue;
    // The download fields as opened; with both download structures they show
    // the older one's values, and the newer one gets only what changed.
    struct SDownloadFields {
        // Counterparts of m_downloadDhcpValue, m_secondaryServerValue, m_pathValue and
        // m_primaryServerValue; a field counts as changed when it differs from its value here. The
        // emergency file name is not among them.
        int dhcp = 0;
        std::string secondary;
        std::string path;
        std::string primary;
    } m_downloadShown;

    // The widget pointers have no default value, so the constructor has to set each one before a
    // getter or a control update uses it.
    QCheckBox* m_ipDhcp;
    QLabel* m_staticLabel;
    QLabel* m_localIpLabel;
    QLineEdit* m_localIp;
    // Held as plain QWidget pointers, so that labels and edit fields can go through one loop.
    std::vector<QWidget*> m_ipControls;
    QLineEdit* m_subnetMask;
    QLineEdit* m_router;
    QLineEdit* m_primaryDns;
    QLineEdit* m_secondaryDns;
    QCheckBox* m_serverEnable;
    QCheckBox* m_serverDhcp;
    QLineEdit* m_serverHost;
    QGroupBox* m_sntpBox;
    std::vector<QWidget*> m_sntpControls;
    QCheckBox* m_sntpEnable;
    QCheckBox* m_sntpDhcp;
    QLineEdit* m_sntpHost;
    QCheckBox* m_syslogDhcp;
    QLineEdit* m_syslogHost;
    QComboBox* m_severity;
    QCheckBox* m_downloadDhcp;
    QLabel* m_primaryServerLabel;
    QLineEdit* m_primaryServer;
    QLabel* m_secondaryServerLabel;
    QLineEdit* m_secondaryServer;
    QLabel* m_pathLabel;
    QLineEdit* m_path;
    QLineEdit* m_emergencyFile;
    QCheckBox* m_exclude;
};
