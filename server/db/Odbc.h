#pragma once

#include <sys/types.h>

#include <sql.h>
#include <sqlext.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

class CSemaphoreObject;
struct COdbcSourceState;

// A failing ODBC call. Carries the diagnostic records of the handle so the
// caller can log what the driver said.
class CDBException : public std::runtime_error {
public:
    CDBException(const std::string& what, std::string sqlState, int32_t nativeError)
        : std::runtime_error(what), m_sqlState(std::move(sqlState)), m_nativeError(nativeError) {}

    const std::string& GetSqlState() const { return m_sqlState; }
    int32_t GetNativeError() const { return m_nativeError; }

    // Throws for `rc` unless it is a success code.
    static void Check(SQLRETURN rc, SQLSMALLINT handleType, SQLHANDLE handle, const char* call);

private:
    std::string m_sqlState;
    int32_t m_nativeError;
};

// Owns one ODBC handle of a given type and frees it on destruction.
class COdbcHandle {
public:
    COdbcHandle() = default;
    COdbcHandle(SQLSMALLINT type, SQLHANDLE input);
    COdbcHandle(const COdbcHandle&) = delete;
    COdbcHandle& operator=(const COdbcHandle&) = delete;
    COdbcHandle(COdbcHandle&& other) noexcept { *this = std::move(other); }
    COdbcHandle& operator=(COdbcHandle&& other) noexcept;
    ~COdbcHandle() { Free(); }

    SQLHANDLE Get() const { return m_handle; }
    SQLSMALLINT GetType() const { return m_type; }
    explicit operator bool() const { return m_handle != SQL_NULL_HANDLE; }
    void Free();

private:
    SQLSMALLINT m_type = 0;
    SQLHANDLE m_handle = SQL_NULL_HANDLE;
};

// One connection to a data source.
//
// A connection the database server dropped (it stopped, restarted or cut
// the link) is noticed by the failing call and reconnected before a later
// statement or transaction, with a growing pause between attempts; until
// then every call fails at once. Writes in a transaction that was open when
// the link broke are lost with it (the transaction failed). Once one
// connection to a data source found its link gone, the others to the same
// data source reconnect before their next use.
class CDatabase {
public:
    // Told of each data source whose first connection broke and, later, of
    // its last broken connection coming back. `dataSource` is the DSN (never
    // the rest of a connect string); `reason` the driver's message.
    using ConnectionObserver =
        std::function<void(bool lost, const std::string& dataSource, const std::string& reason)>;
    static void SetConnectionObserver(ConnectionObserver observer);
    // Pause before the first reconnection attempt and the longest one.
    static void SetReconnectPauses(std::chrono::milliseconds first, std::chrono::milliseconds longest);
    // Whether a failure means the link to the database is gone: SQLSTATE
    // class 08, a server shutting down (57P01-57P03), a connection time-out
    // (HYT01), or the SQLite driver's I/O and cannot-open errors.
    static bool IsConnectionLoss(const std::string& sqlState, int32_t nativeError, const std::string& dbmsName);
    // How long one statement may run before it fails: far longer than any
    // honest write, so only a database that does not answer reaches it.
    // Given to the driver as the query time-out (whole seconds, rounded up);
    // the SQLite driver ignores that, so its wait for another connection's
    // lock is bounded to the same (taken by connections made afterwards).
    static void SetStatementTimeout(std::chrono::milliseconds bound);
    static std::chrono::milliseconds GetStatementTimeout();

    CDatabase();
    CDatabase(const CDatabase&) = delete;
    CDatabase& operator=(const CDatabase&) = delete;
    ~CDatabase();

    // Connects to the named data source ("DSN=<name>"), never prompting.
    // Throws CDBException when the driver refuses.
    void Open(const std::string& dataSourceName);
    // Connects with a complete connect string.
    void OpenEx(const std::string& connectString);
    bool IsOpen() const { return m_connected; }
    // Rolls back an open transaction and disconnects.
    void Close();

    SQLHDBC GetHandle() const { return m_dbc.Get(); }
    // The driver's identifier quote ("" when it quotes nothing).
    const std::string& GetQuoteChar() const { return m_quote; }
    const std::string& GetDbmsName() const { return m_dbmsName; }
    // The identifier in the driver's quotes, an embedded quote doubled.
    std::string QuoteName(const std::string& identifier) const;

    // Runs a statement that takes no parameters and returns no rows.
    void ExecuteSQL(const std::string& sql);

    // Throws for `rc` unless it is a success code, first marking the
    // connection broken when the failure says the link is gone.
    void Check(SQLRETURN rc, SQLSMALLINT handleType, SQLHANDLE handle, const char* call);
    // Reconnects a broken connection when its pause is over and nothing runs
    // on it; throws while it stays broken.
    void EnsureConnected();
    bool IsBroken() const { return m_broken; }
    // A statement that has just found the link gone may run again once on a
    // new link: nothing else holds the old one, and no earlier statement of
    // an open transaction went down with it. Frees the statement's handle on
    // the old link, reconnects at once (the pause is for repeated attempts)
    // and resumes the open transaction; false when the statement cannot be
    // retried or the database is still away.
    bool ReconnectForRetry(COdbcHandle& statement);

    // Transactions. Writes between BeginTrans and CommitTrans become visible
    // together or, after Rollback, not at all.
    void BeginTrans();
    void CommitTrans();
    void Rollback();
    bool InTransaction() const { return m_inTransaction; }

