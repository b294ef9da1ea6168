/*
 * Runs the table classes and record sets against a real data source and checks what is stored,
 * what is read back and which code a write answers. The fixture opens one connection to User(),
 * the tables attach to it or load through it, and raw Exec and Column calls play a second program
 * that changes or inspects the same rows. Tables that are loaded keep rows in memory, so several
 * tests compare memory and database after a write, a commit or a rollback. Later tests cover block
 * reads, protected columns and the permissions of the data-source files.
 */
#include "tests/db/DbTestSupport.h"

#include "server/db/DbResults.h"
#include "server/db/DbText.h"
#include "server/db/OperatorTables.h"
#include "platform/paths/Paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

// The limit counts characters, not bytes: "h\xC3\xA9llo" cut to 2 keeps three bytes, because the
// second character takes two. Malformed input must neither fail nor be dropped, so stray bytes are
// counted one by one.
TEST(CutUtf8, CutsWholeCharactersOnly) {
    struct Case {
        std::string text;
        size_t max;
        std::string expected;
    } cases[] = {
        {"abcdef", 3, "abc"},
        {"ab", 5, "ab"},
        {"", 3, ""},
        {"abc", 0, ""},
        {"h\xC3\xA9llo", 2, "h\xC3\xA9"},                             // é is two bytes
        {"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", 2, "\xE6\x97\xA5\xE6\x9C\xAC"},  // three-byte characters
        {"\xF0\x9F\x98\x80x", 1, "\xF0\x9F\x98\x80"},                 // four-byte character
        {"\x80\x80\x80", 2, "\x80\x80"},                              // stray bytes count one each
        {"\xC3(", 1, "\xC3"},                                         // a lead byte without its continuation
    };
    for (const Case& c : cases) EXPECT_EQ(CutUtf8(c.text, c.max), c.expected) << c.text << " / " << c.max;
}

// The display name is built from the address, so a test can tell from the name alone which unit a
// row belongs to and whether it was overwritten.
CUnitCollectionRecord Unit(const std::string& mac) {
    CUnitCollectionRecord unit;
    unit.m_UNIT_MAC_ADDRESS = mac;
    unit.m_DISPLAY_NAME = "unit " + mac;
    unit.m_UNIT_ID = 10;
    unit.m_IP_ADDRESS = "127.0.0.5";
    unit.m_SNMP_PREF_ID = -1;
    return unit;
}

class TableLayer : public DbTest {
protected:
    // The base set-up comes first and the base tear-down last, so the connection is open only
    // while the fixture's data sources are in place.
    void SetUp() override {
        DbTest::SetUp();
        m_database.Open(User());
    }
    void TearDown() override {
        m_database.Close();
        DbTest::TearDown();
    }
    // Tables keep working through this connection after Attach or Load, so it has to stay open as
    // long as a test uses them.
    CDatabase m_database;
};

// ORDER is an SQL keyword and also a column name in the reference tables, so names have to be
// quoted. A quote inside a name is doubled, or it would end the name early.
TEST_F(TableLayer, DriverQuotesIdentifiersWithDoubleQuotes) {
    EXPECT_EQ(m_database.GetQuoteChar(), "\"");
    EXPECT_EQ(m_database.QuoteName("ORDER"), "\"ORDER\"");
    EXPECT_EQ(m_database.QuoteName("a\"b"), "\"a\"\"b\"");
}

TEST_F(TableLayer, QuotesAndStatementTextInValuesStayData) {
    CUnitCollectionTable units;
    units.Attach(m_database);
    // Each text would change the statement if it were pasted into it. The last two differ only in
    // case, which catches a key comparison that ignores it.
    const std::string macs[] = {"02'00'5E", "x' OR '1'='1", "\"; DROP TABLE \"UNIT_COLLECTION\"; --", "02005ea1b2c3",
                                "02005EA1B2C3"};
    for (const std::string& mac : macs) ASSERT_EQ(units.Add(Unit(mac)), CResult(0)) << mac;
    // Starts only after all five are added, so damage done by a later value to an earlier row
    // shows up here.
    for (const std::string& mac : macs) {
        CUnitCollectionRecord found;
        ASSERT_TRUE(units.Find(mac, found)) << mac;
        EXPECT_EQ(found.m_UNIT_MAC_ADDRESS, mac);
        EXPECT_EQ(Column(User(), "SELECT \"DISPLAY_NAME\" FROM \"UNIT_COLLECTION\" WHERE \"UNIT_MAC_ADDRESS\" = ?", {mac}),
                  std::vector<std::string>{"unit " + mac});
    }
    EXPECT_EQ(Count(User(), "UNIT_COLLECTION"), 5);  // case matters: two units differ only in case
    // Pasted into a WHERE clause this key would match every row. Exactly one may go, which leaves
    // 4 of 5.
    CUnitCollectionRecord gone = Unit("x' OR '1'='1");
    ASSERT_EQ(units.Delete(gone), CResult(0));
    EXPECT_EQ(Count(User(), "UNIT_COLLECTION"), 4);
}

