/*
 * Drives CUnitCollectionStore against the user data source and then reads the tables with SQL of
 * its own, so that what the store keeps in memory and what is stored are checked apart. The
 * fixture opens a store before each test; the helpers build records, read rows back and make the
 * database refuse updates. Tests about restarts destroy m_store before they open another, so that
 * what the new store knows can only come from the tables. Failures are brought about from outside
 * the store, by a trigger, by direct SQL or by a second connection that holds the rows.
 */
#include "tests/db/DbTestSupport.h"

#include <chrono>
#include <functional>
#include <future>
#include <thread>

#include "platform/protect/Protect.h"
#include "server/db/DbResults.h"
#include "server/db/DbText.h"
#include "server/db/UnitCollectionStore.h"
#include "tests/fixtures/process/ChildProcess.h"

namespace {

// The preference id 7 is a marker: AddUnit replaces it with -1, while UpdateUnit with false as its
// second argument stores it, so a stored "name|7" shows that the caller's id went through.
CUnitCollectionRecord Unit(const std::string& mac, const std::string& name) {
    CUnitCollectionRecord unit;
    unit.m_UNIT_MAC_ADDRESS = mac;
    unit.m_DISPLAY_NAME = name;
    unit.m_UNIT_ID = 10;
    unit.m_IP_ADDRESS = "127.0.0.5";
    unit.m_IS_ONLINE = 1;
    unit.m_SNMP_PREF_ID = 7;
    unit.m_SOFTWARE_VERSION = "5.1";
    return unit;
}

// The id starts at -1, so a test can see whether SetUnitSnmpPref gave the record one: it is above
// 0 after a success and still -1 after a failure.
CSnmpPrefRecord Preferences(const std::string& authPassword) {
    CSnmpPrefRecord prefs;
    prefs.m_SNMP_PREF_ID = -1;
    prefs.m_REMOTE_PORT = 16161;
    prefs.m_SNMP_VERSION = 3;
    prefs.m_TIMEOUT = 500;
    prefs.m_RETRIES = 1;
    prefs.m_COMMUNITY_NAME = "public";
    prefs.m_SECURITY_NAME = "operator";
    prefs.m_AUTH_PROTOCOL = 2;
    prefs.m_AUTH_PASSWORD = authPassword;
    prefs.m_PRIV_PROTOCOL = 1;
    prefs.m_PRIV_PASSWORD = "priv phrase";
    prefs.m_SECURITY_LEVEL = 3;
    return prefs;
}

class UnitCollection : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        m_store = std::make_unique<CUnitCollectionStore>();
        m_store->Open(User());
    }
    // The store goes first, so that its connection is closed before the base fixture tears down.
    void TearDown() override {
        m_store.reset();
        DbTest::TearDown();
    }
    // Gives one "name|preference id" text per matching row, so an absent unit is an empty vector.
    // It asks the database and not m_store, whose memory could hide a row that was never written.
    static std::vector<std::string> StoredUnit(const std::string& mac) {
        return Column(User(),
                      "SELECT \"DISPLAY_NAME\" || '|' || \"SNMP_PREF_ID\" FROM \"UNIT_COLLECTION\" WHERE "
                      "\"UNIT_MAC_ADDRESS\" = ?",
                      {mac});
    }
    // Every later UPDATE of UNIT_COLLECTION whose new row meets `condition`
    // fails in the database (the condition reads alike in both dialects).
    void RefuseUnitUpdatesWhere(const std::string& condition) {
        if (Engine() == fw::db::EDbEngine::kPostgreSql) {
            // PostgreSQL needs a function for the trigger to call. RETURN NEW lets the other rows
            // through: a BEFORE trigger that returned null would silently skip the update. The
            // condition is pasted into the SQL, so it must be an expression over NEW.
            Exec(User(), "CREATE FUNCTION fw_refuse() RETURNS trigger AS $$ BEGIN IF " + condition +
                             " THEN RAISE EXCEPTION 'refused'; END IF; RETURN NEW; END $$ LANGUAGE plpgsql");
            Exec(User(), "CREATE TRIGGER fw_refuse_update BEFORE UPDATE ON \"UNIT_COLLECTION\" FOR EACH ROW "
                         "EXECUTE FUNCTION fw_refuse()");
        } else {
            // SQLite takes the condition in the trigger's WHEN clause, and ABORT undoes the
            // statement that set it off.
            Exec(User(), "CREATE TRIGGER fw_refuse_update BEFORE UPDATE ON \"UNIT_COLLECTION\" WHEN " + condition +
                             " BEGIN SELECT RAISE(ABORT, 'refused'); END");
        }
    }
    std::unique_ptr<CUnitCollectionStore> m_store;
};

