#pragma once

#include "server/runtime/BaseObject.h"
#include "server/runtime/ServiceBase.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "server/runtime/ServerSettings.h"

class CAddressChangeWatcher;
class CConfigProcessor;
class CMibExclusionTable;
class CUnitConfigSaver;
class CSnmpPrefStore;
class CUnitIdentityStore;
class CAppDataStore;
class CUnitCollectionStore;
class CGroupStore;
class CUnitRegistry;
class SnmpRequestManager;
class CAbstractionModel;
class CMibModuleManager;
class ISnmpUnitAccess;
class COrbHost;
class CTrapListener;
class ITrapConfigSender;
class ITrapUnitDetector;
class CPollingManager;

// The server's application object: gives the service its names and runs
// its life between start and stop.
class CFleetwardenApp : public CServiceBase {
public:
    CFleetwardenApp();
    ~CFleetwardenApp() override;

    // Parses the command line (program name first, --root and --service
    // already taken out), runs its command and returns the exit code:
    // 0 done, 1 failed, 2 wrong command line (usage shown).
    int InitInstance(const std::vector<std::string>& args);

    bool Run(int argc, char** argv) override;
    void OnStop() override;
    bool Install(unsigned long startType) override;
    void ShowUsage() override;

    bool IsConsoleStart() const { return m_consoleStart; }
    // Set when the host's addresses changed: the process then ends with
    // CAddressChangeWatcher::kRestartExitStatus so the service manager
    // starts it again.
    bool IsRestartRequested() const { return m_restart.load(); }
    // The settings as read at start-up.
    const CServerSettings& GetSettings() const { return m_settings; }
    long GetMibPack() const { return m_settings.GetMibPack(); }

private:
    // Both data sources open with a temporary connection each; the reason a
    // data source cannot be opened goes to the error stream.
    void TestOpenDataSources(bool& appOpened, bool& userOpened) const;
    // Builds the stores and engines in their start-up order; false (with the
    // reason in `why`) when a data source fails under them.
    bool CreateStores(std::string& why);
    // Destroys them in the reverse order.
    void DestroyStores();
    // One warning at start when the login settings cannot be read.
    void ReportUnreadableLogin() const;
    // SNMP session defaults from the settings, before any session exists.
    void ApplySnmpDefaults();
    // Starts the ORB on WardenPort and makes the servants ready; false (with
    // the reason in `why`) when the interface cannot be served.
    bool StartRemoteInterface(std::string& why);
    // Starts the polling manager when PollingEnable is 1; stops it and
    // waits for its end.
    void StartPolling();
    void StopPolling();
    // The MIB exclusion table and the configuration processor, after the
    // unit registry; stopping waits for both of the processor's threads
    // (the objects stay until ShutDown releases them).
    void StartConfigProcessor();
    void StopConfigProcessor();
    // Ends a start that cannot go on: event, stopped state with the event id
    // as exit code.
    bool FailStart(uint32_t eventId, const char* insert);
    // Takes down what the start made so far, then FailStart.
    bool AbandonStart(uint32_t eventId, const char* insert);
    // Stops and releases every subsystem in the reverse order of the start.
    void ShutDown();
    // Hands the trap processor the server's objects once they exist.
    void ConnectTraps();
    // Stops the trap side and waits for it.
    void StopTraps();

    CSemaphoreObject m_stopSemaphore{0, 1};
    bool m_consoleStart = false;
    std::atomic<bool> m_restart{false};
    CServerSettings m_settings;
    std::unique_ptr<CAddressChangeWatcher> m_watcher;
    std::unique_ptr<CSnmpPrefStore> m_snmpPrefStore;
    std::unique_ptr<CUnitIdentityStore> m_unitIdentityStore;
    std::unique_ptr<CAppDataStore> m_appDataStore;
    std::unique_ptr<CUnitCollectionStore> m_unitCollectionStore;
    std::unique_ptr<CGroupStore> m_groupStore;
    std::unique_ptr<CAbstractionModel> m_abstractionModel;
    std::unique_ptr<CMibModuleManager> m_mibModuleManager;
    std::unique_ptr<SnmpRequestManager> m_requestManager;
    std::unique_ptr<ISnmpUnitAccess> m_unitAccess;
    std::unique_ptr<CUnitRegistry> m_unitRegistry;
    std::unique_ptr<CPollingManager> m_pollingManager;
    CSemaphoreObject m_pollingEnd{0, 1};
    std::unique_ptr<COrbHost> m_orbHost;
    std::unique_ptr<CMibExclusionTable> m_mibExclusions;
    std::unique_ptr<CConfigProcessor> m_configProcessor;
    CSemaphoreObject m_configAgentEnd{0, 1};
    std::unique_ptr<CUnitConfigSaver> m_configSaver;
    CSemaphoreObject m_trapListenerEnd{0, 1};
    std::unique_ptr<CTrapListener> m_trapListener;
    std::unique_ptr<ITrapConfigSender> m_trapConfigSender;
    std::unique_ptr<ITrapUnitDetector> m_trapDetector;
};
