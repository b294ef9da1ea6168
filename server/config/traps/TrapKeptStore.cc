/*
 * Keeps at most one trap per sender key in a hash map, and beside it one queue per kind of sender
 * sorted by arrival, plus a seniority map for repeating senders that are not silent. Removing a
 * trap leaves its queue entry behind; a serial number and the trap's present kind later tell such
 * stale entries from live ones. Keep makes room before it inserts, Expire works from the queue
 * fronts, and the running counts are lowered in Remove alone.
 */
#include "server/config/traps/TrapKeptStore.h"

#include <algorithm>

namespace {

// Below this many entries of room, none is given back.
constexpr size_t kSmallRoom = 64;

}  // namespace

void CTrapKeptStore::Remove(Map::iterator entry, const char* reason, const Gone& gone)
{
    // The counts are lowered from the entry's own fields, so these must still hold what was
    // counted when it was kept.
    m_bytes -= entry->second.queued.bytes;
    if (!entry->second.queued.handed)
        --m_unhanded;
    if (entry->second.repeats)
        --m_repeating;
    if (entry->second.repeats && !entry->second.silent)
        m_repeatingOrder.erase(CSeniority{entry->second.firstSeen, entry->second.rank});
    // Called before the erase, because the callback gets a reference into the entry.
    if (reason != nullptr && gone)
        gone(reason, entry->second.queued);
    m_kept.erase(entry);
}

