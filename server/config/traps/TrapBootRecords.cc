/*
 * Keeps one record per sender address: its newest boot trap, stripped of what can be restored, and
 * a few of its other traps. Three containers describe the same records: m_records by address,
 * m_rank by when the sender was last seen, m_arrivals by arrival time. Keep and KeepWaiting file
 * traps and call Room, which evicts by rank when the byte limit would be passed. Take and TakeAll
 * hand traps back, and Expire drops them by age. Arrival entries stay behind when a record goes;
 * the serial in them tells Expire which are stale.
 */
#include "server/config/traps/TrapBootRecords.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace {

// Bindings a trap's generic and specific trap, enterprise and time stamp
// already say.
bool Repeated(const CSnmpVariable& variable)
{
    return variable.OidRef() == ".1.3.6.1.2.1.1.3.0" || variable.OidRef() == fw::traps::kSnmpTrapOid ||
           variable.OidRef() == fw::traps::kSnmpTrapEnterprise;
}

}  // namespace

// An agent address equal to the source address is left empty to save bytes; Take and TakeAll fill
// it in again.
CTrapRecord CTrapBootRecords::Compact(const CTrapRecord& trap)
{
    CTrapRecord compact;
    compact.version = trap.version;
    compact.sourceAddress = trap.sourceAddress;
    if (trap.agentAddress != trap.sourceAddress)
        compact.agentAddress = trap.agentAddress;
    compact.genericTrap = trap.genericTrap;
    compact.specificTrap = trap.specificTrap;
    compact.enterprise = trap.enterprise;
    compact.timeStamp = trap.timeStamp;
    for (const CSnmpVariable& variable : trap.variables)
        if (!Repeated(variable))
            compact.variables.push_back(variable);
    // Bytes are counted by capacity, so slack left by push_back would be charged against the
    // limit.
    compact.variables.shrink_to_fit();
    return compact;
}

// Calls `gone` once per trap, or not at all with a null reason or an empty function, as when traps
// are handed out. It runs while the record is still in the map, so it must not call back into this
// store.
void CTrapBootRecords::Remove(Map::iterator record, const char* reason, const Gone& gone)
{
    m_bytes -= record->second.bytes;
    m_traps -= (record->second.hasBoot ? 1 : 0) + record->second.others.size();
    // The rank key is built from the record's own fields, so this has to come before the record is
    // erased.
    m_rank.erase(RankOf(record->second));
    if (reason != nullptr && gone) {
        for (size_t i = 0; i < (record->second.hasBoot ? 1 : 0) + record->second.others.size(); ++i)
            gone(reason, record->first);
    }
    m_records.erase(record);
    // The message in Room can be printed again only after use falls below half the limit, so a
    // store hovering at the limit does not repeat it.
    if (m_bytes < m_bytesLimit / 2)
        m_full = false;
}

// Evicts from the front of m_rank until `bytes` more fit. With a limit of 1000 and 200 wanted,
// records go until at most 800 are in use.
bool CTrapBootRecords::Room(size_t bytes, Clock::time_point lastSeen, const std::string& keep, const Gone& gone)
{
    while (m_bytes + bytes > m_bytesLimit) {
        if (!m_full) {
            m_full = true;
            std::fprintf(stderr,
                         "trap dispatcher: boot records of silent senders full (%zu bytes): those of the senders "
                         "seen longest ago are given up\n",
                         m_bytesLimit);
        }
        // The record at `keep` is the one about to grow, so it is passed over for the next in
        // rank. On equal times the kept record goes and the new trap stays.
        auto least = m_rank.begin();
        if (least != m_rank.end() && least->second == keep)
            ++least;
        // A record ranked below the new trap goes; else the new trap.
        if (least == m_rank.end() || least->first.first > lastSeen)
            return false;
        Remove(m_records.find(least->second), kTooManyReason, gone);
    }
    return true;
}

