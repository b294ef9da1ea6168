#include "server/db/DataSourceSetup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <variant>

#include "platform/paths/Paths.h"
#include "platform/service/SystemLog.h"
#include "server/db/DbText.h"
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

// The tables a reference file may fill: the unit types' tables, never the
// operator's.
const char* const kReferenceTables[] = {
    "MIB_VERSION", "PRODUCT_IDENTITY", "MIB_VERSION_EXCLUDE_OID", "MIB_VERSION_MODULE", "MIB_MODULE",
    "UNIT_IDENTITY_SNMP_VERSION", "UNIT_IDENTITY", "SNMP_PREF_GENERAL", "SNMP_ABSTRACTION_ENUMERATION",
    "SNMP_ABSTRACTION_GROUP_UNIT", "SNMP_ABSTRACTION_ITEM", "SNMP_ABSTRACTION_OID", "SNMP_ABSTRACTION_SUB_ITEM",
    "SNMP_ABSTRACTION_UNIT_VIEW"};

constexpr const char kProtectAtLoad[] = "protect:";

using CLiteral = std::variant<int32_t, std::string>;

struct CReferenceRow {
    size_t line = 0;
    std::string table;
    std::vector<std::string> columns;
    std::vector<CLiteral> values;
};

// Reads INSERT INTO "T" ("C", ...) VALUES (v, ...) with integer and quoted
// text values only; nothing of the line reaches the database as SQL.
class CInsertParser {
public:
    explicit CInsertParser(const std::string& text) : m_text(text) {}

    bool Parse(CReferenceRow& row) {
        if (!Word("INSERT") || !Word("INTO") || !Name(row.table)) return false;
        if (!Char('(')) return false;
        do {
            std::string column;
            if (!Name(column)) return false;
            row.columns.push_back(column);
        } while (Char(','));
        if (!Char(')') || !Word("VALUES") || !Char('(')) return false;
        do {
            CLiteral value;
            if (!Literal(value)) return false;
            row.values.push_back(std::move(value));
        } while (Char(','));
        if (!Char(')')) return false;
        Char(';');
        Skip();
        return m_at == m_text.size() && row.columns.size() == row.values.size();
    }

private:
    void Skip() {
        while (m_at < m_text.size() && std::isspace(static_cast<unsigned char>(m_text[m_at]))) ++m_at;
    }
    bool Char(char c) {
        Skip();
        if (m_at >= m_text.size() || m_text[m_at] != c) return false;
        ++m_at;
        return true;
    }
    bool Word(const char* word) {
        Skip();
        const std::string w(word);
        if (m_text.compare(m_at, w.size(), w) != 0) return false;
        m_at += w.size();
        return true;
    }
    // A quoted identifier of letters, digits and underscores.
    bool Name(std::string& name) {
        if (!Char('"')) return false;
        size_t end = m_text.find('"', m_at);
        if (end == std::string::npos || end == m_at) return false;
        name = m_text.substr(m_at, end - m_at);
        for (char c : name)
            if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
        m_at = end + 1;
        return true;
    }
    bool Literal(CLiteral& value) {
        Skip();
        if (m_at < m_text.size() && m_text[m_at] == '\'') {
            std::string text;
            for (++m_at; m_at < m_text.size(); ++m_at) {
                if (m_text[m_at] != '\'') {
                    text += m_text[m_at];
                } else if (m_at + 1 < m_text.size() && m_text[m_at + 1] == '\'') {
                    text += '\'';
                    ++m_at;
                } else {
                    ++m_at;
                    value = std::move(text);
                    return true;
                }
            }
            return false;
        }
        size_t start = m_at;
        if (m_at < m_text.size() && m_text[m_at] == '-') ++m_at;
        while (m_at < m_text.size() && std::isdigit(static_cast<unsigned char>(m_text[m_at]))) ++m_at;
        if (m_at == start || (m_at == start + 1 && m_text[start] == '-') || m_at - start > 11) return false;
        long long number = std::stoll(m_text.substr(start, m_at - start));
        if (number < INT32_MIN || number > INT32_MAX) return false;
        value = static_cast<int32_t>(number);
        return true;
    }

    const std::string& m_text;
    size_t m_at = 0;
};

