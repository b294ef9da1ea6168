#include "client/shell/commands/UnitCommands.h"

#include <algorithm>

#include <QPointer>

#include "client/session/AbstractionDataCollection.h"
#include "client/session/AbstractionInfoCollection.h"
#include "client/shell/BackgroundCall.h"
#include "client/shell/commands/UnitPropertiesDlg.h"
#include "client/shell/fleetview/FleetViewHost.h"

#include "client/session/FleetwardenClientDoc.h"
#include "client/session/UnitCollection.h"
#include "client/shell/fleetview/LeftView.h"
#include "client/shell/fleetview/UnitTemplate.h"
#include "common/qt/Prompter.h"

CUnitCommands::CUnitCommands(CLeftView& view, CPrompter& prompter, CLauncher launcher, CDialogRunner runner,
                             ISnmpToolsHost* snmpHost)
    : m_view(view), m_prompter(prompter), m_launcher(std::move(launcher)), m_runner(std::move(runner)),
      m_snmpHost(snmpHost)
{
}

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

bool CUnitCommands::RunsCommand(int commandId)
{
    return (commandId >= kCmdAction1 && commandId <= kCmdAction10) || commandId == kCmdDelete ||
           commandId == kCmdTelnet || commandId == kCmdBrowser || commandId == kCmdTransferFromUnit ||
           commandId == kCmdTransferToUnit || commandId == kCmdSaveXml || commandId == kCmdSaveTgx ||
           commandId == kCmdProperties || commandId == kCmdSnmpPreferences || commandId == kCmdSnmpV3Users;
}

bool CUnitCommands::Run(int commandId, const CUnitId& unit, const Settings& settings)
{
    if (!Handles(commandId, unit)) {
        return false;
    }
    try {
        return RunHandled(commandId, unit, settings);
    } catch (const CWaitCancelled&) {
        // The wait said so in the message log; nothing of the command goes on.
        return true;
    }
}

