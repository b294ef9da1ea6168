#pragma once

#include <map>
#include <memory>
#include <string>

#include "server/db/UnitCollectionStore.h"
#include "server/snmp/SnmpPreferences.h"
#include "server/snmp/abstraction/AbstractionModel.h"
#include "server/snmp/abstraction/SnmpRequestUnitAccess.h"
#include "tests/fixtures/db/TestDataSources.h"
#include "tests/fixtures/snmp/DemoUnit.h"

// What the whole suite shares: data sources with the demo rows, the loaded
// model, one registered simulated unit per demo type, the SNMP access point.
struct CDemoEnvironment {
    static CDemoEnvironment& Get();

    std::unique_ptr<fw::test::CTestDataSources> sources;
    std::unique_ptr<CUnitCollectionStore> units;
    std::unique_ptr<CAbstractionModel> model;
    std::unique_ptr<ISnmpTypePreferenceSource> typePrefs;
    std::unique_ptr<CSnmpRequestUnitAccess> access;
    std::map<std::string, std::unique_ptr<fwtest::SimulatedUnit>> agents;   // by type
    std::map<std::string, std::string> macs;                                // by type

    // Preferences of the type's unit (v2c, "private", its port).
    CSnmpPreferences Prefs(const std::string& type) const;
    // snmpget of one OID on the type's unit, quotes of a string removed.
    std::string Served(const std::string& type, const std::string& oid) const;
};

constexpr int32_t kClassicType = 1;
constexpr int32_t kGen5Type = 2;
