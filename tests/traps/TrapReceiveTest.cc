// The receive loop and the dispatcher with real senders: snmptrap and
// snmpinform, and hand-made datagrams for what those tools cannot send.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <condition_variable>
#include <functional>
#include <map>
#include <set>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <thread>
#include <vector>

#include "server/config/traps/TrapDispatcher.h"
#include "server/snmp/SnmpLibrary.h"
#include "tests/fixtures/net/FreePort.h"
#include "tests/fixtures/process/ChildProcess.h"
#include "tests/fixtures/snmp/SimulatedUnit.h"
#include "tests/traps/TrapBer.h"
#include "tests/traps/TrapClock.h"
#include "tests/traps/TrapSenders.h"

namespace {

using fwtest::Int;
using fwtest::Message;
using fwtest::Oid;
using fwtest::Tlv;
using fwtest::V2PduBody;

// Keeps every trap it is handed; can hold the dispatcher's threads, all of
// them or those handling some senders. Each sender is a registered unit
// that answers unless told otherwise: one not registered is a stranger, one
// silent does not answer.
class CRecordingHandler : public ITrapHandler {
public:
    ETrapSender ProcessTrap(const CTrapRecord& trap) override
    {
        std::unique_lock<std::mutex> lock(m_lock);
        ++m_entered[trap.sourceAddress];
        m_changed.notify_all();
        m_changed.wait(lock, [&] {
            return !m_held && m_heldSources.count(trap.sourceAddress) == 0 &&
                   !(m_holdStrangers && IsStranger(trap.sourceAddress));
        });
        m_traps.push_back(trap);
        m_changed.notify_all();
        return m_silent.count(trap.sourceAddress) != 0 ? ETrapSender::kSilent : ETrapSender::kAnswered;
    }
    CTrapOrigin OriginOf(const CTrapRecord& trap) override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return {trap.sourceAddress, !IsStranger(trap.sourceAddress)};
    }
    // Strangers' addresses are asked with `prefs` (none: not asked); each
    // asking first calls `onProbe`, on the prober's thread.
    std::vector<CSnmpPreferences> ProbePreferences(const CTrapRecord&) override
    {
        std::function<void()> onProbe;
        std::vector<CSnmpPreferences> prefs;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            onProbe = m_onProbe;
            prefs = m_probeWith;
        }
        if (onProbe)
            onProbe();
        return prefs;
    }
    void ProbeWith(const std::vector<CSnmpPreferences>& prefs, std::function<void()> onProbe)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_probeWith = prefs;
        m_onProbe = std::move(onProbe);
    }
    // Every source whose address begins so is a stranger.
    void StrangersAt(const std::string& prefix)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_strangerPrefix = prefix;
    }
    void HoldStrangers(bool held)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_holdStrangers = held;
        m_changed.notify_all();
    }
    void Stranger(const std::string& source)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_strangers.insert(source);
    }
    void Silent(const std::string& source)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_silent.insert(source);
    }
    void Answers(const std::string& source)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_silent.erase(source);
    }
    std::vector<int32_t> From(const std::string& source)
    {
        std::vector<int32_t> specific;
        for (const CTrapRecord& trap : Traps())
            if (trap.sourceAddress == source)
                specific.push_back(trap.specificTrap);
        return specific;
    }
    void Hold(bool held)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_held = held;
        m_heldSources.clear();
        m_holdStrangers = false;
        m_changed.notify_all();
    }
    void HoldSource(const std::string& source)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_heldSources.clear();
        if (!source.empty())
            m_heldSources.insert(source);
        m_changed.notify_all();
    }
    void AlsoHold(const std::string& source)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_heldSources.insert(source);
    }
    std::vector<CTrapRecord> Traps()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_traps;
    }
    size_t Count() { return Traps().size(); }
    // Traps that reached the handler, held ones included: in all, or from
    // one sender.
    size_t Entered()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        size_t entered = 0;
        for (const auto& [source, count] : m_entered)
            entered += count;
        return entered;
    }
    size_t Entered(const std::string& source)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        auto found = m_entered.find(source);
        return found == m_entered.end() ? 0 : found->second;
    }

private:
    bool IsStranger(const std::string& source) const
    {
        return m_strangers.count(source) != 0 ||
               (!m_strangerPrefix.empty() && source.compare(0, m_strangerPrefix.size(), m_strangerPrefix) == 0);
    }

    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_held = false;
    bool m_holdStrangers = false;
    std::string m_strangerPrefix;
    std::set<std::string> m_heldSources;
    std::set<std::string> m_strangers;
    std::set<std::string> m_silent;
    std::map<std::string, size_t> m_entered;
    std::vector<CTrapRecord> m_traps;
    std::vector<CSnmpPreferences> m_probeWith;
    std::function<void()> m_onProbe;
};

std::string V1PduBody(uint32_t specific)
{
    return Oid({1, 3, 6, 1, 4, 1, 4935}) + Tlv(0x40, std::string("\x0a\x00\x00\x05", 4)) + Tlv(0x02, Int(6)) +
           Tlv(0x02, Int(specific)) + Tlv(0x43, Int(12345)) + Tlv(0x30, "");
}

