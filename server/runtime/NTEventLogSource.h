#pragma once

#include <cstdint>
#include <string>

// Events the server reports, with the texts of its message table.
enum : uint32_t {
    EVENT_SERVICE_INSTALLED = 0x40000001u,     // "%1" was successfully installed.
    EVENT_SERVICE_STARTED = 0x40000002u,       // "%1" started successfully.
    EVENT_SERVICE_STOPPED = 0x40000003u,       // "%1" stopped successfully.
    EVENT_SERVICE_UNINSTALLED = 0x40000004u,   // "%1" was successfully uninstalled.
    EVENT_SETTINGS_UNREADABLE = 0xC0000009u,   // "%1" Unable to open registry configuration.
    EVENT_NO_SERVICE_MANAGER = 0xC000000Eu,
    EVENT_OPEN_SERVICE_FAILED = 0xC000000Fu,
    EVENT_DELETE_FAILED = 0xC0000010u,
    EVENT_START_FAILED = 0xC0000011u,
    EVENT_STOP_FAILED = 0xC0000012u,
    EVENT_TRAP_PORT_UNAVAILABLE = 0xC0000013u,
    EVENT_DATABASE_UNAVAILABLE = 0xC0000014u,
    // The remote interface cannot be served: the ORB fails or the interface
    // port (WardenPort) cannot be opened.
    EVENT_WARDEN_PORT_UNAVAILABLE = 0xC0000015u,
    // A running server lost its link to a data source, and got it back.
    EVENT_DATABASE_CONNECTION_LOST = 0xC0000016u,
    EVENT_DATABASE_CONNECTION_RESTORED = 0x40000017u,
};

// Event types.
enum : unsigned short {
    EVENTLOG_ERROR_TYPE = 1,
    EVENTLOG_WARNING_TYPE = 2,
    EVENTLOG_INFORMATION_TYPE = 4,
    EVENTLOG_AUDIT_SUCCESS = 8,
    EVENTLOG_AUDIT_FAILURE = 16,
};

// The server's event source. Events go to the system log under the source
// name, each as its message text followed by its identifier; in console
// mode they are printed instead.
class CNTEventLogSource {
public:
    CNTEventLogSource() = default;
    ~CNTEventLogSource();
    CNTEventLogSource(const CNTEventLogSource&) = delete;
    CNTEventLogSource& operator=(const CNTEventLogSource&) = delete;

    // `server` names a remote machine's log; only the local one exists here.
    bool Register(const char* server, const char* sourceName);
    void Deregister();
    void SetConsoleMode(bool console) { m_consoleMode = console; }
    bool IsConsoleMode() const { return m_consoleMode; }

    // `userSid`, `dataSize` and `data` have no counterpart in the system
    // log: the log records the process itself.
    bool ReportEvent(unsigned short type, unsigned short category, uint32_t eventId, const void* userSid,
                     unsigned short stringCount, unsigned long dataSize, const char** strings, const void* data);
    bool Report(unsigned short type, uint32_t eventId, const char* text);
    bool ReportNumber(unsigned short type, uint32_t eventId, long number);
    bool ReportToConsole(unsigned short type, uint32_t eventId, unsigned short stringCount, const char** strings);

    // The system log needs no registration of a source: both succeed.
    static bool Install(const char* sourceName, const char* messageFile, unsigned long types);
    static bool Uninstall(const char* sourceName);

    // The event's text with its inserts (%1, %2, ...), lines wrapped at
    // `width` columns (0: not wrapped); false for an unknown event.
    static bool FormatEventMessage(uint32_t eventId, unsigned short stringCount, const char** strings,
                                   unsigned width, std::string& out);
    // The event as the system log has it: "[0xIDENTIFIER] text", one line.
    static bool FormatEventLine(uint32_t eventId, unsigned short stringCount, const char** strings, std::string& out);

private:
    bool m_registered = false;
    bool m_consoleMode = false;
};
