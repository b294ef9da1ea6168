#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <QString>

#include "client/session/UnitInfo.h"
#include "client/shell/fleetview/TreeItemTemplate.h"

// A unit's label by the ViewOption setting.
std::string BuildUnitLabel(const CUnitId& unit, const CUnitInfo& record, int viewOption);

// Splits a unit type's action list: the configuration-file actions come off
// the list and set their flags.
std::vector<std::string> SplitUnitActions(std::vector<std::string> actions, bool displayNames, bool& canTransferToUnit,
                                          bool& canSaveXml, bool& canSaveScript);

// The picture of a unit: by state, icon family (0 to 4) and SNMP version.
int UnitImageIndex(bool online, long configStatus, long snmpVersion, int iconKind);

// What the unit's context menu depends on.
struct CUnitMenuState {
    // (action name, display name), sorted by display name.
    std::vector<std::pair<std::string, std::string>> actions;
    bool canTransferToUnit = false;
    bool canSaveXml = false;
    bool canSaveScript = false;
    bool excludeConfigurationFile = false;
    bool excludeUploadConfig = false;
    bool loaded = false;
    bool online = false;
    long snmpVersion = 0;
    bool excludeSnmpV3Menu = false;
    bool telnet = false;
    bool browser = false;
    // False while the type's descriptions are not held: what depends on
    // them is greyed.
    bool typeKnown = true;
};

// Fits the online unit's menu (143) to the unit.
void AdjustUnitMenu(QMenu& popup, const CUnitMenuState& state);

// One unit of the tree, and the base of every settings-group item of that
// unit (group-item flag on).
class CUnitTemplate : public CTreeItemTemplate {
public:
    using ActionPair = std::pair<std::string, std::string>;

    CUnitTemplate(const CUnitId& unit, bool groupItem);

    QMenu* LoadContextMenu() override;
    bool OnCommand(int commandId) override;
    void CreateChildren() override;
    void RefreshItem(bool) override { CTreeItemTemplate::RefreshItem(false); }
    int GetItemKind() override { return 4; }
    void SortChildren(bool, QTreeWidget*) override {}
    std::string GetLabel() override;
    int GetMenuId() override;
    int GetImage() override;
    int GetSelectedImage() override { return GetImage(); }
    bool HasChildren(bool forRefresh) override;
    int GetViewIndex() override;
    void FillView(QWidget* view) override;
    void RefreshData(bool fromParent) override;
    bool AcceptsUnit(int) override { return false; }
    SortCompare GetSortCallback() override;
    CUnitTemplate* FindUnitItem(int unitNumber) override;
    bool RemoveUnit(int unitNumber) override;
    bool NotifyUnit(int unitNumber, int code) override;
    void CountUnits(int& online, int& offline) override;
    void CollectUnitItems(std::vector<CTreeItemTemplate*>& items) override;
    std::string GetStateKey() override { return m_unitId.GetMacAddress(); }

    virtual void RunAction(unsigned index);
    virtual void Edit() { Delegate(kCmdProperties); }
    virtual void OpenTelnetSession() { Delegate(kCmdTelnet); }
    virtual void OpenInternetBrowser() { Delegate(kCmdBrowser); }
    virtual void AutoDetect() { Delegate(kCmdAutodetect); }
    virtual void Delete();
    virtual void TransferConfigFromUnit() { Delegate(kCmdTransferFromUnit); }
    virtual void TransferConfigToUnit() { Delegate(kCmdTransferToUnit); }
    virtual void SaveConfigToXml() { Delegate(kCmdSaveXml); }
    virtual void SaveConfigToTgxScript() { Delegate(kCmdSaveTgx); }
    virtual void EditSnmpV3Users() { Delegate(kCmdSnmpV3Users); }
    virtual void EditSnmpPreferences() { Delegate(kCmdSnmpPreferences); }
    // What the model says of the unit (codes of IUnitUpdateSink, and 0: a
    // write of this client changed its record, 4: its type may have
    // changed). What needs the server is read on a worker and shown when
    // it comes.
    virtual void OnUnitNotification(unsigned code);

    // The record as the collection holds it, never asked of the server
    // here: one not held is read on a worker (see CLeftView::WantUnitRecord).
    void RefreshUnitInfo();
    QTreeWidgetItem* GetOwnerItem() const;
    // With "Refresh data before opening", a Refresh and then `then`, else
    // `then(true)` at once.
    void RefreshBeforeEdit(std::function<void(bool answered)> then);
    void FindUnitsSupporting(const std::vector<std::string>& names, std::vector<CUnitId>& units);
    // Queues one unit notification per unit to the tree view, in order.
    static void PostUnitNotifications(const std::vector<CUnitId>& units, CLeftView* view, int code);
    // Makes a unit's settings-group items; set once by the configuration
    // pages, which live above this library.
    using ChildCreator = void (*)(CUnitTemplate& unit);
    static void SetChildCreator(ChildCreator creator);
    // The type's actions; none while the type's descriptions are not held.
    std::vector<std::string> GetUnitActionLists(bool displayNames, bool& canTransferToUnit, bool& canSaveXml,
                                                bool& canSaveScript);
    // 0 plain, 1 "IconeKestrel", 2 "IconeFxsEntreprise", 3 "IconeFxo",
    // 4 "IconeFxsResidentiel".
    int GetIconKind();

    const CUnitId& GetUnitId() const { return m_unitId; }
    const CUnitInfo& GetUnitInfo() const { return m_record; }
    bool IsGroupItem() const { return m_groupItem; }
    const std::vector<ActionPair>& GetActions() const { return m_actions; }

    // RefreshData's reads off the GUI thread: returns at once, the view held
    // meanwhile and the wait told as `what` ("Reading unit M…" when empty).
    // Once they are over the item shows the fresh record and `then(answered)`
    // runs: whether the unit answered, false when the item left the tree
    // meanwhile (`then` then touches no item). A cancel drops both.
    void Refresh(bool fromParent, const QString& what = QString(),
                 std::function<void(bool answered)> then = nullptr);

    // The unit type's descriptions are held: the menu and the groups know
    // what the type has.
    bool IsTypeKnown();

protected:
    // What the type's held descriptions say; false while they are not held.
    bool Supports(const char* name);
    // Reads the record (and for code 4 the type) again on a worker, then
    // shows them.
    void ReadAgain(unsigned code);
    void ShowReadAgain(unsigned code, const CUnitId& typed, bool typeChanged);
    // Commands whose operations belong to the window around the tree.
    void Delegate(int commandId);

    CUnitId m_unitId;
    CUnitInfo m_record;
    const bool m_groupItem;
    std::vector<ActionPair> m_actions;
};
