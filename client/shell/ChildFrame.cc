#include "client/shell/ChildFrame.h"

#include <mutex>

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QMdiSubWindow>
#include <QShortcut>
#include <QSplitter>
#include <QTimer>

#include "client/session/CorbaException.h"
#include "client/shell/BackgroundCall.h"
#include "client/shell/ClientApp.h"
#include "client/shell/ConnectionDocument.h"
#include "client/shell/CorbaSafeDialog.h"
#include "client/shell/MainFrame.h"
#include "client/shell/ShellDialogs.h"
#include "client/shell/SnmpToolsShellHost.h"
#include "client/shell/commands/FindUnitDlg.h"
#include "client/shell/DetectionValues.h"
#include "client/shell/commands/UnitAutoDetectDlg.h"
#include "client/shell/commands/UnitCommands.h"
#include "client/shell/fleetview/LeftView.h"
#include "client/shell/fleetview/PageRegistry.h"
#include "client/shell/fleetview/RightViews.h"
#include "client/shell/fleetview/TreeItemTemplate.h"
#include "client/shell/groups/FiltersDlg.h"
#include "client/shell/groups/HierarchiesDlg.h"
#include "client/shell/groups/VirtualGroupsDlg.h"
#include "client/shell/reports/ReportDlg.h"
#include "common/qt/Prompter.h"

// Runs `f`; a lost session goes to the application once no window is held.
template <class F>
void CChildFrame::GuardedAfterWaits(F&& f)
{
    try {
        f();
    } catch (CCorbaException* e) {
        ReportAfterWaits(e);
    }
}

CChildFrame::CChildFrame(CConnectionDocument& document, CFleetwardenClientApp& app, QWidget* parent)
    : QWidget(parent), m_document(&document), m_app(app)
{
    setWindowTitle(document.GetTitle());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_lostBanner = new QFrame(this);
    m_lostBanner->setObjectName("lostBanner");
    m_lostBanner->setStyleSheet("#lostBanner { background: #fff3cd; border-bottom: 1px solid #c9a227; }");
    auto* band = new QHBoxLayout(m_lostBanner);
    m_lostText = new QLabel(m_lostBanner);
    m_lostText->setObjectName("lostText");
    m_lostText->setWordWrap(true);
    m_reconnect = new QPushButton("&Reconnect", m_lostBanner);
    m_reconnect->setObjectName("reconnect");
    band->addWidget(m_lostText, 1);
    band->addWidget(m_reconnect);
    layout->addWidget(m_lostBanner);
    m_lostBanner->hide();
    connect(m_reconnect, &QPushButton::clicked, this, &CChildFrame::OnReconnect);
    connect(&document, &CConnectionDocument::ConnectionStateChanged, this, &CChildFrame::OnConnectionState);
    connect(&document, &CConnectionDocument::ReloadWaitChanged, this, &CChildFrame::OnReloadWait);
    connect(&document, &CConnectionDocument::ReloadEnded, this, &CChildFrame::OnReloadEnded);
    m_splitter = new QSplitter(Qt::Horizontal, this);
    layout->addWidget(m_splitter, 1);
    m_tree = new CLeftView(document.Doc(), *this, app.GetPrompter(), m_splitter);
    m_views = new CRightViewContainer(m_splitter);
    RegisterPages(*m_views);
    m_splitter->addWidget(m_tree);
    m_splitter->addWidget(m_views);
    m_views->SetTreeView(m_tree);
    m_tree->SetViewContainer(m_views);
    m_views->ShowView(kViewBlank);
    // The document's news reach the views on this thread.
    connect(&document, &CConnectionDocument::UnitUpdated, m_tree, &CLeftView::OnUnitNotification);
    connect(&document, &CConnectionDocument::ViewHint, m_tree,
            [this](int hint, int unitNumber) { m_tree->OnUpdate(hint, unitNumber); });
    auto* del = new QShortcut(QKeySequence::Delete, this, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    connect(del, &QShortcut::activated, this, &CChildFrame::OnDeleteKey);
    m_splitter->setStretchFactor(1, 1);
    m_splitter->setSizes({220, 600});

    const uint32_t width = m_app.GetRegistry().GetDword("LWidth");
    if (width > 0) {
        m_splitter->setSizes({static_cast<int>(width), 600});
    }
}

CChildFrame::~CChildFrame()
{
    if (m_watchingWindows) qApp->removeEventFilter(this);
    SaveSettings();
    // The unit loop's worker stops before its next unit and posts to nobody.
    if (m_cancel) m_cancel->store(true);
    if (m_loopRelay) m_loopRelay->Detach();
}

void CChildFrame::ActivateFrame()
{
    if (!m_activated) {
        m_activated = true;
        CClientRegistry& registry = m_app.GetRegistry();
        m_showUnits = registry.GetDword("ViewShowUnit") == 1;
        const bool local = IsLocalMode();
        const QString hierarchy = registry.GetString(local ? "LocalHierarchy" : "Hierarchy");
        const QString filter = registry.GetString(local ? "LocalFilter" : "Filter");
        // Both first, then the tree once.
        SetHierarchy(hierarchy.toStdString(), false);
        SetFilter(filter.toStdString(), false);
        m_tree->OnInitialUpdate();
        // The first look: the root open and selected, its list on the right.
        if (QTreeWidgetItem* root = m_tree->topLevelItemCount() > 0 ? m_tree->topLevelItem(0) : nullptr) {
            root->setExpanded(true);
            m_tree->setCurrentItem(root);
        }
        // A hidden tree lays its rows out when first shown; for 100,000 rows
        // that is a slice of its own, not part of the showing's. Queued, not
        // a nested loop, which would hold input back and replay it after.
        QTimer::singleShot(0, m_tree, [tree = m_tree] { tree->doItemsLayout(); });
    }
    // Every connection window opens maximized.
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget())) {
        sub->showMaximized();
    } else {
        show();
    }
}