using CSender = fwtest::CTrapSender;

// Preferences that ask a port where nothing listens, once.
CSnmpPreferences Nowhere(int32_t timeout)
{
    CSnmpPreferences prefs;
    prefs.version = 1;
    prefs.community = "public";
    prefs.port = fwtest::FreePort(SOCK_DGRAM);
    prefs.timeout = timeout;
    prefs.retries = 0;
    return prefs;
}

// A dispatcher listening on a port of its own, its loop on a thread.
class TrapReceiveTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { CSnmpLibrary::Initialise(); }

    void Start(const CTrapQueueLimits& limits = CTrapQueueLimits())
    {
        m_dispatcher = std::make_unique<CTrapDispatcher>(m_handler, limits);
        m_dispatcher->SetWaitLimit(std::chrono::milliseconds(200));
        ASSERT_TRUE(m_dispatcher->CMessageThread::Start(&m_dispatcherEnd));
        ASSERT_TRUE(m_dispatcher->OpenTrapPort(0)) << m_dispatcher->GetLastError();
        m_port = m_dispatcher->GetLocalPort();
        ASSERT_NE(m_port, 0);
        m_loop = std::thread([this] { m_dispatcher->StartTrapListener(); });
    }
    void Stop()
    {
        if (!m_dispatcher)
            return;
        m_handler.Hold(false);
        m_dispatcher->Abort();
        m_dispatcherEnd.Wait();
        m_dispatcher->StopListening();
        m_loop.join();
        m_dispatcher.reset();
    }
    void TearDown() override { Stop(); }
    // A guard against hanging on a busy machine, not a time limit.
    static bool Soon(const std::function<bool()>& condition)
    {
        return fwtest::Eventually(condition, std::chrono::seconds(60));
    }
    // Once the receive loop took in that many traps in all (refused or not).
    bool Received(uint64_t traps)
    {
        return fwtest::Eventually(
            [&] { return m_dispatcher->GetReceivedCount() + m_dispatcher->GetIgnoredCount() >= traps; },
            std::chrono::seconds(60));
    }
    fwtest::ToolResult SnmpTrap(const std::vector<std::string>& args)
    {
        return fwtest::RunSnmpTool("snmptrap", args);
    }
    std::string Target() const { return "udp:127.0.0.1:" + std::to_string(m_port); }

    CRecordingHandler m_handler;
    // Before the dispatcher, which reads it until it is gone.
    fwtest::CTrapClock m_clock;
    std::unique_ptr<CTrapDispatcher> m_dispatcher;
    CSemaphoreObject m_dispatcherEnd{0, 1};
    std::thread m_loop;
    uint16_t m_port = 0;
};

TEST_F(TrapReceiveTest, SnmptrapV1AndV2cArriveInTheCommonForm)
{
    Start();
    // v1 from its own source address, naming another agent address inside.
    fwtest::ToolResult v1 =
        SnmpTrap({"-v", "1", "-c", "public", "--clientaddr=127.0.0.1", Target(), ".1.3.6.1.4.1.4935", "10.9.8.7",
                  "6", "700", "12345", ".1.3.6.1.4.1.4935.20.1.4.1.0", "i", "1"});
    ASSERT_EQ(v1.status, 0) << v1.output;
    ASSERT_TRUE(fwtest::Eventually([&] { return m_handler.Count() == 1; }));
    fwtest::ToolResult v2 = SnmpTrap({"-v", "2c", "-c", "public", Target(), "", ".1.3.6.1.4.1.4935.0.800",
                                      ".1.3.6.1.4.1.4935.20.1.4.2.0", "i", "1"});
    ASSERT_EQ(v2.status, 0) << v2.output;
    ASSERT_TRUE(fwtest::Eventually([&] { return m_handler.Count() == 2; }));

    const std::vector<CTrapRecord> traps = m_handler.Traps();
    const CTrapRecord& a = traps[0];
    EXPECT_EQ(a.version, 1);
    EXPECT_EQ(a.agentAddress, "10.9.8.7");
    EXPECT_EQ(a.sourceAddress, "127.0.0.1");
    EXPECT_EQ(a.genericTrap, 6);
    EXPECT_EQ(a.specificTrap, 700);
    EXPECT_EQ(a.enterprise, ".1.3.6.1.4.1.4935");
    EXPECT_EQ(a.timeStamp, 12345u);
    ASSERT_EQ(a.variables.size(), 1u);
    EXPECT_EQ(a.variables[0].GetOid(), ".1.3.6.1.4.1.4935.20.1.4.1.0");
    EXPECT_EQ(a.variables[0].GetValue(), "1");

    const CTrapRecord& b = traps[1];
    EXPECT_EQ(b.version, 2);
    EXPECT_EQ(b.agentAddress, b.sourceAddress);
    EXPECT_EQ(b.sourceAddress, "127.0.0.1");
    EXPECT_EQ(b.genericTrap, 6);
    EXPECT_EQ(b.specificTrap, 800);
    EXPECT_EQ(b.enterprise, ".1.3.6.1.4.1.4935");
    EXPECT_EQ(b.timeStamp, 0u);
    // sysUpTime.0 and snmpTrapOID.0 stay among the bindings, in PDU order.
    ASSERT_EQ(b.variables.size(), 3u);
    EXPECT_EQ(b.variables[0].GetOid(), ".1.3.6.1.2.1.1.3.0");
    EXPECT_EQ(b.variables[1].GetOid(), ".1.3.6.1.6.3.1.1.4.1.0");
    EXPECT_EQ(b.variables[2].GetOid(), ".1.3.6.1.4.1.4935.20.1.4.2.0");
    EXPECT_EQ(m_dispatcher->GetReceivedCount(), 2u);
    EXPECT_EQ(m_dispatcher->GetDroppedCount(), 0u);
}

