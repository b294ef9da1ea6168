/*
 * Decides whether a login may go on to its challenge and whether its refusal is logged. The free
 * functions reduce endpoint texts to canonical numeric hosts, so plain string comparison can tell
 * whether a callback leads back to the peer. The throttle counts pending and waiting logins and
 * remembers failures per host; an Enter that admits must be matched by one Leave, or the place
 * stays taken. The log limit counts refusals per host in fixed windows and hands finished counts
 * to its caller, since nothing here writes a log or sleeps out a delay. Each class guards its
 * state with its own mutex.
 */
#include "server/units/LoginGuard.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cstring>
#include <ifaddrs.h>
#include <netinet/in.h>

namespace {

constexpr const char* kTcpPrefix = "giop:tcp:";

// Parses the address and prints it again, so two spellings of one address end up as the same
// string. On failure host is left untouched.
bool CanonicalHost(const std::string& text, std::string& host)
{
    char out[INET6_ADDRSTRLEN] = {};
    in_addr v4{};
    if (inet_pton(AF_INET, text.c_str(), &v4) == 1) {
        host = inet_ntop(AF_INET, &v4, out, sizeof out);
        return true;
    }
    in6_addr v6{};
    if (inet_pton(AF_INET6, text.c_str(), &v6) != 1) {
        return false;
    }
    if (IN6_IS_ADDR_V4MAPPED(&v6)) {
        // The last four of the sixteen bytes hold the IPv4 address, already in network order, so
        // they are copied without swapping.
        std::memcpy(&v4, &v6.s6_addr[12], sizeof v4);
        host = inet_ntop(AF_INET, &v4, out, sizeof out);
    } else {
        host = inet_ntop(AF_INET6, &v6, out, sizeof out);
    }
    return true;
}

// For IPv4 the whole block whose first byte is 127 counts, hence the shift after ntohl; for IPv6
// only the single loopback address does.
bool IsLoopback(const std::string& host)
{
    in_addr v4{};
    if (inet_pton(AF_INET, host.c_str(), &v4) == 1) {
        return (ntohl(v4.s_addr) >> 24) == 127;
    }
    in6_addr v6{};
    return inet_pton(AF_INET6, host.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

}  // namespace

bool HostOfTcpEndpoint(const std::string& endpoint, std::string& host)
{
    const size_t prefix = std::strlen(kTcpPrefix);
    if (endpoint.compare(0, prefix, kTcpPrefix) != 0) {
        return false;
    }
    // The last colon separates the port, which leaves the colons of an IPv6 host intact. With no
    // port given, the search lands on the prefix's own final colon, index 8 against a prefix
    // length of 9, and the text is refused.
    const size_t colon = endpoint.rfind(':');
    if (colon == std::string::npos || colon < prefix || colon + 1 == endpoint.size()) {
        return false;
    }
    std::string text = endpoint.substr(prefix, colon - prefix);
    if (text.size() >= 2 && text.front() == '[' && text.back() == ']') {
        text = text.substr(1, text.size() - 2);
    }
    for (size_t i = colon + 1; i < endpoint.size(); ++i) {
        if (endpoint[i] < '0' || endpoint[i] > '9') {
            return false;
        }
    }
    return CanonicalHost(text, host);
}

// Compares text, so host must be in the form inet_ntop prints, as HostOfTcpEndpoint delivers it.
// If the interfaces cannot be listed, no address counts as local.
bool IsAddressOfThisMachine(const std::string& host)
{
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
        return false;
    }
    bool found = false;
    for (const ifaddrs* a = list; a != nullptr && !found; a = a->ifa_next) {
        // getifaddrs may list an interface that has no address.
        if (a->ifa_addr == nullptr) {
            continue;
        }
        char text[INET6_ADDRSTRLEN] = {};
        if (a->ifa_addr->sa_family == AF_INET) {
            inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(a->ifa_addr)->sin_addr, text, sizeof text);
        } else if (a->ifa_addr->sa_family == AF_INET6) {
            inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(a->ifa_addr)->sin6_addr, text, sizeof text);
        } else {
            continue;
        }
        found = host == text;
    }
    freeifaddrs(list);
    return found;
}

