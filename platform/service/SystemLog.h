#pragma once

#include <string>

// The system log (syslog, facility daemon). When the process was not
// started by systemd, every entry is copied to standard error too: a
// command's failures then show on the operator's terminal, and a service
// started by the pid-file runner keeps them in its log file.
namespace fw::service {

enum class LogPriority { Error, Warning, Notice, Info, Debug };

// Opens the log under `ident` (the program's name in each entry).
void OpenSystemLog(const std::string& ident);
void CloseSystemLog();
// Writes the text as it is: it is never taken as a format.
void WriteSystemLog(LogPriority priority, const std::string& text);

} // namespace fw::service
