// A database server that stops and starts again under open connections.
#include "tests/db/DbTestSupport.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <thread>

#include "server/db/DbResults.h"
#include "server/db/GroupStore.h"
#include "tests/fixtures/db/PgCluster.h"

namespace {

using namespace std::chrono_literals;

TEST(ConnectionLoss, FailuresThatMeanTheLinkIsGone) {
    struct Case {
        const char* state;
        int32_t native;
        const char* dbms;
        bool lost;
    };
    const Case cases[] = {
        {"08S01", 0, "PostgreSQL", true},   // communication link failure
        {"08003", 0, "PostgreSQL", true},   // connection not open
        {"08006", 0, "PostgreSQL", true},   // connection failure
        {"57P01", 0, "PostgreSQL", true},   // administrator shut the server down
        {"57P03", 0, "PostgreSQL", true},   // the server is starting
        {"HYT01", 0, "PostgreSQL", true},   // connection time-out
        {"23505", 0, "PostgreSQL", false},  // a duplicate key is the caller's fault
        {"42P01", 0, "PostgreSQL", false},  // no such table
        {"HY000", 10, "SQLite", true},      // SQLITE_IOERR
        {"HY000", 266, "SQLite", true},     // SQLITE_IOERR_READ
        {"HY000", 14, "SQLite", true},      // SQLITE_CANTOPEN
        {"HY000", 5, "SQLite", false},      // SQLITE_BUSY: waits, the link is fine
        {"HY000", 19, "SQLite", false},     // SQLITE_CONSTRAINT
        {"HY000", 10, "PostgreSQL", false}, // SQLite's numbers mean nothing elsewhere
    };
    for (const Case& c : cases)
        EXPECT_EQ(CDatabase::IsConnectionLoss(c.state, c.native, c.dbms), c.lost)
            << c.state << " " << c.native << " " << c.dbms;
}

class DbOutage : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        CDatabase::SetReconnectPauses(50ms, 1000ms);
        CDatabase::SetConnectionObserver([this](bool lost, const std::string& source, const std::string& reason) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_events.push_back((lost ? "lost " : "restored ") + source);
            if (lost) m_reason = reason;
        });
    }
    void TearDown() override {
        CDatabase::SetConnectionObserver(nullptr);
        CDatabase::SetReconnectPauses(100ms, 1000ms);
        DbTest::TearDown();
    }
    std::vector<std::string> Events() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_events;
    }

    std::mutex m_mutex;
    std::vector<std::string> m_events;
    std::string m_reason;
};

TEST_F(DbOutage, WritesFailCleanlyWhileTheServerIsDownAndWorkSoonAfterItIsBack) {
    if (Engine() != fw::db::EDbEngine::kPostgreSql) GTEST_SKIP() << "needs a database server to stop";
    fw::test::CPgCluster& cluster = fw::test::CPgCluster::Shared();
    CGroupStore store;
    store.Open(User());
    // A second connection to the same data source, left idle during the outage.
    CGroupStore idle;
    idle.Open(User());
    int32_t id = 0;
    ASSERT_EQ(store.AddVirtualGroup("before", id), CResult(0));

    cluster.StopServer();
    for (int attempt = 0; attempt < 3; ++attempt) {
        EXPECT_EQ(store.AddVirtualGroup("during " + std::to_string(attempt), id), CResult(DbResult::kInternalError));
        std::this_thread::sleep_for(60ms);  // past the first pause: reconnecting fails too
    }
    EXPECT_EQ(Events(), std::vector<std::string>{"lost VxFleetwardenUserData"});
    EXPECT_FALSE(m_reason.empty());

    cluster.StartServer();
    const auto back = std::chrono::steady_clock::now();
    CResult result(DbResult::kInternalError);
    while (std::chrono::steady_clock::now() - back < 15s) {
        result = store.AddVirtualGroup("after", id);
        if (result.IsSuccess()) break;
        std::this_thread::sleep_for(50ms);
    }
    const auto took = std::chrono::steady_clock::now() - back;
    ASSERT_EQ(result, CResult(0));
    EXPECT_LT(took, 5s) << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
    EXPECT_EQ(Events(), (std::vector<std::string>{"lost VxFleetwardenUserData", "restored VxFleetwardenUserData"}));
    // The idle connection's link went too; its first write after the return
    // goes through all the same.
    EXPECT_EQ(idle.AddVirtualGroup("idle", id), CResult(0));
    EXPECT_EQ(Events().size(), 2u);

    // Nothing of the failed writes went in, and the store still reads.
    std::vector<CGroupInfoRecord> groups;
    ASSERT_EQ(store.GetVirtualGroups(groups), CResult(0));
    std::vector<std::string> names;
    for (const CGroupInfoRecord& group : groups) names.push_back(group.m_NAME);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"after", "before"}));
    EXPECT_EQ(Column(User(), "SELECT \"NAME\" FROM \"GROUP_INFO\" ORDER BY \"NAME\""),
              (std::vector<std::string>{"after", "before", "idle"}));
}

