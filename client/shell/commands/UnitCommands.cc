#include "client/shell/commands/UnitCommands.h"

#include "client/session/FleetwardenClientDoc.h"
#include "client/session/UnitCollection.h"
#include "client/shell/fleetview/LeftView.h"
#include "client/shell/fleetview/UnitTemplate.h"
#include "common/qt/Prompter.h"

CUnitCommands::CUnitCommands(CLeftView& view, CPrompter& prompter, CLauncher launcher)
    : m_view(view), m_prompter(prompter), m_launcher(std::move(launcher))
{
}

bool CUnitCommands::Handles(int commandId)
{
    return commandId == kCmdDelete || commandId == kCmdTelnet || commandId == kCmdBrowser;
}

bool CUnitCommands::Run(int commandId, const CUnitId& unit, const Settings& settings)
{
    switch (commandId) {
    case kCmdDelete:
        Delete(unit);
        return true;
    case kCmdTelnet:
        Launch(ELaunchKind::kTerminal, unit, settings.terminalCommandLine);
        return true;
    case kCmdBrowser:
        Launch(ELaunchKind::kBrowser, unit, settings.browserCommandLine);
        return true;
    default:
        return false;
    }
}

bool CUnitCommands::Delete(const CUnitId& unit)
{
    CTreeItemTemplate* root = m_view.GetRootTemplate();
    CUnitTemplate* item = root != nullptr ? root->FindUnitItem(unit.m_unitNumber) : nullptr;
    const std::string label = item != nullptr ? item->GetLabel() : unit.GetMacAddress();
    const QString question = QString("Are you sure you want to delete '%1' ?").arg(QString::fromStdString(label));
    if (m_prompter.MessageBox(&m_view, question, QString(), CPrompter::kQuestion, CPrompter::kYesNo) !=
        CPrompter::kAnswerYes) {
        return false;
    }
    return m_view.DeleteUnit(unit);
}

bool CUnitCommands::Launch(ELaunchKind kind, const CUnitId& unit, const QString& commandLine)
{
    CUnitCollection& units = m_view.GetDocument().GetUnitCollection();
    const std::string address = units.GetUnitInfo(unit.m_unitNumber, false, false).GetIpAddress();
    return LaunchOnUnit(kind, commandLine, QString::fromStdString(address), m_launcher, m_prompter, &m_view);
}
