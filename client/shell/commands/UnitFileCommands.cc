// The unit commands that move files: the file-server downloads and upload,
// the transfer of the stored configuration file to the unit and the saves
// to XML and to a TGX script. Each reads what its dialog needs off the GUI
// thread (the unit's groups, the type's lists, the candidates), then opens
// the dialog and applies to the chosen targets.
#include <optional>

#include "client/session/AbstractionDataCollection.h"
#include "client/session/AbstractionInfoCollection.h"
#include "client/session/FleetwardenClientDoc.h"
#include "client/session/UnitCollection.h"
#include "client/shell/commands/EditMessageLogDlg.h"
#include "client/shell/commands/UnitCommands.h"
#include "client/shell/commands/UnitDownloadConfigDlg.h"
#include "client/shell/commands/UnitRemoteFileLocationActionDlg.h"
#include "client/shell/commands/UnitSaveToTgxDlg.h"
#include "client/shell/commands/UnitSaveToXmlDlg.h"
#include "client/shell/commands/UnitUploadStartupConfigDlg.h"
#include "client/shell/fleetview/LeftView.h"
#include "client/shell/fleetview/UnitTemplate.h"

namespace {

// The unit's copy of group H when its type has it and it could be read.
template <class H>
void ReadLoaded(bool supported, const std::function<H()>& read, std::optional<H>& out)
{
    // `read` is not called for a type without the group. In both failing cases `out` stays empty,
    // which SetWrite later turns into an entry without a value to write.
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
    // The write runs later, off the GUI thread and after the dialog, so it holds its own copy of
    // the value; `data` is held by reference and must outlive it. The setter accepts a list of
    // targets but gets one at a time, so each result line belongs to one target.
    return {true, 1, [&data, set, held = *value](const CUnitId& source, const CUnitId& target,
                                                 std::vector<std::string>& lines) {
                (data.*set)(source, {target}, held, lines);
            }};
}

bool TypeLists(CFleetwardenClientDoc& doc, const CUnitId& unit, const char* name)
{
    // Asks about the unit's type, not the unit itself. The same lookup serves action names such as
    // "SaveConfig" and group names taken from Key().
    return doc.GetUnitCollection().IsUnitTypeSupportingAbstraction(unit.m_unitType, name);
}

// What a command's dialog is opened with: the name shown, the type's
// flags, the unit's groups and the candidate targets.
struct SFileRead {
    QString display;
    bool saveRunning = false;
    // Stays true for the file-server commands, which do not ask TypeRuns. The other three set it,
    // and their dialog is not opened when it is false.
    bool runs = true;
    bool snmpSpecific = false;
    CFileServerGroups groups;
    CStartupConfigurationUploadDigital upload;
    std::optional<CFleetwardenConfig> config;
    std::vector<CUnitId> candidates;
};

// Falls back to the internal action name when the type has no information for it, so the dialog
// still has a title.
QString DisplayName(CFleetwardenClientDoc& doc, const CUnitId& unit, const std::string& name)
{
    CUnitAbstractionInfo info;
    return QString::fromStdString(
        doc.GetAbstractionInfoCollection().GetAbstractionInfo(unit.m_unitType, name, info) ? info.GetDisplayName()
                                                                                            : name);
}

// Whether the unit's type lists the configuration-file command `flag`: T
// transfer to unit, X XML, S script.
bool TypeRuns(CFleetwardenClientDoc& doc, const CUnitId& unit, char flag)
{
    bool transfer = false;
    bool xml = false;
    bool script = false;
    // One call sets all three flags from the type's action names; only the one asked for is used.
    SplitUnitActions(doc.GetAbstractionInfoCollection().GetUnitActionNames(unit.m_unitType, false), false, transfer,
                     xml, script);
    // A character other than T or X gets the script's answer.
    return flag == 'T' ? transfer : flag == 'X' ? xml : script;
}

} // namespace

