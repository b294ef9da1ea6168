#include "server/config/traps/TrapBootRecords.h"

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

void CTrapBootRecords::Remove(Map::iterator record, const char* reason, const Gone& gone)
{
    m_bytes -= record->second.bytes;
    m_rank.erase(RankOf(record->second));
    if (reason != nullptr && gone)
        gone(reason, record->first);
    m_records.erase(record);
    if (m_bytes < m_bytesLimit / 2)
        m_full = false;
}

void CTrapBootRecords::Keep(const CTrapRecord& trap, Clock::time_point arrived, std::time_t received,
                            Clock::time_point firstSeen, Clock::time_point now, const Gone& gone)
{
    if (now - arrived >= m_keptFor) {
        if (gone)
            gone(kExpiredReason, trap.sourceAddress);
        return;
    }
    CRecord record;
    record.trap.version = trap.version;
    record.trap.sourceAddress = trap.sourceAddress;
    if (trap.agentAddress != trap.sourceAddress)
        record.trap.agentAddress = trap.agentAddress;
    record.trap.genericTrap = trap.genericTrap;
    record.trap.specificTrap = trap.specificTrap;
    record.trap.enterprise = trap.enterprise;
    record.trap.timeStamp = trap.timeStamp;
    for (const CSnmpVariable& variable : trap.variables)
        if (!Repeated(variable))
            record.trap.variables.push_back(variable);
    record.trap.variables.shrink_to_fit();
    record.arrived = arrived;
    record.received = received;
    record.firstSeen = std::min(firstSeen, arrived);
    record.lastSeen = now;
    // The map's node and the two orders' beside the trap.
    record.bytes = fw::traps::TrapRecordBytes(record.trap) + 3 * (sizeof(CRecord) / 2 + trap.sourceAddress.capacity());
    auto found = m_records.find(trap.sourceAddress);
    if (found != m_records.end()) {
        record.firstSeen = std::min(record.firstSeen, found->second.firstSeen);
        Remove(found, kReplacedReason, gone);
    }
    while (!m_records.empty() && m_bytes + record.bytes > m_bytesLimit) {
        if (!m_full) {
            m_full = true;
            std::fprintf(stderr,
                         "trap dispatcher: boot records of silent senders full (%zu bytes): those of the senders "
                         "seen longest ago are given up\n",
                         m_bytesLimit);
        }
        // A record ranked below the new one goes; else the new one.
        const auto least = m_rank.begin();
        if (least->first.first > record.lastSeen) {
            if (gone)
                gone(kTooManyReason, trap.sourceAddress);
            return;
        }
        Remove(m_records.find(least->second), kTooManyReason, gone);
    }
    record.serial = ++m_serial;
    m_bytes += record.bytes;
    m_rank.emplace(RankOf(record), trap.sourceAddress);
    m_arrivals.emplace(arrived, std::make_pair(trap.sourceAddress, record.serial));
    m_records.emplace(trap.sourceAddress, std::move(record));
}

void CTrapBootRecords::Seen(const std::string& address, Clock::time_point now)
{
    auto found = m_records.find(address);
    if (found == m_records.end() || now <= found->second.lastSeen)
        return;
    m_rank.erase(RankOf(found->second));
    found->second.lastSeen = now;
    m_rank.emplace(RankOf(found->second), address);
}

bool CTrapBootRecords::Take(const std::string& address, CTrapRecord& trap, Clock::time_point& arrived,
                            std::time_t& received)
{
    auto found = m_records.find(address);
    if (found == m_records.end())
        return false;
    trap = std::move(found->second.trap);
    if (trap.agentAddress.empty())
        trap.agentAddress = trap.sourceAddress;
    arrived = found->second.arrived;
    received = found->second.received;
    Remove(found, nullptr, nullptr);
    return true;
}

void CTrapBootRecords::Expire(Clock::time_point now, const Gone& gone)
{
    while (!m_arrivals.empty() && now - m_arrivals.begin()->first >= m_keptFor) {
        const auto [address, serial] = std::move(m_arrivals.begin()->second);
        m_arrivals.erase(m_arrivals.begin());
        auto found = m_records.find(address);
        if (found != m_records.end() && found->second.serial == serial)
            Remove(found, kExpiredReason, gone);
    }
    // Entries of records taken or replaced since.
    if (m_arrivals.size() > 2 * m_records.size() + 64) {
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
