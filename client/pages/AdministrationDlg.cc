/*
 * Edits the IP, server, SNTP, syslog and software download settings of the target units in one
 * dialog. The constructor builds the widgets and binds most of them to value members; InitDialog
 * fills those members from the copied structures, and SaveCopies writes them back. Each step is
 * guarded by the copy's Read(), so a group that was not read is neither shown nor written. Two
 * download structures share one set of fields, and m_downloadShown remembers what was first
 * displayed so that saving can tell which of them the operator changed.
 */
#include "client/pages/AdministrationDlg.h"

#include <climits>

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "client/model/IdlText.h"
#include "client/pages/EnumCombo.h"

namespace {

// The operator's last choice, for the rest of the client run.
bool g_excludeMemory = false;

// The unit takes host names and addresses of any length.

} // namespace

// Only builds and binds the widgets; no unit values are known yet, and InitDialog supplies them
// later. Widgets get a parent at creation, so Qt deletes them together with the dialog.
CAdministrationDlg::CAdministrationDlg(CGroupItem& item, CPrompter& prompter, QWidget* parent)
    : TCopiesDialog(item, prompter, parent), m_exclusion(g_excludeMemory)
{
    setWindowTitle("Administration");
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;

    auto* ipBox = new QGroupBox("IP Configuration", this);
    auto* ip = new QGridLayout(ipBox);
    m_ipDhcp = new QCheckBox("Use DHCP", ipBox);
    m_staticLabel = new QLabel("Static", ipBox);
    ip->addWidget(m_ipDhcp, 0, 0, 1, 2);
    ip->addWidget(m_staticLabel, 1, 1);
    std::tie(m_localIpLabel, m_localIp) = AddLabelledEdit(ip, ipBox, "Local IP Address", 2, 0);
    // These labels are needed only for the list below, which greys them together with their edits,
    // so they get no members of their own.
    QLabel* mask;
    QLabel* router;
    QLabel* primary;
    QLabel* secondary;
    std::tie(mask, m_subnetMask) = AddLabelledEdit(ip, ipBox, "Subnet Mask", 3, 0);
    std::tie(router, m_router) = AddLabelledEdit(ip, ipBox, "Default Router", 4, 0);
    std::tie(primary, m_primaryDns) = AddLabelledEdit(ip, ipBox, "Primary DNS", 5, 0);
    std::tie(secondary, m_secondaryDns) = AddLabelledEdit(ip, ipBox, "Secondary DNS", 6, 0);
    // The local address and its label are left out on purpose: UpdateIpControls enables them by
    // the number of targets, not by the exclusion box.
    m_ipControls = {m_ipDhcp, m_subnetMask, m_router, m_primaryDns, m_secondaryDns,
                    m_staticLabel, mask, router, primary, secondary};
    top->addWidget(ipBox);

    auto* right = new QVBoxLayout;
    auto* serverBox = new QGroupBox("Fleetwarden Server", this);
    auto* server = new QGridLayout(serverBox);
    m_serverEnable = new QCheckBox("Enable", serverBox);
    m_serverDhcp = new QCheckBox("Use DHCP", serverBox);
    server->addWidget(m_serverEnable, 0, 0);
    server->addWidget(m_serverDhcp, 1, 0);
    server->addWidget(new QLabel("Static", serverBox), 1, 1);
    m_serverHost = AddLabelledEdit(server, serverBox, "Fleetwarden ", 2, 0).second;
    right->addWidget(serverBox);

    m_sntpBox = new QGroupBox("SNTP Server", this);
    auto* sntp = new QGridLayout(m_sntpBox);
    m_sntpEnable = new QCheckBox("Enable", m_sntpBox);
    m_sntpDhcp = new QCheckBox("Use DHCP", m_sntpBox);
    auto* sntpStatic = new QLabel("Static", m_sntpBox);
    sntp->addWidget(m_sntpEnable, 0, 0);
    sntp->addWidget(m_sntpDhcp, 1, 0);
    sntp->addWidget(sntpStatic, 1, 1);
    QLabel* sntpLabel;
    std::tie(sntpLabel, m_sntpHost) = AddLabelledEdit(sntp, m_sntpBox, "SNTP Server", 2, 0);
    // The list includes the group box itself, so its title is greyed too when the SNTP settings
    // could not be read.
    m_sntpControls = {m_sntpBox, m_sntpEnable, m_sntpDhcp, sntpLabel, sntpStatic, m_sntpHost};
    right->addWidget(m_sntpBox);
    top->addLayout(right);
    layout->addLayout(top);

    auto* syslogBox = new QGroupBox("Syslog Daemon", this);
    auto* syslog = new QGridLayout(syslogBox);
    m_syslogDhcp = new QCheckBox("Use DHCP", syslogBox);
    syslog->addWidget(m_syslogDhcp, 1, 0);
    syslog->addWidget(new QLabel("Static", syslogBox), 0, 2);
    m_syslogHost = AddLabelledEdit(syslog, syslogBox, "Syslog Daemon", 1, 1).second;
    auto* messages = new QLabel("Messages", syslogBox);
    m_severity = new QComboBox(syslogBox);
    messages->setBuddy(m_severity);
    syslog->addWidget(messages, 1, 3);
    syslog->addWidget(m_severity, 1, 4);
    layout->addWidget(syslogBox);

    auto* downloadBox = new QGroupBox("Software Download Servers", this);
    auto* download = new QGridLayout(downloadBox);
    m_downloadDhcp = new QCheckBox("Use DHCP", downloadBox);
    download->addWidget(m_downloadDhcp, 0, 0);
    std::tie(m_primaryServerLabel, m_primaryServer) = AddLabelledEdit(download, downloadBox, "Primary server", 1, 0);
    std::tie(m_secondaryServerLabel, m_secondaryServer) =
        AddLabelledEdit(download, downloadBox, "Secondary Server", 2, 0);
    m_pathLabel = new QLabel("Pathname", downloadBox);
    m_path = new QLineEdit(downloadBox);
    m_pathLabel->setBuddy(m_path);
    download->addWidget(m_pathLabel, 0, 2);
    download->addWidget(m_path, 1, 2);
    m_emergencyFile = new QLineEdit(downloadBox);
    // Hidden explicitly, so it stays hidden when the dialog is shown. InitDialog shows it when the
    // v2 download structure was read, the one that has an emergency file name.
    m_emergencyFile->hide();
    download->addWidget(m_emergencyFile, 2, 2);
    layout->addWidget(downloadBox);

    m_exclude = new QCheckBox("Exclude IP Configuration on multiple targets", this);
    layout->addWidget(m_exclude);
    layout->addLayout(MakeButtonRow());

    // Binding ties each widget to the member that InitDialog and SaveCopies use, so it has to
    // follow the creation of the widgets. The severity box is not bound; it is filled and read
    // directly.
    BindCheck(m_serverDhcp, m_serverDhcpValue);
    BindCheck(m_serverEnable, m_serverEnableValue);
    BindCheck(m_ipDhcp, m_ipDhcpValue);
    BindCheck(m_downloadDhcp, m_downloadDhcpValue);
    BindCheck(m_syslogDhcp, m_syslogDhcpValue);
    BindText(m_serverHost, m_serverHostValue, kAnyLength);
    BindText(m_localIp, m_localIpValue, kAnyLength);
    BindText(m_router, m_routerValue, kAnyLength);
    BindText(m_subnetMask, m_subnetMaskValue, kAnyLength);
    BindText(m_primaryDns, m_primaryDnsValue, kAnyLength);
    BindText(m_secondaryDns, m_secondaryDnsValue, kAnyLength);
    BindText(m_emergencyFile, m_emergencyFileValue, kAnyLength);
    BindText(m_secondaryServer, m_secondaryServerValue, kAnyLength);
    BindText(m_path, m_pathValue, kAnyLength);
    BindText(m_primaryServer, m_primaryServerValue, kAnyLength);
    BindText(m_syslogHost, m_syslogHostValue, kAnyLength);
    BindCheck(m_exclude, m_exclusion.value);
    BindCheck(m_sntpDhcp, m_sntpDhcpValue);
    BindCheck(m_sntpEnable, m_sntpEnableValue);
    BindText(m_sntpHost, m_sntpHostValue, kAnyLength);

    // Clicking "Use DHCP" only re-applies the exclusion rule.
    connect(m_ipDhcp, &QCheckBox::clicked, this, &CAdministrationDlg::UpdateIpControls);
    // Qt emits clicked for a user's click but not for setChecked, so filling the boxes from the
    // program runs neither of these slots.
    connect(m_exclude, &QCheckBox::clicked, this, &CAdministrationDlg::OnExcludeClicked);
}

