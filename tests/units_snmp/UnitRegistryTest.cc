// The unit registry over real data sources: loading, look-ups, which changes
// reach the database, and deletion.
#include "tests/units_snmp/UnitsSnmpSupport.h"

#include "tests/fixtures/db/PrefRows.h"
#include "tests/fixtures/process/ChildProcess.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

namespace {
// The three addresses differ in the last digit only and ascend from kMacA to kMacOfUnknownType.
// The tests lean on that order: a list in MAC order has kMacA at index 0 and kMacB at index 1.
constexpr const char* kMacA = "02005EA1B2C3";
constexpr const char* kMacB = "02005EA1B2C4";
constexpr const char* kMacOfUnknownType = "02005EA1B2C5";
} // namespace

TEST_F(UnitsTest, LoadKeepsManagedUnitsAndLooksThemUpExactly) {
    // The rows go in before OpenServer(), so the registry finds them when it loads. kMacB is
    // inserted ahead of kMacA on purpose: kMacA at units[0] then shows that the list is sorted,
    // not kept in order of insertion.
    AddDefaultPrefs(16161, "fleet");
    AddUnitRow(kMacB, kType, "127.1.0.9", 6);
    AddUnitRow(kMacA, kTypeWithoutPrefs, "127.1.0.8");
    // No type 42 is known to the server, so of the three rows only two become units.
    AddUnitRow(kMacOfUnknownType, 42, "127.1.0.7");
    OpenServer();
    EXPECT_EQ(CUnitRegistry::Instance(), m_registry.get());

    CUnitEntryVector units;
    m_registry->GetUnits(units);
    ASSERT_EQ(units.size(), 2u);
    EXPECT_EQ(units[0].macAddress, kMacA);
    EXPECT_EQ(units[1].macAddress, kMacB);
    for (const CUnitEntry& unit : units) {
        // These two are not read from the row: after a load they start at 0 and get their values
        // from later calls, such as the updateTime that SetUnitState() leaves.
        EXPECT_EQ(unit.updateTime, 0);
        EXPECT_EQ(unit.statusDetail, 0);
        EXPECT_TRUE(unit.online);
    }
    EXPECT_EQ(units[1].configStatus, 6);
    EXPECT_EQ(units[1].softwareVersion, "5.1");
    EXPECT_EQ(units[1].displayName, std::string("unit ") + kMacB);
    EXPECT_EQ(units[0].snmpPrefId, -1);
    EXPECT_EQ(units[0].unitTypeId, kTypeWithoutPrefs);

    // Each text lands in its own field.
    Exec(User(), "UPDATE \"UNIT_COLLECTION\" SET \"SNMP_SYS_NAME\" = 'name', \"SNMP_SYS_CONTACT\" = 'contact', "
                 "\"SNMP_SYS_LOCATION\" = 'location', \"SNMP_SYS_DESCRIPTION\" = 'description', "
                 "\"SNMP_SYS_UPTIME\" = 'uptime', \"SNMP_SYS_OBJECTID\" = '.1.3.6', \"HARDWARE_VERSION\" = 'B2', "
                 "\"IS_ONLINE\" = 0");
    // The registry answers from memory, so the direct UPDATE shows only after another Load(). That
    // UPDATE has no WHERE and gives each column a different text, so two columns read into each
    // other's field would be noticed below.
    m_registry->Load();
    const CUnitEntry loaded = Entry(kMacB);
    const std::pair<std::string, std::string> texts[] = {
        {loaded.macAddress, kMacB},          {loaded.ipAddress, "127.1.0.9"},
        {loaded.displayName, "unit " + std::string(kMacB)},
        {loaded.sysName, "name"},            {loaded.sysContact, "contact"},
        {loaded.sysLocation, "location"},    {loaded.sysDescr, "description"},
        {loaded.sysUpTime, "uptime"},        {loaded.sysObjectId, ".1.3.6"},
        {loaded.softwareVersion, "5.1"},     {loaded.hardwareVersion, "B2"},
    };
    for (const auto& [field, stored] : texts) EXPECT_EQ(field, stored);
    EXPECT_FALSE(loaded.online);

    // The unmanaged unit stays in the database but is unknown here.
    CUnitEntry entry;
    EXPECT_EQ(m_registry->GetUnit(kMacOfUnknownType, entry), CResult(CUnitRegistry::kUnitNotFound));
    EXPECT_EQ(Stored(kMacOfUnknownType, "UNIT_ID"), "42");
    // This is kMacA in lower case. Look-ups compare the text exactly, so a caller has to pass the
    // address spelled as it is stored.
    EXPECT_EQ(m_registry->GetUnit("02005ea1b2c3", entry), CResult(CUnitRegistry::kUnitNotFound));

    CSnmpPreferences prefs;
    // kMacB has no preference row of its own yet, so port 16161 and "fleet" come from the defaults
    // of its type, kType.
    ASSERT_EQ(m_registry->GetUnitSnmpPref(kMacB, entry, prefs), CResult(0));
    EXPECT_EQ(prefs.port, 16161);
    EXPECT_STREQ(prefs.community, "fleet");
    // Two failures are kept apart: kMacA is a managed unit whose type has no default preferences,
    // while type 42 on the next line is not known at all.
    EXPECT_EQ(m_registry->GetUnitSnmpPref(kMacA, entry, prefs), CResult(CUnitRegistry::kDefaultPrefNotFound));
    EXPECT_EQ(m_registry->GetUnitTypeSnmpPref(42, prefs), CResult(CUnitRegistry::kUnitTypeNotFound));
    // What a request reads of a unit: its address, type and status beside the
    // same preferences; a failure leaves the record as it was.
    CSnmpUnitRecord record;
    ASSERT_EQ(m_registry->GetSnmpUnitPref(kMacB, record, prefs), CResult(0));
    EXPECT_EQ(record.macAddress, kMacB);
    EXPECT_EQ(record.ipAddress, "127.1.0.9");
    EXPECT_EQ(record.unitTypeId, kType);
    EXPECT_EQ(record.configStatus, 6);
    EXPECT_EQ(record.statusDetail, 0);
    EXPECT_EQ(prefs.port, 16161);
    EXPECT_STREQ(prefs.community, "fleet");
    EXPECT_EQ(m_registry->GetSnmpUnitPref(kMacA, record, prefs), CResult(CUnitRegistry::kDefaultPrefNotFound));
    EXPECT_EQ(m_registry->GetSnmpUnitPref(kMacOfUnknownType, record, prefs), CResult(CUnitRegistry::kUnitNotFound));
    EXPECT_EQ(record.macAddress, kMacB);

    // A unit's own preference row wins over its type's.
    CSnmpPrefRecord own;
    own.m_SNMP_PREF_ID = -1;
    // The port differs from the type's 16161, so the port alone tells which of the two rows
    // answered a read.
    own.m_REMOTE_PORT = 17171;
    own.m_SNMP_VERSION = 3;
    own.m_SECURITY_NAME = "operator";
    ASSERT_EQ(m_registry->SetUnitSnmpPref(kMacB, own), CResult(0));
    ASSERT_EQ(m_registry->GetUnitSnmpPref(kMacB, entry, prefs), CResult(0));
    EXPECT_EQ(prefs.port, 17171);
    EXPECT_STREQ(prefs.securityName, "operator");
    // The same unit was read through this call before its own row existed, with 16161 as the
    // answer. An answer kept from that read must not outlive SetUnitSnmpPref().
    ASSERT_EQ(m_registry->GetSnmpUnitPref(kMacB, record, prefs), CResult(0));
    EXPECT_EQ(prefs.port, 17171);
    EXPECT_STREQ(prefs.securityName, "operator");
}