TEST_F(TrapReceiveTest, OtherVersionsAndPduTypesAreDroppedUnanswered)
{
    Start();
    CSender sender;
    testing::internal::CaptureStderr();
    // An SNMPv3 trap and an inform from the tools.
    fwtest::ToolResult v3 = SnmpTrap({"-v", "3", "-u", "someone", "-l", "noAuthNoPriv", "-e", "0x80001f8880aabbcc",
                                      Target(), "", ".1.3.6.1.4.1.4935.0.700"});
    EXPECT_EQ(v3.status, 0) << v3.output;
    fwtest::ToolResult inform = fwtest::RunSnmpTool(
        "snmpinform", {"-v", "2c", "-c", "public", "-t", "0.3", "-r", "0", Target(), "", ".1.3.6.1.4.1.4935.0.700"});
    EXPECT_NE(inform.status, 0) << "an inform was answered: " << inform.output;
    // Datagrams whose PDU type does not match the message version, and a
    // request and a response to the trap port.
    const std::string refused[] = {
        Message(0, 0xA7, V2PduBody(700)),  // SNMPv2-Trap in an SNMPv1 message
        Message(1, 0xA4, V1PduBody(700)),  // SNMPv1 Trap in an SNMPv2c message
        Message(1, 0xA0, V2PduBody(0)),    // GetRequest
        Message(1, 0xA2, V2PduBody(0)),    // Response
        Message(1, 0xA6, V2PduBody(700)),  // InformRequest
        std::string("\x30\x03\x02\x01", 4),  // cut short
    };
    for (const std::string& datagram : refused)
        sender.Send(m_port, datagram);
    EXPECT_FALSE(sender.Answered(300));
    // A good trap sent last arrives alone: everything before it was dropped.
    sender.Send(m_port, Message(1, 0xA7, V2PduBody(900)));
    sender.Send(m_port, Message(0, 0xA4, V1PduBody(700)));
    ASSERT_TRUE(fwtest::Eventually([&] { return m_handler.Count() == 2; }));
    const std::vector<CTrapRecord> traps = m_handler.Traps();
    EXPECT_EQ(traps[0].specificTrap, 900);
    EXPECT_EQ(traps[0].sourceAddress, sender.Address());
    EXPECT_EQ(traps[1].specificTrap, 700);
    EXPECT_EQ(traps[1].agentAddress, "10.0.0.5");
    EXPECT_EQ(traps[1].sourceAddress, sender.Address());
    EXPECT_EQ(m_dispatcher->GetReceivedCount(), 2u);
    // Dropped, but counted and said with the reason and the sender.
    EXPECT_GE(m_dispatcher->GetIgnoredCount(), 2u);
    const std::string reported = testing::internal::GetCapturedStderr();
    EXPECT_NE(reported.find("unsupported version or PDU (GetRequest in an SNMPv2c message), "), std::string::npos)
        << reported;
    EXPECT_NE(reported.find("unsupported version or PDU (an SNMPv3 message that cannot be read), "), std::string::npos)
        << reported;
    EXPECT_NE(reported.find("(the last from " + sender.Address() + ")"), std::string::npos) << reported;
}

// Datagrams the SNMP library cannot parse never reach a handler: they are
// counted with the dropped traps and said with their sender.
TEST_F(TrapReceiveTest, MalformedDatagramsAreCountedWithTheDroppedTraps)
{
    Start();
    CSender sender;
    testing::internal::CaptureStderr();
    const std::string good = Message(1, 0xA7, V2PduBody(700));
    const std::string malformed[] = {
        std::string(),                                   // empty
        "not SNMP at all",                               // no BER
        std::string("\x30\x03\x02\x01", 4),             // cut short
        good.substr(0, good.size() - 5),                 // a trap missing its tail
        Tlv(0x30, Tlv(0x02, Int(1)) + Tlv(0x04, "public")),  // no PDU
        std::string("\x30\x84\xff\xff\xff\xff", 6),     // a length past the datagram
    };
    for (const std::string& datagram : malformed)
        sender.Send(m_port, datagram);
    sender.Send(m_port, good);
    ASSERT_TRUE(fwtest::Eventually([&] { return m_handler.Count() == 1; }));
    EXPECT_EQ(m_dispatcher->GetReceivedCount(), 1u);
    EXPECT_EQ(m_dispatcher->GetIgnoredCount(), std::size(malformed));
    const std::string reported = testing::internal::GetCapturedStderr();
    EXPECT_NE(reported.find("trap dispatcher: malformed datagram, 1 trap(s) dropped so far (the last from " +
                            sender.Address() + ")"),
              std::string::npos)
        << reported;
}

