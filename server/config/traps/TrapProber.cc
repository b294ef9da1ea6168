#include "server/config/traps/TrapProber.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>
#include <net-snmp/library/large_fd_set.h>

#include "server/runtime/Thread.h"

class CTrapProberThread : public CThread {
public:
    explicit CTrapProberThread(CTrapProber& prober) : m_prober(prober) { SetName("CTrapProber"); }
    ~CTrapProberThread() override { Join(); }
    void Wait() { Join(); }
    void Stop() override { m_prober.Stop(); }
    int Run() override
    {
        m_prober.Loop();
        return 0;
    }

private:
    CTrapProber& m_prober;
};

// One socket of the library's: requests with one set of preferences, each
// sent to its own address.
struct CTrapProber::CSession {
    void* handle = nullptr;
    int socket = -1;
    std::string community;
};

namespace {

// sysUpTime.0: every agent has it, and any answer (an error included) tells
// that something answers there.
const oid kProbedOid[] = {1, 3, 6, 1, 2, 1, 1, 3, 0};

std::string SessionKey(const CSnmpPreferences& prefs)
{
    return std::to_string(prefs.version) + '/' + std::to_string(prefs.timeout) + '/' + prefs.community.str();
}

// How often the requests' time-outs are looked at while some are out: their
// outcome is known at most this late.
constexpr int kTimeoutTickMs = 50;

// A request's time-out, a second when its preferences give none.
std::chrono::milliseconds RequestTimeout(const CSnmpPreferences& prefs)
{
    return std::chrono::milliseconds(prefs.timeout > 0 ? prefs.timeout : 1000);
}

}  // namespace

CTrapProber::CTrapProber(const CBounds& bounds, CPreferences preferences, CDone done)
    : m_bounds(bounds),
      m_preferences(std::move(preferences)),
      m_done(std::move(done)),
      m_budget(bounds.perSecond, bounds.burst, bounds.perTrap, bounds.idlePerSecond, Now())
{
}

std::chrono::steady_clock::time_point CTrapProber::Now() const
{
    return m_bounds.clock ? m_bounds.clock() : std::chrono::steady_clock::now();
}

CTrapProber::~CTrapProber()
{
    Stop();
    Join();
    CloseSessions();
    for (int fd : m_wake)
        if (fd >= 0)
            close(fd);
}

bool CTrapProber::Start()
{
    int wake[2];
    if (pipe2(wake, O_NONBLOCK | O_CLOEXEC) != 0)
        return false;
    {
        // Under the lock: the receive thread may already be submitting.
        std::lock_guard<std::mutex> guard(m_lock);
        m_wake[0] = wake[0];
        m_wake[1] = wake[1];
    }
    m_thread = std::make_unique<CTrapProberThread>(*this);
    return m_thread->Start();
}

void CTrapProber::Stop()
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_stopping = true;
        m_waiting.clear();
        m_named.clear();
        m_repeating.clear();
    }
    Wake();
}

void CTrapProber::Join()
{
    if (m_thread)
        m_thread->Wait();
}

void CTrapProber::Wake()
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_wake[1] >= 0) {
        const char byte = 0;
        [[maybe_unused]] ssize_t written = write(m_wake[1], &byte, 1);
    }
}

void CTrapProber::Submit(const std::string& key, const CTrapRecord& trap, bool repeats, bool named,
                         std::chrono::steady_clock::time_point firstSeen, bool failedBefore, bool earns)
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_stopping)
            return;
        if (earns)
            ++m_earned;  // the wake below stands for Earn's
        const auto now = Now();
        const auto first = firstSeen == std::chrono::steady_clock::time_point() ? now : std::min(firstSeen, now);
        (repeats ? m_repeating : named ? m_named : m_waiting)
            .push_back(CWaiting{key, trap, now, first, now, failedBefore});
        BoundWaiting();
    }
    Wake();
}

std::deque<CTrapProber::CWaiting>::iterator CTrapProber::MostSenior()
{
    // Not asked before, then the most senior, then the longest waiting.
    return std::min_element(m_repeating.begin(), m_repeating.end(), [](const CWaiting& a, const CWaiting& b) {
        if (a.failedBefore != b.failedBefore)
            return !a.failedBefore;
        if (a.Seniority() != b.Seniority())
            return a.Seniority() > b.Seniority();
        return a.since < b.since;
    });
}

