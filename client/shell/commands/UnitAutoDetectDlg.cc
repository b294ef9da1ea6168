/*
 * Scans a range of last octets within one subnet and adds the units the operator leaves checked.
 * ReadControls() validates the fields into m_values, the scan object probes the addresses, and its
 * signals come back here as rows of m_list. A row that stands for a unit stores an index into
 * m_records, and OnOk() follows these indexes to collect the checked units for one background
 * write. m_scanning is the state shared by the handlers, and UpdateControls() turns it into button
 * texts and enabled states.
 */
#include "client/shell/commands/UnitAutoDetectDlg.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QNetworkInterface>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "client/controls/IpEdit.h"
#include "client/controls/ListCtrlEx.h"
#include "client/session/CorbaException.h"
#include "client/session/FleetwardenClientDoc.h"
#include "client/session/UnitCollection.h"
#include "client/async/BackgroundCall.h"
#include "client/shell/fleetview/FleetViewHost.h"
#include "client/shell/fleetview/LeftView.h"
#include "client/snmptools/SnmpToolsHost.h"
#include "client/snmptools/snmpv3/SnmpPrefsDlg.h"
#include "common/qt/Prompter.h"

namespace {

constexpr int kRecordRole = Qt::UserRole;

// The stored subnet starts as -1, -1, -1, so this test also tells a subnet that was never set from
// a usable one.
bool IsOctet(int value)
{
    return value >= 0 && value <= 255;
}

}  // namespace

// Writes to the array only on success. On false it keeps what it held, so the constructor then
// shows the subnet it already had.
bool LocalSubnet(int subnet[3])
{
    for (const QHostAddress& address : QNetworkInterface::allAddresses()) {
        if (address.protocol() != QAbstractSocket::IPv4Protocol || address.isLoopback()) {
            continue;
        }
        const quint32 ip = address.toIPv4Address();
        if ((ip >> 24) == 127) {
            continue;
        }
        subnet[0] = static_cast<int>(ip >> 24);
        subnet[1] = static_cast<int>((ip >> 16) & 0xff);
        subnet[2] = static_cast<int>((ip >> 8) & 0xff);
        return true;
    }
    return false;
}

