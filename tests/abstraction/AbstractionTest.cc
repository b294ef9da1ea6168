/*
 * Checks the abstraction layer against the demo units' agents, and its parsing, matching and
 * filling helpers on their own. The fixture's tests take MACs, agents and the model from one
 * CDemoEnvironment reference; the struct list says which groups a unit type offers and how many
 * rows they have. A group is read into a CORBA any, its members are turned into texts, and those
 * are paired by position with the OIDs of GetRowOids and compared with what the agent serves. The
 * reading test expects the values of the agent's configuration file, so the writing test puts back
 * what it changed. The plain tests work on literal tables and locally built types and use no
 * fixture.
 */
#include <fstream>
#include <algorithm>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <omniORB4/CORBA.h>
#include <omniORB4/dynAny.h>

#include "VxCore.h"
#include "idl/OrbInit.h"
#include "server/db/DbText.h"
#include "server/db/Odbc.h"
#include "server/db/DataSourceSetup.h"
#include "server/snmp/abstraction/AbstractionEngine.h"
#include "server/snmp/abstraction/AbstractionIndex.h"
#include "tests/abstraction/DemoEnvironment.h"
#include "tests/abstraction/StructTexts.h"

namespace {

namespace R = AbstractionResult;

// One struct of the VxCore module as a test case. It holds a factory instead of a value, so a read
// can start from a fresh default struct that carries nothing over from an earlier one.
struct CStructCase {
    // The bare struct name, without module or version; RepositoryId makes the model's name from
    // it.
    const char* name;
    bool classic;
    bool gen5;
    int rows;   // 0: scalar group
    std::function<CORBA::Any()> make;
};

// The name text and the struct type come from the same token, so they cannot drift apart.
// Arguments Port, 1, 0, 4 would give {"Port", true, false, 4, ...} with a factory for
// VxCore::Port. The comma at the end lets the lines of the included list follow one another as
// initializers.
#define FW_DEMO_STRUCT(N, C, G, ROWS)                                                                             \
    CStructCase{#N, (C) != 0, (G) != 0, ROWS, [] {                                                                \
                    CORBA::Any any;                                                                                \
                    any <<= VxCore::N();                                                                           \
                    return any;                                                                                    \
                }},
// The included lines expand inside the braces, so the macro must be defined above and can go right
// after. Only factories are stored at start-up; no CORBA any is built before a test calls make.
const std::vector<CStructCase> kStructs = {
#include "data/demo/DemoStructs.inc"
};
#undef FW_DEMO_STRUCT

// "Port" becomes "IDL:VxCore/Port:1.0", the form in which the model's struct items are looked up.
std::string RepositoryId(const char* name)
{
    return std::string("IDL:VxCore/") + name + ":1.0";
}

// OID -> value text, as the demo unit's agent configuration serves it.
std::map<std::string, std::string> ServedValues(const std::string& type)
{
    // Reads lines of the form: override, an optional -rw, OID, type, value. The line override -rw
    // .1.2.0 octet_str "Rack 4" would give served[".1.2.0"] = "Rack 4". A file that cannot be
    // opened gives an empty map, which the caller's check for the OID turns into a failure.
    std::map<std::string, std::string> served;
    std::ifstream in(fwtest::DemoDataDir() + "/" + type + ".snmpd.conf");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string keyword, oid, snmpType, value;
        words >> keyword >> oid;
        // Blank lines and other directives are passed over; on a blank line the keyword simply
        // stays empty.
        if (keyword != "override") continue;
        // The flag stands where the OID would be, so the next word is read over it.
        if (oid == "-rw") words >> oid;
        words >> snmpType;
        // The rest of the line is the value, since a text may contain blanks; std::ws drops only
        // those before it. With nothing left on the line the value stays empty.
        std::getline(words >> std::ws, value);
        // Takes off the outer pair of quotes, so "" becomes an empty text. The length check keeps
        // a lone quote from being cut.
        if (value.size() >= 2 && value.front() == '"') value = value.substr(1, value.size() - 2);
        // When an OID is overridden twice, the later line wins.
        served[oid] = value;
    }
    return served;
}

// The text serves as the key into the environment's MACs and agents and as the base name of the
// configuration file; the number is what the model is asked with.
struct CTypeCase {
    const char* type;
    int32_t unitType;
};
const CTypeCase kTypes[] = {{"classic", kClassicType}, {"gen5", kGen5Type}};

// Any type text other than "classic" is answered with the gen5 flag, so a third demo type needs a
// change here.
bool Offers(const CStructCase& s, const std::string& type)
{
    return type == "classic" ? s.classic : s.gen5;
}

// The row numbers to read a group with: -1 alone for a scalar group, otherwise 0 up to rows - 1.
// So 0 gives {-1} and 4 gives {0, 1, 2, 3}.
std::vector<int32_t> Rows(const CStructCase& s)
{
    std::vector<int32_t> rows;
    if (s.rows == 0) rows.push_back(-1);
    for (int r = 0; r < s.rows; ++r) rows.push_back(r);
    return rows;
}

// GoogleTest builds a new fixture object for each test, but env is only a reference and there is
// no SetUp or TearDown. Nothing in the fixture undoes what a test wrote to an agent.
class Abstraction : public ::testing::Test {
protected:
    CDemoEnvironment& env = CDemoEnvironment::Get();
};

