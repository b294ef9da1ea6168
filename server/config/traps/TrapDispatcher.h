#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "server/config/traps/TrapBootRecords.h"
#include "server/config/traps/TrapDecoding.h"
#include "server/config/traps/TrapDropReport.h"
#include "server/config/traps/TrapKeptStore.h"
#include "server/config/traps/TrapProber.h"
#include "server/config/traps/TrapQueueRoom.h"
#include "server/config/traps/TrapSenderBackoff.h"
#include "server/config/traps/TrapSession.h"
#include "server/runtime/MessageThread.h"

// What became of a trap's sender once its trap was handled.
enum class ETrapSender {
    // Nothing was asked of it (a kind of trap that is not acted on).
    kHandled,
    // A unit answered for it at its address.
    kAnswered,
    // Nothing answered there in time.
    kSilent,
};

// Where a trap comes from, as the queue keeps senders apart: the unit it
// names at its source address, or the address alone, and whether that is a
// registered unit's (a unit registered at the address under the name the
// trap gives, or any unit there when it names none).
struct CTrapOrigin {
    std::string key;
    bool registered = false;
    // The trap names its unit's MAC address, as the units' own traps do.
    bool named = false;
};

// What the dispatcher hands each trap to, from any of its lanes.
class ITrapHandler {
public:
    virtual ~ITrapHandler() = default;
    virtual ETrapSender ProcessTrap(const CTrapRecord& trap) = 0;
    // Asked on the receive thread for every trap: no network, no lock that
    // is held across a network or database call, nothing that grows with
    // the fleet.
    virtual CTrapOrigin OriginOf(const CTrapRecord& trap) = 0;
    // The preferences a stranger's source is asked with before its trap
    // takes a lane (see CTrapProber); none: it takes one at once. Asked on
    // the prober's thread.
    virtual std::vector<CSnmpPreferences> ProbePreferences(const CTrapRecord&) { return {}; }
};

class CTrapLane;

// The dispatcher's bounds. A queued unit's trap takes a few hundred bytes; a
// crafted one up to the decoder's bounds, some tens of kilobytes: the queue
// is bounded in bytes as well as in traps. A quarter of it, in traps and in
// bytes, is the strangers' (senders no unit is registered for) alone; the
// rest is the registered senders' alone.
struct CTrapQueueLimits {
    uint32_t traps = 0xFFFF;
    size_t bytes = 32u << 20;
    // Lanes of registered units. A unit's trap mostly waits (its SNMP
    // exchanges, its row's commit): many lanes keep many units going and let
    // their row writes share commits. Units that answered at their last
    // trap are served first, then those not asked since the start (a fleet
    // back from a power cut), on any of them.
    size_t lanes = 256;
    // Of those, the lanes that may wait at once on registered units silent
    // at their last trap: each may wait out a time-out.
    size_t silentLanes = 128;
    // Lanes of the strangers' own, for their identification once something
    // answered at their address.
    size_t strangerLanes = 64;
    // What may wait for one registered address: a unit storming far faster
    // than it is served, or a flood spoofing its address, takes at most a
    // sixteenth of the queue.
    size_t perSender = 4096;
    // Strangers' addresses asked at once whether anything answers there.
    size_t probes = 16384;
    // A stranger's address where nothing answered is not asked again for
    // `backoffFirst`, doubled at each failure up to `backoffMost` (zero:
    // asked at every trap); `backoffEntries` addresses are remembered.
    std::chrono::milliseconds backoffFirst{std::chrono::minutes(1)};
    std::chrono::milliseconds backoffMost{std::chrono::hours(1)};
    size_t backoffEntries = 1u << 16;
    // Strangers' first and last traps remembered (8 MB): a standing pool of
    // 30,000 addresses (3,000 traps a second, each every 10 s) leaves most
    // places to the senders that keep sending.
    size_t seniorityEntries = 1u << 18;
    // The requests strangers' addresses are asked with, a second in all
    // (each try counted), and the most sent at once.
    // 90: under a tenth of a request a trap for a flood of 1,000 a second.
    double requestsPerSecond = 90;
    double requestBurst = 90;
    // And no more than the strangers' traps earned: each (asked or not)
    // earns `requestsPerTrap`, and `requestsIdlePerSecond` come a second
    // however few arrive, at most the burst in all.
    double requestsPerTrap = 0.5;
    double requestsIdlePerSecond = 0.1;
    // Strangers' addresses waiting for that bound, at most; past it the
    // longest waiting goes unasked.
    size_t probesWaiting = 1024;
    // How long a silent sender's boot trap is kept.
    std::chrono::milliseconds keptFor{std::chrono::minutes(10)};
    // The time the back-off, the requests' bound and the kept traps go by.
    std::function<std::chrono::steady_clock::time_point()> clock;
};