CUnitAutoDetectDlg::CUnitAutoDetectDlg(CLeftView& view, const CAutoDetectValues& values, QWidget* parent,
                                       CUnitDetectionScan::Detector detector)
    : QDialog(parent != nullptr ? parent : &view), m_view(view), m_values(values)
{
    // The default detector keeps a plain pointer to the document and is called from the scan's
    // worker, so the document has to outlive the scan.
    if (!detector) {
        CFleetwardenClientDoc* doc = &view.GetDocument();
        detector = [doc](const QString& address, const CScanPreferences& prefs, CDetectedUnit& found) {
            return DetectUnit(*doc, address, prefs, found);
        };
    }
    m_scan = std::make_unique<CUnitDetectionScan>(view.Work().Workers(), std::move(detector), this);
    setWindowTitle("Unit Detection");

    auto* range = new QGroupBox("Addresses", this);
    auto* grid = new QGridLayout(range);
    grid->addWidget(new QLabel("From:", range), 0, 0);
    grid->addWidget(new QLabel("To:", range), 1, 0);
    for (int i = 0; i < 4; ++i) {
        m_from[i] = new CIpEdit(range);
        m_from[i]->m_bDotToNextField = m_from[i]->m_bNoLetters = m_from[i]->m_bAutoTab = true;
        m_from[i]->setFixedWidth(48);
        grid->addWidget(m_from[i], 0, i + 1);
        // The first three "To" fields are read-only copies of the "From" fields. Only the last
        // one, m_toLast, can be edited, which keeps the range inside one subnet.
        if (i < 3) {
            m_to[i] = new QLineEdit(range);
            m_to[i]->setReadOnly(true);
            m_to[i]->setFixedWidth(48);
            grid->addWidget(m_to[i], 1, i + 1);
            connect(m_from[i], &QLineEdit::editingFinished, this, &CUnitAutoDetectDlg::MirrorSubnet);
        }
    }
    m_toLast = new CIpEdit(range);
    m_toLast->m_bDotToNextField = m_toLast->m_bNoLetters = m_toLast->m_bAutoTab = true;
    m_toLast->setFixedWidth(48);
    grid->addWidget(m_toLast, 1, 4);
    m_start = new QPushButton("Start", range);
    m_start->setDefault(true);
    grid->addWidget(m_start, 0, 5, 2, 1);

    auto* prefs = new QGroupBox("SNMP", this);
    auto* pgrid = new QGridLayout(prefs);
    m_defaultPrefs = new QRadioButton("Use the default values of SNMP preferences", prefs);
    m_specificTimeout = new QCheckBox("With specific Timeout/Retry", prefs);
    m_timeout = new QLineEdit(prefs);
    // A validator still lets an empty or half-typed number stand in the field, so ReadControls()
    // checks the range again before the value is used.
    m_timeout->setValidator(new QIntValidator(1, kMaxDetectTimeoutMs, m_timeout));
    m_retry = new QLineEdit(prefs);
    m_retry->setValidator(new QIntValidator(0, kMaxDetectRetries, m_retry));
    m_specificPrefs = new QRadioButton("Use specific SNMP preferences", prefs);
    m_snmpSettings = new QPushButton("SNMP Settings...", prefs);
    pgrid->addWidget(m_defaultPrefs, 0, 0, 1, 4);
    pgrid->addWidget(m_specificTimeout, 1, 0);
    pgrid->addWidget(new QLabel("Timeout (ms)", prefs), 1, 1);
    pgrid->addWidget(m_timeout, 1, 2);
    pgrid->addWidget(new QLabel("Retry", prefs), 1, 3);
    pgrid->addWidget(m_retry, 1, 4);
    pgrid->addWidget(m_specificPrefs, 3, 0, 1, 3);
    pgrid->addWidget(m_snmpSettings, 3, 3, 1, 2);

    m_progress = new QProgressBar(this);
    m_status = new QLabel(this);
    m_list = new CListCtrlEx(this);
    m_list->setRootIsDecorated(false);
    m_list->setColumnCount(3);
    m_list->setHeaderLabels({"IP Address", "MAC Address", "Type"});
    m_list->setColumnWidth(0, 100);
    m_list->setColumnWidth(1, 110);
    m_list->setColumnWidth(2, 200);
    auto* box = new QDialogButtonBox(this);
    m_ok = box->addButton("OK", QDialogButtonBox::AcceptRole);
    m_cancel = box->addButton("Cancel", QDialogButtonBox::RejectRole);
    // Without auto-default, OK and Cancel don't take over the default role when they get the
    // focus, so Enter in an address field still presses Start.
    m_ok->setAutoDefault(false);
    m_cancel->setAutoDefault(false);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(range);
    layout->addWidget(prefs);
    layout->addWidget(m_status);
    layout->addWidget(m_progress);
    layout->addWidget(m_list, 1);
    layout->addWidget(box);
    resize(520, 560);

    connect(m_start, &QPushButton::clicked, this, &CUnitAutoDetectDlg::OnStartStop);
    connect(m_ok, &QPushButton::clicked, this, &CUnitAutoDetectDlg::OnOk);
    connect(m_snmpSettings, &QPushButton::clicked, this, &CUnitAutoDetectDlg::OnSnmpSettings);
    connect(m_cancel, &QPushButton::clicked, this, &CUnitAutoDetectDlg::reject);
    // clicked is emitted when the operator clicks but not by setChecked(), so the constructor has
    // to call UpdateControls() itself after loading the values.
    connect(m_defaultPrefs, &QRadioButton::clicked, this, &CUnitAutoDetectDlg::UpdateControls);
    connect(m_specificPrefs, &QRadioButton::clicked, this, &CUnitAutoDetectDlg::UpdateControls);
    connect(m_specificTimeout, &QCheckBox::clicked, this, &CUnitAutoDetectDlg::UpdateControls);
    connect(m_list, &QTreeWidget::itemChanged, this, &CUnitAutoDetectDlg::UpdateControls);
    // Trying comes before an address is answered, and the bar counts it as done. For a scan from 1
    // to 254 the range is 1 to 255: address 1 moves the bar to 2, and address 254 fills it at 255.
    connect(m_scan.get(), &CUnitDetectionScan::Trying, this, [this](int last) {
        m_status->setText(QString("%1.%2.%3.%4").arg(m_from[0]->text(), m_from[1]->text(), m_from[2]->text()).arg(last));
        m_progress->setValue(last + 1);
    });
    connect(m_scan.get(), &CUnitDetectionScan::Found, this, &CUnitAutoDetectDlg::OnFound);
    connect(m_scan.get(), &CUnitDetectionScan::Completed, this, &CUnitAutoDetectDlg::OnCompleted);
    // An empty error is a normal end. The controls are reset before the message box opens, so
    // Start is back whichever way the scan ended.
    connect(m_scan.get(), &CUnitDetectionScan::Finished, this, [this](const QString& error) {
        m_scanning = false;
        UpdateControls();
        if (!error.isEmpty()) {
            m_view.GetPrompter().MessageBox(this, error, "ERROR", CPrompter::kError, CPrompter::kOk);
        }
    });
    // The dialog closes before the host handles the exception, so that handling doesn't run with
    // the dialog still open. The base reject() is called directly, leaving out the Stop() of the
    // override.
    connect(m_scan.get(), &CUnitDetectionScan::RemoteFailed, this, [this](CCorbaException* e) {
        QDialog::reject();
        m_view.GetHost().HandleCorbaException(e);
    });

    // Opening: the stored subnet, else the computer's own (never loopback).
    int subnet[3] = {0, 0, 0};
    if (IsOctet(values.subnet[0]) && IsOctet(values.subnet[1]) && IsOctet(values.subnet[2])) {
        std::copy(values.subnet, values.subnet + 3, subnet);
    }
    // A first field of 0 means either that nothing usable was stored, since -1 fails IsOctet() and
    // leaves the zeros, or that the stored subnet began with 0. Both are replaced by the
    // computer's own subnet if it has one.
    if (subnet[0] == 0) {
        LocalSubnet(subnet);
    }
    SetSubnet(subnet[0], subnet[1], subnet[2]);
    m_from[3]->setText("1");
    m_toLast->setText("254");
    m_timeout->setText(QString::number(values.timeoutMs));
    m_retry->setText(QString::number(values.retries));
    m_specificTimeout->setChecked(values.specificTimeout);
    (values.prefsChoice == 1 ? m_specificPrefs : m_defaultPrefs)->setChecked(true);
    UpdateControls();
}

