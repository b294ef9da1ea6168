/*
 * Turns a record's field list into SQL and moves its rows between the database and memory.
 * DoFieldExchange names the fields in one fixed order, and that order serves for column lists,
 * parameter markers, binding and loading alike. Filter, sort and block size are set before Open,
 * which already loads the first row; MoveNext then goes forward until the end is reached. Rows
 * come either column by column or in blocks, optionally fetched ahead by a second thread, and a
 * block read that fails falls back to reading by column. The last part lists the tables of a
 * database and creates missing ones.
 */
#include "server/db/RecordSet.h"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "server/db/DbText.h"

// Two terms on GROUP_ID and INSTANCE_ID give WHERE GROUP_ID = ? AND INSTANCE_ID = ?, with the
// names quoted by the database. No terms give an empty string, so the statement then covers the
// whole table.
std::string CFilter::ToSql(const CDatabase& database) const {
    std::string sql;
    for (const CTerm& term : m_terms) {
        sql += sql.empty() ? " WHERE " : " AND ";
        sql += database.QuoteName(term.column);
        sql += " = ?";
    }
    return sql;
}

// Markers are matched by position, so the values must be bound in the same order in which ToSql
// wrote the terms.
void CFilter::Bind(CStatement& statement) const {
    for (const CTerm& term : m_terms) {
        if (const int32_t* number = std::get_if<int32_t>(&term.value)) statement.BindLong(*number);
        else statement.BindText(std::get<std::string>(term.value));
    }
}

namespace {
// The longest text a column of n characters holds in UTF-8; the widest
// column of the tables is VARCHAR(255).
constexpr size_t kBytesPerChar = 4;
constexpr size_t kLongestColumnChars = 255;
}  // namespace

int32_t CFieldExchange::LoadLong() {
    // Raised before the read because result columns count from 1. A skipped field returns before
    // it gets here and so uses up no column.
    ++m_index;
    return m_block ? m_block->GetLong(m_row, m_index) : m_statement->GetLong(m_index);
}

std::string CFieldExchange::LoadText() {
    ++m_index;
    if (!m_block) return m_statement->GetText(m_index);
    std::string value;
    m_block->GetText(m_row, m_index, value);
    return value;
}

void CFieldExchange::Long(const char* column, int32_t& value) {
    if (Skips(column)) return;
    switch (m_operation) {
    case kDescribe: m_columns.emplace_back(column); break;
    case kLoad:
    case kLoadBlock: value = LoadLong(); break;
    case kBind: m_statement->BindLong(value); break;
    case kDescribeBlock: m_block->AddLong(); break;
    case kCollect: m_values.push_back(std::to_string(value)); break;
    }
}

// Any value other than 0 counts as 1, on loading as well as on writing, so the field holds only 0
// or 1 after a load.
void CFieldExchange::Bool(const char* column, int32_t& value) {
    if (Skips(column)) return;
    switch (m_operation) {
    case kDescribe: m_columns.emplace_back(column); break;
    case kLoad:
    case kLoadBlock: value = LoadLong() != 0 ? 1 : 0; break;
    case kBind: m_statement->BindSmallInt(value != 0 ? 1 : 0); break;
    case kDescribeBlock: m_block->AddLong(); break;
    case kCollect: m_values.push_back(value != 0 ? "1" : "0"); break;
    }
}

void CFieldExchange::Byte(const char* column, uint8_t& value) {
    if (Skips(column)) return;
    switch (m_operation) {
    case kDescribe: m_columns.emplace_back(column); break;
    case kLoad:
    case kLoadBlock: value = static_cast<uint8_t>(LoadLong()); break;
    case kBind: m_statement->BindSmallInt(value); break;
    case kDescribeBlock: m_block->AddLong(); break;
    case kCollect: m_values.push_back(std::to_string(value)); break;
    }
}

void CFieldExchange::Text(const char* column, std::string& value, size_t cutChars) {
    if (Skips(column)) return;
    switch (m_operation) {
    case kDescribe: m_columns.emplace_back(column); break;
    case kLoad: value = m_statement->GetText(++m_index); break;
    // Into the field's own buffer: a record set reused row after row
    // allocates once.
    case kLoadBlock: m_block->GetText(m_row, ++m_index, value); break;
    // A cutChars of 0 means no cut. The same cut is made when values are collected, so the
    // collected text equals the text that is written.
    case kBind: m_statement->BindText(cutChars ? CutUtf8(value, cutChars) : value); break;
    // A field cut at 32 characters gets 32 * 4 = 128 bytes, one without a cut 255 * 4 = 1020.
    case kDescribeBlock: m_block->AddText((cutChars ? cutChars : kLongestColumnChars) * kBytesPerChar); break;
    case kCollect: m_values.push_back(cutChars ? CutUtf8(value, cutChars) : value); break;
    }
}

