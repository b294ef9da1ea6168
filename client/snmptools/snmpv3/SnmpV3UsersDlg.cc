#include "client/snmptools/snmpv3/SnmpV3UsersDlg.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QVBoxLayout>
#include <cstdlib>

#include "client/controls/ListCtrlEx.h"
#include "client/session/CorbaException.h"
#include "client/session/IdlText.h"
#include "client/shell/BackgroundCall.h"
#include "client/snmptools/SnmpToolsHost.h"
#include "client/snmptools/WaitCursor.h"
#include "client/snmptools/snmpv3/SnmpV3SecurityDlg.h"
#include "client/snmptools/snmpv3/SnmpV3UserDlgs.h"
#include "common/qt/Prompter.h"

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// "unit M" or "3 units", for the notices of changes on several targets.
QString Units(const std::vector<CUnitId>& targets)
{
    return targets.size() == 1 ? "unit " + Q(targets.front().GetMacAddress())
                               : QString("%1 units").arg(targets.size());
}

} // namespace

// The dialog's remote calls run under the wait rule. A cancelled wait lets
// its call run on, maybe after the dialog is gone: the calls capture copies
// of the references and names they use, and leave what they read in a
// holder they share with this side.
bool CSnmpV3UsersDlg::Read(const QString& what, const std::function<void()>& call, std::string& reason)
{
    const std::pair<bool, std::string> outcome = RunOffGuiThread(what, [call] {
        std::string text;
        const bool ok = Guard(call, text);
        return std::make_pair(ok, text);
    });
    reason = outcome.second;
    return outcome.first;
}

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
    connect(m_list, &QTreeWidget::itemSelectionChanged, this, &CSnmpV3UsersDlg::UpdateButtons);

    m_clone = new QPushButton("Clone...", this);
    m_modify = new QPushButton("Modify...", this);
    m_delete = new QPushButton("Delete...", this);
    m_disable = new QPushButton("Disable SNMP v1/v2", this);
    connect(m_clone, &QPushButton::clicked, this, [this] { Safely([this] { OnClone(); }); });
    connect(m_modify, &QPushButton::clicked, this, [this] { Safely([this] { OnModify(); }); });
    connect(m_delete, &QPushButton::clicked, this, [this] { Safely([this] { OnDelete(); }); });
    connect(m_disable, &QPushButton::clicked, this, [this] { Safely([this] { OnDisableSnmpV1V2(); }); });
    auto* side = new QVBoxLayout;
    for (QPushButton* b : {m_clone, m_modify, m_delete, m_disable}) side->addWidget(b);
    side->addStretch();
    auto* close = new QDialogButtonBox(this);
    close->addButton("Close", QDialogButtonBox::AcceptRole)->setDefault(true);
    connect(close, &QDialogButtonBox::accepted, this, &QDialog::accept);
    side->addWidget(close);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(m_list, 1);
    layout->addLayout(side);
    resize(680, 300);
}

CSnmpV3UsersDlg::~CSnmpV3UsersDlg() = default;

bool CSnmpV3UsersDlg::Guard(const std::function<void()>& call, std::string& reason)
{
    try {
        CallRemote(call);
        return true;
    } catch (CCorbaException*) {
        throw;
    } catch (const VxCore::WardenException& e) {
        reason = IdlText(e.strMessage);
    } catch (const VxCore::SnmpTimeOutException&) {
        reason = "Timeout";
    } catch (...) {
        reason = "Unknwon error";
    }
    return false;
}

void CSnmpV3UsersDlg::Safely(const std::function<void()>& work)
{
    try {
        work();
    } catch (CCorbaException* e) {
        m_pending.reset(e);
        reject();
    } catch (const CWaitCancelled&) {
        // Said in the message log; a write goes on, and the list is not
        // read again meanwhile.
    }
}

void CSnmpV3UsersDlg::Error(const QString& text)
{
    m_host.Prompter().MessageBox(this, text, QString(), CPrompter::kError, CPrompter::kOk);
}

void CSnmpV3UsersDlg::ShowLog(const QString& title, const std::vector<std::string>& lines)
{
    std::vector<QString> shown;
    for (const std::string& l : lines) shown.push_back(Q(l));
    m_host.ShowMessageLog(title, shown);
}

