#include "tests/db/DbTestSupport.h"

#include "platform/paths/Paths.h"

#include <filesystem>
#include <fstream>

#include "tests/fixtures/db/PgCluster.h"
#include "tests/fixtures/process/ChildProcess.h"

namespace {

TEST(PostgreSqlServer, HostAndPortForms) {
    struct Case {
        const char* text;
        bool ok;
        const char* host;
        const char* port;
    } cases[] = {
        {"db.example.net", true, "db.example.net", ""},
        {"db.example.net:5433", true, "db.example.net", "5433"},
        {"127.0.0.1:65535", true, "127.0.0.1", "65535"},
        {"[::1]:5433", true, "::1", "5433"},
        {"[fe80::1%eth0]", true, "fe80::1%eth0", ""},
        {"/var/run/postgresql", true, "/var/run/postgresql", ""},
        {"/tmp/fw-pg-x:5433", true, "/tmp/fw-pg-x", "5433"},
        {"::1", false, "", ""},
        {"::1:5433", false, "", ""},
        {"[::1", false, "", ""},
        {"[]:5433", false, "", ""},
        {"[::1]5433", false, "", ""},
        {"[::1]:", false, "", ""},
        {":5433", false, "", ""},
        {"", false, "", ""},
        {"host:", false, "", ""},
        {"host:0", false, "", ""},
        {"host:65536", false, "", ""},
        {"host:054321", false, "", ""},
        {"host:54x", false, "", ""},
        {"host:-1", false, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string host, port, error;
        EXPECT_EQ(fw::db::ParsePostgreSqlServer(c.text, host, port, error), c.ok) << error;
        if (!c.ok) {
            EXPECT_NE(error.find(c.text), std::string::npos) << error;
            continue;
        }
        EXPECT_EQ(host, c.host);
        EXPECT_EQ(port, c.port);
    }
}

// A value holding a control character would end its odbc.ini line and
// start an entry or a section of its own: the run is refused before any data
// source is reached, and the root's odbc.ini stays as it was, on either engine.
class DataSourceSetupValues : public DbTest {};

TEST_F(DataSourceSetupValues, AValueWithAControlCharacterIsRefusedAndOdbcIniStays) {
    const std::string ini = fw::db::OdbcIniPath();
    const std::string before = fwtest::ReadFile(ini);
    ASSERT_FALSE(before.empty());
    const struct {
        const char* what;
        std::vector<std::string> names;  // HOST APPDB USERDB ROLE
        const char* refusal;
    } cases[] = {
        {"line break in the host", {"db\nhost", "app", "user", "role"},
         "VxFleetwardenAppData: the Servername holds a control character"},
        {"section in a database name", {"localhost", "app", "user\n[VxFleetwardenAppData]", "role"},
         "VxFleetwardenUserData: the Database holds a control character"},
        {"tab in the role", {"localhost", "app", "user", "ro\tle"},
         "VxFleetwardenAppData: the Username holds a control character"},
        // A brace would end the value early in the connect string made of it,
        // whichever value holds it.
        {"closing brace in a database name", {"localhost", "app}x", "user", "role"},
         "VxFleetwardenAppData: the Database holds '}', which a connect string cannot carry"},
        {"closing brace in the host", {"db}host", "app", "user", "role"},
         "VxFleetwardenAppData: the Servername holds '}', which a connect string cannot carry"},
        {"closing brace in the role", {"localhost", "app", "user", "ro}le"},
         "VxFleetwardenAppData: the Username holds '}', which a connect string cannot carry"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args{DBSETUP_BIN, "--root", RootPath(), "--sql-dir", fw::test::SqlDir(), "--postgresql"};
        args.insert(args.end(), c.names.begin(), c.names.end());
        const fwtest::Outcome run = fwtest::RunProgram(args);
        EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
        EXPECT_NE(run.err.find(c.refusal), std::string::npos) << run.err;
        EXPECT_EQ(fwtest::ReadFile(ini), before);
    }
    // The command line takes digits only for a port; a caller that gives
    // the entries itself meets the same refusal.
    fw::db::CSetupOptions options;
    options.engine = fw::db::EDbEngine::kPostgreSql;
    options.sqlDir = fw::test::SqlDir();
    options.sources = fw::db::PostgreSqlDataSources("localhost", "54}3", "app", "user", "role");
    std::string error;
    EXPECT_FALSE(fw::db::SetUpDataSources(options, error));
    EXPECT_NE(error.find("VxFleetwardenAppData: the Port holds '}', which a connect string cannot carry"),
              std::string::npos)
        << error;
    EXPECT_EQ(fwtest::ReadFile(ini), before);
}

// A data root is any folder. The SQLite driver reads no braces and takes a
// value up to the next ';': a path holding '{' or '=' goes into its connect
// string and odbc.ini as it is (rows load through the data source odbc.ini
// names), one holding ';' is refused before anything is made below it.
TEST(SqliteDataRoot, PathsTheConnectStringCannotSplit) {
    const struct {
        const char* folder;
        bool taken;
    } cases[] = {{"open{brace", true}, {"key=value", true}, {"in}side", true}, {"semi;colon", false}};
    fwtest::TempDir base;
    const std::string rows = base.Path() + "/product.sql";
    std::ofstream(rows) << "INSERT INTO \"PRODUCT_IDENTITY\" (\"PRODUCT_ID\", \"PRODUCT_NAME\") VALUES (7, 'Seven');\n";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        const std::string root = base.Path() + "/" + c.folder;
        const fwtest::Outcome run =
            fwtest::RunProgram({DBSETUP_BIN, "--root", root, "--sql-dir", fw::test::SqlDir(), "--reference", rows});
        if (c.taken) {
            EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
            EXPECT_NE(run.out.find("PRODUCT_IDENTITY"), std::string::npos) << run.out;
            EXPECT_NE(fwtest::ReadFile(root + "/etc/odbc.ini").find("Database=" + root + "/var/lib/"), std::string::npos);
        } else {
            EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
            EXPECT_NE(run.err.find("holds ';', which the SQLite driver cannot read in a connect string"),
                      std::string::npos)
                << run.err;
            EXPECT_NE(access(root.c_str(), F_OK), 0);
        }
    }
}

// fleetwarden-dbsetup run on a working root whose data sources live in the
// test cluster.
class DataSourceSetup : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        if (Engine() != fw::db::EDbEngine::kPostgreSql) GTEST_SKIP() << "needs a database server";
    }