TEST_F(TableLayer, WritesAnswerTheirCodesAndChangeNothingOnRefusal) {
    CUnitCollectionTable units;
    units.Attach(m_database);
    ASSERT_EQ(units.Add(Unit("A1")), CResult(0));

    CUnitCollectionRecord again = Unit("A1");
    // A different name under the same key: if the refused Add wrote anything, the name read below
    // would no longer be "unit A1".
    again.m_DISPLAY_NAME = "other";
    EXPECT_EQ(units.Add(again), CResult(DbResult::kDataExists));
    EXPECT_EQ(units.Update(Unit("B2")), CResult(DbResult::kDataNotFound));
    EXPECT_EQ(units.Delete(Unit("B2")), CResult(DbResult::kDataNotFound));
    CUnitCollectionRecord found;
    ASSERT_TRUE(units.Find("A1", found));
    EXPECT_EQ(found.m_DISPLAY_NAME, "unit A1");
    EXPECT_EQ(Count(User(), "UNIT_COLLECTION"), 1);

    // The unit table keeps no rows: a row another program added is found and
    // written like the table's own.
    Exec(User(), "INSERT INTO \"UNIT_COLLECTION\" (\"UNIT_MAC_ADDRESS\", \"DISPLAY_NAME\") VALUES (?, ?)",
         {std::string("C3"), std::string("theirs")});
    ASSERT_TRUE(units.Find("C3", found));
    EXPECT_EQ(found.m_DISPLAY_NAME, "theirs");
    CUnitCollectionRecord theirs = Unit("C3");
    theirs.m_DISPLAY_NAME = "ours";
    EXPECT_EQ(units.Update(theirs), CResult(0));
    EXPECT_EQ(Column(User(), "SELECT \"DISPLAY_NAME\" FROM \"UNIT_COLLECTION\" WHERE \"UNIT_MAC_ADDRESS\" = 'C3'"),
              std::vector<std::string>{"ours"});

    // Without a connection nothing is found and writes answer their code.
    CUnitCollectionTable detached;
    // A table that was never attached answers false here, so a caller cannot tell a missing row
    // from a missing connection by Find alone. Only the code of a write shows the difference.
    EXPECT_FALSE(detached.Find("A1", found));
    EXPECT_EQ(detached.Add(Unit("D4")), CResult(DbResult::kOpenRecordFailed));
}

TEST_F(TableLayer, TextsAreStoredCutToTheirColumnOnCharacterBoundaries) {
    CUnitCollectionTable units;
    units.Attach(m_database);
    CUnitCollectionRecord unit = Unit("A1");
    // Ten more characters than the column takes, all of one byte each, so the stored text is
    // simply the first 50.
    unit.m_DISPLAY_NAME = std::string(60, 'n');
    std::string accented;
    // Sixty two-byte characters make 120 bytes. Cut to 50 characters, 100 bytes remain, hence the
    // substr(0, 100) below. A cut by bytes would stop at 25 characters.
    for (int i = 0; i < 60; ++i) accented += "\xC3\xA9";
    unit.m_SNMP_SYS_LOCATION = accented;
    // Fits the column of 255 and must stay whole, while the 300 characters of the second unit are
    // cut to 255.
    unit.m_SNMP_SYS_DESCRIPTION = std::string(200, 'd');
    // The cut to 50 falls between the two euro signs, three bytes each: one stays whole and the
    // other goes completely.
    unit.m_SNMP_SYS_CONTACT = std::string(49, 'c') + "\xE2\x82\xAC\xE2\x82\xAC";  // 51 characters
    ASSERT_EQ(units.Add(unit), CResult(0));
    CUnitCollectionRecord other = Unit("B2");
    other.m_SNMP_SYS_DESCRIPTION = std::string(300, 'd');
    ASSERT_EQ(units.Add(other), CResult(0));

    // Reads the column past the table class, so it shows what the database holds. The column name
    // is joined into the text because a parameter can stand only for a value, and at(0) throws if
    // the row is missing.
    auto stored = [&](const char* column, const char* mac) {
        return Column(User(), std::string("SELECT \"") + column + "\" FROM \"UNIT_COLLECTION\" WHERE \"UNIT_MAC_ADDRESS\" = ?",
                      {std::string(mac)})
            .at(0);
    };
    EXPECT_EQ(stored("DISPLAY_NAME", "A1"), std::string(50, 'n'));
    EXPECT_EQ(stored("SNMP_SYS_LOCATION", "A1"), accented.substr(0, 100));
    EXPECT_EQ(stored("SNMP_SYS_CONTACT", "A1"), std::string(49, 'c') + "\xE2\x82\xAC");
    EXPECT_EQ(stored("SNMP_SYS_DESCRIPTION", "A1"), std::string(200, 'd'));
    EXPECT_EQ(stored("SNMP_SYS_DESCRIPTION", "B2"), std::string(255, 'd'));
    // Read back, the unit has what was stored.
    CUnitCollectionRecord found;
    ASSERT_TRUE(units.Find("A1", found));
    EXPECT_EQ(found.m_DISPLAY_NAME, std::string(50, 'n'));
}