// Compares two independent routes to the same value: the struct member filled over SNMP and the
// text parsed from the agent's configuration file. GetRowOids joins them, as its OID at position k
// belongs to member k.
TEST_F(Abstraction, EveryGroupOfEveryDemoTypeReadsWhatTheUnitServes)
{
    for (const CTypeCase& t : kTypes) {
        std::map<std::string, std::string> served = ServedValues(t.type);
        const std::string mac = env.macs.at(t.type);
        int groups = 0;
        for (const CStructCase& s : kStructs) {
            if (!Offers(s, t.type)) continue;
            ++groups;
            CAbstractionItemEntry* entry = env.model->FindEntry(t.unitType, RepositoryId(s.name));
            // The entry is dereferenced below, so a missing one has to end the test here.
            ASSERT_NE(entry, nullptr) << s.name;
            for (int32_t row : Rows(s)) {
                SCOPED_TRACE(std::string(t.type) + " " + s.name + " row " + std::to_string(row));
                CORBA::Any any = s.make();
                ASSERT_EQ(GetAbstractionStruct(mac, any, false, row), CResult(0));
                std::vector<VxCore::CString> oids;
                ASSERT_EQ(GetRowOids(*entry, row, mac.c_str(), -1, oids), CResult(0));
                std::vector<std::string> texts = MemberTexts(any);
                // The loop below pairs texts and OIDs by position, which needs equal lengths.
                ASSERT_EQ(texts.size(), oids.size());
                for (size_t k = 0; k < oids.size(); ++k) {
                    // Must come before served[...] is used: operator[] would insert an empty text
                    // for an OID that is not served, and an empty member would then compare equal.
                    ASSERT_TRUE(served.count(oids[k].str())) << oids[k].str();
                    EXPECT_EQ(texts[k], served[oids[k].str()]) << "member " << k << " " << oids[k].str();
                }
            }
            if (s.rows > 0) {
                // Rows count from 0, so s.rows is the first number past the table: a table of 4
                // rows is asked for row 4 and has to refuse it.
                CORBA::Any any = s.make();
                EXPECT_EQ(GetAbstractionStruct(mac, any, false, s.rows), CResult(R::kBadIndex)) << s.name;
            }
        }
        // Without a lower bound the test would also pass if Offers or the list let no group
        // through and nothing was compared.
        EXPECT_GT(groups, 10);
    }
}

// The demo rows keep their secrets protected under this root's machine key,
// like every other stored secret; the server reads them back in clear.
TEST_F(Abstraction, DemoSecretsAreStoredProtected)
{
    // Goes to the table directly instead of through the server's classes, so the column is seen as
    // it is stored, before anything reveals it.
    CDatabase database;
    database.Open(fw::db::kAppDataSourceName);
    CStatement statement(database);
    statement.Prepare("SELECT \"COMMUNITY_NAME\" FROM \"SNMP_PREF_GENERAL\"");
    statement.Execute();
    int rows = 0;
    while (statement.Fetch()) {
        ++rows;
        // Result columns count from 1, as in ODBC; this is the only one selected.
        const std::string stored = statement.GetText(1);
        // rfind with start 0 can match only at the very beginning, so this asks whether the stored
        // text starts with the prefix.
        EXPECT_EQ(stored.rfind("enc1:", 0), 0u) << stored;
        EXPECT_EQ(RevealColumnValue("COMMUNITY_NAME", stored), "private");
    }
    // An empty table would skip the loop and its checks, so at least one row is required.
    EXPECT_GT(rows, 0);
}

// Each offered group goes through a full round: read, change, write, compare at the agent, read
// again and write back. The agent is asked directly as well as through the abstraction, so an
// error made alike in writing and reading does not cancel out.
TEST_F(Abstraction, WrittenGroupsReachTheUnitAndReadBack)
{
    for (const CTypeCase& t : kTypes) {
        const std::string mac = env.macs.at(t.type);
        for (const CStructCase& s : kStructs) {
            if (!Offers(s, t.type)) continue;
            CAbstractionItemEntry* entry = env.model->FindEntry(t.unitType, RepositoryId(s.name));
            const std::vector<CSnmpAbstractionOidRecord>& rows = entry->GetGroup()->m_oids;
            // Takes the last row of a table, 3 of 4, so that a write landing in the first row
            // shows up. A scalar group is addressed with -1.
            int32_t row = s.rows > 0 ? s.rows - 1 : -1;
            SCOPED_TRACE(std::string(t.type) + " " + s.name + " row " + std::to_string(row));
            CORBA::Any original = s.make();
            ASSERT_EQ(GetAbstractionStruct(mac, original, false, row), CResult(0));
            CORBA::Any changed = Changed(original);
            ASSERT_EQ(SetAbstractionStruct(mac, changed, false, row), CResult(0));

            std::vector<VxCore::CString> oids;
            ASSERT_EQ(GetRowOids(*entry, row, mac.c_str(), -1, oids), CResult(0));
            std::vector<std::string> before = MemberTexts(original);
            std::vector<std::string> after = MemberTexts(changed);
            // Only members whose m_TYPE is above 0 are written. For the others the agent must
            // still serve the value read before, although the struct handed in carried a changed
            // one.
            for (size_t k = 0; k < rows.size(); ++k) {
                std::string expected = rows[k].m_TYPE > 0 ? after[k] : before[k];
                EXPECT_EQ(env.Served(t.type, oids[k].str()), expected) << "member " << k;
            }
            // Reads into a fresh struct, so values left over in the changed one cannot pass for
            // values that were read.
            CORBA::Any reread = s.make();
            ASSERT_EQ(GetAbstractionStruct(mac, reread, false, row), CResult(0));
            for (size_t k = 0; k < rows.size(); ++k)
                EXPECT_EQ(MemberTexts(reread)[k], rows[k].m_TYPE > 0 ? after[k] : before[k]);
            // Puts the old values back; the test that compares with the configuration files would
            // otherwise meet changed ones if it ran later on the same agents.
            ASSERT_EQ(SetAbstractionStruct(mac, original, false, row), CResult(0));
        }
    }
}