// What a request reads of a unit's preferences is worked out once and kept;
// every change of the rows it came from shows in the very next read.
TEST_F(UnitsTest, EveryPreferenceChangeShowsInTheNextRead) {
    AddDefaultPrefs(16161, "fleet");
    AddUnitRow(kMacA, kType, "127.1.0.8");
    AddUnitRow(kMacB, kType, "127.1.0.9");
    OpenServer();
    auto setOwnPort = [this](uint16_t port) {
        // A failed ASSERT_EQ returns from the lambda only, which therefore has to return void; the
        // loop over the steps goes on and its own checks run.
        CSnmpPrefRecord own = fwtest::CommunityPrefRow(port, "own");
        ASSERT_EQ(m_registry->SetUnitSnmpPref(kMacB, own), CResult(0));
    };
    // The traps' way: stored by the writer behind, with the unit's row.
    auto setOwnPortBehind = [this](uint16_t port) {
        ASSERT_EQ(m_registry->SetUnitSnmpPrefBehind(kMacB, fwtest::CommunityPrefRow(port, "own")), CResult(0));
        // Waits until the writer has emptied its queue, so that the reads of this step see the
        // state after the row is stored and not one on the way there.
        ASSERT_TRUE(fwtest::Eventually([&] { return m_registry->RowsPending() == 0; }));
    };
    struct Step {
        const char* name;
        std::function<void()> change;
        uint32_t codeA;            // kMacA reads its type's row
        // Compared only when the read of kMacA succeeds; in the steps where its type is gone the 0
        // is just a filler.
        uint16_t portA;
        uint16_t portB;            // kMacB: its type's row, then its own
    };
    constexpr uint32_t kTypeGone = CUnitRegistry::kUnitTypeNotFound;
    // The steps build on each other and must stay in this order. kMacB goes from the type's 16161
    // through 17171 and 18181 to 19191 and keeps that to the end. Closing the type tables has to
    // come last, because it resets m_appData, which the step before it still uses.
    const Step steps[] = {
        {"as loaded", [] {}, 0, 16161, 16161},
        {"own row added", [&] { setOwnPort(17171); }, 0, 16161, 17171},
        {"own row rewritten in place", [&] { setOwnPort(18181); }, 0, 16161, 18181},
        {"own row written behind", [&] { setOwnPortBehind(19191); }, 0, 16161, 19191},
        {"type hidden", [&] { m_appData->GetUnitIdentityTable()->Remove(kType); }, kTypeGone, 0, 19191},
        {"type tables closed", [&] { m_appData.reset(); }, kTypeGone, 0, 19191},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // The change runs once per step, outside the read loop; otherwise the second read would
        // follow a fresh change and could no longer be the one answered from what was kept.
        step.change();
        // Twice: the second read is the one answered from what was kept.
        for (int read = 0; read < 2; ++read) {
            CSnmpUnitRecord record;
            CSnmpPreferences prefs;
            // Both units are of type kType, but once the type is gone only kMacA fails, as it
            // depends on the type's row. kMacB has its own row and is still answered with port
            // 19191.
            const CResult a = m_registry->GetSnmpUnitPref(kMacA, record, prefs);
            EXPECT_EQ(a.GetCode(), step.codeA);
            if (a.IsSuccess()) {
                EXPECT_EQ(prefs.port, step.portA);
            }
            ASSERT_EQ(m_registry->GetSnmpUnitPref(kMacB, record, prefs), CResult(0));
            EXPECT_EQ(prefs.port, step.portB);
            EXPECT_EQ(record.ipAddress, "127.1.0.9");
        }
    }
}

