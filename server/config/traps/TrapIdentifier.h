#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "server/config/traps/TrapServices.h"
#include "server/db/Records.h"
#include "server/runtime/Result.h"
#include "server/runtime/ResultNumbers.h"
#include "server/snmp/SnmpPreferences.h"
#include "server/snmp/SnmpVariable.h"
#include "server/units/registry/UnitRegistry.h"

// What identifying a trap's sender found: all that handling the trap needs
// of it.
struct CTrapIdentification {
    CResult result;  // success: the trap is `entry`'s
    CUnitEntry entry;
    CUnitIdentityRecord identity;
    // Only the fallback preferences found the unit: it keeps them as its own.
    std::optional<CSnmpPreferences> keepPreferences;
    std::string failure;  // the reason a failed identification is counted under
    // Nothing answered in time (the sender is silent, not a stranger refused).
    bool Silent() const { return result.GetNumber() == fw::result::kTimeout; }
};

// Finds the unit that sent a trap, by SNMP at the datagram's source
// address, without giving a unit's own secret to an address it does not
// hold; keeps, for a moment, which units just answered at their registered
// address, so that a unit storming traps is not asked five times a trap.
class CTrapIdentifier {
public:
    static constexpr uint32_t kDetectionUnavailable = 0x80003B11u;  // 15121
    static constexpr uint32_t kTimeout = CResult::kError + fw::result::kTimeout;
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
    // How long a unit that answered with its own preferences at the address
    // it is registered at is taken as there without asking it again.
    static constexpr std::chrono::milliseconds kProvenFor{2000};

    static const char* const kMacOids[4];

    // The services are the processor's, read once traps are handled.
    explicit CTrapIdentifier(const CTrapServices& services) : m_services(services) {}

    // Identification of the unit that sent a trap from `address`, in one
    // pass that asks, in turn, the units registered there, each unit type's
    // defaults, the own preferences of the unit the trap names (or whose MAC
    // the fallback preferences read), and the fallback preferences.
    // Registered units are asked as registered (their own port and
    // preferences); a time-out there ends the identification, so a
    // registered unit that does not answer costs one time-out a trap.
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
    CTrapIdentification Identify(const std::string& address, const CSnmpVariableList& variables);
    // The MAC key carried in one of the four MAC bindings; empty when none is
    // there or the value is not a MAC address.
    static std::string FindMacInTrap(const CSnmpVariableList& variables);
    // The key of a unit at an address: units behind one address each have
    // their own (their proofs here, their place in the trap queue).
    static std::string UnitAtAddressKey(const std::string& address, const std::string& mac);
    CSnmpPreferences MakeBuiltInSnmpPreferences() const;

    // Zero asks at every trap.
    void SetProvenFor(std::chrono::milliseconds period) { m_provenFor = period.count(); }
    // The preferences the unit was proven with at its address, while that
    // holds.
    bool ProvenPreferences(const CUnitEntry& entry, CSnmpPreferences& prefs);
    void ForgetProven(const std::string& address, const std::string& mac);

private:
    // The registry's word on one unit, read once a trap.
    struct CRegistered {
        bool known = false;      // the registry holds the unit (`entry`)
        bool prefsRead = false;  // and its preferences could be worked out
        CUnitEntry entry;
        CSnmpPreferences prefs;
    };
    // One trap's identification as it goes.
    struct CWalk {
        CWalk(const std::string& at, std::string mac, CSnmpPreferences fallbackPrefs)
            : address(at), named(std::move(mac)), fallback(std::move(fallbackPrefs))
        {
        }
        const std::string& address;
        std::string named;          // the MAC the trap carries, if any
        CSnmpPreferences fallback;  // the fallback preferences
        // An answer at the address came from another unit than the named one.
        bool otherAnswered = false;
        std::map<std::string, CRegistered> registered;  // by MAC
        CTrapIdentification found;
    };
    // What one question at the address got back; `other`: the answer came
    // from another unit than the one the trap names, and counts as none.
    struct CAnswer {
        CResult result;
        CUnitEntry entry;
        CUnitIdentityRecord identity;
        bool other = false;
        bool Usable() const { return result.IsSuccess() && !other; }
        bool Silent() const { return result.GetNumber() == fw::result::kTimeout; }
    };

    // The steps of the walk, in their order: each is true when it ended the
    // identification (found says how), false when the next one is asked.
    //
    // The units registered at the address, with their own preferences.
    // With a named MAC, only that unit, when it is registered there;
    // another MAC in its answer passes on. A unit whose own preferences
    // cannot be read is not asked: when no other answers, kSecretUnreadable,
    // so the address is asked with nothing else. A time-out, when no other
    // answers, ends the walk.
    bool AskRegistered(CWalk& walk);
    bool AskTypeDefaults(CWalk& walk);
    // The own preferences of the unit the trap names, or that the fallback
    // preferences read the MAC of.
    bool AskOwnPreferences(CWalk& walk);
    void AskFallback(CWalk& walk);
    // `prefs` null: each unit type's own defaults.
    CAnswer Ask(CWalk& walk, const CSnmpPreferences* prefs);
    // Asks the registry the first time the walk needs the unit.
    const CRegistered& Registered(CWalk& walk, const std::string& mac);
    // Ends the walk with `last`, or that another unit answered for the named
    // one, which a later time-out does not hide.
    bool Failed(CWalk& walk, const CResult& last);
    // Unit `mac` proven at `address` a moment ago, still registered there
    // with the same preferences; anything else forgets it.
    bool UseProven(const std::string& address, const std::string& mac, const CUnitEntry& registered,
                   const CSnmpPreferences& prefs, CUnitEntry& entry, CUnitIdentityRecord& identity);
    void RememberProven(const std::string& address, const CSnmpPreferences& prefs, const CUnitEntry& entry,
                        const CUnitIdentityRecord& identity);
    // Whether an exchange with these preferences proves the unit without
    // giving its secret away.
    static bool ProvesWithoutSecret(const CSnmpPreferences& prefs);
    // Ends the walk with the unit that answered, when it may be taken at the
    // address: it is new, or its own preferences can be read and it is
    // registered there, has no secret of its own, was identified with
    // `provenWith` (its own preferences) or is proven now by SNMPv3.
    // Otherwise kSecretUnreadable or kAddressNotConfirmed.
    bool ConfirmAddress(CWalk& walk, const CAnswer& answer, const CSnmpPreferences* provenWith = nullptr);
    // The reason a failed identification is counted under.
    static std::string IdentificationFailure(const CResult& result);
    void NotConfirmed(const std::string& mac, const std::string& address, const std::string& registered);
    // Said once per unit and address: its secret cannot be read.
    void SecretUnreadable(const std::string& mac, const std::string& address);
    // Whether `line` about the unit at the address is said for the first
    // time (a short list per unit; further ones are only counted).
    bool FirstSaid(const std::string& mac, const std::string& key);

    const CTrapServices& m_services;
    struct CProven {
        CSnmpPreferences prefs;
        CUnitEntry entry;
        CUnitIdentityRecord identity;
        std::chrono::steady_clock::time_point until;
    };
    std::atomic<int64_t> m_provenFor{kProvenFor.count()};
    std::mutex m_provenLock;
    std::map<std::string, CProven> m_proven;  // by UnitAtAddressKey; only registered addresses
    // The unit that answered last at each registered address shared by
    // several: asked first there.
    std::map<std::string, std::string> m_answeredAt;
    static constexpr size_t kAnsweredAtLimit = 1u << 16;
    std::mutex m_announcedLock;
    std::map<std::string, std::vector<std::string>> m_announced;  // MAC -> addresses said
};
