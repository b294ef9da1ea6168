// Holder load states and texts, the unit record, and one unit's holder cache.
#include <gtest/gtest.h>

#include "client/model/Holders.h"
#include "client/model/UnitAbstractionDataGroup.h"
#include "client/session/UnitInfo.h"

namespace {

// Checks the life of cached unit data: how a holder goes from not loaded through loading to loaded
// and back, which placeholder texts it shows meanwhile, and how a unit's record turns into display
// texts. Record() supplies the unit records for the CUnitInfo tests, which copy them in with
// CopyFrom() or compare against them with IsSameAs(). The group test covers the cache that owns
// holders by key, where invalidating chosen keys and invalidating everything have different
// effects on rows.
VxCore::UnitInfoEx Record(const char* ip, bool online, const char* upTime = "1:00")
{
    // Starting from a new CUnitInfo's record gives the fields not set below the same values that a
    // blank unit has.
    CUnitInfo blank;
    VxCore::UnitInfoEx r = blank.GetRecord();
    r.lUnitId = 1;
    r.lProductId = 1;
    r.bOnline = online;
    r.strIpAddress = CORBA::string_dup(ip);
    r.lConfigStatus = 0;
    r.strFriendlyName = CORBA::string_dup("front desk");
    r.strSysUpTime = CORBA::string_dup(upTime);
    r.strSoftwareVersion = CORBA::string_dup("4.2.1.67");
    return r;
}

TEST(UnitData, LoadStatesAndPlaceholders)
{
    CLastResult holder;
    EXPECT_EQ(holder.GetLastResultText(), "n/a");
    // BeginLoad() returns the state from before the call and marks an unloaded holder as loading.
    // The second call therefore sees kLoading, which tells a caller that a load has already begun.
    EXPECT_EQ(holder.BeginLoad(), CUnitData::kNotLoaded);
    EXPECT_EQ(holder.BeginLoad(), CUnitData::kLoading);
    EXPECT_EQ(holder.GetLastResultText(), "Loading");
    VxCore::LastResult value;
    value.strLastResult = CORBA::string_dup("Success");
    holder.SetFromStruct(value);
    // On a loaded holder BeginLoad() changes nothing, so the text stays available.
    EXPECT_EQ(holder.BeginLoad(), CUnitData::kLoaded);
    EXPECT_EQ(holder.GetLastResultText(), "Success");

    // A copy carries state and metadata link; the original is untouched by
    // later changes of the copy.
    CLastResult copy = holder;
    // This pointer is only a marker to compare by address. No real collection lies behind it, so
    // it must not be dereferenced.
    auto* info = reinterpret_cast<CAbstractionInfoCollection*>(&copy);
    copy.SetInfoCollection(info);
    copy.Invalidate();
    EXPECT_EQ(holder.GetLoadState(), CUnitData::kLoaded);
    EXPECT_EQ(copy.GetLastResultText(), "n/a");
    holder = copy;
    EXPECT_EQ(holder.GetInfoCollection(), info);
    EXPECT_EQ(holder.GetLoadState(), CUnitData::kNotLoaded);
}

TEST(UnitData, TextFunctions)
{
    EXPECT_EQ(CUnitData::GetSnmpVersionText(0), "SNMPv1");
    EXPECT_EQ(CUnitData::GetSnmpVersionText(1), "SNMPv2c");
    // The numbering has a gap: 2 has no text, and SNMPv3 is 3.
    EXPECT_EQ(CUnitData::GetSnmpVersionText(2), "n/a");
    EXPECT_EQ(CUnitData::GetSnmpVersionText(3), "SNMPv3");
    EXPECT_TRUE(CUnitData::IsYesText("Yes"));
    EXPECT_FALSE(CUnitData::IsYesText("yes"));
    EXPECT_EQ(CUnitData::GetTextOrEmpty(""), "<empty>");
    EXPECT_EQ(CUnitData::GetDhcpText(true), "DHCP");
    EXPECT_EQ(CUnitData::GetOnlineText(false), "Offline");
}

TEST(Holders, ConditionVersionAndAbsentStrings)
{
    CAbstractionCondition condition;
    // 0x1200 has the low byte 0x00 and is false, although the whole value is not zero; 0x101 has
    // the low byte 0x01 and is true.
    condition.SetFromValue(0x1200);
    EXPECT_FALSE(condition.IsTrue());  // only the low byte counts
    condition.SetFromValue(0x101);
    EXPECT_TRUE(condition.IsTrue());
    EXPECT_EQ(condition.GetLoadState(), CUnitData::kLoaded);

    CUnitVersion version;
    VxCore::UnitVersion absent;  // both strings absent
    version.SetFromStruct(absent);
    EXPECT_EQ(version.GetLoadState(), CUnitData::kLoaded);
    // Once loaded, an absent string reads as empty text, which keeps it apart from the "n/a" of
    // the default holder.
    EXPECT_EQ(version.GetSoftwareVersionText(), "");
    EXPECT_EQ(g_defaultUnitVersion.GetSoftwareVersionText(), "n/a");
}

TEST(UnitAbstractionDataGroup, InvalidateAllDropsRowCountsAndKeysInvalidateViews)
{
    CUnitAbstractionDataGroup group;
    CLastResult& scalar = group.GetScalar<CLastResult>(g_keyLastResult);
    scalar.SetFromStruct(VxCore::LastResult());
    // The same key gives the same object again, so a reference taken earlier sees later changes of
    // state.
    EXPECT_EQ(&group.GetScalar<CLastResult>(g_keyLastResult), &scalar);
    group.ResetRows<CLastResult>("rows", 3);
    ASSERT_EQ(group.GetRowCount("rows"), 3);
    group.GetRow<CLastResult>("rows", 2)->SetLoadState(CUnitData::kLoaded);
    // Three rows have the indexes 0 to 2; an index past the end gives null, so callers must check
    // the result.
    EXPECT_EQ(group.GetRow<CLastResult>("rows", 3), nullptr);

    // Invalidating by key resets the state of the rows but keeps them in place, and holders under
    // other keys stay loaded.
    group.InvalidateKeys({"rows"});
    EXPECT_EQ(group.GetRow<CLastResult>("rows", 2)->GetLoadState(), CUnitData::kNotLoaded);
    EXPECT_EQ(scalar.GetLoadState(), CUnitData::kLoaded);

    group.GetSipSignalingCondition().SetFromValue(1);
    group.InvalidateAll();
    EXPECT_EQ(scalar.GetLoadState(), CUnitData::kNotLoaded);
    EXPECT_EQ(group.GetSipSignalingCondition().GetLoadState(), CUnitData::kNotLoaded);
    // A changed unit type may have other rows: they are counted again.
    EXPECT_EQ(group.GetRowCount("rows"), 0);
}

TEST(UnitInfo, NewRecordIsOfflineAndShowsPlaceholders)
{
    CUnitInfo info;
    EXPECT_FALSE(info.IsOnline());
    EXPECT_EQ(info.GetStatusText(), "n/a");
    EXPECT_EQ(info.GetConfigurationStateText(), "n/a");
    EXPECT_EQ(info.GetSubnetText(), "n/a");
    // The nines show whether a failing call writes: without a version the first number stays as it
    // was.
    int v[4] = {9, 9, 9, 9};
    EXPECT_FALSE(info.GetSoftwareVersionNumbers(v));
    EXPECT_EQ(v[0], 9);
}

TEST(UnitInfo, ConfigurationStateTexts)
{
    // -1 has a text of its own, while 9 and -2 fall through to the marked fallback. 7 and 8 share
    // one text.
    const struct {
        long status;
        const char* text;
    } cases[] = {{-1, "Unknown"},
                 {0, "Ready"},
                 {1, "Download config. file in progress (Trap Boot)"},
                 {4, "Download config. file failed"},
                 {6, "Default configuration file"},
                 {7, "Reviewed by administrator"},
                 {8, "Reviewed by administrator"},
                 {9, "!!!!UNKNOWN!!!!"},
                 {-2, "!!!!UNKNOWN!!!!"}};
    for (const auto& c : cases) {
        VxCore::UnitInfoEx r = Record("10.1.2.30", true);
        r.lConfigStatus = c.status;
        CUnitInfo info;
        info.CopyFrom(r);
        EXPECT_EQ(info.GetConfigurationStateText(), c.text) << c.status;
    }
}

TEST(UnitInfo, ComparisonIgnoresOnlyTheUpTime)
{
    CUnitInfo info;
    info.CopyFrom(Record("10.1.2.30", true, "1:00"));
    EXPECT_TRUE(info.IsSameAs(Record("10.1.2.30", true, "2:00")));
    EXPECT_FALSE(info.IsSameAs(Record("10.1.2.30", false, "1:00")));
    VxCore::UnitInfoEx renamed = Record("10.1.2.30", true);
    // Only the case of one letter differs from the stored name, which is enough to count as a
    // change.
    renamed.strFriendlyName = CORBA::string_dup("Front desk");
    EXPECT_FALSE(info.IsSameAs(renamed));
    // An absent text counts as empty.
    VxCore::UnitInfoEx absent = Record("10.1.2.30", true);
    // The cast selects the char* assignment; a bare nullptr would fit several overloads of the
    // string member.
    absent.strSysName = static_cast<char*>(nullptr);
    EXPECT_TRUE(info.IsSameAs(absent));
}

TEST(UnitInfo, SubnetIsComputedOnceAndDroppedOnChange)
{
    CUnitInfo info;
    info.CopyFrom(Record("10.1.2.30", true));
    EXPECT_EQ(info.GetSubnetText(), "10.1.2");
    // The subnet has already been computed for the first address, so a copy that kept the old
    // result would still give 10.1.2 here.
    info.CopyFrom(Record("192.168.7.1", true));
    EXPECT_EQ(info.GetSubnetText(), "192.168.7");
    info.Invalidate();
    EXPECT_EQ(info.GetSubnetText(), "n/a");
    EXPECT_FALSE(info.IsLive());
}

TEST(UnitInfo, DottedTexts)
{
    EXPECT_EQ(FormatSubnet("10.1.2.30"), "10.1.2");
    // A subnet is the address without its last part, and it takes four parts to get one.
    EXPECT_EQ(FormatSubnet("10.1.2"), "Unknown");
    EXPECT_EQ(FormatSubnet(""), "Unknown");
    int v[4] = {0, 0, 0, 0};
    EXPECT_TRUE(ParseIpAddress(v, "192.168.1.7"));
    EXPECT_EQ(v[0], 192);
    EXPECT_EQ(v[3], 7);
    // The array still holds 192, 168, 1, 7 from the call before. The failing call writes the parts
    // it finds and sets the missing one to 0, so v[3] does not keep the 7.
    EXPECT_FALSE(ParseIpAddress(v, "192.168.1"));
    EXPECT_EQ(v[2], 1);
    EXPECT_EQ(v[3], 0);

    // Fewer than four parts still succeed, with zeros for the rest: "4.1" gives 4, 1, 0, 0. A
    // fifth part makes the call fail, yet the first four numbers are filled in.
    const struct {
        const char* version;
        bool result;
        int values[4];
    } versions[] = {{"4.1.2.67", true, {4, 1, 2, 67}}, {"4.1", true, {4, 1, 0, 0}}, {"4.1.2.67.9", false, {4, 1, 2, 67}}};
    for (const auto& c : versions) {
        VxCore::UnitInfoEx r = Record("10.1.2.30", true);
        r.strSoftwareVersion = CORBA::string_dup(c.version);
        CUnitInfo info;
        info.CopyFrom(r);
        // Starting at -1 tells a written zero from an element left alone.
        int n[4] = {-1, -1, -1, -1};
        EXPECT_EQ(info.GetSoftwareVersionNumbers(n), c.result) << c.version;
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(n[i], c.values[i]) << c.version << " " << i;
        }
    }
}

}  // namespace
