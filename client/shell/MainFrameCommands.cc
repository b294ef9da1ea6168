/*
 * Builds the main window's menus and toolbars and carries out their commands. AddCommand keeps one
 * action per command id in m_actions, so a menu entry and a toolbar button with the same id share
 * their icon, mark and enabled state. A trigger goes to OnCommand, which hands it to the
 * application or the active connection window, or flips a bar, and then UpdateCommandStates sets
 * marks and enabled states anew from the real state. CreateMenus registers the actions that
 * CreateToolBars looks up, so it has to run first. The "Tree &Item" menu stands apart: it is
 * copied from the active window's selection menu each time it opens.
 */
#include "client/shell/MainFrame.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>

#include "client/shell/ChildFrame.h"
#include "client/shell/ClientApp.h"
#include "client/shell/ConnectionDocument.h"
#include "common/qt/Prompter.h"

// The main window's menus, toolbars and commands.

QAction* CMainFrame::AddCommand(QMenu* menu, int command, const QString& text, bool enabled)
{
    // An id seen before returns its existing action, and the text and enabled arguments are then
    // ignored; only the first call for an id decides them. A null menu registers the action
    // without placing it anywhere.
    auto it = m_actions.find(command);
    QAction* action = nullptr;
    if (it != m_actions.end()) {
        action = it->second;
    } else {
        action = new QAction(text, this);
        action->setData(command);
        action->setEnabled(enabled);
        // The id is captured by value, so every action reaches the same OnCommand and is told
        // apart there.
        connect(action, &QAction::triggered, this, [this, command] { OnCommand(command); });
        m_actions[command] = action;
    }
    if (menu) menu->addAction(action);
    return action;
}

// Returns null for an id that AddCommand never registered. Several callers here use the result
// directly, so an id they name must first be added in CreateMenus.
QAction* CMainFrame::GetAction(int command) const
{
    auto it = m_actions.find(command);
    return it == m_actions.end() ? nullptr : it->second;
}

void CMainFrame::CreateMenus()
{
    QMenu* file = menuBar()->addMenu("&File");
    AddCommand(file, kIdConnect, "C&onnect...")->setShortcut(QKeySequence("Ctrl+O"));
    file->addSeparator();
    file->addAction("E&xit", this, &QWidget::close);

    QMenu* view = menuBar()->addMenu("&View");
    QMenu* toolbars = view->addMenu("&Toolbars");
    // Qt flips a checkable action's mark before it signals the trigger. The mark is therefore only
    // provisional until UpdateCommandStates sets it from m_showMain, m_showView, m_showStatus or
    // the window's own state.
    AddCommand(toolbars, kIdToolbarMain, "&Main")->setCheckable(true);
    AddCommand(toolbars, kIdToolbarView, "&View")->setCheckable(true);
    AddCommand(view, kIdStatusBar, "&Status Bar")->setCheckable(true);
    view->addSeparator();
    AddCommand(view, kIdShowUnits, "Show &Units")->setCheckable(true);
    AddCommand(view, kIdViewOptions, "&Options...");

    m_treeItemMenu = menuBar()->addMenu("Tree &Item");
    // Filled on opening rather than on each change of selection, so the entries match the tree
    // item selected at that moment.
    connect(m_treeItemMenu, &QMenu::aboutToShow, this, &CMainFrame::FillTreeItemMenu);

    QMenu* tools = menuBar()->addMenu("&Tools");
    // The group, hierarchy and filter dialogs come with their own work;
    // until then their commands stay disabled.
    AddCommand(tools, kIdGroups, "&Groups...", false);
    AddCommand(tools, kIdHierarchies, "&Hierarchies...", false);
    AddCommand(tools, kIdFilters, "&Filters...", false);
    AddCommand(tools, kIdFindUnit, "&Find Unit...", true);
    AddCommand(tools, kIdAutodetect, "&Autodetect...", true);
    AddCommand(tools, kIdReports, "&Reports...", false);
    tools->addSeparator();
    AddCommand(tools, kIdRefresh, "&Refresh")->setShortcut(QKeySequence(Qt::Key_F5));
    AddCommand(tools, kIdRefreshTree, "Refresh &tree");
    AddCommand(tools, kIdClearOidsCache, "Clear Server's &OIDs Cache");
    tools->addSeparator();
    AddCommand(tools, kIdSettings, "&Settings...");
    AddCommand(tools, kIdPolling, "&Polling...");
    AddCommand(tools, kIdClearMibCache, "&Clear MIB Cache");

    QMenu* window = menuBar()->addMenu("&Window");
    AddCommand(window, kIdNewWindow, "&New Window");
    window->addAction("&Cascade", m_mdi, &QMdiArea::cascadeSubWindows);
    window->addAction("&Tile", m_mdi, &QMdiArea::tileSubWindows);

    QMenu* help = menuBar()->addMenu("&Help");
    AddCommand(help, kIdHelpContents, "&Contents")->setShortcut(QKeySequence::HelpContents);
    AddCommand(help, kIdAbout, "&About FleetwardenClient...");
}

