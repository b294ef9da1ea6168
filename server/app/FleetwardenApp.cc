#include "server/app/FleetwardenApp.h"

#include <cstdio>

CFleetwardenApp::CFleetwardenApp()
    : CServiceBase("Warden_3_2", "Fleetwarden Network 3.2", SERVICE_ACCEPT_STOP, "Manage Voice over Ip units.") {}

int CFleetwardenApp::InitInstance(const std::vector<std::string>& args) {
    CServiceCommandLine parser;
    ParseCommandLine(parser, args);
    bool ok = ProcessCommand(parser);
    if (parser.m_command == CServiceCommandLine::CMD_USAGE && parser.m_usageError) return 2;
    return ok ? 0 : 1;
}

bool CFleetwardenApp::Run(int argc, char** argv) {
    m_consoleStart = argc == 0 && argv == nullptr;
    bool registered = RegisterHandler();
    SetStatus(SERVICE_START_PENDING, 0, 0, 1, 0);
    if (!registered) return false;

    // The start-up sequence of the subsystems goes here.

    ReportServiceEvent(EVENT_SERVICE_STARTED, GetDisplayName().c_str());
    SetStatus(SERVICE_RUNNING, 0, 0, 1, 0);

    m_stopSemaphore.Wait();

    SetStatus(SERVICE_STOP_PENDING, 0, 0, 1, 0);

    // The shut-down of the subsystems goes here, in reverse order.

    ReportServiceEvent(EVENT_SERVICE_STOPPED, GetDisplayName().c_str());
    SetStatus(SERVICE_STOPPED, 0, 0, 1, 0);
    return true;
}

void CFleetwardenApp::OnStop() {
    CLockGuard guard(&m_lock);
    guard.Lock();
    m_currentState = SERVICE_STOP_PENDING;
    m_stopSemaphore.Release();
}

bool CFleetwardenApp::Install(unsigned long startType) {
    if (!CServiceBase::Install(startType)) return false;
    // SETTINGS HOOK: the settings' install-time defaults follow the service.
    return InstallSettingsDefaults();
}

bool InstallSettingsDefaults() { return true; }

void CFleetwardenApp::ShowUsage() {
    std::printf("Fleetwarden help\n");
    std::printf("%s", "Fleetwarden Service\n");
    std::printf("%s", "\n");
    std::printf("%s", "Usage: FleetwardenService [SHELL COMMAND] [START TYPE] [CONFIG PARAMETERS]\n");
    std::printf("%s", "\n");
    std::printf("%s", "[SHELL COMMAND] definition:\n");
    std::printf("%s", "\t-install:\tInstall the service;\n");
    std::printf("%s", "\t-start:\tStart the service;\n");
    std::printf("%s", "\t-stop:\tStop the service;\n");
    std::printf("%s", "\t-uninstall:\tUninstall the service;\n");
    std::printf("%s", "\t-console:\tStart the service as a console application;\n");
    std::printf("%s", "\t-help:\tThis window;\n");
    std::printf("%s", "\n");
    std::printf("%s", "[START TYPE] definition: (MUST be used with 'install')\n");
    std::printf("%s", "\t-manual:\tThe service must be started manualy;\n");
    std::printf("%s", "\t-auto:\tThe service is started automaticaly (default);\n");
    std::printf("%s", "\t-disable:\tThe service is disabled;\n");
    std::fflush(stdout);
}
