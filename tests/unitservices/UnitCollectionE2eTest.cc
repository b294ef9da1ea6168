// The unit-collection module of the real server, reached as a client
// reaches it: units, detection, preferences, groups, hierarchies, filters.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "client/session/Fleetwarden.h"
#include "platform/paths/Paths.h"
#include "tests/e2e/E2eEnvironment.h"
#include "tests/fixtures/db/PgCluster.h"
#include "tests/fixtures/db/TestDataSources.h"
#include "tests/fixtures/snmp/DemoUnit.h"

namespace {

// Only the database engine is set here; the other options keep their defaults. The outage test
// asks EngineFromEnv again to decide whether there is a server to stop, so both places have to
// take the engine from the same source.
CE2eWorld::Options ServerOptions()
{
    CE2eWorld::Options options;
    options.engine = fw::test::EngineFromEnv();
    return options;
}

// Runs during static initialisation, so the environment is registered before main starts the
// tests. GoogleTest takes ownership of the object passed in, so nothing here may delete it; the
// variable only gives the call a place at namespace scope.
const ::testing::Environment* const g_environment =
    ::testing::AddGlobalTestEnvironment(new CE2eServerEnvironment(ServerOptions()));

// One world is shared by the tests below. A test that changes one of its units has to put back
// what others compare, as the friendly name "classic" is put back after a rename; tests with
// heavier changes register a unit of their own.
CE2eWorld& World()
{
    return CE2eServerEnvironment::World();
}

VxCore::UnitCollectionEx_ptr Units()
{
    return CE2eServerEnvironment::Session().GetUnitCollectionEx();
}

// Gives the text of a WardenException, or "no exception" when the call returns, so refusals and
// successes can be compared as plain strings in the same table.
std::string Warden(const std::function<void()>& call)
{
    return Raised<VxCore::WardenException>(call);
}

// Operations that declare no user exception refuse with a system exception:
// its name, minor code and completion, as outside clients are told them.
std::string SystemRaised(const std::function<void()>& call)
{
    // CORBA::SystemException derives from CORBA::Exception, so it has to be caught first; the
    // other way round the general handler would take it and the minor code would be lost.
    try {
        call();
    } catch (const CORBA::SystemException& e) {
        // "0x" and eight hex digits need 11 characters with the terminator, so 16 are enough for a
        // 32-bit minor code.
        char minor[16];
        std::snprintf(minor, sizeof minor, "0x%08X", static_cast<unsigned>(e.minor()));
        const char* completed = e.completed() == CORBA::COMPLETED_NO    ? "no"
                                : e.completed() == CORBA::COMPLETED_YES ? "yes"
                                                                        : "maybe";
        // Minor code 0x46570001 with COMPLETED_NO gives "BAD_PARAM 0x46570001 completed no", the
        // form of the constants below.
        return std::string(e._name()) + " " + minor + " completed " + completed;
    } catch (const CORBA::Exception& e) {
        return std::string("other exception: ") + e._name();
    }
    return "no exception";
}

// These five refusals share the exception name and completion and differ only in the minor code,
// which is therefore what tells a test which check turned the call down.
const std::string kBadMacAddress = "BAD_PARAM 0x46570001 completed no";
const std::string kUnitNotFound = "BAD_PARAM 0x46570002 completed no";
const std::string kAuthPassTooShort = "BAD_PARAM 0x46570003 completed no";
const std::string kPrivPassTooShort = "BAD_PARAM 0x46570004 completed no";
const std::string kBadSecurityLevel = "BAD_PARAM 0x46570005 completed no";

// Asks the server anew on each call, so a list taken before an operation can be compared with one
// taken after it. The _var frees the returned sequence; the MAC addresses are copied into strings
// before that happens.
std::vector<std::string> UnitMacs()
{
    VxCore::SeqUnitIdEntry_var units;
    Units()->GetUnits(units.out());
    std::vector<std::string> macs;
    for (CORBA::ULong i = 0; i < units->length(); ++i) macs.push_back(units[i].strMacAddress.in());
    return macs;
}

// Looks for an exact match in the server's list, so it answers false for an absent unit where the
// single-unit reads would throw. This is how the tests show that a refused add stored nothing and
// that a delete took effect.
bool Registered(const std::string& mac)
{
    for (const std::string& m : UnitMacs())
        if (m == mac) return true;
    return false;
}

// A unit of its own for a test that changes it: a gen5 unit on the demo
// port (so the types' defaults reach it) with the SNMPv3 user fwadmin.
std::unique_ptr<fwtest::SimulatedUnit> StartOwnUnit(const std::string& mac)
{
    fwtest::SnmpUnitConfig config = fwtest::DemoUnitConfig("gen5", mac);
    // The name, protocols and pass phrases have to agree with V3Prefs and with the phrases the
    // tests send. If one side changes alone, the SNMPv3 reads of this unit fail.
    config.users.push_back({"fwadmin", "SHA", "fwadmin-auth-1", "DES", "fwadmin-priv-1", "fwAdmin"});
    // The types' default preferences name this port, so a unit on it can be read before it has
    // preferences of its own.
    config.port = World().DemoPort();
    auto unit = std::make_unique<fwtest::SimulatedUnit>(config);
    std::string error;
    // EXPECT rather than ASSERT, because ASSERT returns without a value and so cannot be used in a
    // function that returns one. A unit that fails to start is still handed back, with the failure
    // recorded.
    EXPECT_TRUE(unit->Start(&error)) << error;
    // The caller owns the simulator and has to keep it for as long as the server is meant to reach
    // it; destroying it early would turn later refreshes into failures.
    return unit;
}

// Fills in a complete record so that tests name only the type, address and friendly name. Some
// values are there to be ignored: the server replaces the product id with the type's own, and the
// SNMP version 3 given here reads back as 1 for a new unit of type 2.
VxCore::UnitInfo NewUnitInfo(int32_t unitType, const std::string& address, const char* name)
{
    fwtest::RequireUnitAddress(address);
    VxCore::UnitInfo info;
    info.lUnitId = unitType;
    info.lProductId = 77;
    info.bOnline = true;
    info.strIpAddress = address.c_str();
    info.lConfigStatus = 0;
    info.strFriendlyName = name;
    info.strSysName = "";
    info.strSysLocation = "";
    info.strSysContact = "";
    info.strSysDescription = "";
    info.strSysUpTime = "";
    info.strSysObjectId = "";
    info.lSnmpVersion = 3;
    return info;
}

// Preferences for the user that StartOwnUnit creates. Pass phrases are not part of this structure:
// they go through SetAuthPassword and SetPrivacyPassword for a registered unit, or as separate
// arguments for detection. Tests take this as a valid base and change one or two fields.
VxCore::UnitSnmpPref V3Prefs(uint16_t port)
{
    VxCore::UnitSnmpPref pref;
    pref.lRemotePort = port;
    pref.lSnmpVersion = 3;
    pref.lTimeout = 1000;
    pref.lRetries = 1;
    pref.strCommunityName = "";
    pref.lMaxRepetitions = 10;
    pref.lNonRepeaters = 0;
    pref.strSecurityName = "fwadmin";
    pref.strContextName = "";
    pref.lAuthProtocol = 1;   // SHA
    pref.lPrivProtocol = 0;   // DES
    pref.lSecurityLevel = 3;  // authPriv
    return pref;
}

// ---------------------------------------------------------------------------

TEST(Units, ListAndReadFromMemory)
{
    VxCore::SeqUnitIdEntry_var units;
    Units()->GetUnits(units.out());
    // Reading a missing key from the map creates it with 0. A unit absent from the list therefore
    // shows as type 0 and fails the comparison with 1 or 2, without a separate lookup.
    std::map<std::string, int32_t> types;
    for (CORBA::ULong i = 0; i < units->length(); ++i) types[units[i].strMacAddress.in()] = units[i].lUnitId;
    EXPECT_EQ(types[World().Mac("classic")], 1);
    EXPECT_EQ(types[World().Mac("gen5")], 2);
    EXPECT_EQ(types[World().DeadMac()], 1);

    CORBA::Long type = 0;
    Units()->GetUnitId(World().Mac("gen5").c_str(), type);
    EXPECT_EQ(type, 2);

    VxCore::UnitInfo_var info;
    // The false asks for the stored record without contacting the unit; true, used in the next
    // test, refreshes it from the unit first.
    Units()->GetUnitInfo(World().Mac("classic").c_str(), false, info.out());
    EXPECT_EQ(info->lUnitId, 1);
    EXPECT_EQ(info->lProductId, 1);
    EXPECT_STREQ(info->strIpAddress.in(), World().Unit("classic").Address().c_str());
    EXPECT_STREQ(info->strFriendlyName.in(), "classic");
    EXPECT_EQ(info->lSnmpVersion, 1);  // its own preferences: SNMPv2c
}

// A refresh has two outcomes to check. When the unit answers, the new values are returned and also
// stored; when it is silent, the call throws, yet the registry still records the unit as offline,
// which the last read without refresh shows.
TEST(Units, RefreshReadsTheUnitAndASilentUnitGoesOffline)
{
    VxCore::UnitInfoEx_var info;
    Units()->GetUnitInfoEx(World().Mac("gen5").c_str(), true, info.out());
    EXPECT_TRUE(info->bOnline);
    // Compared with what the simulator serves, so the text is proven to come from the unit and may
    // change in the demo configuration without touching this test.
    EXPECT_STREQ(info->strSysDescription.in(), ServedValue(World().Unit("gen5"), ".1.3.6.1.2.1.1.1.0").c_str());
    EXPECT_STREQ(info->strSysObjectId.in(), ".1.3.6.1.4.1.4935.20.2.2");
    EXPECT_STREQ(info->strSoftwareVersion.in(), "5.0.3");
    // Stored: a read without refresh shows the same.
    VxCore::UnitInfoEx_var stored;
    Units()->GetUnitInfoEx(World().Mac("gen5").c_str(), false, stored.out());
    EXPECT_STREQ(stored->strSoftwareVersion.in(), "5.0.3");
    EXPECT_STREQ(stored->strSysDescription.in(), info->strSysDescription.in());

    const std::string dead = World().DeadMac();
    // The same silence is reported through different exception types: GetUnitInfo raises the
    // general WardenException and GetUnitInfoEx raises SnmpTimeOutException. A client has to catch
    // the one that belongs to the method it calls, though the text is the same.
    EXPECT_EQ(Warden([&] {
                  VxCore::UnitInfo_var i;
                  Units()->GetUnitInfo(dead.c_str(), true, i.out());
              }),
              "Timeout error");
    EXPECT_EQ(Raised<VxCore::SnmpTimeOutException>([&] {
                  VxCore::UnitInfoEx_var i;
                  Units()->GetUnitInfoEx(dead.c_str(), true, i.out());
              }),
              "Timeout error");
    VxCore::UnitInfo_var after;
    Units()->GetUnitInfo(dead.c_str(), false, after.out());
    EXPECT_FALSE(after->bOnline);
}

// The three texts have to arrive in two places: at the unit, checked through the values it serves,
// and in the stored record, read without a refresh. The arguments go name, location, contact,
// while the matching system objects are numbered 5, 6 and 4.
TEST(Units, SystemTextsAreWrittenToTheUnitAndKept)
{
    const std::string mac = World().Mac("classic");
    Units()->SetSnmpSysInfo(mac.c_str(), "vx-bench-7", "Rack 3, room 12", "ops@example.test");
    EXPECT_EQ(ServedValue(World().Unit("classic"), ".1.3.6.1.2.1.1.5.0"), "vx-bench-7");
    EXPECT_EQ(ServedValue(World().Unit("classic"), ".1.3.6.1.2.1.1.6.0"), "Rack 3, room 12");
    EXPECT_EQ(ServedValue(World().Unit("classic"), ".1.3.6.1.2.1.1.4.0"), "ops@example.test");
    VxCore::UnitInfo_var info;
    Units()->GetUnitInfo(mac.c_str(), false, info.out());
    EXPECT_STREQ(info->strSysName.in(), "vx-bench-7");
    EXPECT_STREQ(info->strSysLocation.in(), "Rack 3, room 12");
    EXPECT_STREQ(info->strSysContact.in(), "ops@example.test");

    Units()->SetFriendlyName(mac.c_str(), "front desk");
    // Calling out() on a _var releases the record it already holds, so one variable can take
    // several replies without leaking the earlier ones.
    Units()->GetUnitInfo(mac.c_str(), false, info.out());
    EXPECT_STREQ(info->strFriendlyName.in(), "front desk");
    // The world's unit gets its name back because ListAndReadFromMemory expects "classic", and
    // tests may run in another order.
    Units()->SetFriendlyName(mac.c_str(), "classic");

    EXPECT_EQ(Warden([&] { Units()->SetSnmpSysInfo(World().DeadMac().c_str(), "a", "b", "c"); }), "Timeout error");
}

TEST(Units, InvalidMacAddressesAreRefusedAndAddNothing)
{
    const size_t before = UnitMacs().size();
    const std::string huge(1 << 20, 'A');
    // A valid key is twelve upper-case hex digits. The cases are an empty key, eleven digits,
    // thirteen digits, a letter beyond F, a form with colons, and 1 MB of valid digits that is
    // wrong only in its length.
    const std::vector<std::string> bad = {"", "02005EA1E00", "02005EA1E0011", "02005EA1E00G", "02:00:5E:A1:E0:01",
                                          huge};
    const VxCore::UnitInfo info = NewUnitInfo(1, "127.0.0.1", "bad");
    for (const std::string& mac : bad) {
        // Keeps a failure message short; without the cut, the 1 MB case would print its whole key.
        const std::string label = mac.substr(0, 20);
        EXPECT_EQ(Warden([&] {
                      CORBA::Long t;
                      Units()->GetUnitId(mac.c_str(), t);
                  }),
                  "Unknown MacAddress.")
            << label;
        EXPECT_EQ(Warden([&] { Units()->AddUnitInfo(mac.c_str(), info); }), "Unknown MacAddress.") << label;
        EXPECT_EQ(Warden([&] { Units()->LinkUnitToVirtualGroup(mac.c_str(), 0, 0); }), "Unknown MacAddress.")
            << label;
        EXPECT_EQ(Warden([&] { Units()->UploadConfigFile(mac.c_str()); }), "Unknown MacAddress.") << label;
        // The pass phrase is long enough to be accepted, so the address is the only thing left to
        // refuse.
        EXPECT_EQ(SystemRaised([&] { Units()->SetAuthPassword(mac.c_str(), "long enough phrase"); }), kBadMacAddress)
            << label;
        // Level 7 is invalid as well and would give kBadSecurityLevel on a registered unit.
        // Getting kBadMacAddress shows that the address is checked before the level.
        EXPECT_EQ(SystemRaised([&] { Units()->SetSecurityLevel(mac.c_str(), 7); }), kBadMacAddress) << label;
    }
    EXPECT_EQ(UnitMacs().size(), before);

    // The key has one form only: lower case is refused too.
    std::string lower = World().Mac("gen5");
    // std::tolower is undefined for negative values other than EOF, which a plain char may hold,
    // hence the step through unsigned char.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    CORBA::Long type = 0;
    EXPECT_EQ(Warden([&] { Units()->GetUnitId(lower.c_str(), type); }), "Unknown MacAddress.");
    // A well-formed key of an unregistered unit gets a different text from a malformed one, so a
    // client can tell a typing error from an absent unit.
    EXPECT_EQ(Warden([&] { Units()->GetUnitId("02005EA1FFFF", type); }), "Unit not found in Fleetwarden collection");
}

// What a client names is checked before anything is stored: addresses are
// dotted IPv4, names that do not fit their column are refused with its
// bound (never cut), protocols are those the server speaks. The writes go
// to a unit of the test's own: one that stored anyway would spoil no other
// test's unit.
TEST(Units, RefusedInputsStoreNothing)
{
    // Two keys with separate roles: this one is used only by the adds that must be refused and has
    // to stay unregistered, while the next belongs to a real record that the refused writes must
    // leave unchanged.
    const std::string mac = "02005EA1A0B1";
    const std::string registered = "02005EA1A0B6";
    Units()->AddUnitInfo(registered.c_str(), NewUnitInfo(2, "127.1.0.9", "refusals"));
    const std::string huge(1 << 20, 'n');
    // Tries to add a unit with the given address and name and returns the refusal. The extended
    // record is a separate structure, so the common fields are copied over one by one from a plain
    // record.
    auto addEx = [&](const std::string& address, const std::string& name) {
        VxCore::UnitInfoEx info;
        const VxCore::UnitInfo plain = NewUnitInfo(2, address, name.c_str());
        info.lUnitId = plain.lUnitId;
        info.lProductId = plain.lProductId;
        info.bOnline = plain.bOnline;
        info.strIpAddress = plain.strIpAddress;
        info.lConfigStatus = plain.lConfigStatus;
        info.strFriendlyName = plain.strFriendlyName;
        info.strSysName = info.strSysLocation = info.strSysContact = "";
        info.strSysDescription = info.strSysUpTime = info.strSysObjectId = "";
        info.lSnmpVersion = 1;
        info.strSoftwareVersion = info.strHardwareVersion = "";
        return Warden([&] { Units()->AddUnitInfoEx(mac.c_str(), info); });
    };
    // Port, level and user stay valid, so only the protocol pair passed in can cause a refusal.
    // Authentication 1 with privacy 0 is the accepted pair that the cases depart from.
    auto prefs = [&](CORBA::Long auth, CORBA::Long priv) {
        VxCore::UnitSnmpPref pref = V3Prefs(161);
        pref.lAuthProtocol = auth;
        pref.lPrivProtocol = priv;
        return pref;
    };
    const std::string longName = "The friendly name is longer than 50 characters.";
    const std::string longGroup = "The name is longer than 255 characters.";
    // This bound counts bytes, because the name becomes a file name: filters are stored as the
    // name plus ".fil", and 251 + 4 gives 255, the usual limit of file systems. The friendly
    // name's bound of 50 counts characters instead, as the end of this test shows.
    const std::string longFile = "The name is longer than 251 bytes.";
    // The calls are wrapped in std::function so that building the table runs none of them; they
    // run in the loop, after the state before them has been read. Most lengths sit one past their
    // bound (51, 256 and 252), and the 1 MB values check that size alone does no harm.
    const struct {
        const char* label;
        std::function<std::string()> call;
        std::string text;
    } cases[] = {
        {"address not an address", [&] { return addEx("not-an-ip", "x"); }, "Unknown host"},
        {"address of three parts", [&] { return addEx("127.0.1", "x"); }, "Unknown host"},
        {"address of 1 MB", [&] { return addEx(huge, "x"); }, "Unknown host"},
        {"friendly name of 51", [&] { return addEx("127.1.0.9", std::string(51, 'n')); }, longName},
        {"friendly name of 1 MB", [&] { return addEx("127.1.0.9", huge); }, longName},
        {"friendly name set, 51",
         [&] { return Warden([&] { Units()->SetFriendlyName(registered.c_str(), std::string(51, 'n').c_str()); }); },
         longName},
        {"virtual group of 1 MB",
         [&] {
             return Warden([&] {
                 VxCore::VirtualGroupInfo_var group;
                 Units()->AddVirtualGroup(huge.c_str(), group.out());
             });
         },
         longGroup},
        {"virtual group renamed, 256",
         [&] { return Warden([&] { Units()->SetVirtualGroup(0, std::string(256, 'g').c_str()); }); }, longGroup},
        {"group instance of 256",
         [&] {
             return Warden([&] {
                 VxCore::GroupInstanceInfo_var instance;
                 // The answer is about the name and not about group 0, so the length is judged
                 // before the group matters. An unknown group would otherwise give "Data not
                 // found.".
                 Units()->AddGroupInstance(0, std::string(256, 'i').c_str(), instance.out());
             });
         },
         longGroup},
        {"hierarchy of 252 bytes",
         [&] { return Warden([&] { Units()->AddHierarchy(std::string(252, 'h').c_str(), VxCore::SeqGroupId()); }); },
         longFile},
        {"filter of 1 MB",
         [&] { return Warden([&] { Units()->AddFilter(huge.c_str(), VxCore::SeqFilterCondition()); }); }, longFile},
        {"privacy protocol 1",
         [&] { return Warden([&] { Units()->SetUnitSnmpPref(registered.c_str(), prefs(1, 1)); }); },
         "Bad security privacy protocol value. (1)"},
        {"authentication protocol 2",
         [&] { return Warden([&] { Units()->SetUnitSnmpPref(registered.c_str(), prefs(2, 0)); }); },
         "Bad security auth. protocol value. (2)"},
        {"detection with privacy protocol 3",
         [&] {
             return Warden([&] {
                 CORBA::String_var found;
                 VxCore::UnitInfoEx_var info;
                 CORBA::Boolean detected = false;
                 Units()->DetectUnitInfoExWithSnmpPrefInfo("127.1.0.9", prefs(1, 3), "auth pass phrase",
                                                           "priv pass phrase", found.out(), info.out(), detected);
             });
         },
         "Bad security privacy protocol value. (3)"},
    };
    // Has to be read after the unit is added and before the loop, since these two records are what
    // the state after the refusals is compared with.
    VxCore::UnitSnmpPref_var before;
    Units()->GetUnitSnmpPref(registered.c_str(), before.out());
    VxCore::UnitInfoEx_var unitBefore;
    Units()->GetUnitInfoEx(registered.c_str(), false, unitBefore.out());
    for (const auto& c : cases) {
        EXPECT_EQ(c.call(), c.text) << c.label;
    }
    EXPECT_FALSE(Registered(mac));
    VxCore::UnitSnmpPref_var after;
    Units()->GetUnitSnmpPref(registered.c_str(), after.out());
    // The structures have no comparison operator, so the fields are compared singly. All refused
    // preference writes sent V3Prefs values, so even a partly stored one would show in a field
    // such as the port or the security name.
    EXPECT_EQ(after->lRemotePort, before->lRemotePort);
    EXPECT_EQ(after->lSnmpVersion, before->lSnmpVersion);
    EXPECT_EQ(after->lTimeout, before->lTimeout);
    EXPECT_EQ(after->lRetries, before->lRetries);
    EXPECT_STREQ(after->strCommunityName.in(), before->strCommunityName.in());
    EXPECT_STREQ(after->strSecurityName.in(), before->strSecurityName.in());
    EXPECT_EQ(after->lSecurityLevel, before->lSecurityLevel);
    EXPECT_EQ(after->lPrivProtocol, before->lPrivProtocol);
    EXPECT_EQ(after->lAuthProtocol, before->lAuthProtocol);
    VxCore::UnitInfoEx_var unitAfter;
    Units()->GetUnitInfoEx(registered.c_str(), false, unitAfter.out());
    EXPECT_STREQ(unitAfter->strFriendlyName.in(), unitBefore->strFriendlyName.in());
    Units()->DeleteUnitInfo(registered.c_str());
    // The refused group had a 1 MB name. Checking the length of the listed names also catches a
    // server that cut the name to fit and stored the rest.
    VxCore::SeqVirtualGroupInfo_var groups;
    Units()->GetVirtualGroups(groups.out());
    for (CORBA::ULong i = 0; i < groups->length(); ++i)
        EXPECT_LE(std::strlen(groups[i].strName.in()), 255u);

    // A name of 50 characters fits whatever its bytes.
    std::string fifty;
    // The two bytes are one character in UTF-8, so the name has 50 characters but 100 bytes. It
    // has to be accepted and returned whole, which a limit counted in bytes would prevent.
    for (int i = 0; i < 50; ++i) fifty += "\xc3\xa9";
    EXPECT_EQ(addEx("127.1.0.9", fifty), "no exception");
    VxCore::UnitInfoEx_var added;
    Units()->GetUnitInfoEx(mac.c_str(), false, added.out());
    EXPECT_EQ(std::string(added->strFriendlyName.in()), fifty);
    Units()->DeleteUnitInfo(mac.c_str());
}

TEST(Units, AddReplaceAndDeleteWithoutDetection)
{
    // The tests that register units use keys of their own, so a record left behind by one failed
    // test does not get in the way of another.
    const std::string mac = "02005EA1A0A1";
    // Type 99 does not exist. The type is looked up before anything is stored, since the product
    // id and the default preferences come from it.
    EXPECT_EQ(Warden([&] { Units()->AddUnitInfo(mac.c_str(), NewUnitInfo(99, "127.1.0.9", "x")); }),
              "Unit ID not found");
    EXPECT_FALSE(Registered(mac));

    Units()->AddUnitInfo(mac.c_str(), NewUnitInfo(2, "127.1.0.9", "spare"));
    ASSERT_TRUE(Registered(mac));
    VxCore::UnitInfoEx_var info;
    Units()->GetUnitInfoEx(mac.c_str(), false, info.out());
    EXPECT_EQ(info->lUnitId, 2);
    EXPECT_EQ(info->lProductId, 2);          // from the type, not the 77 sent
    EXPECT_EQ(info->lSnmpVersion, 1);        // the type's defaults
    EXPECT_STREQ(info->strSoftwareVersion.in(), "Unknown");
    EXPECT_STREQ(info->strFriendlyName.in(), "spare");

    // Ex replaces the version texts; the plain add keeps them.
    VxCore::UnitInfoEx ex = info.in();
    ex.strSoftwareVersion = "9.9";
    ex.strHardwareVersion = "HW-9";
    Units()->AddUnitInfoEx(mac.c_str(), ex);
    // Adding a key that is already registered replaces the record instead of failing. The address
    // and name change to the new ones, while "9.9" and "HW-9" stay because a plain record has no
    // fields for them.
    Units()->AddUnitInfo(mac.c_str(), NewUnitInfo(2, "127.1.0.10", "spare 2"));
    Units()->GetUnitInfoEx(mac.c_str(), false, info.out());
    EXPECT_STREQ(info->strSoftwareVersion.in(), "9.9");
    EXPECT_STREQ(info->strHardwareVersion.in(), "HW-9");
    EXPECT_STREQ(info->strIpAddress.in(), "127.1.0.10");
    EXPECT_STREQ(info->strFriendlyName.in(), "spare 2");

    // Group links go with the unit.
    VxCore::VirtualGroupInfo_var group;
    Units()->AddVirtualGroup("Deleted units' group", group.out());
    VxCore::GroupInstanceInfo_var instance;
    Units()->AddGroupInstance(group->lGroupId, "north", instance.out());
    Units()->LinkUnitToVirtualGroup(mac.c_str(), group->lGroupId, instance->lInstanceId);
    Units()->DeleteUnitInfo(mac.c_str());
    EXPECT_FALSE(Registered(mac));
    VxCore::GroupInstanceInfo_var linked;
    // Reading the link of a deleted unit is not an error as long as the group exists: instance -1
    // means there is no link. That makes it possible to check here that the link went away with
    // the unit.
    Units()->GetUnitGroupInstance(mac.c_str(), group->lGroupId, linked.out());
    EXPECT_EQ(linked->lInstanceId, -1);
    // A second delete is refused, so deleting a unit is not a call that can be repeated blindly,
    // unlike unlinking one from a group.
    EXPECT_EQ(Warden([&] { Units()->DeleteUnitInfo(mac.c_str()); }), "Unit not found in Fleetwarden collection");
    Units()->DeleteVirtualGroup(group->lGroupId);
}

TEST(Units, ProductsAndSupportedVersions)
{
    VxCore::ProductInfo_var product;
    Units()->GetProductInfo(2, product.out());
    EXPECT_STREQ(product->strProductName.in(), "Vantrelix VX-5800");
    EXPECT_STREQ(product->strDescription.in(), "Voice gateway, fifth generation");
    EXPECT_STREQ(product->strCompanyName.in(), "Vantrelix");
    EXPECT_STREQ(product->strModelName.in(), "VX-5800");
    EXPECT_EQ(product->lProductType, 2);
    EXPECT_EQ(Warden([&] { Units()->GetProductInfo(99, product.out()); }), "Product info not availlable");

    VxCore::SeqSnmpVersion_var versions;
    Units()->GetListOfSnmpVersionSupported(2, versions.out());
    ASSERT_EQ(versions->length(), 2u);
    // The numbers are those of the preferences: 1 is SNMPv2c and 3 is SNMPv3. SNMPv1, number 0, is
    // not listed for this type.
    EXPECT_EQ(versions[0u], 1);
    EXPECT_EQ(versions[1u], 3);
    // An unknown type gives an empty list here, whereas GetProductInfo throws for the same id.
    // Callers have to check the length.
    Units()->GetListOfSnmpVersionSupported(99, versions.out());
    EXPECT_EQ(versions->length(), 0u);
}

TEST(Units, UploadMakesTheUnitsConfigurationFile)
{
    const std::string mac = World().Mac("classic");
    // The test looks into the directory itself, so the path has to resolve to the same place for
    // this process as for the server.
    const std::filesystem::path file = std::filesystem::path(fw::paths::CfgFileDir()) / (mac + ".cfg");
    // Removes a file from an earlier run, which would otherwise satisfy the checks even if the
    // upload wrote nothing. Removing a file that is not there is no error.
    std::filesystem::remove(file);
    EXPECT_EQ(Warden([&] { Units()->UploadConfigFile(mac.c_str()); }), "no exception");
    ASSERT_TRUE(std::filesystem::is_regular_file(file));
    EXPECT_GT(std::filesystem::file_size(file), 0u);
    // UploadConfigFile answers "Unknown MacAddress." even for a well-formed key that is not
    // registered; GetUnitId gives the "not found" text for the same key.
    EXPECT_EQ(Warden([&] { Units()->UploadConfigFile("02005EA1FFFF"); }), "Unknown MacAddress.");
}

// ---------------------------------------------------------------------------
// Preferences

TEST(Preferences, V1V2cAndV3RoundTripsAndV3ReachesTheUnit)
{
    const std::string mac = "02005EA1A0B2";
    auto unit = StartOwnUnit(mac);
    Units()->AddUnitInfo(mac.c_str(), NewUnitInfo(2, unit->Address(), "own prefs"));

    // No own row yet: the type's defaults.
    VxCore::UnitSnmpPref_var pref;
    Units()->GetUnitSnmpPref(mac.c_str(), pref.out());
    EXPECT_EQ(pref->lRemotePort, World().DemoPort());
    EXPECT_EQ(pref->lSnmpVersion, 1);
    EXPECT_STREQ(pref->strCommunityName.in(), "private");

    // The timeout differs per round, 700 for SNMPv1 and 701 for SNMPv2c, so a value left from the
    // round before cannot pass. The structure starts from the type's defaults, so the port and
    // community still fit the unit, and the refresh proves that the stored row is the one used to
    // reach it.
    for (int version : {0, 1}) {
        VxCore::UnitSnmpPref set = pref.in();
        set.lSnmpVersion = version;
        set.lTimeout = 700 + version;
        Units()->SetUnitSnmpPref(mac.c_str(), set);
        VxCore::UnitSnmpPref_var back;
        Units()->GetUnitSnmpPref(mac.c_str(), back.out());
        EXPECT_EQ(back->lSnmpVersion, version);
        EXPECT_EQ(back->lTimeout, 700 + version);
        VxCore::UnitInfoEx_var info;
        Units()->GetUnitInfoEx(mac.c_str(), true, info.out());
        EXPECT_EQ(info->lSnmpVersion, version);
        EXPECT_TRUE(info->bOnline);
    }

    // SNMPv3 without the pass phrases fails at the unit; with them it works.
    Units()->SetUnitSnmpPref(mac.c_str(), V3Prefs(unit->Port()));
    VxCore::UnitSnmpPref_var back;
    Units()->GetUnitSnmpPref(mac.c_str(), back.out());
    EXPECT_STREQ(back->strSecurityName.in(), "fwadmin");
    EXPECT_EQ(back->lSecurityLevel, 3);
    // The phrases cannot be read back through the preferences, so the SNMPv3 refresh that follows
    // is the proof that they were stored and fit the unit's user.
    Units()->SetAuthPassword(mac.c_str(), "fwadmin-auth-1");
    Units()->SetPrivacyPassword(mac.c_str(), "fwadmin-priv-1");
    VxCore::UnitInfoEx_var info;
    Units()->GetUnitInfoEx(mac.c_str(), true, info.out());
    EXPECT_EQ(info->lSnmpVersion, 3);
    EXPECT_STREQ(info->strSoftwareVersion.in(), "5.0.3");

    // Short pass phrases and levels the SNMP library does not know are
    // refused, each with its own minor code, and change nothing: the unit is
    // still reached.
    const struct {
        const char* label;
        std::function<void()> call;
        // A reference is enough because the constants are defined at namespace scope and outlive
        // the table.
        const std::string& refusal;
    } refused[] = {
        {"auth pass phrase of 5", [&] { Units()->SetAuthPassword(mac.c_str(), "short"); }, kAuthPassTooShort},
        {"auth pass phrase of 7", [&] { Units()->SetAuthPassword(mac.c_str(), "1234567"); }, kAuthPassTooShort},
        {"privacy pass phrase of 7", [&] { Units()->SetPrivacyPassword(mac.c_str(), "1234567"); },
         kPrivPassTooShort},
        {"level 7", [&] { Units()->SetSecurityLevel(mac.c_str(), 7); }, kBadSecurityLevel},
        {"level 0", [&] { Units()->SetSecurityLevel(mac.c_str(), 0); }, kBadSecurityLevel},
        {"level -2", [&] { Units()->SetSecurityLevel(mac.c_str(), -2); }, kBadSecurityLevel},
        {"level of an unregistered unit", [&] { Units()->SetSecurityLevel("02005EA1FFFF", 2); }, kUnitNotFound},
        {"auth pass phrase of an unregistered unit",
         [&] { Units()->SetAuthPassword("02005EA1FFFF", "long enough phrase"); }, kUnitNotFound},
        {"privacy pass phrase of an unregistered unit",
         [&] { Units()->SetPrivacyPassword("02005EA1FFFF", "long enough phrase"); }, kUnitNotFound},
    };
    // Seven characters is one below the minimum of eight that SNMPv3 sets for a pass phrase. The
    // calls for the unregistered unit use a valid level and long phrases, so that the missing unit
    // is the only reason to refuse them.
    for (const auto& c : refused) {
        EXPECT_EQ(SystemRaised(c.call), c.refusal) << c.label;
    }
    // The setters create preferences for a registered unit, but must not create a unit for a key
    // they do not know.
    EXPECT_FALSE(Registered("02005EA1FFFF"));
    Units()->GetUnitSnmpPref(mac.c_str(), back.out());
    EXPECT_EQ(back->lSecurityLevel, 3);
    VxCore::UnitSnmpPref badLevel = V3Prefs(unit->Port());
    badLevel.lSecurityLevel = 4;
    // The same kind of bad level arrives differently here: SetUnitSnmpPref declares a user
    // exception and explains in text, while SetSecurityLevel can only raise a system exception
    // with a minor code.
    EXPECT_EQ(Warden([&] { Units()->SetUnitSnmpPref(mac.c_str(), badLevel); }), "Bad security level value.");
    Units()->GetUnitInfoEx(mac.c_str(), true, info.out());
    EXPECT_TRUE(info->bOnline);

    // A wrong user is an SNMPv3 failure of its own kind.
    VxCore::UnitSnmpPref stranger = V3Prefs(unit->Port());
    // The simulated unit has no such user. The server still stores the preferences, as it cannot
    // know this in advance; the failure comes only when the unit is read.
    stranger.strSecurityName = "nobody";
    Units()->SetUnitSnmpPref(mac.c_str(), stranger);
    const std::string text = Raised<VxCore::Snmpv3Exception>([&] {
        VxCore::UnitInfoEx_var i;
        Units()->GetUnitInfoEx(mac.c_str(), true, i.out());
    });
    // Only the start of the text is fixed; what follows is the detail of the failure. rfind with
    // position 0 tests for a prefix without searching the rest of the string.
    EXPECT_EQ(text.rfind("SNMPv3 error, ", 0), 0u) << text;

    Units()->DeleteUnitInfo(mac.c_str());
}

TEST(Preferences, PassPhrasesSetFirstStayLinkedThroughLaterWrites)
{
    // The setters give the unit its own row; a later write of the unit's
    // record (a rename, an add again) must not drop the link to it.
    const std::string mac = "02005EA1A0C3";
    auto unit = StartOwnUnit(mac);
    Units()->AddUnitInfo(mac.c_str(), NewUnitInfo(2, unit->Address(), "linked"));
    // The phrases are set while the unit still uses its type's defaults, so these calls are what
    // gives it a row of its own. The rename and the second add then rewrite the unit's record, and
    // only after that are the SNMPv3 preferences set.
    Units()->SetAuthPassword(mac.c_str(), "fwadmin-auth-1");
    Units()->SetPrivacyPassword(mac.c_str(), "fwadmin-priv-1");
    Units()->SetFriendlyName(mac.c_str(), "linked, renamed");
    Units()->AddUnitInfo(mac.c_str(), NewUnitInfo(2, unit->Address(), "linked, added again"));
    Units()->SetUnitSnmpPref(mac.c_str(), V3Prefs(unit->Port()));
    VxCore::UnitInfoEx_var info;
    // The phrases are not sent again after the record was rewritten, so an authenticated and
    // encrypted read can succeed only if they are still linked to the unit.
    Units()->GetUnitInfoEx(mac.c_str(), true, info.out());
    EXPECT_TRUE(info->bOnline);
    EXPECT_EQ(info->lSnmpVersion, 3);
    EXPECT_STREQ(info->strFriendlyName.in(), "linked, added again");
    Units()->DeleteUnitInfo(mac.c_str());
}

// The numbers the SNMP layer takes as they are: each refused with the field
// and its range before anything is stored, each in-range edge stored as
// given and read back.
TEST(Preferences, PortVersionTimeoutAndRetriesInRangeOnly)
{
    const std::string mac = "02005EA1A0E5";
    Units()->AddUnitInfo(mac.c_str(), NewUnitInfo(2, "127.1.0.9", "ranges"));
    // Mirrors what the server should hold at each moment. It changes only when a case is accepted,
    // so the same comparison serves for refusals and for successes.
    VxCore::UnitSnmpPref stored = V3Prefs(16100);
    Units()->SetUnitSnmpPref(mac.c_str(), stored);

    // The texts end in a blank because the refused value is added in parentheses: port 70000 gives
    // "... between 1 and 65535 (70000)".
    const std::string port = "Value out of range: the port must be between 1 and 65535 ";
    const std::string version = "Bad version specified: the SNMP version must be 0 (SNMPv1), 1 (SNMPv2c) or 3 (SNMPv3) ";
    const std::string timeout = "Value out of range: the timeout must be 0 or more ";
    const std::string retries = "Value out of range: the number of retries must be between 0 and 30000 ";
    const struct {
        // A pointer to member picks the field to change, so one loop covers four fields. The
        // fields tested have to be of type CORBA::Long.
        CORBA::Long VxCore::UnitSnmpPref::*field;
        CORBA::Long value;
        std::string refusal;  // empty: stored as given
    } cases[] = {
        {&VxCore::UnitSnmpPref::lRemotePort, 70000, port + "(70000)"},
        {&VxCore::UnitSnmpPref::lRemotePort, 65536, port + "(65536)"},
        {&VxCore::UnitSnmpPref::lRemotePort, 0, port + "(0)"},
        {&VxCore::UnitSnmpPref::lRemotePort, -1, port + "(-1)"},
        {&VxCore::UnitSnmpPref::lRemotePort, 1, ""},
        {&VxCore::UnitSnmpPref::lRemotePort, 65535, ""},
        {&VxCore::UnitSnmpPref::lSnmpVersion, 9, version + "(9)"},
        {&VxCore::UnitSnmpPref::lSnmpVersion, 2, version + "(2)"},
        {&VxCore::UnitSnmpPref::lSnmpVersion, -1, version + "(-1)"},
        {&VxCore::UnitSnmpPref::lSnmpVersion, 0, ""},
        {&VxCore::UnitSnmpPref::lSnmpVersion, 1, ""},
        {&VxCore::UnitSnmpPref::lSnmpVersion, 3, ""},
        {&VxCore::UnitSnmpPref::lTimeout, -5, timeout + "(-5)"},
        {&VxCore::UnitSnmpPref::lTimeout, -1, timeout + "(-1)"},
        {&VxCore::UnitSnmpPref::lTimeout, 0, ""},
        {&VxCore::UnitSnmpPref::lTimeout, 2147483647, ""},
        {&VxCore::UnitSnmpPref::lRetries, 100000, retries + "(100000)"},
        {&VxCore::UnitSnmpPref::lRetries, 30001, retries + "(30001)"},
        {&VxCore::UnitSnmpPref::lRetries, -1, retries + "(-1)"},
        {&VxCore::UnitSnmpPref::lRetries, 0, ""},
        {&VxCore::UnitSnmpPref::lRetries, 30000, ""},
    };
    for (const auto& c : cases) {
        // Starts from the last accepted state, so exactly one field is under test. After port
        // 65535 has been accepted, for example, the refused version 9 is sent with port 65535, and
        // that port must still be there afterwards.
        VxCore::UnitSnmpPref sent = stored;
        sent.*c.field = c.value;
        const std::string label = c.refusal.empty() ? "stored " + std::to_string(c.value) : c.refusal;
        EXPECT_EQ(Warden([&] { Units()->SetUnitSnmpPref(mac.c_str(), sent); }),
                  c.refusal.empty() ? "no exception" : c.refusal);
        if (c.refusal.empty()) {
            stored = sent;
        }
        VxCore::UnitSnmpPref_var back;
        Units()->GetUnitSnmpPref(mac.c_str(), back.out());
        // The fields are read back after refusals too, which shows that a bad value in one field
        // did not let the others through.
        EXPECT_EQ(back->lRemotePort, stored.lRemotePort) << label;
        EXPECT_EQ(back->lSnmpVersion, stored.lSnmpVersion) << label;
        EXPECT_EQ(back->lTimeout, stored.lTimeout) << label;
        EXPECT_EQ(back->lRetries, stored.lRetries) << label;
        EXPECT_STREQ(back->strSecurityName.in(), stored.strSecurityName.in()) << label;
    }

    // A unit's record carries no preferences: the version it names is not
    // stored, the unit keeps its own row.
    VxCore::UnitInfoEx_var info;
    Units()->GetUnitInfoEx(mac.c_str(), false, info.out());
    VxCore::UnitInfoEx again = info.in();
    // SetUnitSnmpPref refuses version 9, but here it is accepted without complaint because the add
    // does not use it. The unit keeps version 3, the last one accepted by the loop above.
    again.lSnmpVersion = 9;
    EXPECT_EQ(Warden([&] { Units()->AddUnitInfoEx(mac.c_str(), again); }), "no exception");
    Units()->GetUnitInfoEx(mac.c_str(), false, info.out());
    EXPECT_EQ(info->lSnmpVersion, stored.lSnmpVersion);
    Units()->DeleteUnitInfo(mac.c_str());
}

// ---------------------------------------------------------------------------
// Detection

TEST(Detection, EachDemoTypeWithTheTypesDefaults)
{
    // The units are registered already. Detecting them again must neither add a second entry nor
    // remove one, so the count is compared at the end.
    const size_t before = UnitMacs().size();
    const struct {
        const char* type;
        int32_t unitType;
        const char* software;
    } cases[] = {{"classic", 1, "4.2.1"}, {"gen5", 2, "5.0.3"}};
    for (const auto& c : cases) {
        CORBA::String_var mac;
        VxCore::UnitInfo_var info;
        CORBA::Boolean detected = false;
        Units()->DetectUnitInfo(World().Unit(c.type).Address().c_str(), mac.out(), info.out(), detected);
        EXPECT_TRUE(detected) << c.type;
        EXPECT_STREQ(mac.in(), World().Mac(c.type).c_str());
        EXPECT_EQ(info->lUnitId, c.unitType);
        EXPECT_EQ(info->lProductId, c.unitType);
        EXPECT_TRUE(info->bOnline);
        // No preferences were passed, so the version found is the one in the type's defaults,
        // number 1 for SNMPv2c.
        EXPECT_EQ(info->lSnmpVersion, 1);
        EXPECT_STREQ(info->strIpAddress.in(), World().Unit(c.type).Address().c_str());
        // Registered already: the registry's name comes along.
        EXPECT_STRNE(info->strFriendlyName.in(), "");

        VxCore::UnitInfoEx_var ex;
        // The -1 asks for the default timeout, while 5 sets the number of retries; the two can be
        // chosen independently.
        Units()->DetectUnitInfoEx(World().Unit(c.type).Address().c_str(), -1, 5, mac.out(), ex.out(), detected);
        EXPECT_TRUE(detected);
        EXPECT_EQ(ex->lUnitId, c.unitType);
        EXPECT_STREQ(ex->strSoftwareVersion.in(), c.software);
    }
    EXPECT_EQ(UnitMacs().size(), before);
}

TEST(Detection, AnUnregisteredUnitThenAddedWithWhatWasDetected)
{
    const std::string mac = "02005EA1A0D4";
    auto unit = StartOwnUnit(mac);
    VxCore::UnitSnmpPref pref = V3Prefs(unit->Port());
    CORBA::String_var found;
    VxCore::UnitInfoEx_var info;
    CORBA::Boolean detected = false;
    // The unit is not registered and so has no stored phrases, which is why they are passed with
    // the call. Detection uses them for this request and stores no unit.
    Units()->DetectUnitInfoExWithSnmpPrefInfo(unit->Address().c_str(), pref, "fwadmin-auth-1", "fwadmin-priv-1",
                                              found.out(), info.out(), detected);
    ASSERT_TRUE(detected);
    EXPECT_STREQ(found.in(), mac.c_str());
    EXPECT_EQ(info->lUnitId, 2);
    // The registry does not know the unit yet: the configuration status is -1 and the friendly
    // name is empty, while the values read from the unit are filled in.
    EXPECT_EQ(info->lConfigStatus, -1);
    EXPECT_STREQ(info->strFriendlyName.in(), "");
    EXPECT_STREQ(info->strSoftwareVersion.in(), "5.0.3");
    EXPECT_FALSE(Registered(mac));

    // The detected record can be handed to the add as it is. The unknown status -1 becomes 0 once
    // the unit is registered, and the version and object id are kept.
    Units()->AddUnitInfoEx(found.in(), info.in());
    ASSERT_TRUE(Registered(mac));
    VxCore::UnitInfoEx_var stored;
    Units()->GetUnitInfoEx(mac.c_str(), false, stored.out());
    EXPECT_EQ(stored->lConfigStatus, 0);
    EXPECT_STREQ(stored->strSoftwareVersion.in(), "5.0.3");
    EXPECT_STREQ(stored->strSysObjectId.in(), info->strSysObjectId.in());
    Units()->DeleteUnitInfo(mac.c_str());
}

// Detection refuses the same numbers before it sends anything; -1 for the
// timeout or the retries asks for the unit types' defaults.
TEST(Detection, OutOfRangeTimingAndPreferencesAreRefused)
{
    // Accepts the address but gives no answer, so a case in range ends with "no exception" and
    // nothing detected. The helpers below capture this object and its address by reference, so it
    // has to live until the loop is done.
    fwtest::DeadUnit silent;
    const std::string where = silent.Address();
    auto detect = [&](CORBA::Long timeout, CORBA::Long retries) {
        return Warden([&] {
            CORBA::String_var mac;
            VxCore::UnitInfoEx_var info;
            CORBA::Boolean detected = false;
            Units()->DetectUnitInfoEx(where.c_str(), timeout, retries, mac.out(), info.out(), detected);
        });
    };
    auto detectWith = [&](CORBA::Long VxCore::UnitSnmpPref::*field, CORBA::Long value) {
        VxCore::UnitSnmpPref pref = V3Prefs(silent.Port());
        pref.lTimeout = 100;
        pref.lRetries = 0;
        // Has to come after the short timeout and zero retries above, or those would overwrite the
        // value under test when the field is one of the two. The short values keep a case that
        // really sends something from waiting long.
        pref.*field = value;
        return Warden([&] {
            CORBA::String_var mac;
            VxCore::UnitInfoEx_var info;
            CORBA::Boolean detected = false;
            Units()->DetectUnitInfoExWithSnmpPrefInfo(where.c_str(), pref, "auth pass phrase", "priv pass phrase",
                                                      mac.out(), info.out(), detected);
        });
    };
    // The texts differ from those for preferences: as separate arguments the timeout and retries
    // may be -1 for the defaults, but inside a preferences structure -1 is refused. Both forms are
    // in the table.
    const std::string timeout = "Value out of range: the timeout must be 0 or more, or -1 for the defaults ";
    const std::string retries =
        "Value out of range: the number of retries must be between 0 and 30000, or -1 for the defaults ";
    const struct {
        const char* label;
        std::function<std::string()> call;
        std::string text;
    } cases[] = {
        {"timeout -5", [&] { return detect(-5, 0); }, timeout + "(-5)"},
        {"retries 100000", [&] { return detect(100, 100000); }, retries + "(100000)"},
        {"retries 30001 with the default timeout", [&] { return detect(-1, 30001); }, retries + "(30001)"},
        {"retries -2", [&] { return detect(100, -2); }, retries + "(-2)"},
        {"retries 0", [&] { return detect(100, 0); }, "no exception"},
        {"port 70000", [&] { return detectWith(&VxCore::UnitSnmpPref::lRemotePort, 70000); },
         "Value out of range: the port must be between 1 and 65535 (70000)"},
        {"version 9", [&] { return detectWith(&VxCore::UnitSnmpPref::lSnmpVersion, 9); },
         "Bad version specified: the SNMP version must be 0 (SNMPv1), 1 (SNMPv2c) or 3 (SNMPv3) (9)"},
        {"timeout -1 with preferences", [&] { return detectWith(&VxCore::UnitSnmpPref::lTimeout, -1); },
         "Value out of range: the timeout must be 0 or more (-1)"},
        {"retries 100000 with preferences", [&] { return detectWith(&VxCore::UnitSnmpPref::lRetries, 100000); },
         "Value out of range: the number of retries must be between 0 and 30000 (100000)"},
        {"version 1 with preferences", [&] { return detectWith(&VxCore::UnitSnmpPref::lSnmpVersion, 1); },
         "no exception"},
    };
    // The case with 30001 retries and timeout -1 shows that asking for one default does not skip
    // the check of the other argument.
    for (const auto& c : cases) {
        EXPECT_EQ(c.call(), c.text) << c.label;
    }
}

TEST(Detection, NothingAnsweringIsNotDetectedWithoutAnException)
{
    fwtest::DeadUnit silent;
    CORBA::String_var mac;
    // Starts as true so that the false checked below has to come from the server and not from the
    // initial value.
    CORBA::Boolean detected = true;
    VxCore::UnitInfo_var info;
    Units()->DetectUnitInfo(silent.Address().c_str(), mac.out(), info.out(), detected);
    EXPECT_FALSE(detected);
    // The outputs are filled in even when nothing was found: the text is empty and the ids, status
    // and version are -1. Clients have to look at the flag, since no exception tells them.
    EXPECT_STREQ(mac.in(), "");
    EXPECT_EQ(info->lUnitId, -1);
    EXPECT_EQ(info->lProductId, -1);
    EXPECT_EQ(info->lConfigStatus, -1);
    EXPECT_EQ(info->lSnmpVersion, -1);
    EXPECT_FALSE(info->bOnline);

    VxCore::UnitInfoEx_var ex;
    detected = true;
    Units()->DetectUnitInfoEx(silent.Address().c_str(), 200, 0, mac.out(), ex.out(), detected);
    EXPECT_FALSE(detected);
    EXPECT_EQ(ex->lUnitId, -1);
    EXPECT_STREQ(ex->strSoftwareVersion.in(), "");

    // Detection does not resolve names, not even "localhost", and does not accept an address with
    // a transport prefix. Unlike silence, a bad address is an exception.
    EXPECT_EQ(Warden([&] { Units()->DetectUnitInfoEx("localhost", 200, 0, mac.out(), ex.out(), detected); }),
              "Unknown host");
    EXPECT_EQ(Warden([&] { Units()->DetectUnitInfo("unix:/tmp/x", mac.out(), info.out(), detected); }),
              "Unknown host");
}

// ---------------------------------------------------------------------------
// Virtual groups, instances and links

TEST(Groups, GroupsInstancesAndLinksRoundTrip)
{
    VxCore::VirtualGroupInfo_var floor;
    Units()->AddVirtualGroup("Floor", floor.out());
    EXPECT_GE(floor->lGroupId, 0);
    EXPECT_STREQ(floor->strName.in(), "Floor");
    // Group names are unique. The second add fails instead of returning the existing group, and
    // the name is free again only after a rename or a delete.
    EXPECT_EQ(Warden([&] {
                  VxCore::VirtualGroupInfo_var again;
                  Units()->AddVirtualGroup("Floor", again.out());
              }),
              "Data already exist.");
    Units()->SetVirtualGroup(floor->lGroupId, "Floors");

    VxCore::SeqVirtualGroupInfo_var groups;
    Units()->GetVirtualGroups(groups.out());
    bool listed = false;
    // Id and name have to match in the same entry, which shows that the rename changed the
    // existing group and kept its id.
    for (CORBA::ULong i = 0; i < groups->length(); ++i)
        listed = listed || (groups[i].lGroupId == floor->lGroupId && std::string(groups[i].strName) == "Floors");
    EXPECT_TRUE(listed);

    VxCore::GroupInstanceInfo_var first, second;
    Units()->AddGroupInstance(floor->lGroupId, "1st", first.out());
    Units()->AddGroupInstance(floor->lGroupId, "2nd", second.out());
    EXPECT_NE(first->lInstanceId, second->lInstanceId);
    Units()->SetGroupInstance(floor->lGroupId, second->lInstanceId, "Second");
    VxCore::SeqGroupInstanceInfo_var instances;
    Units()->GetGroupInstances(floor->lGroupId, instances.out());
    ASSERT_EQ(instances->length(), 2u);
    // Relies on the instances being listed in the order they were added, so that the renamed one
    // is second.
    EXPECT_STREQ(instances[1u].strName.in(), "Second");

    const std::string mac = World().Mac("classic");
    VxCore::GroupInstanceInfo_var linked;
    // A unit without a link in an existing group gives -1 and an empty name, with no exception.
    // The same values are expected after both ways of removing a link below.
    Units()->GetUnitGroupInstance(mac.c_str(), floor->lGroupId, linked.out());
    EXPECT_EQ(linked->lInstanceId, -1);
    EXPECT_STREQ(linked->strName.in(), "");
    Units()->LinkUnitToVirtualGroup(mac.c_str(), floor->lGroupId, second->lInstanceId);
    Units()->GetUnitGroupInstance(mac.c_str(), floor->lGroupId, linked.out());
    EXPECT_EQ(linked->lInstanceId, second->lInstanceId);
    EXPECT_STREQ(linked->strName.in(), "Second");
    Units()->UnlinkUnitFromVirtualGroup(mac.c_str(), floor->lGroupId);
    Units()->UnlinkUnitFromVirtualGroup(mac.c_str(), floor->lGroupId);  // no link: still fine
    Units()->GetUnitGroupInstance(mac.c_str(), floor->lGroupId, linked.out());
    EXPECT_EQ(linked->lInstanceId, -1);
    Units()->LinkUnitToVirtualGroup(mac.c_str(), floor->lGroupId, first->lInstanceId);
    // Takes no group: it removes the unit's links as a whole, where UnlinkUnitFromVirtualGroup
    // removes the one in the group given.
    Units()->RemoveAllLink(mac.c_str());
    Units()->GetUnitGroupInstance(mac.c_str(), floor->lGroupId, linked.out());
    EXPECT_EQ(linked->lInstanceId, -1);

    // Unknown ids.
    const CORBA::Long unknown = 987654;
    // The unit is valid in these calls, so the group or instance id is what is not found. This
    // differs from a known group without a link, which is answered with -1.
    EXPECT_EQ(Warden([&] { Units()->GetUnitGroupInstance(mac.c_str(), unknown, linked.out()); }), "Data not found.");
    EXPECT_EQ(Warden([&] { Units()->SetVirtualGroup(unknown, "x"); }), "Data not found.");
    EXPECT_EQ(Warden([&] { Units()->DeleteGroupInstance(floor->lGroupId, unknown); }), "Data not found.");
    EXPECT_EQ(Warden([&] { Units()->LinkUnitToVirtualGroup(mac.c_str(), unknown, 0); }), "Data not found.");

    Units()->DeleteGroupInstance(floor->lGroupId, first->lInstanceId);
    Units()->GetGroupInstances(floor->lGroupId, instances.out());
    EXPECT_EQ(instances->length(), 1u);
    // The group still holds the instance "Second"; a group does not have to be emptied before it
    // is deleted. The repeated delete after it is refused.
    Units()->DeleteVirtualGroup(floor->lGroupId);
    EXPECT_EQ(Warden([&] { Units()->DeleteVirtualGroup(floor->lGroupId); }), "Data not found.");
}

// ---------------------------------------------------------------------------
// Hierarchies and filters

TEST(Hierarchies, RoundTripRenameAndNames)
{
    VxCore::SeqGroupId ids;
    // A CORBA sequence starts empty, and its length has to be set before elements are assigned by
    // index.
    ids.length(3);
    ids[0] = 5;
    ids[1] = -10;
    ids[2] = 12345;  // not checked against the groups
    Units()->AddHierarchy("By site", ids);
    EXPECT_EQ(Warden([&] { Units()->AddHierarchy("By site", ids); }), "A hierarchy with this name already exists");
    VxCore::SeqGroupId_var back;
    Units()->GetHierarchyGroups("By site", back.out());
    ASSERT_EQ(back->length(), 3u);
    EXPECT_EQ(back[0u], 5);
    EXPECT_EQ(back[1u], -10);
    EXPECT_EQ(back[2u], 12345);

    // SetHierarchy replaces the whole list: the three ids become the single -13 and are not merged
    // with it. The rename then has to carry that list to the new name.
    ids.length(1);
    ids[0] = -13;
    Units()->SetHierarchy("By site", ids);
    Units()->RenameHierarchy("By site", "By subnet");
    Units()->GetHierarchyGroups("By subnet", back.out());
    ASSERT_EQ(back->length(), 1u);
    EXPECT_EQ(back[0u], -13);
    VxCore::SeqName_var names;
    Units()->GetHierarchies(names.out());
    // Expects this to be the only hierarchy on the server, so tests that create one have to delete
    // it again.
    ASSERT_EQ(names->length(), 1u);
    EXPECT_STREQ(names[0u].in(), "By subnet");

    // A hierarchy is kept in a file under its name, so a name with a path separator, an empty one
    // or ".." would point outside the directory or at no file. The check applies to adding and to
    // the new name of a rename.
    for (const char* bad : {"a/b", "../x", "", ".."}) {
        EXPECT_EQ(Warden([&] { Units()->AddHierarchy(bad, ids); }), "Hierarchy name is invalid") << bad;
        EXPECT_EQ(Warden([&] { Units()->RenameHierarchy("By subnet", bad); }), "Hierarchy name is invalid") << bad;
    }
    Units()->DeleteHierarchy("By subnet");
    EXPECT_EQ(Warden([&] { Units()->GetHierarchyGroups("By subnet", back.out()); }), "File not found");
}

// Builds a node without a value. _default() sets the union to a state with no member selected;
// without a discriminator it could not be sent. The two builders below start from this node and
// then replace the kind and the value.
VxCore::FilterConditionNode Logical(int depth, int op, int groupId)
{
    VxCore::FilterConditionNode n;
    n.eKind = VxCore::FilterLogical;
    n.lDepth = depth;
    n.lOperator = op;
    n.lGroupId = groupId;
    n.uValue._default();
    return n;
}

// Tests membership in one instance of a group. Setting the value through the union's accessor also
// selects the member, which the server needs in order to read it.
VxCore::FilterConditionNode OnInstance(int depth, int op, int groupId, int instanceId)
{
    VxCore::FilterConditionNode n = Logical(depth, op, groupId);
    n.eKind = VxCore::FilterVirtualGroup;
    n.uValue.lInstanceId(instanceId);
    return n;
}

// Tests a group by a text pattern; the union copies the string, so the argument need not outlive
// the call.
VxCore::FilterConditionNode OnPattern(int depth, int op, int groupId, const char* pattern)
{
    VxCore::FilterConditionNode n = Logical(depth, op, groupId);
    n.eKind = VxCore::FilterStaticGroup;
    n.uValue.strValue(pattern);
    return n;
}

uintmax_t FilterFileSize(const std::string& name)
{
    return std::filesystem::file_size(std::filesystem::path(fw::paths::FiltersDir()) / (name + ".fil"));
}

// Nodes are listed parent first, and the depth says where they belong: two nodes of depth 1 after
// one of depth 0 are its children. A stored node takes 16 bytes, plus 4 for an instance id, or
// plus the pattern and its terminator. That gives 16 + 20 + 20 = 56 and 16 + 2 + 1 = 19.
TEST(Filters, ByteFormExamplesAndRoundTrip)
{
    VxCore::SeqFilterCondition nodes;
    nodes.length(3);
    nodes[0] = Logical(0, 1, 444);  // the group id of a logical node is not kept
    nodes[1] = OnInstance(1, 2, 7, 3);
    nodes[2] = OnInstance(1, 3, 8, -1);
    Units()->AddFilter("Two instances", nodes);
    EXPECT_EQ(FilterFileSize("Two instances"), 56u);

    VxCore::SeqFilterCondition one;
    one.length(1);
    one[0] = OnPattern(0, 4, -11, "5*");
    Units()->AddFilter("Pattern", one);
    EXPECT_EQ(FilterFileSize("Pattern"), 19u);

    VxCore::SeqFilterCondition_var back;
    Units()->GetFilterConditions("Two instances", back.out());
    ASSERT_EQ(back->length(), 3u);
    EXPECT_EQ(back[0u].eKind, VxCore::FilterLogical);
    EXPECT_EQ(back[0u].lGroupId, 0);
    EXPECT_EQ(back[0u].lOperator, 1);
    EXPECT_EQ(back[1u].eKind, VxCore::FilterVirtualGroup);
    EXPECT_EQ(back[1u].lDepth, 1);
    EXPECT_EQ(back[1u].lOperator, 2);
    EXPECT_EQ(back[1u].lGroupId, 7);
    EXPECT_EQ(back[1u].uValue.lInstanceId(), 3);
    // The instance id -1 is an ordinary value in a filter and has to survive the round trip with
    // its sign.
    EXPECT_EQ(back[2u].uValue.lInstanceId(), -1);
    Units()->GetFilterConditions("Pattern", back.out());
    ASSERT_EQ(back->length(), 1u);
    EXPECT_EQ(back[0u].eKind, VxCore::FilterStaticGroup);
    EXPECT_EQ(back[0u].lGroupId, -11);
    EXPECT_EQ(back[0u].lOperator, 4);
    EXPECT_STREQ(back[0u].uValue.strValue(), "5*");

    // An empty condition list is valid. It makes a file of 0 bytes, which reads back as an empty
    // list and not as a damaged file.
    Units()->SetFilter("Pattern", VxCore::SeqFilterCondition());
    EXPECT_EQ(FilterFileSize("Pattern"), 0u);
    Units()->GetFilterConditions("Pattern", back.out());
    EXPECT_EQ(back->length(), 0u);

    // Refused with the store's message; both filters stay as they were.
    const std::string refused = Warden([&] { Units()->RenameFilter("Pattern", "Two instances"); });
    EXPECT_NE(refused, "no exception");
    // The exact text is left open, but it must come from a WardenException: "other exception"
    // would mean that a client expecting the declared type did not get it.
    EXPECT_EQ(refused.rfind("other exception", 0), std::string::npos) << refused;
    Units()->GetFilterConditions("Two instances", back.out());
    EXPECT_EQ(back->length(), 3u);
    Units()->RenameFilter("Pattern", "Empty");
    VxCore::SeqName_var names;
    Units()->GetFilters(names.out());
    std::vector<std::string> listed;
    for (CORBA::ULong i = 0; i < names->length(); ++i) listed.push_back(names[i].in());
    // Sorted so that the comparison does not depend on the order in which the server lists the
    // filters. It does expect these two to be the only ones, so other tests have to delete theirs.
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::string>{"Empty", "Two instances"}));
    for (const char* bad : {"x/y", "", "."}) {
        EXPECT_EQ(Warden([&] { Units()->AddFilter(bad, one); }), "Filter name is invalid") << bad;
    }
    Units()->DeleteFilter("Empty");
    Units()->DeleteFilter("Two instances");
}

