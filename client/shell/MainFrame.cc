#include "client/shell/MainFrame.h"
#include "client/shell/ShellDialogs.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>

#include "client/shell/BackgroundCall.h"
#include "client/shell/ChildFrame.h"
#include "client/shell/ClientApp.h"
#include "client/shell/ConnectionDocument.h"
#include "common/qt/Prompter.h"

CMainFrame::CMainFrame(CFleetwardenClientApp& app) : m_app(app)
{
    setWindowTitle("FleetwardenClient");
    m_mdi = new QMdiArea(this);
    m_mdi->setObjectName("mdi");
    setCentralWidget(m_mdi);
    CreateMenus();
    CreateToolBars();
    statusBar()->showMessage("Ready");
    connect(m_mdi, &QMdiArea::subWindowActivated, this, &CMainFrame::OnMdiChildActivated);
    // What to do, over the empty area, while no connection window is open.
    m_empty = new QLabel("Not connected \u2014 File > Connect", m_mdi->viewport());
    m_empty->setObjectName("notConnected");
    m_empty->setAlignment(Qt::AlignCenter);
    QFont font = m_empty->font();
    font.setPointSizeF(font.pointSizeF() * 1.5);
    m_empty->setFont(font);
    m_empty->setStyleSheet("color: white;");
    m_empty->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_mdi->viewport()->installEventFilter(this);
    resize(1100, 720);
    UpdateCommandStates();
    UpdateEmptyState();
}

bool CMainFrame::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_mdi->viewport() && event->type() == QEvent::Resize) {
        m_empty->setGeometry(m_mdi->viewport()->rect());
    }
    return QMainWindow::eventFilter(watched, event);
}

void CMainFrame::UpdateEmptyState()
{
    m_empty->setGeometry(m_mdi->viewport()->rect());
    m_empty->setVisible(m_mdi->subWindowList().isEmpty());
}

CMainFrame::~CMainFrame() = default;

QAction* CMainFrame::AddCommand(QMenu* menu, int command, const QString& text, bool enabled)
{
    auto it = m_actions.find(command);
    QAction* action = nullptr;
    if (it != m_actions.end()) {
        action = it->second;
    } else {
        action = new QAction(text, this);
        action->setData(command);
        action->setEnabled(enabled);
        connect(action, &QAction::triggered, this, [this, command] { OnCommand(command); });
        m_actions[command] = action;
    }
    if (menu) menu->addAction(action);
    return action;
}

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
    AddCommand(toolbars, kIdToolbarMain, "&Main")->setCheckable(true);
    AddCommand(toolbars, kIdToolbarView, "&View")->setCheckable(true);
    AddCommand(view, kIdStatusBar, "&Status Bar")->setCheckable(true);
    view->addSeparator();
    AddCommand(view, kIdShowUnits, "Show &Units")->setCheckable(true);
    AddCommand(view, kIdViewOptions, "&Options...");

    m_treeItemMenu = menuBar()->addMenu("Tree &Item");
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
        connect(bar->toggleViewAction(), &QAction::triggered, this, [this, &shown, command](bool checked) {
            shown = checked;
            if (QAction* action = GetAction(command)) action->setChecked(checked);
        });
    };
    follow(m_mainBar, m_showMain, kIdToolbarMain);
    follow(m_viewBar, m_showView, kIdToolbarView);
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
        m_cancel->setEnabled(false);
        if (m_onCancel) m_onCancel();
    });
}

void CMainFrame::ShowCancel(std::function<void()> onCancel)
{
    m_onCancel = std::move(onCancel);
    m_cancel->setEnabled(true);
    m_cancel->setVisible(static_cast<bool>(m_onCancel));
}

