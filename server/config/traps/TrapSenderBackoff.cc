/*
 * Decides which unregistered senders may be asked, in what order of age, and at what rate. Two
 * tables remember senders by a 64-bit key, one for back-offs after failures and one for when each
 * sender was first seen; a key selects a set of four slots, and only that set is searched or
 * evicted from. The budget stands apart from both and meters requests through two token counts
 * brought up to date on each call. Time comes in from the caller, and no lock is taken, so calls
 * that change an object must not overlap others on it.
 */
#include "server/config/traps/TrapSenderBackoff.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>

namespace {

// Spreads every key bit over the result, so that neighbouring addresses do not crowd into
// neighbouring sets. Each step is reversible, so distinct keys stay distinct until the caller
// reduces them to a set.
uint64_t Mix(uint64_t value)
{
    value ^= value >> 33;
    value *= 0xff51afd7ed558ccdULL;
    value ^= value >> 33;
    value *= 0xc4ceb9fe1a85ec53ULL;
    value ^= value >> 33;
    return value;
}

uint64_t AddressKey(const std::string& address)
{
    in_addr v4{};
    if (inet_pton(AF_INET, address.c_str(), &v4) == 1)
        return uint64_t{1} << 32 | ntohl(v4.s_addr);
    // Never 0 and never an IPv4 key.
    return std::hash<std::string>()(address) | uint64_t{1} << 63;
}

uint64_t RandomSeed()
{
    return std::random_device()() | uint64_t{std::random_device()()} << 32;
}

}  // namespace

// The size is rounded up to whole sets, and to at least one, so SetOf never divides by zero: 10
// entries give 12 slots, 1 gives 4.
CTrapSenderBackoff::CTrapSenderBackoff(size_t entries, Clock::duration first, Clock::duration most)
    : m_first(first),
      m_most(std::max(first, most)),
      // Which addresses share a set is not known outside the process.
      m_seed(RandomSeed()),
      m_slots((std::max<size_t>(entries, kWays) + kWays - 1) / kWays * kWays)
{
}

uint64_t CTrapSenderBackoff::KeyOf(const std::string& address) const
{
    return AddressKey(address);
}

// Gives the index of the set's first slot, a multiple of kWays, so the kWays slots from there are
// always inside the table.
size_t CTrapSenderBackoff::SetOf(uint64_t key) const
{
    return static_cast<size_t>(Mix(key ^ m_seed) % (m_slots.size() / kWays)) * kWays;
}

const CTrapSenderBackoff::CSlot* CTrapSenderBackoff::Find(uint64_t key) const
{
    const size_t set = SetOf(key);
    for (size_t i = set; i < set + kWays; ++i)
        if (m_slots[i].key == key)
            return &m_slots[i];
    return nullptr;
}

bool CTrapSenderBackoff::Forgotten(const CSlot& slot, int64_t now) const
{
    return now - slot.until > m_most.count();
}

bool CTrapSenderBackoff::MayAsk(const std::string& address, Clock::time_point now) const
{
    if (m_first.count() <= 0)
        return true;
    const CSlot* slot = Find(KeyOf(address));
    return slot == nullptr || now.time_since_epoch().count() >= slot->until;
}

// The wait is rebuilt from the failure count each time: with a first of 10 s and a most of 60 s,
// successive failures wait 10, 20, 40, then 60 s.
void CTrapSenderBackoff::Failed(const std::string& address, Clock::time_point now)
{
    if (m_first.count() <= 0)
        return;
    const uint64_t key = KeyOf(address);
    const int64_t at = now.time_since_epoch().count();
    const size_t set = SetOf(key);
    CSlot* slot = nullptr;
    for (size_t i = set; i < set + kWays && slot == nullptr; ++i)
        if (m_slots[i].key == key)
            slot = &m_slots[i];
    // The slot keeps its key but starts over, so this failure waits only m_first.
    if (slot != nullptr && Forgotten(*slot, at))
        slot->failures = 0;
    if (slot == nullptr) {
        // A free place, else the one whose back-off ends first.
        slot = &m_slots[set];
        for (size_t i = set; i < set + kWays; ++i) {
            if (m_slots[i].key == 0) {
                slot = &m_slots[i];
                break;
            }
            if (m_slots[i].until < slot->until)
                slot = &m_slots[i];
        }
        *slot = CSlot{key, 0, 0};
    }
    // A failure while the back-off still runs (an identification begun
    // before it) does not double it again.
    if (slot->failures > 0 && at < slot->until)
        return;
    // Doubling ends once the cap is reached, so a large failure count costs no more steps.
    Clock::duration backoff = m_first;
    for (uint32_t i = 0; i < slot->failures && backoff < m_most; ++i)
        backoff *= 2;
    backoff = std::min(backoff, m_most);
    slot->until = at + backoff.count();
    ++slot->failures;
}

// Clearing the slot sets its key to 0, which frees the place and makes a later failure start again
// from m_first.
void CTrapSenderBackoff::Answered(const std::string& address)
{
    const uint64_t key = KeyOf(address);
    const size_t set = SetOf(key);
    for (size_t i = set; i < set + kWays; ++i)
        if (m_slots[i].key == key)
            m_slots[i] = CSlot();
}

bool CTrapSenderBackoff::FailedBefore(const std::string& address) const
{
    const CSlot* slot = Find(KeyOf(address));
    return slot != nullptr && slot->failures > 0;
}

