#pragma once

#include "server/runtime/BaseObject.h"
#include "server/runtime/NTEventLogSource.h"

class CServiceManagerHandle;
class CServiceHandle;

#include <cstdio>
#include <string>
#include <sys/types.h>
#include <vector>

// Service states.
enum : unsigned long {
    SERVICE_STOPPED = 1,
    SERVICE_START_PENDING = 2,
    SERVICE_STOP_PENDING = 3,
    SERVICE_RUNNING = 4,
    SERVICE_CONTINUE_PENDING = 5,
    SERVICE_PAUSE_PENDING = 6,
    SERVICE_PAUSED = 7,
};

// Control codes.
enum : unsigned long {
    SERVICE_CONTROL_STOP = 1,
    SERVICE_CONTROL_PAUSE = 2,
    SERVICE_CONTROL_CONTINUE = 3,
    SERVICE_CONTROL_INTERROGATE = 4,
    SERVICE_CONTROL_SHUTDOWN = 5,
};

// Accepted controls.
enum : unsigned long { SERVICE_ACCEPT_STOP = 1 };

// Start types given to Install.
enum : unsigned long {
    SERVICE_AUTO_START = 2,
    SERVICE_DEMAND_START = 3,
    SERVICE_DISABLED = 4,
};

// The parsed command line of the service program.
class CServiceCommandLine {
public:
    enum Command {
        CMD_NONE = 0,
        CMD_INSTALL = 1,
        CMD_UNINSTALL = 2,
        CMD_START = 3,
        CMD_STOP = 4,
        CMD_RESTART = 5,
        CMD_CONSOLE = 6,
        CMD_USAGE = 7,
        CMD_STOP_WAIT = 8,
    };
    enum StartType { START_MANUAL = 0, START_AUTO = 1, START_DISABLED = 2 };

    CServiceCommandLine() = default;
    virtual ~CServiceCommandLine() = default;

    // One flag word without its leading "-" or "/"; other words are ignored.
    virtual void ParseParam(const char* word, bool isFlag, bool isLast);

    int m_command = CMD_NONE;
    // An install without a start type word installs with automatic start.
    int m_startType = START_AUTO;
    bool m_commandSeen = false;
    bool m_startTypeExpected = false;
    // A word was wrong or out of place: the usage ends in a non-zero exit.
    bool m_usageError = false;
    // The last word given to ParseParam is no word of the command line.
    bool m_unknownWord = false;
};

// The framework under the server's application object: status reporting,
// the command line and its commands, the service and console modes.
class CServiceBase {
public:
    // The system account the installed service runs as.
    static constexpr const char* kServiceUser = "fleetwarden";

    CServiceBase(const char* serviceName, const char* displayName, unsigned long acceptedControls,
                 const char* description);
    virtual ~CServiceBase();
    CServiceBase(const CServiceBase&) = delete;
    CServiceBase& operator=(const CServiceBase&) = delete;

    virtual void OnControl(unsigned long code);
    // The service body; true when it ended in order.
    virtual bool Run(int argc, char** argv);
    virtual void OnStop();
    virtual void OnPause();
    virtual void OnContinue();
    virtual void OnInterrogate();
    virtual void OnShutdown();
    virtual void OnUserControl(unsigned long code);
    virtual bool StartDispatcher();
    virtual bool Install(unsigned long startType);
    virtual bool Uninstall();
    virtual bool StartService();
    virtual bool StopService();
    virtual bool StopServiceAndWait();
    virtual bool RestartService();
    virtual bool RunConsole();
    virtual void ShowUsage();

    bool SetStatus(unsigned long state, unsigned long exitCode, unsigned long serviceExitCode,
                   unsigned long checkPoint, unsigned long waitHint);
    bool ReportCurrentStatus();
    bool RegisterHandler();

    // `args` is the whole command line, program name first.
    void ParseCommandLine(CServiceCommandLine& parser, const std::vector<std::string>& args);
    bool ProcessCommand(CServiceCommandLine& parser);

    // The program was started by the service manager (its "--service"
    // option): only then does StartDispatcher run the service.
    void SetStartedByServiceManager(bool started) { m_startedByServiceManager = started; }
    // The service's command line as the service manager runs it.
    virtual std::vector<std::string> GetServiceArguments() const;

    // The one service object of the process, or null.
    static CServiceBase* GetInstance();

    const std::string& GetServiceName() const { return m_serviceName; }
    const std::string& GetDisplayName() const { return m_displayName; }
    const std::string& GetDescription() const { return m_description; }
    bool IsConsoleMode() const { return m_consoleMode; }
    bool IsUsageShown() const { return m_usageShown; }
    unsigned long GetCurrentState() const { return m_currentState; }

protected:
    // Shows the usage at most once per process.
    void ShowUsageOnce();
    // Where ShowUsage writes: standard error after a wrong word, so that it
    // joins the word's own line; standard output when it was asked for.
    FILE* UsageStream() const { return m_usageForError ? stderr : stdout; }
    // Reports an event; error type for 0xC... identifiers, information for 0x4....
    void ReportServiceEvent(uint32_t eventId, const char* text);
    // A failure event: the error number, then the reason in words (the
    // system's text for the number when `reason` is empty).
    void ReportServiceError(uint32_t eventId, int error, const std::string& reason);
    // While the service starts, a failure event is also its status for the
    // starter (systemd, or the runner), which shows it if the start ends.
    void TellStarterWhyNot(uint32_t eventId, const char* insert);
    // Opens the service manager and this service, reporting a failure's event.
    bool OpenOwnService(CServiceManagerHandle& manager, CServiceHandle& service);
    // The one start and the one stop path of the commands: each reports its
    // failure's event. The start's `notice` gets what a success could not
    // tell (its unit does not report readiness). The stop sends the request
    // and, when `wait`, waits for the end; `pid` gets the process asked to
    // stop. With `wasRunning` a service that is not running is no failure:
    // it is set false instead.
    bool StartOwnService(CServiceHandle& service, std::string& notice);
    bool StopOwnService(CServiceHandle& service, bool wait, pid_t& pid, bool* wasRunning = nullptr);

    // Service-main and control-handler entry points.
    static void ServiceMain(int argc, char** argv);
    static void ControlHandler(unsigned long code);

    std::string m_serviceName;
    std::string m_displayName;
    std::string m_description;
    bool m_statusHandle = false;
    unsigned long m_acceptedControls;
    unsigned long m_currentState = SERVICE_STOPPED;
    unsigned long m_printedState = 0;  // the state the console shows last
    unsigned long m_notifiedState = 0; // the state the service manager was told last
    unsigned long m_exitCode = 0;
    bool m_consoleMode = false;
    bool m_usageShown = false;
    bool m_usageForError = false;
    bool m_startedByServiceManager = false;
    bool m_runResult = false;
    CNTEventLogSource m_eventSource;
    CCriticalSectionObject m_lock;
};
