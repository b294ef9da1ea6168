// Two reads of one unit in flight at once, through a relay that holds the
// unit's requests until both have arrived: each gets its own answer, and one
// that is never answered does not fail the other.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <future>
#include <map>
#include <thread>
#include <vector>

#include "server/snmp/SnmpRequestManager.h"
#include "tests/fixtures/snmp/SimulatedUnit.h"
#include "tests/units_snmp/UnitsSnmpSupport.h"

namespace {
constexpr const char* kMac = "02005EA1D001";
constexpr const char* kSysName = ".1.3.6.1.2.1.1.5.0";
constexpr const char* kSysDescr = ".1.3.6.1.2.1.1.1.0";
constexpr const char* kSysContact = ".1.3.6.1.2.1.1.4.0";
// sysContact.0 as it appears in a request: requests naming it are dropped.
const std::string kDroppedOid("\x06\x08\x2b\x06\x01\x02\x01\x01\x04\x00", 10);

// UDP relay on 127.0.0.1 in front of a unit. Passing through until Hold(),
// then it keeps every request until two wait and sends them on, the later
// first (so answers come back out of order), leaving out any request that
// names kDroppedOid.
class CHoldingRelay {
public:
    CHoldingRelay(const std::string& unitAddress, uint16_t unitPort) {
        m_unit.sin_family = AF_INET;
        m_unit.sin_port = htons(unitPort);
        inet_pton(AF_INET, unitAddress.c_str(), &m_unit.sin_addr);
        m_listen = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof local;
        if (bind(m_listen, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0 &&
            getsockname(m_listen, reinterpret_cast<sockaddr*>(&local), &length) == 0)
            m_port = ntohs(local.sin_port);
        m_thread = std::thread([this] { Run(); });
    }
    ~CHoldingRelay() {
        m_stop = true;
        m_thread.join();
        close(m_listen);
        for (auto& client : m_upstream) close(client.second);
    }
    uint16_t Port() const { return m_port; }
    void Hold() { m_hold = true; }
    // Requests that were waiting together when passed on.
    int PairsPassed() const { return m_pairs.load(); }

private:
    struct CRequest {
        sockaddr_in from;
        std::string bytes;
    };

    void Run() {
        std::vector<CRequest> held;
        while (!m_stop) {
            std::vector<pollfd> fds{{m_listen, POLLIN, 0}};
            for (const auto& client : m_upstream) fds.push_back({client.second, POLLIN, 0});
            if (poll(fds.data(), fds.size(), 20) <= 0) continue;
            if (fds[0].revents & POLLIN) {
                CRequest request;
                socklen_t length = sizeof request.from;
                char buffer[65536];
                const ssize_t got = recvfrom(m_listen, buffer, sizeof buffer, 0,
                                             reinterpret_cast<sockaddr*>(&request.from), &length);
                if (got > 0) {
                    request.bytes.assign(buffer, static_cast<size_t>(got));
                    held.push_back(request);
                }
                if (!m_hold || held.size() >= 2) {
                    if (held.size() >= 2) ++m_pairs;
                    for (auto it = held.rbegin(); it != held.rend(); ++it) {
                        if (m_hold && it->bytes.find(kDroppedOid) != std::string::npos) continue;
                        const int up = Upstream(it->from);
                        send(up, it->bytes.data(), it->bytes.size(), 0);
                    }
                    held.clear();
                }
            }
            for (size_t i = 1; i < fds.size(); ++i) {
                if (!(fds[i].revents & POLLIN)) continue;
                char buffer[65536];
                const ssize_t got = recv(fds[i].fd, buffer, sizeof buffer, 0);
                for (const auto& client : m_upstream) {
                    if (client.second == fds[i].fd && got > 0) {
                        sockaddr_in to = client.first;
                        sendto(m_listen, buffer, static_cast<size_t>(got), 0, reinterpret_cast<sockaddr*>(&to),
                               sizeof to);
                    }
                }
            }
        }
    }
    // One socket towards the unit per client port, so answers find their way back.
    int Upstream(const sockaddr_in& from) {
        for (const auto& client : m_upstream)
            if (client.first.sin_port == from.sin_port) return client.second;
        const int up = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        connect(up, reinterpret_cast<const sockaddr*>(&m_unit), sizeof m_unit);
        m_upstream.emplace_back(from, up);
        return up;
    }

    sockaddr_in m_unit{};
    int m_listen = -1;
    uint16_t m_port = 0;
    std::vector<std::pair<sockaddr_in, int>> m_upstream;   // relay thread only
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_hold{false};
    std::atomic<int> m_pairs{0};
    std::thread m_thread;
};

class ReadsInFlight : public UnitsTest {
protected:
    void TearDown() override {
        m_manager.reset();
        m_relay.reset();
        UnitsTest::TearDown();
    }
    std::unique_ptr<fwtest::SimulatedUnit> m_unit;
    std::unique_ptr<CHoldingRelay> m_relay;
    std::unique_ptr<SnmpRequestManager> m_manager;
};
} // namespace

TEST_F(ReadsInFlight, EachReadOfOneUnitGetsItsOwnAnswer) {
    struct Case {
        const char* name;
        const char* firstOid;     // the second read asks for sysDescr
        uint32_t firstNumber;     // 0: success
    };
    const Case cases[] = {
        {"both answered, the later first", kSysName, 0},
        {"the first never answered", kSysContact, 15096},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fwtest::SnmpUnitConfig config;
        config.interfaces = {{6, std::string("\x02\x00\x5E\xA1\xD0\x01", 6)}};
        m_unit = std::make_unique<fwtest::SimulatedUnit>(config);
        std::string error;
        ASSERT_TRUE(m_unit->Start(&error)) << error;
        m_relay = std::make_unique<CHoldingRelay>(m_unit->Address(), m_unit->Port());
        ASSERT_NE(m_relay->Port(), 0);
        AddDefaultPrefs(m_relay->Port(), "public", 500);
        AddUnitRow(kMac, kType, "127.0.0.1");
        OpenServer();
        m_manager = std::make_unique<SnmpRequestManager>(*m_registry);
        // Learns where the unit shows its MAC: each read after is one GET.
        CSnmpVariableList primed;
        ASSERT_EQ(m_manager->GetSnmp({CSnmpVariable(kSysName, 0)}, primed, true, kMac), CResult(0));

        m_relay->Hold();
        auto read = [&](const char* oid, CSnmpVariableList& results) {
            return m_manager->GetSnmp({CSnmpVariable(oid, 0)}, results, true, kMac);
        };
        CSnmpVariableList first;
        CSnmpVariableList second;
        auto firstDone = std::async(std::launch::async, [&] { return read(c.firstOid, first); });
        const CResult secondResult = read(kSysDescr, second);
        const CResult firstResult = firstDone.get();

        EXPECT_GE(m_relay->PairsPassed(), 1);
        ASSERT_EQ(secondResult, CResult(0));
        ASSERT_EQ(second.size(), 1u);
        EXPECT_EQ(second[0].OidRef().str(), kSysDescr);
        EXPECT_STREQ(second[0].GetValue(), "Simulated unit");
        EXPECT_EQ(firstResult.GetNumber(), c.firstNumber);
        if (c.firstNumber == 0) {
            ASSERT_EQ(first.size(), 1u);
            EXPECT_EQ(first[0].OidRef().str(), kSysName);
            EXPECT_EQ(m_manager->Sessions().OpenSessions(kMac), 2u);
        } else {
            // The session that timed out is closed; the other is kept.
            EXPECT_EQ(m_manager->Sessions().OpenSessions(kMac), 1u);
        }
        TearDown();
        SetUp();
    }
}
