#include "server/runtime/ServiceBase.h"

#include "platform/paths/Paths.h"
#include "platform/service/ServiceManager.h"
#include "platform/service/ServiceNotify.h"
#include "platform/service/StopSignals.h"
#include "platform/service/SystemLog.h"
#include "server/runtime/ServiceHandles.h"

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>

namespace {

std::mutex g_instanceMutex;
CServiceBase* g_instance = nullptr;

std::string Lower(const char* word) {
    std::string w = word ? word : "";
    for (char& c : w) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return w;
}

const char* StateName(unsigned long state) {
    switch (state) {
    case SERVICE_STOPPED: return "SERVICE_STOPPED";
    case SERVICE_START_PENDING: return "SERVICE_START_PENDING";
    case SERVICE_STOP_PENDING: return "SERVICE_STOP_PENDING";
    case SERVICE_RUNNING: return "SERVICE_RUNNING";
    case SERVICE_CONTINUE_PENDING: return "SERVICE_CONTINUE_PENDING";
    case SERVICE_PAUSE_PENDING: return "SERVICE_PAUSE_PENDING";
    case SERVICE_PAUSED: return "SERVICE_PAUSED";
    default: return "Unknown state";
    }
}

// Time between two status polls while waiting for a stop; tests shorten it.
std::chrono::milliseconds StopPollPeriod() {
    if (const char* env = std::getenv("FLEETWARDEN_STOP_POLL_MS"); env && *env) {
        char* end = nullptr;
        long ms = std::strtol(env, &end, 10);
        if (end && *end == '\0' && ms >= 0 && ms <= 60000) return std::chrono::milliseconds(ms);
    }
    return std::chrono::milliseconds(1000);
}

// Polls up to 10 times for the stopped state: success once stopped, else
// the failed poll's result or ETIMEDOUT with how long it waited.
CServiceResult WaitStopped(CServiceHandle& service) {
    const auto period = StopPollPeriod();
    for (int i = 0; i < 10; ++i) {
        fw::service::State state = fw::service::State::Running;
        if (CServiceResult polled = service.QueryStatus(state); polled.Failed()) return polled;
        if (state == fw::service::State::Stopped) return {};
        std::this_thread::sleep_for(period);
    }
    char waited[32];
    std::snprintf(waited, sizeof waited, "%.1f", std::chrono::duration<double>(period * 10).count());
    const pid_t pid = service.MainPid();
    return {ETIMEDOUT, std::string("it is still running after ") + waited + " s" +
                           (pid > 0 ? ", pid " + std::to_string(pid) : std::string())};
}

// The program's own name, as a command to type.
std::string ProgramName() {
    const std::string path = fw::service::CurrentExecutable();
    return path.substr(path.rfind('/') + 1);
}

// "NAME started (pid N)" and the like: a command's success, one line.
void ReportSuccess(const std::string& name, const std::string& what, pid_t pid) {
    fw::service::WriteSystemLog(fw::service::LogPriority::Info,
                                name + " " + what + (pid > 0 ? " (pid " + std::to_string(pid) + ")" : std::string()));
}

} // namespace

// ------------------------------------------------------- command line

void CServiceCommandLine::ParseParam(const char* word, bool isFlag, bool /*isLast*/) {
    if (!isFlag) return;
    const std::string w = Lower(word);
    int command = CMD_NONE;
    if (w == "install") command = CMD_INSTALL;
    else if (w == "uninstall") command = CMD_UNINSTALL;
    else if (w == "start") command = CMD_START;
    else if (w == "stop") command = CMD_STOP;
    else if (w == "stop_wait") command = CMD_STOP_WAIT;
    else if (w == "restart") command = CMD_RESTART;
    else if (w == "debug" || w == "console") command = CMD_CONSOLE;

    if (command != CMD_NONE) {
        if (!m_commandSeen) {
            m_command = command;
            m_commandSeen = true;
            if (command == CMD_INSTALL) m_startTypeExpected = true;
        } else {
            // A second shell command.
            m_command = CMD_USAGE;
            m_commandSeen = false;
            m_usageError = true;
        }
        return;
    }
    if (w == "help" || w == "?") {
        if (!m_commandSeen) {
            m_command = CMD_USAGE;
            m_commandSeen = true;
        } else {
            m_commandSeen = false;
        }
        return;
    }
    int startType = -1;
    if (w == "manual") startType = START_MANUAL;
    else if (w == "auto") startType = START_AUTO;
    else if (w == "disable") startType = START_DISABLED;
    if (startType >= 0 && m_startTypeExpected) {
        m_startType = startType;
        m_startTypeExpected = false;
        return;
    }
    m_command = CMD_USAGE;
    m_usageError = true;
    if (startType < 0) m_unknownWord = true;
}

