// fleetwarden-dbsetup: defines the data sources of a root and creates their
// tables. Used by the demo and by hand for a first installation.
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "platform/paths/Paths.h"
#include "server/db/DataSourceSetup.h"

namespace {

// The defaults serve a refused command line: text on stderr and exit code 2, which keeps it apart
// from the 1 of a set-up that ran and failed. Help passes stdout and 0 instead.
int Usage(FILE* out = stderr, int code = 2) {
    std::fprintf(out,
                 "usage: fleetwarden-dbsetup [--root DIR] [--sql-dir DIR]\n"
                 "           [--postgresql HOST[:PORT] APPDB USERDB USER]\n"
                 "           [--example-types] [--reference FILE]... [--replace]\n"
                 "Writes odbc.ini for VxFleetwardenAppData and VxFleetwardenUserData (SQLite\n"
                 "files under the state folder unless --postgresql is given) and creates the\n"
                 "missing tables; the tables' scripts come from the installed data folder\n"
                 "unless --sql-dir names another. The new odbc.ini replaces the old one only\n"
                 "once both data sources answered and hold their tables: a failed run\n"
                 "changes neither.\n"
                 "HOST is a name, an address (an IPv6 one in brackets: [::1]:5433) or the\n"
                 "server's socket folder; PORT is 5432 unless given. The password comes\n"
                 "from ~/.pgpass (0600) of whoever connects (or the file PGPASSFILE names).\n"
                 "--example-types loads the example unit types' reference rows, --reference\n"
                 "the rows of a file in the same format (one INSERT per line); each file\n"
                 "loads whole or not at all, and never over rows already there unless\n"
                 "--replace is given.\n");
    return code;
}

// The SQLite files a root-run set-up made, with their journals.
std::vector<std::string> SqliteFiles(const fw::db::CSetupOptions& options) {
    // The state folder is listed for either engine; with PostgreSQL it is the only entry, as the
    // tables then live on the server.
    std::vector<std::string> files{fw::paths::StateDir()};
    if (options.engine != fw::db::EDbEngine::kSqlite) return files;
    // Asks for the defaults because main leaves options.sources empty for SQLite. A Database value
    // of x.db yields x.db, x.db-wal, x.db-shm and x.db-journal, without checking here which of
    // them exist.
    for (const auto& source : fw::db::SqliteDataSources())
        for (const auto& [key, file] : source.attributes)
            if (key == "Database")
                for (const char* suffix : {"", "-wal", "-shm", "-journal"}) files.push_back(file + suffix);
    return files;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    // Tested before the root is set up, and only as the sole argument: the loop below has no
    // branch for help, so beside other options it ends in usage with code 2.
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) return Usage(stdout, 0);
    // Must come before any use of StateDir() or OdbcIniPath(), which depend on the root. The loop
    // below does not know --root, so that option has to be gone from args by then.
    if (!fw::paths::InitFromArgs(args)) return Usage();
    fw::db::CSetupOptions options;
    for (size_t i = 0; i < args.size(); ++i) {
        // The bound check makes an option without its value fall through to the final else and
        // print usage.
        if (args[i] == "--sql-dir" && i + 1 < args.size()) {
            options.sqlDir = args[++i];
        } else if (args[i] == "--postgresql" && i + 4 < args.size()) {
            // Four values must follow: with the option at index 0, args needs at least 5 entries.
            // A malformed server ends the run here, before anything is written.
            std::string host, port, error;
            if (!fw::db::ParsePostgreSqlServer(args[i + 1], host, port, error)) {
                std::fprintf(stderr, "fleetwarden-dbsetup: %s\n", error.c_str());
                return Usage();
            }
            // Engine and sources are set together, since an empty sources list would mean the
            // SQLite defaults.
            options.engine = fw::db::EDbEngine::kPostgreSql;
            options.sources = fw::db::PostgreSqlDataSources(host, port, args[i + 2], args[i + 3], args[i + 4]);
            // Skips the four values; the loop's own ++i then steps to the next option.
            i += 4;
        } else if (args[i] == "--example-types") {
            options.exampleTypes = true;
        } else if (args[i] == "--reference" && i + 1 < args.size()) {
            // May be repeated; the files load in command-line order.
            options.referenceFiles.push_back(args[++i]);
        } else if (args[i] == "--replace") {
            options.replace = true;
        } else {
            return Usage();
        }
    }
    std::string error;
    std::vector<fw::db::CReferenceLoad> loads;
    // Reached only once the whole command line was accepted, so a bad option changes nothing.
    bool ok = fw::db::SetUpDataSources(options, error, &loads);
    // Run by root, the files must stay readable by the service, even when
    // a reference file was refused.
    if (!fw::paths::GiveToServiceAccount(SqliteFiles(options))) {
        std::fprintf(stderr, "fleetwarden-dbsetup: cannot give the data sources to the account %s\n",
                     fw::paths::kServiceAccount);
        // Makes the exit code 1 even when the set-up itself succeeded; error may then be empty,
        // and the loop below prints nothing more.
        ok = false;
    }
    if (!ok) {
        // The error text can span several lines, so each gets the program's prefix.
        std::istringstream lines(error);
        for (std::string line; std::getline(lines, line);) std::fprintf(stderr, "fleetwarden-dbsetup: %s\n", line.c_str());
        return 1;
    }
    std::printf("%s\n", fw::db::OdbcIniPath().c_str());
    for (const fw::db::CReferenceLoad& load : loads) {
        // Tables that took 3 and 2 rows give a total of 5 here, then one line each below.
        size_t total = 0;
        for (const auto& [table, rows] : load.rowsPerTable) total += rows;
        std::printf("loaded %s: %zu rows into %s", load.path.c_str(), total, fw::db::kAppDataSourceName);
        if (load.replacedRows) std::printf(", replacing %zu rows", load.replacedRows);
        std::printf("\n");
        for (const auto& [table, rows] : load.rowsPerTable) std::printf("  %-34s %zu\n", table.c_str(), rows);
    }
    // Goes to stderr, so stdout carries only the odbc.ini path and the load report.
    if (options.engine == fw::db::EDbEngine::kPostgreSql) {
        // The rows hold unit communities and pass phrases (protected, but
        // still the operator's to guard): say what this tool cannot set.
        std::fprintf(stderr,
                     "fleetwarden-dbsetup: the data sources live in PostgreSQL's own files: keep its data folder\n"
                     "  0700 and owned by the database's service user, allow only the server's host and user in\n"
                     "  pg_hba.conf, and keep any password file (~/.pgpass) 0600.\n");
    }
    return 0;
}