void CTrapBootRecords::Keep(const CTrapRecord& trap, Clock::time_point arrived, std::time_t received,
                            Clock::time_point firstSeen, Clock::time_point now, const Gone& gone)
{
    // Same test as in Expire: a trap exactly m_keptFor old has already expired.
    if (now - arrived >= m_keptFor) {
        if (gone)
            gone(kExpiredReason, trap.sourceAddress);
        return;
    }
    CRecord record;
    record.trap = Compact(trap);
    record.arrived = arrived;
    record.received = received;
    record.firstSeen = std::min(firstSeen, arrived);
    record.lastSeen = now;
    // The map's node and the two orders' beside the trap.
    record.bytes = fw::traps::TrapRecordBytes(record.trap) + 3 * (sizeof(CRecord) / 2 + trap.sourceAddress.capacity());
    auto found = m_records.find(trap.sourceAddress);
    if (found != m_records.end()) {
        // The newer boot trap stands for the older; the others stay.
        CRecord& old = found->second;
        record.firstSeen = std::min(record.firstSeen, old.firstSeen);
        if (old.hasBoot) {
            if (gone)
                gone(kReplacedReason, trap.sourceAddress);
            --m_traps;
        }
        old.hasBoot = false;
        // The others move to the new record, whose size is counted afresh. The old record's bytes
        // and traps come off the totals here and are added again once Room has agreed.
        record.others = std::move(old.others);
        for (const CLate& other : record.others)
            record.bytes += fw::traps::TrapRecordBytes(other.trap);
        m_traps -= record.others.size();
        m_bytes -= old.bytes;
        m_rank.erase(RankOf(old));
        m_records.erase(found);
    }
    // The old record is already erased, so a refusal gives up the new boot trap and the others
    // taken over, each reported.
    if (!Room(record.bytes, record.lastSeen, trap.sourceAddress, gone)) {
        if (gone)
            for (size_t i = 0; i < 1 + record.others.size(); ++i)
                gone(kTooManyReason, trap.sourceAddress);
        return;
    }
    // A new serial makes the replaced record's arrival entries stale. It is also part of the rank
    // key, where it tells apart senders last seen at the same instant, so it is set before RankOf
    // is called.
    record.serial = ++m_serial;
    m_bytes += record.bytes;
    m_traps += 1 + record.others.size();
    m_rank.emplace(RankOf(record), trap.sourceAddress);
    m_arrivals.emplace(record.Oldest(), std::make_pair(trap.sourceAddress, record.serial));
    m_records.emplace(trap.sourceAddress, std::move(record));
}

// Unlike Keep, a refusal is not reported through `gone` but by the false result; Room may still
// report the records it evicts.
bool CTrapBootRecords::KeepWaiting(const CTrapRecord& trap, Clock::time_point arrived, std::time_t received,
                                   Clock::time_point firstSeen, Clock::time_point now, const Gone& gone)
{
    if (now - arrived >= m_keptFor)
        return false;
    auto found = m_records.find(trap.sourceAddress);
    if (found != m_records.end() && found->second.others.size() >= kFewWaiting)
        return false;
    CLate late{Compact(trap), arrived, received};
    // The fixed cost of a record is charged only to the trap that creates it.
    const size_t bytes = fw::traps::TrapRecordBytes(late.trap) +
                         (found == m_records.end() ? 3 * (sizeof(CRecord) / 2 + trap.sourceAddress.capacity()) : 0);
    if (!Room(bytes, now, trap.sourceAddress, gone))
        return false;
    found = m_records.find(trap.sourceAddress);
    if (found == m_records.end()) {
        CRecord record;
        record.hasBoot = false;
        record.firstSeen = std::min(firstSeen, arrived);
        record.lastSeen = now;
        record.serial = ++m_serial;
        record.arrived = arrived;
        found = m_records.emplace(trap.sourceAddress, std::move(record)).first;
        m_rank.emplace(RankOf(found->second), trap.sourceAddress);
    } else {
        // lastSeen is part of the m_rank key, so the entry is taken out under the old time and put
        // back under the new one.
        m_rank.erase(RankOf(found->second));
        found->second.lastSeen = std::max(found->second.lastSeen, now);
        m_rank.emplace(RankOf(found->second), trap.sourceAddress);
    }
    CRecord& record = found->second;
    // Its arrival entry stands for its earliest trap.
    m_arrivals.emplace(arrived, std::make_pair(trap.sourceAddress, record.serial));
    record.others.push_back(std::move(late));
    record.bytes += bytes;
    m_bytes += bytes;
    ++m_traps;
    return true;
}

// A time not later than the known one changes nothing, so calls out of order cannot lower a
// sender's rank.
void CTrapBootRecords::Seen(const std::string& address, Clock::time_point now)
{
    auto found = m_records.find(address);
    if (found == m_records.end() || now <= found->second.lastSeen)
        return;
    m_rank.erase(RankOf(found->second));
    found->second.lastSeen = now;
    m_rank.emplace(RankOf(found->second), address);
}

