#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <unordered_map>
#include <utility>

#include "server/config/traps/TrapDecoding.h"

// A trap as the dispatcher queues it.
struct CQueuedTrap {
    CTrapRecord trap;
    size_t bytes = 0;
    bool registered = false;
    // It names its unit's MAC address (see CTrapOrigin).
    bool named = false;
    // Handed to the handler once already (which counted its failure):
    // counted as handled, not again as dropped.
    bool handed = false;
};

// The boot traps kept for senders silent at them, one per sender, until the
// sender answers at a later trap, sends a newer boot trap, or the trap is
// older than `keptFor`; at most `limit` traps and `bytes` in all, past which
// the longest kept of a sender that sent nothing else goes (one whose trap
// names no MAC address before one whose trap names one, as the units' own
// do), and only when none is left, the longest kept of a sender whose traps
// repeat (a real unit traps again; a flood of fresh spoofed addresses sends
// one trap each).
// Whatever leaves other than by Take is handed to the caller's `gone` with
// its reason. Not locked: its owner's lock covers it.
class CTrapKeptStore {
public:
    using Clock = std::chrono::steady_clock;
    using Gone = std::function<void(const char* reason, const CQueuedTrap& trap)>;

    static constexpr const char* kReplacedReason = "boot trap of a silent sender replaced by a newer one";
    static constexpr const char* kTooManyReason = "boot trap of a silent sender kept too long (too many kept)";
    static constexpr const char* kExpiredReason = "boot trap of a silent sender expired (kept for its time)";

    CTrapKeptStore(size_t limit, size_t bytes, Clock::duration keptFor)
        : m_limit(limit == 0 ? 1 : limit), m_bytesLimit(bytes), m_keptFor(keptFor) {}

    // Keeps the sender's boot trap, over any it had; `repeats`: the sender
    // sent more than this trap.
    void Keep(const std::string& key, CQueuedTrap&& trap, Clock::time_point now, const Gone& gone,
              bool repeats = false);
    // The sender sent another trap: its kept one, if any, goes last from now
    // on. False when none is kept.
    bool Repeats(const std::string& key);
    // The sender's kept trap, taken out; false when none.
    bool Take(const std::string& key, CQueuedTrap& trap);
    bool Has(const std::string& key) const { return m_kept.count(key) != 0; }
    // Gives up the traps kept longer than their time.
    void Expire(Clock::time_point now, const Gone& gone);
    // Gives up every trap (at a stop).
    void Clear(const char* reason, const Gone& gone);

    // Kept traps never handed to the handler; all kept; their bytes.
    size_t UnhandedCount() const { return m_unhanded; }
    size_t Count() const { return m_kept.size(); }
    size_t RepeatingCount() const { return m_repeating; }
    size_t Bytes() const { return m_bytes; }
    // What the containers hold room for, in entries: what a crowd of kept
    // traps left behind once they are gone.
    size_t Room() const
    {
        return m_kept.bucket_count() + m_order[kUnnamed].size() + m_order[kNamed].size() + m_order[kRepeating].size();
    }

private:
    struct CKept {
        CQueuedTrap queued;
        uint64_t order = 0;
        Clock::time_point at;
        bool repeats = false;
    };
    struct COrder {
        std::string key;
        uint64_t order = 0;
        Clock::time_point at;
    };
    using Map = std::unordered_map<std::string, CKept>;
    // The orders, in the order their traps go past the bounds.
    enum EOrder { kUnnamed, kNamed, kRepeating, kOrders };
    static EOrder OrderOf(const CKept& kept)
    {
        return kept.repeats ? kRepeating : kept.queued.named ? kNamed : kUnnamed;
    }
    // The one way out of the store but Take.
    void Remove(Map::iterator entry, const char* reason, const Gone& gone);
    // Whether an entry of an order stands for a trap still kept there.
    bool Live(const COrder& entry, int order) const;
    Map::iterator Oldest();
    // The orders' front entries of traps no longer kept are dropped.
    void TrimFront();
    // Entries of traps taken or moved since stay in an order until they
    // reach its front: it is trimmed when it grows past twice the kept.
    void Trim(int order);
    // Room for many more than are kept is given back.
    void Shrink();

    const size_t m_limit;
    const size_t m_bytesLimit;
    const Clock::duration m_keptFor;
    Map m_kept;
    // Each order's senders, oldest first; stale entries skipped.
    std::deque<COrder> m_order[kOrders];
    size_t m_repeating = 0;
    uint64_t m_serial = 0;
    size_t m_bytes = 0;
    size_t m_unhanded = 0;
};
