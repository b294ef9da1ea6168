/*
 * Tests the MIB module manager against database rows and real files in the test MIB folder. Tests
 * that need rows insert them first and then call Open, which builds the identity store, the
 * application data store and the manager in that order. The listing runs from unit type to
 * version, to the version's modules, to each module's file, and the tests cover a break at each of
 * these steps.
 */
#include "tests/db/DbTestSupport.h"
#include "tests/mib/MibTestSupport.h"

#include <sys/stat.h>
#include <utime.h>

#include <fstream>

#include "server/db/AppDataStore.h"
#include "server/db/UnitIdentityStore.h"
#include "server/snmp/MibModuleManager.h"

namespace {

class MibModules : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        mibtest::Manager();
    }

    // Only the ids vary. UNIT_SUPPORTED is 1 so that the row outlives the
    // RemoveUnsupportedUnitTypes call in Open.
    static void AddUnitType(int32_t unitId, int32_t versionId) {
        Exec(App(),
             "INSERT INTO \"UNIT_IDENTITY\" (\"UNIT_ID\", \"MIB_VERSION_ID\", \"PRODUCT_ID\", \"SNMP_PREF_ID\", "
             "\"UNIT_DESCRIPTION\", \"UNIT_SUPPORTED\") VALUES (?, ?, 1, 1, 'type', 1)",
             {unitId, versionId});
    }
    // The module name is made different from the local name, so swapping the two columns would
    // show in a test.
    static void AddModule(int32_t moduleId, const std::string& localName, int32_t save) {
        Exec(App(),
             "INSERT INTO \"MIB_MODULE\" (\"MIB_MODULE_ID\", \"MODULE_NAME\", \"MODULE_LOCAL_NAME\", \"MODULE_SAVE\") "
             "VALUES (?, ?, ?, ?)",
             {moduleId, "name of " + localName, localName, save});
    }
    // The module row need not exist: the tests link to module 9, which has none, to create a gap.
    static void AddVersionModule(int32_t versionId, int32_t moduleId) {
        Exec(App(), "INSERT INTO \"MIB_VERSION_MODULE\" (\"MIB_VERSION_ID\", \"MIB_MODULE_ID\") VALUES (?, ?)",
             {versionId, moduleId});
    }
    // Opens the stores the way start-up does, then the manager.
    void Open() {
        m_identities = std::make_unique<CUnitIdentityStore>();
        m_identities->Open(App(), User());
        m_identities->RemoveUnsupportedUnitTypes();
        m_appData = std::make_unique<CAppDataStore>();
        m_appData->Open(App());
        m_modules = std::make_unique<CMibModuleManager>();
    }
    // Takes things down in the reverse order of Open, before the base class ends its part.
    // Resetting an empty pointer does nothing, so this also works when a test stopped before Open.
    void TearDown() override {
        m_modules.reset();
        m_appData.reset();
        m_identities.reset();
        DbTest::TearDown();
    }
    // Reads the expected time from the file itself, since it depends on when the file was written,
    // and narrows it to the 32 bits the manager reports.
    static int32_t FileTime(const std::string& module) {
        struct stat info {};
        EXPECT_EQ(stat((mibtest::MibFolder() + "/" + module + ".txt").c_str(), &info), 0) << module;
        return static_cast<int32_t>(info.st_mtime);
    }

    std::unique_ptr<CUnitIdentityStore> m_identities;
    std::unique_ptr<CAppDataStore> m_appData;
    std::unique_ptr<CMibModuleManager> m_modules;
};

TEST_F(MibModules, ListsTheModulesOfTheUnitTypesVersionWithFileTimes) {
    AddUnitType(10, 3);
    AddModule(1, "SNMPv2-MIB", 0);
    AddModule(2, "IF-MIB", 1);
    AddVersionModule(3, 1);
    AddVersionModule(3, 2);
    Open();
    // Creating the manager makes it the instance that GetInstance returns.
    ASSERT_EQ(CMibModuleManager::GetInstance(), m_modules.get());

    std::vector<CMibModuleInfo> modules;
    int32_t version = 0;
    CResult result = m_modules->GetMibModulesInfo(10, modules, version);
    EXPECT_EQ(result.GetCode(), 0u);
    EXPECT_EQ(version, 3);
    ASSERT_EQ(modules.size(), 2u);
    EXPECT_EQ(modules[0].GetModuleId(), 1);
    EXPECT_EQ(modules[0].GetModuleName(), "name of SNMPv2-MIB");
    EXPECT_EQ(modules[0].GetModuleLocalName(), "SNMPv2-MIB");
    EXPECT_FALSE(modules[0].GetModuleSave());
    EXPECT_EQ(modules[0].GetFileTime(), FileTime("SNMPv2-MIB"));
    EXPECT_EQ(modules[1].GetModuleLocalName(), "IF-MIB");
    EXPECT_TRUE(modules[1].GetModuleSave());
    EXPECT_EQ(modules[1].GetFileTime(), FileTime("IF-MIB"));

    // Destroying the manager must clear the instance, or GetInstance would return a dangling
    // pointer. The reset in TearDown then finds nothing left to do.
    m_modules.reset();
    EXPECT_EQ(CMibModuleManager::GetInstance(), nullptr);
}

