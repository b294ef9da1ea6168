/*
 * Checks how the stores load reference rows from the App() data source, copy them into the
 * operator's tables in User(), and fall back when that copy cannot be made. Rows go in through raw
 * SQL and are checked both through the stores and through raw SELECTs, so a value right only in
 * memory still fails. The tables handed out outlive a single look-up: CAppDataStore returns the
 * very table object that CSnmpPrefStore filled, which the tests prove by comparing addresses. The
 * preference store therefore has to be opened before CAppDataStore is asked for the default table.
 */
#include "tests/db/DbTestSupport.h"

#include <algorithm>

#include "server/db/AppDataStore.h"
#include "server/db/DbResults.h"
#include "server/db/ReferenceTables.h"
#include "server/db/SnmpPrefStore.h"
#include "server/db/UnitIdentityStore.h"

namespace {

// The helpers bypass the stores on purpose: rows added here look as if they were delivered with
// the reference data, so nothing in memory knows them until a store opens.
class ReferenceData : public DbTest {
protected:
    // Passwords go in as clear text, which lets the seeding test tell a protected copy from a
    // plain one. Columns not listed, such as MAX_REPETITION, are left to the table.
    static void AddGeneralPref(int32_t id, int32_t port, const std::string& community) {
        Exec(App(),
             "INSERT INTO \"SNMP_PREF_GENERAL\" (\"SNMP_PREF_ID\", \"REMOTE_PORT\", \"SNMP_VERSION\", \"TIMEOUT\", "
             "\"RETRIES\", \"COMMUNITY_NAME\", \"SECURITY_NAME\", \"AUTH_PASSWORD\", \"PRIV_PASSWORD\") "
             "VALUES (?, ?, 1, 1000, 2, ?, 'admin', 'auth pass', 'priv pass')",
             {id, port, community});
    }
    // Mind the argument order: the supported flag comes before the preference id here, while the
    // INSERT takes them the other way round.
    static void AddUnitType(int32_t id, int32_t supported, int32_t prefId) {
        Exec(App(),
             "INSERT INTO \"UNIT_IDENTITY\" (\"UNIT_ID\", \"MIB_VERSION_ID\", \"PRODUCT_ID\", \"SNMP_PREF_ID\", "
             "\"UNIT_DESCRIPTION\", \"UNIT_SUPPORTED\") VALUES (?, 1, 1, ?, ?, ?)",
             {id, prefId, "type " + std::to_string(id), supported});
    }
    // Joins id and flag into one text, so type 10 switched on reads "10:1". The sort makes the
    // result comparable with a fixed vector.
    static std::vector<std::string> Selection() {
        return Column(User(), "SELECT \"UNIT_ID\" || ':' || \"UNIT_SUPPORTED\" FROM \"UNIT_IDENTITY_SUPPORTED\" ORDER BY \"UNIT_ID\"");
    }
};

TEST_F(ReferenceData, SubItemsComeInNumericOrderAndLookupsAnswerEmptyWhenMissing) {
    // Twelve sub-items written in a shuffled order: as texts "10" < "2".
    std::vector<int32_t> orders = {7, 12, 1, 10, 3, 11, 2, 9, 4, 8, 6, 5};
    // Item 4 gets all twelve rows. Sorted as text they would come back as 1, 10, 11, 12, 2, and
    // the second row would already fail the check below.
    for (int32_t order : orders)
        Exec(App(),
             "INSERT INTO \"SNMP_ABSTRACTION_SUB_ITEM\" (\"SNMP_ABSTRACTION_SUB_ITEM_ID\", \"SNMP_ABSTRACTION_ITEM_ID\", "
             "\"NAME\", \"DISPLAY_NAME\", \"ORDER\") VALUES (?, 4, ?, ?, ?)",
             {100 + order, "member" + std::to_string(order), "Member", order});
    Exec(App(), "INSERT INTO \"MIB_VERSION_EXCLUDE_OID\" VALUES (1, 1, '.1.3.6.1.4.1.4935.1')");
    Exec(App(), "INSERT INTO \"MIB_VERSION_EXCLUDE_OID\" VALUES (1, 2, '.1.3.6.1.4.1.4935.2')");

    CDatabase reference;
    reference.Open(App());
    CSnmpAbstractionSubItemTable subItems;
    subItems.Load(reference);
    std::vector<CSnmpAbstractionSubItemRecord> rows;
    subItems.GetByItem(4, rows);
    ASSERT_EQ(rows.size(), 12u);
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].m_ORDER, static_cast<int32_t>(i + 1));
        EXPECT_EQ(rows[i].m_NAME, "member" + std::to_string(i + 1));
    }
    // The vector still holds the twelve rows of item 4, so this also proves that a look-up without
    // a match clears its output.
    subItems.GetByItem(5, rows);
    EXPECT_TRUE(rows.empty());

    CMibVersionExcludeOidTable excluded;
    excluded.Load(reference);
    std::vector<CMibVersionExcludeOidRecord> oids;
    excluded.GetByVersion(1, oids);
    ASSERT_EQ(oids.size(), 2u);
    // Looking at the second entry shows that both rows arrived and that the one numbered 2 follows
    // the one numbered 1.
    EXPECT_EQ(oids[1].m_MIB_EXCLUDE_OID, ".1.3.6.1.4.1.4935.2");
    excluded.GetByVersion(2, oids);
    EXPECT_TRUE(oids.empty());

    CSnmpAbstractionItemTable items;  // an empty table
    items.Load(reference);
    std::vector<CSnmpAbstractionItemRecord> none;
    items.GetAll(none);
    EXPECT_TRUE(none.empty());
    CSnmpAbstractionItemRecord item;
    EXPECT_FALSE(items.Find(1, item));
}