// Runs in stages, each started by the one before: refresh the unit, read its groups off the GUI
// thread, open the dialog, then write to the targets. The stages after the first run from the
// event loop, so the lambdas hold copies of what they need, `self` among them.
void CUnitCommands::RunDownloadAction(const CUnitId& unit, const std::string& name) const
{
    CUnitTemplate* item = Item(unit);
    if (item == nullptr) {
        return;
    }
    CFleetwardenClientDoc* doc = Doc();
    const Self self = Copy();
    // Chooses between the startup and the firmware groups, here and when writing, and also whether
    // the dialog may offer other units.
    const bool startup = name == "DownloadStartupConfigDigital";
    // Runs off the GUI thread, so it touches the document only and returns plain values for the
    // dialog; the view is left to `opened`.
    const auto read = [doc, unit, name, startup] {
        SFileRead r;
        r.display = DisplayName(*doc, unit, name);
        r.saveRunning = TypeLists(*doc, unit, "SaveRunningConfiguration");
        CAbstractionDataCollection& data = doc->GetAbstractionDataCollection();
        CFileServerGroups& groups = r.groups;
        groups.fileKind = startup ? CFileServerGroups::kStartupConfiguration : CFileServerGroups::kFirmware;
        // The two variants are read independently. A type may list one, both or neither, and a
        // variant that was not loaded stays empty and is not written back.
        if (startup) {
            ReadLoaded<CStartupConfigurationDownloadBelvorix>(
                TypeLists(*doc, unit, CStartupConfigurationDownloadBelvorix::Key()),
                [&] { return data.GetStartupConfigurationDownloadBelvorix(unit); }, groups.startupBelvorix);
            ReadLoaded<CStartupConfigurationDownloadDigital>(
                TypeLists(*doc, unit, CStartupConfigurationDownloadDigital::Key()),
                [&] { return data.GetStartupConfigurationDownloadDigital(unit); }, groups.startupDigital);
        } else {
            ReadLoaded<CFirmwareDownloadBelvorix>(TypeLists(*doc, unit, CFirmwareDownloadBelvorix::Key()),
                                                  [&] { return data.GetFirmwareDownloadBelvorix(unit); },
                                                  groups.firmwareBelvorix);
            ReadLoaded<CFirmwareDownloadDigital>(TypeLists(*doc, unit, CFirmwareDownloadDigital::Key()),
                                                 [&] { return data.GetFirmwareDownloadDigital(unit); },
                                                 groups.firmwareDigital);
        }
        // Candidates are chosen by their support for this action, not by having the type of
        // `unit`.
        doc->GetUnitCollection().GetUnitsSupportingAbstraction(name, r.candidates, true);
        return r;
    };
    const auto opened = [self, unit, name, startup](const SFileRead& r) {
        // A startup configuration is the unit's own: it goes to that unit only.
        self->OpenDialog<CUnitRemoteFileLocationActionDlg>(
            new CUnitRemoteFileLocationActionDlg(r.display, unit, r.candidates, self->m_view, self->m_runner,
                                                 self->m_prompter, r.saveRunning, !startup, r.groups, &self->m_view),
            [self, unit, name, startup](CUnitRemoteFileLocationActionDlg& dialog) {
        // Runs after OK while the dialog still stands. Everything taken from the dialog is copied
        // into `writes`, because they are carried out after it is gone.
        CAbstractionDataCollection& data = self->Doc()->GetAbstractionDataCollection();
        // The order in the list matters: the groups tell the unit where its file is, so they come
        // before the action that uses them. For a startup download with both boxes ticked the list
        // is the Belvorix group, the Digital group, SaveRunningConfiguration and then the
        // download.
        std::vector<SGroupWrite> writes;
        if (dialog.Apply()) {
            const CFileServerGroups& out = dialog.Groups();
            if (startup) {
                writes.push_back(SetWrite(
                    out.startupBelvorix, &CAbstractionDataCollection::SetStartupConfigurationDownloadBelvorixForUnits,
                    data));
                writes.push_back(SetWrite(
                    out.startupDigital, &CAbstractionDataCollection::SetStartupConfigurationDownloadDigitalForUnits,
                    data));
            } else {
                writes.push_back(
                    SetWrite(out.firmwareBelvorix, &CAbstractionDataCollection::SetFirmwareDownloadBelvorixForUnits,
                             data));
                writes.push_back(
                    SetWrite(out.firmwareDigital, &CAbstractionDataCollection::SetFirmwareDownloadDigitalForUnits,
                             data));
            }
        }
        if (dialog.SaveRunning()) {
            writes.push_back(self->ActionWrite("SaveRunningConfiguration"));
        }
        writes.push_back(self->ActionWrite(name));
        self->RunAndShow(unit, dialog.Targets(), std::move(writes), name);
            });
    };
    // The groups are read only after the unit has answered a refresh, so that the dialog does not
    // open on old values. Without an answer the command ends with a message and nothing is
    // written.
    item->RefreshBeforeEdit([self, unit, read, opened](bool answered) {
        if (!answered) {
            self->SayNoAnswer(unit);
            return;
        }
        self->Read(fwwait::UnitText("Reading", unit.GetMacAddress()), read, opened);
    });
}

