/*
 * Builds the shell's small dialogs in code and moves values between their controls and public
 * members. In the editing dialogs, values pass from members to controls when the dialog is built,
 * filled or opened; accept() copies them back, runs the checks that dialog has, and calls
 * QDialog::accept() only when they pass. Some members change before OK or before a failed check,
 * so they count as the operator's answer only once the dialog was accepted. Stored settings are
 * read here to set the starting values, while saving is left to whoever opened the dialog. The
 * log, server and about dialogs only display text.
 */
#include "client/shell/ShellDialogs.h"

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGuiApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QRadioButton>
#include <QVBoxLayout>

#include "client/shell/ClientSettings.h"
#include "fw_version.h"

namespace {

// Connects to the base class slots, but accept() is virtual, so a dialog's own override runs when
// OK is pressed and can keep the dialog open by returning without calling QDialog::accept(). The
// box is returned for callers that need one of its buttons, as CPasswordDlg does.
QDialogButtonBox* OkCancel(QDialog* dialog, QLayout* layout)
{
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addWidget(buttons);
    return buttons;
}

// An unsigned number in [low, high]; otherwise the range message.
bool TakeUnsigned(const QLineEdit* edit, unsigned low, unsigned high, unsigned& out, CPrompter& prompter,
                  QWidget* parent)
{
    // Blanks around the number are tolerated. toUInt clears ok for empty text, letters, a minus
    // sign and values too large for unsigned, so all of these get the same message as a number out
    // of range. With limits 1 and 65535, " 8080 " gives 8080, while "0" and "70000" are refused.
    bool ok = false;
    const unsigned v = edit->text().trimmed().toUInt(&ok);
    if (!ok || v < low || v > high) {
        prompter.MessageBox(parent, QString("Please enter an integer between %1 and %2.").arg(low).arg(high),
                            "Fleetwarden Client", CPrompter::kWarning, CPrompter::kOk);
        return false;
    }
    // Written only on success, so after a false return the caller's variable still has its earlier
    // value.
    out = v;
    return true;
}

QLineEdit* NewPasswordEdit(QWidget* parent)
{
    auto* edit = new QLineEdit(parent);
    edit->setEchoMode(QLineEdit::Password);
    return edit;
}

} // namespace

// --- connect ---------------------------------------------------------------

CLogonSystemManagerDlg::CLogonSystemManagerDlg(const QStringList& addresses, unsigned port, bool firstConnection,
                                               CPrompter& prompter, QWidget* parent)
    : QDialog(parent), m_port(port), m_remember(GetRestoreLastConnectionSetting() != 0),
      m_addressRow(!(firstConnection && IsLocalMode())), m_prompter(prompter), m_addresses(addresses)
{
    setWindowTitle("Connect to Fleetwarden");
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    m_userEdit = new QLineEdit(this);
    m_userEdit->setObjectName("userName");
    m_passwordEdit = NewPasswordEdit(this);
    m_passwordEdit->setObjectName("password");
    m_addressBox = new QComboBox(this);
    m_addressBox->setEditable(true);
    m_addressBox->setObjectName("address");
    m_addressLabel = new QLabel("Address:", this);
    m_portEdit = new QLineEdit(this);
    m_portEdit->setObjectName("port");
    m_portLabel = new QLabel("Port:", this);
    form->addRow("User name:", m_userEdit);
    form->addRow("Password:", m_passwordEdit);
    form->addRow(m_addressLabel, m_addressBox);
    form->addRow(m_portLabel, m_portEdit);
    layout->addLayout(form);
    m_advancedButton = new QPushButton("Advanced >>", this);
    connect(m_advancedButton, &QPushButton::clicked, this, &CLogonSystemManagerDlg::OnAdvanced);
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(m_advancedButton);
    layout->addLayout(row);
    m_rememberBox = new QCheckBox(
        "Remember settings. Next time you use Fleetwarden Network, it will automatically use these settings.", this);
    layout->addWidget(m_rememberBox);
    OkCancel(this, layout);

    // Initial state.
    m_addressBox->addItems(m_addresses);
    // Preselects the first of the given addresses. With an empty list nothing is selected and the
    // editable box stays blank for typing.
    m_addressBox->setCurrentIndex(0);
    // Hides the port row, since m_advanced starts false, and also the address row when
    // m_addressRow is false. It needs the labels, edits and button created above.
    UpdateAdvancedControls();
    // The row is hidden only for a first connection in local mode. The address is then fixed to
    // the loopback address, and accept() uses the same constant rather than reading the hidden
    // box.
    if (!m_addressRow) {
        m_address = "127.0.0.1";
        m_addressBox->setEditText(m_address);
    }
    m_userEdit->setText(m_userName);
    m_passwordEdit->setText(m_password);
    m_portEdit->setText(QString::number(m_port));
    m_rememberBox->setChecked(m_remember);
}

