/*
 * Lets the user edit the transfer settings and firmware packs of a fifth-generation unit. The
 * constructor builds the widgets and binds the text fields and the check box to value members.
 * Copies of the groups have to be in place before InitDialog, which spreads them over those
 * members and the two combo boxes; SaveCopies takes the same path back into the same copies. A
 * group that was not read is skipped in both directions.
 */
#include "client/pages/SoftwareDownloadConfig_gen5Dlg.h"

#include <limits>

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "client/model/IdlText.h"
#include "client/pages/DialogFields.h"
#include "client/pages/EnumCombo.h"

namespace {
} // namespace

CSoftwareDownloadConfig_gen5Dlg::CSoftwareDownloadConfig_gen5Dlg(CGroupItem& item, CPrompter& prompter,
                                                                 QWidget* parent)
    : TCopiesDialog(item, prompter, parent)
{
    setWindowTitle("Software Download");
    auto* layout = new QVBoxLayout(this);
    auto* transfer = new QGroupBox("Transfer Configuration", this);
    auto* t = new QGridLayout(transfer);
    m_hostName = AddField(t, transfer, "Host Name", 0, 0);
    m_protocol = AddCombo(t, transfer, new QLabel("Transfer Protocol", transfer), 0, 2);
    m_location = AddField(t, transfer, "Location", 1, 0, 3);
    m_username = AddField(t, transfer, "Username", 2, 0);
    m_password = AddField(t, transfer, "Password", 2, 2);
    // Changes only what is displayed; the text held by the field is still the real one.
    m_password->setEchoMode(QLineEdit::Password);
    layout->addWidget(transfer);

    auto* packs = new QGroupBox("Firmware Packs Configuration", this);
    auto* p = new QGridLayout(packs);
    m_language = AddCombo(p, packs, new QLabel("Language", packs), 0, 0);
    m_version = AddField(p, packs, "Version", 0, 2);
    m_restart = new QCheckBox("Automatic Restart", packs);
    p->addWidget(m_restart, 1, 0, 1, 2);
    for (int i = 0; i < kPacks; ++i) {
        // Packs 1 to 3 in the left column, 4 and 5 in the right.
        const QByteArray label = QString("Firmware Pack %1").arg(i + 1).toUtf8();
        // The remainder picks the row and the comparison the column: pack 3 has i = 2 and lands in
        // row 4, column 0, while pack 4 has i = 3 and lands in row 2, column 2.
        m_packs[static_cast<size_t>(i)] = AddField(p, packs, label.constData(), 2 + i % 3, i < 3 ? 0 : 2);
    }
    layout->addWidget(packs);
    layout->addLayout(MakeButtonRow());

    // These look at the copies when they are called, not now, so they can be bound before any copy
    // has been handed in.
    const auto transferPresent = [this] { return m_copies.transfer.Read(); };
    const auto packsPresent = [this] { return m_copies.packsConfig.Read(); };
    BindText(m_hostName, m_hostNameValue, 255, transferPresent);
    BindText(m_location, m_locationValue, 255, transferPresent);
    BindText(m_username, m_usernameValue, 63, transferPresent);
    BindText(m_password, m_passwordValue, 63, transferPresent);
    BindText(m_version, m_versionValue, kAnyLength, packsPresent);
    BindCheck(m_restart, m_restartValue);
    // Bound without a condition: all five fields exist however many rows the unit has.
    for (size_t i = 0; i < m_packs.size(); ++i) {
        BindText(m_packs[i], m_packValues[i], kAnyLength);
    }
}

// The info is kept beside the copy because InitDialog needs it to fill the protocol combo box. The
// result is that of CopyIn, and the info is stored even if that is false.
bool CSoftwareDownloadConfig_gen5Dlg::SetTransferConfig(const CTransferConfig_gen5& value,
                                                        const CUnitAbstractionInfo& info)
{
    m_transferInfo = info;
    return m_copies.transfer.CopyIn(value);
}