TEST_F(TableLayer, NewIdIsTheOneTheInsertAssigned) {
    CGroupInfoTable groups;
    // Loaded before the far row is written, so the table in memory knows nothing of id 1000 and
    // cannot derive the next id from it.
    groups.Load(m_database);
    // A row with a far id written by someone else: the new row's id must be
    // its own, whatever the greatest id in the table.
    Exec(User(), "INSERT INTO \"GROUP_INFO\" (\"GROUP_ID\", \"NAME\") VALUES (1000, 'far')");
    std::vector<int32_t> ids;
    for (const char* name : {"first", "second"}) {
        CGroupInfoRecord group;
        // Add replaces this 0 with the id the database gave, and the checks below rely on the
        // changed record.
        group.m_GROUP_ID = 0;
        group.m_NAME = name;
        ASSERT_EQ(groups.Add(group), CResult(0));
        // Looks the row up by name, so the database tells which id it has. An id guessed from the
        // greatest one would not have to match.
        EXPECT_EQ(Column(User(), "SELECT \"GROUP_ID\" FROM \"GROUP_INFO\" WHERE \"NAME\" = ?", {std::string(name)}),
                  std::vector<std::string>{std::to_string(group.m_GROUP_ID)});
        CGroupInfoRecord cached;
        ASSERT_TRUE(groups.Find(group.m_GROUP_ID, cached));
        EXPECT_EQ(cached.m_NAME, name);
        ids.push_back(group.m_GROUP_ID);
    }
    EXPECT_LT(ids[0], ids[1]);
}

TEST_F(TableLayer, TransactionCommitsMirrorAndRollbacksForget) {
    CGroupInfoTable groups;
    groups.Load(m_database);
    // The 0 is a placeholder: Add fills in the real id even inside an open transaction, and the
    // look-up below depends on it.
    CGroupInfoRecord kept{0, "kept"};
    {
        CDbTransaction transaction(m_database);
        ASSERT_EQ(groups.Add(kept), CResult(0));
        CGroupInfoRecord cached;
        // The row is written but the table in memory must not show it yet, as a rollback could
        // still take it away.
        EXPECT_FALSE(groups.Find(kept.m_GROUP_ID, cached));  // not before the commit
        transaction.Commit();
    }
    CGroupInfoRecord dropped{0, "dropped"};
    {
        // Leaves the scope without Commit, so the destructor rolls back. Both the added row and
        // the deletion of "kept" have to be forgotten, in memory as well as in the database.
        CDbTransaction transaction(m_database);
        ASSERT_EQ(groups.Add(dropped), CResult(0));
        ASSERT_EQ(groups.Delete(kept), CResult(0));
    }  // rolled back
    std::vector<CGroupInfoRecord> all;
    groups.GetAll(all);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].m_NAME, "kept");
    EXPECT_EQ(Column(User(), "SELECT \"NAME\" FROM \"GROUP_INFO\""), std::vector<std::string>{"kept"});
}

TEST_F(TableLayer, CreateTableIfMissingCreatesOnlyWhatIsMissing) {
    CDatabase closed;
    // Without an open connection the answer is false and not an exception. False thus means only
    // that nothing was created, for whatever reason.
    EXPECT_FALSE(CTableCatalogRecordSet::CreateTableIfMissing(&closed, "T_NEW", "CREATE TABLE \"T_NEW\" (\"A\" INTEGER)"));
    // The table exists with other columns than this statement names. The name alone decides, so
    // the statement is not run.
    EXPECT_FALSE(CTableCatalogRecordSet::CreateTableIfMissing(&m_database, "UNIT_COLLECTION",
                                                              "CREATE TABLE \"UNIT_COLLECTION\" (\"A\" INTEGER)"));
    // '_' is a wildcard of the catalog look-up: a look-alike name is not the table.
    EXPECT_TRUE(CTableCatalogRecordSet::CreateTableIfMissing(&m_database, "UNITXCOLLECTION",
                                                             "CREATE TABLE \"UNITXCOLLECTION\" (\"A\" INTEGER)"));
    // A count of 0 shows that the new table exists and can be queried.
    EXPECT_EQ(Count(User(), "UNITXCOLLECTION"), 0);
    // This function does not look for the table first: the database refuses the second CREATE, and
    // that failure is answered as false.
    EXPECT_FALSE(ExecuteCreateTable(&m_database, "CREATE TABLE \"UNITXCOLLECTION\" (\"A\" INTEGER)"));
}