// Queues each received trap behind the earlier ones of its sender (see
// CTrapOrigin) and hands it to one of its lanes (threads): a sender's traps
// are handled one at a time, in arrival order, so a unit's dialogue keeps its
// order, while any free lane takes the next sender that has a trap waiting.
// Registered senders are served in turn within three classes, in this order:
// units that answered at their last trap, units not asked since the start,
// on any lane of theirs; units silent at their last trap, on at most
// CTrapQueueLimits::silentLanes. Strangers have lanes of their own: a
// stranger's address is first asked, with the other strangers' at once
// (CTrapProber), whether anything answers there; its trap takes a lane only
// then. So no unit waits behind identifications that end in a time-out.
// A stranger has one trap under way and at most kStrangerWaiting waiting,
// handled in order once it is identified (a boot trap, which would register
// it, takes the place of another): the rest are counted. A stranger whose
// traps repeat is asked before those that sent one, and of those, one whose
// trap names its unit's MAC address before one whose trap names none
// (CTrapProber).
// A stranger's address where nothing answered is not asked again until its
// back-off ends (CTrapSenderBackoff); what it sends meanwhile is handled as
// when nothing answers. What the prober sends is bounded per second and by
// what the strangers' traps earned.
// A boot trap whose sender did not answer is kept, one per sender
// (CTrapKeptStore: a sender proven silent's first to go, a senior repeating
// sender's last), for its time from its arrival; one that must leave for
// room leaves what registering its sender needs (CTrapBootRecords), which
// registers it, the boot trap logged with its arrival time, once its
// address answers at a later trap. A kept boot trap stays until the sender
// answers at a later trap (the boot trap is then handled first), sends a
// newer boot trap, or the trap is kept for
// longer than CTrapQueueLimits::keptFor. A trap that finds its room of the
// queue (CTrapQueueRoom) or its registered address's backlog full is dropped
// and counted, and the count is logged, so a burst never grows memory
// without limit and no trap is lost unnoticed. Traps queued when the threads stop are discarded and counted
// apart.
class CTrapDispatcher : public CTrapSession, public CMessageThread {
public:
    static constexpr const char* kQueueFullReason = CTrapQueueRoom::kQueueFullReason;
    static constexpr const char* kStrangersShareFullReason = CTrapQueueRoom::kStrangersShareFullReason;
    static constexpr const char* kSourceFullReason = CTrapQueueRoom::kSourceFullReason;
    static constexpr const char* kBeingIdentifiedReason =
        "sender not registered and being identified (its first traps kept)";
    static constexpr const char* kNothingAnswersReason = "sender not registered and nothing answers at its address";
    static constexpr const char* kBackingOffReason =
        "sender not registered and nothing answered at its address lately (not asked again yet)";
    static constexpr const char* kOverBoundReason =
        "sender not registered and not asked (the requests a second to such senders are used up)";
    static constexpr const char* kBootTrapReplacedReason = CTrapKeptStore::kReplacedReason;
    static constexpr const char* kKeptTooLongReason = CTrapKeptStore::kTooManyReason;
    static constexpr const char* kKeptExpiredReason = CTrapKeptStore::kExpiredReason;
    static constexpr const char* kBootRecordExpiredReason = CTrapBootRecords::kExpiredReason;
    static constexpr const char* kBootRecordsFullReason = CTrapBootRecords::kTooManyReason;
    // What the boot records of silent senders take, at most.
    static constexpr size_t kBootRecordBytes = 64u << 20;
    static constexpr const char* kNotReadableReason = "trap not readable";
    static constexpr const char* kDiscardedAtStopReason = "discarded unhandled at stop";
    // Boot traps kept for silent senders, at most; past it, the oldest goes.
    static constexpr size_t kKeptLimit = 1u << 14;
    // Traps of a stranger waiting while it is asked, at most (and as many
    // again kept once it was not asked, CTrapBootRecords::kFewWaiting): a
    // unit trapping every 10 s that waits its turn behind a standing pool
    // of imitators for over two minutes loses none.
    static constexpr size_t kStrangerWaiting = CTrapBootRecords::kFewWaiting;
    // Senders' standings kept (registered units' keys only): past this,
    // forgotten, and each proven again at its next trap.
    static constexpr size_t kStandingsLimit = 1u << 18;

