#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class CPrompter;
class QWidget;

// Starting a terminal or a browser on a unit's address: the configured
// command line is split into a program and its arguments first, the address
// goes into the pieces afterwards, and the program starts without a shell,
// so nothing in the address or the settings can become a second command.
struct CLaunchCommand {
    QString program;
    QStringList arguments;
};

// True for a dotted IPv4 address ("a.b.c.d", each part 0..255).
bool IsDottedIpv4(const QString& address);

// Splits `commandLine` and replaces every "%ADDR%" of each piece by
// `address`. False when the address is not a dotted IPv4 address or the
// command line holds no program.
bool BuildLaunchCommand(const QString& commandLine, const QString& address, CLaunchCommand& command);

// Starts a program detached; false with an error code when it could not.
using CLauncher = std::function<bool(const QString& program, const QStringList& arguments, int& errorCode)>;
CLauncher DetachedLauncher();

enum class ELaunchKind { kTerminal, kBrowser };

// The whole launch with its messages: "Unknown unit IP address" for a
// missing or unusable address, the kind's failure text when the program does
// not start. True when it started.
bool LaunchOnUnit(ELaunchKind kind, const QString& commandLine, const QString& address, const CLauncher& launcher,
                  CPrompter& prompter, QWidget* parent);
