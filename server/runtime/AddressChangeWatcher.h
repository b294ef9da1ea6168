#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "platform/netwatch/NetWatch.h"
#include "server/runtime/Thread.h"

// Watches the host's IPv4 addresses. When they differ from those present at
// Start, it sets the restart flag and asks the application to stop, once, and
// ends. The application then shuts down in order and, seeing the flag, exits
// with kRestartExitStatus so that the service manager starts it again; a
// console run ends with that status as well. The watcher never looks for or
// ends any process itself.
//
// Hooking it up in the application:
//   std::atomic<bool> restart{false};
//   auto* watcher = new CAddressChangeWatcher(&restart, [this] { OnStop(); });
//   watcher->Start();                 // false: not watching, start-up goes on
//   ... wait for the stop semaphore ...
//   watcher->Stop(); ... shut down ... delete watcher;
//   return restart ? CAddressChangeWatcher::kRestartExitStatus : 0;
class CAddressChangeWatcher : public CThread {
public:
    // EX_TEMPFAIL: a non-zero status that says "try again".
    static constexpr int kRestartExitStatus = 75;

    using StopRequest = std::function<void()>;

    // requestStop runs on the watcher's thread after the flag has been set.
    CAddressChangeWatcher(std::atomic<bool>* restartFlag, StopRequest requestStop);
    // Stops the watch and waits for the thread.
    ~CAddressChangeWatcher() override;

    // Subscribes to address notifications, takes the reference snapshot and
    // starts the thread. False, with the reason in GetError, when the system
    // refuses any of it; nothing is watched then.
    bool Start(CSemaphoreObject* endSemaphore = nullptr);
    // Ends the watch without a restart.
    void Stop() override;
    int Run() override;

    std::string GetError() const { return m_error; }

    // True when a later table holds another number of addresses or an address
    // the first lacks; order and interfaces do not count.
    static bool AddressesDiffer(const std::vector<fw::netwatch::Address>& before,
                                const std::vector<fw::netwatch::Address>& after);

private:
    std::atomic<bool>* m_restartFlag;
    StopRequest m_requestStop;
    fw::netwatch::AddressMonitor m_monitor;
    std::vector<fw::netwatch::Address> m_reference;
    std::string m_error;
};
