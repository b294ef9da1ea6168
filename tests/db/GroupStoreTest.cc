/*
 * Runs a group store on a test database and checks how it keeps groups, their instances, and the
 * links that tie a unit to one instance in each group. The fixture prepares the database before it
 * opens the store, and drops the store before the database goes. The tests act through the store
 * and use plain SQL to look at the tables or to damage them behind its back. That damage makes a
 * cascading delete fail partway, and the tables and the store's answers must then both be as
 * before.
 */
#include "tests/db/DbTestSupport.h"

#include "server/db/DbResults.h"
#include "server/db/GroupStore.h"

namespace {

class GroupStoreDb : public DbTest {
protected:
    void SetUp() override {
        // The base class must run first, because the store is opened on the database that User()
        // returns.
        DbTest::SetUp();
        m_store = std::make_unique<CGroupStore>();
        m_store->Open(User());
    }
    void TearDown() override {
        // The store goes before the base tears down, so it never outlives the database it was
        // opened on.
        m_store.reset();
        DbTest::TearDown();
    }
    // ASSERT macros need a function returning void, so a failure is only recorded here and the
    // test goes on with whatever id came back, -1 if the call left it untouched.
    int32_t AddGroup(const std::string& name) {
        int32_t id = -1;
        EXPECT_EQ(m_store->AddVirtualGroup(name, id), CResult(0)) << name;
        return id;
    }
    int32_t AddInstance(int32_t group, const std::string& name) {
        int32_t id = -1;
        EXPECT_EQ(m_store->AddGroupInstance(group, name, id), CResult(0)) << name;
        return id;
    }
    // Rows keep the order in which the store returns them. A group that does not exist gives
    // success and no rows, so an empty list does not tell an unknown group from an empty one.
    std::vector<std::string> Names(int32_t group) {
        std::vector<CGroupInstanceRecord> rows;
        EXPECT_EQ(m_store->GetGroupInstances(group, rows), CResult(0));
        std::vector<std::string> names;
        for (const auto& row : rows) names.push_back(row.m_NAME);
        return names;
    }
    std::unique_ptr<CGroupStore> m_store;
};

TEST_F(GroupStoreDb, NamesAreUniqueByExactBytes) {
    const int32_t site = AddGroup("Site");
    const int32_t lowerSite = AddGroup("site");
    // Both kinds of quote and a whole SQL statement must be stored as plain text. If the name were
    // pasted into the SQL, the insert would break or the table would be lost.
    const int32_t quoted = AddGroup("O'Brien's \"floor\"; DROP TABLE \"GROUP_INFO\"");
    EXPECT_NE(site, lowerSite);
    int32_t id = 0;
    EXPECT_EQ(m_store->AddVirtualGroup("Site", id), CResult(DbResult::kDataExists));
    EXPECT_EQ(m_store->SetVirtualGroup(site, "Site"), CResult(0));  // own name: nothing written
    // Unlike the line before, this name belongs to another group, so it is refused.
    EXPECT_EQ(m_store->SetVirtualGroup(site, "site"), CResult(DbResult::kDataExists));
    EXPECT_EQ(m_store->SetVirtualGroup(999, "x"), CResult(DbResult::kDataNotFound));
    ASSERT_EQ(m_store->SetVirtualGroup(quoted, "Floor 'B'"), CResult(0));
    std::vector<CGroupInfoRecord> groups;
    ASSERT_EQ(m_store->GetVirtualGroups(groups), CResult(0));
    ASSERT_EQ(groups.size(), 3u);
    // The renamed group was created third and is still third in the list.
    EXPECT_EQ(groups[2].m_NAME, "Floor 'B'");
    // Reads the table directly, to show that the rename reached the database and not just the
    // store's own answers.
    EXPECT_EQ(Column(User(), "SELECT \"NAME\" FROM \"GROUP_INFO\" ORDER BY \"GROUP_ID\""),
              (std::vector<std::string>{"Site", "site", "Floor 'B'"}));

    // Instance names are unique within their group only.
    const int32_t paris = AddInstance(site, "Paris");
    AddInstance(lowerSite, "Paris");
    EXPECT_EQ(m_store->AddGroupInstance(site, "Paris", id), CResult(DbResult::kDataExists));
    EXPECT_EQ(m_store->AddGroupInstance(999, "Paris", id), CResult(DbResult::kDataNotFound));
    const int32_t lyon = AddInstance(site, "Lyon");
    // Instances added later get higher ids.
    EXPECT_LT(paris, lyon);
    EXPECT_EQ(m_store->SetGroupInstance(site, lyon, "Paris"), CResult(DbResult::kDataExists));
    EXPECT_EQ(m_store->SetGroupInstance(site, 999, "x"), CResult(DbResult::kDataNotFound));
    ASSERT_EQ(m_store->SetGroupInstance(site, lyon, "Lyon 2"), CResult(0));
    EXPECT_EQ(Names(site), (std::vector<std::string>{"Paris", "Lyon 2"}));
    EXPECT_TRUE(Names(999).empty());

    CGroupInstanceRecord instance;
    ASSERT_EQ(m_store->GetGroupInstance(site, lyon, instance), CResult(0));
    EXPECT_EQ(instance.m_NAME, "Lyon 2");
    EXPECT_EQ(m_store->GetGroupInstance(site, 999, instance), CResult(DbResult::kDataNotFound));
    // The record still held the Lyon instance from the call before, so a failed lookup resets the
    // id to -1 instead of leaving old data behind.
    EXPECT_EQ(instance.m_INSTANCE_ID, -1);
}

TEST_F(GroupStoreDb, LinksHoldOneInstancePerGroupAndUnit) {
    const int32_t site = AddGroup("Site");
    const int32_t role = AddGroup("Role");
    const int32_t paris = AddInstance(site, "Paris");
    const int32_t lyon = AddInstance(site, "Lyon");
    const int32_t edge = AddInstance(role, "Edge");
    const std::string mac = "02005EA1B2C3";
    const std::string quotedMac = "02'005EA1B2C3";

    // Both ends of a link are checked: an unknown instance is refused here and an unknown group on
    // the next line.
    EXPECT_EQ(m_store->LinkUnitToVirtualGroup(mac, site, 999), CResult(DbResult::kDataNotFound));
    EXPECT_EQ(m_store->LinkUnitToVirtualGroup(mac, 999, paris), CResult(DbResult::kDataNotFound));
    ASSERT_EQ(m_store->LinkUnitToVirtualGroup(mac, site, paris), CResult(0));
    ASSERT_EQ(m_store->LinkUnitToVirtualGroup(mac, site, lyon), CResult(0));  // moves
    ASSERT_EQ(m_store->LinkUnitToVirtualGroup(mac, role, edge), CResult(0));
    ASSERT_EQ(m_store->LinkUnitToVirtualGroup(quotedMac, site, paris), CResult(0));
    int32_t instance = 0;
    ASSERT_EQ(m_store->GetUnitGroupInstance(mac, site, instance), CResult(0));
    EXPECT_EQ(instance, lyon);
    ASSERT_EQ(m_store->GetUnitGroupInstance(quotedMac, site, instance), CResult(0));
    EXPECT_EQ(instance, paris);
    // Four links succeeded, but the second replaced the first, as a unit has one instance per
    // group. Left are mac in both groups and quotedMac in one.
    EXPECT_EQ(Count(User(), "GROUP_UNIT_INSTANCE"), 3);

    ASSERT_EQ(m_store->UnlinkUnitFromVirtualGroup(mac, role), CResult(0));
    ASSERT_EQ(m_store->UnlinkUnitFromVirtualGroup(mac, role), CResult(0));  // no link: still fine
    EXPECT_EQ(m_store->UnlinkUnitFromVirtualGroup(mac, 999), CResult(DbResult::kDataNotFound));
    ASSERT_EQ(m_store->GetUnitGroupInstance(mac, role, instance), CResult(0));
    // A missing link is reported as success with instance -1, whereas an unknown group is an
    // error.
    EXPECT_EQ(instance, -1);
    EXPECT_EQ(m_store->GetUnitGroupInstance(mac, 999, instance), CResult(DbResult::kDataNotFound));

    ASSERT_EQ(m_store->RemoveAllLink(quotedMac), CResult(0));
    ASSERT_EQ(m_store->RemoveAllLink("no links"), CResult(0));
    // One of the three links went with the unlink and one with RemoveAllLink, which leaves mac's
    // link in the first group.
    EXPECT_EQ(Column(User(), "SELECT \"UNIT_MAC_ADDRESS\" FROM \"GROUP_UNIT_INSTANCE\""), std::vector<std::string>{mac});
}

TEST_F(GroupStoreDb, DeletesCascadeAndAFailedCascadeLeavesEverything) {
    const int32_t site = AddGroup("Site");
    const int32_t other = AddGroup("Other");
    const int32_t paris = AddInstance(site, "Paris");
    const int32_t lyon = AddInstance(site, "Lyon");
    const int32_t kept = AddInstance(other, "Kept");
    ASSERT_EQ(m_store->LinkUnitToVirtualGroup("A", site, paris), CResult(0));
    ASSERT_EQ(m_store->LinkUnitToVirtualGroup("B", site, lyon), CResult(0));
    ASSERT_EQ(m_store->LinkUnitToVirtualGroup("A", other, kept), CResult(0));

    // The group's row vanished behind the store's back: its last delete
    // fails, so the links and instances deleted before it come back.
    Exec(User(), "DELETE FROM \"GROUP_INFO\" WHERE \"GROUP_ID\" = ?", {site});
    EXPECT_EQ(m_store->DeleteVirtualGroup(site), CResult(DbResult::kDataNotFound));
    // All three links are still there, including the two that belong to the group.
    EXPECT_EQ(Count(User(), "GROUP_UNIT_INSTANCE"), 3);
    EXPECT_EQ(Count(User(), "GROUP_INSTANCE"), 3);
    EXPECT_EQ(Names(site), (std::vector<std::string>{"Paris", "Lyon"}));
    int32_t instance = 0;
    ASSERT_EQ(m_store->GetUnitGroupInstance("B", site, instance), CResult(0));
    EXPECT_EQ(instance, lyon);
    // Puts the row back under its old id, so that the rest of the test can delete the group
    // normally.
    Exec(User(), "INSERT INTO \"GROUP_INFO\" (\"GROUP_ID\", \"NAME\") VALUES (?, 'Site')", {site});

    ASSERT_EQ(m_store->DeleteGroupInstance(site, paris), CResult(0));
    EXPECT_EQ(Names(site), std::vector<std::string>{"Lyon"});
    // Unit A was linked to the deleted instance, so its link in this group is gone. Its link in
    // the other group is untouched, as the final table check shows.
    ASSERT_EQ(m_store->GetUnitGroupInstance("A", site, instance), CResult(0));
    EXPECT_EQ(instance, -1);
    EXPECT_EQ(m_store->DeleteGroupInstance(site, paris), CResult(DbResult::kDataNotFound));

    ASSERT_EQ(m_store->DeleteVirtualGroup(site), CResult(0));
    EXPECT_EQ(m_store->DeleteVirtualGroup(site), CResult(DbResult::kDataNotFound));
    EXPECT_TRUE(Names(site).empty());
    EXPECT_EQ(Column(User(), "SELECT \"NAME\" FROM \"GROUP_INSTANCE\""), std::vector<std::string>{"Kept"});
    EXPECT_EQ(Column(User(), "SELECT \"UNIT_MAC_ADDRESS\" FROM \"GROUP_UNIT_INSTANCE\""), std::vector<std::string>{"A"});

    // A database error mid-cascade: reported as an internal error, nothing lost.
    Exec(User(), "DROP TABLE \"GROUP_INFO\"");
    // A missing row gave "data not found" above; a missing table makes the statement itself fail,
    // which gives the internal error.
    EXPECT_EQ(m_store->DeleteVirtualGroup(other), CResult(DbResult::kInternalError));
    EXPECT_EQ(Count(User(), "GROUP_UNIT_INSTANCE"), 1);
    EXPECT_EQ(Names(other), std::vector<std::string>{"Kept"});
}

// An instance's delete takes its links with it in one transaction: when the
// instance row cannot be deleted, its links stay, in the table and for the
// store's readers.
TEST_F(GroupStoreDb, AFailedInstanceDeleteKeepsItsLinks) {
    const int32_t site = AddGroup("Site");
    const int32_t paris = AddInstance(site, "Paris");
    ASSERT_EQ(m_store->LinkUnitToVirtualGroup("A", site, paris), CResult(0));
    ASSERT_EQ(m_store->LinkUnitToVirtualGroup("B", site, paris), CResult(0));

    // With the instance row gone but its links in place, the links can be deleted and the instance
    // cannot, so the failure comes after work that has to be undone.
    Exec(User(), "DELETE FROM \"GROUP_INSTANCE\" WHERE \"INSTANCE_ID\" = ?", {paris});
    EXPECT_EQ(m_store->DeleteGroupInstance(site, paris), CResult(DbResult::kDataNotFound));
    EXPECT_EQ(Count(User(), "GROUP_UNIT_INSTANCE"), 2);
    for (const char* mac : {"A", "B"}) {
        // Starts at -1, the value for "no link", so the check passes only if the call really fills
        // in the instance.
        int32_t instance = -1;
        ASSERT_EQ(m_store->GetUnitGroupInstance(mac, site, instance), CResult(0));
        EXPECT_EQ(instance, paris) << mac;
    }
}

} // namespace