void CFieldExchange::Secret(const char* column, std::string& value, fw::protect::UnreadableSecrets& unreadable) {
    if (Skips(column)) return;
    switch (m_operation) {
    case kDescribe: m_columns.emplace_back(column); break;
    case kLoad:
    case kLoadBlock: {
        // One value that cannot be read must not fail the whole table: the
        // row loads with the field unset, and the caller sees why.
        const std::string stored = LoadText();
        std::string why;
        // The same record may be loaded row after row. Without this, stored text kept for an
        // earlier row could be written into a later one.
        unreadable.Forget(column);
        if (!TryRevealColumnValue(stored, value, why)) {
            value.clear();
            unreadable.Keep(column, stored, why);
        }
        break;
    }
    case kBind: {
        // An empty field whose stored text could not be read is written back with that text, so
        // updating the row for another reason does not wipe it. A new value that is not empty
        // takes precedence over the kept text.
        const std::string* kept = value.empty() ? unreadable.Find(column) : nullptr;
        m_statement->BindText(kept != nullptr ? *kept : ProtectColumnValue(column, value));
        break;
    }
    case kDescribeBlock: m_block->AddText(kLongestColumnChars * kBytesPerChar); break;
    case kCollect: {
        // The clear value and the stored text a write keeps for it.
        const std::string* kept = value.empty() ? unreadable.Find(column) : nullptr;
        m_values.push_back(value);
        // Pushed even when nothing is kept, so a secret field adds two entries on every collect.
        m_values.push_back(kept != nullptr ? *kept : std::string());
        break;
    }
    }
}

// Runs the field exchange without a statement, so it only gathers names and needs no connection.
std::vector<std::string> CRecordset::Columns(const std::string& skip) {
    CFieldExchange fx(CFieldExchange::kDescribe, nullptr);
    fx.SetSkippedColumn(skip);
    DoFieldExchange(fx);
    return fx.GetColumns();
}

// One thread that fills the block it is given, one block at a time.
class CRecordset::CBlockFetcher {
public:
    CBlockFetcher() : m_thread([this] { Run(); }) {}
    CBlockFetcher(const CBlockFetcher&) = delete;
    CBlockFetcher& operator=(const CBlockFetcher&) = delete;
    // Lets a fetch under way finish first.
    ~CBlockFetcher() {
        {
            // Set under the mutex so that the thread cannot miss it between testing its condition
            // and going to sleep.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_quit = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }

    // Hands the block over to the thread; the caller leaves it alone until Wait returns. Each Wait
    // needs a Start before it: without one, the first would block for good and a later one would
    // return the previous result again.
    void Start(CColumnBlock* block) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_block = block;
            m_done = false;
        }
        m_changed.notify_all();
    }

    // What the block's Fetch returned, or its exception.
    bool Wait() {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [this] { return m_done; });
        // With no block set, the thread stays asleep until the next Start.
        m_block = nullptr;
        if (m_error) std::rethrow_exception(std::exchange(m_error, nullptr));
        return m_more;
    }

private:
    void Run() {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_changed.wait(lock, [this] { return m_quit || (m_block != nullptr && !m_done); });
            if (m_quit) return;
            CColumnBlock* block = m_block;
            // The fetch runs without the mutex, so the owner can enter Wait or ask the thread to
            // quit while the driver is busy.
            lock.unlock();
            bool more = false;
            std::exception_ptr error;
            try {
                more = block->Fetch();
            } catch (...) {
                // An exception that left the thread function would end the process, so it is
                // carried over to the caller of Wait.
                error = std::current_exception();
            }
            lock.lock();
            m_more = more;
            m_error = error;
            m_done = true;
            m_changed.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    CColumnBlock* m_block = nullptr;
    bool m_done = false;
    bool m_more = false;
    bool m_quit = false;
    std::exception_ptr m_error;
    std::thread m_thread;  // last: starts once the rest is set up
};

CRecordset::CRecordset(CDatabase* database) : m_database(database) {}

CRecordset::~CRecordset() {
    Close();
}

