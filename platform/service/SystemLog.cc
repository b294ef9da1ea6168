#include "platform/service/SystemLog.h"

#include <cstdlib>
#include <mutex>
#include <syslog.h>

namespace fw::service {
namespace {

std::mutex g_mutex;
// openlog keeps the pointer, so the text must outlive the open log.
std::string g_ident;
bool g_open = false;

int ToSyslog(LogPriority p) {
    switch (p) {
    case LogPriority::Error: return LOG_ERR;
    case LogPriority::Warning: return LOG_WARNING;
    case LogPriority::Notice: return LOG_NOTICE;
    case LogPriority::Info: return LOG_INFO;
    case LogPriority::Debug: return LOG_DEBUG;
    }
    return LOG_INFO;
}

bool StartedBySystemd() {
    const char* id = std::getenv("INVOCATION_ID");
    return id && *id;
}

} // namespace

void OpenSystemLog(const std::string& ident) {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_open) closelog();
    g_ident = ident;
    openlog(g_ident.c_str(), LOG_PID | (StartedBySystemd() ? 0 : LOG_PERROR), LOG_DAEMON);
    g_open = true;
}

void CloseSystemLog() {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_open) closelog();
    g_open = false;
}

void WriteSystemLog(LogPriority priority, const std::string& text) {
    std::lock_guard<std::mutex> lock(g_mutex);
    syslog(LOG_DAEMON | ToSyslog(priority), "%s", text.c_str());
}

} // namespace fw::service
