// Two reads of one unit in flight at once, through a relay that holds the
// unit's requests until both have arrived: each gets its own answer, and one
// that is never answered does not fail the other.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <future>
#include <map>
#include <thread>
#include <vector>

#include "server/snmp/SnmpRequestManager.h"
#include "tests/fixtures/snmp/SimulatedUnit.h"
#include "tests/fixtures/snmp/UdpRelay.h"
#include "tests/units_snmp/UnitsSnmpSupport.h"

using fwtest::kSysName;
using fwtest::kSysDescr;
using fwtest::kSysContact;

namespace {
constexpr const char* kMac = "02005EA1D001";
// sysContact.0 as it appears in a request: requests naming it are dropped.
const std::string kDroppedOid("\x06\x08\x2b\x06\x01\x02\x01\x01\x04\x00", 10);

// A relay in front of a unit. Passing through until Hold(), then it keeps
// every request until two wait and sends them on, the later first (so
// answers come back out of order), leaving out any request that names
// kDroppedOid.
class CHoldingRelay {
public:
    CHoldingRelay(const std::string& unitAddress, uint16_t unitPort)
        : m_relay(unitAddress, unitPort, [this](Datagram request) { return Pass(std::move(request)); }) {}
    uint16_t Port() const { return m_relay.Port(); }
    void Hold() { m_hold = true; }
    // Requests that were waiting together when passed on.
    int PairsPassed() const { return m_pairs.load(); }

private:
    using Datagram = fwtest::UdpRelay::Datagram;

    std::vector<Datagram> Pass(Datagram request) {
        std::vector<Datagram> now;
        m_held.push_back(std::move(request));
        if (m_hold && m_held.size() < 2) return now;
        if (m_held.size() >= 2) ++m_pairs;
        for (auto it = m_held.rbegin(); it != m_held.rend(); ++it) {
            if (m_hold && it->bytes.find(kDroppedOid) != std::string::npos) continue;
            now.push_back(std::move(*it));
        }
        m_held.clear();
        return now;
    }

    std::atomic<bool> m_hold{false};
    std::atomic<int> m_pairs{0};
    std::vector<Datagram> m_held;  // relay thread only
    fwtest::UdpRelay m_relay;      // last: it stops before what its hook uses goes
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