// The queue is bounded in traps and in bytes, with a quarter of it the
// strangers' and the rest the registered senders', those not proven yet as
// much as those that answered; a datagram or a trap past what a unit sends is refused
// before it costs its decoding. What does not fit is counted by reason.
TEST_F(TrapReceiveTest, TheQueueIsBoundedInTrapsAndBytesAndWhatDoesNotFitIsCounted)
{
    // A few lanes are enough: one sender is held.
    const auto limits = [](uint32_t traps, size_t bytes) {
        CTrapQueueLimits l;
        l.traps = traps;
        l.bytes = bytes;
        l.lanes = 4;
        return l;
    };
    const CTrapQueueLimits plenty = limits(CTrapQueueLimits().traps, CTrapQueueLimits().bytes);
    // Each of these fits in a datagram a unit could send, and is printed and
    // kept: some 3 KB in the queue.
    const std::string large =
        Tlv(0x30, Oid({1, 3, 6, 1, 4, 1, 4935, 1}) + Tlv(0x04, std::string(3000, 'a')));
    std::string nulls;
    for (int i = 0; i < 100; ++i)
        nulls += Tlv(0x30, Oid({1, 3}) + Tlv(0x05, ""));
    // 64 KB of bindings, as a crafted trap holds them.
    std::string crafted;
    for (int i = 0; i < 9200; ++i)
        crafted += Tlv(0x30, Oid({1, 3}) + Tlv(0x05, ""));
    const struct {
        const char* what;
        CTrapQueueLimits limits;
        bool proven;  // the sender answered a trap before
        std::string bindings;
        size_t sent;
        size_t queued;  // 0: as many as the bytes allow
        const char* reason;
        bool refusedUnread;
    } cases[] = {
        {"a unit's traps past the registered senders' count", limits(5, plenty.bytes), true, "", 20, 4,
         CTrapDispatcher::kQueueFullReason, false},
        {"traps of a unit not proven yet, past the registered senders' count", limits(10, plenty.bytes), false, "",
         20, 8, CTrapDispatcher::kQueueFullReason, false},
        {"large traps past the bytes", limits(plenty.traps, 40000), true, large, 30, 0,
         CTrapDispatcher::kQueueFullReason, false},
        {"large traps of a unit not proven yet, past the registered senders' bytes", limits(plenty.traps, 80000),
         false, large, 30, 0, CTrapDispatcher::kQueueFullReason, false},
        {"more bindings than a unit's trap", plenty, true, nulls, 3, 0, fw::traps::kTooManyBindingsReason, true},
        {"a datagram larger than a unit's trap", plenty, true, crafted, 3, 0, fw::traps::kOversizedDatagramReason,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Start(c.limits);
        CSender sender;
        const std::string trap = Message(1, 0xA7, fwtest::V2TrapBody({1, 3, 6, 1, 4, 1, 4935, 0, 701}, c.bindings));
        size_t before = 0;
        if (c.proven) {
            sender.Send(m_port, Message(1, 0xA7, V2PduBody(701)));
            ASSERT_TRUE(Soon([&] { return m_handler.From(sender.Address()).size() == 1; }));
            before = 1;
        }
        m_handler.HoldSource(sender.Address());
        sender.Send(m_port, trap);
        if (!c.refusedUnread) {
            ASSERT_TRUE(Soon([&] { return m_handler.Entered(sender.Address()) == before + 1; }));
        }
        for (size_t i = 1; i < c.sent; ++i)
            sender.Send(m_port, trap);
        ASSERT_TRUE(Received(before + c.sent));
        const uint64_t counted = m_dispatcher->GetDroppedCount(c.reason);
        if (c.refusedUnread) {
            EXPECT_EQ(counted, c.sent);
            EXPECT_EQ(m_dispatcher->GetIgnoredCount(), c.sent);
            EXPECT_EQ(m_handler.Entered(sender.Address()), before);
        } else {
            const uint32_t pending = m_dispatcher->GetPendingCount();
            if (c.queued != 0) {
                EXPECT_EQ(pending, c.queued);
            } else {
                EXPECT_GT(pending, 1u);
                const size_t share = c.limits.bytes - c.limits.bytes / 4;
                EXPECT_LE(m_dispatcher->GetPendingBytes(), share);
                EXPECT_GT(m_dispatcher->GetPendingBytes() + 4000, share);
            }
            EXPECT_EQ(counted, c.sent - 1 - pending);
            EXPECT_EQ(m_dispatcher->GetDroppedCount(), counted);
        }
        m_handler.HoldSource("");
        ASSERT_TRUE(Soon([&] {
            return m_dispatcher->GetProcessedCount() + m_dispatcher->GetDroppedCount() ==
                   m_dispatcher->GetReceivedCount();
        }));
        EXPECT_EQ(m_dispatcher->GetPendingBytes(), 0u);
        Stop();
    }
}

TEST_F(TrapReceiveTest, ASourceWaitingHoldsNoOtherAndEachSourceKeepsItsOrder)
{
    Start();
    ASSERT_GT(m_dispatcher->GetLaneCount(), 1u);
    auto held = std::make_unique<CSender>();
    auto free = std::make_unique<CSender>();
    while (free->Address() == held->Address())
        free = std::make_unique<CSender>();
    m_handler.HoldSource(held->Address());
    for (uint32_t i = 0; i < 3; ++i) {
        held->Send(m_port, Message(1, 0xA7, V2PduBody(700 + i)));
        free->Send(m_port, Message(1, 0xA7, V2PduBody(800 + i)));
    }
    // The held source's first trap waits in the handler; the other's pass.
    // The held trap may reach its lane after the others are done.
    ASSERT_TRUE(fwtest::Eventually([&] { return m_handler.Count() == 3 && m_handler.Entered() == 4; }));
    m_handler.HoldSource("");
    ASSERT_TRUE(fwtest::Eventually([&] { return m_handler.Count() == 6; }));
    std::vector<int32_t> fromHeld;
    std::vector<int32_t> fromFree;
    for (const CTrapRecord& trap : m_handler.Traps())
        (trap.sourceAddress == held->Address() ? fromHeld : fromFree).push_back(trap.specificTrap);
    EXPECT_EQ(fromHeld, (std::vector<int32_t>{700, 701, 702}));
    EXPECT_EQ(fromFree, (std::vector<int32_t>{800, 801, 802}));
}

// A sender no unit is registered for has one trap under way and a few
// waiting, handled in order: past them a trap that would register it takes
// the latest other trap's place, the rest are counted.
// A boot trap its sender was silent at is kept until the sender answers at
// a later trap, and is then handled first; the sender is never shut out.
// While it stays silent its other traps are not asked for again.
TEST_F(TrapReceiveTest, AStrangerHasOneTrapUnderWayAndAFewWaitingATrapThatRegistersItFirst)
{
    // Asked at every trap: what is kept, not when it is asked, is shown here.
    CTrapQueueLimits limits;
    limits.backoffFirst = std::chrono::milliseconds(0);
    Start(limits);
    const auto times = [](size_t n, uint32_t specific) { return std::vector<uint32_t>(n, specific); };
    const auto with = [](auto traps, auto specific) {
        traps.push_back(specific);
        return traps;
    };
    const size_t few = CTrapDispatcher::kStrangerWaiting;
    const std::vector<uint32_t> full = times(few, 701);
    const std::vector<int32_t> fullHandled(few, 701);
    const struct {
        const char* what;
        bool registered;
        std::vector<uint32_t> sentMeanwhile;
        size_t replaced;  // by a later trap while one was under way
        std::vector<int32_t> handledAfter;
        std::vector<int32_t> onceItAnswers;  // at its next trap, 703
    } cases[] = {
        {"other traps, in order", false, {800, 701}, 0, {800, 701}, {703}},
        {"a TrapRequest before others: kept, and handled first at each", false, {700, 800, 701}, 0,
         {700, 700, 700}, {700, 703}},
        {"a TrapRequest after another", false, {800, 700}, 0, {800, 700}, {700, 703}},
        {"one past the few is counted", false, with(full, 701), 1, fullHandled, {703}},
        {"a TrapRequest past the few takes the latest other's place", false, with(full, 700), 1,
         with(std::vector<int32_t>(few - 1, 701), 700), {700, 703}},
        {"a registered unit's TrapRequest, kept while it is silent", true, {700, 800, 701}, 0, {700, 700, 700},
         {700, 703}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CSender sender;
        if (!c.registered)
            m_handler.Stranger(sender.Address());
        m_handler.Silent(sender.Address());
        const uint64_t counted = m_dispatcher->GetDroppedCount(CTrapDispatcher::kBeingIdentifiedReason);
        const uint64_t received = m_dispatcher->GetReceivedCount();
        m_handler.HoldSource(sender.Address());
        sender.Send(m_port, Message(1, 0xA7, V2PduBody(702)));
        ASSERT_TRUE(Soon([&] { return m_handler.Entered(sender.Address()) == 1; }));
        for (uint32_t specific : c.sentMeanwhile)
            sender.Send(m_port, Message(1, 0xA7, V2PduBody(specific)));
        ASSERT_TRUE(Received(received + 1 + c.sentMeanwhile.size()));
        EXPECT_EQ(m_dispatcher->GetDroppedCount(CTrapDispatcher::kBeingIdentifiedReason) - counted, c.replaced);
        m_handler.HoldSource("");
        std::vector<int32_t> expected = {702};
        expected.insert(expected.end(), c.handledAfter.begin(), c.handledAfter.end());
        ASSERT_TRUE(Soon([&] { return m_handler.From(sender.Address()).size() == expected.size(); }));
        m_handler.Answers(sender.Address());
        sender.Send(m_port, Message(1, 0xA7, V2PduBody(703)));
        expected.insert(expected.end(), c.onceItAnswers.begin(), c.onceItAnswers.end());
        ASSERT_TRUE(Soon([&] { return m_handler.From(sender.Address()).size() == expected.size(); }));
        EXPECT_EQ(m_handler.From(sender.Address()), expected);
    }
    EXPECT_EQ(m_dispatcher->GetPendingCount(), 0u);
}

// A stranger's boot trap it was silent at is kept for its time, no longer:
// then it is given up and counted, and the room it took is given back.
TEST_F(TrapReceiveTest, ASilentSendersBootTrapIsKeptForItsTimeThenCounted)
{
    CTrapQueueLimits limits;
    limits.keptFor = std::chrono::minutes(10);
    limits.clock = m_clock.Function();
    Start(limits);
    const struct {
        const char* what;
        std::chrono::seconds later;
        size_t kept;
    } cases[] = {
        {"within its time", std::chrono::seconds(599), 1},
        {"at its time", std::chrono::seconds(1), 0},
    };
    CSender stranger;
    CSender unit;
    m_handler.Stranger(stranger.Address());
    m_handler.ProbeWith({Nowhere(100)}, nullptr);
    stranger.Send(m_port, Message(1, 0xA7, V2PduBody(700)));
    ASSERT_TRUE(Soon([&] { return m_dispatcher->GetKeptCount() == 1; }));
    size_t unitTraps = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m_clock.Advance(c.later);
        // Any trap, or the receive loop's next idle moment, looks at it.
        unit.Send(m_port, Message(1, 0xA7, V2PduBody(701)));
        ++unitTraps;
        ASSERT_TRUE(Soon([&] { return m_handler.From(unit.Address()).size() == unitTraps; }));
        EXPECT_EQ(m_dispatcher->GetKeptCount(), c.kept);
        EXPECT_EQ(m_dispatcher->GetDroppedCount(CTrapDispatcher::kKeptExpiredReason), 1 - c.kept);
    }
    EXPECT_EQ(m_dispatcher->GetDroppedCount(), 1u);
    EXPECT_EQ(m_handler.Entered(stranger.Address()), 0u);
}

// Strangers' addresses are asked no more at once than the prober's bound:
// 50 strangers where nothing answers, a bound of 4. The first asking waits
// until all 50 are in, so every later one could start at once.
TEST_F(TrapReceiveTest, StrangersAreAskedNoMoreAtOnceThanTheProbersBound)
{
    CTrapQueueLimits limits;
    limits.probes = 4;
    limits.requestsPerSecond = 1e9;
    limits.requestBurst = 1e9;
    Start(limits);
    constexpr size_t kStrangers = 50;
    m_handler.StrangersAt("127.3.");
    const CSnmpPreferences prefs = Nowhere(300);
    ASSERT_NE(prefs.port, 0);
    std::mutex lock;
    size_t most = 0;
    size_t asked = 0;
    m_handler.ProbeWith({prefs}, [&] {
        if (asked == 0)
            Received(kStrangers);
        std::lock_guard<std::mutex> guard(lock);
        ++asked;
        // Those asked before this one and not done yet.
        most = std::max(most, m_dispatcher->GetProbesInFlight() + 1);
    });
    fwtest::CAnySourceSender crowd;
    for (uint32_t i = 0; i < kStrangers; ++i)
        ASSERT_TRUE(crowd.Send(fwtest::CrowdAddress(3, i), m_port, Message(1, 0xA7, V2PduBody(701))));
    ASSERT_TRUE(Soon([&] {
        return m_dispatcher->GetDroppedCount(CTrapDispatcher::kNothingAnswersReason) == kStrangers;
    }));
    std::lock_guard<std::mutex> guard(lock);
    EXPECT_EQ(asked, kStrangers);
    EXPECT_LE(most, limits.probes);
    EXPECT_EQ(m_dispatcher->GetDroppedCount(), kStrangers);
    EXPECT_EQ(m_handler.Entered(), 0u) << "a stranger took a lane though nothing answers at its address";
}

// A crowd of senders whose identification waits (held here for as long as
// the test needs) beside a unit that answered before: the crowd has its
// lanes, no more, and every one of the unit's traps is handled while the
// crowd's are still under way. Strangers keep a few traps each; registered
// units silent at their last trap keep their backlog.
TEST_F(TrapReceiveTest, AUnitThatAnsweredIsServedWhileACrowdIsBeingIdentified)
{
    CTrapQueueLimits limits;
    limits.lanes = 8;
    limits.silentLanes = 3;
    limits.strangerLanes = 2;
    const struct {
        const char* what;
        size_t senders;
        size_t trapsEach;
        bool registered;
        bool answeredOnce;  // then fell silent at a trap
        size_t lanesTaken;
    } cases[] = {
        {"strangers", 40, 3, false, false, limits.strangerLanes},
        {"registered units that do not answer", 40, 3, true, false, limits.silentLanes},
        {"registered units that answered once and fell silent", 40, 3, true, true, limits.silentLanes},
    };
    fwtest::CAnySourceSender crowd;
    uint32_t subnet = 150;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Start(limits);
        CSender unit;
        unit.Send(m_port, Message(1, 0xA7, V2PduBody(700)));
        ASSERT_TRUE(Soon([&] { return m_handler.From(unit.Address()).size() == 1; }));
        std::vector<std::string> senders;
        for (uint32_t i = 0; i < c.senders; ++i)
            senders.push_back(fwtest::CrowdAddress(subnet, i));
        ++subnet;
        uint64_t before = 1;
        const auto pass = [&](bool silent) {
            for (const std::string& from : senders) {
                if (silent)
                    m_handler.Silent(from);
                ASSERT_TRUE(crowd.Send(from, m_port, Message(1, 0xA7, V2PduBody(701))));
            }
            before += senders.size();
            ASSERT_TRUE(Soon([&] { return m_dispatcher->GetProcessedCount() == before; }));
        };
        if (c.answeredOnce)
            pass(false);
        if (c.registered)
            pass(true);
        for (const std::string& from : senders) {
            if (!c.registered)
                m_handler.Stranger(from);
            m_handler.Silent(from);
            m_handler.AlsoHold(from);
        }
        for (size_t round = 0; round < c.trapsEach; ++round)
            for (const std::string& from : senders)
                ASSERT_TRUE(crowd.Send(from, m_port, Message(1, 0xA7, V2PduBody(701))));
        ASSERT_TRUE(Received(before + c.senders * c.trapsEach));
        const size_t enteredBefore = before - 1;
        const auto crowdEntered = [&] {
            size_t entered = 0;
            for (const std::string& from : senders)
                entered += m_handler.Entered(from);
            return entered - enteredBefore;
        };
        ASSERT_TRUE(Soon([&] { return crowdEntered() == c.lanesTaken; }));
        for (uint32_t i = 0; i < 10; ++i)
            unit.Send(m_port, Message(1, 0xA7, V2PduBody(800 + i)));
        ASSERT_TRUE(
            Soon([&] { return m_handler.From(unit.Address()).size() == 11; }))
            << "the unit's traps wait behind the crowd's";
        EXPECT_EQ(crowdEntered(), c.lanesTaken);
        const size_t crowdSent = c.senders * c.trapsEach;
        const uint64_t dropped = m_dispatcher->GetDroppedCount(CTrapDispatcher::kBeingIdentifiedReason);
        EXPECT_EQ(m_dispatcher->GetPendingCount() + dropped + c.lanesTaken, crowdSent);
        if (c.registered) {
            EXPECT_EQ(dropped, 0u);
        } else {
            // One asked for or waiting for a lane, a few waiting behind it.
            EXPECT_LE(m_dispatcher->GetPendingCount(), (1 + CTrapDispatcher::kStrangerWaiting) * c.senders);
        }
        m_handler.Hold(false);
        ASSERT_TRUE(Soon([&] {
            return m_dispatcher->GetProcessedCount() + m_dispatcher->GetDroppedCount() ==
                   m_dispatcher->GetReceivedCount();
        }));
        Stop();
    }
}

