/*
 * Builds the three-page configuration sheet, its password and security dialogs, and the loading
 * and saving behind them. The sheet loads a page on its first showing; the page then keeps a
 * working copy of its values, shows it in its controls and marks itself changed when the operator
 * edits something. OK first validates the loaded pages and only then saves them, so one refused
 * field stops the whole sheet before anything is written. The settings page saves to the registry,
 * the other two to database tables through a store they open while loading. Controls are also
 * filled by code, and the m_filling flag keeps the change signals from counting that as an edit.
 */
#include "tools/config/ConfigPages.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "server/db/DataSourceSetup.h"
#include "server/db/SnmpPrefStore.h"
#include "server/db/UnitIdentityStore.h"
#include "server/runtime/RegistryHelper.h"
#include "server/runtime/ServerSettings.h"
#include "common/qt/DialogFit.h"
#include "common/qt/Prompter.h"
#include "tools/config/ConfigRows.h"

// Shared caption of the message boxes here; the few that concern old or mismatched passwords, or a
// failed list, carry a caption of their own.
const char* const kConfigProgramTitle = "fleetwarden-config";

namespace {

const char* const kWaitCaption = "Please wait";

// Shows the wait window for the length of one piece of work.
class CWaitWindow {
public:
    // The work that follows blocks the thread that runs the event loop, so the window has to be
    // shown, painted and its pending events handled here. Otherwise it could stay blank until the
    // work is over.
    CWaitWindow(const QString& message, QWidget* parent) : m_dialog(kWaitCaption, message, parent) {
        m_dialog.show();
        m_dialog.repaint();
        QApplication::setOverrideCursor(Qt::WaitCursor);
        QApplication::processEvents();
    }
    // Qt stacks override cursors, so each one set needs exactly one restore. Doing it in the
    // destructor covers early returns out of the guarded block as well.
    ~CWaitWindow() { QApplication::restoreOverrideCursor(); }

private:
    // Destroyed right after the destructor body, which takes the window off the screen; callers
    // end the block before they show a message box.
    CWaitMessageDlg m_dialog;
};

// A whole decimal number (blanks around it allowed) within [low, high].
bool ParseNumber(const QString& text, long long low, long long high, long long& value) {
    // Empty text, letters and numbers too large for 64 bits all leave ok false, so they are
    // refused the same way as a number out of range. The value is written even on refusal, so
    // callers use it only after true.
    bool ok = false;
    value = text.trimmed().toLongLong(&ok);
    return ok && value >= low && value <= high;
}

// The refusal names the field: a page holds several numbers.
QString RangeText(const char* field, long long low, long long high) {
    // Field name first, then the limits: "Port number: Please enter an integer between 1 and
    // 65535."
    return QString("%1: Please enter an integer between %2 and %3.").arg(field).arg(low).arg(high);
}

// For fields limited only by their storage type, where printing the limits would not help the
// operator.
QString IntegerText(const char* field, const char* what = "an integer") {
    return QString("%1: Please enter %2.").arg(field, what);
}

// "10 minutes", "30 seconds", "1500 ms".
QString PeriodText(unsigned long ms) {
    // Takes the largest unit that divides the period without a remainder: 600000 gives "10
    // minutes", 90000 is no whole number of minutes and gives "90 seconds", 1500 gives "1500 ms".
    // Exactly 60000 or 1000 drops the plural s.
    if (ms % 60000 == 0) return QString("%1 minute%2").arg(ms / 60000).arg(ms == 60000 ? "" : "s");
    if (ms % 1000 == 0) return QString("%1 second%2").arg(ms / 1000).arg(ms == 1000 ? "" : "s");
    return QString("%1 ms").arg(ms);
}

// Sets no validator: any text can be typed, and the range is checked only when the page reads its
// controls. The parent owns the edit.
QLineEdit* NumberEdit(QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setMaximumWidth(90);
    return edit;
}

} // namespace

// ---- page base and wait window ----------------------------------------------

void CConfigPage::EnsureLoaded() {
    // The flag is set before Load runs, because Load may open a message box whose event loop could
    // bring control back here. It also means that a failed load is not tried again while the sheet
    // is open.
    if (m_loaded) return;
    m_loaded = true;
    Load();
}

// Tells the operator, then puts the cursor on the offending text. The result is false in every
// case, so a check can end with "return Refuse(...)"; a null edit only skips the focus part.
bool CConfigPage::Refuse(QLineEdit* edit, const QString& text) {
    m_prompter.MessageBox(this, text, kConfigProgramTitle, CPrompter::kWarning, CPrompter::kOk);
    if (edit) {
        edit->setFocus();
        edit->selectAll();
    }
    return false;
}

// CustomizeWindowHint together with the title hint leaves a caption without a close button, so the
// operator cannot dismiss the window while the work runs.
CWaitMessageDlg::CWaitMessageDlg(const QString& caption, const QString& message, QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setWindowTitle(caption);
    auto* layout = new QVBoxLayout(this);
    auto* text = new QLabel(message, this);
    text->setAlignment(Qt::AlignCenter);
    layout->addWidget(text);
    // Busy: the service manager gives no steps to count.
    auto* busy = new QProgressBar(this);
    busy->setObjectName("busy");
    // A range from 0 to 0 makes Qt draw a moving indicator instead of a percentage.
    busy->setRange(0, 0);
    layout->addWidget(busy);
    setMinimumWidth(420);
}

// ---- server settings page -----------------------------------------------------

