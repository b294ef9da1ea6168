/*
 * Bounds how many connections the gated port holds at once, by address and in total, from inside
 * accept(). A new connection goes to CGate, which compares the listener's port with the configured
 * one and then counts the connection under its peer's host or closes it. Nothing reports a later
 * close to the gate, so closed connections stay counted until Prune() compares descriptors with
 * their recorded inodes. Until GateConnections() sets a port above zero, connections pass
 * uncounted.
 */
#include "server/units/ConnectionGate.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <unordered_map>
#include <vector>

#include "platform/service/SystemLog.h"
#include "server/units/LoginGuard.h"

namespace {

// An accepted connection the gate counts, known by its descriptor and its
// socket's inode: once the ORB has closed it, the descriptor is gone or
// names another file.
struct Held {
    std::string host;
    // Tells this socket from another file that later gets the same descriptor number.
    ino_t inode = 0;
};

class CGate {
public:
    static CGate& Instance()
    {
        static CGate* gate = new CGate;  // outlives every ORB thread
        return *gate;
    }

    // Starts counting from nothing: connections already open are no longer counted. The port is
    // stored last, so a thread that sees the new port and enters Admit() waits for the lock and
    // finds the new limits.
    void Set(int port, const ConnectionLimits& limits)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_limits = limits;
        m_held.clear();
        m_perHost.clear();
        m_port = port;
    }

    // Runs for each accepted connection, without the lock. Listeners on other ports, and sockets
    // whose name cannot be read, are not gated.
    bool Gated(int listener) const
    {
        const int port = m_port.load();
        if (port <= 0) {
            return false;
        }
        sockaddr_storage local{};
        socklen_t length = sizeof local;
        if (getsockname(listener, reinterpret_cast<sockaddr*>(&local), &length) != 0) {
            return false;
        }
        return PortOf(local) == port;
    }

    // Keeps the new connection c, or closes it when its address, or all,
    // already hold their bound. True when kept.
    bool Admit(int c)
    {
        sockaddr_storage peer{};
        socklen_t length = sizeof peer;
        struct stat st {};
        if (getpeername(c, reinterpret_cast<sockaddr*>(&peer), &length) != 0 || fstat(c, &st) != 0) {
            return true;  // the ORB finds out about a broken connection itself
        }
        const std::string host = HostOf(peer);
        std::vector<CRefusalLogLimit::Summary> ended;
        bool log = false;
        bool all = false;
        size_t bound = 0;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            // A descriptor handed out again was closed by the ORB meanwhile.
            Forget(c);
            // Closed connections are found only when a bound seems reached.
            if (!HasRoomFor(host)) {
                Prune();
            }
            if (HasRoomFor(host)) {
                m_held[c] = Held{host, st.st_ino};
                ++m_perHost[host];
                return true;
            }
            // When both bounds are reached, the total is the one reported.
            all = m_held.size() >= m_limits.total;
            bound = all ? m_limits.total : m_limits.perAddress;
            log = m_refusals.Admit(host, ended);
        }
        ::close(c);
        // The lock is released by now, so a slow log write does not hold up other threads in
        // Admit() or Count().
        for (const auto& e : ended) {
            fw::service::WriteSystemLog(fw::service::LogPriority::Warning,
                                        std::to_string(e.count) + " more connections refused within a minute (client " +
                                            e.host + ")");
        }
        if (log) {
            fw::service::WriteSystemLog(fw::service::LogPriority::Warning,
                                        std::string("connection refused: ") + (all ? "the server's " : "this address's ") +
                                            std::to_string(bound) + " connections are open already (client " + host +
                                            ")");
        }
        return false;
    }

    size_t Count(const std::string* host)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // Without this, connections closed since the last look would still be in the numbers.
        Prune();
        if (host == nullptr) {
            return m_held.size();
        }
        const auto it = m_perHost.find(*host);
        return it == m_perHost.end() ? 0 : it->second;
    }

private:
    static int PortOf(const sockaddr_storage& a)
    {
        if (a.ss_family == AF_INET) {
            return ntohs(reinterpret_cast<const sockaddr_in&>(a).sin_port);
        }
        if (a.ss_family == AF_INET6) {
            return ntohs(reinterpret_cast<const sockaddr_in6&>(a).sin6_port);
        }
        return -1;
    }

    static std::string HostOf(const sockaddr_storage& a)
    {
        char text[INET6_ADDRSTRLEN] = {};
        if (a.ss_family == AF_INET) {
            inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(a).sin_addr, text, sizeof text);
        } else if (a.ss_family == AF_INET6) {
            const in6_addr& v6 = reinterpret_cast<const sockaddr_in6&>(a).sin6_addr;
            // An IPv4 client on an IPv6 socket gets its plain IPv4 text, so it shares one count
            // with the same client on an IPv4 socket.
            if (IN6_IS_ADDR_V4MAPPED(&v6)) {
                inet_ntop(AF_INET, &v6.s6_addr[12], text, sizeof text);
            } else {
                inet_ntop(AF_INET6, &v6, text, sizeof text);
            }
        }
        return text;
    }

    // The caller holds m_lock. With perAddress 112 and total 896, a host holding 111 has room and
    // one holding 112 has none; a host not yet in the map needs only the total to be below 896.
    bool HasRoomFor(const std::string& host) const
    {
        const auto it = m_perHost.find(host);
        return m_held.size() < m_limits.total && (it == m_perHost.end() || it->second < m_limits.perAddress);
    }

    void Forget(int fd)
    {
        const auto it = m_held.find(fd);
        if (it == m_held.end()) {
            return;
        }
        // The host is read from the entry, so its count goes down before the entry is erased.
        const auto count = m_perHost.find(it->second.host);
        if (count != m_perHost.end() && --count->second == 0) {
            m_perHost.erase(count);
        }
        m_held.erase(it);
    }

    // Forgets the connections the ORB has closed since.
    void Prune()
    {
        // Collected first, because Forget() erases from m_held and would invalidate the iterator
        // of a running loop.
        std::vector<int> gone;
        for (const auto& [fd, held] : m_held) {
            struct stat st {};
            if (fstat(fd, &st) != 0 || !S_ISSOCK(st.st_mode) || st.st_ino != held.inode) {
                gone.push_back(fd);
            }
        }
        for (int fd : gone) {
            Forget(fd);
        }
    }

    // Guards the limits, both maps and m_refusals; m_port is atomic because Gated() reads it
    // without the lock.
    std::mutex m_lock;
    std::atomic<int> m_port{0};
    ConnectionLimits m_limits;
    std::unordered_map<int, Held> m_held;
    // Matches the entries of m_held host by host; a host that drops to zero is erased, so the map
    // does not grow with past clients.
    std::unordered_map<std::string, size_t> m_perHost;
    // One line per address and minute, the rest counted.
    CRefusalLogLimit m_refusals{CRefusalLogLimit::Limits{1, std::chrono::seconds(60), 4096}};
};