// A link found gone by the first write after the server came back (no
// write noticed the outage) is made anew and the write goes through.
TEST_F(DbOutage, FirstWriteAfterTheServerIsBackIsRetriedOnANewLink) {
    if (Engine() != fw::db::EDbEngine::kPostgreSql) GTEST_SKIP() << "needs a database server to stop";
    fw::test::CPgCluster& cluster = fw::test::CPgCluster::Shared();
    CGroupStore store;
    store.Open(User());
    int32_t id = 0;
    ASSERT_EQ(store.AddVirtualGroup("before", id), CResult(0));
    cluster.StopServer();
    cluster.StartServer();
    EXPECT_EQ(store.AddVirtualGroup("first after", id), CResult(0)) << m_reason;
    EXPECT_EQ(Events(), (std::vector<std::string>{"lost VxFleetwardenUserData", "restored VxFleetwardenUserData"}));
    EXPECT_EQ(Column(User(), "SELECT \"NAME\" FROM \"GROUP_INFO\" ORDER BY \"NAME\""),
              (std::vector<std::string>{"before", "first after"}));
}

// The SQLite file deleted or replaced under a running store: writes fail
// and say so, and no empty file takes the old one's place.
TEST_F(DbOutage, SqliteFileDeletedOrReplacedFailsWrites) {
    if (Engine() != fw::db::EDbEngine::kSqlite) GTEST_SKIP() << "a file of its own is SQLite's";
    std::string file;
    {
        CDatabase database;
        database.Open(User());
        CStatement statement(database);
        statement.ExecDirect("PRAGMA database_list");
        ASSERT_TRUE(statement.Fetch());
        file = statement.GetText(3);
    }
    ASSERT_FALSE(file.empty());
    const std::string kept = file + ".kept";
    for (const bool replaced : {false, true}) {
        SCOPED_TRACE(replaced ? "replaced" : "deleted");
        m_events.clear();
        CGroupStore store;
        store.Open(User());
        int32_t id = 0;
        ASSERT_EQ(store.AddVirtualGroup(replaced ? "r before" : "d before", id), CResult(0));
        ASSERT_EQ(std::rename(file.c_str(), kept.c_str()), 0);
        if (replaced) {
            std::filesystem::copy_file(kept, file);
        }
        for (int attempt = 0; attempt < 3; ++attempt) {
            EXPECT_EQ(store.AddVirtualGroup("lost " + std::to_string(attempt), id), CResult(DbResult::kInternalError));
            EXPECT_EQ(store.DeleteVirtualGroup(id), CResult(DbResult::kInternalError));
            std::this_thread::sleep_for(60ms);  // past the pause: the reconnection is refused too
        }
        EXPECT_EQ(Events(), std::vector<std::string>{"lost VxFleetwardenUserData"});
        EXPECT_NE(m_reason.find(file), std::string::npos) << m_reason;
        if (!replaced) {
            EXPECT_FALSE(std::filesystem::exists(file)) << "no empty file in its place";
        } else {
            std::filesystem::remove(file);
        }
        ASSERT_EQ(std::rename(kept.c_str(), file.c_str()), 0);
    }
    EXPECT_EQ(Column(User(), "SELECT \"NAME\" FROM \"GROUP_INFO\" ORDER BY \"NAME\""),
              (std::vector<std::string>{"d before", "r before"}));
}

}  // namespace

