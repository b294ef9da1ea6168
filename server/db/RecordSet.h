#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "platform/protect/UnreadableSecrets.h"
#include "server/db/Odbc.h"

// Equality conditions joined by AND; each value is bound, never written into
// the statement.
class CFilter {
public:
    CFilter& Equal(const std::string& column, int32_t value) {
        m_terms.push_back({column, value});
        return *this;
    }
    CFilter& Equal(const std::string& column, const std::string& value) {
        m_terms.push_back({column, value});
        return *this;
    }
    bool IsEmpty() const { return m_terms.empty(); }

    // " WHERE a = ? AND b = ?" (empty without terms).
    std::string ToSql(const CDatabase& database) const;
    void Bind(CStatement& statement) const;

private:
    struct CTerm {
        std::string column;
        std::variant<int32_t, std::string> value;
    };
    std::vector<CTerm> m_terms;
};

// Moves values between a record set's fields and a statement, one column at
// a time in the record's column order.
class CFieldExchange {
public:
    enum EOperation {
        kDescribe,  // collect the column names
        kLoad,      // read the current row's columns into the fields
        kBind,      // bind the fields as parameters, in column order
        kDescribeBlock,  // add each column's buffer to a block
        kLoadBlock,      // read one row of a block into the fields
        kCollect,        // the values a write would store, as texts in column order
    };

    CFieldExchange(EOperation operation, CStatement* statement) : m_operation(operation), m_statement(statement) {}
    CFieldExchange(EOperation operation, CColumnBlock& block, size_t row = 0)
        : m_operation(operation), m_statement(nullptr), m_block(&block), m_row(row) {}
    // kCollect only.
    explicit CFieldExchange(EOperation operation) : m_operation(operation), m_statement(nullptr) {}

    // A column left out of kDescribe and kBind (the column the database fills).
    void SetSkippedColumn(const std::string& column) { m_skip = column; }

    void Long(const char* column, int32_t& value);
    void Bool(const char* column, int32_t& value);
    void Byte(const char* column, uint8_t& value);
    // `cutChars` > 0: the value is written cut to that many characters.
    void Text(const char* column, std::string& value, size_t cutChars = 0);
    // A secret: written in the protected form, read back in clear (see
    // ProtectColumnValue / RevealColumnValue in DbText.h). A stored value
    // that cannot be revealed reads empty and is kept in `unreadable`; while
    // the field stays empty, a write puts that stored text back as it was.
    void Secret(const char* column, std::string& value, fw::protect::UnreadableSecrets& unreadable);

    const std::vector<std::string>& GetColumns() const { return m_columns; }
    const std::vector<std::string>& GetValues() const { return m_values; }

private:
    // Loading reads every column, the skipped one too.
    bool Skips(const char* column) const {
        return m_operation != kLoad && m_operation != kLoadBlock && m_operation != kDescribeBlock && !m_skip.empty() &&
               m_skip == column;
    }
    int32_t LoadLong();
    std::string LoadText();

    EOperation m_operation;
    CStatement* m_statement;
    CColumnBlock* m_block = nullptr;
    size_t m_row = 0;
    std::string m_skip;
    std::vector<std::string> m_columns;
    std::vector<std::string> m_values;
    SQLUSMALLINT m_index = 0;
};

// Whether two records store the same row: compared through the columns
// their Exchange writes, so a column added there is compared too.
template <class Record>
bool SameStoredRow(Record a, Record b) {
    CFieldExchange first(CFieldExchange::kCollect);
    CFieldExchange second(CFieldExchange::kCollect);
    a.Exchange(first);
    b.Exchange(second);
    return first.GetValues() == second.GetValues();
}

// A query over one table, the current row held in the subclass's fields.
// Lives inside one operation.
class CRecordset {
public:
    explicit CRecordset(CDatabase* database);
    CRecordset(const CRecordset&) = delete;
    CRecordset& operator=(const CRecordset&) = delete;
    virtual ~CRecordset();

    // The table name, unquoted.
    virtual std::string GetDefaultSQL() const = 0;
    virtual void DoFieldExchange(CFieldExchange& fx) = 0;

    void SetFilter(const CFilter& filter) { m_filter = filter; }
    void SetSort(const std::string& column) { m_sort = column; }
    // Open reads up to `rows` rows per driver call into bound buffers (0 or
    // 1: one call per column and row), when the rows are sorted by a column
    // of the record whose values are unique. The rows and errors are the same
    // either way: from a row the buffers cannot give exactly (a text longer
    // than its buffer, a value the driver fails on) on, the query runs again
    // and reads by column, past the rows already read; when the rows before
    // that point changed meanwhile (another program), it throws CDBException
    // (SQLSTATE 40001) rather than miss or repeat a row. With `readAhead`, a
    // second thread fetches the next block while the caller works through
    // the current one; the statement is used by one thread at a time.
    void SetBlockRows(size_t rows, bool readAhead = false) {
        m_blockRows = rows;
        m_readAhead = readAhead;
    }