TEST(Filters, ADamagedFileIsRefusedNotOverRead)
{
    VxCore::SeqFilterCondition one;
    one.length(1);
    one[0] = OnPattern(0, 1, -12, "online");
    const struct {
        const char* name;
        // The length is given because the bytes contain zeros, at which a plain string literal
        // would end. The first case stops halfway through a 16-byte record; the second has a full
        // record followed by two characters and no terminator. Its literal is split before "ab"
        // because both letters are hex digits and would be read as part of the escape.
        std::string bytes;
    } cases[] = {
        {"Cut record", std::string("\x01\x00\x00\x00\x00\x00\x00\x00", 8)},
        {"No terminator", std::string("\x02\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00" "ab", 18)},
        {"Unknown kind", std::string("\x07\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00", 16)},
    };
    for (const auto& c : cases) {
        // The filter is first created through the server and its file then overwritten, so the
        // name is known and only the content is wrong.
        Units()->AddFilter(c.name, one);
        const auto path = std::filesystem::path(fw::paths::FiltersDir()) / (std::string(c.name) + ".fil");
        // The temporary stream is destroyed at the end of the statement, which writes and closes
        // the file before the server is asked to read it.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << c.bytes;
        VxCore::SeqFilterCondition_var back;
        EXPECT_EQ(Warden([&] { Units()->GetFilterConditions(c.name, back.out()); }), "File read error") << c.name;
        // A filter that cannot be read can still be deleted, so a damaged file does not leave the
        // user stuck with it.
        Units()->DeleteFilter(c.name);
    }
}