// Returns false only when there is no open connection; database errors are thrown. True does not
// mean that there are rows: an empty result opens with the end already reached.
bool CRecordset::Open() {
    Close();
    if (!m_database || !m_database->IsOpen()) return false;
    std::string sql = "SELECT ";
    bool first = true;
    m_sortColumn = 0;
    SQLUSMALLINT place = 0;
    for (const std::string& column : Columns()) {
        if (!first) sql += ", ";
        sql += m_database->QuoteName(column);
        first = false;
        ++place;
        // The position of the sort column in the select list, counted from 1: 2 if it is the
        // second column. It stays 0 when the sort column is not among the fields, which rules out
        // reading in blocks.
        if (!m_sort.empty() && column == m_sort) m_sortColumn = place;
    }
    sql += " FROM " + QuotedTable() + m_filter.ToSql(*m_database);
    if (!m_sort.empty()) sql += " ORDER BY " + m_database->QuoteName(m_sort);
    std::unique_ptr<CColumnBlock> block;
    // Without a sort key a second run of the query could not be lined up
    // with the first.
    if (m_blockRows > 1 && m_sortColumn != 0) {
        block = std::make_unique<CColumnBlock>();
        CFieldExchange fx(CFieldExchange::kDescribeBlock, *block);
        DoFieldExchange(fx);
    }
    m_statement = Execute(sql, block.get());
    // A block that did not attach is dropped here, and the rows are then read by column.
    if (block && block->IsAttached()) {
        m_block = std::move(block);
        if (m_readAhead) {
            try {
                m_fetcher = std::make_unique<CBlockFetcher>();
                m_spare = m_block->Twin();
            } catch (const std::system_error&) {
                // No thread to be had: the blocks are read in turn.
            }
        }
    }
    // Kept before the first MoveNext, because even the first row may need the query to be run
    // again by column.
    m_sql = std::move(sql);
    MoveNext();
    return true;
}

// Binds the filter and attaches the block, if there is one, before executing. Both the first run
// of a query and its second run by column come through here.
std::unique_ptr<CStatement> CRecordset::Execute(const std::string& sql, CColumnBlock* block) {
    auto statement = std::make_unique<CStatement>(*m_database);
    statement->Prepare(sql);
    m_filter.Bind(*statement);
    if (block) block->Attach(*statement, m_blockRows);
    statement->Execute();
    return statement;
}

void CRecordset::MoveNext() {
    if (!m_statement) return;
    if (m_block) {
        // True means the block path dealt with the call, be it with a row or with the end. On
        // false the blocks are given up for the rest of this read, since ReadByColumnFromHere
        // releases m_block.
        if (MoveNextInBlock()) return;
        ReadByColumnFromHere();
    }
    m_eof = !m_statement->Fetch();
    if (!m_eof) {
        CFieldExchange fx(CFieldExchange::kLoad, m_statement.get());
        DoFieldExchange(fx);
        ++m_rowsRead;
    }
}

bool CRecordset::MoveNextInBlock() {
    // For 300 rows arriving as blocks of 128, 128 and 44, m_blockNext runs from 0 to 127 twice and
    // then from 0 to 43; the next call finds no further block and sets the end.
    if (m_blockNext >= m_block->Rows()) {
        m_blockNext = 0;
        bool more = false;
        try {
            more = NextBlock();
        } catch (const CDBException&) {
            // Read by column, the failure shows at the row it belongs to.
            return false;
        }
        if (!more) {
            m_eof = true;
            return true;
        }
    }
    const size_t row = m_blockNext++;
    // Left before the row is loaded or counted, so the second run of the query delivers this same
    // row by column.
    if (!m_block->RowIsWhole(row)) return false;
    CFieldExchange fx(CFieldExchange::kLoadBlock, *m_block, row);
    DoFieldExchange(fx);
    // The key and the count change only once a row has been loaded; together they mark the place
    // where a second run has to go on.
    m_block->GetText(row, m_sortColumn, m_lastKey);
    m_eof = false;
    ++m_rowsRead;
    return true;
}

// Two blocks take turns. With A current and B spare, the first call fetches B, makes it current
// and starts filling A while the caller works through B; the next call waits for A and swaps
// again. Wait comes before each new Start, so only one fetch runs at a time.
bool CRecordset::NextBlock() {
    if (!m_fetcher) return m_block->Fetch();
    if (!m_fetchPending) m_fetcher->Start(m_spare.get());
    // Cleared before Wait, which may throw, so that a failed fetch is not taken for one still
    // under way.
    m_fetchPending = false;
    const bool more = m_fetcher->Wait();
    std::swap(m_block, m_spare);
    if (more) {
        // The block just read was the spare; the one worked through is free.
        m_fetcher->Start(m_spare.get());
        m_fetchPending = true;
    }
    return more;
}

