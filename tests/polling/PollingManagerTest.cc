// The polling manager over the server's own stores, registry and request
// manager in this process: passes follow reachability, a unit deleted while
// it is polled stays deleted, a change of reachability reaches the unit's
// row, another unit answering at a unit's address is moved there only when
// its own secrets can be read, and Stop waits for the running polls.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/protect/Protect.h"
#include "server/db/AppDataStore.h"
#include "server/db/DataSourceSetup.h"
#include "server/db/SnmpPrefStore.h"
#include "server/db/UnitCollectionStore.h"
#include "server/db/UnitIdentityStore.h"
#include "server/snmp/SnmpRequestManager.h"
#include "server/units/PollingManager.h"
#include "server/units/registry/UnitRegistry.h"
#include "tests/fixtures/db/TestDataSources.h"
#include "tests/fixtures/demo/DemoRows.h"
#include "tests/fixtures/process/ChildProcess.h"
#include "tests/fixtures/snmp/DemoUnit.h"

namespace {

using Clock = std::chrono::steady_clock;

bool WaitFor(const std::function<bool()>& condition, std::chrono::seconds limit = std::chrono::seconds(60))
{
    const Clock::time_point end = Clock::now() + limit;
    while (Clock::now() < end) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return condition();
}

class PollingManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fwtest::LoadDemoRows(fw::db::kAppDataSourceName, fwtest::DemoRowsPath(fw::test::EngineName(m_sources.Engine())));
        m_prefStore.Open(fw::db::kAppDataSourceName, fw::db::kUserDataSourceName);
        m_identityStore.Open(fw::db::kAppDataSourceName, fw::db::kUserDataSourceName);
        m_identityStore.RemoveUnsupportedUnitTypes();
        m_appData.Open(fw::db::kAppDataSourceName);
        m_units.Open(fw::db::kUserDataSourceName);
        m_registry = std::make_unique<CUnitRegistry>();
        m_manager = std::make_unique<SnmpRequestManager>(*m_registry);
    }

    void TearDown() override
    {
        m_manager.reset();
        m_registry.reset();
    }

    void Register(const std::string& mac, const std::string& address, uint16_t port, int32_t timeoutMs, bool online)
    {
        CUnitCollectionRecord row;
        row.m_UNIT_MAC_ADDRESS = mac;
        row.m_UNIT_ID = 1;
        row.m_IP_ADDRESS = address;
        row.m_IS_ONLINE = online ? 1 : 0;
        m_units.AddUnit(row);
        CSnmpPrefRecord prefs = fwtest::DemoUnitPrefs(port, timeoutMs, 0);
        m_units.SetUnitSnmpPref(mac, prefs);
    }

    bool Online(const std::string& mac)
    {
        CUnitEntry entry;
        return m_registry->GetUnit(mac, entry).IsSuccess() && entry.online;
    }

    fw::test::CTestDataSources m_sources;
    CSnmpPrefStore m_prefStore;
    CUnitIdentityStore m_identityStore;
    CAppDataStore m_appData;
    CUnitCollectionStore m_units;
    std::unique_ptr<CUnitRegistry> m_registry;
    std::unique_ptr<SnmpRequestManager> m_manager;
};

TEST_F(PollingManagerTest, PassesFollowReachabilityAndADeletedUnitStaysDeleted)
{
    fwtest::SimulatedUnit live(fwtest::DemoUnitConfig("classic", "02005EA1D001"));
    std::string error;
    ASSERT_TRUE(live.Start(&error)) << error;
    Register("02005EA1D001", live.Address(), live.Port(), 500, false);
    std::vector<std::unique_ptr<fwtest::DeadUnit>> dead;
    for (int i = 0; i < 6; ++i) {
        dead.push_back(std::make_unique<fwtest::DeadUnit>());
        Register("02005EA1D10" + std::to_string(i), dead.back()->Address(), dead.back()->Port(), 300, true);
    }
    m_registry->Load();

    CPollingManager polling(m_registry.get(), m_manager.get());
    polling.SetInterval(200);
    polling.SetPause(200);
    CSemaphoreObject end(0, 1);
    ASSERT_TRUE(polling.Start(&end));
    EXPECT_TRUE(WaitFor([&] { return Online("02005EA1D001"); }));
    EXPECT_TRUE(WaitFor([&] { return !Online("02005EA1D105"); }));

    // Changes from another thread while passes run.
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(m_registry->SetFriendlyName("02005EA1D001", "live " + std::to_string(i)).IsSuccess());
    }
    EXPECT_TRUE(m_registry->DeleteUnit("02005EA1D100").IsSuccess());
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    polling.Stop();
    end.Wait();

    CUnitEntry entry;
    EXPECT_EQ(m_registry->GetUnit("02005EA1D100", entry).GetCode(), CUnitRegistry::kUnitNotFound);
    CUnitCollectionRecord row;
    EXPECT_FALSE(m_units.FindUnit("02005EA1D100", row));
    EXPECT_TRUE(Online("02005EA1D001"));
    // Both changes reached the rows, so a restart begins from them.
    ASSERT_TRUE(m_units.FindUnit("02005EA1D001", row));
    EXPECT_EQ(row.m_IS_ONLINE, 1);
    ASSERT_TRUE(m_units.FindUnit("02005EA1D105", row));
    EXPECT_EQ(row.m_IS_ONLINE, 0);
}

