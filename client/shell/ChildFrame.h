#pragma once

#include <QPointer>
#include <QWidget>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "client/async/WorkOwner.h"
#include "client/session/Filter.h"
#include "client/session/Hierarchies.h"
#include "client/shell/QueuedRelay.h"
#include "client/shell/fleetview/FleetViewHost.h"

class CConnectionDocument;
class CFleetwardenClientApp;
class CLeftView;
class CRightViewContainer;
class QLabel;
class QMenu;
class QPushButton;
class QSplitter;

// The window of one connection: the unit tree on the left, the right-hand
// views on the right, the connection's current hierarchy and filter.
class CChildFrame : public QWidget, public IFleetViewHost {
    Q_OBJECT
public:
    CChildFrame(CConnectionDocument& document, CFleetwardenClientApp& app, QWidget* parent = nullptr);
    ~CChildFrame() override;

    CConnectionDocument* GetDocument() const { return m_document; }
    QSplitter* GetSplitter() const { return m_splitter; }
    // The main window's status line for this window: why it is greyed, if it is.
    QString StatusText() const;
    CLeftView* GetLeftView() const { return m_tree; }
    CRightViewContainer* GetRightViewContainer() const { return m_views; }

    // First showing: saved options, hierarchy and filter; opens maximized.
    void ActivateFrame();
    bool IsActivated() const { return m_activated; }

    CHierarchy* GetCurrentHierarchy() override;
    const CFilter* GetCurrentFilter() override;
    void SetHierarchy(const std::string& name, bool refresh);
    void SetFilter(const std::string& name, bool refresh);
    void ReapplyHierarchy() override;
    void ReapplyFilter() override;
    std::string GetCurrentHierarchyName() const { return m_hierarchy.GetName(); }
    std::string GetCurrentFilterName() const { return m_filter.GetName(); }
    void GetHierarchyNames(std::vector<std::string>& names);
    void GetFilterNames(std::vector<std::string>& names);

    // After a new hierarchy or filter: the root opened, the tree re-sorted.
    void ExpandRootAndResort();
    // Selects and shows the unit's item in the tree; false when it has none.
    bool SelectUnit(int unitNumber);

    bool IsShowUnitsOn() override { return m_showUnits; }
    void OnShowUnits();
    // "&Reports...": the Reports dialog for this window's tree.
    void OnReports();
    // "&Hierarchies..." and "&Filters...": the list dialogs; the tree follows
    // a change of the active one.
    void OnHierarchies();
    void OnFilters();
    // "&Groups...": the virtual groups dialog; the tree is rebuilt whenever
    // it applied a change that the tree shows, Cancel afterwards included.
    void OnGroups();
    // "&Find Unit..." on this window's tree.
    void OnFindUnit();
    // The unit detection dialog; a subnet folder's "a.b.c" fills the subnet.
    void OnAutodetect(const std::string& subnetPrefix);
    // Reloads the document off the GUI thread and rebuilds the tree.
    void OnRefresh();
    // The context menu of the selected tree item (null when none) and the
    // tree's handling of a command chosen from its copy.
    QMenu* GetSelectionMenu();
    void OnTreeCommand(int command);
    // Refresh with the root (or nothing) selected reloads the document off
    // the GUI thread; other items and commands go to the tree.
    void OnTreeCommandOrRefresh(int command);
    // The help context: 0x20000 plus the kind of the selected tree item.
    unsigned GetHelpContext();

    // Writes the frame's settings (also when it is destroyed).
    void SaveSettings();

    // The band that says the server is gone, with its Reconnect.
    QWidget* GetLostBanner() const { return m_lostBanner; }
    QPushButton* GetReconnectButton() const { return m_reconnect; }
    void OnReconnect();

    // What the fleet views ask of their window.
    int GetViewOption() override;
    bool IsIconTreeOptionOn() override;
    bool IsEditionRefreshDataOn() override;
    void BeginWaitCursor() override;
    void EndWaitCursor() override;
    void ProgressStart(int steps) override;
    void ProgressStep() override;
    void ProgressEnd() override;
    void HandleCorbaException(CCorbaException* e) override;
    // True, having said why, while the document's model is being reloaded:
    // commands that act on it wait for the reload.
    bool RefusedWhileReloading();
    void ShowServerProperties() override;
    bool RunUnitCommand(int commandId, const CUnitId& unit) override;
    bool RunFolderCommand(int commandId, const std::string& subnetPrefix) override;
    bool HasCommand(int commandId) override;
    void RefreshDocument() override { OnRefresh(); }
    bool RunUnitLoop(int count, std::function<void(int)> work, std::function<void(int)> done,
                     std::function<void(bool)> finished) override;
    void ShowMessageLog(const std::string& title, const std::string& lines) override;
    std::shared_ptr<fwwait::CWorkOwner> WorkOwner() override;
    // A unit loop runs (its Cancel stops it before the next unit).
    bool IsUnitLoopRunning() const override { return m_loopRunning; }
    void CancelUnitLoop();

signals:
    void HierarchyChanged();
    void FilterChanged();
    // A refresh reloaded the document.
    void Refreshed();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void RebuildTree();
    void RebuildFromRoot();
    void RefreshSelection();
    void OnDeleteKey();
    bool IsMinimized() const;
    void EndUnitLoop();
    void OnConnectionState(bool lost, const QString& reason);
    // Windows parented below the panes stay operable while the panes are
    // greyed out.
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool IsBelowPanes(const QWidget* window) const;
    void EnableWindowsBelowPanes();
    // The document's reload: the panes wait greyed while a cancelled one
    // runs on, then every window shows what it loaded.
    void OnReloadWait(bool waiting);
    void OnReloadEnded(bool loaded);
    // A lost session met by a unit loop goes to the application once no
    // window is held.
    void ReportAfterWaits(CCorbaException* e);
    template <class F>
    void GuardedAfterWaits(F&& f);

    QPointer<CConnectionDocument> m_document;
    CFleetwardenClientApp& m_app;
    QSplitter* m_splitter = nullptr;
    CLeftView* m_tree = nullptr;
    CRightViewContainer* m_views = nullptr;
    QWidget* m_lostBanner = nullptr;
    QLabel* m_lostText = nullptr;
    QPushButton* m_reconnect = nullptr;
    bool m_watchingWindows = false;
    bool m_showUnits = false;
    bool m_activated = false;
    bool m_saved = false;
    bool m_reloading = false;
    CHierarchy m_hierarchy;
    CFilter m_filter;
    // The unit loop's worker posts through this relay, which the window
    // detaches when it goes: the window never waits for the worker.
    std::shared_ptr<CQueuedRelay<CChildFrame>> m_loopRelay;
    bool m_loopRunning = false;
    std::shared_ptr<std::atomic<bool>> m_cancel;
    // Takes what the waits of this window and of the dialogs opened over it
    // threw: this connection's lost session, not the active window's.
    fwwait::CFailureFunction m_failures;
};
