/*
 * Edits one set of SNMP preferences and converts such a set from and to the server's record. The
 * dialog works on its own copy, m_values: the constructor fills the widgets from it, the SNMPv3
 * security dialog updates its user, protocol and pass phrase members, and accept writes the
 * remaining fields back once all of them are valid. The chosen version decides which widgets are
 * enabled. Callers read the result with Values after OK.
 */
#include "client/snmptools/snmpv3/SnmpPrefsDlg.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "client/model/IdlText.h"
#include "client/model/UnitData.h"
#include "client/snmptools/SnmpToolsHost.h"
#include "common/qt/Prompter.h"

// The record has no pass phrases and no savePasswords, so those keep their defaults and the caller
// adds them. The casts turn a negative number into a huge one: -1 becomes 4294967295, which accept
// refuses until the field is edited.
CSnmpPrefsValues FromUnitSnmpPref(const VxCore::UnitSnmpPref& p)
{
    CSnmpPrefsValues v;
    v.port = static_cast<unsigned>(p.lRemotePort);
    v.version = p.lSnmpVersion;
    v.timeout = static_cast<unsigned>(p.lTimeout);
    v.retries = static_cast<unsigned>(p.lRetries);
    v.community = IdlText(p.strCommunityName);
    v.maxRepetitions = static_cast<unsigned>(p.lMaxRepetitions);
    v.nonRepeaters = static_cast<unsigned>(p.lNonRepeaters);
    v.userName = IdlText(p.strSecurityName);
    v.contextName = IdlText(p.strContextName);
    v.authProtocol = p.lAuthProtocol;
    v.privProtocol = p.lPrivProtocol;
    v.securityLevel = p.lSecurityLevel;
    return v;
}

// The reverse of FromUnitSnmpPref; pass phrases and savePasswords are dropped. Assigning a const
// char* to a CORBA string member copies the text, so the record does not depend on `v` afterwards.
VxCore::UnitSnmpPref ToUnitSnmpPref(const CSnmpPrefsValues& v)
{
    VxCore::UnitSnmpPref p;
    p.lRemotePort = static_cast<CORBA::Long>(v.port);
    p.lSnmpVersion = v.version;
    p.lTimeout = static_cast<CORBA::Long>(v.timeout);
    p.lRetries = static_cast<CORBA::Long>(v.retries);
    p.strCommunityName = v.community.c_str();
    p.lMaxRepetitions = static_cast<CORBA::Long>(v.maxRepetitions);
    p.lNonRepeaters = static_cast<CORBA::Long>(v.nonRepeaters);
    p.strSecurityName = v.userName.c_str();
    p.strContextName = v.contextName.c_str();
    p.lAuthProtocol = v.authProtocol;
    p.lPrivProtocol = v.privProtocol;
    p.lSecurityLevel = v.securityLevel;
    return p;
}

CSnmpPrefsDlg::CSnmpPrefsDlg(ISnmpToolsHost& host, const std::vector<int>& offeredVersions,
                             bool emptyPassPhraseAccepted, const CSnmpPrefsValues& in, QWidget* parent)
    : QDialog(parent), m_host(host), m_emptyAccepted(emptyPassPhraseAccepted), m_values(in)
{
    setWindowTitle("SNMP preferences");
    auto* general = new QGroupBox("General settings", this);
    auto* form = new QFormLayout(general);
    m_version = new QComboBox(general);
    std::vector<std::pair<std::string, int>> entries;
    for (int code : offeredVersions) entries.emplace_back(CUnitData::GetSnmpVersionText(code), code);
    // Sorted by text, so an entry's position says nothing about its version. The code travels as
    // item data, and the version is read back from there, not from the index.
    std::sort(entries.begin(), entries.end());
    for (const auto& e : entries) m_version->addItem(QString::fromStdString(e.first), e.second);
    const int selected = m_version->findData(in.version);
    // A version that is not offered falls back to the first entry. With no versions offered the
    // index stays at -1, which OnVersionChanged and accept both check for.
    m_version->setCurrentIndex(selected >= 0 ? selected : 0);
    // Fields are plain text without a validator, so anything can be typed; accept does the
    // checking.
    const auto number = [](unsigned v, QWidget* parent) { return new QLineEdit(QString::number(v), parent); };
    m_timeout = number(in.timeout, general);
    m_port = number(in.port, general);
    m_community = new QLineEdit(QString::fromStdString(in.community), general);
    m_retries = number(in.retries, general);
    m_security = new QPushButton("SNMPv3 Security...", general);
    form->addRow("Version", m_version);
    form->addRow("Timeout (msec)", m_timeout);
    form->addRow("Port number", m_port);
    form->addRow("Community name", m_community);
    form->addRow("Number of retries", m_retries);
    form->addRow(QString(), m_security);

    auto* bulk = new QGroupBox("GetBulk settings", this);
    auto* bulkForm = new QFormLayout(bulk);
    m_nonRepeatersLabel = new QLabel("Non repeaters", bulk);
    m_maxRepetitionsLabel = new QLabel("Maximum repetitions", bulk);
    m_nonRepeaters = number(in.nonRepeaters, bulk);
    m_maxRepetitions = number(in.maxRepetitions, bulk);
    bulkForm->addRow(m_nonRepeatersLabel, m_nonRepeaters);
    bulkForm->addRow(m_maxRepetitionsLabel, m_maxRepetitions);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_ok = buttons->button(QDialogButtonBox::Ok);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(general);
    layout->addWidget(bulk);
    layout->addWidget(buttons);

    connect(m_version, &QComboBox::currentIndexChanged, this, &CSnmpPrefsDlg::OnVersionChanged);
    connect(m_security, &QPushButton::clicked, this, &CSnmpPrefsDlg::OnSnmpV3Security);
    // The signal was connected after the first selection was made, so the enabled states must be
    // set once by hand.
    OnVersionChanged();
}

