#pragma once

#include <memory>
#include <string>
#include <vector>

#include <QPoint>
#include <QString>
#include <QTreeWidgetItem>

class CFleetwardenClientDoc;
class CLeftView;
class CUnitId;
class CUnitTemplate;
class IFleetViewHost;
class QMenu;
class QTreeWidget;
class QWidget;

// Command ids of the unit tree's menus.
enum ETreeCommand {
    kCmdEditSnmp = 32779,
    kCmdExpand = 32780,
    kCmdCollapse = 32781,
    kCmdRefresh = 32785,
    kCmdAction1 = 32793,
    kCmdAction10 = 32802,
    kCmdProperties = 32803,
    kCmdAutodetect = 32805,
    kCmdDelete = 32806,
    kCmdTransferFromUnit = 32808,
    kCmdTransferToUnit = 32809,
    kCmdSnmpV3Users = 32811,
    kCmdSnmpPreferences = 32812,
    kCmdSynchronize = 32814,
    kCmdRefreshTree = 32843,
    kCmdServerProperties = 32847,
    kCmdTelnet = 32857,
    kCmdBrowser = 32858,
    kCmdSaveXml = 32860,
    kCmdSaveTgx = 32861,
};

// Context menu resources of the unit tree.
enum ETreeMenu { kMenuRoot = 142, kMenuUnitOnline = 143, kMenuGroupItem = 187, kMenuUnitOffline = 188, kMenuFolder = 189 };

// Builds one of the tree's context menus (the popup itself).
std::unique_ptr<QMenu> LoadTreeMenu(int menuId);

// Commands whose dialog or operation belongs to the window around the tree.
bool IsDelegatedCommand(int commandId);
// Greys the delegated commands the host has no implementation for (and a
// submenu left with nothing enabled).
void GreyMissingCommands(QMenu& menu, IFleetViewHost* host);
// Removes every entry with that command, also in submenus.
void RemoveCommand(QMenu& menu, int commandId);

// Re-reads the units from the server (live) off the GUI thread, one per
// step of the host's unit loop; their items follow the model's
// notifications, then the selection is shown again.
void RefreshUnitsOffThread(CLeftView* view, std::vector<CUnitId> units);

// The object behind one node of the unit tree. The tree item owns it.
class CTreeItemTemplate {
public:
    // Orders two siblings: negative, 0 or positive.
    using SortCompare = int (*)(CTreeItemTemplate* first, CTreeItemTemplate* second);

    CTreeItemTemplate();
    CTreeItemTemplate(const CTreeItemTemplate&) = delete;
    CTreeItemTemplate& operator=(const CTreeItemTemplate&) = delete;
    virtual ~CTreeItemTemplate();

    virtual QMenu* LoadContextMenu();
    // Without `destructive`, the menu offers no Delete (the list's title
    // band, where the target would be unclear).
    virtual bool TrackContextMenu(CLeftView* owner, const QPoint& screenPos, bool destructive = true);
    virtual bool OnCommand(int commandId);
    virtual void CreateChildren() {}
    virtual void Select();
    virtual void RefreshItem(bool recursive);
    virtual int GetItemKind() { return 2; }
    virtual void SortChildren(bool recursive, QTreeWidget* tree = nullptr);
    virtual void RebuildSubtree();
    virtual std::string GetLabel() = 0;
    virtual int GetMenuId() = 0;
    virtual int GetImage() = 0;
    virtual int GetSelectedImage() = 0;
    virtual bool HasChildren(bool forRefresh) = 0;
    virtual int GetViewIndex() = 0;
    virtual void FillView(QWidget* view) = 0;
    virtual void RefreshData(bool fromParent) = 0;
    virtual bool AcceptsUnit(int unitNumber) = 0;
    virtual SortCompare GetSortCallback() { return nullptr; }
    virtual CUnitTemplate* FindOrInsertUnit(int unitNumber, bool sort, int level, QTreeWidget* tree);
    virtual CUnitTemplate* FindUnitItem(int unitNumber);
    virtual bool RemoveUnit(int unitNumber);
    virtual bool NotifyUnit(int unitNumber, int code);
    virtual void CountUnits(int& online, int& offline);
    virtual void CollectUnitItems(std::vector<CTreeItemTemplate*>& items);
    // What identifies the item across a rebuild of the tree.
    virtual std::string GetStateKey() { return GetLabel(); }