bool IsReferenceTable(const std::string& table) {
    for (const char* name : kReferenceTables)
        if (table == name) return true;
    return false;
}

void Bind(CStatement& statement, const CLiteral& value) {
    if (const int32_t* number = std::get_if<int32_t>(&value)) statement.BindLong(*number);
    else statement.BindText(std::get<std::string>(value));
}

std::string Describe(const CLiteral& value) {
    if (const int32_t* number = std::get_if<int32_t>(&value)) return std::to_string(*number);
    return "'" + std::get<std::string>(value) + "'";
}

// Writes odbc.ini's text to a new private file beside `path` (named in
// `temp`); the caller renames it over the old one or removes it.
bool WriteOdbcIniBeside(const std::string& path, const std::vector<CDataSourceEntry>& sources, std::string& temp,
                        std::string& error) {
    std::string text;
    for (const CDataSourceEntry& source : sources) {
        text += "[" + source.name + "]\n";
        for (const auto& [key, value] : source.attributes) {
            // A line break would start an entry or a section of its own.
            if (std::any_of(value.begin(), value.end(), [](char c) { return std::iscntrl(static_cast<unsigned char>(c)); })) {
                error = source.name + ": the " + key + " holds a control character";
                return false;
            }
            text += key + "=" + value + "\n";
        }
        text += "\n";
    }
    std::string folder = Folder(path);
    if (!fw::paths::MakeDirs(folder)) {
        error = "cannot create " + folder;
        return false;
    }
    temp = folder + "/.odbc.ini.XXXXXX";
    int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        error = "cannot create a file in " + folder;
        return false;
    }
    bool ok = WriteAll(fd, text) && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (!ok) {
        ::unlink(temp.c_str());
        error = "cannot write " + temp;
        return false;
    }
    return true;
}

// The ODBC connect string of an entry: its attributes as KEY=VALUE pairs.
// PostgreSQL's driver takes a value with a separator or brace inside braces;
// SQLite's reads none and takes every value up to the next ';', so there a
// value goes as it is. False for a value that cannot be written either way.
bool ConnectString(const CDataSourceEntry& source, std::string& text, std::string& error) {
    const bool sqlite = std::any_of(source.attributes.begin(), source.attributes.end(), [](const auto& attribute) {
        return attribute.first == "Driver" && attribute.second == "SQLite3";
    });
    text.clear();
    for (const auto& [key, value] : source.attributes) {
        if (sqlite && value.find(';') != std::string::npos) {
            error = source.name + ": the " + key + " (" + value +
                    ") holds ';', which the SQLite driver cannot read in a connect string: use a data root without it";
            return false;
        }
        if (!sqlite && value.find('}') != std::string::npos) {
            error = source.name + ": the " + key + " holds '}', which a connect string cannot carry";
            return false;
        }
        const bool brace = !sqlite && (value.find_first_of(";{=") != std::string::npos ||
                                       (!value.empty() && (std::isspace(static_cast<unsigned char>(value.front())) ||
                                                           std::isspace(static_cast<unsigned char>(value.back())))));
        text += key + "=" + (brace ? "{" + value + "}" : value) + ";";
    }
    return true;
}

// Drops the tables a run created in a data source whose transaction was
// already committed; the names of those it could not drop.
std::vector<std::string> DropCreatedTables(CDatabase& database, const std::vector<std::string>& tables) {
    std::vector<std::string> left;
    for (auto it = tables.rbegin(); it != tables.rend(); ++it) {
        try {
            database.ExecuteSQL("DROP TABLE " + database.QuoteName(*it));
        } catch (const CDBException&) {
            left.push_back(*it);
        }
    }
    return left;
}

// Adds "DATA SOURCE: TABLE, ..." to `to`, "; " after what it held; nothing
// for no table.
void NameTables(std::string& to, const char* source, const std::vector<std::string>& tables) {
    if (tables.empty()) return;
    std::string names;
    for (const std::string& table : tables) names += (names.empty() ? "" : ", ") + table;
    to += (to.empty() ? "" : "; ") + std::string(source) + ": " + names;
}