TEST_F(TableLayer, RowsWithEqualKeysAreAllLoadedAndDeletedTogether) {
    // The server's default table has no key, so a second program can write a
    // duplicate.
    ASSERT_TRUE(ExecuteCreateTable(&m_database,
                                   "CREATE TABLE \"SNMP_PREF_GEN_DEFAULT\" (\"SNMP_PREF_ID\" INTEGER, \"REMOTE_PORT\" INTEGER, "
                                   "\"SNMP_VERSION\" INTEGER, \"TIMEOUT\" INTEGER, \"RETRIES\" INTEGER, "
                                   "\"COMMUNITY_NAME\" VARCHAR(400), \"MAX_REPETITION\" INTEGER, \"NON_REPETEARS\" INTEGER, "
                                   "\"SECURITY_NAME\" VARCHAR(50), \"CONTEXT_NAME\" VARCHAR(50), \"AUTH_PROTOCOL\" INTEGER, "
                                   "\"AUTH_PASSWORD\" VARCHAR(400), \"PRIV_PROTOCOL\" INTEGER, \"PRIV_PASSWORD\" VARCHAR(400), "
                                   "\"SECURITY_LEVEL\" INTEGER )"));
    Exec(User(), "INSERT INTO \"SNMP_PREF_GEN_DEFAULT\" (\"SNMP_PREF_ID\", \"REMOTE_PORT\") VALUES (5, 161)");
    Exec(User(), "INSERT INTO \"SNMP_PREF_GEN_DEFAULT\" (\"SNMP_PREF_ID\", \"REMOTE_PORT\") VALUES (5, 1161)");
    CSnmpPrefTable table;
    // The same class serves the general and the default table, so the name has to be given here.
    table.Load(m_database, "SNMP_PREF_GEN_DEFAULT");
    std::vector<CSnmpPrefRecord> all;
    table.GetAll(all);
    ASSERT_EQ(all.size(), 2u);
    CSnmpPrefRecord found;
    ASSERT_TRUE(table.Find(5, found));
    // Compared with the first loaded row and not with a fixed port, as nothing here says in which
    // order the two rows are read.
    EXPECT_EQ(found.m_REMOTE_PORT, all[0].m_REMOTE_PORT);
    // Deletion goes by key, so one call removes both rows with id 5, from memory and from the
    // database.
    ASSERT_EQ(table.Delete(found), CResult(0));
    EXPECT_FALSE(table.Find(5, found));
    EXPECT_EQ(Count(User(), "SNMP_PREF_GEN_DEFAULT"), 0);
}

// A few unit columns, the name read into a buffer of 12 bytes.
struct CNarrowUnitRecord {
    std::string m_mac;
    std::string m_name;
    int32_t m_unitId = 0;
    int32_t m_online = 0;
    // Ties each column to its field. Both ways of reading use this one description, which is why
    // their results can be compared row by row.
    void Exchange(CFieldExchange& fx) {
        fx.Text("UNIT_MAC_ADDRESS", m_mac);
        // The limit of 3 counts characters. At up to four bytes each in UTF-8 that makes the 12
        // bytes the test texts are measured against.
        fx.Text("DISPLAY_NAME", m_name, 3);
        fx.Long("UNIT_ID", m_unitId);
        fx.Bool("IS_ONLINE", m_online);
    }
    // Lets whole vectors of rows be compared in one check, which covers order and count as well as
    // the values.
    bool operator==(const CNarrowUnitRecord& o) const {
        return m_mac == o.m_mac && m_name == o.m_name && m_unitId == o.m_unitId && m_online == o.m_online;
    }
};

class CNarrowUnitRecordSet : public CRecordsetOf<CNarrowUnitRecord> {
public:
    using CRecordsetOf::CRecordsetOf;
    // Names only the table. Sort order and filter are set on the object by each test.
    std::string GetDefaultSQL() const override { return "UNIT_COLLECTION"; }
};

// GoogleTest uses this to print rows when a comparison fails. Without it the message would show
// raw bytes.
std::ostream& operator<<(std::ostream& out, const CNarrowUnitRecord& r) {
    return out << "{" << r.m_mac << ", " << r.m_name << ", " << r.m_unitId << ", " << r.m_online << "}";
}

