#include "server/config/traps/TrapDispatcher.h"

#include <algorithm>

#include "server/runtime/Thread.h"

// One thread of the dispatcher: handles the traps of whichever sender is
// next, one at a time.
class CTrapLane : public CThread {
public:
    CTrapLane(CTrapDispatcher& dispatcher, size_t index, bool strangers)
        : CThread(0), m_dispatcher(dispatcher), m_strangers(strangers)
    {
        SetName(((strangers ? "CTrapDispatcher stranger lane " : "CTrapDispatcher lane ") + std::to_string(index))
                    .c_str());
    }
    ~CTrapLane() override { Join(); }
    void Wait() { Join(); }

    // The dispatcher's StopLanes ends the loop.
    void Stop() override {}
    int Run() override
    {
        m_dispatcher.Work(m_strangers);
        return 0;
    }

private:
    CTrapDispatcher& m_dispatcher;
    const bool m_strangers;
};

CTrapDispatcher::CTrapDispatcher(ITrapHandler& handler, const CTrapQueueLimits& limits)
    : CMessageThread(0, 0xFFFF), m_handler(handler), m_limits(limits)
{
    CMessageThread::SetName("CTrapDispatcher");
    const size_t lanes = std::max<size_t>(limits.lanes, 1);
    m_quota[kProven] = lanes;
    m_quota[kNew] = lanes;
    m_quota[kSilent] = std::clamp<size_t>(limits.silentLanes, 1, lanes);
    m_quota[kStranger] = std::max<size_t>(limits.strangerLanes, 1);
    m_strangerTraps = std::max<uint32_t>(limits.traps / 4, 1);
    m_strangerBytes = limits.bytes / 4;
    for (size_t i = 0; i < lanes; ++i)
        m_lanes.push_back(std::make_unique<CTrapLane>(*this, i, false));
    for (size_t i = 0; i < m_quota[kStranger]; ++i)
        m_lanes.push_back(std::make_unique<CTrapLane>(*this, i, true));
    m_prober = std::make_unique<CTrapProber>(
        limits.probes, [this](const CTrapRecord& trap) { return m_handler.ProbePreferences(trap); },
        [this](const std::string& key, CTrapProber::EOutcome outcome) { OnProbed(key, outcome); });
}

CTrapDispatcher::~CTrapDispatcher()
{
    Join();
    StopLanes();
    m_prober.reset();
    m_lanes.clear();
    m_drops.Flush();
}