CHierarchy* CChildFrame::GetCurrentHierarchy()
{
    return m_hierarchy.IsValid() ? &m_hierarchy : nullptr;
}

const CFilter* CChildFrame::GetCurrentFilter()
{
    return m_filter.IsValid() ? &m_filter : nullptr;
}

void CChildFrame::SetHierarchy(const std::string& name, bool refresh)
{
    if (!m_document || !m_document->Doc().GetHierarchiesManager().FindHierarchy(name, m_hierarchy)) {
        m_hierarchy = CHierarchy();
    }
    emit HierarchyChanged();
    if (refresh) {
        RebuildTree();
        RefreshSelection();
    }
}

void CChildFrame::SetFilter(const std::string& name, bool refresh)
{
    if (!m_document || !m_document->Doc().GetFiltersManager().FindFilter(name, m_filter)) {
        m_filter = CFilter();
    }
    emit FilterChanged();
    if (refresh) {
        RebuildFromRoot();
        RefreshSelection();
    }
}

void CChildFrame::ReapplyHierarchy()
{
    SetHierarchy(m_hierarchy.GetName(), true);
}

void CChildFrame::ReapplyFilter()
{
    SetFilter(m_filter.GetName(), true);
}

void CChildFrame::GetHierarchyNames(std::vector<std::string>& names)
{
    if (m_document) m_document->GetHierarchyNames(names);
}

void CChildFrame::GetFilterNames(std::vector<std::string>& names)
{
    if (m_document) m_document->GetFilterNames(names);
}

void CChildFrame::OnReports()
{
    // The reports' dialogs go through the application's runner; print and
    // preview are Qt's own.
    struct CAppReportRunner : CReportRunner {
        explicit CAppReportRunner(CFleetwardenClientApp& app) : m_app(app) {}
        int ExecDialog(QDialog& dialog) override { return m_app.RunDialog(dialog); }
        CFleetwardenClientApp& m_app;
    } runner(m_app);
    RunReports(m_tree, m_app.GetPrompter(), runner, this);
}

namespace {

// Nested dialogs go through the application's runner too.
CGroupsDialogRunner NestedRunner(CFleetwardenClientApp& app)
{
    return ThrowingRunner([&app](QDialog& d) { return app.RunDialog(d); });
}

// A session lost inside the dialog reaches the application.
void RunSafe(CFleetwardenClientApp& app, QWidget* frame, CCorbaExceptionSafeDialog& dialog)
{
    app.Guarded(frame, [&] {
        app.RunDialog(dialog);
        dialog.ThrowPending();
    });
}

} // namespace