size_t CTrapSenderBackoff::Count() const
{
    return static_cast<size_t>(
        std::count_if(m_slots.begin(), m_slots.end(), [](const CSlot& slot) { return slot.key != 0; }));
}

CTrapSenderSeniority::CTrapSenderSeniority(size_t entries, Clock::duration forget)
    : m_forget(forget), m_seed(RandomSeed()), m_slots((std::max<size_t>(entries, kWays) + kWays - 1) / kWays * kWays)
{
}

// Finds or makes the sender's slot, counts the trap and returns the start of its current run, so
// an earlier result means a more senior sender.
CTrapSenderSeniority::Clock::time_point CTrapSenderSeniority::Seen(const std::string& address, Clock::time_point now)
{
    const uint64_t key = AddressKey(address);
    const int64_t at = now.time_since_epoch().count();
    const size_t set = static_cast<size_t>(Mix(key ^ m_seed) % (m_slots.size() / kWays)) * kWays;
    CSlot* slot = nullptr;
    for (size_t i = set; i < set + kWays && slot == nullptr; ++i)
        if (m_slots[i].key == key)
            slot = &m_slots[i];
    if (slot == nullptr) {
        // A free place, else the place of a sender that stopped (not seen
        // for twice its usual gap), else a one-shot sender's, each the one
        // seen longest ago, else the least senior's: a unit that traps
        // less often than a pool of imitators keeps its place while they
        // come and go.
        const auto rank = [at](const CSlot& entry) {
            // The lowest rank is evicted first. A single trap has no gap to measure, and returning
            // here also avoids dividing by zero below.
            if (entry.traps < 2)
                return 1;
            // Ten traps over 90 ticks have a mean gap of 10, so the sender counts as stopped once
            // more than 20 ticks have passed since its last.
            return at - entry.last > 2 * (entry.last - entry.first) / (entry.traps - 1) ? 0 : 2;
        };
        const auto worse = [&](const CSlot& a, const CSlot& b) {
            const int aRank = rank(a);
            const int bRank = rank(b);
            if (aRank != bRank)
                return aRank < bRank;
            // Among senders still active, seniority is the span from first to last trap, and the
            // shortest goes. Equal spans fall through to the one seen longest ago.
            if (aRank == 2 && a.last - a.first != b.last - b.first)
                return a.last - a.first < b.last - b.first;
            return a.last < b.last;
        };
        slot = &m_slots[set];
        for (size_t i = set; i < set + kWays; ++i) {
            if (m_slots[i].key == 0) {
                slot = &m_slots[i];
                break;
            }
            if (worse(m_slots[i], *slot))
                slot = &m_slots[i];
        }
        *slot = CSlot{key, at, at, 0};
    } else if (at - slot->last > m_forget.count()) {
        // The count restarts along with the start time, as the mean gap is worked out from both;
        // the increment below then makes it 1.
        slot->first = at;
        slot->traps = 0;
    }
    ++slot->traps;
    // An older time than the last one seen must not move it back.
    slot->last = std::max(slot->last, at);
    return Clock::time_point(Clock::duration(slot->first));
}

// Tokens are credited for the time since m_at, which only moves forward, so no stretch of time is
// paid twice. Both counts may start below zero after a costly Take and climb back from there.
void CTrapRequestBudget::Refill(Clock::time_point now)
{
    if (now > m_at) {
        const double seconds = std::chrono::duration<double>(now - m_at).count();
        m_tokens = std::min(m_burst, m_tokens + seconds * m_perSecond);
        m_earned = std::min(m_burst, m_earned + seconds * m_idlePerSecond);
    }
    m_at = std::max(m_at, now);
}

void CTrapRequestBudget::Earn(uint64_t traps, Clock::time_point now)
{
    Refill(now);
    if (traps > 0 && m_perTrap > 0)
        m_earned = std::min(m_burst, m_earned + static_cast<double>(traps) * m_perTrap);
}

// The test is against one token, not the cost: a cost of 3 with 1 token left leaves -2, and at 2
// tokens a second the next request waits 1.5 s. A refusal takes nothing.
bool CTrapRequestBudget::Take(double cost, Clock::time_point now)
{
    Refill(now);
    if (m_tokens < 1 || m_earned < 1)
        return false;
    m_tokens -= cost;
    m_earned -= cost;
    return true;
}

// The longer of the two waits counts, since Take needs both. The largest duration means that time
// alone will never bring the token.
CTrapRequestBudget::Clock::duration CTrapRequestBudget::UntilNext(Clock::time_point now)
{
    Refill(now);
    const auto until = [](double tokens, double perSecond) {
        if (tokens >= 1)
            return Clock::duration::zero();
        if (perSecond <= 0)
            return Clock::duration::max();
        // Rounded up: a wait rounded down to nothing would ask while the
        // token is not there yet.
        return std::chrono::ceil<Clock::duration>(std::chrono::duration<double>((1 - tokens) / perSecond));
    };
    return std::max(until(m_tokens, m_perSecond), until(m_earned, m_idlePerSecond));
}

uint64_t CTrapRequestBudget::TrapsUntilEarned(Clock::time_point now)
{
    Refill(now);
    if (m_earned >= 1)
        return 0;
    if (m_perTrap <= 0)
        return UINT64_MAX;
    // Rounded up to whole traps: with 0.4 earned and 0.25 a trap, 3 are needed. Tokens earned by
    // time meanwhile are not counted, so fewer may do.
    return static_cast<uint64_t>(std::ceil((1 - m_earned) / m_perTrap));
}
