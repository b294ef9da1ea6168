#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <deque>
#include <functional>
#include <map>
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
    // When it arrived: a stranger's trap is kept for its time from then,
    // however long it waited to be asked; and the wall time it is logged
    // with when it is handled late.
    std::chrono::steady_clock::time_point arrived{};
    std::time_t received = 0;
    // A stranger's: when its sender was first seen.
    std::chrono::steady_clock::time_point firstSeen{};
};

// The boot traps kept for senders silent at them, one per sender, until the
// sender answers at a later trap, sends a newer boot trap, or the trap
// arrived longer than `keptFor` ago; at most `limit` traps and `bytes` in
// all, past which the longest kept goes of, in this order: a sender asked
// where nothing answered (proven silent), a sender that sent nothing else
// (one whose trap names no MAC address before one whose trap names one, as
// the units' own do), and only when none is left, a sender whose traps
// repeat (a real unit traps again; a flood of fresh spoofed addresses sends
// one trap each), the one first seen latest first.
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
    // `silent`: asked, and nothing answered; `firstSeen`: when the sender
    // was first seen (its seniority among those whose traps repeat).
    void Keep(const std::string& key, CQueuedTrap&& trap, Clock::time_point now, const Gone& gone,
              bool repeats = false, bool silent = false, Clock::time_point firstSeen = Clock::time_point::max());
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
        size_t room = m_kept.bucket_count() + m_repeatingOrder.size();
        for (const auto& order : m_order)
            room += order.size();
        return room;
    }

private:
    struct CKept {
        CQueuedTrap queued;
        uint64_t order = 0;
        Clock::time_point at;
        bool repeats = false;
        bool silent = false;
        Clock::time_point firstSeen;
        uint64_t rank = 0;  // when it became a repeating sender's
    };
    struct COrder {
        std::string key;
        uint64_t order = 0;
        Clock::time_point at;
    };
    using Map = std::unordered_map<std::string, CKept>;
    // The orders, in the order their traps go past the bounds.
    // The expiry keeps one order per kind, by arrival; the repeating
    // senders' traps go past the bounds by seniority instead.
    enum EOrder { kSilentOrder, kUnnamed, kNamed, kRepeating, kOrders };
    static EOrder OrderOf(const CKept& kept)
    {
        return kept.silent ? kSilentOrder : kept.repeats ? kRepeating : kept.queued.named ? kNamed : kUnnamed;
    }
    // The repeating senders' traps, the one first seen latest first.
    struct CSeniority {
        Clock::time_point firstSeen;
        uint64_t order;
        bool operator<(const CSeniority& other) const
        {
            return firstSeen != other.firstSeen ? firstSeen > other.firstSeen : order < other.order;
        }
    };
    // Inserts by arrival: a trap kept late (it waited to be asked) takes
    // its place among those that arrived before it.
    static void Place(std::deque<COrder>& order, COrder entry);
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
    std::map<CSeniority, std::string> m_repeatingOrder;
    size_t m_repeating = 0;
    uint64_t m_serial = 0;
    size_t m_bytes = 0;
    size_t m_unhanded = 0;
};
