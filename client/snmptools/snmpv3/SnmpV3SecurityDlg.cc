/*
 * Lets the user edit the settings of one SNMPv3 user: name, context or group, security level,
 * protocols and pass phrases. The mode given to the constructor decides which fields are shown or
 * locked, and the incoming values fill them. Pass phrases and target units go straight into
 * m_values when their dialogs answer, while the other fields are read from the widgets when OK is
 * pressed. accept checks the name first, then the pass phrases the chosen level needs, and closes
 * the dialog when both pass, so Values is meant to be read after that.
 */
#include "client/snmptools/snmpv3/SnmpV3SecurityDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>

#include "client/snmptools/SnmpToolsHost.h"
#include "common/qt/Prompter.h"

// An index other than 1 gives "MD5", -1 included, so callers look at the security level first and
// show an empty text where no authentication is in use.
const char* GetAuthProtocolText(int index) { return index == 1 ? "SHA" : "MD5"; }
const char* GetPrivProtocolText(int) { return "DES"; }

// Builds the rows in the shape the mode asks for, then sets the starting level. m_values begins as
// a copy of `in`, so what the user cannot change here comes back as it was given.
CSnmpV3SecurityDlg::CSnmpV3SecurityDlg(ISnmpToolsHost& host, const CSnmpV3SecurityMode& mode,
                                       const CSnmpV3SecurityValues& in, const std::vector<std::string>& groups,
                                       const CUnitId& unit, CFleetwardenClientDoc* document, QWidget* parent)
    : QDialog(parent), m_host(host), m_mode(mode), m_values(in), m_targets(unit, document)
{
    setWindowTitle("SNMPv3 Security");
    auto* identification = new QGroupBox("Identification", this);
    auto* idForm = new QFormLayout(identification);
    m_user = new QLineEdit(QString::fromStdString(in.userName), identification);
    m_user->setMaxLength(kMaxUserNameLength);
    m_user->setReadOnly(!mode.userNameEditable);
    idForm->addRow("User name", m_user);
    m_contextLabel = new QLabel(mode.contextMode ? "Context name" : "Group name", identification);
    m_context = new QLineEdit(QString::fromStdString(in.contextOrGroup), identification);
    m_context->setReadOnly(!mode.contextEditable);
    m_groups = new QComboBox(identification);
    auto* contextBox = new QWidget(identification);
    auto* contextRow = new QHBoxLayout(contextBox);
    contextRow->setContentsMargins(0, 0, 0, 0);
    contextRow->addWidget(m_context);
    contextRow->addWidget(m_groups);
    idForm->addRow(m_contextLabel, contextBox);
    // Both widgets exist in either mode and one is hidden, because accept reads the text of
    // m_context before it looks at the mode.
    if (mode.contextMode) {
        m_groups->hide();
    } else {
        m_context->hide();
        std::vector<std::string> sorted = groups;
        std::sort(sorted.begin(), sorted.end());
        for (const std::string& g : sorted) m_groups->addItem(QString::fromStdString(g));
        // The user's group is chosen by its exact name, never by a prefix.
        int index = m_groups->findText(QString::fromStdString(in.contextOrGroup), Qt::MatchExactly | Qt::MatchCaseSensitive);
        // A group missing from the list is added at its end and chosen. Without this, index -1
        // would leave the list with no choice and accept would hand back an empty group.
        if (index < 0) {
            m_groups->addItem(QString::fromStdString(in.contextOrGroup));
            index = m_groups->count() - 1;
        }
        m_groups->setCurrentIndex(index);
    }

    auto* levels = new QGroupBox("Security level", this);
    auto* levelLayout = new QVBoxLayout(levels);
    const char* levelTexts[] = {"No authentication or privacy", "Authentication without privacy",
                                "Authentication with privacy"};
    for (int i = 0; i < 3; ++i) {
        m_level[i] = new QRadioButton(levelTexts[i], levels);
        levelLayout->addWidget(m_level[i]);
        // setChecked does not emit clicked, so the end of the constructor has to call the two
        // Enable methods itself. Button i stands for level i + 1.
        connect(m_level[i], &QRadioButton::clicked, this, [this, i] { OnLevel(i + 1); });
    }

    // Fills the members through the references and returns the finished group box. An index
    // outside the list, such as -1 for a user without that protocol, selects the first entry.
    const auto protocolGroup = [this](const char* title, QComboBox*& list, QLineEdit*& text, QPushButton*& button,
                                      const QStringList& names, int index) {
        auto* group = new QGroupBox(title, this);
        auto* row = new QHBoxLayout(group);
        row->addWidget(new QLabel("Protocol", group));
        list = new QComboBox(group);
        list->addItems(names);
        list->setCurrentIndex(index >= 0 && index < names.size() ? index : 0);
        text = new QLineEdit(group);
        text->setReadOnly(true);
        button = new QPushButton("Change password...", group);
        row->addWidget(list);
        row->addWidget(text);
        row->addWidget(button);
        return group;
    };
    m_authGroup = protocolGroup("Authentication", m_authList, m_authText, m_authButton, {"MD5", "SHA"},
                                in.authProtocol);
    m_privGroup = protocolGroup("Privacy", m_privList, m_privText, m_privButton, {"DES"}, in.privProtocol);
    connect(m_authButton, &QPushButton::clicked, this, &CSnmpV3SecurityDlg::OnChangeAuthPassword);
    connect(m_privButton, &QPushButton::clicked, this, &CSnmpV3SecurityDlg::OnChangePrivPassword);
    // Of each pair one widget stays visible: the list where the protocol can be chosen, the
    // read-only text where it is fixed.
    if (mode.protocolsChangeable) {
        m_authText->hide();
        m_privText->hide();
    } else {
        m_authList->hide();
        m_privList->hide();
    }

    m_save = new QCheckBox("Save passwords", this);
    m_save->setChecked(in.savePasswords);
    // Hidden and disabled, the box still carries savePasswords through the dialog: accept reads
    // back the state set here.
    m_save->hide();
    m_save->setEnabled(false);
    m_targetButton = new QPushButton("Set Target Unit...", this);
    connect(m_targetButton, &QPushButton::clicked, this, &CSnmpV3SecurityDlg::OnSetTargetUnits);
    // Greyed while the window around has no target-unit dialog.
    m_targetButton->setEnabled(host.CanChooseTargetUnits());
    QDialogButtonBox* buttons = MakeTargetButtonBox(*this, m_targetButton, m_ok);
    // Hidden once in the row (adding it there shows it).
    if (!mode.targetUnitsShown) {
        m_targetButton->hide();
    } else {
        // The default when the user does not open the target choice; the callback in
        // OnSetTargetUnits replaces it.
        m_values.targetUnits.assign(1, unit);
    }

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(identification);
    layout->addWidget(levels);
    layout->addWidget(m_authGroup);
    layout->addWidget(m_privGroup);
    layout->addWidget(m_save);
    layout->addWidget(buttons);

    const int level = in.securityLevel;
    // Levels 2 and 3 pick buttons 1 and 2; another value counts as level 1 and picks button 0.
    m_level[level == 2 || level == 3 ? level - 1 : 0]->setChecked(true);
    // At level 2 the loop starts at 3 and disables m_level[2]; at level 1 it disables the buttons
    // of levels 2 and 3.
    if (!mode.protocolsChangeable) {
        // Only the current level and lower ones.
        for (int l = (level == 2 || level == 3 ? level : 1) + 1; l <= 3; ++l) m_level[l - 1]->setEnabled(false);
    }
    EnableAuthentication(level == 2 || level == 3);
    EnablePrivacy(level == 3);
}

