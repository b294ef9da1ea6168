/*
 * Runs a dialog that edits eight setting groups of one unit and its targets. The setters take
 * copies of the groups, InitDialog moves those that were read into the members bound to the
 * controls, and SaveCopies moves the members back into the same copies. The uplink rows have two
 * possible carriers, the uplink group or else the active row of the interface list, and loading
 * and saving must choose between them in the same order. The connection type, the number of
 * targets and the exclusion box decide what is enabled, and SaveCopies skips the static address
 * and host name when there are several targets.
 */
#include "client/pages/Administration_gen5Dlg.h"

#include <algorithm>
#include <climits>

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "client/model/IdlText.h"
#include "client/model/ValueCodes.h"
#include "client/pages/EnumCombo.h"

namespace {

// The operator's last choice, for the rest of the client run; apart from
// the classic dialog's.
bool g_excludeMemory = false;


// The label in column 1 says what the cleared box means. The caller binds the returned box to a
// source code, so the box stands for one of two codes, not for 0 or 1.
QCheckBox* AddAutomatic(QGridLayout* grid, QWidget* parent, int row)
{
    auto* check = new QCheckBox("Obtain automatically", parent);
    grid->addWidget(check, row, 0);
    grid->addWidget(new QLabel("Static", parent), row, 1);
    return check;
}

// Looks the code up by name in the value table, so no number is fixed here. Types from the uplink
// group and from an interface row both pass through this test.
bool IsPpp(long type)
{
    return type == codes::kUplinkConnectionType.Code("PppIpcp");
}

// Either address family counts as static: the dialog has one address field for both.
bool IsStaticType(long type)
{
    return type == codes::kUplinkConnectionType.Code("IpStatic") || type == codes::kUplinkConnectionType.Code("Ip6Static");
}

} // namespace

