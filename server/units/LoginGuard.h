#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

// What stands between a login and the challenge callback: the callback must
// lead back to the address the login came from, only a few logins may wait
// for their answer at once and each address only a small share of them, and
// an address that keeps failing is slowed down (never locked out).

// The numeric host of an omniORB TCP endpoint text ("giop:tcp:H:P",
// "giop:tcp:[H]:P"), in a canonical form (an IPv4-mapped IPv6 address
// becomes its IPv4 form). False for any other transport, a host name or a
// malformed text.
bool HostOfTcpEndpoint(const std::string& endpoint, std::string& host);

// True when the numeric host is exactly one of this machine's interface
// addresses (getifaddrs; lo gives 127.0.0.1 and ::1).
bool IsAddressOfThisMachine(const std::string& host);

// True when every endpoint of the callback leads back to the login's peer:
// the same host, or (for a client on this machine, which may publish its
// outward address while it reached the server through loopback) the peer is
// on this machine (loopback or an interface address) and the callback host
// is one of this machine's interface addresses. An empty list,
// a transport other than TCP or a host name refuses.
bool CallbackLeadsToPeer(const std::vector<std::string>& callbackEndpoints, const std::string& peerHost,
                         const std::function<bool(const std::string&)>& isThisMachine = IsAddressOfThisMachine);

class CLoginThrottle {
public:
    using Clock = std::chrono::steady_clock;

    struct Limits {
        // Logins being challenged at once (each pins a request thread while
        // its callback answers), and of those, from one address.
        size_t maxPending = 16;
        size_t perAddress = 4;
        // A login that finds no place waits for one this long at most, so an
        // honest burst is served in turn; past the waiting bounds (all, and
        // from one address) it is refused at once.
        std::chrono::milliseconds queueWait{3000};
        // (An address may be many honest clients behind one router.)
        size_t maxWaiting = 128;
        size_t perAddressWaiting = 32;
        // Failures from one address that cost nothing.
        unsigned freeFailures = 3;
        // The delay after the free failures doubles from first up to most.
        std::chrono::milliseconds firstDelay{250};
        std::chrono::milliseconds mostDelay{4000};
        // An address quiet this long starts afresh.
        std::chrono::seconds forgetAfter{600};
        // Addresses remembered at once; the longest quiet one makes room.
        size_t maxTracked = 4096;
    };

    enum class Admission {
        Admitted,   // holds a place until Leave
        Crowded,    // too many logins already wait (from anywhere or from host)
        TimedOut,   // waited queueWait without a place coming free
    };

    CLoginThrottle() = default;
    explicit CLoginThrottle(const Limits& limits) : m_limits(limits) {}

    void SetLimits(const Limits& limits);
    Limits GetLimits() const;

    // Takes one of the places for a login from host, waiting for one in turn
    // when all, or host's share, are taken. A login turned away counts as a
    // failure of host's, so a flood past the share slows itself down.
    Admission Enter(const std::string& host, Clock::time_point now = Clock::now());
    void Leave(const std::string& host);
    // Logins waiting for a place now (all, or from host).
    size_t Waiting() const;
    size_t Waiting(const std::string& host) const;

    // How long a login from host waits before it is challenged; the login
    // sleeps it before it takes a place.
    std::chrono::milliseconds DelayFor(const std::string& host, Clock::time_point now = Clock::now());
    void RecordFailure(const std::string& host, Clock::time_point now = Clock::now());
    void RecordSuccess(const std::string& host);

private:
    struct Failures {
        unsigned count = 0;
        Clock::time_point last;
    };
    struct Load {
        size_t pending = 0;
        size_t waiting = 0;
    };

    bool HasPlaceFor(const Load& load) const;
    void Forget(const std::string& host, const Load& load);
    void RecordFailureLocked(const std::string& host, Clock::time_point now);

    mutable std::mutex m_lock;
    std::condition_variable m_freed;
    Limits m_limits;
    size_t m_pending = 0;
    size_t m_waiting = 0;
    std::map<std::string, Load> m_load;
    std::map<std::string, Failures> m_failures;
};

// How many refusal lines one address may write: the first few of each window
// in full, the rest only counted and summed up in one line once the window
// is over, so a flood cannot fill the log.
class CRefusalLogLimit {
public:
    using Clock = std::chrono::steady_clock;

    struct Limits {
        unsigned fullPerWindow = 10;
        std::chrono::milliseconds window{60000};
        // Addresses followed at once; past it, new ones are logged in full.
        size_t maxTracked = 4096;
    };

    // Refusals of one address that were counted but not written singly.
    struct Summary {
        std::string host;
        unsigned count = 0;
    };

    CRefusalLogLimit() = default;
    explicit CRefusalLogLimit(const Limits& limits) : m_limits(limits) {}
    void SetLimits(const Limits& limits);

    // Whether the line of one more refusal from host is written. Summaries of
    // windows that are over (of any address) come out in ended.
    bool Admit(const std::string& host, std::vector<Summary>& ended, Clock::time_point now = Clock::now());
    // The summaries of the windows that are over by now.
    std::vector<Summary> TakeEnded(Clock::time_point now = Clock::now());
    // Every count still held, the windows not yet over included.
    std::vector<Summary> TakeAll();
    // When the first window still open ends; false when none is open.
    bool NextEnd(Clock::time_point& end);

private:
    struct Window {
        Clock::time_point start;
        unsigned written = 0;
        unsigned held = 0;
    };

    void CloseEnded(Clock::time_point now, std::vector<Summary>& ended);

    std::mutex m_lock;
    Limits m_limits;
    std::map<std::string, Window> m_windows;
    // Windows in the order they began, which is the order they end in.
    std::deque<std::pair<Clock::time_point, std::string>> m_order;
};
