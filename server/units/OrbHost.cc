#include "server/units/OrbHost.h"

#include <cstdlib>
#include <cstring>

#include <omniORB4/omniIOR.h>
#include <omniORB4/giopEndpoint.h>

#include "idl/OrbInit.h"
#include "idl/ServerReference.h"
#include "platform/service/SystemLog.h"
#include "server/units/ConnectionGate.h"

namespace {

constexpr CORBA::ULong kRandomIdLength = 16;
constexpr const char* kModulePoaName = "FleetwardenModules";
constexpr const char* kWardenModuleRepositoryId = "IDL:VxCore/WardenModule:1.0";

void SetError(std::string* error, const std::string& text)
{
    if (error) {
        *error = text;
    }
}

std::string Describe(const CORBA::Exception& e)
{
    std::string text = e._name();
    if (const auto* sys = CORBA::SystemException::_downcast(&e)) {
        const char* minor = sys->NP_minorString();
        if (minor) {
            text += std::string(" (") + minor + ")";
        }
    }
    return text;
}

// The port the references name, which is the port listened on.
int ListeningPort(PortableServer::POA_ptr poa)
{
    int port = -1;
    CORBA::Object_var probe = poa->create_reference("IDL:omg.org/CORBA/Object:1.0");
    omniIOR* ior = probe->_PR_getobj()->_getIOR();
    if (ior == nullptr) {
        return port;
    }
    try {
        for (const omni::giopAddress* address : ior->getIORInfo()->addresses()) {
            const std::string text = address->address();
            port = std::atoi(text.c_str() + text.rfind(':') + 1);
            break;
        }
    } catch (...) {
    }
    ior->release();
    return port;
}

PortableServer::ObjectId ToObjectId(const std::vector<uint8_t>& bytes)
{
    PortableServer::ObjectId id(static_cast<CORBA::ULong>(bytes.size()));
    id.length(static_cast<CORBA::ULong>(bytes.size()));
    if (!bytes.empty()) {
        std::memcpy(id.get_buffer(), bytes.data(), bytes.size());
    }
    return id;
}

}  // namespace

bool MakeRandomObjectId(PortableServer::ObjectId& id)
{
    id.length(kRandomIdLength);
    return ReadSystemRandom(id.get_buffer(), kRandomIdLength);
}

COrbHost::COrbHost() = default;

COrbHost::~COrbHost()
{
    Shutdown();
}

bool COrbHost::StartOrb(int port, std::string* error, const std::string& host)
{
    if (IsStarted()) {
        SetError(error, "the ORB is already started");
        return false;
    }
    if (port < 0 || port > 65535) {
        SetError(error, "the interface port " + std::to_string(port) + " is out of range");
        return false;
    }
    const std::string endPoint = "giop:tcp:" + host + ":" + std::to_string(port);
    try {
        // Listening on every interface, the references name every address
        // (the first one, the others as alternates), loopback too, which
        // omniORB leaves out by itself: a client that reached the root by
        // loopback, a tunnel ending there or another interface reaches the
        // modules the same way.
        std::string publish = "all(addr)";
        if (port > 0) {
            publish += ",giop:tcp:127.0.0.1:" + std::to_string(port);
        }
        // The server calls out only to login callbacks, and sends them
        // nothing before the challenge itself: a locate request first would
        // let the callback forward it elsewhere, out of the confinement's
        // sight (CCallbackConfinement).
        char name[] = "fleetwarden";
        char verify[] = "-ORBverifyObjectExistsAndType";
        char no[] = "0";
        char option[] = "-ORBendPointPublish";
        // A connection without a call for 5 s is closed (a client's ORB opens
        // a new one for its next call), so idle connections cannot pile up.
        char idle[] = "-ORBinConScanPeriod";
        char idleSeconds[] = "5";
        // A connection the server opened to a login callback serves that one
        // login; kept, it would hold a descriptor past the client's end and
        // meet the next client that listens on the same port. The ORB closes
        // a connection only when it finds it idle (releasing the reference
        // does not), so outgoing ones are looked for often.
        char idleOut[] = "-ORBoutConScanPeriod";
        char idleOutSeconds[] = "2";
        char scan[] = "-ORBscanGranularity";
        char everySecond[] = "1";
        std::vector<char*> argv = {name, verify, no, idle, idleSeconds, idleOut, idleOutSeconds, scan, everySecond};
        if (host.empty()) {
            argv.push_back(option);
            argv.push_back(publish.data());
        }
        int argc = static_cast<int>(argv.size());
        argv.push_back(nullptr);
        m_orb = InitOrb(argc, argv.data(), endPoint);
    } catch (const CORBA::Exception& e) {
        SetError(error, "the ORB cannot be initialised: " + Describe(e));
        return false;
    }
    try {
        // The listening endpoint is opened here: a port in use fails now.
        CORBA::Object_var obj = m_orb->resolve_initial_references("RootPOA");
        m_rootPoa = PortableServer::POA::_narrow(obj);
        obj = m_orb->resolve_initial_references("omniINSPOA");
        m_insPoa = PortableServer::POA::_narrow(obj);
        // Connections stay within what the descriptor limit leaves.
        struct rlimit limit {};
        getrlimit(RLIMIT_NOFILE, &limit);
        GateConnections(ListeningPort(m_rootPoa), ConnectionLimitsFor(limit.rlim_cur));

        CORBA::PolicyList policies;
        policies.length(2);
        policies[0] = m_rootPoa->create_id_assignment_policy(PortableServer::USER_ID);
        policies[1] = m_rootPoa->create_implicit_activation_policy(PortableServer::NO_IMPLICIT_ACTIVATION);
        PortableServer::POAManager_var manager = m_rootPoa->the_POAManager();
        m_modulePoa = m_rootPoa->create_POA(kModulePoaName, manager, policies);
        for (CORBA::ULong i = 0; i < policies.length(); ++i) {
            policies[i]->destroy();
        }
    } catch (const CORBA::INITIALIZE& e) {
        SetError(error, "the interface endpoint " + endPoint + " cannot be opened (port in use?): " + Describe(e));
        Release();
        return false;
    } catch (const CORBA::Exception& e) {
        SetError(error, "the object adapters cannot be prepared: " + Describe(e));
        Release();
        return false;
    }
    return true;
}