bool CTrapKeptStore::Live(const COrder& entry, int order) const
{
    // A sender kept anew has a new serial, so its old entries fail here. One that began to repeat
    // keeps its serial but changes kind, which makes only its former queue's entry stale.
    auto kept = m_kept.find(entry.key);
    return kept != m_kept.end() && kept->second.order == entry.order && OrderOf(kept->second) == order;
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

bool CTrapKeptStore::Repeats(const std::string& key)
{
    auto found = m_kept.find(key);
    if (found == m_kept.end())
        return false;
    if (found->second.repeats)
        return true;
    CKept& kept = found->second;
    kept.repeats = true;
    ++m_repeating;
    // A silent sender's trap stays in the silent queue even when it repeats, so only the repeating
    // count changes for it.
    if (!kept.silent) {
        Place(m_order[kRepeating], COrder{key, kept.order, kept.at});
        // The rank separates senders first seen at the same instant; Remove needs the same pair of
        // values to find this map entry again.
        kept.rank = ++m_serial;
        m_repeatingOrder.emplace(CSeniority{kept.firstSeen, kept.rank}, key);
    }
    TrimFront();
    Trim(kUnnamed);
    Trim(kNamed);
    return true;
}

void CTrapKeptStore::Place(std::deque<COrder>& order, COrder entry)
{
    // Mostly at the back: traps are kept about in the order they arrive.
    auto place = order.end();
    // Stops behind an equal time: 20 put into 10, 20, 30 lands after the first 20. Expire relies
    // on this sorting.
    while (place != order.begin() && std::prev(place)->at > entry.at)
        --place;
    order.insert(place, std::move(entry));
}

CTrapKeptStore::Map::iterator CTrapKeptStore::Oldest()
{
    for (std::deque<COrder>& order : m_order) {
        if (&order == &m_order[kRepeating]) {
            // Of the repeating senders, the one first seen latest.
            if (m_repeatingOrder.empty())
                break;
            return m_kept.find(m_repeatingOrder.begin()->second);
        }
        while (!order.empty()) {
            // The entry is popped whether live or stale, so the caller has to remove the trap
            // returned.
            const COrder oldest = std::move(order.front());
            order.pop_front();
            auto kept = m_kept.find(oldest.key);
            if (Live(oldest, static_cast<int>(&order - m_order)))
                return kept;
        }
    }
    return m_kept.end();
}

void CTrapKeptStore::Keep(const std::string& key, CQueuedTrap&& trap, Clock::time_point now, const Gone& gone,
                          bool repeats, bool silent, Clock::time_point firstSeen)
{
    auto found = m_kept.find(key);
    if (found != m_kept.end()) {
        // A sender that sent one before it repeats, as senior as it was.
        repeats = true;
        firstSeen = std::min(firstSeen, found->second.firstSeen);
        Remove(found, kReplacedReason, gone);
    }
    // Its time runs from its arrival, not from its keeping.
    const Clock::time_point at = trap.arrived != Clock::time_point() ? std::min(trap.arrived, now) : now;
    // With a time of 60 s, a trap that arrived at 10 s and is kept at 40 s expires at 70 s, not at
    // 100 s.
    if (now - at >= m_keptFor) {
        if (gone)
            gone(kExpiredReason, trap);
        return;
    }
    // The default firstSeen is the latest possible time, so without a known one the arrival
    // counts.
    firstSeen = std::min(firstSeen, at);
    // Past the bounds the longest kept of each order goes, in their order.
    while (!m_kept.empty() && (m_kept.size() >= m_limit || m_bytes + trap.bytes > m_bytesLimit)) {
        auto oldest = Oldest();
        if (oldest == m_kept.end())
            break;
        Remove(oldest, kTooManyReason, gone);
    }
    for (int order = 0; order < kOrders; ++order)
        Trim(order);
    const uint64_t order = ++m_serial;
    m_bytes += trap.bytes;
    if (!trap.handed)
        ++m_unhanded;
    if (repeats)
        ++m_repeating;
    CKept& kept = m_kept[key] = CKept{std::move(trap), order, at, repeats, silent, firstSeen};
    Place(m_order[OrderOf(kept)], COrder{key, order, at});
    if (repeats && !silent) {
        kept.rank = ++m_serial;
        m_repeatingOrder.emplace(CSeniority{firstSeen, kept.rank}, key);
    }
}

void CTrapKeptStore::Trim(int order)
{
    std::deque<COrder>& entries = m_order[order];
    // With a limit of 100, the 201st entry starts a rebuild that leaves at most 100, so the cost
    // is spread over many inserts.
    if (entries.size() <= 2 * m_limit)
        return;
    std::deque<COrder> live;
    for (COrder& entry : entries) {
        if (Live(entry, order))
            live.push_back(std::move(entry));
    }
    entries.swap(live);
}

void CTrapKeptStore::TrimFront()
{
    for (int order = 0; order < kOrders; ++order) {
        while (!m_order[order].empty() && !Live(m_order[order].front(), order))
            m_order[order].pop_front();
    }
}

void CTrapKeptStore::Expire(Clock::time_point now, const Gone& gone)
{
    bool expired = false;
    for (int order = 0; order < kOrders; ++order) {
        std::deque<COrder>& entries = m_order[order];
        // The front is the oldest, so the first entry still within its time ends the queue's scan.
        while (!entries.empty() && now - entries.front().at >= m_keptFor) {
            const COrder oldest = std::move(entries.front());
            entries.pop_front();
            auto kept = m_kept.find(oldest.key);
            if (Live(oldest, order)) {
                Remove(kept, kExpiredReason, gone);
                expired = true;
            }
        }
    }
    if (expired)
        Shrink();
}

void CTrapKeptStore::Clear(const char* reason, const Gone& gone)
{
    while (!m_kept.empty())
        Remove(m_kept.begin(), reason, gone);
    // Remove leaves the queue entries behind, so they are dropped here.
    for (std::deque<COrder>& order : m_order)
        order.clear();
    m_repeatingOrder.clear();
    Shrink();
}

void CTrapKeptStore::Shrink()
{
    // With 1000 buckets, 249 kept traps give room back and 250 do not. The gap avoids rehashing
    // back and forth around one size.
    if (m_kept.bucket_count() > kSmallRoom && m_kept.size() * 4 < m_kept.bucket_count())
        m_kept.rehash(0);
    for (std::deque<COrder>& order : m_order)
        if (order.empty())
            order.shrink_to_fit();
}