TEST_F(UnitCollection, UnitsAreWrittenToTheDatabaseAndSurviveARestart) {
    // Instance() must be the very store that SetUp made, not a second one.
    EXPECT_EQ(CUnitCollectionStore::Instance(), m_store.get());
    CUnitCollectionRecord unit = Unit("02005EA1B2C3", "Lab 1");
    ASSERT_EQ(m_store->AddUnit(unit), CResult(0));
    // AddUnit writes back to the caller's record: the 7 set by Unit() returns as -1, since a new
    // unit has no preferences of its own.
    EXPECT_EQ(unit.m_SNMP_PREF_ID, -1);
    EXPECT_EQ(StoredUnit("02005EA1B2C3"), std::vector<std::string>{"Lab 1|-1"});
    // The MAC address alone is the key; a different name does not make it another unit.
    CUnitCollectionRecord again = Unit("02005EA1B2C3", "other");
    EXPECT_EQ(m_store->AddUnit(again), CResult(DbResult::kDataExists));

    // MAC addresses are compared with case, so the lower-case form is a second unit. The name
    // holds both kinds of quote to show that text reaches the table unchanged.
    CUnitCollectionRecord lower = Unit("02005ea1b2c3", "O'Neil's \"lab\"");
    ASSERT_EQ(m_store->AddUnit(lower), CResult(0));
    std::vector<CUnitCollectionRecord> units;
    m_store->GetUnits(units);
    ASSERT_EQ(units.size(), 2u);
    EXPECT_EQ(units[0].m_UNIT_MAC_ADDRESS, "02005EA1B2C3");  // upper case sorts first byte-wise
    EXPECT_EQ(units[1].m_DISPLAY_NAME, "O'Neil's \"lab\"");

    unit.m_DISPLAY_NAME = "Lab 1 renamed";
    // The second argument of UpdateUnit decides whose preference id counts. With true the stored
    // id stays and is copied back over the caller's 99, giving -1; with false the 99 is written.
    unit.m_SNMP_PREF_ID = 99;
    ASSERT_EQ(m_store->UpdateUnit(unit, true), CResult(0));
    EXPECT_EQ(unit.m_SNMP_PREF_ID, -1);
    EXPECT_EQ(StoredUnit("02005EA1B2C3"), std::vector<std::string>{"Lab 1 renamed|-1"});
    unit.m_SNMP_PREF_ID = 99;
    ASSERT_EQ(m_store->UpdateUnit(unit, false), CResult(0));
    EXPECT_EQ(StoredUnit("02005EA1B2C3"), std::vector<std::string>{"Lab 1 renamed|99"});
    // An update does not add a missing unit.
    CUnitCollectionRecord unknown = Unit("0000000000FF", "x");
    EXPECT_EQ(m_store->UpdateUnit(unknown, true), CResult(DbResult::kDataNotFound));

    // Only the lower-case unit goes; the restart below still finds the upper-case one.
    ASSERT_EQ(m_store->DeleteUnit("02005ea1b2c3"), CResult(0));
    EXPECT_EQ(m_store->DeleteUnit("02005ea1b2c3"), CResult(DbResult::kDataNotFound));

    // The first store is destroyed before the second opens, so the values found below were read
    // from the table.
    m_store.reset();
    CUnitCollectionStore restarted;
    restarted.Open(User());
    CUnitCollectionRecord found;
    EXPECT_FALSE(restarted.FindUnit("02005ea1b2c3", found));
    ASSERT_TRUE(restarted.FindUnit("02005EA1B2C3", found));
    EXPECT_EQ(found.m_DISPLAY_NAME, "Lab 1 renamed");
    EXPECT_EQ(found.m_IS_ONLINE, 1);
    EXPECT_EQ(found.m_SOFTWARE_VERSION, "5.1");
}