    int GetDepth() const;
    bool IsUnitLevel(int level);
    bool HoldsUnits() { return IsUnitLevel(GetDepth()); }
    // The folder of the unit at `level`; null with `later` set while what
    // names it (the unit's record) is still being read: placed then.
    CTreeItemTemplate* CreateGroupFolder(int unitNumber, int level, bool* later = nullptr);
    CTreeItemTemplate* GetFirstChild() const;
    CTreeItemTemplate* GetNextSibling() const;
    // The children by position: a walk over them stays linear, where
    // GetNextSibling looks the item up in its parent each step.
    int ChildCount() const;
    CTreeItemTemplate* ChildAt(int index) const;
    void ShowMessageLog(const std::string& title, const std::string& lines);

    // Set at the first insertion only.
    void Attach(QTreeWidgetItem* item, CLeftView* view, CFleetwardenClientDoc* doc);
    QTreeWidgetItem* GetTreeItem() const { return m_item; }
    CLeftView* GetView() const { return m_view; }
    CFleetwardenClientDoc* GetDocument() const { return m_doc; }
    bool IsChildrenPending() const { return m_childrenPending; }
    void SetChildrenPending(bool pending) { m_childrenPending = pending; }
    // Expires with the item: what a caller keeps across a nested event loop.
    std::weak_ptr<const void> LifeHandle() const;

protected:
    IFleetViewHost* Host() const;

    QTreeWidgetItem* m_item = nullptr;
    CFleetwardenClientDoc* m_doc = nullptr;
    CLeftView* m_view = nullptr;
    bool m_childrenPending = true;
    std::unique_ptr<QMenu> m_menu;

private:
    // Made when first asked for: most items are never waited on.
    mutable std::shared_ptr<const int> m_life;
};

// Folder operations shared by the root and both folder kinds.
class CFolderOperations {
protected:
    void AutoDetectIn(CTreeItemTemplate& folder, const std::string& subnetPrefix);
    void SynchronizeUnitsIn(CTreeItemTemplate& folder);
    void DeleteAllUnitsIn(CTreeItemTemplate& folder);
    // Re-reads every unit of the folder from the server, unit by unit.
    void RefreshUnitsIn(CTreeItemTemplate& folder);
    // Auto-detection, deletion and synchronisation, for the root and folders.
    template <class T>
    static bool FolderCommand(T& folder, int commandId)
    {
        switch (commandId) {
        case kCmdAutodetect:
            folder.AutoDetect();
            return true;
        case kCmdDelete:
            folder.DeleteAllUnits();
            return true;
        case kCmdSynchronize:
            folder.SynchronizeUnits();
            return true;
        default:
            return false;
        }
    }
    // The unit list view of a root or folder.
    void FillUnitList(CTreeItemTemplate& folder, QWidget* view);
};

// The top item, "Fleetwarden".
class CWardenTemplate : public CTreeItemTemplate, protected CFolderOperations {
public:
    bool OnCommand(int commandId) override;
    void CreateChildren() override;
    int GetItemKind() override { return 3; }
    std::string GetLabel() override { return "Fleetwarden"; }
    int GetMenuId() override { return kMenuRoot; }
    int GetImage() override { return 0; }
    int GetSelectedImage() override { return GetImage(); }
    bool HasChildren(bool) override { return true; }
    int GetViewIndex() override;
    void FillView(QWidget* view) override { FillUnitList(*this, view); }
    void RefreshData(bool fromParent) override;
    bool AcceptsUnit(int unitNumber) override;

