// The client's value codes, the demo MIB module's enumerations and the demo
// units' values are one set: every field the client labels itself has the
// same codes in the module, for each type that serves it, and every value a
// demo unit serves for an enumerated object is one of the object's codes.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "client/model/ValueCodes.h"
#include "tests/fixtures/demo/DemoMib.h"

namespace {

using fwtest::CDemoMib;
using fwtest::SDemoMibMember;

// Holds three sources against each other: the client's code tables, the enumerations of the demo
// MIB module and the integers that the demo units serve. The fixture reads the module and both
// sets of served values afresh for each test. One test compares the client's codes with the
// module's, the other looks up each served value among the module's codes, so together they link
// all three.
class ValueCodes : public ::testing::Test {
protected:
    CDemoMib mib = CDemoMib::Shipped(FW_SOURCE_DIR);
    std::map<std::string, std::map<std::string, long>> served{
        {"classic", fwtest::DemoServedIntegers(FW_SOURCE_DIR, "classic")},
        {"gen5", fwtest::DemoServedIntegers(FW_SOURCE_DIR, "gen5")}};
};

TEST_F(ValueCodes, EveryClientTableHasTheModulesCodesOnEveryTypeServingIt)
{
    ASSERT_GT(mib.Members().size(), 100u);
    for (const CCodedField* field : AllCodedFields()) {
        const std::string key = std::string(field->StructName()) + "." + field->Member();
        // Sets ignore the order of the table but show a code that is missing on either side.
        std::set<long> client;
        for (const SValueCode& c : field->Codes()) {
            client.insert(c.code);
        }
        int found = 0;
        // The loop goes on after a match, because several module entries can share a structure and
        // member, and each has to agree.
        for (const SDemoMibMember& m : mib.Members()) {
            if (m.structName == field->StructName() && m.member == field->Member()) {
                ++found;
                EXPECT_EQ(m.codes, client) << key << " (" << m.name << ")";
            }
        }
        EXPECT_GT(found, 0) << key << " is in no demo type";
    }
}

TEST_F(ValueCodes, EveryEnumeratedValueADemoUnitServesIsOneOfItsCodes)
{
    int checked = 0;
    for (const SDemoMibMember& member : mib.Members()) {
        const std::string key = member.structName + "." + member.member;
        ASSERT_FALSE(member.oid.empty()) << member.name;
        if (member.codes.empty()) {
            continue;
        }
        for (const std::string& type : CDemoMib::ServedBy(member)) {
            // An unknown type gets an empty map from operator[], so it is reported below as
            // serving nothing.
            const auto& values = served[type];
            int instances = 0;
            // Keys are sorted, so those with the same prefix stand together and the loop can stop
            // at the first other key. The trailing dot matters: "1.2." matches "1.2.1" but not
            // "1.20.1".
            for (auto v = values.lower_bound(member.oid + "."); v != values.end() &&
                                                                v->first.rfind(member.oid + ".", 0) == 0;
                 ++v) {
                ++instances;
                ++checked;
                EXPECT_EQ(member.codes.count(v->second), 1u)
                    << type << " serves " << v->second << " for " << key << " at " << v->first;
            }
            EXPECT_GT(instances, 0) << type << " serves nothing for " << key;
        }
    }
    EXPECT_GT(checked, 100);
}

TEST(ValueCodeTexts, AValueOutsideTheTableShowsItsNumber)
{
    const struct {
        const CCodedField& field;
        long value;
        const char* text;
    } cases[] = {
        {codes::kFetchingEnable, 3, "Enable"},
        {codes::kFetchingEnable, 1, "Unknown (1)"},
        {codes::kSipApplyTo, 100, "Unit"},
        {codes::kSipApplyTo, 0, "Unknown (0)"},
        {codes::kCorNetSecondStage, 5, "Unknown (5)"},
        {codes::kTransferProtocol, -7, "Unknown (-7)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.field.Label(c.value), c.text) << c.field.Member() << " " << c.value;
    }
    // A start value that is no code of the table shows that a failed lookup leaves the output
    // untouched. The fallback text "Unknown (42)" is not parsed back into 42.
    long code = 42;
    EXPECT_FALSE(codes::kSipApplyTo.CodeOf("Unknown (42)", code));
    EXPECT_EQ(code, 42);
    EXPECT_TRUE(codes::kSipApplyTo.CodeOf("EndPoint", code));
    EXPECT_EQ(code, 200);
}

} // namespace
