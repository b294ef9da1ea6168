// The trap side on a hostile or crowded network, with the server's real
// processor and registry: a crowd of senders whose identification waits,
// units behind one address one of which is down, a unit silent at its first
// trap, the store or the database held up under the traps. Identifications
// and the store are held by the test where the order matters, so nothing
// here depends on how fast the machine is.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <atomic>
#include <iterator>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

#include "platform/paths/Paths.h"
#include "server/config/traps/TrapDispatcher.h"
#include "server/config/traps/TrapProcessor.h"
#include "tests/fixtures/process/ChildProcess.h"
#include "tests/fixtures/snmp/DemoUnit.h"
#include "tests/traps/TrapBer.h"
#include "tests/traps/TrapClock.h"
#include "tests/traps/TrapSenders.h"
#include "tests/traps/TrapWorld.h"

namespace {

using fwtest::Int;
using fwtest::Message;
using fwtest::Oid;
using fwtest::Tlv;

const char* const kTimedOut = "identification failed (time-out)";

// Stands between identification and the real detector. The calls it is told
// to hold wait until the test lets them go on to the real detector, or opens
// the gate: then they find nothing there (a time-out), now and from then on.
class CGatedDetector : public ITrapUnitDetector {
public:
    // Whether a call at the address (with these preferences; none: the
    // types' defaults) waits.
    using Which = std::function<bool(const std::string& address, const CSnmpPreferences* prefs)>;

    explicit CGatedDetector(ITrapUnitDetector& real) : m_real(real) {}
    ~CGatedDetector() override { Open(); }

    void Hold(Which which)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_which = std::move(which);
    }
    // Lets that many held calls go on to the real detector.
    void Let(size_t calls)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_let += calls;
        m_changed.notify_all();
    }
    void Open()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_open = true;
        m_changed.notify_all();
    }
    size_t Held()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_held;
    }
    // Calls made at the address with preferences on that port (0: the
    // types' defaults).
    size_t Calls(const std::string& address, uint16_t port)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_calls[address + ":" + std::to_string(port)];
    }

    CResult DetectWithIdentity(const std::string& address, CUnitEntry& entry, CUnitIdentityRecord& identity) override
    {
        if (!Pass(address, nullptr))
            return CResult(CTrapIdentifier::kTimeout);
        return m_real.DetectWithIdentity(address, entry, identity);
    }
    CResult DetectWithSnmpPrefAndIdentity(const std::string& address, const CSnmpPreferences& prefs,
                                          CUnitEntry& entry, CUnitIdentityRecord& identity) override
    {
        if (!Pass(address, &prefs))
            return CResult(CTrapIdentifier::kTimeout);
        return m_real.DetectWithSnmpPrefAndIdentity(address, prefs, entry, identity);
    }

private:
    // False: the gate was opened on the call.
    bool Pass(const std::string& address, const CSnmpPreferences* prefs)
    {
        std::unique_lock<std::mutex> lock(m_lock);
        ++m_calls[address + ":" + std::to_string(prefs != nullptr ? prefs->port : 0)];
        if (m_open)
            return !m_which || !m_which(address, prefs);
        if (!m_which || !m_which(address, prefs))
            return true;
        ++m_held;
        m_changed.wait(lock, [&] { return m_open || m_let > 0; });
        --m_held;
        if (m_open)
            return false;
        --m_let;
        return true;
    }

    ITrapUnitDetector& m_real;
    std::mutex m_lock;
    std::condition_variable m_changed;
    Which m_which;
    size_t m_held = 0;
    size_t m_let = 0;
    bool m_open = false;
    std::map<std::string, size_t> m_calls;
};

const std::vector<uint32_t> kColdStart = {1, 3, 6, 1, 6, 3, 1, 1, 5, 1};
const std::vector<uint32_t> kTrapRequest = {1, 3, 6, 1, 4, 1, 4935, 0, 700};
const std::vector<uint32_t> kTrapMode = {1, 3, 6, 1, 4, 1, 4935, 0, 800};
const std::vector<uint32_t> kOtherTrap = {1, 3, 6, 1, 4, 1, 4935, 0, 701};

// A v2c trap naming the unit (none when empty), with a trap-mode item's
// binding when `item` is not empty.
std::string Trap(const std::vector<uint32_t>& trapOid, const std::string& mac,
                 const std::vector<uint32_t>& item = {}, uint32_t value = 0)
{
    std::string more = mac.empty() ? std::string() : fwtest::MacBinding(mac);
    if (!item.empty())
        more += Tlv(0x30, Oid(item) + Tlv(0x02, Int(value)));
    return Message(1, 0xA7, fwtest::V2TrapBody(trapOid, more));
}

const std::vector<uint32_t> kTrapRequestItem = {1, 3, 6, 1, 4, 1, 4935, 20, 1, 4, 1, 0};
const std::vector<uint32_t> kTrapModeItem = {1, 3, 6, 1, 4, 1, 4935, 20, 1, 4, 2, 0};

class TrapCrowd : public ::testing::Test {
protected:
    // A world of `units` demo units, identification through the gate.
    void Build(size_t units, bool withTftp = false, const CTrapQueueLimits& limits = CTrapWorld::Unmetered())
    {
        m_gate.reset();
        m_world = std::make_unique<CTrapWorld>(units, withTftp, true, nullptr, limits);
        m_gate = std::make_unique<CGatedDetector>(m_world->RealDetector());
        m_world->SetDetector(*m_gate);
    }
    void TearDown() override
    {
        if (m_gate)
            m_gate->Open();
        m_world.reset();
        m_gate.reset();
    }
    void Send(const std::string& from, const std::string& datagram)
    {
        ASSERT_TRUE(m_crowd.Send(from, m_world->TrapPort(), datagram));
    }
    // Another classic unit on the first unit's address (a NAT: a port of
    // its own), both registered; null, the failure said, when it does not
    // start.
    std::unique_ptr<fwtest::SimulatedUnit> RegisterBeside(const std::string& mac)
    {
        fwtest::SnmpUnitConfig config = fwtest::DemoUnitConfig("classic", mac);
        config.address = m_world->Unit(0).Address();
        config.sharedAddress = true;
        auto beside = std::make_unique<fwtest::SimulatedUnit>(config);
        std::string error;
        if (!beside->Start(&error)) {
            ADD_FAILURE() << error;
            return nullptr;
        }
        m_world->Register(0);
        m_world->RegisterAt(mac, config.address, beside->Port());
        return beside;
    }
    CTrapDispatcher& Dispatcher() { return m_world->Listener().Dispatcher(); }
    CTrapProcessor& Processor() { return m_world->Listener().Processor(); }
    bool Received(uint64_t traps)
    {
        return fwtest::Eventually([&] { return Dispatcher().GetReceivedCount() >= traps; }, std::chrono::seconds(60));
    }
    // Traps handled, dropped, or kept for a sender silent at them.
    uint64_t Handled()
    {
        return Dispatcher().GetProcessedCount() + Dispatcher().GetDroppedCount() + Dispatcher().GetKeptCount();
    }
    bool AllHandled()
    {
        return fwtest::Eventually(
            [&] {
                return Dispatcher().GetProcessedCount() + Dispatcher().GetDroppedCount() +
                               Dispatcher().GetKeptCount() ==
                           Dispatcher().GetReceivedCount() &&
                       Processor().WritesDone();
            },
            std::chrono::seconds(120));
    }
    size_t LinesOf(const std::string& mac)
    {
        size_t lines = 0;
        for (const std::string& line : m_world->LogLines())
            lines += line.rfind(mac + "  ", 0) == 0 ? 1 : 0;
        return lines;
    }

