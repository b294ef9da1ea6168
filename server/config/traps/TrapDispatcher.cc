#include "server/config/traps/TrapDispatcher.h"

#include <algorithm>

#include "server/runtime/Thread.h"

// One thread of the dispatcher: handles the traps of whichever sender is
// next, one at a time.
class CTrapLane : public CThread {
public:
    CTrapLane(CTrapDispatcher& dispatcher, size_t index) : CThread(0), m_dispatcher(dispatcher)
    {
        SetName(("CTrapDispatcher lane " + std::to_string(index)).c_str());
    }
    ~CTrapLane() override { Join(); }
    void Wait() { Join(); }

    // The dispatcher's StopLanes ends the loop.
    void Stop() override {}
    int Run() override
    {
        m_dispatcher.Work();
        return 0;
    }

private:
    CTrapDispatcher& m_dispatcher;
};

CTrapDispatcher::CTrapDispatcher(ITrapHandler& handler, const CTrapQueueLimits& limits)
    : CMessageThread(0, 0xFFFF), m_handler(handler), m_limits(limits)
{
    CMessageThread::SetName("CTrapDispatcher");
    const size_t lanes = std::max<size_t>(limits.lanes, 1);
    m_quota[kProven] = lanes;
    m_quota[kUnproven] = std::clamp<size_t>(limits.unprovenLanes, 1, lanes);
    m_quota[kStranger] = std::clamp<size_t>(limits.strangerLanes, 1, lanes);
    for (size_t i = 0; i < lanes; ++i)
        m_lanes.push_back(std::make_unique<CTrapLane>(*this, i));
}

CTrapDispatcher::~CTrapDispatcher()
{
    Join();
    StopLanes();
    m_lanes.clear();
    m_drops.Flush();
}

int CTrapDispatcher::Run()
{
    for (auto& lane : m_lanes)
        lane->Start();
    const int result = CMessageThread::Run();
    StopLanes();
    for (auto& lane : m_lanes)
        lane->Wait();
    return result;
}

void CTrapDispatcher::Abort()
{
    StopLanes();
    CMessageThread::Abort();
}

void CTrapDispatcher::StopLanes()
{
    std::lock_guard<std::mutex> guard(m_queueLock);
    if (!m_stopping) {
        m_stopping = true;
        for (auto& [key, sender] : m_senders) {
            for (CQueued& queued : sender.traps) {
                Add(queued, -1);
                ++m_discarded;
                m_drops.Count("discarded unhandled at stop", queued.trap.sourceAddress);
            }
            sender.traps.clear();
        }
        for (auto& ready : m_readySenders)
            ready.clear();
    }
    m_ready.notify_all();
}

void CTrapDispatcher::ProcessTrapSnmpV1(netsnmp_pdu* pdu)
{
    Enqueue(pdu);
}