// In a literal rule x is the row number from 0 and the number after the comma is the row count.
// [x+1,4] gives 1, 2, 3, 4, and [2*x+1,3] gives 1, 3, 5 for x = 0, 1, 2. For the walked tables the
// indexes are those the classic agent has, gaps included.
TEST_F(Abstraction, IndexRulesGiveTheRowsOfTheirTables)
{
    const std::string mac = env.macs.at("classic");
    struct {
        const char* name;
        std::vector<std::string> indexes;
        std::string firstOidEnd;
    } cases[] = {
        {"Port", {"1", "2", "3", "4"}, ".1"},                       // literal [x+1,4]
        {"TelephonyAttributeHookFlash", {"1", "3", "5"}, ".1"},     // literal [2*x+1,3]
        {"FxoGatewayPermission", {"1", "2", "5"}, ".1"},            // walked
        {"H323Aliases", {"1.1", "1.2", "2.1"}, ".1.1"},             // walked, two-part indexes
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CAbstractionItemEntry* entry = env.model->FindEntry(kClassicType, RepositoryId(c.name));
        ASSERT_NE(entry, nullptr);
        int32_t rows = 0;
        ASSERT_EQ(GetRowCount(*entry, mac.c_str(), rows), CResult(0));
        ASSERT_EQ(rows, static_cast<int32_t>(c.indexes.size()));
        for (int32_t r = 0; r < rows; ++r) {
            std::vector<VxCore::CString> oids;
            ASSERT_EQ(GetRowOids(*entry, r, mac.c_str(), -1, oids), CResult(0));
            const std::string& oid = oids.front().str();
            // Compares one character more than the index is long, so the dot before it counts:
            // index 1 has to end in ".1", and an OID ending in ".11" does not pass. For "1.2" the
            // last four characters are compared.
            EXPECT_EQ(oid.substr(oid.size() - c.indexes[r].size() - 1), "." + c.indexes[r]);
        }
        std::vector<VxCore::CString> stored;
        // Row -1 asked of a table gives the OID as stored, with the x still in the place of the
        // index.
        ASSERT_EQ(GetRowOids(*entry, -1, mac.c_str(), -1, stored), CResult(0));
        EXPECT_EQ(stored.front().str().back(), 'x');
    }
    // A scalar group has one row without any SNMP traffic.
    int32_t rows = 0;
    EXPECT_EQ(GetRowCount(*env.model->FindEntry(kClassicType, RepositoryId("Syslog")), "000000000000", rows),
              CResult(0));
    EXPECT_EQ(rows, 1);
}

// Puts other rules on the item and group of Port. The expression is already checked when rows are
// counted: "[x+,3]" fails although its count can be read. A count of 0 is a valid result and not
// an error.
TEST_F(Abstraction, LiteralRulesThatCannotBeEvaluatedFailInsteadOfRepeatingAnIndex)
{
    CAbstractionItemEntry* port = env.model->FindEntry(kClassicType, RepositoryId("Port"));
    struct {
        const char* rule;
        CResult result;
        int32_t rows;
    } cases[] = {
        {"[x*x,4]", 0, 4}, {"[x,0]", 0, 0}, {"[x]", R::kInternalError, -1},
        {"[x+,3]", R::kInternalError, -1}, {"[(x+1,2]", R::kInternalError, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rule);
        CAbstractionItemEntry entry(port->GetItem(), port->GetGroup(), c.rule);
        // Starts at a value no case expects, so both results are seen to be set: the count on
        // success and -1 on failure.
        int32_t rows = 99;
        EXPECT_EQ(GetRowCount(entry, "", rows), c.result);
        EXPECT_EQ(rows, c.rows);
        if (c.result.IsFailure()) {
            // The list starts with one element; a failing call that cleared it or appended to it
            // would change the size.
            std::vector<VxCore::CString> oids{"untouched"};
            EXPECT_EQ(GetRowOids(entry, 0, "", -1, oids), c.result);
            EXPECT_EQ(oids.size(), 1u);
        }
    }
}

// The table pins the ranks of the operators: 2*1+1 is 3 and not 4, and 2*3^2 is 18 and not 36. An
// E belongs to the number, so 1E2 is 100, and a leading minus is accepted.
TEST(IndexExpression, EvaluatesRightToLeftWithPrecedence)
{
    struct {
        const char* text;
        double value;
    } cases[] = {{"9", 9}, {"2*1+1", 3}, {"(0+1)*10", 10}, {"-1", -1}, {"1/2", 0.5}, {"2^3", 8},
                 {"2*3^2", 18}, {"10", 10}, {"1E2", 100}, {"1.5E-1*2", 0.3}, {"((2))", 2}};
    for (const auto& c : cases) {
        double value = -999;
        ASSERT_TRUE(EvaluateIndexExpression(c.text, value)) << c.text;
        // Allows a few units in the last place, since a result such as 0.3 has no exact binary
        // form.
        EXPECT_DOUBLE_EQ(value, c.value) << c.text;
    }
    for (const char* bad : {"1+", "(1", "1)", "", "2*"}) {
        // A refused text must leave the caller's value alone, which the odd starting number makes
        // visible.
        double value = -999;
        EXPECT_FALSE(EvaluateIndexExpression(bad, value)) << bad;
        EXPECT_EQ(value, -999);
    }
}