// A chain of logical nodes `levels` deep in all, a leaf at its end.
VxCore::SeqFilterCondition Chain(int levels)
{
    VxCore::SeqFilterCondition nodes;
    nodes.length(static_cast<CORBA::ULong>(levels));
    // For four levels this gives logical nodes at depths 0, 1 and 2 and the leaf at depth 3. The
    // number of levels has to be at least 1, as the leaf is written to the last place.
    for (int i = 0; i + 1 < levels; ++i) nodes[static_cast<CORBA::ULong>(i)] = Logical(i, 0, 0);
    nodes[static_cast<CORBA::ULong>(levels - 1)] = OnPattern(levels - 1, 0, -12, "Online");
    return nodes;
}

// One leaf whose stored form takes `bytes` bytes (17 and its pattern).
VxCore::SeqFilterCondition OnePattern(size_t bytes)
{
    VxCore::SeqFilterCondition nodes;
    nodes.length(1);
    // The 17 are the 16 bytes of a node and the pattern's terminator, so 20 bytes give the pattern
    // "111". A size below 17 would wrap around in the unsigned subtraction.
    nodes[0] = OnPattern(0, 0, -13, std::string(bytes - 17, '1').c_str());
    return nodes;
}

// The stored form of `count` logical nodes, each one level deeper than the
// one before, or all children of the first.
std::string LogicalRecords(int count, bool nested)
{
    std::string bytes;
    for (int i = 0; i < count; ++i) {
        // The second number is the depth: nested records get 0, 1, 2 and so on, the flat form 0,
        // 1, 1. The first one has to be 0 in both, as the root. The bytes are written straight to
        // a file, which lets a test store what AddFilter would refuse.
        const int32_t record[4] = {0, nested ? i : (i == 0 ? 0 : 1), 0, 0};
        bytes.append(reinterpret_cast<const char*>(record), sizeof record);
    }
    return bytes;
}

