#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>

#include "server/config/traps/TrapDecoding.h"
#include "server/config/traps/TrapSession.h"
#include "server/runtime/MessageThread.h"

// What the dispatcher hands each trap to, on its own thread.
class ITrapHandler {
public:
    virtual ~ITrapHandler() = default;
    virtual void ProcessTrap(const CTrapRecord& trap) = 0;
};

// Turns each received trap into one queued message and handles the queue on
// a thread of its own, one trap at a time, in arrival order. The queue is
// bounded: a trap that finds it full is dropped and counted, and the count is
// logged, so a burst never grows memory without limit and no trap is lost
// unnoticed. Traps queued when the thread stops are discarded and counted
// apart.
class CTrapDispatcher : public CTrapSession, public CMessageThread {
public:
    static constexpr uint16_t kDefaultQueueLimit = 10000;
    enum : int32_t { kTrapV1 = 0, kTrapV2c = 1 };

    // The handler is not owned and must outlive the dispatcher's thread.
    explicit CTrapDispatcher(ITrapHandler& handler, uint16_t queueLimit = kDefaultQueueLimit);
    ~CTrapDispatcher() override;

    // Traps taken in by the receive loop, dropped for a full queue, handed to
    // the handler, and discarded unhandled at stop.
    uint64_t GetReceivedCount() const { return m_received.load(); }
    uint64_t GetDroppedCount() const { return m_dropped.load(); }
    uint64_t GetProcessedCount() const { return m_processed.load(); }
    uint64_t GetDiscardedCount() const { return m_discarded.load(); }

protected:
    void ProcessTrapSnmpV1(netsnmp_pdu* pdu) override;
    void ProcessTrapSnmpV2c(netsnmp_pdu* pdu) override;
    void ProcessTrapSnmpV3(netsnmp_pdu* pdu) override;

    void OnMessage(int32_t id, CMessageBlock* message) override;
    void OnRejected(int32_t id, CMessageBlock* message, CBaseObject* object) override;
    void OnStop(CMessageBlock* message) override;

private:
    void Enqueue(int32_t id, netsnmp_pdu* pdu);
    void ReportDrops(bool force);

    ITrapHandler& m_handler;
    const uint32_t m_queueLimit;
    std::atomic<uint32_t> m_pending{0};
    std::atomic<uint64_t> m_received{0};
    std::atomic<uint64_t> m_dropped{0};
    std::atomic<uint64_t> m_processed{0};
    std::atomic<uint64_t> m_discarded{0};
    std::mutex m_reportLock;
    uint64_t m_reportedDrops = 0;
    std::atomic<uint64_t> m_reportedDropsSeen{0};
    std::chrono::steady_clock::time_point m_lastReport{};
};