// A collation that ignores case gives the rows in another order than the
// registry keeps; look-ups must still find each unit's own entry.
TEST_F(UnitsTest, LoadOrdersByteWiseWhateverTheDatabaseCollation) {
    // SQLite cannot change the collation of an existing column, so the table is dropped and
    // created again with NOCASE on the key. This has to happen before any unit row is added, since
    // the drop takes the rows along.
    if (Engine() == fw::db::EDbEngine::kSqlite) {
        Exec(User(), "DROP TABLE \"UNIT_COLLECTION\"");
        Exec(User(), "CREATE TABLE \"UNIT_COLLECTION\" (\"UNIT_MAC_ADDRESS\" VARCHAR(255) COLLATE NOCASE, "
                     "\"DISPLAY_NAME\" VARCHAR(50), \"UNIT_ID\" INTEGER, \"IP_ADDRESS\" VARCHAR(50), "
                     "\"IS_ONLINE\" SMALLINT, \"SNMP_PREF_ID\" INTEGER, \"CONFIG_STATUS\" INTEGER, "
                     "\"SNMP_SYS_NAME\" VARCHAR(50), \"SNMP_SYS_CONTACT\" VARCHAR(50), "
                     "\"SNMP_SYS_LOCATION\" VARCHAR(50), \"SNMP_SYS_DESCRIPTION\" VARCHAR(255), "
                     "\"SNMP_SYS_UPTIME\" VARCHAR(50), \"SNMP_SYS_OBJECTID\" VARCHAR(50), "
                     "\"SOFTWARE_VERSION\" VARCHAR(50), \"HARDWARE_VERSION\" VARCHAR(50), "
                     "PRIMARY KEY (\"UNIT_MAC_ADDRESS\"))");
    } else {
        // The ICU root collation compares letters first and case only to break a tie, so it too
        // puts "a2" before "B3".
        Exec(User(), "ALTER TABLE \"UNIT_COLLECTION\" ALTER COLUMN \"UNIT_MAC_ADDRESS\" TYPE VARCHAR(255) "
                     "COLLATE \"und-x-icu\"");
    }
    const std::string macs[] = {"b0", "A1", "a2", "B3"};
    for (size_t i = 0; i < 4; ++i)
        AddUnitRow(macs[i], kType, "127.1.0." + std::to_string(10 + i));
    // In bytes the capitals come first ('A' is 0x41, 'B' 0x42, 'a' 0x61, 'b' 0x62), which gives
    // A1, B3, a2, b0. Ignoring case, the order would be A1, a2, b0, B3.
    const std::vector<std::string> byteWise = {"A1", "B3", "a2", "b0"};
    // Guards the test itself: if the database already returned the rows byte-wise, the checks
    // below would pass without showing that the registry sorts for itself.
    ASSERT_NE(Column(User(), "SELECT \"UNIT_MAC_ADDRESS\" FROM \"UNIT_COLLECTION\" ORDER BY \"UNIT_MAC_ADDRESS\""),
              byteWise);
    OpenServer();
    CUnitEntryVector units;
    m_registry->GetUnits(units);
    std::vector<std::string> order;
    for (const CUnitEntry& unit : units) order.push_back(unit.macAddress);
    EXPECT_EQ(order, byteWise);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(Entry(macs[i]).ipAddress, "127.1.0." + std::to_string(10 + i)) << macs[i];
}

