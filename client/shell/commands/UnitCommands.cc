/*
 * Maps command ids to operations on a unit. Run() asks Handles() first and then dispatches.
 * Operations that need unit data read it in the background, and the callback then launches a
 * program or opens a target dialog, whose choice becomes a group write that ends with
 * notifications and a message log. These callbacks run after the starting method has returned, so
 * they hold a Self taken from Copy() and not the `this` pointer.
 */
#include "client/shell/commands/UnitCommands.h"

#include <algorithm>

#include "client/session/AbstractionDataCollection.h"
#include "client/session/AbstractionInfoCollection.h"
#include "client/session/FleetwardenClientDoc.h"
#include "client/session/UnitCollection.h"
#include "client/shell/commands/TargetApply.h"
#include "client/shell/fleetview/FleetViewHost.h"
#include "client/shell/fleetview/LeftView.h"
#include "client/shell/fleetview/UnitTemplate.h"
#include "client/snmptools/SnmpToolsHost.h"
#include "common/qt/Prompter.h"

// The view is held by reference, so it has to outlive this object and the copies that pending
// callbacks hold. The SNMP host may be null, in which case Handles() refuses the two SNMP
// commands.
CUnitCommands::CUnitCommands(CLeftView& view, CPrompter& prompter, CLauncher launcher, CDialogRunner runner,
                             std::shared_ptr<ISnmpToolsHost> snmpHost)
    : m_view(view), m_prompter(prompter), m_launcher(std::move(launcher)), m_runner(std::move(runner)),
      m_snmpHost(std::move(snmpHost))
{
}

// Tells whether the command can run for this unit now. Action ids become indexes from 0, so
// kCmdAction1 is index 0. For a unit with two actions, index 2 has no name and the command is
// refused.
bool CUnitCommands::Handles(int commandId, const CUnitId& unit)
{
    if (commandId >= kCmdAction1 && commandId <= kCmdAction10) {
        const std::string name = ActionName(unit, static_cast<unsigned>(commandId - kCmdAction1));
        return !name.empty();
    }
    if (commandId == kCmdSnmpPreferences || commandId == kCmdSnmpV3Users) {
        return m_snmpHost != nullptr;
    }
    return RunsCommand(commandId);
}

// Judges by the id alone, without unit or host. An id accepted here can still be refused by
// Handles(), such as an action the unit lacks or an SNMP command without a host.
bool CUnitCommands::RunsCommand(int commandId)
{
    return (commandId >= kCmdAction1 && commandId <= kCmdAction10) || commandId == kCmdDelete ||
           commandId == kCmdTelnet || commandId == kCmdBrowser || commandId == kCmdTransferFromUnit ||
           commandId == kCmdTransferToUnit || commandId == kCmdSaveXml || commandId == kCmdSaveTgx ||
           commandId == kCmdProperties || commandId == kCmdSnmpPreferences || commandId == kCmdSnmpV3Users;
}

// True means that the command was dispatched, not that it is done: much of the work goes on in
// callbacks after the return, and failures there don't change the result.
bool CUnitCommands::Run(int commandId, const CUnitId& unit, const Settings& settings)
{
    if (!Handles(commandId, unit)) {
        return false;
    }
    if (commandId >= kCmdAction1 && commandId <= kCmdAction10) {
        RunAction(unit, static_cast<unsigned>(commandId - kCmdAction1));
        return true;
    }
    switch (commandId) {
    case kCmdTransferFromUnit:
        TransferConfigFromUnit(unit);
        break;
    case kCmdTransferToUnit:
        TransferConfigToUnit(unit);
        break;
    case kCmdSaveXml:
        SaveConfigToXml(unit);
        break;
    case kCmdSaveTgx:
        SaveConfigToTgxScript(unit);
        break;
    case kCmdProperties:
        Edit(unit);
        break;
    case kCmdSnmpPreferences:
        EditSnmpPreferences(unit);
        break;
    case kCmdSnmpV3Users:
        EditSnmpV3Users(unit);
        break;
    case kCmdDelete:
        Delete(unit);
        break;
    case kCmdTelnet:
        Launch(ELaunchKind::kTerminal, unit, settings.terminalCommandLine);
        break;
    case kCmdBrowser:
        Launch(ELaunchKind::kBrowser, unit, settings.browserCommandLine);
        break;
    // Reached by an id that RunsCommand() accepts but that has no case above. A new command
    // therefore needs an entry in both places.
    default:
        return false;
    }
    return true;
}

QWidget* CUnitCommands::ViewObject() const
{
    return &m_view;
}

fwwait::CWorkOwner& CUnitCommands::Work() const
{
    return m_view.Work();
}

CFleetwardenClientDoc* CUnitCommands::Doc() const
{
    return &m_view.GetDocument();
}