// The direct fill of a group's struct gives what the member-by-member fill
// (dynamic anys) gives, for every member kind with a text form; a struct
// with another member kind is left to the member-by-member fill.
TEST(StructFill, DirectFillMatchesTheMemberByMemberFill)
{
    int argc = 0;
    CORBA::ORB_var orb = InitOrb(argc, nullptr);
    // The texts are picked for the edges of their types: 65535 and 4000000000 need the unsigned
    // ranges, "xyz" is too long for a char, and the last one is no number. Entries 3 and 9 are
    // checked by position further down, so new ones belong at the end.
    struct CMember {
        CORBA::TypeCode_ptr type;
        const char* text;
    } members[] = {{CORBA::_tc_boolean, "1"},  {CORBA::_tc_short, "-7"},     {CORBA::_tc_long, "-70000"},
                   {CORBA::_tc_char, "xyz"},   {CORBA::_tc_ushort, "65535"}, {CORBA::_tc_boolean, "0"},
                   {CORBA::_tc_double, "2.5"}, {CORBA::_tc_ulong, "4000000000"}, {CORBA::_tc_float, "0.25"},
                   {CORBA::_tc_string, "Rack 4 \xc3\xa9"}, {CORBA::_tc_string, ""}, {CORBA::_tc_long, "not a number"}};
    CORBA::StructMemberSeq seq;
    seq.length(sizeof members / sizeof members[0]);
    std::vector<std::string> texts;
    for (CORBA::ULong i = 0; i < seq.length(); ++i) {
        // The sequence element takes over the copy made by string_dup and frees it later. The type
        // code below is released in the same way, so the shared constant needs its own reference
        // through _duplicate.
        seq[i].name = CORBA::string_dup(("m" + std::to_string(i)).c_str());
        seq[i].type = CORBA::TypeCode::_duplicate(members[i].type);
        texts.push_back(members[i].text);
    }
    CORBA::TypeCode_var type = orb->create_struct_tc("IDL:Test/AllKinds:1.0", "AllKinds", seq);

    // Both start from the zero value of the struct, as a client's does.
    CORBA::Any empty;
    {
        // A dynamic any made from a type code starts with the default value of each member. to_any
        // returns a copy, which stays valid after destroy; destroy is called explicitly because
        // releasing the reference does not end the object.
        DynamicAny::DynAny_var dyn = DynAnyFactoryForTests()->create_dyn_any_from_type_code(type);
        CORBA::Any_var zero = dyn->to_any();
        empty = zero.in();
        dyn->destroy();
    }
    // Works on a copy, as the zero value is needed again for the second fill and for the
    // comparisons below.
    CORBA::Any direct = empty;
    ASSERT_TRUE(FillStructFromTexts(direct, texts));

    DynamicAny::DynAny_var dyn = DynAnyFactoryForTests()->create_dyn_any(empty);
    DynamicAny::DynStruct_var st = DynamicAny::DynStruct::_narrow(dyn);
    // get_members returns copies of the members, so filling them has no effect on the struct until
    // set_members puts them back. st and dyn refer to the same object, which is why one destroy
    // after to_any is enough.
    DynamicAny::NameValuePairSeq_var byMember = st->get_members();
    for (CORBA::ULong i = 0; i < byMember->length(); ++i) SetMemberFromText(byMember[i].value, texts[i].c_str());
    st->set_members(byMember.in());
    CORBA::Any_var expected = st->to_any();
    dyn->destroy();

    // Filling must keep the struct's own type; the members' texts alone would not show a change of
    // it.
    EXPECT_TRUE(direct.type()->equal(type));
    EXPECT_EQ(MemberTexts(direct), MemberTexts(expected.in()));
    // A char takes only the first character of "xyz", and the two UTF-8 bytes at the end of entry
    // 9 come through unchanged. Checked on their own, because the comparison above would also hold
    // if both fills went wrong in the same way.
    EXPECT_EQ(MemberTexts(direct)[3], "x");
    EXPECT_EQ(MemberTexts(direct)[9], "Rack 4 \xc3\xa9");

    // Wrong count, or a member without a text form: untouched, not filled.
    for (const std::vector<std::string>& wrong : {std::vector<std::string>(texts.begin(), texts.end() - 1),
                                                  std::vector<std::string>(texts.size() + 1, "1")}) {
        // The 12 members are offered 11 texts and then 13. Both are refused, and the struct must
        // still hold its zero values.
        CORBA::Any untouched = empty;
        EXPECT_FALSE(FillStructFromTexts(untouched, wrong));
        EXPECT_EQ(MemberTexts(untouched), MemberTexts(empty));
    }
    CORBA::StructMemberSeq withSequence;
    withSequence.length(2);
    withSequence[0].name = CORBA::string_dup("text");
    withSequence[0].type = CORBA::TypeCode::_duplicate(CORBA::_tc_string);
    withSequence[1].name = CORBA::string_dup("list");
    // The bound 0 means an unbounded sequence. The new type code already belongs to the caller and
    // is handed over, so it needs no _duplicate.
    withSequence[1].type = orb->create_sequence_tc(0, CORBA::_tc_long);
    CORBA::TypeCode_var mixed = orb->create_struct_tc("IDL:Test/Mixed:1.0", "Mixed", withSequence);
    DynamicAny::DynAny_var mixedDyn = DynAnyFactoryForTests()->create_dyn_any_from_type_code(mixed);
    CORBA::Any_var mixedAny = mixedDyn->to_any();
    mixedDyn->destroy();
    CORBA::Any kept = mixedAny.in();
    // The count of two texts is right here, so only the sequence member can be the reason for the
    // refusal.
    EXPECT_FALSE(FillStructFromTexts(kept, {"a", "1"}));
    CORBA::Long notAStruct = 5;
    CORBA::Any plain;
    plain <<= notAStruct;
    // An any that holds no struct is refused too, even with a single text for its single value.
    EXPECT_FALSE(FillStructFromTexts(plain, {"1"}));
}

