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
// Writes the text as it is: it is never taken as a format.
void WriteSystemLog(LogPriority priority, const std::string& text);

} // namespace fw::service
