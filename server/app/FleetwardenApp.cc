#include "server/app/FleetwardenApp.h"

#include <malloc.h>

#include <chrono>
#include <cstdio>

#include "server/app/UnitConfigSaver.h"
#include "server/app/UnreadableSecrets.h"
#include "server/config/ConfigProcessor.h"
#include "server/config/ConfigUpload.h"
#include "server/config/MibExclusionTable.h"
#include "server/config/traps/TrapListener.h"
#include "server/config/traps/TrapConfigSender.h"
#include "server/config/traps/TrapProcessor.h"
#include "server/config/traps/TrapUnitDetector.h"
#include "server/db/AppDataStore.h"
#include "server/db/DataSourceSetup.h"
#include "platform/service/SystemLog.h"
#include "server/db/GroupStore.h"
#include "server/db/Odbc.h"
#include "server/db/SnmpPrefStore.h"
#include "server/db/UnitCollectionStore.h"
#include "server/db/UnitIdentityStore.h"
#include "server/runtime/AddressChangeWatcher.h"
#include "platform/paths/Paths.h"
#include "platform/protect/Protect.h"
#include "server/snmp/MibModuleManager.h"
#include "server/snmp/MibTreeManager.h"
#include "server/snmp/SnmpLibrary.h"
#include "server/snmp/SnmpPreferences.h"
#include "server/snmp/abstraction/AbstractionModel.h"
#include "server/snmp/abstraction/RequestManagerUnitAccess.h"
#include "server/snmp/SnmpRequestManager.h"
#include "server/units/ConnectionGate.h"
#include "server/units/MibManagerServant.h"
#include "server/units/OrbHost.h"
#include "server/units/PollingManager.h"
#include "server/units/SnmpAbstractionServant.h"
#include "server/units/SnmpQueryServant.h"
#include "server/units/UnitCollectionServant.h"
#include "server/units/UnitConfigUpload.h"
#include "server/units/registry/UnitRegistry.h"
#include "server/runtime/Buffers.h"
#include "server/runtime/MessageBlock.h"

namespace {

// How often the memory the allocator holds freed goes back to the system.
constexpr unsigned long kTrimPeriodMs = 60 * 1000;

// The SNMP library's own files.
std::string SnmpLibraryFolder() { return fw::paths::StateDir() + "/snmp"; }

// The unit-collection servant's upload reaches the configuration processor
// through this while the processor runs.
class CProcessorConfigUpload : public IUnitConfigUpload {
public:
    CResult UploadUnitConfigFile(const std::string& macKey) override { return ::UploadUnitConfigFile(macKey); }
};

CProcessorConfigUpload g_processorUpload;

}  // namespace

CFleetwardenApp::CFleetwardenApp()
    : CServiceBase("Warden_3_2", "Fleetwarden Network 3.2", SERVICE_ACCEPT_STOP, "Manage Voice over Ip units.") {}

CFleetwardenApp::~CFleetwardenApp() = default;

int CFleetwardenApp::InitInstance(const std::vector<std::string>& args) {
    CServiceCommandLine parser;
    ParseCommandLine(parser, args);
    bool ok = ProcessCommand(parser);
    if (parser.m_command == CServiceCommandLine::CMD_USAGE && parser.m_usageError) return 2;
    if (m_restart.load()) return CAddressChangeWatcher::kRestartExitStatus;
    return ok ? 0 : 1;
}

void CFleetwardenApp::ReportUnreadableLogin() const {
    // Each refused login says so too; this line says once, at start, what
    // to run (a restored machine key after fleetwarden-config made a new one
    // leaves the password protected with the other key).
    VxCore::CString user, password;
    std::string error;
    if (m_settings.ReadLoginSettings(user, password, &error)) return;
    const std::string root = fw::paths::Root().empty() ? "" : " --root " + fw::paths::Root();
    fw::service::WriteSystemLog(
        fw::service::LogPriority::Warning,
        "the login settings cannot be read (" + error + "): every login is refused until the password is set again "
        "with printf '%s\\n' \"$PASSWORD\" | fleetwarden-config" + root + " --user NAME --password-stdin, or the "
        "machine key it was protected with is put back as " + fw::paths::SettingsDir() + "/machine.key");
}

