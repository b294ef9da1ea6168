// The server's bound on a database statement, DbStatementTimeoutMs, as the
// database sees it: a unit's row held up by another connection's write is
// waited for as long as the setting says, past the bound it has without it.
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

// The bound without the setting is 30 s, which the SQLite driver waits for
// another connection's lock (half preparing a statement, half running it):
// the hold outlasts that.
TEST(DatabaseBound, ARowTheDatabaseHoldsUpIsWaitedForAsLongAsTheSettingSays)
{
    constexpr auto kHold = std::chrono::seconds(35);
    CE2eWorld world;
    CE2eWorld::Options options;
    options.demoUnits = false;
    world.Build(options);
    world.SetSetting("DbStatementTimeoutMs", 600000);
    const std::string mac = "02005EA1E0B1";
    fwtest::SimulatedUnit unit(fwtest::DemoUnitConfig("classic", mac));
    std::string error;
    ASSERT_TRUE(unit.Start(&error)) << error;
    world.RegisterUnit(mac, 1, unit.Address(), unit.Port(), 1000, 1, "bound");
    // The server says on its standard error what it could not write: it
    // inherits a file of its own there.
    fwtest::TempDir errors;
    const std::string errorsPath = errors.Path() + "/server.err";
    std::string output;
    {
        const int saved = ::dup(2);
        const int file = ::open(errorsPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ::dup2(file, 2);
        ::close(file);
        const bool started = world.StartServer(output);
        ::dup2(saved, 2);
        ::close(saved);
        ASSERT_TRUE(started) << output;
    }
    ASSERT_EQ(Stored(mac, "SNMP_SYS_DESCRIPTION"), "");
    {
        CDatabase held;
        held.Open(fw::db::kUserDataSourceName);
        held.BeginTrans();
        held.ExecuteSQL("UPDATE \"UNIT_COLLECTION\" SET \"DISPLAY_NAME\" = \"DISPLAY_NAME\"");
        // Its coldStart gives the unit's texts: its row is to be written.
        fwtest::CAnySourceSender sender;
        ASSERT_TRUE(sender.Send(unit.Address(), world.TrapPort(),
                                fwtest::Message(1, 0xA7, fwtest::V2TrapBody(fwtest::kColdStartArcs,
                                                                            fwtest::MacBinding(mac)))));
        ASSERT_TRUE(fwtest::Eventually([&] {
            std::ifstream log(fw::paths::TrapLogDir() + "/Traplog.txt");
            std::string line;
            return std::getline(log, line) && line.rfind(mac + "  ", 0) == 0;
        }));
        std::this_thread::sleep_for(kHold);
        held.Rollback();
    }
    EXPECT_TRUE(fwtest::Eventually([&] { return !Stored(mac, "SNMP_SYS_DESCRIPTION").empty(); }));
    EXPECT_EQ(world.StopServer(output), 0);
    const std::string said = fwtest::ReadFile(errorsPath);
    EXPECT_EQ(said.find("Unit rows not written"), std::string::npos) << said;
}

}  // namespace