// Reading blocks of rows gives what reading column by column gives: NULLs,
// texts that fill their buffer exactly, texts longer than it (read whole),
// and a last block that is not full.
TEST_F(TableLayer, BlockReadsGiveTheRowsColumnReadsGive) {
    // Fills the buffer to the last byte, the border case between a text that fits and one that has
    // to be read another way.
    const std::string twelve = "abcdefghijkl";
    const std::string longer = "abcdefghijklmnopq";  // past the 12-byte buffer
    const std::vector<CNarrowUnitRecord> expected = {
        {"k0", "ab", 1, 1},
        {"k1", "", 0, 0},  // NULL columns
        {"k2", "\xC3\xA9\xC3\xA9", -5, 1},
        {"k3", longer, 3, 0},
        {"k4", twelve, 4, 1},
        {"k5", longer + "r", 5, 1},
        {"k6", "x", 6, 1},
    };
    for (const CNarrowUnitRecord& r : expected) {
        // Writes the key only, so the other columns stay NULL. They have to be read as an empty
        // text and 0, and must not keep values from the row before.
        if (r.m_mac == "k1") {
            Exec(User(), "INSERT INTO \"UNIT_COLLECTION\" (\"UNIT_MAC_ADDRESS\") VALUES ('k1')");
            continue;
        }
        Exec(User(),
             "INSERT INTO \"UNIT_COLLECTION\" (\"UNIT_MAC_ADDRESS\", \"DISPLAY_NAME\", \"UNIT_ID\", \"IS_ONLINE\") "
             "VALUES (?, ?, ?, ?)",
             {r.m_mac, r.m_name, r.m_unitId, r.m_online});
    }
    // 2: a long text second in its block; 3: first in its block, and the
    // last block holds one row; 64: one block.
    for (bool readAhead : {false, true})
    for (size_t blockRows : {0, 2, 3, 7, 64}) {
        SCOPED_TRACE(std::to_string(blockRows) + (readAhead ? " rows, read ahead" : " rows"));
        CNarrowUnitRecordSet records(&m_database);
        // The expected rows are listed by key, and a database promises no order without a sort.
        records.SetSort("UNIT_MAC_ADDRESS");
        // A block of 7 holds exactly all the rows, so it is full and the end only shows when
        // nothing follows. A block of 64 is never filled.
        records.SetBlockRows(blockRows, readAhead);
        std::vector<CNarrowUnitRecord> read;
        ASSERT_TRUE(records.Open());
        for (; !records.IsEOF(); records.MoveNext()) read.push_back(records.GetRow());
        EXPECT_EQ(read, expected);
        // Moving on at the end changes nothing.
        records.MoveNext();
        EXPECT_TRUE(records.IsEOF());
    }
    // An empty result is no error: Open succeeds and the record set is at its end at once.
    CNarrowUnitRecordSet none(&m_database);
    none.SetFilter(CFilter().Equal("UNIT_MAC_ADDRESS", "k9"));
    none.SetBlockRows(4, true);
    ASSERT_TRUE(none.Open());
    EXPECT_TRUE(none.IsEOF());

    // Closed halfway, with the next block on its way.
    CNarrowUnitRecordSet half(&m_database);
    half.SetSort("UNIT_MAC_ADDRESS");
    half.SetBlockRows(2, true);
    ASSERT_TRUE(half.Open());
    EXPECT_EQ(half.GetRow(), expected[0]);
    // Only the first of two rows in the block was used. Close has to deal with the read still
    // under way, and afterwards the set counts as finished.
    half.Close();
    EXPECT_TRUE(half.IsEOF());
}