std::deque<CTrapProber::CWaiting>::iterator CTrapProber::LeastSenior()
{
    return std::min_element(m_repeating.begin(), m_repeating.end(), [](const CWaiting& a, const CWaiting& b) {
        if (a.failedBefore != b.failedBefore)
            return a.failedBefore;
        if (a.Seniority() != b.Seniority())
            return a.Seniority() < b.Seniority();
        return a.since < b.since;
    });
}

void CTrapProber::BoundWaiting()
{
    // Past the bound the lowest ranked goes unasked: one asked before where
    // nothing answered, then the longest waiting of the one-shot senders,
    // one naming no MAC address first, then the least senior repeating one.
    while (m_waiting.size() + m_named.size() + m_repeating.size() > std::max<size_t>(m_bounds.waiting, 1)) {
        std::deque<CWaiting>* from = nullptr;
        std::deque<CWaiting>::iterator out;
        for (std::deque<CWaiting>* waiting : {&m_waiting, &m_named, &m_repeating}) {
            out = std::find_if(waiting->begin(), waiting->end(), [](const CWaiting& w) { return w.failedBefore; });
            if (out != waiting->end()) {
                from = waiting;
                break;
            }
        }
        if (from == nullptr) {
            from = !m_waiting.empty() ? &m_waiting : !m_named.empty() ? &m_named : &m_repeating;
            out = from == &m_repeating ? LeastSenior() : from->begin();
        }
        m_givenUp.push_back(std::move(out->key));
        from->erase(out);
    }
}

void CTrapProber::Repeats(const std::string& key)
{
    std::lock_guard<std::mutex> guard(m_lock);
    const auto now = Now();
    const auto same = [&](const CWaiting& waiting) { return waiting.key == key; };
    auto repeating = std::find_if(m_repeating.begin(), m_repeating.end(), same);
    if (repeating != m_repeating.end()) {
        repeating->lastSeen = std::max(repeating->lastSeen, now);
        return;
    }
    std::deque<CWaiting>* from = &m_named;
    auto found = std::find_if(from->begin(), from->end(), same);
    if (found == from->end()) {
        from = &m_waiting;
        found = std::find_if(from->begin(), from->end(), same);
        if (found == from->end())
            return;
    }
    // It waits as long as it did: its place among the repeating is by its
    // first trap.
    CWaiting moved = std::move(*found);
    moved.lastSeen = std::max(moved.lastSeen, now);
    from->erase(found);
    auto place = std::find_if(m_repeating.begin(), m_repeating.end(),
                              [&](const CWaiting& waiting) { return waiting.since > moved.since; });
    m_repeating.insert(place, std::move(moved));
}

void CTrapProber::Earn()
{
    // Exactly one trap reaches the count the prober waits for.
    if (m_earned.fetch_add(1) + 1 == m_wakeAtEarned.load())
        Wake();
}

size_t CTrapProber::GetWaitingCount()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_waiting.size() + m_named.size() + m_repeating.size();
}

CTrapProber::CSession* CTrapProber::SessionFor(const CSnmpPreferences& prefs)
{
    const std::string key = SessionKey(prefs);
    auto found = m_sessions.find(key);
    if (found != m_sessions.end())
        return found->second.get();
    auto session = std::make_unique<CSession>();
    session->community = prefs.community.str();
    netsnmp_session record;
    snmp_sess_init(&record);
    record.version = prefs.version == 0 ? SNMP_VERSION_1 : SNMP_VERSION_2c;
    // The address only makes the socket; each request names its own.
    char peer[] = "udp:127.0.0.1:161";
    record.peername = peer;
    record.community = reinterpret_cast<u_char*>(session->community.data());
    record.community_len = session->community.size();
    record.timeout = static_cast<long>(RequestTimeout(prefs).count()) * 1000L;
    // Retries are the prober's own, each paid for as it goes out.
    record.retries = 0;
    record.callback = &CTrapProber::OnResponse;
    record.myvoid = this;
    session->handle = snmp_sess_open(&record);
    if (session->handle == nullptr)
        return nullptr;
    netsnmp_transport* transport = snmp_sess_transport(session->handle);
    session->socket = transport != nullptr ? transport->sock : -1;
    if (session->socket < 0) {
        snmp_sess_close(session->handle);
        return nullptr;
    }
    return (m_sessions[key] = std::move(session)).get();
}