// Makes the controls first and binds them at the end, because each bind call needs the finished
// widget and the member it is paired with. No unit value is used here: the copies arrive through
// the setters after construction.
CAdministration_gen5Dlg::CAdministration_gen5Dlg(CGroupItem& item, CPrompter& prompter, QWidget* parent)
    : TCopiesDialog(item, prompter, parent), m_exclusion(g_excludeMemory)
{
    setWindowTitle("Administration");
    auto* layout = new QVBoxLayout(this);
    auto* columns = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    auto* right = new QVBoxLayout;

    auto* uplinkBox = new QGroupBox("Uplink (Wan) Configuration", this);
    auto* uplink = new QGridLayout(uplinkBox);
    m_connectionTypeLabel = new QLabel("Source", uplinkBox);
    m_connectionType = new QComboBox(uplinkBox);
    m_connectionTypeLabel->setBuddy(m_connectionType);
    uplink->addWidget(m_connectionTypeLabel, 0, 0);
    uplink->addWidget(m_connectionType, 0, 1);
    // The label is kept as well when the row is enabled and disabled by itself, so that both turn
    // grey together. Rows that need only the field take the second half of the pair.
    std::tie(m_staticIpLabel, m_staticIp) = AddLabelledEdit(uplink, uplinkBox, "Local  IP (Static)", 1, 0);
    QLabel* service;
    QLabel* user;
    QLabel* password;
    std::tie(service, m_serviceName) = AddLabelledEdit(uplink, uplinkBox, "Service Name", 2, 0);
    auto* protocol = new QLabel("Protocol", uplinkBox);
    m_protocol = new QComboBox(uplinkBox);
    protocol->setBuddy(m_protocol);
    uplink->addWidget(protocol, 3, 0);
    uplink->addWidget(m_protocol, 3, 1);
    std::tie(user, m_userName) = AddLabelledEdit(uplink, uplinkBox, "User Name", 4, 0);
    std::tie(password, m_password) = AddLabelledEdit(uplink, uplinkBox, "Password", 5, 0);
    m_password->setEchoMode(QLineEdit::Password);
    // Each PPP field stands here with its label, so one loop switches whole rows. A new PPP row
    // must be added to this list or it stays enabled for the other connection types.
    m_pppControls = {m_serviceName, m_protocol, m_userName, m_password, service, user, password, protocol};
    left->addWidget(uplinkBox);

    auto* hostBox = new QGroupBox("Host Configuration", this);
    auto* host = new QGridLayout(hostBox);
    std::tie(m_hostNameLabel, m_hostName) = AddLabelledEdit(host, hostBox, "Host Name", 0, 0);
    m_domainAuto = AddAutomatic(host, hostBox, 1);
    m_domainName = AddLabelledEdit(host, hostBox, "Domain Name", 2, 0).second;
    left->addWidget(hostBox);

    auto* gatewayBox = new QGroupBox("Default Gateway Configuration", this);
    auto* gateway = new QGridLayout(gatewayBox);
    m_gatewayAuto = AddAutomatic(gateway, gatewayBox, 0);
    m_gateway = AddLabelledEdit(gateway, gatewayBox, "Default Gateway ", 1, 0).second;
    right->addWidget(gatewayBox);

    auto* dnsBox = new QGroupBox("DNS Configuration", this);
    auto* dns = new QGridLayout(dnsBox);
    m_dnsAuto = AddAutomatic(dns, dnsBox, 0);
    const char* const dnsLabels[] = {"Primary DNS", "Secondary DNS", "Third DNS", "Fourth DNS"};
    // Row 0 holds the check box, so server i goes to row i + 1: the third server, i = 2, sits in
    // row 3.
    for (int i = 0; i < 4; ++i) {
        m_dns[i] = AddLabelledEdit(dns, dnsBox, dnsLabels[i], i + 1, 0).second;
    }
    right->addWidget(dnsBox);
    columns->addLayout(left);
    columns->addLayout(right);
    layout->addLayout(columns);

    auto* sntpBox = new QGroupBox("SNTP Configuration", this);
    auto* sntp = new QGridLayout(sntpBox);
    m_sntpAuto = AddAutomatic(sntp, sntpBox, 0);
    m_sntpHost = AddLabelledEdit(sntp, sntpBox, "Host Name", 1, 0).second;
    m_timeZone = AddLabelledEdit(sntp, sntpBox, "Time Zone", 1, 2).second;
    m_period = AddLabelledEdit(sntp, sntpBox, "Synchronization Period", 2, 0).second;
    sntp->addWidget(new QLabel("min", sntpBox), 2, 2);
    m_periodOnError = AddLabelledEdit(sntp, sntpBox, "Synchronization period \nOn Error", 3, 0).second;
    sntp->addWidget(new QLabel("min", sntpBox), 3, 2);
    layout->addWidget(sntpBox);

    m_exclude = new QCheckBox("Exclude Host Name and Uplink  Configuration on multiple targets", this);
    layout->addWidget(m_exclude);
    layout->addLayout(MakeButtonRow());
    // Host names and addresses fit without scrolling.
    for (QLineEdit* edit : findChildren<QLineEdit*>()) {
        edit->setMinimumWidth(150);
    }

    BindText(m_staticIp, m_staticIpValue, kAnyLength);
    BindText(m_serviceName, m_serviceNameValue, kAnyLength);
    BindText(m_userName, m_userNameValue, kAnyLength);
    BindText(m_password, m_passwordValue, kAnyLength);
    BindText(m_hostName, m_hostNameValue, kAnyLength);
    // The bound member holds the source code itself, Automatic when ticked and Static when
    // cleared, so SaveCopies can store it without translating.
    BindCodedCheck(m_domainAuto, m_domainAutoValue, codes::kHostDomainSource, "Automatic", "Static");
    BindText(m_domainName, m_domainNameValue, kAnyLength);
    BindCodedCheck(m_gatewayAuto, m_gatewayAutoValue, codes::kGatewaySource, "Automatic", "Static");
    BindText(m_gateway, m_gatewayValue, kAnyLength);
    BindCodedCheck(m_dnsAuto, m_dnsAutoValue, codes::kDnsSource, "Automatic", "Static");
    for (int i = 0; i < 4; ++i) {
        BindText(m_dns[i], m_dnsValues[i], kAnyLength);
    }
    BindCodedCheck(m_sntpAuto, m_sntpAutoValue, codes::kSntpSource, "Automatic", "Static");
    BindText(m_sntpHost, m_sntpHostValue, kAnyLength);
    BindText(m_timeZone, m_timeZoneValue, kAnyLength);
    // Minutes; text that is no number is refused rather than sent as 0.
    const auto sntpPresent = [this] { return m_copies.sntp.Read(); };
    // The condition asks the copy each time it is called. It cannot be settled here, since no SNTP
    // copy has been set while the constructor runs.
    BindInt(m_period, m_periodValue, 0, INT_MAX, sntpPresent);
    BindInt(m_periodOnError, m_periodOnErrorValue, 0, INT_MAX, sntpPresent);
    BindCheck(m_exclude, m_exclusion.value);

    // The activated signal comes only from the operator's choice, not from code that fills or
    // selects in the combo, so InitDialog has to apply the connection type by itself.
    connect(m_connectionType, qOverload<int>(&QComboBox::activated), this,
            &CAdministration_gen5Dlg::UpdateUplinkControls);
    connect(m_exclude, &QCheckBox::clicked, this, &CAdministration_gen5Dlg::OnExcludeClicked);
}