// Out of descriptors: the listener stays readable, so the accept is retried
// at once unless it waits; each wait is longer, up to a quarter second.
std::atomic<bool> g_outOfDescriptorsLogged{false};
// Per thread, so one listener's waits do not lengthen another's; zero means the last accept did
// not run out.
thread_local std::chrono::milliseconds t_backOff{0};

void BackOff(int error)
{
    if (!g_outOfDescriptorsLogged.exchange(true)) {
        struct rlimit limit {};
        getrlimit(RLIMIT_NOFILE, &limit);
        fw::service::WriteSystemLog(fw::service::LogPriority::Error,
                                    std::string("the server has no file descriptor left for a new connection (") +
                                        (error == EMFILE ? "process" : "system") + ", limit " +
                                        std::to_string(static_cast<unsigned long long>(limit.rlim_cur)) +
                                        "); new connections wait");
    }
    // Successive failures wait 10, 20, 40, 80, 160 and then 250 ms each time.
    t_backOff = std::min(std::max(t_backOff * 2, std::chrono::milliseconds(10)), std::chrono::milliseconds(250));
    std::this_thread::sleep_for(t_backOff);
}

}  // namespace

extern "C" int accept(int listener, sockaddr* address, socklen_t* length)
{
    // accept4 with no flags behaves as accept(), and calling accept() here would call this
    // function again.
    const int c = accept4(listener, address, length, 0);
    if (c < 0) {
        // Saved at once, since logging and sleeping in BackOff() may change errno.
        const int error = errno;
        if (error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM) {
            BackOff(error);
            errno = EAGAIN;
        }
        return -1;
    }
    if (t_backOff.count() != 0) {
        // A success after a shortage ends it: the next one starts at 10 ms again and is logged
        // anew.
        t_backOff = std::chrono::milliseconds(0);
        g_outOfDescriptorsLogged = false;
    }
    CGate& gate = CGate::Instance();
    if (!gate.Gated(listener) || gate.Admit(c)) {
        return c;
    }
    // Refused and closed: the listener is asked again for the next one.
    errno = EAGAIN;
    return -1;
}

// A limit of 1024 reserves 128, which leaves 896 in total and 112 for each address. A limit of 64
// is too small for the reserve and gets the floor of 16 in total and 8 for each address. No limit
// counts as 1048576, where the reserve stops at 1024 and the address bound at 256.
ConnectionLimits ConnectionLimitsFor(rlim_t descriptorLimit)
{
    const size_t limit = descriptorLimit == RLIM_INFINITY ? 1u << 20 : static_cast<size_t>(descriptorLimit);
    const size_t reserve = std::clamp<size_t>(limit / 8, 64, 1024);
    ConnectionLimits limits;
    limits.total = limit > reserve + 16 ? limit - reserve : 16;
    limits.perAddress = std::clamp<size_t>(limits.total / 8, 8, 256);
    return limits;
}

void GateConnections(int port, const ConnectionLimits& limits)
{
    CGate::Instance().Set(port, limits);
}

size_t HeldConnections(const std::string& host)
{
    return CGate::Instance().Count(&host);
}

size_t HeldConnections()
{
    return CGate::Instance().Count(nullptr);
}

// Returns 0 when the limit cannot be read; when raising fails, it logs the reason and returns the
// unchanged soft limit.
rlim_t RaiseDescriptorLimit()
{
    struct rlimit limit {};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) {
        return 0;
    }
    if (limit.rlim_cur < limit.rlim_max) {
        struct rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max;
        if (setrlimit(RLIMIT_NOFILE, &raised) == 0) {
            return raised.rlim_cur;
        }
        // Taken before the message is built, as those calls may overwrite errno.
        const int error = errno;
        fw::service::WriteSystemLog(fw::service::LogPriority::Warning,
                                    "the descriptor limit stays at " +
                                        std::to_string(static_cast<unsigned long long>(limit.rlim_cur)) + ": " +
                                        std::strerror(error));
    }
    return limit.rlim_cur;
}
