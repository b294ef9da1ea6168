#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>
#include <thread>
#include <utility>
#include <vector>

#include "server/config/traps/TrapDispatcher.h"
#include "server/config/traps/TrapDropReport.h"
#include "server/db/Records.h"
#include "server/runtime/Result.h"
#include "server/runtime/ResultNumbers.h"
#include "server/snmp/SnmpPreferences.h"
#include "server/snmp/SnmpVariable.h"
#include "server/units/registry/UnitRegistry.h"

class CAbstractionModel;
class CTrapLogWriter;
class SnmpRequestManager;

// What identification needs of unit detection: which unit, of which type,
// answers at an address.
class ITrapUnitDetector {
public:
    virtual ~ITrapUnitDetector() = default;
    // With each unit type's own default preferences.
    virtual CResult DetectWithIdentity(const std::string& address, CUnitEntry& entry,
                                       CUnitIdentityRecord& identity) = 0;
    // With the given preferences for every unit type.
    virtual CResult DetectWithSnmpPrefAndIdentity(const std::string& address, const CSnmpPreferences& prefs,
                                                  CUnitEntry& entry, CUnitIdentityRecord& identity) = 0;
};

// What the download needs of the configuration processor.
class ITrapConfigSender {
public:
    using Completion = std::function<void(const CResult&)>;
    virtual ~ITrapConfigSender() = default;
    // The ConfigProcessingEnable setting.
    virtual bool IsEnabled() const = 0;
    // Prepares the unit's file and sends it by TFTP on the processor's own
    // thread; `done` gets the transfer's outcome there. A failure returned
    // here means nothing was started and `done` is never called.
    virtual CResult SendUnitConfigFile(const std::string& macAddress, const std::string& address, int32_t format,
                                       const std::string& defaultFileName, Completion done) = 0;
};

// Writes to units that a trap lane does not wait for, made on a thread of
// their own in the order they were asked. A write still waiting takes in a
// new one of the same value to the same unit at the same address: a storm of boot traps costs the
// unit one write at a time, and the last trap's write still comes after it.
class CTrapWriteQueue {
public:
    CTrapWriteQueue();
    ~CTrapWriteQueue();
    void Post(const std::string& mac, const std::string& address, const std::string& value,
              std::function<void()> write);
    // Returns once no write to the unit is waiting or under way.
    void Await(const std::string& mac);
    // Whether nothing is waiting or under way.
    bool Idle();
    // Ends the thread; writes still waiting are not made.
    void Stop();

private:
    struct CWrite {
        std::string mac;
        std::string address;
        std::string value;
        std::function<void()> write;
    };
    void Run();
    static std::string Key(const std::string& mac, const std::string& address, const std::string& value);

    std::mutex m_lock;
    std::condition_variable m_changed;
    std::deque<CWrite> m_queue;
    // The queue's writes by what they write: a storm from a large fleet
    // posts one per trap, and each must not scan the whole queue.
    std::unordered_set<std::string> m_waiting;
    std::map<std::string, int> m_pending;  // by MAC: waiting or under way
    bool m_stop = false;
    std::thread m_thread;
};

// Ordered (label, value) pairs of a trap-mode item's enumeration.
using CEnumValueList = std::vector<std::pair<std::string, int32_t>>;

// Where the processor finds the server's objects. All but the detector and
// the sender must be set before traps are handled.
struct CTrapServices {
    CUnitRegistry* registry = nullptr;
    SnmpRequestManager* requests = nullptr;
    CAbstractionModel* model = nullptr;
    ITrapUnitDetector* detector = nullptr;   // none: identification fails
    ITrapConfigSender* sender = nullptr;     // none: processing disabled
    CTrapLogWriter* log = nullptr;           // none: nothing is logged
    std::string configFolder;                // the units' own files (MAC.cfg)
    std::string defaultConfigFolder;         // the unit types' default files
};