// Keeps the enum information that InitDialog needs to fill the type and protocol combos.
// SetNetworkInterfacesRows stores into the same member, so the later of the two calls decides
// which information is used.
bool CAdministration_gen5Dlg::SetUplinkConfig(const CUplinkConfig_gen5& value, const CUnitAbstractionInfo& info)
{
    m_uplinkInfo = info;
    return m_copies.uplink.CopyIn(value);
}

// All rows are kept, not just the active one, because SaveCopies writes into a row by its index in
// this list.
bool CAdministration_gen5Dlg::SetNetworkInterfacesRows(const std::vector<CNetworkInterfaces_gen5>& rows,
                                                       const CUnitAbstractionInfo& info)
{
    m_uplinkInfo = info;
    return m_copies.interfaceRows.CopyIn(rows);
}

// PPP has its own enum information: beside an interface row the type combo is filled from
// m_uplinkInfo and the protocol combo from this one.
bool CAdministration_gen5Dlg::SetPppConfig(const CPppConfig_gen5& value, const CUnitAbstractionInfo& info)
{
    m_pppInfo = info;
    return m_copies.ppp.CopyIn(value);
}

bool CAdministration_gen5Dlg::WriteAllowed() const
{
    return m_exclusion.Writes(Targets().size());
}

// Switches the whole uplink block regardless of the connection type. It is called with false where
// no uplink values could be shown.
void CAdministration_gen5Dlg::EnableUplink(bool enable)
{
    m_connectionType->setEnabled(enable);
    m_connectionTypeLabel->setEnabled(enable);
    m_staticIp->setEnabled(enable);
    m_staticIpLabel->setEnabled(enable);
    for (QWidget* control : m_pppControls) {
        control->setEnabled(enable);
    }
}

// Only disables, never enables, so it counts on the controls still being enabled as they were
// made. PppIpcp leaves the PPP rows open and greys the static address; IpStatic does the reverse;
// a type that is neither greys both. UpdateUplinkControls works in both directions and serves
// later changes.
void CAdministration_gen5Dlg::ApplyConnectionType(long type)
{
    if (!IsPpp(type)) {
        for (QWidget* control : m_pppControls) {
            control->setEnabled(false);
        }
    }
    if (!IsStaticType(type)) {
        m_staticIp->setEnabled(false);
        m_staticIpLabel->setEnabled(false);
    }
}

