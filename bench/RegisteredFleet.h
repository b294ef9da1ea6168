#pragma once

// A registered fleet written straight into the user data source of a built
// world (before its server starts): `count` units "02005F000000"... of the
// two demo types in turn, on 10.x.y.z; every `offlineEvery`-th unit offline
// (0: all online). Rows go in batches of 500 in one transaction.
#include <cstdio>
#include <stdexcept>
#include <string>

#include "server/db/DataSourceSetup.h"
#include "server/db/Odbc.h"
#include "tests/e2e/E2eWorld.h"

inline std::string FleetMac(int i)
{
    // Six hexadecimal digits: up to 16,777,215 units.
    char text[16];
    std::snprintf(text, sizeof text, "02005F%06X", static_cast<unsigned>(i) & 0xFFFFFFu);
    return text;
}

inline void RegisterFleet(int count, int offlineEvery = 0)
{
    constexpr int kRowsPerInsert = 500;
    CDatabase user;
    user.Open(fw::db::kUserDataSourceName);
    CDbTransaction transaction(user);
    for (int first = 0; first < count; first += kRowsPerInsert) {
        std::string sql =
            "INSERT INTO \"UNIT_COLLECTION\" (\"UNIT_MAC_ADDRESS\", \"DISPLAY_NAME\", \"UNIT_ID\", "
            "\"IP_ADDRESS\", \"IS_ONLINE\", \"SNMP_PREF_ID\", \"CONFIG_STATUS\") VALUES ";
        for (int i = first; i < first + kRowsPerInsert && i < count; ++i) {
            if (i != first) sql += ", ";
            const bool online = offlineEvery == 0 || i % offlineEvery != 0;
            sql += "('" + FleetMac(i) + "', 'unit " + std::to_string(i) + "', " + std::to_string(1 + i % 2) +
                   ", '10." + std::to_string(i / 65536) + "." + std::to_string(i / 256 % 256) + "." +
                   std::to_string(i % 256) + "', " + (online ? "1" : "0") + ", -1, 0)";
        }
        user.ExecuteSQL(sql);
    }
    transaction.Commit();
}

// A world without demo units, the fleet registered, its server running until
// the process ends.
struct CRegisteredFleetWorld {
    CE2eWorld world;

    CRegisteredFleetWorld(int count, int offlineEvery)
    {
        CE2eWorld::Options options;
        options.demoUnits = false;
        world.Build(options);
        RegisterFleet(count, offlineEvery);
        std::string output;
        if (!world.StartServer(output)) throw std::runtime_error("server: " + output);
    }

    ~CRegisteredFleetWorld()
    {
        std::string output;
        world.StopServer(output);
    }
};