void CMainFrame::CreateToolBars()
{
    // Toolbar pictures from the style; the menus keep their texts.
    const struct {
        int command;
        QStyle::StandardPixmap picture;
    } pictures[] = {
        {kIdConnect, QStyle::SP_DriveNetIcon},          {kIdAutodetect, QStyle::SP_FileDialogContentsView},
        {kIdRefresh, QStyle::SP_BrowserReload},         {kIdRefreshTree, QStyle::SP_FileDialogListView},
        {kIdReports, QStyle::SP_FileDialogDetailedView}, {kIdAbout, QStyle::SP_MessageBoxInformation},
        {kIdGroups, QStyle::SP_DirIcon},                {kIdHierarchies, QStyle::SP_FileDialogToParent},
        {kIdFilters, QStyle::SP_FileDialogInfoView},    {kIdShowUnits, QStyle::SP_ComputerIcon},
        {kIdFindUnit, QStyle::SP_FileDialogStart},
    };
    // No null check: each id in the table needs an AddCommand call in CreateMenus, or this line
    // dereferences null.
    for (const auto& p : pictures) GetAction(p.command)->setIcon(style()->standardIcon(p.picture));

    m_mainBar = addToolBar("Main");
    m_mainBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    m_mainBar->setObjectName("mainToolBar");
    m_mainBar->addAction(GetAction(kIdConnect));
    m_mainBar->addSeparator();
    m_mainBar->addAction(GetAction(kIdAutodetect));
    m_mainBar->addAction(GetAction(kIdRefresh));
    m_mainBar->addAction(GetAction(kIdRefreshTree));
    m_mainBar->addSeparator();
    m_mainBar->addAction(GetAction(kIdReports));
    m_mainBar->addSeparator();
    m_mainBar->addAction(GetAction(kIdAbout));

    m_viewBar = addToolBar("View");
    m_viewBar->setObjectName("viewToolBar");
    m_viewBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    m_viewBar->addAction(GetAction(kIdGroups));
    m_viewBar->addSeparator();
    m_viewBar->addWidget(new QLabel(" Hierarchy ", m_viewBar));
    m_hierarchyBox = new QComboBox(m_viewBar);
    m_hierarchyBox->setObjectName("hierarchySelector");
    m_hierarchyBox->setMinimumWidth(130);
    m_viewBar->addWidget(m_hierarchyBox);
    m_viewBar->addAction(GetAction(kIdHierarchies));
    m_viewBar->addSeparator();
    m_viewBar->addWidget(new QLabel(" Filter ", m_viewBar));
    m_filterBox = new QComboBox(m_viewBar);
    m_filterBox->setObjectName("filterSelector");
    m_filterBox->setMinimumWidth(130);
    m_viewBar->addWidget(m_filterBox);
    m_viewBar->addAction(GetAction(kIdFilters));
    m_viewBar->addSeparator();
    m_viewBar->addAction(GetAction(kIdShowUnits));
    m_viewBar->addSeparator();
    m_viewBar->addAction(GetAction(kIdFindUnit));
    m_viewBar->hide();
    // Qt's own menu over the bars toggles them too; the saved choice and
    // the View menu's marks follow the operator's toggles, never the view
    // bar's hiding while no connection window is active.
    const auto follow = [this](QToolBar* bar, bool& shown, int command) {
        // The signal is triggered, not toggled: toggled would also fire when code hides the view
        // bar, and closing the last connection window would then overwrite the operator's choice
        // in m_showView. The flag is captured by reference, which holds because it is a member of
        // the window that is also the connection's context.
        connect(bar->toggleViewAction(), &QAction::triggered, this, [this, &shown, command](bool checked) {
            shown = checked;
            // Setting the mark from code does not emit triggered, so OnCommand is not run and the
            // flag just stored is not flipped back.
            if (QAction* action = GetAction(command)) action->setChecked(checked);
        });
    };
    follow(m_mainBar, m_showMain, kIdToolbarMain);
    follow(m_viewBar, m_showView, kIdToolbarView);
    // The activated signal comes from the operator's choice only, even when the same entry is
    // picked again; the index changes FillSelector makes do not emit it.
    connect(m_hierarchyBox, qOverload<int>(&QComboBox::activated), this, &CMainFrame::OnHierarchySelected);
    connect(m_filterBox, qOverload<int>(&QComboBox::activated), this, &CMainFrame::OnFilterSelected);

    m_progress = new QProgressBar(statusBar());
    m_progress->setObjectName("progress");
    m_progress->setMaximumWidth(260);
    m_progress->setTextVisible(false);
    statusBar()->addWidget(m_progress);
    m_progress->hide();
    m_cancel = new QPushButton("Cancel", statusBar());
    m_cancel->setObjectName("cancel");
    statusBar()->addWidget(m_cancel);
    m_cancel->hide();
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        // Disabled before the handler runs, so a second click cannot ask for the same cancel
        // twice. ShowCancel enables it again for the next piece of work.
        m_cancel->setEnabled(false);
        if (m_onCancel) m_onCancel();
    });
}

