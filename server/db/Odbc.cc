/*
 * Runs SQL through the ODBC C API and turns failing driver calls into exceptions that carry the
 * SQLSTATE. A database object owns one link; statements allocate their handles on it, bind
 * parameters, execute and fetch, either a column at a time or into blocks of bound buffers.
 * Failures on a connected database pass through one classifying check, which marks the link broken
 * when it is gone; the next statement or transaction then tries to replace it. A process-wide
 * record guarded by a mutex counts broken links per data source, so that an observer hears of an
 * outage once and sibling connections know to reconnect. Columns must be added before a block is
 * attached, and parameters bound after preparing.
 */
#include "server/db/Odbc.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <sys/stat.h>
#include <cctype>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "server/runtime/BaseObject.h"

namespace {

// Walks the handle's diagnostic records from 1 until the driver has no more and joins them as
// "state message; state message". State and native code come from the first record alone, which is
// the one the loss check judges. With no records the result is empty and both outputs keep the
// caller's values.
std::string Diagnostics(SQLSMALLINT handleType, SQLHANDLE handle, std::string& firstState, int32_t& firstNative) {
    std::string text;
    for (SQLSMALLINT i = 1;; ++i) {
        SQLCHAR state[6] = {0};
        SQLCHAR message[1024] = {0};
        SQLINTEGER native = 0;
        SQLSMALLINT length = 0;
        SQLRETURN rc = SQLGetDiagRec(handleType, handle, i, state, &native, message, sizeof message, &length);
        if (!SQL_SUCCEEDED(rc)) break;
        if (i == 1) {
            firstState = reinterpret_cast<char*>(state);
            firstNative = native;
        }
        if (!text.empty()) text += "; ";
        text += reinterpret_cast<char*>(state);
        text += ' ';
        text += reinterpret_cast<char*>(message);
    }
    return text;
}

} // namespace

// One counter per data source. Each connection remembers the value it last saw, so a difference
// means that a sibling lost its link since. It is atomic because EnsureConnected reads it without
// taking the mutex.
struct COdbcSourceState {
    std::atomic<unsigned> outages{0};  // links found gone so far
};

namespace {

// Which data sources have broken connections, so that the observer hears
// of an outage once, not once per connection.
struct COutages {
    std::mutex mutex;
    CDatabase::ConnectionObserver observer;
    std::map<std::string, int> broken;  // data source -> broken connections
    // Connections keep raw pointers to these states, which stay valid because entries are never
    // erased and the unique_ptr keeps a state's address fixed while the map grows.
    std::map<std::string, std::unique_ptr<COdbcSourceState>> sources;  // never removed
    std::chrono::milliseconds firstPause{100};
    std::chrono::milliseconds longestPause{1000};
};

// Built at first use, so it is ready even for a caller that runs during static initialisation.
COutages& Outages() {
    static COutages outages;
    return outages;
}

// Read by statements and connections without a lock, hence atomic. SetStatementTimeout keeps it at
// 1 or more.
std::atomic<long long> g_statementTimeoutMs{30000};

// The DSN of a connect string; never the rest, which may hold a password.
std::string DataSourceOf(const std::string& connectString) {
    const std::string prefix = "DSN=";
    if (connectString.compare(0, prefix.size(), prefix) != 0) return "(connect string)";
    // "DSN=shop;UID=x" has its semicolon at 8, so 8 - 4 = 4 characters are taken: "shop". Without
    // a semicolon the length becomes huge and substr stops at the end of the string.
    return connectString.substr(prefix.size(), connectString.find(';') - prefix.size());
}

// Moves the data source's count of broken connections and calls the observer at the edges. When
// two connections break and return, the count runs 1, 2, 1, 0, and the observer is called at the
// first 1 and at the 0. With notify false the count still moves, but silently. The caller must not
// hold the outage mutex, which is taken here and is not recursive.
void Tell(bool lost, const std::string& connectString, const std::string& reason, bool notify = true) {
    COutages& outages = Outages();
    CDatabase::ConnectionObserver observer;
    const std::string name = DataSourceOf(connectString);
    {
        std::lock_guard<std::mutex> lock(outages.mutex);
        int& count = outages.broken[name];
        count += lost ? 1 : -1;
        if (count < 0) count = 0;
        // Told on the first broken connection and when the last one is back.
        if (!notify || (lost ? count != 1 : count != 0)) return;
        // Copied under the lock and called after it is released, so an observer may itself call
        // SetConnectionObserver or touch a connection without a deadlock.
        observer = outages.observer;
    }
    if (observer) observer(lost, name, reason);
}

} // namespace

void CDatabase::SetConnectionObserver(ConnectionObserver observer) {
    std::lock_guard<std::mutex> lock(Outages().mutex);
    Outages().observer = std::move(observer);
}

// A connection already waiting keeps its current pause; the first value is read when a link is
// marked broken, the longest after a failed attempt.
void CDatabase::SetReconnectPauses(std::chrono::milliseconds first, std::chrono::milliseconds longest) {
    std::lock_guard<std::mutex> lock(Outages().mutex);
    Outages().firstPause = first;
    Outages().longestPause = longest;
}

