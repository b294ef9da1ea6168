/*
 * Builds the whole trap-handling side of the server inside a test process and gives tests handles
 * to drive and observe it. The constructor works in dependency order: simulated units start first
 * because their port is written into the type's default preferences, then the reference rows are
 * settled, then the stores open, and last come the configuration processor and the listener that
 * use them. Tests then register units, read state from the registry, the agent, the log file or
 * the write journal, and can block the store to study waiting threads. The destructor takes the
 * listener down before what its services point to.
 */
#include "tests/traps/TrapWorld.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "idl/OrbInit.h"
#include "platform/paths/Paths.h"
#include "server/db/DataSourceSetup.h"
#include "server/db/Odbc.h"
#include "server/config/traps/TrapDispatcher.h"
#include "tests/fixtures/demo/DemoRows.h"
#include "tests/fixtures/process/ChildProcess.h"
#include "tests/fixtures/snmp/DemoUnit.h"

namespace {

void Require(bool condition, const std::string& what)
{
    if (!condition)
        throw std::runtime_error(what);
}

}  // namespace

// At 1e9 for both the rate and the burst, the request bound is out of practical reach; the other
// limits keep their defaults.
CTrapQueueLimits CTrapWorld::Unmetered()
{
    CTrapQueueLimits limits;
    limits.requestsPerSecond = 1e9;
    limits.requestBurst = 1e9;
    return limits;
}

