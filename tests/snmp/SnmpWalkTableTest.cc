// Walks, table reads and the MAC address read against simulated units.
#include <gtest/gtest.h>

#include "server/snmp/MacAddress.h"
#include "server/snmp/SnmpTableRequest.h"
#include "tests/snmp/SnmpTestSupport.h"

using namespace snmptest;

namespace {
// Checks how SNMP walks and column-wise table reads end, fail and fill gaps, and how a unit's MAC
// key is derived. The walk and table tests read an agent, s_unit, whose data TableConfig plants: a
// small table with one hole, a long column, and a community whose view ends with the table. They
// apply preferences to a new request, run it, then compare error numbers and cells with the
// planted values. Timeouts are provoked with a DeadUnit, and the MAC test starts an agent for each
// case because the interface list belongs to the configuration.
constexpr const char* kTable = ".1.3.6.1.4.1.4935.99";
constexpr const char* kTableCommunity = "tableonly";   // sees nothing past the table

// Table .99.1.1.C.R: columns 1 and 3 have rows 1..5, column 2 lacks row 4.
fwtest::SnmpUnitConfig TableConfig()
{
    fwtest::SnmpUnitConfig config = StandardConfig();
    config.communities.push_back({kTableCommunity, false, kTable});
    for (int column = 1; column <= 3; ++column) {
        for (int row = 1; row <= 5; ++row) {
            // The hole has rows on both sides, so a reader that merely appended values would put
            // 205 into row 4.
            if (column == 2 && row == 4)
                continue;
            // The value encodes its position as column * 100 + row: .1.1.2.3 holds 203, so a
            // misplaced cell betrays itself.
            config.overrides.push_back({std::string(kTable) + ".1.1." + std::to_string(column) +
                                            "." + std::to_string(row),
                                        "integer", std::to_string(column * 100 + row), false});
        }
    }
    // A long column for multi-exchange GETBULK reads.
    for (int row = 1; row <= 25; ++row)
        config.overrides.push_back({".1.3.6.1.4.1.4935.98.1.1.1." + std::to_string(row),
                                    "integer", std::to_string(row), false});
    return config;
}

// Gives a column's OID without a row index; the row number follows as one more arc.
std::string Column(int column)
{
    return std::string(kTable) + ".1.1." + std::to_string(column);
}
} // namespace

class SnmpWalkTableTest : public SharedUnitTest<SnmpWalkTableTest> {
public:
    static fwtest::SnmpUnitConfig Config() { return TableConfig(); }
};

TEST_F(SnmpWalkTableTest, WalkStaysInsideTheSubtree)
{
    for (int32_t version : {0, 1}) {
        SnmpWalkRequest walk;
        Prepare(walk, Community(version, "public", s_unit->Port()));
        ASSERT_TRUE(walk.Walk(".1.3.6.1.2.1.1").IsSuccess()) << version;
        CSnmpVariableList results;
        walk.GetResults(results);
        ASSERT_GE(results.size(), 7u);
        EXPECT_STREQ(results.front().GetOid(), ".1.3.6.1.2.1.1.1.0");
        // rfind limited to position 0 is a prefix test. The prefix needs its trailing dot, or
        // .1.3.6.1.2.1.10 would pass as part of .1.3.6.1.2.1.1.
        for (const CSnmpVariable& v : results)
            EXPECT_EQ(v.GetOid().str().rfind(".1.3.6.1.2.1.1.", 0), 0u) << v.GetOid().GetText();
    }
}

TEST_F(SnmpWalkTableTest, WalkToTheEndOfTheViewKeepsWhatCameBefore)
{
    // Version 0 is SNMPv1 and 1 is v2c. They signal the end of the MIB differently, v1 with an
    // error status and v2c with an endOfMibView value, and neither may surface as a failed walk.
    for (int32_t version : {0, 1}) {
        SnmpWalkRequest walk;
        Prepare(walk, Community(version, kTableCommunity, s_unit->Port()));
        // Column 3 is the last one this community can see, so nothing follows its fifth row.
        ASSERT_TRUE(walk.Walk(".1.3.6.1.4.1.4935.99.1.1.3").IsSuccess()) << version;
        CSnmpVariableList results;
        EXPECT_EQ(walk.GetResults(results), 5) << version;

        // Nothing at all below: the first answer is already the end.
        SnmpWalkRequest empty;
        Prepare(empty, Community(version, kTableCommunity, s_unit->Port()));
        EXPECT_TRUE(empty.Walk(".1.3.6.1.4.1.4935.99.2").IsSuccess()) << version;
        EXPECT_EQ(empty.GetResults(results), 0);
    }
}