// Every client loads every filter when it connects: the server keeps none
// that a client cannot read, and serves none stored before it kept to that.
TEST(Filters, FiltersPastTheBoundsAreRefusedWithTheirCode)
{
    const std::string tooDeep = "BAD_PARAM 0x46570009 completed no";
    const std::string tooLarge = "BAD_PARAM 0x4657000A completed no";
    // The bounds are 256 levels and 262,144 bytes, each tried at the edge and one past it. The
    // chain of 80,000 levels takes over a million bytes and so breaks both bounds; it is expected
    // to be reported as too deep, which fixes the order of the two checks.
    const struct {
        const char* label;
        VxCore::SeqFilterCondition nodes;
        std::string expected;
    } cases[] = {
        {"256 levels", Chain(256), "no exception"},
        {"257 levels", Chain(257), tooDeep},
        {"80,000 levels", Chain(80000), tooDeep},
        {"256 KB", OnePattern(256 * 1024), "no exception"},
        {"a byte more", OnePattern(256 * 1024 + 1), tooLarge},
    };
    Units()->AddFilter("Kept", OnePattern(20));
    // The number of nodes that "Kept" should have. It goes from 1 to 256 after the first case,
    // stays 256 through the two chains that are refused, and returns to 1 when the largest single
    // pattern is accepted.
    CORBA::ULong kept = 1;
    VxCore::SeqFilterCondition_var back;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(SystemRaised([&] { Units()->AddFilter("Bounds", c.nodes); }), c.expected);
        EXPECT_EQ(SystemRaised([&] { Units()->SetFilter("Kept", c.nodes); }), c.expected);
        if (c.expected == "no exception") {
            Units()->GetFilterConditions("Bounds", back.out());
            EXPECT_EQ(back->length(), c.nodes.length());
            Units()->DeleteFilter("Bounds");
            kept = c.nodes.length();
        } else {
            // A refused add must leave no file behind, whereas a refused SetFilter must leave the
            // earlier content; the check after this branch covers the second.
            EXPECT_EQ(Warden([&] { Units()->GetFilterConditions("Bounds", back.out()); }), "File not found");
        }
        Units()->GetFilterConditions("Kept", back.out());
        EXPECT_EQ(back->length(), kept);
    }
    Units()->DeleteFilter("Kept");

    // Stored before the bounds held: never sent (the server's log names it).
    const struct {
        const char* name;
        std::string bytes;
        std::string expected;
    } stored[] = {
        {"Stored deep", LogicalRecords(257, true), "IMP_LIMIT 0x46570009 completed no"},
        {"Stored large", LogicalRecords(256 * 1024 / 16 + 1, false), "IMP_LIMIT 0x4657000A completed no"},
    };
    for (const auto& c : stored) {
        SCOPED_TRACE(c.name);
        Units()->AddFilter(c.name, OnePattern(20));
        const auto path = std::filesystem::path(fw::paths::FiltersDir()) / (std::string(c.name) + ".fil");
        std::ofstream(path, std::ios::binary | std::ios::trunc) << c.bytes;
        EXPECT_EQ(SystemRaised([&] { Units()->GetFilterConditions(c.name, back.out()); }), c.expected);
        Units()->DeleteFilter(c.name);
    }
}

