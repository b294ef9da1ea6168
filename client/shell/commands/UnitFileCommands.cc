// The unit commands that move files: the file-server downloads and upload,
// the transfer of the stored configuration file to the unit and the saves
// to XML and to a TGX script.
#include <map>
#include <optional>

#include "client/session/AbstractionDataCollection.h"
#include "client/session/FleetwardenClientDoc.h"
#include "client/session/UnitCollection.h"
#include "client/shell/BackgroundCall.h"
#include "client/shell/commands/EditMessageLogDlg.h"
#include "client/shell/commands/UnitCommands.h"
#include "client/shell/commands/UnitDownloadConfigDlg.h"
#include "client/shell/commands/UnitRemoteFileLocationActionDlg.h"
#include "client/shell/commands/UnitSaveToTgxDlg.h"
#include "client/shell/commands/UnitSaveToXmlDlg.h"
#include "client/shell/commands/UnitUploadStartupConfigDlg.h"
#include "client/shell/fleetview/FleetViewHost.h"
#include "client/shell/fleetview/LeftView.h"
#include "client/shell/fleetview/UnitTemplate.h"

namespace {

// The unit's copy of group H when its type has it and it could be read.
template <class H>
void ReadLoaded(bool supported, const std::function<H()>& read, std::optional<H>& out)
{
    if (supported) {
        H holder = read();
        if (holder.GetLoadState() == CUnitData::kLoaded) {
            out = holder;
        }
    }
}

// Writes group H to one target (its own line).
template <class H>
SGroupWrite SetWrite(const std::optional<H>& value,
                     bool (CAbstractionDataCollection::*set)(const CUnitId&, const std::vector<CUnitId>&, const H&,
                                                             std::vector<std::string>&),
                     CAbstractionDataCollection& data)
{
    if (!value) {
        return {};
    }
    return {true, 1, [&data, set, held = *value](const CUnitId& source, const CUnitId& target,
                                                 std::vector<std::string>& lines) {
                (data.*set)(source, {target}, held, lines);
            }};
}

}  // namespace

bool CUnitCommands::RunDownloadAction(const CUnitId& unitIn, const std::string& name, const QString& display)
{
    // A copy: a cancelled wait's worker outlives this call.
    const CUnitId unit = unitIn;
    CUnitTemplate* item = Item(unit);
    if (item == nullptr || !item->RefreshBeforeEdit()) {
        return false;
    }
    CFleetwardenClientDoc& doc = m_view.GetDocument();
    CAbstractionDataCollection& data = doc.GetAbstractionDataCollection();
    const bool saveRunning = TypeLists(unit, "SaveRunningConfiguration");
    const bool startup = name == "DownloadStartupConfigDigital";
    CFileServerGroups groups;
    groups.fileKind = startup ? CFileServerGroups::kStartupConfiguration : CFileServerGroups::kFirmware;
    const bool belvorix = TypeLists(unit, startup ? CStartupConfigurationDownloadBelvorix::Key()
                                                  : CFirmwareDownloadBelvorix::Key());
    const bool digital =
        TypeLists(unit, startup ? CStartupConfigurationDownloadDigital::Key() : CFirmwareDownloadDigital::Key());
    {
        CWaitCursor wait(&m_view.GetHost());
        const QString what = fwwait::UnitText("Reading", unit.GetMacAddress());
        groups = RunOffGuiThread(what, [&data, unit, startup, belvorix, digital, groups]() mutable {
            if (startup) {
                ReadLoaded<CStartupConfigurationDownloadBelvorix>(
                    belvorix, [&] { return data.GetStartupConfigurationDownloadBelvorix(unit); }, groups.startupBelvorix);
                ReadLoaded<CStartupConfigurationDownloadDigital>(
                    digital, [&] { return data.GetStartupConfigurationDownloadDigital(unit); }, groups.startupDigital);
            } else {
                ReadLoaded<CFirmwareDownloadBelvorix>(
                    belvorix, [&] { return data.GetFirmwareDownloadBelvorix(unit); }, groups.firmwareBelvorix);
                ReadLoaded<CFirmwareDownloadDigital>(
                    digital, [&] { return data.GetFirmwareDownloadDigital(unit); }, groups.firmwareDigital);
            }
            return groups;
        });
    }
    std::vector<CUnitId> candidates;
    doc.GetUnitCollection().GetUnitsSupportingAbstraction(name, candidates, true);
    // A startup configuration is the unit's own: it goes to that unit only.
    CUnitRemoteFileLocationActionDlg dialog(display, unit, candidates, m_view, m_runner, m_prompter, saveRunning,
                                            !startup, groups, &m_view);
    if (RunDialog(dialog) != QDialog::Accepted) {
        return false;
    }
    std::vector<SGroupWrite> writes;
    if (dialog.Apply()) {
        const CFileServerGroups& out = dialog.Groups();
        if (startup) {
            writes.push_back(SetWrite(out.startupBelvorix,
                                      &CAbstractionDataCollection::SetStartupConfigurationDownloadBelvorixForUnits, data));
            writes.push_back(SetWrite(out.startupDigital,
                                      &CAbstractionDataCollection::SetStartupConfigurationDownloadDigitalForUnits, data));
        } else {
            writes.push_back(
                SetWrite(out.firmwareBelvorix, &CAbstractionDataCollection::SetFirmwareDownloadBelvorixForUnits, data));
            writes.push_back(
                SetWrite(out.firmwareDigital, &CAbstractionDataCollection::SetFirmwareDownloadDigitalForUnits, data));
        }
    }
    if (dialog.SaveRunning()) {
        writes.push_back(ActionWrite("SaveRunningConfiguration"));
    }
    writes.push_back(ActionWrite(name));
    RunAndShow(unit, dialog.Targets(), writes, name);
    return true;
}

