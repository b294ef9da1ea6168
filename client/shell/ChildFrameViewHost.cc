#include "client/shell/ChildFrame.h"

#include <QApplication>

#include "client/shell/ClientApp.h"
#include "client/shell/ConnectionDocument.h"
#include "client/shell/DetectionValues.h"
#include "client/shell/MainFrame.h"
#include "client/shell/ShellDialogs.h"
#include "client/shell/SnmpToolsShellHost.h"
#include "client/shell/commands/UnitAutoDetectDlg.h"
#include "client/shell/commands/UnitCommands.h"
#include "client/shell/fleetview/LeftView.h"
#include "client/shell/fleetview/TreeItemTemplate.h"

// What the fleet views ask of their window: options, the wait cursor and
// progress bar, the unit and folder commands it runs for them.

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
    m_app.ProcessCorbaException(e, QApplication::activeModalWidget() ? QApplication::activeModalWidget() : this, this);
}

void CChildFrame::ShowServerProperties()
{
    if (!m_document) return;
    const VxCore::WardenServerInfo* info = m_document->Doc().GetSession().GetServerInfo();
    if (!info) return;
    m_app.OpenDialog(new CServerInfoDlg(QString::fromUtf8(info->strComputerName.in()),
                                        QString::fromUtf8(info->strProductVersion.in()),
                                        static_cast<int>(info->lMibPack), this),
                     nullptr);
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
    CUnitCommands commands(*m_tree, m_app.GetPrompter(), DetachedLauncher(), m_app.GetDialogRunner(), snmpHost);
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

void CChildFrame::OnAutodetect(const std::string& subnetPrefix)
{
    CDetectionSettings& d = ClientOptions().detection;
    const CAutoDetectValues values = AutoDetectValuesOf(d);
    // Kept as long as the dialog's answer is awaited.
    auto snmpHost = std::make_shared<CSnmpToolsShellHost>(m_app);
    auto* dialog = new CUnitAutoDetectDlg(*m_tree, values, this);
    dialog->SetSnmpToolsHost(snmpHost.get());
    const QStringList fields = QString::fromStdString(subnetPrefix).split('.', Qt::SkipEmptyParts);
    if (fields.size() >= 3) {
        dialog->SetSubnet(fields[0].toInt(), fields[1].toInt(), fields[2].toInt());
    }
    // The dialog is this window's child: the window and its tree stand when
    // its answer comes.
    m_app.OpenDialog(dialog, [this, dialog, snmpHost](int) {
        StoreAutoDetectValues(dialog->Values(), ClientOptions().detection);
        if (m_tree == nullptr) return;
        m_tree->OnUpdate(kHintUnitsAdded);
        if (dialog->UnitToSelect() >= 0) {
            m_tree->SelectUnit(dialog->UnitToSelect());
        }
        m_tree->RefreshSelection();
    });
}

bool CChildFrame::HasCommand(int commandId)
{
    // The delegated unit commands this window runs; the others stay greyed.
    return commandId == kCmdEditSnmp || commandId == kCmdAutodetect || CUnitCommands::RunsCommand(commandId);
}

void CChildFrame::ShowMessageLog(const std::string& title, const std::string& lines)
{
    std::vector<QString> list;
    for (const QString& line : QString::fromStdString(lines).split('\n', Qt::SkipEmptyParts)) {
        QString text = line;
        if (text.endsWith('\r')) text.chop(1);
        list.push_back(text);
    }
    m_app.OpenDialog(new CMessageLogDlg(QString::fromStdString(title), list, this), nullptr);
}

std::shared_ptr<fwwait::CWorkOwner> CChildFrame::WorkOwner()
{
    return m_app.WorkOwner();
}
