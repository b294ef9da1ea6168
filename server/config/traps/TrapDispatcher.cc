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
    : CMessageThread(0, 0xFFFF),
      m_handler(handler),
      m_limits(limits),
      m_room(limits.traps, limits.bytes, limits.perSender),
      // Bounded like the strangers' room.
      m_kept(kKeptLimit, m_room.StrangerBytes(), limits.keptFor),
      m_givenUp([this](const char* reason, const CQueued& kept) {
          // A boot trap that must go for room leaves what registers its
          // sender once it answers.
          if (reason == CTrapKeptStore::kTooManyReason && !kept.handed && !kept.registered &&
              fw::traps::IsBootTrap(kept.trap) && !kept.trap.sourceAddress.empty()) {
              m_bootRecords.Keep(kept.trap, kept.arrived != std::chrono::steady_clock::time_point() ? kept.arrived
                                                                                                   : Now(),
                                 kept.received, kept.firstSeen != std::chrono::steady_clock::time_point()
                                                    ? kept.firstSeen
                                                    : Now(),
                                 Now(), m_recordGone);
              return;
          }
          if (!kept.handed)
              Drop(reason, kept.trap.sourceAddress);
      }),
      m_bootRecords(kBootRecordBytes, limits.keptFor),
      m_recordGone([this](const char* reason, const std::string& address) { Drop(reason, address); }),
      m_backoff(limits.backoffEntries, limits.backoffFirst, limits.backoffMost),
      // A sender not seen for as long as the longest back-off is new again.
      m_seniority(limits.seniorityEntries, limits.backoffMost)
{
    CMessageThread::SetName("CTrapDispatcher");
    const size_t lanes = std::max<size_t>(limits.lanes, 1);
    m_quota[kProven] = lanes;
    m_quota[kNew] = lanes;
    m_quota[kSilent] = std::clamp<size_t>(limits.silentLanes, 1, lanes);
    m_quota[kStranger] = std::max<size_t>(limits.strangerLanes, 1);
    for (size_t i = 0; i < lanes; ++i)
        m_lanes.push_back(std::make_unique<CTrapLane>(*this, i, false));
    for (size_t i = 0; i < m_quota[kStranger]; ++i)
        m_lanes.push_back(std::make_unique<CTrapLane>(*this, i, true));
    CTrapProber::CBounds bounds;
    bounds.inFlight = limits.probes;
    bounds.perSecond = limits.requestsPerSecond;
    bounds.burst = limits.requestBurst;
    bounds.perTrap = limits.requestsPerTrap;
    bounds.idlePerSecond = limits.requestsIdlePerSecond;
    bounds.waiting = limits.probesWaiting;
    bounds.waitingFor = limits.keptFor;
    bounds.clock = limits.clock;
    m_prober = std::make_unique<CTrapProber>(
        bounds, [this](const CTrapRecord& trap) { return m_handler.ProbePreferences(trap); },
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
                m_room.Remove(queued);
                ++m_discarded;
                m_drops.Count(kDiscardedAtStopReason, queued.trap.sourceAddress);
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
            m_kept.Clear(kDiscardedAtStopReason, [this](const char* reason, const CQueued& kept) {
                if (kept.handed)
                    return;
                ++m_discarded;
                m_drops.Count(reason, kept.trap.sourceAddress);
            });
            m_bootRecords.Clear(kDiscardedAtStopReason, [this](const char* reason, const std::string& address) {
                ++m_discarded;
                m_drops.Count(reason, address);
            });
            KeptChanged();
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

void CTrapDispatcher::OnIdle()
{
    std::lock_guard<std::mutex> guard(m_queueLock);
    if (!m_stopping)
        ExpireKept();
}

std::chrono::steady_clock::time_point CTrapDispatcher::Now() const
{
    return m_limits.clock ? m_limits.clock() : std::chrono::steady_clock::now();
}

void CTrapDispatcher::ExpireKept()
{
    m_kept.Expire(Now(), m_givenUp);
    m_bootRecords.Expire(Now(), m_recordGone);
    KeptChanged();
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

bool CTrapDispatcher::KeepFewWaiting(CSender& sender, CQueued& queued)
{
    if (queued.registered || sender.traps.size() < kStrangerWaiting || sender.traps.back().registered)
        return false;
    // Full: the trap that would register it takes the latest other trap's
    // place, and any other is counted.
    auto other = std::find_if(sender.traps.rbegin(), sender.traps.rend(),
                              [](const CQueued& waiting) { return !fw::traps::IsBootTrap(waiting.trap); });
    if (!fw::traps::IsBootTrap(queued.trap) || other == sender.traps.rend()) {
        Drop(kBeingIdentifiedReason, queued.trap.sourceAddress);
        return true;
    }
    m_room.Remove(*other);
    if (const char* refused = m_room.Refusal(queued)) {
        m_room.Add(*other);
        Drop(refused, queued.trap.sourceAddress);
        return true;
    }
    Drop(kBeingIdentifiedReason, other->trap.sourceAddress);
    sender.traps.erase(std::next(other).base());
    sender.traps.push_back(std::move(queued));
    m_room.Add(sender.traps.back());
    return true;
}

void CTrapDispatcher::Enqueue(netsnmp_pdu* pdu)
{
    CQueued queued;
    const fw::traps::ETrapDecoded decoded = fw::traps::DecodeTrapPdu(*pdu, queued.trap);
    if (decoded != fw::traps::ETrapDecoded::kDecoded) {
        ++m_ignored;
        m_drops.Count(decoded == fw::traps::ETrapDecoded::kTooManyBindings ? fw::traps::kTooManyBindingsReason
                                                                            : kNotReadableReason,
                      fw::traps::SourceAddressOf(*pdu));
        return;
    }
    ++m_received;
    // Before the queue's lock: the handler's look-ups keep no lane waiting.
    CTrapOrigin origin = m_handler.OriginOf(queued.trap);
    queued.registered = origin.registered;
    queued.named = origin.named;
    queued.bytes = fw::traps::TrapRecordBytes(queued.trap) + origin.key.capacity();
    queued.received = std::time(nullptr);
    // A stranger's trap earns requests; one whose sender now waits to be
    // asked earns with its submission, not before: the request it earns
    // goes to the first in the asking order with its sender among them.
    if (!Admit(origin, std::move(queued)) && !origin.registered)
        m_prober->Earn();
}

bool CTrapDispatcher::Admit(const CTrapOrigin& origin, CQueued&& queued)
{
    std::unique_lock<std::mutex> guard(m_queueLock);
    if (m_stopping) {
        ++m_discarded;
        m_drops.Count(kDiscardedAtStopReason, queued.trap.sourceAddress);
        return false;
    }
    queued.arrived = Now();
    if (!origin.registered) {
        queued.firstSeen = m_seniority.Seen(queued.trap.sourceAddress, queued.arrived);
        m_bootRecords.Seen(queued.trap.sourceAddress, queued.arrived);
    }
    ExpireKept();
    auto found = m_senders.find(origin.key);
    // A sender with a trap waiting, under way or kept sends again: a real
    // unit's traps repeat, a spoofed fresh address's do not.
    const bool keptBefore = m_kept.Repeats(origin.key);
    // Or one seen before, its traps since gone.
    const bool seenBefore = !origin.registered && queued.firstSeen < queued.arrived;
    const bool repeats = found != m_senders.end() || keptBefore || seenBefore;
    if (keptBefore)
        KeptChanged();
    if (found != m_senders.end()) {
        CSender& known = found->second;
        // Each trap: its seniority grows while it waits.
        if (known.busy && !known.asked && !known.underWay.trap.sourceAddress.empty())
            m_prober->Repeats(origin.key);
        known.repeats = true;
        if (KeepFewWaiting(known, queued))
            return false;
    }
    if (const char* refused = m_room.Refusal(queued)) {
        Drop(refused, queued.trap.sourceAddress);
        return false;
    }
    CSender& sender = found != m_senders.end() ? found->second : m_senders[origin.key];
    sender.repeats = sender.repeats || repeats;
    sender.traps.push_back(std::move(queued));
    m_room.Add(sender.traps.back());
    // A sender already waiting, or under way, keeps its one place. The lane
    // woken finds the queue's lock free, instead of waiting at once for the
    // receive thread to let go of it.
    bool earned = false;
    if (!sender.busy && sender.traps.size() == 1 && MakeReady(origin.key, sender, true, &earned)) {
        guard.unlock();
        m_ready.notify_one();
    }
    return earned;
}

bool CTrapDispatcher::MakeReady(const std::string& key, CSender& sender, bool wakeLater, bool* earned)
{
    const EClass next = ClassOf(key, sender.traps.front());
    if (next == kStranger) {
        // Its address is asked first, beside the other strangers'; the trap
        // stays counted in the strangers' room meanwhile.
        sender.busy = true;
        sender.asked = false;
        sender.underWay = std::move(sender.traps.front());
        sender.traps.pop_front();
        if (!m_backoff.MayAsk(sender.underWay.trap.sourceAddress, Now())) {
            NotAsked(key, sender, kBackingOffReason);
            return false;
        }
        m_prober->Submit(key, sender.underWay.trap, sender.repeats, sender.underWay.named, sender.underWay.firstSeen,
                         m_backoff.FailedBefore(sender.underWay.trap.sourceAddress), earned != nullptr);
        if (earned != nullptr)
            *earned = true;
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
    const std::string& address = sender.underWay.trap.sourceAddress;
    switch (outcome) {
    case CTrapProber::kAnswered:
        m_backoff.Answered(address);
        [[fallthrough]];
    case CTrapProber::kNotAsked:
        sender.asked = true;
        m_readySenders[kStranger].push_back(key);
        m_strangerReady.notify_one();
        return;
    case CTrapProber::kSilent:
        // Nothing answers there: a lane would only wait out the same
        // time-out, and the address is left alone for a while.
        m_backoff.Failed(address, Now());
        NotAsked(key, sender, kNothingAnswersReason, true);
        return;
    case CTrapProber::kOverBound:
        NotAsked(key, sender, kOverBoundReason);
        return;
    }
}

void CTrapDispatcher::NotAsked(const std::string& key, CSender& sender, const char* reason, bool withWaiting)
{
    const auto notAsked = [&](CQueued&& silent) {
        m_room.Remove(silent);
        if (fw::traps::IsBootTrap(silent.trap))
            Keep(key, std::move(silent), sender.repeats || !sender.traps.empty(), reason != kOverBoundReason);
        else if (reason != kOverBoundReason || silent.registered ||
                 !m_bootRecords.KeepWaiting(silent.trap, silent.arrived, silent.received, silent.firstSeen, Now(),
                                            m_recordGone))
            Drop(reason, silent.trap.sourceAddress);
        else
            KeptChanged();  // not asked yet: kept, a few, until it is
    };
    notAsked(std::move(sender.underWay));
    sender.underWay = CQueued();
    // What it sent while its address was asked has the same answer.
    while (withWaiting && !sender.traps.empty()) {
        CQueued waiting = std::move(sender.traps.front());
        sender.traps.pop_front();
        notAsked(std::move(waiting));
    }
    sender.busy = false;
    if (sender.traps.empty())
        m_senders.erase(key);
    else
        MakeReady(key, sender);
}

bool CTrapDispatcher::TakeKept(const std::string& key, const CQueued& next, std::vector<CQueued>& kept)
{
    CQueued boot;
    if (m_kept.Take(key, boot)) {
        if (fw::traps::IsBootTrap(next.trap))
            m_givenUp(kBootTrapReplacedReason, boot);  // a newer boot trap stands for it
        else
            kept.push_back(std::move(boot));
    }
    // A stranger's record: its boot trap that left for room, and its traps
    // that were not asked.
    std::vector<CTrapBootRecords::CLate> late;
    if (!next.registered && m_bootRecords.TakeAll(next.trap.sourceAddress, late)) {
        for (CTrapBootRecords::CLate& trap : late) {
            const bool boot = fw::traps::IsBootTrap(trap.trap);
            if (boot && (!kept.empty() || fw::traps::IsBootTrap(next.trap))) {
                ++m_dropped;
                m_drops.Count(kBootTrapReplacedReason, trap.trap.sourceAddress);
                continue;
            }
            CQueued queued;
            queued.trap = std::move(trap.trap);
            queued.arrived = trap.arrived;
            queued.firstSeen = trap.arrived;
            queued.received = trap.received;
            queued.bytes = fw::traps::TrapRecordBytes(queued.trap) + key.capacity();
            kept.push_back(std::move(queued));
        }
    }
    KeptChanged();
    return !kept.empty();
}

void CTrapDispatcher::Keep(const std::string& key, CQueued&& queued, bool repeats, bool silent)
{
    const auto firstSeen = queued.firstSeen != std::chrono::steady_clock::time_point()
                               ? queued.firstSeen
                               : std::chrono::steady_clock::time_point::max();
    m_kept.Keep(key, std::move(queued), Now(), m_givenUp, repeats, silent, firstSeen);
    KeptChanged();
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
        m_room.Remove(queued);
        std::vector<CQueued> kept;
        const bool keptFirst = TakeKept(key, queued, kept);
        ++m_busy[served];
        guard.unlock();
        ETrapSender outcome = ETrapSender::kHandled;
        bool handled = true;
        // The first kept trap handled where nothing answered, if any.
        size_t silentAt = kept.size();
        for (size_t i = 0; keptFirst && i < kept.size(); ++i) {
            // The boot trap that did not register its sender goes first: the
            // traps after it are then the registered unit's. Each is logged
            // with the time it arrived.
            CQueued& late = kept[i];
            late.trap.received = late.received;
            outcome = m_handler.ProcessTrap(late.trap);
            late.trap.received = 0;
            if (!late.handed)
                ++m_processed;
            late.handed = true;
            if (outcome == ETrapSender::kSilent) {
                handled = false;
                silentAt = i;
                break;
            }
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
        const std::string address = queued.trap.sourceAddress;
        guard.lock();
        if (!handled) {
            // Still silent: the boot trap stays kept, and this trap would
            // only wait out the same time-out.
            Drop(kNothingAnswersReason, queued.trap.sourceAddress);
            // Its boot trap is kept again; the rest have the same answer.
            for (size_t i = silentAt + 1; i < kept.size(); ++i)
                Drop(kNothingAnswersReason, kept[i].trap.sourceAddress);
            if (fw::traps::IsBootTrap(kept[silentAt].trap))
                Keep(key, std::move(kept[silentAt]), true, !kept[silentAt].registered);
        } else if (keepIt) {
            const CSender& sender = m_senders[key];
            Keep(key, std::move(queued), sender.repeats || !sender.traps.empty(), !queued.registered);
        }
        AfterTrap(key, address, served, registered, outcome, moved ? &now : nullptr);
    }
}

void CTrapDispatcher::AfterTrap(const std::string& key, const std::string& address, EClass served, bool registered,
                                ETrapSender outcome, const CTrapOrigin* nowRegistered)
{
    --m_busy[served];
    if (!registered && outcome == ETrapSender::kSilent)
        m_backoff.Failed(address, Now());
    else if (!registered && outcome == ETrapSender::kAnswered)
        m_backoff.Answered(address);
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
            m_room.Remove(*trap);
            trap->registered = true;
            m_room.Add(*trap);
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
