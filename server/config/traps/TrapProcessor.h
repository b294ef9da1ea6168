#pragma once

#include <atomic>
#include <chrono>
#include <vector>
#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "server/config/traps/TrapConfigFiles.h"
#include "server/config/traps/TrapDispatcher.h"
#include "server/config/traps/TrapDropReport.h"
#include "server/config/traps/TrapIdentifier.h"
#include "server/config/traps/TrapServices.h"
#include "server/config/traps/TrapUnitItems.h"
#include "server/runtime/Result.h"
#include "server/units/registry/UnitRegistry.h"

// Handles every trap on a dispatcher lane (several lanes at once, each with
// another sender's trap): identifies the sending unit (CTrapIdentifier), keeps the registry
// up to date, drives the trap-requested configuration download through the
// unit's TrapRequest, TrapMode and TrapTransfert items (CTrapUnitItems), and
// logs the traps it could attribute to a unit; every other trap is counted
// and reported with its reason.
class CTrapProcessor : public ITrapHandler {
public:
    static constexpr const char* kSecretUnreadableReason = CTrapIdentifier::kSecretUnreadableReason;
    static constexpr const char* kOtherUnitAnswersReason = CTrapIdentifier::kOtherUnitAnswersReason;

    CTrapProcessor();
    ~CTrapProcessor() override;

    // Makes the server's objects known; traps that arrive before wait for it.
    void SetServices(const CTrapServices& services);
    // Ends any wait for services: traps handled afterwards are dropped.
    void Shutdown();

    ETrapSender ProcessTrap(const CTrapRecord& trap) override;
    // The unit a trap names, when it is registered at the trap's source; the
    // source alone otherwise. Before the server's objects are known every
    // sender counts as registered: its traps wait for them.
    CTrapOrigin OriginOf(const CTrapRecord& trap) override;
    // What identification would try at a stranger's address.
    std::vector<CSnmpPreferences> ProbePreferences(const CTrapRecord& trap) override;

    // Traps that were handled without a log line (unknown source, failed
    // identification, an unreadable item, a kind that is not logged), in
    // all and by the reason given in the server's log.
    uint64_t GetDroppedCount() const { return m_drops.Total(); }
    uint64_t GetDroppedCount(const std::string& reason) const { return m_drops.CountOf(reason); }
    // Whether no write to a unit is left to make after the traps handled.
    bool WritesDone() { return m_items.WritesDone(); }
    // The local time a trap is logged with; replaceable for tests.
    void SetClock(std::function<std::tm()> clock) { m_clock = std::move(clock); }
    // See CTrapIdentifier::kProvenFor.
    void SetProvenFor(std::chrono::milliseconds period) { m_identifier.SetProvenFor(period); }

private:
    // One step of the download a unit trap reports: the item's label that
    // selects it, and what it does in the state the registry holds.
    struct CStep {
        const char* label;
        bool needsProcessing;  // only while ConfigProcessingEnable is set
        void (CTrapProcessor::*take)(CUnitEntry& entry, const CUnitIdentityRecord& identity);
    };
    static const CStep kModeSteps[2];
    static const CStep kTransfertSteps[2];

    bool WaitForServices();
    void Drop(const CTrapRecord& trap, const std::string& reason) { m_drops.Count(reason, trap.sourceAddress); }
    // Each tells what became of the sender (see IdentifyOrDrop).
    ETrapSender OnBootTrap(const CTrapRecord& trap);
    ETrapSender OnTrapRequest(const CTrapRecord& trap);
    // TrapMode and TrapTransfert: the item read, the first step whose label
    // it carries taken, the trap logged.
    ETrapSender OnDownloadStep(const CTrapRecord& trap, const char* itemName, const CStep (&steps)[2]);
    ETrapSender OnOtherTrap(const CTrapRecord& trap);

    // The sender identified at the trap's source, the identifier asked
    // once; a failure is counted under its reason and the trap dropped.
    // `sender` tells whether a unit answered or nothing did in time.
    bool IdentifyOrDrop(const CTrapRecord& trap, CTrapIdentification& found, ETrapSender& sender);
    // Identifies the unit and reads the named item's value from the trap;
    // false when either fails (the trap is then dropped unlogged).
    bool IdentifyAndRead(const CTrapRecord& trap, const char* itemName, CTrapIdentification& found, int32_t& value,
                         CEnumValueList& enumeration, ETrapSender& sender);
    void BeginConfigDownload(CUnitEntry& entry, const CUnitIdentityRecord& identity);
    // `keep`: preferences the unit keeps as its own row.
    void ConfirmUnit(CUnitEntry& entry, const std::optional<CSnmpPreferences>& keep);
    void OnRecordMode(CUnitEntry& entry, const CUnitIdentityRecord& identity);
    void OnCommitMode(CUnitEntry& entry, const CUnitIdentityRecord& identity);
    void OnTransferSuccess(CUnitEntry& entry, const CUnitIdentityRecord& identity);
    void OnTransferFail(CUnitEntry& entry, const CUnitIdentityRecord& identity);
    void RequestConfigSend(CUnitEntry& entry, const CUnitIdentityRecord& identity);
    void OnSendFailed(const std::string& macAddress, const CResult& result);
    // The registry's state of the unit (the guard of the download steps).
    bool RegisteredState(CUnitEntry& entry);
    void LogTrap(const CTrapRecord& trap, const std::string& macAddress);

    std::mutex m_servicesLock;
    std::condition_variable m_servicesReady;
    bool m_haveServices = false;
    bool m_shutdown = false;
    CTrapServices m_services;
    // Read on the receive thread, which does not wait for the services.
    std::atomic<CUnitRegistry*> m_registry{nullptr};
    std::function<std::tm()> m_clock;
    // The preferences strangers are asked with, read again after a while
    // (the unit types' defaults may change).
    static constexpr std::chrono::seconds kProbePreferencesFor{10};
    std::mutex m_probeLock;
    std::vector<CSnmpPreferences> m_probe;
    std::chrono::steady_clock::time_point m_probeUntil{};
    CTrapDropReport m_drops{"trap processor"};
    CTrapIdentifier m_identifier{m_services};
    CTrapConfigFiles m_files{m_services};
    // A send's outcome may arrive after the processor is gone: it reaches
    // the processor only through this, under its lock.
    struct CLife {
        std::mutex lock;
        CTrapProcessor* processor = nullptr;
    };
    std::shared_ptr<CLife> m_life;
    CTrapUnitItems m_items{m_services, m_identifier};  // last: its writes end before the rest goes
};