bool CUnitCommands::UploadStartupConfig(const CUnitId& unitIn, const QString& display)
{
    const CUnitId unit = unitIn;
    CUnitTemplate* item = Item(unit);
    if (item == nullptr || !item->RefreshBeforeEdit()) {
        return false;
    }
    const std::string name = "UploadStartupConfigDigital";
    CFleetwardenClientDoc& doc = m_view.GetDocument();
    CAbstractionDataCollection& data = doc.GetAbstractionDataCollection();
    const bool saveRunning = TypeLists(unit, "SaveRunningConfiguration");
    CStartupConfigurationUploadDigital upload;
    {
        CWaitCursor wait(&m_view.GetHost());
        upload = RunOffGuiThread(fwwait::UnitText("Reading", unit.GetMacAddress()),
                                 [&data, unit] { return data.GetStartupConfigurationUploadDigital(unit); });
    }
    std::vector<CUnitId> candidates;
    doc.GetUnitCollection().GetUnitsSupportingAbstraction(name, candidates, true);
    CUnitUploadStartupConfigDlg dialog(display, unit, candidates, m_view, m_runner, m_prompter, saveRunning, true,
                                       upload, &m_view);
    if (RunDialog(dialog) != QDialog::Accepted) {
        return false;
    }
    const std::vector<CUnitId> targets = dialog.Targets();
    std::vector<SGroupWrite> writes;
    if (dialog.Apply()) {
        // With several targets each unit gets a file name of its own.
        const bool perUnitFileName = targets.size() > 1;
        writes.push_back({true, 1, [&data, perUnitFileName, value = dialog.Upload()](
                                       const CUnitId& source, const CUnitId& target, std::vector<std::string>& lines) {
                              data.SetStartupConfigurationUploadDigitalForUnits(source, {target}, value,
                                                                                perUnitFileName, lines);
                          }});
    }
    if (dialog.SaveRunning()) {
        writes.push_back(ActionWrite("SaveRunningConfiguration"));
    }
    writes.push_back(ActionWrite(name));
    RunAndShow(unit, targets, writes, name);
    return true;
}

bool CUnitCommands::CanRun(const CUnitId& unit, char flag)
{
    CUnitTemplate* item = Item(unit);
    if (item == nullptr) {
        return false;
    }
    bool transfer = false;
    bool xml = false;
    bool script = false;
    item->GetUnitActionLists(false, transfer, xml, script);
    return flag == 'T' ? transfer : flag == 'X' ? xml : script;
}

SGroupWrite CUnitCommands::TransferFirstWrite(bool enabled)
{
    CUnitCollection& units = m_view.GetDocument().GetUnitCollection();
    return {enabled, 0, [&units](const CUnitId&, const CUnitId& target, std::vector<std::string>& lines) {
                std::string line;
                units.UploadConfigFile(target, line);
                if (line.find("Success") == std::string::npos) {
                    lines.push_back(line);
                }
            }};
}

