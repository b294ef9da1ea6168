/*
 * Shows and edits the software download settings of one unit: servers, transfer, image source and
 * update schedule. Group copies are loaded first, with SetSoftwareDownloadConfig also supplying
 * the information the combo boxes need. InitDialog then turns the copies into edit values and
 * UpdateData passes these to the bound widgets, while SaveCopies takes the way back into the
 * copies. The combo boxes and the two source buttons are not bound: both methods deal with them
 * directly.
 */
#include "client/pages/SoftwareDownloadConfigDlg.h"

#include <limits>

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include "client/model/IdlText.h"
#include "client/model/ValueCodes.h"
#include "client/pages/DialogFields.h"
#include "client/pages/EnumCombo.h"

namespace {
// Texts the unit takes without a length of its own.
} // namespace

CSoftwareDownloadConfigDlg::CSoftwareDownloadConfigDlg(CGroupItem& item, CPrompter& prompter, QWidget* parent)
    : TCopiesDialog(item, prompter, parent)
{
    setWindowTitle("Software Download");
    auto* layout = new QVBoxLayout(this);
    auto* outer = new QGroupBox("Software", this);
    auto* outerLayout = new QVBoxLayout(outer);

    auto* servers = new QGroupBox("Servers", outer);
    auto* s = new QGridLayout(servers);
    m_dhcp = new QCheckBox("Use DHCP", servers);
    s->addWidget(m_dhcp, 0, 0, 1, 2);
    s->addWidget(new QLabel("Static", servers), 0, 2);
    m_primaryServer = AddField(s, servers, "Primary Server", 1, 0);
    m_primaryPort = AddField(s, servers, "Port", 1, 2);
    m_secondaryServer = AddField(s, servers, "Secondary Server", 2, 0);
    m_secondaryPort = AddField(s, servers, "Port", 2, 2);
    outerLayout->addWidget(servers);

    auto* download = new QGroupBox("Download", outer);
    auto* d = new QGridLayout(download);
    m_protocol = AddCombo(d, download, new QLabel("Transfer Protocol", download), 0, 0);
    m_username = AddField(d, download, "Username", 1, 0);
    m_password = AddField(d, download, "Password", 1, 2);
    m_password->setEchoMode(QLineEdit::Password);
    m_remote = new QRadioButton("Remote", download);
    m_static = new QRadioButton("Static", download);
    // Exclusive as siblings; neither is selected until the unit's source
    // is known.
    d->addWidget(m_remote, 2, 0);
    m_fileLocation = AddField(d, download, "File Location", 2, 1, 2);
    d->addWidget(m_static, 3, 0);
    m_imageLocation = AddField(d, download, "Image Location", 3, 1, 2);
    outerLayout->addWidget(download);

    m_update = MakeAutoUpdateBox(outer, "(deprecated)");
    outerLayout->addWidget(m_update.box);
    layout->addWidget(outer);
    layout->addLayout(MakeButtonRow());

    BindCheck(m_dhcp, m_dhcpValue);
    BindText(m_primaryServer, m_primaryServerValue, kAnyLength);
    // Port 0 is outside the accepted range, for this field and for the secondary port.
    BindInt(m_primaryPort, m_primaryPortValue, 1, 65535);
    BindText(m_secondaryServer, m_secondaryServerValue, kAnyLength);
    BindInt(m_secondaryPort, m_secondaryPortValue, 1, 65535);
    BindText(m_username, m_usernameValue, 63);
    BindText(m_password, m_passwordValue, 63);
    BindText(m_fileLocation, m_fileLocationValue, 63);
    BindText(m_imageLocation, m_imageLocationValue, kAnyLength);
    // The two update checks are bound to the unit's own long codes, with a code table to relate
    // code and check state. That lets SaveCopies store the values without translating them.
    BindCodedCheck(m_update.restart, m_restartValue, codes::kDownloadRestartEnable);
    BindCodedCheck(m_update.periodic, m_periodicValue, codes::kDownloadPeriodicEnable);
    BindText(m_update.time.range, m_timeRangeValue, 24);
    // editingFinished comes on Enter or when the field loses focus, not with each keystroke, so a
    // half-typed range does not switch the time controls.
    connect(m_update.time.range, &QLineEdit::editingFinished, this, &CSoftwareDownloadConfigDlg::OnTimeRangeLeft);
}

// Keeps the abstraction information along with the group, because InitDialog needs it to fill the
// combo boxes; call this before the dialog is initialised. The result is that of copying the group
// in.
bool CSoftwareDownloadConfigDlg::SetSoftwareDownloadConfig(const CSoftwareDownloadConfig& value,
                                                           const CUnitAbstractionInfo& info)
{
    m_info = info;
    return m_copies.config.CopyIn(value);
}