void CChildFrame::OnHierarchies()
{
    if (!m_document) return;
    CHierarchiesDlg dialog(m_document->Doc(), {m_hierarchy.GetName()}, m_app.GetPrompter(), NestedRunner(m_app), this);
    RunSafe(m_app, this, dialog);
    const CManagementResult& result = dialog.Result();
    if (result.changed) {
        SetHierarchy(result.activeName, true);
        ExpandRootAndResort();
    }
    emit HierarchyChanged();
}

void CChildFrame::OnFilters()
{
    if (!m_document) return;
    CFiltersDlg dialog(m_document->Doc(), {m_filter.GetName()}, m_app.GetPrompter(), NestedRunner(m_app), this);
    RunSafe(m_app, this, dialog);
    const CManagementResult& result = dialog.Result();
    if (result.changed) {
        SetFilter(result.activeName, true);
        ExpandRootAndResort();
    }
    emit FilterChanged();
}

void CChildFrame::OnGroups()
{
    if (!m_document) return;
    CVirtualGroupsDlg dialog(m_document->Doc(), GetViewOption(), m_app.GetPrompter(), NestedRunner(m_app), this);
    RunSafe(m_app, this, dialog);
    if (dialog.IsChanged()) {
        RebuildFromRoot();
        // Folders of instances that got their first unit come in last.
        ExpandRootAndResort();
        RefreshSelection();
    }
}

void CChildFrame::OnShowUnits()
{
    m_showUnits = !m_showUnits;
    RefreshSelection();
}

namespace {

// Said in the status bar and to a command refused while a cancelled
// refresh still reloads the model.
const char* const kStillReloading =
    "The unit list is still being read from the server; the tree is shown again when it has arrived.";

} // namespace

void CChildFrame::OnRefresh()
{
    if (!m_document || RefusedWhileReloading()) return;
    m_document->Reload(this);
}

void CChildFrame::OnReloadWait(bool waiting)
{
    // A cancelled fleet refresh reloads the model on: the panes grey out
    // until it ends, so the tree never acts on units the model renumbers
    // under it.
    m_reloading = waiting;
    m_splitter->setEnabled(!waiting && !(m_document && m_document->IsLost()));
    if (CMainFrame* main = m_app.GetMainFrame(); main && main->GetActiveChildFrame() == this) {
        main->SetStatusText(waiting ? kStillReloading : m_document && m_document->IsLost() ? "Not connected" : "Ready");
    }
}

void CChildFrame::OnReloadEnded(bool loaded)
{
    // What the reload loaded; after a wait, also the part of it that a
    // failure left, which the panes have not shown yet.
    if (!loaded && !m_reloading) return;
    OnReloadWait(false);
    GuardedAfterWaits([this, loaded] {
        const CLeftView::CTreeState state = m_tree->SaveState();
        ReapplyHierarchy();
        ReapplyFilter();
        m_tree->RestoreState(state);
        if (loaded) emit Refreshed();
    });
}

bool CChildFrame::RefusedWhileReloading()
{
    if (!m_document || !m_document->IsReloading()) return false;
    m_app.GetPrompter().MessageBox(this, kStillReloading, QString(), CPrompter::kInformation, CPrompter::kOk);
    return true;
}

QMenu* CChildFrame::GetSelectionMenu()
{
    CTreeItemTemplate* selected = m_tree->GetSelectedTemplate();
    return selected ? selected->LoadContextMenu() : nullptr;
}

void CChildFrame::OnTreeCommand(int command)
{
    if (RefusedWhileReloading()) return;
    m_tree->OnMenuCommand(command);
}

void CChildFrame::OnTreeCommandOrRefresh(int command)
{
    if (RefusedWhileReloading()) return;
    CTreeItemTemplate* selected = m_tree->GetSelectedTemplate();
    if (command == kCmdRefresh && (selected == nullptr || selected == m_tree->GetRootTemplate())) {
        OnRefresh();
        return;
    }
    m_tree->OnMenuCommand(command);
}

unsigned CChildFrame::GetHelpContext()
{
    return kHelpContextBase + static_cast<unsigned>(m_tree->GetSelectedItemKind());
}

int CChildFrame::GetViewOption()
{
    return ClientOptions().viewOption;
}