void CTrapProber::Start(const CWaiting& waiting)
{
    const std::vector<CSnmpPreferences> asked = m_preferences(waiting.trap);
    in_addr address{};
    if (asked.empty() || inet_pton(AF_INET, waiting.trap.sourceAddress.c_str(), &address) != 1) {
        m_finished.emplace_back(waiting.key, kNotAsked);
        return;
    }
    CProbe probe;
    probe.key = waiting.key;
    probe.address = address.s_addr;
    int rounds = 0;
    for (const CSnmpPreferences& prefs : asked)
        rounds = std::max(rounds, 1 + std::max(prefs.retries, 0));
    for (int round = 0; round < rounds; ++round) {
        for (const CSnmpPreferences& prefs : asked) {
            CSession* session = round <= std::max(prefs.retries, 0) ? SessionFor(prefs) : nullptr;
            const std::chrono::milliseconds timeout = RequestTimeout(prefs);
            if (session != nullptr)
                probe.plan.push_back(CRequest{session, prefs.port, round, timeout});
        }
    }
    if (probe.plan.empty()) {
        m_finished.emplace_back(waiting.key, kNotAsked);
        return;
    }
    const uint64_t id = m_nextId++;
    CProbe& placed = m_probes.emplace(id, std::move(probe)).first->second;
    ++m_inFlight;
    SendNext(id, placed);
}

void CTrapProber::SendNext(uint64_t id, CProbe& probe)
{
    const CRequest& request = probe.plan[probe.next++];
    m_budget.Take(1, Now());
    ++m_requests;
    netsnmp_pdu* pdu = snmp_pdu_create(SNMP_MSG_GET);
    snmp_add_null_var(pdu, kProbedOid, sizeof kProbedOid / sizeof kProbedOid[0]);
    // The request goes to the trap's source, at the preferences' port; the
    // library frees this with the request.
    auto* to = static_cast<netsnmp_indexed_addr_pair*>(calloc(1, sizeof(netsnmp_indexed_addr_pair)));
    to->remote_addr.sin.sin_family = AF_INET;
    to->remote_addr.sin.sin_addr.s_addr = probe.address;
    to->remote_addr.sin.sin_port = htons(request.port);
    pdu->transport_data = to;
    pdu->transport_data_length = sizeof(netsnmp_indexed_addr_pair);
    if (snmp_sess_async_send(request.session->handle, pdu, &CTrapProber::OnResponse,
                             reinterpret_cast<void*>(static_cast<uintptr_t>(id))) == 0)
        snmp_free_pdu(pdu);
    else
        ++probe.outstanding;
    const bool sameRound = probe.next < probe.plan.size() && probe.plan[probe.next].round == request.round;
    if (sameRound || (probe.outstanding == 0 && probe.next < probe.plan.size()))
        Queue(id, probe);
    else if (probe.outstanding == 0)
        Finish(m_probes.find(id), kSilent);
}

void CTrapProber::Queue(uint64_t id, CProbe& probe)
{
    if (!probe.due) {
        probe.due = true;
        // In real time, as the library's time-outs go.
        m_due.push_back(CDue{id, std::chrono::steady_clock::now()});
    }
}

void CTrapProber::Finish(std::unordered_map<uint64_t, CProbe>::iterator probe, EOutcome outcome)
{
    m_finished.emplace_back(std::move(probe->second.key), outcome);
    --m_inFlight;
    m_probes.erase(probe);
}

