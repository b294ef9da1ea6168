#include "platform/service/SystemLog.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <syslog.h>
#include <unistd.h>

namespace fw::service {
namespace {

std::mutex g_mutex;
// openlog keeps the pointer, so the text must outlive the open log. Made on
// first use: a static object's constructor may open the log before a plain
// global of this file would be constructed (and emptied by it).
std::string& Ident() {
    static std::string ident;
    return ident;
}
bool g_open = false;
bool g_echo = false;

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
    Ident() = ident;
    openlog(Ident().c_str(), LOG_PID, LOG_DAEMON);
    g_open = true;
    g_echo = !StartedBySystemd();
}

void CloseSystemLog() {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_open) closelog();
    g_open = false;
}

std::string OneLine(const std::string& text) {
    std::string line;
    line.reserve(text.size());
    bool pendingBreak = false;
    for (char c : text) {
        if (c == '\n' || c == '\r') {
            while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.pop_back();
            pendingBreak = true;
        } else if (pendingBreak && (c == ' ' || c == '\t')) {
            continue;
        } else {
            if (pendingBreak && !line.empty()) line += ' ';
            pendingBreak = false;
            line += c;
        }
    }
    if (pendingBreak) {
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.pop_back();
    }
    return line;
}

void WriteSystemLog(LogPriority priority, const std::string& raw) {
    const std::string text = OneLine(raw);
    std::lock_guard<std::mutex> lock(g_mutex);
    syslog(LOG_DAEMON | ToSyslog(priority), "%s", text.c_str());
    if (!g_echo) return;
    // The form syslog's own copy to standard error had.
    std::FILE* out = priority == LogPriority::Error || priority == LogPriority::Warning ? stderr : stdout;
    std::fprintf(out, "%s[%d]: %s\n", Ident().c_str(), static_cast<int>(::getpid()), text.c_str());
    std::fflush(out);
}

} // namespace fw::service