// Connects to both data sources with the new settings (connect strings made
// from the entries, so no other setting of the process changes) and creates
// the tables their scripts hold that they lack, each data source's in one
// transaction committed only once both scripts ran: a data source that
// cannot be reached, or refuses a table, leaves the other without any new
// table too. PostgreSQL and SQLite both take CREATE TABLE back with a
// rollback. Should the second commit fail after the first, the first data
// source's new tables are dropped again; `left` names those that could not
// be ("DATA SOURCE: TABLE, ...").
bool CreateMissingTables(const std::vector<CDataSourceEntry>& sources,
                         const std::vector<std::pair<const char*, std::string>>& scripts, std::string& error,
                         std::string& left, std::string& made) {
    const char* at = "";
    std::vector<std::unique_ptr<CDatabase>> databases;
    std::vector<std::vector<std::string>> created(scripts.size());
    size_t committed = 0;
    try {
        for (const auto& [name, script] : scripts) {
            at = name;
            const auto entry = std::find_if(sources.begin(), sources.end(),
                                            [at](const CDataSourceEntry& source) { return source.name == at; });
            if (entry == sources.end()) {
                error = std::string(name) + ": not among the new data sources";
                return false;
            }
            std::string connect;
            if (!ConnectString(*entry, connect, error)) return false;
            databases.push_back(std::make_unique<CDatabase>());
            databases.back()->OpenEx(connect);
        }
        for (size_t i = 0; i < scripts.size(); ++i) {
            at = scripts[i].first;
            CDatabase& database = *databases[i];
            database.BeginTrans();
            for (const std::string& statement : Statements(scripts[i].second)) {
                std::string table = CreatedTable(statement);
                if (!table.empty() && CTableCatalogRecordSet::HasTable(&database, table)) continue;
                database.ExecuteSQL(statement);
                if (!table.empty()) created[i].push_back(table);
            }
        }
        for (size_t i = 0; i < scripts.size(); ++i) {
            at = scripts[i].first;
            databases[i]->CommitTrans();
            ++committed;
        }
        for (size_t i = 0; i < scripts.size(); ++i) NameTables(made, scripts[i].first, created[i]);
    } catch (const CDBException& e) {
        error = std::string(at) + ": " + fw::service::OneLine(e.what());
        for (size_t i = 0; i < committed; ++i)
            NameTables(left, scripts[i].first, DropCreatedTables(*databases[i], created[i]));
        return false;
    }
    return true;
}

bool ReadText(const std::string& path, std::string& text, std::string& error) {
    std::ifstream in(path);
    std::stringstream all;
    if (in) all << in.rdbuf();
    if (!in || in.bad()) {
        error = "cannot read " + path;
        return false;
    }
    text = all.str();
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
        // Timeout: how long a writer waits for another connection's lock (ms);
        // the server connects with half its statements' bound in its place.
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

bool ParsePostgreSqlServer(const std::string& text, std::string& host, std::string& port, std::string& error) {
    host.clear();
    port.clear();
    std::string rest;
    if (!text.empty() && text[0] == '[') {
        const size_t close = text.find(']');
        if (close == std::string::npos || close == 1) {
            error = "'" + text + "' is not [ADDRESS] or [ADDRESS]:PORT";
            return false;
        }
        host = text.substr(1, close - 1);
        rest = text.substr(close + 1);
        if (!rest.empty() && rest[0] != ':') {
            error = "'" + text + "' is not [ADDRESS] or [ADDRESS]:PORT";
            return false;
        }
    } else {
        const size_t colon = text.find(':');
        if (colon != std::string::npos && text.find(':', colon + 1) != std::string::npos) {
            error = "'" + text + "': an IPv6 address goes in brackets, e.g. [::1]:5432";
            return false;
        }
        host = text.substr(0, colon);
        if (colon != std::string::npos) rest = text.substr(colon);
        if (host.empty()) {
            error = "'" + text + "' names no host";
            return false;
        }
    }
    if (rest.empty()) return true;
    port = rest.substr(1);
    const bool digits = !port.empty() && port.size() <= 5 &&
                        std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!digits || std::stoi(port) < 1 || std::stoi(port) > 65535) {
        error = "'" + text + "': the port must be a number from 1 to 65535";
        return false;
    }
    return true;
}