// The database server stops and starts again under the running server.
TEST(Outage, WritesFailWhileTheDatabaseIsDownAndWorkSoonAfterItIsBack)
{
    // The test stops and starts the PostgreSQL cluster, so with another engine there is nothing to
    // control and it is skipped instead of failing.
    if (fw::test::EngineFromEnv() != fw::db::EDbEngine::kPostgreSql) {
        GTEST_SKIP() << "needs a database server to stop";
    }
    fw::test::CPgCluster& cluster = fw::test::CPgCluster::Shared();
    auto add = [](const char* name) {
        return Warden([&] {
            VxCore::VirtualGroupInfo_var group;
            Units()->AddVirtualGroup(name, group.out());
        });
    };
    ASSERT_EQ(add("Before the outage"), "no exception");
    const std::string mac = "02005EA1A0F6";
    // Added while the database is up, because SetSecurityLevel needs a registered unit; otherwise
    // the refusal during the outage could be about the unit and not about the store.
    Units()->AddUnitInfo(mac.c_str(), NewUnitInfo(2, "127.1.0.9", "outage"));

    cluster.StopServer();
    const std::string during = add("During the outage");
    EXPECT_NE(during, "no exception");
    // The wording may vary with the failure, but it has to be the declared exception type. The
    // system exception below says "maybe" because, once the connection breaks, the server cannot
    // tell whether the write was carried out.
    EXPECT_EQ(during.find("other exception"), std::string::npos) << during;
    // An operation without user exceptions says it was the store.
    EXPECT_EQ(SystemRaised([&] { Units()->SetSecurityLevel(mac.c_str(), 2); }),
              "PERSIST_STORE 0x46570006 completed maybe");
    // Waits until the server has noticed the loss before the database is started again, so that
    // the message about the restored connection belongs to this outage.
    EXPECT_TRUE(World().WaitForServerOutput("Connection to the database lost", std::chrono::seconds(60)));

    cluster.StartServer();
    const auto back = std::chrono::steady_clock::now();
    std::string after;
    // The server may need a moment to connect again, so the add is retried about every 100 ms for
    // up to 60 seconds, with at least one attempt. The steady clock keeps the limit right even if
    // the system time is changed meanwhile.
    do {
        after = add("After the outage");
        if (after == "no exception") {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    } while (std::chrono::steady_clock::now() - back < std::chrono::seconds(60));
    ASSERT_EQ(after, "no exception");
    // The unit store's own connection, broken by the refused write, is back
    // at its next use.
    EXPECT_EQ(SystemRaised([&] { Units()->SetSecurityLevel(mac.c_str(), 2); }), "no exception");
    EXPECT_TRUE(World().WaitForServerOutput("Connection to the database restored", std::chrono::seconds(60)));

    VxCore::SeqVirtualGroupInfo_var groups;
    Units()->GetVirtualGroups(groups.out());
    std::vector<std::string> names;
    for (CORBA::ULong i = 0; i < groups->length(); ++i) {
        names.push_back(groups[i].strName.in());
    }
    EXPECT_NE(std::find(names.begin(), names.end(), "After the outage"), names.end());
    // The write refused during the outage must stay refused: it is not queued and carried out once
    // the database is back, so a client may send it again.
    EXPECT_EQ(std::find(names.begin(), names.end(), "During the outage"), names.end());
    VxCore::UnitSnmpPref_var pref;
    Units()->GetUnitSnmpPref(mac.c_str(), pref.out());
    // Read back from the store to show that the second SetSecurityLevel was kept and did not
    // merely return without an error.
    EXPECT_EQ(pref->lSecurityLevel, 2);
    Units()->DeleteUnitInfo(mac.c_str());
}

}  // namespace