// Writers that arrive while a commit runs are written together; a row the
// database refuses fails its own writer only.
TEST_F(UnitCollection, UpdatesWaitingTogetherAreWrittenAndARefusedRowFailsAlone) {
    const std::vector<std::string> macs = {"02005EA1B2C0", "02005EA1B2C1", "02005EA1B2C2", "02005EA1B2C3",
                                           "02005EA1B2C4", "02005EA1B2C5"};
    // The refused row lies amid the batch, with rows 1 and 2 before it and 4 and 5 after it, so
    // both sides must survive its failure.
    const std::string& refused = macs[3];
    for (const std::string& mac : macs) {
        CUnitCollectionRecord unit = Unit(mac, "old");
        ASSERT_EQ(m_store->AddUnit(unit), CResult(0));
    }
    RefuseUnitUpdatesWhere("NEW.\"DISPLAY_NAME\" = 'refused'");

    std::vector<CUnitCollectionRecord> rows;
    for (const std::string& mac : macs) rows.push_back(Unit(mac, mac == refused ? "refused" : "new " + mac));
    // Sized before the threads start: each thread touches only its own element of rows and
    // outcomes, so neither vector needs a lock.
    std::vector<std::string> outcomes(macs.size());
    // The exception has to be caught inside the thread, as one that leaves a std::thread's
    // function ends the program. "failed" keeps an error result apart from a thrown one.
    auto write = [&](size_t i) {
        try {
            outcomes[i] = m_store->UpdateUnit(rows[i], false).IsSuccess() ? "written" : "failed";
        } catch (const CDBException&) {
            outcomes[i] = "thrown";
        }
    };
    {
        // The first writer waits in the database; the others queue behind it
        // and go in as one batch once it is through.
        CUnitRowsHeld held;
        std::vector<std::thread> writers;
        writers.emplace_back(write, 0);
        // Time for the first writer to reach the held rows before the others start.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        for (size_t i = 1; i < macs.size(); ++i) writers.emplace_back(write, i);
        // Time for the other five to queue up behind it.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        // Released before the joins, since the writers being joined are themselves waiting for
        // these rows.
        held.Release();
        for (std::thread& writer : writers) writer.join();
    }
    for (size_t i = 0; i < macs.size(); ++i) {
        SCOPED_TRACE(macs[i]);
        const bool isRefused = macs[i] == refused;
        EXPECT_EQ(outcomes[i], isRefused ? "thrown" : "written");
        // The refused row keeps what AddUnit wrote, "old|-1"; the others carry the id of Unit(),
        // as in "new 02005EA1B2C0|7".
        EXPECT_EQ(StoredUnit(macs[i]), std::vector<std::string>{isRefused ? "old|-1" : "new " + macs[i] + "|7"});
    }
}

