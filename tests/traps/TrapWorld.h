#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <sys/types.h>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "server/config/ConfigProcessor.h"
#include "server/config/traps/TrapListener.h"
#include "server/config/traps/TrapConfigSender.h"
#include "server/config/traps/TrapProcessor.h"
#include "server/config/traps/TrapUnitDetector.h"
#include "tests/fixtures/db/TestDataSources.h"
#include "tests/fixtures/server/ServerStores.h"
#include "tests/fixtures/snmp/SimulatedUnit.h"
#include "tests/fixtures/tftp/TftpPeer.h"

// The object a unit's trap names its MAC address with.
constexpr const char* kMacOid = ".1.3.6.1.4.1.4935.10.15.1.1.0";

// The server's trap side in this process, with real peers: the stores on
// SQLite with the demo rows, classic demo units (all on one port, which is
// also their type's default port), optionally tftpd-hpa beside the first
// unit as its TFTP server, the configuration processor and the listener on
// a free trap port. Throws std::runtime_error when something does not come up.
class CTrapWorld {
public:
    static constexpr int32_t kClassic = 1;

    // typeDefaultsReach false: the unit type's default preferences name a
    // port where nothing answers, so only a unit's own preferences reach it.
    // `reference`, when given, changes the reference rows before the
    // server's stores read them.
    // `limits`: the dispatcher's (the requests to strangers unbounded unless
    // they say otherwise).
    CTrapWorld(size_t units, bool withTftp, bool typeDefaultsReach = true,
               const std::function<void(CDatabase& reference)>& reference = nullptr,
               const CTrapQueueLimits& limits = Unmetered());
    // The default limits but for the requests' bound, which no test meets
    // unless it means to.
    static CTrapQueueLimits Unmetered();
    ~CTrapWorld();
    CTrapWorld(const CTrapWorld&) = delete;
    CTrapWorld& operator=(const CTrapWorld&) = delete;

    // Adds the unit to UNIT_COLLECTION with its own preference row (the
    // demo unit's, or the given one) and reloads the registry.
    void Register(size_t unit, const CSnmpPrefRecord* prefs = nullptr);
    // The same for a unit of the demo's type at `address`, its own demo
    // preferences on `port` unless others are given.
    void RegisterAt(const std::string& mac, const std::string& address, uint16_t port,
                    const CSnmpPrefRecord* prefs = nullptr);

    // Identification asks this detector instead of the real one (which it
    // may ask in turn); before the first trap is sent.
    void SetDetector(ITrapUnitDetector& detector);
    ITrapUnitDetector& RealDetector() { return m_detector; }

    std::string Mac(size_t unit) const;
    fwtest::SimulatedUnit& Unit(size_t unit) { return *m_units.at(unit); }
    size_t UnitCount() const { return m_units.size(); }
    fwtest::TftpPeer& Peer() { return *m_peer; }
    CUnitRegistry& Registry() { return *m_stores->registry; }
    CUnitCollectionStore& UnitStore() { return *m_stores->unitStore; }
    CConfigProcessor& Config() { return *m_config; }
    CTrapListener& Listener() { return *m_listener; }
    uint16_t TrapPort() const;

    // Holds the unit-collection store's lock from a thread of its own until
    // Release (or the end of the hold): every store call waits meanwhile.
    class CStoreHold {
    public:
        explicit CStoreHold(CUnitCollectionStore& store);
        ~CStoreHold() { Release(); }
        CStoreHold(const CStoreHold&) = delete;
        CStoreHold& operator=(const CStoreHold&) = delete;
        void Release();

    private:
        std::mutex m_lock;
        std::condition_variable m_changed;
        bool m_holding = false;
        bool m_release = false;
        std::thread m_holder;
    };
    // Whether the thread sleeps (in a wait: a lock, the database).
    static bool Asleep(pid_t thread);
    // The rows of UNIT_COLLECTION written since the world was made, by MAC.
    std::vector<std::string> RowWrites();

    // The registry's configuration state of a unit; -100 when unknown.
    int32_t State(const std::string& mac);
    // An item's value at the unit's agent ("error" when it cannot be read).
    std::string AtAgent(size_t unit, const char* oid);
    std::vector<std::string> LogLines() const;

private:
    fw::test::CTestDataSources m_sources{fw::db::EDbEngine::kSqlite};
    std::unique_ptr<fwtest::TftpPeer> m_peer;
    std::vector<std::unique_ptr<fwtest::LoopbackClaim>> m_claims;
    std::vector<std::unique_ptr<fwtest::SimulatedUnit>> m_units;
    std::unique_ptr<fwtest::CServerStores> m_stores;
    CSemaphoreObject m_agentEnd{0, 1};
    std::unique_ptr<CConfigProcessor> m_config;
    std::unique_ptr<ITrapConfigSender> m_sender;
    CAutoDetectorTrapDetector m_detector;
    CSemaphoreObject m_listenerEnd{0, 1};
    std::unique_ptr<CTrapListener> m_listener;
    CTrapServices m_services;
};