    virtual void AutoDetect() { AutoDetectIn(*this, std::string()); }
    virtual void ShowServerProperties();
    virtual void SynchronizeUnits() { SynchronizeUnitsIn(*this); }
    virtual void DeleteAllUnits() { DeleteAllUnitsIn(*this); }
    virtual void RefreshTree() { RebuildSubtree(); }
};

// Both folder kinds: menu, view, refresh and folder commands.
class CGroupFolderTemplate : public CTreeItemTemplate, protected CFolderOperations {
public:
    CGroupFolderTemplate(long groupId) : m_groupId(groupId) {}
    long GetGroupId() const { return m_groupId; }

    bool OnCommand(int commandId) override;
    int GetItemKind() override { return 3; }
    int GetMenuId() override { return kMenuFolder; }
    int GetSelectedImage() override { return GetImage(); }
    bool HasChildren(bool) override { return true; }
    int GetViewIndex() override;
    void FillView(QWidget* view) override { FillUnitList(*this, view); }
    void RefreshData(bool fromParent) override;

    virtual void AutoDetect() { AutoDetectIn(*this, std::string()); }
    virtual void SynchronizeUnits() { SynchronizeUnitsIn(*this); }
    virtual void DeleteAllUnits() { DeleteAllUnitsIn(*this); }

protected:
    const long m_groupId;
};

// A subnet or address label as the tree orders it: by its numbers, labels
// that are no address after every address.
struct CSubnetSortKey {
    explicit CSubnetSortKey(std::string text);
    int Compare(const CSubnetSortKey& other) const;

    std::string label;
    int values[4] = {0, 0, 0, 0};
    bool isAddress = false;
};

// The folder of one value of a built-in group (unit type, software version,
// online status, subnet).
class CStaticGroupFolderTemplate : public CGroupFolderTemplate {
public:
    CStaticGroupFolderTemplate(std::string label, long groupId) : CGroupFolderTemplate(groupId), m_label(std::move(label)) {}
    std::string GetLabel() override { return m_label; }
    int GetImage() override { return 43; }
    bool AcceptsUnit(int unitNumber) override;
    SortCompare GetSortCallback() override;
    void AutoDetect() override;

    static int CompareSubnets(CTreeItemTemplate* first, CTreeItemTemplate* second);

private:
    const std::string m_label;
};

// The folder of one instance of a virtual group; value -1 is "<Unknown>".
class CVirtualGroupFolderTemplate : public CGroupFolderTemplate {
public:
    CVirtualGroupFolderTemplate(long groupId, long value) : CGroupFolderTemplate(groupId), m_value(value) {}
    long GetValue() const { return m_value; }
    std::string GetLabel() override;
    int GetImage() override { return 42; }
    bool AcceptsUnit(int unitNumber) override;
    SortCompare GetSortCallback() override { return &CompareFolders; }

    static int CompareFolders(CTreeItemTemplate* first, CTreeItemTemplate* second);

private:
    const long m_value;
};

// Begins the application's wait cursor, ends it on the way out.
class CWaitCursor {
public:
    explicit CWaitCursor(IFleetViewHost* host);
    ~CWaitCursor();
    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;

private:
    IFleetViewHost* m_host;
};

// A node of the unit tree; owns its item object.
class CTreeItem : public QTreeWidgetItem {
public:
    explicit CTreeItem(CTreeItemTemplate* object) : m_object(object) {}
    CTreeItemTemplate* Object() const { return m_object.get(); }
    bool operator<(const QTreeWidgetItem& other) const override;
    // Keeps the label as a sort key, so a sort of 100,000 siblings does not
    // unpack two texts per comparison.
    void setData(int column, int role, const QVariant& value) override;

    // The comparison of the sort under way (null: by label).
    static CTreeItemTemplate::SortCompare s_compare;

private:
    std::unique_ptr<CTreeItemTemplate> m_object;
    QString m_label;
};