bool CSoftwareDownloadConfig_gen5Dlg::SetFirmwarePacksConfig(const CFirmwarePacksConfig_gen5& value,
                                                             const CUnitAbstractionInfo& info)
{
    m_packsInfo = info;
    return m_copies.packsConfig.CopyIn(value);
}

void CSoftwareDownloadConfig_gen5Dlg::InitDialog()
{
    if (m_copies.transfer.Read()) {
        const VxCore::TransferConfig_gen5& t = m_copies.transfer->GetStruct();
        m_hostNameValue = IdlText(t.strHostName);
        m_locationValue = IdlText(t.strLocation);
        m_usernameValue = IdlText(t.strUserName);
        m_passwordValue = IdlText(t.strPassword);
        // Combo boxes have no value member: they are filled here directly and read directly in
        // SaveCopies.
        FillComboBox(m_transferInfo, "sProtocol", t.sProtocol, m_protocol);
    }
    if (m_copies.packsConfig.Read()) {
        const VxCore::FirmwarePacksConfig_gen5& f = m_copies.packsConfig->GetStruct();
        FillComboBox(m_packsInfo, "sLanguage", f.sLanguage, m_language);
        m_versionValue = IdlText(f.strVersion);
        m_restartValue = f.bAutomaticRestartEnable ? 1 : 0;
    }
    if (m_copies.configuredRows.Read()) {
        // Stops at the shorter of the two. With three rows the last two fields stay empty; with
        // seven, rows six and seven are not shown.
        for (size_t i = 0; i < m_copies.configuredRows->size() && i < m_packValues.size(); ++i) {
            m_packValues[i] = IdlText((*m_copies.configuredRows)[i].GetStruct().strFirmwarePack);
        }
    }
}

void CSoftwareDownloadConfig_gen5Dlg::SaveCopies()
{
    if (m_copies.transfer.Read()) {
        VxCore::TransferConfig_gen5& t = m_copies.transfer->GetStruct();
        // The CORBA string member takes ownership of the pointer assigned to it and frees it
        // later, so it must be given a duplicate and not the buffer of the std::string.
        t.strHostName = CORBA::string_dup(m_hostNameValue.c_str());
        t.strLocation = CORBA::string_dup(m_locationValue.c_str());
        t.strUserName = CORBA::string_dup(m_usernameValue.c_str());
        t.strPassword = CORBA::string_dup(m_passwordValue.c_str());
        // Starts from the stored value, so that value goes back unchanged if ReadComboBox sets
        // nothing. The long is there for the reference parameter and is narrowed again below.
        long value = t.sProtocol;
        ReadComboBox(m_protocol, value);
        t.sProtocol = static_cast<CORBA::Short>(value);
    }
    if (m_copies.packsConfig.Read()) {
        VxCore::FirmwarePacksConfig_gen5& f = m_copies.packsConfig->GetStruct();
        long value = f.sLanguage;
        ReadComboBox(m_language, value);
        f.sLanguage = static_cast<CORBA::Short>(value);
        f.strVersion = CORBA::string_dup(m_versionValue.c_str());
        // Only 1 counts as on, matching the 1 or 0 that InitDialog sets.
        f.bAutomaticRestartEnable = m_restartValue == 1;
    }
    if (m_copies.configuredRows.Read()) {
        // Only the rows the unit has; none is added.
        for (size_t i = 0; i < m_copies.configuredRows->size() && i < m_packValues.size(); ++i) {
            (*m_copies.configuredRows)[i].GetStruct().strFirmwarePack = CORBA::string_dup(m_packValues[i].c_str());
        }
    }
}

// Names the same three groups as Groups() in the copies struct; a group added there belongs here
// too.
std::vector<std::string> CSoftwareDownloadConfig_gen5Dlg::TargetKeys() const
{
    return ReadKeys(m_copies.transfer, m_copies.packsConfig, m_copies.configuredRows);
}
