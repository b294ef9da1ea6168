#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "VxCore.h"
#include "client/session/Fleetwarden.h"
#include "tests/fixtures/db/TestDataSources.h"
#include "tests/fixtures/snmp/SimulatedUnit.h"
#include "tests/fixtures/process/ChildProcess.h"
#include "tests/fixtures/tftp/TftpPeer.h"

// The real server program under a temp root: SQLite data sources with the
// demo rows, simulated demo units registered in UNIT_COLLECTION (and one
// registered unit that never answers), the demo MIB modules, settings
// written by the demo settings tool, and a client ORB with an active
// adapter for the login callback.
class CE2eWorld {
public:
    CE2eWorld() = default;
    CE2eWorld(const CE2eWorld&) = delete;
    CE2eWorld& operator=(const CE2eWorld&) = delete;
    ~CE2eWorld();

    struct Options {
        fw::db::EDbEngine engine = fw::db::EDbEngine::kSqlite;
        // The two demo units and the dead one; without them the fleet is empty.
        bool demoUnits = true;
        // With the demo units: "classic-sip", a classic unit registered as
        // the type without SIP ALG, and a second live unit beside it and
        // beside the fifth-generation one ("classic-sip-2", "gen5-2"), for
        // the dialogs only that type opens and for writes to several units.
        bool moreUnits = false;
        // With the demo units: "gen5-multi", a unit on a gen5 agent of its
        // own, registered as the fifth-generation type that takes part in
        // multi-unit SNMPv3 changes (the gen5 type stays out of them).
        bool multiUnitSnmpV3 = false;
        // tftpd-hpa as the classic unit's TFTP side, on its address; the
        // server's UnitTftpPort names its port.
        bool unitTftp = false;
    };

    // Everything but the server; throws std::runtime_error on failure.
    void Build() { Build(Options()); }
    void Build(const Options& options);
    // Before StartServer: a DWORD of the server's settings.
    void SetSetting(const char* name, uint32_t value);
    // Before StartServer: a UNIT_COLLECTION row with its own SNMPv2c
    // preferences (the demo community) on that address and port.
    void RegisterUnit(const std::string& mac, int32_t unitType, const std::string& address, uint16_t port,
                      int32_t timeoutMs, int32_t retries, const std::string& name);
    // While the server is stopped: every UNIT_COLLECTION row goes.
    void ClearUnits();
    // The port both demo units listen on, which the unit types' default
    // preferences name too (short time-out, one retry).
    uint16_t DemoPort() const { return m_demoPort; }
    // Starts the server and waits until it reports running; false (with
    // its output) when it ended or did not get there.
    bool StartServer(std::string& output);
    // StartServer, then the session connects and logs in as the world's
    // user; throws std::runtime_error when either fails (benchmarks).
    void StartServerAndLogIn(CFleetwarden& session);
    // SIGTERM, then the exit code; the server's output in `output`.
    int StopServer(std::string& output);
    // The running server's process id; -1 when none runs.
    pid_t ServerPid() const;
    // Reads the running server's output (its events in console mode) until
    // `text` appears in it; false when the output ended or `limit` passed.
    bool WaitForServerOutput(const std::string& text, std::chrono::seconds limit);

    const std::string& Root() const;
    std::string Mac(const std::string& type) const { return m_macs.at(type); }
    const std::string& DeadMac() const { return m_deadMac; }
    fwtest::DeadUnit& Dead() { return *m_dead; }
    fwtest::SimulatedUnit& Unit(const std::string& type) { return *m_units.at(type); }
    // With Options::unitTftp only.
    fwtest::TftpPeer& UnitTftp() { return *m_unitTftp; }
    uint16_t WardenPort() const { return m_wardenPort; }
    uint16_t TrapPort() const { return m_trapPort; }
    // Rewrites the root's SnmpTrapPort (a running server keeps the one it
    // read at its start).
    void SetTrapPortSetting(uint16_t port);
    const std::string& User() const { return m_user; }
    const std::string& Password() const { return m_password; }

    CORBA::ORB_ptr Orb() const { return m_orb.in(); }
    PortableServer::POA_ptr Poa() const { return m_poa.in(); }
    // The root reference built by hand, as a client builds it.
    VxCore::Fleetwarden_ptr RootObject(const std::string& host) const;

    // The server's command line for this root (-console).
    std::vector<std::string> ServerCommand() const;

private:
    std::unique_ptr<fw::test::CTestDataSources> m_sources;
    std::unique_ptr<fwtest::TftpPeer> m_unitTftp;
    std::map<std::string, std::unique_ptr<fwtest::SimulatedUnit>> m_units;
    std::map<std::string, std::string> m_macs;
    std::unique_ptr<fwtest::DeadUnit> m_dead;
    std::string m_deadMac = "02005EA1E0DD";
    std::string m_user = "demo";
    std::string m_password;
    uint16_t m_demoPort = 0;
    uint16_t m_wardenPort = 0;
    uint16_t m_trapPort = 0;
    std::unique_ptr<fwtest::ChildProcess> m_server;
    CORBA::ORB_var m_orb;
    PortableServer::POA_var m_poa;
};

// The text of the user exception E that the call raised, or what happened
// instead ("no exception", "other exception: NAME").
template <class E>
std::string Raised(const std::function<void()>& call)
{
    try {
        call();
    } catch (const E& e) {
        return e.strMessage.in();
    } catch (const CORBA::Exception& e) {
        return std::string("other exception: ") + e._name();
    }
    return "no exception";
}

// The value the unit serves for the OID (snmpget, SNMPv2c "public"), quotes
// and line end taken off.
std::string ServedValue(const fwtest::SimulatedUnit& unit, const std::string& oid);

// A free TCP port (wildcard address) and a free UDP port.
uint16_t FreeTcpPort();
uint16_t FreeUdpPort();