// Follows the same stages as RunDownloadAction, with one group to write in place of the pairs, and
// lets other units be chosen as targets.
void CUnitCommands::UploadStartupConfig(const CUnitId& unit) const
{
    CUnitTemplate* item = Item(unit);
    if (item == nullptr) {
        return;
    }
    const std::string name = "UploadStartupConfigDigital";
    CFleetwardenClientDoc* doc = Doc();
    const Self self = Copy();
    const auto read = [doc, unit, name] {
        SFileRead r;
        r.display = DisplayName(*doc, unit, name);
        r.saveRunning = TypeLists(*doc, unit, "SaveRunningConfiguration");
        r.upload = doc->GetAbstractionDataCollection().GetStartupConfigurationUploadDigital(unit);
        doc->GetUnitCollection().GetUnitsSupportingAbstraction(name, r.candidates, true);
        return r;
    };
    const auto opened = [self, unit, name](const SFileRead& r) {
        self->OpenDialog<CUnitUploadStartupConfigDlg>(
            new CUnitUploadStartupConfigDlg(r.display, unit, r.candidates, self->m_view, self->m_runner,
                                            self->m_prompter, r.saveRunning, true, r.upload, &self->m_view),
            [self, unit, name](CUnitUploadStartupConfigDlg& dialog) {
        CAbstractionDataCollection& data = self->Doc()->GetAbstractionDataCollection();
        // Taken once, since both the file-name rule below and the final run depend on the same
        // list.
        const std::vector<CUnitId> targets = dialog.Targets();
        std::vector<SGroupWrite> writes;
        if (dialog.Apply()) {
            // With several targets each unit gets a file name of its own.
            const bool perUnitFileName = targets.size() > 1;
            writes.push_back({true, 1, [&data, perUnitFileName, value = dialog.Upload()](
                                           const CUnitId& source, const CUnitId& target,
                                           std::vector<std::string>& lines) {
                                  // Only `target` receives the group; `source` is the unit the
                                  // command was started on.
                                  data.SetStartupConfigurationUploadDigitalForUnits(source, {target}, value,
                                                                                    perUnitFileName, lines);
                              }});
        }
        if (dialog.SaveRunning()) {
            writes.push_back(self->ActionWrite("SaveRunningConfiguration"));
        }
        writes.push_back(self->ActionWrite(name));
        self->RunAndShow(unit, targets, std::move(writes), name);
            });
    };
    item->RefreshBeforeEdit([self, unit, read, opened](bool answered) {
        if (!answered) {
            self->SayNoAnswer(unit);
            return;
        }
        self->Read(fwwait::UnitText("Reading", unit.GetMacAddress()), read, opened);
    });
}