// Meant to be called after construction and before the dialog is shown. It fills the controls
// only; the members follow in accept(). That leaves m_port at the constructor's value for the
// comparison below: built with 4000 and given 4001, the dialog unfolds the port row, while 4000
// keeps it folded.
void CLogonSystemManagerDlg::SetTyped(const Typed& typed)
{
    // With the row hidden the earlier address is ignored, so the box keeps showing the loopback
    // address that accept() will use.
    if (m_addressRow) m_addressBox->setEditText(typed.address);
    m_portEdit->setText(QString::number(typed.port));
    m_userEdit->setText(typed.userName);
    m_passwordEdit->setText(typed.password);
    m_rememberBox->setChecked(typed.remember);
    // A port other than the default is shown, not hidden behind Advanced.
    if (typed.port != m_port && !m_advanced) OnAdvanced();
}

// The single place that turns m_advanced and m_addressRow into visible rows. Call it after
// changing either flag, or the window and the button text no longer match the state.
void CLogonSystemManagerDlg::UpdateAdvancedControls()
{
    m_addressLabel->setVisible(m_addressRow);
    m_addressBox->setVisible(m_addressRow);
    m_portLabel->setVisible(m_advanced);
    m_portEdit->setVisible(m_advanced);
    m_advancedButton->setText(m_advanced ? "Advanced<<" : "Advanced>>");
    // Fits the window to the rows now visible, so it shrinks again when the port row is folded
    // away.
    adjustSize();
}

void CLogonSystemManagerDlg::OnAdvanced()
{
    m_advanced = !m_advanced;
    UpdateAdvancedControls();
}

// The port is checked first, before any member is written, and also while its row is folded away.
// A failed check returns without closing, leaving the controls as typed for another try.
void CLogonSystemManagerDlg::accept()
{
    unsigned port = 0;
    if (!TakeUnsigned(m_portEdit, 1, 65535, port, m_prompter, this)) return;
    m_port = port;
    m_userName = m_userEdit->text();
    m_password = m_passwordEdit->text();
    // Only the address is trimmed here; user name and password are taken exactly as typed. An
    // address made of blanks becomes empty and is stopped by the test below.
    m_address = m_addressRow ? m_addressBox->currentText().trimmed() : QString("127.0.0.1");
    m_remember = m_rememberBox->isChecked();
    // By now the other members already hold the new values although the dialog stays open. The
    // next OK that gets past the port check overwrites them.
    if (m_address.isEmpty()) {
        m_prompter.MessageBox(this, "Please specify a valid address to contact the System Manager.",
                              "Missing information", CPrompter::kError, CPrompter::kOk);
        return;
    }
    QDialog::accept();
}

// --- settings --------------------------------------------------------------

