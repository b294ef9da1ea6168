/*
 * Tallies unhandled traps by reason under one mutex and prints running totals to stderr on
 * whichever thread calls in; every public method takes m_lock itself, and Report relies on its
 * caller holding it.
 */
#include "server/config/traps/TrapDropReport.h"

#include <cinttypes>
#include <cstdio>

void CTrapDropReport::Count(const std::string& reason, const std::string& source)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // A new reason starts with reported at 0, which lets Report print it without waiting for the
    // period.
    CReason& entry = m_reasons[reason];
    ++entry.count;
    entry.lastSource = source;
    ++m_total;
    Report(false);
}

uint64_t CTrapDropReport::Total() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_total;
}

uint64_t CTrapDropReport::CountOf(const std::string& reason) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    const auto found = m_reasons.find(reason);
    return found == m_reasons.end() ? 0 : found->second.count;
}

void CTrapDropReport::Flush()
{
    std::lock_guard<std::mutex> guard(m_lock);
    Report(true);
}

void CTrapDropReport::ReportDue()
{
    std::lock_guard<std::mutex> guard(m_lock);
    Report(false);
}

void CTrapDropReport::Report(bool force)
{
    const auto now = std::chrono::steady_clock::now();
    // With the default period, growth at 0.4 s after a line stays unsaid until a call at 1 s or
    // later.
    const bool due = force || now - m_lastReport >= m_period;
    bool said = false;
    for (auto& [reason, entry] : m_reasons) {
        // A reason not seen before is said at once; a known one once a period.
        if (entry.count == entry.reported || (!due && entry.reported != 0))
            continue;
        std::fprintf(stderr, "%s: %s, %" PRIu64 " trap(s) dropped so far (the last from %s)\n", m_who.c_str(),
                     reason.c_str(), entry.count, entry.lastSource.empty() ? "an unknown address" : entry.lastSource.c_str());
        entry.reported = entry.count;
        said = true;
    }
    // One clock serves all reasons, so a new reason's line also postpones the known ones.
    if (said)
        m_lastReport = now;
}
