// The receive loop and the dispatcher with real senders: snmptrap and
// snmpinform, and hand-made datagrams for what those tools cannot send.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <condition_variable>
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

namespace {

using fwtest::Int;
using fwtest::Tlv;

// Keeps every trap it is handed; can hold the dispatcher's threads, all of
// them or those handling one source address.
class CRecordingHandler : public ITrapHandler {
public:
    ETrapSender ProcessTrap(const CTrapRecord& trap) override
    {
        std::unique_lock<std::mutex> lock(m_lock);
        ++m_entered;
        m_changed.wait(lock, [&] { return !m_held && trap.sourceAddress != m_heldSource; });
        m_traps.push_back(trap);
        m_changed.notify_all();
        return trap.sourceAddress == m_silentSource ? ETrapSender::kSilentAndUnknown : ETrapSender::kHandled;
    }
    // The handler says of this source that it is unknown and silent.
    void SilentSource(const std::string& source)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_silentSource = source;
    }
    bool IsRegisteredSource(const std::string& address) override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return address == m_registeredSource;
    }
    void RegisteredSource(const std::string& source)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_registeredSource = source;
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
        m_heldSource.clear();
        m_changed.notify_all();
    }
    void HoldSource(const std::string& source)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_heldSource = source;
        m_changed.notify_all();
    }
    std::vector<CTrapRecord> Traps()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_traps;
    }
    size_t Count() { return Traps().size(); }
    size_t Entered()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_entered;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_held = false;
    std::string m_heldSource;
    std::string m_silentSource;
    std::string m_registeredSource;
    size_t m_entered = 0;
    std::vector<CTrapRecord> m_traps;
};

std::string Oid(const std::vector<uint32_t>& arcs)
{
    std::string out(1, static_cast<char>(arcs[0] * 40 + arcs[1]));
    for (size_t i = 2; i < arcs.size(); ++i) {
        std::string part;
        uint32_t v = arcs[i];
        part.insert(part.begin(), static_cast<char>(v & 0x7F));
        while ((v >>= 7) != 0)
            part.insert(part.begin(), static_cast<char>(0x80 | (v & 0x7F)));
        out += part;
    }
    return Tlv(0x06, out);
}

const std::vector<uint32_t> kTrapOidArcs = {1, 3, 6, 1, 6, 3, 1, 1, 4, 1, 0};
const std::vector<uint32_t> kUptimeArcs = {1, 3, 6, 1, 2, 1, 1, 3, 0};

std::string V2Bindings(uint32_t specific)
{
    std::string uptime = Tlv(0x30, Oid(kUptimeArcs) + Tlv(0x43, Int(42)));
    std::string trapOid = Tlv(0x30, Oid(kTrapOidArcs) + Oid({1, 3, 6, 1, 4, 1, 4935, 0, specific}));
    return Tlv(0x30, uptime + trapOid);
}

// A message: version, community, PDU of the given type.
std::string Message(uint32_t version, unsigned char pduType, const std::string& pduBody)
{
    return Tlv(0x30, Tlv(0x02, Int(version)) + Tlv(0x04, "public") + Tlv(pduType, pduBody));
}

std::string V2PduBody(uint32_t specific)
{
    return Tlv(0x02, Int(77)) + Tlv(0x02, Int(0)) + Tlv(0x02, Int(0)) + V2Bindings(specific);
}

std::string V1PduBody(uint32_t specific)
{
    return Oid({1, 3, 6, 1, 4, 1, 4935}) + Tlv(0x40, std::string("\x0a\x00\x00\x05", 4)) + Tlv(0x02, Int(6)) +
           Tlv(0x02, Int(specific)) + Tlv(0x43, Int(12345)) + Tlv(0x30, "");
}