bool CChildFrame::IsIconTreeOptionOn()
{
    return GetIconeTreeOptionSetting() != 0;
}

bool CChildFrame::IsEditionRefreshDataOn()
{
    return GetEditionRefreshDataSetting();
}

void CChildFrame::BeginWaitCursor()
{
    m_app.BeginWaitCursor();
}

void CChildFrame::EndWaitCursor()
{
    m_app.EndWaitCursor();
}

// While a unit loop runs, the bar is the loop's: the views' short fills
// (a list refilled after a deletion) leave it alone.
void CChildFrame::ProgressStart(int steps)
{
    CMainFrame* main = m_app.GetMainFrame();
    if (main && !IsUnitLoopRunning()) main->OnProgressStart(steps);
}

void CChildFrame::ProgressStep()
{
    CMainFrame* main = m_app.GetMainFrame();
    if (main && !IsUnitLoopRunning()) main->OnProgressStep();
}

void CChildFrame::ProgressEnd()
{
    CMainFrame* main = m_app.GetMainFrame();
    if (main && !IsUnitLoopRunning()) main->OnProgressEnd();
}

void CChildFrame::HandleCorbaException(CCorbaException* e)
{
    m_app.ProcessCorbaException(e, QApplication::activeModalWidget() ? QApplication::activeModalWidget() : this);
}

void CChildFrame::ShowServerProperties()
{
    if (!m_document) return;
    const VxCore::WardenServerInfo* info = m_document->Doc().GetSession().GetServerInfo();
    if (!info) return;
    CServerInfoDlg dialog(QString::fromUtf8(info->strComputerName.in()), QString::fromUtf8(info->strProductVersion.in()),
                          static_cast<int>(info->lMibPack), this);
    m_app.RunDialog(dialog);
}

bool CChildFrame::RunUnitCommand(int commandId, const CUnitId& unit)
{
    if (commandId == kCmdEditSnmp) {
        if (!m_document) return false;
        CSnmpToolsShellHost host(m_app, m_tree);
        OpenMibBrowser(*m_document, unit, host, this);
        return true;
    }
    if (commandId == kCmdAutodetect) {
        OnAutodetect(std::string());
        return true;
    }
    const CClientOptions& o = ClientOptions();
    // With the tree, "Set Target Unit..." of the SNMPv3 users' dialogs is
    // offered. Kept by the commands, which go on after Run returns.
    auto snmpHost = std::make_shared<CSnmpToolsShellHost>(m_app, m_tree);
    CUnitCommands commands(*m_tree, m_app.GetPrompter(), DetachedLauncher(),
                           [this](QDialog& dialog) { return m_app.RunDialog(dialog); }, snmpHost);
    return commands.Run(commandId, unit,
                        {o.telnetCommandLine + " " + o.telnetParameters, o.browserCommandLine + " " + o.browserUrl});
}

bool CChildFrame::RunFolderCommand(int commandId, const std::string& subnetPrefix)
{
    if (commandId != kCmdAutodetect) {
        return false;
    }
    OnAutodetect(subnetPrefix);
    return true;
}

void CChildFrame::OnFindUnit()
{
    CRecentSearches recent;
    recent.get = [] { return ClientOptions().recentSearches; };
    recent.add = [](const QString& text) { AddRecentSearch(ClientOptions().recentSearches, text); };
    CFindUnitDlg dialog(*m_tree, recent, ClientOptions().vendorMacPrefix);
    m_app.RunDialog(dialog);
}

void CChildFrame::OnAutodetect(const std::string& subnetPrefix)
{
    CDetectionSettings& d = ClientOptions().detection;
    const CAutoDetectValues values = AutoDetectValuesOf(d);
    CSnmpToolsShellHost snmpHost(m_app);
    CUnitAutoDetectDlg dialog(*m_tree, values, this);
    dialog.SetSnmpToolsHost(&snmpHost);
    const QStringList fields = QString::fromStdString(subnetPrefix).split('.', Qt::SkipEmptyParts);
    if (fields.size() >= 3) {
        dialog.SetSubnet(fields[0].toInt(), fields[1].toInt(), fields[2].toInt());
    }
    m_app.RunDialog(dialog);
    StoreAutoDetectValues(dialog.Values(), d);
    m_tree->OnUpdate(kHintUnitsAdded);
    if (dialog.UnitToSelect() >= 0) {
        m_tree->SelectUnit(dialog.UnitToSelect());
    }
    m_tree->RefreshSelection();
}