// Handles every trap on a dispatcher lane (several lanes at once, one per
// group of source addresses): identifies the sending unit
// by SNMP at the datagram's source address, keeps the registry up to date,
// drives the trap-requested configuration download through the unit's
// TrapRequest, TrapMode and TrapTransfert items, and logs the traps it could
// attribute to a unit; every other trap is counted and reported with its
// reason. A unit registered at the source address is asked first with its
// own port and preferences.
class CTrapProcessor : public ITrapHandler {
public:
    static constexpr uint32_t kDetectionUnavailable = 0x80003B11u;  // 15121
    static constexpr uint32_t kTimeout = CResult::kError + fw::result::kTimeout;
    static constexpr uint32_t kUnsupportedType = 0x80003E86u;       // 16006
    static constexpr uint32_t kOidNotInDatabase = 0x80003B00u;      // 15104
    static constexpr uint32_t kOidNotInTrap = 0x80003AFFu;          // 15103
    static constexpr int64_t kMaxConfigFileSize = 0x80000;
    // A trap named a unit from an address it is not registered at, and the
    // unit was not proven there.
    static constexpr uint32_t kAddressNotConfirmed = fw::result::kAddressNotConfirmed;
    // The trap names a unit, and what answers at the address is another
    // one: the trap is neither's (the number of the MAC check's own finding).
    static constexpr uint32_t kOtherUnitAnswers = fw::result::kOtherUnitAnswers;
    // The unit's own community or pass phrase cannot be read: it is asked,
    // confirmed and saved with no other preferences.
    static constexpr uint32_t kSecretUnreadable = fw::result::kSecretUnreadable;
    static constexpr const char* kSecretUnreadableReason =
        "unit not confirmed (its SNMP community or pass phrase cannot be read)";
    static constexpr const char* kOtherUnitAnswersReason = "another unit answers for the one the trap names";
    // Addresses said "not confirmed" per unit (each once); further ones are
    // only counted with the dropped traps.
    static constexpr size_t kAnnouncedPerUnit = 16;

    static const char* const kMacOids[4];

    CTrapProcessor();
    ~CTrapProcessor() override;

    // Makes the server's objects known; traps that arrive before wait for it.
    void SetServices(const CTrapServices& services);
    // Ends any wait for services: traps handled afterwards are dropped.
    void Shutdown();

    ETrapSender ProcessTrap(const CTrapRecord& trap) override;
    bool IsRegisteredSource(const std::string& address) override;

    // Traps that were handled without a log line (unknown source, failed
    // identification, an unreadable item, a kind that is not logged), in
    // all and by the reason given in the server's log.
    uint64_t GetDroppedCount() const { return m_drops.Total(); }
    uint64_t GetDroppedCount(const std::string& reason) const { return m_drops.CountOf(reason); }
    // Whether no write to a unit is left to make after the traps handled.
    bool WritesDone() { return m_writes.Idle(); }
    // The reason a failed identification is counted under.
    static std::string IdentificationFailure(const CResult& result);

    // The local time a trap is logged with; replaceable for tests.
    void SetClock(std::function<std::tm()> clock) { m_clock = std::move(clock); }
    // How long a unit that answered with its own preferences at the address
    // it is registered at is taken as there without asking it again; zero
    // asks at every trap.
    static constexpr std::chrono::milliseconds kProvenFor{2000};
    void SetProvenFor(std::chrono::milliseconds period) { m_provenFor = period.count(); }

    // Identification of the unit that sent a trap from `address`;
    // `autoDetected` tells whether only the fallback preferences found it.
    // A trap that names a MAC is only ever taken as that unit's: among the
    // units registered at the address only it is asked, and an answer with
    // another MAC, here or on any later step, identifies no one.
    // A unit registered at another address is asked there only with what is
    // no secret of its own (its type's defaults, the fallback preferences)
    // or with its authenticated SNMPv3 preferences; a unit with a community
    // of its own is not moved by a trap (kAddressNotConfirmed, said once per
    // unit and address). A unit whose own community or pass phrase cannot
    // be read is asked with nothing else, and never taken on another's
    // answer (kSecretUnreadable, said once per unit and address).
    CResult IdentifyUnit(const std::string& address, const CSnmpVariableList& variables, CUnitEntry& entry,
                         CUnitIdentityRecord& identity, bool* autoDetected = nullptr);
    // The MAC key carried in one of the four MAC bindings; empty when none is
    // there or the value is not a MAC address.
    static std::string FindMacInTrap(const CSnmpVariableList& variables);