bool CFleetwardenApp::Run(int argc, char** argv) {
    m_consoleStart = argc == 0 && argv == nullptr;
    // Every client connection is a descriptor; the unit file raises the hard
    // limit, a shell's soft 1024 is raised here.
    RaiseDescriptorLimit();
    bool registered = RegisterHandler();
    SetStatus(SERVICE_START_PENDING, 0, 0, 1, 0);

    // Pools first: every message thread takes its blocks from them.
    CByteBufferPool::Instance();
    CMessageBlockPool::Instance();

    // Before anything starts the SNMP library: below a data root, or in the
    // service's sandbox, it writes nothing elsewhere.
    if (!CSnmpLibrary::SetPersistentFolder(SnmpLibraryFolder()))
        std::fprintf(stderr, "%s: the SNMP library was started before its folder was set\n", GetDisplayName().c_str());

    bool settingsRead = m_settings.ReadSettings();
    if (!settingsRead) ReportServiceEvent(EVENT_SETTINGS_UNREADABLE, GetDisplayName().c_str());
    if (!registered || !settingsRead) return false;
    std::string rewriteError;
    if (m_settings.ProtectClearPassword(&rewriteError) == CServerSettings::PasswordRewrite::Failed)
        std::fprintf(stderr, "%s: cannot store the login Password protected: %s\n", GetDisplayName().c_str(),
                     rewriteError.c_str());
    ReportUnreadableLogin();
    ApplySnmpDefaults();
    // The folders the server writes to; one that cannot be made shows up as
    // the failure of the operation that needs it.
    for (const std::string& dir : {fw::paths::CfgFileDir(), fw::paths::HierarchiesDir(), fw::paths::FiltersDir(),
                                   fw::paths::TrapLogDir(), SnmpLibraryFolder()}) {
        if (!fw::paths::MakeDirs(dir))
            std::fprintf(stderr, "%s: cannot create %s\n", GetDisplayName().c_str(), dir.c_str());
    }

    SetStatus(SERVICE_START_PENDING, 0, 0, 1, 0);
    CMibTreeManager::Instance()->SetMibDirectory(fw::paths::MibDir().c_str());

    // The trap port first: a server that cannot hear its units does not start.
    const uint16_t trapPort = static_cast<uint16_t>(m_settings.GetSnmpTrapPort());
    CTrapQueueLimits trapLimits;
    trapLimits.requestsPerSecond = m_settings.GetTrapRequestsPerSecond();
    trapLimits.requestBurst = trapLimits.requestsPerSecond;
    trapLimits.backoffFirst = std::chrono::seconds(m_settings.GetTrapBackoffFirstSeconds());
    trapLimits.backoffMost = std::chrono::seconds(m_settings.GetTrapBackoffMostSeconds());
    trapLimits.keptFor = std::chrono::minutes(m_settings.GetTrapKeptMinutes());
    m_trapListener = std::make_unique<CTrapListener>(fw::paths::TrapLogDir(), trapPort, trapLimits);
    const bool trapsStarted = m_trapListener->Start(&m_trapListenerEnd);

    // The subsystems' start-up joins here, in order, as each is built.

    bool appOpened = false;
    bool userOpened = false;
    TestOpenDataSources(appOpened, userOpened);
    if (!trapsStarted) {
        const std::string port = std::to_string(trapPort);
        return AbandonStart(EVENT_TRAP_PORT_UNAVAILABLE, port.c_str());
    }
    if (!appOpened && !userOpened)
        return AbandonStart(EVENT_DATABASE_UNAVAILABLE, "");

    SetStatus(SERVICE_START_PENDING, 0, 0, 1, 0);
    std::string why;
    if (!CreateStores(why)) {
        // One data source opened, the other failed under a store: end the
        // start as when neither opens, instead of running half a server.
        std::fprintf(stderr, "%s: %s\n", GetDisplayName().c_str(), why.c_str());
        return AbandonStart(EVENT_DATABASE_UNAVAILABLE, "");
    }

    StartConfigProcessor();
    StartPolling();

    // Traps received so far waited for the engines; they are handled from here.
    ConnectTraps();

    // The remote interface: servant calls may arrive from here on.
    SetStatus(SERVICE_START_PENDING, 0, 0, 1, 0);
    if (!StartRemoteInterface(why)) {
        // The port is in the event; the reason goes to the error stream.
        std::fprintf(stderr, "%s: the remote interface cannot be served on port %u: %s\n",
                     GetDisplayName().c_str(), static_cast<unsigned>(m_settings.GetWardenPort()), why.c_str());
        // Its servants never served: nothing to dispose of.
        m_orbHost.reset();
        const std::string port = std::to_string(m_settings.GetWardenPort());
        return AbandonStart(EVENT_WARDEN_PORT_UNAVAILABLE, port.c_str());
    }

    // An address change ends the process with the restart status; a watcher
    // the system refuses leaves the server running without one.
    m_restart = false;
    m_watcher = std::make_unique<CAddressChangeWatcher>(&m_restart, [this] { OnStop(); });
    if (!m_watcher->Start()) {
        std::fprintf(stderr, "%s: not watching address changes: %s\n", GetDisplayName().c_str(),
                     m_watcher->GetError().c_str());
        m_watcher.reset();
    }

    ReportServiceEvent(EVENT_SERVICE_STARTED, GetDisplayName().c_str());
    SetStatus(SERVICE_RUNNING, 0, 0, 1, 0);

    // Freed pages go back to the system on each tick, so the resident memory
    // follows what is in use rather than the peaks of bursts gone by.
    while (!m_stopSemaphore.Wait(kTrimPeriodMs))
        malloc_trim(0);

    if (m_watcher) m_watcher->Stop();
    SetStatus(SERVICE_STOP_PENDING, 0, 0, 1, 0);
    ShutDown();
    if (m_restart.load()) {
        // No stopped state: the service manager sees a failed run and starts
        // the server again.
        return false;
    }
    ReportServiceEvent(EVENT_SERVICE_STOPPED, GetDisplayName().c_str());
    SetStatus(SERVICE_STOPPED, 0, 0, 1, 0);
    return true;
}