// A long member takes what atoi makes of the text: blanks and a sign before
// the digits, anything after them ignored, 32 bits kept of a longer number,
// 0 when no digit comes first.
TEST(StructFill, IntegerTextsAreReadAsAtoiReadsThem)
{
    // Longer numbers keep their low 32 bits: 2147483648 wraps to the smallest long and 4294967295
    // to -1. 99999999999999999999 does not fit 64 bits either; it stops at the largest 64-bit
    // value, whose low 32 bits are all ones, hence -1. The smallest long is written as a
    // subtraction because 2147483648 is itself too large for a 32-bit int.
    const struct {
        const char* text;
        CORBA::Long value;
    } cases[] = {{"42", 42},
                 {"-42", -42},
                 {"-0", 0},
                 {"007", 7},
                 {"123456789", 123456789},
                 {"-123456789", -123456789},
                 {"1234567890", 1234567890},
                 {"-2147483648", -2147483647 - 1},
                 {"2147483648", -2147483647 - 1},
                 {"4294967295", -1},
                 {"999999999999999999", -1486618625},
                 {"-999999999999999999", 1486618625},
                 {"1234567890123456789", 2112454933},
                 {"99999999999999999999", -1},
                 {" 7", 7},
                 {"+7", 7},
                 {"7 seconds", 7},
                 {"12.5", 12},
                 {"", 0},
                 {"-", 0},
                 {"up", 0},
                 {"--1", 0}};
    for (const auto& c : cases) {
        CORBA::Any member;
        // No case expects 99, so a text that left the member untouched would not be mistaken for
        // one read as 0.
        member <<= static_cast<CORBA::Long>(99);
        SetMemberFromText(member, c.text);
        CORBA::Long value = 99;
        // The extraction succeeds only while the any still holds a long, so this also checks that
        // the member kept its type.
        ASSERT_TRUE(member >>= value) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }
}

// A bar separates alternatives, a leading ! negates and a trailing * matches any rest, including
// none: "a*" takes "a". "!" alone means not empty, and the empty alternative in "a|" matches an
// empty text. Case counts, and without m_USE_VALUE the pattern is not looked at and any text
// matches.
TEST(ConditionPattern, MatchesAlternativesNegationsAndPrefixes)
{
    struct {
        const char* pattern;
        const char* text;
        bool useValue;
        bool match;
    } cases[] = {
        {"1", "1", true, true},        {"1", "10", true, false},     {"1|2", "2", true, true},
        {"1|2", "3", true, false},     {"!0", "0", true, false},     {"!0", "7", true, true},
        {"5.*", "5.0.3", true, true},  {"5.*", "4.2.1", true, false}, {"!SIP*", "MGCP", true, true},
        {"!SIP*", "SIP2", true, false}, {"!", "x", true, true},      {"!", "", true, false},
        {"a|", "", true, true},        {"a|", "b", true, false},     {"a*", "a", true, true},
        {"Sip", "sip", true, false},   {"anything", "else", false, true},
    };
    for (const auto& c : cases) {
        CSnmpAbstractionOidRecord row;
        row.m_VALUE = c.pattern;
        row.m_USE_VALUE = c.useValue;
        CAbstractionValue value;
        value.SetText(c.text);
        EXPECT_EQ(ConditionMatches(value, row), c.match) << c.pattern << " / " << c.text;
    }
}

// The three protocol conditions exclude one another, and the classic demo unit is set to SIP, so
// just the first may hold.
TEST_F(Abstraction, ConditionsCompareTheUnitsValues)
{
    const std::string mac = env.macs.at("classic");
    struct {
        const char* name;
        bool expected;
    } cases[] = {{"IsCurrentSignalingProtocolSip", true},
                 {"IsCurrentSignalingProtocolMgcp", false},
                 {"IsCurrentSignalingProtocolNcs", false}};
    for (const auto& c : cases) {
        // Starts as the opposite of the expected answer, so a call that reports success without
        // setting it fails the check.
        bool isTrue = !c.expected;
        EXPECT_EQ(EvaluateAbstractionCondition(mac, c.name, false, -1, nullptr, 0, isTrue), CResult(0)) << c.name;
        EXPECT_EQ(isTrue, c.expected) << c.name;
    }
}