TEST_F(ReferenceData, FirstStartCreatesAndSeedsTheOperatorTables) {
    AddGeneralPref(1, 161, "public");
    // The apostrophe would end a quoted SQL literal early, so this row only survives the copy if
    // the value is passed as data.
    AddGeneralPref(2, 1161, "it's private");
    AddUnitType(10, 1, 1);
    AddUnitType(11, 0, 2);

    CSnmpPrefStore prefs;
    // Both flags start out false, so the true values expected below must have been set by the
    // call.
    bool generalLoaded = false, defaultLoaded = false;
    EXPECT_TRUE(prefs.OpenDatabases(App(), User(), generalLoaded, defaultLoaded));
    EXPECT_TRUE(generalLoaded);
    EXPECT_TRUE(defaultLoaded);
    // The seeded copies of the clear reference rows are stored protected.
    for (const char* column : {"COMMUNITY_NAME", "AUTH_PASSWORD", "PRIV_PASSWORD"}) {
        SCOPED_TRACE(column);
        const auto stored = Column(User(), std::string("SELECT \"") + column + "\" FROM \"SNMP_PREF_GEN_DEFAULT\"");
        // Without this count an empty column would pass, as the loop below would have nothing to
        // check.
        ASSERT_EQ(stored.size(), 2u);
        for (const std::string& value : stored) EXPECT_EQ(value.rfind("enc1:", 0), 0u) << value;
    }
    bool loaded = false;
    CSnmpPrefRecord row;
    // The table in memory gives the clear text although the stored columns were just seen to be
    // protected.
    ASSERT_TRUE(prefs.GetDefaultTable(loaded).Find(2, row));
    EXPECT_EQ(row.m_REMOTE_PORT, 1161);
    EXPECT_EQ(row.m_COMMUNITY_NAME, "it's private");
    EXPECT_EQ(row.m_PRIV_PASSWORD, "priv pass");

    CUnitIdentityStore identities;
    EXPECT_TRUE(identities.Open(App(), User()));
    EXPECT_EQ(Selection(), (std::vector<std::string>{"10:1", "11:0"}));
    // Has to run before the look-ups below: it takes type 11, seeded as "11:0", out of the table
    // in memory. Opening CAppDataStore afterwards must not bring it back.
    identities.RemoveUnsupportedUnitTypes();

    CAppDataStore appData;
    appData.Open(App());
    CUnitIdentityRecord type;
    ASSERT_NE(appData.GetUnitIdentityTable(), nullptr);
    EXPECT_TRUE(appData.GetUnitIdentityTable()->Find(10, type));
    EXPECT_FALSE(appData.GetUnitIdentityTable()->Find(11, type));
    // Compares addresses, not contents: an equal copy would miss later changes to the store's
    // table.
    EXPECT_EQ(appData.GetSnmpPrefDefaultTable(), &prefs.GetDefaultTable(loaded));
    EXPECT_EQ(Count(App(), "UNIT_IDENTITY"), 2);  // hidden, not deleted

    // A later start reads the protected rows back in clear.
    CSnmpPrefTable stored("SNMP_PREF_GEN_DEFAULT");
    // A new connection and a new table object, so the values can only come from the stored rows.
    CDatabase user;
    user.Open(User());
    stored.Load(user, "SNMP_PREF_GEN_DEFAULT");
    ASSERT_TRUE(stored.Find(1, row));
    EXPECT_EQ(row.m_COMMUNITY_NAME, "public");
    EXPECT_EQ(row.m_AUTH_PASSWORD, "auth pass");
}