void CDatabase::SetStatementTimeout(std::chrono::milliseconds bound) {
    // Zero or less becomes 1 ms, because ODBC takes a query time-out of 0 as no limit at all.
    g_statementTimeoutMs = std::max<long long>(bound.count(), 1);
}

std::chrono::milliseconds CDatabase::GetStatementTimeout() {
    return std::chrono::milliseconds(g_statementTimeoutMs.load());
}

// Judges by the SQLSTATE first and by the native code only for SQLite. An empty state matches none
// of the state tests, so a failure without diagnostics does not count as a loss here.
bool CDatabase::IsConnectionLoss(const std::string& sqlState, int32_t nativeError, const std::string& dbmsName) {
    if (sqlState.compare(0, 2, "08") == 0) return true;
    if (sqlState == "57P01" || sqlState == "57P02" || sqlState == "57P03" || sqlState == "HYT01") return true;
    // SQLITE_IOERR and SQLITE_CANTOPEN: the file went away or cannot be reached.
    if (dbmsName == "SQLite") return (nativeError & 0xFF) == 10 || (nativeError & 0xFF) == 14;
    return false;
}

// Lets CDBException::Check build the exception, looks at it to decide whether the link is gone,
// then rethrows the same exception. Callers therefore see the driver's own error while the broken
// flag is already set for the next use.
void CDatabase::Check(SQLRETURN rc, SQLSMALLINT handleType, SQLHANDLE handle, const char* call) {
    try {
        CDBException::Check(rc, handleType, handle, call);
    } catch (const CDBException& e) {
        bool lost = IsConnectionLoss(e.GetSqlState(), e.GetNativeError(), m_dbmsName);
        if (!lost && m_connected && m_dbc) {
            // Some drivers report a dropped link with a general state; they
            // know it all the same.
            SQLUINTEGER dead = SQL_CD_FALSE;
            lost = SQL_SUCCEEDED(SQLGetConnectAttr(m_dbc.Get(), SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr)) &&
                   dead == SQL_CD_TRUE;
        }
        if (lost) MarkBroken(e.what());
        throw;
    }
}

// Does nothing when the link is already marked, so several failures of one outage count once. It
// also does nothing before the first successful open: a data source that never answered is a
// failed open, not an outage.
void CDatabase::MarkBroken(const std::string& reason) {
    if (m_broken || !m_connected) return;
    m_broken = true;
    {
        // The lock must end with this block, since Tell takes the same mutex further down.
        std::lock_guard<std::mutex> lock(Outages().mutex);
        m_pause = Outages().firstPause;
    }
    // The new counter value is also stored as seen, or this connection would later take its own
    // report for a sibling's outage.
    if (m_source) m_outagesSeen = ++m_source->outages;
    m_nextAttempt = std::chrono::steady_clock::now() + m_pause;
    Tell(true, m_connectString, reason);
}

// Called before a statement handle is allocated and before a transaction starts. It has two ways
// to a new link: a connection that still looks good is replaced when a sibling reported an outage,
// and a broken one is retried once its pause is over. Neither happens while a statement or a
// transaction depends on the present link.
void CDatabase::EnsureConnected() {
    if (!m_broken && m_source && m_source->outages.load() != m_outagesSeen && m_liveStatements == 0 &&
        !m_inTransaction) {
        // Another connection to the data source lost its link: this one most
        // likely did too. A fresh link costs less than a failed write.
        m_outagesSeen = m_source->outages.load();
        try {
            // The order matters: ODBC does not free a connection that is still connected, nor an
            // environment that still has a connection.
            SQLDisconnect(m_dbc.Get());
            m_dbc.Free();
            m_env.Free();
            Connect();
            return;
        } catch (const CDBException& e) {
            MarkBroken(e.what());
            throw;
        }
    }
    if (!m_broken) return;
    // Statements or a transaction still hold the old link: fail them first.
    if (m_liveStatements > 0 || m_inTransaction || std::chrono::steady_clock::now() < m_nextAttempt)
        throw CDBException("the connection to the database is broken", "08S01", 0);
    try {
        SQLDisconnect(m_dbc.Get());
        m_dbc.Free();
        m_env.Free();
        Connect();
    } catch (const CDBException&) {
        std::lock_guard<std::mutex> lock(Outages().mutex);
        // With the default pauses the waits run 100, 200, 400, 800 and then 1000 ms, as 1600 is
        // cut to the longest. The next time is counted from the end of the failed attempt, so a
        // slow connect does not use up the pause.
        m_pause = std::min(m_pause * 2, Outages().longestPause);
        m_nextAttempt = std::chrono::steady_clock::now() + m_pause;
        throw;
    }
    m_broken = false;
    Tell(false, m_connectString, std::string());
}