bool CChildFrame::HasCommand(int commandId)
{
    // The delegated unit commands this window runs; the others stay greyed.
    return commandId == kCmdEditSnmp || commandId == kCmdAutodetect || CUnitCommands::RunsCommand(commandId);
}


bool CChildFrame::RunUnitLoop(int count, std::function<void(int)> work, std::function<void(int)> done,
                              std::function<void(bool)> finished)
{
    if (m_loopRunning) {
        return false;
    }
    m_loopRunning = true;
    m_cancel = std::make_shared<std::atomic<bool>>(false);
    if (m_loopRelay) m_loopRelay->Detach();
    m_loopRelay = std::make_shared<CQueuedRelay<CChildFrame>>(this);
    if (CMainFrame* main = m_app.GetMainFrame()) {
        main->OnProgressStart(count);
        QPointer<CChildFrame> self(this);
        main->ShowCancel([self] {
            if (self) self->CancelUnitLoop();
        });
    }
    auto cancel = m_cancel;
    auto relay = m_loopRelay;
    // Posted to this window through the relay: dropped with it, run on its
    // (GUI) thread.
    fwwait::RunDetached([relay, cancel, count, work = std::move(work), done = std::move(done),
                         finished = std::move(finished)] {
        int i = 0;
        CCorbaException* lost = nullptr;
        for (; i < count && !cancel->load(); ++i) {
            try {
                work(i);
            } catch (CCorbaException* e) {
                lost = e;
                break;
            } catch (...) {
            }
            relay->Post([i, done](CChildFrame& frame) {
                frame.GuardedAfterWaits([&] {
                    if (done) done(i);
                });
                if (CMainFrame* main = frame.m_app.GetMainFrame()) main->OnProgressStep();
            });
        }
        const bool cancelled = i < count;
        const bool told = relay->Post([cancelled, finished, lost](CChildFrame& frame) {
            frame.EndUnitLoop();
            frame.GuardedAfterWaits([&] {
                if (finished) finished(cancelled);
            });
            if (lost != nullptr) frame.ReportAfterWaits(lost);
        });
        if (!told && lost != nullptr) lost->Delete();
    });
    return true;
}


void CChildFrame::OnConnectionState(bool lost, const QString& reason)
{
    if (lost) {
        m_lostText->setText(QString("<b>Not connected</b> \u2014 %1 (%2, port %3).")
                                .arg(reason.toHtmlEscaped(), m_document ? m_document->GetTitle().toHtmlEscaped()
                                                                        : QString())
                                .arg(m_document ? m_document->Doc().GetSession().GetPort() : 0));
    }
    m_lostBanner->setVisible(lost);
    m_reconnect->setEnabled(true);
    // The units' state is unknown while the server is away.
    m_splitter->setEnabled(!lost && !m_reloading);
    // Disabling a widget disables every window parented below it as well: a
    // dialog opened from the tree or a page, and its message boxes, would
    // grey out and take neither Cancel nor Escape, and being modal they
    // keep the banner's Reconnect out of reach.
    if (lost) EnableWindowsBelowPanes();
    if (lost != m_watchingWindows) {
        m_watchingWindows = lost;
        if (lost) {
            qApp->installEventFilter(this);
        } else {
            qApp->removeEventFilter(this);
        }
    }
    if (CMainFrame* main = m_app.GetMainFrame(); main && main->GetActiveChildFrame() == this) {
        main->SetStatusText(lost ? "Not connected" : "Ready");
    }
    // Every window of the document follows one reload.
    if (!lost && m_document && !m_document->IsReloading()) OnRefresh();
}

bool CChildFrame::IsBelowPanes(const QWidget* window) const
{
    for (const QWidget* w = window->parentWidget(); w; w = w->parentWidget()) {
        if (w == m_splitter) return true;
    }
    return false;
}

void CChildFrame::EnableWindowsBelowPanes()
{
    for (QWidget* w : m_splitter->findChildren<QWidget*>()) {
        if (w->isWindow()) w->setEnabled(true);
    }
}