// Walks the source depth first, calling itself for each sub-menu with the same onCommand, so an
// entry at any depth reports its id to one place. The copies hold values only and never point back
// to the source items, so the source menu may change or go away afterwards.
void CopyMenu(const QMenu& from, QMenu& to, const std::function<void(int)>& onCommand)
{
    for (QAction* item : from.actions()) {
        if (item->isSeparator()) {
            to.addSeparator();
        } else if (QMenu* sub = item->menu()) {
            QMenu* copy = to.addMenu(item->text());
            // A sub-menu's enabled state lives on its menu action, so a disabled branch stays
            // closed in the copy too.
            copy->menuAction()->setEnabled(item->isEnabled());
            CopyMenu(*sub, *copy, onCommand);
        } else {
            QAction* copy = to.addAction(item->text());
            copy->setEnabled(item->isEnabled());
            copy->setCheckable(item->isCheckable());
            copy->setChecked(item->isChecked());
            copy->setData(item->data());
            // An item without data yields id 0, and that is what onCommand receives for it.
            const int id = item->data().toInt();
            // The handler is captured by value because the copy outlives this call, while
            // onCommand is only a reference to the caller's object.
            QObject::connect(copy, &QAction::triggered, &to, [onCommand, id] { onCommand(id); });
        }
    }
}

void CMainFrame::FillTreeItemMenu()
{
    // Cleared before anything is looked up, so with no active window or no selection menu the
    // operator sees an empty menu, not the entries of an earlier selection.
    m_treeItemMenu->clear();
    CChildFrame* frame = GetActiveChildFrame();
    if (!frame) return;
    if (QMenu* menu = frame->GetSelectionMenu()) {
        // The entries stay in the menu until it is next filled, and the connection window may be
        // destroyed before that; the guarded pointer then makes a late choice do nothing.
        QPointer<CChildFrame> target(frame);
        CopyMenu(*menu, *m_treeItemMenu, [target](int id) {
            if (target) target->OnTreeCommand(id);
        });
    }
}

// Derives everything from the active window and the three bar flags, so it can be called at any
// time once the menus exist. For the ids in the list it replaces the enabled state AddCommand was
// given: they are all enabled with an active connection window and all disabled without one.
void CMainFrame::UpdateCommandStates()
{
    CChildFrame* frame = GetActiveChildFrame();
    const bool connected = frame != nullptr;
    for (int command : {kIdRefresh, kIdRefreshTree, kIdClearOidsCache, kIdShowUnits, kIdNewWindow, kIdReports,
                        kIdGroups, kIdHierarchies, kIdFilters, kIdFindUnit, kIdAutodetect}) {
        if (QAction* a = GetAction(command)) a->setEnabled(connected);
    }
    m_treeItemMenu->setEnabled(connected);
    // Without a window the mark is cleared. As setChecked does not emit triggered, none of these
    // lines starts a command.
    GetAction(kIdShowUnits)->setChecked(frame && frame->IsShowUnitsOn());
    GetAction(kIdToolbarMain)->setChecked(m_showMain);
    GetAction(kIdToolbarView)->setChecked(m_showView);
    GetAction(kIdStatusBar)->setChecked(m_showStatus);
}