void CFleetwardenApp::ShutDown() {
    // The subsystems' shut-down, in reverse order; what was never made is
    // skipped.
    StopTraps();
    // The processor stops taking requests first; a save asked from now on
    // is refused instead of waited for.
    StopConfigProcessor();
    // Polling ends before the servants go (its polls are bounded by the
    // SNMP time-out).
    StopPolling();
    // The servants go first and the ORB waits for the calls in progress, so
    // no request runs on a MIB tree manager or store that is gone.
    if (m_orbHost) {
        m_orbHost->DisposeServants();
        m_orbHost->Shutdown();
        m_orbHost.reset();
    }
    m_configProcessor.reset();
    m_mibExclusions.reset();
    CMibTreeManager::DestroyInstance();
    m_watcher.reset();
    DestroyStores();
    // Last of all, once the ORB, the traps and every store have stopped using it.
    CSnmpLibrary::Shutdown();
}

bool CFleetwardenApp::AbandonStart(uint32_t eventId, const char* insert) {
    ShutDown();
    return FailStart(eventId, insert);
}

void CFleetwardenApp::TestOpenDataSources(bool& appOpened, bool& userOpened) const {
    auto tryOpen = [this](const char* name) {
        try {
            CDatabase db;
            db.Open(name);
            db.Close();
            return true;
        } catch (const CDBException& e) {
            // The event names no reason: a missing password or database is
            // told here.
            std::fprintf(stderr, "%s: %s: %s\n", GetDisplayName().c_str(), name, fw::service::OneLine(e.what()).c_str());
            return false;
        }
    };
    appOpened = tryOpen(fw::db::kAppDataSourceName);
    userOpened = tryOpen(fw::db::kUserDataSourceName);
}

bool CFleetwardenApp::CreateStores(std::string& why) {
    // An outage of the database under the running server, and its end, go
    // to the system log once per data source.
    CDatabase::SetConnectionObserver([this](bool lost, const std::string& source, const std::string& reason) {
        const std::string text = lost ? source + ": " + reason : source;
        ReportServiceEvent(lost ? EVENT_DATABASE_CONNECTION_LOST : EVENT_DATABASE_CONNECTION_RESTORED, text.c_str());
    });
    // Far longer than any honest statement: a database that does not
    // answer fails the write, which is tried again, instead of holding it.
    CDatabase::SetStatementTimeout(std::chrono::milliseconds(m_settings.GetDbStatementTimeoutMs()));
    try {
        m_snmpPrefStore = std::make_unique<CSnmpPrefStore>();
        m_snmpPrefStore->Open(fw::db::kAppDataSourceName, fw::db::kUserDataSourceName);
        m_unitIdentityStore = std::make_unique<CUnitIdentityStore>();
        m_unitIdentityStore->Open(fw::db::kAppDataSourceName, fw::db::kUserDataSourceName);
        m_unitIdentityStore->RemoveUnsupportedUnitTypes();
        m_appDataStore = std::make_unique<CAppDataStore>();
        m_appDataStore->Open(fw::db::kAppDataSourceName);
        m_unitCollectionStore = std::make_unique<CUnitCollectionStore>();
        m_unitCollectionStore->Open(fw::db::kUserDataSourceName);
        SetStatus(SERVICE_START_PENDING, 0, 0, 1, 0);
        m_abstractionModel = std::make_unique<CAbstractionModel>();
        m_abstractionModel->Load(fw::db::kAppDataSourceName);
        m_groupStore = std::make_unique<CGroupStore>();
        m_groupStore->Open(fw::db::kUserDataSourceName);
        SetStatus(SERVICE_START_PENDING, 0, 0, 1, 0);
        m_mibModuleManager = std::make_unique<CMibModuleManager>();
        // The manager looks units up in the registry, which is loaded after.
        m_unitRegistry = std::make_unique<CUnitRegistry>();
        m_requestManager = std::make_unique<SnmpRequestManager>(*m_unitRegistry);
        m_unitAccess = std::make_unique<CRequestManagerUnitAccess>();
        ISnmpUnitAccess::SetInstance(m_unitAccess.get());
        SetStatus(SERVICE_START_PENDING, 0, 0, 1, 0);
        m_unitRegistry->Load();
        ReportUnreadableSecrets(*m_snmpPrefStore, *m_appDataStore, *m_unitCollectionStore, *m_unitRegistry);
        // Loading copied every unit row more than once; hand the pages those
        // copies left behind back to the system.
        malloc_trim(0);
        return true;
    } catch (const CDBException& e) {
        why = e.what();
        return false;
    }
}

