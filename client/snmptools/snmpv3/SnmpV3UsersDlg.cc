/*
 * Shows the SNMPv3 users of one unit and starts changes to them. Open reads the users on a worker
 * and shows the dialog only if that read succeeded. A change is refused while a write to the unit
 * is under way; otherwise a child dialog asks for the details and Change runs the write on a
 * worker. Clone, delete and modify then reload the list. Workers get copies, and their answers
 * come back to the dialog's widgets. A CORBA failure that reaches Wait ends the dialog, and Open's
 * closing callback passes it on.
 */
#include "client/snmptools/snmpv3/SnmpV3UsersDlg.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <cstdlib>

#include "client/controls/ListCtrlEx.h"
#include "client/session/CorbaException.h"
#include "client/session/FleetwardenClientDoc.h"
#include "client/snmptools/SnmpToolsHost.h"
#include "client/snmptools/snmpv3/SnmpV3SecurityDlg.h"
#include "client/snmptools/snmpv3/SnmpV3UserDlgs.h"
#include "common/qt/Prompter.h"
#include "client/snmptools/ToolText.h"

namespace {

// "unit M" or "3 units", for the notices of changes on several targets.
QString Units(const std::vector<CUnitId>& targets)
{
    return targets.size() == 1 ? "unit " + Q(targets.front().GetMacAddress())
                               : QString("%1 units").arg(targets.size());
}

// Shared by the first read in Open and the later ones in ReloadUserList.
QString UsersText(const std::string& mac)
{
    return QString("Reading the SNMPv3 users of unit %1\u2026").arg(Q(mac));
}

} // namespace

// Builds the dialog with an empty list; the rows come from Fill, and later from ReloadUserList.
// Open duplicates the two references before it hands them over.
CSnmpV3UsersDlg::CSnmpV3UsersDlg(ISnmpToolsHost& host, const CUnitId& unit, CFleetwardenClientDoc* document,
                                 VxCore::SnmpQuery_ptr query, VxCore::UnitCollection_ptr units, QWidget* parent)
    : QDialog(parent), m_host(host), m_unit(unit), m_mac(unit.GetMacAddress()), m_document(document),
      m_query(query), m_units(units)
{
    setWindowTitle("Unit - SNMPv3");
    m_list = new CListCtrlEx(this);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setHeaderLabels({"User", "Security Level", "Auth. Protocol", "Priv. Protocol"});
    const int widths[] = {110, 210, 95, 95};
    for (int c = 0; c < 4; ++c) m_list->setColumnWidth(c, widths[c]);
    m_list->headerItem()->setTextAlignment(2, Qt::AlignCenter);
    m_list->headerItem()->setTextAlignment(3, Qt::AlignCenter);
    // The selection decides which buttons can be pressed, so each change of it runs UpdateButtons.
    connect(m_list, &QTreeWidget::itemSelectionChanged, this, &CSnmpV3UsersDlg::UpdateButtons);

    m_clone = new QPushButton("Clone...", this);
    m_modify = new QPushButton("Modify...", this);
    m_delete = new QPushButton("Delete...", this);
    m_disable = new QPushButton("Disable SNMP v1/v2", this);
    connect(m_clone, &QPushButton::clicked, this, &CSnmpV3UsersDlg::OnClone);
    connect(m_modify, &QPushButton::clicked, this, &CSnmpV3UsersDlg::OnModify);
    connect(m_delete, &QPushButton::clicked, this, &CSnmpV3UsersDlg::OnDelete);
    connect(m_disable, &QPushButton::clicked, this, &CSnmpV3UsersDlg::OnDisableSnmpV1V2);
    auto* side = new QVBoxLayout;
    for (QPushButton* b : {m_clone, m_modify, m_delete, m_disable}) side->addWidget(b);
    side->addStretch();
    auto* close = new QDialogButtonBox(this);
    // As the default button, Close is what Enter presses, not one of the changes.
    close->addButton("Close", QDialogButtonBox::AcceptRole)->setDefault(true);
    connect(close, &QDialogButtonBox::accepted, this, &QDialog::accept);
    side->addWidget(close);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(m_list, 1);
    layout->addLayout(side);
    resize(680, 300);
}

CSnmpV3UsersDlg::~CSnmpV3UsersDlg() = default;