bool CDatabase::ReconnectForRetry(COdbcHandle& statement) {
    // The asking statement is itself counted as live, so 1 is allowed and 2 means that another one
    // still uses the old link. Once a statement has run in the open transaction, its work went
    // down with the link and a retry would commit only part of it.
    if (!m_broken || m_liveStatements > 1 || (m_inTransaction && m_transactionWrites > 0)) return false;
    // Freed while its connection exists: the new one may get its address.
    statement.Free();
    try {
        SQLDisconnect(m_dbc.Get());
        m_dbc.Free();
        m_env.Free();
        Connect();
        if (m_inTransaction && !m_sqliteLocking) {
            // Autocommit belongs to the link and a new one starts with it on, so without this the
            // retried statement would commit by itself.
            Check(SQLSetConnectAttr(m_dbc.Get(), SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF),
                                    SQL_IS_UINTEGER),
                  SQL_HANDLE_DBC, m_dbc.Get(), "SQLSetConnectAttr(AUTOCOMMIT_OFF)");
        }
    } catch (const CDBException&) {
        // The connection stays marked broken, and Execute rethrows the failure that led here
        // rather than this one.
        return false;
    }
    m_broken = false;
    Tell(false, m_connectString, std::string());
    return true;
}

// SQL_NO_DATA passes as success because ODBC 3 returns it for an update or delete that touches no
// row, as well as at the end of a result. The message reads like "SQLExecute failed: 23000
// duplicate key".
void CDBException::Check(SQLRETURN rc, SQLSMALLINT handleType, SQLHANDLE handle, const char* call) {
    if (SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA) return;
    std::string state;
    int32_t native = 0;
    std::string text = handle ? Diagnostics(handleType, handle, state, native) : std::string();
    if (text.empty()) text = "no diagnostics";
    throw CDBException(std::string(call) + " failed: " + text, state, native);
}

COdbcHandle::COdbcHandle(SQLSMALLINT type, SQLHANDLE input) : m_type(type) {
    SQLRETURN rc = SQLAllocHandle(type, input, &m_handle);
    if (!SQL_SUCCEEDED(rc)) {
        m_handle = SQL_NULL_HANDLE;
        // The reason is on the handle the new one was asked from.
        if (input != SQL_NULL_HANDLE)
            CDBException::Check(rc, type == SQL_HANDLE_DBC ? SQL_HANDLE_ENV : SQL_HANDLE_DBC, input, "SQLAllocHandle");
        // Reached for an environment, which has no parent handle that could hold a diagnostic.
        throw CDBException("SQLAllocHandle failed", "HY001", 0);
    }
}

// Frees the handle held so far before taking the other's, and leaves the other empty so that its
// destructor frees nothing. The move constructor relies on this too, starting from an empty
// handle.
COdbcHandle& COdbcHandle::operator=(COdbcHandle&& other) noexcept {
    if (this != &other) {
        Free();
        m_type = other.m_type;
        m_handle = other.m_handle;
        other.m_handle = SQL_NULL_HANDLE;
    }
    return *this;
}

void COdbcHandle::Free() {
    if (m_handle != SQL_NULL_HANDLE) {
        SQLFreeHandle(m_type, m_handle);
        m_handle = SQL_NULL_HANDLE;
    }
}

CDatabase::CDatabase() = default;

CDatabase::~CDatabase() {
    try {
        Close();
    } catch (...) {
    }
}

void CDatabase::Open(const std::string& dataSourceName) {
    OpenEx("DSN=" + dataSourceName);
}

// The remembered file and the SQLite flag belong to the previous data source and are cleared
// before connecting, or the new one would be checked against the old file. The connected flag is
// set last: after a failed attempt IsOpen stays false, and the next Close just frees what was
// allocated.
void CDatabase::OpenEx(const std::string& connectString) {
    Close();
    m_connectString = connectString;
    m_file.clear();
    m_sqliteLocking = false;
    Connect();
    m_connected = true;
}

// Builds environment, connection and driver facts for first opens and reconnections alike. It
// throws without touching the broken flag; its callers decide what a failure means.
void CDatabase::Connect() {
    // The driver would make an empty file in place of a missing one.
    const std::string change = FileChange();
    if (!change.empty()) throw CDBException(change, "08001", 0);
    m_env = COdbcHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE);
    CDBException::Check(SQLSetEnvAttr(m_env.Get(), SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0),
                        SQL_HANDLE_ENV, m_env.Get(), "SQLSetEnvAttr");
    m_dbc = COdbcHandle(SQL_HANDLE_DBC, m_env.Get());
    // Known from an earlier connection to be SQLite: its lock wait bounded.
    const bool bounded = m_sqliteLocking;
    std::string connect = m_connectString;
    // For the default bound of 30000 ms this adds ";Timeout=15000". The lower limit of 1 keeps a
    // bound of 1 ms from being halved to 0.
    if (bounded) connect += ";Timeout=" + std::to_string(std::max<long long>(g_statementTimeoutMs.load() / 2, 1));
    std::vector<SQLCHAR> text(connect.begin(), connect.end());
    text.push_back(0);
    SQLRETURN rc = SQLDriverConnect(m_dbc.Get(), nullptr, text.data(), SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
    CDBException::Check(rc, SQL_HANDLE_DBC, m_dbc.Get(), "SQLDriverConnect");
    ReadDriverInfo();
    // Runs at most once per connect, because the second pass starts with the flag set and the wait
    // already bounded.
    if (m_sqliteLocking && !bounded) {
        // The SQLite driver ignores the query time-out and waits out the
        // Timeout of its data source for another connection's lock (once
        // preparing, once running a statement): connected again with half
        // the statements' bound in its place.
        SQLDisconnect(m_dbc.Get());
        Connect();
        return;
    }
    // Remembered at the first connect only, so that later reconnections are compared with the file
    // originally opened and not with whatever lies at the path by then.
    if (m_sqliteLocking && m_file.empty()) RememberFile();
    // Locked only now, after the driver calls, so a slow connect does not hold up other
    // connections. Storing the current counter marks the outages so far as dealt with by this new
    // link.
    std::lock_guard<std::mutex> lock(Outages().mutex);
    auto& source = Outages().sources[DataSourceOf(m_connectString)];
    if (!source) source = std::make_unique<COdbcSourceState>();
    m_source = source.get();
    m_outagesSeen = m_source->outages.load();
}