bool CSnmpV3UsersDlg::OnInitDialog()
{
    if (!RefreshUserList()) return false;
    auto prefs = std::make_shared<VxCore::UnitSnmpPref_var>();
    std::string reason;
    if (!Read(QString("Reading the SNMP preferences of unit %1\u2026").arg(Q(m_mac)),
              [units = m_units, mac = m_mac, prefs] { units->GetUnitSnmpPref(mac.c_str(), prefs->out()); }, reason)) {
        m_host.Prompter().MessageBox(this, Q(reason), "Error", CPrompter::kError, CPrompter::kOk);
        return false;
    }
    m_configuredUser = IdlText((*prefs)->strSecurityName);
    UpdateButtons();
    return true;
}

int CSnmpV3UsersDlg::DoModal()
{
    int result = QDialog::Rejected;
    Safely([&] { result = OnInitDialog() ? m_host.RunDialog(*this) : QDialog::Rejected; });
    if (m_pending) throw m_pending.release();
    return result;
}

bool CSnmpV3UsersDlg::RefreshUserList()
{
    CSnmpWaitCursor wait;
    auto read = std::make_shared<VxCore::SnmpTable_var>();
    std::string reason;
    if (!Read(QString("Reading the SNMPv3 users of unit %1\u2026").arg(Q(m_mac)),
              [query = m_query, mac = m_mac, read] { query->GetSnmpUsmTable(mac.c_str(), read->out()); }, reason)) {
        Error(Q("Unable to refresh user list - GetSnmpUsmTable (" + reason + ")."));
        return false;
    }
    VxCore::SnmpTable_var& table = *read;
    m_cells.clear();
    m_columns = table->lColumnCount;
    const CORBA::ULong cells = table->seqCells.length();
    for (int r = 0; r < table->lRowCount; ++r) {
        // Five cells a row; a short answer ends the list.
        const CORBA::ULong base = static_cast<CORBA::ULong>(r * m_columns);
        if (m_columns < 5 || base + 5 > cells) break;
        for (CORBA::ULong c = 0; c < 5; ++c) {
            CSnmpVarBind v;
            v.SetOid(IdlText(table->seqCells[base + c].strOid));
            v.SetType(table->seqCells[base + c].lType);
            v.SetValue(IdlText(table->seqCells[base + c].strValue));
            m_cells.push_back(v);
        }
        AddUserRow(r);
    }
    return true;
}

void CSnmpV3UsersDlg::AddUserRow(int row)
{
    // The kept cells hold five a row.
    const int base = row * 5;
    auto* item = new CSnmpV3UserItem;
    item->m_cellBase = row * m_columns;
    item->m_userName = m_cells[base].GetValue();
    item->m_authProtocol = std::atoi(m_cells[base + 1].GetValue().c_str()) - 1;
    item->m_privProtocol = std::atoi(m_cells[base + 3].GetValue().c_str()) - 1;
    item->m_securityLevel = item->m_privProtocol >= 0 ? 3 : item->m_authProtocol < 0 ? 1 : 2;
    ShowUserRow(item);
    // Rows go in sorted by the user name, in the order the list's own
    // header sort uses.
    int at = m_list->topLevelItemCount();
    while (at > 0 && CompareBytes(m_list->topLevelItem(at - 1)->text(0), item->text(0)) > 0) --at;
    m_list->insertTopLevelItem(at, item);
}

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

void CSnmpV3UsersDlg::ClearUserList()
{
    m_list->clear();
}

CSnmpV3UserItem* CSnmpV3UsersDlg::Selected() const
{
    const QList<QTreeWidgetItem*> selected = m_list->selectedItems();
    return selected.isEmpty() ? nullptr : static_cast<CSnmpV3UserItem*>(selected.front());
}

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

void CSnmpV3UsersDlg::UpdateButtons()
{
    const CSnmpV3UserItem* item = Selected();
    const bool configured = item != nullptr && item->m_userName == m_configuredUser;
    m_clone->setEnabled(item != nullptr);
    m_delete->setEnabled(item != nullptr && !configured && m_list->topLevelItemCount() > 1);
    m_modify->setEnabled(configured);
}