    // One request a second, earned by any trap, on a clock that stands
    // still until advanced: the bound spent after the first request.
    CTrapQueueLimits OneRequestHeld()
    {
        CTrapQueueLimits limits;
        limits.requestsPerSecond = 1;
        limits.requestBurst = 1;
        limits.requestsPerTrap = 1;
        limits.requestsIdlePerSecond = 0;
        limits.probesWaiting = 4;
        limits.clock = m_clock.Function();
        return limits;
    }

    fwtest::CAnySourceSender m_crowd;
    // Before the world: the dispatcher reads it until the world is gone.
    fwtest::CTrapClock m_clock;
    std::unique_ptr<CTrapWorld> m_world;
    std::unique_ptr<CGatedDetector> m_gate;
};

// A registered unit's coldStarts beside a crowd: strangers, whose addresses
// are asked whether anything answers there before any identification, or
// offline registered units whose addresses are spoofed, whose every
// identification is held. The crowd takes the lanes it may, no more; every
// one of the unit's traps is logged while the crowd's still wait.
TEST_F(TrapCrowd, EveryTrapOfAUnitIsLoggedWhileACrowdIsStillBeingIdentified)
{
    const CTrapQueueLimits limits;
    const struct {
        const char* what;
        uint32_t senders;
        uint32_t trapsEach;
        bool registered;  // offline rows of the registry
        bool namingTheUnit;
        size_t lanesTaken;
    } cases[] = {
        {"300 strangers, one coldStart each", 300, 1, false, false, 0},
        {"300 strangers, three each", 300, 3, false, false, 0},
        {"300 strangers naming the registered unit", 300, 1, false, true, 0},
        {"100 offline registered units, two each", 100, 2, true, false, 100},
    };
    uint32_t subnet = 160;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Build(1);
        m_world->Register(0);
        const std::string unit = m_world->Unit(0).Address();
        std::vector<std::string> crowd;
        for (uint32_t i = 0; i < c.senders; ++i)
            crowd.push_back(fwtest::CrowdAddress(subnet, i));
        ++subnet;
        if (c.registered) {
            for (uint32_t i = 0; i < c.senders; ++i) {
                CUnitCollectionRecord row;
                row.m_UNIT_MAC_ADDRESS = "02005EA1F" + std::string(1, "0123456789ABCDEF"[i >> 8 & 15]) +
                                         std::string(1, "0123456789ABCDEF"[i >> 4 & 15]) +
                                         std::string(1, "0123456789ABCDEF"[i & 15]);
                row.m_UNIT_ID = CTrapWorld::kClassic;
                row.m_IP_ADDRESS = crowd[i];
                row.m_DISPLAY_NAME = "offline";
                row.m_IS_ONLINE = 0;
                ASSERT_TRUE(m_world->UnitStore().AddUnit(row).IsSuccess());
            }
            m_world->Registry().Load();
        }
        m_gate->Hold([unit](const std::string& address, const CSnmpPreferences*) { return address != unit; });
        for (uint32_t round = 0; round < c.trapsEach; ++round)
            for (const std::string& from : crowd)
                Send(from, Trap(kColdStart, c.namingTheUnit ? m_world->Mac(0) : ""));
        const uint64_t crowdSent = uint64_t{c.senders} * c.trapsEach;
        ASSERT_TRUE(Received(crowdSent));
        ASSERT_TRUE(fwtest::Eventually([&] { return m_gate->Held() == c.lanesTaken; }, std::chrono::seconds(60)));

        for (int i = 0; i < 10; ++i)
            Send(unit, Trap(kColdStart, m_world->Mac(0)));
        ASSERT_TRUE(fwtest::Eventually([&] { return LinesOf(m_world->Mac(0)) == 10; }, std::chrono::seconds(60)))
            << "the unit's traps wait behind the crowd's identifications";
        EXPECT_EQ(m_gate->Held(), c.lanesTaken);

        // Nothing answers for the crowd: each stranger's latest coldStart is
        // kept for when it answers, the others are counted; each registered
        // unit's is asked for and counted as timed out.
        m_gate->Open();
        ASSERT_TRUE(AllHandled());
        const uint64_t timedOut = Processor().GetDroppedCount(kTimedOut);
        const uint64_t waiting = Dispatcher().GetDroppedCount(CTrapDispatcher::kBeingIdentifiedReason);
        EXPECT_EQ(Dispatcher().GetKeptCount(), c.registered ? 0u : c.senders);
        if (c.registered) {
            EXPECT_EQ(waiting, 0u) << "a registered unit's trap was not asked for";
            EXPECT_EQ(timedOut, crowdSent);
        } else {
            EXPECT_EQ(timedOut, 0u) << "a stranger took a lane though nothing answers at its address";
            for (const std::string& from : crowd)
                EXPECT_EQ(m_gate->Calls(from, 0), 0u);
        }
        EXPECT_EQ(Dispatcher().GetPendingCount(), 0u);
        EXPECT_EQ(LinesOf(m_world->Mac(0)), 10u);
        TearDown();
    }
}

// Two units behind one address, each on a port of its own (a NAT). The
// first is down: its traps wait out its time-out, one each and no more, and
// hold back nothing of the second's, which are all logged meanwhile.
TEST_F(TrapCrowd, UnitsBehindOneAddressDoNotHoldEachOtherBack)
{
    Build(1);
    const std::string address = m_world->Unit(0).Address();
    const std::string down = m_world->Mac(0);
    const std::string up = "02005EA1E102";
    const auto beside = RegisterBeside(up);
    ASSERT_TRUE(beside);

    const uint16_t downPort = m_world->Unit(0).Port();
    ASSERT_TRUE(m_world->Unit(0).Suspend());
    m_gate->Hold([downPort](const std::string&, const CSnmpPreferences* p) { return p != nullptr && p->port == downPort; });
    for (int i = 0; i < 3; ++i)
        Send(address, Trap(kColdStart, down));
    ASSERT_TRUE(fwtest::Eventually([&] { return m_gate->Held() == 1; }, std::chrono::seconds(60)));
    for (int i = 0; i < 5; ++i)
        Send(address, Trap(kColdStart, up));
    ASSERT_TRUE(fwtest::Eventually([&] { return LinesOf(up) == 5; }, std::chrono::seconds(60)))
        << "the unit that answers waits behind the one that is down";
    EXPECT_EQ(m_gate->Held(), 1u);

    m_gate->Hold(nullptr);
    m_gate->Let(1);
    ASSERT_TRUE(AllHandled());
    EXPECT_EQ(Processor().GetDroppedCount(kTimedOut), 3u);
    EXPECT_EQ(m_gate->Calls(address, downPort), 3u) << "each trap of the unit that is down is asked for once";
    EXPECT_EQ(m_gate->Calls(address, 0), 0u) << "the unit that is down was asked again with its type's defaults";
    EXPECT_EQ(LinesOf(down), 0u);
    EXPECT_TRUE(m_world->Unit(0).Resume());
}