// Asks both agents about both unit types; only the matching pairs may be true. The agent is named
// by its address instead of a MAC, so the preferences come with the call.
TEST_F(Abstraction, AutodetectTellsTheDemoTypesApart)
{
    for (const char* agentType : {"classic", "gen5"}) {
        CSnmpPreferences prefs = env.Prefs(agentType);
        for (const CTypeCase& t : kTypes) {
            bool isTrue = false;
            // A type that does not fit is an answer, not an error: the result is 0 in all four
            // combinations and only isTrue differs.
            EXPECT_EQ(EvaluateAbstractionCondition(env.agents.at(agentType)->Address(), "Autodetect", true, t.unitType,
                                                   &prefs, kSnmpPrefGivenWhole, isTrue),
                      CResult(0));
            EXPECT_EQ(isTrue, std::string(agentType) == t.type) << agentType << " as " << t.type;
        }
    }
    // Only internal callers see it.
    bool isTrue = false;
    CSnmpPreferences prefs = env.Prefs("classic");
    // The same agent, unit type and preferences gave true above. Only the fourth argument differs,
    // and it alone turns the answer into kBadItemType.
    EXPECT_EQ(EvaluateAbstractionCondition(env.agents.at("classic")->Address(), "Autodetect", false, kClassicType,
                                           &prefs, kSnmpPrefGivenWhole, isTrue),
              CResult(R::kBadItemType));
}

TEST_F(Abstraction, AnOidTheAgentLacksIsFalseUnderV1AndAnErrorUnderV2c)
{
    // The classic SIP condition asked of the gen5 unit, which serves no such OID.
    CSnmpPreferences prefs = env.Prefs("gen5");
    // In SNMP messages version 0 is v1 and 1 is v2c. A v1 agent answers a missing OID with an
    // error status for the request, while v2c puts a marker in place of the value; the condition
    // treats the first as false and the second as a failure.
    prefs.version = 0;
    bool isTrue = true;
    EXPECT_EQ(EvaluateAbstractionCondition(env.agents.at("gen5")->Address(), "IsCurrentSignalingProtocolSip", false,
                                           kClassicType, &prefs, kSnmpPrefGivenWhole, isTrue),
              CResult(0));
    EXPECT_FALSE(isTrue);
    prefs.version = 1;
    isTrue = true;
    CResult result = EvaluateAbstractionCondition(env.agents.at("gen5")->Address(), "IsCurrentSignalingProtocolSip",
                                                  false, kClassicType, &prefs, kSnmpPrefGivenWhole, isTrue);
    EXPECT_TRUE(result.IsFailure());
    EXPECT_EQ(result.GetNumber(), 15109u);
    // After a failure isTrue keeps what the caller put in, so the result has to be checked before
    // it is used.
    EXPECT_TRUE(isTrue);
}

TEST_F(Abstraction, ActionsWriteTheirValues)
{
    struct {
        const char* type;
        const char* action;
        const char* target;
        const char* command;
    } cases[] = {{"classic", "SaveRunningConfiguration", "1", "1"}, {"gen5", "SaveConfig", "0", "2"},
                 {"classic", "SaveTgxScript", "1", "4"}};
    const std::string control = ".1.3.6.1.4.1.4935.20.1.4.";
    for (const auto& c : cases) {
        EXPECT_EQ(RunAbstractionAction(env.macs.at(c.type), c.action, false), CResult(0)) << c.action;
        EXPECT_EQ(env.Served(c.type, control + "4.0"), c.command) << c.action;
        EXPECT_EQ(env.Served(c.type, control + "5.0"), c.target) << c.action;
    }
    // gen5 has no such action, whereas TrapMode on the next line exists for gen5 but is not an
    // action; the two refusals carry different codes.
    EXPECT_EQ(RunAbstractionAction(env.macs.at("gen5"), "SaveTgxScript", false), CResult(R::kUnsupportedType));
    EXPECT_EQ(RunAbstractionAction(env.macs.at("gen5"), "TrapMode", false), CResult(R::kBadItemType));
}