// Asks SQLite for the path of its main database and notes the file's device and inode. It uses a
// bare handle because CStatement refuses a connection that is not yet marked open. An in-memory
// database has an empty path; then, as after a failure here, nothing is remembered and the file
// checks pass without testing.
void CDatabase::RememberFile() {
    SQLHSTMT statement = SQL_NULL_HANDLE;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, m_dbc.Get(), &statement))) return;
    char file[4096] = {0};
    SQLLEN length = 0;
    if (SQL_SUCCEEDED(SQLExecDirect(statement, reinterpret_cast<SQLCHAR*>(const_cast<char*>("PRAGMA database_list")),
                                    SQL_NTS)) &&
        SQL_SUCCEEDED(SQLFetch(statement)) &&
        SQL_SUCCEEDED(SQLGetData(statement, 3, SQL_C_CHAR, file, sizeof file, &length)) && length > 0) {
        struct stat st {};
        if (::stat(file, &st) == 0) {
            m_file = file;
            m_fileDevice = st.st_dev;
            m_fileInode = st.st_ino;
        }
    }
    SQLFreeHandle(SQL_HANDLE_STMT, statement);
}

// Returns the reason as text, or an empty string when the file is unchanged or none is remembered.
std::string CDatabase::FileChange() const {
    if (m_file.empty()) return {};
    struct stat st {};
    if (::stat(m_file.c_str(), &st) != 0)
        return "the database file " + m_file + " is gone (" + std::strerror(errno) + "); restore it and restart";
    // The path alone proves nothing: a copy moved over it keeps the name but brings its own inode.
    if (st.st_dev != m_fileDevice || st.st_ino != m_fileInode)
        return "the database file " + m_file + " was replaced under the server; restart it to use the new file";
    return {};
}

// Marking the link broken makes the failure last: Connect makes the same test, so reconnections go
// on failing until the original file is back at its path or OpenEx starts afresh.
void CDatabase::CheckFile() {
    const std::string change = FileChange();
    if (change.empty()) return;
    MarkBroken(change);
    throw CDBException(change, "08S01", 0);
}

void CDatabase::ReadDriverInfo() {
    char buffer[128] = {0};
    SQLSMALLINT length = 0;
    if (SQL_SUCCEEDED(SQLGetInfo(m_dbc.Get(), SQL_IDENTIFIER_QUOTE_CHAR, buffer, sizeof buffer, &length)))
        m_quote = buffer;
    // ODBC reports a single blank when the driver does not support quoted identifiers.
    if (m_quote == " ") m_quote.clear();
    std::memset(buffer, 0, sizeof buffer);
    if (SQL_SUCCEEDED(SQLGetInfo(m_dbc.Get(), SQL_DBMS_NAME, buffer, sizeof buffer, &length)))
        m_dbmsName = buffer;
    // SQLite takes its write lock only at the first write of a transaction;
    // two connections that both read first then deadlock, and one of them
    // fails at once instead of waiting. Taking the lock at the start makes
    // the second writer wait (busy time-out) like any other engine.
    m_sqliteLocking = m_dbmsName == "SQLite";
}

// Safe to repeat, and also clears up after a failed open.
void CDatabase::Close() {
    if (!m_connected) {
        m_dbc.Free();
        m_env.Free();
        return;
    }
    if (m_broken) {
        // Closed, not restored: counted out without a word.
        m_broken = false;
        Tell(false, m_connectString, std::string(), false);
        // Cleared so that no rollback is sent over a dead link, which took the transaction with
        // it.
        m_inTransaction = false;
        m_pending.clear();
    }
    if (m_inTransaction) {
        try {
            Rollback();
        } catch (...) {
        }
    }
    SQLDisconnect(m_dbc.Get());
    // Must come after the rollback, which for SQLite runs as a statement and needs a connection
    // that still counts as open.
    m_connected = false;
    m_dbc.Free();
    m_env.Free();
}

