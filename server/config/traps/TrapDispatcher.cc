#include "server/config/traps/TrapDispatcher.h"

#include <cinttypes>
#include <cstdio>

#include "server/runtime/MessageBlock.h"

namespace {

// One trap on its way from the receive loop to the dispatcher's thread.
class CQueuedTrap : public CBaseObject {
public:
    CTrapRecord trap;
};

constexpr std::chrono::seconds kDropReportPeriod{1};

}  // namespace

CTrapDispatcher::CTrapDispatcher(ITrapHandler& handler, uint16_t queueLimit)
    : CMessageThread(0, 0xFFFF), m_handler(handler), m_queueLimit(queueLimit)
{
    CMessageThread::SetName("CTrapDispatcher");
}

CTrapDispatcher::~CTrapDispatcher()
{
    Join();
    ReportDrops(true);
}

void CTrapDispatcher::ProcessTrapSnmpV1(netsnmp_pdu* pdu)
{
    Enqueue(kTrapV1, pdu);
}

void CTrapDispatcher::ProcessTrapSnmpV2c(netsnmp_pdu* pdu)
{
    Enqueue(kTrapV2c, pdu);
}

void CTrapDispatcher::ProcessTrapSnmpV3(netsnmp_pdu*)
{
    // Never called: the session drops SNMPv3 messages before the handlers.
}

void CTrapDispatcher::Enqueue(int32_t id, netsnmp_pdu* pdu)
{
    auto queued = std::make_unique<CQueuedTrap>();
    if (!fw::traps::DecodeTrapPdu(*pdu, queued->trap))
        return;
    ++m_received;
    // Only this thread adds to the count, so the test and the increment
    // cannot race past the limit.
    if (m_pending.load() >= m_queueLimit) {
        ++m_dropped;
        ReportDrops(false);
        return;
    }
    ++m_pending;
    auto* message = new CMessageBlock();
    message->WritePointer(queued.release());
    // A refusal (the thread is stopping) goes through OnRejected.
    Post(id, message);
}

namespace {
std::unique_ptr<CQueuedTrap> TakeTrap(CMessageBlock* message)
{
    void* object = nullptr;
    if (message == nullptr || !message->ReadPointer(object))
        return nullptr;
    return std::unique_ptr<CQueuedTrap>(static_cast<CQueuedTrap*>(object));
}
}  // namespace

void CTrapDispatcher::OnMessage(int32_t id, CMessageBlock* message)
{
    if (id != kTrapV1 && id != kTrapV2c) {
        CMessageThread::OnMessage(id, message);
        return;
    }
    std::unique_ptr<CQueuedTrap> queued = TakeTrap(message);
    --m_pending;
    if (queued) {
        m_handler.ProcessTrap(queued->trap);
        ++m_processed;
    }
    // The tail of a burst is reported once the queue has room again.
    if (m_dropped.load() != m_reportedDropsSeen.load())
        ReportDrops(false);
}

void CTrapDispatcher::OnRejected(int32_t id, CMessageBlock* message, CBaseObject* object)
{
    if (id == kTrapV1 || id == kTrapV2c) {
        if (TakeTrap(message)) {
            --m_pending;
            ++m_discarded;
        }
    }
    CMessageThread::OnRejected(id, message, object);
}

void CTrapDispatcher::OnStop(CMessageBlock* message)
{
    ReportDrops(true);
    CMessageThread::OnStop(message);
}

void CTrapDispatcher::ReportDrops(bool force)
{
    std::lock_guard<std::mutex> guard(m_reportLock);
    const uint64_t dropped = m_dropped.load();
    if (dropped == m_reportedDrops)
        return;
    const auto now = std::chrono::steady_clock::now();
    // The first drop of a burst at once, then at most one line per period.
    if (!force && now - m_lastReport < kDropReportPeriod)
        return;
    std::fprintf(stderr, "trap dispatcher: queue full, %" PRIu64 " trap(s) dropped so far\n", dropped);
    m_reportedDrops = dropped;
    m_reportedDropsSeen = dropped;
    m_lastReport = now;
}