void CMainFrame::RestoreWindowPlacement()
{
    CClientRegistry& registry = m_app.GetRegistry();
    if (registry.GetDword("MainMax") == 1) {
        showMaximized();
        return;
    }
    registry.SetDword("MainMax", 0);
    const int x = static_cast<int>(registry.GetDword("MainX"));
    const int y = static_cast<int>(registry.GetDword("MainY"));
    const int cx = static_cast<int>(registry.GetDword("MainCx"));
    const int cy = static_cast<int>(registry.GetDword("MainCy"));
    if (cx > 0 && cy > 0) setGeometry(x, y, cx, cy);
    show();
}

void CMainFrame::RestoreBarVisibility()
{
    CClientRegistry& registry = m_app.GetRegistry();
    auto read = [&](const char* name) {
        bool missing = false;
        const uint32_t v = registry.GetDword(name, &missing);
        return missing ? true : v == 1;
    };
    m_showView = read("ToolBarsView");
    m_showMain = read("ToolBarsMain");
    m_showStatus = read("ViewStatusBar");
    // The view toolbar shows only while a connection window is active.
    m_viewBar->setVisible(m_showView && GetActiveChildFrame() != nullptr);
    m_mainBar->setVisible(m_showMain);
    statusBar()->setVisible(m_showStatus);
    UpdateCommandStates();
}

void CMainFrame::SavePlacement()
{
    if (m_saved) return;
    if (isMinimized()) return;
    m_saved = true;
    CClientRegistry& registry = m_app.GetRegistry();
    registry.SetDword("ToolBarsView", m_showView ? 1 : 0);
    registry.SetDword("ToolBarsMain", m_showMain ? 1 : 0);
    registry.SetDword("ViewStatusBar", m_showStatus ? 1 : 0);
    if (isMaximized()) {
        registry.SetDword("MainMax", 1);
    } else {
        registry.SetDword("MainMax", 0);
        const QRect r = geometry();
        registry.SetDword("MainX", static_cast<uint32_t>(r.x()));
        registry.SetDword("MainY", static_cast<uint32_t>(r.y()));
        registry.SetDword("MainCx", static_cast<uint32_t>(r.width()));
        registry.SetDword("MainCy", static_cast<uint32_t>(r.height()));
    }
}

void CMainFrame::closeEvent(QCloseEvent* event)
{
    // Connection windows save their own settings as they close.
    for (CChildFrame* frame : GetChildFrames()) frame->SaveSettings();
    SavePlacement();
    QMainWindow::closeEvent(event);
}

CChildFrame* CMainFrame::AddChildFrame(CConnectionDocument& document)
{
    auto* frame = new CChildFrame(document, m_app);
    QMdiSubWindow* sub = m_mdi->addSubWindow(frame);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->setWindowTitle(document.GetTitle());
    connect(&document, &CConnectionDocument::Closing, sub, &QMdiSubWindow::close);
    connect(&document, &CConnectionDocument::ProgressStart, this, &CMainFrame::OnProgressStart);
    connect(&document, &CConnectionDocument::ProgressStep, this, &CMainFrame::OnProgressStep);
    connect(&document, &CConnectionDocument::ProgressEnd, this, &CMainFrame::OnProgressEnd);
    // The document closes with its last window.
    QPointer<CConnectionDocument> doc(&document);
    connect(sub, &QObject::destroyed, this, [this, doc] {
        QMetaObject::invokeMethod(this, [this] { UpdateEmptyState(); }, Qt::QueuedConnection);
        if (!doc) return;
        for (CChildFrame* other : GetChildFrames()) {
            if (other->GetDocument() == doc) return;
        }
        doc->OnCloseDocument();
    });
    UpdateEmptyState();
    connect(frame, &CChildFrame::HierarchyChanged, this, [this, frame] {
        if (GetActiveChildFrame() == frame) FillHierarchySelector(frame);
    });
    connect(frame, &CChildFrame::FilterChanged, this, [this, frame] {
        if (GetActiveChildFrame() == frame) FillFilterSelector(frame);
    });
    return frame;
}

