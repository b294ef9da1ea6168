#include "server/db/DataSourceSetup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/paths/Paths.h"
#include "server/db/RecordSet.h"

namespace fw::db {

const char* const kAppDataSourceName = "VxFleetwardenAppData";
const char* const kUserDataSourceName = "VxFleetwardenUserData";

namespace {

bool WriteAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

std::string Folder(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
}

// The statements of a DDL file: "--" comments dropped, split at ';'.
std::vector<std::string> Statements(const std::string& text) {
    std::vector<std::string> statements;
    std::string current;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        size_t comment = line.find("--");
        if (comment != std::string::npos) line.erase(comment);
        for (char c : line) {
            if (c == ';') {
                if (current.find_first_not_of(" \t\r\n") != std::string::npos) statements.push_back(current);
                current.clear();
            } else {
                current += c;
            }
        }
        current += '\n';
    }
    if (current.find_first_not_of(" \t\r\n") != std::string::npos) statements.push_back(current);
    return statements;
}

// The quoted table name after CREATE TABLE, "" when the statement has none.
std::string CreatedTable(const std::string& statement) {
    size_t at = statement.find("CREATE TABLE");
    if (at == std::string::npos) return std::string();
    size_t open = statement.find('"', at);
    size_t close = open == std::string::npos ? open : statement.find('"', open + 1);
    if (close == std::string::npos) return std::string();
    return statement.substr(open + 1, close - open - 1);
}

// The driver would create a missing SQLite file with the process's umask;
// made here first it is private (0600), and an existing one is narrowed.
bool MakePrivateDatabaseFile(const CDataSourceEntry& source, std::string& error) {
    for (const auto& [key, file] : source.attributes) {
        if (key != "Database") continue;
        int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) {
            error = "cannot create " + file;
            return false;
        }
        struct stat st {};
        bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                  ((st.st_mode & 077) == 0 || st.st_uid != ::geteuid() || ::fchmod(fd, 0600) == 0);
        ::close(fd);
        if (!ok) {
            error = "cannot make " + file + " private (0600)";
            return false;
        }
    }
    return true;
}

} // namespace

std::string OdbcIniPath() {
    return fw::paths::SettingsDir() + "/odbc.ini";
}

bool UseOdbcIni() {
    std::string path = OdbcIniPath();
    if (::access(path.c_str(), R_OK) != 0) return false;
    return ::setenv("ODBCINI", path.c_str(), 1) == 0;
}

std::vector<CDataSourceEntry> SqliteDataSources() {
    std::vector<CDataSourceEntry> sources;
    for (const char* name : {kAppDataSourceName, kUserDataSourceName}) {
        // Timeout: how long a writer waits for another connection's lock (ms).
        // StepAPI: rows are fetched as they are read instead of the whole
        // result being copied into the driver first (a large fleet's unit
        // table cost as much again in time and memory at start-up).
        // JournalMode WAL: a commit syncs the log once instead of journal and
        // file (each commit still reaches the disk before it returns).
        sources.push_back({name,
                           {{"Driver", "SQLite3"},
                            {"Database", fw::paths::StateDir() + "/" + name + ".sqlite"},
                            {"Timeout", "30000"},
                            {"StepAPI", "1"},
                            {"JournalMode", "WAL"}}});
    }
    return sources;
}

std::vector<CDataSourceEntry> PostgreSqlDataSources(const std::string& server, const std::string& appDatabase,
                                                    const std::string& userDatabase, const std::string& user) {
    std::vector<CDataSourceEntry> sources;
    for (auto [name, database] : {std::pair{kAppDataSourceName, appDatabase}, std::pair{kUserDataSourceName, userDatabase}})
        sources.push_back({name,
                           {{"Driver", "PostgreSQL Unicode"},
                            {"Servername", server},
                            {"Database", database},
                            {"Username", user}}});
    return sources;
}

bool WriteOdbcIni(const std::string& path, const std::vector<CDataSourceEntry>& sources, std::string& error) {
    std::string text;
    for (const CDataSourceEntry& source : sources) {
        text += "[" + source.name + "]\n";
        for (const auto& [key, value] : source.attributes) text += key + "=" + value + "\n";
        text += "\n";
    }
    std::string folder = Folder(path);
    if (!fw::paths::MakeDirs(folder)) {
        error = "cannot create " + folder;
        return false;
    }
    std::string temp = folder + "/.odbc.ini.XXXXXX";
    int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        error = "cannot create a file in " + folder;
        return false;
    }
    bool ok = WriteAll(fd, text) && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (!ok || std::rename(temp.c_str(), path.c_str()) != 0) {
        ::unlink(temp.c_str());
        error = "cannot write " + path;
        return false;
    }
    return true;
}

bool ApplySqlFile(const std::string& dataSourceName, const std::string& sqlPath, std::string& error) {
    std::ifstream in(sqlPath);
    if (!in) {
        error = "cannot read " + sqlPath;
        return false;
    }
    std::stringstream text;
    text << in.rdbuf();
    try {
        CDatabase database;
        database.Open(dataSourceName);
        for (const std::string& statement : Statements(text.str())) {
            std::string table = CreatedTable(statement);
            if (!table.empty() && CTableCatalogRecordSet::HasTable(&database, table)) continue;
            database.ExecuteSQL(statement);
        }
    } catch (const CDBException& e) {
        error = dataSourceName + ": " + e.what();
        return false;
    }
    return true;
}

bool SetUpDataSources(const CSetupOptions& options, std::string& error) {
    std::vector<CDataSourceEntry> sources = options.sources.empty() ? SqliteDataSources() : options.sources;
    if (options.engine == EDbEngine::kSqlite) {
        if (!fw::paths::MakePrivateStateDir()) {
            error = "cannot create " + fw::paths::StateDir();
            return false;
        }
        for (const CDataSourceEntry& source : sources) {
            if (!MakePrivateDatabaseFile(source, error)) return false;
        }
    }
    std::string path = OdbcIniPath();
    if (!WriteOdbcIni(path, sources, error)) return false;
    if (::setenv("ODBCINI", path.c_str(), 1) != 0) {
        error = "cannot set ODBCINI";
        return false;
    }
    std::string sqlDir = options.sqlDir.empty() ? fw::paths::DataDir() + "/sql" : options.sqlDir;
    sqlDir += options.engine == EDbEngine::kSqlite ? "/sqlite" : "/postgresql";
    return ApplySqlFile(kAppDataSourceName, sqlDir + "/appdata.sql", error) &&
           ApplySqlFile(kUserDataSourceName, sqlDir + "/userdata.sql", error);
}

} // namespace fw::db