CConfigFleetwardenDlg::CConfigFleetwardenDlg(const CMFCRegistryHelper& registry, CPrompter& prompter,
                                             QWidget* parent)
    : CConfigPage(prompter, parent), m_registry(registry) {
    // The edits are created with the page as parent and move to their group box when the layouts
    // take them in. Creating them first also fixes the order in which Tab walks through them.
    m_port = NumberEdit(this);
    m_user = new QLineEdit(this);
    m_passwordButton = new QPushButton("Password...", this);
    m_trapPort = NumberEdit(this);
    m_polling = new QCheckBox("Automatic refresh of server collection  with delay of", this);
    m_pollingTime = NumberEdit(this);
    m_configProcessing = new QCheckBox("Enable the configuration file transfer from FWN to unit", this);

    auto* server = new QGroupBox("Fleetwarden", this);
    auto* serverGrid = new QGridLayout(server);
    serverGrid->addWidget(new QLabel("Port number:", server), 0, 0);
    serverGrid->addWidget(m_port, 0, 1);
    serverGrid->addWidget(new QLabel("User name:", server), 1, 0);
    serverGrid->addWidget(m_user, 1, 1);
    serverGrid->addWidget(m_passwordButton, 1, 2);
    serverGrid->setColumnStretch(3, 1);

    auto* snmp = new QGroupBox("SNMP Config", this);
    auto* snmpGrid = new QGridLayout(snmp);
    snmpGrid->addWidget(new QLabel("SNMP Trap Port:", snmp), 0, 0);
    snmpGrid->addWidget(m_trapPort, 0, 1);
    snmpGrid->setColumnStretch(2, 1);

    auto* polling = new QGroupBox("Polling Config", this);
    auto* pollingRow = new QHBoxLayout;
    pollingRow->addWidget(m_polling);
    pollingRow->addWidget(m_pollingTime);
    pollingRow->addWidget(new QLabel("minutes", polling));
    pollingRow->addStretch();
    m_pollingInForce = new QLabel(polling);
    m_pollingInForce->setWordWrap(true);
    auto* pollingColumn = new QVBoxLayout;
    pollingColumn->addLayout(pollingRow);
    pollingColumn->addWidget(m_pollingInForce);

    polling->setLayout(pollingColumn);

    auto* config = new QGroupBox("Config Request", this);
    auto* configColumn = new QVBoxLayout(config);
    configColumn->addWidget(m_configProcessing);
    auto* explanation = new QLabel(
        "Allow FWN to send configuration file to the unit when requested. The FWN creates a configuration file for "
        "each Vantrelix unit that requests a default configuration. This file, saved in the \\CfgFile "
        "sub-directory, is named XXX.cfg, where XXX represents the MAC address of the unit. You can update this "
        "file at any time with the configuration parameters of the selected unit. If the configuration file "
        "already exists, the FWN overwrites it.",
        config);
    explanation->setWordWrap(true);
    configColumn->addWidget(explanation);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(server);
    layout->addWidget(snmp);
    layout->addWidget(polling);
    layout->addWidget(config);
    layout->addStretch();

    // textChanged also fires for setText, so the handler has to look at m_filling; without that,
    // loading the page would already mark it as changed.
    for (QLineEdit* edit : {m_port, m_user, m_trapPort, m_pollingTime})
        connect(edit, &QLineEdit::textChanged, this, [this] {
            if (!m_filling) SetChanged();
        });
    // clicked comes only from the operator and not from setChecked, so no m_filling test is needed
    // here.
    for (QCheckBox* box : {m_polling, m_configProcessing})
        connect(box, &QCheckBox::clicked, this, [this] { SetChanged(); });
    connect(m_passwordButton, &QPushButton::clicked, this, &CConfigFleetwardenDlg::OnPassword);
    // OnPassword runs its dialog through this member, which reduces the outcome to accepted or
    // not.
    m_runPasswordDialog = [](CDbPasswordDlg& dialog) { return fwdialog::ExecFitted(dialog) == QDialog::Accepted; };
}

void CConfigFleetwardenDlg::Load() {
    std::string error;
    // A false result only leads to a warning. The controls are filled either way, so the other
    // settings can still be edited when the password is unreadable.
    if (!LoadServerSettings(m_registry, m_values, error))
        Prompter().MessageBox(this,
                              QString::fromStdString("The stored password cannot be read (" + error +
                                                     "). It is kept as it is until you set a new one with "
                                                     "\"Password...\"."),
                              kConfigProgramTitle, CPrompter::kWarning, CPrompter::kOk);
    ToControls();
}

// Fills the controls from m_values and then states the polling period in words. With a
// pollingIntervalMs of 1500 the label names "1500 ms" as the period in force; with 0 there and a
// pollingTime of 30 it is 30 * 60000 = 1800000 ms, shown as "30 minutes". A pollingTime of 0 falls
// back to the default. The label describes the loaded values and does not follow later typing.
void CConfigFleetwardenDlg::ToControls() {
    m_filling = true;
    m_port->setText(QString::number(m_values.wardenPort));
    m_user->setText(QString::fromStdString(m_values.user));
    m_trapPort->setText(QString::number(m_values.trapPort));
    m_polling->setChecked(m_values.pollingEnable != 0);
    m_configProcessing->setChecked(m_values.configProcessingEnable != 0);
    m_pollingTime->setText(QString::number(m_values.pollingTime));
    m_filling = false;
    // What the server uses, stored values only: a shorter period in
    // milliseconds wins over the minutes when it is set.
    QString text = m_values.pollingIntervalMs != 0
                       ? QString("Period in force: %1, set by PollingIntervalMs (%2 ms), which overrides the minutes.")
                             .arg(PeriodText(m_values.pollingIntervalMs))
                             .arg(m_values.pollingIntervalMs)
                       : QString("Period in force: %1.")
                             .arg(PeriodText((m_values.pollingTime != 0 ? m_values.pollingTime
                                                                        : CServerSettings::kDefaultPollingTime) *
                                             60000UL));
    if (m_values.pollingEnable != 1) text += " Automatic refresh is off.";
    m_pollingInForce->setText(text);
}

// Reads the controls back into m_values, all or nothing: the three numbers are parsed into locals
// first, so a refusal, such as port 70000, leaves m_values as it was. The first bad field is
// reported and the rest are not looked at.
bool CConfigFleetwardenDlg::FromControls() {
    long long port = 0, trapPort = 0, minutes = 0;
    if (!ParseNumber(m_port->text(), 1, 65535, port)) return Refuse(m_port, RangeText("Port number", 1, 65535));
    if (!ParseNumber(m_trapPort->text(), 1, 65535, trapPort))
        return Refuse(m_trapPort, RangeText("SNMP Trap Port", 1, 65535));
    if (!ParseNumber(m_pollingTime->text(), 1, 1440, minutes))
        return Refuse(m_pollingTime, RangeText("Polling delay (minutes)", 1, 1440));
    m_values.user = m_user->text().toStdString();
    // The range checks above keep these numbers between 1 and 65535 or 1440, so the narrowing
    // casts lose nothing.
    m_values.wardenPort = static_cast<uint32_t>(port);
    m_values.trapPort = static_cast<uint32_t>(trapPort);
    m_values.pollingEnable = m_polling->isChecked() ? 1 : 0;
    m_values.configProcessingEnable = m_configProcessing->isChecked() ? 1 : 0;
    m_values.pollingTime = static_cast<uint32_t>(minutes);
    return true;
}

