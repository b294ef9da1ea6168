#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "server/config/traps/TrapDecoding.h"
#include "server/config/traps/TrapSenderBackoff.h"
#include "server/snmp/SnmpPreferences.h"

class CTrapProberThread;

// Asks, before a stranger's trap takes a lane, whether anything answers SNMP
// at its source address: one GET of sysUpTime with each set of preferences
// its identification would try, and each again after a time-out as often as
// those preferences retry. Many addresses are asked at a time, on one
// thread, with the SNMP library's own asynchronous sessions (one socket per
// distinct set of preferences, each request sent to its own address): a
// crowd of spoofed sources costs one time-out in all, not one per sender,
// and a unit that answers is known as soon as it does.
// What it sends is bounded per second in all and by what the strangers'
// traps earned (CTrapRequestBudget), each request paid as it goes out. Past
// the bound, an address's first request goes before any other's later ones,
// and while both wait, every other address asked is one whose traps repeat
// (a real unit traps again; a flood of fresh spoofed addresses sends one
// trap each), the most senior first (first seen longest before its latest
// trap: an imitator must keep its address alive as long as a unit to rank
// with it), and every other one of the rest, the newest first (a unit that
// just came up beside or after a crowd), a trap that names its unit's MAC
// address, as the units' own traps do, before one that names none. An
// address asked before where nothing answered goes behind every address not
// asked yet. A later request that could not be paid for within its
// time-out is not sent. Past `waiting` the lowest ranked are given up: the
// addresses where nothing answered before first, then the longest waiting
// of the one-shot addresses, those naming no MAC address first, and of the
// repeating ones, only when none is left, the least senior.
class CTrapProber {
public:
    enum EOutcome {
        kAnswered,  // something answered one of the requests
        kSilent,    // every request timed out
        kNotAsked,  // nothing to ask with (the identification decides)
        kOverBound, // not asked: the requests' bound left no room for it
    };
    struct CBounds {
        // Addresses asked at once.
        size_t inFlight = 16384;
        // Requests (each try of each) a second, and the most sent at once.
        double perSecond = 90;
        double burst = 90;
        // Requests earned by each stranger's trap (see Earn), and a second
        // however few come.
        double perTrap = 0.5;
        double idlePerSecond = 0.1;
        // Addresses waiting for the bound, at most.
        size_t waiting = 1024;
        // And for this long: a slow flood's addresses would otherwise wait
        // for the bound's room for hours.
        std::chrono::steady_clock::duration waitingFor = std::chrono::minutes(10);
        std::function<std::chrono::steady_clock::time_point()> clock;
    };
    // The preferences to ask a trap's source with; none: not asked.
    using CPreferences = std::function<std::vector<CSnmpPreferences>(const CTrapRecord& trap)>;
    // Called on the prober's thread, with nothing of the prober held.
    using CDone = std::function<void(const std::string& key, EOutcome outcome)>;

    CTrapProber(const CBounds& bounds, CPreferences preferences, CDone done);
    ~CTrapProber();

    bool Start();
    // Ends the asking: what is under way or waiting is given up, with no
    // outcome reported. Returns at once; the thread ends by itself.
    void Stop();
    void Join();