std::vector<CDataSourceEntry> PostgreSqlDataSources(const std::string& host, const std::string& port,
                                                    const std::string& appDatabase, const std::string& userDatabase,
                                                    const std::string& user) {
    std::vector<CDataSourceEntry> sources;
    for (auto [name, database] : {std::pair{kAppDataSourceName, appDatabase}, std::pair{kUserDataSourceName, userDatabase}}) {
        CDataSourceEntry source{name, {{"Driver", "PostgreSQL Unicode"}, {"Servername", host}}};
        if (!port.empty()) source.attributes.emplace_back("Port", port);
        source.attributes.emplace_back("Database", database);
        source.attributes.emplace_back("Username", user);
        sources.push_back(std::move(source));
    }
    return sources;
}

bool LoadReferenceFile(const std::string& dataSourceName, const std::string& path, bool replace, std::string& error,
                       CReferenceLoad* load) {
    std::ifstream in(path);
    if (!in) {
        error = "cannot read " + path;
        return false;
    }
    // The whole file is read and checked before the database is touched.
    std::vector<CReferenceRow> rows;
    std::string line;
    for (size_t number = 1; std::getline(in, line); ++number) {
        size_t start = line.find_first_not_of(" \t\r");
        if (start == std::string::npos || line.compare(start, 2, "--") == 0) continue;
        CReferenceRow row;
        row.line = number;
        if (!CInsertParser(line).Parse(row)) {
            error = path + ":" + std::to_string(number) + ": not an INSERT of literal values";
            return false;
        }
        if (!IsReferenceTable(row.table)) {
            error = path + ":" + std::to_string(number) + ": " + row.table + " is not a reference table";
            return false;
        }
        rows.push_back(std::move(row));
    }
    size_t at = 0;
    CReferenceLoad done;
    done.path = path;
    try {
        CDatabase database;
        database.Open(dataSourceName);
        const std::string q = database.GetQuoteChar().empty() ? "\"" : database.GetQuoteChar();
        CDbTransaction transaction(database);
        // Each owner once, in the file's order.
        std::map<std::pair<std::string, std::string>, bool> seen;
        for (at = 0; at < rows.size(); ++at) {
            const CReferenceRow& row = rows[at];
            const std::string key = row.columns[0] + "=" + Describe(row.values[0]);
            if (!seen.emplace(std::pair{row.table, key}, true).second) continue;
            const std::string where = " FROM " + q + row.table + q + " WHERE " + q + row.columns[0] + q + " = ?";
            CStatement count(database);
            count.Prepare("SELECT COUNT(*)" + where);
            Bind(count, row.values[0]);
            count.Execute();
            const long long heldRows = count.Fetch() ? std::stoll(count.GetText(1)) : 0;
            count.CloseCursor();
            if (heldRows <= 0) continue;
            if (!replace) {
                error = path + ":" + std::to_string(row.line) + ": " + row.table + " already holds rows of " + key +
                        " (--replace replaces them)";
                return false;
            }
            CStatement remove(database);
            remove.Prepare("DELETE" + where);
            Bind(remove, row.values[0]);
            remove.Execute();
            done.replacedRows += static_cast<size_t>(heldRows);
        }
        for (at = 0; at < rows.size(); ++at) {
            const CReferenceRow& row = rows[at];
            std::string columns, marks;
            for (size_t i = 0; i < row.columns.size(); ++i) {
                columns += (i ? ", " : "") + q + row.columns[i] + q;
                marks += i ? ", ?" : "?";
            }
            CStatement insert(database);
            insert.Prepare("INSERT INTO " + q + row.table + q + " (" + columns + ") VALUES (" + marks + ")");
            for (size_t i = 0; i < row.values.size(); ++i) {
                const std::string* text = std::get_if<std::string>(&row.values[i]);
                if (text && text->rfind(kProtectAtLoad, 0) == 0)
                    insert.BindText(ProtectColumnValue(row.columns[i].c_str(), text->substr(sizeof kProtectAtLoad - 1)));
                else
                    Bind(insert, row.values[i]);
            }
            insert.Execute();
            auto table = std::find_if(done.rowsPerTable.begin(), done.rowsPerTable.end(),
                                      [&](const auto& entry) { return entry.first == row.table; });
            if (table == done.rowsPerTable.end()) done.rowsPerTable.emplace_back(row.table, 1);
            else ++table->second;
        }
        transaction.Commit();
    } catch (const CDBException& e) {
        error = at < rows.size() ? path + ":" + std::to_string(rows[at].line) + ": " + e.what()
                                 : dataSourceName + ": " + e.what();
        return false;
    }
    if (load) *load = std::move(done);
    return true;
}