std::string CDatabase::QuoteName(const std::string& identifier) const {
    if (m_quote.empty()) return identifier;
    std::string quoted = m_quote;
    for (char c : identifier) {
        // With a double quote as the quote character, a"b becomes "a""b". Doubling applies only to
        // a quote of one character.
        if (m_quote.size() == 1 && c == m_quote[0]) quoted += c;
        quoted += c;
    }
    quoted += m_quote;
    return quoted;
}

void CDatabase::ExecuteSQL(const std::string& sql) {
    CStatement statement(*this);
    statement.ExecDirect(sql);
}

// The transaction flag is set after the engine has accepted the start. SQLite's BEGIN thus runs as
// an ordinary statement: it may be retried on a new link and is not counted among the
// transaction's statements. If anything throws, no transaction is considered open.
void CDatabase::BeginTrans() {
    if (!m_connected) throw CDBException("BeginTrans on a closed connection", "08003", 0);
    if (m_inTransaction) throw CDBException("BeginTrans inside a transaction", "25000", 0);
    EnsureConnected();
    CheckFile();
    if (m_sqliteLocking) {
        ExecuteSQL("BEGIN IMMEDIATE");
    } else {
        Check(SQLSetConnectAttr(m_dbc.Get(), SQL_ATTR_AUTOCOMMIT,
                                              reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), SQL_IS_UINTEGER),
                            SQL_HANDLE_DBC, m_dbc.Get(), "SQLSetConnectAttr(AUTOCOMMIT_OFF)");
    }
    m_inTransaction = true;
    m_transactionWrites = 0;
    m_pending.clear();
}

// A failed commit throws while the flag is still set, so that the destructor of CDbTransaction can
// still roll back. Without an open transaction the call does nothing.
void CDatabase::CommitTrans() {
    if (!m_inTransaction) return;
    if (m_sqliteLocking) {
        ExecuteSQL("COMMIT");
    } else {
        Check(SQLEndTran(SQL_HANDLE_DBC, m_dbc.Get(), SQL_COMMIT), SQL_HANDLE_DBC, m_dbc.Get(),
                            "SQLEndTran(COMMIT)");
        SQLSetConnectAttr(m_dbc.Get(), SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON),
                          SQL_IS_UINTEGER);
    }
    m_inTransaction = false;
    // The list is taken out and the flag is already down before the mirrors run, so a mirror that
    // calls AfterCommit runs its own mirror at once and cannot disturb this loop. They run in the
    // order they were added, each under the lock given with it.
    auto pending = std::move(m_pending);
    m_pending.clear();
    for (auto& [lock, mirror] : pending) {
        CLockGuard guard(lock);
        guard.Lock();
        mirror();
    }
}

// Drops the pending mirrors along with the data they would have shown. The flag goes down first,
// so a rollback that fails does not leave the object inside a transaction.
void CDatabase::Rollback() {
    if (!m_inTransaction) return;
    m_inTransaction = false;
    m_pending.clear();
    // The server dropped the transaction with the link.
    if (m_broken) return;
    if (m_sqliteLocking) {
        ExecuteSQL("ROLLBACK");
    } else {
        SQLRETURN rc = SQLEndTran(SQL_HANDLE_DBC, m_dbc.Get(), SQL_ROLLBACK);
        SQLSetConnectAttr(m_dbc.Get(), SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON),
                          SQL_IS_UINTEGER);
        Check(rc, SQL_HANDLE_DBC, m_dbc.Get(), "SQLEndTran(ROLLBACK)");
    }
}

void CDatabase::AfterCommit(CSemaphoreObject* lock, std::function<void()> mirror) {
    if (m_inTransaction) m_pending.emplace_back(lock, std::move(mirror));
    else mirror();
}

CDbTransaction::~CDbTransaction() {
    if (m_done) return;
    try {
        m_database.Rollback();
    } catch (...) {
        // The connection is gone or broken; the engine drops the transaction.
    }
}

void CDbTransaction::Commit() {
    m_database.CommitTrans();
    // Set only when the commit did not throw; otherwise the destructor still rolls back.
    m_done = true;
}

// The link is checked first because the handle must belong to the current one. The live count
// rises only after the allocation succeeded, since a constructor that throws runs no destructor to
// lower it again.
CStatement::CStatement(CDatabase& database) : m_database(database) {
    if (!database.IsOpen()) throw CDBException("statement on a closed connection", "08003", 0);
    database.EnsureConnected();
    try {
        m_stmt = COdbcHandle(SQL_HANDLE_STMT, database.GetHandle());
    } catch (const CDBException& e) {
        // The handle class throws without knowing the database, so the test for a lost link is
        // made here instead of in CDatabase::Check.
        if (CDatabase::IsConnectionLoss(e.GetSqlState(), e.GetNativeError(), database.GetDbmsName()))
            database.MarkBroken(e.what());
        throw;
    }
    ++database.m_liveStatements;
    SetTimeout();
}