void CUnitCommands::SayNoAnswer(const CUnitId& unit) const
{
    m_prompter.MessageBox(&m_view,
                          QString("Unit %1 did not answer the refresh before the command; nothing was sent to it.")
                              .arg(QString::fromStdString(unit.GetMacAddress())),
                          QString(), CPrompter::kWarning, CPrompter::kOk);
}

void CUnitCommands::Delete(const CUnitId& unit)
{
    CTreeItemTemplate* root = m_view.GetRootTemplate();
    CUnitTemplate* item = root != nullptr ? root->FindUnitItem(unit.m_unitNumber) : nullptr;
    // A unit without an item in the tree is named by its MAC address, so the question never
    // depends on the tree being filled.
    const std::string label = item != nullptr ? item->GetLabel() : unit.GetMacAddress();
    const QString question = QString("Are you sure you want to delete '%1' ?").arg(QString::fromStdString(label));
    // Answered only while the view stands: the question is its child.
    CLeftView* view = &m_view;
    // The callback takes the view pointer and a copy of the unit, and nothing of this object,
    // which may be gone by the time the operator answers.
    m_prompter.Ask(view, question, QString(), CPrompter::kQuestion, CPrompter::kYesNo,
                   [view, unit](CPrompter::EAnswer answer) {
                       if (answer == CPrompter::kAnswerYes) view->DeleteUnit(unit);
                   });
}

// Fetches the unit's address first and starts the program in the callback. The command line is
// captured by value, so a later change of the settings doesn't affect a launch already under way.
void CUnitCommands::Launch(ELaunchKind kind, const CUnitId& unit, const QString& commandLine) const
{
    // The record may have to come from the server.
    CFleetwardenClientDoc* doc = Doc();
    const Self self = Copy();
    Read(
        fwwait::UnitText("Reading", unit.GetMacAddress()),
        [doc, unit] { return doc->GetUnitCollection().GetUnitInfo(unit.m_unitNumber, false, false).GetIpAddress(); },
        [self, kind, commandLine](const std::string& address) {
            LaunchOnUnit(kind, commandLine, QString::fromStdString(address), self->m_launcher, self->m_prompter,
                         &self->m_view);
        });
}

CUnitTemplate* CUnitCommands::Item(const CUnitId& unit) const
{
    CTreeItemTemplate* root = m_view.GetRootTemplate();
    return root != nullptr ? root->FindUnitItem(unit.m_unitNumber) : nullptr;
}

// An empty string stands for "no such action", whether the tree lacks the unit or the index is
// past its action list. Handles() and RunAction() both rely on this.
std::string CUnitCommands::ActionName(const CUnitId& unit, unsigned index) const
{
    CUnitTemplate* item = Item(unit);
    if (item == nullptr || index >= item->GetActions().size()) {
        return std::string();
    }
    return item->GetActions()[index].first;
}

void CUnitCommands::ShowLines(const std::string& title, const std::vector<std::string>& lines) const
{
    std::string text;
    for (const std::string& line : lines) {
        text += line + "\n";
    }
    m_view.GetHost().ShowMessageLog(title, text);
}

// Applies the writes and then posts the notifications before calling show. They go to all the
// targets, whatever the result lines say, so the views are told even after a partial failure. The
// callback copies the targets because the caller's vector may not live that long.
void CUnitCommands::RunOnTargets(const CUnitId& unit, const std::vector<CUnitId>& targets,
                                 std::vector<SGroupWrite> writes,
                                 std::function<void(const std::vector<std::string>&)> show) const
{
    const Self self = Copy();
    ApplyToTargets(m_view, SApply{unit, targets, std::move(writes), nullptr},
                   [self, targets, show = std::move(show)](const std::vector<std::string>& lines) {
                       CUnitTemplate::PostUnitNotifications(targets, &self->m_view, 0);
                       show(lines);
                   });
}

void CUnitCommands::RunAndShow(const CUnitId& unit, const std::vector<CUnitId>& targets,
                               std::vector<SGroupWrite> writes, const std::string& title) const
{
    const Self self = Copy();
    RunOnTargets(unit, targets, std::move(writes),
                 [self, title](const std::vector<std::string>& lines) { self->ShowLines(title, lines); });
}

SGroupWrite CUnitCommands::ActionWrite(const std::string& action) const
{
    // The write keeps a reference to the document's collection, so the document has to be there
    // until the write has run.
    CAbstractionDataCollection& data = Doc()->GetAbstractionDataCollection();
    // Actions take no progress step of their own.
    return {true, 0, [&data, action](const CUnitId&, const CUnitId& target, std::vector<std::string>& lines) {
                std::string line;
                // The return value is not looked at: the outcome reaches the operator through the
                // text placed in line.
                data.ExecuteUnitAction(target, action, line);
                lines.push_back(line);
            }};
}