// Traps naming no unit from an address two units share, the first of which
// (in MAC order) is down: the one that answered there is asked first from
// then on, so the one that is down is asked once, not at every trap.
TEST_F(TrapCrowd, ATrapNamingNoUnitAtASharedAddressAsksTheUnitThatAnsweredThereFirst)
{
    Build(1);
    const std::string address = m_world->Unit(0).Address();
    const std::string up = "02005EA1E102";
    ASSERT_LT(m_world->Mac(0), up);
    const auto beside = RegisterBeside(up);
    ASSERT_TRUE(beside);
    const uint16_t downPort = m_world->Unit(0).Port();
    ASSERT_TRUE(m_world->Unit(0).Suspend());
    // The one that is down times out at once.
    m_gate->Hold([downPort](const std::string&, const CSnmpPreferences* p) { return p != nullptr && p->port == downPort; });
    m_gate->Open();
    for (size_t sent = 1; sent <= 4; ++sent) {
        Send(address, Trap(kOtherTrap, ""));
        ASSERT_TRUE(fwtest::Eventually([&] { return LinesOf(up) == sent; }, std::chrono::seconds(60)));
    }
    EXPECT_EQ(m_gate->Calls(address, downPort), 1u);
    EXPECT_TRUE(m_world->Unit(0).Resume());
}

// A unit no one registered yet is silent at its coldStart (its agent is not
// up yet): the coldStart is kept. Once the unit answers, at its next trap
// after its address's back-off, it is registered from that coldStart and
// that trap is logged; its TrapRequest after is acted on: its download is
// made.
TEST_F(TrapCrowd, AUnitSilentAtItsColdStartIsRegisteredFromItOnceItAnswers)
{
    CTrapQueueLimits limits = CTrapWorld::Unmetered();
    limits.clock = m_clock.Function();
    Build(1, true, limits);
    const std::string mac = m_world->Mac(0);
    const std::string address = m_world->Unit(0).Address();
    std::ofstream(fw::paths::CfgFileDir() + "/" + mac + ".cfg", std::ios::binary)
        << "VANTRELIX-DEMO-MIB::vxmSyslogStaticHost : .1.3.6.1.4.1.4935.20.1.1.6.3 : .0 : 0=\"192.0.2.77\"\r\n";
    ASSERT_TRUE(m_world->Unit(0).Suspend());
    Send(address, Trap(kColdStart, mac));
    ASSERT_TRUE(fwtest::Eventually([&] { return Dispatcher().GetKeptCount() == 1; }, std::chrono::seconds(60)));
    EXPECT_EQ(m_world->State(mac), -100);

    ASSERT_TRUE(m_world->Unit(0).Resume());
    m_clock.Advance(limits.backoffFirst);
    Send(address, Trap(kOtherTrap, mac));
    ASSERT_TRUE(fwtest::Eventually([&] { return LinesOf(mac) == 2; }, std::chrono::seconds(60)));
    // The trap is logged before its unit is taken in: the state follows.
    EXPECT_TRUE(fwtest::Eventually([&] { return m_world->State(mac) == 0; })) << m_world->State(mac);
    const std::string head = mac + "  " + address + "  ";
    EXPECT_EQ(m_world->LogLines()[0].rfind(head + "0  0  ", 0), 0u) << m_world->LogLines()[0];
    EXPECT_EQ(m_world->LogLines()[1].rfind(head + "6  701  ", 0), 0u) << m_world->LogLines()[1];
    EXPECT_EQ(Dispatcher().GetKeptCount(), 0u);

    Send(address, Trap(kTrapRequest, mac, kTrapRequestItem, 1));  // NeedConfig
    ASSERT_TRUE(fwtest::Eventually([&] { return m_world->State(mac) == 1; }, std::chrono::seconds(60)));
    EXPECT_EQ(m_world->AtAgent(0, ".1.3.6.1.4.1.4935.20.1.4.2.0"), "1");  // TrapMode Record
    Send(address, Trap(kTrapMode, mac, kTrapModeItem, 1));  // Record
    std::string received;
    const std::string sent = "vxmSyslogStaticHost=\"192.0.2.77\"\r\n";
    ASSERT_TRUE(m_world->Peer().WaitForFile(mac + ".cfg", sent.size(), received));
    EXPECT_EQ(received, sent);
    EXPECT_EQ(Processor().GetDroppedCount(kTimedOut), 0u);
}

// 2,000 strangers whose addresses are being asked (nothing answers there;
// the types' time-out outlasts the test), then a new unit that answers: it
// is registered while every stranger's asking is still under way.
TEST_F(TrapCrowd, ANewUnitIsRegisteredWhileACrowdOfStrangersIsStillBeingAsked)
{
    m_world = std::make_unique<CTrapWorld>(1, false, true, [](CDatabase& reference) {
        reference.ExecuteSQL("UPDATE \"SNMP_PREF_GENERAL\" SET \"TIMEOUT\" = 600000, \"RETRIES\" = 0");
    });
    constexpr uint32_t kStrangers = 2000;
    for (uint32_t i = 0; i < kStrangers; ++i)
        Send(fwtest::CrowdAddress(180, i), Trap(kColdStart, ""));
    ASSERT_TRUE(Received(kStrangers));
    ASSERT_TRUE(fwtest::Eventually([&] { return Dispatcher().GetProbesInFlight() == kStrangers; },
                                   std::chrono::seconds(60)))
        << Dispatcher().GetProbesInFlight() << " in flight, " << Dispatcher().GetProbesWaiting() << " waiting, "
        << Dispatcher().GetKeptCount() << " kept, " << Dispatcher().GetProbeRequestsSent() << " requests sent";
    const std::string mac = m_world->Mac(0);
    Send(m_world->Unit(0).Address(), Trap(kColdStart, mac));
    ASSERT_TRUE(fwtest::Eventually([&] { return LinesOf(mac) == 1; }, std::chrono::seconds(60)))
        << "the new unit waits behind the crowd";
    // The trap is logged before its unit is taken in: the state follows.
    EXPECT_TRUE(fwtest::Eventually([&] { return m_world->State(mac) == 0; })) << m_world->State(mac);
    EXPECT_EQ(Dispatcher().GetProbesInFlight(), kStrangers);
    EXPECT_EQ(Dispatcher().GetKeptCount(), 0u);
}

// A new unit's save waiting inside the store, on a thread of its own.
class CSaveInStore {
public:
    CSaveInStore(CUnitRegistry& registry, const std::string& mac)
    {
        m_saver = std::thread([this, &registry, mac] {
            m_thread = static_cast<pid_t>(syscall(SYS_gettid));
            CUnitEntry added;
            added.macAddress = mac;
            added.ipAddress = "127.0.200.1";
            added.unitTypeId = CTrapWorld::kClassic;
            registry.SaveUnit(added.macAddress, added);
        });
    }
    ~CSaveInStore() { m_saver.join(); }
    // Asleep inside the store (the only wait on its way there).
    bool Waiting()
    {
        return fwtest::Eventually([&] { return m_thread.load() != 0 && CTrapWorld::Asleep(m_thread.load()); },
                                  std::chrono::seconds(60));
    }

private:
    std::atomic<pid_t> m_thread{0};
    std::thread m_saver;
};

// The store held up while a new unit is being saved (the registry's write
// waits inside it): the receive thread still takes every trap in, the
// registered unit's among them, and they are all logged before the store
// goes on.
TEST_F(TrapCrowd, TrapsAreTakenInWhileTheStoreIsHeldUp)
{
    Build(2);
    m_world->Register(0);
    const std::string unit = m_world->Unit(0).Address();
    // The save ends once the hold does.
    std::optional<CSaveInStore> saver;
    CTrapWorld::CStoreHold hold(m_world->UnitStore());
    saver.emplace(m_world->Registry(), "02005EA1E1F0");
    ASSERT_TRUE(saver->Waiting());
    constexpr uint32_t kTraps = 50;
    for (uint32_t i = 0; i < kTraps; ++i) {
        Send(unit, Trap(kOtherTrap, m_world->Mac(0)));
        Send(fwtest::CrowdAddress(190, i), Trap(kOtherTrap, ""));
    }
    EXPECT_TRUE(Received(2 * kTraps)) << "the receive thread waits for the store";
    EXPECT_TRUE(fwtest::Eventually([&] { return LinesOf(m_world->Mac(0)) == kTraps; }, std::chrono::seconds(60)))
        << "the unit's traps wait for the store";
}