void CStatement::SetTimeout() {
    // Rounded up: 1 ms gives 1 second and 1500 ms gives 2, never the 0 that would mean no limit.
    const long long seconds = (g_statementTimeoutMs.load() + 999) / 1000;
    // A driver without query time-outs runs the statement unbounded, as before.
    SQLSetStmtAttr(m_stmt.Get(), SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(seconds)),
                   SQL_IS_UINTEGER);
}

CStatement::~CStatement() {
    --m_database.m_liveStatements;
}

void CStatement::Prepare(const std::string& sql) {
    SQLFreeStmt(m_stmt.Get(), SQL_CLOSE);
    // The driver holds addresses into the parameter list, so it has to forget them before the list
    // is cleared. The text is kept because IsWrite and Renew need it later.
    SQLFreeStmt(m_stmt.Get(), SQL_RESET_PARAMS);
    m_params.clear();
    m_sql = sql;
    std::vector<SQLCHAR> text(sql.begin(), sql.end());
    text.push_back(0);
    m_database.Check(SQLPrepare(m_stmt.Get(), text.data(), SQL_NTS), SQL_HANDLE_STMT, m_stmt.Get(), "SQLPrepare");
}

// ODBC stores the addresses of value and indicator and reads them when the statement runs, so a
// parameter must not move after this. That is why they sit in a deque, where adding one at the end
// leaves the others in place.
void CStatement::Bind(CParam& param, SQLUSMALLINT number, SQLSMALLINT cType, SQLSMALLINT sqlType) {
    param.cType = cType;
    param.sqlType = sqlType;
    SQLRETURN rc;
    if (cType == SQL_C_CHAR) {
        param.indicator = static_cast<SQLLEN>(param.text.size());
        // A driver may refuse a character parameter of size 0, so an empty text is declared with
        // size 1. Its indicator stays 0, which makes it an empty string and not NULL.
        SQLULEN size = param.text.empty() ? 1 : param.text.size();
        rc = SQLBindParameter(m_stmt.Get(), number, SQL_PARAM_INPUT, SQL_C_CHAR, sqlType, size, 0,
                              const_cast<char*>(param.text.data()), param.indicator, &param.indicator);
    } else {
        param.indicator = 0;
        rc = SQLBindParameter(m_stmt.Get(), number, SQL_PARAM_INPUT, SQL_C_SLONG, sqlType, 0, 0, &param.number, 0,
                              &param.indicator);
    }
    m_database.Check(rc, SQL_HANDLE_STMT, m_stmt.Get(), "SQLBindParameter");
}

// The position is the list's new size, so calls must follow the order of the markers: the first
// binds 1, the next 2. Only Prepare starts the count again.
void CStatement::BindLong(int32_t value) {
    m_params.emplace_back();
    m_params.back().number = value;
    Bind(m_params.back(), static_cast<SQLUSMALLINT>(m_params.size()), SQL_C_SLONG, SQL_INTEGER);
}

// The value still travels from a 32-bit buffer; just the declared column type differs, and the
// driver converts.
void CStatement::BindSmallInt(int32_t value) {
    m_params.emplace_back();
    m_params.back().number = value;
    Bind(m_params.back(), static_cast<SQLUSMALLINT>(m_params.size()), SQL_C_SLONG, SQL_SMALLINT);
}

void CStatement::BindText(const std::string& value) {
    m_params.emplace_back();
    m_params.back().text = value;
    Bind(m_params.back(), static_cast<SQLUSMALLINT>(m_params.size()), SQL_C_CHAR, SQL_VARCHAR);
}

// Runs the prepared statement and, if this very call discovers a lost link, once more on a new
// one. A second failure goes to the caller, so there is no loop.
void CStatement::Execute() {
    // Inside a transaction BeginTrans has already made this check.
    if (!m_database.m_inTransaction && IsWrite()) m_database.CheckFile();
    const bool wasBroken = m_database.IsBroken();
    try {
        m_database.Check(SQLExecute(m_stmt.Get()), SQL_HANDLE_STMT, m_stmt.Get(), "SQLExecute");
    } catch (const CDBException&) {
        // The link went down since the last call (the database restarted):
        // the statement that was first to find out runs once more on a new
        // link, unless result columns are bound to the old one.
        if (wasBroken || !m_database.IsBroken() || m_columnsBound || !m_database.ReconnectForRetry(m_stmt)) throw;
        Renew();
        m_database.Check(SQLExecute(m_stmt.Get()), SQL_HANDLE_STMT, m_stmt.Get(), "SQLExecute");
    }
    // Reads are counted too, so within a transaction only the first statement can be retried.
    if (m_database.m_inTransaction) ++m_database.m_transactionWrites;
}

// Compares the leading word in capitals: "  select 1" gives SELECT and is no write, while "WITH"
// counts as one. Taking a read for a write costs no more than a look at the file. Blank text is no
// write.
bool CStatement::IsWrite() const {
    size_t start = m_sql.find_first_not_of(" \t\r\n");
    if (start == std::string::npos) return false;
    std::string verb;
    for (size_t i = start; i < m_sql.size() && std::isalpha(static_cast<unsigned char>(m_sql[i])); ++i)
        verb += static_cast<char>(std::toupper(static_cast<unsigned char>(m_sql[i])));
    // An insert may come as a query ("WITH ... INSERT ... RETURNING").
    return verb != "SELECT" && verb != "PRAGMA";
}