// `enabled` is the dialog's choice, so callers can put this entry in their list without a
// condition of their own.
SGroupWrite CUnitCommands::TransferFirstWrite(bool enabled) const
{
    CUnitCollection& units = Doc()->GetUnitCollection();
    return {enabled, 0, [&units](const CUnitId&, const CUnitId& target, std::vector<std::string>& lines) {
                std::string line;
                units.UploadConfigFile(target, line);
                // Success is recognised by the word in the result text. Any other text, an empty
                // one included, is reported as a failure.
                if (line.find("Success") == std::string::npos) {
                    lines.push_back(line);
                }
            }};
}

// The stages are those of RunDownloadAction, but the type is first asked whether it lists this
// command at all.
void CUnitCommands::TransferConfigToUnit(const CUnitId& unit) const
{
    CUnitTemplate* item = Item(unit);
    if (item == nullptr) {
        return;
    }
    CFleetwardenClientDoc* doc = Doc();
    const Self self = Copy();
    const auto read = [doc, unit] {
        SFileRead r;
        r.runs = TypeRuns(*doc, unit, 'T');
        // A type without the command needs neither the settings nor the candidates, and `opened`
        // then returns before making a dialog.
        if (r.runs) {
            CAbstractionDataCollection& data = doc->GetAbstractionDataCollection();
            ReadLoaded<CFleetwardenConfig>(
                TypeLists(*doc, unit, CFleetwardenConfig::Key()), [&] { return data.GetFleetwardenConfig(unit); },
                r.config);
            doc->GetUnitCollection().GetUnitsSupportingAbstraction("DownloadConfig", r.candidates, true);
        }
        return r;
    };
    const auto opened = [self, unit](const SFileRead& r) {
        if (!r.runs) {
            return;
        }
        // Settings that could not be read are not offered: defaults never reach a unit.
        self->OpenDialog<CUnitDownloadConfigDlg>(
            new CUnitDownloadConfigDlg(unit, r.candidates, r.config.has_value(),
                                       r.config.value_or(CFleetwardenConfig()), self->m_view, self->m_runner,
                                       self->m_prompter, &self->m_view),
            [self, unit](CUnitDownloadConfigDlg& dialog) {
        CAbstractionDataCollection& data = self->Doc()->GetAbstractionDataCollection();
        std::vector<SGroupWrite> writes;
        if (dialog.Apply()) {
            // SetWrite takes an optional, so the dialog's settings are wrapped in one that is
            // always filled. They go ahead of DownloadConfig, as the dialog promises.
            writes.push_back(SetWrite(std::optional<CFleetwardenConfig>(dialog.Config()),
                                      &CAbstractionDataCollection::SetFleetwardenConfigForUnits, data));
        }
        writes.push_back(self->ActionWrite("DownloadConfig"));
        self->RunAndShow(unit, dialog.Targets(), std::move(writes), "Transfer configuration file to unit");
            });
    };
    item->RefreshBeforeEdit([self, unit, read, opened](bool answered) {
        if (!answered) {
            self->SayNoAnswer(unit);
            return;
        }
        self->Read(fwwait::UnitText("Reading", unit.GetMacAddress()), read, opened);
    });
}