    // Runs `mirror` once the data it mirrors is committed: at once outside a
    // transaction (the caller then already holds `lock`), at CommitTrans
    // under `lock` otherwise; a rollback drops it.
    void AfterCommit(CSemaphoreObject* lock, std::function<void()> mirror);

private:
    friend class CStatement;
    void Connect();
    void ReadDriverInfo();
    void MarkBroken(const std::string& reason);
    // SQLite: the data source's file is the one first opened (device and
    // inode), checked before a reconnection, at each transaction start and
    // before each write outside one: a file deleted or replaced under the
    // server fails writes instead of taking them into a file nobody reads.
    void RememberFile();
    std::string FileChange() const;
    void CheckFile();

    COdbcHandle m_env;
    COdbcHandle m_dbc;
    bool m_connected = false;
    bool m_inTransaction = false;
    // Statements that ran in the open transaction.
    unsigned m_transactionWrites = 0;
    bool m_sqliteLocking = false;
    std::string m_file;
    dev_t m_fileDevice = 0;
    ino_t m_fileInode = 0;
    std::string m_quote;
    std::string m_dbmsName;
    std::vector<std::pair<CSemaphoreObject*, std::function<void()>>> m_pending;
    std::string m_connectString;
    // Shared by the connections to one data source: an outage any of them
    // noticed makes the others reconnect before their next use instead of
    // failing it.
    COdbcSourceState* m_source = nullptr;
    unsigned m_outagesSeen = 0;
    bool m_broken = false;
    int m_liveStatements = 0;
    std::chrono::milliseconds m_pause{0};
    std::chrono::steady_clock::time_point m_nextAttempt;
};

// Commits on Commit(), rolls back when it goes out of scope uncommitted (an
// error code or an exception on the way).
class CDbTransaction {
public:
    explicit CDbTransaction(CDatabase& database) : m_database(database) { m_database.BeginTrans(); }
    CDbTransaction(const CDbTransaction&) = delete;
    CDbTransaction& operator=(const CDbTransaction&) = delete;
    ~CDbTransaction();

    void Commit();

private:
    CDatabase& m_database;
    bool m_done = false;
};

// One statement with its parameters. Every value goes in as a bound
// parameter; the buffers live as long as the statement.
class CStatement {
public:
    explicit CStatement(CDatabase& database);
    CStatement(const CStatement&) = delete;
    CStatement& operator=(const CStatement&) = delete;
    ~CStatement();

    CDatabase& GetDatabase() const { return m_database; }

    void Prepare(const std::string& sql);
    void BindLong(int32_t value);
    void BindSmallInt(int32_t value);
    void BindText(const std::string& value);
    void Execute();
    // Prepare and Execute a statement without parameters.
    void ExecDirect(const std::string& sql);
    // True when a row was fetched.
    bool Fetch();
    void CloseCursor();

    // Column values of the current row (columns counted from 1); NULL reads
    // as 0 or "".
    int32_t GetLong(SQLUSMALLINT column);
    std::string GetText(SQLUSMALLINT column);

    SQLHSTMT GetHandle() const { return m_stmt.Get(); }

private:
    void SetTimeout();
    struct CParam {
        int32_t number = 0;
        std::string text;
        SQLLEN indicator = 0;
        SQLSMALLINT cType = SQL_C_SLONG;
        SQLSMALLINT sqlType = SQL_INTEGER;
    };
    void Bind(CParam& param, SQLUSMALLINT number, SQLSMALLINT cType, SQLSMALLINT sqlType);
    bool IsWrite() const;
    // The statement again on the database's new link: handle, text, values.
    void Renew();

    CDatabase& m_database;
    COdbcHandle m_stmt;
    std::deque<CParam> m_params;
    std::string m_sql;
    bool m_columnsBound = false;
    friend class CColumnBlock;
};

// Column buffers bound to a statement so that one SQLFetch reads a block of
// rows: a large result costs one driver call per block instead of one per
// column and row. Columns are added in select order, then Attach binds them.
class CColumnBlock {
public:
    CColumnBlock() = default;
    CColumnBlock(const CColumnBlock&) = delete;
    CColumnBlock& operator=(const CColumnBlock&) = delete;

    void AddLong();
    // `bytes`: the longest text the buffer takes whole.
    void AddText(size_t bytes);

    // Binds the columns for blocks of up to `rows` rows, before the statement
    // runs. False when the driver refuses a row array: the statement is then
    // left as it was, for reads one column at a time.
    bool Attach(CStatement& statement, size_t rows);
    // A second block of the same columns on the same statement, so that one
    // can be read while the other is filled. Each Fetch of either binds its
    // own buffers first.
    std::unique_ptr<CColumnBlock> Twin();
    // Reads the next block; false at the end. Database errors throw.
    bool Fetch();
    size_t Rows() const { return m_fetched; }
    bool IsAttached() const { return m_statement != nullptr; }

    // Whether the row came whole: false for a row the driver failed to
    // convert and for a text longer than its buffer.
    bool RowIsWhole(size_t row) const;
    // Column values (columns counted from 1); NULL reads as 0 or "".
    int32_t GetLong(size_t row, size_t column) const;
    void GetText(size_t row, size_t column, std::string& value) const;

private:
    struct CColumn {
        SQLSMALLINT cType;
        SQLLEN width;  // bytes per row in `data`
        std::vector<char> data;
        std::vector<SQLLEN> indicators;
    };
    const CColumn& At(size_t column) const { return m_columns.at(column - 1); }
    void Allocate(size_t rows);
    SQLRETURN Bind();

    CStatement* m_statement = nullptr;
    bool m_rebind = false;
    std::vector<CColumn> m_columns;
    std::vector<SQLUSMALLINT> m_status;
    SQLULEN m_fetched = 0;
};
