#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The addresses of senders no unit is registered for where nothing answered
// when asked: each is not asked again until its back-off ends, a back-off
// that doubles with each failure from `first` up to `most`. A success
// forgets the address; so does a back-off over for longer than `most`.
//
// A fixed table, allocated once: a flood of spoofed sources never grows it.
// Each address has a set of four places; a new address that finds its set
// full takes the place of the one whose back-off ends first (so a crowd
// larger than the table costs at most an early question, which the
// requests' bound still meters). IPv4 addresses are kept exactly; any other
// text by a 64-bit digest.
class CTrapSenderBackoff {
public:
    using Clock = std::chrono::steady_clock;

    CTrapSenderBackoff(size_t entries, Clock::duration first, Clock::duration most);

    // False while the address's back-off runs. A zero `first` never backs off.
    bool MayAsk(const std::string& address, Clock::time_point now) const;
    // Nothing answered at the address: its back-off starts or doubles.
    void Failed(const std::string& address, Clock::time_point now);
    void Answered(const std::string& address);
    // Nothing answered at the address when it was last asked, and that is
    // remembered: it is asked behind every sender not asked yet.
    bool FailedBefore(const std::string& address) const;
    // Addresses remembered, and the table's fixed size.
    size_t Count() const;
    size_t Capacity() const { return m_slots.size(); }

private:
    static constexpr size_t kWays = 4;
    struct CSlot {
        uint64_t key = 0;  // 0: free
        int64_t until = 0;  // the back-off's end, in the clock's ticks
        uint32_t failures = 0;
    };
    uint64_t KeyOf(const std::string& address) const;
    size_t SetOf(uint64_t key) const;
    const CSlot* Find(uint64_t key) const;
    // The back-off is over, and over for so long that it is forgotten.
    bool Forgotten(const CSlot& slot, int64_t now) const;

    const Clock::duration m_first;
    const Clock::duration m_most;
    const uint64_t m_seed;
    std::vector<CSlot> m_slots;
};

// When each sender no unit is registered for was first seen, and last: a
// sender first seen long ago and still sending is asked before one seen
// lately (an imitator must keep an address alive as long as a unit to rank
// with it). A fixed table like the back-off's: a new address that finds its
// set full takes the place of a sender that stopped (not seen for twice its
// usual gap between traps), else of one that sent a single trap, each the
// one seen longest ago, else of the least senior; one not seen for `forget`
// is new again.
class CTrapSenderSeniority {
public:
    using Clock = std::chrono::steady_clock;

    CTrapSenderSeniority(size_t entries, Clock::duration forget);

    // The sender sends a trap now: when it was first seen.
    Clock::time_point Seen(const std::string& address, Clock::time_point now);

private:
    static constexpr size_t kWays = 4;
    struct CSlot {
        uint64_t key = 0;  // 0: free
        int64_t first = 0;
        int64_t last = 0;
        uint32_t traps = 0;  // since `first`
    };
    const Clock::duration m_forget;
    const uint64_t m_seed;
    std::vector<CSlot> m_slots;
};

// Requests to senders no unit is registered for, bounded two ways. A token
// bucket of `perSecond` tokens a second holding at most `burst`: the most
// sent a second, whatever arrives. And requests earned by the strangers'
// traps: each earns `perTrap` tokens, plus `idlePerSecond` a second however
// few come, at most `burst` in all, so a slow flood of new addresses costs
// fewer requests than its traps. A request is paid when both hold a token,
// and taken from both as it goes out. Both start full.
class CTrapRequestBudget {
public:
    using Clock = std::chrono::steady_clock;

    CTrapRequestBudget(double perSecond, double burst, double perTrap, double idlePerSecond, Clock::time_point now)
        : m_perSecond(perSecond),
          m_burst(burst > 1 ? burst : 1),
          m_perTrap(perTrap),
          m_idlePerSecond(idlePerSecond),
          m_tokens(m_burst),
          m_earned(m_burst),
          m_at(now)
    {
    }

    // Traps from strangers since the last call.
    void Earn(uint64_t traps, Clock::time_point now);
    // Takes `cost` tokens from both when both hold at least one (a cost
    // above one may leave them below zero: the bounds hold over time).
    bool Take(double cost, Clock::time_point now);
    // How long until both hold a token (zero when they do), with no trap
    // earning one meanwhile.
    Clock::duration UntilNext(Clock::time_point now);
    // Traps still to come for the earned tokens to hold one (zero when
    // they do).
    uint64_t TrapsUntilEarned(Clock::time_point now);

private:
    void Refill(Clock::time_point now);

    const double m_perSecond;
    const double m_burst;
    const double m_perTrap;
    const double m_idlePerSecond;
    double m_tokens;
    double m_earned;
    Clock::time_point m_at;
};