// ------------------------------------------------------- service object

CServiceBase::CServiceBase(const char* serviceName, const char* displayName, unsigned long acceptedControls,
                           const char* description)
    : m_serviceName(serviceName ? serviceName : ""),
      m_displayName(displayName ? displayName : ""),
      m_description(description ? description : ""),
      m_acceptedControls(acceptedControls) {
    {
        CLockGuard guard(&m_lock);
        guard.Lock();
        std::lock_guard<std::mutex> lock(g_instanceMutex);
        g_instance = this;
    }
    m_eventSource.Register(nullptr, m_displayName.c_str());
}

CServiceBase::~CServiceBase() {
    CLockGuard guard(&m_lock);
    guard.Lock();
    std::lock_guard<std::mutex> lock(g_instanceMutex);
    if (g_instance == this) g_instance = nullptr;
}

CServiceBase* CServiceBase::GetInstance() {
    std::lock_guard<std::mutex> lock(g_instanceMutex);
    return g_instance;
}

void CServiceBase::ServiceMain(int argc, char** argv) {
    if (CServiceBase* service = GetInstance()) service->m_runResult = service->Run(argc, argv);
}

void CServiceBase::ControlHandler(unsigned long code) {
    if (CServiceBase* service = GetInstance()) service->OnControl(code);
}

void CServiceBase::OnControl(unsigned long code) {
    switch (code) {
    case SERVICE_CONTROL_STOP: OnStop(); break;
    case SERVICE_CONTROL_PAUSE: OnPause(); break;
    case SERVICE_CONTROL_CONTINUE: OnContinue(); break;
    case SERVICE_CONTROL_INTERROGATE: OnInterrogate(); break;
    case SERVICE_CONTROL_SHUTDOWN: OnShutdown(); break;
    default: OnUserControl(code); break;
    }
    ReportCurrentStatus();
}

bool CServiceBase::Run(int /*argc*/, char** /*argv*/) { return true; }
void CServiceBase::OnStop() {}
void CServiceBase::OnPause() {}
void CServiceBase::OnContinue() {}
void CServiceBase::OnInterrogate() { ReportCurrentStatus(); }
void CServiceBase::OnShutdown() {}
void CServiceBase::OnUserControl(unsigned long /*code*/) {}
void CServiceBase::ShowUsage() {}

bool CServiceBase::SetStatus(unsigned long state, unsigned long exitCode, unsigned long serviceExitCode,
                             unsigned long /*checkPoint*/, unsigned long /*waitHint*/) {
    CLockGuard guard(&m_lock);
    guard.Lock();
    m_currentState = state;
    m_exitCode = exitCode ? exitCode : serviceExitCode;
    if (m_consoleMode) {
        // Start-up reports its progress several times in one state; the
        // console shows each state once.
        if (state != m_printedState) {
            m_printedState = state;
            std::printf("Service Control Manager: %s\n", StateName(state));
            std::fflush(stdout);
        }
        return true;
    }
    if (!m_statusHandle) return false;
    // systemd, or the program's own runner, waits for this to report the
    // start: only a server that serves is ready.
    if (state != m_notifiedState) {
        m_notifiedState = state;
        if (state == SERVICE_RUNNING) fw::service::NotifyServiceManager("READY=1");
        else if (state == SERVICE_STOP_PENDING) fw::service::NotifyServiceManager("STOPPING=1");
    }
    // The service manager learns the state from the process itself; the
    // reports are kept in the system log.
    std::string text = std::string("Service Control Manager: ") + StateName(state);
    if (m_exitCode) {
        char code[32];
        std::snprintf(code, sizeof code, ", exit code 0x%08lX", m_exitCode);
        text += code;
    }
    fw::service::WriteSystemLog(fw::service::LogPriority::Debug, text);
    return true;
}