// No group of the unit is shown or changed here, so the command goes straight to Read without the
// refresh the transfers begin with.
void CUnitCommands::SaveConfigToXml(const CUnitId& unit) const
{
    if (Item(unit) == nullptr) {
        return;
    }
    CFleetwardenClientDoc* doc = Doc();
    const Self self = Copy();
    Read(
        fwwait::UnitText("Reading the units that can save the configuration of", unit.GetMacAddress()),
        [doc, unit] {
            SFileRead r;
            r.runs = TypeRuns(*doc, unit, 'X');
            // Decides whether the dialog can offer the SNMP-specific form, judged by the type of
            // `unit` alone; the targets may be of other types.
            r.snmpSpecific = TypeLists(*doc, unit, "SaveConfigWithSnmpSpecific");
            doc->GetUnitCollection().GetUnitsSupportingAbstraction("SaveConfig", r.candidates, true);
            return r;
        },
        [self, unit, doc](const SFileRead& r) {
            if (!r.runs) {
                return;
            }
            self->OpenDialog<CUnitSaveToXmlDlg>(
                new CUnitSaveToXmlDlg(unit, r.candidates, r.snmpSpecific, self->m_view, self->m_runner,
                                      self->m_prompter, &self->m_view),
                [self, unit, doc](CUnitSaveToXmlDlg& dialog) {
            // The form asked for, which is not yet the form each target gets.
            const std::string action = dialog.IncludeSnmpSpecific() ? "SaveConfigWithSnmpSpecific" : "SaveConfig";
            // Whether each target's type can save the asked form is read
            // with its write, off the GUI thread.
            SGroupWrite save{true, 0, [doc, action](const CUnitId&, const CUnitId& target,
                                                    std::vector<std::string>& lines) {
                                 std::string line;
                                 CAbstractionDataCollection& data = doc->GetAbstractionDataCollection();
                                 // With the SNMP-specific form asked for two targets, one whose
                                 // type lists it runs SaveConfigWithSnmpSpecific; the other runs
                                 // plain SaveConfig and its line gains the warning.
                                 if (TypeLists(*doc, target, action.c_str())) {
                                     data.ExecuteUnitAction(target, action, line);
                                 } else {
                                     data.ExecuteUnitAction(target, "SaveConfig", line);
                                     line += " - Warning - Configuration file generated does not include SNMP "
                                             "specific settings since the unit does not support this functionality";
                                 }
                                 lines.push_back(line);
                             }};
            // The transfer entry stands before the save so that a file just fetched from the unit
            // is the one saved. The log is titled with the form asked for, even when some targets
            // fell back to the plain one.
            self->RunAndShow(unit, dialog.Targets(), {self->TransferFirstWrite(dialog.TransferFirst()), save},
                             action);
                });
        });
}

// Like SaveConfigToXml it needs no refresh, and it differs in how results are shown: a target may
// give several lines, so they go to a text log.
void CUnitCommands::SaveConfigToTgxScript(const CUnitId& unit) const
{
    if (Item(unit) == nullptr) {
        return;
    }
    CFleetwardenClientDoc* doc = Doc();
    const Self self = Copy();
    Read(
        fwwait::UnitText("Reading the units that can save the script of", unit.GetMacAddress()),
        [doc, unit] {
            SFileRead r;
            r.runs = TypeRuns(*doc, unit, 'S');
            doc->GetUnitCollection().GetUnitsSupportingAbstraction("SaveTgxScript", r.candidates, true);
            return r;
        },
        [self, unit, doc](const SFileRead& r) {
            if (!r.runs) {
                return;
            }
            self->OpenDialog<CUnitSaveToTgxDlg>(
                new CUnitSaveToTgxDlg(unit, r.candidates, self->m_view, self->m_runner, self->m_prompter,
                                      &self->m_view),
                [self, unit, doc](CUnitSaveToTgxDlg& dialog) {
            // The document is reached through `doc` and not the dialog, so the pointer stays
            // usable in the write after the dialog has closed.
            CAbstractionDataCollection* data = &doc->GetAbstractionDataCollection();
            SGroupWrite save{true, 0, [data](const CUnitId&, const CUnitId& target, std::vector<std::string>& lines) {
                                 // The call gets the shared list itself, not a single string, so
                                 // the warnings can stand beside the result.
                                 data->ExecuteUnitActionWithWarnings(target, "SaveTgxScript", lines);
                             }};
            // RunOnTargets is used directly because RunAndShow would open the message log instead
            // of the text log.
            self->RunOnTargets(unit, dialog.Targets(), {self->TransferFirstWrite(dialog.TransferFirst()), save},
                               [self](const std::vector<std::string>& lines) {
                                   // The null callback is allowed: OpenDialog tests it before
                                   // calling, so closing this log starts nothing further.
                                   self->OpenDialog<CEditMessageLogDlg>(
                                       new CEditMessageLogDlg("SaveTgxScript", lines, &self->m_view), nullptr);
                               });
                });
        });
}
