// The real server's polling of its fleet, with short periods: reachability
// followed, addresses moved, at most five polls at once (counted at the
// agents), and a stop in the middle of a pass.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "client/session/Fleetwarden.h"
#include "tests/e2e/E2eWorld.h"
#include "tests/fixtures/snmp/DemoUnit.h"

namespace {

using Clock = std::chrono::steady_clock;

CE2eWorld* g_world = nullptr;

class CWorldEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        g_world = new CE2eWorld;
        CE2eWorld::Options options;
        options.demoUnits = false;
        g_world->Build(options);
    }
    void TearDown() override
    {
        delete g_world;
        g_world = nullptr;
    }
};

const ::testing::Environment* const g_environment = ::testing::AddGlobalTestEnvironment(new CWorldEnvironment);

CE2eWorld& World()
{
    return *g_world;
}

// Agents that never answer but note when each request arrives: one UDP
// socket per unit on its own (claimed) loopback address, read by one thread.
class CCountingAgents {
public:
    explicit CCountingAgents(size_t count)
    {
        for (size_t i = 0; i < count; ++i) {
            std::string address;
            uint16_t port = 0;
            int fd = -1;
            m_claims.push_back(std::make_unique<fwtest::LoopbackClaim>());
            for (int attempt = 0; attempt < 20 && fd < 0; ++attempt) {
                if (!fwtest::PickLoopbackEndpoint(address, port, 0, std::string(), m_claims.back().get())) continue;
                fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
                sockaddr_in sa{};
                sa.sin_family = AF_INET;
                sa.sin_port = htons(port);
                inet_pton(AF_INET, address.c_str(), &sa.sin_addr);
                if (bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
                    close(fd);
                    fd = -1;
                }
            }
            if (fd < 0) throw std::runtime_error("no loopback endpoint");
            m_agents.push_back({fd, address, port});
        }
        m_thread = std::thread([this] { Receive(); });
    }
    ~CCountingAgents()
    {
        m_stop = true;
        m_thread.join();
        for (const Agent& a : m_agents) close(a.fd);
    }

    struct Agent {
        int fd;
        std::string address;
        uint16_t port;
    };
    struct Arrival {
        size_t agent;
        Clock::time_point at;
    };

    const std::vector<Agent>& Agents() const { return m_agents; }
    std::vector<Arrival> Arrivals() const
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_arrivals;
    }

private:
    void Receive()
    {
        std::vector<pollfd> fds;
        for (const Agent& a : m_agents) fds.push_back({a.fd, POLLIN, 0});
        while (!m_stop) {
            if (poll(fds.data(), fds.size(), 20) <= 0) continue;
            const Clock::time_point now = Clock::now();
            for (size_t i = 0; i < fds.size(); ++i) {
                if (!(fds[i].revents & POLLIN)) continue;
                char buffer[2048];
                if (recv(fds[i].fd, buffer, sizeof buffer, 0) > 0) {
                    std::lock_guard<std::mutex> lock(m_lock);
                    m_arrivals.push_back({i, now});
                }
            }
        }
    }

    std::vector<std::unique_ptr<fwtest::LoopbackClaim>> m_claims;
    std::vector<Agent> m_agents;
    mutable std::mutex m_lock;
    std::vector<Arrival> m_arrivals;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// The most requests whose polls overlapped: each poll lasts the time-out
// after its request arrived (less a margin for scheduling).
size_t MostAtOnce(const std::vector<CCountingAgents::Arrival>& arrivals, std::chrono::milliseconds lasting)
{
    size_t most = 0;
    for (const auto& a : arrivals) {
        size_t open = 0;
        for (const auto& b : arrivals) {
            if (b.at <= a.at && a.at < b.at + lasting) ++open;
        }
        most = std::max(most, open);
    }
    return most;
}

bool WaitFor(const std::function<bool()>& condition, std::chrono::seconds limit = std::chrono::seconds(60))
{
    const Clock::time_point end = Clock::now() + limit;
    while (Clock::now() < end) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return condition();
}

