#pragma once

#include <QString>

#include <functional>
#include <string>
#include <vector>

#include "client/shell/commands/UnitActionSelectionDlg.h"
#include "client/shell/commands/UnitLaunch.h"

class CLeftView;
class CPrompter;
class CUnitId;

// The unit item's commands whose work lives outside the tree: the plain unit
// actions, the transfer from the unit, the unit's properties, deletion and
// the terminal and browser launches. The connection window forwards the
// tree's unit commands here.
class CUnitCommands {
public:
    // The configured command lines, each its program part, a blank and its
    // parameter part, read when a command runs.
    struct Settings {
        QString terminalCommandLine;
        QString browserCommandLine;
    };

    CUnitCommands(CLeftView& view, CPrompter& prompter, CLauncher launcher = DetachedLauncher(),
                  CDialogRunner runner = nullptr);

    // True when `commandId` has its code here (for the unit's actions: the
    // plain ones, not the file-server downloads and the upload).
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
    bool TransferConfigFromUnit(const CUnitId& unit);
    bool Edit(const CUnitId& unit);

private:
    int RunDialog(QDialog& dialog);
    // The item's action name of `index`, empty when there is none.
    std::string ActionName(const CUnitId& unit, unsigned index);
    bool TypeLists(const CUnitId& unit, const char* name);
    void ShowLines(const std::string& title, const std::vector<std::string>& lines);
    // The target-unit choice, then `runOne` for each target (one line each)
    // and the message log. False when the operator cancelled.
    bool ForChosenTargets(const QString& caption, const std::string& logTitle, const CUnitId& unit,
                          const std::vector<CUnitId>& candidates,
                          const std::function<void(const CUnitId&, std::string&)>& runOne);

    CLeftView& m_view;
    CPrompter& m_prompter;
    CLauncher m_launcher;
    CDialogRunner m_runner;
};
