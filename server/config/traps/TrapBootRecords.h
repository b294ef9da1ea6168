#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "server/config/traps/TrapDecoding.h"

// What registering a unit needs of a boot trap that had to leave the kept
// store for room: its address, the MAC address it names, its generic and
// specific trap, time stamp and enterprise (the bindings that repeat those
// are left out), and when it arrived. One per address, the newest; bounded
// in bytes, past which the record of the sender seen longest ago goes (a
// unit traps again; an imitator that stopped sending will never be asked),
// said once on stderr each time it fills up; each given up `keptFor` after
// its arrival. Beside it, a bounded few of the sender's other traps that
// waited to be asked and were not (the requests' bound), the same way, so
// that they are logged once it answers. Not locked: its owner's lock covers
// it.
class CTrapBootRecords {
public:
    using Clock = std::chrono::steady_clock;
    using Gone = std::function<void(const char* reason, const std::string& address)>;

    static constexpr const char* kReplacedReason = "boot record of a silent sender replaced by a newer boot trap";
    static constexpr const char* kTooManyReason = "boot record of a silent sender given up (boot records full)";
    static constexpr const char* kExpiredReason = "boot record of a silent sender expired (kept for its time)";

    static constexpr const char* kWaitingFullReason =
        "sender not registered and not asked yet, its traps kept already (too many)";
    // Other traps kept of a sender, at most.
    static constexpr size_t kFewWaiting = 16;

    // A trap taken out, with its arrival times.
    struct CLate {
        CTrapRecord trap;
        Clock::time_point arrived;
        std::time_t received = 0;
    };

    CTrapBootRecords(size_t bytes, Clock::duration keptFor) : m_bytesLimit(bytes), m_keptFor(keptFor) {}

    // `arrived`/`received`: the trap's arrival, steady and wall time;
    // `firstSeen`: when its sender was first seen.
    void Keep(const CTrapRecord& trap, Clock::time_point arrived, std::time_t received, Clock::time_point firstSeen,
              Clock::time_point now, const Gone& gone);
    // Another trap of a sender that waited to be asked and was not; false
    // when its few are kept already (or it has no room): not kept.
    bool KeepWaiting(const CTrapRecord& trap, Clock::time_point arrived, std::time_t received,
                     Clock::time_point firstSeen, Clock::time_point now, const Gone& gone);
    // The address's traps in the order they are handled: its boot trap,
    // then the others as they arrived; false when none.
    bool TakeAll(const std::string& address, std::vector<CLate>& traps);
    // The address sent another trap: its record, if any, ranks by it.
    void Seen(const std::string& address, Clock::time_point now);
    // The address's record, taken out as the trap it stands for; false
    // when none.
    bool Take(const std::string& address, CTrapRecord& trap, Clock::time_point& arrived, std::time_t& received);
    void Expire(Clock::time_point now, const Gone& gone);
    void Clear(const char* reason, const Gone& gone);
    size_t Count() const { return m_records.size(); }
    // Traps kept, boot traps and the others.
    size_t TrapCount() const { return m_traps; }
    size_t Bytes() const { return m_bytes; }

private:
    struct CRecord {
        CTrapRecord trap;
        Clock::time_point arrived;
        std::time_t received = 0;
        Clock::time_point firstSeen;
        Clock::time_point lastSeen;
        size_t bytes = 0;
        uint64_t serial = 0;
        bool hasBoot = true;
        std::vector<CLate> others;
        // The earliest arrival of its traps.
        Clock::time_point Oldest() const
        {
            Clock::time_point oldest = hasBoot ? arrived : Clock::time_point::max();
            for (const CLate& other : others)
                oldest = std::min(oldest, other.arrived);
            return oldest;
        }
    };
    static CTrapRecord Compact(const CTrapRecord& trap);
    // Makes room for `bytes` more, the record at `keep` aside; false when
    // the new trap ranks lowest.
    bool Room(size_t bytes, Clock::time_point lastSeen, const std::string& keep, const Gone& gone);
    // The order records go past the bound: the sender seen longest ago first.
    using CRank = std::pair<Clock::time_point, uint64_t>;
    static CRank RankOf(const CRecord& record) { return {record.lastSeen, record.serial}; }
    using Map = std::unordered_map<std::string, CRecord>;
    void Remove(Map::iterator record, const char* reason, const Gone& gone);

    const size_t m_bytesLimit;
    const Clock::duration m_keptFor;
    Map m_records;
    std::map<CRank, std::string> m_rank;
    // By arrival, for the expiry.
    std::multimap<Clock::time_point, std::pair<std::string, uint64_t>> m_arrivals;
    size_t m_bytes = 0;
    size_t m_traps = 0;
    uint64_t m_serial = 0;
    bool m_full = false;  // said so; again once it had room
};
