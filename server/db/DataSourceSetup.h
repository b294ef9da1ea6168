#pragma once

#include <string>
#include <utility>
#include <vector>

// Defines the two data sources of a root in its own odbc.ini and gives them
// the shipped tables. The server, the tools, the demo and the tests all find
// the data sources through that file (ODBCINI).
namespace fw::db {

extern const char* const kAppDataSourceName;   // "VxFleetwardenAppData"
extern const char* const kUserDataSourceName;  // "VxFleetwardenUserData"

enum class EDbEngine { kSqlite, kPostgreSql };

// One [section] of odbc.ini: a data source name and its attributes in order.
struct CDataSourceEntry {
    std::string name;
    std::vector<std::pair<std::string, std::string>> attributes;
};

// SettingsDir()/odbc.ini.
std::string OdbcIniPath();
// Points the ODBC driver manager at OdbcIniPath() when that file exists.
// True when it does.
bool UseOdbcIni();

// The default: one SQLite file per data source under StateDir().
std::vector<CDataSourceEntry> SqliteDataSources();
// The server of --postgresql: HOST, HOST:PORT, [ADDRESS] or [ADDRESS]:PORT
// for an IPv6 address; a host is a name, an address or the server's socket
// folder. `port` is "" when none is given (the driver's 5432). False, with
// the reason, for anything else.
bool ParsePostgreSqlServer(const std::string& text, std::string& host, std::string& port, std::string& error);
// The same two names on a PostgreSQL server; an empty `port` writes no Port=.
std::vector<CDataSourceEntry> PostgreSqlDataSources(const std::string& host, const std::string& port,
                                                    const std::string& appDatabase, const std::string& userDatabase,
                                                    const std::string& user);

// Loads a file of reference rows (the unit types' tables of
// VxFleetwardenAppData) in one transaction: one INSERT INTO a reference table
// per line with literal values, "--" lines ignored, a text 'protect:TEXT'
// stored protected under the machine key. A row's owner is its first
// column's value: rows of an owner the table already holds are refused unless
// `replace`, which deletes them first. Any error refuses the whole file.
// What a file loaded: the rows inserted per table, in the order the tables
// first appear in it, and how many rows `replace` deleted before.
struct CReferenceLoad {
    std::string path;
    std::vector<std::pair<std::string, size_t>> rowsPerTable;
    size_t replacedRows = 0;
};
bool LoadReferenceFile(const std::string& dataSourceName, const std::string& path, bool replace, std::string& error,
                       CReferenceLoad* load = nullptr);

// The example unit types' rows shipped for an engine: SQLDIR/<engine>/example-types.sql.
std::string ExampleTypesPath(const std::string& sqlDir, EDbEngine engine);

struct CSetupOptions {
    EDbEngine engine = EDbEngine::kSqlite;
    // Empty: SqliteDataSources().
    std::vector<CDataSourceEntry> sources;
    // Folder holding sqlite/ and postgresql/; empty: DataDir()/sql.
    std::string sqlDir;
    // Loaded into VxFleetwardenAppData once the tables exist, in this order.
    bool exampleTypes = false;
    std::vector<std::string> referenceFiles;
    bool replace = false;
};

// Creates the SQLite files, connects to both data sources with the new
// settings (connect strings made from the entries) and creates the tables of
// appdata.sql and userdata.sql they lack, then writes OdbcIniPath()
// (owner-only), points ODBCINI at it and loads the reference rows asked for.
// A failure before odbc.ini is written changes no table either (a data
// source whose commit came before the other's failed has its new tables
// dropped again), and `error` then ends with a line saying so, or naming
// the new tables that could not be dropped. Running it
// again keeps every existing row (unless `replace` lets a reference file
// replace its owners' rows). `loads`, when given, receives what each
// reference file loaded.
bool SetUpDataSources(const CSetupOptions& options, std::string& error, std::vector<CReferenceLoad>* loads = nullptr);

} // namespace fw::db