TEST_F(UnitsTest, SaveAddsOrReplacesThroughTheDatabase) {
    AddDefaultPrefs(16161, "fleet");
    AddUnitRow(kMacA, kType, "127.1.0.8");
    OpenServer();

    CUnitEntry unknownType;
    unknownType.macAddress = kMacOfUnknownType;
    unknownType.unitTypeId = 42;
    EXPECT_EQ(m_registry->SaveUnit(kMacOfUnknownType, unknownType), CResult(CUnitRegistry::kUnitTypeNotFound));
    EXPECT_EQ(Stored(kMacOfUnknownType, "UNIT_ID"), "<none>");

    CUnitEntry added;
    added.macAddress = kMacB;
    added.unitTypeId = kType;
    added.ipAddress = "127.1.0.9";
    // These three values are set only to see them overruled. A new unit starts online with status
    // 0 and detail 0 whatever the caller passes, and SaveUnit() writes the values it used back
    // into the caller's entry.
    added.online = false;
    added.configStatus = 4;
    added.statusDetail = 3;
    ASSERT_EQ(m_registry->SaveUnit(kMacB, added), CResult(0));
    EXPECT_TRUE(added.online);
    EXPECT_EQ(added.configStatus, 0);
    EXPECT_EQ(added.statusDetail, 0);
    EXPECT_NE(added.updateTime, 0);
    CUnitEntryVector units;
    m_registry->GetUnits(units);
    ASSERT_EQ(units.size(), 2u);
    EXPECT_EQ(units[1].macAddress, kMacB);
    EXPECT_EQ(Stored(kMacB, "IP_ADDRESS"), "127.1.0.9");
    EXPECT_EQ(Stored(kMacB, "IS_ONLINE"), "1");

    // For a unit that already exists the caller's status counts: the 4 set here reaches the row,
    // where the 4 given for the added unit above was reset to 0.
    CUnitEntry changed = Entry(kMacA);
    changed.ipAddress = "127.1.0.10";
    changed.configStatus = 4;
    ASSERT_EQ(m_registry->SaveUnit(kMacA, changed), CResult(0));
    EXPECT_EQ(Entry(kMacA).ipAddress, "127.1.0.10");
    EXPECT_EQ(Stored(kMacA, "IP_ADDRESS"), "127.1.0.10");
    EXPECT_EQ(Stored(kMacA, "CONFIG_STATUS"), "4");
}

// Whoever changes a unit's address (a trap, polling, an operator), the log
// says so with the old and the new one; a write that keeps it says nothing.
TEST_F(UnitsTest, EveryAddressChangeIsSaidWithBothAddresses) {
    AddDefaultPrefs(16161, "fleet");
    AddUnitRow(kMacA, kType, "127.1.0.8");
    OpenServer();
    // The cases run in turn on the same unit, each starting from the address the one before left:
    // .8 to .10, .10 kept, .10 to .11, .11 to .12.
    const struct {
        const char* how;
        const char* to;
        std::function<CResult(const std::string&)> change;
    } cases[] = {
        {"saved", "127.1.0.10",
         [&](const std::string& to) {
             CUnitEntry entry = Entry(kMacA);
             entry.ipAddress = to;
             return m_registry->SaveUnit(kMacA, entry);
         }},
        {"saved unchanged", "127.1.0.10",
         [&](const std::string&) {
             CUnitEntry entry = Entry(kMacA);
             return m_registry->SaveUnit(kMacA, entry);
         }},
        {"replaced", "127.1.0.11",
         [&](const std::string& to) {
             CUnitEntry entry = Entry(kMacA);
             entry.ipAddress = to;
             return m_registry->ReplaceUnit(kMacA, entry);
         }},
        {"moved", "127.1.0.12", [&](const std::string& to) { return m_registry->MoveUnitToAddress(kMacA, to); }},
    };
    for (const auto& c : cases) {
        // Read before the change, since afterwards the registry knows only the new address and the
        // expected log line needs both.
        const std::string from = Entry(kMacA).ipAddress;
        testing::internal::CaptureStderr();
        ASSERT_EQ(c.change(c.to), CResult(0)) << c.how;
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(Stored(kMacA, "IP_ADDRESS"), c.to) << c.how;
        const std::string line = "Unit " + std::string(kMacA) + " address changed from " + from + " to " + c.to + "\n";
        // Equal only for "saved unchanged", where the phrase must not occur at all. Otherwise the
        // whole line is searched for, its line end included, so that a longer address with the
        // same beginning cannot pass for the expected one.
        if (from == c.to)
            EXPECT_EQ(said.find("address changed"), std::string::npos) << c.how << ": " << said;
        else
            EXPECT_NE(said.find(line), std::string::npos) << c.how << ": " << said;
    }
}

