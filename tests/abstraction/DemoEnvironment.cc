/*
 * Builds the shared SNMP test world on first use and takes it down after the last test. Get fills
 * the data sources, starts one simulated agent per demo type, stores its address and preferences,
 * then publishes the unit access and loads the model. Prefs and Served look units up by type in
 * the maps Get filled, so Get must have run first.
 */
#include "tests/abstraction/DemoEnvironment.h"

#include <stdexcept>

#include <gtest/gtest.h>

#include "idl/OrbInit.h"
#include "server/db/DataSourceSetup.h"
#include "server/units/registry/UnitRegistry.h"
#include "tests/fixtures/demo/DemoRows.h"

namespace {

class CNoTypePrefs : public ISnmpTypePreferenceSource {
public:
    // Fails for each type, so no preferences come from here and the ones Get stores per unit have
    // to do.
    CResult GetTypeSnmpPref(int32_t, CSnmpPreferences&) override { return CResult::Error(15119); }
};

class CSuiteEnvironment : public ::testing::Environment {
public:
    void TearDown() override
    {
        CDemoEnvironment& env = CDemoEnvironment::Get();
        // The published pointer does not own the access object, so it is withdrawn before that
        // object is destroyed.
        ISnmpUnitAccess::SetInstance(nullptr);
        env.agents.clear();
        env.access.reset();
        env.model.reset();
        env.units.reset();
        env.sources.reset();
    }
};

// googletest takes ownership of the object and calls its TearDown once all tests have run.
const ::testing::Environment* const g_environment = ::testing::AddGlobalTestEnvironment(new CSuiteEnvironment);

} // namespace

CDemoEnvironment& CDemoEnvironment::Get()
{
    static CDemoEnvironment env;
    // The model is created last, so a throw while an agent starts leaves it null and the next call
    // builds again.
    if (env.model) return env;
    int argc = 0;
    CORBA::ORB_var orb = InitOrb(argc, nullptr);
    env.sources = std::make_unique<fw::test::CTestDataSources>();
    fwtest::LoadDemoRows(fw::db::kAppDataSourceName,
                         fwtest::DemoRowsPath(fw::test::EngineName(env.sources->Engine())));
    env.units = std::make_unique<CUnitCollectionStore>();
    env.units->Open(fw::db::kUserDataSourceName);
    const struct {
        const char* type;
        const char* mac;
        int32_t unitType;
    } demo[] = {{"classic", "02005EA1C001", kClassicType}, {"gen5", "02005EA1C005", kGen5Type}};
    for (const auto& d : demo) {
        auto agent = std::make_unique<fwtest::SimulatedUnit>(fwtest::DemoUnitConfig(d.type, d.mac));
        std::string error;
        if (!agent->Start(&error)) throw std::runtime_error(std::string("demo unit: ") + error);
        CUnitCollectionRecord unit;
        unit.m_UNIT_MAC_ADDRESS = d.mac;
        unit.m_UNIT_ID = d.unitType;
        unit.m_IP_ADDRESS = agent->Address();
        env.units->AddUnit(unit);
        // Time-out of 1000 ms and one retry.
        CSnmpPrefRecord prefs = fwtest::DemoUnitPrefs(agent->Port(), 1000, 1);
        env.units->SetUnitSnmpPref(d.mac, prefs);
        env.macs[d.type] = d.mac;
        env.agents[d.type] = std::move(agent);
    }
    env.typePrefs = std::make_unique<CNoTypePrefs>();
    env.access = std::make_unique<CSnmpRequestUnitAccess>(*env.typePrefs);
    ISnmpUnitAccess::SetInstance(env.access.get());
    env.model = std::make_unique<CAbstractionModel>();
    env.model->Load(fw::db::kAppDataSourceName);
    return env;
}

CSnmpPreferences CDemoEnvironment::Prefs(const std::string& type) const
{
    CSnmpPrefRecord record;
    units->FindUnitSnmpPref(macs.at(type), record);
    return CUnitRegistry::ToPreferences(record);
}

std::string CDemoEnvironment::Served(const std::string& type, const std::string& oid) const
{
    fwtest::ToolResult r =
        fwtest::RunSnmpTool("snmpget", {"-v2c", "-c", "public", "-On", "-Oqv", agents.at(type)->Peer(), oid});
    std::string text = r.output;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    // The size test keeps a lone quote from being taken as both ends: "abc" in quotes becomes abc.
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = text.substr(1, text.size() - 2);
    return text;
}