void CSnmpPrefsDlg::OnVersionChanged()
{
    // GetBulk came with SNMPv2, hence the bulk fields need a code above 0. Code 0 disables them
    // and the security button, 1 enables the bulk fields alone, 3 enables both, and -1 (nothing
    // selected) disables everything.
    const int code = m_version->currentIndex() >= 0 ? m_version->currentData().toInt() : -1;
    for (QWidget* w : {static_cast<QWidget*>(m_nonRepeatersLabel), static_cast<QWidget*>(m_maxRepetitionsLabel),
                       static_cast<QWidget*>(m_nonRepeaters), static_cast<QWidget*>(m_maxRepetitions)}) {
        w->setEnabled(code > 0);
    }
    m_security->setEnabled(code == 3);
}

// Hands the current security members to a child dialog and copies them back only when it was
// accepted. They change in m_values at once, before this dialog's own OK, so a second press starts
// from the first answer.
void CSnmpPrefsDlg::OnSnmpV3Security()
{
    CSnmpV3SecurityMode mode;
    mode.emptyAccepted = m_emptyAccepted;
    CSnmpV3SecurityValues in;
    in.userName = m_values.userName;
    // The shared member carries the context name here; in ModifySnmpV3User the same member carries
    // a group.
    in.contextOrGroup = m_values.contextName;
    in.authProtocol = m_values.authProtocol;
    in.privProtocol = m_values.privProtocol;
    in.newAuthPassPhrase = m_values.authPassPhrase;
    in.newPrivPassPhrase = m_values.privPassPhrase;
    in.securityLevel = m_values.securityLevel;
    in.savePasswords = m_values.savePasswords;
    auto* dialog = new CSnmpV3SecurityDlg(m_host, mode, in, {}, CUnitId(), nullptr, this);
    // A child of this one: its answer comes only while this one is here.
    m_host.OpenDialog(dialog, [this, dialog](int result) {
        if (result != QDialog::Accepted) return;
        const CSnmpV3SecurityValues out = dialog->Values();
        m_values.userName = out.userName;
        m_values.contextName = out.contextOrGroup;
        m_values.authProtocol = out.authProtocol;
        m_values.privProtocol = out.privProtocol;
        m_values.authPassPhrase = out.newAuthPassPhrase;
        m_values.privPassPhrase = out.newPrivPassPhrase;
        m_values.securityLevel = out.securityLevel;
        m_values.savePasswords = out.savePasswords;
    });
}

// Checks in two passes and stores in a third, so a refused field leaves the numbers, community and
// version in m_values as they were. The first bad field gets a message and the focus, and the
// dialog stays open.
void CSnmpPrefsDlg::accept()
{
    // The order of this table decides which field is complained about first. The bulk fields are
    // checked even while they are disabled, so they must hold valid numbers for SNMPv1 too.
    const struct {
        QLineEdit* edit;
        unsigned* value;
        unsigned maximum;
        const char* message;
    } fields[] = {
        {m_port, &m_values.port, kMaxPort, "The port number must be between 0 and 65535"},
        {m_timeout, &m_values.timeout, kMaxTimeout, "The timeout value must be between 0 and 30000"},
        {m_retries, &m_values.retries, kMaxRetries, "The number of retries must be between 0 and 30000"},
        {m_nonRepeaters, &m_values.nonRepeaters, kMaxBulk, "The non repeaters value must be between 0 and 65535"},
        {m_maxRepetitions, &m_values.maxRepetitions, kMaxBulk,
         "The maximum repetitions value must be between 0 and 65535"},
    };
    if (m_version->currentIndex() < 0) return;
    // Every field is parsed before any range is checked.
    std::vector<qulonglong> parsed;
    for (const auto& f : fields) {
        bool ok = false;
        // Parsed as 64 bits so that a number too big for unsigned still reaches the range check:
        // 4294967296 would wrap to 0 in 32 bits and pass. Empty text or letters fail here.
        parsed.push_back(f.edit->text().trimmed().toULongLong(&ok));
        if (!ok) {
            m_host.Prompter().MessageBox(this, "Please enter an unsigned integer.", QString(), CPrompter::kWarning,
                                         CPrompter::kOk);
            f.edit->setFocus();
            return;
        }
    }
    for (size_t i = 0; i < parsed.size(); ++i) {
        // Both arrays share the index. A port of 70000 parses but exceeds 65535, so the port's
        // message is shown.
        if (parsed[i] > fields[i].maximum) {
            m_host.Prompter().MessageBox(this, fields[i].message, "Invalid parameter", CPrompter::kWarning,
                                         CPrompter::kOk);
            fields[i].edit->setFocus();
            return;
        }
    }
    // Each number is now at most its maximum, so the narrowing loses nothing.
    for (size_t i = 0; i < parsed.size(); ++i) *fields[i].value = static_cast<unsigned>(parsed[i]);
    // Taken as typed: unlike the numbers, the community is not trimmed.
    m_values.community = m_community->text().toStdString();
    m_values.version = m_version->currentData().toInt();
    QDialog::accept();
}
