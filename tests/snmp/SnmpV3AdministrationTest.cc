// SNMPv3 user and access administration against a fresh simulated unit each.
#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "server/snmp/SnmpV3Administration.h"
#include "tests/snmp/SnmpTestSupport.h"

using namespace snmptest;

using fwtest::kSysDescr;

namespace {

// An empty priv selects authNoPriv, otherwise authPriv with DES. authProtocol must be the one the
// user was created with, so calls for md5user pass MD5 in place of the default SHA.
std::vector<std::string> ToolV3(const std::string& user, const std::string& auth,
                                const std::string& priv, const char* authProtocol = "SHA")
{
    std::vector<std::string> args{"-v3", "-u", user, "-a", authProtocol, "-A", auth};
    if (priv.empty()) {
        args.insert(args.end(), {"-l", "authNoPriv"});
    } else {
        args.insert(args.end(), {"-l", "authPriv", "-x", "DES", "-X", priv});
    }
    return args;
}
} // namespace

// Each test gets its own unit, unlike the shared one in SharedUnitTest, because tests here change
// pass phrases, groups and community access that a later test would need unchanged.
class SnmpV3AdministrationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_unit = std::make_unique<fwtest::SimulatedUnit>(StandardConfig());
        std::string error;
        ASSERT_TRUE(m_unit->Start(&error)) << error;
    }

    // The server's own user on the unit.
    CSnmpPreferences Own() const { return User(kShaUser, 1, kShaAuth, kShaPriv, m_unit->Port()); }
    // The administration works with the pass phrases given here. After a test changes those of its
    // own user, it must build a new one from updated preferences.
    CSnmpV3Administration Admin(const CSnmpPreferences& prefs) const
    {
        return CSnmpV3Administration(m_unit->Address().c_str(), prefs);
    }
    bool ToolCanGet(const std::vector<std::string>& auth) const
    {
        int status = -1;
        std::string value = ToolGet(auth, m_unit->Peer(), kSysDescr, &status);
        // SNMPv2c reports a refused read as a noSuchObject value, not an error.
        return status == 0 && value.find("Simulated unit") != std::string::npos;
    }

    std::unique_ptr<fwtest::SimulatedUnit> m_unit;
};

TEST_F(SnmpV3AdministrationTest, ListsUsersWithProtocolCodes)
{
    CSnmpVariableList cells;
    int32_t rows = 0;
    int32_t columns = 0;
    ASSERT_TRUE(Admin(Own()).GetSnmpUsmTable(cells, rows, columns).IsSuccess());
    ASSERT_EQ(columns, 5);
    ASSERT_EQ(rows, 3);
    ASSERT_EQ(cells.size(), 15u);
    std::map<std::string, std::pair<std::string, std::string>> users;
    for (int32_t r = 0; r < rows; ++r) {
        // Cells lie row by row, 5 to a row, so 3 users make 15 and the third row starts at index
        // 10. Column 0 is the name, 1 the authentication code, 3 the privacy code. Keying by name
        // makes the unit's row order irrelevant.
        size_t at = static_cast<size_t>(r * 5);
        users[cells[at].GetValue().str()] = {cells[at + 1].GetValue().str(),
                                             cells[at + 3].GetValue().str()};
    }
    // Authentication is 1 for MD5 and 2 for SHA; privacy is 1 for DES and 0 for none. A user the
    // table lacks would yield two empty texts and fail here.
    EXPECT_EQ(users[kMd5User], std::make_pair(std::string("1"), std::string("1")));
    EXPECT_EQ(users[kShaUser], std::make_pair(std::string("2"), std::string("1")));
    EXPECT_EQ(users[kMd5OnlyUser], std::make_pair(std::string("1"), std::string("0")));
}

TEST_F(SnmpV3AdministrationTest, CloneTakesTheSourcesGroupAndDeleteRemovesBoth)
{
    CSnmpV3Administration admin = Admin(Own());
    ASSERT_TRUE(admin.CloneSnmpUsmUser("clone1", kMd5User).IsSuccess());
    VxCore::CString group;
    ASSERT_TRUE(admin.GetUserVacmGroup("clone1", group).IsSuccess());
    EXPECT_STREQ(group, "fwAdmin");
    // A clone carries the source's keys.
    EXPECT_TRUE(ToolCanGet(ToolV3("clone1", kMd5Auth, kMd5Priv, "MD5")));

    // Own user refused without traffic; others go with their group row.
    EXPECT_EQ(admin.DeleteSnmpUsmUser(kShaUser).GetNumber(), 15072u);
    ASSERT_TRUE(admin.DeleteSnmpUsmUser("clone1").IsSuccess());
    EXPECT_FALSE(ToolCanGet(ToolV3("clone1", kMd5Auth, kMd5Priv, "MD5")));
    VxCore::CString gone("unchanged");
    // 15110 is the code a missing instance gives: the clone's group row is gone, not just its user
    // row.
    EXPECT_EQ(admin.GetUserVacmGroup("clone1", gone).GetNumber(), 15110u);
}

