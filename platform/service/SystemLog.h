#pragma once

#include <string>

// The system log (syslog, facility daemon). When the process was not
// started by systemd, every entry is copied to the terminal too, errors and
// warnings to standard error, the rest to standard output: a command's
// outcome then shows where a script expects it, and a service started by
// the pid-file runner keeps both in its log file.
namespace fw::service {

enum class LogPriority { Error, Warning, Notice, Info, Debug };

// Opens the log under `ident` (the program's name in each entry).
void OpenSystemLog(const std::string& ident);
void CloseSystemLog();
// Writes the text as one line: it is never taken as a format, and line
// breaks in it (a driver's or the system's text) become blanks.
void WriteSystemLog(LogPriority priority, const std::string& text);

// The text with each run of line breaks folded to one blank (none at its
// start or end).
std::string OneLine(const std::string& text);

} // namespace fw::service