// The read by column that takes over at a row the block cannot give lines up
// with the rows already handed out by their sort key: rows another program
// removed before that point make the read fail instead of skipping a row;
// a change past it is read as it is.
TEST_F(TableLayer, ABlockReadTakenOverByColumnNeverSkipsARow) {
    const std::string longer = "abcdefghijklmnopq";  // past the 12-byte buffer
    // Only k2 has a name longer than the buffer. It is third in a block of four, so k0 and k1 are
    // already handed out when the read by column takes over.
    for (const char* mac : {"k0", "k1", "k2", "k3", "k4"})
        Exec(User(),
             "INSERT INTO \"UNIT_COLLECTION\" (\"UNIT_MAC_ADDRESS\", \"DISPLAY_NAME\") VALUES (?, ?)",
             {std::string(mac), std::string(mac) == "k2" ? longer : std::string(mac)});
    struct Case {
        const char* removed;  // by another program after k0 and k1 were read
        bool fails;
        // The addresses expected after k1, up to the end or the failure.
        std::vector<std::string> rest;
    };
    // Without k0 the new read no longer matches the two rows handed out, so it fails before giving
    // k2. Losing k4 moves nothing before k2, so the read simply ends after k3.
    const Case cases[] = {
        {"k0", true, {}},
        {"k4", false, {"k2", "k3"}},
    };
    for (bool readAhead : {false, true})
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.removed) + (readAhead ? ", read ahead" : ""));
        CNarrowUnitRecordSet records(&m_database);
        records.SetSort("UNIT_MAC_ADDRESS");
        records.SetBlockRows(4, readAhead);
        ASSERT_TRUE(records.Open());
        EXPECT_EQ(records.GetRow().m_mac, "k0");
        records.MoveNext();
        EXPECT_EQ(records.GetRow().m_mac, "k1");
        const std::string removedName = c.removed;
        // Deletes through a call of its own on User(), not through m_database, after two rows have
        // been handed out.
        Exec(User(), "DELETE FROM \"UNIT_COLLECTION\" WHERE \"UNIT_MAC_ADDRESS\" = ?", {removedName});
        // Declared outside the try block so that rows read before a failure are still compared.
        std::vector<std::string> rest;
        try {
            for (records.MoveNext(); !records.IsEOF(); records.MoveNext()) rest.push_back(records.GetRow().m_mac);
            // Reached only if the loop ended without an exception, so it catches a read that
            // should have failed and did not.
            EXPECT_FALSE(c.fails);
        } catch (const CDBException& e) {
            EXPECT_TRUE(c.fails) << e.what();
            // The standard SQLSTATE for a serialization failure, which tells the caller that the
            // read may be tried again from the start.
            EXPECT_EQ(e.GetSqlState(), "40001");
        }
        EXPECT_EQ(rest, c.rest);
        // Also holds after the exception, so a caller that swallows the error cannot go on
        // reading.
        EXPECT_TRUE(records.IsEOF());
        // Puts the removed row back as it was, so each pass starts with the same five rows.
        Exec(User(), "INSERT INTO \"UNIT_COLLECTION\" (\"UNIT_MAC_ADDRESS\", \"DISPLAY_NAME\") VALUES (?, ?)",
             {removedName, removedName});
    }
}

// The unit table reads the fleet in blocks: every row, in order, also past
// full blocks and past a text longer than its column.
TEST_F(TableLayer, UnitTableReadsEveryRowOfALargeTable) {
    const int count = 150;
    // SQLite does not enforce the declared length, so 1100 characters can be stored there. Other
    // engines would refuse that, so they get 255, the column's own length.
    std::string description(Engine() == fw::db::EDbEngine::kSqlite ? 1100 : 255, 'd');
    {
        // One transaction spares a commit for each of the 150 rows. Without the Commit at the end
        // all of them would be rolled back.
        CDbTransaction transaction(m_database);
        CStatement insert(m_database);
        for (int i = 0; i < count; ++i) {
            // The bind calls below name no position, so they have to follow the order of the
            // question marks, starting anew with each Prepare.
            insert.Prepare("INSERT INTO \"UNIT_COLLECTION\" (\"UNIT_MAC_ADDRESS\", \"UNIT_ID\", "
                           "\"SNMP_SYS_DESCRIPTION\", \"HARDWARE_VERSION\") VALUES (?, ?, ?, ?)");
            char mac[16];
            // Padding to six digits makes the order of the texts equal the order of the numbers: 7
            // gives 02005E000007, ahead of 02005E000010.
            std::snprintf(mac, sizeof mac, "02005E%06d", i);
            insert.BindText(mac);
            insert.BindLong(i);
            // SQLite keeps texts longer than their column as they are.
            insert.BindText(i == 100 ? description : "gateway " + std::to_string(i));
            insert.BindText(i % 2 ? "B2" : "");
            insert.Execute();
        }
        transaction.Commit();
    }
    CUnitCollectionTable units;
    units.Attach(m_database);
    // Serves as counter and as expected row number, so a skipped, doubled or misplaced row makes
    // the next comparison fail.
    int next = 0;
    units.ForEach([&](const CUnitCollectionRecord& row) {
        char mac[16];
        std::snprintf(mac, sizeof mac, "02005E%06d", next);
        EXPECT_EQ(row.m_UNIT_MAC_ADDRESS, mac);
        EXPECT_EQ(row.m_UNIT_ID, next);
        EXPECT_EQ(row.m_SNMP_SYS_DESCRIPTION, next == 100 ? description : "gateway " + std::to_string(next));
        EXPECT_EQ(row.m_HARDWARE_VERSION, next % 2 ? "B2" : "");
        // The column was never written, so this checks that NULL is read as an empty text in block
        // reads too.
        EXPECT_EQ(row.m_DISPLAY_NAME, "");
        ++next;
    });
    // Needed because the checks inside the callback prove nothing if rows are missing at the end
    // or it is never called.
    EXPECT_EQ(next, count);
}