CSettingsDlg::CSettingsDlg(CPrompter& prompter, QWidget* parent)
    : QDialog(parent), m_telnetCommandLine(GetTelnetCommandLine()), m_telnetParameters(GetTelnetParameters()),
      m_browserCommandLine(GetBrowserCommandLine()), m_browserUrl(GetBrowserUrl()),
      m_restore(GetRestoreLastConnectionSetting() != 0), m_prompter(prompter)
{
    setWindowTitle("Settings");
    auto* layout = new QVBoxLayout(this);
    // Builds one program group: explanation, path with Browse, arguments with Default. path and
    // args are references to the member pointers, so each call also sets the members that Show()
    // and Take() work on, for example m_telnetEdit and m_telnetArgsEdit. browse and reset are
    // member functions connected to this dialog.
    auto addGroup = [&](const QString& title, const QString& explanation, const QString& pathLabel,
                        QLineEdit*& path, const QString& argsLabel, QLineEdit*& args, void (CSettingsDlg::*browse)(),
                        void (CSettingsDlg::*reset)()) {
        auto* group = new QGroupBox(title, this);
        auto* g = new QVBoxLayout(group);
        auto* text = new QLabel(explanation, group);
        text->setWordWrap(true);
        g->addWidget(text);
        auto* pathText = new QLabel(pathLabel, group);
        pathText->setWordWrap(true);
        g->addWidget(pathText);
        auto* pathRow = new QHBoxLayout;
        path = new QLineEdit(group);
        auto* browseButton = new QPushButton("Browse...", group);
        connect(browseButton, &QPushButton::clicked, this, browse);
        pathRow->addWidget(path);
        pathRow->addWidget(browseButton);
        g->addLayout(pathRow);
        auto* argsText = new QLabel(argsLabel, group);
        argsText->setWordWrap(true);
        g->addWidget(argsText);
        auto* argsRow = new QHBoxLayout;
        args = new QLineEdit(group);
        auto* resetButton = new QPushButton("Default...", group);
        connect(resetButton, &QPushButton::clicked, this, reset);
        argsRow->addWidget(args);
        argsRow->addWidget(resetButton);
        g->addLayout(argsRow);
        layout->addWidget(group);
    };
    addGroup("SSH/Telnet",
             "The SSH/Telnet parameters below will be used to launch an SSH/Telnet client application when you "
             "click 'Open SSH/Telnet Session' in a unit's contextual menu. These parameters apply to all unit "
             "types. Their syntax depends on the specific SSH/Telnetclient you wish to use.",
             "SSH/Telnet client command line (path).", m_telnetEdit,
             "SSH/Telnet command line arguments. These arguments will be appended to the path specified above. If "
             "found, the special tag %ADDR% will be substituted by the address of the selected unit.",
             m_telnetArgsEdit, &CSettingsDlg::OnBrowseTelnet, &CSettingsDlg::OnDefaultTelnet);
    addGroup("Internet Browser",
             "The Internet Browser parameters below will be used to launch an Internet Browser application when you "
             "click 'Open Internet Browser' in a unit's contextual menu. It allows connecting to Unit Web pages. "
             "These parameters apply to all unit types. ",
             "Browser command line (path).", m_browserEdit,
             "URL. It MUST have the following format: %ADDR%/PageName. The special tag %ADDR% will be substituted "
             "by the address of the selected unit.",
             m_urlEdit, &CSettingsDlg::OnBrowseBrowser, &CSettingsDlg::OnDefaultBrowser);
    auto* startup = new QGroupBox("Startup", this);
    auto* s = new QVBoxLayout(startup);
    m_restoreBox = new QCheckBox("Restore last connection on startup", startup);
    s->addWidget(m_restoreBox);
    layout->addWidget(startup);
    OkCancel(this, layout);
    m_telnetEdit->setObjectName("telnetCommandLine");
    m_telnetArgsEdit->setObjectName("telnetParameters");
    m_browserEdit->setObjectName("browserCommandLine");
    m_urlEdit->setObjectName("browserUrl");
    m_restoreBox->setObjectName("restore");
    // Wide enough that the explanations wrap into a few full lines.
    setMinimumWidth(560);
    // Has to come last: Show() writes through all five control pointers, which the two addGroup
    // calls and the startup group have set by now.
    Show();
}

// Counterpart of Take(). It overwrites whatever is in the controls, so once the operator may have
// typed something, call Take() first, as SetPair() does. A new setting needs a line in both
// methods.
void CSettingsDlg::Show()
{
    m_telnetEdit->setText(m_telnetCommandLine);
    m_telnetArgsEdit->setText(m_telnetParameters);
    m_browserEdit->setText(m_browserCommandLine);
    m_urlEdit->setText(m_browserUrl);
    m_restoreBox->setChecked(m_restore);
}

// Copies the controls into the members without any check, so empty paths and arguments are
// accepted. Besides accept(), SetPair() calls it too, which means the members can change before OK
// and are not put back on Cancel.
void CSettingsDlg::Take()
{
    m_telnetCommandLine = m_telnetEdit->text();
    m_telnetParameters = m_telnetArgsEdit->text();
    m_browserCommandLine = m_browserEdit->text();
    m_browserUrl = m_urlEdit->text();
    m_restore = m_restoreBox->isChecked();
}

