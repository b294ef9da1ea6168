/*
 * Checks how net-snmp's parsed tree structs become the server's own node records, without parsing
 * a MIB file. One test links `tree` nodes by hand and asks CMibTreeHandle::Kind for their kind,
 * one looks up the words CMibTreeNode gives for numeric codes, and one runs BuildNode and reads
 * the finished record back. The library structs are zeroed locals, so a case sets only the fields
 * its rule depends on and every other pointer stays null.
 */
#include <gtest/gtest.h>

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

#include "server/snmp/MibTreeNode.h"

namespace {

// Kinds are decided by the first test that holds; the library nodes here are
// built by hand so every rule, and every tie between two rules, is reached.
TEST(MibNodeRecord, KindFollowsTheFirstMatchingRule) {
    // Its contents are zero and shared by all cases, so only the presence of an `indexes` pointer
    // can influence the kind.
    struct index_list index{};
    struct Case {
        const char* what;
        int type;
        bool parentHasIndex;
        bool hasIndex;
        int children;           // 0, 1 or 2
        bool childHasIndex;
        int32_t kind;
    };
    // The ties fix the order of the rules. Type 25 under an indexed parent gives 9 but type 26
    // gives 2, so capabilities are tested before columns and columns before compliance. Type 24
    // over a lone indexed child gives 4, not 0, and type 3 over the same child gives 0, not 3, so
    // identity precedes table and table precedes scalar.
    const Case cases[] = {
        {"agent capabilities under an entry", 25, true, false, 0, false, 9},
        {"column of integer syntax", 3, true, false, 0, false, 2},
        {"module compliance under an entry", 26, true, false, 0, false, 2},
        {"module compliance", 26, false, false, 0, false, 8},
        {"module identity over a lone entry", 24, false, false, 1, true, 4},
        {"notification group", 23, false, false, 0, false, 7},
        {"table: one child with an index", 0, false, false, 1, true, 0},
        {"two children, the first indexed", 0, false, false, 2, true, -1},
        {"table of integer syntax", 3, false, false, 1, true, 0},
        {"entry", 0, false, true, 0, false, 1},
        {"trap type", 20, false, false, 0, false, 5},
        {"scalar, lowest scalar code", 1, false, false, 0, false, 3},
        {"scalar, highest scalar code", 16, false, false, 0, false, 3},
        {"code 17", 17, false, false, 0, false, -1},
        {"notification type", 21, false, false, 0, false, -1},
        {"object group", 22, false, false, 0, false, -1},
        {"plain registration node", 0, false, false, 0, false, -1},
    };
    for (const Case& c : cases) {
        struct tree parent{}, node{}, first{}, second{};
        node.type = c.type;
        node.parent = &parent;
        if (c.parentHasIndex) parent.indexes = &index;
        if (c.hasIndex) node.indexes = &index;
        if (c.children >= 1) {
            node.child_list = &first;
            if (c.childHasIndex) first.indexes = &index;
        }
        // The first child stays indexed here, so the expected -1 shows that the table rule also
        // demands an only child.
        if (c.children == 2) first.next_peer = &second;
        EXPECT_EQ(CMibTreeHandle::Kind(&node), c.kind) << c.what;
    }
}

TEST(MibNodeRecord, WordsForCodes) {
    struct Case { int32_t code; const char* type; const char* access; const char* status; };
    // Each code goes through all three lookups, because types, access values and status values
    // share one number range. Code 21 is "Notification" as a type and "Not accessible" as an
    // access, while 25 is "Agent capability" and "Obsolete". A code without a match gives
    // "Unknown" as a type but an empty text as access or status.
    const Case cases[] = {
        {-1, "Unknown", "", ""},
        {0, "Other", "", ""},
        {3, "Integer", "", ""},
        {14, "Unsigned integer", "", ""},
        {17, "Unknown", "", ""},
        {18, "Unknown", "Read only", ""},
        {19, "Unknown", "Read write", ""},
        {20, "Trape", "Write only", ""},
        {21, "Notification", "Not accessible", ""},
        {22, "Object group", "", ""},
        {23, "Notification group", "", "Mandatory"},
        {24, "Mib module", "", "Optional"},
        {25, "Agent capability", "", "Obsolete"},
        {26, "Module comp.", "", ""},
        {27, "Unknown", "", ""},
        {39, "Unknown", "", "Deprecated"},
        {48, "Unknown", "Read create", ""},
        {57, "Unknown", "", "Current"},
        {67, "Unknown", "Notify", ""},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(CMibTreeNode::TypeText(c.code), c.type) << c.code;
        EXPECT_STREQ(CMibTreeNode::AccessText(c.code), c.access) << c.code;
        EXPECT_STREQ(CMibTreeNode::StatusText(c.code), c.status) << c.code;
    }
}

// Bounds print signed for the signed syntaxes and as 32-bit unsigned for
// every other, whatever the word size; missing texts read as empty.
TEST(MibNodeRecord, BuildCopiesTextsBoundsAndEnumerations) {
    struct Case { int type; int low; int high; const char* upper; const char* lower; };
    // An upper bound stored as int -1 has all 32 bits set, hence 4294967295 for the unsigned
    // syntaxes. The lowest int is written as a subtraction because 2147483648 does not fit in an
    // int literal.
    const Case cases[] = {
        {TYPE_INTEGER, 1, 10, "10", "1"},
        {TYPE_INTEGER32, -100, 100, "100", "-100"},
        {TYPE_INTEGER, -2147483647 - 1, 2147483647, "2147483647", "-2147483648"},
        {TYPE_UNSIGNED32, 0, -1, "4294967295", "0"},
        {TYPE_GAUGE, 0, -1, "4294967295", "0"},
        {TYPE_OCTETSTR, 1, 10, "10", "1"},
    };
    for (const Case& c : cases) {
        struct range_list range{};
        range.low = c.low;
        range.high = c.high;
        struct tree root{}, node{};
        // The OID is put together from the subids along the parent chain: 1 at the root and 7
        // below it give ".1.7".
        root.subid = 1;
        node.parent = &root;
        node.subid = 7;
        node.type = c.type;
        node.modid = -1;
        node.ranges = &range;
        CMibTreeHandle handle(&node);
        // The caller owns what BuildNode returns, so each record is deleted at the end of its
        // round.
        std::unique_ptr<CMibTreeNode> record(handle.BuildNode());
        ASSERT_EQ(record->GetRanges().GetCount(), 1);
        // In a range pair the upper bound comes first and the lower bound second.
        EXPECT_EQ(record->GetRanges()[0].first, c.upper) << c.type;
        EXPECT_EQ(record->GetRanges()[0].second, c.lower) << c.type;
        EXPECT_EQ(record->GetOid(), ".1.7");
        EXPECT_EQ(record->GetLabel(), "");
        EXPECT_EQ(record->GetDescription(), "");
        EXPECT_EQ(record->GetDefaultValue(), "");
    }

    // The library's label fields are plain char*, which a string literal cannot initialise in C++,
    // so writable arrays are used.
    char up[] = "up", down[] = "down";
    struct enum_list second{nullptr, 2, down};
    struct enum_list first{&second, 1, up};
    // An index without a name still takes one slot in the record, as an empty text.
    struct index_list unnamed{};
    struct tree node{};
    node.enums = &first;
    node.indexes = &unnamed;
    node.modid = 4;
    // The handle is a temporary that is gone after this statement, so the record must not depend
    // on it.
    std::unique_ptr<CMibTreeNode> record(CMibTreeHandle(&node).BuildNode());
    ASSERT_EQ(record->GetEnumerations().GetCount(), 2);
    // An enumeration entry carries its name in the OID field and its number, as text, in the value
    // field, in the order of the linked list.
    EXPECT_EQ(record->GetEnumerations()[0].GetOid(), "up");
    EXPECT_EQ(record->GetEnumerations()[0].GetValue(), "1");
    EXPECT_EQ(record->GetEnumerations()[1].GetOid(), "down");
    EXPECT_EQ(record->GetEnumerations()[1].GetValue(), "2");
    ASSERT_EQ(record->GetIndexes().GetCount(), 1);
    EXPECT_EQ(record->GetIndexes()[0], "");
    EXPECT_EQ(record->GetModuleId(), 4);
}

} // namespace