void CSnmpV3UsersDlg::ReloadUserList()
{
    const CSnmpV3UserItem* item = Selected();
    const int index = item != nullptr ? m_list->indexOfTopLevelItem(const_cast<CSnmpV3UserItem*>(item)) : -1;
    ClearUserList();
    if (!RefreshUserList()) {
        Error("Unable to refresh list");
        m_disable->setEnabled(false);
        return;
    }
    if (index >= 0 && index < m_list->topLevelItemCount()) {
        m_list->topLevelItem(index)->setSelected(true);
        m_list->setCurrentItem(m_list->topLevelItem(index));
    }
    UpdateButtons();
}

void CSnmpV3UsersDlg::UpdateGroupList()
{
    if (!m_groups.empty()) return;
    auto read = std::make_shared<VxCore::SeqString_var>();
    std::string reason;
    if (!Read(QString("Reading the groups of unit %1\u2026").arg(Q(m_mac)),
              [query = m_query, mac = m_mac, read] { query->GetVacmGroupList(mac.c_str(), read->out()); }, reason)) {
        Error(Q("Unable to update group list - UpdateGroupList (" + reason + ")."));
        m_disable->setEnabled(false);
        return;
    }
    VxCore::SeqString_var& names = *read;
    for (CORBA::ULong i = 0; i < names->length(); ++i) m_groups.push_back(names[i].in());
}

void CSnmpV3UsersDlg::OnClone()
{
    CSnmpV3UserItem* item = Selected();
    if (item == nullptr) return;
    CSnmpV3CloneUserDlg dialog(m_host, m_unit, m_document, item->m_userName);
    if (m_host.RunDialog(dialog) != QDialog::Accepted) return;
    CSnmpWaitCursor wait;
    const std::string newName = dialog.NewUserName();
    const std::string from = item->m_userName;
    const std::vector<CUnitId> targets = dialog.GetTargetUnits();
    const QString what = QString("Cloning user %1 on %2\u2026").arg(Q(from), Units(targets));
    const std::vector<std::string> lines = RunWriteOffGuiThread(what, [query = m_query, targets, newName, from] {
        std::vector<std::string> written;
        for (const CUnitId& target : targets) {
            const std::string mac = target.GetMacAddress();
            std::string reason;
            if (Guard([&] { query->CloneSnmpUsmUser(mac.c_str(), newName.c_str(), from.c_str()); }, reason)) {
                written.push_back(mac + ": SUCCESS.");
            } else {
                written.push_back(mac + ": ERROR: Unable to clone the user - CloneSnmpUsmUser (" + reason + ").");
            }
            written.emplace_back();
        }
        return written;
    });
    ShowLog(Q("Clone User " + newName + " "), lines);
    ReloadUserList();
}

void CSnmpV3UsersDlg::OnDelete()
{
    CSnmpV3UserItem* item = Selected();
    if (item == nullptr) return;
    const std::string user = item->m_userName;
    CSnmpV3DeleteUserDlg dialog(m_host, m_unit, m_document, user);
    if (m_host.RunDialog(dialog) != QDialog::Accepted) return;
    CSnmpWaitCursor wait;
    const std::vector<CUnitId> targets = dialog.GetTargetUnits();
    const QString what = QString("Deleting user %1 on %2\u2026").arg(Q(user), Units(targets));
    const std::vector<std::string> lines = RunWriteOffGuiThread(what, [query = m_query, targets, user] {
        std::vector<std::string> written;
        for (const CUnitId& target : targets) {
            const std::string mac = target.GetMacAddress();
            std::string reason;
            if (Guard([&] { query->DeleteSnmpUsmUser(mac.c_str(), user.c_str()); }, reason)) {
                written.push_back(mac + ": SUCCESS.");
            } else {
                written.push_back(mac + ": ERROR: Unable to delete the user - DeleteSnmpUsmUser (" + reason + ").");
            }
            written.emplace_back();
        }
        return written;
    });
    ShowLog(Q("Delete User " + user + " "), lines);
    delete item;
    ReloadUserList();
}