bool CTrapProber::SendPaid()
{
    const auto now = std::chrono::steady_clock::now();
    // A later request that waited past its time-out for the bound is not
    // sent: its probe ends with what is out.
    while (!m_due.empty()) {
        const auto found = m_probes.find(m_due.front().id);
        if (found != m_probes.end()) {
            CProbe& probe = found->second;
            if (!probe.answered && probe.next < probe.plan.size() &&
                now - m_due.front().since <= probe.plan[probe.next].timeout)
                break;
            probe.due = false;
            probe.next = probe.plan.size();
            m_due.pop_front();
            if (!probe.answered && probe.outstanding == 0)
                Finish(found, kSilent);
            continue;
        }
        m_due.pop_front();
    }
    const size_t limit = std::max<size_t>(m_bounds.inFlight, 1);
    for (;;) {
        std::optional<CWaiting> starting;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            // Taken in under the lock Submit counts a trap's earning under,
            // with its sender's place: the request a trap earns is never
            // spent before its sender waits with the others, and the budget
            // a sender is asked from holds what its own trap earned.
            m_budget.Earn(m_earned.exchange(0), Now());
            if (m_budget.UntilNext(Now()) != std::chrono::steady_clock::duration::zero())
                break;
            // Every other address asked is a repeating sender's while both
            // wait: a flood of spoofed addresses that repeat does not keep a
            // new unit waiting behind it either.
            // Either turn's newest not asked before; one where nothing
            // answered before only when no other waits.
            const auto fresh = [](std::deque<CWaiting>& from) {
                auto found = std::find_if(from.rbegin(), from.rend(), [](const CWaiting& w) { return !w.failedBefore; });
                return found == from.rend() ? from.end() : std::next(found).base();
            };
            std::deque<CWaiting>::iterator senior = m_repeating.empty() ? m_repeating.end() : MostSenior();
            std::deque<CWaiting>* oneShotFrom = &m_named;
            std::deque<CWaiting>::iterator oneShot = fresh(m_named);
            if (oneShot == m_named.end()) {
                oneShotFrom = &m_waiting;
                oneShot = fresh(m_waiting);
            }
            const bool seniorFresh = senior != m_repeating.end() && !senior->failedBefore;
            const bool oneShotFresh = oneShot != oneShotFrom->end();
            if (!oneShotFresh && !m_named.empty()) {
                oneShotFrom = &m_named;
                oneShot = std::prev(m_named.end());
            } else if (!oneShotFresh && !m_waiting.empty()) {
                oneShotFrom = &m_waiting;
                oneShot = std::prev(m_waiting.end());
            }
            const bool anyOneShot = oneShot != oneShotFrom->end();
            const bool anyRepeating = senior != m_repeating.end();
            bool repeating = anyRepeating && (!anyOneShot || m_repeatingTurn);
            // Proof first: asked before and silent goes behind the rest.
            if (repeating && !seniorFresh && oneShotFresh)
                repeating = false;
            else if (!repeating && anyRepeating && !oneShotFresh && seniorFresh)
                repeating = true;
            if (m_inFlight.load() < limit && (anyRepeating || anyOneShot)) {
                std::deque<CWaiting>& from = repeating ? m_repeating : *oneShotFrom;
                const auto taken = repeating ? senior : oneShot;
                starting.emplace(std::move(*taken));
                from.erase(taken);
                m_repeatingTurn = !repeating;
            }
        }
        if (starting) {
            Start(*starting);
            continue;
        }
        if (m_due.empty())
            break;
        const uint64_t id = m_due.front().id;
        m_due.pop_front();
        const auto found = m_probes.find(id);
        if (found == m_probes.end())
            continue;
        found->second.due = false;
        if (!found->second.answered && found->second.next < found->second.plan.size())
            SendNext(id, found->second);
    }
    std::lock_guard<std::mutex> guard(m_lock);
    return ((!m_waiting.empty() || !m_named.empty() || !m_repeating.empty()) && m_inFlight.load() < limit) ||
           !m_due.empty();
}

int CTrapProber::OnResponse(int operation, struct snmp_session* session, int, struct snmp_pdu*, void* magic)
{
    auto* self = static_cast<CTrapProber*>(session != nullptr ? session->myvoid : nullptr);
    if (self != nullptr)
        self->Outcome(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(magic)),
                      operation == NETSNMP_CALLBACK_OP_RECEIVED_MESSAGE);
    return 1;
}