// One unsuitable endpoint refuses the whole list. peerHost is compared as text and so must be
// canonical too.
bool CallbackLeadsToPeer(const std::vector<std::string>& callbackEndpoints, const std::string& peerHost,
                         const std::function<bool(const std::string&)>& isThisMachine)
{
    if (callbackEndpoints.empty() || peerHost.empty()) {
        return false;
    }
    // A loopback peer is on this machine whatever loopback address it came
    // from; a callback host counts as this machine only when it is one of
    // the interface addresses exactly (127.0.0.5 is somewhere else).
    const bool peerHere = IsLoopback(peerHost) || isThisMachine(peerHost);
    for (const auto& endpoint : callbackEndpoints) {
        std::string host;
        if (!HostOfTcpEndpoint(endpoint, host)) {
            return false;
        }
        if (host != peerHost && !(peerHere && isThisMachine(host))) {
            return false;
        }
    }
    return true;
}

void CLoginThrottle::SetLimits(const Limits& limits)
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_limits = limits;
    }
    // Waiters recheck against the new limits, since a raised bound may have made room. Lowered
    // limits evict nobody; they only hold back further admissions.
    m_freed.notify_all();
}

CLoginThrottle::Limits CLoginThrottle::GetLimits() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_limits;
}

// Call with m_lock held.
bool CLoginThrottle::HasPlaceFor(const Load& load) const
{
    return m_pending < m_limits.maxPending && load.pending < m_limits.perAddress;
}

// Drops an idle host's entry so the map does not grow with each address seen. The caller's
// reference to load may be dead afterwards.
void CLoginThrottle::Forget(const std::string& host, const Load& load)
{
    if (load.pending == 0 && load.waiting == 0) {
        m_load.erase(host);
    }
}

CLoginThrottle::Admission CLoginThrottle::Enter(const std::string& host, Clock::time_point now)
{
    std::unique_lock<std::mutex> lock(m_lock);
    // The reference survives the wait below: map insertions and other erasures do not move it, and
    // Forget keeps an entry whose waiting count is not zero.
    Load& load = m_load[host];
    // A newcomer does not pass logins from its own address that already wait.
    if (load.waiting == 0 && HasPlaceFor(load)) {
        ++m_pending;
        ++load.pending;
        return Admission::Admitted;
    }
    if (m_waiting >= m_limits.maxWaiting || load.waiting >= m_limits.perAddressWaiting) {
        Forget(host, load);
        RecordFailureLocked(host, now);
        return Admission::Crowded;
    }
    ++m_waiting;
    ++load.waiting;
    // The lock is released while sleeping, and the condition is checked again under it, so the
    // place found is still free when it is counted below.
    const bool placed = m_freed.wait_for(lock, m_limits.queueWait, [&] { return HasPlaceFor(load); });
    --m_waiting;
    --load.waiting;
    if (!placed) {
        Forget(host, load);
        // now was taken before the wait, so the wait is added to date the failure at its end.
        RecordFailureLocked(host, now + m_limits.queueWait);
        return Admission::TimedOut;
    }
    ++m_pending;
    ++load.pending;
    return Admission::Admitted;
}

void CLoginThrottle::Leave(const std::string& host)
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        const auto it = m_load.find(host);
        // A Leave without a place held is ignored; otherwise the unsigned counters would wrap
        // round.
        if (it == m_load.end() || it->second.pending == 0 || m_pending == 0) {
            return;
        }
        --m_pending;
        --it->second.pending;
        Forget(host, it->second);
    }
    // Waiters from several addresses may be eligible for different places.
    m_freed.notify_all();
}

size_t CLoginThrottle::Waiting() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_waiting;
}

size_t CLoginThrottle::Waiting(const std::string& host) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    const auto it = m_load.find(host);
    return it == m_load.end() ? 0 : it->second.waiting;
}

std::chrono::milliseconds CLoginThrottle::DelayFor(const std::string& host, Clock::time_point now)
{
    std::lock_guard<std::mutex> lock(m_lock);
    const auto it = m_failures.find(host);
    if (it == m_failures.end()) {
        return std::chrono::milliseconds(0);
    }
    if (now - it->second.last >= m_limits.forgetAfter) {
        m_failures.erase(it);
        return std::chrono::milliseconds(0);
    }
    if (it->second.count <= m_limits.freeFailures) {
        return std::chrono::milliseconds(0);
    }
    auto delay = m_limits.firstDelay;
    // With the defaults, the 4th failure gives 250 ms, the 5th 500 and the 8th 4000, where
    // doubling stops. The min below matters when the doubling overshoots the maximum.
    for (unsigned i = m_limits.freeFailures + 1; i < it->second.count && delay < m_limits.mostDelay; ++i) {
        delay *= 2;
    }
    return std::min(delay, m_limits.mostDelay);
}