// Called after ReconnectForRetry has freed the old handle. It does not go through Prepare, which
// would clear the very values that have to be bound again.
void CStatement::Renew() {
    m_stmt = COdbcHandle(SQL_HANDLE_STMT, m_database.GetHandle());
    SetTimeout();
    std::vector<SQLCHAR> text(m_sql.begin(), m_sql.end());
    text.push_back(0);
    m_database.Check(SQLPrepare(m_stmt.Get(), text.data(), SQL_NTS), SQL_HANDLE_STMT, m_stmt.Get(), "SQLPrepare");
    SQLUSMALLINT number = 0;
    for (CParam& param : m_params) Bind(param, ++number, param.cType, param.sqlType);
}

void CStatement::ExecDirect(const std::string& sql) {
    Prepare(sql);
    Execute();
}

bool CStatement::Fetch() {
    SQLRETURN rc = SQLFetch(m_stmt.Get());
    // Tested before Check, which lets SQL_NO_DATA pass and would make the end look like a row.
    if (rc == SQL_NO_DATA) return false;
    m_database.Check(rc, SQL_HANDLE_STMT, m_stmt.Get(), "SQLFetch");
    return true;
}

void CStatement::CloseCursor() {
    // Closes the result but keeps the prepared text and the parameters, so Execute may follow.
    // Without an open cursor it has no effect.
    SQLFreeStmt(m_stmt.Get(), SQL_CLOSE);
}

int32_t CStatement::GetLong(SQLUSMALLINT column) {
    SQLINTEGER value = 0;
    SQLLEN indicator = 0;
    m_database.Check(SQLGetData(m_stmt.Get(), column, SQL_C_SLONG, &value, 0, &indicator), SQL_HANDLE_STMT,
                        m_stmt.Get(), "SQLGetData");
    return indicator == SQL_NULL_DATA ? 0 : static_cast<int32_t>(value);
}

// Reads in pieces, as each SQLGetData call on the same column continues where the last one
// stopped. A text of 1200 bytes comes as 511, 511 and 178, one byte of the buffer going to the
// terminator each time.
std::string CStatement::GetText(SQLUSMALLINT column) {
    std::string value;
    char buffer[512];
    for (;;) {
        SQLLEN indicator = 0;
        SQLRETURN rc = SQLGetData(m_stmt.Get(), column, SQL_C_CHAR, buffer, sizeof buffer, &indicator);
        if (rc == SQL_NO_DATA) break;
        m_database.Check(rc, SQL_HANDLE_STMT, m_stmt.Get(), "SQLGetData");
        if (indicator == SQL_NULL_DATA) return std::string();
        size_t chunk;
        // The indicator tells what was left before this call, not what was copied, so a value of
        // 512 or more means a full buffer.
        if (indicator == SQL_NO_TOTAL || indicator >= static_cast<SQLLEN>(sizeof buffer)) chunk = sizeof buffer - 1;
        else chunk = static_cast<size_t>(indicator);
        value.append(buffer, chunk);
        if (rc == SQL_SUCCESS) break;  // SUCCESS_WITH_INFO: truncated, more to come
    }
    return value;
}

void CColumnBlock::AddLong() {
    m_columns.push_back({SQL_C_SLONG, static_cast<SQLLEN>(sizeof(SQLINTEGER)), {}, {}});
}

void CColumnBlock::AddText(size_t bytes) {
    // One byte more for the terminator that the driver writes: a limit of 20 gives a width of 21.
    m_columns.push_back({SQL_C_CHAR, static_cast<SQLLEN>(bytes + 1), {}, {}});
}

// Lays each column out as one array, row r starting at r * width. Rows start as absent and NULL,
// so a slot the driver did not fill is not taken for data.
void CColumnBlock::Allocate(size_t rows) {
    m_status.assign(rows, SQL_ROW_NOROW);
    for (CColumn& column : m_columns) {
        column.data.assign(rows * static_cast<size_t>(column.width), 0);
        column.indicators.assign(rows, SQL_NULL_DATA);
    }
    m_fetched = 0;
}

// Hands the driver the addresses of this block's buffers, status array and row counter. It writes
// to them at the next fetch, so the block must then still exist and its buffers must not have been
// reallocated.
SQLRETURN CColumnBlock::Bind() {
    SQLHSTMT handle = m_statement->GetHandle();
    SQLRETURN rc = SQLSetStmtAttr(handle, SQL_ATTR_ROW_STATUS_PTR, m_status.data(), 0);
    if (SQL_SUCCEEDED(rc)) rc = SQLSetStmtAttr(handle, SQL_ATTR_ROWS_FETCHED_PTR, &m_fetched, 0);
    SQLUSMALLINT number = 0;
    for (CColumn& column : m_columns) {
        if (!SQL_SUCCEEDED(rc)) break;
        rc = SQLBindCol(handle, ++number, column.cType, column.data.data(), column.width, column.indicators.data());
    }
    return rc;
}

