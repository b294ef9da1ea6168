/*
 * Turns SNMP time-out and retry settings into one process-wide call time-out, kept as the largest
 * bound noted so far under g_lock, and sets it on module references.
 */
#include "client/session/CallTimeout.h"

#include <omniORB4/CORBA.h>

#include <algorithm>
#include <limits>
#include <mutex>

namespace fwcall {
namespace {

std::mutex g_lock;
std::uint32_t g_current = 0;

} // namespace

std::uint32_t CallTimeoutMs(std::uint64_t timeoutMs, std::uint64_t retries)
{
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint32_t>::max();
    // Each factor is below 2^32, so neither product overflows.
    const std::uint64_t perRequest = std::min(timeoutMs, kMax) * (std::min(retries, kMax) + 1);
    // For 5000 ms and 3 retries, perRequest is 20000, and four requests plus the margin give 90000
    // ms.
    const std::uint64_t total = std::min(perRequest, kMax) * kRequestsPerCall + kMarginMs;
    return static_cast<std::uint32_t>(std::min(total, kMax));
}

void NoteSnmpSettings(long timeoutMs, long retries)
{
    // Negative settings count as 0; cast directly to unsigned they would become huge and pin the
    // bound at its maximum.
    const std::uint32_t bound = CallTimeoutMs(static_cast<std::uint64_t>(std::max(0L, timeoutMs)),
                                              static_cast<std::uint64_t>(std::max(0L, retries)));
    std::lock_guard<std::mutex> guard(g_lock);
    if (bound <= g_current) {
        return;
    }
    g_current = bound;
}

void ApplyCallTimeout(CORBA::Object_ptr module)
{
    const std::uint32_t bound = CurrentCallTimeoutMs();
    if (bound > 0 && !CORBA::is_nil(module)) {
        omniORB::setClientCallTimeout(module, static_cast<CORBA::ULong>(bound));
    }
}

std::uint32_t CurrentCallTimeoutMs()
{
    std::lock_guard<std::mutex> guard(g_lock);
    return g_current;
}

} // namespace fwcall