void CConfigFleetwardenDlg::OnPassword() {
    FromControls();  // a refused value is shown; the dialog opens all the same
    // The minimum length of 0 selects the login rules of the dialog: the user name can be edited,
    // and the new password needs at least one character.
    CDbPasswordDlg dialog(QString::fromStdString(m_values.user), QString::fromStdString(m_values.password), 0,
                          Prompter(), this);
    if (!m_runPasswordDialog(dialog)) return;
    // Only the working copy changes here. The registry is written when the sheet is accepted, so
    // Cancel on the sheet still drops the new password.
    m_values.user = dialog.User().toStdString();
    m_values.password = dialog.NewPassword().toStdString();
    m_values.storedPasswordKept = false;
    SetChanged();
    // The page was marked as changed just above; the flag keeps the textChanged handler out while
    // the accepted user name is shown.
    m_filling = true;
    m_user->setText(dialog.User());
    m_filling = false;
}

// Does more than check: on success it also brings m_values up to date, and Save relies on that,
// since it does not read the controls itself.
bool CConfigFleetwardenDlg::Validate() {
    return FromControls();
}

bool CConfigFleetwardenDlg::Save() {
    // An untouched page counts as saved, so it does not spoil the overall result of the sheet.
    if (!IsChanged()) return true;
    std::vector<std::string> failed;
    std::string reason;
    {
        // The inner block ends the wait window before a failure is reported; otherwise the message
        // box would appear next to it, still under the wait cursor.
        CWaitWindow wait("Now saving User/Password settings to registry...", this);
        SaveServerSettings(m_registry, m_values, failed, &reason);
    }
    // Success is judged by the list of failed names alone; the reason is only added to the message
    // when there is one.
    if (failed.empty()) return true;
    QString names;
    for (const std::string& name : failed) names += (names.isEmpty() ? "" : ", ") + QString::fromStdString(name);
    QString text = "These settings could not be saved: " + names + ".";
    if (!reason.empty()) text += "\n" + QString::fromStdString(reason) + ".";
    Prompter().MessageBox(this, text, kConfigProgramTitle, CPrompter::kError, CPrompter::kOk);
    return false;
}

// ---- password dialog ----------------------------------------------------------