bool CServiceBase::ReportCurrentStatus() {
    CLockGuard guard(&m_lock);
    guard.Lock();
    if (m_consoleMode) return true;
    return SetStatus(m_currentState, 0, 0, 0, 0);
}

bool CServiceBase::RegisterHandler() {
    CLockGuard guard(&m_lock);
    guard.Lock();
    if (m_consoleMode) return true;
    // The dispatcher has set up the stop signals before the body runs.
    return m_statusHandle;
}

void CServiceBase::ShowUsageOnce() {
    if (m_usageShown) return;
    m_usageShown = true;
    ShowUsage();
}

void CServiceBase::ParseCommandLine(CServiceCommandLine& parser, const std::vector<std::string>& args) {
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& word = args[i];
        // Named before the usage, which alone would not say what was wrong.
        const auto sayUnknown = [&] {
            std::fprintf(stderr, "%s: unknown command word '%s'\n", ProgramName().c_str(), word.c_str());
            std::fflush(stderr);
        };
        if (!word.empty() && (word[0] == '-' || word[0] == '/')) {
            parser.m_unknownWord = false;
            parser.ParseParam(word.c_str() + 1, true, i + 1 == args.size());
            if (parser.m_unknownWord) sayUnknown();
        } else {
            parser.m_usageError = true;
            m_usageForError = true;
            sayUnknown();
            ShowUsageOnce();
        }
    }
}

bool CServiceBase::ProcessCommand(CServiceCommandLine& parser) {
    switch (parser.m_command) {
    case CServiceCommandLine::CMD_NONE: return StartDispatcher();
    case CServiceCommandLine::CMD_INSTALL:
        if (parser.m_startType == CServiceCommandLine::START_MANUAL) return Install(SERVICE_DEMAND_START);
        if (parser.m_startType == CServiceCommandLine::START_DISABLED) return Install(SERVICE_DISABLED);
        return Install(SERVICE_AUTO_START);
    case CServiceCommandLine::CMD_UNINSTALL: return Uninstall();
    case CServiceCommandLine::CMD_START: return StartService();
    case CServiceCommandLine::CMD_STOP: return StopService();
    case CServiceCommandLine::CMD_STOP_WAIT: return StopServiceAndWait();
    case CServiceCommandLine::CMD_RESTART: return RestartService();
    case CServiceCommandLine::CMD_CONSOLE: return RunConsole();
    case CServiceCommandLine::CMD_USAGE:
        m_usageForError = parser.m_usageError;
        ShowUsageOnce();
        return true;
    default: return false;
    }
}

void CServiceBase::ReportServiceEvent(uint32_t eventId, const char* text) {
    unsigned short type = (eventId & 0xC0000000u) == 0xC0000000u ? EVENTLOG_ERROR_TYPE : EVENTLOG_INFORMATION_TYPE;
    m_eventSource.Report(type, eventId, text);
    if (type == EVENTLOG_ERROR_TYPE) TellStarterWhyNot(eventId, text);
}

void CServiceBase::ReportServiceError(uint32_t eventId, int error, const std::string& reason) {
    // The number stays where the message has it; the words follow it.
    const std::string insert = std::to_string(error) + " (" + (reason.empty() ? std::strerror(error) : reason) + ")";
    m_eventSource.Report(EVENTLOG_ERROR_TYPE, eventId, insert.c_str());
    TellStarterWhyNot(eventId, insert.c_str());
}

void CServiceBase::TellStarterWhyNot(uint32_t eventId, const char* insert) {
    CLockGuard guard(&m_lock);
    guard.Lock();
    // Only a start that goes wrong: its starter shows this line as the
    // reason when the server ends before it is ready.
    if (m_consoleMode || !m_statusHandle || m_currentState != SERVICE_START_PENDING) return;
    const char* strings[1] = {insert};
    std::string line;
    if (CNTEventLogSource::FormatEventLine(eventId, 1, strings, line))
        fw::service::NotifyServiceManager("STATUS=" + line);
}

std::vector<std::string> CServiceBase::GetServiceArguments() const {
    std::vector<std::string> args{"--service"};
    if (!fw::paths::Root().empty()) {
        args.push_back("--root");
        // The service runs from "/", so a relative root would point elsewhere.
        args.push_back(std::filesystem::absolute(fw::paths::Root()).string());
    }
    return args;
}