TEST_F(SnmpV3AdministrationTest, ChangePassPhrases)
{
    const std::string newAuth = "new-sha-auth-pass";
    const std::string newPriv = "new-sha-priv-pass";
    CSnmpV3Administration admin = Admin(Own());
    // The refusals come first: the change after them starts from the original pass phrase, which
    // shows that neither attempt altered it.
    EXPECT_EQ(admin.ChangeSnmpUsmAuthPassword(kMd5User, kShaAuth, newAuth.c_str()).GetNumber(),
              15092u);
    EXPECT_EQ(admin.ChangeSnmpUsmAuthPassword(kShaUser, "not-the-old-one", newAuth.c_str())
                  .GetNumber(),
              15093u);

    CResult changeResult = admin.ChangeSnmpUsmAuthPassword(kShaUser, kShaAuth, newAuth.c_str());
    ASSERT_TRUE(changeResult.IsSuccess()) << changeResult.GetNumber();
    // authNoPriv tests the authentication key alone, as the privacy pass phrase has not been
    // changed yet.
    EXPECT_TRUE(ToolCanGet(ToolV3(kShaUser, newAuth, "")));
    EXPECT_FALSE(ToolCanGet(ToolV3(kShaUser, kShaAuth, "")));

    CSnmpPreferences changed = Own();
    // After the change the old authentication pass phrase no longer works, so the next step needs
    // an administration made with the new one.
    changed.authPassword = newAuth.c_str();
    CSnmpV3Administration admin2 = Admin(changed);
    ASSERT_TRUE(admin2.ChangeSnmpUsmPrivPassword(kShaUser, kShaPriv, newPriv.c_str()).IsSuccess());
    EXPECT_TRUE(ToolCanGet(ToolV3(kShaUser, newAuth, newPriv)));
    EXPECT_FALSE(ToolCanGet(ToolV3(kShaUser, newAuth, kShaPriv)));

    // The server's own later sessions use the new pass phrases, not keys the
    // library kept from before.
    CSnmpPreferences current = changed;
    current.privPassword = newPriv.c_str();
    VxCore::CString group;
    EXPECT_TRUE(Admin(current).GetUserVacmGroup(kShaUser, group).IsSuccess());
    EXPECT_TRUE(Admin(Own()).GetUserVacmGroup(kShaUser, group).IsFailure());
}

TEST_F(SnmpV3AdministrationTest, ChangeMd5PassPhrases)
{
    const std::string newAuth = "new-md5-auth-pass";
    const std::string newPriv = "new-md5-priv-pass";
    CSnmpPreferences own = User(kMd5User, 0, kMd5Auth, kMd5Priv, m_unit->Port());
    // Privacy first and authentication second, the reverse of ChangePassPhrases. own must take the
    // new privacy pass phrase before the next call uses it.
    ASSERT_TRUE(Admin(own).ChangeSnmpUsmPrivPassword(kMd5User, kMd5Priv, newPriv.c_str())
                    .IsSuccess());
    own.privPassword = newPriv.c_str();
    ASSERT_TRUE(Admin(own).ChangeSnmpUsmAuthPassword(kMd5User, kMd5Auth, newAuth.c_str())
                    .IsSuccess());
    EXPECT_TRUE(ToolCanGet(ToolV3(kMd5User, newAuth, newPriv, "MD5")));
    EXPECT_FALSE(ToolCanGet(ToolV3(kMd5User, kMd5Auth, kMd5Priv, "MD5")));
}