CDbPasswordDlg::CDbPasswordDlg(const QString& user, const QString& currentPassword, int minLength,
                               CPrompter& prompter, QWidget* parent)
    : QDialog(parent), m_current(currentPassword), m_minLength(minLength), m_prompter(prompter) {
    // One dialog for two uses, told apart by minLength: 0 is the database login, a positive value
    // is an SNMPv3 pass phrase of at least that length. The dialog changes nothing itself; the
    // caller reads User and NewPassword after OK.
    setWindowTitle("Database User/Password");
    m_user = new QLineEdit(user, this);
    m_old = new QLineEdit(this);
    m_new = new QLineEdit(this);
    m_confirm = new QLineEdit(this);
    // The user name gets the same limit as the passwords. Further characters are not taken by the
    // edit at all.
    for (QLineEdit* edit : {m_user, m_old, m_new, m_confirm}) edit->setMaxLength(kMaxPasswordLength);
    for (QLineEdit* edit : {m_old, m_new, m_confirm}) edit->setEchoMode(QLineEdit::Password);
    auto* form = new QFormLayout;
    auto* userLabel = new QLabel("User name:", this);
    form->addRow(userLabel, m_user);
    form->addRow("Old password:", m_old);
    form->addRow("New password:", m_new);
    form->addRow("Confirm new password:", m_confirm);
    // For a pass phrase the user name is shown only for orientation, as it is edited in the
    // calling dialog.
    if (minLength > 0) {
        m_user->setEnabled(false);
        userLabel->setEnabled(false);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &CDbPasswordDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CDbPasswordDlg::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

QString CDbPasswordDlg::User() const {
    return m_user->text();
}

QString CDbPasswordDlg::NewPassword() const {
    return m_new->text();
}

// The checks run in the order length, old password, confirmation, and the first failure is
// reported alone. Each failure returns without calling QDialog::accept, which keeps the dialog
// open with the typed text in place.
void CDbPasswordDlg::accept() {
    // The server refuses every login with an empty password.
    if (m_minLength == 0 && (m_new->text().isEmpty() || m_new->text().size() > kMaxPasswordLength)) {
        m_prompter.MessageBox(this, QString("The password must have 1 to %1 characters").arg(kMaxPasswordLength),
                              kConfigProgramTitle, CPrompter::kWarning, CPrompter::kOk);
        m_new->setFocus();
        return;
    }
    // With a minimum of 8, a phrase of 7 characters is refused and one of 8 passes.
    if (m_minLength > 0 && m_new->text().size() < m_minLength) {
        m_prompter.MessageBox(this, QString("Password must be at least %1 characters").arg(m_minLength),
                              kConfigProgramTitle, CPrompter::kWarning, CPrompter::kOk);
        m_new->setFocus();
        return;
    }
    // Compared with the value the caller handed over. When that value is empty, the old password
    // box has to stay empty too.
    if (m_old->text() != m_current) {
        m_prompter.MessageBox(this, "The password you typed in the Old Password box is incorrect.",
                              "Change Password", CPrompter::kWarning, CPrompter::kOk);
        return;
    }
    if (m_new->text() != m_confirm->text()) {
        m_prompter.MessageBox(this,
                              "The passwords you typed do not match. Type the new password in both text boxes.",
                              "Change Password", CPrompter::kWarning, CPrompter::kOk);
        return;
    }
    QDialog::accept();
}

// ---- SNMP preferences page ------------------------------------------------------

namespace {

// Ties the name shown in the list to the key of the preference row.
struct CUnitType {
    const char* text;
    int32_t prefId;
};
// The keys are not consecutive and the list widget sorts by text, so neither the position here nor
// the row in the list can stand in for prefId.
const CUnitType kUnitTypes[] = {{"Unit 2.x", 1}, {"Unit 4.x", 2}, {"Unit 5.x", 6}, {"Unit Tgx", 4}};

// The 14 fields after the key.
void CopyFields(const CSnmpPrefRecord& from, CSnmpPrefRecord& to) {
    // The whole record is assigned, so the key is saved first and put back afterwards. The target
    // stays tied to its own list entry even if the source has another key.
    const int32_t id = to.m_SNMP_PREF_ID;
    to = from;
    to.m_SNMP_PREF_ID = id;
}

} // namespace

CSnmpPrefDlg::CSnmpPrefDlg(CPrompter& prompter, QWidget* parent) : CConfigPage(prompter, parent) {
    m_list = new QListWidget(this);
    // Sorting makes the row numbers differ from the order in m_items, which is why entries are
    // matched by the key they carry and not by row.
    m_list->setSortingEnabled(true);
    m_list->setMaximumWidth(110);
    m_version = new QComboBox(this);
    m_timeout = NumberEdit(this);
    m_port = NumberEdit(this);
    m_community = new QLineEdit(this);
    m_community->setMaximumWidth(140);
    m_retries = NumberEdit(this);
    m_security = new QPushButton("SNMPv3 Security ...", this);
    m_security->setEnabled(false);
    m_nonRepeaters = NumberEdit(this);
    m_nonRepeaters->setEnabled(false);
    m_maxRepetitions = NumberEdit(this);
    m_maxRepetitions->setEnabled(false);
    m_defaults = new QPushButton("Default Config.", this);
    // What the GetBulk edits show until a unit type of another version fills them.
    m_nonRepeaters->setText("0");
    m_maxRepetitions->setText("0");

    auto* general = new QGroupBox("General Settings", this);
    auto* g = new QGridLayout(general);
    g->addWidget(new QLabel("Version", general), 0, 0);
    g->addWidget(m_version, 0, 1);
    g->addWidget(new QLabel("Community name", general), 0, 2);
    g->addWidget(m_community, 0, 3);
    g->addWidget(new QLabel("Timeout (msec)", general), 1, 0);
    g->addWidget(m_timeout, 1, 1);
    g->addWidget(new QLabel("Number of retries", general), 1, 2);
    g->addWidget(m_retries, 1, 3);
    g->addWidget(new QLabel("Port Number", general), 2, 0);
    g->addWidget(m_port, 2, 1);
    g->addWidget(m_security, 2, 3);

    auto* bulk = new QGroupBox("GetBulk Settings", this);
    auto* b = new QGridLayout(bulk);
    b->addWidget(new QLabel("Non repeaters", bulk), 0, 0);
    b->addWidget(m_nonRepeaters, 0, 1);
    b->addWidget(new QLabel("Maximum repetitions", bulk), 0, 2);
    b->addWidget(m_maxRepetitions, 0, 3);

    auto* units = new QVBoxLayout;
    units->addWidget(new QLabel("Units", this));
    units->addWidget(m_list);
    auto* right = new QVBoxLayout;
    right->addWidget(general);
    right->addWidget(bulk);
    right->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_defaults);
    right->addLayout(buttons);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(units);
    layout->addLayout(right, 1);

    for (QLineEdit* edit : {m_community, m_nonRepeaters, m_port, m_maxRepetitions, m_retries, m_timeout})
        connect(edit, &QLineEdit::textChanged, this, [this] {
            if (!m_filling) SetChanged();
        });
    // The signal also fires when code moves the selection, both after loading and when a refused
    // change is undone; m_filling keeps those cases from storing the controls.
    connect(m_list, &QListWidget::currentItemChanged, this, [this] {
        if (!m_filling) OnSelectionChanged();
    });
    // activated is sent only for a choice by the operator, so ShowItem can set the index without
    // marking the page.
    connect(m_version, QOverload<int>::of(&QComboBox::activated), this, [this] { OnVersionChanged(); });
    connect(m_security, &QPushButton::clicked, this, &CSnmpPrefDlg::OnSecurity);
    connect(m_defaults, &QPushButton::clicked, this, &CSnmpPrefDlg::OnDefaultConfig);
    // Pressing OK without having touched anything returns false, so it does not mark the page as
    // changed.
    m_runSecurityDialog = [this](CSnmpPrefItem& item) {
        CSnmpSecurityDlg dialog(item, Prompter(), this);
        return fwdialog::ExecFitted(dialog) == QDialog::Accepted && dialog.IsChanged();
    };
}

// Defined here, where the store type is complete, so that the smart pointer is able to delete it.
CSnmpPrefDlg::~CSnmpPrefDlg() = default;

// Finds the working copy through the key stored in the list entry; null for a null entry or an
// unknown key. The items stay owned by m_items, and because each lives in its own allocation, the
// pointer remains valid while that vector grows.
CSnmpPrefItem* CSnmpPrefDlg::ItemOf(QListWidgetItem* entry) const {
    if (!entry) return nullptr;
    const int32_t id = entry->data(Qt::UserRole).toInt();
    for (const auto& item : m_items)
        if (item->record.m_SNMP_PREF_ID == id) return item.get();
    return nullptr;
}

void CSnmpPrefDlg::Load() {
    // The data value of each version is what the record stores, and it is not the index: SNMPv3
    // has index 2 but value 3. Code therefore goes through findData and currentData.
    m_filling = true;
    m_version->addItem("SNMPv1", 0);
    m_version->addItem("SNMPv2c", 1);
    m_version->addItem("SNMPv3", 3);
    m_store = std::make_unique<CSnmpPrefStore>();
    bool loaded = false;
    {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        bool generalLoaded = false;
        bool defaultLoaded = false;
        // Both the call and the general table have to succeed. The state of the default table is
        // not tested here; if it holds none of the known types, the list stays empty and that
        // counts as failure below.
        loaded = m_store->OpenDatabases(fw::db::kAppDataSourceName, fw::db::kUserDataSourceName, generalLoaded,
                                        defaultLoaded) &&
                 generalLoaded;
        QApplication::restoreOverrideCursor();
    }
    if (loaded) {
        bool defaultLoaded = false;
        // This is the table the page edits: its rows are loaded here and Save writes back to it.
        // The general table only supplies the values for the "Default Config." button.
        CSnmpPrefTable& defaults = m_store->GetDefaultTable(defaultLoaded);
        // The unit types the reference data knows; a data set without some of
        // them still edits the others.
        for (const CUnitType& type : kUnitTypes) {
            auto item = std::make_unique<CSnmpPrefItem>();
            if (!defaults.Find(type.prefId, item->record)) continue;
            auto* entry = new QListWidgetItem(type.text);
            entry->setData(Qt::UserRole, type.prefId);
            m_list->addItem(entry);
            m_items.push_back(std::move(item));
        }
        loaded = !m_items.empty();
    }
    m_filling = false;
    // Leaves the page empty rather than half filled. With no items, Save has nothing to do and
    // reports success.
    if (!loaded) {
        m_list->clear();
        m_items.clear();
        Prompter().MessageBox(this, "Could not correctly fill unit type list", "Error", CPrompter::kError,
                              CPrompter::kOk);
        return;
    }
    // With the signal held back, OnSelectionChanged does not run, so the current item is set and
    // shown by hand below.
    m_filling = true;
    m_list->setCurrentRow(0);
    m_filling = false;
    m_current = ItemOf(m_list->item(0));
    ShowItem();
}

// GetBulk does not exist in SNMPv1, so its two edits are enabled only for the later versions, and
// the security dialog only for SNMPv3. For any other value the controls keep their state.
void CSnmpPrefDlg::EnableByVersion(int version) {
    if (version == 0) {
        m_nonRepeaters->setEnabled(false);
        m_maxRepetitions->setEnabled(false);
        m_security->setEnabled(false);
    } else if (version == 1) {
        m_nonRepeaters->setEnabled(true);
        m_maxRepetitions->setEnabled(true);
        m_security->setEnabled(false);
    } else if (version == 3) {
        m_nonRepeaters->setEnabled(true);
        m_maxRepetitions->setEnabled(true);
        m_security->setEnabled(true);
    }
}

void CSnmpPrefDlg::ShowItem() {
    if (!m_current) return;
    const CSnmpPrefRecord& r = m_current->record;
    m_filling = true;
    m_timeout->setText(QString::number(r.m_TIMEOUT));
    m_retries->setText(QString::number(r.m_RETRIES));
    m_port->setText(QString::number(r.m_REMOTE_PORT));
    m_community->setText(QString::fromStdString(r.m_COMMUNITY_NAME));
    // findData gives -1 for a version not in the list, which leaves the box without a choice;
    // StoreControls then keeps the stored version.
    m_version->setCurrentIndex(m_version->findData(r.m_SNMP_VERSION));
    EnableByVersion(r.m_SNMP_VERSION);
    // For SNMPv1 the two edits keep what they showed before.
    if (r.m_SNMP_VERSION == 1 || r.m_SNMP_VERSION == 3) {
        m_nonRepeaters->setText(QString::number(r.m_NON_REPETEARS));
        m_maxRepetitions->setText(QString::number(r.m_MAX_REPETITION));
    }
    // The unit type with key 1, "Unit 2.x", has its version locked.
    m_version->setEnabled(r.m_SNMP_PREF_ID != 1);
    m_filling = false;
}

// Moves the controls into the current record, all or nothing like the settings page: the five
// numbers are parsed before the record is touched. No current item counts as success, so a page
// that has nothing to show does not block OK.
bool CSnmpPrefDlg::StoreControls() {
    if (!m_current) return true;
    long long timeout = 0, retries = 0, port = 0, nonRepeaters = 0, maxRepetitions = 0;
    // Together with -kInt - 1, which is -2147483648, this spans exactly the 32-bit range of the
    // record fields, so the casts below keep every accepted value.
    const long long kInt = 2147483647LL;
    if (!ParseNumber(m_timeout->text(), -kInt - 1, kInt, timeout)) return Refuse(m_timeout, IntegerText("Timeout (msec)"));
    if (!ParseNumber(m_retries->text(), -kInt - 1, kInt, retries)) return Refuse(m_retries, IntegerText("Number of retries"));
    if (!ParseNumber(m_port->text(), 0, kInt, port)) return Refuse(m_port, IntegerText("Port Number", "a positive integer"));
    if (!ParseNumber(m_nonRepeaters->text(), -kInt - 1, kInt, nonRepeaters))
        return Refuse(m_nonRepeaters, IntegerText("Non repeaters"));
    if (!ParseNumber(m_maxRepetitions->text(), -kInt - 1, kInt, maxRepetitions))
        return Refuse(m_maxRepetitions, IntegerText("Maximum repetitions"));
    CSnmpPrefRecord& r = m_current->record;
    if (m_version->currentIndex() >= 0) r.m_SNMP_VERSION = m_version->currentData().toInt();
    r.m_TIMEOUT = static_cast<int32_t>(timeout);
    r.m_RETRIES = static_cast<int32_t>(retries);
    r.m_REMOTE_PORT = static_cast<int32_t>(port);
    r.m_COMMUNITY_NAME = m_community->text().toStdString();
    r.m_NON_REPETEARS = static_cast<int32_t>(nonRepeaters);
    r.m_MAX_REPETITION = static_cast<int32_t>(maxRepetitions);
    return true;
}

void CSnmpPrefDlg::OnSelectionChanged() {
    // At this point m_current is still the unit type being left, so its edits go to the right
    // record. Moving m_current first would write them into the newly chosen one.
    if (!StoreControls()) {
        // Keep the unit type whose values were refused.
        m_filling = true;
        for (int i = 0; i < m_list->count(); ++i)
            if (ItemOf(m_list->item(i)) == m_current) m_list->setCurrentRow(i);
        m_filling = false;
        return;
    }
    m_current = ItemOf(m_list->currentItem());
    ShowItem();
}

// Only adapts the controls. The chosen version reaches the record with the next StoreControls,
// when the selection moves or the sheet is accepted.
void CSnmpPrefDlg::OnVersionChanged() {
    EnableByVersion(m_version->currentData().toInt());
    SetChanged();
}

void CSnmpPrefDlg::OnSecurity() {
    if (!m_current) return;
    // The dialog writes straight into the item when it is accepted, so nothing has to be copied
    // back here.
    if (m_runSecurityDialog(*m_current)) SetChanged();
}

void CSnmpPrefDlg::OnDefaultConfig() {
    QListWidgetItem* entry = m_list->currentItem();
    if (!entry || !m_current) return;
    if (Prompter().MessageBox(this, QString("Apply default configuration for \"%1\" ?").arg(entry->text()),
                              kConfigProgramTitle, CPrompter::kQuestion,
                              CPrompter::kYesNo) != CPrompter::kAnswerYes)
        return;
    bool loaded = false;
    CSnmpPrefTable& general = m_store->GetGeneralTable(loaded);
    CSnmpPrefRecord row;
    // Takes over all fields of the general row with the same key, including the security fields
    // that have no control on this page.
    if (loaded && general.Find(m_current->record.m_SNMP_PREF_ID, row)) {
        CopyFields(row, m_current->record);
        // Makes Save write every group of columns. Without it, resetting a unit type to SNMPv1
        // would leave its old security columns in the database.
        m_current->defaultsApplied = true;
    }
    // The controls have to show the new values at once, because the next StoreControls would
    // otherwise write the old texts back over them.
    ShowItem();
    SetChanged();
}

// Storing the visible unit type is enough: the others were checked and stored when the selection
// left them.
bool CSnmpPrefDlg::Validate() {
    return StoreControls();
}

bool CSnmpPrefDlg::Save() {
    if (!IsChanged() || m_items.empty()) return true;
    QStringList failed;
    {
        CWaitWindow wait("Now saving SNMP Preferences settings to database...", this);
        bool loaded = false;
        CSnmpPrefTable& defaults = m_store->GetDefaultTable(loaded);
        for (int i = 0; i < m_list->count(); ++i) {
            // Not null here: Load adds each list entry together with an item of the same key, and
            // clears both on failure.
            const CSnmpPrefItem* item = ItemOf(m_list->item(i));
            const CSnmpPrefRecord& from = item->record;
            CSnmpPrefRecord row;
            // The stored row is read first and then overlaid, so columns that are not copied below
            // keep what the table holds.
            if (!defaults.Find(from.m_SNMP_PREF_ID, row)) continue;
            row.m_REMOTE_PORT = from.m_REMOTE_PORT;
            row.m_TIMEOUT = from.m_TIMEOUT;
            row.m_RETRIES = from.m_RETRIES;
            row.m_COMMUNITY_NAME = from.m_COMMUNITY_NAME;
            row.m_SNMP_VERSION = from.m_SNMP_VERSION;
            // The columns are written in groups according to what the version and security level
            // use. Level 1 is no authentication, 2 adds authentication and 3 adds privacy. For
            // example, version 3 with level 2 writes the GetBulk, name and authentication columns
            // but leaves the privacy ones alone, while version 0 writes only the five fields
            // above.
            const bool all = item->defaultsApplied;
            const int version = from.m_SNMP_VERSION;
            const int level = from.m_SECURITY_LEVEL;
            if (all || version == 1 || version == 3) {
                row.m_MAX_REPETITION = from.m_MAX_REPETITION;
                row.m_NON_REPETEARS = from.m_NON_REPETEARS;
            }
            if (all || version == 3) {
                row.m_SECURITY_NAME = from.m_SECURITY_NAME;
                row.m_CONTEXT_NAME = from.m_CONTEXT_NAME;
                row.m_SECURITY_LEVEL = from.m_SECURITY_LEVEL;
            }
            if (all || (version == 3 && (level == 2 || level == 3))) {
                row.m_AUTH_PROTOCOL = from.m_AUTH_PROTOCOL;
                row.m_AUTH_PASSWORD = from.m_AUTH_PASSWORD;
            }
            if (all || (version == 3 && level == 3)) {
                row.m_PRIV_PROTOCOL = from.m_PRIV_PROTOCOL;
                row.m_PRIV_PASSWORD = from.m_PRIV_PASSWORD;
            }
            const int code = UpdateRow(defaults, row);
            // kRowNotCached is accepted like kRowDone. Any other code puts the unit type on the
            // list of failures, and the loop goes on with the rest.
            if (code != kRowDone && code != kRowNotCached) failed << m_list->item(i)->text();
        }
    }
    if (failed.isEmpty()) return true;
    Prompter().MessageBox(this, "The SNMP preferences of these unit types could not be saved: " + failed.join(", ") + ".",
                          kConfigProgramTitle, CPrompter::kError, CPrompter::kOk);
    return false;
}

// ---- SNMPv3 security dialog ---------------------------------------------------

CSnmpSecurityDlg::CSnmpSecurityDlg(CSnmpPrefItem& item, CPrompter& prompter, QWidget* parent)
    : QDialog(parent), m_item(item), m_prompter(prompter) {
    // Works on copies held by the controls and two strings, and touches the item only in accept,
    // so Cancel leaves it as it was. The controls are filled before the signals are connected, so
    // filling does not count as a change.
    setWindowTitle("SNMPv3 Security");
    m_user = new QLineEdit(this);
    m_context = new QLineEdit(this);
    // Button i stands for security level i + 1.
    m_levels[0] = new QRadioButton("No authentication or privacy", this);
    m_levels[1] = new QRadioButton("Authentication without privacy", this);
    m_levels[2] = new QRadioButton("Authentication with privacy", this);
    m_auth = new QComboBox(this);
    m_priv = new QComboBox(this);
    m_authButton = new QPushButton("Change Password ...", this);
    m_privButton = new QPushButton("Change Password ...", this);

    auto* identification = new QGroupBox("Identification", this);
    auto* idForm = new QFormLayout(identification);
    idForm->addRow("User name", m_user);
    idForm->addRow("Context name", m_context);
    auto* level = new QGroupBox("Security Level", this);
    auto* levelColumn = new QVBoxLayout(level);
    for (QRadioButton* button : m_levels) levelColumn->addWidget(button);
    auto* auth = new QGroupBox("Authentication", this);
    auto* authForm = new QFormLayout(auth);
    authForm->addRow("Protocol", m_auth);
    authForm->addRow(m_authButton);
    auto* priv = new QGroupBox("Privacy", this);
    auto* privForm = new QFormLayout(priv);
    privForm->addRow("Protocol", m_priv);
    privForm->addRow(m_privButton);
    auto* protocols = new QHBoxLayout;
    protocols->addWidget(auth);
    protocols->addWidget(priv);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &CSnmpSecurityDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CSnmpSecurityDlg::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(identification);
    layout->addWidget(level);
    layout->addLayout(protocols);
    layout->addWidget(buttons);

    // The data values match the positions in both boxes, which allows the stored protocol number
    // to be used directly as an index below.
    m_auth->addItem("MD5", 0);
    m_auth->addItem("SHA", 1);
    m_priv->addItem("DES", 0);
    const CSnmpPrefRecord& r = item.record;
    m_user->setText(QString::fromStdString(r.m_SECURITY_NAME));
    m_context->setText(QString::fromStdString(r.m_CONTEXT_NAME));
    // Any stored level other than 2 or 3 is shown as level 1. The result is always 1 to 3, which
    // keeps the index current - 1 inside the array.
    const int current = r.m_SECURITY_LEVEL == 2 ? 2 : r.m_SECURITY_LEVEL == 3 ? 3 : 1;
    m_levels[current - 1]->setChecked(true);
    EnableByLevel(current);
    // A protocol number outside the list leaves the box without a choice, and accept then keeps
    // the stored number unless the operator picks one.
    m_auth->setCurrentIndex(r.m_AUTH_PROTOCOL >= 0 && r.m_AUTH_PROTOCOL < m_auth->count() ? r.m_AUTH_PROTOCOL : -1);
    m_priv->setCurrentIndex(r.m_PRIV_PROTOCOL >= 0 && r.m_PRIV_PROTOCOL < m_priv->count() ? r.m_PRIV_PROTOCOL : -1);
    m_authPassword = r.m_AUTH_PASSWORD;
    m_privPassword = r.m_PRIV_PASSWORD;

    for (int i = 0; i < 3; ++i)
        connect(m_levels[i], &QRadioButton::clicked, this, [this, i] {
            EnableByLevel(i + 1);
            m_changed = true;
        });
    for (QLineEdit* edit : {m_user, m_context})
        connect(edit, &QLineEdit::textChanged, this, [this] {
            if (!m_filling) m_changed = true;
        });
    for (QComboBox* combo : {m_auth, m_priv})
        connect(combo, QOverload<int>::of(&QComboBox::activated), this, [this] { m_changed = true; });
    connect(m_authButton, &QPushButton::clicked, this, [this] { OnChangePassword(false); });
    connect(m_privButton, &QPushButton::clicked, this, [this] { OnChangePassword(true); });
    m_runPasswordDialog = [](CDbPasswordDlg& dialog) { return fwdialog::ExecFitted(dialog) == QDialog::Accepted; };
    m_filling = false;
}

// Authentication controls need level 2 or higher, privacy controls exactly 3. Disabled boxes keep
// their choice, so going back to a higher level brings it back.
void CSnmpSecurityDlg::EnableByLevel(int level) {
    m_authButton->setEnabled(level >= 2);
    m_auth->setEnabled(level >= 2);
    m_privButton->setEnabled(level == 3);
    m_priv->setEnabled(level == 3);
}

void CSnmpSecurityDlg::OnChangePassword(bool privacy) {
    // A reference to the working copy, so the code below serves both phrases. After a first
    // change, the old password asked for is the one just set, even though nothing has been stored
    // yet.
    std::string& phrase = privacy ? m_privPassword : m_authPassword;
    // The 8 is the minimum length; being positive, it also locks the user name field.
    CDbPasswordDlg dialog(m_user->text(), QString::fromStdString(phrase), 8, m_prompter, this);
    if (!m_runPasswordDialog(dialog)) return;
    phrase = dialog.NewPassword().toStdString();
    m_changed = true;
}

void CSnmpSecurityDlg::accept() {
    CSnmpPrefRecord& r = m_item.record;
    const int level = m_levels[0]->isChecked() ? 1 : m_levels[1]->isChecked() ? 2 : 3;
    r.m_SECURITY_LEVEL = level;
    // A protocol is taken over only when the level uses it and a choice is made; otherwise the
    // record keeps its number.
    if (level >= 2 && m_auth->currentIndex() >= 0) r.m_AUTH_PROTOCOL = m_auth->currentData().toInt();
    if (level == 3 && m_priv->currentIndex() >= 0) r.m_PRIV_PROTOCOL = m_priv->currentData().toInt();
    // Phrases and names go into the record at every level. Which of them reach the database is
    // decided by the Save of the preferences page.
    r.m_AUTH_PASSWORD = m_authPassword;
    r.m_PRIV_PASSWORD = m_privPassword;
    r.m_SECURITY_NAME = m_user->text().toStdString();
    r.m_CONTEXT_NAME = m_context->text().toStdString();
    QDialog::accept();
}

// ---- unit selection page --------------------------------------------------------

CUnitSelectionDlg::CUnitSelectionDlg(CPrompter& prompter, QWidget* parent) : CConfigPage(prompter, parent) {
    m_list = new QTreeWidget(this);
    m_list->setColumnCount(1);
    m_list->setHeaderLabels({"Unit Description"});
    m_list->setRootIsDecorated(false);
    m_list->header()->resizeSection(0, 250);
    auto* selectAll = new QPushButton("Select All", this);
    auto* clearAll = new QPushButton("Clear All", this);
    auto* defaults = new QPushButton("Default Config.", this);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(selectAll);
    buttons->addWidget(clearAll);
    buttons->addStretch();
    buttons->addWidget(defaults);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list);
    layout->addLayout(buttons);
    // itemChanged also fires for check states set by code. Loading therefore needs the flag, while
    // Select All and Clear All rely on this handler to mark the page.
    connect(m_list, &QTreeWidget::itemChanged, this, [this] {
        if (!m_filling) SetChanged();
    });
    connect(selectAll, &QPushButton::clicked, this, &CUnitSelectionDlg::OnSelectAll);
    connect(clearAll, &QPushButton::clicked, this, &CUnitSelectionDlg::OnClearAll);
    connect(defaults, &QPushButton::clicked, this, &CUnitSelectionDlg::OnDefaultConfig);
}