// Reads first and shows later: the worker fetches the references and the users, and the answer
// builds the dialog from them, so the list is already filled when it appears.
void CSnmpV3UsersDlg::Open(ISnmpToolsHost& host, const CUnitId& unit, CFleetwardenClientDoc* document,
                           QWidget* parent)
{
    const std::string mac = unit.GetMacAddress();
    // The document's model outlives the workers.
    fwwait::Read(
        host.Work(), fwwait::SWait{parent, parent, UsersText(mac), {}},
        [document, mac] {
            // The first look-up of a module asks the server.
            VxCore::UnitCollectionEx_var units = document->GetSession().GetUnitCollectionEx();
            // The remote needs its own reference to the collection, because the local `units`
            // releases its one when the lambda returns.
            const SSnmpV3Remote remote{document->GetSession().GetSnmpQuery(),
                                       VxCore::UnitCollection::_duplicate(units.in())};
            return std::make_pair(remote, ReadSnmpV3Users(remote, mac, true));
        },
        [host = host.Share(), unit, document, parent](const std::pair<SSnmpV3Remote, SSnmpV3UsersRead>& opened) {
            // The result pair keeps owning its references, so the dialog below is given
            // duplicates.
            const SSnmpV3Remote& remote = opened.first;
            const SSnmpV3UsersRead& read = opened.second;
            // On the heap: a child of `parent`, it goes with it.
            auto* dialog = new CSnmpV3UsersDlg(*host, unit, document, VxCore::SnmpQuery::_duplicate(remote.query.in()),
                                               VxCore::UnitCollection::_duplicate(remote.units.in()), parent);
            // Fill has already told the user what failed, so the dialog is dropped without another
            // message.
            if (!dialog->Fill(read)) {
                delete dialog;
                return;
            }
            const QPointer<QWidget> window(parent);
            // The dialog holds the host it was given: the answer keeps it.
            host->OpenDialog(dialog, [dialog, host, window](int) {
                // m_pending is set when Wait ended the dialog over a CORBA failure. After a normal
                // close it is null and nothing is passed on.
                if (std::unique_ptr<CCorbaException> lost = std::move(dialog->m_pending)) {
                    // release gives up ownership, since the failure carries the bare pointer, the
                    // form in which the remote calls throw it.
                    fwwait::CFailure failure(std::make_exception_ptr(lost.release()));
                    // Nobody is told once the window it came from went.
                    if (window) host->Work().TakeFailure(failure, window.data());
                }
            });
        });
}

// The wait used by this dialog's own reads and writes, with their failure handling: a CORBA
// failure closes the dialog, while another one is shown in a box and leaves it open.
fwwait::SWait CSnmpV3UsersDlg::Wait(const QString& what)
{
    return fwwait::SWait{this, this, what, [this](fwwait::CFailure& failure) {
                             if (CCorbaException* e = failure.TakeCorbaException()) {
                                 // The dialog ends; whoever opened it passes the failure on.
                                 m_pending.reset(e);
                                 // Comes after m_pending is set, because closing the dialog runs
                                 // Open's callback, which looks there.
                                 reject();
                                 return;
                             }
                             Error(Q(failure.Text()));
                         }};
}

// Returns true, after telling the user, while a write to this unit is running. The actions call it
// before they open their dialog, so nobody fills one in for nothing.
bool CSnmpV3UsersDlg::RefuseSecondChange()
{
    if (!m_host.Work().WriteUnderWay(m_mac)) return false;
    m_host.Prompter().MessageBox(this, fwwait::WriteUnderWayText(m_mac), QString(), CPrompter::kInformation,
                                 CPrompter::kOk);
    return true;
}

// Fill runs before the dialog is shown, so its boxes go over the parent window; later ones go over
// the dialog itself.
QWidget* CSnmpV3UsersDlg::BoxParent()
{
    // A box over a dialog that never opened would go with it.
    return isVisible() ? this : parentWidget();
}

void CSnmpV3UsersDlg::Error(const QString& text)
{
    m_host.Prompter().MessageBox(BoxParent(), text, QString(), CPrompter::kError, CPrompter::kOk);
}

void CSnmpV3UsersDlg::ShowLog(const QString& title, const std::vector<std::string>& lines)
{
    std::vector<QString> shown;
    for (const std::string& l : lines) shown.push_back(Q(l));
    m_host.ShowMessageLog(title, shown);
}

// Takes over the first read. False means that the dialog must not open, because the users or the
// configured user could not be read; without the latter UpdateButtons could not decide about
// Delete and Modify.
bool CSnmpV3UsersDlg::Fill(const SSnmpV3UsersRead& read)
{
    if (!read.read) {
        Error(Q("Unable to refresh user list - GetSnmpUsmTable (" + read.reason + ")."));
        return false;
    }
    ShowUsers(read);
    if (!read.prefsRead) {
        m_host.Prompter().MessageBox(BoxParent(), Q(read.prefsReason), "Error", CPrompter::kError, CPrompter::kOk);
        return false;
    }
    // Set before UpdateButtons, which compares the selected row with it. ReloadUserList does not
    // ask for it again, so this value serves for the dialog's whole life.
    m_configuredUser = read.configuredUser;
    UpdateButtons();
    return true;
}