TEST_F(SnmpV3AdministrationTest, VacmGroups)
{
    CSnmpV3Administration admin = Admin(Own());
    // The preset entry checks that the call adds to the list without repeating a group already in
    // it.
    std::vector<VxCore::CString> groups{"fwAdmin"};
    ASSERT_TRUE(admin.GetVacmGroupList(groups).IsSuccess());
    // Two users share fwAdmin: it appears once, after what the caller had.
    int admins = 0;
    bool readOnly = false;
    for (const VxCore::CString& g : groups) {
        // The comparison counts as 1 or 0, so a second fwAdmin would make the sum 2.
        admins += g == VxCore::CString("fwAdmin");
        readOnly = readOnly || g == VxCore::CString("fwReadOnly");
    }
    EXPECT_EQ(admins, 1);
    EXPECT_TRUE(readOnly);

    ASSERT_TRUE(admin.SetUserVacmGroup(kMd5User, "fwReadOnly").IsSuccess());
    VxCore::CString group;
    ASSERT_TRUE(admin.GetUserVacmGroup(kMd5User, group).IsSuccess());
    EXPECT_STREQ(group, "fwReadOnly");
    // Now read-only: a SET as that user is refused.
    std::vector<std::string> args = ToolV3(kMd5User, kMd5Auth, kMd5Priv, "MD5");
    args.insert(args.begin(), "-On");
    // The operands follow the options: the unit, then the OID, type s for a string and the value
    // x. The SET uses md5user's valid pass phrases, so the group is what stands in the way.
    args.insert(args.end(), {m_unit->Peer(), ".1.3.6.1.2.1.1.5.0", "s", "x"});
    EXPECT_NE(fwtest::RunSnmpTool("snmpset", args).status, 0);
}

TEST_F(SnmpV3AdministrationTest, NoAuthAndNoPrivOnlyForTheOwnUser)
{
    CSnmpV3Administration admin = Admin(User(kMd5User, 0, kMd5Auth, kMd5Priv, m_unit->Port()));
    // Both calls for another user are refused with 15092, and the read below shows that shauser's
    // keys still work.
    EXPECT_EQ(admin.SetNoPrivProtocol(kShaUser).GetNumber(), 15092u);
    EXPECT_EQ(admin.SetNoAuthProtocol(kShaUser).GetNumber(), 15092u);
    EXPECT_TRUE(ToolCanGet(ToolV3(kShaUser, kShaAuth, kShaPriv)));

    ASSERT_TRUE(admin.SetNoPrivProtocol(kMd5User).IsSuccess());
    // Without a privacy protocol an authPriv request must fail, while the same user still gets
    // through with authNoPriv.
    EXPECT_FALSE(ToolCanGet(ToolV3(kMd5User, kMd5Auth, kMd5Priv, "MD5")));
    EXPECT_TRUE(ToolCanGet(ToolV3(kMd5User, kMd5Auth, "", "MD5")));
}

TEST_F(SnmpV3AdministrationTest, DisableCommunityVersions)
{
    const std::vector<std::string> v1{"-v1", "-c", "public"};
    const std::vector<std::string> v2{"-v2c", "-c", "public"};
    // Without this starting check, the refusals below could pass on a unit that had not answered
    // v1 at all.
    ASSERT_TRUE(ToolCanGet(v1));
    CSnmpV3Administration admin = Admin(Own());
    ASSERT_TRUE(admin.DisableSnmpv1().IsSuccess());
    EXPECT_FALSE(ToolCanGet(v1));
    EXPECT_TRUE(ToolCanGet(v2));
    ASSERT_TRUE(admin.DisableSnmpv2().IsSuccess());
    EXPECT_FALSE(ToolCanGet(v2));
    // Nothing left to disable: no SET, success.
    EXPECT_TRUE(admin.DisableSnmpv2().IsSuccess());
    EXPECT_TRUE(ToolCanGet(ToolV3(kShaUser, kShaAuth, kShaPriv)));
}

TEST_F(SnmpV3AdministrationTest, UnreachableUnit)
{
    fwtest::DeadUnit dead;
    CSnmpPreferences prefs = User(kShaUser, 1, kShaAuth, kShaPriv, dead.Port());
    prefs.timeout = 200;
    prefs.retries = 0;
    CSnmpV3Administration admin(dead.Address().c_str(), prefs);
    CSnmpVariableList cells;
    // -7 is a value no table size can have, so finding it after the failure shows that rows was
    // not written.
    int32_t rows = -7;
    int32_t columns = -7;
    EXPECT_EQ(admin.GetSnmpUsmTable(cells, rows, columns).GetNumber(), 15096u);
    EXPECT_EQ(rows, -7);
    EXPECT_EQ(admin.CloneSnmpUsmUser("x", kMd5User).GetNumber(), 15096u);
}
