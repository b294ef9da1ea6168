/*
 * Declares the dialog for eight setting groups together with the struct that holds their copies.
 * The setters fill the copies, InitDialog and SaveCopies carry values between them and the bound
 * value members, and the private helpers keep the enabled controls in step with connection type,
 * targets and exclusion.
 */
#pragma once

#include "client/model/GroupHolders.h"
#include "client/pages/CopiesDialog.h"
#include "client/pages/TargetExclusion.h"
#include "client/session/AbstractionInfoCollection.h"

class QComboBox;
class QLabel;

// The uplink controls are served by uplink or, failing that, by one of interfaceRows with ppp
// beside it. A group that was not read is neither shown nor saved.
struct SAdministration_gen5Copies {
    TGroupCopy<CUplinkConfig_gen5> uplink;
    TGroupCopy<CSntpConfig_gen5> sntp;
    TGroupCopy<CHostConfig_gen5> host;
    TGroupCopy<CDefaultGatwayConfig_gen5> gateway;
    TGroupCopy<std::vector<CDnsConfig_gen5>> dnsRows;
    TGroupCopy<CDnsSourceConfig_gen5> dnsSource;
    TGroupCopy<std::vector<CNetworkInterfaces_gen5>> interfaceRows;
    TGroupCopy<CPppConfig_gen5> ppp;
    // Ties the groups by reference, so a walk over the tuple reaches the copies themselves.
    // selectedInterface is left out because it is no group.
    auto Groups() { return std::tie(uplink, sntp, host, gateway, dnsRows, dnsSource, interfaceRows, ppp); }
    // The interface row the uplink controls edit; -1 none.
    int selectedInterface = -1;
};

// "Administration" of a fifth-generation unit: its uplink (with PPP), host
// and domain name, default gateway, DNS servers and SNTP client, for the
// unit and its targets.
class CAdministration_gen5Dlg : public TCopiesDialog<SAdministration_gen5Copies> {
    Q_OBJECT
public:
    // Source values: obtained automatically or static; connection types.

    CAdministration_gen5Dlg(CGroupItem& item, CPrompter& prompter, QWidget* parent);

    // The info passed here must belong to the carrier that is shown: SetNetworkInterfacesRows
    // shares the member it is kept in.
    bool SetUplinkConfig(const CUplinkConfig_gen5& value, const CUnitAbstractionInfo& info);
    bool SetNetworkInterfacesRows(const std::vector<CNetworkInterfaces_gen5>& rows, const CUnitAbstractionInfo& info);
    bool SetPppConfig(const CPppConfig_gen5& value, const CUnitAbstractionInfo& info);
    // Host, uplink, interface and PPP settings go to the targets: the
    // exclusion is clear, or the edited unit is the only target.
    bool WriteAllowed() const;

    // The accessors hand out the live widgets, which belong to their Qt parents and must not be
    // deleted by the caller.
    QComboBox* ConnectionTypeCombo() const { return m_connectionType; }
    QLineEdit* StaticIpEdit() const { return m_staticIp; }
    QLineEdit* ServiceNameEdit() const { return m_serviceName; }
    QComboBox* ProtocolCombo() const { return m_protocol; }
    QLineEdit* UserNameEdit() const { return m_userName; }
    QLineEdit* PasswordEdit() const { return m_password; }
    QLineEdit* HostNameEdit() const { return m_hostName; }
    QCheckBox* DomainAutoCheck() const { return m_domainAuto; }
    QLineEdit* DomainNameEdit() const { return m_domainName; }
    QCheckBox* GatewayAutoCheck() const { return m_gatewayAuto; }
    QLineEdit* GatewayEdit() const { return m_gateway; }
    QCheckBox* DnsAutoCheck() const { return m_dnsAuto; }
    // The index runs from 0 to 3 and is used as the array subscript directly.
    QLineEdit* DnsEdit(int index) const { return m_dns[index]; }
    QCheckBox* SntpAutoCheck() const { return m_sntpAuto; }
    QLineEdit* SntpHostEdit() const { return m_sntpHost; }
    QLineEdit* TimeZoneEdit() const { return m_timeZone; }
    QLineEdit* PeriodEdit() const { return m_period; }
    QLineEdit* PeriodOnErrorEdit() const { return m_periodOnError; }
    QCheckBox* ExcludeCheck() const { return m_exclude; }

protected:
    void InitDialog() override;
    void SaveCopies() override;
    std::vector<std::string> TargetKeys() const override;
    // The number of targets decides whether the per-unit fields are open, so a new choice needs
    // the states worked out again.
    void TargetsChosen() override { UpdateUplinkControls(); }

private:
    void UpdateUplinkControls();
    // Used once on loading, and only disables; UpdateUplinkControls does the later changes.
    void ApplyConnectionType(long type);
    void EnableUplink(bool enable);
    void OnExcludeClicked();

    // Enum information of the uplink group or the interface rows, whichever was set last.
    CUnitAbstractionInfo m_uplinkInfo;
    CUnitAbstractionInfo m_pppInfo;
    std::string m_staticIpValue;
    std::string m_serviceNameValue;
    std::string m_userNameValue;
    std::string m_passwordValue;
    std::string m_hostNameValue;
    // The sources' codes; "Static" (200) until a group is read.
    long m_domainAutoValue = 200;
    std::string m_domainNameValue;
    long m_gatewayAutoValue = 200;
    std::string m_gatewayValue;
    long m_dnsAutoValue = 200;
    // Entry i belongs to DNS row i and to field m_dns[i].
    std::string m_dnsValues[4];
    long m_sntpAutoValue = 200;
    std::string m_sntpHostValue;
    std::string m_timeZoneValue;
    // Both periods are ints in minutes, though the unit's struct holds them unsigned; InitDialog
    // caps them.
    int m_periodValue = 0;
    int m_periodOnErrorValue = 0;
    CTargetExclusion m_exclusion;

    QComboBox* m_connectionType;
    QLabel* m_connectionTypeLabel;
    QLineEdit* m_staticIp;
    QLabel* m_staticIpLabel;
    QLineEdit* m_serviceName;
    QComboBox* m_protocol;
    QLineEdit* m_userName;
    QLineEdit* m_password;
    // The four PPP fields and their four labels.
    std::vector<QWidget*> m_pppControls;
    QLineEdit* m_hostName;
    QLabel* m_hostNameLabel;
    QCheckBox* m_domainAuto;
    QLineEdit* m_domainName;
    QCheckBox* m_gatewayAuto;
    QLineEdit* m_gateway;
    QCheckBox* m_dnsAuto;
    QLineEdit* m_dns[4];
    QCheckBox* m_sntpAuto;
    QLineEdit* m_sntpHost;
    QLineEdit* m_timeZone;
    QLineEdit* m_period;
    QLineEdit* m_periodOnError;
    QCheckBox* m_exclude;
};