void CLoginThrottle::RecordFailure(const std::string& host, Clock::time_point now)
{
    std::lock_guard<std::mutex> lock(m_lock);
    RecordFailureLocked(host, now);
}

// Call with m_lock held; Enter already holds it, and locking the mutex again would deadlock.
void CLoginThrottle::RecordFailureLocked(const std::string& host, Clock::time_point now)
{
    auto it = m_failures.find(host);
    if (it == m_failures.end()) {
        // The emptiness test keeps a maxTracked of zero from erasing the end iterator.
        if (m_failures.size() >= m_limits.maxTracked && !m_failures.empty()) {
            auto quietest = std::min_element(m_failures.begin(), m_failures.end(), [](const auto& a, const auto& b) {
                return a.second.last < b.second.last;
            });
            m_failures.erase(quietest);
        }
        it = m_failures.emplace(host, Failures{}).first;
    } else if (now - it->second.last >= m_limits.forgetAfter) {
        // The old failures have lapsed, so this one counts as the first.
        it->second.count = 0;
    }
    ++it->second.count;
    it->second.last = now;
}

void CLoginThrottle::RecordSuccess(const std::string& host)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_failures.erase(host);
}

void CRefusalLogLimit::SetLimits(const Limits& limits)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_limits = limits;
}

// Call with m_lock held. Stops at the first window still open, relying on m_order being sorted by
// start. Summaries are appended to ended; windows that held nothing back close silently.
void CRefusalLogLimit::CloseEnded(Clock::time_point now, std::vector<Summary>& ended)
{
    while (!m_order.empty() && now - m_order.front().first >= m_limits.window) {
        const auto it = m_windows.find(m_order.front().second);
        // The start time ties the queue entry to the very window it was made for.
        if (it != m_windows.end() && it->second.start == m_order.front().first) {
            if (it->second.held > 0) {
                ended.push_back({it->first, it->second.held});
            }
            m_windows.erase(it);
        }
        m_order.pop_front();
    }
}

bool CRefusalLogLimit::Admit(const std::string& host, std::vector<Summary>& ended, Clock::time_point now)
{
    std::lock_guard<std::mutex> lock(m_lock);
    // Closing first frees slots and lets a host whose window is over begin a new one with this
    // refusal.
    CloseEnded(now, ended);
    auto it = m_windows.find(host);
    if (it == m_windows.end()) {
        if (m_windows.size() >= m_limits.maxTracked) {
            return true;
        }
        it = m_windows.emplace(host, Window{now, 0, 0}).first;
        m_order.emplace_back(now, host);
    }
    // With the default of 10, 25 refusals in one window give 10 full lines and a held count of 15.
    if (it->second.written < m_limits.fullPerWindow) {
        ++it->second.written;
        return true;
    }
    ++it->second.held;
    return false;
}

std::vector<CRefusalLogLimit::Summary> CRefusalLogLimit::TakeEnded(Clock::time_point now)
{
    std::lock_guard<std::mutex> lock(m_lock);
    std::vector<Summary> ended;
    CloseEnded(now, ended);
    return ended;
}

bool CRefusalLogLimit::NextEnd(Clock::time_point& end)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_order.empty()) {
        return false;
    }
    // At exactly this moment CloseEnded regards the window as over, so a timer waking then finds
    // it. The length is read from the current limits, so a changed one also applies to open
    // windows.
    end = m_order.front().first + m_limits.window;
    return true;
}

std::vector<CRefusalLogLimit::Summary> CRefusalLogLimit::TakeAll()
{
    std::lock_guard<std::mutex> lock(m_lock);
    std::vector<Summary> held;
    for (const auto& [host, window] : m_windows) {
        if (window.held > 0) {
            held.push_back({host, window.held});
        }
    }
    // Both containers are emptied together, so no count is reported twice and the next refusal
    // opens a fresh window.
    m_windows.clear();
    m_order.clear();
    return held;
}
