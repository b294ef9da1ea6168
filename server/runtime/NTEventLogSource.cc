/*
 * Turns a numbered event and its insert strings into text and sends it to the system log or to
 * standard output. Report and ReportNumber pack a single insert and call ReportEvent, where the
 * console flag decides which way the event goes. Both ways get their text from FormatEventMessage,
 * which looks the id up in the table and fills in the placeholders. The log line is not wrapped
 * and is led by the id; the console text is wrapped at 80 columns and led by a type word. An id
 * without a table entry is refused with false.
 */
#include "server/runtime/NTEventLogSource.h"

#include "platform/service/SystemLog.h"

#include <cerrno>
#include <cstdio>
#include <vector>

namespace {

struct EventMessage {
    // Compared as a whole, top bits included: 0x40000001 is found, a plain 1 is not.
    uint32_t id;
    const char* text;
};

// The event message table of the server.
const EventMessage kEventMessages[] = {
    {EVENT_SERVICE_INSTALLED, "\"%1\" was successfully installed."},
    {EVENT_SERVICE_STARTED, "\"%1\" started successfully."},
    {EVENT_SERVICE_STOPPED, "\"%1\" stopped successfully."},
    {EVENT_SERVICE_UNINSTALLED, "\"%1\" was successfully uninstalled."},
    {EVENT_SETTINGS_UNREADABLE, "\"%1\" Unable to open registry configuration."},
    {EVENT_NO_SERVICE_MANAGER, "Failed to connect to the Service Control Manager, ErrorCode:%1."},
    {EVENT_OPEN_SERVICE_FAILED, "Failed to open the service, ErrorCode:%1."},
    {EVENT_DELETE_FAILED, "Failed to delete the service, ErrorCode:%1."},
    {EVENT_START_FAILED, "Failed to start the service, ErrorCode:%1."},
    {EVENT_STOP_FAILED, "Failed to stop the service, ErrorCode:%1."},
    {EVENT_TRAP_PORT_UNAVAILABLE,
     "Failed to start the Fleetwarden, Trap port listener is not availlable , Port:%1."},
    {EVENT_DATABASE_UNAVAILABLE, "Unable to open database"},
    {EVENT_WARDEN_PORT_UNAVAILABLE, "Failed to start the Fleetwarden, interface port is not available, Port:%1."},
    {EVENT_DATABASE_CONNECTION_LOST, "Connection to the database lost, reconnecting: %1"},
    {EVENT_DATABASE_CONNECTION_RESTORED, "Connection to the database restored: %1"},
};

const char* FindText(uint32_t id) {
    for (const auto& m : kEventMessages)
        if (m.id == id) return m.text;
    return nullptr;
}

// Types are matched as single values, so a combination such as 1|2 gets the empty word and its
// console line starts with ": ".
const char* TypeWord(unsigned short type) {
    switch (type) {
    case EVENTLOG_ERROR_TYPE: return "Error:";
    case EVENTLOG_WARNING_TYPE: return "Warning:";
    case EVENTLOG_INFORMATION_TYPE: return "Information:";
    case EVENTLOG_AUDIT_SUCCESS: return "Success audit:";
    case EVENTLOG_AUDIT_FAILURE: return "Failure audit:";
    default: return "";
    }
}

// Unknown types fall to Info together with EVENTLOG_INFORMATION_TYPE, so an odd type is still
// logged.
fw::service::LogPriority PriorityOf(unsigned short type) {
    switch (type) {
    case EVENTLOG_ERROR_TYPE: return fw::service::LogPriority::Error;
    case EVENTLOG_WARNING_TYPE:
    case EVENTLOG_AUDIT_FAILURE: return fw::service::LogPriority::Warning;
    case EVENTLOG_AUDIT_SUCCESS: return fw::service::LogPriority::Notice;
    default: return fw::service::LogPriority::Info;
    }
}

// Breaks at blanks so that no line is longer than `width`; a longer word
// keeps a line of its own.
std::string Wrap(const std::string& text, unsigned width) {
    if (width == 0) return text;
    std::string out, line;
    size_t i = 0;
    // With width 10, "Unable to open database" takes "Unable to" (6+1+2 is 9), breaks before
    // "open" because 9+1+4 is 14, and breaks before "database" because 4+1+8 is 13.
    while (i < text.size()) {
        size_t end = text.find(' ', i);
        if (end == std::string::npos) end = text.size();
        std::string word = text.substr(i, end - i);
        // After the last word this is size() + 1, which ends the loop.
        i = end + 1;
        if (line.empty()) {
            line = word;
        } else if (line.size() + 1 + word.size() <= width) {
            line += ' ';
            line += word;
        } else {
            out += line;
            out += '\n';
            line = word;
        }
    }
    return out + line;
}

} // namespace