bool CUnitCommands::TransferConfigToUnit(const CUnitId& unitIn)
{
    const CUnitId unit = unitIn;
    CUnitTemplate* item = Item(unit);
    if (!CanRun(unit, 'T') || !item->RefreshBeforeEdit()) {
        return false;
    }
    CFleetwardenClientDoc& doc = m_view.GetDocument();
    CAbstractionDataCollection& data = doc.GetAbstractionDataCollection();
    std::optional<CFleetwardenConfig> config;
    {
        CWaitCursor wait(&m_view.GetHost());
        const bool supported = TypeLists(unit, CFleetwardenConfig::Key());
        config = RunOffGuiThread(fwwait::UnitText("Reading", unit.GetMacAddress()),
                                 [&data, unit, supported] {
                                     std::optional<CFleetwardenConfig> read;
                                     ReadLoaded<CFleetwardenConfig>(
                                         supported, [&] { return data.GetFleetwardenConfig(unit); }, read);
                                     return read;
                                 });
    }
    std::vector<CUnitId> candidates;
    doc.GetUnitCollection().GetUnitsSupportingAbstraction("DownloadConfig", candidates, true);
    // Settings that could not be read are not offered: defaults never reach a unit.
    CUnitDownloadConfigDlg dialog(unit, candidates, config.has_value(), config.value_or(CFleetwardenConfig()), m_view,
                                  m_runner, m_prompter, &m_view);
    if (RunDialog(dialog) != QDialog::Accepted) {
        return false;
    }
    std::vector<SGroupWrite> writes;
    if (dialog.Apply()) {
        writes.push_back(SetWrite(std::optional<CFleetwardenConfig>(dialog.Config()),
                                  &CAbstractionDataCollection::SetFleetwardenConfigForUnits, data));
    }
    writes.push_back(ActionWrite("DownloadConfig"));
    RunAndShow(unit, dialog.Targets(), writes, "Transfer configuration file to unit");
    return true;
}

bool CUnitCommands::SaveConfigToXml(const CUnitId& unit)
{
    if (!CanRun(unit, 'X')) {
        return false;
    }
    CFleetwardenClientDoc& doc = m_view.GetDocument();
    CUnitCollection& units = doc.GetUnitCollection();
    std::vector<CUnitId> candidates;
    units.GetUnitsSupportingAbstraction("SaveConfig", candidates, true);
    CUnitSaveToXmlDlg dialog(unit, candidates, TypeLists(unit, "SaveConfigWithSnmpSpecific"), m_view, m_runner,
                             m_prompter, &m_view);
    if (RunDialog(dialog) != QDialog::Accepted) {
        return false;
    }
    const std::string action = dialog.IncludeSnmpSpecific() ? "SaveConfigWithSnmpSpecific" : "SaveConfig";
    // Which target types can save the asked form, decided here on the GUI thread.
    std::map<long, bool> asked;
    for (const CUnitId& target : dialog.Targets()) {
        asked.emplace(target.m_unitType, TypeLists(target, action.c_str()));
    }
    CAbstractionDataCollection& data = doc.GetAbstractionDataCollection();
    SGroupWrite save{true, 0, [&data, action, asked](const CUnitId&, const CUnitId& target,
                                                     std::vector<std::string>& lines) {
                         std::string line;
                         if (asked.at(target.m_unitType)) {
                             data.ExecuteUnitAction(target, action, line);
                         } else {
                             data.ExecuteUnitAction(target, "SaveConfig", line);
                             line += " - Warning - Configuration file generated does not include SNMP specific "
                                     "settings since the unit does not support this functionality";
                         }
                         lines.push_back(line);
                     }};
    RunAndShow(unit, dialog.Targets(), {TransferFirstWrite(dialog.TransferFirst()), save}, action);
    return true;
}

bool CUnitCommands::SaveConfigToTgxScript(const CUnitId& unit)
{
    if (!CanRun(unit, 'S')) {
        return false;
    }
    CFleetwardenClientDoc& doc = m_view.GetDocument();
    std::vector<CUnitId> candidates;
    doc.GetUnitCollection().GetUnitsSupportingAbstraction("SaveTgxScript", candidates, true);
    CUnitSaveToTgxDlg dialog(unit, candidates, m_view, m_runner, m_prompter, &m_view);
    if (RunDialog(dialog) != QDialog::Accepted) {
        return false;
    }
    CAbstractionDataCollection& data = doc.GetAbstractionDataCollection();
    SGroupWrite save{true, 0, [&data](const CUnitId&, const CUnitId& target, std::vector<std::string>& lines) {
                         data.ExecuteUnitActionWithWarnings(target, "SaveTgxScript", lines);
                     }};
    const auto lines = RunOnTargets(unit, dialog.Targets(), {TransferFirstWrite(dialog.TransferFirst()), save});
    if (lines) {
        CEditMessageLogDlg log("SaveTgxScript", *lines, &m_view);
        RunDialog(log);
    }
    return true;
}

