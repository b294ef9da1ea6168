/*
 * Shares derived SNMPv3 keys between sessions by counting the users of each pair of hash OID and
 * pass phrase. Acquire looks the pair up, derives the key on a miss and adds a user; Release takes
 * one off, and wipes and erases the entry with the last. One mutex guards the map and the
 * counters. Each successful Acquire needs one Release with the same pair.
 */
#include "server/snmp/SnmpKeyCache.h"

#include <cstring>

#include <openssl/crypto.h>

CSnmpKeyCache& CSnmpKeyCache::Instance()
{
    static CSnmpKeyCache cache;
    return cache;
}

void CSnmpKeyCache::Wipe(const CKey& key, CEntry& entry)
{
    if (!entry.key.empty())
        OPENSSL_cleanse(entry.key.data(), entry.key.size());
    if (!key.second.empty())
        OPENSSL_cleanse(const_cast<char*>(key.second.data()), key.second.size());
}

bool CSnmpKeyCache::Acquire(const oid* hash, size_t hashLength, const std::string& passPhrase,
                            u_char* key, size_t* keyLength)
{
    CKey wanted(std::vector<oid>(hash, hash + hashLength), passPhrase);
    {
        std::lock_guard<std::mutex> lock(m_lock);
        auto found = m_entries.find(wanted);
        // A kept key longer than the caller's buffer counts as a miss, so the copy below cannot
        // overrun it.
        if (found != m_entries.end() && found->second.key.size() <= *keyLength) {
            ++found->second.users;
            std::memcpy(key, found->second.key.data(), found->second.key.size());
            *keyLength = found->second.key.size();
            OPENSSL_cleanse(wanted.second.data(), wanted.second.size());
            return true;
        }
    }
    // Derived outside the lock: it takes milliseconds and other sessions
    // must not wait for it.
    size_t length = *keyLength;
    if (generate_Ku(hash, static_cast<u_int>(hashLength),
                    reinterpret_cast<const u_char*>(passPhrase.data()), passPhrase.size(), key,
                    &length) != SNMPERR_SUCCESS) {
        OPENSSL_cleanse(wanted.second.data(), wanted.second.size());
        return false;
    }
    *keyLength = length;
    std::lock_guard<std::mutex> lock(m_lock);
    // Counts work done, not entries: two threads that miss on the same pair at once add 2 here but
    // leave one entry with 2 users.
    ++m_derivations;
    // try_emplace leaves the pass phrase where it is when another thread
    // derived the same key meanwhile, so it can be wiped here.
    auto inserted = m_entries.try_emplace(std::move(wanted));
    CEntry& entry = inserted.first->second;
    if (inserted.second)
        entry.key.assign(key, key + length);
    OPENSSL_cleanse(wanted.second.data(), wanted.second.size());
    ++entry.users;
    return true;
}

void CSnmpKeyCache::Release(const oid* hash, size_t hashLength, const std::string& passPhrase)
{
    CKey wanted(std::vector<oid>(hash, hash + hashLength), passPhrase);
    std::lock_guard<std::mutex> lock(m_lock);
    auto found = m_entries.find(wanted);
    // Cleared only after the lookup, which compares the pass phrase, and ahead of every return.
    OPENSSL_cleanse(wanted.second.data(), wanted.second.size());
    if (found == m_entries.end())
        return;
    if (found->second.users > 1) {
        --found->second.users;
        return;
    }
    // The erase goes by iterator and compares no keys, as the wiped pass phrase no longer sorts
    // where the entry stands.
    Wipe(found->first, found->second);
    m_entries.erase(found);
}

size_t CSnmpKeyCache::Size() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_entries.size();
}

size_t CSnmpKeyCache::Derivations() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_derivations;
}