// The scan is a member, so it is destroyed before the QDialog base deletes the child widgets its
// signal handlers write to.
CUnitAutoDetectDlg::~CUnitAutoDetectDlg() = default;

void CUnitAutoDetectDlg::SetSubnet(int a, int b, int c)
{
    m_from[0]->setText(QString::number(a));
    m_from[1]->setText(QString::number(b));
    m_from[2]->setText(QString::number(c));
    // setText() doesn't emit editingFinished, so the "To" fields have to be brought in line by
    // hand.
    MirrorSubnet();
}

void CUnitAutoDetectDlg::MirrorSubnet()
{
    for (int i = 0; i < 3; ++i) {
        m_to[i]->setText(m_from[i]->text());
    }
}

// Writes to m_values only after every check has passed, so a refused entry leaves the earlier
// values whole. On failure it shows a message and returns false.
bool CUnitAutoDetectDlg::ReadControls()
{
    int fields[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        fields[i] = m_from[i]->text().toInt(&ok);
        if (!ok || !IsOctet(fields[i])) {
            m_view.GetPrompter().MessageBox(this, "Please enter an integer between 0 and 255.", QString(),
                                            CPrompter::kWarning, CPrompter::kOk);
            m_from[i]->setFocus();
            return false;
        }
    }
    bool ok = false;
    int to = m_toLast->text().toInt(&ok);
    if (!ok || !IsOctet(to)) {
        m_view.GetPrompter().MessageBox(this, "Please enter an integer between 0 and 255.", QString(),
                                        CPrompter::kWarning, CPrompter::kOk);
        return false;
    }
    const bool specific = m_specificPrefs->isChecked();
    // Timeout and retry are checked and stored only when the scan would use them. Otherwise a bad
    // text in the disabled fields doesn't block the scan, and the earlier numbers stay in
    // m_values.
    if (!specific && m_specificTimeout->isChecked()) {
        const int timeout = m_timeout->text().toInt(&ok);
        if (!ok || timeout < 1 || timeout > kMaxDetectTimeoutMs) {
            m_view.GetPrompter().MessageBox(this, QString("Please enter an integer between 1 and %1.").arg(kMaxDetectTimeoutMs),
                                            QString(), CPrompter::kWarning, CPrompter::kOk);
            return false;
        }
        const int retries = m_retry->text().toInt(&ok);
        if (!ok || retries < 0 || retries > kMaxDetectRetries) {
            m_view.GetPrompter().MessageBox(this, QString("Please enter an integer between 0 and %1.").arg(kMaxDetectRetries),
                                            QString(), CPrompter::kWarning, CPrompter::kOk);
            return false;
        }
        m_values.timeoutMs = timeout;
        m_values.retries = retries;
    }
    std::copy(fields, fields + 3, m_values.subnet);
    m_values.specificTimeout = m_specificTimeout->isChecked();
    m_values.prefsChoice = specific ? 1 : 0;
    // An end below the start is raised to it: 20 to 5 becomes 20 to 20, a scan of one address. The
    // field is rewritten too, because OnStartStop() reads the end from there and not from
    // m_values.
    if (to < fields[3]) {
        to = fields[3];
        m_toLast->setText(QString::number(to));
    }
    return true;
}

