// orb_floor: the least a group read through this remote interface can cost
// here. A process of its own, its ORB set up as the server's, serves
// GetSnmpAbstractionStruct by one GET of the given OIDs on a Net-SNMP session
// kept open and hands the any back as it came: the remote call with its any
// both ways and the GET, and nothing of the server's own work (no unit
// registry, no abstraction model, no texts). Serves parallel calls as the
// server does, a thread per connection; PEER may list several units
// ("A:P,B:Q") and a call's unit argument is then the index of the one to read
// (the first when empty). Prints its object reference on a line, then serves
// until it is stopped. Pinned by whoever starts it.
//
// usage: orb_floor PEER[,PEER...] COUNT (v2c COMMUNITY | v3 USER AUTHPASS PRIVPASS) OID...
// (COUNT is not used; the arguments are direct_get's.)
#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "DirectGet.h"
#include "idl/OrbInit.h"
#include "server/snmp/SnmpLibrary.h"

namespace {

// One serving thread's sessions, by peer index, opened when first needed: a
// Net-SNMP session is used by one thread at a time, and omniORB serves each
// connection on a thread of its own, so threads share no session and no lock.
class CThreadSessions {
public:
    CThreadSessions() = default;
    CThreadSessions(const CThreadSessions&) = delete;
    CThreadSessions& operator=(const CThreadSessions&) = delete;
    ~CThreadSessions()
    {
        for (void* session : m_sessions)
            if (session != nullptr) snmp_sess_close(session);
    }

    void* Get(size_t index, const netsnmp_session& record, std::string& peer)
    {
        if (m_sessions.size() <= index) m_sessions.resize(index + 1, nullptr);
        if (m_sessions[index] == nullptr) {
            netsnmp_session copy = record;
            copy.peername = peer.data();
            // Opening touches the library's shared state; the GETs do not.
            static std::mutex opening;
            std::lock_guard<std::mutex> lock(opening);
            m_sessions[index] = snmp_sess_open(&copy);
        }
        return m_sessions[index];
    }

private:
    std::vector<void*> m_sessions;
};

class CFloorServant : public POA_VxCore::SnmpAbstraction {
public:
    explicit CFloorServant(const fwbench::CDirectGetArgs& get) : m_get(get), m_peers(fwbench::SplitPeers(get.peer)) {}

    void GetSnmpAbstractionStruct(const char* unit, CORBA::Any&, CORBA::Long) override
    {
        const size_t index = unit != nullptr && *unit != '\0' ? std::strtoul(unit, nullptr, 10) : 0;
        if (index >= m_peers.size())
            throw CORBA::BAD_PARAM();
        thread_local CThreadSessions sessions;
        void* session = sessions.Get(index, m_get.record, m_peers[index]);
        if (session == nullptr || !fwbench::GetOnce(session, m_get.names))
            throw VxCore::SnmpTimeOutException();
    }

    void GetSnmpAbstractionInfoItems(CORBA::Long, VxCore::SeqSnmpAbstractionDescription_out) override { Refuse(); }
    void SetSnmpAbstractionStruct(const char*, const CORBA::Any&, CORBA::Long) override { Refuse(); }
    void GetSnmpAbstractionItemCount(const char*, const char*, CORBA::Long&) override { Refuse(); }
    void GetSnmpAbstractionFunction(const char*, const char*, CORBA::Any_OUT_arg) override { Refuse(); }
    void SetSnmpAbstractionFunction(const char*, const char*, const CORBA::Any&) override { Refuse(); }
    void SetSnmpAbstractionFunctionWithReturnWarning(const char*, const char*, const CORBA::Any&,
                                                     VxCore::SeqString_out) override
    {
        Refuse();
    }
    void GetSnmpAbstractionCondition(const char*, const char*, CORBA::Boolean&) override { Refuse(); }
    void ClearOidsCache() override { Refuse(); }
    void ClearItemUnitOidsCache(CORBA::Long) override { Refuse(); }

private:
    static void Refuse() { throw CORBA::NO_IMPLEMENT(); }

    const fwbench::CDirectGetArgs& m_get;
    std::vector<std::string> m_peers;
};

} // namespace

int main(int argc, char** argv)
{
    CSnmpLibrary::Initialise();
    fwbench::CDirectGetArgs get;
    if (!get.ParseCommandLine(argc, argv, "orb_floor"))
        return 2;
    int orbArgc = 1;
    CORBA::ORB_var orb = InitOrb(orbArgc, argv, "giop:tcp:127.0.0.1:0");
    CORBA::Object_var root = orb->resolve_initial_references("RootPOA");
    PortableServer::POA_var poa = PortableServer::POA::_narrow(root);
    auto* servant = new CFloorServant(get);
    PortableServer::ObjectId_var id = poa->activate_object(servant);
    servant->_remove_ref();
    CORBA::Object_var object = poa->id_to_reference(id.in());
    CORBA::String_var reference = orb->object_to_string(object.in());
    poa->the_POAManager()->activate();
    std::printf("%s\n", reference.in());
    std::fflush(stdout);
    orb->run();
    return 0;
}
