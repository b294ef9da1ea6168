/*
 * Sets up a complete throw-away installation and runs the real server program in it as a child
 * process. Build comes first: it creates the client ORB, the data sources whose root the rest
 * uses, the simulated units and their rows, the installed files, and last the settings with a
 * fresh password and ports. StartServer then launches the program on that root, and the login and
 * hand-built root reference use the port Build chose. Rows and settings are written directly, past
 * the server, so those calls belong before its start or after its stop.
 */
#include "tests/e2e/E2eWorld.h"

#include <csignal>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "idl/OrbInit.h"
#include "idl/ServerReference.h"
#include "platform/paths/Paths.h"
#include "server/db/DataSourceSetup.h"
#include "server/db/Odbc.h"
#include "server/db/UnitCollectionStore.h"
#include "server/runtime/RegistryHelper.h"
#include "server/runtime/ServerSettings.h"
#include "tests/fixtures/demo/DemoRows.h"
#include "tests/fixtures/net/FreePort.h"
#include "tests/fixtures/snmp/DemoUnit.h"

namespace {

uint16_t NonZero(uint16_t port)
{
    // Zero counts as no port found. Throwing here stops Build before a 0 can reach the settings or
    // a client's connect call.
    if (port == 0) {
        throw std::runtime_error("no free port");
    }
    return port;
}

std::string RandomPassword()
{
    std::random_device source;
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    for (int i = 0; i < 20; ++i) {
        // The remainder is 0 to 15, so the array's terminating NUL is not picked. Twenty digits of
        // four bits each give 80 random bits.
        text.push_back(kDigits[source() % 16]);
    }
    return text;
}

}  // namespace

uint16_t FreeTcpPort()
{
    return NonZero(fwtest::FreePort(SOCK_STREAM));
}

uint16_t FreeUdpPort()
{
    return NonZero(fwtest::FreePort(SOCK_DGRAM));
}

CE2eWorld::~CE2eWorld()
{
    // The child goes before the ORB, and both before the members are destroyed, so the simulated
    // units and the data sources outlive the server that uses them.
    m_server.reset();
    // The reference is still nil when Build was not called or failed before it had an ORB, and
    // destroy must not be called through a nil reference.
    if (!CORBA::is_nil(m_orb)) {
        m_orb->destroy();
    }
}

const std::string& CE2eWorld::Root() const
{
    // Needs Build to have run: until then there is no data source object to ask for its root.
    return m_sources->Root().Path();
}