void CSnmpV3UsersDlg::ShowUsers(const SSnmpV3UsersRead& read)
{
    m_list->clear();
    m_cells = read.cells;
    m_columns = read.columns;
    // Whole rows only: 12 cells give 12 / 5 = 2 rows, and the two cells left over are ignored.
    for (size_t row = 0; row < m_cells.size() / 5; ++row) AddUserRow(static_cast<int>(row));
}

// Turns five cells into one row: the name comes from the first, the protocols from the second and
// the fourth.
void CSnmpV3UsersDlg::AddUserRow(int row)
{
    // The kept cells hold five a row.
    const int base = row * 5;
    auto* item = new CSnmpV3UserItem;
    item->m_cellBase = row * m_columns;
    item->m_userName = m_cells[base].GetValue();
    // The cell's number is one above the list index: "1" gives 0 (MD5) and "2" gives 1 (SHA). "0",
    // an empty cell or text without a number gives -1, which stands for no protocol.
    item->m_authProtocol = std::atoi(m_cells[base + 1].GetValue().c_str()) - 1;
    item->m_privProtocol = std::atoi(m_cells[base + 3].GetValue().c_str()) - 1;
    // Privacy decides first, so a privacy index of 0 or more means level 3. Cells "2" and "0" give
    // the indexes 1 and -1 and so level 2; with both at -1 the level is 1.
    item->m_securityLevel = item->m_privProtocol >= 0 ? 3 : item->m_authProtocol < 0 ? 1 : 2;
    // Has to fill the texts before the search below, which compares column 0 of the new item.
    ShowUserRow(item);
    // Rows go in sorted by the user name, in the order the list's own
    // header sort uses.
    int at = m_list->topLevelItemCount();
    while (at > 0 && CompareBytes(m_list->topLevelItem(at - 1)->text(0), item->text(0)) > 0) --at;
    // The search ran from the end and stopped at the first name that is not greater: "bob" goes
    // between "alice" and "carol", and an equal name goes after the one already there.
    m_list->insertTopLevelItem(at, item);
}

// The protocol texts depend on the level, not on the indexes alone: without authentication the
// index is -1, for which GetAuthProtocolText would still say "MD5".
void CSnmpV3UsersDlg::ShowUserRow(CSnmpV3UserItem* item)
{
    const int level = item->m_securityLevel;
    item->setText(0, Q(item->m_userName));
    item->setText(1, level == 2   ? "Authentication without privacy"
                     : level == 3 ? "Authentication with privacy"
                                  : "No authentication or privacy");
    item->setText(2, level >= 2 ? GetAuthProtocolText(item->m_authProtocol) : "");
    item->setText(3, level == 3 ? GetPrivProtocolText(item->m_privProtocol) : "");
    item->setTextAlignment(2, Qt::AlignCenter);
    item->setTextAlignment(3, Qt::AlignCenter);
}

// The cast relies on AddUserRow, which fills the list with CSnmpV3UserItem rows. Under single
// selection the first item is the whole selection; null means that no row is selected.
CSnmpV3UserItem* CSnmpV3UsersDlg::Selected() const
{
    const QList<QTreeWidgetItem*> selected = m_list->selectedItems();
    return selected.isEmpty() ? nullptr : static_cast<CSnmpV3UserItem*>(selected.front());
}

// Compares the full name, and returns false with the selection untouched if no row has it.
bool CSnmpV3UsersDlg::SelectUser(const std::string& name)
{
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
        auto* item = static_cast<CSnmpV3UserItem*>(m_list->topLevelItem(i));
        if (item->m_userName == name) {
            m_list->setCurrentItem(item);
            item->setSelected(true);
            return true;
        }
    }
    return false;
}

// Clone needs just a selected row. Delete is also closed for the user the server talks to the unit
// as, and for the last row left. Modify is open for that configured user alone.
void CSnmpV3UsersDlg::UpdateButtons()
{
    const CSnmpV3UserItem* item = Selected();
    const bool configured = item != nullptr && item->m_userName == m_configuredUser;
    m_clone->setEnabled(item != nullptr);
    m_delete->setEnabled(item != nullptr && !configured && m_list->topLevelItemCount() > 1);
    m_modify->setEnabled(configured);
}