// Another connection holds the rows in an open write transaction: a write
// fails once the statements' bound is out instead of waiting for the
// database, and goes in once the rows are free again.
TEST_F(UnitCollection, AWriteTheDatabaseDoesNotAnswerFailsAtTheStatementsBound) {
    const std::string mac = "02005EA1B2C3";
    CUnitCollectionRecord unit = Unit(mac, "old");
    ASSERT_EQ(m_store->AddUnit(unit), CResult(0));
    // A connection takes the bound when it is made. The store from SetUp was opened earlier, so it
    // is replaced below.
    const fw::test::CStatementBound bound(std::chrono::milliseconds(1000));
    // A connection of its own, made under the bound.
    m_store.reset();
    m_store = std::make_unique<CUnitCollectionStore>();
    m_store->Open(User());
    // The order counts: the update needs the row that the delete then removes. A null stored value
    // means that no row may be left.
    const struct {
        const char* what;
        std::function<CResult()> write;
        const char* stored;
    } cases[] = {
        {"update",
         [&] {
             CUnitCollectionRecord row = Unit(mac, "new");
             return m_store->UpdateUnit(row, false);
         },
         "new|7"},
        {"delete", [&] { return m_store->DeleteUnit(mac); }, nullptr},
    };
    const auto outcome = [](const std::function<CResult()>& write) -> std::string {
        try {
            return write().IsSuccess() ? "written" : "failed";
        } catch (const CDBException&) {
            return "thrown";
        }
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string held;
        bool bounded = false;
        {
            CUnitRowsHeld rows;
            // The write runs on a thread of its own so that the test can time it and still free
            // the rows.
            auto write = std::async(std::launch::async, [&] { return outcome(c.write); });
            // The 60 s only guard against a write that never returns; the bound of 1 s should end
            // it long before.
            bounded = write.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
            // Released whatever the wait gave, so that get() can return. The ASSERT stands after
            // the block for the same reason: leaving early would destroy the future, which waits
            // for its thread, while the rows are still held.
            rows.Release();
            held = write.get();
        }
        ASSERT_TRUE(bounded) << "the write waits for the database";
        EXPECT_EQ(held, "thrown");
        // The same store repeats the write, so the failed attempt must not have spoiled its
        // connection or its view of the unit.
        EXPECT_EQ(outcome(c.write), "written");
        EXPECT_EQ(StoredUnit(mac), c.stored != nullptr ? std::vector<std::string>{c.stored} : std::vector<std::string>{});
    }
}

TEST_F(UnitCollection, OwnPreferencesAreAddedOnceThenReplacedInPlaceAndDeletedWithTheUnit) {
    CUnitCollectionRecord unit = Unit("02005EA1B2C3", "Lab 1");
    ASSERT_EQ(m_store->AddUnit(unit), CResult(0));
    // A unit that never gets preferences, so that the deletes at the end cover both kinds.
    CUnitCollectionRecord plain = Unit("02005EA1B2C4", "Lab 2");
    ASSERT_EQ(m_store->AddUnit(plain), CResult(0));
    CSnmpPrefRecord prefs;
    EXPECT_FALSE(m_store->FindUnitSnmpPref("02005EA1B2C3", prefs));
    // Preferences cannot be set for a unit that is not in the collection.
    CSnmpPrefRecord missing = Preferences("x");
    EXPECT_EQ(m_store->SetUnitSnmpPref("0000000000FF", missing), CResult(DbResult::kDataNotFound));

    CSnmpPrefRecord first = Preferences("auth phrase");
    // The first save inserts a preference row, returns its id in the record and writes that id to
    // the unit's row, which links the two tables.
    ASSERT_EQ(m_store->SetUnitSnmpPref("02005EA1B2C3", first), CResult(0));
    ASSERT_GT(first.m_SNMP_PREF_ID, 0);
    EXPECT_EQ(StoredUnit("02005EA1B2C3"), std::vector<std::string>{"Lab 1|" + std::to_string(first.m_SNMP_PREF_ID)});
    ASSERT_TRUE(m_store->FindUnitSnmpPref("02005EA1B2C3", prefs));
    EXPECT_EQ(prefs.m_AUTH_PASSWORD, "auth phrase");
    EXPECT_EQ(prefs.m_PRIV_PASSWORD, "priv phrase");
    EXPECT_EQ(prefs.m_REMOTE_PORT, 16161);

    // This record comes with id -1, yet the store goes by the id the unit already has: the row is
    // replaced, the id is handed back and the count stays 1.
    CSnmpPrefRecord second = Preferences("new 'phrase'");
    ASSERT_EQ(m_store->SetUnitSnmpPref("02005EA1B2C3", second), CResult(0));
    EXPECT_EQ(second.m_SNMP_PREF_ID, first.m_SNMP_PREF_ID);
    EXPECT_EQ(Count(User(), "SNMP_PREF_GENERAL"), 1);
    const auto stored = Column(User(), "SELECT \"AUTH_PASSWORD\" FROM \"SNMP_PREF_GENERAL\"");
    ASSERT_EQ(stored.size(), 1u);
    // The password column holds a protected form, so it has to be revealed before it can be
    // compared.
    EXPECT_EQ(RevealColumnValue("AUTH_PASSWORD", stored[0]), "new 'phrase'");

    // The unit's preference row goes with it, from the table and from what the store finds by id.
    ASSERT_EQ(m_store->DeleteUnit("02005EA1B2C3"), CResult(0));
    EXPECT_EQ(Count(User(), "SNMP_PREF_GENERAL"), 0);
    EXPECT_FALSE(m_store->FindSnmpPref(first.m_SNMP_PREF_ID, prefs));
    ASSERT_EQ(m_store->DeleteUnit("02005EA1B2C4"), CResult(0));
    EXPECT_EQ(Count(User(), "UNIT_COLLECTION"), 0);
}

