#include "client/shell/ChildFrame.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiSubWindow>
#include <QSplitter>

#include "client/shell/BackgroundCall.h"
#include "client/shell/ClientApp.h"
#include "client/shell/ConnectionDocument.h"

CChildFrame::CChildFrame(CConnectionDocument& document, CFleetwardenClientApp& app, QWidget* parent)
    : QWidget(parent), m_document(&document), m_app(app)
{
    setWindowTitle(document.GetTitle());
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_splitter = new QSplitter(Qt::Horizontal, this);
    layout->addWidget(m_splitter);
    m_left = new QLabel(m_splitter);
    m_right = new QLabel(m_splitter);
    m_splitter->addWidget(m_left);
    m_splitter->addWidget(m_right);
    m_splitter->setStretchFactor(1, 1);
    m_splitter->setSizes({220, 600});

    const uint32_t width = m_app.GetRegistry().GetDword("LWidth");
    if (width > 0) {
        m_splitter->setSizes({static_cast<int>(width), 600});
    }
}

CChildFrame::~CChildFrame()
{
    SaveSettings();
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
        SetHierarchy(hierarchy.toStdString(), true);
        SetFilter(filter.toStdString(), true);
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
        RebuildTree();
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

void CChildFrame::OnShowUnits()
{
    m_showUnits = !m_showUnits;
    RefreshSelection();
}

void CChildFrame::OnRefresh()
{
    if (!m_document) return;
    m_app.Guarded(this, [this] {
        m_app.BeginWaitCursor();
        struct EndCursor {
            CFleetwardenClientApp& app;
            ~EndCursor() { app.EndWaitCursor(); }
        } end{m_app};
        CConnectionDocument* document = m_document;
        auto keep = document->SharedDoc();
        RunOffGuiThread([document] { document->ReloadUnits(false); });
        ReapplyHierarchy();
        ReapplyFilter();
        emit Refreshed();
    });
}

QMenu* CChildFrame::GetSelectionMenu()
{
    return nullptr;
}

void CChildFrame::OnTreeCommand(int command)
{
    (void)command;
}

unsigned CChildFrame::GetHelpContext()
{
    return kHelpContextBase;
}

bool CChildFrame::SelectUnit(int unitNumber)
{
    (void)unitNumber;
    return false;
}

void CChildFrame::RebuildTree()
{
}

void CChildFrame::RefreshSelection()
{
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
    registry.Sync();
}

void CChildFrame::closeEvent(QCloseEvent* event)
{
    SaveSettings();
    QWidget::closeEvent(event);
}