// Units that answered at their last trap, and units not asked since the
// start (a fleet back from a power cut), are held to no share of the lanes:
// a fleet of them all waiting on their exchanges takes every lane at once.
TEST_F(TrapReceiveTest, UnitsThatAnsweredOrNotAskedYetMayTakeEveryLane)
{
    CTrapQueueLimits limits;
    limits.lanes = 8;
    limits.silentLanes = 3;
    limits.strangerLanes = 2;
    uint32_t subnet = 170;
    for (const bool answeredBefore : {true, false}) {
        SCOPED_TRACE(answeredBefore ? "units that answered" : "units not asked since the start");
        Start(limits);
        fwtest::CAnySourceSender fleet;
        std::vector<std::string> units;
        for (uint32_t i = 0; i < limits.lanes; ++i)
            units.push_back(fwtest::CrowdAddress(subnet, i));
        ++subnet;
        size_t before = 0;
        if (answeredBefore) {
            for (const std::string& from : units)
                ASSERT_TRUE(fleet.Send(from, m_port, Message(1, 0xA7, V2PduBody(700))));
            ASSERT_TRUE(Soon([&] { return m_dispatcher->GetProcessedCount() == units.size(); }));
            before = units.size();
        }
        for (const std::string& from : units) {
            m_handler.AlsoHold(from);
            ASSERT_TRUE(fleet.Send(from, m_port, Message(1, 0xA7, V2PduBody(701))));
        }
        ASSERT_TRUE(Soon([&] {
            size_t entered = 0;
            for (const std::string& from : units)
                entered += m_handler.Entered(from);
            return entered == before + units.size();
        })) << "the units wait for a share of the lanes";
        m_handler.Hold(false);
        Stop();
    }
}

