#include "server/config/traps/TrapDispatcher.h"

#include "server/runtime/Thread.h"

// One thread of the dispatcher: handles the traps of whichever source is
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

CTrapDispatcher::CTrapDispatcher(ITrapHandler& handler, uint16_t queueLimit, size_t lanes, size_t sourceLimit)
    : CMessageThread(0, 0xFFFF), m_handler(handler), m_queueLimit(queueLimit),
      m_sourceLimit(sourceLimit == 0 ? 1 : sourceLimit)
{
    CMessageThread::SetName("CTrapDispatcher");
    for (size_t i = 0; i < (lanes == 0 ? 1 : lanes); ++i)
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
        for (auto& [source, queued] : m_sources) {
            m_pending -= static_cast<uint32_t>(queued.traps.size());
            for (size_t i = 0; i < queued.traps.size(); ++i) {
                ++m_discarded;
                m_drops.Count("discarded unhandled at stop", source);
            }
            queued.traps.clear();
        }
        m_readySources.clear();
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

bool CTrapDispatcher::IsSilenced(const std::string& source, std::chrono::steady_clock::time_point now)
{
    auto found = m_silenced.find(source);
    if (found == m_silenced.end())
        return false;
    if (now < found->second && !m_handler.IsRegisteredSource(source))
        return true;
    m_silenced.erase(found);
    return false;
}

void CTrapDispatcher::Enqueue(netsnmp_pdu* pdu)
{
    CTrapRecord trap;
    if (!fw::traps::DecodeTrapPdu(*pdu, trap)) {
        ++m_ignored;
        m_drops.Count("trap not readable", fw::traps::SourceAddressOf(*pdu));
        return;
    }
    ++m_received;
    std::lock_guard<std::mutex> guard(m_queueLock);
    const char* refused = nullptr;
    if (m_stopping) {
        ++m_discarded;
        m_drops.Count("discarded unhandled at stop", trap.sourceAddress);
        return;
    }
    if (IsSilenced(trap.sourceAddress, std::chrono::steady_clock::now()))
        refused = kSilentSenderReason;
    else if (m_pending.load() >= m_queueLimit)
        refused = "queue full";
    else {
        auto found = m_sources.find(trap.sourceAddress);
        if (found != m_sources.end() && found->second.traps.size() >= m_sourceLimit)
            refused = kSourceFullReason;
    }
    if (refused != nullptr) {
        ++m_dropped;
        m_drops.Count(refused, trap.sourceAddress);
        return;
    }
    const std::string source = trap.sourceAddress;
    CSource& queued = m_sources[source];
    queued.traps.push_back(std::move(trap));
    ++m_pending;
    // A source already waiting, or under way, keeps its one place.
    if (!queued.busy && queued.traps.size() == 1) {
        m_readySources.push_back(source);
        m_ready.notify_one();
    }
}

void CTrapDispatcher::Work()
{
    std::unique_lock<std::mutex> guard(m_queueLock);
    for (;;) {
        m_ready.wait(guard, [this] { return m_stopping || !m_readySources.empty(); });
        if (m_stopping)
            return;
        const std::string source = std::move(m_readySources.front());
        m_readySources.pop_front();
        CSource& queued = m_sources[source];
        CTrapRecord trap = std::move(queued.traps.front());
        queued.traps.pop_front();
        queued.busy = true;
        --m_pending;
        guard.unlock();
        const ETrapSender sender = m_handler.ProcessTrap(trap);
        ++m_processed;
        // The tail of a burst is reported once the queue has room again.
        m_drops.ReportDue();
        guard.lock();
        CSource& after = m_sources[source];
        after.busy = false;
        if (sender == ETrapSender::kSilentAndUnknown && !m_stopping) {
            // Each of its waiting traps would wait out the same time-out.
            const auto now = std::chrono::steady_clock::now();
            m_silenced[source] = now + std::chrono::milliseconds(m_silentPeriod.load());
            for (const CTrapRecord& dropped : after.traps) {
                ++m_dropped;
                m_drops.Count(kSilentSenderReason, dropped.sourceAddress);
            }
            m_pending -= static_cast<uint32_t>(after.traps.size());
            after.traps.clear();
            // Forged sources are cheap: the list keeps only those still silenced.
            if (m_silenced.size() > 1024) {
                for (auto it = m_silenced.begin(); it != m_silenced.end();)
                    it = now < it->second ? std::next(it) : m_silenced.erase(it);
            }
        }
        if (after.traps.empty())
            m_sources.erase(source);
        else if (!m_stopping) {
            m_readySources.push_back(source);
            m_ready.notify_one();
        }
    }
}

void CTrapDispatcher::OnStop(CMessageBlock* message)
{
    StopLanes();
    m_drops.Flush();
    CMessageThread::OnStop(message);
}