// The metadata is kept beside the copy because InitDialog needs it to fill the severity box. This
// must therefore run before InitDialog.
bool CAdministrationDlg::CopyIn(const CSyslog& value, const CUnitAbstractionInfo& info)
{
    m_syslogInfo = info;
    return m_copies.syslog.CopyIn(value);
}

// The answer depends on both the exclusion choice and the number of targets, so it has to be asked
// again when either changes.
bool CAdministrationDlg::IpAllowed() const
{
    return m_exclusion.Writes(Targets().size());
}

// Moves the copied structures into the bound members, turning flags into 0 or 1 for the check
// boxes. The order of the two download blocks matters, as the second overwrites what the first put
// into the shared fields.
void CAdministrationDlg::InitDialog()
{
    if (m_copies.ip.Read()) {
        const VxCore::UnitIpConfig& s = m_copies.ip->GetStruct();
        m_ipDhcpValue = s.bUseDhcp ? 1 : 0;
        m_localIpValue = IdlText(s.strStaticLocalIp);
        m_routerValue = IdlText(s.strStaticRouterIp);
        m_subnetMaskValue = IdlText(s.strStaticSubnetMaskIp);
        m_primaryDnsValue = IdlText(s.strStaticPrimDnsIp);
        m_secondaryDnsValue = IdlText(s.strStaticSecDnsIp);
    }
    if (m_copies.fleetwarden.Read()) {
        const VxCore::FleetwardenConfig& s = m_copies.fleetwarden->GetStruct();
        m_serverDhcpValue = s.bUseDhcp ? 1 : 0;
        m_serverEnableValue = s.bEnable ? 1 : 0;
        m_serverHostValue = IdlText(s.strStaticFleetwardenHost);
    }
    if (m_copies.sntp.Read()) {
        const VxCore::SntpConfig& s = m_copies.sntp->GetStruct();
        m_sntpDhcpValue = s.bUseDhcp ? 1 : 0;
        m_sntpEnableValue = s.bEnable ? 1 : 0;
        m_sntpHostValue = IdlText(s.strStaticSntpHost);
    } else {
        // Without SNTP data the controls would show values that came from no unit, and SaveCopies
        // would not write them, so they are greyed.
        EnableSntpControls(false);
    }
    if (m_copies.downloadV2.Read()) {
        const VxCore::SoftwareDownload_v2& s = m_copies.downloadV2->GetStruct();
        m_downloadDhcpValue = s.bUseDhcp ? 1 : 0;
        m_emergencyFileValue = IdlText(s.strEmergencyFileName);
        m_secondaryServerValue = IdlText(s.strServerStaticEmergencyHost);
        m_pathValue = IdlText(s.strFileName);
        m_primaryServerValue = IdlText(s.strServerStaticHost);
        // The captions change with the structure: the second host is an emergency server here, but
        // a secondary server in the older structure. They stay this way even if the older values
        // replace the shared ones below.
        m_emergencyFile->show();
        m_primaryServerLabel->setText("Software Server");
        m_secondaryServerLabel->setText("Emergency Server");
        m_pathLabel->setText("Filename/Pathname");
    }
    // With both, the older structure's values take the shared fields.
    if (m_copies.download.Read()) {
        const VxCore::SoftwareDownload& s = m_copies.download->GetStruct();
        m_downloadDhcpValue = s.bUseDhcp ? 1 : 0;
        m_secondaryServerValue = IdlText(s.strSecondaryStaticHost);
        m_pathValue = IdlText(s.strPath);
        m_primaryServerValue = IdlText(s.strPrimaryStaticHost);
    }
    // Must come after both download blocks, so that it records what the operator really sees.
    // SaveCopies compares against it field by field.
    m_downloadShown = {m_downloadDhcpValue, m_secondaryServerValue, m_pathValue, m_primaryServerValue};
    if (m_copies.syslog.Read()) {
        const VxCore::Syslog& s = m_copies.syslog->GetStruct();
        m_syslogHostValue = IdlText(s.strStaticHost);
        m_syslogDhcpValue = s.bUseDhcp ? 1 : 0;
        FillComboBox(m_syslogInfo, CSyslog::s_strMsgSeverityField, s.lMsgSeverity, m_severity);
    }
}