// A registered unit not proven yet (its first trap still under way, as just
// after a start) beside a flood of spoofed sources, none registered, that
// fills the strangers' room: every one of the unit's traps waits in the
// registered senders' room and is handled.
TEST_F(TrapReceiveTest, AFloodOfStrangersCostsAUnitNotProvenYetNoTrap)
{
    Start();
    CSender unit;
    m_handler.StrangersAt("127.2");
    m_handler.HoldStrangers(true);
    m_handler.HoldSource(unit.Address());
    unit.Send(m_port, Message(1, 0xA7, V2PduBody(700)));
    ASSERT_TRUE(Soon([&] { return m_handler.Entered(unit.Address()) == 1; }));
    fwtest::CAnySourceSender flood;
    constexpr uint32_t kSources = 200000;
    constexpr uint32_t kUnitTraps = 800;
    uint64_t sent = 1;
    for (uint32_t i = 0; i < kSources; ++i) {
        ASSERT_TRUE(flood.Send(fwtest::CrowdAddress(200 + i / 62500, i % 62500), m_port,
                               Message(1, 0xA7, V2PduBody(701))));
        ++sent;
        if (i % (kSources / kUnitTraps) == 0) {
            unit.Send(m_port, Message(1, 0xA7, V2PduBody(800)));
            ++sent;
        }
        // Paced by what the receive loop took in: the kernel drops nothing.
        if (i % 200 == 199) {
            ASSERT_TRUE(Received(sent));
        }
    }
    ASSERT_TRUE(Received(sent));
    EXPECT_GT(m_dispatcher->GetDroppedCount(CTrapDispatcher::kStrangersShareFullReason), 0u)
        << "the flood did not fill the strangers' room";
    m_handler.HoldSource("");
    ASSERT_TRUE(Soon([&] { return m_handler.From(unit.Address()).size() == 1 + kUnitTraps; }));
    m_handler.HoldStrangers(false);
}