// Fills only the bound members and the combos. A group that was not read leaves its members at
// their defaults, and SaveCopies skips that group in turn.
void CAdministration_gen5Dlg::InitDialog()
{
    bool uplinkShown = false;
    // The uplink group wins over the interface rows when both were read. It carries its own PPP
    // values, so the separate PPP group is not consulted in this branch.
    if (m_copies.uplink.Read()) {
        const VxCore::UplinkConfig_gen5& s = m_copies.uplink->GetStruct();
        FillComboBox(m_uplinkInfo, "nUplinkConnectionType", s.nUplinkConnectionType, m_connectionType);
        FillComboBox(m_uplinkInfo, "nUplinkPppProtocol", s.nUplinkPppProtocol, m_protocol);
        m_staticIpValue = IdlText(s.strUplinkStaticIpAddr);
        m_serviceNameValue = IdlText(s.strUplinkPppServiceName);
        m_userNameValue = IdlText(s.strUplinkPppUserName);
        m_passwordValue = IdlText(s.strUplinkPppPassword);
        ApplyConnectionType(s.nUplinkConnectionType);
        uplinkShown = true;
    } else if (m_copies.interfaceRows.Read()) {
        // Takes the first row marked as active uplink and stops there. With rows 0 and 1 inactive
        // and row 2 active, selectedInterface becomes 2; without an active row it stays -1 and
        // SaveCopies changes no row.
        for (size_t i = 0; i < m_copies.interfaceRows->size(); ++i) {
            if (!(*m_copies.interfaceRows)[i].IsActiveUplink()) {
                continue;
            }
            const VxCore::NetworkInterfaces_gen5& row = (*m_copies.interfaceRows)[i].GetStruct();
            m_copies.selectedInterface = static_cast<int>(i);
            FillComboBox(m_uplinkInfo, "nInterfaceConnectionType", row.nInterfaceConnectionType, m_connectionType);
            m_staticIpValue = IdlText(row.strInterfaceStaticIpAddr);
            ApplyConnectionType(row.nInterfaceConnectionType);
            // An interface row has the type and address but no PPP values here, so those come from
            // the PPP group if it was read.
            if (m_copies.ppp.Read()) {
                const VxCore::PppConfig_gen5& ppp = m_copies.ppp->GetStruct();
                FillComboBox(m_pppInfo, "nUplinkPppProtocol", ppp.nUplinkPppProtocol, m_protocol);
                m_serviceNameValue = IdlText(ppp.strUplinkPppServiceName);
                m_userNameValue = IdlText(ppp.strUplinkPppUserName);
                m_passwordValue = IdlText(ppp.strUplinkPppPassword);
            }
            uplinkShown = true;
            break;
        }
    }
    if (!uplinkShown) {
        EnableUplink(false);
    }
    if (m_copies.host.Read()) {
        const VxCore::HostConfig_gen5& s = m_copies.host->GetStruct();
        m_hostNameValue = IdlText(s.strHostName);
        m_domainNameValue = IdlText(s.strDomainName);
        m_domainAutoValue = s.nConfigDomainSource;
    }
    if (m_copies.sntp.Read()) {
        const VxCore::SntpConfig_gen5& s = m_copies.sntp->GetStruct();
        m_sntpAutoValue = s.nConfigSource;
        m_sntpHostValue = IdlText(s.strStaticServerHost);
        m_timeZoneValue = IdlText(s.strTimeZone);
        // The unit's period is unsigned and the bound member is an int. The cap keeps large values
        // from turning negative: 3000000000 is shown as 2147483647.
        m_periodValue = static_cast<int>(std::min<CORBA::ULong>(s.unSynchronizationPeriod, INT_MAX));
        m_periodOnErrorValue = static_cast<int>(std::min<CORBA::ULong>(s.unSynchronizationPeriodOnError, INT_MAX));
    }
    if (m_copies.gateway.Read()) {
        const VxCore::DefaultGatwayConfig_gen5& s = m_copies.gateway->GetStruct();
        m_gatewayAutoValue = s.nConfigSource;
        m_gatewayValue = IdlText(s.strStaticDefaultRouter);
    }
    if (m_copies.dnsSource.Read()) {
        m_dnsAutoValue = m_copies.dnsSource->GetStruct().nConfigSource;
    }
    if (m_copies.dnsRows.Read()) {
        // The dialog has four fields, so further rows are not shown. With two rows, fields three
        // and four stay empty.
        for (size_t i = 0; i < m_copies.dnsRows->size() && i < 4; ++i) {
            m_dnsValues[i] = IdlText((*m_copies.dnsRows)[i].GetStruct().strStaticDns);
        }
    }
}