CUnitSelectionDlg::~CUnitSelectionDlg() = default;

void CUnitSelectionDlg::Load() {
    m_store = std::make_unique<CUnitIdentityStore>();
    bool identityLoaded = false;
    bool selectionLoaded = false;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The return value is not used; the two flags tell whether both tables can be read, and both
    // are needed to fill the list.
    m_store->OpenDatabases(fw::db::kAppDataSourceName, fw::db::kUserDataSourceName, identityLoaded,
                           selectionLoaded);
    QApplication::restoreOverrideCursor();
    // Leaves the list empty, so a later Save has no entries to go through.
    if (!identityLoaded || !selectionLoaded) {
        Prompter().MessageBox(this, "Could not correctly fill unit type list", "Error", CPrompter::kError,
                              CPrompter::kOk);
        return;
    }
    bool loaded = false;
    std::vector<CUnitIdentityRecord> types;
    m_store->GetIdentityTable(loaded).GetAll(types);
    CUnitIdentitySupportedTable& supported = m_store->GetSupportedTable(loaded);
    m_filling = true;
    for (const CUnitIdentityRecord& type : types) {
        CUnitIdentitySupportedRecord row;
        // A row in the supported table holds the operator's selection and wins. Without one, the
        // flag of the identity table applies: a type marked 1 there but 0 in its supported row
        // starts unchecked.
        const bool on = supported.Find(type.m_UNIT_ID, row) ? row.m_UNIT_SUPPORTED != 0 : type.m_UNIT_SUPPORTED != 0;
        // Giving the tree as parent both adds the entry and hands over its ownership.
        auto* entry = new QTreeWidgetItem(m_list, {QString::fromStdString(type.m_UNIT_DESCRIPTION)});
        entry->setFlags(entry->flags() | Qt::ItemIsUserCheckable);
        // The unit key travels with the entry, so sorting the list does not disturb the link to
        // the tables.
        entry->setData(0, Qt::UserRole, type.m_UNIT_ID);
        entry->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
    }
    m_list->sortItems(0, Qt::AscendingOrder);
    m_filling = false;
}