bool CColumnBlock::Attach(CStatement& statement, size_t rows) {
    SQLHSTMT handle = statement.GetHandle();
    if (rows == 0 || m_columns.empty()) return false;
    // Read back from the driver after setting it: if 100 rows are asked for and 64 accepted, the
    // buffers are made for 64. A size of 0 or above the request counts as a refusal.
    SQLULEN size = rows;
    if (!SQL_SUCCEEDED(SQLSetStmtAttr(handle, SQL_ATTR_ROW_BIND_TYPE, reinterpret_cast<SQLPOINTER>(SQL_BIND_BY_COLUMN), 0)) ||
        !SQL_SUCCEEDED(SQLSetStmtAttr(handle, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(size), 0)) ||
        !SQL_SUCCEEDED(SQLGetStmtAttr(handle, SQL_ATTR_ROW_ARRAY_SIZE, &size, 0, nullptr)) || size == 0 ||
        size > rows) {
        SQLSetStmtAttr(handle, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(1), 0);
        return false;
    }
    // A driver may lower the size (01S02); the buffers follow what it took.
    Allocate(size);
    m_statement = &statement;
    // From here on Execute will not move the statement to a new link, because Renew does not bind
    // columns again.
    statement.m_columnsBound = true;
    if (!SQL_SUCCEEDED(Bind())) {
        m_statement = nullptr;
        // Takes back the addresses and the array size, so that later fetches return single rows
        // and write nothing into this block.
        SQLFreeStmt(handle, SQL_UNBIND);
        SQLSetStmtAttr(handle, SQL_ATTR_ROW_STATUS_PTR, nullptr, 0);
        SQLSetStmtAttr(handle, SQL_ATTR_ROWS_FETCHED_PTR, nullptr, 0);
        SQLSetStmtAttr(handle, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(1), 0);
        return false;
    }
    return true;
}

// Call it after Attach, since the status array's size gives the number of rows. Both blocks are
// set to rebind because a statement handle holds one set of column addresses, and otherwise a
// fetch on one would fill the other.
std::unique_ptr<CColumnBlock> CColumnBlock::Twin() {
    auto twin = std::make_unique<CColumnBlock>();
    for (const CColumn& column : m_columns) twin->m_columns.push_back({column.cType, column.width, {}, {}});
    twin->Allocate(m_status.size());
    twin->m_statement = m_statement;
    twin->m_rebind = true;
    m_rebind = true;
    return twin;
}

// Overwrites the previous block, whose values must have been read by then. The last block may be
// partly filled, so readers go by Rows() and not by the size asked for.
bool CColumnBlock::Fetch() {
    m_fetched = 0;
    if (m_statement == nullptr) return false;
    SQLHSTMT handle = m_statement->GetHandle();
    if (m_rebind) m_statement->GetDatabase().Check(Bind(), SQL_HANDLE_STMT, handle, "SQLBindCol");
    SQLRETURN rc = SQLFetch(handle);
    if (rc == SQL_NO_DATA) {
        m_fetched = 0;
        return false;
    }
    m_statement->GetDatabase().Check(rc, SQL_HANDLE_STMT, handle, "SQLFetch");
    return m_fetched > 0;
}

bool CColumnBlock::RowIsWhole(size_t row) const {
    if (row >= m_fetched) return false;
    if (m_status[row] != SQL_ROW_SUCCESS && m_status[row] != SQL_ROW_SUCCESS_WITH_INFO) return false;
    for (const CColumn& column : m_columns) {
        if (column.cType != SQL_C_CHAR) continue;
        const SQLLEN length = column.indicators[row];
        // With a width of 21, a text of 20 bytes is whole, while a length of 21 left no room for
        // the terminator and was cut. NULL has a negative indicator and passes as whole.
        if (length == SQL_NO_TOTAL || length >= column.width) return false;
    }
    return true;
}

int32_t CColumnBlock::GetLong(size_t row, size_t column) const {
    const CColumn& c = At(column);
    if (c.indicators[row] == SQL_NULL_DATA) return 0;
    SQLINTEGER value = 0;
    // Copied because a byte buffer promises no alignment for an integer. The row is not checked
    // here and must be below Rows(); a column out of range throws.
    std::memcpy(&value, c.data.data() + row * static_cast<size_t>(c.width), sizeof value);
    return static_cast<int32_t>(value);
}

void CColumnBlock::GetText(size_t row, size_t column, std::string& value) const {
    const CColumn& c = At(column);
    const SQLLEN length = c.indicators[row];
    if (length == SQL_NULL_DATA || length <= 0) {
        value.clear();
        return;
    }
    // The length is the driver's full length of the text, which can exceed the buffer, so call
    // this only for rows that RowIsWhole accepted.
    value.assign(c.data.data() + row * static_cast<size_t>(c.width), static_cast<size_t>(length));
}