void CE2eWorld::Build(const Options& options)
{
    int argc = 0;
    m_orb = InitOrb(argc, nullptr);
    CORBA::Object_var obj = m_orb->resolve_initial_references("RootPOA");
    m_poa = PortableServer::POA::_narrow(obj);
    PortableServer::POAManager_var manager = m_poa->the_POAManager();
    // A POA manager starts out holding requests. Without this call the server's login callback
    // would wait in the queue and not reach the session's servant.
    manager->activate();

    // Comes before the steps that open a data source by name or ask for Root(), since this object
    // provides both.
    m_sources = std::make_unique<fw::test::CTestDataSources>(options.engine);
    fwtest::LoadDemoRows(fw::db::kAppDataSourceName, fwtest::DemoRowsPath(fw::test::EngineName(options.engine)));

    // Started before the units, because the classic unit below is given this server's address.
    if (options.unitTftp) {
        m_unitTftp = std::make_unique<fwtest::TftpPeer>();
        if (!m_unitTftp->Start()) {
            throw std::runtime_error("the unit's TFTP server did not start");
        }
    }
    if (options.demoUnits) {
        struct SDemo {
            const char* name;
            const char* agent;
            const char* mac;
            int32_t unitType;
        };
        // The first entry decides the port for all the others, so whatever is appended later runs
        // on the port that "classic" got.
        std::vector<SDemo> demo = {{"classic", "classic", "02005EA1E001", 1}, {"gen5", "gen5", "02005EA1E005", 2}};
        if (options.moreUnits) {
            // The type without SIP ALG runs the classic agent.
            demo.insert(demo.end(), {{"classic-sip", "classic", "02005EA1E003", 3},
                                     {"classic-sip-2", "classic", "02005EA1E013", 3},
                                     {"gen5-2", "gen5", "02005EA1E015", 2}});
        }
        if (options.multiUnitSnmpV3) {
            demo.push_back({"gen5-multi", "gen5", "02005EA1E006", 4});
        }
        for (const SDemo& d : demo) {
            fwtest::SnmpUnitConfig config = fwtest::DemoUnitConfig(d.agent, d.mac);
            // Adds an SNMPv3 user to those the demo configuration already has, the same one on
            // each agent.
            config.users.push_back({"fwadmin", "SHA", "fwadmin-auth-1", "DES", "fwadmin-priv-1", "fwAdmin"});
            // One port for all, so detection with the types' defaults finds any.
            config.port = m_demoPort;
            if (m_unitTftp && std::string(d.name) == "classic") {
                config.address = m_unitTftp->Address();
            }
            auto unit = std::make_unique<fwtest::SimulatedUnit>(config);
            std::string error;
            if (!unit->Start(&error)) {
                throw std::runtime_error(std::string("demo unit: ") + error);
            }
            // The first unit is started with port 0 and the number it reports is kept here. Each
            // later unit is started with that number, so units are told apart by address and not
            // by port.
            m_demoPort = unit->Port();
            RegisterUnit(d.mac, d.unitType, unit->Address(), unit->Port(), 1000, 1, d.name);
            m_macs[d.name] = d.mac;
            // The move comes last because it empties `unit`, whose address and port the
            // registration above still needs.
            m_units[d.name] = std::move(unit);
        }
        // Registered, but nobody answers: short time-outs keep the suite fast.
        // An address of its own, so a search by address finds one unit.
        const auto taken = [this](const std::string& address) {
            for (const auto& unit : m_units)
                if (unit.second->Address() == address) return true;
            return false;
        };
        // The first pass has no unit yet, so the null test must come before the address test. A
        // replacement is built before the old unit is destroyed, so both exist for a moment. At
        // most 20 units are tried.
        for (int attempt = 0; attempt < 20 && (!m_dead || taken(m_dead->Address())); ++attempt)
            m_dead = std::make_unique<fwtest::DeadUnit>();
        // The loop also ends when its attempts run out, so the address has to be tested once more.
        if (taken(m_dead->Address()))
            throw std::runtime_error("dead unit: no loopback address of its own");
        // 200 ms and no retry let a request to this unit give up after one short wait, where the
        // live units get 1000 ms and one retry.
        RegisterUnit(m_deadMac, 1, m_dead->Address(), m_dead->Port(), 200, 0, "dead");

        CDatabase reference;
        reference.Open(fw::db::kAppDataSourceName);
        // There is no WHERE, so the preferences of all unit types change. It has to wait until the
        // units run, since the port is not known earlier, and it is skipped without demo units,
        // when the port would be 0.
        reference.ExecuteSQL("UPDATE \"SNMP_PREF_GENERAL\" SET \"REMOTE_PORT\" = " + std::to_string(m_demoPort) +
                             ", \"TIMEOUT\" = 500, \"RETRIES\" = 1");
    }

    // The installed data: MIB modules, style sheet, defaults.
    const std::filesystem::path data = std::filesystem::path(FW_MIB_SOURCE_DIR).parent_path();
    // Copies the files directly inside `from`. The extension is compared with its dot, as in
    // ".txt", and a null one takes every entry. A file already there is replaced, where copy_file
    // would otherwise throw.
    const auto install = [](const std::filesystem::path& from, const std::string& to, const char* extension) {
        std::filesystem::create_directories(to);
        for (const auto& file : std::filesystem::directory_iterator(from)) {
            if (extension == nullptr || file.path().extension() == extension) {
                std::filesystem::copy_file(file.path(), std::filesystem::path(to) / file.path().filename(),
                                           std::filesystem::copy_options::overwrite_existing);
            }
        }
    };
    install(data / "mibs", fw::paths::MibDir(), ".txt");
    install(data / "StyleSheets", fw::paths::StyleSheetsDir(), nullptr);
    install(data / "DefaultCfgFile", fw::paths::DefaultCfgFileDir(), nullptr);

    m_password = RandomPassword();
    m_wardenPort = FreeTcpPort();
    m_trapPort = FreeUdpPort();
    // Password and ports are chosen here and handed to the tool, so the settings the server reads
    // and the values the client logs in with are the same.
    fwtest::Outcome o = fwtest::RunProgram({FW_DEMO_SETTINGS_BIN, "--root", Root(), "--user", m_user, "--password",
                                            m_password, "--warden-port", std::to_string(m_wardenPort),
                                            "--trap-port", std::to_string(m_trapPort)});
    if (o.exitCode != 0) {
        throw std::runtime_error("demo settings: " + o.out + o.err);
    }
    if (m_unitTftp) {
        // Written after the tool has run, on top of the settings it made.
        SetSetting("UnitTftpPort", m_unitTftp->Port());
    }
}