void CSettingsDlg::Browse(const QString& title, const QString& current, std::function<void(const QString&)> chosen)
{
    // The folder of the stored setting, not of the field.
    QString dir;
    // Keeps the part before the last slash: "/usr/bin/ssh" has it at index 8 and gives "/usr/bin".
    // A bare name such as "ssh" gives -1 and "/ssh" gives 0; in both cases dir stays empty and no
    // start folder is suggested.
    const int slash = current.lastIndexOf('/');
    if (slash > 0) dir = current.left(slash);
    m_prompter.ChooseOpenFile(this, title, dir, "Executable files (*);;All Files (*)",
                              [chosen = std::move(chosen)](const QString& file) {
                                  // An empty name means no file was chosen, and the fields must
                                  // then stay as they are.
                                  if (!file.isEmpty()) chosen(file);
                              });
}

// program and arguments refer to two of this dialog's members. Take() runs first to save unsaved
// typing in the other fields, which Show() would otherwise replace with older member values. It
// also overwrites these two members, so the new values must be assigned after it, and newProgram
// and newArguments must not refer to the members themselves.
void CSettingsDlg::SetPair(QString& program, QString& arguments, const QString& newProgram,
                           const QString& newArguments)
{
    Take();
    program = newProgram;
    arguments = newArguments;
    Show();
}

void CSettingsDlg::OnBrowseTelnet()
{
    // The callback reads the arguments field when the file arrives, not when Browse was clicked,
    // and passes that text back in. Only the path changes, and arguments edited in the meantime
    // survive.
    Browse("Select Telnet Client", GetTelnetCommandLine(), [this](const QString& file) {
        SetPair(m_telnetCommandLine, m_telnetParameters, file, m_telnetArgsEdit->text());
    });
}

void CSettingsDlg::OnBrowseBrowser()
{
    Browse("Select Internet Browser", GetBrowserCommandLine(), [this](const QString& file) {
        SetPair(m_browserCommandLine, m_browserUrl, file, m_urlEdit->text());
    });
}

void CSettingsDlg::ConfirmReset(const QString& text, const QString& caption, std::function<void()> reset)
{
    // The reset is moved into the callback and runs only once the answer comes; an answer other
    // than yes changes nothing.
    m_prompter.Ask(this, text, caption, CPrompter::kQuestion, CPrompter::kYesNo,
                   [reset = std::move(reset)](CPrompter::EAnswer answer) {
                       if (answer == CPrompter::kAnswerYes) reset();
                   });
}

void CSettingsDlg::OnDefaultTelnet()
{
    ConfirmReset("Are you sure you wish to reset the telnet command line and parameters to their default values?",
                 "Reset telnet parameters", [this] {
                     // Both values go back together, the arguments becoming just the address tag.
                     // This reaches the members and the fields at once, but a caller that reads
                     // them only after OK still sees nothing on Cancel.
                     SetPair(m_telnetCommandLine, m_telnetParameters, CClientOptions::DefaultTelnetCommandLine(),
                             "%ADDR%");
                 });
}

void CSettingsDlg::OnDefaultBrowser()
{
    ConfirmReset("Are you sure you wish to reset the internet browser command line and URL to their default "
                 "values?",
                 "Reset internet browser parameters", [this] {
                     SetPair(m_browserCommandLine, m_browserUrl, CClientOptions::DefaultBrowserCommandLine(),
                             "%ADDR%");
                 });
}

void CSettingsDlg::accept()
{
    Take();
    QDialog::accept();
}

// --- view options ----------------------------------------------------------

