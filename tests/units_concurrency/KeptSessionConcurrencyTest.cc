// Reads from many threads on kept sessions while a unit's preferences change
// and another unit is deleted.
#include <atomic>
#include <thread>
#include <vector>

#include "server/snmp/SnmpRequestManager.h"
#include "tests/fixtures/db/PrefRows.h"
#include "tests/fixtures/snmp/SimulatedUnit.h"
#include "tests/units_snmp/UnitsSnmpSupport.h"

using fwtest::kSysName;
using fwtest::kSysDescr;

namespace {

// A registry key together with the simulated unit that answers with the same MAC.
struct CUnitUnderTest {
    std::string mac;
    std::unique_ptr<fwtest::SimulatedUnit> unit;
};

// Three simulated units behind one registry and one request manager, so that all threads share the
// same session pool.
class KeptSessionConcurrency : public UnitsTest {
protected:
    // Units start first because their ports go into the preference rows. The default and unit rows
    // are stored before the server opens, and the units' own preferences are set through the
    // registry, which must be open by then.
    void StartUnits() {
        const std::pair<const char*, const char*> units[] = {{"02005EA1C001", "\x02\x00\x5E\xA1\xC0\x01"},
                                                             {"02005EA1C002", "\x02\x00\x5E\xA1\xC0\x02"},
                                                             {"02005EA1C003", "\x02\x00\x5E\xA1\xC0\x03"}};
        for (const auto& u : units) {
            fwtest::SnmpUnitConfig config;
            // The MAC check wants an Ethernet interface, type 6, with the registered address. The
            // length is given because the address holds a zero octet, at which a plain C string
            // would end.
            config.interfaces = {{6, std::string(u.second, 6)}};
            CUnitUnderTest added{u.first, std::make_unique<fwtest::SimulatedUnit>(config)};
            std::string error;
            ASSERT_TRUE(added.unit->Start(&error)) << error;
            m_fleet.push_back(std::move(added));
        }
        // The type's defaults reach the first unit; the others get rows of their own.
        AddDefaultPrefs(m_fleet[0].unit->Port(), "public");
        for (const CUnitUnderTest& u : m_fleet)
            AddUnitRow(u.mac, kType, u.unit->Address());
        OpenServer();
        for (size_t i = 1; i < m_fleet.size(); ++i)
            UseCommunity(i, "public");
        m_manager = std::make_unique<SnmpRequestManager>(*m_registry);
    }
    // Stores a preference row with the unit's own port: the default row carries the port of unit 0
    // and would send requests for the others there.
    void UseCommunity(size_t unit, const char* community) {
        CSnmpPrefRecord own = fwtest::CommunityPrefRow(m_fleet[unit].unit->Port(), community);
        ASSERT_EQ(m_registry->SetUnitSnmpPref(m_fleet[unit].mac, own), CResult(0));
    }
    // The manager works on the registry, so it goes before the base class takes that down.
    void TearDown() override {
        m_manager.reset();
        UnitsTest::TearDown();
    }

    std::vector<CUnitUnderTest> m_fleet;
    std::unique_ptr<SnmpRequestManager> m_manager;
};
} // namespace

// Eight threads make 40 reads each, alternating between units 0 and 1: thread 0 starts with unit
// 0, thread 1 with unit 1. That is 320 reads, 160 for each unit, and none may fail.
TEST_F(KeptSessionConcurrency, ReadsRunInParallelWhileTheRegistryChanges) {
    StartUnits();
    constexpr int kThreads = 8;
    constexpr int kReads = 40;
    std::atomic<int> failures{0};
    // Counted down as each thread finishes. It ends the switching loop below, which therefore
    // lasts as long as the reads do.
    std::atomic<int> running{kThreads};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop variable changes while the threads run.
        threads.emplace_back([&, t] {
            for (int i = 0; i < kReads; ++i) {
                // Units 0 and 1 only: unit 2 is deleted meanwhile.
                const std::string& mac = m_fleet[static_cast<size_t>((t + i) % 2)].mac;
                CSnmpVariableList results;
                CResult result = m_manager->GetSnmp({CSnmpVariable(kSysName, 0), CSnmpVariable(kSysDescr, 0)},
                                                    results, false, mac);
                if (result.IsFailure() || results.size() != 2)
                    ++failures;
            }
            --running;
        });
    }
    // Meanwhile: unit 1 switches between two communities that both read,
    // unit 2 is read once more and deleted.
    CSnmpVariableList results;
    // Gives unit 2 a session in the pool, without which the Knows() check at the end would prove
    // nothing.
    EXPECT_EQ(m_manager->GetSnmp({CSnmpVariable(kSysName, 0)}, results, false, m_fleet[2].mac), CResult(0));
    for (int flip = 0; running.load() > 0; ++flip)
        UseCommunity(1, flip % 2 == 0 ? "private" : "public");
    EXPECT_EQ(m_registry->DeleteUnit(m_fleet[2].mac), CResult(0));
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_FALSE(m_manager->Sessions().Knows(m_fleet[2].mac));
    // Several threads can hold a session of this unit at once; after the last return no more than
    // the idle limit may stay open.
    EXPECT_LE(m_manager->Sessions().OpenSessions(m_fleet[0].mac), CSnmpSessionPool::kIdlePerUnit);
    EXPECT_TRUE(Entry(m_fleet[0].mac).online);
}