// Reads the users again after a change. The selection is put back by row number, not by name.
void CSnmpV3UsersDlg::ReloadUserList()
{
    fwwait::Read(
        m_host.Work(), Wait(UsersText(m_mac)),
        [remote = Remote(), mac = m_mac] { return ReadSnmpV3Users(remote, mac, false); },
        [this](const SSnmpV3UsersRead& read) {
            // The row number has to be taken before clear, which deletes the items.
            const CSnmpV3UserItem* item = Selected();
            const int index = item != nullptr ? m_list->indexOfTopLevelItem(const_cast<CSnmpV3UserItem*>(item)) : -1;
            m_list->clear();
            if (!read.read) {
                Error(Q("Unable to refresh user list - GetSnmpUsmTable (" + read.reason + ")."));
                Error("Unable to refresh list");
                m_disable->setEnabled(false);
                return;
            }
            ShowUsers(read);
            // The new list may be shorter: with index 3 and three rows left, nothing is selected.
            if (index >= 0 && index < m_list->topLevelItemCount()) {
                m_list->topLevelItem(index)->setSelected(true);
                m_list->setCurrentItem(m_list->topLevelItem(index));
            }
            // Called directly as well as through the selection signal, since the number of rows
            // also decides about Delete and may have changed without a selection.
            UpdateButtons();
        });
}

// Every change is a write to the unit: Cancel gives the dialog back while
// the change goes on (it holds copies only), and the list is not read
// again meanwhile.
void CSnmpV3UsersDlg::Change(const QString& what, const QString& title, std::function<SSnmpV3Change()> change,
                             std::function<void()> after)
{
    // Refused before its dialog opened, were a write to the unit running.
    fwwait::Write(
        m_host.Work(), Wait(what), m_mac, std::move(change), [](const SSnmpV3Change& done) { return done.Failure(); },
        [this, title, after](const SSnmpV3Change& done) {
            const QPointer<CSnmpV3UsersDlg> self(this);
            for (const std::string& error : done.errors)
                Error(Q(error));
            // Errors on some units do not keep `after` from running, so the list is read again
            // after a partly failed change too.
            if (!done.lines.empty()) ShowLog(title, done.lines);
            // The dialog may have gone with its window meanwhile.
            if (self && after) after();
        });
}

void CSnmpV3UsersDlg::OnClone()
{
    CSnmpV3UserItem* item = Selected();
    if (item == nullptr || RefuseSecondChange()) return;
    // Copied before the dialog opens, because a reload of the list deletes the item.
    const std::string from = item->m_userName;
    auto* dialog = new CSnmpV3CloneUserDlg(m_host, m_unit, m_document, from, this);
    // A child of this one: its answer comes only while this one is here.
    m_host.OpenDialog(dialog, [this, dialog, from](int result) {
        if (result != QDialog::Accepted) return;
        // Name and targets are read from the child dialog here and handed on by value, so the
        // worker does not touch a widget.
        const std::string newName = dialog->NewUserName();
        const std::vector<CUnitId> targets = dialog->GetTargetUnits();
        Change(QString("Cloning user %1 on %2\u2026").arg(Q(from), Units(targets)), Q("Clone User " + newName + " "),
               [remote = Remote(), targets, newName, from] { return CloneSnmpV3User(remote, targets, newName, from); },
               [this] { ReloadUserList(); });
    });
}

void CSnmpV3UsersDlg::OnDelete()
{
    CSnmpV3UserItem* item = Selected();
    if (item == nullptr || RefuseSecondChange()) return;
    const std::string user = item->m_userName;
    auto* dialog = new CSnmpV3DeleteUserDlg(m_host, m_unit, m_document, user, this);
    m_host.OpenDialog(dialog, [this, dialog, user](int result) {
        if (result != QDialog::Accepted) return;
        const std::vector<CUnitId> targets = dialog->GetTargetUnits();
        Change(QString("Deleting user %1 on %2\u2026").arg(Q(user), Units(targets)), Q("Delete User " + user + " "),
               [remote = Remote(), targets, user] { return DeleteSnmpV3User(remote, targets, user); },
               [this] {
                   // The deleted user's row leaves no other row selected.
                   m_list->clearSelection();
                   // With nothing selected the reload finds index -1 and so does not select the
                   // row that moved into the deleted one's place.
                   ReloadUserList();
               });
    });
}

