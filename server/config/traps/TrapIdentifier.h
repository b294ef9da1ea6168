#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "server/config/traps/TrapServices.h"
#include "server/db/Records.h"
#include "server/runtime/Result.h"
#include "server/runtime/ResultNumbers.h"
#include "server/snmp/SnmpPreferences.h"
#include "server/snmp/SnmpVariable.h"
#include "server/units/registry/UnitRegistry.h"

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

    // Identification of the unit that sent a trap from `address`;
    // `autoDetected` tells whether only the fallback preferences found it.
    // Units registered at the address are asked first, as registered (their
    // own port and preferences); a time-out there ends the identification,
    // so a registered unit that does not answer costs one time-out a trap.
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
    // The key of a unit at an address: units behind one address each have
    // their own (their proofs here, their place in the trap queue).
    static std::string UnitAtAddressKey(const std::string& address, const std::string& mac);
    // The reason a failed identification is counted under.
    static std::string IdentificationFailure(const CResult& result);
    CSnmpPreferences MakeBuiltInSnmpPreferences() const;

    // Zero asks at every trap.
    void SetProvenFor(std::chrono::milliseconds period) { m_provenFor = period.count(); }
    // The preferences the unit was proven with at its address, while that
    // holds.
    bool ProvenPreferences(const CUnitEntry& entry, CSnmpPreferences& prefs);
    void ForgetProven(const std::string& address, const std::string& mac);

private:
    // Identification with the own preferences of the units registered at
    // the address; false when none is registered there, or none answers
    // other than by a time-out. `namedMac`: the MAC the trap carries, if any.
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