// m_filling stays false, so every box that really flips marks the page; when all boxes already
// have the wanted state, the page stays unchanged.
void CUnitSelectionDlg::CheckAll(bool checked) {
    const Qt::CheckState state = checked ? Qt::Checked : Qt::Unchecked;
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) m_list->topLevelItem(i)->setCheckState(0, state);
}

void CUnitSelectionDlg::OnSelectAll() {
    CheckAll(true);
}

void CUnitSelectionDlg::OnClearAll() {
    CheckAll(false);
}

void CUnitSelectionDlg::OnDefaultConfig() {
    if (Prompter().MessageBox(this, "Apply default configuration for all unit types ?", kConfigProgramTitle,
                              CPrompter::kQuestion, CPrompter::kYesNo) != CPrompter::kAnswerYes)
        return;
    if (!m_store) return;
    bool loaded = false;
    CUnitIdentityTable& identity = m_store->GetIdentityTable(loaded);
    if (!loaded) return;
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
        QTreeWidgetItem* entry = m_list->topLevelItem(i);
        CUnitIdentityRecord row;
        // The identity table supplies the default selection. Entries without a row there keep
        // their check mark.
        if (identity.Find(entry->data(0, Qt::UserRole).toInt(), row))
            entry->setCheckState(0, row.m_UNIT_SUPPORTED ? Qt::Checked : Qt::Unchecked);
    }
    // Marks the page even if no box flipped, so the selection is written on OK in any case.
    SetChanged();
}