// Secrets protected with another machine's key (a purge removed the key, or
// the data source came from another machine): the table still loads, the
// row names them and why, and what is stored stays until a value is given.
TEST_F(UnitCollection, SecretsOfAnotherKeyLoadUnsetAndAreKeptUntilSet) {
    const std::string mac = "02005EA1B2C3";
    CUnitCollectionRecord unit = Unit(mac, "Lab 1");
    ASSERT_EQ(m_store->AddUnit(unit), CResult(0));
    CSnmpPrefRecord prefs = Preferences("auth phrase");
    ASSERT_EQ(m_store->SetUnitSnmpPref(mac, prefs), CResult(0));
    fwtest::TempDir otherMachine;
    std::string foreign;
    // Protecting with a key file in another directory gives a value of the right form that this
    // installation's key cannot open.
    ASSERT_TRUE(fw::protect::Protector(otherMachine.Path() + "/machine.key").Protect("theirs", foreign));
    // Only two of the three secrets are replaced. PRIV_PASSWORD keeps its own key and must still
    // load, which shows that each column is judged alone.
    Exec(User(), "UPDATE \"SNMP_PREF_GENERAL\" SET \"COMMUNITY_NAME\" = ?, \"AUTH_PASSWORD\" = ?", {foreign, foreign});
    const auto stored = [](const char* column) {
        return Column(User(), std::string("SELECT \"") + column + "\" FROM \"SNMP_PREF_GENERAL\"");
    };

    // As at a restart.
    m_store.reset();
    m_store = std::make_unique<CUnitCollectionStore>();
    ASSERT_NO_THROW(m_store->Open(User()));
    CSnmpPrefRecord loaded;
    ASSERT_TRUE(m_store->FindUnitSnmpPref(mac, loaded));
    EXPECT_EQ(loaded.m_COMMUNITY_NAME, "");
    EXPECT_EQ(loaded.m_AUTH_PASSWORD, "");
    EXPECT_EQ(loaded.m_PRIV_PASSWORD, "priv phrase");
    // Each kept entry is a pair whose first part is the column's name; the names are expected in
    // this order.
    std::vector<std::string> unreadable;
    for (const auto& kept : loaded.m_unreadable.stored) unreadable.push_back(kept.first);
    EXPECT_EQ(unreadable, (std::vector<std::string>{"COMMUNITY_NAME", "AUTH_PASSWORD"}));
    EXPECT_NE(loaded.m_unreadable.reason.find("another key"), std::string::npos) << loaded.m_unreadable.reason;

    // A save that leaves them empty keeps what is stored.
    loaded.m_TIMEOUT += 1;
    ASSERT_EQ(m_store->SetUnitSnmpPref(mac, loaded), CResult(0));
    // Compared with the protected text itself: the save must put back the same bytes, not protect
    // an empty value.
    EXPECT_EQ(stored("COMMUNITY_NAME"), std::vector<std::string>{foreign});
    EXPECT_EQ(stored("AUTH_PASSWORD"), std::vector<std::string>{foreign});

    // A value given replaces one; one cleared on purpose is written empty.
    loaded.m_COMMUNITY_NAME = "ours";
    // An empty field is ambiguous, and the kept entry settles it: with the entry the stored value
    // stays, without it the column is written empty. A field with text is written in either case,
    // as "ours" is below.
    loaded.m_unreadable.Forget("AUTH_PASSWORD");
    ASSERT_EQ(m_store->SetUnitSnmpPref(mac, loaded), CResult(0));
    ASSERT_EQ(stored("COMMUNITY_NAME").size(), 1u);
    EXPECT_EQ(RevealColumnValue("COMMUNITY_NAME", stored("COMMUNITY_NAME")[0]), "ours");
    EXPECT_EQ(stored("AUTH_PASSWORD"), std::vector<std::string>{""});
}