int CTrapDispatcher::Run()
{
    m_prober->Start();
    for (auto& lane : m_lanes)
        lane->Start();
    const int result = CMessageThread::Run();
    StopLanes();
    m_prober->Join();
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
    {
        std::lock_guard<std::mutex> guard(m_queueLock);
        if (!m_stopping) {
            m_stopping = true;
            const auto discard = [this](const CQueued& queued) {
                Add(queued, -1);
                ++m_discarded;
                m_drops.Count("discarded unhandled at stop", queued.trap.sourceAddress);
            };
            for (auto& [key, sender] : m_senders) {
                for (CQueued& queued : sender.traps)
                    discard(queued);
                sender.traps.clear();
                // A stranger whose address is being asked: its trap goes
                // with the asking.
                if (sender.busy && !sender.underWay.trap.sourceAddress.empty()) {
                    discard(sender.underWay);
                    sender.underWay = CQueued();
                }
            }
            for (auto& ready : m_readySenders)
                ready.clear();
            for (auto& [key, kept] : m_kept) {
                if (kept.queued.handed)
                    continue;
                ++m_discarded;
                m_drops.Count("discarded unhandled at stop", kept.queued.trap.sourceAddress);
            }
            m_kept.clear();
            m_keptOrder.clear();
            m_keptBytes = 0;
            m_keptCount = 0;
        }
        m_ready.notify_all();
        m_strangerReady.notify_all();
    }
    // Outside the queue's lock: the prober reports to it.
    if (m_prober)
        m_prober->Stop();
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

void CTrapDispatcher::Add(const CQueued& queued, int sign)
{
    if (sign > 0) {
        ++m_pending;
        m_pendingBytes += queued.bytes;
        if (!queued.registered) {
            ++m_strangerPending;
            m_strangerPendingBytes += queued.bytes;
        } else {
            ++m_addressPending[queued.trap.sourceAddress];
        }
    } else {
        --m_pending;
        m_pendingBytes -= queued.bytes;
        if (!queued.registered) {
            --m_strangerPending;
            m_strangerPendingBytes -= queued.bytes;
        } else {
            auto found = m_addressPending.find(queued.trap.sourceAddress);
            if (found != m_addressPending.end() && --found->second == 0)
                m_addressPending.erase(found);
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
    if (found == m_standings.end())
        return kNew;
    return found->second ? kProven : kSilent;
}

const char* CTrapDispatcher::Refusal(const CQueued& queued, const CSender*) const
{
    // Each room is its own: strangers never take the registered senders'.
    if (!queued.registered) {
        if (m_strangerPending >= m_strangerTraps || m_strangerPendingBytes + queued.bytes > m_strangerBytes)
            return kStrangersShareFullReason;
        return nullptr;
    }
    const uint32_t registered = m_pending.load() - m_strangerPending;
    const size_t registeredBytes = m_pendingBytes.load() - m_strangerPendingBytes;
    if (registered >= m_limits.traps - m_strangerTraps ||
        registeredBytes + queued.bytes > m_limits.bytes - m_strangerBytes)
        return kQueueFullReason;
    auto found = m_addressPending.find(queued.trap.sourceAddress);
    if (found != m_addressPending.end() && found->second >= std::max<size_t>(m_limits.perSender, 1))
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
    Add(waiting, -1);
    if (const char* refused = Refusal(queued, nullptr)) {
        Add(waiting, +1);
        Drop(refused, queued.trap.sourceAddress);
        return true;
    }
    Drop(kBeingIdentifiedReason, waiting.trap.sourceAddress);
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
    std::unique_lock<std::mutex> guard(m_queueLock);
    if (m_stopping) {
        ++m_discarded;
        m_drops.Count("discarded unhandled at stop", queued.trap.sourceAddress);
        return;
    }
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
    // A sender already waiting, or under way, keeps its one place. The lane
    // woken finds the queue's lock free, instead of waiting at once for the
    // receive thread to let go of it.
    if (!sender.busy && sender.traps.size() == 1 && MakeReady(origin.key, sender, true)) {
        guard.unlock();
        m_ready.notify_one();
    }
}

bool CTrapDispatcher::MakeReady(const std::string& key, CSender& sender, bool wakeLater)
{
    const EClass next = ClassOf(key, sender.traps.front());
    if (next == kStranger) {
        // Its address is asked first, beside the other strangers'; the trap
        // stays counted in the strangers' room meanwhile.
        sender.busy = true;
        sender.asked = false;
        sender.underWay = std::move(sender.traps.front());
        sender.traps.pop_front();
        m_prober->Submit(key, sender.underWay.trap);
        return false;
    }
    m_readySenders[next].push_back(key);
    if (!wakeLater)
        m_ready.notify_one();
    return true;
}

void CTrapDispatcher::OnProbed(const std::string& key, CTrapProber::EOutcome outcome)
{
    std::lock_guard<std::mutex> guard(m_queueLock);
    auto found = m_senders.find(key);
    if (m_stopping || found == m_senders.end() || !found->second.busy || found->second.asked)
        return;
    CSender& sender = found->second;
    if (outcome != CTrapProber::kSilent) {
        sender.asked = true;
        m_readySenders[kStranger].push_back(key);
        m_strangerReady.notify_one();
        return;
    }
    // Nothing answers there: a lane would only wait out the same time-out.
    CQueued silent = std::move(sender.underWay);
    sender.underWay = CQueued();
    Add(silent, -1);
    if (fw::traps::IsBootTrap(silent.trap)) {
        Keep(key, std::move(silent));
    } else {
        Drop(kNothingAnswersReason, silent.trap.sourceAddress);
    }
    sender.busy = false;
    if (sender.traps.empty())
        m_senders.erase(found);
    else
        MakeReady(key, sender);
}

bool CTrapDispatcher::TakeKept(const std::string& key, const CQueued& next, CQueued& kept)
{
    auto found = m_kept.find(key);
    if (found == m_kept.end())
        return false;
    const bool replaced = fw::traps::IsBootTrap(next.trap);
    m_keptBytes -= found->second.queued.bytes;
    CountKept(found->second.queued, -1);
    if (replaced)
        GiveUpKept(kBootTrapReplacedReason, found->second.queued);
    else
        kept = std::move(found->second.queued);
    m_kept.erase(found);
    return !replaced;
}

void CTrapDispatcher::GiveUpKept(const char* reason, const CQueued& kept)
{
    // One the handler had was counted there.
    if (!kept.handed)
        Drop(reason, kept.trap.sourceAddress);
}

void CTrapDispatcher::CountKept(const CQueued& kept, int sign)
{
    if (!kept.handed)
        m_keptCount += sign;
}

void CTrapDispatcher::Keep(const std::string& key, CQueued&& queued)
{
    auto found = m_kept.find(key);
    if (found != m_kept.end()) {
        GiveUpKept(kBootTrapReplacedReason, found->second.queued);
        CountKept(found->second.queued, -1);
        m_keptBytes -= found->second.queued.bytes;
        m_kept.erase(found);
    }
    // Bounded like the strangers' room: past it, the longest kept goes.
    while (!m_keptOrder.empty() && (m_kept.size() >= kKeptLimit || m_keptBytes + queued.bytes > m_strangerBytes)) {
        const auto [oldest, order] = m_keptOrder.front();
        m_keptOrder.pop_front();
        auto stale = m_kept.find(oldest);
        if (stale == m_kept.end() || stale->second.order != order)
            continue;
        GiveUpKept(kKeptTooLongReason, stale->second.queued);
        CountKept(stale->second.queued, -1);
        m_keptBytes -= stale->second.queued.bytes;
        m_kept.erase(stale);
    }
    // Entries of keys taken or replaced since stay in the order until they
    // reach its front: it is trimmed when it grows past twice the kept.
    if (m_keptOrder.size() > 2 * kKeptLimit) {
        std::deque<std::pair<std::string, uint64_t>> live;
        for (auto& entry : m_keptOrder) {
            auto kept = m_kept.find(entry.first);
            if (kept != m_kept.end() && kept->second.order == entry.second)
                live.push_back(std::move(entry));
        }
        m_keptOrder.swap(live);
    }
    const uint64_t order = ++m_keptSerial;
    m_keptBytes += queued.bytes;
    CountKept(queued, +1);
    m_kept[key] = CKept{std::move(queued), order};
    m_keptOrder.emplace_back(key, order);
}

CTrapDispatcher::EClass CTrapDispatcher::NextClass(bool strangers) const
{
    if (strangers)
        return m_readySenders[kStranger].empty() ? kClasses : kStranger;
    for (int c = kProven; c < kStranger; ++c) {
        if (!m_readySenders[c].empty() && m_busy[c] < m_quota[c])
            return static_cast<EClass>(c);
    }
    return kClasses;
}

void CTrapDispatcher::Work(bool strangers)
{
    std::unique_lock<std::mutex> guard(m_queueLock);
    for (;;) {
        (strangers ? m_strangerReady : m_ready).wait(guard, [this, strangers] {
            return m_stopping || NextClass(strangers) != kClasses;
        });
        if (m_stopping)
            return;
        const EClass served = NextClass(strangers);
        const std::string key = std::move(m_readySenders[served].front());
        m_readySenders[served].pop_front();
        CSender& sender = m_senders[key];
        CQueued queued;
        if (sender.asked) {
            queued = std::move(sender.underWay);
            sender.underWay = CQueued();
            sender.asked = false;
        } else {
            queued = std::move(sender.traps.front());
            sender.traps.pop_front();
        }
        sender.busy = true;
        Add(queued, -1);
        CQueued kept;
        const bool keptFirst = TakeKept(key, queued, kept);
        ++m_busy[served];
        guard.unlock();
        ETrapSender outcome = ETrapSender::kHandled;
        bool handled = true;
        if (keptFirst) {
            // The boot trap that did not register its sender goes first: the
            // traps after it are then the registered unit's.
            outcome = m_handler.ProcessTrap(kept.trap);
            handled = outcome != ETrapSender::kSilent;
            if (!kept.handed)
                ++m_processed;
            kept.handed = true;
        }
        const bool keepIt = [&] {
            if (!handled)
                return false;
            outcome = m_handler.ProcessTrap(queued.trap);
            ++m_processed;
            queued.handed = true;
            return outcome == ETrapSender::kSilent && fw::traps::IsBootTrap(queued.trap);
        }();
        // A stranger that proved itself leaves the strangers' room at once.
        CTrapOrigin now;
        const bool moved = !queued.registered && outcome == ETrapSender::kAnswered &&
                           (now = m_handler.OriginOf(queued.trap)).registered;
        // The tail of a burst is reported once the queue has room again.
        m_drops.ReportDue();
        const bool registered = queued.registered;
        guard.lock();
        if (!handled) {
            // Still silent: the boot trap stays kept, and this trap would
            // only wait out the same time-out.
            Drop(kNothingAnswersReason, queued.trap.sourceAddress);
            Keep(key, std::move(kept));
        } else if (keepIt) {
            Keep(key, std::move(queued));
        }
        AfterTrap(key, served, registered, outcome, moved ? &now : nullptr);
    }
}

void CTrapDispatcher::AfterTrap(const std::string& key, EClass served, bool registered, ETrapSender outcome,
                                const CTrapOrigin* nowRegistered)
{
    --m_busy[served];
    if (registered && outcome != ETrapSender::kHandled) {
        // A registered unit that answered is served first from now on; one
        // silent waits with the others silent, and holds no lane of those
        // that answer.
        if (m_standings.size() >= kStandingsLimit && m_standings.count(key) == 0)
            m_standings.clear();
        m_standings[key] = outcome == ETrapSender::kAnswered;
    }
    CSender& sender = m_senders[key];
    sender.busy = false;
    if (nowRegistered != nullptr && !sender.traps.empty() && !m_stopping) {
        // Its waiting trap is a registered sender's now, ahead of any it
        // sent since as registered.
        const bool sameKey = nowRegistered->key == key;
        CSender& registeredSender = sameKey ? sender : m_senders[nowRegistered->key];
        const bool wasIdle = !sameKey && registeredSender.traps.empty() && !registeredSender.busy;
        std::deque<CQueued> waiting;
        waiting.swap(sender.traps);
        for (auto trap = waiting.rbegin(); trap != waiting.rend(); ++trap) {
            Add(*trap, -1);
            trap->registered = true;
            Add(*trap, +1);
            registeredSender.traps.push_front(std::move(*trap));
        }
        if (wasIdle)
            MakeReady(nowRegistered->key, registeredSender);
    }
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
