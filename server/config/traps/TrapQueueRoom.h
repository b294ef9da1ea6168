#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>

#include "server/config/traps/TrapKeptStore.h"

// The room of the dispatcher's queue: bounded in traps and in bytes, a
// quarter of it (in both) the strangers' (senders no unit is registered for)
// alone, the rest the registered senders' alone, where one address takes at
// most `perSender` traps. Not locked but for the totals: its owner's lock
// covers it.
class CTrapQueueRoom {
public:
    static constexpr const char* kQueueFullReason = "queue full";
    static constexpr const char* kStrangersShareFullReason = "queue's share for senders not registered full";
    static constexpr const char* kSourceFullReason = "sender's backlog full";

    CTrapQueueRoom(uint32_t traps, size_t bytes, size_t perSender);

    // Why the trap finds no room, or null.
    const char* Refusal(const CQueuedTrap& queued) const;
    void Add(const CQueuedTrap& queued);
    void Remove(const CQueuedTrap& queued);

    uint32_t Pending() const { return m_pending.load(); }
    size_t PendingBytes() const { return m_pendingBytes.load(); }
    // The strangers' bytes, in all (what is kept for them is bounded alike).
    size_t StrangerBytes() const { return m_strangerBytes; }

private:
    const uint32_t m_traps;
    const size_t m_bytes;
    const size_t m_perSender;
    const uint32_t m_strangerTraps;
    const size_t m_strangerBytes;
    std::atomic<uint32_t> m_pending{0};
    std::atomic<size_t> m_pendingBytes{0};
    uint32_t m_strangerPending = 0;
    size_t m_strangerPendingBytes = 0;
    // Registered senders' traps queued, per source address.
    std::unordered_map<std::string, size_t> m_addressPending;
};