void CTrapProber::Outcome(uint64_t id, bool answered)
{
    auto found = m_probes.find(id);
    if (found == m_probes.end())
        return;
    CProbe& probe = found->second;
    --probe.outstanding;
    if (answered && !probe.answered) {
        // Known at the first answer; the other requests end unheeded, the
        // rest of the plan is not sent.
        probe.answered = true;
        probe.next = probe.plan.size();
        m_finished.emplace_back(probe.key, kAnswered);
        --m_inFlight;
    }
    if (probe.outstanding > 0)
        return;
    if (probe.answered)
        m_probes.erase(found);
    else if (probe.next < probe.plan.size())
        Queue(id, probe);  // the next round, after this one's time-outs
    else
        Finish(found, kSilent);
}

void CTrapProber::Loop()
{
    auto lastTick = std::chrono::steady_clock::now();
    for (;;) {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            if (m_stopping)
                break;
            for (std::string& key : m_givenUp)
                m_finished.emplace_back(std::move(key), kOverBound);
            m_givenUp.clear();
            const auto now = Now();
            for (std::deque<CWaiting>* waiting : {&m_waiting, &m_named, &m_repeating}) {
                while (!waiting->empty() && now - waiting->front().since >= m_bounds.waitingFor) {
                    m_finished.emplace_back(std::move(waiting->front().key), kOverBound);
                    waiting->pop_front();
                }
            }
            m_wakeAtEarned = UINT64_MAX;
            m_budget.Earn(m_earned.exchange(0), Now());
        }
        const bool waiting = SendPaid();

        std::vector<pollfd> fds;
        fds.push_back({m_wake[0], POLLIN, 0});
        for (const auto& [key, session] : m_sessions)
            fds.push_back({session->socket, POLLIN, 0});
        const bool out = m_inFlight.load() > 0;
        int wait = out ? kTimeoutTickMs : -1;
        if (waiting) {
            // Until the bound has room again; a clock set by hand is looked
            // at now and then.
            const auto until = m_budget.UntilNext(Now());
            const long long ms = std::chrono::ceil<std::chrono::milliseconds>(
                                     std::min<std::chrono::steady_clock::duration>(until, std::chrono::seconds(1)))
                                     .count();
            wait = wait < 0 ? static_cast<int>(ms) : std::min(wait, static_cast<int>(ms));
        }
        bool sleep = m_finished.empty();
        if (sleep && waiting) {
            // Woken by the trap that earns the next request; one that came
            // before the count was set is seen here.
            const uint64_t traps = m_budget.TrapsUntilEarned(Now());
            if (traps > 0 && traps != UINT64_MAX) {
                m_wakeAtEarned = traps;
                sleep = m_earned.load() < traps;
            }
        }
        if (sleep)
            poll(fds.data(), fds.size(), wait);
        if (fds[0].revents != 0) {
            char drained[256];
            while (read(m_wake[0], drained, sizeof drained) > 0) {
            }
        }
        size_t i = 1;
        for (const auto& [key, session] : m_sessions) {
            if (fds[i++].revents == 0)
                continue;
            netsnmp_large_fd_set readable;
            netsnmp_large_fd_set_init(&readable, session->socket + 1);
            netsnmp_large_fd_setfd(session->socket, &readable);
            snmp_sess_read2(session->handle, &readable);
            netsnmp_large_fd_set_cleanup(&readable);
        }
        const auto now = std::chrono::steady_clock::now();
        if (out && now - lastTick >= std::chrono::milliseconds(kTimeoutTickMs)) {
            lastTick = now;
            for (const auto& [key, session] : m_sessions)
                snmp_sess_timeout(session->handle);
        }
        std::vector<std::pair<std::string, EOutcome>> finished;
        finished.swap(m_finished);
        for (const auto& [key, outcome] : finished)
            m_done(key, outcome);
    }
    CloseSessions();
}

void CTrapProber::CloseSessions()
{
    for (auto& [key, session] : m_sessions)
        snmp_sess_close(session->handle);
    m_sessions.clear();
    m_probes.clear();
    m_due.clear();
    m_inFlight = 0;
}
