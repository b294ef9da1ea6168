#include "server/config/traps/TrapDispatcher.h"

#include <arpa/inet.h>
#include <cinttypes>
#include <cstdio>
#include <functional>

#include "server/runtime/MessageBlock.h"

namespace {

// One trap on its way from the receive loop to the dispatcher's thread.
class CQueuedTrap : public CBaseObject {
public:
    CTrapRecord trap;
};

}  // namespace

// One further thread of the dispatcher: handles the traps of its source
// addresses in their order.
class CTrapLane : public CMessageThread {
public:
    CTrapLane(CTrapDispatcher& dispatcher, size_t index) : CMessageThread(0, 0xFFFF), m_dispatcher(dispatcher)
    {
        SetName(("CTrapDispatcher lane " + std::to_string(index)).c_str());
    }
    ~CTrapLane() override { Finish(); }

    // Discards what is queued, ends the loop and waits for the thread.
    void Finish()
    {
        Abort();
        Join();
    }

protected:
    void OnMessage(int32_t id, CMessageBlock* message) override
    {
        if (id == CTrapDispatcher::kTrapV1 || id == CTrapDispatcher::kTrapV2c)
            m_dispatcher.Handle(id, message);
        else
            CMessageThread::OnMessage(id, message);
    }
    void OnRejected(int32_t id, CMessageBlock* message, CBaseObject* object) override
    {
        m_dispatcher.Discard(id, message);
        CMessageThread::OnRejected(id, message, object);
    }

private:
    CTrapDispatcher& m_dispatcher;
};

CTrapDispatcher::CTrapDispatcher(ITrapHandler& handler, uint16_t queueLimit, size_t lanes)
    : CMessageThread(0, 0xFFFF), m_handler(handler), m_queueLimit(queueLimit)
{
    CMessageThread::SetName("CTrapDispatcher");
    for (size_t i = 1; i < lanes; ++i)
        m_lanes.push_back(std::make_unique<CTrapLane>(*this, i));
}

CTrapDispatcher::~CTrapDispatcher()
{
    Join();
    m_lanes.clear();
    m_drops.Flush();
}

size_t CTrapDispatcher::LaneOf(const std::string& sourceAddress) const
{
    const size_t lanes = m_lanes.size() + 1;
    in_addr address{};
    // Consecutive addresses spread over consecutive lanes.
    if (inet_pton(AF_INET, sourceAddress.c_str(), &address) == 1)
        return ntohl(address.s_addr) % lanes;
    return std::hash<std::string>()(sourceAddress) % lanes;
}

int CTrapDispatcher::Run()
{
    for (auto& lane : m_lanes)
        lane->Start();
    const int result = CMessageThread::Run();
    for (auto& lane : m_lanes)
        lane->Finish();
    return result;
}

void CTrapDispatcher::Abort()
{
    for (auto& lane : m_lanes)
        lane->Abort();
    CMessageThread::Abort();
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

void CTrapDispatcher::OnIgnoredPdu(netsnmp_pdu* pdu)
{
    ++m_ignored;
    m_drops.Count(fw::traps::DescribeIgnoredPdu(pdu->command, pdu->version), fw::traps::SourceAddressOf(*pdu));
}

void CTrapDispatcher::OnUnreadableDatagram(const std::string& reason, const std::string& source)
{
    ++m_ignored;
    m_drops.Count(reason, source);
}

void CTrapDispatcher::Enqueue(int32_t id, netsnmp_pdu* pdu)
{
    auto queued = std::make_unique<CQueuedTrap>();
    if (!fw::traps::DecodeTrapPdu(*pdu, queued->trap)) {
        ++m_ignored;
        m_drops.Count("trap not readable", fw::traps::SourceAddressOf(*pdu));
        return;
    }
    ++m_received;
    // Only this thread adds to the count, so the test and the increment
    // cannot race past the limit.
    if (m_pending.load() >= m_queueLimit) {
        ++m_dropped;
        m_drops.Count("queue full", queued->trap.sourceAddress);
        return;
    }
    ++m_pending;
    const size_t lane = LaneOf(queued->trap.sourceAddress);
    auto* message = new CMessageBlock();
    message->WritePointer(queued.release());
    // A refusal (the thread is stopping) goes through OnRejected.
    if (lane == 0)
        Post(id, message);
    else
        m_lanes[lane - 1]->Post(id, message);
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
    Handle(id, message);
}

void CTrapDispatcher::Handle(int32_t, CMessageBlock* message)
{
    std::unique_ptr<CQueuedTrap> queued = TakeTrap(message);
    --m_pending;
    if (queued) {
        m_handler.ProcessTrap(queued->trap);
        ++m_processed;
    }
    // The tail of a burst is reported once the queue has room again.
    m_drops.ReportDue();
}

void CTrapDispatcher::OnRejected(int32_t id, CMessageBlock* message, CBaseObject* object)
{
    Discard(id, message);
    CMessageThread::OnRejected(id, message, object);
}

void CTrapDispatcher::Discard(int32_t id, CMessageBlock* message)
{
    if (id != kTrapV1 && id != kTrapV2c)
        return;
    if (std::unique_ptr<CQueuedTrap> queued = TakeTrap(message)) {
        --m_pending;
        ++m_discarded;
        m_drops.Count("discarded unhandled at stop", queued->trap.sourceAddress);
    }
}

void CTrapDispatcher::OnStop(CMessageBlock* message)
{
    m_drops.Flush();
    CMessageThread::OnStop(message);
}