    // The handler is not owned and must outlive the dispatcher's thread; it
    // is called from every lane at once (for different senders).
    explicit CTrapDispatcher(ITrapHandler& handler, const CTrapQueueLimits& limits = CTrapQueueLimits());
    ~CTrapDispatcher() override;

    // Traps taken in by the receive loop, dropped (a full queue, a full
    // backlog of their sender, a sender being identified), handled (a
    // boot trap kept is counted once it is handled for good), and discarded
    // unhandled at stop.
    uint64_t GetReceivedCount() const { return m_received.load(); }
    uint64_t GetDroppedCount() const { return m_dropped.load(); }
    uint64_t GetProcessedCount() const { return m_processed.load(); }
    uint64_t GetDiscardedCount() const { return m_discarded.load(); }
    // Datagrams refused before they were parsed (too large, malformed),
    // PDUs of another version or type, and traps that could not be read:
    // never handed on, counted and reported.
    uint64_t GetIgnoredCount() const { return m_ignored.load(); }
    size_t GetLaneCount() const { return m_lanes.size(); }
    // Traps waiting for a lane, and what they take in memory.
    uint32_t GetPendingCount() const { return m_room.Pending(); }
    size_t GetPendingBytes() const { return m_room.PendingBytes(); }
    // Boot traps kept for senders silent at them that were never handed to
    // the handler (neither handled nor dropped yet), and strangers'
    // addresses being asked.
    size_t GetKeptCount() const { return m_keptCount.load(); }
    // Of the kept boot traps, those of senders whose traps repeat, and
    // those left as a boot record only.
    size_t GetKeptRepeatingCount() const { return m_keptRepeating.load(); }
    size_t GetBootRecordCount() const { return m_bootRecordCount.load(); }
    // Of the kept traps, the boot traps in the kept store itself.
    size_t GetKeptBootCount() const { return m_keptBoots.load(); }
    size_t GetProbesInFlight() const { return m_prober->GetInFlightCount(); }
    // Requests sent to strangers' addresses (CTrapProber::GetRequestsSent).
    uint64_t GetProbeRequestsSent() const { return m_prober->GetRequestsSent(); }
    size_t GetProbesWaiting() const { return m_prober->GetWaitingCount(); }
    // Counted with the dropped or ignored traps, also by reason.
    uint64_t GetDroppedCount(const std::string& reason) const { return m_drops.CountOf(reason); }

    // Also ends the further lanes and waits for them.
    void Abort() override;
    int Run() override;

protected:
    void ProcessTrapSnmpV1(netsnmp_pdu* pdu) override;
    void ProcessTrapSnmpV2c(netsnmp_pdu* pdu) override;
    void OnIdle() override;
    void OnIgnoredPdu(netsnmp_pdu* pdu) override;
    void OnUnreadableDatagram(const std::string& reason, const std::string& source) override;