void CFleetwardenApp::DestroyStores() {
    // The request manager holds the registry (and listens to it): it goes first.
    ISnmpUnitAccess::SetInstance(nullptr);
    m_unitAccess.reset();
    m_requestManager.reset();
    m_unitRegistry.reset();
    m_mibModuleManager.reset();
    m_groupStore.reset();
    m_abstractionModel.reset();
    m_unitCollectionStore.reset();
    m_appDataStore.reset();
    m_unitIdentityStore.reset();
    m_snmpPrefStore.reset();
    CDatabase::SetConnectionObserver(nullptr);
    // The machine key kept for protected values goes with the stores.
    fw::protect::ForgetKeys();
}

void CFleetwardenApp::ApplySnmpDefaults() {
    CSnmpSessionDefaults defaults = CSnmpSessionDefaults::Current();
    std::string error;
    if (!m_settings.ReadSnmpDefaults(defaults.community, defaults.securityName, &error))
        std::fprintf(stderr, "%s: SnmpDefaultCommunity cannot be read (%s); the built-in default is used\n",
                     GetDisplayName().c_str(), error.c_str());
    CSnmpSessionDefaults::Replace(defaults);
}

bool CFleetwardenApp::StartRemoteInterface(std::string& why) {
    m_orbHost = std::make_unique<COrbHost>();
    if (!m_orbHost->StartOrb(static_cast<int>(m_settings.GetWardenPort()), &why)) return false;
    SetStatus(SERVICE_START_PENDING, 0, 0, 1, 0);
    // The root servant first (made by the host), then the modules in the
    // order a login hands them out.
    std::vector<PortableServer::Servant> modules{new CUnitCollectionServant(), new CMibManagerServant(),
                                                 new CSnmpAbstractionServant(m_configSaver.get()),
                                                 new CSnmpQueryServant()};
    return m_orbHost->CreateServants(m_settings.GetMibPack(), modules, &why);
}

void CFleetwardenApp::ConnectTraps() {
    // Without a configuration processor a requested send fails (state 4)
    // instead of pretending to succeed.
    if (CConfigProcessor* processor = CConfigProcessor::GetInstance())
        m_trapConfigSender = std::make_unique<CConfigProcessorTrapSender>(*processor);
    else
        m_trapConfigSender = std::make_unique<CUnavailableConfigSender>(m_settings.IsConfigProcessingEnabled());
    m_trapDetector = std::make_unique<CAutoDetectorTrapDetector>();
    CTrapServices services;
    services.detector = m_trapDetector.get();
    services.registry = m_unitRegistry.get();
    services.requests = m_requestManager.get();
    services.model = m_abstractionModel.get();
    services.sender = m_trapConfigSender.get();
    services.configFolder = fw::paths::CfgFileDir();
    services.defaultConfigFolder = fw::paths::DefaultCfgFileDir();
    m_trapListener->SetServices(services);
}

void CFleetwardenApp::StopTraps() {
    if (!m_trapListener) return;
    m_trapListener->Stop();
    // A listener whose port did not open never ran its receive loop.
    if (!m_trapListener->IsNotStarted()) m_trapListenerEnd.Wait();
    m_trapListener.reset();
}