// The text is taken from m_values again when the level goes back up, so lowering the level and
// returning loses nothing. Where protocols can be changed, the list keeps its own choice.
void CSnmpV3SecurityDlg::EnableAuthentication(bool on)
{
    m_authGroup->setEnabled(on);
    if (!m_mode.protocolsChangeable) m_authText->setText(on ? GetAuthProtocolText(m_values.authProtocol) : "");
}

void CSnmpV3SecurityDlg::EnablePrivacy(bool on)
{
    m_privGroup->setEnabled(on);
    if (!m_mode.protocolsChangeable) m_privText->setText(on ? GetPrivProtocolText(m_values.privProtocol) : "");
}

// Level 1 greys both groups, level 2 opens authentication alone and level 3 opens both.
void CSnmpV3SecurityDlg::OnLevel(int level)
{
    EnableAuthentication(level >= 2);
    EnablePrivacy(level == 3);
}

void CSnmpV3SecurityDlg::OnChangeAuthPassword()
{
    // The pass phrase dialog is a child of this one: it answers only while this one is here.
    m_host.AskPassPhrase(this, m_mode.oldPassPhraseAsked, kMinPassPhraseLength, "SNMPv3 Authentication",
                         [this](const std::string& oldText, const std::string& newText) {
                             // Stays stored if the level is lowered later; ValidatePasswords looks
                             // at a phrase only when the chosen level needs it.
                             m_values.newAuthPassPhrase = newText;
                             m_values.oldAuthPassPhrase = oldText;
                         });
}