// ------------------------------------------------------- modes

bool CServiceBase::StartDispatcher() {
    if (!m_startedByServiceManager) {
        // Started by hand without a command: there is no service manager to serve.
        std::fprintf(stderr, "%s: not started by the service manager; -console runs in the foreground, -help lists the commands.\n",
                     m_displayName.c_str());
        return false;
    }
    fw::service::StopSignals signals;
    if (signals.Error()) {
        std::fprintf(stderr, "%s: cannot receive stop signals: %s\n", m_displayName.c_str(),
                     std::strerror(signals.Error()));
        return false;
    }
    {
        CLockGuard guard(&m_lock);
        guard.Lock();
        m_statusHandle = true;
    }
    std::vector<char> name(m_serviceName.begin(), m_serviceName.end());
    name.push_back('\0');
    char* argv[] = {name.data(), nullptr};
    std::thread serviceMain([&] {
        ServiceMain(1, argv);
        signals.Cancel();
    });
    // The stop signals play the service manager's stop control.
    while (signals.Wait() > 0) ControlHandler(SERVICE_CONTROL_STOP);
    serviceMain.join();
    {
        CLockGuard guard(&m_lock);
        guard.Lock();
        m_statusHandle = false;
        // A body that failed, or ended with an exit code, makes the process
        // fail, so that the service manager restarts it.
        return m_runResult && m_exitCode == 0;
    }
}

bool CServiceBase::RunConsole() {
    {
        CLockGuard guard(&m_lock);
        guard.Lock();
        m_consoleMode = true;
    }
    m_eventSource.SetConsoleMode(true);
    std::fflush(stdout);
    std::setvbuf(stdout, nullptr, _IONBF, 0);

    fw::service::StopSignals signals;
    if (signals.Error()) {
        std::printf("Cannot receive stop signals: %s\n", std::strerror(signals.Error()));
        return false;
    }
    // SIGINT (Ctrl+C) or SIGTERM asks the body to stop, as often as it comes.
    std::thread stopper([&] {
        while (signals.Wait() > 0) OnStop();
    });
    bool result = Run(0, nullptr);
    signals.Cancel();
    stopper.join();
    return result;
}

// ------------------------------------------------------- shell commands

bool CServiceBase::OpenOwnService(CServiceManagerHandle& manager, CServiceHandle& service) {
    if (CServiceResult opened = manager.Open(nullptr); opened.Failed()) {
        ReportServiceError(EVENT_NO_SERVICE_MANAGER, opened.error, opened.reason);
        return false;
    }
    if (CServiceResult opened = manager.OpenService(m_serviceName.c_str(), service); opened.Failed()) {
        ReportServiceError(EVENT_OPEN_SERVICE_FAILED, opened.error, opened.reason);
        return false;
    }
    return true;
}

bool CServiceBase::StopOwnService(CServiceHandle& service, bool wait, pid_t& pid, bool* wasRunning) {
    pid = service.MainPid();
    CServiceResult result = service.Stop();
    if (wasRunning) {
        *wasRunning = result.error != ESRCH;
        if (!*wasRunning) return true;
    }
    // A service that is still running has not stopped: that is a failure.
    if (!result.Failed() && wait) result = WaitStopped(service);
    if (result.Failed()) {
        ReportServiceError(EVENT_STOP_FAILED, result.error, result.reason);
        return false;
    }
    return true;
}

