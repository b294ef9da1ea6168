// orb_floor: the least a group read through this remote interface can cost
// here. A process of its own, its ORB set up as the server's, serves
// GetSnmpAbstractionStruct by one GET of the given OIDs on a Net-SNMP session
// kept open and hands the any back as it came: the remote call with its any
// both ways and the GET, and nothing of the server's own work (no unit
// registry, no abstraction model, no texts). Prints its object reference on a
// line, then serves until it is stopped. Pinned by whoever starts it.
//
// usage: orb_floor PEER COUNT (v2c COMMUNITY | v3 USER AUTHPASS PRIVPASS) OID...
// (COUNT is not used; the arguments are direct_get's.)
#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

#include <cstdio>
#include <string>
#include <vector>

#include "DirectGet.h"
#include "idl/OrbInit.h"
#include "server/snmp/SnmpLibrary.h"

namespace {

class CFloorServant : public POA_VxCore::SnmpAbstraction {
public:
    CFloorServant(void* session, const std::vector<std::vector<oid>>& names) : m_session(session), m_names(names) {}

    void GetSnmpAbstractionStruct(const char*, CORBA::Any&, CORBA::Long) override
    {
        if (!fwbench::GetOnce(m_session, m_names))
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

    void* m_session;
    const std::vector<std::vector<oid>>& m_names;
};

} // namespace

int main(int argc, char** argv)
{
    CSnmpLibrary::Initialise();
    fwbench::CDirectGetArgs get;
    if (!get.ParseCommandLine(argc, argv, "orb_floor"))
        return 2;
    void* session = snmp_sess_open(&get.record);
    if (session == nullptr) {
        std::fprintf(stderr, "orb_floor: cannot open a session to %s\n", get.peer.c_str());
        return 1;
    }
    int orbArgc = 1;
    CORBA::ORB_var orb = InitOrb(orbArgc, argv, "giop:tcp:127.0.0.1:0");
    CORBA::Object_var root = orb->resolve_initial_references("RootPOA");
    PortableServer::POA_var poa = PortableServer::POA::_narrow(root);
    auto* servant = new CFloorServant(session, get.names);
    PortableServer::ObjectId_var id = poa->activate_object(servant);
    servant->_remove_ref();
    CORBA::Object_var object = poa->id_to_reference(id.in());
    CORBA::String_var reference = orb->object_to_string(object.in());
    poa->the_POAManager()->activate();
    std::printf("%s\n", reference.in());
    std::fflush(stdout);
    orb->run();
    snmp_sess_close(session);
    return 0;
}