TEST_F(ReferenceData, LaterStartsKeepTheOperatorsRowsAndAddOnlyNewOnes) {
    AddGeneralPref(1, 161, "public");
    AddUnitType(10, 1, 1);
    {
        // The scope ends the first start's store objects before the data changes, which makes the
        // second pair below act as a later start.
        CSnmpPrefStore prefs;
        ASSERT_TRUE(prefs.Open(App(), User()));
        CUnitIdentityStore identities;
        ASSERT_TRUE(identities.Open(App(), User()));
    }
    // The operator edits; the reference data gains a type and a row.
    Exec(User(), "UPDATE \"SNMP_PREF_GEN_DEFAULT\" SET \"REMOTE_PORT\" = 16161 WHERE \"SNMP_PREF_ID\" = 1");
    Exec(User(), "UPDATE \"UNIT_IDENTITY_SUPPORTED\" SET \"UNIT_SUPPORTED\" = 0 WHERE \"UNIT_ID\" = 10");
    AddGeneralPref(2, 162, "new");
    AddUnitType(12, 1, 2);

    CSnmpPrefStore prefs;
    ASSERT_TRUE(prefs.Open(App(), User()));
    // Port 16161 shows that the operator's edit outlived the second start, as copying row 1 again
    // would give 161. Port 162 belongs to the row that is new.
    EXPECT_EQ(Column(User(), "SELECT \"REMOTE_PORT\" FROM \"SNMP_PREF_GEN_DEFAULT\" ORDER BY \"SNMP_PREF_ID\""),
              (std::vector<std::string>{"16161", "162"}));
    CUnitIdentityStore identities;
    ASSERT_TRUE(identities.Open(App(), User()));
    // The reference row for type 10 still says 1. The operator's 0 wins, and it is this 0 that
    // hides the type below.
    EXPECT_EQ(Selection(), (std::vector<std::string>{"10:0", "12:1"}));
    identities.RemoveUnsupportedUnitTypes();
    bool loaded = false;
    CUnitIdentityRecord type;
    EXPECT_FALSE(identities.GetIdentityTable(loaded).Find(10, type));
    EXPECT_TRUE(identities.GetIdentityTable(loaded).Find(12, type));
}

