// The real server's polling over a simulated unit that stops answering
// (SIGSTOP) and answers again (SIGCONT): the state a client reads follows
// the unit, reaches the unit's row, and a restart begins from it.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "client/session/Fleetwarden.h"
#include "server/db/DataSourceSetup.h"
#include "server/db/UnitCollectionStore.h"
#include "tests/e2e/E2eWorld.h"

namespace {

bool WaitFor(const std::function<bool()>& condition, std::chrono::seconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return condition();
}

class E2ePollingTest : public ::testing::Test {
protected:
    void SetUp() override { m_world.Build(); }

    void TearDown() override
    {
        m_world.Unit("classic").Resume();
        std::string output;
        m_world.StopServer(output);
    }

    // A server start with polling on or off, and a fresh session to it.
    void Start(bool polling)
    {
        std::string output;
        m_world.StopServer(output);
        m_world.SetSetting("PollingEnable", polling ? 1 : 0);
        m_session = std::make_unique<CFleetwarden>();
        m_world.StartServerAndLogIn(*m_session);
    }

    // What a client reads without asking the unit.
    bool Online()
    {
        VxCore::UnitCollectionEx_var units = m_session->GetUnitCollectionEx();
        VxCore::UnitInfo_var info;
        units->GetUnitInfo(m_world.Mac("classic").c_str(), false, info.out());
        return info->bOnline;
    }

    int StoredOnline()
    {
        CUnitCollectionStore store;
        store.Open(fw::db::kUserDataSourceName);
        CUnitCollectionRecord row;
        return store.FindUnit(m_world.Mac("classic"), row) ? row.m_IS_ONLINE : -1;
    }

    CE2eWorld m_world;
    std::unique_ptr<CFleetwarden> m_session;
};

TEST_F(E2ePollingTest, OnlineStateFollowsAStoppedAndResumedUnitAcrossRestarts)
{
    m_world.SetSetting("PollingIntervalMs", 1000);
    m_world.SetSetting("PollingPauseMs", 200);
    Start(true);
    ASSERT_TRUE(Online());

    ASSERT_TRUE(m_world.Unit("classic").Suspend());
    EXPECT_TRUE(WaitFor([&] { return !Online(); }, std::chrono::seconds(60)));
    EXPECT_TRUE(WaitFor([&] { return StoredOnline() == 0; }, std::chrono::seconds(60)));

    // Without polling, only the stored state can tell the new start.
    Start(false);
    EXPECT_FALSE(Online());

    Start(true);
    ASSERT_TRUE(m_world.Unit("classic").Resume());
    EXPECT_TRUE(WaitFor([&] { return Online(); }, std::chrono::seconds(60)));
    EXPECT_TRUE(WaitFor([&] { return StoredOnline() == 1; }, std::chrono::seconds(60)));

    Start(false);
    EXPECT_TRUE(Online());
}

}  // namespace
