/*
 * Builds one connection's window, a unit tree beside a container of views in a splitter, and keeps
 * the hierarchy and filter that the tree shows. The constructor only wires things up;
 * ActivateFrame reads the stored settings and fills the tree, and until it has run the rebuild
 * helpers and SaveSettings do nothing. A change of hierarchy or filter is looked up by name in the
 * document, announced by a signal and then, if asked for, shown by rebuilding the tree and
 * refreshing the selection. SaveSettings writes the state back once, at the close or at
 * destruction, whichever comes first.
 */
#include "client/shell/ChildFrame.h"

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

#include "client/shell/ClientApp.h"
#include "client/shell/ConnectionDocument.h"
#include "client/shell/fleetview/LeftView.h"
#include "client/shell/fleetview/PageRegistry.h"
#include "client/shell/fleetview/RightViews.h"
#include "client/shell/fleetview/TreeItemTemplate.h"
#include "common/qt/DialogFit.h"

// The window's layout, its first showing and saved settings, and the
// hierarchy and filter its tree shows.

CChildFrame::CChildFrame(CConnectionDocument& document, CFleetwardenClientApp& app, QWidget* parent)
    : QWidget(parent), m_document(&document), m_app(app),
      m_failures(app.Work(), this,
                 [this](fwwait::CFailure& failure, QWidget* window) { m_app.TakeFailure(failure, window, this); })
{
    setWindowTitle(document.GetTitle());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_lostBanner = new QFrame(this);
    m_lostBanner->setObjectName("lostBanner");
    // The selector goes by object name, so the border and background stay on the band and are not
    // inherited by the label and button inside it.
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
    // Tree and container refer to each other, so both must exist before either is told of the
    // other.
    m_views->SetTreeView(m_tree);
    m_tree->SetViewContainer(m_views);
    m_views->ShowView(kViewBlank);
    // The document's news reach the views on this thread.
    connect(&document, &CConnectionDocument::UnitUpdated, m_tree, &CLeftView::OnUnitNotification);
    connect(&document, &CConnectionDocument::ViewHint, m_tree,
            [this](int hint, int unitNumber) { m_tree->OnUpdate(hint, unitNumber); });
    // The context limits Delete to a focus inside this window; with several connection windows
    // open, the others do not react.
    auto* del = new QShortcut(QKeySequence::Delete, this, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    connect(del, &QShortcut::activated, this, &CChildFrame::OnDeleteKey);
    // Pane 1, the views, takes the extra width when the window grows; the tree keeps its own.
    m_splitter->setStretchFactor(1, 1);
    m_splitter->setSizes({220, 600});

    const uint32_t width = m_app.GetRegistry().GetDword("LWidth");
    // Zero leaves the 220 to 600 split set above. A tree pane collapsed at the last save stored 0,
    // so it comes back at the default width instead of hidden.
    if (width > 0) {
        fwdialog::RestoreSplitterSizes(*m_splitter, {static_cast<int>(width), 600});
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

// Loads settings and fills the tree on the first call only; a later call just shows the window
// again.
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
        // Without a refresh both calls still emit their signals, but the tree is left for the one
        // fill that follows.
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

// The pointer leads to the window's own member: SetHierarchy changes what it points at, and it
// must not be kept beyond the window.
CHierarchy* CChildFrame::GetCurrentHierarchy()
{
    return m_hierarchy.IsValid() ? &m_hierarchy : nullptr;
}

const CFilter* CChildFrame::GetCurrentFilter()
{
    return m_filter.IsValid() ? &m_filter : nullptr;
}

// The lookup writes into m_hierarchy. A name that is not found, or a document already gone, resets
// it to a default one, so the previous hierarchy never lingers under a failed change.
void CChildFrame::SetHierarchy(const std::string& name, bool refresh)
{
    if (!m_document || !m_document->Doc().GetHierarchiesManager().FindHierarchy(name, m_hierarchy)) {
        m_hierarchy = CHierarchy();
    }
    // Listeners run before the rebuild: they see the new hierarchy while the tree still shows the
    // old one.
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

// Looks the current name up again, which picks up an edited definition; if the name no longer
// exists, the window falls back to a default hierarchy.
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

// Climbs from the focused widget towards this window. An editor inside the unit list reaches the
// list, which handles the key; a focus in the tree reaches the window without a match, and the
// tree gets the command. When the current view is something other than a unit list, the key is
// dropped there rather than deleting what the tree has selected.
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
    // Inside an MDI area the subwindow carries the minimized state, not this widget.
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget())) return sub->isMinimized();
    return isMinimized();
}

void CChildFrame::SaveSettings()
{
    // A window that was never activated holds only defaults, which would overwrite the stored
    // settings. After the save at the close, the destructor's call does nothing.
    if (m_saved || !m_activated) return;
    m_saved = true;
    CClientRegistry& registry = m_app.GetRegistry();
    registry.SetDword("ViewShowUnit", m_showUnits ? 1 : 0);
    // A minimized window keeps the stored width, as its splitter sizes need not reflect what the
    // operator chose.
    if (!IsMinimized()) {
        registry.SetDword("LWidth", static_cast<uint32_t>(m_splitter->sizes().value(0)));
    }
    // Local mode has its own keys, so a choice made there leaves the one for other connections
    // alone.
    const bool local = IsLocalMode();
    registry.SetString(local ? "LocalHierarchy" : "Hierarchy", QString::fromStdString(m_hierarchy.GetName()));
    registry.SetString(local ? "LocalFilter" : "Filter", QString::fromStdString(m_filter.GetName()));
}

void CChildFrame::closeEvent(QCloseEvent* event)
{
    SaveSettings();
    QWidget::closeEvent(event);
}
