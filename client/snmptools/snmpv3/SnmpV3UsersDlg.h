#pragma once

#include <QDialog>
#include <QTreeWidgetItem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "VxCore.h"
#include "client/session/UnitInfo.h"
#include "client/async/BackgroundCall.h"
#include "client/snmptools/snmpv3/SnmpV3Remote.h"

class CCorbaException;
class CFleetwardenClientDoc;
struct CSnmpV3SecurityValues;
class ISnmpToolsHost;
class CListCtrlEx;
class QPushButton;

// One row of the user list: a user of the unit's USM table.
class CSnmpV3UserItem : public QTreeWidgetItem {
public:
    int m_cellBase = 0;
    std::string m_userName;
    int m_securityLevel = 1;   // 1 noAuthNoPriv, 2 authNoPriv, 3 authPriv
    int m_authProtocol = -1;   // -1 none, 0 MD5, 1 SHA
    int m_privProtocol = -1;   // -1 none, 0 or more DES
};

// The SNMPv3 users of one unit: list, clone, modify the configured user,
// delete, and switch SNMPv1/v2c off, each on a choice of target units with
// one block of result lines per unit. Its reads and changes run off the
// window's thread and hold it meanwhile; a cancelled change goes on and the
// message log says its outcome, and a second change to the unit waits for
// it.
class CSnmpV3UsersDlg : public QDialog {
    Q_OBJECT
public:
    // Takes over both references.
    CSnmpV3UsersDlg(ISnmpToolsHost& host, const CUnitId& unit, CFleetwardenClientDoc* document,
                    VxCore::SnmpQuery_ptr query, VxCore::UnitCollection_ptr units, QWidget* parent = nullptr);
    ~CSnmpV3UsersDlg() override;

    // Looks up the session's modules and reads the unit's users and
    // configured user off the window's thread, `parent`'s window held
    // meanwhile (`parent` is the wait's context), then runs the dialog
    // through the host's runner. Returns at once; a unit that does not
    // answer is said and nothing opens. A lost session ends the dialog and
    // goes to the application.
    static void Open(ISnmpToolsHost& host, const CUnitId& unit, CFleetwardenClientDoc* document, QWidget* parent);
    // What Open reads, through the dialog's own modules: on any thread.
    SSnmpV3UsersRead ReadUnit() const { return ReadSnmpV3Users(Remote(), m_mac, true); }
    // Fills the dialog with what ReadUnit read; false (after its message)
    // when the dialog cannot open.
    bool Fill(const SSnmpV3UsersRead& read);

    CListCtrlEx* UserList() const { return m_list; }
    QPushButton* CloneButton() const { return m_clone; }
    QPushButton* ModifyButton() const { return m_modify; }
    QPushButton* DeleteButton() const { return m_delete; }
    QPushButton* DisableButton() const { return m_disable; }
    const std::string& ConfiguredUser() const { return m_configuredUser; }
    // Selects the row of that user; false when there is none.
    bool SelectUser(const std::string& name);

public slots:
    void OnClone();
    void OnModify();
    void OnDelete();
    void OnDisableSnmpV1V2();
    void UpdateButtons();

private:
    SSnmpV3Remote Remote() const { return SSnmpV3Remote{m_query, m_units}; }
    // A wait of the dialog: it is held meanwhile; a lost session ends it.
    fwwait::SWait Wait(const QString& what);
    // A change to the unit still runs: says so; true when refused.
    bool RefuseSecondChange();
    // Sends `change` as a write to the unit (and the other targets); its
    // result lines go to the message log under `title`, then `after` runs.
    void Change(const QString& what, const QString& title, std::function<SSnmpV3Change()> change,
                std::function<void()> after);
    void ShowUsers(const SSnmpV3UsersRead& read);
    void ReloadUserList();
    void AddUserRow(int row);
    void ShowUserRow(CSnmpV3UserItem* item);
    // Modify once the user's group was read: the security dialog, then
    // the change.
    void ModifyUser(const CSnmpV3SecurityValues& in);
    CSnmpV3UserItem* Selected() const;
    QWidget* BoxParent();
    void Error(const QString& text);
    void ShowLog(const QString& title, const std::vector<std::string>& lines);

    ISnmpToolsHost& m_host;
    CUnitId m_unit;
    std::string m_mac;
    CFleetwardenClientDoc* m_document;
    VxCore::SnmpQuery_var m_query;
    VxCore::UnitCollection_var m_units;
    std::vector<CSnmpVarBind> m_cells;
    int m_columns = 0;
    std::string m_configuredUser;
    std::vector<std::string> m_groups;
    std::unique_ptr<CCorbaException> m_pending;

    CListCtrlEx* m_list;
    QPushButton* m_clone;
    QPushButton* m_modify;
    QPushButton* m_delete;
    QPushButton* m_disable;
};