    CResult ResolveTrapItem(int32_t unitTypeId, const std::string& itemName, CSnmpVariable& variable,
                            CEnumValueList& enumeration);
    static CResult FindTrapValue(const CSnmpVariableList& variables, const CSnmpVariable& item, int32_t& value);
    static int32_t FindEnumValue(const CEnumValueList& enumeration, const std::string& label);
    // Whether the label is in the enumeration with that value.
    static bool IsEnumValue(const CEnumValueList& enumeration, const std::string& label, int32_t value);

    bool WriteTrapMode(const CUnitEntry& entry, int mode);
    bool WriteNotNeedConfigAndCommit(const CUnitEntry& entry);

    bool HasConfigFile(const std::string& defaultName, const std::string& mac) const;
    int64_t GetConfigFileSize(const std::string& defaultName, const std::string& mac) const;
    static bool IsConfigFileSizeValid(int64_t size) { return size >= 1 && size <= kMaxConfigFileSize; }

    CSnmpPreferences MakeBuiltInSnmpPreferences() const;

private:
    bool WaitForServices();
    void Drop(const CTrapRecord& trap, const std::string& reason) { m_drops.Count(reason, trap.sourceAddress); }
    // Identification with the own preferences of the units registered at
    // the address; false when none is registered there or none answers.
    // `namedMac`: the MAC the trap carries, if any.
    // With `namedMac`, only that unit, when it is registered there; another
    // MAC in its answer sets `otherAnswered` and returns false. A unit whose
    // own preferences cannot be read is not asked: when no other answers,
    // true with kSecretUnreadable, so the address is asked with nothing else.
    bool IdentifyRegisteredUnit(const std::string& address, const std::string& namedMac, CUnitEntry& entry,
                                CUnitIdentityRecord& identity, CResult& result, bool& otherAnswered);
    // Unit `mac` proven at `address` a moment ago, still registered there
    // with the same preferences; anything else forgets it.
    bool UseProven(const std::string& address, const std::string& mac, const CUnitEntry& registered,
                   const CSnmpPreferences& prefs, CUnitEntry& entry, CUnitIdentityRecord& identity);
    void RememberProven(const std::string& address, const CSnmpPreferences& prefs, const CUnitEntry& entry,
                        const CUnitIdentityRecord& identity);
    void ForgetProven(const std::string& address, const std::string& mac);
    // Proofs are kept per unit and address: units behind one address each
    // keep their own.
    static std::string ProvenKey(const std::string& address, const std::string& mac);
    // The preferences the unit was proven with at its address, while that
    // holds.
    bool ProvenPreferences(const CUnitEntry& entry, CSnmpPreferences& prefs);
    // Whether an exchange with these preferences proves the unit without
    // giving its secret away.
    static bool ProvesWithoutSecret(const CSnmpPreferences& prefs);
    // The identified unit may be taken at `address`: it is new, or its own
    // preferences can be read and it is registered there, has no secret of
    // its own, was identified with `provenWith` (its own preferences) or is
    // proven now by SNMPv3. Otherwise the entry is cleared and
    // kSecretUnreadable or kAddressNotConfirmed returned.
    CResult ConfirmAddress(const std::string& address, CUnitEntry& entry, CUnitIdentityRecord& identity,
                           const CSnmpPreferences* provenWith = nullptr);
    void NotConfirmed(const std::string& mac, const std::string& address, const std::string& registered);
    // Said once per unit and address: its secret cannot be read.
    void SecretUnreadable(const std::string& mac, const std::string& address);
    // Whether `line` about the unit at the address is said for the first
    // time (a short list per unit; further ones are only counted).
    bool FirstSaid(const std::string& mac, const std::string& key);
    // Each tells what became of the sender (see IdentifyOrDrop).
    ETrapSender OnBootTrap(const CTrapRecord& trap);
    ETrapSender OnTrapRequest(const CTrapRecord& trap);
    ETrapSender OnTrapMode(const CTrapRecord& trap);
    ETrapSender OnTrapTransfert(const CTrapRecord& trap);
    ETrapSender OnOtherTrap(const CTrapRecord& trap);