bool CUnitSelectionDlg::Save() {
    if (!IsChanged() || !m_store) return true;
    QStringList failed;
    {
        CWaitWindow wait("Now saving Unit Selection settings to database...", this);
        bool loaded = false;
        CUnitIdentitySupportedTable& supported = m_store->GetSupportedTable(loaded);
        if (!loaded) return true;
        for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
            QTreeWidgetItem* entry = m_list->topLevelItem(i);
            CUnitIdentitySupportedRecord row;
            // Reads the whole row first, so only the selection flag differs when it is written
            // back.
            if (!supported.Find(entry->data(0, Qt::UserRole).toInt(), row)) continue;
            row.m_UNIT_SUPPORTED = entry->checkState(0) == Qt::Checked ? 1 : 0;
            const int code = UpdateRow(supported, row);
            if (code != kRowDone && code != kRowNotCached) failed << entry->text(0);
        }
    }
    if (failed.isEmpty()) return true;
    Prompter().MessageBox(this, "The selection of these unit types could not be saved: " + failed.join(", ") + ".",
                          kConfigProgramTitle, CPrompter::kError, CPrompter::kOk);
    return false;
}

// ---- the sheet ------------------------------------------------------------------

CConfiFleetwardenPropertySheet::CConfiFleetwardenPropertySheet(const CMFCRegistryHelper& registry,
                                                               CPrompter& prompter, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle("Fleetwarden Configuration");
    m_tabs = new QTabWidget(this);
    m_settings = new CConfigFleetwardenDlg(registry, prompter, m_tabs);
    m_units = new CUnitSelectionDlg(prompter, m_tabs);
    m_prefs = new CSnmpPrefDlg(prompter, m_tabs);
    m_tabs->addTab(m_settings, "User/Password");
    m_tabs->addTab(m_units, "Unit Selection");
    m_tabs->addTab(m_prefs, "SNMP Preferences");
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &CConfiFleetwardenPropertySheet::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CConfiFleetwardenPropertySheet::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs);
    layout->addWidget(buttons);
    // Connected after the tabs were added, because adding the first one already changes the
    // current index. The first page is therefore loaded explicitly at the end, the others when
    // their tab is first shown.
    connect(m_tabs, &QTabWidget::currentChanged, this, [this](int index) { ShowPage(index); });
    resize(640, 560);
    m_settings->EnsureLoaded();
}