// A UDP socket on its own loopback address, sending to the listener.
class CSender {
public:
    CSender()
    {
        uint16_t port = 0;
        fwtest::PickLoopbackEndpoint(m_address, port);
        m_socket = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        inet_pton(AF_INET, m_address.c_str(), &a.sin_addr);
        bind(m_socket, reinterpret_cast<sockaddr*>(&a), sizeof a);
    }
    ~CSender() { close(m_socket); }
    void Send(uint16_t port, const std::string& datagram) const
    {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
        sendto(m_socket, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    }
    // True when anything came back within the time.
    bool Answered(int milliseconds) const
    {
        pollfd p{m_socket, POLLIN, 0};
        return poll(&p, 1, milliseconds) > 0;
    }
    const std::string& Address() const { return m_address; }

private:
    std::string m_address;
    int m_socket = -1;
};

// A dispatcher listening on a port of its own, its loop on a thread.
class TrapReceiveTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { CSnmpLibrary::Initialise(); }

    void Start(uint16_t queueLimit = CTrapDispatcher::kDefaultQueueLimit,
               size_t sourceLimit = CTrapDispatcher::kDefaultSourceLimit)
    {
        m_dispatcher =
            std::make_unique<CTrapDispatcher>(m_handler, queueLimit, CTrapDispatcher::kDefaultLanes, sourceLimit);
        m_dispatcher->SetWaitLimit(std::chrono::milliseconds(200));
        ASSERT_TRUE(m_dispatcher->CMessageThread::Start(&m_dispatcherEnd));
        ASSERT_TRUE(m_dispatcher->OpenTrapPort(0)) << m_dispatcher->GetLastError();
        m_port = m_dispatcher->GetLocalPort();
        ASSERT_NE(m_port, 0);
        m_loop = std::thread([this] { m_dispatcher->StartTrapListener(); });
    }
    void TearDown() override
    {
        if (!m_dispatcher)
            return;
        m_handler.Hold(false);
        m_dispatcher->Abort();
        m_dispatcherEnd.Wait();
        m_dispatcher->StopListening();
        m_loop.join();
    }
    fwtest::ToolResult SnmpTrap(const std::vector<std::string>& args)
    {
        return fwtest::RunSnmpTool("snmptrap", args);
    }
    std::string Target() const { return "udp:127.0.0.1:" + std::to_string(m_port); }