// Reading and writing go through the same checks, so each case expects one result from both. A
// scalar group accepts row 0 as well as -1; from row 1 on it is not a table.
TEST_F(Abstraction, KindsTablesUnitsAndTypesAreChecked)
{
    const std::string classic = env.macs.at("classic");
    struct {
        const char* label;
        std::string mac;
        std::function<CORBA::Any()> make;
        int32_t row;
        CResult result;
    } cases[] = {
        {"table read as scalar", classic, [] { CORBA::Any a; a <<= VxCore::Port(); return a; }, -1, R::kIsTable},
        {"scalar read as row 1", classic, [] { CORBA::Any a; a <<= VxCore::Syslog(); return a; }, 1, R::kIsNotTable},
        {"scalar read as row 0", classic, [] { CORBA::Any a; a <<= VxCore::Syslog(); return a; }, 0, 0},
        {"gen5 group on classic", classic, [] { CORBA::Any a; a <<= VxCore::HostConfig_gen5(); return a; }, -1,
         R::kUnsupportedType},
        {"unknown unit", "02005EA1FFFF", [] { CORBA::Any a; a <<= VxCore::Syslog(); return a; }, -1,
         R::kUnknownMacAddress},
        {"not a struct", classic, [] { CORBA::Any a; a <<= static_cast<CORBA::Long>(5); return a; }, -1,
         R::kInternalError},
    };
    for (auto& c : cases) {
        CORBA::Any any = c.make();
        // Keeps the value from before the call, since a refused read must change neither the type
        // nor the members.
        CORBA::Any copy = any;
        EXPECT_EQ(GetAbstractionStruct(c.mac, any, false, c.row), c.result) << c.label;
        if (c.result.IsFailure()) {
            EXPECT_TRUE(any.type()->equal(copy.type())) << c.label;
            // MemberTexts is asked only of structs; the case that holds a plain long is compared
            // by type alone.
            if (any.type()->kind() == CORBA::tk_struct) {
                EXPECT_EQ(MemberTexts(any), MemberTexts(copy)) << c.label;
            }
        }
        // In the one case that succeeds this writes back the values just read, so the unit's
        // settings stay as they were.
        EXPECT_EQ(SetAbstractionStruct(c.mac, any, false, c.row), c.result) << c.label;
    }
    CAbstractionItemEntry* entry = nullptr;
    EXPECT_EQ(FindUnitTypeAbstraction(99, RepositoryId("Syslog"), kAbstractionSettings, false, entry),
              CResult(R::kUnsupportedType));
    // Port exists for the classic type but as ordinary settings, so asking for it as internal ones
    // is a wrong kind and not an unknown item.
    EXPECT_EQ(FindUnitTypeAbstraction(kClassicType, RepositoryId("Port"), kAbstractionInternalSettings, true, entry),
              CResult(R::kBadItemType));
    // Names are compared with their case: "idl:" instead of "IDL:" finds nothing.
    EXPECT_EQ(FindUnitTypeAbstraction(kClassicType, "idl:VxCore/Syslog:1.0", kAbstractionSettings, false, entry),
              CResult(R::kUnsupportedType));
}

TEST_F(Abstraction, ModelListsTheClientsItemsAndKeepsTheTrapItems)
{
    std::vector<CAbstractionItemEntry> listed;
    env.model->GetUnitItems(kGen5Type, listed);
    std::vector<std::string> names;
    for (const CAbstractionItemEntry& e : listed) names.push_back(e.GetItem()->m_name);
    for (const char* wanted : {"SignalingProtocolSip_gen5", "ExcludeInMultipleUnitSNMPV3Parametres",
                               "IDL:VxCore/LastResult:1.0", "IDL:VxCore/UnitVersion:1.0", "SaveConfig"})
        EXPECT_NE(std::find(names.begin(), names.end(), wanted), names.end()) << wanted;
    // The item works for internal callers, as the autodetect test shows, but must not appear in
    // the clients' list.
    EXPECT_EQ(std::find(names.begin(), names.end(), "Autodetect"), names.end());
    for (const CTypeCase& t : kTypes) {
        for (const char* trapItem : {"TrapRequest", "TrapMode", "TrapTransfert"}) {
            // FindItem reaches the trap items by name and unit type. Their label lists run
            // parallel to the OIDs, so the first list belongs to the only OID.
            CAbstractionItemEntry* e = env.model->FindItem(t.unitType, trapItem);
            ASSERT_NE(e, nullptr) << trapItem;
            ASSERT_EQ(e->GetGroup()->m_oids.size(), 1u);
            EXPECT_FALSE(e->GetGroup()->m_enumerations.front().empty()) << trapItem;
        }
    }
    // Fifteen members in ORDER order, 10 after 9.
    CAbstractionItemEntry* fetching = env.model->FindEntry(kClassicType, RepositoryId("ConfigFileFetching"));
    ASSERT_EQ(fetching->GetItem()->m_subItems.size(), 15u);
    // Index 9 is the tenth member. Sorted as text, an order of 10 would come before 2 and move the
    // members behind it.
    EXPECT_EQ(fetching->GetItem()->m_subItems[9].m_NAME, "lTimeUnit");
    EXPECT_EQ(fetching->GetItem()->m_subItems[14].m_NAME, "strSpecificSecret");
    EXPECT_EQ(env.model->ClearItemUnitOidsCache(99), 0);
    // One per demo type: classic, gen5, classic without SIP ALG and gen5 in
    // multi-unit SNMPv3 changes.
    EXPECT_EQ(env.model->ClearOidsCache(), 4);
}

// What a description should say of one member: type, default (nullptr for
// none), labels.
struct CMemberCase {
    const char* name;
    int32_t type;
    const char* defaultValue;
    // Number and text of each label; the order is compared as well.
    std::vector<std::pair<int32_t, std::string>> labels;
};

// Compares a description with the expected members one by one, in order. ASSERT_EQ needs a
// function returning void and leaves only this helper, so the calling test goes on after a
// mismatch in length.
void ExpectItems(const CAbstractionDescription& d, const std::vector<CMemberCase>& members)
{
    ASSERT_EQ(d.items.size(), members.size()) << d.name;
    for (size_t k = 0; k < members.size(); ++k) {
        const CAbstractionItemDescription& item = d.items[k];
        const CMemberCase& m = members[k];
        SCOPED_TRACE(d.name + " item " + std::to_string(k));
        EXPECT_EQ(item.name, m.name);
        EXPECT_EQ(item.member.type, m.type);
        EXPECT_EQ(item.member.hasDefault, m.defaultValue != nullptr);
        // A member without a default must also have an empty default text, besides the cleared
        // flag.
        EXPECT_EQ(item.member.defaultValue, m.defaultValue != nullptr ? m.defaultValue : "");
        std::vector<std::pair<int32_t, std::string>> labels;
        for (const CAbstractionEnumDescription& e : item.member.enumeration) labels.emplace_back(e.id, e.label);
        EXPECT_EQ(labels, m.labels);
    }
}