TEST_F(SnmpWalkTableTest, WalkBoundStopsWithAnError)
{
    SnmpWalkRequest walk;
    Prepare(walk, Community(1, "public", s_unit->Port()));
    // At least 25 values lie below .98. The walk must report 15100 when it meets the bound, not
    // pass off a shortened list as success.
    walk.SetBound(3);
    EXPECT_EQ(walk.Walk(".1.3.6.1.4.1.4935.98").GetNumber(), 15100u);
}

TEST_F(SnmpWalkTableTest, WalkOfADeadUnitTimesOut)
{
    fwtest::DeadUnit dead;
    SnmpWalkRequest walk;
    CSnmpPreferences prefs = Community(1, "public", dead.Port());
    prefs.timeout = 200;
    prefs.retries = 0;
    // Prepare takes no address, so the preferences are applied directly to reach the dead unit.
    CSnmpPreferenceRules::ApplyPreferences(false, dead.Address().c_str(), prefs, walk);
    EXPECT_EQ(walk.Walk(".1.3.6.1.2.1.1").GetNumber(), 15096u);
}

// Every version and community: the table ends where the agent's view ends
// for "tableonly", and inside a larger MIB for "public".
TEST_F(SnmpWalkTableTest, TableWithAShortColumn)
{
    struct Case {
        const char* name;
        CSnmpPreferences prefs;
    } cases[] = {
        {"v1 GETNEXT", Community(0, "public", s_unit->Port())},
        {"v2c GETBULK", Community(1, "public", s_unit->Port())},
        {"v2c GETBULK into end of view", Community(1, kTableCommunity, s_unit->Port())},
        {"v1 GETNEXT into end of view", Community(0, kTableCommunity, s_unit->Port())},
        {"v3 GETBULK", User(kShaUser, 1, kShaAuth, kShaPriv, s_unit->Port())},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Fewer than the five rows, so GETBULK cannot fetch a full column in one exchange. GETNEXT
        // has no such field.
        c.prefs.maxRepetitions = 4;
        SnmpTableRequest table;
        Prepare(table, c.prefs);
        table.SetColumns({CSnmpVariable(Column(1).c_str(), 0), CSnmpVariable(Column(2).c_str(), 0),
                          CSnmpVariable(Column(3).c_str(), 0)});
        ASSERT_TRUE(table.ReadTable().IsSuccess());
        // Columns 1 and 3 supply row 4, so the count stays 5 although column 2 has four values.
        EXPECT_EQ(table.GetRowCount(), 5);
        EXPECT_EQ(table.GetColumnCount(), 3);
        CSnmpVariableList cells;
        ASSERT_EQ(table.GetCells(cells), 15);
        for (int row = 0; row < 5; ++row) {
            for (int column = 0; column < 3; ++column) {
                // Cells come row by row. The hole at .1.1.2.4 is row 3, column 1 counted from
                // zero, which is cell 3 * 3 + 1 = 10.
                const CSnmpVariable& cell = cells[static_cast<size_t>(row * 3 + column)];
                if (column == 1 && row == 3) {
                    // The missing row is the only cell not read; the
                    // column's values stay in their own rows.
                    EXPECT_EQ(cell.GetType(), kSnmpTypeUnreadable);
                    EXPECT_STREQ(cell.GetValue(), "Not available");
                    EXPECT_STREQ(cell.GetOid(), Column(2).c_str());
                } else {
                    EXPECT_EQ(cell.GetType(), kSnmpTypeInteger);
                    // The loops count from zero, the planted values from one: row 4, column 2
                    // expects 305.
                    EXPECT_EQ(cell.GetValue().str(), std::to_string((column + 1) * 100 + row + 1));
                }
            }
        }
    }
}

TEST_F(SnmpWalkTableTest, BulkColumnAcrossSeveralExchanges)
{
    SnmpTableRequest table;
    CSnmpPreferences prefs = Community(1, "public", s_unit->Port());
    // 25 rows at no more than 10 per answer need at least three exchanges.
    prefs.maxRepetitions = 10;
    Prepare(table, prefs);
    table.SetColumns({CSnmpVariable(".1.3.6.1.4.1.4935.98.1.1.1", 0)});
    ASSERT_TRUE(table.ReadTable().IsSuccess());
    CSnmpVariableList cells;
    ASSERT_EQ(table.GetCells(cells), 25);
    EXPECT_STREQ(cells.back().GetValue(), "25");
}