bool CServiceBase::Install(unsigned long startType) {
    fw::service::ServiceSpec spec;
    spec.name = m_serviceName;
    spec.displayName = m_displayName;
    spec.description = m_description;
    spec.startType = startType == SERVICE_DEMAND_START ? fw::service::StartType::Manual
                     : startType == SERVICE_DISABLED   ? fw::service::StartType::Disabled
                                                       : fw::service::StartType::Auto;
    spec.executable = fw::service::CurrentExecutable();
    spec.args = GetServiceArguments();
    spec.user = kServiceUser;
    spec.notifiesReady = true;

    CServiceManagerHandle manager;
    CServiceHandle service;
    CServiceResult result = manager.Open(nullptr);
    if (!result.Failed()) result = service.Create(manager, spec);
    if (result.Failed()) {
        // No event for a failed install; the operator still learns why.
        std::fprintf(stderr, "%s: install failed, ErrorCode:%d (%s).\n", m_displayName.c_str(), result.error,
                     result.reason.empty() ? std::strerror(result.error) : result.reason.c_str());
        return false;
    }
    if (!CNTEventLogSource::Install(m_displayName.c_str(), spec.executable.c_str(),
                                    EVENTLOG_ERROR_TYPE | EVENTLOG_WARNING_TYPE | EVENTLOG_INFORMATION_TYPE))
        return false;
    ReportServiceEvent(EVENT_SERVICE_INSTALLED, m_displayName.c_str());
    if (!fw::service::SystemdRuns()) {
        // The unit is written all the same (systemd may run here later);
        // until then the next step is the runner's.
        const std::string root = fw::paths::Root().empty() ? "" : " --root " + fw::paths::Root();
        const char* why = fw::service::SystemctlInstalled() ? "systemd is not running here"
                                                            : "systemd is not installed here (no systemctl)";
        std::printf("%s: %s: %s%s -start runs the service with the program's own runner.\n", m_displayName.c_str(),
                    why, ProgramName().c_str(), root.c_str());
        std::fflush(stdout);
    }
    return true;
}

bool CServiceBase::Uninstall() {
    CServiceManagerHandle manager;
    CServiceHandle service;
    if (!OpenOwnService(manager, service)) return false;
    // Without its unit a running server could no longer be stopped through
    // it: it is stopped first, and one that does not stop stays installed.
    pid_t pid = 0;
    bool wasRunning = false;
    if (!StopOwnService(service, true, pid, &wasRunning)) return false;
    if (wasRunning) ReportSuccess(m_serviceName, "stopped", pid);
    if (CServiceResult deleted = service.Delete(); deleted.Failed()) {
        ReportServiceError(EVENT_DELETE_FAILED, deleted.error, deleted.reason);
        return false;
    }
    ReportServiceEvent(EVENT_SERVICE_UNINSTALLED, m_displayName.c_str());
    return CNTEventLogSource::Uninstall(m_displayName.c_str());
}

bool CServiceBase::StartOwnService(CServiceHandle& service, std::string& notice) {
    // A server that says it is ready has started; one that ended first or
    // is not ready yet has not.
    CServiceResult started = service.Start();
    if (started.Failed()) {
        ReportServiceError(EVENT_START_FAILED, started.error, started.reason);
        return false;
    }
    notice = service.StartNotice();
    return true;
}

bool CServiceBase::StartService() {
    CServiceManagerHandle manager;
    CServiceHandle service;
    std::string notice;
    if (!OpenOwnService(manager, service) || !StartOwnService(service, notice)) return false;
    // A unit that does not report readiness: started, and no more is known.
    ReportSuccess(m_serviceName, notice.empty() ? "started" : "started; " + notice, service.MainPid());
    return true;
}

bool CServiceBase::StopService() {
    CServiceManagerHandle manager;
    CServiceHandle service;
    pid_t pid = 0;
    if (!OpenOwnService(manager, service) || !StopOwnService(service, false, pid)) return false;
    // Asked to stop; -stop_wait is the command that waits for it.
    ReportSuccess(m_serviceName, "stopping", pid);
    return true;
}

bool CServiceBase::StopServiceAndWait() {
    CServiceManagerHandle manager;
    CServiceHandle service;
    pid_t pid = 0;
    if (!OpenOwnService(manager, service) || !StopOwnService(service, true, pid)) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ReportSuccess(m_serviceName, "stopped", pid);
    return true;
}

bool CServiceBase::RestartService() {
    CServiceManagerHandle manager;
    CServiceHandle service;
    pid_t pid = 0;
    bool wasRunning = true;
    std::string notice;
    // A start while the old process still runs would be refused: the stop
    // is waited for first. A service that is not running is simply started.
    if (!OpenOwnService(manager, service) || !StopOwnService(service, true, pid, &wasRunning) ||
        !StartOwnService(service, notice))
        return false;
    const std::string what = wasRunning ? "restarted" : "started";
    ReportSuccess(m_serviceName, notice.empty() ? what : what + "; " + notice, service.MainPid());
    return true;
}
