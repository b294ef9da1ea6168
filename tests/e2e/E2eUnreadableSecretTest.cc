// Data sources whose secrets were protected with another machine's key (a
// purge removed machine.key, or the data sources came from another machine):
// the server starts, names the rows it cannot read, keeps them stored as they
// were, and serves the other units.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "client/session/Fleetwarden.h"
#include "platform/protect/Protect.h"
#include "server/db/DataSourceSetup.h"
#include "server/db/Odbc.h"
#include "server/db/UnitCollectionStore.h"
#include "tests/e2e/E2eWorld.h"
#include "tests/fixtures/db/TestDataSources.h"
#include "tests/fixtures/demo/DemoRows.h"
#include "tests/fixtures/process/ChildProcess.h"

namespace {

using fw::test::QueryText;

void Execute(const char* source, const std::string& sql)
{
    CDatabase database;
    database.Open(source);
    database.ExecuteSQL(sql);
}

int32_t OwnPrefId(const std::string& mac)
{
    CUnitCollectionStore store;
    store.Open(fw::db::kUserDataSourceName);
    CUnitCollectionRecord unit;
    return store.FindUnit(mac, unit) ? unit.m_SNMP_PREF_ID : -1;
}

// A unit read now, asking the unit; its exception's name when it fails.
std::string Refresh(VxCore::UnitCollectionEx_ptr units, const std::string& mac)
{
    try {
        VxCore::UnitInfoEx_var info;
        units->GetUnitInfoEx(mac.c_str(), true, info.out());
        return "read";
    } catch (const CORBA::Exception& e) {
        return e._name();
    }
}

bool Online(VxCore::UnitCollectionEx_ptr units, const std::string& mac)
{
    VxCore::UnitInfo_var info;
    units->GetUnitInfo(mac.c_str(), false, info.out());
    return info->bOnline;
}

TEST(UnreadableSecrets, TheServerStartsNamesTheRowsAndKeepsThemUntilTheOperatorSetsThem)
{
    CE2eWorld world;
    world.Build();
    const std::string classic = world.Mac("classic");
    const std::string gen5 = world.Mac("gen5");
    const int32_t classicPrefId = OwnPrefId(classic);
    ASSERT_GT(classicPrefId, 0);

    fwtest::TempDir otherMachine;
    std::string foreign;
    ASSERT_TRUE(fw::protect::Protector(otherMachine.Path() + "/machine.key").Protect("public", foreign));
    // The classic unit's own community, and the default community of the
    // fifth-generation type (copied into the operator's defaults at start).
    Execute(fw::db::kUserDataSourceName, "UPDATE \"SNMP_PREF_GENERAL\" SET \"COMMUNITY_NAME\" = '" + foreign +
                                             "' WHERE \"SNMP_PREF_ID\" = " + std::to_string(classicPrefId));
    Execute(fw::db::kAppDataSourceName,
            "UPDATE \"SNMP_PREF_GENERAL\" SET \"COMMUNITY_NAME\" = '" + foreign +
                "' WHERE \"SNMP_PREF_ID\" IN (SELECT \"SNMP_PREF_ID\" FROM \"UNIT_IDENTITY\" WHERE \"UNIT_ID\" = 2)");

    fwtest::ChildProcess server;
    fwtest::SpawnOptions options;
    options.err = fwtest::kErrToOut;
    ASSERT_TRUE(server.Start(world.ServerCommand(), options));
    ASSERT_TRUE(server.ReadUntil("SERVICE_RUNNING\n", std::chrono::seconds(60))) << server.Output();
    const std::string log = server.Output();
    for (const std::string& line :
         {"SNMP_PREF_GENERAL of VxFleetwardenUserData: the secrets of 1 row cannot be read and are left unset until "
          "they are set again: unit " + classic + ": COMMUNITY_NAME (",
          std::string("SNMP_PREF_GENERAL of VxFleetwardenAppData: the secrets of 1 row cannot be read"),
          std::string("SNMP_PREF_GEN_DEFAULT of VxFleetwardenUserData: the secrets of 1 row cannot be read"),
          std::string("another key)")})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    EXPECT_NE(log.find(": unit type 2 ("), std::string::npos) << log;

    CFleetwarden session;
    ASSERT_TRUE(session.Connect("127.0.0.1", world.WardenPort()));
    ASSERT_TRUE(session.Login(world.User().c_str(), world.Password().c_str(), world.Poa()));
    VxCore::UnitCollectionEx_var units = session.GetUnitCollectionEx();
    EXPECT_EQ(Refresh(units, gen5), "read") << "a unit with readable preferences is served";
    EXPECT_FALSE(Online(units, classic)) << "not asked with anything else";
    EXPECT_NE(Refresh(units, classic), "read");

    // A save that leaves the community empty keeps the stored one; the
    // seeded copy of the type's row kept it too.
    VxCore::UnitSnmpPref_var pref;
    units->GetUnitSnmpPref(classic.c_str(), pref.out());
    EXPECT_STREQ(pref->strCommunityName.in(), "");
    pref->lTimeout += 1;
    units->SetUnitSnmpPref(classic.c_str(), pref.in());
    const std::string ownCommunity = "SELECT \"COMMUNITY_NAME\" FROM \"SNMP_PREF_GENERAL\" WHERE \"SNMP_PREF_ID\" = " +
                                     std::to_string(classicPrefId);
    EXPECT_EQ(QueryText(fw::db::kUserDataSourceName, ownCommunity), foreign);
    EXPECT_EQ(QueryText(fw::db::kUserDataSourceName,
                        "SELECT COUNT(*) FROM \"SNMP_PREF_GEN_DEFAULT\" WHERE \"COMMUNITY_NAME\" = '" + foreign + "'"),
              "1");
    EXPECT_NE(Refresh(units, classic), "read");

    // Set again by the operator: the unit is asked and answers.
    pref->strCommunityName = fwtest::DemoUnitPrefs(world.DemoPort(), 1000, 1).m_COMMUNITY_NAME.c_str();
    units->SetUnitSnmpPref(classic.c_str(), pref.in());
    EXPECT_EQ(Refresh(units, classic), "read");
    EXPECT_TRUE(Online(units, classic));
    EXPECT_NE(QueryText(fw::db::kUserDataSourceName, ownCommunity), foreign);

    kill(server.Pid(), SIGTERM);
    EXPECT_EQ(server.Wait(), 0) << server.Output();
}

}  // namespace