bool CChildFrame::eventFilter(QObject* watched, QEvent* event)
{
    // A window opened while the panes are greyed out (a message box of a
    // dialog already open) starts disabled with them.
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        auto* w = static_cast<QWidget*>(watched);
        if (w->isWindow() && !w->isEnabled() && IsBelowPanes(w)) w->setEnabled(true);
    }
    return QWidget::eventFilter(watched, event);
}

void CChildFrame::OnReconnect()
{
    if (!m_document) return;
    m_reconnect->setEnabled(false);
    const QPointer<CChildFrame> self(this);
    m_document->Reconnect(m_app.GetPoa(), this, [self](CConnectionDocument::EReconnect outcome) {
        if (!self || outcome == CConnectionDocument::EReconnect::kBack) return;
        self->m_reconnect->setEnabled(true);
        // A cancel is said in the status bar by the wait.
        if (outcome == CConnectionDocument::EReconnect::kFailed) {
            self->m_app.GetPrompter().MessageBox(self, "Connection failed", "Error", CPrompter::kError,
                                                 CPrompter::kOk);
        }
    });
}

void CChildFrame::ReportAfterWaits(CCorbaException* e)
{
    // Not inside a wait another command runs meanwhile: its box would take
    // input meant for the window it waits on.
    CFleetwardenClientApp* app = &m_app;
    const QPointer<CChildFrame> self(this);
    fwwait::AfterWaits([app, self, e] { app->ProcessCorbaException(e, self.data()); });
}

void CChildFrame::CancelUnitLoop()
{
    if (m_cancel) m_cancel->store(true);
}

void CChildFrame::EndUnitLoop()
{
    m_loopRunning = false;
    if (CMainFrame* main = m_app.GetMainFrame()) {
        main->OnProgressEnd();
        main->ShowCancel(nullptr);
    }
}

void CChildFrame::ShowMessageLog(const std::string& title, const std::string& lines)
{
    std::vector<QString> list;
    for (const QString& line : QString::fromStdString(lines).split('\n', Qt::SkipEmptyParts)) {
        QString text = line;
        if (text.endsWith('\r')) text.chop(1);
        list.push_back(text);
    }
    CMessageLogDlg dialog(QString::fromStdString(title), list, this);
    m_app.RunDialog(dialog);
}

void CChildFrame::ExpandRootAndResort()
{
    m_tree->ExpandItem(m_tree->GetRootTemplate());
    m_tree->ResortTree();
}

bool CChildFrame::SelectUnit(int unitNumber)
{
    return m_tree->SelectUnit(unitNumber);
}

void CChildFrame::RebuildTree()
{
    if (m_activated) m_tree->RebuildTree();
}

void CChildFrame::RebuildFromRoot()
{
    if (m_activated) m_tree->RebuildSubtree(nullptr);
}

void CChildFrame::RefreshSelection()
{
    if (m_activated) m_tree->RefreshSelection();
}

void CChildFrame::OnDeleteKey()
{
    // The list on the right when it has the focus, else the tree.
    QWidget* current = m_views->GetCurrentView();
    for (QWidget* w = QApplication::focusWidget(); w && w != this; w = w->parentWidget()) {
        if (w == current) {
            if (auto* list = qobject_cast<CUnitListView*>(current)) list->OnDeleteCommand();
            return;
        }
    }
    m_tree->OnMenuCommand(kCmdDelete);
}

bool CChildFrame::IsMinimized() const
{
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget())) return sub->isMinimized();
    return isMinimized();
}

void CChildFrame::SaveSettings()
{
    if (m_saved || !m_activated) return;
    m_saved = true;
    CClientRegistry& registry = m_app.GetRegistry();
    registry.SetDword("ViewShowUnit", m_showUnits ? 1 : 0);
    if (!IsMinimized()) {
        registry.SetDword("LWidth", static_cast<uint32_t>(m_splitter->sizes().value(0)));
    }
    const bool local = IsLocalMode();
    registry.SetString(local ? "LocalHierarchy" : "Hierarchy", QString::fromStdString(m_hierarchy.GetName()));
    registry.SetString(local ? "LocalFilter" : "Filter", QString::fromStdString(m_filter.GetName()));
}

void CChildFrame::closeEvent(QCloseEvent* event)
{
    SaveSettings();
    QWidget::closeEvent(event);
}