// A registered unit's traps while its row cannot be written (the store held
// far longer than a lane waits): each is logged at once, what the first
// changed is the registry's at once, and the row is written once the store
// answers, once for them all: the first trap's write is under way when the
// others come, and they change nothing it does not write.
TEST_F(TrapCrowd, AUnitsTrapsAreLoggedWhileItsRowWaitsForTheStore)
{
    Build(1);
    m_world->Register(0);
    m_world->Registry().SetWriteBehindPauses(std::chrono::milliseconds(0), std::chrono::milliseconds(50));
    // Every trap after the first finds the unit as the first proved it.
    Processor().SetProvenFor(std::chrono::hours(1));
    const std::string mac = m_world->Mac(0);
    const std::string address = m_world->Unit(0).Address();
    const struct {
        const char* what;
        std::string datagram;
    } cases[] = {
        {"coldStart", Trap(kColdStart, mac)},
        {"warmStart", Trap({1, 3, 6, 1, 6, 3, 1, 1, 5, 2}, mac)},
        {"linkUp", Trap({1, 3, 6, 1, 6, 3, 1, 1, 5, 4}, mac)},
        {"TrapRequest NotNeedConfig", Trap(kTrapRequest, mac, kTrapRequestItem, 2)},
        {"another unit trap", Trap(kOtherTrap, mac)},
        {"coldStart again", Trap(kColdStart, mac)},
    };
    const std::vector<std::string> before = m_world->RowWrites();
    CTrapWorld::CStoreHold hold(m_world->UnitStore());
    size_t logged = 0;
    for (const auto& c : cases) {
        Send(address, c.datagram);
        ++logged;
        ASSERT_TRUE(fwtest::Eventually([&] { return LinesOf(mac) == logged; }, std::chrono::seconds(60)))
            << c.what << " waits for the store";
        if (logged == 1) {
            ASSERT_TRUE(fwtest::Eventually([&] { return m_world->Registry().RowsBeingWritten() == 1; }));
        }
    }
    CUnitEntry entry;
    ASSERT_TRUE(m_world->Registry().GetUnit(mac, entry).IsSuccess());
    EXPECT_FALSE(entry.sysDescr.empty()) << "the registry waits for the row";
    EXPECT_GT(m_world->Registry().RowsPending(), 0u);
    EXPECT_EQ(m_world->RowWrites(), before);

    hold.Release();
    ASSERT_TRUE(AllHandled());
    ASSERT_TRUE(fwtest::Eventually([&] { return m_world->Registry().RowsPending() == 0; }, std::chrono::seconds(60)));
    EXPECT_EQ(m_world->RowWrites().size(), before.size() + 1);
    CUnitCollectionRecord row;
    ASSERT_TRUE(m_world->UnitStore().FindUnit(mac, row));
    EXPECT_EQ(row.m_SNMP_SYS_DESCRIPTION, entry.sysDescr);
}