CViewOptionDlg::CViewOptionDlg(QWidget* parent)
    : QDialog(parent), m_indexColumn(GetGridIndexColumnSetting()), m_gridLines(GetGridLinesSetting()),
      m_refreshBeforeEdit(GetEditionRefreshDataSetting()), m_modelIcons(GetIconeTreeOptionSetting() != 0),
      m_displayName(ClientOptions().viewOption)
{
    setWindowTitle("View Options");
    auto* layout = new QVBoxLayout(this);
    auto* display = new QGroupBox("Display Name", this);
    auto* d = new QVBoxLayout(display);
    // The position in this list is the value of m_displayName: 0 stands for the MAC address, 3 for
    // the SNMP sysName. Reordering the names would change the meaning of values already stored.
    const char* names[4] = {"MAC Address", "Friendly name", "IP Address", "SNMP sysName"};
    for (int i = 0; i < 4; ++i) {
        // The four buttons share one parent, which makes Qt treat them as exclusive: checking one
        // clears the others.
        m_display[i] = new QRadioButton(names[i], display);
        d->addWidget(m_display[i]);
    }
    layout->addWidget(display);
    // Makes a group with a single check box and returns the box, so the caller can keep it in a
    // member for loading and for accept().
    auto addBox = [&](const QString& group, const QString& text) {
        auto* box = new QGroupBox(group, this);
        auto* l = new QVBoxLayout(box);
        auto* check = new QCheckBox(text, box);
        l->addWidget(check);
        layout->addWidget(box);
        return check;
    };
    m_refreshBox = addBox("Edition", "Refresh data before opening dialog box");
    auto* snmp = new QGroupBox("Edit SNMP", this);
    auto* s = new QVBoxLayout(snmp);
    m_indexBox = new QCheckBox("Display table row index", snmp);
    m_linesBox = new QCheckBox("Display grid lines", snmp);
    s->addWidget(m_indexBox);
    s->addWidget(m_linesBox);
    layout->addWidget(snmp);
    m_iconsBox = addBox("Icon Tree", "Use model specific icons in Tree View");
    OkCancel(this, layout);

    // A stored value outside 0 to 3, say 7, falls back to button 0 instead of indexing past the
    // array. One button is therefore checked from the start, and accept() then stores 0 in place
    // of the odd value.
    const int selected = (m_displayName >= 1 && m_displayName <= 3) ? m_displayName : 0;
    m_display[selected]->setChecked(true);
    m_refreshBox->setChecked(m_refreshBeforeEdit);
    m_indexBox->setChecked(m_indexColumn);
    m_linesBox->setChecked(m_gridLines);
    m_iconsBox->setChecked(m_modelIcons);
}

void CViewOptionDlg::accept()
{
    m_indexColumn = m_indexBox->isChecked();
    m_gridLines = m_linesBox->isChecked();
    m_refreshBeforeEdit = m_refreshBox->isChecked();
    m_modelIcons = m_iconsBox->isChecked();
    // The index of the checked button becomes the value, the reverse of the selection made in the
    // constructor. If none were checked, m_displayName would keep its old value.
    for (int i = 0; i < 4; ++i) {
        if (m_display[i]->isChecked()) {
            m_displayName = i;
            break;
        }
    }
    QDialog::accept();
}

// --- polling ---------------------------------------------------------------

CPollingConfigDlg::CPollingConfigDlg(CPrompter& prompter, QWidget* parent) : QDialog(parent), m_prompter(prompter)
{
    // No values are loaded here, because the caller has yet to set the members; open() does that
    // through ShowValues().
    setWindowTitle("Administrator polling configuration ");
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    m_automaticBox = new QCheckBox("Automatic refresh of collection status from server with delay of", this);
    m_minutesEdit = new QLineEdit(this);
    m_minutesEdit->setMaximumWidth(60);
    row->addWidget(m_automaticBox);
    row->addWidget(m_minutesEdit);
    m_unitLabel = new QLabel("minutes", this);
    row->addWidget(m_unitLabel);
    layout->addLayout(row);
    OkCancel(this, layout);
    // clicked, unlike toggled, is not emitted by setChecked(). ShowValues() and the rollback in
    // OnAutomaticRefresh() can therefore set the box without running the handler again.
    connect(m_automaticBox, &QCheckBox::clicked, this, &CPollingConfigDlg::OnAutomaticRefresh);
    // What the operator types is minutes.
    connect(m_minutesEdit, &QLineEdit::textEdited, this, [this] { m_unitLabel->setText("minutes"); });
}

void CPollingConfigDlg::ShowValues()
{
    m_automaticBox->setChecked(m_automatic);
    // A period in seconds takes precedence over the minutes: with m_seconds 30 and m_minutes 10
    // the row reads "30 seconds". setText() does not emit textEdited, so loading the value does
    // not switch the unit to minutes; only typing does.
    m_minutesEdit->setText(QString::number(m_seconds != 0 ? m_seconds : m_minutes));
    m_unitLabel->setText(m_seconds != 0 ? "seconds" : "minutes");
    m_minutesEdit->setEnabled(m_automatic);
}

void CPollingConfigDlg::open()
{
    // The caller sets the members between construction and open.
    ShowValues();
    QDialog::open();
}

