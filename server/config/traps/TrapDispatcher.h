#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "server/config/traps/TrapDecoding.h"
#include "server/config/traps/TrapDropReport.h"
#include "server/config/traps/TrapSession.h"
#include "server/runtime/MessageThread.h"

// What the dispatcher hands each trap to, on its own thread.
class ITrapHandler {
public:
    virtual ~ITrapHandler() = default;
    virtual void ProcessTrap(const CTrapRecord& trap) = 0;
};

class CTrapLane;

// Turns each received trap into one queued message and hands it to one of
// its lanes: the dispatcher's own thread and, when asked for, further
// threads. All traps from one source address go to the same lane and are
// handled there one at a time, in arrival order, so a unit's dialogue keeps
// its order while different units are served at once. The queues are
// bounded together: a trap that finds them full is dropped and counted, and
// the count is logged, so a burst never grows memory without limit and no
// trap is lost unnoticed. Traps queued when the threads stop are discarded
// and counted apart.
class CTrapDispatcher : public CTrapSession, public CMessageThread {
public:
    // Room for a storm of tens of thousands of traps while the lanes catch
    // up (a queued trap takes well under a kilobyte).
    static constexpr uint16_t kDefaultQueueLimit = 0xFFFF;
    // A unit's trap mostly waits (its SNMP exchanges, its row's commit):
    // many lanes keep many units going and let their row writes share commits.
    // A fleet back from a power cut has each unit proven anew at its first
    // trap: with fewer lanes, units wait behind others' proofs on their lane.
    static constexpr size_t kDefaultLanes = 256;
    enum : int32_t { kTrapV1 = 0, kTrapV2c = 1 };

    // The handler is not owned and must outlive the dispatcher's thread; it
    // is called from every lane at once (for different source addresses).
    explicit CTrapDispatcher(ITrapHandler& handler, uint16_t queueLimit = kDefaultQueueLimit,
                             size_t lanes = kDefaultLanes);
    ~CTrapDispatcher() override;

    // Traps taken in by the receive loop, dropped for a full queue, handed to
    // the handler, and discarded unhandled at stop.
    uint64_t GetReceivedCount() const { return m_received.load(); }
    uint64_t GetDroppedCount() const { return m_dropped.load(); }
    uint64_t GetProcessedCount() const { return m_processed.load(); }
    uint64_t GetDiscardedCount() const { return m_discarded.load(); }
    // PDUs of another version or type, malformed datagrams and traps that
    // could not be read: never handed on, counted and reported.
    uint64_t GetIgnoredCount() const { return m_ignored.load(); }
    size_t GetLaneCount() const { return m_lanes.size() + 1; }
    // The lane that handles traps from `sourceAddress`.
    size_t LaneOf(const std::string& sourceAddress) const;

    // Also ends the further lanes and waits for them.
    void Abort() override;
    int Run() override;

protected:
    void ProcessTrapSnmpV1(netsnmp_pdu* pdu) override;
    void ProcessTrapSnmpV2c(netsnmp_pdu* pdu) override;
    void ProcessTrapSnmpV3(netsnmp_pdu* pdu) override;
    void OnIgnoredPdu(netsnmp_pdu* pdu) override;
    void OnUnreadableDatagram(const std::string& reason, const std::string& source) override;

    void OnMessage(int32_t id, CMessageBlock* message) override;
    void OnRejected(int32_t id, CMessageBlock* message, CBaseObject* object) override;
    void OnStop(CMessageBlock* message) override;

private:
    friend class CTrapLane;
    void Enqueue(int32_t id, netsnmp_pdu* pdu);
    // A lane's message: the trap is handled, or (refused) discarded.
    void Handle(int32_t id, CMessageBlock* message);
    void Discard(int32_t id, CMessageBlock* message);

    // The lanes besides the dispatcher's own thread; started and ended by
    // that thread's Run.
    std::vector<std::unique_ptr<CTrapLane>> m_lanes;

    ITrapHandler& m_handler;
    const uint32_t m_queueLimit;
    std::atomic<uint32_t> m_pending{0};
    std::atomic<uint64_t> m_received{0};
    std::atomic<uint64_t> m_dropped{0};
    std::atomic<uint64_t> m_processed{0};
    std::atomic<uint64_t> m_discarded{0};
    std::atomic<uint64_t> m_ignored{0};
    CTrapDropReport m_drops{"trap dispatcher"};
};
