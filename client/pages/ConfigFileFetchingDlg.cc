/*
 * Runs the dialog that edits how a unit fetches its configuration file, over three groups of
 * values that may each be present or not. The constructor builds the widgets and ties most of them
 * to value members; InitDialog loads those members from the copies that were read and pushes them
 * to the screen. SaveCopies goes the other way, into the same copies, from which the item's writes
 * start. A group that was not read is skipped in both directions, so its widgets show the members'
 * defaults and its copy stays untouched.
 */
#include "client/pages/ConfigFileFetchingDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "client/model/IdlText.h"
#include "client/model/ValueCodes.h"
#include "client/pages/DialogFields.h"
#include "client/pages/EnumCombo.h"

// Creates all widgets first and binds them last, since each binding needs its widget to exist.
CConfigFileFetchingDlg::CConfigFileFetchingDlg(CGroupItem& item, CPrompter& prompter, QWidget* parent)
    : TCopiesDialog(item, prompter, parent)
{
    setWindowTitle("Configuration File Fetching");
    auto* layout = new QVBoxLayout(this);
    auto* outer = new QGroupBox("Configuration File Fetching", this);
    auto* outerLayout = new QVBoxLayout(outer);
    m_enable = new QCheckBox("Enable", outer);
    outerLayout->addWidget(m_enable);

    auto* server = new QGroupBox("Server", outer);
    auto* s = new QGridLayout(server);
    m_protocol = AddCombo(s, server, new QLabel("Transfer Protocol", server), 0, 0);
    m_username = AddField(s, server, "Username", 1, 0);
    m_password = AddField(s, server, "Password", 1, 2);
    m_password->setEchoMode(QLineEdit::Password);
    m_dhcp = new QCheckBox("Use DHCP", server);
    s->addWidget(m_dhcp, 2, 0, 1, 2);
    m_host = AddField(s, server, "Host", 3, 0);
    m_port = AddField(s, server, "Port", 3, 2);
    m_specificFile = AddField(s, server, "Specific File Name", 4, 0, 3);
    m_genericFile = AddField(s, server, "Generic File Name", 5, 0, 3);
    m_location = AddField(s, server, "File Location", 6, 0, 3);
    outerLayout->addWidget(server);

    // The box is built elsewhere and hands back its widgets; they are kept in members so that the
    // bindings and accessors can reach them.
    const SAutoUpdateBox update = MakeAutoUpdateBox(outer, "(deprecated) ");
    m_restart = update.restart;
    m_periodic = update.periodic;
    m_updatePeriod = update.updatePeriod;
    m_timeUnit = update.timeUnit;
    m_timeRangeLabel = update.time.rangeLabel;
    m_timeRange = update.time.range;
    m_timeOfDayLabel = update.time.timeOfDayLabel;
    m_timeOfDay = update.time.timeOfDay;
    m_deprecated = update.time.deprecated;
    outerLayout->addWidget(update.box);

    auto* privacy = new QGroupBox("Privacy", outer);
    auto* p = new QGridLayout(privacy);
    m_privacy = new QCheckBox("Enable Decryption of Configuration File", privacy);
    p->addWidget(m_privacy, 0, 0, 1, 2);
    m_specificSecret = AddField(p, privacy, "Specific Secret (Hexadecimal)", 1, 0);
    m_genericSecret = AddField(p, privacy, "Generic Secret (Hexadecimal)", 2, 0);
    m_specificSecret->setEchoMode(QLineEdit::Password);
    m_genericSecret->setEchoMode(QLineEdit::Password);
    outerLayout->addWidget(privacy);
    layout->addWidget(outer);
    layout->addLayout(MakeButtonRow("Set Target Units..."));

    // The four combo boxes are missing from these bindings on purpose of the flow: InitDialog
    // fills them and SaveCopies reads them directly, because their entries depend on the unit's
    // info.
    BindCodedCheck(m_enable, m_enableValue, codes::kFetchingEnable);
    BindText(m_username, m_usernameValue, 63);
    BindText(m_password, m_passwordValue, 63);
    BindCodedCheck(m_dhcp, m_dhcpValue, codes::kFetchingConfigSource, "Dhcp", "Static");
    BindText(m_host, m_hostValue, 255);
    BindInt(m_port, m_portValue, 1, 65535);
    BindText(m_specificFile, m_specificFileValue, 63);
    BindText(m_genericFile, m_genericFileValue, 63);
    BindText(m_location, m_locationValue, 63);
    BindCodedCheck(m_restart, m_restartValue, codes::kFetchingRestartEnable);
    BindCodedCheck(m_periodic, m_periodicValue, codes::kFetchingPeriodicEnable);
    BindText(m_timeRange, m_timeRangeValue, 24);
    BindCodedCheck(m_privacy, m_privacyValue, codes::kFetchingPrivacyEnable);
    BindText(m_specificSecret, m_specificSecretValue, 128);
    BindText(m_genericSecret, m_genericSecretValue, 128);
    // The time controls depend on whether a time range is entered, so they are worked out again
    // when the user leaves that field.
    connect(m_timeRange, &QLineEdit::editingFinished, this, &CConfigFileFetchingDlg::OnTimeRangeLeft);
}

// Has to run before InitDialog, which takes the combo box entries from m_info.
bool CConfigFileFetchingDlg::CopyIn(const CConfigFileFetching& value, const CUnitAbstractionInfo& info)
{
    m_info = info;
    return m_copies.fetching.CopyIn(value);
}