CChildFrame* CMainFrame::GetActiveChildFrame() const
{
    QMdiSubWindow* sub = m_mdi->activeSubWindow();
    if (!sub) sub = m_mdi->currentSubWindow();
    return sub ? qobject_cast<CChildFrame*>(sub->widget()) : nullptr;
}

std::vector<CChildFrame*> CMainFrame::GetChildFrames() const
{
    std::vector<CChildFrame*> frames;
    for (QMdiSubWindow* sub : m_mdi->subWindowList()) {
        if (auto* frame = qobject_cast<CChildFrame*>(sub->widget())) frames.push_back(frame);
    }
    return frames;
}

namespace {

void FillSelector(QComboBox* box, const std::vector<std::string>& names, const std::string& current)
{
    box->clear();
    box->addItem("<None>");
    for (const std::string& name : names) box->addItem(QString::fromStdString(name));
    const int found = current.empty() ? -1 : box->findText(QString::fromStdString(current), Qt::MatchFixedString);
    box->setCurrentIndex(found > 0 ? found : 0);
}

} // namespace

void CMainFrame::FillHierarchySelector(CChildFrame* frame)
{
    if (!frame) return;
    m_filling = true;
    std::vector<std::string> names;
    frame->GetHierarchyNames(names);
    FillSelector(m_hierarchyBox, names, frame->GetCurrentHierarchyName());
    m_filling = false;
}

void CMainFrame::FillFilterSelector(CChildFrame* frame)
{
    if (!frame) return;
    m_filling = true;
    std::vector<std::string> names;
    frame->GetFilterNames(names);
    FillSelector(m_filterBox, names, frame->GetCurrentFilterName());
    m_filling = false;
}

void CMainFrame::OnMdiChildActivated(QMdiSubWindow* window)
{
    CChildFrame* frame = window ? qobject_cast<CChildFrame*>(window->widget()) : nullptr;
    if (frame) {
        m_viewBar->setVisible(m_showView);
        FillHierarchySelector(frame);
        FillFilterSelector(frame);
        setWindowTitle("FleetwardenClient - " + frame->windowTitle());
        SetStatusText(frame->GetDocument() && frame->GetDocument()->IsLost() ? "Not connected" : "Ready");
    } else if (m_mdi->subWindowList().isEmpty()) {
        m_viewBar->hide();
        setWindowTitle("FleetwardenClient");
    }
    m_lastActive = window;
    UpdateCommandStates();
    UpdateEmptyState();
}

void CMainFrame::OnHierarchySelected(int index)
{
    if (m_filling) return;
    CChildFrame* frame = GetActiveChildFrame();
    if (!frame) return;
    if (frame->RefusedWhileReloading()) {
        // The selector goes back to what the window shows.
        FillHierarchySelector(frame);
        return;
    }
    const std::string name = index <= 0 ? std::string() : m_hierarchyBox->itemText(index).toStdString();
    m_app.Guarded(frame, [&] {
        frame->SetHierarchy(name, true);
        frame->ExpandRootAndResort();
    });
}

void CMainFrame::OnFilterSelected(int index)
{
    if (m_filling) return;
    CChildFrame* frame = GetActiveChildFrame();
    if (!frame) return;
    if (frame->RefusedWhileReloading()) {
        // The selector goes back to what the window shows.
        FillFilterSelector(frame);
        return;
    }
    const std::string name = index <= 0 ? std::string() : m_filterBox->itemText(index).toStdString();
    m_app.Guarded(frame, [&] {
        frame->SetFilter(name, true);
        frame->ExpandRootAndResort();
    });
}

void CMainFrame::OnProgressStart(int steps)
{
    m_progress->setRange(0, steps);
    m_progress->setValue(0);
    m_progress->show();
}

void CMainFrame::OnProgressStep()
{
    if (m_progress->isVisible()) m_progress->setValue(m_progress->value() + 1);
}

void CMainFrame::OnProgressEnd()
{
    m_progress->hide();
}

void CMainFrame::OnActivationRequest(QString* pattern)
{
    m_app.ActivateFromAutomation(pattern);
}