CTrapWorld::CTrapWorld(size_t units, bool withTftp, bool typeDefaultsReach,
                       const std::function<void(CDatabase& reference)>& reference, const CTrapQueueLimits& limits)
{
    // Detection reads the unit's versions through the abstraction engine,
    // which needs the ORB's dynamic values.
    static CORBA::ORB_var orb = [] {
        // Being a function-local static, the ORB is set up once per process, by the first world,
        // and shared by later ones.
        int argc = 0;
        return InitOrb(argc, nullptr);
    }();
    // The world holds its units' addresses while it lives, not each unit:
    // a unit stopped and started again would otherwise leave its address
    // free meanwhile, for another suite's unit to be drawn there.
    std::string address;
    uint16_t port = 0;
    m_claims.push_back(std::make_unique<fwtest::LoopbackClaim>());
    if (withTftp) {
        m_peer = std::make_unique<fwtest::TftpPeer>();
        Require(m_peer->Start(), "tftp peer");
        address = m_peer->Address();
        Require(m_claims.back()->Take(address), "another simulated unit is at the tftp peer's address");
        // Passing the peer's address puts the first unit on the same address as the TFTP peer, so
        // only a port is left to choose.
        Require(fwtest::PickLoopbackEndpoint(address, port, 0, m_peer->Address()), "no free port");
    } else {
        Require(fwtest::PickLoopbackEndpoint(address, port, 0, std::string(), m_claims.back().get()),
                "no free port");
    }
    for (size_t i = 0; i < units; ++i) {
        fwtest::SnmpUnitConfig config = fwtest::DemoUnitConfig("classic", Mac(i));
        // Another address on which the shared port is free.
        uint16_t same = 0;
        // Unit 0 uses the endpoint and claim obtained above. Each further unit needs a claim and
        // an address of its own, while `port` stays the one shared by all.
        if (i > 0) {
            m_claims.push_back(std::make_unique<fwtest::LoopbackClaim>());
            Require(fwtest::PickLoopbackEndpoint(address, same, port, std::string(), m_claims.back().get()),
                    "no address with the shared port free");
        }
        config.address = address;
        config.sharedAddress = true;
        config.port = port;
        auto unit = std::make_unique<fwtest::SimulatedUnit>(config);
        std::string error;
        Require(unit->Start(&error), "demo unit: " + error);
        // Stored only once started, so m_units never holds a unit that failed to come up.
        m_units.push_back(std::move(unit));
    }

    const std::string app = fw::db::kAppDataSourceName;
    fwtest::LoadDemoRows(app, fwtest::DemoRowsPath("sqlite"));
    {
        // The type's default preferences reach the simulated units, or a
        // port of theirs where nothing listens.
        uint16_t typePort = port;
        if (!typeDefaultsReach) {
            std::string unused;
            // After the loop `address` is the last unit's, so the silent port is picked there;
            // `unused` merely receives the address.
            Require(fwtest::PickLoopbackEndpoint(unused, typePort, 0, address), "no free port");
            Require(typePort != port, "the type's port is the units' port");
        }
        CDatabase db;
        db.Open(app);
        // With no WHERE clause this changes every type's row. Zero retries means an unanswered
        // request costs one timeout, which keeps tests with silent ports short.
        db.ExecuteSQL("UPDATE \"SNMP_PREF_GENERAL\" SET \"REMOTE_PORT\" = " + std::to_string(typePort) +
                      ", \"TIMEOUT\" = 500, \"RETRIES\" = 0");
        // Runs after the update above, so a caller can also override the port, timeout or retries
        // just written.
        if (reference)
            reference(db);
        db.Close();
    }
    // Detection evaluates its conditions through the server's unit access.
    m_stores = std::make_unique<fwtest::CServerStores>();
    {
        // Every write of a unit's row, for the tests that count them.
        CDatabase user;
        user.Open(fw::db::kUserDataSourceName);
        user.ExecuteSQL("CREATE TABLE \"ROW_WRITES\" (\"AT\" INTEGER PRIMARY KEY, \"MAC\" VARCHAR(12))");
        // AT is SQLite's row id, filled in by the insert, so it gives the order of writes. The
        // trigger fires once per updated row, even when no value changes: an update touching three
        // rows adds three entries. Inserts into UNIT_COLLECTION add none.
        user.ExecuteSQL("CREATE TRIGGER \"ROW_WRITTEN\" AFTER UPDATE ON \"UNIT_COLLECTION\" BEGIN "
                        "INSERT INTO \"ROW_WRITES\" (\"MAC\") VALUES (NEW.\"UNIT_MAC_ADDRESS\"); END");
    }

    std::filesystem::create_directories(fw::paths::CfgFileDir());
    std::filesystem::create_directories(fw::paths::DefaultCfgFileDir());
    std::filesystem::create_directories(fw::paths::TrapLogDir());
    CConfigProcessor::SSettings settings;
    // Without a peer of its own the world falls back to 69, the standard TFTP port.
    settings.tftp.defaultPeerPort = m_peer ? m_peer->Port() : 69;
    settings.tftp.firstLocalPort = 0;
    settings.tftp.tickMs = 100;
    m_config = std::make_unique<CConfigProcessor>(SConfigFolders::FromPaths(), nullptr, settings);
    m_config->SetEnabled(true);
    Require(m_config->Start(&m_agentEnd), "configuration processor");
    m_sender = std::make_unique<CConfigProcessorTrapSender>(*m_config);

    // Port 0 lets the system choose a free one; TrapPort reports which it was.
    m_listener = std::make_unique<CTrapListener>(fw::paths::TrapLogDir(), 0, limits);
    m_listener->SetWaitLimit(std::chrono::milliseconds(200));
    Require(m_listener->Start(&m_listenerEnd), "trap listener");
    m_services.registry = m_stores->registry.get();
    m_services.requests = m_stores->manager.get();
    m_services.model = m_stores->model.get();
    m_services.detector = &m_detector;
    m_services.sender = m_sender.get();
    m_services.configFolder = fw::paths::CfgFileDir();
    m_services.defaultConfigFolder = fw::paths::DefaultCfgFileDir();
    m_listener->SetServices(m_services);
}

// Only the address is kept, so the detector must outlive its use by the listener. The other
// services are passed again unchanged.
void CTrapWorld::SetDetector(ITrapUnitDetector& detector)
{
    m_services.detector = &detector;
    m_listener->SetServices(m_services);
}

CTrapWorld::~CTrapWorld()
{
    if (m_config)
        m_config->Stop();
    if (m_listener) {
        m_listener->Stop();
        // The listener may be destroyed only after it has signalled its end. It goes before the
        // processor and the stores because m_services holds raw pointers into them.
        m_listenerEnd.Wait();
        m_listener.reset();
    }
    m_config.reset();
    m_stores.reset();
}

// Numbers start at 1 in two hex digits: unit 0 gives 02005EA1E101, unit 15 gives 02005EA1E110.
// Unit 256 would repeat unit 0's address.
std::string CTrapWorld::Mac(size_t unit) const
{
    static const char kDigits[] = "0123456789ABCDEF";
    const size_t n = unit + 1;
    return std::string("02005EA1E1") + kDigits[(n >> 4) & 15] + kDigits[n & 15];
}

void CTrapWorld::Register(size_t unit, const CSnmpPrefRecord* own)
{
    RegisterAt(Mac(unit), Unit(unit).Address(), Unit(unit).Port(), own);
}