CNTEventLogSource::~CNTEventLogSource() { Deregister(); }

bool CNTEventLogSource::Register(const char* /*server*/, const char* sourceName) {
    // A second Register closes the earlier log first, so opens and closes stay paired.
    Deregister();
    fw::service::OpenSystemLog(sourceName ? sourceName : "");
    m_registered = true;
    return true;
}

void CNTEventLogSource::Deregister() {
    // The destructor and Register both come here whether or not a log is open; the flag keeps the
    // close from running twice.
    if (!m_registered) return;
    fw::service::CloseSystemLog();
    m_registered = false;
}

bool CNTEventLogSource::FormatEventMessage(uint32_t eventId, unsigned short stringCount, const char** strings,
                                           unsigned width, std::string& out) {
    const char* text = FindText(eventId);
    // The caller's `out` is left as it was when the id is unknown.
    if (!text) return false;
    std::string msg;
    for (const char* p = text; *p; ++p) {
        // One digit is read: %10 is insert 1 followed by a 0, while %0 and %% are copied as they
        // stand. At the last character p[1] is the terminating zero, so the look-ahead stays
        // inside the text.
        if (p[0] == '%' && p[1] >= '1' && p[1] <= '9') {
            unsigned n = static_cast<unsigned>(p[1] - '1');
            // An insert from a driver or the system may hold line breaks;
            // the event stays one line (the console wraps it afterwards).
            if (n < stringCount && strings && strings[n]) msg += fw::service::OneLine(strings[n]);
            // Skips the digit even when the insert is absent or null, so the placeholder vanishes
            // from the message.
            ++p;
        } else {
            msg += *p;
        }
    }
    // Wrapping comes after the inserts are in, because their length counts towards the width.
    out = Wrap(msg, width);
    return true;
}

bool CNTEventLogSource::ReportEvent(unsigned short type, unsigned short /*category*/, uint32_t eventId,
                                    const void* /*userSid*/, unsigned short stringCount,
                                    unsigned long /*dataSize*/, const char** strings, const void* /*data*/) {
    if (m_consoleMode) return ReportToConsole(type, eventId, stringCount, strings);
    std::string line;
    if (!FormatEventLine(eventId, stringCount, strings, line)) return false;
    fw::service::WriteSystemLog(PriorityOf(type), line);
    return true;
}

bool CNTEventLogSource::FormatEventLine(uint32_t eventId, unsigned short stringCount, const char** strings,
                                        std::string& out) {
    std::string msg;
    if (!FormatEventMessage(eventId, stringCount, strings, 0, msg)) return false;
    char id[16];
    // The prefix is 13 characters and a terminator, which fits the 16 bytes: "[0xC0000014] ".
    std::snprintf(id, sizeof id, "[0x%08X] ", static_cast<unsigned>(eventId));
    out = id + msg;
    return true;
}

bool CNTEventLogSource::Report(unsigned short type, uint32_t eventId, const char* text) {
    // A null text is allowed: %1 then expands to nothing.
    const char* strings[1] = {text};
    return ReportEvent(type, 0, eventId, nullptr, 1, 0, strings, nullptr);
}

bool CNTEventLogSource::ReportNumber(unsigned short type, uint32_t eventId, long number) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%ld", number);
    return Report(type, eventId, buf);
}

bool CNTEventLogSource::ReportToConsole(unsigned short type, uint32_t eventId, unsigned short stringCount,
                                        const char** strings) {
    std::string msg;
    if (!FormatEventMessage(eventId, stringCount, strings, 80, msg)) {
        std::printf("Error %d from CNTEventLogSource::ReportToConsole\n", ENOMSG);
        return false;
    }
    // The type words end in a colon already, hence "Information:: ...".
    std::printf("%s: %s\n", TypeWord(type), msg.c_str());
    // Shows the line at once even when stdout is a pipe or a file, which would otherwise be
    // buffered.
    std::fflush(stdout);
    return true;
}

bool CNTEventLogSource::Install(const char* /*sourceName*/, const char* /*messageFile*/, unsigned long /*types*/) {
    return true;
}

bool CNTEventLogSource::Uninstall(const char* /*sourceName*/) { return true; }