TEST_F(ReferenceData, FailedSeedingWritesNothingAndReadersFallBackToTheGeneralRows) {
    AddGeneralPref(1, 161, "public");
    AddGeneralPref(2, 1161, "private");
    // The operator's table refuses the second row: the first must not stay.
    Exec(User(),
         "CREATE TABLE \"SNMP_PREF_GEN_DEFAULT\" (\"SNMP_PREF_ID\" INTEGER, \"REMOTE_PORT\" INTEGER CHECK (\"REMOTE_PORT\" < 1000), "
         "\"SNMP_VERSION\" INTEGER, \"TIMEOUT\" INTEGER, \"RETRIES\" INTEGER, \"COMMUNITY_NAME\" VARCHAR(400), "
         "\"MAX_REPETITION\" INTEGER, \"NON_REPETEARS\" INTEGER, \"SECURITY_NAME\" VARCHAR(50), \"CONTEXT_NAME\" VARCHAR(50), "
         "\"AUTH_PROTOCOL\" INTEGER, \"AUTH_PASSWORD\" VARCHAR(400), \"PRIV_PROTOCOL\" INTEGER, \"PRIV_PASSWORD\" VARCHAR(400), "
         "\"SECURITY_LEVEL\" INTEGER )");
    // The CHECK above lets port 161 in and refuses 1161, so the seeding breaks off after one good
    // row. Only undoing the whole copy leaves the table at 0 rows.
    CSnmpPrefStore prefs;
    // The second flag starts as true, so a call that forgot to set it on failure would be noticed.
    bool generalLoaded = false, defaultLoaded = true;
    EXPECT_FALSE(prefs.OpenDatabases(App(), User(), generalLoaded, defaultLoaded));
    EXPECT_TRUE(generalLoaded);
    EXPECT_FALSE(defaultLoaded);
    EXPECT_EQ(Count(User(), "SNMP_PREF_GEN_DEFAULT"), 0);
    bool loaded = false;
    CSnmpPrefRecord row;
    EXPECT_FALSE(prefs.GetDefaultTable(loaded).Find(1, row));
    CAppDataStore appData;
    // This CAppDataStore was never opened and still answers with the general table, so the
    // fallback does not depend on its own Open.
    EXPECT_EQ(appData.GetSnmpPrefDefaultTable(), &prefs.GetGeneralTable(loaded));
}

TEST_F(ReferenceData, UnreachableDataSources) {
    AddGeneralPref(1, 161, "public");
    AddUnitType(10, 0, 1);
    CSnmpPrefStore prefs;
    bool generalLoaded = false, defaultLoaded = true;
    // The call answers false as a whole, while the flags tell which half worked: the general rows
    // were loaded, the operator's were not.
    EXPECT_FALSE(prefs.OpenDatabases(App(), "NoSuchDataSource", generalLoaded, defaultLoaded));
    EXPECT_TRUE(generalLoaded);
    EXPECT_FALSE(defaultLoaded);

    CUnitIdentityStore identities;
    EXPECT_FALSE(identities.Open(App(), "NoSuchDataSource"));
    identities.RemoveUnsupportedUnitTypes();  // hides nothing
    bool loaded = false;
    CUnitIdentityRecord type;
    // Type 10 is marked 0 in the reference data and is found all the same: without the operator's
    // selection that flag hides nothing.
    EXPECT_TRUE(identities.GetIdentityTable(loaded).Find(10, type));

    CAppDataStore appData;
    // Unlike the two stores above, which answer false, this one throws. The fallback table must
    // still be there afterwards.
    EXPECT_THROW(appData.Open("NoSuchDataSource"), CDBException);
    EXPECT_EQ(appData.GetSnmpPrefDefaultTable(), &prefs.GetGeneralTable(loaded));
    // The general table's connection is gone: it can only be read.
    CSnmpPrefRecord row;
    // Id 9 is not in the table, so the refusal cannot come from a duplicate key.
    row.m_SNMP_PREF_ID = 9;
    EXPECT_EQ(prefs.GetGeneralTable(loaded).AddWithId(row), CResult(DbResult::kOpenRecordFailed));
}

} // namespace
