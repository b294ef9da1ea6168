#pragma once

#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "client/controls/UnitApply.h"
#include "client/shell/commands/UnitActionSelectionDlg.h"
#include "client/shell/commands/UnitLaunch.h"

class CLeftView;
class ISnmpToolsHost;
class CPrompter;
class CUnitId;
class CUnitTemplate;

// The unit item's commands whose work lives outside the tree: the unit
// actions (plain and file-server), the configuration-file transfers, the
// unit's properties, deletion and the terminal and browser launches. Work
// on several units runs off the GUI thread with progress and Cancel. The connection window forwards the
// tree's unit commands here.
class CUnitCommands {
public:
    // The configured command lines, each its program part, a blank and its
    // parameter part, read when a command runs.
    struct Settings {
        QString terminalCommandLine;
        QString browserCommandLine;
    };

    // `snmpHost`: the window around the SNMP dialogs; without one the SNMP
    // preference and SNMPv3 user commands are not run here.
    CUnitCommands(CLeftView& view, CPrompter& prompter, CLauncher launcher = DetachedLauncher(),
                  CDialogRunner runner = nullptr, ISnmpToolsHost* snmpHost = nullptr);

    // True when `commandId` has its code here (an action: one the item lists).
    bool Handles(int commandId, const CUnitId& unit);
    // The commands this class runs, whatever the unit (for the menus).
    static bool RunsCommand(int commandId);
    // False when the command is not one of these.
    bool Run(int commandId, const CUnitId& unit, const Settings& settings);

    // Asks first; the server deletes the unit before the client forgets it,
    // and a refusal leaves it in place (the document reports the error).
    bool Delete(const CUnitId& unit);
    bool Launch(ELaunchKind kind, const CUnitId& unit, const QString& commandLine);
    // One result line per target, then the message log titled with the
    // action's name. False when the dialog was cancelled.
    bool RunAction(const CUnitId& unit, unsigned index);
    // The file-server actions: the server's settings first when asked, then
    // the action on each target.
    bool RunDownloadAction(const CUnitId& unit, const std::string& name, const QString& display);
    bool UploadStartupConfig(const CUnitId& unit, const QString& display);
    bool TransferConfigFromUnit(const CUnitId& unit);
    bool TransferConfigToUnit(const CUnitId& unit);
    bool SaveConfigToXml(const CUnitId& unit);
    // Its lines, the conversion's warnings among them, in the text log.
    bool SaveConfigToTgxScript(const CUnitId& unit);
    bool Edit(const CUnitId& unit);
    // The unit's SNMP preferences; false when they or the type's versions
    // could not be read (the failing call has said why) or on Cancel.
    bool EditSnmpPreferences(const CUnitId& unit);
    bool EditSnmpV3Users(const CUnitId& unit);

private:
    // Run's commands; a cancelled wait leaves them as CWaitCancelled.
    bool RunHandled(int commandId, const CUnitId& unit, const Settings& settings);
    int RunDialog(QDialog& dialog);
    // The item's action name of `index`, empty when there is none.
    std::string ActionName(const CUnitId& unit, unsigned index);
    bool TypeLists(const CUnitId& unit, const char* name);
    void ShowLines(const std::string& title, const std::vector<std::string>& lines);
    CUnitTemplate* Item(const CUnitId& unit);
    // `writes` on each target off the GUI thread, then every target's item
    // re-read; the result lines, none when the window went meanwhile.
    std::optional<std::vector<std::string>> RunOnTargets(const CUnitId& unit, const std::vector<CUnitId>& targets,
                                                         const std::vector<SGroupWrite>& writes);
    // The same, then the message log titled `title`.
    void RunAndShow(const CUnitId& unit, const std::vector<CUnitId>& targets, const std::vector<SGroupWrite>& writes,
                    const std::string& title);
    // The optional transfer from the unit before a save: its line only when
    // it failed.
    SGroupWrite TransferFirstWrite(bool enabled);
    // The item's capability flags: T transfer to unit, X XML, S script.
    bool CanRun(const CUnitId& unit, char flag);
    // One action on a target: its result line.
    SGroupWrite ActionWrite(const std::string& action);
    // The target-unit choice, then `runOne` for each target (one line each)
    // and the message log. False when the operator cancelled.
    bool ForChosenTargets(const QString& caption, const std::string& logTitle, const CUnitId& unit,
                          const std::vector<CUnitId>& candidates,
                          const std::function<void(const CUnitId&, std::string&)>& runOne);

    CLeftView& m_view;
    CPrompter& m_prompter;
    CLauncher m_launcher;
    CDialogRunner m_runner;
    ISnmpToolsHost* m_snmpHost;
};