void CAdministrationDlg::EnableSntpControls(bool enable)
{
    for (QWidget* control : m_sntpControls) {
        control->setEnabled(enable);
    }
}

void CAdministrationDlg::UpdateIpControls()
{
    // Takes the state from the check box itself, so the controls follow a click at once, without
    // waiting for the bound value to be updated.
    const bool excluded = CTargetExclusion::Keeps(m_exclude->isChecked(), Targets().size());
    for (QWidget* control : m_ipControls) {
        control->setEnabled(!excluded);
    }
    // An own address makes sense for one unit only: with three targets the field is greyed even
    // when the exclusion box is clear.
    const bool single = Targets().size() <= 1;
    m_localIp->setEnabled(single);
    m_localIpLabel->setEnabled(single);
}

void CAdministrationDlg::OnExcludeClicked()
{
    UpdateIpControls();
    m_exclusion.Remember(m_exclude->isChecked());
}

// Writes the bound members, not the widgets, into the copies, so the members must already hold the
// operator's input. Fields that the dialog does not show keep the values that were read.
void CAdministrationDlg::SaveCopies()
{
    if (m_copies.ip.Read()) {
        VxCore::UnitIpConfig& s = m_copies.ip->GetStruct();
        // With several targets the copy keeps the address it was read with; writing the field
        // would give all of them the same one.
        if (Targets().size() == 1) {
            // A CORBA string member takes ownership of a char* assigned to it and frees its former
            // text, so it is given a fresh duplicate, never the buffer of the std::string.
            s.strStaticLocalIp = CORBA::string_dup(m_localIpValue.c_str());
        }
        s.bUseDhcp = m_ipDhcpValue == 1;
        s.strStaticRouterIp = CORBA::string_dup(m_routerValue.c_str());
        s.strStaticSubnetMaskIp = CORBA::string_dup(m_subnetMaskValue.c_str());
        s.strStaticPrimDnsIp = CORBA::string_dup(m_primaryDnsValue.c_str());
        s.strStaticSecDnsIp = CORBA::string_dup(m_secondaryDnsValue.c_str());
    }
    if (m_copies.fleetwarden.Read()) {
        VxCore::FleetwardenConfig& s = m_copies.fleetwarden->GetStruct();
        s.bUseDhcp = m_serverDhcpValue == 1;
        s.bEnable = m_serverEnableValue == 1;
        s.strStaticFleetwardenHost = CORBA::string_dup(m_serverHostValue.c_str());
    }
    if (m_copies.sntp.Read()) {
        VxCore::SntpConfig& s = m_copies.sntp->GetStruct();
        s.bUseDhcp = m_sntpDhcpValue == 1;
        s.bEnable = m_sntpEnableValue == 1;
        s.strStaticSntpHost = CORBA::string_dup(m_sntpHostValue.c_str());
    }
    if (m_copies.downloadV2.Read()) {
        VxCore::SoftwareDownload_v2& s = m_copies.downloadV2->GetStruct();
        // When both structures were read, the fields showed the older one's values, so a v2 field
        // is written only if it was changed. Say v2 holds path "a" and the older one "b": "b" is
        // shown, and left alone v2 keeps "a"; typing "c" puts "c" into both. With v2 alone, each
        // field is written.
        const bool ownValues = !m_copies.download.Read();
        if (ownValues || m_downloadDhcpValue != m_downloadShown.dhcp) {
            s.bUseDhcp = m_downloadDhcpValue == 1;
        }
        // Needs no comparison, since this name exists in v2 only and the older structure cannot
        // have replaced what was shown.
        s.strEmergencyFileName = CORBA::string_dup(m_emergencyFileValue.c_str());
        if (ownValues || m_secondaryServerValue != m_downloadShown.secondary) {
            s.strServerStaticEmergencyHost = CORBA::string_dup(m_secondaryServerValue.c_str());
        }
        if (ownValues || m_pathValue != m_downloadShown.path) {
            s.strFileName = CORBA::string_dup(m_pathValue.c_str());
        }
        if (ownValues || m_primaryServerValue != m_downloadShown.primary) {
            s.strServerStaticHost = CORBA::string_dup(m_primaryServerValue.c_str());
        }
    }
    // The shared fields displayed this structure's own values, so they go back unconditionally; an
    // untouched field writes what was read.
    if (m_copies.download.Read()) {
        VxCore::SoftwareDownload& s = m_copies.download->GetStruct();
        s.bUseDhcp = m_downloadDhcpValue == 1;
        s.strSecondaryStaticHost = CORBA::string_dup(m_secondaryServerValue.c_str());
        s.strPath = CORBA::string_dup(m_pathValue.c_str());
        s.strPrimaryStaticHost = CORBA::string_dup(m_primaryServerValue.c_str());
    }
    if (m_copies.syslog.Read()) {
        VxCore::Syslog& s = m_copies.syslog->GetStruct();
        s.strStaticHost = CORBA::string_dup(m_syslogHostValue.c_str());
        s.bUseDhcp = m_syslogDhcpValue == 1;
        // The local variable starts with the stored severity, so if ReadComboBox leaves it alone
        // the same value goes back. It also gives the call a plain long, which the IDL integer
        // type need not be.
        long severity = s.lMsgSeverity;
        ReadComboBox(m_severity, severity);
        s.lMsgSeverity = severity;
    }
}

// Names the same six copies that InitDialog shows and SaveCopies edits; a structure added to those
// two has to be added here as well.
std::vector<std::string> CAdministrationDlg::TargetKeys() const
{
    return ReadKeys(m_copies.ip, m_copies.fleetwarden, m_copies.sntp, m_copies.syslog, m_copies.downloadV2,
                    m_copies.download);
}