    fwtest::Outcome Run(std::vector<std::string> args) {
        args.insert(args.begin(), {DBSETUP_BIN, "--root", RootPath(), "--sql-dir", fw::test::SqlDir()});
        return fwtest::RunProgram(args);
    }

    static int TableCount(const std::string& database) {
        CDatabase db;
        db.OpenEx(fw::test::CPgCluster::Shared().ConnectString(database));
        CStatement count(db);
        count.Prepare("SELECT COUNT(*) FROM information_schema.tables WHERE table_schema = 'public'");
        count.Execute();
        return count.Fetch() ? std::stoi(count.GetText(1)) : -1;
    }
};

// A run that cannot reach both new data sources, or cannot give both their
// tables, changes nothing: the root's odbc.ini stays, no table is made, and
// the server keeps its data.
TEST_F(DataSourceSetup, FailedRunLeavesTheWorkingSetUpAsItWas) {
    fw::test::CPgCluster& cluster = fw::test::CPgCluster::Shared();
    Exec(User(), "INSERT INTO \"GROUP_INFO\" (\"NAME\") VALUES (?)", {std::string("kept")});
    const std::string ini = fw::db::OdbcIniPath();
    const std::string before = fwtest::ReadFile(ini);

    // A role that may create tables in the first new database only.
    const std::string role = "fw_setup_" + std::to_string(getpid());
    {
        CDatabase admin;
        admin.OpenEx(cluster.ConnectString("postgres"));
        CStatement exists(admin);
        exists.Prepare("SELECT COUNT(*) FROM pg_roles WHERE rolname = ?");
        exists.BindText(role);
        exists.Execute();
        if (exists.Fetch() && exists.GetText(1) == "0") admin.ExecuteSQL("CREATE ROLE " + role + " LOGIN");
    }
    const std::string missing = "nosuchdb";
    struct Case {
        const char* what;
        bool appMissing, userMissing;
        std::string role;
        const char* reason;
    } cases[] = {
        {"second database missing", false, true, "postgres", "VxFleetwardenUserData: "},
        {"first database missing", true, false, "postgres", "VxFleetwardenAppData: "},
        {"second database refuses new tables", false, false, role, "VxFleetwardenUserData: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string first = cluster.EmptyDatabase("setup_first");
        const std::string second = cluster.EmptyDatabase("setup_second");
        {
            CDatabase db;
            db.OpenEx(cluster.ConnectString(first));
            db.ExecuteSQL("GRANT ALL ON SCHEMA public TO " + role);
        }
        fwtest::Outcome run = Run({"--postgresql", cluster.SocketDir() + ":" + std::to_string(cluster.Port()), c.appMissing ? missing : first,
                                   c.userMissing ? missing : second, c.role});
        EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
        EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(ini + " and the tables were left as they were"), std::string::npos) << run.err;
        EXPECT_EQ(fwtest::ReadFile(ini), before);
        EXPECT_EQ(TableCount(first), 0);
        EXPECT_EQ(TableCount(second), 0);
        EXPECT_EQ(Column(User(), "SELECT \"NAME\" FROM \"GROUP_INFO\""), std::vector<std::string>{"kept"});
    }
}

