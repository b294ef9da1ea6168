/*
 * Turns a configured command line and a unit's address into a started program, or into a message
 * saying why it did not start. LaunchOnUnit checks the address, has BuildLaunchCommand make the
 * program and its arguments, and passes them to the launcher it was given; DetachedLauncher
 * supplies one that starts real processes.
 */
#include "client/shell/commands/UnitLaunch.h"

#include <QProcess>
#include <QStandardPaths>
#include <cerrno>

#include "common/qt/Prompter.h"

bool IsDottedIpv4(const QString& address)
{
    const QStringList parts = address.split('.');
    if (parts.size() != 4) {
        return false;
    }
    for (const QString& part : parts) {
        // split keeps empty parts, so "1..2.3" also gives four and is refused here. The limit of
        // three digits keeps toInt below from overflowing.
        if (part.isEmpty() || part.size() > 3) {
            return false;
        }
        for (QChar c : part) {
            // toInt alone would accept a sign, as in "+1".
            if (c < '0' || c > '9') {
                return false;
            }
        }
        if (part.toInt() > 255) {
            return false;
        }
    }
    return true;
}

bool BuildLaunchCommand(const QString& commandLine, const QString& address, CLaunchCommand& command)
{
    if (!IsDottedIpv4(address)) {
        return false;
    }
    QStringList pieces = QProcess::splitCommand(commandLine);
    if (pieces.isEmpty() || pieces.front().isEmpty()) {
        return false;
    }
    for (QString& piece : pieces) {
        piece.replace("%ADDR%", address);
    }
    // Taking the program out leaves only the arguments in `pieces`.
    command.program = pieces.takeFirst();
    command.arguments = pieces;
    return true;
}

CLauncher DetachedLauncher()
{
    return [](const QString& program, const QStringList& arguments, int& errorCode) {
        // Looked up first, so that a program that cannot be found gives a definite ENOENT.
        if (QStandardPaths::findExecutable(program).isEmpty()) {
            errorCode = ENOENT;
            return false;
        }
        errno = 0;
        if (QProcess::startDetached(program, arguments)) {
            return true;
        }
        // errno was cleared before the start; -1 reports a failure that left it at 0.
        errorCode = errno != 0 ? errno : -1;
        return false;
    };
}

bool LaunchOnUnit(ELaunchKind kind, const QString& commandLine, const QString& address, const CLauncher& launcher,
                  CPrompter& prompter, QWidget* parent)
{
    if (!IsDottedIpv4(address)) {
        prompter.MessageBox(parent, "Unknown unit IP address", "Error", CPrompter::kError, CPrompter::kOk);
        return false;
    }
    CLaunchCommand command;
    // Shown when the command line holds no program, because the launcher is then not called to set
    // a code.
    int errorCode = ENOENT;
    if (BuildLaunchCommand(commandLine, address, command) && launcher(command.program, command.arguments, errorCode)) {
        return true;
    }
    QString shown = commandLine;
    shown.replace("%ADDR%", address);
    const QString text =
        kind == ELaunchKind::kTerminal
            ? QString("Cannot open telnet session. Executing command line '%1' failed (error code: %2). Please make "
                      "sure the telnet command line and parameters are configured properly. You can modify them by "
                      "clicking Tools and Settings.")
            : QString("Cannot open Internet Browser. Executing command line '%1' failed (error code: %2). Please "
                      "make sure the Browser command line and URL is configured properly. You can modify them by "
                      "clicking Tools and Settings.");
    prompter.MessageBox(parent, text.arg(shown).arg(errorCode), "Error", CPrompter::kError, CPrompter::kOk);
    return false;
}
