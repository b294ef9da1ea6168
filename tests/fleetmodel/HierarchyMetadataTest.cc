// Hierarchy levels, built-in groups, and look-ups in one abstraction's
// description.
#include <gtest/gtest.h>

#include "client/session/AbstractionInfoCollection.h"
#include "client/session/GroupInfoCollection.h"
#include "client/session/Hierarchies.h"

namespace {

// Checks the ordering rules of a hierarchy's group list, the fixed ids and names of the built-in
// groups, and the look-ups between enumeration values and labels. The tests share no state; each
// builds its own objects and calls them directly. Description() feeds the last test: it fills a
// wire structure and copies it into a CUnitAbstractionInfo. It repeats an enumeration value and an
// item name on purpose, so that the rule for ties shows in the results.
TEST(Hierarchy, Levels)
{
    CHierarchy h;
    EXPECT_FALSE(h.SetName(""));
    EXPECT_FALSE(h.IsValid());
    EXPECT_FALSE(h.MoveGroupUp(5));
    for (long id : {-10L, 5L, -13L}) {
        h.AddGroup(id);
    }
    // A move swaps the group with its neighbour, so {-10, 5, -13} becomes {5, -10, -13}. At either
    // end of the list the call returns false.
    EXPECT_TRUE(h.MoveGroupUp(5));
    EXPECT_EQ(h.GetGroupIds(), (std::vector<long>{5, -10, -13}));
    EXPECT_FALSE(h.MoveGroupUp(5));
    EXPECT_FALSE(h.MoveGroupDown(-13));
    EXPECT_TRUE(h.MoveGroupDown(5));
    EXPECT_EQ(h.GetGroupIds(), (std::vector<long>{-10, 5, -13}));
    EXPECT_EQ(h.GetGroupIdAt(3), -1);
    EXPECT_EQ(h.GetGroupIdAt(2), -13);

    // Adding does not look for duplicates: the list is now {-10, 5, -13, 5}. Removing takes the
    // first match only, which leaves {-10, -13, 5}, so 5 is still contained afterwards.
    h.AddGroup(5);
    EXPECT_TRUE(h.RemoveGroup(5));
    EXPECT_EQ(h.GetGroupIds(), (std::vector<long>{-10, -13, 5}));
    EXPECT_FALSE(h.RemoveGroup(99));
    EXPECT_TRUE(h.ContainsGroup(5));
}

TEST(BuiltInGroups, IdsAndNames)
{
    EXPECT_EQ(CGroupInfoCollection::GetBuiltInGroupIds(), (std::vector<long>{-10, -11, -12, -13}));
    // -9 and -14 lie just outside the built-in range and guard both of its ends.
    const struct {
        long id;
        const char* name;
        bool builtIn;
    } cases[] = {{-9, "n/a", false},           {-10, "Unit type", true}, {-11, "Software version", true},
                 {-12, "Online status", true}, {-13, "Subnet", true},    {-14, "n/a", false}};
    CGroupInfoCollection empty;
    for (const auto& c : cases) {
        EXPECT_EQ(CGroupInfoCollection::GetBuiltInGroupName(c.id), c.name);
        EXPECT_EQ(CGroupInfoCollection::IsBuiltInGroupId(c.id), c.builtIn);
        EXPECT_EQ(empty.IsKnownGroupId(c.id), c.builtIn);
    }
    EXPECT_FALSE(empty.IsInstanceOfGroup(-1, 5));
    EXPECT_EQ(empty.GetVirtualGroupName(5), "n/a");
    EXPECT_TRUE(empty.GetGroupInstanceIds(5).empty());
}

CUnitAbstractionInfo Description()
{
    VxCore::SnmpAbstractionDescription d;
    d.strName = CORBA::string_dup("IDL:VxCore/Syslog:1.0");
    d.strDisplayName = CORBA::string_dup("Syslog");
    d.lType = 1;
    // A sequence must get its length before its elements are written; indexing past the length is
    // undefined.
    d.items.length(3);
    d.items[0].strName = CORBA::string_dup("lMsgSeverity");
    d.items[0].enumeration.length(3);
    const std::pair<long, const char*> entries[] = {{3, "Error"}, {4, "Warning"}, {3, "Err"}};
    for (CORBA::ULong i = 0; i < 3; ++i) {
        d.items[0].enumeration[i].lId = entries[i].first;
        d.items[0].enumeration[i].strDisplayValue = CORBA::string_dup(entries[i].second);
    }
    d.items[1].strName = CORBA::string_dup("strStaticHost");
    d.items[2].strName = CORBA::string_dup("lMsgSeverity");  // a second item of the same name
    CUnitAbstractionInfo info;
    info.CopyFrom(d);
    return info;
}

TEST(UnitAbstractionInfo, EnumerationLookUpsBothWays)
{
    const CUnitAbstractionInfo info = Description();
    EXPECT_EQ(info.GetName(), "IDL:VxCore/Syslog:1.0");
    // The second item named lMsgSeverity has no enumeration, so finding a label here shows that it
    // does not hide the first one.
    EXPECT_EQ(info.GetEnumLabel("lMsgSeverity", 4), "Warning");
    EXPECT_EQ(info.GetEnumLabel("lMsgSeverity", 3), "Err");  // the last entry of a value
    EXPECT_EQ(info.GetEnumLabel("lMsgSeverity", 9), "Unknown enumeration value");
    EXPECT_EQ(info.GetEnumLabel("strStaticHost", 0), "Not an enumeration");
    EXPECT_EQ(info.GetEnumLabel("lNothing", 0), "ERROR: Not an item");
    EXPECT_EQ(CUnitAbstractionInfo().GetEnumLabel("lMsgSeverity", 3), "ERROR: Not an item");

    EXPECT_EQ(info.GetEnumValue("lMsgSeverity", "Warning"), 4);
    // Labels are matched with case. The result -1 stands for an unknown label as well as for an
    // item without an enumeration.
    EXPECT_EQ(info.GetEnumValue("lMsgSeverity", "warning"), -1);
    EXPECT_EQ(info.GetEnumValue("lMsgSeverity", "Notice"), -1);
    EXPECT_EQ(info.GetEnumValue("strStaticHost", ""), -1);

    CUnitAbstractionInfo::EnumEntries entries;
    ASSERT_TRUE(info.GetEnumEntries("lMsgSeverity", entries));
    EXPECT_EQ(FindEnumLabel(entries, 3), "Error");  // the first entry of a value
    EXPECT_EQ(FindEnumLabel(entries, 8), "");
    // A failing call also empties the output, which still held the entries of the call before.
    EXPECT_FALSE(info.GetEnumEntries("strStaticHost", entries));
    EXPECT_TRUE(entries.empty());
}

}  // namespace