// Moves the controls into the members, or returns false with no member changed. Both OK and a
// click on the check box come through here, so the members may already be updated before OK.
bool CPollingConfigDlg::Take()
{
    // The period in seconds is kept only if it still stands there untouched. The text alone can't
    // tell: with m_seconds 30, an operator who retypes 30 means minutes, and the label, switched
    // by the typing, shows the difference. That case gives m_minutes 30 and m_seconds 0, while an
    // untouched field leaves both as they were.
    const bool seconds = m_seconds != 0 && m_minutesEdit->text() == QString::number(m_seconds) &&
                         m_unitLabel->text() == "seconds";
    if (!seconds) {
        unsigned minutes = 0;
        // The limits are one minute and one day (24 * 60 = 1440). The check applies even when
        // automatic refresh is being switched off.
        if (!TakeUnsigned(m_minutesEdit, 1, 1440, minutes, m_prompter, this)) return false;
        m_minutes = minutes;
        m_seconds = 0;
    }
    m_automatic = m_automaticBox->isChecked();
    return true;
}

// Runs after Qt has already flipped the box. If the period is invalid, the box returns to
// m_automatic, the last state taken, and the field's enabled state is left alone. Unchecking the
// box with "abc" in the field thus shows the message and leaves the box checked, with the field
// open for correction.
void CPollingConfigDlg::OnAutomaticRefresh()
{
    if (!Take()) {
        m_automaticBox->setChecked(m_automatic);
        return;
    }
    m_minutesEdit->setEnabled(m_automaticBox->isChecked());
}

void CPollingConfigDlg::accept()
{
    if (Take()) QDialog::accept();
}

// --- password --------------------------------------------------------------

CPasswordDlg::CPasswordDlg(bool oldPasswordEnabled, int minimumLength, const char* explanation, CPrompter& prompter,
                           QWidget* parent)
    : QDialog(parent), m_prompter(prompter), m_minimumLength(minimumLength)
{
    QString caption = "Set password";
    // The explanation is optional; with a null pointer the caption stays "Set password".
    if (explanation) caption += QString(" - ") + explanation;
    setWindowTitle(caption);
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    m_oldEdit = NewPasswordEdit(this);
    m_newEdit = NewPasswordEdit(this);
    m_confirmEdit = NewPasswordEdit(this);
    auto* oldLabel = new QLabel("Old password:", this);
    form->addRow(oldLabel, m_oldEdit);
    form->addRow("New password:", m_newEdit);
    form->addRow("Confirm new password:", m_confirmEdit);
    layout->addLayout(form);
    // When no old password is needed the row stays visible but greyed out, and m_oldPassword is
    // then taken from an empty field.
    oldLabel->setEnabled(oldPasswordEnabled);
    m_oldEdit->setEnabled(oldPasswordEnabled);
    auto* buttons = OkCancel(this, layout);
    m_ok = buttons->button(QDialogButtonBox::Ok);
    // The new password starts empty and textChanged fires only on a change, so the button's first
    // state has to be set by hand. After that it follows the field, including text set by code.
    m_ok->setEnabled(false);
    connect(m_newEdit, &QLineEdit::textChanged, this, [this](const QString& t) { m_ok->setEnabled(!t.isEmpty()); });
}

// The three members are filled before the checks, so they may hold a refused password while the
// dialog is still open. The old password is only passed on and not verified here.
void CPasswordDlg::accept()
{
    m_oldPassword = m_oldEdit->text();
    m_newPassword = m_newEdit->text();
    m_confirmation = m_confirmEdit->text();
    // Length is tested before equality, so a short password gets the length message even if the
    // confirmation differs too. With a minimum of 8, seven characters are refused and the cursor
    // returns to the new password field.
    if (m_newPassword.size() < m_minimumLength) {
        m_newEdit->setFocus();
        m_prompter.MessageBox(this, QString::asprintf("Password must be at least %d characters.", m_minimumLength),
                              "Fleetwarden Client", CPrompter::kWarning, CPrompter::kOk);
        return;
    }
    if (m_newPassword != m_confirmation) {
        m_prompter.MessageBox(this, "Please enter the same password in the two fields.", "Password error",
                              CPrompter::kError, CPrompter::kOk);
        return;
    }
    if (m_newPassword.isEmpty()) {
        // The question is this dialog's child: answered only while it stands.
        m_prompter.Ask(this, "Do you wish to set a blank password for this user?", "Please confirm",
                       CPrompter::kQuestion, CPrompter::kYesNo, [this](CPrompter::EAnswer answer) {
                           if (answer == CPrompter::kAnswerYes) QDialog::accept();
                       });
        return;
    }
    QDialog::accept();
}

