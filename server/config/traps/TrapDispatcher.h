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
    kHandled,
    // No unit is registered at its address and nothing answered there: its
    // next traps would each wait out the same time-out.
    kSilentAndUnknown,
};

// What the dispatcher hands each trap to, on its own thread.
class ITrapHandler {
public:
    virtual ~ITrapHandler() = default;
    virtual ETrapSender ProcessTrap(const CTrapRecord& trap) = 0;
    // Whether a unit is registered at the address now (a silenced sender
    // registered meanwhile is heard again at once).
    virtual bool IsRegisteredSource(const std::string& address) { (void)address; return false; }
};

class CTrapLane;

// Queues each received trap behind the earlier ones of its source address
// and hands it to one of its lanes (threads): the traps of one source are
// handled one at a time, in arrival order, so a unit's dialogue keeps its
// order, while any free lane takes the next source that has a trap waiting,
// so a source whose trap is slow holds back only its own. The queue is
// bounded in all and per source: a trap that finds either full is dropped
// and counted, and the count is logged, so a burst never grows memory
// without limit and no trap is lost unnoticed. A sender that is not
// registered and did not answer has its traps dropped and counted for a
// while. Traps queued when the threads stop are discarded and counted apart.
class CTrapDispatcher : public CTrapSession, public CMessageThread {
public:
    // Room for a storm of tens of thousands of traps while the lanes catch
    // up (a queued trap takes well under a kilobyte).
    static constexpr uint16_t kDefaultQueueLimit = 0xFFFF;
    // What one source may have waiting: a unit storming far faster than it
    // is served (or a sender whose every trap waits out a time-out) keeps
    // the rest of the queue for the others.
    static constexpr size_t kDefaultSourceLimit = 4096;
    // How long the traps of a silent, unknown sender are dropped before one
    // is handled again.
    static constexpr std::chrono::milliseconds kDefaultSilentSenderPeriod{60000};
    static constexpr const char* kSilentSenderReason = "sender not registered and silent (dropped for a while)";
    static constexpr const char* kSourceFullReason = "sender's backlog full";
    // A unit's trap mostly waits (its SNMP exchanges, its row's commit):
    // many lanes keep many units going and let their row writes share commits.
    // A fleet back from a power cut has each unit proven anew at its first
    // trap: with fewer lanes, units wait for a free lane.
    static constexpr size_t kDefaultLanes = 256;

    // The handler is not owned and must outlive the dispatcher's thread; it
    // is called from every lane at once (for different source addresses).
    explicit CTrapDispatcher(ITrapHandler& handler, uint16_t queueLimit = kDefaultQueueLimit,
                             size_t lanes = kDefaultLanes, size_t sourceLimit = kDefaultSourceLimit);
    ~CTrapDispatcher() override;

    // Traps taken in by the receive loop, dropped (a full queue, a full
    // backlog of their source, a silent unknown sender), handed to the
    // handler, and discarded unhandled at stop.
    uint64_t GetReceivedCount() const { return m_received.load(); }
    uint64_t GetDroppedCount() const { return m_dropped.load(); }
    uint64_t GetProcessedCount() const { return m_processed.load(); }
    uint64_t GetDiscardedCount() const { return m_discarded.load(); }
    // PDUs of another version or type, malformed datagrams and traps that
    // could not be read: never handed on, counted and reported.
    uint64_t GetIgnoredCount() const { return m_ignored.load(); }
    size_t GetLaneCount() const { return m_lanes.size(); }
    // Traps waiting for a lane.
    uint32_t GetPendingCount() const { return m_pending.load(); }
    // Counted with the dropped traps, also by reason.
    uint64_t GetDroppedCount(const std::string& reason) const { return m_drops.CountOf(reason); }
    void SetSilentSenderPeriod(std::chrono::milliseconds period) { m_silentPeriod = period.count(); }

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
    // The traps of one source address, and whether a lane handles one.
    struct CSource {
        std::deque<CTrapRecord> traps;
        bool busy = false;
    };
    void Enqueue(netsnmp_pdu* pdu);
    // A lane's loop: takes the next source with a trap waiting, until the
    // threads stop.
    void Work();
    // Under m_queueLock: whether the source's traps are dropped for now.
    bool IsSilenced(const std::string& source, std::chrono::steady_clock::time_point now);
    // Ends the lanes' loops; what is queued is discarded.
    void StopLanes();

    // Started and ended by the dispatcher's own thread's Run.
    std::vector<std::unique_ptr<CTrapLane>> m_lanes;

    ITrapHandler& m_handler;
    const uint32_t m_queueLimit;
    const size_t m_sourceLimit;
    std::atomic<int64_t> m_silentPeriod{kDefaultSilentSenderPeriod.count()};
    std::mutex m_queueLock;
    std::condition_variable m_ready;
    std::unordered_map<std::string, CSource> m_sources;  // with a trap waiting or under way
    std::deque<std::string> m_readySources;             // with a trap waiting and none under way
    // Until when; each of their traps asks whether they were registered meanwhile.
    std::unordered_map<std::string, std::chrono::steady_clock::time_point> m_silenced;
    bool m_stopping = false;
    std::atomic<uint32_t> m_pending{0};
    std::atomic<uint64_t> m_received{0};
    std::atomic<uint64_t> m_dropped{0};
    std::atomic<uint64_t> m_processed{0};
    std::atomic<uint64_t> m_discarded{0};
    std::atomic<uint64_t> m_ignored{0};
    CTrapDropReport m_drops{"trap dispatcher"};
};