// Works out the state of the controls afresh from m_scanning, the choices made and the rows, so it
// may be called at any time and in any order with other changes.
void CUnitAutoDetectDlg::UpdateControls()
{
    const bool scanning = m_scanning;
    m_start->setText(scanning ? "Stop" : "Start");
    for (CIpEdit* field : m_from) field->setReadOnly(scanning);
    m_toLast->setReadOnly(scanning);
    m_progress->setVisible(scanning);
    if (!scanning) m_status->clear();
    const bool specific = m_specificPrefs->isChecked();
    m_defaultPrefs->setEnabled(!scanning);
    m_specificPrefs->setEnabled(!scanning);
    m_specificTimeout->setEnabled(!scanning && !specific);
    m_timeout->setEnabled(!scanning && !specific && m_specificTimeout->isChecked());
    m_retry->setEnabled(m_timeout->isEnabled());
    m_snmpSettings->setEnabled(m_snmpHost != nullptr && !scanning && specific);
    bool checked = false;
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = m_list->topLevelItem(i);
        checked = checked || (row->data(0, kRecordRole).isValid() && row->checkState(0) == Qt::Checked);
    }
    m_ok->setEnabled(!scanning && checked);
}

// The host is kept as a plain pointer and not owned, so it has to outlive its use here. Passing
// null disables the settings button again.
void CUnitAutoDetectDlg::SetSnmpToolsHost(ISnmpToolsHost* host)
{
    m_snmpHost = host;
    UpdateControls();
}

void CUnitAutoDetectDlg::OnSnmpSettings()
{
    if (m_snmpHost == nullptr || m_scanning) {
        return;
    }
    // The pass phrases are copied on their own because the conversion takes only the pref part.
    // The same split is undone when the answer is stored.
    CSnmpPrefsValues in = FromUnitSnmpPref(m_values.specific.pref);
    in.authPassPhrase = m_values.specific.authPass;
    in.privPassPhrase = m_values.specific.privPass;
    // Every version the scan can speak; a pass phrase may not be empty here.
    // A child of this dialog: its answer never outlives it.
    auto* dialog = new CSnmpPrefsDlg(*m_snmpHost, {0, 1, 3}, false, in, this);
    // Accepted values go straight into m_values.specific, without waiting for a scan. The next
    // Start uses them if the specific preferences are chosen; a cancelled dialog changes nothing.
    m_snmpHost->OpenDialog(dialog, [this, dialog](int result) {
        if (result != QDialog::Accepted) {
            return;
        }
        const CSnmpPrefsValues out = dialog->Values();
        m_values.specific.pref = ToUnitSnmpPref(out);
        m_values.specific.authPass = out.authPassPhrase;
        m_values.specific.privPass = out.privPassPhrase;
    });
}

// One button both starts and stops, with m_scanning deciding which. Rows from an earlier scan are
// kept when a new one starts, so several ranges can be gathered before OK.
void CUnitAutoDetectDlg::OnStartStop()
{
    if (m_scanning) {
        m_scan->Stop();
        m_scanning = false;
        UpdateControls();
        return;
    }
    if (!ReadControls()) {
        return;
    }
    // Read only after ReadControls(), which has proved both texts to be numbers and may have
    // raised the end.
    const int from = m_from[3]->text().toInt();
    const int to = m_toLast->text().toInt();
    m_progress->setRange(from, to + 1);
    m_progress->setValue(from);
    CScanPreferences prefs = CScanPreferences::TimeoutOnly(-1, -1);
    // Specific preferences win even if the timeout box is still ticked: UpdateControls() disables
    // that box but leaves its tick.
    if (m_values.prefsChoice == 1) {
        prefs = m_values.specific;
    } else if (m_values.specificTimeout) {
        prefs = CScanPreferences::TimeoutOnly(m_values.timeoutMs, m_values.retries);
    }
    // Set before Start(), so that a Finished signal arriving during the call would clear the flag
    // and not be overwritten afterwards.
    m_scanning = true;
    m_scan->Start(m_values.subnet, from, to, prefs);
    UpdateControls();
}

