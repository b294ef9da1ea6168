#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QIcon>
#include <QPointer>
#include <QTreeWidget>

#include "client/controls/UnitPlacement.h"

class CFleetwardenClientDoc;
class CLeftView;
class CPrompter;
class CRightViewContainer;
class CSlicedFill;
class CTreeItemTemplate;
class CUnitId;
class IFleetViewHost;
namespace fwwait {
class CFailure;
class CWorkOwner;
}

// A read for a page or the tree met a lost connection: the window's handler
// gets it once no window is held (the operator is offered to reconnect then,
// not inside another wait). Other failures are the reader's to say.
void HandOnLostConnection(CLeftView* tree, fwwait::CFailure& failure);

// The 44 pictures of the unit tree (24 x 16), by index.
const std::vector<QIcon>& TreeImages();

// Update hints of a document to its views.
enum EViewHint { kHintUnitAdded = 1, kHintUnitsAdded = 2, kHintUnitRemoved = 3, kHintViewOptions = 4 };

// The left pane of a connection window: the unit tree laid out by the
// window's current hierarchy and filter.
class CChildItemsHold;

class CLeftView : public QTreeWidget, public IUnitPlacement {
    Q_OBJECT
public:
    CLeftView(CFleetwardenClientDoc& doc, IFleetViewHost& host, CPrompter& prompter, QWidget* parent);
    ~CLeftView() override;

    CFleetwardenClientDoc& GetDocument() override { return m_doc; }
    IFleetViewHost& GetHost() { return m_host; }
    // The owner of the window's background work (its host's).
    fwwait::CWorkOwner& Work();
    CPrompter& GetPrompter() { return m_prompter; }
    void SetViewContainer(CRightViewContainer* container) { m_container = container; }
    CRightViewContainer* GetViewContainer() const { return m_container; }

    // First update: the root item and the whole tree.
    void OnInitialUpdate();
    void OnUpdate(int hint, int unitNumber = -1);

    QTreeWidgetItem* InsertTemplateItem(CTreeItemTemplate* object, QTreeWidgetItem* parent, bool sort,
                                        QTreeWidget* tree = nullptr);
    void RefreshItemState(QTreeWidgetItem* item, bool checkChildren);
    QTreeWidgetItem* RefreshSelection();
    // A unit placed in this tree: the list of a folder selected above it
    // is filled again, once for a batch of units (one that leaves the tree
    // refreshes the selection itself).
    void FollowPlacedUnit(QTreeWidgetItem* unit);
    // A unit's child items while they are held are kept: the deletion is
    // remembered and done as a rebuild once the last hold ends.
    void DeleteChildItems(QTreeWidgetItem* item, bool collapseFirst);
    // Held while an Edit of one of the unit's items runs, so a notification
    // delivered by its nested event loops frees none of them. The rebuild
    // a release owes is queued: the Edit's own frames are gone by then.
    void HoldChildItems(int unitNumber);
    void ReleaseChildItems(int unitNumber);
    bool AreChildItemsHeld(int unitNumber) const { return m_childHolds.count(unitNumber) > 0; }
    void DeleteItem(QTreeWidgetItem* item);
    void DeleteItemAndEmptyParents(CTreeItemTemplate* object);
    void RebuildTree();
    void RebuildSubtree(CTreeItemTemplate* object);
    void ResortTree();
    void ExpandItem(CTreeItemTemplate* object);
    bool SelectUnit(int unitNumber);
    void CollectUnitFolders(std::vector<CTreeItemTemplate*>& folders);
    int GetSelectedItemKind();
    CTreeItemTemplate* GetSelectedTemplate();
    CTreeItemTemplate* GetParentTemplate(QTreeWidgetItem* item);
    CTreeItemTemplate* GetRootTemplate();
    bool IsShowUnitsOn();

    // What the document does for its tree (root, filling, one new unit).
    void InsertRootItem();
    // Fills the tree below its root: at once for a fleet that fits in one
    // slice, else from the event loop, the window held meanwhile (see
    // FillSlices.h). A fill under way is dropped for the new one.
    void FillTree();
    void AddUnitToTree(int unitNumber);
    // A fill runs on: the steps that need the whole tree wait for its end.
    bool IsFilling() const;
    // Runs `step` now, or once the fill under way has ended (in order).
    void AfterFill(std::function<void()> step);
    // Deletes a unit on the server, then from the caches and the tree: the
    // call returns at once, the window held until the server answers. False
    // when nothing started (a write to the unit still runs: said).
    bool DeleteUnit(const CUnitId& unit);
    // The unit type's descriptions, read on a worker when they are not
    // held (once at a time per type); the items of its units and the page
    // shown follow when they come. The tree never waits on them.
    void WantUnitType(long unitType);
    // What the tree draws of a unit comes from what the collection holds;
    // what it lacks (the record and product) is read here on a worker, in
    // batches, a unit at most once at a time. Its item, place, list row and
    // overview follow when the read ends; a read that failed is asked again
    // by the next gesture, not by its own showing.
    void WantUnitRecord(int unitNumber);
    // The virtual groups whose links place a unit in this tree (its
    // hierarchy's and its filter's), read with the records.
    std::vector<long> LinkedGroupsWanted();
    // Records or links are being read, or wanted by the next batch.
    bool RecordReadsUnderWay() const;