    void OnStop(CMessageBlock* message) override;

private:
    friend class CTrapLane;
    enum EClass { kProven, kNew, kSilent, kStranger, kClasses };
    using CQueued = CQueuedTrap;
    // The traps of one sender, whether a lane or the prober has one, and
    // the stranger's trap its address was asked for.
    struct CSender {
        std::deque<CQueued> traps;
        bool busy = false;
        bool asked = false;  // underWay waits for a lane, its address answered
        bool repeats = false;  // sent a trap while one was waiting or kept
        CQueued underWay;    // a stranger's, while its address is asked
    };
    void Enqueue(netsnmp_pdu* pdu);
    // The trap joins its sender's traps, or is dropped. True when it was
    // submitted to the prober with what it earns (CTrapProber::Submit).
    bool Admit(const CTrapOrigin& origin, CQueued&& queued);
    std::chrono::steady_clock::time_point Now() const;
    // Under m_queueLock: a stranger's trap that meets its full backlog;
    // true when this took care of it.
    bool KeepFewWaiting(CSender& sender, CQueued& queued);
    void Drop(const char* reason, const std::string& source);
    // Under m_queueLock: the class the sender's next trap is served in.
    EClass ClassOf(const std::string& key, const CQueued& next) const;
    // Under m_queueLock: the sender's next trap goes to a lane, or its
    // address is asked first.
    // True when a lane is to be woken for it: at once, unless `wakeLater`
    // (the caller wakes one once it has let go of the queue's lock).
    // `earned`: the trap just arrived; set when its address is to be asked,
    // the trap's earned requests submitted with it.
    bool MakeReady(const std::string& key, CSender& sender, bool wakeLater = false, bool* earned = nullptr);
    void OnProbed(const std::string& key, CTrapProber::EOutcome outcome);
    // Under m_queueLock: the stranger's trap under way is handled as when
    // nothing answers at its address (`reason`, unless it is kept), and
    // its next trap made ready; `withWaiting`: the traps waiting behind it
    // too.
    void NotAsked(const std::string& key, CSender& sender, const char* reason, bool withWaiting = false);
    // Under m_queueLock: the class a free lane serves next, or kClasses.
    EClass NextClass(bool strangers) const;
    // Under m_queueLock: a boot trap kept for the sender, taken to be
    // handled before `next` (none when `next` is a newer boot trap).
    // And the traps its record holds, in the order they are handled.
    bool TakeKept(const std::string& key, const CQueued& next, std::vector<CQueued>& kept);
    void Keep(const std::string& key, CQueued&& queued, bool repeats, bool silent);
    // Under m_queueLock: kept traps older than their time are given up.
    void ExpireKept();
    void KeptChanged()
    {
        m_keptCount = m_kept.UnhandedCount() + m_bootRecords.TrapCount();
        m_keptRepeating = m_kept.RepeatingCount();
        m_bootRecordCount = m_bootRecords.Count();
        m_keptBoots = m_kept.UnhandedCount();
    }
    // A lane's loop: takes the next sender with a trap waiting, until the
    // threads stop.
    void Work(bool strangers);
    void AfterTrap(const std::string& key, const std::string& address, EClass served, bool registered,
                   ETrapSender outcome, const CTrapOrigin* nowRegistered);
    // Ends the lanes' loops; what is queued is discarded.
    void StopLanes();

    // Started and ended by the dispatcher's own thread's Run.
    std::vector<std::unique_ptr<CTrapLane>> m_lanes;

    ITrapHandler& m_handler;
    const CTrapQueueLimits m_limits;
    size_t m_quota[kClasses] = {};
    std::mutex m_queueLock;
    CTrapQueueRoom m_room;
    // Registered senders' lanes wait on the one, strangers' on the other.
    std::condition_variable m_ready;
    std::condition_variable m_strangerReady;
    std::unordered_map<std::string, CSender> m_senders;  // with a trap waiting or under way
    std::deque<std::string> m_readySenders[kClasses];   // with a trap waiting and none under way
    size_t m_busy[kClasses] = {};
    // Registered senders' keys: true when a unit answered at their last
    // trap, false when nothing did. Those never asked are served next to
    // those that answered.
    std::unordered_map<std::string, bool> m_standings;
    CTrapKeptStore m_kept;
    // A kept trap given up (replaced, too many kept, expired); one the
    // handler had was counted there.
    const CTrapKeptStore::Gone m_givenUp;
    std::atomic<size_t> m_keptCount{0};  // not handed yet
    std::atomic<size_t> m_keptRepeating{0};
    std::atomic<size_t> m_bootRecordCount{0};
    std::atomic<size_t> m_keptBoots{0};
    CTrapBootRecords m_bootRecords;
    const CTrapBootRecords::Gone m_recordGone;
    CTrapSenderBackoff m_backoff;
    // Under m_queueLock, from the receive thread.
    CTrapSenderSeniority m_seniority;
    bool m_stopping = false;
    std::unique_ptr<CTrapProber> m_prober;
    std::atomic<uint64_t> m_received{0};
    std::atomic<uint64_t> m_dropped{0};
    std::atomic<uint64_t> m_processed{0};
    std::atomic<uint64_t> m_discarded{0};
    std::atomic<uint64_t> m_ignored{0};
    CTrapDropReport m_drops{"trap dispatcher"};
};
