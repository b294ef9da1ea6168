#pragma once

#include <string>
#include <vector>

#include "VxCore.h"
#include "server/units/FleetwardenServant.h"

// The server's ORB and its object adapters. The root servant answers the
// fixed object key on omniORB's INS adapter, so a hand-built reference
// reaches it; the module servants live on an adapter of their own under
// random 16-byte object ids, so their references cannot be guessed and come
// only from a login.
//
// Start-up: StartOrb(port), then CreateServants(mibPack, modules); the
// adapters serve from then on, on the ORB's own threads. Shut-down:
// DisposeServants(), then Shutdown(). The destructor does both when needed.
class COrbHost {
public:
    COrbHost();
    ~COrbHost();

    COrbHost(const COrbHost&) = delete;
    COrbHost& operator=(const COrbHost&) = delete;

    // Initialises the ORB listening on port (0: any free port) of host
    // ("": every interface) and prepares the adapters. False, with the ORB
    // gone again and `error` saying why, when the ORB cannot start or the
    // port cannot be opened (for example because it is in use).
    bool StartOrb(int port, std::string* error = nullptr, const std::string& host = std::string());

    // Creates the root servant, activates it at the fixed key, then
    // activates each module servant, in the given order, under a random id
    // and adds its reference to the root's module list; then the adapters
    // serve. Takes over one reference count of each module servant, also
    // on failure. False, with nothing left active, when anything fails.
    bool CreateServants(long mibPack, const std::vector<PortableServer::Servant>& modules,
                        std::string* error = nullptr);

    // Deactivates every servant, root first, in creation order.
    void DisposeServants();

    // Destroys the ORB (waiting for calls in progress to end).
    void Shutdown();

    bool IsStarted() const { return !CORBA::is_nil(m_orb); }
    CORBA::ORB_ptr GetOrb() const { return m_orb.in(); }
    CFleetwardenServant* GetRootServant() const { return m_root.in(); }

private:
    struct ActiveServant {
        PortableServer::POA_var poa;
        PortableServer::ObjectId id;
    };

    void Release();

    CORBA::ORB_var m_orb;
    PortableServer::POA_var m_rootPoa;
    PortableServer::POA_var m_insPoa;
    PortableServer::POA_var m_modulePoa;
    PortableServer::Servant_var<CFleetwardenServant> m_root;
    std::vector<PortableServer::Servant_var<PortableServer::ServantBase>> m_servants;
    std::vector<ActiveServant> m_active;
};

// A random object id of 16 octets from the system's random source; false
// when the source fails.
bool MakeRandomObjectId(PortableServer::ObjectId& id);