TEST_F(Abstraction, DescriptionsListTheClientsItemsWithTheirMembers)
{
    CAbstractionDescriptionVector descriptions;
    env.model->GetAbstractionDescriptions(kClassicType, descriptions);
    std::vector<CAbstractionItemEntry> listed;
    env.model->GetUnitItems(kClassicType, listed);
    // Descriptions come in the same order as the listed items, so both lists are walked with one
    // index, which needs equal lengths.
    ASSERT_EQ(descriptions.size(), listed.size());
    for (size_t i = 0; i < listed.size(); ++i) EXPECT_EQ(descriptions[i].name, listed[i].GetItem()->m_name);

    // Returns a pointer into descriptions, valid only while that vector is not changed; the
    // appending calls at the end therefore use a vector of their own.
    auto find = [&](const std::string& name) -> const CAbstractionDescription* {
        for (const CAbstractionDescription& d : descriptions)
            if (d.name == name) return &d;
        return nullptr;
    };
    EXPECT_EQ(find("Autodetect"), nullptr);
    EXPECT_EQ(find("TrapMode"), nullptr);

    const CAbstractionDescription* syslog = find(RepositoryId("Syslog"));
    ASSERT_NE(syslog, nullptr);
    EXPECT_EQ(syslog->displayName, "Syslog");
    EXPECT_EQ(syslog->kind, kAbstractionSettings);
    ExpectItems(*syslog, {{"lMsgSeverity", 3, "1",
                           {{0, "Emergency"}, {1, "Alert"}, {2, "Critical"}, {3, "Error"}, {4, "Warning"},
                            {5, "Notice"}, {6, "Informational"}, {7, "Debug"}}},
                          {"bUseDhcp", 3, "0", {{0, "No"}, {1, "Yes"}}},
                          {"strStaticHost", 2, "192.0.2.31", {}},
                          {"usStaticPort", 15, "5100", {}}});

    const CAbstractionDescription* action = find("SaveRunningConfiguration");
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->kind, kAbstractionAction);
    // The members of an action are the values it writes, given as defaults; they are the 1 and 1
    // the agent serves after SaveRunningConfiguration.
    ExpectItems(*action, {{"Target", 3, "1", {}}, {"Command", 3, "1", {}}});

    const CAbstractionDescription* condition = find("IsCurrentSignalingProtocolSip");
    ASSERT_NE(condition, nullptr);
    EXPECT_EQ(condition->kind, kAbstractionCondition);
    ASSERT_EQ(condition->items.size(), 1u);
    EXPECT_LT(condition->items[0].member.type, 0);   // read, never written

    // A capability marker: listed, without members.
    const CAbstractionDescription* marker = find("IDL:VxCore/TelnetSession:1.0");
    ASSERT_NE(marker, nullptr);
    EXPECT_TRUE(marker->items.empty());

    // Appends; an unknown unit type adds nothing.
    CAbstractionDescriptionVector kept(1);
    // Starts with one element, so a call that cleared the list first would show in the size.
    env.model->GetAbstractionDescriptions(99, kept);
    EXPECT_EQ(kept.size(), 1u);
    env.model->GetAbstractionDescriptions(kGen5Type, kept);
    EXPECT_GT(kept.size(), 1u);
}

// Sub-items and OID rows are paired by position. With three sub-items and one row, only "a" gets a
// type and labels, while "b" and "c" fall back to type 0 without default or labels.
TEST(AbstractionDescription, MembersWithoutAnOidRowHaveNoTypeDefaultOrLabels)
{
    CAbstractionItem item;
    item.m_name = "IDL:VxCore/Syslog:1.0";
    item.m_type = kAbstractionSettings;
    for (const char* name : {"a", "b", "c"}) {
        CSnmpAbstractionSubItemRecord sub;
        sub.m_NAME = name;
        item.m_subItems.push_back(sub);
    }
    CAbstractionGroup group;
    CSnmpAbstractionOidRecord row;
    row.m_TYPE = -2;
    row.m_VALUE = "unused";
    // With this flag off the row's value is not offered as a default, so "unused" must not appear
    // in the description.
    row.m_USE_VALUE = 0;
    group.m_oids.push_back(row);
    // Of this record the description carries the 4 and its text, giving the label {4, "Four"}.
    group.m_enumerations.push_back({CSnmpAbstractionEnumerationRecord{1, 4, "Four"}});

    ExpectItems(DescribeAbstraction(CAbstractionItemEntry(&item, &group, "")),
                {{"a", -2, nullptr, {{4, "Four"}}}, {"b", 0, nullptr, {}}, {"c", 0, nullptr, {}}});
    // An entry without a group is still described: the members keep their names and have nothing
    // else.
    ExpectItems(DescribeAbstraction(CAbstractionItemEntry(&item, nullptr, "")),
                {{"a", 0, nullptr, {}}, {"b", 0, nullptr, {}}, {"c", 0, nullptr, {}}});
}

} // namespace
