#pragma once

#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

// Keys derived from SNMPv3 pass phrases (Ku), kept while a session uses
// them. Deriving one hashes a megabyte, so sessions of units that share a
// pass phrase derive it once. An entry is wiped as soon as the last session
// holding it lets it go.
class CSnmpKeyCache {
public:
    static CSnmpKeyCache& Instance();

    // Fills key (up to *keyLength bytes) and holds the entry until Release
    // with the same hash and pass phrase. False when the library refuses.
    bool Acquire(const oid* hash, size_t hashLength, const std::string& passPhrase, u_char* key,
                 size_t* keyLength);
    void Release(const oid* hash, size_t hashLength, const std::string& passPhrase);

    // Entries alive (for tests and benchmarks).
    size_t Size() const;
    // Derivations done since start.
    size_t Derivations() const;

private:
    struct CEntry {
        std::vector<u_char> key;
        size_t users = 0;
    };
    using CKey = std::pair<std::vector<oid>, std::string>;

    static void Wipe(const CKey& key, CEntry& entry);

    mutable std::mutex m_lock;
    std::map<CKey, CEntry> m_entries;
    size_t m_derivations = 0;
};