std::string ExampleTypesPath(const std::string& sqlDir, EDbEngine engine) {
    return sqlDir + (engine == EDbEngine::kSqlite ? "/sqlite" : "/postgresql") + "/example-types.sql";
}

bool SetUpDataSources(const CSetupOptions& options, std::string& error, std::vector<CReferenceLoad>* loads) {
    std::vector<CDataSourceEntry> sources = options.sources.empty() ? SqliteDataSources() : options.sources;
    // A value no connect string can carry is refused before anything is made.
    for (const CDataSourceEntry& source : sources) {
        std::string connect;
        if (!ConnectString(source, connect, error)) return false;
    }
    if (options.engine == EDbEngine::kSqlite) {
        if (!fw::paths::MakePrivateStateDir()) {
            error = "cannot create " + fw::paths::StateDir();
            return false;
        }
        for (const CDataSourceEntry& source : sources) {
            if (!MakePrivateDatabaseFile(source, error)) return false;
        }
    }
    const std::string sqlTop = options.sqlDir.empty() ? fw::paths::DataDir() + "/sql" : options.sqlDir;
    const std::string sqlDir = sqlTop + (options.engine == EDbEngine::kSqlite ? "/sqlite" : "/postgresql");
    std::vector<std::pair<const char*, std::string>> scripts{{kAppDataSourceName, ""}, {kUserDataSourceName, ""}};
    if (!ReadText(sqlDir + "/appdata.sql", scripts[0].second, error) ||
        !ReadText(sqlDir + "/userdata.sql", scripts[1].second, error))
        return false;

    // The new settings are written to a file beside the old one, which they
    // replace only once both data sources answered through them and hold
    // their tables: a mistyped server, database or account leaves a working
    // set-up as it was.
    const std::string path = OdbcIniPath();
    std::string temp;
    if (!WriteOdbcIniBeside(path, sources, temp, error)) return false;
    std::string left, made;
    if (!CreateMissingTables(sources, scripts, error, left, made)) {
        ::unlink(temp.c_str());
        if (left.empty()) error += "\n" + path + " and the tables were left as they were";
        else error += "\n" + path + " was left as it was; new tables that could not be dropped again: " + left;
        return false;
    }
    // The reference rows load through the new settings before these replace
    // the old ones: a refused file leaves odbc.ini as it was, and what the
    // run did change is named.
    std::vector<std::string> files;
    if (options.exampleTypes) files.push_back(ExampleTypesPath(sqlTop, options.engine));
    files.insert(files.end(), options.referenceFiles.begin(), options.referenceFiles.end());
    std::string loaded;
    auto changed = [&] {
        return (made.empty() ? "" : "; the missing tables were created (" + made + ")") +
               (loaded.empty() ? "" : "; loaded: " + loaded);
    };
    const char* before = std::getenv("ODBCINI");
    const std::optional<std::string> previous = before ? std::optional<std::string>(before) : std::nullopt;
    auto restore = [&] {
        ::unlink(temp.c_str());
        if (previous) ::setenv("ODBCINI", previous->c_str(), 1);
        else ::unsetenv("ODBCINI");
    };
    if (::setenv("ODBCINI", temp.c_str(), 1) != 0) {
        ::unlink(temp.c_str());
        error = "cannot set ODBCINI\n" + path + " was left as it was" + changed();
        return false;
    }
    for (const std::string& file : files) {
        CReferenceLoad load;
        if (!LoadReferenceFile(kAppDataSourceName, file, options.replace, error, &load)) {
            restore();
            error += "\n" + path + " was left as it was" + changed();
            return false;
        }
        loaded += (loaded.empty() ? "" : ", ") + file;
        if (loads) loads->push_back(std::move(load));
    }
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        const int err = errno;
        restore();
        error = "cannot replace " + path + ": " + std::strerror(err) + changed();
        return false;
    }
    if (::setenv("ODBCINI", path.c_str(), 1) != 0) {
        error = "cannot set ODBCINI";
        return false;
    }
    return true;
}

} // namespace fw::db
