#include "server/config/traps/TrapKeptStore.h"

namespace {

// Below this many entries of room, none is given back.
constexpr size_t kSmallRoom = 64;

}  // namespace

void CTrapKeptStore::Remove(Map::iterator entry, const char* reason, const Gone& gone)
{
    m_bytes -= entry->second.queued.bytes;
    if (!entry->second.queued.handed)
        --m_unhanded;
    if (reason != nullptr && gone)
        gone(reason, entry->second.queued);
    m_kept.erase(entry);
}

bool CTrapKeptStore::Take(const std::string& key, CQueuedTrap& trap)
{
    auto found = m_kept.find(key);
    if (found == m_kept.end())
        return false;
    // The moved-from entry keeps its size and state for Remove's counts.
    trap = std::move(found->second.queued);
    Remove(found, nullptr, nullptr);
    TrimFront();
    Shrink();
    return true;
}

void CTrapKeptStore::Keep(const std::string& key, CQueuedTrap&& trap, Clock::time_point now, const Gone& gone)
{
    auto found = m_kept.find(key);
    if (found != m_kept.end())
        Remove(found, kReplacedReason, gone);
    // Past the bounds the longest kept goes.
    while (!m_order.empty() && (m_kept.size() >= m_limit || m_bytes + trap.bytes > m_bytesLimit)) {
        const COrder oldest = std::move(m_order.front());
        m_order.pop_front();
        auto stale = m_kept.find(oldest.key);
        if (stale != m_kept.end() && stale->second.order == oldest.order)
            Remove(stale, kTooManyReason, gone);
    }
    // Entries of traps taken or replaced since stay in the order until they
    // reach its front: it is trimmed when it grows past twice the kept.
    if (m_order.size() > 2 * m_limit) {
        std::deque<COrder> live;
        for (COrder& entry : m_order) {
            auto kept = m_kept.find(entry.key);
            if (kept != m_kept.end() && kept->second.order == entry.order)
                live.push_back(std::move(entry));
        }
        m_order.swap(live);
    }
    const uint64_t order = ++m_serial;
    m_bytes += trap.bytes;
    if (!trap.handed)
        ++m_unhanded;
    m_kept[key] = CKept{std::move(trap), order};
    m_order.push_back(COrder{key, order, now});
}

void CTrapKeptStore::TrimFront()
{
    while (!m_order.empty()) {
        auto kept = m_kept.find(m_order.front().key);
        if (kept != m_kept.end() && kept->second.order == m_order.front().order)
            return;
        m_order.pop_front();
    }
}

void CTrapKeptStore::Expire(Clock::time_point now, const Gone& gone)
{
    bool expired = false;
    while (!m_order.empty() && now - m_order.front().at >= m_keptFor) {
        const COrder oldest = std::move(m_order.front());
        m_order.pop_front();
        auto kept = m_kept.find(oldest.key);
        if (kept != m_kept.end() && kept->second.order == oldest.order) {
            Remove(kept, kExpiredReason, gone);
            expired = true;
        }
    }
    if (expired)
        Shrink();
}

void CTrapKeptStore::Clear(const char* reason, const Gone& gone)
{
    while (!m_kept.empty())
        Remove(m_kept.begin(), reason, gone);
    m_order.clear();
    Shrink();
}

void CTrapKeptStore::Shrink()
{
    if (m_kept.bucket_count() > kSmallRoom && m_kept.size() * 4 < m_kept.bucket_count())
        m_kept.rehash(0);
    if (m_order.empty())
        m_order.shrink_to_fit();
}