void CTrapDispatcher::ProcessTrapSnmpV2c(netsnmp_pdu* pdu)
{
    Enqueue(pdu);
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

void CTrapDispatcher::Add(CQueued& queued, int sign)
{
    if (sign > 0) {
        ++m_pending;
        m_pendingBytes += queued.bytes;
        if (!queued.proven) {
            ++m_unprovenPending;
            m_unprovenBytes += queued.bytes;
        }
    } else {
        --m_pending;
        m_pendingBytes -= queued.bytes;
        if (!queued.proven) {
            --m_unprovenPending;
            m_unprovenBytes -= queued.bytes;
        }
    }
}

void CTrapDispatcher::Drop(const char* reason, const std::string& source)
{
    ++m_dropped;
    m_drops.Count(reason, source);
}

CTrapDispatcher::EClass CTrapDispatcher::ClassOf(const std::string& key, const CQueued& next) const
{
    if (!next.registered)
        return kStranger;
    auto found = m_standings.find(key);
    return found != m_standings.end() && found->second ? kProven : kUnproven;
}

const char* CTrapDispatcher::Refusal(const CQueued& queued, const CSender* sender) const
{
    if (m_pending.load() >= m_limits.traps || m_pendingBytes.load() + queued.bytes > m_limits.bytes)
        return kQueueFullReason;
    // Half the queue stays for the units that answer.
    if (!queued.proven &&
        (m_unprovenPending >= m_limits.traps / 2 || m_unprovenBytes + queued.bytes > m_limits.bytes / 2))
        return kUnprovenShareFullReason;
    if (sender != nullptr && sender->traps.size() >= std::max<size_t>(m_limits.perSender, 1))
        return kSourceFullReason;
    return nullptr;
}

bool CTrapDispatcher::KeepOneWaiting(CSender& sender, CQueued& queued)
{
    if (queued.registered || sender.traps.empty() || sender.traps.back().registered)
        return false;
    CQueued& waiting = sender.traps.back();
    // The trap that would register it is the one worth its next try.
    if (fw::traps::IsBootTrap(waiting.trap) && !fw::traps::IsBootTrap(queued.trap)) {
        Drop(kBeingIdentifiedReason, queued.trap.sourceAddress);
        return true;
    }
    if (const char* refused = Refusal(queued, nullptr)) {
        Drop(refused, queued.trap.sourceAddress);
        return true;
    }
    Drop(kBeingIdentifiedReason, waiting.trap.sourceAddress);
    Add(waiting, -1);
    waiting = std::move(queued);
    Add(waiting, +1);
    return true;
}

void CTrapDispatcher::Enqueue(netsnmp_pdu* pdu)
{
    CQueued queued;
    const fw::traps::ETrapDecoded decoded = fw::traps::DecodeTrapPdu(*pdu, queued.trap);
    if (decoded != fw::traps::ETrapDecoded::kDecoded) {
        ++m_ignored;
        m_drops.Count(decoded == fw::traps::ETrapDecoded::kTooManyBindings ? fw::traps::kTooManyBindingsReason
                                                                            : "trap not readable",
                      fw::traps::SourceAddressOf(*pdu));
        return;
    }
    ++m_received;
    // Before the queue's lock: the handler's look-ups keep no lane waiting.
    CTrapOrigin origin = m_handler.OriginOf(queued.trap);
    queued.registered = origin.registered;
    queued.bytes = fw::traps::TrapRecordBytes(queued.trap) + origin.key.capacity();
    std::lock_guard<std::mutex> guard(m_queueLock);
    if (m_stopping) {
        ++m_discarded;
        m_drops.Count("discarded unhandled at stop", queued.trap.sourceAddress);
        return;
    }
    queued.proven = ClassOf(origin.key, queued) == kProven;
    auto found = m_senders.find(origin.key);
    if (found != m_senders.end() && KeepOneWaiting(found->second, queued))
        return;
    if (const char* refused = Refusal(queued, found == m_senders.end() ? nullptr : &found->second)) {
        Drop(refused, queued.trap.sourceAddress);
        return;
    }
    CSender& sender = found != m_senders.end() ? found->second : m_senders[origin.key];
    sender.traps.push_back(std::move(queued));
    Add(sender.traps.back(), +1);
    // A sender already waiting, or under way, keeps its one place.
    if (!sender.busy && sender.traps.size() == 1)
        MakeReady(origin.key, sender);
}

void CTrapDispatcher::MakeReady(const std::string& key, const CSender& sender)
{
    m_readySenders[ClassOf(key, sender.traps.front())].push_back(key);
    m_ready.notify_one();
}

CTrapDispatcher::EClass CTrapDispatcher::NextClass() const
{
    for (int c = kProven; c < kClasses; ++c) {
        if (!m_readySenders[c].empty() && m_busy[c] < m_quota[c])
            return static_cast<EClass>(c);
    }
    return kClasses;
}

void CTrapDispatcher::Work()
{
    std::unique_lock<std::mutex> guard(m_queueLock);
    for (;;) {
        m_ready.wait(guard, [this] { return m_stopping || NextClass() != kClasses; });
        if (m_stopping)
            return;
        const EClass served = NextClass();
        const std::string key = std::move(m_readySenders[served].front());
        m_readySenders[served].pop_front();
        CSender& sender = m_senders[key];
        CQueued queued = std::move(sender.traps.front());
        sender.traps.pop_front();
        sender.busy = true;
        Add(queued, -1);
        ++m_busy[served];
        guard.unlock();
        const ETrapSender outcome = m_handler.ProcessTrap(queued.trap);
        ++m_processed;
        // The tail of a burst is reported once the queue has room again.
        m_drops.ReportDue();
        guard.lock();
        AfterTrap(key, served, queued.registered, outcome);
    }
}

void CTrapDispatcher::AfterTrap(const std::string& key, EClass served, bool registered, ETrapSender outcome)
{
    --m_busy[served];
    if (registered && outcome != ETrapSender::kHandled) {
        // A registered unit that answered is served first from now on; one
        // silent waits with the others not proven, and holds no lane of
        // those that answer.
        if (outcome == ETrapSender::kSilent) {
            m_standings.erase(key);
        } else {
            if (m_standings.size() >= kStandingsLimit && m_standings.count(key) == 0)
                m_standings.clear();
            m_standings[key] = true;
        }
    }
    CSender& sender = m_senders[key];
    sender.busy = false;
    // This lane looks for its next trap at once: a sender waiting for the
    // quota it leaves is taken then.
    if (sender.traps.empty())
        m_senders.erase(key);
    else if (!m_stopping)
        MakeReady(key, sender);
}

void CTrapDispatcher::OnStop(CMessageBlock* message)
{
    StopLanes();
    m_drops.Flush();
    CMessageThread::OnStop(message);
}