// After a purge the first set-up's options with its reference rows (as
// --example-types loads them) meet the rows loaded before: the run is
// refused, odbc.ini stays byte for byte (or absent), and the error says
// that the run changed nothing.
TEST_F(DataSourceSetup, RefusedReferenceRowsLeaveOdbcIniAsItWas) {
    fw::test::CPgCluster& cluster = fw::test::CPgCluster::Shared();
    const std::string app = cluster.EmptyDatabase("setup_again_app");
    const std::string user = cluster.EmptyDatabase("setup_again_user");
    const std::string rows = RootPath() + "/types.sql";
    std::ofstream(rows) << "INSERT INTO \"MIB_VERSION\" (\"MIB_VERSION_ID\", \"MIB_DESCRIPTION\") VALUES (1, 'One');\n";
    const std::vector<std::string> options{"--postgresql", cluster.SocketDir() + ":" + std::to_string(cluster.Port()),
                                           app, user, "postgres", "--reference", rows};
    const std::string ini = fw::db::OdbcIniPath();
    const std::string working = fwtest::ReadFile(ini);
    fwtest::Outcome first = Run(options);
    ASSERT_EQ(first.exitCode, 0) << first.out << first.err;
    const int tables = TableCount(app);

    for (const bool purged : {true, false}) {
        SCOPED_TRACE(purged ? "odbc.ini purged" : "odbc.ini of another set-up");
        if (purged) ASSERT_EQ(std::remove(ini.c_str()), 0);
        else std::ofstream(ini, std::ios::trunc) << working;
        fwtest::Outcome again = Run(options);
        EXPECT_EQ(again.exitCode, 1) << again.out << again.err;
        EXPECT_NE(again.err.find("MIB_VERSION already holds rows"), std::string::npos) << again.err;
        EXPECT_NE(again.err.find(ini + " was left as it was\n"), std::string::npos) << again.err;
        if (purged) EXPECT_NE(access(ini.c_str(), F_OK), 0);
        else EXPECT_EQ(fwtest::ReadFile(ini), working);
        EXPECT_EQ(TableCount(app), tables);
        // No temp file is left beside it.
        for (const auto& entry : std::filesystem::directory_iterator(fw::paths::SettingsDir()))
            EXPECT_EQ(entry.path().filename().string().rfind(".odbc.ini", 0), std::string::npos) << entry.path();
    }
}

// A server on a port of its own, reached over TCP: the port goes into
// odbc.ini, the tables are made through it, and the next run, which loads
// rows through the data sources, keeps it.
TEST_F(DataSourceSetup, PortGivenWithTheHostIsWrittenAndKept) {
    fw::test::CPgCluster& cluster = fw::test::CPgCluster::Shared();
    ASSERT_NE(cluster.Port(), 5432);
    const std::string port = std::to_string(cluster.Port());
    const std::string app = cluster.EmptyDatabase("setup_tcp_app");
    const std::string user = cluster.EmptyDatabase("setup_tcp_user");
    const std::vector<std::string> server{"--postgresql", "127.0.0.1:" + port, app, user, "postgres"};

    fwtest::Outcome first = Run(server);
    ASSERT_EQ(first.exitCode, 0) << first.out << first.err;
    const std::string rows = RootPath() + "/product.sql";
    std::ofstream(rows) << "INSERT INTO \"PRODUCT_IDENTITY\" (\"PRODUCT_ID\", \"PRODUCT_NAME\") VALUES (7, 'Seven');\n";
    std::vector<std::string> again = server;
    again.insert(again.end(), {"--reference", rows});
    fwtest::Outcome second = Run(again);
    ASSERT_EQ(second.exitCode, 0) << second.out << second.err;

    const std::string ini = fwtest::ReadFile(fw::db::OdbcIniPath());
    for (const std::string& database : {app, user}) {
        const std::string section = "Servername=127.0.0.1\nPort=" + port + "\nDatabase=" + database + "\n";
        EXPECT_NE(ini.find(section), std::string::npos) << ini;
        EXPECT_GT(TableCount(database), 0) << database;
    }
    CDatabase db;
    db.OpenEx(cluster.ConnectString(app));
    CStatement product(db);
    product.Prepare("SELECT \"PRODUCT_NAME\" FROM \"PRODUCT_IDENTITY\"");
    product.Execute();
    ASSERT_TRUE(product.Fetch());
    EXPECT_EQ(product.GetText(1), "Seven");
}

} // namespace
