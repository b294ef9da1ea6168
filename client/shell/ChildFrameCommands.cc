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
#include "common/qt/Prompter.h"

// The window's menu commands: reports, hierarchies, filters, groups, the
// selected tree item's menu, Find Unit.

void CChildFrame::OnReports()
{
    // The reports' dialogs go through the application's runner; print and
    // preview are Qt's own.
    struct CAppReportRunner : CReportRunner {
        explicit CAppReportRunner(CFleetwardenClientApp& app) : m_app(app) {}
        void OpenDialog(QDialog* dialog, fwdialog::Done done) override { m_app.OpenDialog(dialog, std::move(done)); }
        CFleetwardenClientApp& m_app;
    };
    RunReports(m_tree, m_app.GetPrompter(), std::make_shared<CAppReportRunner>(m_app), this);
}

namespace {

// Nested dialogs go through the application's runner too.
CGroupsDialogRunner NestedRunner(CFleetwardenClientApp& app)
{
    return app.GetDialogRunner();
}

// Opens the dialog; `ended` follows it, then a session lost inside it
// reaches the application. The dialog is the frame's child: the frame
// stands when its answer comes.
template <class D>
void OpenSafe(CFleetwardenClientApp& app, QWidget* frame, D* dialog, std::function<void(D&)> ended)
{
    app.OpenDialog(dialog, [&app, frame, dialog, ended = std::move(ended)](int) {
        ended(*dialog);
        app.Guarded(frame, [dialog] { dialog->ThrowPending(); });
    });
}

// A group dialog opened while a cancelled change of the groups still runs
// would show what that change may still alter.
bool RefusedWhileGroupsChange(CFleetwardenClientApp& app, QWidget* frame)
{
    if (!app.Work().WriteUnderWay(kGroupsWrite)) return false;
    app.GetPrompter().MessageBox(frame, GroupsWriteUnderWayText(), QString(), CPrompter::kInformation,
                                 CPrompter::kOk);
    return true;
}

} // namespace

void CChildFrame::OnHierarchies()
{
    if (!m_document || RefusedWhileGroupsChange(m_app, this)) return;
    OpenSafe<CHierarchiesDlg>(m_app, this,
                              new CHierarchiesDlg(m_document->Doc(), {m_hierarchy.GetName()}, m_app.GetPrompter(),
                                                  m_app.Work(), NestedRunner(m_app), this),
                              [this](CHierarchiesDlg& dialog) {
                                  const CManagementResult& result = dialog.Result();
                                  if (result.changed) {
                                      SetHierarchy(result.activeName, true);
                                      ExpandRootAndResort();
                                  }
                                  emit HierarchyChanged();
                              });
}

void CChildFrame::OnFilters()
{
    if (!m_document || RefusedWhileGroupsChange(m_app, this)) return;
    OpenSafe<CFiltersDlg>(m_app, this,
                          new CFiltersDlg(m_document->Doc(), {m_filter.GetName()}, m_app.GetPrompter(), m_app.Work(),
                                          NestedRunner(m_app), this),
                          [this](CFiltersDlg& dialog) {
                              const CManagementResult& result = dialog.Result();
                              if (result.changed) {
                                  SetFilter(result.activeName, true);
                                  ExpandRootAndResort();
                              }
                              emit FilterChanged();
                          });
}

void CChildFrame::OnGroups()
{
    if (!m_document || RefusedWhileGroupsChange(m_app, this)) return;
    OpenSafe<CVirtualGroupsDlg>(m_app, this,
                                new CVirtualGroupsDlg(m_document->Doc(), GetViewOption(), m_app.GetPrompter(),
                                                      m_app.Work(), NestedRunner(m_app), this),
                                [this](CVirtualGroupsDlg& dialog) {
                                    if (dialog.IsChanged()) {
                                        RebuildFromRoot();
                                        // Folders of instances that got their first unit come in last.
                                        ExpandRootAndResort();
                                        RefreshSelection();
                                    }
                                });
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
    auto* dialog = new CFindUnitDlg(*m_tree, recent, ClientOptions().vendorMacPrefix);
    // It searches this window's tree: it goes with the window.
    dialog->setParent(this, dialog->windowFlags() | Qt::Dialog);
    m_app.OpenDialog(dialog, nullptr);
}
