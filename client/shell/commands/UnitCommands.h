#pragma once

#include <QString>

#include "client/shell/commands/UnitLaunch.h"

class CLeftView;
class CPrompter;
class CUnitId;

// The unit item's commands whose work lives outside the tree: deletion and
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

    CUnitCommands(CLeftView& view, CPrompter& prompter, CLauncher launcher = DetachedLauncher());

    // True when `commandId` has its code here.
    static bool Handles(int commandId);
    // False when the command is not one of these.
    bool Run(int commandId, const CUnitId& unit, const Settings& settings);

    // Asks first; the server deletes the unit before the client forgets it,
    // and a refusal leaves it in place (the document reports the error).
    bool Delete(const CUnitId& unit);
    bool Launch(ELaunchKind kind, const CUnitId& unit, const QString& commandLine);

private:
    CLeftView& m_view;
    CPrompter& m_prompter;
    CLauncher m_launcher;
};