void CE2eWorld::RegisterUnit(const std::string& mac, int32_t unitType, const std::string& address, uint16_t port,
                             int32_t timeoutMs, int32_t retries, const std::string& name)
{
    fwtest::RequireUnitAddress(address);
    CUnitCollectionStore store;
    store.Open(fw::db::kUserDataSourceName);
    CUnitCollectionRecord record;
    record.m_UNIT_MAC_ADDRESS = mac;
    record.m_UNIT_ID = unitType;
    record.m_IP_ADDRESS = address;
    record.m_DISPLAY_NAME = name;
    record.m_IS_ONLINE = 1;
    // The row has to exist first: the preferences below are attached to a unit found by its MAC
    // address.
    store.AddUnit(record);
    CSnmpPrefRecord prefs = fwtest::DemoUnitPrefs(port, timeoutMs, retries);
    store.SetUnitSnmpPref(mac, prefs);
}

void CE2eWorld::ClearUnits()
{
    CUnitCollectionStore store;
    store.Open(fw::db::kUserDataSourceName);
    std::vector<CUnitCollectionRecord> rows;
    // The rows are copied into a vector first, so the deletes do not run under an open read of the
    // same table.
    store.GetUnits(rows);
    for (const CUnitCollectionRecord& row : rows) {
        store.DeleteUnit(row.m_UNIT_MAC_ADDRESS);
    }
}

void CE2eWorld::SetSetting(const char* name, uint32_t value)
{
    const CMFCRegistryHelper settings(CServerSettings::kServiceKeyName, true);
    if (!settings.SetDword(CServerSettings::kSection, name, value)) {
        throw std::runtime_error(std::string("cannot write setting ") + name);
    }
}

void CE2eWorld::SetTrapPortSetting(uint16_t port)
{
    SetSetting("SnmpTrapPort", port);
}

std::vector<std::string> CE2eWorld::ServerCommand() const
{
    // Shared by StartServer and by tests that spawn the server themselves. It names Root(), so
    // Build must have run.
    return {FLEETWARDEN_BIN, "--root", Root(), "-console"};
}

bool CE2eWorld::StartServer(std::string& output)
{
    // The new child is constructed before an earlier one is dropped, so call StopServer before
    // starting again.
    m_server = std::make_unique<fwtest::ChildProcess>(ServerCommand());
    const bool running = m_server->ReadUntil("SERVICE_RUNNING\n", std::chrono::seconds(60));
    // Taken on failure too, so the caller can show why the start failed. The child object also
    // stays after a failure, and ServerPid and StopServer still refer to it.
    output = m_server->Output();
    return running;
}

void CE2eWorld::StartServerAndLogIn(CFleetwarden& session)
{
    std::string output;
    if (!StartServer(output)) {
        throw std::runtime_error("server did not start: " + output);
    }
    // Login is tried only after a successful Connect. It gets the POA that Build activated, which
    // the login callback needs.
    if (!session.Connect("127.0.0.1", m_wardenPort) || !session.Login(m_user.c_str(), m_password.c_str(), Poa())) {
        throw std::runtime_error("no session");
    }
}

pid_t CE2eWorld::ServerPid() const
{
    return m_server ? m_server->Pid() : -1;
}

bool CE2eWorld::WaitForServerOutput(const std::string& text, std::chrono::seconds limit)
{
    // False at once when no server was started.
    return m_server && m_server->ReadUntil(text, limit);
}

int CE2eWorld::StopServer(std::string& output)
{
    if (!m_server) {
        return -1;
    }
    kill(m_server->Pid(), SIGTERM);
    // Wait comes before Output so that the lines written during shutdown are included, and the
    // child is dropped only after both. Without a server the result is -1 and `output` stays as it
    // was.
    const int code = m_server->Wait();
    output = m_server->Output();
    m_server.reset();
    return code;
}

VxCore::Fleetwarden_ptr CE2eWorld::RootObject(const std::string& host) const
{
    const std::string ior =
        BuildServerObjectReference(kFleetwardenRepositoryId, host, m_wardenPort, kRootObjectKeyLowWord);
    CORBA::Object_var obj = m_orb->string_to_object(ior.c_str());
    // _narrow returns a new reference that the caller owns, so it belongs in a _var. It is nil
    // when the object is of another type.
    return VxCore::Fleetwarden::_narrow(obj);
}

std::string ServedValue(const fwtest::SimulatedUnit& unit, const std::string& oid)
{
    // -Oqv prints the value alone, without OID or type, so the output needs no parsing beyond the
    // trimming below.
    fwtest::ToolResult r = fwtest::RunSnmpTool("snmpget", {"-v2c", "-c", "public", "-On", "-Oqv", unit.Peer(), oid});
    std::string text = r.output;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    // The length test keeps a lone quote from counting as both ends. For example, "abc" with its
    // quotes has 5 characters, and substr(1, 3) leaves abc.
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = text.substr(1, text.size() - 2);
    return text;
}