// Communities and pass phrases never reach the data source in clear; the
// table layer hands them back in clear, legacy clear rows included.
TEST_F(TableLayer, SecretColumnsAreStoredProtectedAndReadInClear) {
    CSnmpPrefTable table;
    table.Load(m_database);
    CSnmpPrefRecord row;
    row.m_COMMUNITY_NAME = "c0mmunity-secret";
    row.m_SECURITY_NAME = "admin";
    row.m_AUTH_PASSWORD = "auth pass phrase";
    // The protected form is longer than the clear text, so this shows that even the longest value
    // still fits its column.
    row.m_PRIV_PASSWORD = std::string(255, 'p');  // the longest the columns take
    // The new id is written back into the record. The queries below use it to pick this row and
    // not the legacy one.
    ASSERT_EQ(table.AddWithNewId(row), CResult(0));
    Exec(User(), "INSERT INTO \"SNMP_PREF_GENERAL\" (\"COMMUNITY_NAME\", \"AUTH_PASSWORD\", \"PRIV_PASSWORD\") "
                 "VALUES ('legacy community', 'legacy auth', '')");

    const struct {
        const char* column;
        std::string plain;
    } secrets[] = {{"COMMUNITY_NAME", row.m_COMMUNITY_NAME},
                   {"AUTH_PASSWORD", row.m_AUTH_PASSWORD},
                   {"PRIV_PASSWORD", row.m_PRIV_PASSWORD}};
    for (const auto& s : secrets) {
        SCOPED_TRACE(s.column);
        const auto stored = Column(User(), "SELECT \"" + std::string(s.column) +
                                               "\" FROM \"SNMP_PREF_GENERAL\" WHERE \"SNMP_PREF_ID\" = ?",
                                   {row.m_SNMP_PREF_ID});
        ASSERT_EQ(stored.size(), 1u);
        // rfind with position 0 can only match at the start, so this is a test for the prefix.
        EXPECT_EQ(stored[0].rfind("enc1:", 0), 0u) << stored[0];
        // Looks for the first eight characters, such as "auth pas", because a prefix put before
        // the clear text would pass the check above.
        EXPECT_EQ(stored[0].find(s.plain.substr(0, 8)), std::string::npos);
    }
    // The security name is not one of the protected columns and has to stay readable in the
    // database.
    EXPECT_EQ(Column(User(), "SELECT \"SECURITY_NAME\" FROM \"SNMP_PREF_GENERAL\" WHERE \"SNMP_PREF_ID\" = ?",
                     {row.m_SNMP_PREF_ID}),
              std::vector<std::string>{"admin"});

    // A second table object loads from the database, so the clear texts cannot be left over from
    // the record added above.
    CSnmpPrefTable again;
    again.Load(m_database);
    std::vector<CSnmpPrefRecord> rows;
    again.GetAll(rows);
    ASSERT_EQ(rows.size(), 2u);
    // GetAll promises no order here, so the two rows are told apart by id.
    const CSnmpPrefRecord& ours = rows[0].m_SNMP_PREF_ID == row.m_SNMP_PREF_ID ? rows[0] : rows[1];
    const CSnmpPrefRecord& legacy = rows[0].m_SNMP_PREF_ID == row.m_SNMP_PREF_ID ? rows[1] : rows[0];
    EXPECT_EQ(ours.m_COMMUNITY_NAME, row.m_COMMUNITY_NAME);
    EXPECT_EQ(ours.m_AUTH_PASSWORD, row.m_AUTH_PASSWORD);
    EXPECT_EQ(ours.m_PRIV_PASSWORD, row.m_PRIV_PASSWORD);
    EXPECT_EQ(legacy.m_COMMUNITY_NAME, "legacy community");
    EXPECT_EQ(legacy.m_AUTH_PASSWORD, "legacy auth");
    // An empty value without the prefix is read as empty and not as a damaged one.
    EXPECT_EQ(legacy.m_PRIV_PASSWORD, "");
}