void CSoftwareDownloadConfigDlg::InitDialog()
{
    if (m_copies.config.Read()) {
        const VxCore::SoftwareDownloadConfig& c = m_copies.config->GetStruct();
        m_fileLocationValue = IdlText(c.strFileLocation);
        m_usernameValue = IdlText(c.strUsername);
        m_passwordValue = IdlText(c.strPassword);
        m_periodicValue = c.lPeriodicEnable;
        m_restartValue = c.lRestartEnable;
        // A source of neither code leaves both buttons clear and is kept.
        const long source = c.lProvisionSource;
        const bool known = codes::kDownloadProvisionSource.Knows(source);
        // The code labelled "Dhcp" belongs to the button that reads "Remote"; SaveCopies makes the
        // same translation in reverse, so the two places must stay in step.
        m_static->setChecked(source == codes::kDownloadProvisionSource.Code("Static"));
        m_remote->setChecked(source == codes::kDownloadProvisionSource.Code("Dhcp"));
        // With both buttons clear, the tooltip is the place where the user can still see which
        // source the unit reported.
        if (!known) {
            const QString text = QString::fromStdString(codes::kDownloadProvisionSource.Label(source));
            m_static->setToolTip(text);
            m_remote->setToolTip(text);
        }
        FillComboBox(m_info, CSoftwareDownloadConfig::s_strProtocolField, c.lProtocol, m_protocol);
        FillComboBox(m_info, CSoftwareDownloadConfig::s_strTimeOfDayField, c.lTimeOfDay, m_update.time.timeOfDay);
        FillComboBox(m_info, CSoftwareDownloadConfig::s_strTimeUnitField, c.lTimeUnit, m_update.timeUnit);
        FillComboBox(m_info, CSoftwareDownloadConfig::s_strUpdatePeriodField, c.lUpdatePeriod, m_update.updatePeriod);
    }
    if (m_copies.ex.Read()) {
        m_timeRangeValue = IdlText(m_copies.ex->GetStruct().strTimeRange);
    }
    if (m_copies.download.Read()) {
        const VxCore::SoftwareDownload& d = m_copies.download->GetStruct();
        m_primaryServerValue = IdlText(d.strPrimaryStaticHost);
        m_primaryPortValue = d.usPrimaryStaticPort;
        m_secondaryServerValue = IdlText(d.strSecondaryStaticHost);
        m_secondaryPortValue = d.usSecondaryStaticPort;
        m_imageLocationValue = IdlText(d.strPath);
        // The check is bound to an int, so the flag is stored as 1 or 0 and turned back into a
        // boolean in SaveCopies.
        m_dhcpValue = d.bUseDhcp ? 1 : 0;
    }
    // Has to follow all three blocks above, since it passes the edit values to the widgets in one
    // go; values set after it would not be shown.
    UpdateData(false);
    UpdateTimeControls();
}

// Works from m_timeRangeValue and not from the line edit, so the value must be up to date before
// the call. The controls depend on two facts: whether the unit has the extended group, and whether
// a time range is given.
void CSoftwareDownloadConfigDlg::UpdateTimeControls()
{
    m_update.time.Update(m_copies.ex.Read(), m_timeRangeValue.empty());
}

void CSoftwareDownloadConfigDlg::OnTimeRangeLeft()
{
    // When the transfer from the widgets is refused, the time controls stay as they are instead of
    // following a value that was not accepted.
    if (UpdateData(true)) {
        UpdateTimeControls();
    }
}

// Expects the bound values to have been taken over from the widgets already; only the source
// buttons and combo boxes are read here. Each group is written only if it was read.
void CSoftwareDownloadConfigDlg::SaveCopies()
{
    if (m_copies.config.Read()) {
        VxCore::SoftwareDownloadConfig& c = m_copies.config->GetStruct();
        c.strFileLocation = CORBA::string_dup(m_fileLocationValue.c_str());
        c.strUsername = CORBA::string_dup(m_usernameValue.c_str());
        c.strPassword = CORBA::string_dup(m_passwordValue.c_str());
        c.lPeriodicEnable = m_periodicValue;
        c.lRestartEnable = m_restartValue;
        // If neither button is checked, lProvisionSource is left alone, so a source unknown to the
        // code table survives an edit of the other fields.
        if (m_static->isChecked() || m_remote->isChecked()) {
            c.lProvisionSource = codes::kDownloadProvisionSource.Code(m_static->isChecked() ? "Static" : "Dhcp");
        }
        // ReadComboBox works on a long, while CORBA::Long may be a different type, hence the
        // detour through a local. It starts with the member's present value, so a combo box that
        // yields nothing leaves the member unchanged.
        const auto read = [](const QComboBox* combo, CORBA::Long& member) {
            long value = member;
            ReadComboBox(combo, value);
            member = static_cast<CORBA::Long>(value);
        };
        read(m_protocol, c.lProtocol);
        read(m_update.time.timeOfDay, c.lTimeOfDay);
        read(m_update.timeUnit, c.lTimeUnit);
        read(m_update.updatePeriod, c.lUpdatePeriod);
    }
    if (m_copies.ex.Read()) {
        m_copies.ex->GetStruct().strTimeRange = CORBA::string_dup(m_timeRangeValue.c_str());
    }
    if (m_copies.download.Read()) {
        VxCore::SoftwareDownload& d = m_copies.download->GetStruct();
        d.strPrimaryStaticHost = CORBA::string_dup(m_primaryServerValue.c_str());
        // The bindings hold both ports between 1 and 65535, so the casts to 16 bits cannot cut
        // anything off.
        d.usPrimaryStaticPort = static_cast<CORBA::UShort>(m_primaryPortValue);
        d.strSecondaryStaticHost = CORBA::string_dup(m_secondaryServerValue.c_str());
        d.usSecondaryStaticPort = static_cast<CORBA::UShort>(m_secondaryPortValue);
        d.strPath = CORBA::string_dup(m_imageLocationValue.c_str());
        d.bUseDhcp = m_dhcpValue != 0;
    }
}

std::vector<std::string> CSoftwareDownloadConfigDlg::TargetKeys() const
{
    return ReadKeys(m_copies.config, m_copies.download);
}