TEST_F(UnitCollection, AFailedPreferenceWriteLeavesNeitherRow) {
    CUnitCollectionRecord unit = Unit("02005EA1B2C3", "Lab 1");
    ASSERT_EQ(m_store->AddUnit(unit), CResult(0));
    // Another program removed the unit's row: nothing is written.
    Exec(User(), "DELETE FROM \"UNIT_COLLECTION\"");
    CSnmpPrefRecord prefs = Preferences("auth phrase");
    // The store still remembers the unit, so only the database can tell it that the row is gone.
    EXPECT_EQ(m_store->SetUnitSnmpPref("02005EA1B2C3", prefs), CResult(DbResult::kDataNotFound));
    EXPECT_EQ(prefs.m_SNMP_PREF_ID, -1);
    EXPECT_EQ(Count(User(), "SNMP_PREF_GENERAL"), 0);
    CSnmpPrefRecord cached;
    EXPECT_FALSE(m_store->FindUnitSnmpPref("02005EA1B2C3", cached));
    // Ids 0 to 3 cover the low numbers that an insert later undone could have left behind in the
    // store's memory.
    for (int32_t id = 0; id < 4; ++id) EXPECT_FALSE(m_store->FindSnmpPref(id, cached));

    // The database refuses the second write of the operation: the preference
    // row written first goes too, and the error is thrown after the rollback.
    Exec(User(), "INSERT INTO \"UNIT_COLLECTION\" (\"UNIT_MAC_ADDRESS\", \"SNMP_PREF_ID\") VALUES ('02005EA1B2C3', -1)");
    // With TRUE as the condition every update of a unit row is refused. The insert above is not
    // affected, as the trigger is for updates only.
    RefuseUnitUpdatesWhere("TRUE");
    EXPECT_THROW(m_store->SetUnitSnmpPref("02005EA1B2C3", prefs), CDBException);
    // The id given by the undone insert must not stay in the caller's record, where it would name
    // a row that does not exist.
    EXPECT_EQ(prefs.m_SNMP_PREF_ID, -1);
    EXPECT_EQ(Count(User(), "SNMP_PREF_GENERAL"), 0);
    EXPECT_EQ(Column(User(), "SELECT \"SNMP_PREF_ID\" FROM \"UNIT_COLLECTION\""), std::vector<std::string>{"-1"});

    // A database error before any write is thrown as well.
    Exec(User(), "DROP TABLE \"UNIT_COLLECTION\"");
    EXPECT_THROW(m_store->SetUnitSnmpPref("02005EA1B2C3", prefs), CDBException);
    EXPECT_EQ(prefs.m_SNMP_PREF_ID, -1);
    EXPECT_EQ(Count(User(), "SNMP_PREF_GENERAL"), 0);
}

} // namespace