bool COrbHost::CreateServants(long mibPack, const std::vector<PortableServer::Servant>& modules, std::string* error)
{
    // Take over the counts first, so nothing leaks on any way out.
    std::vector<PortableServer::Servant_var<PortableServer::ServantBase>> taken;
    for (PortableServer::Servant s : modules) {
        taken.emplace_back(s);
    }
    if (!IsStarted()) {
        SetError(error, "the ORB is not started");
        return false;
    }
    if (!m_active.empty()) {
        SetError(error, "the servants already exist");
        return false;
    }
    try {
        m_root = new CFleetwardenServant(mibPack);
        const PortableServer::ObjectId rootId = ToObjectId(BuildServerObjectKey(kRootObjectKeyLowWord));
        m_insPoa->activate_object_with_id(rootId, m_root.in());
        m_active.push_back({PortableServer::POA::_duplicate(m_insPoa), rootId});

        for (size_t i = 0; i < taken.size(); ++i) {
            if (!taken[i].in()) {
                SetError(error, "module servant " + std::to_string(i) + " is missing");
                DisposeServants();
                return false;
            }
            PortableServer::ObjectId id;
            if (!MakeRandomObjectId(id)) {
                SetError(error, "the system's random source failed");
                DisposeServants();
                return false;
            }
            m_modulePoa->activate_object_with_id(id, taken[i].in());
            m_active.push_back({PortableServer::POA::_duplicate(m_modulePoa), id});
            m_servants.push_back(taken[i]);

            // Asked of the servant itself: a call through the reference
            // would wait for the adapter, which does not serve yet.
            if (!taken[i]->_is_a(kWardenModuleRepositoryId)) {
                SetError(error, "module servant " + std::to_string(i) + " is not a WardenModule");
                DisposeServants();
                return false;
            }
            CORBA::Object_var obj = m_modulePoa->id_to_reference(id);
            VxCore::WardenModule_var module = VxCore::WardenModule::_unchecked_narrow(obj);
            m_root->AddModule(module);
        }

        PortableServer::POAManager_var manager = m_rootPoa->the_POAManager();
        manager->activate();
        manager = m_insPoa->the_POAManager();
        manager->activate();
    } catch (const CORBA::Exception& e) {
        SetError(error, "the servants cannot be made ready: " + Describe(e));
        DisposeServants();
        return false;
    }
    return true;
}

void COrbHost::DisposeServants()
{
    for (auto& servant : m_active) {
        try {
            servant.poa->deactivate_object(servant.id);
        } catch (const CORBA::Exception& e) {
            fw::service::WriteSystemLog(fw::service::LogPriority::Warning,
                                        "a servant could not be deactivated: " + Describe(e));
        }
    }
    m_active.clear();
    m_servants.clear();
    m_root = nullptr;
}

void COrbHost::Shutdown()
{
    if (!IsStarted()) {
        return;
    }
    DisposeServants();
    Release();
}

void COrbHost::Release()
{
    GateConnections(0, ConnectionLimits());
    m_modulePoa = PortableServer::POA::_nil();
    m_insPoa = PortableServer::POA::_nil();
    m_rootPoa = PortableServer::POA::_nil();
    if (!CORBA::is_nil(m_orb)) {
        try {
            m_orb->destroy();
        } catch (const CORBA::Exception& e) {
            fw::service::WriteSystemLog(fw::service::LogPriority::Warning,
                                        "the ORB could not be destroyed cleanly: " + Describe(e));
        }
        m_orb = CORBA::ORB::_nil();
    }
}
