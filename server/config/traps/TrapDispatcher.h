#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "server/config/traps/TrapDecoding.h"
#include "server/config/traps/TrapDropReport.h"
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
};

// What the dispatcher hands each trap to, on its own thread.
class ITrapHandler {
public:
    virtual ~ITrapHandler() = default;
    virtual ETrapSender ProcessTrap(const CTrapRecord& trap) = 0;
    // Asked on the receive thread for every trap: no network, nothing that
    // grows with the fleet.
    virtual CTrapOrigin OriginOf(const CTrapRecord& trap) = 0;
};

class CTrapLane;

// The dispatcher's bounds. A queued unit's trap takes a few hundred bytes; a
// crafted one up to the decoder's bounds, some tens of kilobytes: the queue
// is bounded in bytes as well as in traps.
struct CTrapQueueLimits {
    uint32_t traps = 0xFFFF;
    size_t bytes = 32u << 20;
    // A unit's trap mostly waits (its SNMP exchanges, its row's commit):
    // many lanes keep many units going and let their row writes share
    // commits.
    size_t lanes = 256;
    // Lanes that may wait at once on registered units not proven since the
    // start or silent at their last trap (a fleet back from a power cut is
    // proven here, one unit per lane), and on senders no unit is registered
    // for. Each of those may wait out a time-out; the lanes left over serve
    // the units that answered at their last trap.
    size_t unprovenLanes = 128;
    size_t strangerLanes = 64;
    // What one registered unit may have waiting: a unit storming far faster
    // than it is served takes at most a sixteenth of the queue.
    size_t perSender = 4096;
};

// Queues each received trap behind the earlier ones of its sender (see
// CTrapOrigin) and hands it to one of its lanes (threads): a sender's traps
// are handled one at a time, in arrival order, so a unit's dialogue keeps its
// order, while any free lane takes the next sender that has a trap waiting.
// Senders are served in turn within three classes, in this order: registered
// units that answered at their last trap, on any lane; registered units not
// proven yet, on at most CTrapQueueLimits::unprovenLanes; senders no unit is
// registered for, on at most strangerLanes. So a unit that answers never
// waits behind identifications that end in a time-out.
// A sender no unit is registered for has at most one trap under way and one
// waiting (a boot trap, which would register it, is kept over any other):
// the rest are counted. Traps that are not a proven unit's may fill half the
// queue. A trap that finds the queue or its registered sender's backlog full
// is dropped and counted, and the count is logged, so a burst never grows
// memory without limit and no trap is lost unnoticed. Traps queued when the
// threads stop are discarded and counted apart.
class CTrapDispatcher : public CTrapSession, public CMessageThread {
public:
    static constexpr const char* kQueueFullReason = "queue full";
    static constexpr const char* kUnprovenShareFullReason = "queue's half for senders not proven full";
    static constexpr const char* kSourceFullReason = "sender's backlog full";
    static constexpr const char* kBeingIdentifiedReason = "sender not registered and being identified (one trap kept)";
    // Senders' standings kept (registered units' keys only): past this,
    // forgotten, and each proven again at its next trap.
    static constexpr size_t kStandingsLimit = 1u << 18;

    // The handler is not owned and must outlive the dispatcher's thread; it
    // is called from every lane at once (for different senders).
    explicit CTrapDispatcher(ITrapHandler& handler, const CTrapQueueLimits& limits = CTrapQueueLimits());
    ~CTrapDispatcher() override;

    // Traps taken in by the receive loop, dropped (a full queue, a full
    // backlog of their sender, a sender being identified), handed to the
    // handler, and discarded unhandled at stop.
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
    uint32_t GetPendingCount() const { return m_pending.load(); }
    size_t GetPendingBytes() const { return m_pendingBytes.load(); }
    // Counted with the dropped or ignored traps, also by reason.
    uint64_t GetDroppedCount(const std::string& reason) const { return m_drops.CountOf(reason); }

    // Also ends the further lanes and waits for them.
    void Abort() override;
    int Run() override;

protected:
    void ProcessTrapSnmpV1(netsnmp_pdu* pdu) override;
    void ProcessTrapSnmpV2c(netsnmp_pdu* pdu) override;
    void ProcessTrapSnmpV3(netsnmp_pdu* pdu) override;
    void OnIgnoredPdu(netsnmp_pdu* pdu) override;
    void OnUnreadableDatagram(const std::string& reason, const std::string& source) override;

    void OnStop(CMessageBlock* message) override;

private:
    friend class CTrapLane;
    enum EClass { kProven, kUnproven, kStranger, kClasses };
    struct CQueued {
        CTrapRecord trap;
        size_t bytes = 0;
        bool registered = false;
        bool proven = false;  // counted in the proven units' part of the queue
    };
    // The traps of one sender, and whether a lane handles one.
    struct CSender {
        std::deque<CQueued> traps;
        bool busy = false;
    };
    void Enqueue(netsnmp_pdu* pdu);
    // Under m_queueLock: the refusal of a trap that is to be queued, or null.
    const char* Refusal(const CQueued& queued, const CSender* sender) const;
    // Under m_queueLock: a stranger's trap that meets one of its own
    // waiting; true when this took care of it.
    bool KeepOneWaiting(CSender& sender, CQueued& queued);
    void Add(CQueued& queued, int sign);
    void Drop(const char* reason, const std::string& source);
    // Under m_queueLock: the class the sender's next trap is served in.
    EClass ClassOf(const std::string& key, const CQueued& next) const;
    void MakeReady(const std::string& key, const CSender& sender);
    // Under m_queueLock: the class a free lane serves next, or kClasses.
    EClass NextClass() const;
    // A lane's loop: takes the next sender with a trap waiting, until the
    // threads stop.
    void Work();
    void AfterTrap(const std::string& key, EClass served, bool registered, ETrapSender outcome);
    // Ends the lanes' loops; what is queued is discarded.
    void StopLanes();

    // Started and ended by the dispatcher's own thread's Run.
    std::vector<std::unique_ptr<CTrapLane>> m_lanes;

    ITrapHandler& m_handler;
    const CTrapQueueLimits m_limits;
    size_t m_quota[kClasses] = {};
    std::mutex m_queueLock;
    std::condition_variable m_ready;
    std::unordered_map<std::string, CSender> m_senders;  // with a trap waiting or under way
    std::deque<std::string> m_readySenders[kClasses];   // with a trap waiting and none under way
    size_t m_busy[kClasses] = {};
    // Registered senders' keys, true when a unit answered at their last
    // trap: those are served first.
    std::unordered_map<std::string, bool> m_standings;
    // Traps queued and not counted as a proven unit's.
    uint32_t m_unprovenPending = 0;
    size_t m_unprovenBytes = 0;
    bool m_stopping = false;
    std::atomic<uint32_t> m_pending{0};
    std::atomic<size_t> m_pendingBytes{0};
    std::atomic<uint64_t> m_received{0};
    std::atomic<uint64_t> m_dropped{0};
    std::atomic<uint64_t> m_processed{0};
    std::atomic<uint64_t> m_discarded{0};
    std::atomic<uint64_t> m_ignored{0};
    CTrapDropReport m_drops{"trap dispatcher"};
};