void CConfiFleetwardenPropertySheet::ShowPage(int index) {
    // Setting the index sends currentChanged and so enters this method a second time with the same
    // index. That call loads the page, and EnsureLoaded then does nothing in the outer one.
    if (m_tabs->currentIndex() != index) m_tabs->setCurrentIndex(index);
    if (auto* page = qobject_cast<CConfigPage*>(m_tabs->widget(index))) page->EnsureLoaded();
}

// In tab order, which is also the order in which pages are validated and saved.
std::vector<CConfigPage*> CConfiFleetwardenPropertySheet::Pages() const {
    return {m_settings, m_units, m_prefs};
}

bool CConfiFleetwardenPropertySheet::IsChanged() const {
    for (CConfigPage* page : Pages())
        if (page->IsChanged()) return true;
    return false;
}

// Runs in two passes, so that a refused value on the last page cannot leave the first one already
// written. Pages that were never shown are skipped in both, since their controls hold no loaded
// values.
void CConfiFleetwardenPropertySheet::accept() {
    for (CConfigPage* page : Pages()) {
        if (page->IsLoaded() && !page->Validate()) {
            // Brings the refused page to the front, so the operator sees the field that Refuse has
            // selected.
            m_tabs->setCurrentWidget(page);
            return;
        }
    }
    // A failed save does not stop the remaining pages, and the sheet closes with OK either way.
    // This flag carries the outcome to whoever decides about restarting the service.
    m_savedCleanly = true;
    for (CConfigPage* page : Pages())
        if (page->IsLoaded() && !page->Save()) m_savedCleanly = false;
    QDialog::accept();
}