TEST_F(MibModules, MissingFileEndsTheListAndMissingRowsAreReported) {
    // Version 3: the second file is missing. Version 4: a module row is
    // missing in the middle. Version 5: at the end. Version 6: no modules.
    AddUnitType(10, 3);
    AddUnitType(11, 4);
    AddUnitType(12, 5);
    AddUnitType(13, 6);
    AddModule(1, "SNMPv2-MIB", 0);
    AddModule(2, "FW-ABSENT-MIB", 0);
    AddModule(3, "IF-MIB", 0);
    for (int32_t id : {1, 2, 3}) AddVersionModule(3, id);
    for (int32_t id : {1, 9, 3}) AddVersionModule(4, id);
    for (int32_t id : {1, 9}) AddVersionModule(5, id);
    Open();

    struct Case { int32_t unit; uint32_t code; int32_t version; std::vector<std::string> names; };
    // For unit 10 the missing file ends the list, so IF-MIB after it is not reached, though the
    // version is still given. For unit 11 the missing row 9 is passed over and the result is
    // success, while the same gap at the end for unit 12 gives an error; what was found before
    // stays in the list. Unit 99 is unknown and leaves the version untouched.
    const Case cases[] = {
        {10, 0x80003E8Fu, 3, {"SNMPv2-MIB"}},
        {11, 0u, 4, {"SNMPv2-MIB", "IF-MIB"}},
        {12, 0x80003E8Bu, 5, {"SNMPv2-MIB"}},
        {13, 0u, 6, {}},
        {99, 0x80003B0Fu, -7, {}},
    };
    for (const Case& c : cases) {
        std::vector<CMibModuleInfo> modules;
        // No version has this number, so finding it afterwards shows that the call wrote nothing.
        int32_t version = -7;
        CResult result = m_modules->GetMibModulesInfo(c.unit, modules, version);
        EXPECT_EQ(result.GetCode(), c.code) << c.unit;
        EXPECT_EQ(version, c.version) << c.unit;
        std::vector<std::string> names;
        for (const CMibModuleInfo& m : modules) names.push_back(m.GetModuleLocalName().str());
        EXPECT_EQ(names, c.names) << c.unit;
    }
    EXPECT_STREQ(CResult(0x80003E8Fu).GetMessage(), "Mib module file not found.");
}

TEST_F(MibModules, UnitIdsOfAVersionComeInUnitIdOrder) {
    AddUnitType(30, 3);
    AddUnitType(10, 3);
    AddUnitType(20, 4);
    Open();
    struct Case { int32_t version; std::vector<int32_t> units; };
    // Unit 30 was inserted before 10, so {10, 30} shows sorting and not insertion order. Version 8
    // has no units, which is a success with an empty list.
    const Case cases[] = {{3, {10, 30}}, {4, {20}}, {8, {}}};
    for (const Case& c : cases) {
        std::vector<int32_t> units;
        EXPECT_EQ(m_modules->GetUnitId(c.version, units).GetCode(), 0u);
        EXPECT_EQ(units, c.units) << c.version;
    }
}

TEST_F(MibModules, FileTimeFollowsTheFileAndRefusesPathsOutOfTheFolder) {
    Open();
    std::string path = mibtest::MibFolder() + "/FW-TIME-MIB.txt";
    // The temporary stream closes at the end of the statement, so no late write can change the
    // time set below.
    std::ofstream(path) << "-- touched by the test\n";
    // Two different times for the same file show that the time is read again on each call and not
    // remembered from the first.
    for (time_t when : {time_t(1600000000), time_t(1700000000)}) {
        struct utimbuf times{when, when};
        ASSERT_EQ(utime(path.c_str(), &times), 0);
        int32_t fileTime = 0;
        EXPECT_EQ(m_modules->GetModuleFileTime("FW-TIME-MIB", fileTime).GetCode(), 0u);
        EXPECT_EQ(fileTime, static_cast<int32_t>(when));
    }
    // This file really exists, so "../fw-outside" has to be refused for its path and not because
    // nothing is there.
    std::ofstream(mibtest::MibFolder() + "/../fw-outside.txt") << "x";
    for (const char* name : {"", "NO-SUCH-MIB", "../fw-outside", "sub/FW-TEST-MIB", "FW\nTEST"}) {
        // A refused name must leave the output as it was, which the 42 makes visible.
        int32_t fileTime = 42;
        EXPECT_EQ(m_modules->GetModuleFileTime(name, fileTime).GetCode(), 0x80003E8Fu) << name;
        EXPECT_EQ(fileTime, 42) << name;
    }
    // Lies outside the MIB folder, so the test removes it itself.
    std::remove((mibtest::MibFolder() + "/../fw-outside.txt").c_str());
}

} // namespace