TEST_F(PollingManagerTest, OnePassPollsEveryDueUnitAndStopEndsAfterTheRunningPolls)
{
    std::vector<std::unique_ptr<fwtest::DeadUnit>> dead;
    for (int i = 0; i < 7; ++i) {
        dead.push_back(std::make_unique<fwtest::DeadUnit>());
        Register("02005EA1D20" + std::to_string(i), dead.back()->Address(), dead.back()->Port(), 300, true);
    }
    m_registry->Load();
    {
        CPollingManager polling(m_registry.get(), m_manager.get());
        polling.SetInterval(0);
        polling.PollOnce();
        for (int i = 0; i < 7; ++i) EXPECT_FALSE(Online("02005EA1D20" + std::to_string(i))) << i;
    }

    // A stop in the middle of a pass: the thread ends once its polls end.
    CPollingManager polling(m_registry.get(), m_manager.get());
    polling.SetInterval(0);
    CSemaphoreObject end(0, 1);
    ASSERT_TRUE(polling.Start(&end));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    polling.Stop();
    end.Wait();
    EXPECT_FALSE(polling.IsRunning());
}

// Unit A is polled at its address, and unit B answers there (B's MAC). B
// has moved there, unless its own community cannot be read: then the
// answer to A's preferences proves nothing of B, which stays where it is,
// offline, with its stored text.
TEST_F(PollingManagerTest, AnotherUnitAnsweringIsMovedOnlyWhenItsOwnSecretCanBeRead)
{
    fwtest::TempDir otherMachine;
    std::string foreign;
    ASSERT_TRUE(fw::protect::Protector(otherMachine.Path() + "/machine.key").Protect("public", foreign));
    const std::string b = "02005EA1D301";
    fwtest::SimulatedUnit answering(fwtest::DemoUnitConfig("classic", b));
    std::string error;
    ASSERT_TRUE(answering.Start(&error)) << error;
    fwtest::DeadUnit away;
    struct SCase {
        const char* what;
        bool readable;
        const char* a;
    } cases[] = {{"its secret can be read", true, "02005EA1D311"}, {"its secret cannot be read", false, "02005EA1D312"}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        CUnitEntry earlier;
        if (m_registry->GetUnit(b, earlier).IsSuccess()) {
            ASSERT_TRUE(m_registry->DeleteUnit(b).IsSuccess());
        }
        // Each poll may find B at either address, whichever ran first: B's
        // own, when it runs after the move, meets the agent within A's
        // time-out, one a loaded machine's agent still meets (a busy run of
        // the test command once missed 2 s).
        Register(c.a, answering.Address(), answering.Port(), 5000, true);
        Register(b, away.Address(), away.Port(), 5000, false);
        CUnitCollectionRecord row;
        ASSERT_TRUE(m_units.FindUnit(b, row));
        if (!c.readable) {
            CDatabase database;
            database.Open(fw::db::kUserDataSourceName);
            database.ExecuteSQL("UPDATE \"SNMP_PREF_GENERAL\" SET \"COMMUNITY_NAME\" = '" + foreign +
                                "' WHERE \"SNMP_PREF_ID\" = " + std::to_string(row.m_SNMP_PREF_ID));
            m_units.Open(fw::db::kUserDataSourceName);
        }
        m_registry->Load();

        CPollingManager polling(m_registry.get(), m_manager.get());
        polling.SetInterval(0);
        polling.PollOnce();
        CUnitEntry entry;
        ASSERT_TRUE(m_registry->GetUnit(b, entry).IsSuccess());
        EXPECT_EQ(entry.ipAddress, c.readable ? answering.Address() : away.Address());
        EXPECT_EQ(entry.online, c.readable);
        ASSERT_TRUE(m_registry->DeleteUnit(c.a).IsSuccess());
    }
}

}  // namespace