void CMainFrame::SetStatusText(const QString& text)
{
    statusBar()->showMessage(text);
}

void CMainFrame::LogWriteOutcome(const QString& line)
{
    if (!m_writeLog) {
        m_writeLog = new CMessageLogDlg("Write Outcome", {}, this);
        m_writeLog->setObjectName("writeLog");
        m_writeLog->setModal(false);
        m_writeLog->setAttribute(Qt::WA_ShowWithoutActivating);
    }
    m_writeLog->List()->addItem(line);
    m_writeLog->List()->scrollToBottom();
    if (!m_writeLog->isVisible()) m_writeLog->show();
}

void CopyMenu(const QMenu& from, QMenu& to, const std::function<void(int)>& onCommand)
{
    for (QAction* item : from.actions()) {
        if (item->isSeparator()) {
            to.addSeparator();
        } else if (QMenu* sub = item->menu()) {
            QMenu* copy = to.addMenu(item->text());
            copy->menuAction()->setEnabled(item->isEnabled());
            CopyMenu(*sub, *copy, onCommand);
        } else {
            QAction* copy = to.addAction(item->text());
            copy->setEnabled(item->isEnabled());
            copy->setCheckable(item->isCheckable());
            copy->setChecked(item->isChecked());
            copy->setData(item->data());
            const int id = item->data().toInt();
            QObject::connect(copy, &QAction::triggered, &to, [onCommand, id] { onCommand(id); });
        }
    }
}

void CMainFrame::FillTreeItemMenu()
{
    m_treeItemMenu->clear();
    CChildFrame* frame = GetActiveChildFrame();
    if (!frame) return;
    if (QMenu* menu = frame->GetSelectionMenu()) {
        QPointer<CChildFrame> target(frame);
        CopyMenu(*menu, *m_treeItemMenu, [target](int id) {
            if (target) target->OnTreeCommand(id);
        });
    }
}

void CMainFrame::UpdateCommandStates()
{
    CChildFrame* frame = GetActiveChildFrame();
    const bool connected = frame != nullptr;
    for (int command : {kIdRefresh, kIdRefreshTree, kIdClearOidsCache, kIdShowUnits, kIdNewWindow, kIdReports,
                        kIdGroups, kIdHierarchies, kIdFilters, kIdFindUnit, kIdAutodetect}) {
        if (QAction* a = GetAction(command)) a->setEnabled(connected);
    }
    m_treeItemMenu->setEnabled(connected);
    GetAction(kIdShowUnits)->setChecked(frame && frame->IsShowUnitsOn());
    GetAction(kIdToolbarMain)->setChecked(m_showMain);
    GetAction(kIdToolbarView)->setChecked(m_showView);
    GetAction(kIdStatusBar)->setChecked(m_showStatus);
}

namespace {

// The commands that act on the active window's model.
bool ActsOnTheModel(int command)
{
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
    default: return false;
    }
}

} // namespace

void CMainFrame::OnCommand(int command)
{
    CChildFrame* frame = GetActiveChildFrame();
    if (frame && ActsOnTheModel(command) && frame->RefusedWhileReloading()) {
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
    case kIdHelpContents: m_app.WinHelp(frame ? frame->GetHelpContext() : 0); break;
    case kIdToolbarMain:
        m_showMain = !m_showMain;
        m_mainBar->setVisible(m_showMain);
        break;
    case kIdToolbarView:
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
        if (frame && frame->GetDocument()) AddChildFrame(*frame->GetDocument())->ActivateFrame();
        break;
    default: break;
    }
    UpdateCommandStates();
}

void CMainFrame::OnClearOidsCache(CChildFrame* frame)
{
    if (!frame || !frame->GetDocument()) return;
    // Bound to the connection window; a cancel, or the window closed, leaves
    // the outcome to the write's own line in the log.
    frame->GetDocument()->ClearOidsCache(frame, frame, [this](bool cleared, const std::string& error) {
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