void CSnmpV3SecurityDlg::OnChangePrivPassword()
{
    // The pass phrase dialog is a child of this one: it answers only while this one is here.
    m_host.AskPassPhrase(this, m_mode.oldPassPhraseAsked, kMinPassPhraseLength, "SNMPv3 Privacy",
                         [this](const std::string& oldText, const std::string& newText) {
                             m_values.newPrivPassPhrase = newText;
                             m_values.oldPrivPassPhrase = oldText;
                         });
}

void CSnmpV3SecurityDlg::OnSetTargetUnits()
{
    // The slot is public, so it checks the mode itself although the button is hidden in that case.
    if (!m_mode.targetUnitsShown) return;
    if (!m_targets.HasDocument()) {
        m_host.Prompter().MessageBox(this, "UnitId and PDoc not initialised", QString(), CPrompter::kError,
                                     CPrompter::kOk);
        return;
    }
    // Values returns m_values, so the choice has to be copied there from m_targets.
    m_targets.Choose(m_host, this, [this] { m_values.targetUnits = m_targets.Targets(); });
}

// Counts the bytes of the string: seven are too few, eight pass. An empty phrase passes only with
// emptyAccepted and then leaves the stored one in place.
bool CSnmpV3SecurityDlg::IsPasswordValid(const std::string& passPhrase) const
{
    return passPhrase.size() >= static_cast<size_t>(kMinPassPhraseLength) || (passPhrase.empty() && m_mode.emptyAccepted);
}

// Reads the level from the buttons into m_values, then checks the authentication phrase from level
// 2 up and the privacy phrase at level 3. On a bad phrase it opens the matching pass phrase dialog
// and returns false. That dialog's answer only stores the text, so the user has to press OK again.
bool CSnmpV3SecurityDlg::ValidatePasswords()
{
    m_values.securityLevel = m_level[2]->isChecked() ? 3 : m_level[1]->isChecked() ? 2 : 1;
    if (m_values.securityLevel >= 2 && !IsPasswordValid(m_values.newAuthPassPhrase)) {
        m_host.Prompter().MessageBox(this, "Invalid Authentication password.", QString(), CPrompter::kWarning,
                                     CPrompter::kOk);
        OnChangeAuthPassword();
        return false;
    }
    if (m_values.securityLevel == 3 && !IsPasswordValid(m_values.newPrivPassPhrase)) {
        m_host.Prompter().MessageBox(this, "Invalid Privacy password.", QString(), CPrompter::kWarning, CPrompter::kOk);
        OnChangePrivPassword();
        return false;
    }
    return true;
}

// A failed check leaves the dialog open with m_values partly updated; the next OK writes these
// fields again.
void CSnmpV3SecurityDlg::accept()
{
    const QString user = m_user->text();
    if (user.isEmpty() || user.startsWith(' ')) {
        m_host.Prompter().MessageBox(this, "Invalid user name", QString(), CPrompter::kWarning, CPrompter::kOk);
        m_user->setFocus();
        return;
    }
    m_values.userName = user.toStdString();
    m_values.contextOrGroup = m_context->text().toStdString();
    // With fixed protocols the hidden lists are not read: they stand on entry 0 for a user without
    // the protocol, and would turn -1 into 0.
    if (m_mode.protocolsChangeable) {
        m_values.authProtocol = m_authList->currentIndex();
        m_values.privProtocol = m_privList->currentIndex();
    }
    m_values.savePasswords = m_save->isChecked();
    if (!ValidatePasswords()) return;
    // Replaces the text taken from the hidden context field above, since in group mode the list
    // holds the choice.
    if (!m_mode.contextMode) m_values.contextOrGroup = m_groups->currentText().toStdString();
    QDialog::accept();
}