void CRecordset::StopBlocks() {
    // The fetcher first: it may still be filling a block.
    m_fetcher.reset();
    m_fetchPending = false;
    // The statement goes before the blocks, since it may still refer to the buffers attached to
    // it.
    m_statement.reset();
    m_block.reset();
    m_spare.reset();
}

// If 130 rows were handed out and the next one cannot be taken from its block, this runs the query
// again, fetches 130 rows and compares the key of the last with m_lastKey. The Fetch that follows
// in MoveNext then reads row 131.
void CRecordset::ReadByColumnFromHere() {
    StopBlocks();
    // Execute binds the current filter to the saved SQL, so the filter must not change between
    // Open and the end of the read.
    m_statement = Execute(m_sql, nullptr);
    // Skipped by count: the last skipped row must be the last one handed
    // out, or rows were added or removed before it since the first run.
    bool lined = true;
    // A Fetch that finds no row here means the table now has fewer rows than were already handed
    // out.
    for (size_t skipped = 0; lined && skipped < m_rowsRead; ++skipped) lined = m_statement->Fetch();
    if (lined && m_rowsRead > 0) lined = m_statement->GetText(m_sortColumn) == m_lastKey;
    if (!lined) {
        m_statement.reset();
        m_eof = true;
        throw CDBException("the rows of " + GetDefaultSQL() + " changed while they were read", "40001", 0);
    }
}

// Filter, sort and block size stay as they are, so the set can be opened again or used for an
// update or delete with the same filter.
void CRecordset::Close() {
    StopBlocks();
    m_blockNext = 0;
    m_rowsRead = 0;
    m_eof = true;
}

// For columns A and B with A skipped, the text is INSERT INTO T (B) VALUES (?).
std::string CRecordset::InsertSql(const std::string& skip) {
    std::string names, marks;
    for (const std::string& column : Columns(skip)) {
        if (!names.empty()) {
            names += ", ";
            marks += ", ";
        }
        names += m_database->QuoteName(column);
        marks += "?";
    }
    return "INSERT INTO " + QuotedTable() + " (" + names + ") VALUES (" + marks + ")";
}

void CRecordset::AddNew() {
    CStatement statement(*m_database);
    statement.Prepare(InsertSql());
    CFieldExchange fx(CFieldExchange::kBind, &statement);
    DoFieldExchange(fx);
    statement.Execute();
}

int32_t CRecordset::AddNewReturning(const std::string& idColumn) {
    // The id comes back from the insert itself. The SQLite ODBC driver hands
    // out rows only for statements it takes for queries; a WITH clause makes
    // the insert one, and PostgreSQL accepts the same form.
    CStatement statement(*m_database);
    statement.Prepare("WITH " + m_database->QuoteName("FW_NONE") + " AS (SELECT 1) " + InsertSql(idColumn) +
                      " RETURNING " + m_database->QuoteName(idColumn));
    CFieldExchange fx(CFieldExchange::kBind, &statement);
    // The column left out of the SQL must be left out of the binding too, or there would be one
    // value more than there are markers.
    fx.SetSkippedColumn(idColumn);
    DoFieldExchange(fx);
    statement.Execute();
    if (!statement.Fetch()) throw CDBException("insert into " + GetDefaultSQL() + " returned no id", "HY000", 0);
    // Read before the draining below, which moves off this row.
    int32_t id = statement.GetLong(1);
    // Drain the result so the statement is complete before it is freed.
    while (statement.Fetch()) {
    }
    return id;
}

// Writes all fields, key columns included, to every row the filter matches; with no filter that is
// the whole table. How many rows changed is not looked at, so a caller that must know whether the
// row exists checks beforehand.
void CRecordset::Update() {
    std::string assignments;
    for (const std::string& column : Columns()) {
        if (!assignments.empty()) assignments += ", ";
        assignments += m_database->QuoteName(column) + " = ?";
    }
    CStatement statement(*m_database);
    statement.Prepare("UPDATE " + QuotedTable() + " SET " + assignments + m_filter.ToSql(*m_database));
    CFieldExchange fx(CFieldExchange::kBind, &statement);
    DoFieldExchange(fx);
    // The markers of the WHERE clause come after those of the SET list, so the filter is bound
    // after the fields.
    m_filter.Bind(statement);
    statement.Execute();
}

// The filter alone picks the rows; the loaded record plays no part, and without a filter the table
// is emptied.
void CRecordset::Delete() {
    CStatement statement(*m_database);
    statement.Prepare("DELETE FROM " + QuotedTable() + m_filter.ToSql(*m_database));
    m_filter.Bind(statement);
    statement.Execute();
}