// A value that cannot be decrypted does not fail the table: it loads unset,
// never as garbage, is named with why (without the value), and is kept as
// stored.
TEST_F(TableLayer, DamagedProtectedSecretLoadsUnsetWithoutShowingIt) {
    // The prefix marks the text as protected, so it cannot pass for a legacy clear value and has
    // to go through decryption.
    const std::string damaged = "enc1:bm90IGEgcHJvdGVjdGVkIHZhbHVl";
    Exec(User(), "INSERT INTO \"SNMP_PREF_GENERAL\" (\"SNMP_PREF_ID\", \"COMMUNITY_NAME\") VALUES (5, '" + damaged + "')");
    CSnmpPrefTable table;
    ASSERT_NO_THROW(table.Load(m_database));
    CSnmpPrefRecord row;
    ASSERT_TRUE(table.Find(5, row));
    EXPECT_EQ(row.m_COMMUNITY_NAME, "");
    // Has to be an ASSERT, as the next line dereferences the pointer.
    ASSERT_NE(row.m_unreadable.Find("COMMUNITY_NAME"), nullptr);
    EXPECT_EQ(*row.m_unreadable.Find("COMMUNITY_NAME"), damaged);
    EXPECT_NE(row.m_unreadable.reason.find("damaged"), std::string::npos) << row.m_unreadable.reason;
    // The reason may end up in a message, so it must not repeat the stored text.
    EXPECT_EQ(row.m_unreadable.reason.find("bm90IGEgcHJvdGVjdGVkIHZhbHVl"), std::string::npos);
    row.m_RETRIES = 3;
    // The community in the record is empty at this point. Update has to write the kept text back
    // instead, or changing the retries would destroy the stored value.
    ASSERT_EQ(table.Update(row), CResult(0));
    EXPECT_EQ(Column(User(), "SELECT \"COMMUNITY_NAME\" FROM \"SNMP_PREF_GENERAL\""), std::vector<std::string>{damaged});
}

// The data sources hold communities and pass phrases: nobody but the owner
// may read their files, also files an older set-up left open.
TEST_F(TableLayer, SetUpKeepsTheStateFolderAndDataSourceFilesPrivate) {
    // Masks out the file type and keeps the nine permission bits, so a folder and a file can be
    // compared with plain octal modes.
    auto mode = [](const std::string& path) {
        struct stat st {};
        EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
        return st.st_mode & 0777;
    };
    std::vector<std::pair<std::string, unsigned>> expected = {{fw::db::OdbcIniPath(), 0600u}};
    if (Engine() == fw::db::EDbEngine::kSqlite) {
        // The folder needs the execute bit as well, or its owner could not reach the files inside.
        expected.push_back({fw::paths::StateDir(), 0700u});
        // Takes the second attribute of each source as the path of its file, so this depends on
        // the order of the attributes.
        for (const auto& source : fw::db::SqliteDataSources())
            expected.push_back({source.attributes.at(1).second, 0600u});
    }
    for (const auto& [path, want] : expected) EXPECT_EQ(mode(path), want) << path;
    if (Engine() != fw::db::EDbEngine::kSqlite) return;

    // Adds read and execute for group and others, turning 0600 into 0655 and 0700 into 0755. The
    // second set-up then finds existing files that are too open and has to narrow them.
    for (const auto& [path, want] : expected) ASSERT_EQ(chmod(path.c_str(), want | 0055), 0);
    fw::db::CSetupOptions options;
    options.sqlDir = fw::test::SqlDir();
    std::string error;
    ASSERT_TRUE(fw::db::SetUpDataSources(options, error)) << error;
    for (const auto& [path, want] : expected) EXPECT_EQ(mode(path), want) << "narrowed again: " << path;
}

TEST_F(TableLayer, SetUpRefusesADataSourceFileThatIsASymbolicLink) {
    if (Engine() != fw::db::EDbEngine::kSqlite) GTEST_SKIP() << "no data-source files";
    // A link planted in the state folder must not make set-up open, create
    // or chmod the file it points at.
    const std::string victim = fw::paths::StateDir() + "/../victim";
    {
        std::ofstream out(victim);
        out << "someone else's";
    }
    // Sets the mode explicitly, whatever the umask is. It differs from the 0600 that set-up gives
    // its own files, so a chmod through the link would show.
    ASSERT_EQ(chmod(victim.c_str(), 0644), 0);
    // Never created by the test. If it exists at the end, set-up has created a file through the
    // link.
    const std::string dangling = fw::paths::StateDir() + "/../nowhere";
    for (const std::string& target : {victim, dangling}) {
        SCOPED_TRACE(target);
        const std::string file = fw::db::SqliteDataSources().at(0).attributes.at(1).second;
        // Removes the link itself and not its target, so the second pass can replace the link of
        // the first and the victim is left alone.
        std::filesystem::remove(file);
        ASSERT_EQ(symlink(target.c_str(), file.c_str()), 0);
        fw::db::CSetupOptions options;
        options.sqlDir = fw::test::SqlDir();
        std::string error;
        EXPECT_FALSE(fw::db::SetUpDataSources(options, error));
        // The message names the data-source file and not the target, and is the same whether the
        // target exists or not.
        EXPECT_EQ(error, "cannot create " + file);
    }
    struct stat st {};
    ASSERT_EQ(stat(victim.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    // Reads the whole file, since truncating or writing it through the link would leave the mode
    // unchanged.
    std::ifstream in(victim);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "someone else's");
    EXPECT_FALSE(std::filesystem::exists(dangling));
}

} // namespace