// An address with other traps but no boot trap gives false and keeps them. Otherwise the whole
// record is removed; TakeAll puts the boot trap first, so front() is the one to return.
bool CTrapBootRecords::Take(const std::string& address, CTrapRecord& trap, Clock::time_point& arrived,
                            std::time_t& received)
{
    auto found = m_records.find(address);
    if (found == m_records.end() || !found->second.hasBoot || !found->second.others.empty()) {
        std::vector<CLate> all;
        if (found == m_records.end() || !found->second.hasBoot)
            return false;
        TakeAll(address, all);
        trap = std::move(all.front().trap);
        arrived = all.front().arrived;
        received = all.front().received;
        return true;
    }
    trap = std::move(found->second.trap);
    if (trap.agentAddress.empty())
        trap.agentAddress = trap.sourceAddress;
    arrived = found->second.arrived;
    received = found->second.received;
    Remove(found, nullptr, nullptr);
    return true;
}

bool CTrapBootRecords::TakeAll(const std::string& address, std::vector<CLate>& traps)
{
    auto found = m_records.find(address);
    if (found == m_records.end())
        return false;
    CRecord& record = found->second;
    if (record.hasBoot)
        traps.push_back(CLate{std::move(record.trap), record.arrived, record.received});
    // Filing order need not be arrival order; traps that arrived at the same instant stay as they
    // were filed.
    std::stable_sort(record.others.begin(), record.others.end(),
                     [](const CLate& a, const CLate& b) { return a.arrived < b.arrived; });
    for (CLate& other : record.others)
        traps.push_back(std::move(other));
    for (CLate& late : traps)
        if (late.trap.agentAddress.empty())
            late.trap.agentAddress = late.trap.sourceAddress;
    // The others were moved from, but the vector keeps its length, so Remove still takes the right
    // number off m_traps.
    Remove(found, nullptr, nullptr);
    return true;
}

// With a keeping time of 60 s, a boot trap from second 0 and another trap from second 50, a call
// at second 60 drops the boot trap and files the record again under 50, due at 110.
void CTrapBootRecords::Expire(Clock::time_point now, const Gone& gone)
{
    while (!m_arrivals.empty() && now - m_arrivals.begin()->first >= m_keptFor) {
        const auto [address, serial] = std::move(m_arrivals.begin()->second);
        m_arrivals.erase(m_arrivals.begin());
        auto found = m_records.find(address);
        if (found == m_records.end() || found->second.serial != serial)
            continue;
        CRecord& record = found->second;
        // Each of its traps goes its time after its own arrival.
        if (record.hasBoot && now - record.arrived >= m_keptFor) {
            record.hasBoot = false;
            --m_traps;
            if (gone)
                gone(kExpiredReason, address);
        }
        const auto expired = std::stable_partition(record.others.begin(), record.others.end(),
                                                   [&](const CLate& other) { return now - other.arrived < m_keptFor; });
        for (auto other = expired; other != record.others.end(); ++other) {
            const size_t bytes = fw::traps::TrapRecordBytes(other->trap);
            record.bytes -= bytes;
            m_bytes -= bytes;
            --m_traps;
            if (gone)
                gone(kExpiredReason, address);
        }
        record.others.erase(expired, record.others.end());
        // What is left arrived less than m_keptFor ago, so the new entry is not due in this call
        // and the loop ends. An emptied record goes without a reason, its traps having been
        // reported above.
        if (!record.hasBoot && record.others.empty())
            Remove(found, nullptr, nullptr);
        else
            m_arrivals.emplace(record.Oldest(), std::make_pair(address, serial));
    }
    // Entries of records taken or replaced since.
    if (m_arrivals.size() > 2 * (m_traps + 32)) {
        // The sweep visits every entry, so it waits until they well outnumber the traps: with 10
        // traps kept, above 2 * (10 + 32) = 84 entries.
        for (auto entry = m_arrivals.begin(); entry != m_arrivals.end();) {
            auto found = m_records.find(entry->second.first);
            entry = found != m_records.end() && found->second.serial == entry->second.second ? std::next(entry)
                                                                                              : m_arrivals.erase(entry);
        }
    }
}

void CTrapBootRecords::Clear(const char* reason, const Gone& gone)
{
    while (!m_records.empty())
        Remove(m_records.begin(), reason, gone);
    m_arrivals.clear();
}
