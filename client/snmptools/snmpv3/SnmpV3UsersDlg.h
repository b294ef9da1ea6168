#pragma once

#include <QDialog>
#include <QTreeWidgetItem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "VxCore.h"
#include "client/session/UnitInfo.h"
#include "client/snmptools/mib/MibNode.h"

class CCorbaException;
class CFleetwardenClientDoc;
class ISnmpToolsHost;
class CListCtrlEx;
class QPushButton;
struct CSnmpV3SecurityValues;

// One row of the user list: a user of the unit's USM table.
class CSnmpV3UserItem : public QTreeWidgetItem {
public:
    int m_cellBase = 0;
    std::string m_userName;
    int m_securityLevel = 1;   // 1 noAuthNoPriv, 2 authNoPriv, 3 authPriv
    int m_authProtocol = -1;   // -1 none, 0 MD5, 1 SHA
    int m_privProtocol = -1;   // -1 none, 0 or more DES
    std::string m_group;       // read by Modify
};

// The SNMPv3 users of one unit: list, clone, modify the configured user,
// delete, and switch SNMPv1/v2c off, each on a choice of target units with
// one block of result lines per unit.
class CSnmpV3UsersDlg : public QDialog {
    Q_OBJECT
public:
    // Takes over both references.
    CSnmpV3UsersDlg(ISnmpToolsHost& host, const CUnitId& unit, CFleetwardenClientDoc* document,
                    VxCore::SnmpQuery_ptr query, VxCore::UnitCollection_ptr units, QWidget* parent = nullptr);
    ~CSnmpV3UsersDlg() override;

    // Reads the user table and the configured user; false (after its
    // message) when the dialog cannot open.
    bool OnInitDialog();
    // OnInitDialog, then the dialog through the host's runner. A CORBA
    // failure on the way ends the dialog and is thrown as CCorbaException*.
    int DoModal();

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
    // A remote call with its reason text on failure ("" on success); a CORBA
    // failure passes on.
    static bool Guard(const std::function<void()>& call, std::string& reason);
    // Guard's call as a read under the wait rule; CWaitCancelled on Cancel.
    static bool Read(const QString& what, const std::function<void()>& call, std::string& reason);
    // The server's modules, copied into a write that may outlive the dialog.
    struct SRemote {
        VxCore::SnmpQuery_var query;
        VxCore::UnitCollection_var units;
    };
    // A slot's edge: a CORBA failure ends the dialog and waits for DoModal.
    void Safely(const std::function<void()>& work);
    bool RefreshUserList();
    void ReloadUserList();
    void ClearUserList();
    void AddUserRow(int row);
    void ShowUserRow(CSnmpV3UserItem* item);
    void UpdateGroupList();
    // Each failure leaves a line in `errors`, shown once the write is over.
    static void RemovePrivacy(const SRemote& remote, const std::string& mac, const std::string& user,
                              std::vector<std::string>& errors);
    static void RemoveAuthentication(const SRemote& remote, const std::string& mac, const std::string& user,
                                     std::vector<std::string>& errors);
    // The changes of Modify on every target: the result lines, and the
    // failures to take privacy or authentication away.
    static std::pair<std::vector<std::string>, std::vector<std::string>> ModifyOnTargets(
        const SRemote& remote, const CSnmpV3SecurityValues& out, const std::string& user, const std::string& rowGroup,
        int rowLevel);
    CSnmpV3UserItem* Selected() const;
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