    // What is open and selected, by the items' keys from the root down, so
    // a rebuilt tree can show it again.
    struct CTreeState {
        std::set<std::vector<std::string>> expanded;
        std::vector<std::string> selected;
    };
    CTreeState SaveState();
    void RestoreState(const CTreeState& state);

    static CTreeItemTemplate* TemplateOf(QTreeWidgetItem* item);

    // The tree's placement for other trees (the target-unit dialog's).
    void PlaceUnits(QTreeWidget& tree, const std::vector<int>& unitNumbers) override;
    QTreeWidgetItem* PlaceUnit(QTreeWidget& tree, int unitNumber) override;
    bool PlacedUnit(QTreeWidgetItem* item, CUnitId& unit) override;
    std::vector<QTreeWidgetItem*> PlacedUnitsBelow(QTreeWidgetItem* item) override;
    void RemovePlacedUnit(QTreeWidgetItem* item) override;

    // What identifies the item across a rebuild: the keys from the root down.
    std::vector<std::string> KeyPath(QTreeWidgetItem* item);

public slots:
    // Menu, toolbar and keyboard commands for the selected item.
    void OnMenuCommand(int commandId);
    // A unit notification (codes 0 to 4, and 5: the server no longer lists
    // the unit), queued from any thread.
    void OnUnitNotification(int unitNumber, int code);
    void OnResortTree(bool recursive);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnSelectionChanged();
    // Before `item`'s children (and `itself`, the item) leave the tree: a
    // selection among them goes to what holds them.
    void MoveSelectionOutOf(QTreeWidgetItem* item, bool itself);
    void OnItemExpanding(QTreeWidgetItem* item);
    void ExpandAll(QTreeWidgetItem* item);
    void CollapseAll(QTreeWidgetItem* item);
    void CollectFolders(QTreeWidgetItem* item, std::vector<CTreeItemTemplate*>& folders);
    void FillEnded();
    // A unit type's descriptions came (or could not be read).
    void UnitTypeLoaded(long unitType);
    void ReadWantedRecords();
    // Shows what a batch read (or all that is held when it failed).
    void ShowUnitRecords(const std::vector<int>& units);
    // Units whose record came while the tree was filling, placed as it ends
    // unless the fill placed them.
    void PlaceUnitsLeftOut();
    // A unit placed once its record came, after a restore that could not
    // find it: its folders open and it is selected again as saved, unless
    // the operator has moved the selection meanwhile.
    void RestorePlacedLater(QTreeWidgetItem* unit);
    // Once the operator or the tree selects anything, a unit placed later
    // no longer takes the selection.
    void DropLateSelection()
    {
        if (m_lateRestore) {
            m_lateRestore->selectionStands = false;
        }
    }
    // A unit the server no longer lists leaves the tree, once no modal
    // window is up and no Edit holds its items: an open dialog and the
    // answer it waits for still show them. Looked at again when a window is
    // unblocked and when an Edit lets its items go.
    void RemoveUnitWhenFree(int unitNumber);
    void RemoveDueUnits();
    // Runs a handler; a CORBA failure goes to the host.
    void Guarded(const std::function<void()>& f);

    CFleetwardenClientDoc& m_doc;
    IFleetViewHost& m_host;
    CPrompter& m_prompter;
    CRightViewContainer* m_container = nullptr;
    bool m_initialised = false;
    // Unit number: holds, and the units whose rebuild waits for them.
    // The holds' own end, when the view goes first.
    friend class CChildItemsHold;
    void DropChildItemHolds();
    std::map<int, int> m_childHolds;
    std::set<CChildItemsHold*> m_holdObjects;
    std::set<int> m_rebuildsDue;
    std::set<int> m_removalsDue;
    // Removals are due: the application's unblocked windows are watched.
    bool m_watchingUnblocks = false;
    // The tree fill under way (a CTreeFill).
    QPointer<CSlicedFill> m_fill;
    std::vector<std::function<void()>> m_afterFill;
    // A refresh of the selection waits among them.
    bool m_selectionDue = false;
    // A refresh of the selection for units placed is queued.
    bool m_placedFollowDue = false;
    // Unit types whose descriptions a worker reads now.
    std::set<long> m_typeLoads;
    // Units whose record is wanted by the next batch; the units of the
    // batch under way (or being shown); whether a batch is due or under way.
    std::set<int> m_recordsWanted;
    std::set<int> m_recordsReading;
    bool m_recordBatch = false;
    std::set<int> m_placeAfterFill;
    // The last restore, while records it may still place are being read;
    // `seen`: the folders it has opened or found, which are left as they
    // are; `selectionStands`: the selection it left is still the tree's.
    struct CLateRestore {
        CTreeState state;
        std::set<std::vector<std::string>> seen;
        bool selectionStands = true;
    };
    std::optional<CLateRestore> m_lateRestore;
};

// Holds a unit's child items for its scope (see CLeftView::HoldChildItems);
// the view may be gone by its end.
class CChildItemsHold {
public:
    CChildItemsHold(CLeftView* view, int unitNumber);
    ~CChildItemsHold();
    CChildItemsHold(const CChildItemsHold&) = delete;
    CChildItemsHold& operator=(const CChildItemsHold&) = delete;

private:
    friend class CLeftView;
    // Cleared by the view's destructor, before the view's members go: a
    // hold that ends after the view (an operation's continuation dropped
    // while the view's children are deleted) touches nothing.
    CLeftView* m_view;
    const int m_unitNumber;
};

