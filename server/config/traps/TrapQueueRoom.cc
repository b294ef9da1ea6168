/*
 * Keeps the counts that decide whether a trap still fits in the queue. Refusal only reads them,
 * Add charges a trap that was let in, and Remove gives the charge back when it leaves. Remove must
 * see the same registered flag, byte count and source address that Add saw, or the counts drift.
 */
#include "server/config/traps/TrapQueueRoom.h"

#include <algorithm>

CTrapQueueRoom::CTrapQueueRoom(uint32_t traps, size_t bytes, size_t perSender)
    : m_traps(traps),
      m_bytes(bytes),
      m_perSender(std::max<size_t>(perSender, 1)),
      m_strangerTraps(std::max<uint32_t>(traps / 4, 1)),
      m_strangerBytes(bytes / 4)
{
}

const char* CTrapQueueRoom::Refusal(const CQueuedTrap& queued) const
{
    // Each room is its own: strangers never take the registered senders'.
    if (!queued.registered) {
        if (m_strangerPending >= m_strangerTraps || m_strangerPendingBytes + queued.bytes > m_strangerBytes)
            return kStrangersShareFullReason;
        return nullptr;
    }
    // Registered usage is not stored but derived: with 40 traps pending, 10 of them strangers', it
    // is 30.
    const uint32_t registered = m_pending.load() - m_strangerPending;
    const size_t registeredBytes = m_pendingBytes.load() - m_strangerPendingBytes;
    if (registered >= m_traps - m_strangerTraps || registeredBytes + queued.bytes > m_bytes - m_strangerBytes)
        return kQueueFullReason;
    // An address with no entry has nothing queued, and the limit is at least 1, so its first trap
    // passes this test.
    auto found = m_addressPending.find(queued.trap.sourceAddress);
    if (found != m_addressPending.end() && found->second >= m_perSender)
        return kSourceFullReason;
    return nullptr;
}

void CTrapQueueRoom::Add(const CQueuedTrap& queued)
{
    ++m_pending;
    m_pendingBytes += queued.bytes;
    if (!queued.registered) {
        ++m_strangerPending;
        m_strangerPendingBytes += queued.bytes;
    } else {
        ++m_addressPending[queued.trap.sourceAddress];
    }
}

void CTrapQueueRoom::Remove(const CQueuedTrap& queued)
{
    --m_pending;
    m_pendingBytes -= queued.bytes;
    if (!queued.registered) {
        --m_strangerPending;
        m_strangerPendingBytes -= queued.bytes;
    } else {
        auto found = m_addressPending.find(queued.trap.sourceAddress);
        // Erased at zero, so the map holds only addresses with traps queued.
        if (found != m_addressPending.end() && --found->second == 0)
            m_addressPending.erase(found);
    }
}