void CUnitAutoDetectDlg::OnFound(const CDetectedUnit& unit)
{
    // Building the row would otherwise emit itemChanged for each cell and run UpdateControls() on
    // a row that has no record index yet. The early return below lifts the block through the
    // destructor.
    QSignalBlocker block(m_list);
    if (m_list->topLevelItemCount() == 1 && !m_list->topLevelItem(0)->data(0, kRecordRole).isValid()) {
        m_list->clear();
    }
    // Two addresses answering with one MAC address: listed once.
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
        if (m_list->topLevelItem(i)->text(1).toStdString() == unit.mac) {
            return;
        }
    }
    // m_records only grows, and the list is cleared only when it holds no unit, so a stored index
    // stays valid. The third unit found, for example, stores 2.
    m_records.push_back(std::make_unique<CDetectedUnit>(unit));
    auto* row = new QTreeWidgetItem(m_list);
    row->setText(0, unit.address);
    row->setText(1, QString::fromStdString(unit.mac));
    row->setText(2, QString::fromStdString(unit.typeText));
    row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
    // A unit that is already known starts unchecked, so OK leaves it out unless the operator ticks
    // it.
    row->setCheckState(0, unit.known ? Qt::Unchecked : Qt::Checked);
    row->setData(0, kRecordRole, static_cast<int>(m_records.size() - 1));
    block.unblock();
    UpdateControls();
}

void CUnitAutoDetectDlg::OnCompleted()
{
    // This row gets no kRecordRole data, and that absence is how the other methods tell it from a
    // unit. Units left from an earlier scan also keep it from appearing.
    if (m_list->topLevelItemCount() == 0) {
        auto* row = new QTreeWidgetItem(m_list);
        row->setText(0, "<none>");
    }
}

void CUnitAutoDetectDlg::OnOk()
{
    // The additions refer to rows by index, so the scan that feeds the list is stopped before they
    // are gathered.
    m_scan->Stop();
    m_scanning = false;
    QTreeWidgetItem* selected = m_list->selectedItems().isEmpty() ? nullptr : m_list->selectedItems().first();
    std::vector<CUnitAddition> additions;
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = m_list->topLevelItem(i);
        if (!row->data(0, kRecordRole).isValid() || row->checkState(0) != Qt::Checked) {
            continue;
        }
        CUnitAddition a;
        // The row index travels with the unit and comes back in the result, where it finds the
        // list row to uncheck.
        a.row = i;
        a.unit = *m_records[static_cast<size_t>(row->data(0, kRecordRole).toInt())];
        additions.push_back(std::move(a));
    }
    const int selectedRow = selected != nullptr ? m_list->indexOfTopLevelItem(selected) : -1;
    CFleetwardenClientDoc* doc = &m_view.GetDocument();
    // A lost session ends the dialog and goes to the window's handling.
    fwwait::SWait wait{this, this, "Adding the detected units\u2026", [this](fwwait::CFailure& failure) {
                           // The base reject() is enough, as the scan was stopped at the top of
                           // OnOk(). A failure that holds no CORBA exception goes to the view's
                           // general failure handling.
                           QDialog::reject();
                           if (CCorbaException* e = failure.TakeCorbaException()) {
                               m_view.GetHost().HandleCorbaException(e);
                           } else {
                               m_view.Work().TakeFailure(failure, this);
                           }
                       }};
    // The first function does the adding on its own copy of the additions and touches no widget.
    // Rows, tree and selection are changed only in the last one, once the result is there.
    fwwait::Write(
        m_view.Work(), wait, std::string(), [doc, additions] { return AddDetectedUnits(*doc, additions); },
        [](const std::vector<CUnitAddition>& done) {
            const std::string lines = AdditionFailureLines(done);
            return lines.empty() ? std::string() : "not every unit was added";
        },
        [this, selectedRow](const std::vector<CUnitAddition>& done) {
            for (const CUnitAddition& a : done) {
                // A negative number means the unit is not present after the attempt. Its row stays
                // checked and it can't become the selection.
                if (a.present < 0) continue;
                if (QTreeWidgetItem* row = m_list->topLevelItem(a.row)) row->setCheckState(0, Qt::Unchecked);
                m_view.OnUpdate(kHintUnitAdded, a.present);
                // With no row highlighted, the first unit present wins. With row 2 highlighted,
                // only the unit of row 2 counts, and if that row was not added m_unitToSelect
                // stays -1.
                if (m_unitToSelect < 0 && (selectedRow < 0 || selectedRow == a.row)) {
                    m_unitToSelect = a.present;
                }
            }
            const std::string lines = AdditionFailureLines(done);
            if (!lines.empty()) m_view.GetHost().ShowMessageLog("Add unit(s)", lines);
            // The dialog closes even when some units failed; the message log shown just before
            // tells which.
            accept();
        });
}

// Cancel, Escape and the window's close button all end in reject(), so stopping the scan here
// covers each of them.
void CUnitAutoDetectDlg::reject()
{
    m_scan->Stop();
    m_scanning = false;
    QDialog::reject();
}
