#pragma once

#include <QMainWindow>

#include "client/async/WorkOwner.h"
#include <QPointer>
#include <functional>
#include <map>

class CChildFrame;
class CMessageLogDlg;
class CConnectionDocument;
class CFleetwardenClientApp;
class QAction;
class QComboBox;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QProgressBar;
class QPushButton;
class QToolBar;

// Copies `from` into `to` item by item (separators, items with their text,
// id and state, sub-menus); a chosen copy calls onCommand with the id.
void CopyMenu(const QMenu& from, QMenu& to, const std::function<void(int)>& onCommand);

// The client's main window: the connection windows in an MDI area, the
// main toolbar, the view toolbar with the Hierarchy and Filter selectors of
// the active connection window, the status bar with its progress bar and
// the "Tree &Item" menu. It shows the waits' lines; the line sink is its
// second base, so it leaves before the window's children (the status bar,
// the views whose work ends as they go) are deleted.
class CMainFrame : public QMainWindow, public fwwait::ILineSink {
    Q_OBJECT
public:
    explicit CMainFrame(CFleetwardenClientApp& app);
    ~CMainFrame() override;

    void RestoreWindowPlacement();
    virtual void RestoreBarVisibility();

    // A new connection window for the document (shown by ActivateFrame).
    CChildFrame* AddChildFrame(CConnectionDocument& document);
    CChildFrame* GetActiveChildFrame() const;
    std::vector<CChildFrame*> GetChildFrames() const;
    QMdiArea* GetMdiArea() const { return m_mdi; }

    void FillHierarchySelector(CChildFrame* frame);
    void FillFilterSelector(CChildFrame* frame);
    QComboBox* GetHierarchySelector() const { return m_hierarchyBox; }
    QComboBox* GetFilterSelector() const { return m_filterBox; }
    QToolBar* GetMainToolBar() const { return m_mainBar; }
    QToolBar* GetViewToolBar() const { return m_viewBar; }
    QProgressBar* GetProgress() const { return m_progress; }
    // The progress bar's Cancel: shown with a handler, hidden with none.
    void ShowCancel(std::function<void()> onCancel);
    QPushButton* GetCancelButton() const { return m_cancel; }
    // The text over the empty window area ("Not connected ...").
    QLabel* GetEmptyState() const { return m_empty; }
    QMenu* GetTreeItemMenu() const { return m_treeItemMenu; }
    QAction* GetAction(int command) const;

    // Saves placement and bars; nothing while minimized.
    void SavePlacement();

public slots:
    void OnProgressStart(int steps);
    void OnProgressStep();
    void OnProgressEnd();
    // The activation request of the automation entry (owns the pattern).
    void OnActivationRequest(QString* pattern);
    void OnMdiChildActivated(QMdiSubWindow* window);
    void OnHierarchySelected(int index);
    void OnFilterSelected(int index);
    void SetStatusText(const QString& text);
    // Adds a write's line to the write log, a window that does not take
    // the focus, opened at its first line.
    void LogWriteOutcome(const QString& line);
    // The waits' lines take no click: a cancelled read is said in the status
    // bar, a write that went on and its outcome there too and in the write
    // log, a window that does not take the focus.
    void SayLine(const QString& line, fwwait::ELine kind) override;
    QWidget* LineWindow() const override { return const_cast<CMainFrame*>(this); }

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QAction* AddCommand(QMenu* menu, int command, const QString& text, bool enabled = true);
    void CreateMenus();
    void CreateToolBars();
    void OnCommand(int command);
    void FillTreeItemMenu();
    void UpdateCommandStates();
    void UpdateEmptyState();
    void OnClearOidsCache(CChildFrame* frame);

    CFleetwardenClientApp& m_app;
    QMdiArea* m_mdi;
    QToolBar* m_mainBar = nullptr;
    QToolBar* m_viewBar = nullptr;
    QProgressBar* m_progress = nullptr;
    QPushButton* m_cancel = nullptr;
    std::function<void()> m_onCancel;
    QLabel* m_empty = nullptr;
    QComboBox* m_hierarchyBox = nullptr;
    QComboBox* m_filterBox = nullptr;
    QMenu* m_treeItemMenu = nullptr;
    QPointer<CMessageLogDlg> m_writeLog;
    std::map<int, QAction*> m_actions;
    bool m_showMain = true;
    bool m_showView = true;
    bool m_showStatus = true;
    bool m_filling = false;
    bool m_saved = false;
    QPointer<QMdiSubWindow> m_lastActive;
};