// Reads the user's group before the security dialog opens, since the row does not hold it. The
// list of groups is asked for only while m_groups is empty, and is then kept for later calls.
void CSnmpV3UsersDlg::OnModify()
{
    CSnmpV3UserItem* item = Selected();
    if (item == nullptr || RefuseSecondChange()) return;
    const std::string user = item->m_userName;
    CSnmpV3SecurityValues in;
    in.userName = user;
    in.securityLevel = item->m_securityLevel;
    in.authProtocol = item->m_authProtocol;
    in.privProtocol = item->m_privProtocol;
    fwwait::Read(
        m_host.Work(), Wait(QString("Reading the group of user %1 on unit %2\u2026").arg(Q(user), Q(m_mac))),
        [remote = Remote(), mac = m_mac, user, groups = m_groups.empty()] {
            return ReadSnmpV3Group(remote, mac, user, groups);
        },
        [this, in](const SSnmpV3GroupRead& read) {
            if (m_groups.empty()) {
                // A failed group list does not stop the change: with m_groups empty, the security
                // dialog offers the user's own group as the single choice.
                if (read.groupsRead) {
                    m_groups = read.groups;
                } else {
                    Error(Q("Unable to update group list - UpdateGroupList (" + read.groupsReason + ")."));
                    m_disable->setEnabled(false);
                }
            }
            // The group is both the dialog's starting choice and what the result is compared with
            // later, so without it the dialog does not open.
            if (!read.groupRead) {
                Error(Q("CORBA error (" + read.groupReason + ")."));
                return;
            }
            CSnmpV3SecurityValues values = in;
            values.contextOrGroup = read.group;
            ModifyUser(values);
        });
}

// Opens the security dialog on an existing user. Name and protocols are fixed, so the level can
// stay or go down but not up, and a pass phrase left empty is accepted as unchanged.
void CSnmpV3UsersDlg::ModifyUser(const CSnmpV3SecurityValues& in)
{
    CSnmpV3SecurityMode mode;
    mode.userNameEditable = false;
    mode.contextMode = false;
    mode.contextEditable = true;
    mode.protocolsChangeable = false;
    mode.oldPassPhraseAsked = true;
    mode.emptyAccepted = true;
    mode.targetUnitsShown = true;
    auto* dialog = new CSnmpV3SecurityDlg(m_host, mode, in, m_groups, m_unit, m_document, this);
    m_host.OpenDialog(dialog, [this, dialog, in](int result) {
        if (result != QDialog::Accepted) return;
        const CSnmpV3SecurityValues out = dialog->Values();
        const std::string user = in.userName;
        // The group and level from before the edit travel with the new values, so that
        // ModifySnmpV3User can tell what the user changed.
        const std::string rowGroup = in.contextOrGroup;
        const int rowLevel = in.securityLevel;
        Change(QString("Changing user %1 on %2\u2026").arg(Q(user), Units(out.targetUnits)),
               Q("Modify User " + user + " "), [remote = Remote(), out, user, rowGroup, rowLevel] {
                   return ModifySnmpV3User(remote, out, user, rowGroup, rowLevel);
               },
               [this] { ReloadUserList(); });
    });
}

// Asks twice before the write starts: first in a dialog that also picks the units, then in a
// yes/no question. Unlike the other actions it needs no selected user.
void CSnmpV3UsersDlg::OnDisableSnmpV1V2()
{
    if (RefuseSecondChange()) return;
    auto* dialog = new CSnmpV3DisableUserDlg(m_host, m_unit, m_document, this);
    m_host.OpenDialog(dialog, [this, dialog](int result) {
        if (result != QDialog::Accepted) return;
        // Copied out of the dialog now, because the question is answered later.
        const std::vector<CUnitId> targets = dialog->GetTargetUnits();
        // The question's answer comes only while this dialog is here.
        m_host.Prompter().Ask(this, "This operation is irreversible. Are you sure you want to disable SNMP v1/v2?",
                              QString(), CPrompter::kQuestion, CPrompter::kYesNo,
                              [self = QPointer<CSnmpV3UsersDlg>(this), targets](CPrompter::EAnswer answer) {
                                  // The callback holds a QPointer instead of `this`, so it can
                                  // tell here whether the dialog still exists.
                                  if (answer != CPrompter::kAnswerYes || !self) return;
                                  // The empty last argument means that no reload follows; Change
                                  // tests it before calling.
                                  self->Change(QString("Disabling SNMPv1/v2 on %1\u2026").arg(Units(targets)),
                                               "Disable SNMP v1//v2",
                                               [remote = self->Remote(), targets] {
                                                   return DisableSnmpV1V2(remote, targets);
                                               },
                                               {});
                              });
    });
}