namespace {

// The commands that act on the active window's model.
bool ActsOnTheModel(int command)
{
    // OnCommand asks this before it refuses a command during a reload. A new command that reads or
    // changes the window's model needs a case here, or it will run while the model is being
    // reloaded.
    switch (command) {
    case kIdShowUnits:
    case kIdGroups:
    case kIdHierarchies:
    case kIdFilters:
    case kIdReports:
    case kIdFindUnit:
    case kIdAutodetect:
    case kIdRefresh:
    case kIdRefreshTree:
    case kIdNewWindow: return true;
    // Commands for the application and the bars end up here, and so does kIdClearOidsCache, so a
    // reload does not hold them up.
    default: return false;
    }
}

} // namespace

void CMainFrame::OnCommand(int command)
{
    CChildFrame* frame = GetActiveChildFrame();
    // Tested before the switch so that no part of a refused command runs. RefusedWhileReloading is
    // asked last, only for a command that acts on the model of an existing window.
    if (frame && ActsOnTheModel(command) && frame->RefusedWhileReloading()) {
        // Needed on this early return as well: Qt has already flipped the mark of Show Units, and
        // this puts it back to what the window really shows.
        UpdateCommandStates();
        return;
    }
    switch (command) {
    case kIdConnect: m_app.OnConnect(); break;
    case kIdAbout: m_app.OnAppAbout(); break;
    case kIdViewOptions: m_app.OnViewOptions(); break;
    case kIdSettings: m_app.OnSettings(); break;
    case kIdPolling: m_app.OnPolling(); break;
    case kIdClearMibCache: m_app.OnClearMibCache(); break;
    // Context 0 stands in when no connection window is active, so help opens without one.
    case kIdHelpContents: m_app.WinHelp(frame ? frame->GetHelpContext() : 0); break;
    case kIdToolbarMain:
        m_showMain = !m_showMain;
        m_mainBar->setVisible(m_showMain);
        break;
    case kIdToolbarView:
        // The choice is recorded even when the bar cannot show. Switched on with no connection
        // window, m_showView becomes true while the bar stays hidden, and OnMdiChildActivated
        // shows it with the first window.
        m_showView = !m_showView;
        m_viewBar->setVisible(m_showView && frame);
        break;
    case kIdStatusBar:
        m_showStatus = !m_showStatus;
        statusBar()->setVisible(m_showStatus);
        break;
    case kIdShowUnits:
        if (frame) frame->OnShowUnits();
        break;
    case kIdGroups:
        if (frame) frame->OnGroups();
        break;
    case kIdHierarchies:
        if (frame) frame->OnHierarchies();
        break;
    case kIdFilters:
        if (frame) frame->OnFilters();
        break;
    case kIdReports:
        if (frame) frame->OnReports();
        break;
    case kIdFindUnit:
        if (frame) frame->OnFindUnit();
        break;
    case kIdAutodetect:
        if (frame) frame->OnAutodetect(std::string());
        break;
    case kIdRefresh:
    case kIdRefreshTree:
        // The selected tree item's own refresh; the whole document without one.
        if (frame) frame->OnTreeCommandOrRefresh(command);
        break;
    case kIdClearOidsCache:
        OnClearOidsCache(frame);
        break;
    case kIdNewWindow:
        // The new window shares the active one's document instead of opening a second connection;
        // the document then stays open until both windows are gone. AddChildFrame only builds the
        // window, so ActivateFrame has to follow.
        if (frame && frame->GetDocument()) AddChildFrame(*frame->GetDocument())->ActivateFrame();
        break;
    default: break;
    }
    // The active window is looked up afresh here, since the command may have opened or closed one;
    // the frame fetched at the top is not used again.
    UpdateCommandStates();
}

void CMainFrame::OnClearOidsCache(CChildFrame* frame)
{
    if (!frame || !frame->GetDocument()) return;
    // Bound to the connection window; a cancel, or the window closed, leaves
    // the outcome to the write's own line in the log.
    frame->GetDocument()->ClearOidsCache(frame, frame, [this](bool cleared, const std::string& error) {
        // The error text is used only when cleared is false.
        if (cleared) {
            m_app.GetPrompter().MessageBox(this, "The server's OIDs cache was cleared.", "Clear Server's OIDs Cache",
                                           CPrompter::kInformation, CPrompter::kOk);
        } else {
            m_app.GetPrompter().MessageBox(this,
                                           "The server's OIDs cache could not be cleared: " +
                                               QString::fromStdString(error),
                                           "Clear Server's OIDs Cache", CPrompter::kError, CPrompter::kOk);
        }
    });
}