// Another connection holds the database in an exclusive transaction: each
// write of the unit's row outlasts the statements' bound and fails, which is
// said once; the traps meanwhile are logged; once the database answers the
// row is written and that is said too.
TEST_F(TrapCrowd, ARowWriteTheDatabaseDoesNotAnswerFailsIsSaidOnceAndIsWrittenLater)
{
    const fw::test::CStatementBound bound(std::chrono::milliseconds(300));
    Build(1);
    m_world->Register(0);
    m_world->Registry().SetWriteBehindPauses(std::chrono::milliseconds(0), std::chrono::milliseconds(50));
    const std::string mac = m_world->Mac(0);
    const std::string address = m_world->Unit(0).Address();
    const std::vector<std::string> before = m_world->RowWrites();
    // The database's write lock, held by a transaction that wrote.
    CDatabase other;
    other.Open(fw::db::kUserDataSourceName);
    other.BeginTrans();
    other.ExecuteSQL("UPDATE \"UNIT_COLLECTION\" SET \"DISPLAY_NAME\" = \"DISPLAY_NAME\"");
    testing::internal::CaptureStderr();
    Send(address, Trap(kColdStart, mac));
    const bool failedTwice =
        fwtest::Eventually([&] { return m_world->Registry().FailedRowWrites() >= 2; }, std::chrono::seconds(60));
    Send(address, Trap(kOtherTrap, mac));
    const bool loggedMeanwhile = fwtest::Eventually([&] { return LinesOf(mac) == 2; }, std::chrono::seconds(60));
    other.Rollback();
    const bool written =
        fwtest::Eventually([&] { return m_world->Registry().RowsPending() == 0; }, std::chrono::seconds(60));
    const std::string said = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(failedTwice) << said;
    EXPECT_TRUE(loggedMeanwhile) << "the traps wait for the database";
    ASSERT_TRUE(written);
    EXPECT_EQ(m_world->RowWrites().size(), before.size() + 1);
    const auto count = [&](const std::string& text) {
        size_t n = 0;
        for (size_t at = said.find(text); at != std::string::npos; at = said.find(text, at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(count("Unit rows not written"), 1u) << said;
    EXPECT_EQ(count("Unit rows are written again"), 1u) << said;
}

// A stop while a unit's row waits to be written: what the database takes
// within the stop's bound is written; a row it does not take is said, and
// counted for the stop.
TEST_F(TrapCrowd, AStopWritesTheRowsItCanAndSaysWhichItCouldNot)
{
    const fw::test::CStatementBound bound(std::chrono::milliseconds(300));
    const struct {
        const char* what;
        bool databaseHeld;
        size_t left;
    } cases[] = {
        {"the database answers", false, 0},
        {"the database is held", true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Build(1);
        m_world->Register(0);
        // Nothing written before the stop.
        m_world->Registry().SetWriteBehindPauses(std::chrono::hours(1), std::chrono::milliseconds(50));
        const std::string mac = m_world->Mac(0);
        const std::vector<std::string> before = m_world->RowWrites();
        CDatabase other;
        other.Open(fw::db::kUserDataSourceName);
        if (c.databaseHeld) {
            other.BeginTrans();
            other.ExecuteSQL("UPDATE \"UNIT_COLLECTION\" SET \"DISPLAY_NAME\" = \"DISPLAY_NAME\"");
        }
        Send(m_world->Unit(0).Address(), Trap(kColdStart, mac));
        ASSERT_TRUE(fwtest::Eventually([&] { return m_world->Registry().RowsPending() == 1; }));
        testing::internal::CaptureStderr();
        const size_t left = m_world->Registry().StopWritingBehind(std::chrono::seconds(1));
        const std::string said = testing::internal::GetCapturedStderr();
        if (c.databaseHeld)
            other.Rollback();
        EXPECT_EQ(left, c.left);
        EXPECT_EQ(m_world->RowWrites().size(), before.size() + (c.left == 0 ? 1 : 0));
        EXPECT_EQ(said.find("Unit rows not written at stop") != std::string::npos, c.left > 0) << said;
        if (c.left > 0) {
            EXPECT_NE(said.find(mac), std::string::npos) << said;
        }
        TearDown();
    }
}

// Traps naming no unit from an address two registered units share, while
// the store holds a new unit's save: identification (which units are
// there, what each is asked with) and the log do without the store.
TEST_F(TrapCrowd, ATrapNamingNoUnitAtASharedAddressIsLoggedWhileTheStoreIsHeld)
{
    Build(1);
    const std::string address = m_world->Unit(0).Address();
    const std::string beside = "02005EA1E102";
    const auto unit = RegisterBeside(beside);
    ASSERT_TRUE(unit);
    m_gate->Open();
    // The save ends once the hold does.
    std::optional<CSaveInStore> saver;
    CTrapWorld::CStoreHold hold(m_world->UnitStore());
    saver.emplace(m_world->Registry(), "02005EA1E1F0");
    ASSERT_TRUE(saver->Waiting());
    Send(address, Trap(kOtherTrap, ""));
    EXPECT_TRUE(fwtest::Eventually([&] { return LinesOf(m_world->Mac(0)) + LinesOf(beside) == 1; },
                                   std::chrono::seconds(60)))
        << "identification waits for the store";
}

// A stranger's address where nothing answers is asked again only once its
// back-off is over, and the back-off doubles at each failure; meanwhile its
// latest boot trap is kept and the rest counted. A unit that comes up there
// is registered by its next boot trap after the back-off.
TEST_F(TrapCrowd, AnAddressWhereNothingAnsweredIsAskedAgainOnlyAfterItsBackOff)
{
    CTrapQueueLimits limits = CTrapWorld::Unmetered();
    limits.backoffFirst = std::chrono::minutes(1);
    limits.backoffMost = std::chrono::minutes(4);
    limits.clock = m_clock.Function();
    Build(1, false, limits);
    const std::string mac = m_world->Mac(0);
    const std::string address = m_world->Unit(0).Address();
    ASSERT_TRUE(m_world->Unit(0).Suspend());
    using std::chrono::seconds;
    const struct {
        const char* what;
        seconds later;
        const std::vector<uint32_t>& trap;
        bool asked;
    } steps[] = {
        {"its first coldStart", seconds(0), kColdStart, true},
        {"a coldStart within its back-off", seconds(59), kColdStart, false},
        {"another trap once its back-off is over", seconds(1), kOtherTrap, true},
        {"a coldStart within its doubled back-off", seconds(119), kColdStart, false},
        {"another trap within it", seconds(0), kOtherTrap, false},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        m_clock.Advance(step.later);
        const uint64_t requests = Dispatcher().GetProbeRequestsSent();
        const uint64_t handled = Handled();
        Send(address, Trap(step.trap, mac));
        ASSERT_TRUE(fwtest::Eventually([&] { return Handled() == handled + 1; }, std::chrono::seconds(60)));
        EXPECT_EQ(Dispatcher().GetProbeRequestsSent() > requests, step.asked);
        EXPECT_EQ(Dispatcher().GetKeptCount(), 1u);
    }
    EXPECT_EQ(Dispatcher().GetDroppedCount(CTrapDispatcher::kBackingOffReason), 1u);
    EXPECT_EQ(Dispatcher().GetDroppedCount(CTrapDispatcher::kNothingAnswersReason), 1u);
    EXPECT_EQ(Dispatcher().GetDroppedCount(CTrapDispatcher::kBootTrapReplacedReason), 2u);
    EXPECT_EQ(m_world->State(mac), -100);

    ASSERT_TRUE(m_world->Unit(0).Resume());
    m_clock.Advance(seconds(1));
    Send(address, Trap(kColdStart, mac));
    ASSERT_TRUE(fwtest::Eventually([&] { return LinesOf(mac) == 1; }, std::chrono::seconds(60)));
    // The trap is logged before its unit is taken in: the state follows.
    EXPECT_TRUE(fwtest::Eventually([&] { return m_world->State(mac) == 0; })) << m_world->State(mac);
    EXPECT_EQ(Dispatcher().GetKeptCount(), 0u);
}

// 1,000 spoofed senders where nothing answers, ten coldStarts each: each
// address is asked once and then left alone for its back-off (the clock
// stands still); with no back-off, the bound a second holds the requests
// (the clock runs: the bound is what it allowed while the test ran). Either
// way the server sends fewer requests than it receives traps.
TEST_F(TrapCrowd, SpoofedSilentSendersCostFewerRequestsThanTheirTraps)
{
    constexpr uint32_t kSenders = 1000;
    constexpr uint32_t kRounds = 10;
    CTrapQueueLimits backedOff = CTrapWorld::Unmetered();
    backedOff.backoffEntries = 1u << 18;
    CTrapQueueLimits bounded;
    bounded.backoffFirst = std::chrono::milliseconds(0);
    bounded.requestsPerSecond = 100;
    bounded.requestBurst = 200;
    bounded.probesWaiting = 8;
    const struct {
        const char* what;
        CTrapQueueLimits limits;
        bool bound;  // else each address once
    } cases[] = {
        {"the back-off", backedOff, false},
        {"the bound a second", bounded, true},
    };
    uint32_t subnet = 120;
    for (auto c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.bound)
            c.limits.clock = m_clock.Function();
        const auto start = std::chrono::steady_clock::now();
        Build(1, false, c.limits);
        CTrapRecord probed;
        probed.sourceAddress = fwtest::CrowdAddress(subnet, 0);
        double perAddress = 0;
        for (const CSnmpPreferences& prefs : Processor().ProbePreferences(probed))
            perAddress += 1 + prefs.retries;
        ASSERT_GT(perAddress, 0);
        uint64_t sent = 0;
        for (uint32_t round = 0; round < kRounds; ++round) {
            for (uint32_t i = 0; i < kSenders; ++i) {
                Send(fwtest::CrowdAddress(subnet, i), Trap(kColdStart, ""));
                // Paced by what the receive loop took in: the kernel drops nothing.
                if (++sent % 200 == 0) {
                    ASSERT_TRUE(Received(sent));
                }
            }
        }
        ++subnet;
        ASSERT_TRUE(Received(sent));
        if (c.bound) {
            EXPECT_LE(Dispatcher().GetProbesWaiting(), c.limits.probesWaiting);
        }
        ASSERT_TRUE(AllHandled());
        const uint64_t requests = Dispatcher().GetProbeRequestsSent();
        const double ran = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_LT(requests, sent);
        if (c.bound) {
            EXPECT_LE(requests, c.limits.requestBurst + c.limits.requestsPerSecond * ran + perAddress);
        } else {
            EXPECT_LE(requests, kSenders * perAddress);
        }
        EXPECT_EQ(Dispatcher().GetKeptCount(), kSenders);
        EXPECT_EQ(Processor().GetDroppedCount(kTimedOut), 0u) << "a stranger took a lane";
        TearDown();
    }
}

// A slow flood: ever new addresses where nothing answers, one coldStart each
// at 50 a second (the clock set by the test), below the bound a second. The
// requests are what the traps earned, fewer than the traps; a unit that
// comes up after it is asked first and registered by its boot trap as soon
// as the traps have earned one request: each is paid as it goes out, so the
// flood's last probes left nothing owed.
TEST_F(TrapCrowd, ASlowFloodOfNewSilentSendersCostsFewerRequestsThanItsTraps)
{
    constexpr uint32_t kTraps = 1000;
    const auto pace = std::chrono::milliseconds(20);
    CTrapQueueLimits limits;
    limits.clock = m_clock.Function();
    Build(1, false, limits);
    CTrapRecord probed;
    probed.sourceAddress = fwtest::CrowdAddress(130, 0);
    double perAddress = 0;
    for (const CSnmpPreferences& prefs : Processor().ProbePreferences(probed))
        perAddress += 1 + prefs.retries;
    ASSERT_GT(perAddress, 1);
    ASSERT_LT(limits.requestsPerTrap * perAddress, limits.requestsPerSecond) << "not a slow flood";
    for (uint32_t i = 0; i < kTraps; ++i) {
        m_clock.Advance(pace);
        Send(fwtest::CrowdAddress(130, i), Trap(kColdStart, ""));
        if ((i + 1) % 10 == 0) {
            ASSERT_TRUE(Received(i + 1));
        }
    }
    ASSERT_TRUE(fwtest::Eventually([&] {
        return Handled() + Dispatcher().GetProbesWaiting() + Dispatcher().GetProbesInFlight() == kTraps;
    }));
    const uint64_t requests = Dispatcher().GetProbeRequestsSent();
    const double ran = std::chrono::duration<double>(pace * kTraps).count();
    EXPECT_LT(requests, kTraps);
    EXPECT_LE(requests, limits.requestBurst + limits.requestsPerTrap * kTraps +
                            limits.requestsIdlePerSecond * ran + perAddress);

    // A unit comes up behind it, the newest waiting; the clock stands still,
    // and the flood's addresses, backed off or still waiting, send again:
    // their traps earn the one request that asks the unit, and wake the
    // prober for it.
    const std::string mac = m_world->Mac(0);
    Send(m_world->Unit(0).Address(), Trap(kColdStart, mac));
    ASSERT_TRUE(Received(kTraps + 1));
    const auto again = static_cast<uint32_t>(std::ceil(1 / limits.requestsPerTrap));
    for (uint32_t i = 0; i < again; ++i)
        Send(fwtest::CrowdAddress(130, i), Trap(kColdStart, ""));
    ASSERT_TRUE(fwtest::Eventually([&] { return LinesOf(mac) == 1; }));
    // The trap is logged before its unit is taken in: the state follows.
    EXPECT_TRUE(fwtest::Eventually([&] { return m_world->State(mac) == 0; })) << m_world->State(mac);

    // The unit's request may be paid before the last of those sent again is
    // taken in: the clock moves on only once each has its arrival time, or
    // one taken in after the advance is kept from then. The receive loop
    // takes datagrams one at a time: once it has counted one that is not
    // SNMP, sent after them, it is done with them.
    ASSERT_TRUE(Received(kTraps + 1 + again));
    Send(fwtest::CrowdAddress(130, 0), "not SNMP at all");
    ASSERT_TRUE(fwtest::Eventually([&] { return Dispatcher().GetIgnoredCount() == 1; }));

    // Past the kept time, what still waits is asked (the advance refilled
    // the bound) or given up; kept or not, each boot trap goes its kept time
    // after its arrival, however long it waited: here at once. Each of the
    // flood's and of those sent again is expired or was replaced.
    ASSERT_GT(Dispatcher().GetProbesWaiting(), 0u);
    m_clock.Advance(limits.keptFor + std::chrono::seconds(1));
    const auto expired = [&] { return Dispatcher().GetDroppedCount(CTrapDispatcher::kKeptExpiredReason); };
    const auto replaced = [&] { return Dispatcher().GetDroppedCount(CTrapDispatcher::kBootTrapReplacedReason); };
    ASSERT_TRUE(fwtest::Eventually([&] {
        return Dispatcher().GetProbesWaiting() == 0 && Dispatcher().GetProbesInFlight() == 0 &&
               expired() + replaced() == kTraps + again;
    })) << Dispatcher().GetKeptCount() << " kept, " << expired() << " expired and " << replaced()
        << " replaced of " << kTraps + again;
    EXPECT_GE(expired(), kTraps - again) << "kept past their time from their arrival";
    EXPECT_EQ(Dispatcher().GetKeptCount(), 0u);
}

}  // namespace

namespace {

// A call into the registry waiting inside the store, on a thread of its own.
class CCallInStore {
public:
    explicit CCallInStore(std::function<CResult()> call)
    {
        m_caller = std::thread([this, call] {
            m_thread = static_cast<pid_t>(syscall(SYS_gettid));
            m_result = call();
            m_done = true;
        });
    }
    ~CCallInStore()
    {
        if (m_caller.joinable())
            m_caller.join();
    }
    bool Waiting()
    {
        return fwtest::Eventually([&] { return m_thread.load() != 0 && CTrapWorld::Asleep(m_thread.load()); },
                                  std::chrono::seconds(60));
    }
    bool Done() const { return m_done.load(); }
    // Once the call returned.
    CResult Result()
    {
        if (m_caller.joinable())
            m_caller.join();
        return m_result;
    }

private:
    std::atomic<pid_t> m_thread{0};
    std::atomic<bool> m_done{false};
    CResult m_result;
    std::thread m_caller;
};

}  // namespace

// Store calls the database holds up, each waiting inside the store: a
// unit's deletion, or a new unit's addition (its boot trap's). Another
// registered unit's trap is identified and logged meanwhile; a new unit's
// boot trap is logged before its row waits for the store.
TEST_F(TrapCrowd, TrapsAreIdentifiedAndLoggedWhileTheStoreHoldsUpADeleteOrANewUnit)
{
    const struct {
        const char* what;
        bool deleteOther;  // else the unit is new, its coldStart the trap
    } cases[] = {
        {"a registered unit's trap while another unit's delete waits", true},
        {"a new unit's coldStart", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Build(2);
        const std::string mac = m_world->Mac(0);
        // The store is held while it visits a row: there is one.
        m_world->Register(1);
        if (c.deleteOther)
            m_world->Register(0);
        std::optional<CCallInStore> deleting;
        CTrapWorld::CStoreHold hold(m_world->UnitStore());
        if (c.deleteOther) {
            deleting.emplace([&] { return m_world->Registry().DeleteUnit(m_world->Mac(1)); });
            ASSERT_TRUE(deleting->Waiting());
        }
        Send(m_world->Unit(0).Address(), Trap(c.deleteOther ? kOtherTrap : kColdStart, mac));
        EXPECT_TRUE(fwtest::Eventually([&] { return LinesOf(mac) == 1; }, std::chrono::seconds(60)))
            << "the trap waits for the store";
        if (deleting) {
            EXPECT_FALSE(deleting->Done());
        }
        hold.Release();
        if (deleting) {
            EXPECT_TRUE(deleting->Result().IsSuccess());
            EXPECT_EQ(m_world->State(m_world->Mac(1)), -100);
        }
        EXPECT_TRUE(fwtest::Eventually([&] { return m_world->State(mac) == 0; }, std::chrono::seconds(60)));
        ASSERT_TRUE(AllHandled());
        deleting.reset();
        m_gate->Open();
        m_world.reset();
    }
}

// A unit that comes up among strangers while the requests' bound is spent
// (the clock stands still), strangers whose traps name MAC addresses of
// their own as a unit's do: its coldStart waits, is given up for the newer
// strangers' and kept. Its next trap makes it a sender whose traps repeat:
// it is asked ahead of every stranger, once the bound has room again, and
// meanwhile its later traps wait. Once it answers it is registered from its
// coldStart, and every trap it sent is logged in order.
TEST_F(TrapCrowd, AUnitThatTrapsAgainAmongStrangersIsAskedFirstAndEveryTrapOfItsIsLogged)
{
    const CTrapQueueLimits limits = OneRequestHeld();
    Build(1, false, limits);
    const std::string mac = m_world->Mac(0);
    const std::string address = m_world->Unit(0).Address();
    // The one request the bound holds goes to the first stranger's address.
    const auto strangerMac = [](uint32_t i) { return "02AA000000" + std::to_string(10 + i); };
    Send(fwtest::CrowdAddress(170, 0), Trap(kOtherTrap, strangerMac(0)));
    ASSERT_TRUE(fwtest::Eventually([&] { return Dispatcher().GetProbeRequestsSent() == 1; }));
    Send(address, Trap(kColdStart, mac));
    for (uint32_t i = 1; i <= limits.probesWaiting; ++i)
        Send(fwtest::CrowdAddress(170, i), Trap(kOtherTrap, strangerMac(i)));
    ASSERT_TRUE(fwtest::Eventually([&] { return Dispatcher().GetKeptCount() == 1; }, std::chrono::seconds(60)))
        << "the unit's coldStart was not kept";
    EXPECT_EQ(Dispatcher().GetKeptRepeatingCount(), 0u);
    const std::vector<uint32_t> specifics = {701, 702, 703, 704};
    for (uint32_t specific : specifics)
        Send(address, Trap({1, 3, 6, 1, 4, 1, 4935, 0, specific}, mac));
    ASSERT_TRUE(Received(2 + limits.probesWaiting + specifics.size()));
    EXPECT_EQ(Dispatcher().GetKeptRepeatingCount(), 1u);
    EXPECT_EQ(LinesOf(mac), 0u);
    EXPECT_EQ(Dispatcher().GetProbeRequestsSent(), 1u);

    m_clock.Advance(std::chrono::seconds(1));
    ASSERT_TRUE(fwtest::Eventually([&] { return LinesOf(mac) == 1 + specifics.size(); }, std::chrono::seconds(60)))
        << "the unit was not asked first, or its traps were not kept";
    // The trap is logged before its unit is taken in: the state follows.
    EXPECT_TRUE(fwtest::Eventually([&] { return m_world->State(mac) == 0; })) << m_world->State(mac);
    // MAC  ADDRESS  GENERIC  SPECIFIC  ...
    std::vector<std::string> expected = {mac + "  " + address + "  0  0  "};
    for (uint32_t specific : specifics)
        expected.push_back(mac + "  " + address + "  6  " + std::to_string(specific) + "  ");
    const std::vector<std::string> lines = m_world->LogLines();
    ASSERT_EQ(lines.size(), expected.size());
    for (size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(lines[i].rfind(expected[i], 0), 0u) << lines[i];
    EXPECT_EQ(Dispatcher().GetDroppedCount(CTrapDispatcher::kBeingIdentifiedReason), 0u);
}

// A unit's coldStart naming its MAC address, among strangers' traps that
// name none, while the requests' bound is spent: the strangers' are given up
// past the waiting bound, the unit's is not, and the next request the bound
// allows goes to the unit, which is registered and logged.
TEST_F(TrapCrowd, AUnitsBootTrapNamingItsMacIsAskedBeforeStrangersNamingNone)
{
    const CTrapQueueLimits limits = OneRequestHeld();
    Build(1, false, limits);
    const std::string mac = m_world->Mac(0);
    Send(fwtest::CrowdAddress(171, 0), Trap(kOtherTrap, ""));
    ASSERT_TRUE(fwtest::Eventually([&] { return Dispatcher().GetProbeRequestsSent() == 1; }));
    Send(m_world->Unit(0).Address(), Trap(kColdStart, mac));
    for (uint32_t i = 1; i <= 2 * limits.probesWaiting; ++i)
        Send(fwtest::CrowdAddress(171, i), Trap(kOtherTrap, ""));
    ASSERT_TRUE(Received(2 + 2 * limits.probesWaiting));
    // The strangers' traps given up are kept, to be logged if they answer.
    EXPECT_EQ(Dispatcher().GetKeptBootCount(), 0u) << "the unit's coldStart was given up";
    m_clock.Advance(std::chrono::seconds(1));
    ASSERT_TRUE(fwtest::Eventually([&] { return LinesOf(mac) == 1; }, std::chrono::seconds(60)))
        << "the unit was not asked first";
    EXPECT_TRUE(fwtest::Eventually([&] { return m_world->State(mac) == 0; })) << m_world->State(mac);
    EXPECT_EQ(Dispatcher().GetProbeRequestsSent(), 2u);
}

// Spoofed addresses that repeat their traps wait to be asked while the
// requests' bound is spent (the clock stands still); a new unit's coldStart
// comes after them. It is asked in turn with them, not after them all: within
// the next two requests the bound allows.
TEST_F(TrapCrowd, ANewUnitIsAskedInTurnWithStrangersWhoseTrapsRepeat)
{
    CTrapQueueLimits limits;
    limits.requestsPerSecond = 1;
    limits.requestBurst = 1;
    limits.requestsPerTrap = 1;
    limits.requestsIdlePerSecond = 1;  // a request a second in both bounds
    limits.clock = m_clock.Function();
    Build(1, false, limits);
    const std::string mac = m_world->Mac(0);
    Send(fwtest::CrowdAddress(171, 0), Trap(kOtherTrap, ""));
    ASSERT_TRUE(fwtest::Eventually([&] { return Dispatcher().GetProbeRequestsSent() == 1; }));
    constexpr uint32_t kRepeating = 4;
    for (int round = 0; round < 2; ++round)
        for (uint32_t i = 1; i <= kRepeating; ++i)
            Send(fwtest::CrowdAddress(171, i), Trap(kOtherTrap, ""));
    Send(m_world->Unit(0).Address(), Trap(kColdStart, mac));
    ASSERT_TRUE(Received(2 + 2 * kRepeating));
    ASSERT_TRUE(fwtest::Eventually([&] { return Dispatcher().GetProbesWaiting() == kRepeating + 1; }));
    for (uint64_t requests = 2; requests <= 3; ++requests) {
        m_clock.Advance(std::chrono::seconds(1));
        ASSERT_TRUE(fwtest::Eventually([&] { return Dispatcher().GetProbeRequestsSent() == requests; }));
    }
    EXPECT_TRUE(fwtest::Eventually([&] { return LinesOf(mac) == 1; }, std::chrono::seconds(60)))
        << "the new unit waits behind the strangers that repeat";
    // The trap is logged before its unit is taken in: the state follows.
    EXPECT_TRUE(fwtest::Eventually([&] { return m_world->State(mac) == 0; })) << m_world->State(mac);
}

namespace {

// The local time a log line gives ("-->H:M:S-D/M/Y"); -1 when none.
std::time_t LoggedAt(const std::string& line)
{
    std::tm at{};
    const size_t from = line.rfind("-->");
    if (from == std::string::npos ||
        std::sscanf(line.c_str() + from, "-->%d:%d:%d-%d/%d/%d", &at.tm_hour, &at.tm_min, &at.tm_sec, &at.tm_mday,
                    &at.tm_mon, &at.tm_year) != 6)
        return -1;
    at.tm_mon -= 1;
    at.tm_year -= 1900;
    at.tm_isdst = -1;
    return std::mktime(&at);
}

}  // namespace

// Strangers wait for the requests' bound (a request for every four of their
// traps, the clock set by the test), beside a new unit whose coldStarts
// repeat:
// - seniority: the unit was first seen before another repeating stranger,
//   but its first coldStart waited past the kept time and was given up (and
//   not kept: its time ran from its arrival); its next coldStart is asked
//   ahead of the stranger that waits longer but was first seen later;
// - proof: a stranger asked where nothing answered sends again once its
//   back-off is over, first seen long before the unit: the unit, not asked
//   yet, is asked ahead of it.
// Either way the next request goes to the unit, which is registered.
TEST_F(TrapCrowd, ASeniorSenderIsAskedFirstAndOneSilentBeforeGoesBehindTheRest)
{
    using std::chrono::seconds;
    CTrapQueueLimits limits;
    limits.requestsPerSecond = 1;
    limits.requestBurst = 1;
    limits.requestsPerTrap = 0.25;
    limits.requestsIdlePerSecond = 0;
    limits.probesWaiting = 16;
    limits.keptFor = std::chrono::minutes(1);
    limits.backoffFirst = std::chrono::minutes(1);
    limits.clock = m_clock.Function();
    const struct {
        const char* what;
        bool proof;
    } cases[] = {{"seniority", false}, {"proof", true}};
    uint32_t subnet = 172;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Build(1, false, limits);
        const std::string mac = m_world->Mac(0);
        const std::string address = m_world->Unit(0).Address();
        // The one request the bound holds: a stranger where nothing answers.
        const std::string silent = fwtest::CrowdAddress(subnet, 0);
        Send(silent, Trap(kOtherTrap, ""));
        ASSERT_TRUE(fwtest::Eventually([&] { return Dispatcher().GetProbeRequestsSent() == 1; }));
        if (c.proof) {
            // Its back-off set, at the time the clock stands at now.
            ASSERT_TRUE(fwtest::Eventually(
                [&] { return Dispatcher().GetDroppedCount(CTrapDispatcher::kNothingAnswersReason) == 1; },
                std::chrono::seconds(60)));
            m_clock.Advance(limits.backoffFirst + seconds(1));
            Send(silent, Trap(kOtherTrap, ""));
            ASSERT_TRUE(Received(2));
            Send(address, Trap(kColdStart, mac));
            Send(fwtest::CrowdAddress(subnet, 1), Trap(kOtherTrap, ""));
            ASSERT_TRUE(Received(4));
            ASSERT_TRUE(fwtest::Eventually([&] { return Dispatcher().GetProbesWaiting() == 3; }));
            Send(fwtest::CrowdAddress(subnet, 2), Trap(kOtherTrap, ""));  // earns the request
        } else {
            // Each waits to be asked before the clock moves on (a trap is
            // counted received before the time it arrived at is taken).
            Send(address, Trap(kColdStart, mac));
            ASSERT_TRUE(fwtest::Eventually([&] { return Dispatcher().GetProbesWaiting() == 1; }));
            m_clock.Advance(seconds(10));
            Send(fwtest::CrowdAddress(subnet, 1), Trap(kOtherTrap, ""));
            ASSERT_TRUE(fwtest::Eventually([&] { return Dispatcher().GetProbesWaiting() == 2; }));
            m_clock.Advance(seconds(10));
            // First seen after the unit, whenever this one is taken in.
            Send(fwtest::CrowdAddress(subnet, 1), Trap(kOtherTrap, ""));
            ASSERT_TRUE(Received(4));
            m_clock.Advance(seconds(45));
            // Given up by the prober, and its trap then handled: expired, or
            // kept when its time ran from then.
            const auto expired = [&] { return Dispatcher().GetDroppedCount(CTrapDispatcher::kKeptExpiredReason); };
            ASSERT_TRUE(fwtest::Eventually([&] {
                return Dispatcher().GetProbesWaiting() == 1 && expired() + Dispatcher().GetKeptCount() == 1;
            })) << "the unit's first coldStart was not given up past the kept time: "
                << Dispatcher().GetProbesWaiting() << " waiting, " << Dispatcher().GetProbesInFlight()
                << " in flight, " << Dispatcher().GetKeptCount() << " kept";
            EXPECT_EQ(expired(), 1u) << "kept for longer than its time from its arrival";
            Send(address, Trap(kColdStart, mac));  // earns the request
        }
        ASSERT_TRUE(fwtest::Eventually([&] { return LinesOf(mac) == 1; }, std::chrono::seconds(60)))
            << "the unit was not asked next";
        EXPECT_TRUE(fwtest::Eventually([&] { return m_world->State(mac) == 0; })) << m_world->State(mac);
        EXPECT_EQ(Dispatcher().GetProbeRequestsSent(), 2u);
        ++subnet;
        TearDown();
    }
}

// A unit silent at its coldStart (its agent not up yet) among strangers
// silent at theirs, more than the kept store holds in bytes: the unit's
// kept coldStart leaves for room, its record stays. Once the unit answers,
// at another kind of trap after its back-off, it is registered from its
// coldStart, which is logged first with the time it arrived, then that trap.
TEST_F(TrapCrowd, ABootTrapLeftForRoomRegistersItsUnitOnceItAnswersLater)
{
    CTrapQueueLimits limits = CTrapWorld::Unmetered();
    // A quarter of it, the strangers' room and the kept store's bytes:
    // some tens of traps.
    limits.bytes = 64u << 10;
    limits.clock = m_clock.Function();
    Build(1, false, limits);
    const std::string mac = m_world->Mac(0);
    const std::string address = m_world->Unit(0).Address();
    ASSERT_TRUE(m_world->Unit(0).Suspend());
    const std::time_t sentAt = std::time(nullptr);
    Send(address, Trap(kColdStart, mac));
    ASSERT_TRUE(fwtest::Eventually(
        [&] { return Dispatcher().GetKeptCount() == 1 && Dispatcher().GetProbesInFlight() == 0; },
        std::chrono::seconds(60)));
    uint64_t sent = 1;
    for (uint32_t i = 0; i < 80 && Dispatcher().GetBootRecordCount() == 0; ++i) {
        char named[16];
        std::snprintf(named, sizeof named, "02AB%08X", i);
        Send(fwtest::CrowdAddress(175, i), Trap(kColdStart, named));
        // In small groups: the strangers' room holds some tens.
        if (++sent % 8 == 0) {
            ASSERT_TRUE(fwtest::Eventually([&] { return Handled() == sent && Dispatcher().GetProbesInFlight() == 0; },
                                           std::chrono::seconds(60)));
        }
    }
    ASSERT_TRUE(fwtest::Eventually([&] { return Handled() == sent && Dispatcher().GetProbesInFlight() == 0; },
                                   std::chrono::seconds(60)));
    ASSERT_GT(Dispatcher().GetBootRecordCount(), 0u) << "the kept store never ran out of room";
    EXPECT_EQ(Dispatcher().GetDroppedCount(CTrapDispatcher::kKeptTooLongReason), 0u);
    EXPECT_EQ(m_world->State(mac), -100);

    ASSERT_TRUE(m_world->Unit(0).Resume());
    m_clock.Advance(limits.backoffFirst);
    // Its next trap a few seconds after the coldStart: the log tells them
    // apart.
    std::this_thread::sleep_until(std::chrono::system_clock::from_time_t(sentAt) + std::chrono::seconds(3));
    Send(address, Trap(kOtherTrap, mac));
    ASSERT_TRUE(fwtest::Eventually([&] { return LinesOf(mac) == 2; }, std::chrono::seconds(60)))
        << LinesOf(mac) << " lines of the unit";
    EXPECT_TRUE(fwtest::Eventually([&] { return m_world->State(mac) == 0; })) << m_world->State(mac);
    const std::string head = mac + "  " + address + "  ";
    const std::vector<std::string> lines = m_world->LogLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].rfind(head + "0  0  ", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1].rfind(head + "6  701  ", 0), 0u) << lines[1];
    EXPECT_LE(LoggedAt(lines[0]), sentAt + 1) << "the coldStart was not logged with the time it arrived";
    EXPECT_GE(LoggedAt(lines[1]), sentAt + 3);
}