void CFleetwardenApp::StartPolling() {
    m_pollingManager = std::make_unique<CPollingManager>();
    if (!m_settings.IsPollingEnabled()) return;
    m_pollingManager->SetInterval(m_settings.GetPollingIntervalMs());
    m_pollingManager->SetPause(m_settings.GetPollingPauseMs());
    if (!m_pollingManager->Start(&m_pollingEnd)) {
        std::fprintf(stderr, "%s: the polling thread cannot be started\n", GetDisplayName().c_str());
        m_pollingManager.reset();
    }
}

void CFleetwardenApp::StopPolling() {
    if (!m_pollingManager) return;
    if (!m_pollingManager->IsNotStarted()) {
        m_pollingManager->Stop();
        m_pollingEnd.Wait();
    }
    m_pollingManager.reset();
}

void CFleetwardenApp::StartConfigProcessor() {
    m_mibExclusions = std::make_unique<CMibExclusionTable>();
    m_mibExclusions->Load();
    CConfigProcessor::SSettings settings;
    settings.tftp.defaultPeerPort = static_cast<uint16_t>(m_settings.GetUnitTftpPort());
    m_configProcessor = std::make_unique<CConfigProcessor>(SConfigFolders::FromPaths(), nullptr, settings);
    m_configProcessor->SetEnabled(m_settings.IsConfigProcessingEnabled());
    if (!m_configProcessor->Start(&m_configAgentEnd)) {
        std::fprintf(stderr, "%s: the configuration processor did not start\n", GetDisplayName().c_str());
        m_configProcessor.reset();
    } else {
        IUnitConfigUpload::SetInstance(&g_processorUpload);
    }
    m_configSaver = std::make_unique<CUnitConfigSaver>();
}

void CFleetwardenApp::StopConfigProcessor() {
    IUnitConfigUpload::SetInstance(nullptr);
    if (m_configProcessor) {
        m_configProcessor->Stop();
        m_configAgentEnd.Wait();
    }
}

bool CFleetwardenApp::FailStart(uint32_t eventId, const char* insert) {
    ReportServiceEvent(eventId, insert);
    SetStatus(SERVICE_STOPPED, eventId, 0, 1, 0);
    return false;
}

void CFleetwardenApp::OnStop() {
    CLockGuard guard(&m_lock);
    guard.Lock();
    m_currentState = SERVICE_STOP_PENDING;
    m_stopSemaphore.Release();
}

bool CFleetwardenApp::Install(unsigned long startType) {
    if (!CServiceBase::Install(startType)) return false;
    // A default that cannot be written is repaired at the next start.
    CServerSettings().WriteInstallDefaults();
    return true;
}

void CFleetwardenApp::ShowUsage() {
    FILE* out = UsageStream();
    std::fprintf(out, "Fleetwarden help\n");
    std::fprintf(out, "%s", "Fleetwarden Service\n");
    std::fprintf(out, "%s", "\n");
    std::fprintf(out, "%s", "Usage: FleetwardenService [SHELL COMMAND] [START TYPE] [CONFIG PARAMETERS]\n");
    std::fprintf(out, "%s", "\n");
    std::fprintf(out, "%s", "[SHELL COMMAND] definition:\n");
    std::fprintf(out, "%s", "\t-install:\tInstall the service;\n");
    std::fprintf(out, "%s", "\t-start:\tStart the service;\n");
    std::fprintf(out, "%s", "\t-stop:\tStop the service;\n");
    std::fprintf(out, "%s", "\t-stop_wait:\tStop the service and wait until it has stopped;\n");
    std::fprintf(out, "%s", "\t-restart:\tStop the service and start it again;\n");
    std::fprintf(out, "%s", "\t-uninstall:\tUninstall the service;\n");
    std::fprintf(out, "%s", "\t-console:\tStart the service as a console application;\n");
    std::fprintf(out, "%s", "\t-debug:\tThe same as -console;\n");
    std::fprintf(out, "%s", "\t-help:\tThis window;\n");
    std::fprintf(out, "%s", "\n");
    std::fprintf(out, "%s", "[START TYPE] definition: (MUST be used with 'install')\n");
    std::fprintf(out, "%s", "\t-manual:\tThe service must be started manualy;\n");
    std::fprintf(out, "%s", "\t-auto:\tThe service is started automaticaly (default);\n");
    std::fprintf(out, "%s", "\t-disable:\tThe service is disabled;\n");
    std::fprintf(out, "%s", "\n");
    std::fprintf(out, "%s", "[CONFIG PARAMETERS] definition:\n");
    std::fprintf(out, "%s", "\t--root DIR:\tKeep settings, data and logs below DIR (or FLEETWARDEN_ROOT);\n");
    std::fprintf(out, "%s", "\n");
    std::fprintf(out, "%s", "A command word may begin with '/' instead of '-'.\n");
    std::fflush(out);
}