// A server over the units registered since the last one, polling on the
// given period; stopped (and its units dropped) at the end of the test.
class CPollingServer {
public:
    explicit CPollingServer(uint32_t intervalMs, uint32_t enable = 1)
    {
        World().SetSetting("PollingEnable", enable);
        World().SetSetting("PollingIntervalMs", intervalMs);
        World().SetSetting("PollingPauseMs", intervalMs);
        Start();
    }
    ~CPollingServer()
    {
        Stop();
        World().ClearUnits();
    }
    void Start()
    {
        std::string output;
        EXPECT_TRUE(World().StartServer(output)) << output;
    }
    void Stop()
    {
        m_session.reset();
        std::string output;
        World().StopServer(output);
    }

    VxCore::UnitCollectionEx_ptr Units()
    {
        if (!m_session) {
            m_session = std::make_unique<CFleetwarden>();
            EXPECT_TRUE(m_session->Connect("127.0.0.1", World().WardenPort()) &&
                        m_session->Login(World().User().c_str(), World().Password().c_str(), World().Poa()));
        }
        return m_session->GetUnitCollectionEx();
    }
    VxCore::UnitInfo_var Info(const std::string& mac)
    {
        VxCore::UnitInfo_var info;
        Units()->GetUnitInfo(mac.c_str(), false, info.out());
        return info;
    }

private:
    std::unique_ptr<CFleetwarden> m_session;
};

// `held`: the test holds the address's claim itself, so that no other
// process takes it while the unit restarts or moves.
std::unique_ptr<fwtest::SimulatedUnit> StartUnit(const std::string& mac, const std::string& address, uint16_t port,
                                                 bool held = false)
{
    fwtest::SnmpUnitConfig config = fwtest::DemoUnitConfig("classic", mac);
    config.address = address;
    config.port = port;
    config.sharedAddress = held;
    auto unit = std::make_unique<fwtest::SimulatedUnit>(config);
    std::string error;
    EXPECT_TRUE(unit->Start(&error)) << error;
    return unit;
}

std::string MacOf(size_t i)
{
    std::string digits = std::to_string(i % 1000);
    return "02005EA1C" + std::string(3 - digits.size(), '0') + digits;
}

// ---------------------------------------------------------------------------

