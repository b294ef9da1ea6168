#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

// Counts the traps that were not handled, by reason, and says so on the
// server's log: the first of each reason at once, then at most one line per
// period for each reason that grew, with where the last one came from.
class CTrapDropReport {
public:
    explicit CTrapDropReport(std::string who, std::chrono::milliseconds period = std::chrono::seconds(1))
        : m_who(std::move(who)), m_period(period) {}
    ~CTrapDropReport() { Flush(); }

    void Count(const std::string& reason, const std::string& source);
    uint64_t Total() const;
    uint64_t CountOf(const std::string& reason) const;
    // Reports what the last lines did not yet say; ReportDue only once the
    // period since the last line has passed.
    void Flush();
    void ReportDue();

private:
    struct CReason {
        uint64_t count = 0;
        uint64_t reported = 0;
        std::string lastSource;
    };
    void Report(bool force);

    const std::string m_who;
    const std::chrono::milliseconds m_period;
    mutable std::mutex m_lock;
    std::map<std::string, CReason> m_reasons;
    uint64_t m_total = 0;
    std::chrono::steady_clock::time_point m_lastReport{};
};