bool CUnitCommands::RunHandled(int commandId, const CUnitId& unit, const Settings& settings)
{
    if (commandId >= kCmdAction1 && commandId <= kCmdAction10) {
        RunAction(unit, static_cast<unsigned>(commandId - kCmdAction1));
        return true;
    }
    switch (commandId) {
    case kCmdTransferFromUnit:
        TransferConfigFromUnit(unit);
        return true;
    case kCmdTransferToUnit:
        TransferConfigToUnit(unit);
        return true;
    case kCmdSaveXml:
        SaveConfigToXml(unit);
        return true;
    case kCmdSaveTgx:
        SaveConfigToTgxScript(unit);
        return true;
    case kCmdProperties:
        Edit(unit);
        return true;
    case kCmdSnmpPreferences:
        EditSnmpPreferences(unit);
        return true;
    case kCmdSnmpV3Users:
        EditSnmpV3Users(unit);
        return true;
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

int CUnitCommands::RunDialog(QDialog& dialog)
{
    return m_runner ? m_runner(dialog) : dialog.exec();
}

CUnitTemplate* CUnitCommands::Item(const CUnitId& unit)
{
    CTreeItemTemplate* root = m_view.GetRootTemplate();
    return root != nullptr ? root->FindUnitItem(unit.m_unitNumber) : nullptr;
}

std::string CUnitCommands::ActionName(const CUnitId& unit, unsigned index)
{
    CUnitTemplate* item = Item(unit);
    if (item == nullptr || index >= item->GetActions().size()) {
        return std::string();
    }
    return item->GetActions()[index].first;
}

bool CUnitCommands::TypeLists(const CUnitId& unit, const char* name)
{
    return m_view.GetDocument().GetUnitCollection().IsUnitTypeSupportingAbstraction(unit.m_unitType, name);
}

void CUnitCommands::ShowLines(const std::string& title, const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines) {
        text += line + "\n";
    }
    m_view.GetHost().ShowMessageLog(title, text);
}

std::optional<std::vector<std::string>> CUnitCommands::RunOnTargets(const CUnitId& unit,
                                                                     const std::vector<CUnitId>& targets,
                                                                     const std::vector<SGroupWrite>& writes)
{
    QPointer<CLeftView> view(&m_view);
    std::vector<std::string> lines = ApplyOffGuiThread(m_view.GetDocument(), unit, targets, writes);
    if (!view) {
        return std::nullopt;
    }
    CUnitTemplate::PostUnitNotifications(targets, view, 0);
    return lines;
}

void CUnitCommands::RunAndShow(const CUnitId& unit, const std::vector<CUnitId>& targets,
                               const std::vector<SGroupWrite>& writes, const std::string& title)
{
    if (const auto lines = RunOnTargets(unit, targets, writes)) {
        ShowLines(title, *lines);
    }
}

SGroupWrite CUnitCommands::ActionWrite(const std::string& action)
{
    CAbstractionDataCollection& data = m_view.GetDocument().GetAbstractionDataCollection();
    // Actions take no progress step of their own.
    return {true, 0, [&data, action](const CUnitId&, const CUnitId& target, std::vector<std::string>& lines) {
                std::string line;
                data.ExecuteUnitAction(target, action, line);
                lines.push_back(line);
            }};
}

bool CUnitCommands::ForChosenTargets(const QString& caption, const std::string& logTitle, const CUnitId& unit,
                                     const std::vector<CUnitId>& candidates,
                                     const std::function<void(const CUnitId&, std::string&)>& runOne)
{
    CUnitActionSelectionDlg dialog(caption, unit, candidates, m_view, m_runner, &m_view);
    if (RunDialog(dialog) != QDialog::Accepted) {
        return false;
    }
    SGroupWrite write{true, 0, [&runOne](const CUnitId&, const CUnitId& target, std::vector<std::string>& lines) {
                          std::string line;
                          runOne(target, line);
                          lines.push_back(line);
                      }};
    RunAndShow(unit, dialog.Targets(), {write}, logTitle);
    return true;
}

bool CUnitCommands::RunAction(const CUnitId& unit, unsigned index)
{
    const std::string name = ActionName(unit, index);
    if (name.empty()) {
        return false;
    }
    CFleetwardenClientDoc& doc = m_view.GetDocument();
    CUnitAbstractionInfo info;
    const std::string display =
        doc.GetAbstractionInfoCollection().GetAbstractionInfo(unit.m_unitType, name, info) ? info.GetDisplayName() : name;
    if (name == "UploadStartupConfigDigital") {
        return UploadStartupConfig(unit, QString::fromStdString(display));
    }
    if (name == "DownloadStartupConfigDigital" || name == "DownloadFirmwareDigital" ||
        name == "DownloadFirmwareDigitalType1" || name == "DownloadFirmwareDigitalType2") {
        return RunDownloadAction(unit, name, QString::fromStdString(display));
    }
    std::vector<CUnitId> candidates;
    doc.GetUnitCollection().GetUnitsSupportingAbstraction(name, candidates, true);
    CAbstractionDataCollection& data = doc.GetAbstractionDataCollection();
    return ForChosenTargets(QString::fromStdString(display), name, unit, candidates,
                            [&](const CUnitId& target, std::string& line) { data.ExecuteUnitAction(target, name, line); });
}

bool CUnitCommands::TransferConfigFromUnit(const CUnitId& unit)
{
    CUnitCollection& units = m_view.GetDocument().GetUnitCollection();
    std::vector<CUnitId> excluded;
    units.GetUnitsSupportingAbstraction("ExcludeUploadConfig", excluded, true);
    std::vector<CUnitId> candidates;
    for (const CUnitId& id : units.GetUnitIds()) {
        const bool skip = std::any_of(excluded.begin(), excluded.end(),
                                      [&id](const CUnitId& e) { return e.m_unitType == id.m_unitType; });
        if (!skip) {
            candidates.push_back(id);
        }
    }
    const char* title = "Transfer configuration file from unit";
    return ForChosenTargets(title, title, unit, candidates,
                            [&](const CUnitId& target, std::string& line) { units.UploadConfigFile(target, line); });
}

namespace {

// The record came from the unit itself, system texts included.
bool ReadFromUnit(const CUnitInfo& record)
{
    return record.GetLoadState() == CUnitData::kLoaded && record.IsLive();
}

struct SPropertiesRead {
    CUnitInfo read;
    std::string failure;
    bool deleted = false;
};

struct SPropertiesWrite {
    CUnitProperties sent;
    bool nameWritten = false;
    bool systemWritten = false;
    std::string nameFailure;
    std::string systemFailure;
};

} // namespace

bool CUnitCommands::Edit(const CUnitId& unitIn)
{
    // A copy: the waits' workers outlive a cancel.
    const CUnitId unit = unitIn;
    CFleetwardenClientDoc& doc = m_view.GetDocument();
    CUnitCollection& units = doc.GetUnitCollection();
    // With the refresh option the unit was just read: one that did not
    // answer then is not waited on a second time.
    bool silent = false;
    if (CUnitTemplate* item = Item(unit)) {
        silent = !item->RefreshBeforeEdit() && m_view.GetHost().IsEditionRefreshDataOn();
    }
    const bool saveRunning = TypeLists(unit, "SaveRunningConfiguration");
    const bool noSystem = TypeLists(unit, "ExcludeSystemInformation");
    // The server's record holds the system texts of its last live read, if
    // it made one: the dialog shows what the unit holds now.
    CUnitInfo read;
    std::string readFailure;
    const QString mac = QString::fromStdString(unit.GetMacAddress());
    if (silent) {
        readFailure = "the unit did not answer the refresh";
    } else if (!noSystem) {
        CWaitCursor wait(&m_view.GetHost());
        SPropertiesRead answer =
            RunOffGuiThread(fwwait::UnitText("Reading", unit.GetMacAddress()), [&units, &doc, unit] {
                SPropertiesRead r;
                units.RefreshUnit(unit, true, true, &r.read, &r.failure);
                // The server refuses the read of a unit another client deleted.
                r.deleted = !ReadFromUnit(r.read) && doc.RemoveUnitIfDeleted(unit);
                return r;
            });
        read = answer.read;
        readFailure = answer.failure;
        if (answer.deleted) {
            m_prompter.MessageBox(&m_view, QString("Unit %1 was deleted from the server.").arg(mac), QString(),
                                  CPrompter::kWarning, CPrompter::kOk);
            return false;
        }
    }
    const bool systemShown = !noSystem && ReadFromUnit(read);
    if (!noSystem && !systemShown) {
        const QString why = readFailure.empty() ? QString() : QString(" (%1)").arg(QString::fromStdString(readFailure));
        m_prompter.MessageBox(
            &m_view,
            QString("Unable to read the SNMP System Information of unit %1%2. Only the friendly name can be changed.")
                .arg(mac, why),
            QString(), CPrompter::kWarning, CPrompter::kOk);
    }
    const CUnitInfo record =
        read.GetLoadState() == CUnitData::kLoaded ? read : units.GetUnitInfo(unit.m_unitNumber, false, false);
    // `stored` is what the unit and the server hold, `shown` what the dialog
    // opens with: after a failed write the operator's text, so nothing typed
    // is lost.
    CUnitProperties stored;
    stored.friendlyName = QString::fromStdString(record.GetFriendlyName());
    if (systemShown) {
        stored.sysName = QString::fromStdString(record.GetSysName());
        stored.sysContact = QString::fromStdString(record.GetSysContact());
        stored.sysLocation = QString::fromStdString(record.GetSysLocation());
    }
    CUnitProperties shown = stored;
    for (;;) {
        CUnitPropertiesDlg dialog(shown, saveRunning, !systemShown, &m_view);
        if (RunDialog(dialog) != QDialog::Accepted) {
            return false;
        }
        const CUnitProperties out = dialog.Values();
        const bool nameChanged = out.friendlyName != stored.friendlyName;
        const bool systemChanged = systemShown && (out.sysName != stored.sysName || out.sysContact != stored.sysContact ||
                                                   out.sysLocation != stored.sysLocation);
        // The server writes the three texts together: those the operator
        // left alone go as the unit holds them at the write, read again for
        // it (the dialog may have stayed open while someone else changed one).
        CUnitProperties sent = out;
        bool nameWritten = false;
        bool systemWritten = false;
        const auto failed = [&] { return (nameChanged && !nameWritten) || (systemChanged && !systemWritten); };
        bool deleted = false;
        std::string nameFailure;
        std::string systemFailure;
        {
            CWaitCursor wait(&m_view.GetHost());
            // A unit that does not answer holds the server for seconds.
            const SPropertiesWrite w = RunWriteOffGuiThread(
                fwwait::UnitText("Writing to", unit.GetMacAddress()),
                [&units, unit, nameChanged, systemChanged, out, stored, sent] {
                    SPropertiesWrite r;
                    r.sent = sent;
                    if (nameChanged) {
                        r.nameWritten = units.SetFriendlyName(unit, out.friendlyName.toStdString(), &r.nameFailure);
                    }
                    if (!systemChanged) {
                        return r;
                    }
                    CUnitInfo now;
                    std::string why;
                    units.RefreshUnit(unit, true, true, &now, &why);
                    if (!ReadFromUnit(now)) {
                        if (!why.empty()) {
                            r.systemFailure = "Unable to set SNMP System Information (" + why + ").";
                        }
                        return r;
                    }
                    const auto kept = [](const QString& typed, const QString& opened, const std::string& current) {
                        return typed != opened ? typed : QString::fromStdString(current);
                    };
                    r.sent.sysName = kept(out.sysName, stored.sysName, now.GetSysName());
                    r.sent.sysContact = kept(out.sysContact, stored.sysContact, now.GetSysContact());
                    r.sent.sysLocation = kept(out.sysLocation, stored.sysLocation, now.GetSysLocation());
                    r.systemWritten =
                        units.SetSnmpSysInfo(unit, r.sent.sysName.toStdString(), r.sent.sysLocation.toStdString(),
                                             r.sent.sysContact.toStdString(), &r.systemFailure);
                    return r;
                },
                [nameChanged, systemChanged](const SPropertiesWrite& r) {
                    if (nameChanged && !r.nameWritten) {
                        return r.nameFailure.empty() ? std::string("the friendly name was not written") : r.nameFailure;
                    }
                    if (systemChanged && !r.systemWritten) {
                        return r.systemFailure.empty() ? std::string("the system texts were not written")
                                                       : r.systemFailure;
                    }
                    return std::string();
                });
            sent = w.sent;
            nameWritten = w.nameWritten;
            systemWritten = w.systemWritten;
            nameFailure = w.nameFailure;
            systemFailure = w.systemFailure;
            // A write refused, or never sent, because another client deleted
            // the unit while the dialog was open.
            deleted = failed() &&
                      RunOffGuiThread(fwwait::UnitText("Asking the server about", unit.GetMacAddress()),
                                      [&doc, unit] { return doc.RemoveUnitIfDeleted(unit); });
        }
        if (deleted) {
            m_prompter.MessageBox(
                &m_view,
                QString("The properties of unit %1 were not written: the unit was deleted from the server while they "
                        "were edited.")
                    .arg(mac),
                QString(), CPrompter::kWarning, CPrompter::kOk);
            return false;
        }
        if (nameWritten) {
            stored.friendlyName = out.friendlyName;
        }
        if (systemWritten) {
            stored.sysName = sent.sysName;
            stored.sysContact = sent.sysContact;
            stored.sysLocation = sent.sysLocation;
        }
        // Looked up again: the waits above serve the tree's notifications,
        // which may have rebuilt its items.
        CUnitTemplate* item = Item(unit);
        if ((nameWritten || systemWritten) && item != nullptr) {
            item->RefreshUnitInfo(false, false);
            m_view.RefreshSelection();
            m_view.RefreshItemState(item->GetTreeItem(), true);
        }
        if (!failed()) {
            if (saveRunning && out.saveRunning) {
                const std::pair<bool, std::string> saved = RunWriteOffGuiThread(
                    fwwait::UnitText("Saving the running configuration of", unit.GetMacAddress()),
                    [&doc, unit] {
                        std::string l;
                        const bool ok =
                            doc.GetAbstractionDataCollection().ExecuteUnitAction(unit, "SaveRunningConfiguration", l);
                        return std::make_pair(ok, l);
                    },
                    [](const std::pair<bool, std::string>& a) {
                        return a.first ? std::string() : a.second.empty() ? std::string("not saved") : a.second;
                    });
                ShowLines("SaveRunningConfiguration", {saved.second});
            }
            return true;
        }
        if (nameFailure.empty() && systemFailure.empty()) {
            nameFailure = "The properties of unit " + unit.GetMacAddress() + " were not written.";
        }
        for (const std::string& text : {nameFailure, systemFailure}) {
            if (!text.empty()) {
                m_prompter.MessageBox(&m_view, QString::fromStdString(text), QString(), CPrompter::kError,
                                      CPrompter::kOk);
            }
        }
        // What was written shows as written, so it does not count as the
        // operator's change next time.
        shown = systemWritten ? sent : out;
    }
}