TEST_F(SnmpWalkTableTest, TableErrors)
{
    fwtest::DeadUnit dead;
    CSnmpPreferences deadPrefs = Community(1, "public", dead.Port());
    deadPrefs.timeout = 200;
    deadPrefs.retries = 0;
    SnmpTableRequest timedOut;
    CSnmpPreferenceRules::ApplyPreferences(false, dead.Address().c_str(), deadPrefs, timedOut);
    timedOut.SetColumns({CSnmpVariable(Column(1).c_str(), 0)});
    EXPECT_EQ(timedOut.ReadTable().GetNumber(), 15096u);
    EXPECT_EQ(timedOut.GetRowCount(), 0);

    // A column that cannot be walked: with stop-on-error the table fails,
    // without it the column is "Not available".
    SnmpTableRequest stopping;
    Prepare(stopping, Community(1, "public", s_unit->Port()));
    // The first column is readable and the second has a non-numeric arc, so that one failure must
    // turn the whole read into 15098.
    stopping.SetColumns({CSnmpVariable(Column(1).c_str(), 0), CSnmpVariable("1.3.x", 0)});
    EXPECT_EQ(stopping.ReadTable().GetNumber(), 15098u);
}

TEST_F(SnmpWalkTableTest, ReadTableIfPresent)
{
    SnmpTableRequest empty;
    Prepare(empty, Community(1, "public", s_unit->Port()));
    empty.SetColumns({CSnmpVariable(".1.3.6.1.4.1.4935.97.1.1", 0)});
    // An absent table is a success without rows. "public" still sees objects after .97, such as
    // the .98 column, so the agent's next object lies outside the table.
    ASSERT_TRUE(empty.ReadTableIfPresent(".1.3.6.1.4.1.4935.97").IsSuccess());
    CSnmpVariableList cells;
    EXPECT_EQ(empty.GetCells(cells), 0);
    EXPECT_EQ(empty.GetRowCount(), 0);

    SnmpTableRequest atEnd;
    Prepare(atEnd, Community(1, kTableCommunity, s_unit->Port()));
    // The same absence at the end of the view: .99.2 sorts after the last cell, .99.1.1.3.5, so no
    // next object exists.
    atEnd.SetColumns({CSnmpVariable(".1.3.6.1.4.1.4935.99.2.1", 0)});
    EXPECT_TRUE(atEnd.ReadTableIfPresent(".1.3.6.1.4.1.4935.99.2").IsSuccess());

    SnmpTableRequest present;
    Prepare(present, Community(1, "public", s_unit->Port()));
    present.SetColumns({CSnmpVariable(Column(3).c_str(), 0)});
    ASSERT_TRUE(present.ReadTableIfPresent(kTable).IsSuccess());
    // Only the column that was set is read, hence 5 cells and not the 14 below kTable.
    EXPECT_EQ(present.GetCells(cells), 5);
}

TEST(SnmpMacAddress, FirstEthernetInterfaceGivesTheCanonicalKey)
{
    // The explicit length keeps all six octets; without it the string would end at the zero byte.
    const std::string mac("\x02\x00\x5e\x22\x5c\x41", 6);   // a zero byte, a quote, a backslash
    struct Case {
        const char* name;
        // Pairs of interface type and physical address; type 6 is Ethernet and 24 a software
        // loopback. The last case has good addresses but no type 6, so it yields 15102.
        std::vector<fwtest::SnmpUnitInterface> interfaces;
        uint32_t number;
        // Upper-case hex without separators. Printable octets are converted too: "ABCDEF" becomes
        // 414243444546.
        const char* key;
    } cases[] = {
        {"ethernet first", {{6, mac}}, 0, "02005E225C41"},
        {"after a loopback", {{24, std::string("\0\0\0\0\0\0", 6)}, {6, mac}}, 0, "02005E225C41"},
        {"printable octets", {{6, "ABCDEF"}}, 0, "414243444546"},
        {"no ethernet interface", {{24, mac}, {1, mac}}, 15102, ""},
    };
    for (const Case& c : cases) {
        fwtest::SnmpUnitConfig config;
        config.interfaces = c.interfaces;
        fwtest::SimulatedUnit unit(config);
        std::string error;
        ASSERT_TRUE(unit.Start(&error)) << error;
        for (int32_t version : {0, 1}) {
            // Declared anew for each version, so a key left from the v1 read cannot satisfy the
            // v2c check.
            VxCore::CString key;
            CResult result = CSnmpMacAddressReader::ReadMacAddress(
                unit.Address().c_str(), Community(version, "public", unit.Port()), false, key);
            EXPECT_EQ(result.GetNumber(), c.number) << c.name << " v" << version;
            if (c.number == 0) {
                EXPECT_STREQ(key, c.key) << c.name;
                EXPECT_TRUE(IsValidMacKey(key)) << c.name;
            }
        }
    }
}