void CSnmpV3UsersDlg::RemovePrivacy(const SRemote& remote, const std::string& mac, const std::string& user,
                                    std::vector<std::string>& errors)
{
    std::string reason;
    if (!Guard([&] { remote.query->SetNoPrivProtocol(mac.c_str(), user.c_str()); }, reason)) {
        errors.push_back("Unable to remove privacy - SetNoPrivProtocol (" + reason + ").");
        return;
    }
    if (!Guard([&] { remote.units->SetSecurityLevel(mac.c_str(), 2); }, reason)) {
        errors.push_back("Unable to remove privacy - SetSecurityLevel (" + reason + ").");
    }
}

void CSnmpV3UsersDlg::RemoveAuthentication(const SRemote& remote, const std::string& mac, const std::string& user,
                                           std::vector<std::string>& errors)
{
    std::string reason;
    if (!Guard([&] { remote.query->SetNoAuthProtocol(mac.c_str(), user.c_str()); }, reason)) {
        errors.push_back("Unable to remove authentication - SetNoAuthProtocol (" + reason + ").");
        return;
    }
    if (!Guard([&] { remote.units->SetSecurityLevel(mac.c_str(), 1); }, reason)) {
        errors.push_back("Unable to remove authentication - SetSecurityLevel (" + reason + ").");
    }
}

std::pair<std::vector<std::string>, std::vector<std::string>> CSnmpV3UsersDlg::ModifyOnTargets(
    const SRemote& remote, const CSnmpV3SecurityValues& out, const std::string& user, const std::string& rowGroup,
    int rowLevel)
{
    std::vector<std::string> lines;
    std::vector<std::string> errors;
    std::string reason;
    for (const CUnitId& target : out.targetUnits) {
        const std::string mac = target.GetMacAddress();
        const size_t before = lines.size();
        if (out.contextOrGroup != rowGroup) {
            if (Guard([&] { remote.query->SetUserVacmGroup(mac.c_str(), user.c_str(), out.contextOrGroup.c_str()); },
                      reason)) {
                lines.push_back(mac + ": SUCCESS: Context Name changed.");
            } else {
                lines.push_back(mac + ": ERROR: Unable to modify group - SetUserVacmGroup (" + reason + ").");
            }
        }
        if (out.securityLevel != rowLevel) {
            if (rowLevel == 3) {
                RemovePrivacy(remote, mac, user, errors);
                if (out.securityLevel == 1) RemoveAuthentication(remote, mac, user, errors);
            } else if (rowLevel == 2) {
                RemoveAuthentication(remote, mac, user, errors);
            }
            if (Guard([&] { remote.units->SetSecurityLevel(mac.c_str(), out.securityLevel); }, reason)) {
                lines.push_back(mac + ": SUCCESS: Security Level changed.");
            } else {
                lines.push_back(mac + ": ERROR: Unable to change the security level - SetSecurityLevel (" + reason +
                                ").");
            }
        }
        if (!out.newAuthPassPhrase.empty() && out.securityLevel >= 2) {
            if (!Guard([&] {
                    remote.query->ChangeSnmpUsmAuthPassword(mac.c_str(), user.c_str(), out.oldAuthPassPhrase.c_str(),
                                                       out.newAuthPassPhrase.c_str());
                }, reason)) {
                lines.push_back(mac + ": ERROR: Unable to set new authentication password - ChangeSnmpUsmAuthPassword (" +
                                reason + ").");
            } else if (!Guard([&] { remote.units->SetAuthPassword(mac.c_str(), out.newAuthPassPhrase.c_str()); }, reason)) {
                lines.push_back(mac + ": ERROR: Unable to set new authentication password - SetAuthPassword (" +
                                reason + ").");
            } else {
                lines.push_back(mac + ": SUCCESS: Authentication password changed.");
            }
        }
        if (!out.newPrivPassPhrase.empty() && out.securityLevel == 3) {
            if (!Guard([&] {
                    remote.query->ChangeSnmpUsmPrivPassword(mac.c_str(), user.c_str(), out.oldPrivPassPhrase.c_str(),
                                                       out.newPrivPassPhrase.c_str());
                }, reason)) {
                lines.push_back(mac + ": ERROR: Unable to set new privacy password - ChangeSnmpUsmPrivPassword (" +
                                reason + ").");
            } else if (!Guard([&] { remote.units->SetPrivacyPassword(mac.c_str(), out.newPrivPassPhrase.c_str()); },
                              reason)) {
                lines.push_back(mac + ": ERROR: Unable to set new privacy password - SetPrivacyPassword (" + reason +
                                ").");
            } else {
                lines.push_back(mac + ": SUCCESS: Privacy password changed.");
            }
        }
        if (lines.size() != before) lines.emplace_back();
    }
    return std::make_pair(lines, errors);
}