void CTrapWorld::RegisterAt(const std::string& mac, const std::string& address, uint16_t port,
                            const CSnmpPrefRecord* own)
{
    fwtest::RequireUnitAddress(address);
    CUnitCollectionRecord record;
    record.m_UNIT_MAC_ADDRESS = mac;
    record.m_UNIT_ID = kClassic;
    record.m_IP_ADDRESS = address;
    record.m_DISPLAY_NAME = "classic";
    Require(UnitStore().AddUnit(record).IsSuccess(), "unit row");
    CSnmpPrefRecord prefs = own != nullptr ? *own : fwtest::DemoUnitPrefs(port, 500, 0);
    Require(UnitStore().SetUnitSnmpPref(mac, prefs).IsSuccess(), "preference row");
    // Reached only when both rows were written; a failure above throws and leaves the registry as
    // it was.
    Registry().Load();
}

uint16_t CTrapWorld::TrapPort() const
{
    return m_listener->Dispatcher().GetLocalPort();
}

int32_t CTrapWorld::State(const std::string& mac)
{
    CUnitEntry entry;
    return Registry().GetUnit(mac, entry).IsSuccess() ? entry.configStatus : -100;
}

std::string CTrapWorld::AtAgent(size_t unit, const char* oid)
{
    fwtest::ToolResult got =
        fwtest::RunSnmpTool("snmpget", {"-v", "2c", "-c", "public", "-Oqv", Unit(unit).Peer(), oid});
    // Cuts trailing newlines: for "42\n" the last other character is at 1, so two characters are
    // kept. With empty output npos + 1 wraps to 0 and the result is an empty string.
    return got.status == 0 ? got.output.substr(0, got.output.find_last_not_of("\n") + 1) : "error";
}

std::vector<std::string> CTrapWorld::LogLines() const
{
    std::vector<std::string> lines;
    std::ifstream in(fw::paths::TrapLogDir() + "/Traplog.txt", std::ios::binary);
    std::string line;
    // A log that does not exist yet yields an empty list, and a last line without its newline is
    // still returned.
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

CTrapWorld::CStoreHold::CStoreHold(CUnitCollectionStore& store)
{
    m_holder = std::thread([this, &store] {
        bool once = false;
        // The store's lock is held while a row is visited.
        store.ForEachUnit([&](const CUnitCollectionRecord&) {
            // Only the first row blocks; once released, the walk passes over the rest.
            if (once)
                return;
            once = true;
            std::unique_lock<std::mutex> guard(m_lock);
            m_holding = true;
            m_changed.notify_all();
            // Waiting gives up m_lock but not the store's lock, so the constructor and Release can
            // proceed while store calls stay blocked.
            m_changed.wait(guard, [&] { return m_release; });
        });
        // With no rows the visitor never runs, and this is what keeps the constructor from waiting
        // forever.
        std::lock_guard<std::mutex> guard(m_lock);
        m_holding = true;
        m_changed.notify_all();
    });
    std::unique_lock<std::mutex> guard(m_lock);
    m_changed.wait(guard, [&] { return m_holding; });
}

void CTrapWorld::CStoreHold::Release()
{
    {
        // The guard must end before the join: the holder needs m_lock to wake and again after the
        // walk, so joining with it held would deadlock.
        std::lock_guard<std::mutex> guard(m_lock);
        m_release = true;
        m_changed.notify_all();
    }
    // Makes a second call harmless, as when the destructor follows an explicit Release.
    if (m_holder.joinable())
        m_holder.join();
}

bool CTrapWorld::Asleep(pid_t thread)
{
    std::ifstream stat("/proc/self/task/" + std::to_string(thread) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The thread's name stands in parentheses and may itself contain some, so the last one is
    // sought; the state letter follows after a space, as in "12 (a) b) S". A thread that has gone
    // leaves the text empty and counts as not asleep.
    const size_t state = text.rfind(')');
    return state != std::string::npos && text.compare(state + 2, 1, "S") == 0;
}

std::vector<std::string> CTrapWorld::RowWrites()
{
    CDatabase database;
    database.Open(fw::db::kUserDataSourceName);
    CStatement statement(database);
    statement.ExecDirect("SELECT \"MAC\" FROM \"ROW_WRITES\" ORDER BY \"AT\"");
    std::vector<std::string> macs;
    while (statement.Fetch())
        macs.push_back(statement.GetText(1));
    return macs;
}
