#pragma once

#include <cstdint>
#include <map>
#include <utility>

// The reads in flight of a cache's entries. A read is begun under the
// cache's lock, made without it, and its result stored under the lock again
// only while the entry still names that read: a newer read of the entry, an
// invalidation or a write that ends the entry's reads meanwhile wins. What
// the cache keeps beside a read (`Shared`: its readers' future, say) comes
// with its tag. Not locked itself: the cache's lock guards it.
struct SNothingShared {};

template <class Key, class Shared = SNothingShared>
class CReadsInFlight {
public:
    struct SRead {
        uint64_t ticket;
        Shared shared;
    };

    // A new read of `key`, which names the entry from now on: an older read
    // still in flight there stores nothing.
    uint64_t Begin(const Key& key, Shared shared = Shared())
    {
        const uint64_t ticket = ++m_lastTicket;
        m_reads[key] = SRead{ticket, std::move(shared)};
        return ticket;
    }

    // The read the entry names, or null.
    SRead* Find(const Key& key)
    {
        auto it = m_reads.find(key);
        return it != m_reads.end() ? &it->second : nullptr;
    }

    // True when `key` still names the read `ticket`, which then ends: its
    // result may be stored.
    bool End(const Key& key, uint64_t ticket)
    {
        auto it = m_reads.find(key);
        if (it == m_reads.end() || it->second.ticket != ticket) {
            return false;
        }
        m_reads.erase(it);
        return true;
    }

    // The reads of the entries `matches` picks end without storing.
    template <class Matches>
    void ForgetIf(Matches&& matches)
    {
        for (auto it = m_reads.begin(); it != m_reads.end();) {
            if (matches(it->first)) {
                it = m_reads.erase(it);
            } else {
                ++it;
            }
        }
    }
    void Forget(const Key& key) { m_reads.erase(key); }
    void Clear() { m_reads.clear(); }

private:
    std::map<Key, SRead> m_reads;
    uint64_t m_lastTicket = 0;
};