    // `repeats`: the sender sent traps before this one; `named`: the trap
    // names its unit's MAC address; `firstSeen`: when the sender was first
    // seen (none: now); `failedBefore`: it was asked before and nothing
    // answered; `earns`: the trap is one just received, whose earning (see
    // Earn) is counted here, at once with its sender's place, so that the
    // request it earns is spent with its sender among those waiting.
    void Submit(const std::string& key, const CTrapRecord& trap, bool repeats = false, bool named = false,
                std::chrono::steady_clock::time_point firstSeen = {}, bool failedBefore = false,
                bool earns = false);
    // The sender of a trap waiting to be asked sent another: it is asked
    // ahead of the one-shot senders, and its seniority grows.
    void Repeats(const std::string& key);
    // A trap came from a sender no unit is registered for, asked or not:
    // it earns requests (one submitted earns with Submit instead). Cheap,
    // from any thread; wakes the prober only when addresses waiting for
    // earned requests could now be asked.
    void Earn();
    // Addresses asked and not yet answered or timed out.
    size_t GetInFlightCount() const { return m_inFlight.load(); }
    // Requests sent so far, each try counted.
    uint64_t GetRequestsSent() const { return m_requests.load(); }
    // Addresses waiting to be asked.
    size_t GetWaitingCount();

private:
    friend class CTrapProberThread;
    struct CSession;
    // One request of a probe: with one set of preferences, in one round
    // (the first try of each set, then each retry after the round's
    // time-outs).
    struct CRequest {
        CSession* session = nullptr;
        uint16_t port = 0;
        int round = 0;
        std::chrono::milliseconds timeout{1000};
    };
    struct CProbe {
        std::string key;
        uint32_t address = 0;  // network order
        std::vector<CRequest> plan;
        size_t next = 0;  // the next request of the plan to send
        int outstanding = 0;
        bool answered = false;
        bool due = false;  // in m_due
    };
    // A probe whose next request may go out, since `since`.
    struct CDue {
        uint64_t id;
        std::chrono::steady_clock::time_point since;
    };
    struct CWaiting {
        std::string key;
        CTrapRecord trap;
        std::chrono::steady_clock::time_point since;
        std::chrono::steady_clock::time_point firstSeen;
        std::chrono::steady_clock::time_point lastSeen;
        bool failedBefore = false;
        // How long it has been sending.
        std::chrono::steady_clock::duration Seniority() const { return lastSeen - firstSeen; }
    };
    // Under m_lock: the place of the repeating sender to ask next, or to
    // give up (the least senior); m_repeating not empty.
    std::deque<CWaiting>::iterator MostSenior();
    std::deque<CWaiting>::iterator LeastSenior();
    void Loop();
    void Wake();
    // Makes the probe of an address and sends its first request.
    void Start(const CWaiting& waiting);
    // Sends the probe's next request, paid for; its following one is due at
    // once when in the same round.
    void SendNext(uint64_t id, CProbe& probe);
    void Queue(uint64_t id, CProbe& probe);
    // What is due and paid for goes out: the newest waiting address's first
    // request before any later request. Returns whether something is left
    // that waits for the bound.
    bool SendPaid();
    void Finish(std::unordered_map<uint64_t, CProbe>::iterator probe, EOutcome outcome);
    CSession* SessionFor(const CSnmpPreferences& prefs);
    static int OnResponse(int operation, struct snmp_session* session, int requestId, struct snmp_pdu* pdu,
                          void* magic);
    void Outcome(uint64_t id, bool answered);
    void CloseSessions();

    std::chrono::steady_clock::time_point Now() const;

    const CBounds m_bounds;
    CPreferences m_preferences;
    CDone m_done;
    std::mutex m_lock;
    // One-shot senders' (whose trap names no MAC address, and those whose
    // trap names one) and repeating senders'; the newest at the back.
    std::deque<CWaiting> m_waiting;
    std::deque<CWaiting> m_named;
    std::deque<CWaiting> m_repeating;
    bool m_repeatingTurn = true;  // whose address is asked next, both waiting
    // Under m_lock: the longest waiting is given up past the bound.
    void BoundWaiting();
    std::vector<std::string> m_givenUp;
    bool m_stopping = false;
    int m_wake[2] = {-1, -1};
    std::atomic<size_t> m_inFlight{0};
    std::atomic<uint64_t> m_requests{0};
    // Traps earned since the prober last took them into its budget (under
    // m_lock, as it picks whom to ask), and the count at which a trap wakes
    // it (none: no wake).
    std::atomic<uint64_t> m_earned{0};
    std::atomic<uint64_t> m_wakeAtEarned{UINT64_MAX};
    // Touched only by the prober's thread.
    std::map<std::string, std::unique_ptr<CSession>> m_sessions;
    CTrapRequestBudget m_budget;
    std::unordered_map<uint64_t, CProbe> m_probes;
    std::deque<CDue> m_due;  // the longest due at the front
    uint64_t m_nextId = 1;
    std::vector<std::pair<std::string, EOutcome>> m_finished;
    std::unique_ptr<CTrapProberThread> m_thread;
};