// Opens the target dialog and, once targets are chosen, wraps runOne in a single write for them.
// runOne is copied into the dialog's callback and then into the write, both of which run after
// this method returns, so it may capture only what lives on, as the callers do with pointers to
// the document's collections.
void CUnitCommands::ForChosenTargets(const QString& caption, const std::string& logTitle, const CUnitId& unit,
                                     const std::vector<CUnitId>& candidates,
                                     std::function<void(const CUnitId&, std::string&)> runOne) const
{
    const Self self = Copy();
    OpenDialog<CUnitActionSelectionDlg>(
        new CUnitActionSelectionDlg(caption, unit, candidates, m_view, m_runner, &m_view),
        [self, unit, logTitle, runOne](CUnitActionSelectionDlg& dialog) {
            SGroupWrite write{true, 0,
                              [runOne](const CUnitId&, const CUnitId& target, std::vector<std::string>& lines) {
                                  std::string line;
                                  runOne(target, line);
                                  // One line is added per call even if runOne left it empty, so
                                  // the log keeps a line for each target handled.
                                  lines.push_back(line);
                              }};
            self->RunAndShow(unit, dialog.Targets(), {write}, logTitle);
        });
}

namespace {

// What an action's target choice needs: its name as shown and the units
// whose type has it.
struct SActionRead {
    std::string display;
    std::vector<CUnitId> candidates;
};

} // namespace

// Sends the configuration and firmware actions named below to methods of their own. Any other name
// takes the general path: read the candidates, let the operator choose, then execute the action by
// name on each target.
void CUnitCommands::RunAction(const CUnitId& unit, unsigned index) const
{
    const std::string name = ActionName(unit, index);
    // Tested again although Run() has already asked Handles(), because an empty name would
    // otherwise go on to the general path as an action.
    if (name.empty()) {
        return;
    }
    if (name == "UploadStartupConfigDigital") {
        UploadStartupConfig(unit);
        return;
    }
    if (name == "DownloadStartupConfigDigital" || name == "DownloadFirmwareDigital" ||
        name == "DownloadFirmwareDigitalType1" || name == "DownloadFirmwareDigitalType2") {
        RunDownloadAction(unit, name);
        return;
    }
    CFleetwardenClientDoc* doc = Doc();
    const Self self = Copy();
    Read(
        fwwait::UnitText("Reading the units that can take the action of", unit.GetMacAddress()),
        [doc, unit, name] {
            SActionRead r;
            CUnitAbstractionInfo info;
            // The shown name is looked up by the unit's type. If there is no entry, the action's
            // own name is shown instead.
            r.display = doc->GetAbstractionInfoCollection().GetAbstractionInfo(unit.m_unitType, name, info)
                            ? info.GetDisplayName()
                            : name;
            doc->GetUnitCollection().GetUnitsSupportingAbstraction(name, r.candidates, true);
            return r;
        },
        [self, unit, name, doc](const SActionRead& r) {
            CAbstractionDataCollection* data = &doc->GetAbstractionDataCollection();
            // The display name is only the dialog's caption. The message log is titled with the
            // action's own name, which is also what gets executed.
            self->ForChosenTargets(QString::fromStdString(r.display), name, unit, r.candidates,
                                   [data, name](const CUnitId& target, std::string& line) {
                                       data->ExecuteUnitAction(target, name, line);
                                   });
        });
}

// Offers all known units except those of an excluded type, then uploads the configuration file of
// each chosen target.
void CUnitCommands::TransferConfigFromUnit(const CUnitId& unit) const
{
    CFleetwardenClientDoc* doc = Doc();
    const Self self = Copy();
    Read(
        fwwait::UnitText("Reading the units that can take the transfer of", unit.GetMacAddress()),
        [doc] {
            CUnitCollection& units = doc->GetUnitCollection();
            std::vector<CUnitId> excluded;
            units.GetUnitsSupportingAbstraction("ExcludeUploadConfig", excluded, true);
            std::vector<CUnitId> candidates;
            for (const CUnitId& id : units.GetUnitIds()) {
                // Compared by type and not by unit: if one excluded unit has type 7, every unit of
                // type 7 is left out. With nothing excluded, all units stay candidates.
                const bool skip = std::any_of(excluded.begin(), excluded.end(),
                                              [&id](const CUnitId& e) { return e.m_unitType == id.m_unitType; });
                if (!skip) {
                    candidates.push_back(id);
                }
            }
            return candidates;
        },
        [self, unit, doc](const std::vector<CUnitId>& candidates) {
            const char* title = "Transfer configuration file from unit";
            CUnitCollection* units = &doc->GetUnitCollection();
            // The callback captures the collection pointer and not the local variables of the
            // read, since it is called only after the dialog has been answered.
            self->ForChosenTargets(title, title, unit, candidates, [units](const CUnitId& target, std::string& line) {
                units->UploadConfigFile(target, line);
            });
        });
}