TEST(Polling, FirstPassPollsEverySlowUnitNeverMoreThanFiveAtOnce)
{
    constexpr int kTimeoutMs = 400;
    CCountingAgents agents(7);
    for (size_t i = 0; i < agents.Agents().size(); ++i) {
        const auto& a = agents.Agents()[i];
        World().RegisterUnit(MacOf(i), 1, a.address, a.port, kTimeoutMs, 0, "slow");
    }
    CPollingServer server(60000);
    ASSERT_TRUE(WaitFor([&] { return agents.Arrivals().size() >= 7; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(2 * kTimeoutMs));
    const auto arrivals = agents.Arrivals();
    std::vector<int> perAgent(7, 0);
    for (const auto& a : arrivals) ++perAgent[a.agent];
    EXPECT_EQ(perAgent, std::vector<int>(7, 1));
    EXPECT_EQ(MostAtOnce(arrivals, std::chrono::milliseconds(kTimeoutMs - 50)), 5u);
    // Silent units are marked offline.
    EXPECT_TRUE(WaitFor([&] { return !server.Info(MacOf(6))->bOnline; }));
}

TEST(Polling, DisabledPollingSendsNothing)
{
    CCountingAgents agents(2);
    for (size_t i = 0; i < agents.Agents().size(); ++i) {
        const auto& a = agents.Agents()[i];
        World().RegisterUnit(MacOf(i), 1, a.address, a.port, 200, 0, "quiet");
    }
    {
        CPollingServer server(100, 0);
        // A few periods' worth of time: nothing may arrive.
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        EXPECT_TRUE(server.Info(MacOf(0))->bOnline);
    }
    EXPECT_TRUE(agents.Arrivals().empty());
}

TEST(Polling, StopDuringAPassWaitsForTheRunningPollsOnly)
{
    CCountingAgents agents(7);
    for (size_t i = 0; i < agents.Agents().size(); ++i) {
        const auto& a = agents.Agents()[i];
        // Long enough that the stop, however loaded the machine, comes
        // before a running poll ends and frees a worker for another unit.
        World().RegisterUnit(MacOf(i), 1, a.address, a.port, 6000, 0, "slow");
    }
    std::string output;
    {
        CPollingServer server(60000);
        ASSERT_TRUE(WaitFor([&] { return agents.Arrivals().size() >= 5; }));
    }  // stops the server here, in the middle of the pass
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(agents.Arrivals().size(), 5u);
}

TEST(Polling, AUnitThatStopsAnsweringGoesOfflineAndComesBack)
{
    std::string address;
    uint16_t port = 0;
    fwtest::LoopbackClaim claim;
    ASSERT_TRUE(fwtest::PickLoopbackEndpoint(address, port, 0, std::string(), &claim));
    const std::string mac = "02005EA1C101";
    auto unit = StartUnit(mac, address, port, true);
    World().RegisterUnit(mac, 1, address, port, 300, 0, "flaky");
    CPollingServer server(500);
    unit->Stop();
    EXPECT_TRUE(WaitFor([&] { return !server.Info(mac)->bOnline; }));
    unit = StartUnit(mac, address, port, true);
    EXPECT_TRUE(WaitFor([&] { return bool(server.Info(mac)->bOnline); }));
}

TEST(Polling, TwoUnitsSwappingAddressesAreFollowed)
{
    std::string first;
    uint16_t port = 0;
    fwtest::LoopbackClaim firstClaim;
    ASSERT_TRUE(fwtest::PickLoopbackEndpoint(first, port, 0, std::string(), &firstClaim));
    std::string second;
    uint16_t unused = 0;
    fwtest::LoopbackClaim secondClaim;
    ASSERT_TRUE(fwtest::PickLoopbackEndpoint(second, unused, port, std::string(), &secondClaim));
    const std::string a = "02005EA1C201";
    const std::string b = "02005EA1C202";
    auto unitA = StartUnit(a, first, port, true);
    auto unitB = StartUnit(b, second, port, true);
    World().RegisterUnit(a, 1, first, port, 300, 0, "a");
    World().RegisterUnit(b, 1, second, port, 300, 0, "b");
    CPollingServer server(500);
    EXPECT_TRUE(WaitFor([&] { return server.Info(a)->bOnline && server.Info(b)->bOnline; }));
    server.Stop();
    unitA.reset();
    unitB.reset();
    unitA = StartUnit(a, second, port, true);
    unitB = StartUnit(b, first, port, true);
    server.Start();
    // A move is seen only from a unit's old address: the unit polled there
    // first moves the other one over; the other is found at its new address
    // too only when its own poll also read its old address. So each unit
    // ends either online at its new address or offline at its old one, at
    // least one of them moved, and never both online at one address.
    auto state = [&](const std::string& mac) {
        VxCore::UnitInfo_var info = server.Info(mac);
        return std::make_pair(std::string(info->strIpAddress), bool(info->bOnline));
    };
    const auto settled = [&] {
        const auto sa = state(a);
        const auto sb = state(b);
        const bool aMoved = sa == std::make_pair(second, true);
        const bool bMoved = sb == std::make_pair(first, true);
        return (aMoved || sa == std::make_pair(first, false)) && (bMoved || sb == std::make_pair(second, false)) &&
               (aMoved || bMoved);
    };
    EXPECT_TRUE(WaitFor(settled)) << "a: " << state(a).first << (state(a).second ? " online" : " offline")
                                  << ", b: " << state(b).first << (state(b).second ? " online" : " offline")
                                  << " (first " << first << ", second " << second << ")";
    // Settled for good: later passes change nothing.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_TRUE(settled());
}

TEST(Polling, AnUnregisteredUnitAtTheAddressChangesNothingButTheOnlineFlag)
{
    std::string address;
    uint16_t port = 0;
    fwtest::LoopbackClaim claim;
    ASSERT_TRUE(fwtest::PickLoopbackEndpoint(address, port, 0, std::string(), &claim));
    const std::string mac = "02005EA1C301";
    // The stranger holds the address before the unit is registered at it.
    auto stranger = StartUnit("02005EA1C3FF", address, port, true);
    World().RegisterUnit(mac, 1, address, port, 300, 0, "replaced");
    CPollingServer server(500);
    EXPECT_TRUE(WaitFor([&] { return !server.Info(mac)->bOnline; }));
    VxCore::SeqUnitIdEntry_var units;
    server.Units()->GetUnits(units.out());
    ASSERT_EQ(units->length(), 1u);
    EXPECT_STREQ(units[0u].strMacAddress.in(), mac.c_str());
    EXPECT_STREQ(server.Info(mac)->strIpAddress.in(), address.c_str());
}

}  // namespace