    CRecordingHandler m_handler;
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

TEST_F(TrapReceiveTest, AFullQueueDropsAndCountsInsteadOfGrowing)
{
    Start(5);
    m_handler.Hold(true);
    CSender sender;
    testing::internal::CaptureStderr();
    const uint64_t sent = 20;
    // The first one is taken by the (held) handler before the rest arrive.
    sender.Send(m_port, Message(1, 0xA7, V2PduBody(700)));
    ASSERT_TRUE(fwtest::Eventually([&] { return m_handler.Entered() == 1; }));
    for (uint64_t i = 1; i < sent; ++i)
        sender.Send(m_port, Message(1, 0xA7, V2PduBody(700 + static_cast<uint32_t>(i))));
    ASSERT_TRUE(fwtest::Eventually([&] { return m_dispatcher->GetReceivedCount() == sent; }));
    // One in the handler, five queued, the rest refused.
    ASSERT_TRUE(fwtest::Eventually([&] { return m_dispatcher->GetDroppedCount() == sent - 6; }));
    m_handler.Hold(false);
    ASSERT_TRUE(fwtest::Eventually([&] { return m_handler.Count() == 6; }));
    const std::string reported = testing::internal::GetCapturedStderr();
    EXPECT_EQ(m_dispatcher->GetProcessedCount() + m_dispatcher->GetDroppedCount(), sent);
    EXPECT_NE(reported.find("trap(s) dropped so far"), std::string::npos) << reported;
    // The first ones were kept, in order.
    const std::vector<CTrapRecord> traps = m_handler.Traps();
    for (size_t i = 0; i < traps.size(); ++i)
        EXPECT_EQ(traps[i].specificTrap, static_cast<int32_t>(700 + i));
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

// A sender the handler found unknown and silent: what waited behind its
// trap and what it sends for a while is dropped and counted, at no cost to
// the other sources; a sender registered meanwhile, or once the while is
// over, is heard again.
TEST_F(TrapReceiveTest, ASilentUnknownSenderIsDroppedForAWhileAndHoldsNoOneElse)
{
    Start();
    CSender silent;
    auto other = std::make_unique<CSender>();
    while (other->Address() == silent.Address())
        other = std::make_unique<CSender>();
    const CSender& unit = *other;
    m_handler.SilentSource(silent.Address());
    m_handler.HoldSource(silent.Address());
    const auto send = [&](const CSender& from, uint32_t specific) {
        from.Send(m_port, Message(1, 0xA7, V2PduBody(specific)));
    };
    send(silent, 700);
    ASSERT_TRUE(fwtest::Eventually([&] { return m_handler.Entered() == 1; }));
    send(silent, 701);
    send(silent, 702);
    send(unit, 800);
    ASSERT_TRUE(fwtest::Eventually([&] { return m_handler.From(unit.Address()).size() == 1; }))
        << "the unit's trap waits for the silent sender's";
    ASSERT_TRUE(fwtest::Eventually([&] { return m_dispatcher->GetReceivedCount() == 4; }));
    EXPECT_EQ(m_dispatcher->GetPendingCount(), 2u);

    m_handler.HoldSource("");
    ASSERT_TRUE(fwtest::Eventually(
        [&] { return m_dispatcher->GetDroppedCount(CTrapDispatcher::kSilentSenderReason) == 2; }));
    for (uint32_t i = 0; i < 5; ++i) {
        send(silent, 703 + i);
        send(unit, 801 + i);
    }
    ASSERT_TRUE(fwtest::Eventually([&] { return m_handler.From(unit.Address()).size() == 6; }));
    ASSERT_TRUE(fwtest::Eventually(
        [&] { return m_dispatcher->GetDroppedCount(CTrapDispatcher::kSilentSenderReason) == 7; }));
    EXPECT_EQ(m_handler.From(silent.Address()), (std::vector<int32_t>{700}));
    EXPECT_EQ(m_handler.From(unit.Address()), (std::vector<int32_t>{800, 801, 802, 803, 804, 805}));
    EXPECT_EQ(m_dispatcher->GetPendingCount(), 0u);

    // Registered meanwhile: its next trap is handled.
    m_handler.SilentSource("");
    m_handler.RegisteredSource(silent.Address());
    send(silent, 710);
    ASSERT_TRUE(fwtest::Eventually([&] { return m_handler.From(silent.Address()).size() == 2; }));
    // Silent again, for a moment only: once it is over, it is heard.
    m_handler.RegisteredSource("");
    m_handler.SilentSource(silent.Address());
    m_dispatcher->SetSilentSenderPeriod(std::chrono::milliseconds(1));
    send(silent, 711);
    ASSERT_TRUE(fwtest::Eventually([&] { return m_handler.From(silent.Address()).size() == 3; }));
    // Sent until one is handled: the lane silences it after the handler.
    ASSERT_TRUE(fwtest::Eventually([&] {
        send(silent, 712);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return m_handler.From(silent.Address()).size() >= 4;
    }));
    const std::vector<int32_t> heard = m_handler.From(silent.Address());
    EXPECT_EQ(std::vector<int32_t>(heard.begin(), heard.begin() + 4), (std::vector<int32_t>{700, 710, 711, 712}));
    ASSERT_TRUE(fwtest::Eventually([&] {
        return m_dispatcher->GetProcessedCount() + m_dispatcher->GetDroppedCount() == m_dispatcher->GetReceivedCount();
    }));
}

// One source far behind keeps only its own backlog: past it its traps are
// dropped and counted, the others' still go through, and what it kept is
// handled in order.
TEST_F(TrapReceiveTest, ASourceFarBehindKeepsABacklogOfItsOwn)
{
    Start(CTrapDispatcher::kDefaultQueueLimit, 3);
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