// --- message log -----------------------------------------------------------

CMessageLogDlg::CMessageLogDlg(const QString& title, const std::vector<QString>& lines, QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle("Message");
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(title, this);
    label->setObjectName("title");
    layout->addWidget(label);
    m_list = new QListWidget(this);
    // Lines wrap at the list's width rather than run past it.
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setWordWrap(true);
    m_list->setTextElideMode(Qt::ElideNone);
    m_list->setResizeMode(QListView::Adjust);
    layout->addWidget(m_list);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton("Close", QDialogButtonBox::AcceptRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
    // The starting size comes before the lines are added, because AddLine() widens the window from
    // its current width.
    resize(520, 300);
    for (const QString& line : lines) AddLine(line);
}

void CMessageLogDlg::AddLine(const QString& line)
{
    m_list->addItem(line);
    int widest = 0;
    // A line may hold several rows separated by line breaks. Each row is measured by itself, as
    // the widest one decides the width needed, not the whole text.
    for (const QString& part : line.split('\n')) widest = std::max(widest, m_list->fontMetrics().horizontalAdvance(part));
    // The item's own margins and the vertical scroll bar's room.
    const int room = m_list->viewport()->width() - 4 * m_list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) -
                     m_list->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    // The text fits already. Past this point widest - room is positive and is exactly the width
    // that is lacking.
    if (widest <= room) return;
    // Takes the screen the dialog is on, or else the primary one. With no screen at all the limit
    // becomes the present width, and the window does not grow.
    const QScreen* shown = screen() != nullptr ? screen() : QGuiApplication::primaryScreen();
    const int most = shown != nullptr ? shown->availableGeometry().width() : width();
    // Adds the lacking width, capped at the screen. At width 520 with room 470, a row of 700 asks
    // for 520 + 700 - 470 = 750; a row of 3000 asks for 3050, is cut to 1920 on a screen that
    // wide, and wraps.
    const int wanted = std::min(most, width() + widest - room);
    // The window only grows: a dialog already wider than the cap keeps its size, and the height is
    // never changed.
    if (wanted > width()) resize(wanted, height());
}

// --- server properties -----------------------------------------------------

CServerInfoDlg::CServerInfoDlg(const QString& serverName, const QString& serverVersion, int mibPackVersion,
                               QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle("Server properties");
    auto* layout = new QVBoxLayout(this);
    // Read-only edits rather than labels let the operator select and copy the text without
    // changing it.
    auto readOnly = [this](const QString& text) {
        auto* e = new QLineEdit(text, this);
        e->setReadOnly(true);
        return e;
    };
    auto* server = new QGroupBox("Server", this);
    auto* sf = new QFormLayout(server);
    sf->addRow("Name", readOnly(serverName));
    sf->addRow("Version", readOnly(serverVersion));
    layout->addWidget(server);
    auto* pack = new QGroupBox("FwnMibpack", this);
    auto* pf = new QFormLayout(pack);
    // Zero and negative versions count as no pack and show a placeholder instead of a number. The
    // field is kept in a member so that MibPackText() can read it.
    m_mibPack = readOnly(mibPackVersion > 0 ? QString::asprintf("%d", mibPackVersion) : QString("<none>"));
    pf->addRow("Version", m_mibPack);
    layout->addWidget(pack);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
}

QString CServerInfoDlg::MibPackText() const
{
    // Returns the text as displayed, so a caller gets the placeholder, not an empty string or 0,
    // when there is no pack.
    return m_mibPack->text();
}

// --- about -----------------------------------------------------------------

QString GetProductVersion()
{
    return FW_VERSION_STRING;
}

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle("About FleetwardenClient");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("Fleetwarden Client ", this));
    // Kept in a member because VersionText() reads the version back from the label, giving exactly
    // what the operator sees.
    m_version = new QLabel(GetProductVersion(), this);
    layout->addWidget(m_version);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
}

QString CAboutDlg::VersionText() const
{
    return m_version->text();
}
