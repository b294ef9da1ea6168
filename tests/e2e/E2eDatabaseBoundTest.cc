// The server's bound on a database statement, DbStatementTimeoutMs, as the
// database sees it: a unit's row held up by another connection's write is
// waited for as long as the setting says, past the bound it has without it,
// and given up at a short one.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "platform/paths/Paths.h"
#include "server/db/DataSourceSetup.h"
#include "server/db/Odbc.h"
#include "server/db/UnitCollectionStore.h"
#include "tests/e2e/E2eWorld.h"
#include "tests/fixtures/db/TestDataSources.h"
#include "tests/fixtures/process/ChildProcess.h"
#include "tests/fixtures/snmp/DemoUnit.h"
#include "tests/traps/TrapBer.h"
#include "tests/traps/TrapSenders.h"

namespace {

std::string Stored(const std::string& mac, const char* column)
{
    CDatabase user;
    user.Open(fw::db::kUserDataSourceName);
    CStatement statement(user);
    statement.ExecDirect(std::string("SELECT \"") + column + "\" FROM \"UNIT_COLLECTION\" WHERE \"UNIT_MAC_ADDRESS\" = '" +
                         mac + "'");
    return statement.Fetch() ? statement.GetText(1) : "<none>";
}

// The server of a world with one unit, `mac` on `unit`, and its statements'
// bound set to `boundMs`; the server's standard error goes to `errorsPath`
// (it says there what it could not write).
bool StartBoundServer(CE2eWorld& world, fwtest::SimulatedUnit& unit, const std::string& mac, uint32_t boundMs,
                      const std::string& errorsPath, std::string& output)
{
    CE2eWorld::Options options;
    options.engine = fw::test::EngineFromEnv();
    options.demoUnits = false;
    world.Build(options);
    world.SetSetting("DbStatementTimeoutMs", boundMs);
    std::string error;
    if (!unit.Start(&error)) {
        output = error;
        return false;
    }
    world.RegisterUnit(mac, 1, unit.Address(), unit.Port(), 1000, 1, "bound");
    const int saved = ::dup(2);
    const int file = ::open(errorsPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ::dup2(file, 2);
    ::close(file);
    const bool started = world.StartServer(output);
    ::dup2(saved, 2);
    ::close(saved);
    return started;
}

// Its coldStart gives the unit's texts: its row is to be written.
bool SendColdStart(CE2eWorld& world, const fwtest::SimulatedUnit& unit, const std::string& mac)
{
    fwtest::CAnySourceSender sender;
    return sender.Send(unit.Address(), world.TrapPort(),
                       fwtest::Message(1, 0xA7, fwtest::V2TrapBody(fwtest::kColdStartArcs, fwtest::MacBinding(mac))));
}

// Another connection holds every unit row in an open write transaction.
class CUnitRowsHeldOpen {
public:
    CUnitRowsHeldOpen()
    {
        m_held.Open(fw::db::kUserDataSourceName);
        m_held.BeginTrans();
        m_held.ExecuteSQL("UPDATE \"UNIT_COLLECTION\" SET \"DISPLAY_NAME\" = \"DISPLAY_NAME\"");
    }
    void Release() { m_held.Rollback(); }

private:
    CDatabase m_held;
};

// The bound without the setting is 30 s, which a held-up write waits in all
// on either engine: the hold outlasts that.
TEST(DatabaseBound, ARowTheDatabaseHoldsUpIsWaitedForAsLongAsTheSettingSays)
{
    constexpr auto kHold = std::chrono::seconds(35);
    CE2eWorld world;
    const std::string mac = "02005EA1E0B1";
    fwtest::SimulatedUnit unit(fwtest::DemoUnitConfig("classic", mac));
    fwtest::TempDir errors;
    const std::string errorsPath = errors.Path() + "/server.err";
    std::string output;
    ASSERT_TRUE(StartBoundServer(world, unit, mac, 600000, errorsPath, output)) << output;
    ASSERT_EQ(Stored(mac, "SNMP_SYS_DESCRIPTION"), "");
    {
        CUnitRowsHeldOpen held;
        ASSERT_TRUE(SendColdStart(world, unit, mac));
        ASSERT_TRUE(fwtest::Eventually([&] {
            std::ifstream log(fw::paths::TrapLogDir() + "/Traplog.txt");
            std::string line;
            return std::getline(log, line) && line.rfind(mac + "  ", 0) == 0;
        }));
        std::this_thread::sleep_for(kHold);
        held.Release();
    }
    EXPECT_TRUE(fwtest::Eventually([&] { return !Stored(mac, "SNMP_SYS_DESCRIPTION").empty(); }));
    EXPECT_EQ(world.StopServer(output), 0);
    const std::string said = fwtest::ReadFile(errorsPath);
    EXPECT_EQ(said.find("Unit rows not written"), std::string::npos) << said;
}

// A bound of its own, far below the 30 s without the setting: the database
// gives up on the held-up write at that bound (SQLite's lock wait, the
// PostgreSQL session's statement_timeout), the server says so and writes the
// row once it is free. Waited for as a state; the limit only tells this
// bound's failure from the one the 30 s would bring.
TEST(DatabaseBound, ARowTheDatabaseHoldsUpFailsAtTheSettingsBoundAndIsWrittenOnceFree)
{
    constexpr uint32_t kBoundMs = 2000;
    constexpr auto kBeforeTheDefault = std::chrono::seconds(25);
    CE2eWorld world;
    const std::string mac = "02005EA1E0B2";
    fwtest::SimulatedUnit unit(fwtest::DemoUnitConfig("classic", mac));
    fwtest::TempDir errors;
    const std::string errorsPath = errors.Path() + "/server.err";
    std::string output;
    ASSERT_TRUE(StartBoundServer(world, unit, mac, kBoundMs, errorsPath, output)) << output;
    ASSERT_EQ(Stored(mac, "SNMP_SYS_DESCRIPTION"), "");
    const bool sqlite = fw::test::EngineFromEnv() == fw::db::EDbEngine::kSqlite;
    // What each engine says when it gives up on the lock.
    const std::string reason = sqlite ? "database is locked" : "statement timeout";
    std::string said;
    {
        CUnitRowsHeldOpen held;
        ASSERT_TRUE(SendColdStart(world, unit, mac));
        const bool failed = fwtest::Eventually(
            [&] {
                said = fwtest::ReadFile(errorsPath);
                return said.find("Unit rows not written (") != std::string::npos;
            },
            kBeforeTheDefault);
        held.Release();
        ASSERT_TRUE(failed) << "the write was not given up at the setting's bound: " << said;
    }
    EXPECT_NE(said.find(reason), std::string::npos) << said;
    EXPECT_TRUE(fwtest::Eventually([&] { return !Stored(mac, "SNMP_SYS_DESCRIPTION").empty(); }));
    EXPECT_TRUE(fwtest::Eventually(
        [&] { return fwtest::ReadFile(errorsPath).find("Unit rows are written again") != std::string::npos; }));
    EXPECT_EQ(world.StopServer(output), 0);
}

}  // namespace