    // IdentifyUnit at the trap's source; a failure is counted under its
    // reason and the trap dropped. `sender` becomes kSilentAndUnknown when
    // nothing answered at an address where no unit is registered.
    bool IdentifyOrDrop(const CTrapRecord& trap, CUnitEntry& entry, CUnitIdentityRecord& identity,
                        ETrapSender& sender, bool* autoDetected = nullptr);
    // Identifies the unit and reads the named item's value from the trap;
    // false when either fails (the trap is then dropped unlogged).
    bool IdentifyAndRead(const CTrapRecord& trap, const char* itemName, CUnitEntry& entry,
                         CUnitIdentityRecord& identity, int32_t& value, CEnumValueList& enumeration,
                         ETrapSender& sender, bool* autoDetected = nullptr);
    void BeginConfigDownload(CUnitEntry& entry, const CUnitIdentityRecord& identity);
    void ConfirmUnit(CUnitEntry& entry, bool autoDetected);
    void OnRecordMode(CUnitEntry& entry, const CUnitIdentityRecord& identity);
    void OnCommitMode(CUnitEntry& entry);
    void OnTransferSuccess(CUnitEntry& entry);
    void OnTransferFail(CUnitEntry& entry, const CUnitIdentityRecord& identity);
    void RequestConfigSend(CUnitEntry& entry, const CUnitIdentityRecord& identity);
    void OnSendFailed(const std::string& macAddress, const CResult& result);
    // The registry's state of the unit (the guard of the trap-mode handlers).
    bool RegisteredState(CUnitEntry& entry);
    void LogTrap(const CTrapRecord& trap, const std::string& macAddress);
    // The candidates of the configuration file, in the order they are tried.
    std::vector<std::string> ConfigFileCandidates(const std::string& defaultName, const std::string& mac) const;
    // After the unit's writes still under way.
    bool WriteItems(const CUnitEntry& entry, const CSnmpVariableList& variables);
    bool SendItems(const CUnitEntry& entry, const CSnmpVariableList& variables);
    bool ResolveTrapMode(const CUnitEntry& entry, int mode, CSnmpVariable& variable);

    std::mutex m_servicesLock;
    std::condition_variable m_servicesReady;
    bool m_haveServices = false;
    bool m_shutdown = false;
    CTrapServices m_services;
    std::function<std::tm()> m_clock;
    CTrapDropReport m_drops{"trap processor"};
    struct CProven {
        CSnmpPreferences prefs;
        CUnitEntry entry;
        CUnitIdentityRecord identity;
        std::chrono::steady_clock::time_point until;
    };
    std::atomic<int64_t> m_provenFor{kProvenFor.count()};
    std::mutex m_provenLock;
    std::map<std::string, CProven> m_proven;  // by ProvenKey; only registered addresses
    std::mutex m_announcedLock;
    std::map<std::string, std::vector<std::string>> m_announced;  // MAC -> addresses said
    // A send's outcome may arrive after the processor is gone: it reaches
    // the processor only through this, under its lock.
    struct CLife {
        std::mutex lock;
        CTrapProcessor* processor = nullptr;
    };
    std::shared_ptr<CLife> m_life;
    CTrapWriteQueue m_writes;  // last: its thread ends before the rest goes
};

// Stands in when there is no configuration processor: reports the setting,
// and refuses every send with a failure.
class CUnavailableConfigSender : public ITrapConfigSender {
public:
    explicit CUnavailableConfigSender(bool enabled) : m_enabled(enabled) {}
    bool IsEnabled() const override { return m_enabled; }
    CResult SendUnitConfigFile(const std::string&, const std::string&, int32_t, const std::string&,
                               Completion) override
    {
        return CResult::Error(15122);
    }

private:
    bool m_enabled;
};

class CConfigProcessor;

// The configuration processor as the download's sender.
class CConfigProcessorTrapSender : public ITrapConfigSender {
public:
    explicit CConfigProcessorTrapSender(CConfigProcessor& processor) : m_processor(processor) {}
    bool IsEnabled() const override;
    CResult SendUnitConfigFile(const std::string& macAddress, const std::string& address, int32_t format,
                               const std::string& defaultFileName, Completion done) override;

private:
    CConfigProcessor& m_processor;
};