    // Selects the filtered rows and reads the first. False when the connection
    // is not open; database errors throw CDBException.
    bool Open();
    bool IsOpen() const { return m_statement != nullptr; }
    bool IsEOF() const { return m_eof; }
    void MoveNext();
    void Close();

    // Writes the fields as a new row.
    void AddNew();
    // Writes the fields as a new row without `idColumn`, which the database
    // fills; returns the value it chose.
    int32_t AddNewReturning(const std::string& idColumn);
    // Overwrites the rows the filter selects with the fields.
    void Update();
    // Deletes the rows the filter selects.
    void Delete();

    CDatabase* GetDatabase() const { return m_database; }

protected:
    std::string QuotedTable() const { return m_database->QuoteName(GetDefaultSQL()); }
    std::vector<std::string> Columns(const std::string& skip = std::string());
    // "INSERT INTO t (a, b) VALUES (?, ?)" over the columns but `skip`.
    std::string InsertSql(const std::string& skip = std::string());

    CDatabase* m_database;
    CFilter m_filter;
    std::string m_sort;
    std::unique_ptr<CStatement> m_statement;
    bool m_eof = true;

private:
    std::unique_ptr<CStatement> Execute(const std::string& sql, CColumnBlock* block);
    // Reads the next row from the block; false when the block cannot give it
    // and the rest is to be read by column.
    bool MoveNextInBlock();
    // The next block, from the fetcher when reading ahead.
    bool NextBlock();
    // Ends the statement and its blocks.
    void StopBlocks();
    // Runs the query again without the block, past the rows already read.
    void ReadByColumnFromHere();

    class CBlockFetcher;

    size_t m_blockRows = 0;
    bool m_readAhead = false;
    std::unique_ptr<CColumnBlock> m_block;
    // Read ahead: the block being filled, and who fills it.
    std::unique_ptr<CColumnBlock> m_spare;
    std::unique_ptr<CBlockFetcher> m_fetcher;
    bool m_fetchPending = false;
    size_t m_blockNext = 0;  // the block's next row
    size_t m_rowsRead = 0;   // rows handed out since Open
    SQLUSMALLINT m_sortColumn = 0;  // the sort column's place in the select
    std::string m_lastKey;          // its value in the last row handed out
    std::string m_sql;
};

// The record set of a row type: the row's fields are the record set's fields.
template <class RowT>
class CRecordsetOf : public CRecordset, public RowT {
public:
    using Row = RowT;
    using CRecordset::CRecordset;

    void DoFieldExchange(CFieldExchange& fx) override { RowT::Exchange(fx); }
    const Row& GetRow() const { return *this; }
    void SetRow(const Row& row) { static_cast<Row&>(*this) = row; }
};

// The data source's table list (SQLTables).
class CTableCatalogRecordSet {
public:
    explicit CTableCatalogRecordSet(CDatabase* database) : m_database(database) {}

    // Lists the tables matching the texts (empty text: any). True when the
    // list is open. Database errors throw.
    bool OpenTables(const std::string& qualifier, const std::string& owner, const std::string& tableName,
                    const std::string& tableType);
    bool IsEOF() const { return m_eof; }
    void MoveNext();
    void Close();

    std::string m_strQualifier;
    std::string m_strOwner;
    std::string m_strName;
    std::string m_strType;
    std::string m_strRemarks;

    // Whether the catalog lists a table of exactly this name; false when it
    // cannot be listed. Database errors throw.
    static bool HasTable(CDatabase* database, const std::string& tableName);
    // Creates the table from `createText` when the catalog lacks it. True only
    // when it created the table now. Never throws.
    static bool CreateTableIfMissing(CDatabase* database, const std::string& tableName, const std::string& createText);

    // Runs `load` on the open connection; when it fails with a database
    // error, creates the table when missing and runs `load` once more. True
    // when a load ran through.
    static bool LoadCreatingTable(CDatabase* database, const std::string& tableName, const std::string& createText,
                                  const std::function<void()>& load);

    // Pause after a CREATE TABLE; some drivers publish new tables late.
    static std::chrono::milliseconds s_createWait;

private:
    void ReadRow();

    CDatabase* m_database;
    std::unique_ptr<CStatement> m_statement;
    bool m_eof = true;
};

// Runs a CREATE TABLE text. True when it ran. Never throws.
bool ExecuteCreateTable(CDatabase* database, const std::string& createText);
