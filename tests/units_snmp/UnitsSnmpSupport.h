/*
 * Seeds the application and user databases with rows, then builds the stores and the registry over
 * them, so that tests can compare what the registry holds with what is stored. SetUp writes the
 * unit types; a test adds preference and unit rows, calls OpenServer, and reads back through Entry
 * (the registry's view) or Stored (the table's). Entry needs OpenServer to have succeeded first,
 * while Stored queries the database directly and works without it.
 */
#pragma once

#include <memory>
#include <string>

#include "server/db/AppDataStore.h"
#include "server/db/GroupStore.h"
#include "server/db/SnmpPrefStore.h"
#include "server/db/UnitCollectionStore.h"
#include "server/db/UnitIdentityStore.h"
#include "server/units/registry/UnitRegistry.h"
#include "tests/db/DbTestSupport.h"
#include "tests/fixtures/snmp/SimulatedUnit.h"

// Fresh data sources with two unit types (10 with default preferences, 11
// whose default row is missing), units added by the test, then the stores and
// the registry opened over them as the server's start-up does.
class UnitsTest : public DbTest {
protected:
    static constexpr int32_t kType = 10;
    static constexpr int32_t kTypeWithoutPrefs = 11;
    static constexpr int32_t kDefaultPrefId = 1;

    void SetUp() override {
        // The base set-up has to come first, because the inserts below already use App().
        DbTest::SetUp();
        Exec(App(),
             "INSERT INTO \"UNIT_IDENTITY\" (\"UNIT_ID\", \"MIB_VERSION_ID\", \"PRODUCT_ID\", \"SNMP_PREF_ID\", "
             "\"UNIT_DESCRIPTION\", \"UNIT_SUPPORTED\") VALUES (?, 1, 7, ?, 'type', 1)",
             {kType, kDefaultPrefId});
        // Preference id 99 is a dangling reference: the only preference row this fixture can
        // insert has id 1.
        Exec(App(),
             "INSERT INTO \"UNIT_IDENTITY\" (\"UNIT_ID\", \"MIB_VERSION_ID\", \"PRODUCT_ID\", \"SNMP_PREF_ID\", "
             "\"UNIT_DESCRIPTION\", \"UNIT_SUPPORTED\") VALUES (?, 1, 8, 99, 'no prefs', 1)",
             {kTypeWithoutPrefs});
    }

    // The default preferences of kType: SNMPv2c to the given port.
    void AddDefaultPrefs(uint16_t port, const std::string& community, int32_t timeoutMs = 1000) {
        // The row's key is the id that SetUp gave kType, which is what links the two. Until a test
        // calls this, kType has no preference row either.
        Exec(App(),
             "INSERT INTO \"SNMP_PREF_GENERAL\" (\"SNMP_PREF_ID\", \"REMOTE_PORT\", \"SNMP_VERSION\", \"TIMEOUT\", "
             "\"RETRIES\", \"COMMUNITY_NAME\", \"MAX_REPETITION\", \"NON_REPETEARS\", \"SECURITY_NAME\", "
             "\"CONTEXT_NAME\", \"AUTH_PROTOCOL\", \"AUTH_PASSWORD\", \"PRIV_PROTOCOL\", \"PRIV_PASSWORD\", "
             "\"SECURITY_LEVEL\") VALUES (?, ?, 1, ?, 1, ?, 10, 0, '', '', -1, '', -1, '', -1)",
             {kDefaultPrefId, static_cast<int32_t>(port), timeoutMs, community});
    }

    static void AddUnitRow(const std::string& mac, int32_t type, const std::string& address,
                           int32_t configStatus = 0) {
        fwtest::RequireUnitAddress(address);
        // The row starts out online (1) with -1 as its own preference id, so a test that expects
        // an offline unit must see that flag change.
        Exec(User(),
             "INSERT INTO \"UNIT_COLLECTION\" (\"UNIT_MAC_ADDRESS\", \"DISPLAY_NAME\", \"UNIT_ID\", \"IP_ADDRESS\", "
             "\"IS_ONLINE\", \"SNMP_PREF_ID\", \"CONFIG_STATUS\", \"SOFTWARE_VERSION\") VALUES (?, ?, ?, ?, 1, -1, ?, '5.1')",
             {mac, "unit " + mac, type, address, configStatus});
    }

    // Opens the stores and loads the registry.
    void OpenServer() {
        // A failed ASSERT leaves only this function, with m_registry still null, so a test must
        // not go on to Entry after it.
        m_prefs = std::make_unique<CSnmpPrefStore>();
        ASSERT_TRUE(m_prefs->Open(App(), User()));
        m_identities = std::make_unique<CUnitIdentityStore>();
        ASSERT_TRUE(m_identities->Open(App(), User()));
        m_appData = std::make_unique<CAppDataStore>();
        m_appData->Open(App());
        m_units = std::make_unique<CUnitCollectionStore>();
        m_units->Open(User());
        m_groups = std::make_unique<CGroupStore>();
        m_groups->Open(User());
        m_registry = std::make_unique<CUnitRegistry>();
        m_registry->Load();
    }

    void TearDown() override {
        // Reverse order of opening, and before the base tear-down, so that nothing outlives what
        // it was opened over. Resetting a null pointer does nothing, so tests that never called
        // OpenServer end here too.
        m_registry.reset();
        m_groups.reset();
        m_units.reset();
        m_appData.reset();
        m_identities.reset();
        m_prefs.reset();
        DbTest::TearDown();
    }

    // One column of the unit's stored row, as text.
    static std::string Stored(const std::string& mac, const std::string& column) {
        // A column name cannot be a bound parameter, so it is joined into the statement; the
        // address is bound.
        std::vector<std::string> values = Column(
            User(), "SELECT \"" + column + "\" FROM \"UNIT_COLLECTION\" WHERE \"UNIT_MAC_ADDRESS\" = ?", {mac});
        return values.empty() ? "<none>" : values.front();
    }

    CUnitEntry Entry(const std::string& mac) {
        CUnitEntry entry;
        // EXPECT does not stop the test: after a failed lookup the caller still gets an entry,
        // whose fields mean nothing.
        EXPECT_EQ(m_registry->GetUnit(mac, entry), CResult(0)) << mac;
        return entry;
    }

    std::unique_ptr<CSnmpPrefStore> m_prefs;
    std::unique_ptr<CUnitIdentityStore> m_identities;
    std::unique_ptr<CAppDataStore> m_appData;
    std::unique_ptr<CUnitCollectionStore> m_units;
    std::unique_ptr<CGroupStore> m_groups;
    std::unique_ptr<CUnitRegistry> m_registry;
};
