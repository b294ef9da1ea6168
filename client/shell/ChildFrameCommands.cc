#include "client/shell/ChildFrame.h"

#include "client/shell/ClientApp.h"
#include "client/shell/ConnectionDocument.h"
#include "client/shell/CorbaSafeDialog.h"
#include "client/shell/commands/FindUnitDlg.h"
#include "client/shell/fleetview/LeftView.h"
#include "client/shell/fleetview/TreeItemTemplate.h"
#include "client/shell/groups/FiltersDlg.h"
#include "client/shell/groups/HierarchiesDlg.h"
#include "client/shell/groups/VirtualGroupsDlg.h"
#include "client/shell/reports/ReportDlg.h"

// The window's menu commands: reports, hierarchies, filters, groups, the
// selected tree item's menu, Find Unit.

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

void CChildFrame::OnFindUnit()
{
    CRecentSearches recent;
    recent.get = [] { return ClientOptions().recentSearches; };
    recent.add = [](const QString& text) { AddRecentSearch(ClientOptions().recentSearches, text); };
    CFindUnitDlg dialog(*m_tree, recent, ClientOptions().vendorMacPrefix);
    m_app.RunDialog(dialog);
}