// The trap side asks at every trap which units are registered at the
// sender's address: the answer follows every way a unit is added, moved,
// deleted or loaded, in MAC order.
TEST_F(UnitsTest, TheUnitsAtAnAddressFollowEveryChange) {
    AddDefaultPrefs(16161, "fleet");
    AddUnitRow(kMacB, kType, "127.1.0.8");
    AddUnitRow(kMacA, kType, "127.1.0.8");
    OpenServer();
    using Macs = std::vector<std::string>;
    // Each step starts from the state the previous one left, and at8 and at9 hold the full answer
    // for the two addresses after it. "loaded again" repeats the lists of "added": what the
    // registry followed in memory must equal what it builds anew from the rows.
    const struct {
        const char* what;
        std::function<void()> change;
        Macs at8;
        Macs at9;
    } steps[] = {
        {"loaded", [] {}, {kMacA, kMacB}, {}},
        {"saved elsewhere",
         [&] {
             CUnitEntry entry = Entry(kMacA);
             entry.ipAddress = "127.1.0.9";
             ASSERT_EQ(m_registry->SaveUnit(kMacA, entry), CResult(0));
         },
         {kMacB}, {kMacA}},
        {"moved", [&] { ASSERT_EQ(m_registry->MoveUnitToAddress(kMacB, "127.1.0.9"), CResult(0)); }, {},
         {kMacA, kMacB}},
        {"replaced",
         [&] {
             CUnitEntry entry = Entry(kMacA);
             entry.ipAddress = "127.1.0.8";
             ASSERT_EQ(m_registry->ReplaceUnit(kMacA, entry), CResult(0));
         },
         {kMacA}, {kMacB}},
        {"renamed (address kept)", [&] { ASSERT_EQ(m_registry->SetFriendlyName(kMacB, "b"), CResult(0)); }, {kMacA},
         {kMacB}},
        {"deleted", [&] { ASSERT_EQ(m_registry->DeleteUnit(kMacA), CResult(0)); }, {}, {kMacB}},
        {"added",
         [&] {
             CUnitEntry added;
             added.macAddress = kMacA;
             added.unitTypeId = kType;
             added.ipAddress = "127.1.0.9";
             ASSERT_EQ(m_registry->SaveUnit(kMacA, added), CResult(0));
         },
         {}, {kMacA, kMacB}},
        {"loaded again", [&] { m_registry->Load(); }, {}, {kMacA, kMacB}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        EXPECT_EQ(m_registry->FindUnitsAtAddress("127.1.0.8"), step.at8);
        EXPECT_EQ(m_registry->FindUnitsAtAddress("127.1.0.9"), step.at9);
        EXPECT_EQ(m_registry->HasUnitsAtAddress("127.1.0.8"), !step.at8.empty());
        EXPECT_EQ(m_registry->HasUnitsAtAddress("127.1.0.9"), !step.at9.empty());
        // Both units are asked for in every step, so after "deleted" this also checks that kMacA
        // is no longer found at an address. std::find compares std::string elements with mac, thus
        // the text and not the pointer.
        for (const char* mac : {kMacA, kMacB}) {
            EXPECT_EQ(m_registry->IsUnitAtAddress(mac, "127.1.0.9"),
                      std::find(step.at9.begin(), step.at9.end(), mac) != step.at9.end())
                << mac;
        }
    }
    // An empty address finds no units, and a unit the registry does not know is at no address;
    // both are plain answers, not errors.
    EXPECT_TRUE(m_registry->FindUnitsAtAddress("").empty());
    EXPECT_FALSE(m_registry->IsUnitAtAddress(kMacOfUnknownType, "127.1.0.9"));
}

// A unit saved again with the values its row holds (a storm of boot traps)
// is not written again; after a change kept only in memory (online flag,
// state) the next save writes the row. The row is changed behind the
// store's back to see whether a save wrote it.
TEST_F(UnitsTest, ASaveWritesTheRowOnlyWhenItWouldChange) {
    AddDefaultPrefs(16161, "fleet");
    AddUnitRow(kMacA, kType, "127.1.0.8");
    OpenServer();
    // The cases depend on their order. "offline in memory" makes the entry differ from its row, so
    // the save writes; "saved just now" then finds them equal again. Going back to status 0 is
    // written as well, because the save before it had stored 1.
    const struct {
        const char* what;
        std::function<void()> before;
        bool written;
    } cases[] = {
        {"as loaded", [] {}, false},
        {"offline in memory", [&] { ASSERT_EQ(m_registry->SetUnitState(kMacA, false), CResult(0)); }, true},
        {"saved just now", [] {}, false},
        {"state in memory", [&] { ASSERT_EQ(m_registry->SetUnitStatus(kMacA, 1, 0), CResult(0)); }, true},
        {"state back in memory", [&] { ASSERT_EQ(m_registry->SetUnitStatus(kMacA, 0, 0), CResult(0)); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.before();
        Exec(User(), "UPDATE \"UNIT_COLLECTION\" SET \"DISPLAY_NAME\" = 'outside' WHERE \"UNIT_MAC_ADDRESS\" = ?",
             {std::string(kMacA)});
        // The entry still holds the old name, as the registry did not see the UPDATE above. A save
        // that writes the row therefore puts "unit 02005EA1B2C3" back, and one that skips it
        // leaves 'outside' in place.
        CUnitEntry entry = Entry(kMacA);
        ASSERT_EQ(m_registry->SaveUnit(kMacA, entry), CResult(0));
        // The time is set even when no row is written. In the first case the loaded entry had 0
        // here, so the value can only come from the save.
        EXPECT_NE(entry.updateTime, 0);
        EXPECT_EQ(Stored(kMacA, "DISPLAY_NAME"), c.written ? entry.displayName : "outside");
        if (c.written) {
            EXPECT_EQ(Stored(kMacA, "IS_ONLINE"), entry.online ? "1" : "0");
            EXPECT_EQ(Stored(kMacA, "CONFIG_STATUS"), std::to_string(entry.configStatus));
        }
    }
}

// A change of any one value the row stores makes the save write it: the
// registry's change test compares what would be written, column by column.
TEST_F(UnitsTest, AChangeOfAnyStoredValueIsWritten) {
    AddDefaultPrefs(16161, "fleet");
    AddUnitRow(kMacA, kType, "127.1.0.8");
    OpenServer();
    // One entry per column: `change` alters the field behind it and `value` gives the text the
    // column should then hold, with the numeric status turned into text for the comparison.
    const struct {
        const char* column;
        std::function<void(CUnitEntry&)> change;
        std::function<std::string(const CUnitEntry&)> value;
    } cases[] = {
        {"IP_ADDRESS", [](CUnitEntry& e) { e.ipAddress = "127.1.0.9"; }, [](const CUnitEntry& e) { return e.ipAddress; }},
        {"SNMP_SYS_NAME", [](CUnitEntry& e) { e.sysName = "n"; }, [](const CUnitEntry& e) { return e.sysName; }},
        {"SNMP_SYS_CONTACT", [](CUnitEntry& e) { e.sysContact = "c"; }, [](const CUnitEntry& e) { return e.sysContact; }},
        {"SNMP_SYS_LOCATION", [](CUnitEntry& e) { e.sysLocation = "l"; },
         [](const CUnitEntry& e) { return e.sysLocation; }},
        {"SNMP_SYS_DESCRIPTION", [](CUnitEntry& e) { e.sysDescr = "d"; }, [](const CUnitEntry& e) { return e.sysDescr; }},
        {"SNMP_SYS_UPTIME", [](CUnitEntry& e) { e.sysUpTime = "u"; }, [](const CUnitEntry& e) { return e.sysUpTime; }},
        {"SNMP_SYS_OBJECTID", [](CUnitEntry& e) { e.sysObjectId = ".1.3"; },
         [](const CUnitEntry& e) { return e.sysObjectId; }},
        {"SOFTWARE_VERSION", [](CUnitEntry& e) { e.softwareVersion = "sw 2"; },
         [](const CUnitEntry& e) { return e.softwareVersion; }},
        {"HARDWARE_VERSION", [](CUnitEntry& e) { e.hardwareVersion = "hw 2"; },
         [](const CUnitEntry& e) { return e.hardwareVersion; }},
        {"CONFIG_STATUS", [](CUnitEntry& e) { e.configStatus = 4; },
         [](const CUnitEntry& e) { return std::to_string(e.configStatus); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.column);
        // Taken afresh for each case, so it already has the changes of the earlier cases and
        // differs from the stored row in one column only. If the change test overlooked that
        // column, nothing would be written and the check would fail.
        CUnitEntry entry = Entry(kMacA);
        c.change(entry);
        ASSERT_EQ(m_registry->SaveUnit(kMacA, entry), CResult(0));
        EXPECT_EQ(Stored(kMacA, c.column), c.value(entry));
    }
}

// A unit saved behind again and again (a storm of its traps) before the
// writer comes round waits in its queue once, whichever way it came: the
// queue grows with the units to write, not with the saves.
TEST_F(UnitsTest, SavesBehindQueueEachUnitOnceUntilItIsWritten) {
    AddDefaultPrefs(16161, "fleet");
    AddUnitRow(kMacA, kType, "127.1.0.8");
    AddUnitRow(kMacB, kType, "127.1.0.9");
    OpenServer();
    // Nothing is written until the stop below.
    m_registry->SetWriteBehindPauses(std::chrono::hours(1), std::chrono::milliseconds(50));
    // With a pause of an hour the writer does not come round by itself during the loop, so the
    // number of rows pending depends on the saves alone.
    constexpr int kSaves = 20;
    for (int i = 0; i < kSaves; ++i) {
        for (const char* mac : {kMacA, kMacB}) {
            CUnitEntry entry = Entry(mac);
            entry.sysDescr = "boot " + std::to_string(i);
            ASSERT_EQ(m_registry->SaveUnitBehind(mac, entry), CResult(0));
        }
        // A preference row stored behind joins the same queue entry as the unit's row: it must not
        // make kMacA count twice.
        ASSERT_EQ(m_registry->SetUnitSnmpPrefBehind(kMacA, fwtest::CommunityPrefRow(17171, "own")), CResult(0));
    }
    // 20 rounds of three calls make 60 requests, yet just two units wait.
    EXPECT_EQ(m_registry->RowsPending(), 2u);
    // The stop writes what is waiting without sitting out the hour's pause; nothing is pending
    // afterwards.
    EXPECT_EQ(m_registry->StopWritingBehind(std::chrono::seconds(30)), 0u);
    EXPECT_EQ(m_registry->RowsPending(), 0u);
    // The last round has i = 19, so both rows must read "boot 19". The single write per unit takes
    // the newest values and not those of the save that queued it.
    const std::string last = "boot " + std::to_string(kSaves - 1);
    EXPECT_EQ(Stored(kMacA, "SNMP_SYS_DESCRIPTION"), last);
    EXPECT_EQ(Stored(kMacB, "SNMP_SYS_DESCRIPTION"), last);
    // Queued again once written: the next save is not lost to the first.
    CUnitEntry entry = Entry(kMacA);
    entry.sysDescr = "after";
    // Saving behind is still accepted after the stop: the row waits in the queue until the second
    // stop below writes it.
    ASSERT_EQ(m_registry->SaveUnitBehind(kMacA, entry), CResult(0));
    EXPECT_EQ(m_registry->RowsPending(), 1u);
    EXPECT_EQ(m_registry->StopWritingBehind(std::chrono::seconds(30)), 0u);
    EXPECT_EQ(Stored(kMacA, "SNMP_SYS_DESCRIPTION"), "after");
}

TEST_F(UnitsTest, StateStaysInMemoryAndStatusReachesTheDatabaseOnlyForReviewStates) {
    AddDefaultPrefs(16161, "fleet");
    AddUnitRow(kMacA, kType, "127.1.0.8");
    OpenServer();

    // Going offline changes the entry and its updateTime but not the row, which still says "1".
    ASSERT_EQ(m_registry->SetUnitState(kMacA, false), CResult(0));
    EXPECT_FALSE(Entry(kMacA).online);
    EXPECT_NE(Entry(kMacA).updateTime, 0);
    EXPECT_EQ(Stored(kMacA, "IS_ONLINE"), "1");

    // Status 5 stays in memory and the row keeps 0, while status 6 a few lines down is written at
    // once.
    ASSERT_EQ(m_registry->SetUnitStatus(kMacA, 5, 2), CResult(0));
    EXPECT_EQ(Entry(kMacA).configStatus, 5);
    EXPECT_EQ(Entry(kMacA).statusDetail, 2);
    EXPECT_EQ(Stored(kMacA, "CONFIG_STATUS"), "0");
    ASSERT_EQ(m_registry->SetUnitStatus(kMacA, 6, 2), CResult(0));
    EXPECT_EQ(Stored(kMacA, "CONFIG_STATUS"), "6");
    // The offline flag goes along with the next row write.
    EXPECT_EQ(Stored(kMacA, "IS_ONLINE"), "0");

    // The quotes in the name must reach the column unchanged; they are data and must not end or
    // alter the SQL statement.
    ASSERT_EQ(m_registry->SetFriendlyName(kMacA, "Lab \"3\""), CResult(0));
    EXPECT_EQ(Stored(kMacA, "DISPLAY_NAME"), "Lab \"3\"");
    // The arguments are name, location, contact, in that order, which is not the order of the
    // columns in the table: "rack 2" is the location and "noc" the contact.
    ASSERT_EQ(m_registry->SetSnmpSysInfo(kMacA, "gw", "rack 2", "noc"), CResult(0));
    EXPECT_EQ(Stored(kMacA, "SNMP_SYS_LOCATION"), "rack 2");
    EXPECT_EQ(Entry(kMacA).sysContact, "noc");

    // The unary plus turns each captureless lambda into a plain function pointer. Without it the
    // four would have four different types and could not stand in one braced list. kMacB was never
    // added in this test, so each call has to report the unit as unknown.
    for (auto call : {+[](CUnitRegistry& r) { return r.SetUnitState(kMacB, true); },
                      +[](CUnitRegistry& r) { return r.SetUnitStatus(kMacB, 6, 0); },
                      +[](CUnitRegistry& r) { return r.SetFriendlyName(kMacB, "x"); },
                      +[](CUnitRegistry& r) { return r.StoreUnitOnlineState(kMacB, true); }})
        EXPECT_EQ(call(*m_registry), CResult(CUnitRegistry::kUnitNotFound));
}

TEST_F(UnitsTest, FailedRowWriteLeavesTheEntryAsItWas) {
    AddDefaultPrefs(16161, "fleet");
    AddUnitRow(kMacA, kType, "127.1.0.8");
    OpenServer();
    // The row vanishes behind the store's back: the write fails.
    Exec(User(), "DELETE FROM \"UNIT_COLLECTION\" WHERE \"UNIT_MAC_ADDRESS\" = ?", {std::string(kMacA)});
    // The new name goes into the entry only after the row is written, so a failed write leaves the
    // loaded name in place.
    EXPECT_TRUE(m_registry->SetFriendlyName(kMacA, "new name").IsFailure());
    EXPECT_EQ(Entry(kMacA).displayName, std::string("unit ") + kMacA);
    // A status write that fails keeps the new status in memory.
    EXPECT_TRUE(m_registry->SetUnitStatus(kMacA, 6, 0).IsFailure());
    EXPECT_EQ(Entry(kMacA).configStatus, 6);
}

// While a unit's row is written the registry is free: readers and in-memory
// changes go on, and another unit's write shares the commit. The unit's next
// row write waits for the first and starts from its result; its entry changes
// only once the row is written.
TEST_F(UnitsTest, RowWritesLetTheRegistryGoAndTakeTurnsPerUnit) {
    AddDefaultPrefs(16161, "fleet");
    AddUnitRow(kMacA, kType, "127.1.0.8");
    AddUnitRow(kMacB, kType, "127.1.0.9");
    OpenServer();
    // The results start as failures, so a thread that never stored its own would be noticed by the
    // checks for 0 below. They are declared outside the block because the threads write to them by
    // reference.
    CResult renamed(1);
    CResult sysInfo(1);
    CResult otherUnit(1);
    {
        // Keeps the row writes from finishing until Release(), which makes the time "while a row
        // is written" long enough to look at.
        CUnitRowsHeld held;
        std::thread rename([&] { renamed = m_registry->SetFriendlyName(kMacA, "renamed"); });
        // Gives the rename time to get as far as its write. The check after it holds in either
        // case, as the old name also stands if the thread has not come that far.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_EQ(Entry(kMacA).displayName, std::string("unit ") + kMacA);
        // Runs on the test's own thread before Release(). If it had to wait for the rename's
        // write, the test would stop here for good.
        EXPECT_EQ(m_registry->SetUnitState(kMacA, false), CResult(0));
        // Started after the rename, so it is the second write for kMacA and has to wait for the
        // first; the write for kMacB beside it has no such turn to wait for.
        std::thread info([&] { sysInfo = m_registry->SetSnmpSysInfo(kMacA, "gw-a", "lab", "noc"); });
        std::thread other([&] { otherUnit = m_registry->SetFriendlyName(kMacB, "b renamed"); });
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        // Has to come before the joins: the threads wait for the held rows, and joining them first
        // would never return.
        held.Release();
        rename.join();
        info.join();
        other.join();
    }
    EXPECT_EQ(renamed, CResult(0));
    EXPECT_EQ(sysInfo, CResult(0));
    EXPECT_EQ(otherUnit, CResult(0));
    const CUnitEntry a = Entry(kMacA);
    // Both changes must be there. Had the second write started from the entry as it was before the
    // rename, it would have put the old name back.
    EXPECT_EQ(a.displayName, "renamed");
    EXPECT_EQ(a.sysName, "gw-a");
    // Set while the rename was under way; the entry taken over after the write must not bring back
    // the online flag from before it.
    EXPECT_FALSE(a.online);
    EXPECT_EQ(Stored(kMacA, "DISPLAY_NAME"), "renamed");
    EXPECT_EQ(Stored(kMacA, "SNMP_SYS_NAME"), "gw-a");
    EXPECT_EQ(Stored(kMacB, "DISPLAY_NAME"), "b renamed");
}

TEST_F(UnitsTest, DeleteRemovesGroupLinksThenTheUnit) {
    AddDefaultPrefs(16161, "fleet");
    AddUnitRow(kMacA, kType, "127.1.0.8");
    AddUnitRow(kMacB, kType, "127.1.0.9");
    OpenServer();
    int32_t group = -1;
    int32_t instance = -1;
    ASSERT_EQ(m_groups->AddVirtualGroup("Site", group), CResult(0));
    ASSERT_EQ(m_groups->AddGroupInstance(group, "Paris", instance), CResult(0));
    ASSERT_EQ(m_groups->LinkUnitToVirtualGroup(kMacA, group, instance), CResult(0));
    // Both units are linked to the same group instance, so a delete that went by the instance and
    // not by the unit would remove this link too.
    ASSERT_EQ(m_groups->LinkUnitToVirtualGroup(kMacB, group, instance), CResult(0));

    // One call on the registry is enough: it removes the unit's links as well, without the test
    // asking m_groups to do so.
    ASSERT_EQ(m_registry->DeleteUnit(kMacA), CResult(0));
    CUnitEntry entry;
    EXPECT_EQ(m_registry->GetUnit(kMacA, entry), CResult(CUnitRegistry::kUnitNotFound));
    EXPECT_EQ(Stored(kMacA, "UNIT_ID"), "<none>");
    // Of the two links one is left, and the look-up below shows that it is the one of kMacB, still
    // pointing to the same instance.
    EXPECT_EQ(Count(User(), "GROUP_UNIT_INSTANCE"), 1);
    int32_t linked = 0;
    ASSERT_EQ(m_groups->GetUnitGroupInstance(kMacB, group, linked), CResult(0));
    EXPECT_EQ(linked, instance);
    // Deleting a unit twice is reported as an unknown unit, not as success.
    EXPECT_EQ(m_registry->DeleteUnit(kMacA), CResult(CUnitRegistry::kUnitNotFound));
}
