/*
 * Runs the main window's side of the client: it houses each connection window as an MDI child and
 * keeps one shared set of selectors, progress bar and status bar in step with the active one. A
 * child's activation refills the selectors from that child, and a choice in a selector goes back
 * to the active child. The document's signals drive the progress bar, and the document is closed
 * when its last window is destroyed. Bar visibility and placement are read from the registry and
 * written back once, on closing. The bars and menus must exist before any of this runs, so the
 * constructor builds them first.
 */
#include "client/shell/MainFrame.h"
#include "client/shell/ShellDialogs.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QToolBar>

#include "client/shell/ChildFrame.h"
#include "client/shell/ClientApp.h"
#include "client/shell/ConnectionDocument.h"
#include "common/qt/DialogFit.h"

// The main window's area and bars: its connection windows, their
// selectors, the progress bar, the placement it saves.

CMainFrame::CMainFrame(CFleetwardenClientApp& app) : ILineSink(app.Work()), m_app(app)
{
    // The order matters: CreateMenus connects Window menu entries to m_mdi, CreateToolBars takes
    // its actions from those CreateMenus registered, and UpdateCommandStates uses the actions and
    // m_treeItemMenu without null checks.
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
    // The label is in no layout, so it follows the viewport's size only through eventFilter.
    m_mdi->viewport()->installEventFilter(this);
    resize(1100, 720);
    UpdateCommandStates();
    UpdateEmptyState();
}

// Resizes the label beside the event instead of consuming it: the base class's answer is returned,
// so the viewport still handles its own resize.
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

// An empty handler hides the button, and a new one replaces the last. The button is enabled each
// time because a click disables it.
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
    // Reached when MainMax is missing or not 1, so from here on the registry says "not maximized".
    registry.SetDword("MainMax", 0);
    // Coordinates are stored unsigned and cast back to signed, so a window left of the primary
    // screen survives: x = -8 is saved as 4294967288 and read as -8.
    const int x = static_cast<int>(registry.GetDword("MainX"));
    const int y = static_cast<int>(registry.GetDword("MainY"));
    const int cx = static_cast<int>(registry.GetDword("MainCx"));
    const int cy = static_cast<int>(registry.GetDword("MainCy"));
    // Fitted to the screen it opens on, which may be smaller than the one
    // the settings were saved on; without settings, its own size, centred.
    fwdialog::RestoreFitted(*this, cx > 0 && cy > 0 ? QRect(x, y, cx, cy) : QRect());
    show();
}

void CMainFrame::RestoreBarVisibility()
{
    CClientRegistry& registry = m_app.GetRegistry();
    // A missing value counts as shown, so a first start has all bars; a stored value shows its bar
    // only when it is exactly 1.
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

// Takes effect once: after the first save m_saved turns further calls away. The minimized test
// comes before the flag is set, so a call made while minimized leaves a later one free to save.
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
        // The rectangle is left alone here, so the registry keeps the last normal size and
        // position rather than the maximized one.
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
    // Closing must destroy the subwindow, not just hide it, because the document's end hangs on
    // the destroyed signal below.
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->setWindowTitle(document.GetTitle());
    connect(&document, &CConnectionDocument::Closing, sub, &QMdiSubWindow::close);
    connect(&document, &CConnectionDocument::ProgressStart, this, &CMainFrame::OnProgressStart);
    connect(&document, &CConnectionDocument::ProgressStep, this, &CMainFrame::OnProgressStep);
    connect(&document, &CConnectionDocument::ProgressEnd, this, &CMainFrame::OnProgressEnd);
    // The document closes with its last window.
    QPointer<CConnectionDocument> doc(&document);
    connect(sub, &QObject::destroyed, this, [this, doc] {
        // Queued so that it runs from the event loop, after the destruction now under way, when
        // the subwindow list no longer holds this window.
        QMetaObject::invokeMethod(this, [this] { UpdateEmptyState(); }, Qt::QueuedConnection);
        if (!doc) return;
        // With two windows on one document, closing the first finds the other here and leaves the
        // document open; closing the second finds none and reaches OnCloseDocument.
        for (CChildFrame* other : GetChildFrames()) {
            if (other->GetDocument() == doc) return;
        }
        doc->OnCloseDocument();
    });
    UpdateEmptyState();
    // The selectors are shared by all connection windows, so a change in an inactive one is
    // ignored here; OnMdiChildActivated reads its current names when it comes to the front.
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
    // Qt reports no active subwindow while the application itself is inactive; the current one
    // still names the window that commands are meant for.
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

// "<None>" sits at index 0, so names start at 1. The match ignores case: with names "North" and
// "South", current "south" selects index 2. An empty or unknown current name falls back to 0.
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
    // Both selection slots return at once while m_filling is set, so a refill is never taken for
    // the operator's choice.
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

// A null window does not by itself mean that none is open: the view bar and title are reset only
// when the subwindow list is empty, and otherwise stay as they were.
void CMainFrame::OnMdiChildActivated(QMdiSubWindow* window)
{
    CChildFrame* frame = window ? qobject_cast<CChildFrame*>(window->widget()) : nullptr;
    if (frame) {
        m_viewBar->setVisible(m_showView);
        FillHierarchySelector(frame);
        FillFilterSelector(frame);
        setWindowTitle("FleetwardenClient - " + frame->windowTitle());
        SetStatusText(frame->StatusText());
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
    // Index 0 is "<None>" and goes to the frame as an empty name, never as the label's text.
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
    // With steps at 0 the range is 0 to 0, which Qt draws as a busy indicator instead of a
    // percentage.
    m_progress->setRange(0, steps);
    m_progress->setValue(0);
    m_progress->show();
}

void CMainFrame::OnProgressStep()
{
    // A step that arrives before the start or after the end finds the bar hidden and changes
    // nothing.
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

void CMainFrame::SayLine(const QString& line, fwwait::ELine kind)
{
    SetStatusText(line);
    if (kind != fwwait::ELine::kReadCancelled) LogWriteOutcome(line);
}

void CMainFrame::LogWriteOutcome(const QString& line)
{
    // The pointer is a QPointer, so it turns null if the dialog is destroyed and the next line
    // builds a new one. A log that was merely hidden keeps its lines and is shown again below.
    if (!m_writeLog) {
        m_writeLog = new CMessageLogDlg("Write Outcome", {}, this);
        m_writeLog->setObjectName("writeLog");
        m_writeLog->setModal(false);
        m_writeLog->setAttribute(Qt::WA_ShowWithoutActivating);
    }
    m_writeLog->AddLine(line);
    m_writeLog->List()->scrollToBottom();
    if (!m_writeLog->isVisible()) m_writeLog->show();
}