// Works out the enabled state afresh from the targets, the exclusion box and the selected type, so
// it can run after a change to any of them. With three targets the host name and static address
// are grey, since one value cannot suit several units, while the type stays open unless excluded.
void CAdministration_gen5Dlg::UpdateUplinkControls()
{
    // Reads the check box itself rather than m_exclusion, so a click counts at once.
    const bool excluded = CTargetExclusion::Keeps(m_exclude->isChecked(), Targets().size());
    const bool single = Targets().size() <= 1;
    m_connectionType->setEnabled(!excluded);
    m_connectionTypeLabel->setEnabled(!excluded);
    m_hostName->setEnabled(single);
    m_hostNameLabel->setEnabled(single);
    // With nothing selected in the combo the type is unknown, and neither the PPP rows nor the
    // static address are greyed on its account.
    bool ppp = true;
    bool staticType = true;
    if (m_connectionType->currentIndex() >= 0) {
        const long type = static_cast<long>(m_connectionType->currentData().toLongLong());
        ppp = IsPpp(type);
        staticType = IsStaticType(type);
    }
    for (QWidget* control : m_pppControls) {
        control->setEnabled(!excluded && ppp);
    }
    m_staticIp->setEnabled(single && staticType);
    m_staticIpLabel->setEnabled(single && staticType);
    // Overrides the states set above: with neither carrier read there is no connection type to
    // edit, whatever the targets and the exclusion box allow.
    if (!m_copies.uplink.Read() && !m_copies.interfaceRows.Read()) {
        EnableUplink(false);
    }
}

// UpdateUplinkControls looks at the check box, so it sees the new state before Remember has taken
// it.
void CAdministration_gen5Dlg::OnExcludeClicked()
{
    UpdateUplinkControls();
    m_exclusion.Remember(m_exclude->isChecked());
}