std::chrono::milliseconds CTableCatalogRecordSet::s_createWait{500};

// Returns false without a connection or when the driver does not offer SQLTables; otherwise the
// first table found, if any, is loaded on return.
bool CTableCatalogRecordSet::OpenTables(const std::string& qualifier, const std::string& owner,
                                        const std::string& tableName, const std::string& tableType) {
    Close();
    if (!m_database || !m_database->IsOpen()) return false;
    SQLUSMALLINT supported = SQL_FALSE;
    if (!SQL_SUCCEEDED(SQLGetFunctions(m_database->GetHandle(), SQL_API_SQLTABLES, &supported)) || !supported)
        return false;
    auto statement = std::make_unique<CStatement>(*m_database);
    auto text = [](const std::string& s) {
        // A null argument leaves that part of the search open, whereas ODBC takes an empty catalog
        // or schema name to mean tables that have none.
        return s.empty() ? nullptr : reinterpret_cast<SQLCHAR*>(const_cast<char*>(s.c_str()));
    };
    SQLRETURN rc;
    do {
        // In asynchronous mode ODBC has the same call repeated with the same arguments until it
        // stops answering SQL_STILL_EXECUTING.
        rc = SQLTables(statement->GetHandle(), text(qualifier), qualifier.empty() ? 0 : SQL_NTS, text(owner),
                       owner.empty() ? 0 : SQL_NTS, text(tableName), tableName.empty() ? 0 : SQL_NTS,
                       text(tableType), tableType.empty() ? 0 : SQL_NTS);
    } while (rc == SQL_STILL_EXECUTING);
    statement->GetDatabase().Check(rc, SQL_HANDLE_STMT, statement->GetHandle(), "SQLTables");
    m_statement = std::move(statement);
    MoveNext();
    return true;
}

void CTableCatalogRecordSet::ReadRow() {
    // ODBC fixes the first five columns of this result as catalog, schema, name, type and remarks.
    m_strQualifier = m_statement->GetText(1);
    m_strOwner = m_statement->GetText(2);
    m_strName = m_statement->GetText(3);
    m_strType = m_statement->GetText(4);
    m_strRemarks = m_statement->GetText(5);
}

void CTableCatalogRecordSet::MoveNext() {
    if (!m_statement) return;
    m_eof = !m_statement->Fetch();
    if (!m_eof) ReadRow();
}

void CTableCatalogRecordSet::Close() {
    m_statement.reset();
    m_eof = true;
}

// Schemas are not told apart, since no owner is given, and the name must match in case as well.
bool CTableCatalogRecordSet::HasTable(CDatabase* database, const std::string& tableName) {
    CTableCatalogRecordSet catalog(database);
    if (!catalog.OpenTables("", "", tableName, "TABLE")) return false;
    // The name is a search pattern ('_' matches any character): only an exact
    // hit counts.
    for (; !catalog.IsEOF(); catalog.MoveNext())
        if (catalog.m_strName == tableName) return true;
    return false;
}

// True only when this call created the table. False covers a table that was already there as well
// as a failed attempt.
bool CTableCatalogRecordSet::CreateTableIfMissing(CDatabase* database, const std::string& tableName,
                                                  const std::string& createText) {
    if (!database || !database->IsOpen()) return false;
    try {
        if (HasTable(database, tableName)) return false;
    } catch (const CDBException&) {
        // Listing failed: try to create it anyway.
    }
    return ExecuteCreateTable(database, createText);
}

// load may run twice, so it must cope with what a failed first run left behind. Only database
// errors are caught; other exceptions reach the caller.
bool CTableCatalogRecordSet::LoadCreatingTable(CDatabase* database, const std::string& tableName,
                                               const std::string& createText, const std::function<void()>& load) {
    if (!database || !database->IsOpen()) return false;
    try {
        load();
        return true;
    } catch (const CDBException&) {
    }
    // The result is ignored because false may also mean that the table exists; the second load
    // decides.
    CreateTableIfMissing(database, tableName, createText);
    try {
        load();
        return true;
    } catch (const CDBException&) {
        return false;
    }
}

// Does not test the connection itself, so callers pass a database that is not null.
bool ExecuteCreateTable(CDatabase* database, const std::string& createText) {
    try {
        database->ExecuteSQL(createText);
    } catch (const CDBException&) {
        return false;
    }
    // The wait follows a successful create only, and an s_createWait of zero turns it off.
    if (CTableCatalogRecordSet::s_createWait.count() > 0) std::this_thread::sleep_for(CTableCatalogRecordSet::s_createWait);
    return true;
}