// One source far behind keeps only its own backlog: past it its traps are
// dropped and counted, the others' still go through, and what it kept is
// handled in order.
TEST_F(TrapReceiveTest, ASourceFarBehindKeepsABacklogOfItsOwn)
{
    CTrapQueueLimits limits;
    limits.perSender = 3;
    Start(limits);
    CSender slow;
    auto otherSender = std::make_unique<CSender>();
    while (otherSender->Address() == slow.Address())
        otherSender = std::make_unique<CSender>();
    const CSender& other = *otherSender;
    m_handler.HoldSource(slow.Address());
    slow.Send(m_port, Message(1, 0xA7, V2PduBody(700)));
    ASSERT_TRUE(fwtest::Eventually([&] { return m_handler.Entered() == 1; }));
    for (uint32_t i = 1; i < 8; ++i)
        slow.Send(m_port, Message(1, 0xA7, V2PduBody(700 + i)));
    ASSERT_TRUE(fwtest::Eventually([&] { return m_dispatcher->GetReceivedCount() == 8; }));
    for (uint32_t i = 0; i < 3; ++i)
        other.Send(m_port, Message(1, 0xA7, V2PduBody(800 + i)));
    ASSERT_TRUE(fwtest::Eventually([&] { return m_handler.From(other.Address()).size() == 3; }));
    EXPECT_EQ(m_dispatcher->GetDroppedCount(CTrapDispatcher::kSourceFullReason), 4u);
    m_handler.HoldSource("");
    ASSERT_TRUE(fwtest::Eventually([&] { return m_handler.From(slow.Address()).size() == 4; }));
    EXPECT_EQ(m_handler.From(slow.Address()), (std::vector<int32_t>{700, 701, 702, 703}));
    EXPECT_EQ(m_dispatcher->GetPendingCount(), 0u);
}

TEST(TrapPort, ATakenPortCannotBeOpened)
{
    CSnmpLibrary::Initialise();
    // Below the ephemeral range, so no client socket takes the port between
    // the holder letting go and the dispatcher opening it.
    const uint16_t port = fwtest::FreePort(SOCK_DGRAM);
    ASSERT_NE(port, 0);
    const int holder = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    ASSERT_EQ(bind(holder, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    CRecordingHandler handler;
    CTrapDispatcher dispatcher(handler);
    EXPECT_FALSE(dispatcher.OpenTrapPort(port));
    EXPECT_FALSE(dispatcher.IsListening());
    close(holder);
    // Free again: it opens, and the loop ends when asked.
    ASSERT_TRUE(dispatcher.OpenTrapPort(port));
    EXPECT_EQ(dispatcher.GetLocalPort(), port);
    std::thread loop([&] { dispatcher.StartTrapListener(); });
    dispatcher.StopListening();
    loop.join();
    EXPECT_EQ(dispatcher.GetLocalPort(), 0);
}

}  // namespace