void CSnmpV3UsersDlg::OnModify()
{
    CSnmpV3UserItem* item = Selected();
    if (item == nullptr) return;
    CSnmpWaitCursor wait;
    const std::string user = item->m_userName;
    const int rowLevel = item->m_securityLevel;
    UpdateGroupList();
    std::string reason;
    auto group = std::make_shared<CORBA::String_var>();
    if (!Read(QString("Reading the group of user %1 on unit %2\u2026").arg(Q(user), Q(m_mac)),
              [query = m_query, mac = m_mac, user, group] {
                  query->GetUserVacmGroup(mac.c_str(), user.c_str(), group->out());
              },
              reason)) {
        Error(Q("CORBA error (" + reason + ")."));
        return;
    }
    item->m_group = group->in() != nullptr ? group->in() : "";
    const std::string rowGroup = item->m_group;

    CSnmpV3SecurityMode mode;
    mode.userNameEditable = false;
    mode.contextMode = false;
    mode.contextEditable = true;
    mode.protocolsChangeable = false;
    mode.oldPassPhraseAsked = true;
    mode.emptyAccepted = true;
    mode.targetUnitsShown = true;
    CSnmpV3SecurityValues in;
    in.userName = user;
    in.contextOrGroup = rowGroup;
    in.securityLevel = rowLevel;
    in.authProtocol = item->m_authProtocol;
    in.privProtocol = item->m_privProtocol;
    CSnmpV3SecurityDlg dialog(m_host, mode, in, m_groups, m_unit, m_document);
    if (m_host.RunDialog(dialog) != QDialog::Accepted) return;
    const CSnmpV3SecurityValues out = dialog.Values();

    const QString what = QString("Changing user %1 on %2\u2026").arg(Q(user), Units(out.targetUnits));
    const SRemote remote{m_query, m_units};
    const auto [lines, errors] = RunWriteOffGuiThread(what, [remote, out, user, rowGroup, rowLevel] {
        return ModifyOnTargets(remote, out, user, rowGroup, rowLevel);
    });
    for (const std::string& error : errors) Error(Q(error));
    if (!lines.empty()) ShowLog(Q("Modify User " + user + " "), lines);
    ReloadUserList();
}

void CSnmpV3UsersDlg::OnDisableSnmpV1V2()
{
    CSnmpV3DisableUserDlg dialog(m_host, m_unit, m_document);
    if (m_host.RunDialog(dialog) != QDialog::Accepted) return;
    if (m_host.Prompter().MessageBox(this,
                                     "This operation is irreversible. Are you sure you want to disable SNMP v1/v2?",
                                     QString(), CPrompter::kQuestion, CPrompter::kYesNo) != CPrompter::kAnswerYes) {
        return;
    }
    CSnmpWaitCursor wait;
    const std::vector<CUnitId> targets = dialog.GetTargetUnits();
    const QString what = QString("Disabling SNMPv1/v2 on %1\u2026").arg(Units(targets));
    const std::vector<std::string> lines = RunWriteOffGuiThread(what, [query = m_query, targets] {
        std::vector<std::string> written;
        for (const CUnitId& target : targets) {
            const std::string mac = target.GetMacAddress();
            std::string reason;
            written.push_back(Guard([&] { query->DisableSnmpv1(mac.c_str()); }, reason)
                                  ? mac + ": SUCCESS: SNMPv1 disabled"
                                  : mac + ": ERROR: Unable to disable SNMPv1 - (" + reason + ").");
            written.push_back(Guard([&] { query->DisableSnmpv2(mac.c_str()); }, reason)
                                  ? mac + ": SUCCESS: SNMPv2 disabled"
                                  : mac + ": ERROR: Unable to disable SNMPv2 - (" + reason + ").");
            written.emplace_back();
        }
        return written;
    });
    ShowLog("Disable SNMP v1//v2", lines);
}