// Copies each group that was read into the value members, then refreshes the bound widgets once at
// the end.
void CConfigFileFetchingDlg::InitDialog()
{
    if (m_copies.fetching.Read()) {
        const VxCore::ConfigFileFetching& f = m_copies.fetching->GetStruct();
        m_enableValue = f.lEnable;
        // FillComboBox gets the unit's info, the field's name and the current code, so the list
        // and its selection are set in one call.
        FillComboBox(m_info, CConfigFileFetching::s_strProtocolField, f.lProtocol, m_protocol);
        m_usernameValue = IdlText(f.strUsername);
        m_passwordValue = IdlText(f.strPassword);
        m_specificFileValue = IdlText(f.strSpecificFileName);
        m_genericFileValue = IdlText(f.strFileName);
        m_locationValue = IdlText(f.strFileLocation);
        m_specificSecretValue = IdlText(f.strSpecificSecret);
        m_genericSecretValue = IdlText(f.strGenericSecret);
        m_restartValue = f.lRestartEnable;
        m_periodicValue = f.lPeriodicEnable;
        m_privacyValue = f.lPrivacyEnable;
        FillComboBox(m_info, CConfigFileFetching::s_strUpdatePeriodField, f.lUpdatePeriod, m_updatePeriod);
        FillComboBox(m_info, CConfigFileFetching::s_strTimeUnitField, f.lTimeUnit, m_timeUnit);
        FillComboBox(m_info, CConfigFileFetching::s_strTimeOfDayField, f.lTimeOfDay, m_timeOfDay);
    }
    if (m_copies.ex.Read()) {
        m_timeRangeValue = IdlText(m_copies.ex->GetStruct().strTimeRange);
    }
    if (m_copies.ipConfig.Read()) {
        const VxCore::ConfigFileFetchingIpConfig& ip = m_copies.ipConfig->GetStruct();
        m_dhcpValue = ip.lConfigSource;
        m_hostValue = IdlText(ip.strHost);
        m_portValue = ip.usPort;
    }
    // The members must be complete by now, as this sends them to the widgets. UpdateTimeControls
    // follows because it decides from m_timeRangeValue.
    UpdateData(false);
    UpdateTimeControls();
}

// Passes on two facts: whether the group with the time range was read, and whether the range is
// empty. The label and field of both the range and the time of day are handed over together with
// the deprecation label.
void CConfigFileFetchingDlg::UpdateTimeControls()
{
    STimeRangeControls{m_timeRangeLabel, m_timeRange, m_timeOfDayLabel, m_timeOfDay, m_deprecated}.Update(
        m_copies.ex.Read(), m_timeRangeValue.empty());
}

void CConfigFileFetchingDlg::OnTimeRangeLeft()
{
    // Brings the typed text into m_timeRangeValue first, since UpdateTimeControls looks at the
    // member and not at the widget. When the transfer fails, the controls stay as they are.
    if (UpdateData(true)) {
        UpdateTimeControls();
    }
}

// Writes into the structs already held by the copies, so a field that is not assigned here keeps
// the value it was read with. The bound members must be up to date before this runs.
void CConfigFileFetchingDlg::SaveCopies()
{
    if (m_copies.fetching.Read()) {
        VxCore::ConfigFileFetching& f = m_copies.fetching->GetStruct();
        f.lEnable = m_enableValue;
        // `value` is loaded with the stored code before each combo box is read. If ReadComboBox
        // leaves it alone, the same code is written back.
        long value = f.lProtocol;
        ReadComboBox(m_protocol, value);
        f.lProtocol = value;
        value = f.lUpdatePeriod;
        ReadComboBox(m_updatePeriod, value);
        f.lUpdatePeriod = value;
        value = f.lTimeOfDay;
        ReadComboBox(m_timeOfDay, value);
        f.lTimeOfDay = value;
        value = f.lTimeUnit;
        ReadComboBox(m_timeUnit, value);
        f.lTimeUnit = value;
        // A CORBA string member takes ownership of the char pointer assigned to it and releases
        // the string it held, so it needs a duplicate and not the std::string's own buffer.
        f.strUsername = CORBA::string_dup(m_usernameValue.c_str());
        f.strPassword = CORBA::string_dup(m_passwordValue.c_str());
        f.strFileLocation = CORBA::string_dup(m_locationValue.c_str());
        f.strFileName = CORBA::string_dup(m_genericFileValue.c_str());
        f.strSpecificFileName = CORBA::string_dup(m_specificFileValue.c_str());
        f.strGenericSecret = CORBA::string_dup(m_genericSecretValue.c_str());
        f.strSpecificSecret = CORBA::string_dup(m_specificSecretValue.c_str());
        f.lRestartEnable = m_restartValue;
        f.lPeriodicEnable = m_periodicValue;
        f.lPrivacyEnable = m_privacyValue;
    }
    if (m_copies.ex.Read()) {
        m_copies.ex->GetStruct().strTimeRange = CORBA::string_dup(m_timeRangeValue.c_str());
    }
    if (m_copies.ipConfig.Read()) {
        VxCore::ConfigFileFetchingIpConfig& ip = m_copies.ipConfig->GetStruct();
        ip.lConfigSource = m_dhcpValue;
        ip.strHost = CORBA::string_dup(m_hostValue.c_str());
        // The port is bound with the limits 1 and 65535, which fit the 16 bits of a UShort, so a
        // value within them survives the cast.
        ip.usPort = static_cast<CORBA::UShort>(m_portValue);
    }
}

// Draws the keys from the main group and the IP group.
std::vector<std::string> CConfigFileFetchingDlg::TargetKeys() const
{
    return ReadKeys(m_copies.fetching, m_copies.ipConfig);
}