// Writes the bound members into the copies that were read, in place, so struct members the dialog
// does not show keep what the unit sent.
void CAdministration_gen5Dlg::SaveCopies()
{
    // As the fields are enabled: with no target the edited unit's own
    // interface row is still written, with what was typed.
    const bool single = Targets().size() <= 1;
    // Starts from the member's present value, so if ReadComboBox leaves the variable alone the old
    // code goes back unchanged. The long in between is needed because the member is only a Short.
    const auto readShort = [](const QComboBox* combo, CORBA::Short& member) {
        long value = member;
        ReadComboBox(combo, value);
        member = static_cast<CORBA::Short>(value);
    };
    // Must choose the carrier in the same order as InitDialog, or the values would land in a group
    // other than the one they were loaded from.
    if (m_copies.uplink.Read()) {
        VxCore::UplinkConfig_gen5& s = m_copies.uplink->GetStruct();
        readShort(m_connectionType, s.nUplinkConnectionType);
        readShort(m_protocol, s.nUplinkPppProtocol);
        // With several targets the copy keeps the address it was loaded with, so what is in the
        // disabled field is not stored.
        if (single) {
            s.strUplinkStaticIpAddr = CORBA::string_dup(m_staticIpValue.c_str());
        }
        // The string member takes over the duplicate and frees its old text, so the struct never
        // points into the dialog's std::string.
        s.strUplinkPppServiceName = CORBA::string_dup(m_serviceNameValue.c_str());
        s.strUplinkPppUserName = CORBA::string_dup(m_userNameValue.c_str());
        s.strUplinkPppPassword = CORBA::string_dup(m_passwordValue.c_str());
    } else if (m_copies.interfaceRows.Read() && m_copies.selectedInterface >= 0 &&
               m_copies.selectedInterface < static_cast<int>(m_copies.interfaceRows->size())) {
        VxCore::NetworkInterfaces_gen5& row = (*m_copies.interfaceRows)[m_copies.selectedInterface].GetStruct();
        readShort(m_connectionType, row.nInterfaceConnectionType);
        if (single) {
            row.strInterfaceStaticIpAddr = CORBA::string_dup(m_staticIpValue.c_str());
        }
    }
    if (m_copies.ppp.Read()) {
        VxCore::PppConfig_gen5& s = m_copies.ppp->GetStruct();
        readShort(m_protocol, s.nUplinkPppProtocol);
        s.strUplinkPppServiceName = CORBA::string_dup(m_serviceNameValue.c_str());
        s.strUplinkPppUserName = CORBA::string_dup(m_userNameValue.c_str());
        s.strUplinkPppPassword = CORBA::string_dup(m_passwordValue.c_str());
    }
    if (m_copies.host.Read()) {
        VxCore::HostConfig_gen5& s = m_copies.host->GetStruct();
        // The host name names one unit and is stored only for a single target; the domain source
        // and name below are stored for any number.
        if (single) {
            s.strHostName = CORBA::string_dup(m_hostNameValue.c_str());
        }
        s.nConfigDomainSource = static_cast<CORBA::Short>(m_domainAutoValue);
        s.strDomainName = CORBA::string_dup(m_domainNameValue.c_str());
    }
    if (m_copies.sntp.Read()) {
        VxCore::SntpConfig_gen5& s = m_copies.sntp->GetStruct();
        s.nConfigSource = static_cast<CORBA::Short>(m_sntpAutoValue);
        s.strStaticServerHost = CORBA::string_dup(m_sntpHostValue.c_str());
        s.strTimeZone = CORBA::string_dup(m_timeZoneValue.c_str());
        // The field is bound to the range from 0 up, so the cast to unsigned does not have to deal
        // with negative numbers.
        s.unSynchronizationPeriod = static_cast<CORBA::ULong>(m_periodValue);
        s.unSynchronizationPeriodOnError = static_cast<CORBA::ULong>(m_periodOnErrorValue);
    }
    if (m_copies.gateway.Read()) {
        VxCore::DefaultGatwayConfig_gen5& s = m_copies.gateway->GetStruct();
        s.nConfigSource = static_cast<CORBA::Short>(m_gatewayAutoValue);
        s.strStaticDefaultRouter = CORBA::string_dup(m_gatewayValue.c_str());
    }
    if (m_copies.dnsSource.Read()) {
        m_copies.dnsSource->GetStruct().nConfigSource = static_cast<CORBA::Short>(m_dnsAutoValue);
    }
    if (m_copies.dnsRows.Read()) {
        // The same limit as in InitDialog: rows after the fourth keep their addresses, and fields
        // without a row are not stored.
        for (size_t i = 0; i < m_copies.dnsRows->size() && i < 4; ++i) {
            (*m_copies.dnsRows)[i].GetStruct().strStaticDns = CORBA::string_dup(m_dnsValues[i].c_str());
        }
    }
}

// Names the same eight groups as SAdministration_gen5Copies::Groups, so a group added there has to
// be added here to contribute its keys.
std::vector<std::string> CAdministration_gen5Dlg::TargetKeys() const
{
    return ReadKeys(m_copies.uplink, m_copies.interfaceRows, m_copies.ppp, m_copies.dnsRows, m_copies.dnsSource,
                    m_copies.gateway, m_copies.host, m_copies.sntp);
}
