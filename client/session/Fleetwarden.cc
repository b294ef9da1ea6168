/*
 * Keeps one client session with a server through three stages: a root reference built from host
 * and port, a login answered by a callback object, and the modules that login returns. Connect and
 * Login each copy what they need under the lock, call the server without it, then take the lock
 * again to store the result. Each drop of the modules raises a login counter, which GetModule
 * compares before it caches a narrowed module. Connect must succeed before Login can, and Login
 * before a getter returns anything but nil.
 */
#include "client/session/Fleetwarden.h"

#include <cstring>
#include <string>

#include "common/vxcore/Digest.h"
#include "idl/OrbInit.h"
#include "idl/ServerReference.h"

namespace {

using Guard = std::lock_guard<std::recursive_mutex>;

constexpr CORBA::Long kDigestSha1Hex = 1;

// The process's ORB (the application initialised it; this returns it).
CORBA::ORB_ptr TheOrb()
{
    int argc = 0;
    char* argv[] = {nullptr};
    return InitOrb(argc, argv);
}

// Root reference from host and port, checked to exist; nil on any failure.
VxCore::Fleetwarden_ptr BuildRootReference(const char* host, int port)
{
    const std::string ior =
        BuildServerObjectReference(kFleetwardenRepositoryId, host ? host : "", port, kRootObjectKeyLowWord);
    if (ior.empty()) {
        return VxCore::Fleetwarden::_nil();
    }
    try {
        CORBA::ORB_var orb = TheOrb();
        CORBA::Object_var obj = orb->string_to_object(ior.c_str());
        VxCore::Fleetwarden_var root = VxCore::Fleetwarden::_narrow(obj);
        // Making an object from the IOR text does not contact the server. _non_existent does, so a
        // reference to a server that is down or gone ends as nil here.
        if (CORBA::is_nil(root) || CallPastStaleConnections([&root] { return root->_non_existent(); })) {
            return VxCore::Fleetwarden::_nil();
        }
        // _retn hands the reference to the caller; returning the plain pointer would let the _var
        // release it on the way out.
        return root._retn();
    } catch (...) {
        return VxCore::Fleetwarden::_nil();
    }
}

// Makes a servant ready on a POA and deactivates it on every way out.
class ActivationScope {
public:
    ActivationScope(PortableServer::POA_ptr poa, PortableServer::Servant servant)
        : m_poa(PortableServer::POA::_duplicate(poa))
    {
        // If activation throws, the destructor does not run, so an object that was never activated
        // is not deactivated.
        m_id = m_poa->activate_object(servant);
    }
    ~ActivationScope()
    {
        // An exception leaving a destructor would end the process, above all while another one is
        // already unwinding the stack.
        try {
            m_poa->deactivate_object(m_id.in());
        } catch (...) {
        }
    }
    CORBA::Object_ptr Reference() { return m_poa->id_to_reference(m_id.in()); }

private:
    PortableServer::POA_var m_poa;
    PortableServer::ObjectId_var m_id;
};

}  // namespace

CFleetwarden::CorbaChallenge::CorbaChallenge(const char* user, const char* password)
    : m_user(user ? user : ""), m_password(password ? password : "")
{
}

void CFleetwarden::CorbaChallenge::Challenge(CORBA::Long challenge, CORBA::String_out user, CORBA::Long& kind,
                                             VxCore::ChallengeDigest_out digest)
{
    // The number is digested as decimal text: challenge 42 goes in as the two characters "42",
    // after the user name and the password.
    const std::string challengeText = std::to_string(challenge);
    const std::string text = Sha1HexDigestOfParts(m_user, m_password, challengeText.c_str());
    VxCore::ChallengeDigest_var answer = new VxCore::ChallengeDigest(static_cast<CORBA::ULong>(text.size()));
    // The constructor argument only reserves room. The length must be set before the bytes are
    // copied in; it counts the hex characters without a terminating null.
    answer->length(static_cast<CORBA::ULong>(text.size()));
    std::memcpy(answer->get_buffer(), text.data(), text.size());

    // The receiver of an out string frees it, so it gets a copy of its own rather than the
    // member's buffer.
    user = CORBA::string_dup(m_user);
    kind = kDigestSha1Hex;
    digest = answer._retn();
}

CFleetwarden::CFleetwarden() = default;

CFleetwarden::CFleetwarden(const CFleetwarden& other)
{
    *this = other;
}

CFleetwarden::~CFleetwarden() = default;

// Written by hand because the mutex cannot be copied: each session keeps its own. The module list
// and server information are deep copies, so neither session depends on the other's lifetime. The
// cache of narrowed modules starts empty and fills again from the copied list, and the counter
// moves on so that a lookup already running here stores nothing.
CFleetwarden& CFleetwarden::operator=(const CFleetwarden& other)
{
    if (&other == this) {
        return *this;
    }
    m_server = VxCore::Fleetwarden::_duplicate(other.m_server.in());
    m_modules.reset(other.m_modules ? new VxCore::WardenModuleSeq(*other.m_modules) : nullptr);
    m_found.clear();
    ++m_login;
    m_serverInfo.reset(other.m_serverInfo ? new VxCore::WardenServerInfo(*other.m_serverInfo) : nullptr);
    m_user = other.m_user;
    m_password = other.m_password;
    m_host = other.m_host;
    m_port = other.m_port;
    return *this;
}

// The caller holds m_lock. List, cache and counter must change together, or a lookup could store a
// module of the old login under the new one.
void CFleetwarden::DropModules()
{
    m_modules.reset();
    m_found.clear();
    ++m_login;
}

// The lock guards the members, never a call to the server: a reconnect
// that waits on a silent server holds up no reader of the session.
bool CFleetwarden::Connect(const char* host, int port)
{
    VxCore::CString address;
    {
        Guard guard(m_lock);
        // The session counts as not connected from here until the server has answered. Host and
        // port are stored even if the attempt fails, so Reconnect can try them again.
        m_server = VxCore::Fleetwarden::_nil();
        DropModules();
        m_host = host ? host : "";
        m_port = port;
        address = m_host;
    }
    VxCore::Fleetwarden_var root = BuildRootReference(address, port);
    if (CORBA::is_nil(root)) {
        return false;
    }
    std::unique_ptr<VxCore::WardenServerInfo> answer;
    try {
        VxCore::WardenServerInfo_var info = CallPastStaleConnections([&root] { return root->GetWardenServerInfo(); });
        answer.reset(info._retn());
    } catch (...) {
        Guard guard(m_lock);
        m_serverInfo.reset();
        return false;
    }
    Guard guard(m_lock);
    m_serverInfo = std::move(answer);
    // Set only after the server has answered, so a non-nil m_server means that a Connect
    // succeeded.
    m_server = root._retn();
    return true;
}

bool CFleetwarden::Login(const char* user, const char* password, PortableServer::POA_ptr poa)
{
    VxCore::Fleetwarden_var server;
    VxCore::CString name;
    VxCore::CString secret;
    {
        Guard guard(m_lock);
        // Stored before the connection is checked, so a later Reconnect has them even when this
        // login returns false at once.
        m_user = user ? user : "";
        m_password = password ? password : "";
        server = VxCore::Fleetwarden::_duplicate(m_server.in());
        name = m_user;
        secret = m_password;
    }
    if (CORBA::is_nil(server) || CORBA::is_nil(poa)) {
        return false;
    }
    try {
        PortableServer::Servant_var<CorbaChallenge> challenge = new CorbaChallenge(name, secret);
        // Declared after the servant's holder and therefore destroyed before it: the object is
        // deactivated while the servant is still referenced. It must be active before
        // GetWardenModules, because the server calls Challenge while that call is still waiting.
        ActivationScope ready(poa, challenge.in());
        CORBA::Object_var obj = ready.Reference();
        VxCore::SecurityChallenge_var callback = VxCore::SecurityChallenge::_narrow(obj);
        {
            Guard guard(m_lock);
            DropModules();
        }
        VxCore::WardenModuleSeq_var modules =
            CallPastStaleConnections([&server, &callback] { return server->GetWardenModules(callback); }, false);
        Guard guard(m_lock);
        // Dropping again clears what another login may have stored during the call and moves the
        // counter once more. A login that succeeds thus takes m_login from 4 to 5 before the call
        // and to 6 after it.
        DropModules();
        m_modules.reset(modules._retn());
        return true;
    } catch (...) {
        Guard guard(m_lock);
        DropModules();
        return false;
    }
}

bool CFleetwarden::Reconnect(PortableServer::POA_ptr poa)
{
    VxCore::CString host;
    VxCore::CString user;
    VxCore::CString password;
    int port = 0;
    {
        // Connect and Login overwrite these members from their arguments and must run without the
        // lock, so they are given local copies.
        Guard guard(m_lock);
        host = m_host;
        port = m_port;
        user = m_user;
        password = m_password;
    }
    if (!Connect(host, port)) {
        return false;
    }
    return Login(user, password, poa);
}

CFleetwarden CFleetwarden::Unconnected() const
{
    // The new session keeps a nil server and no modules; only the four values that Reconnect needs
    // are filled in.
    CFleetwarden fresh;
    Guard guard(m_lock);
    fresh.m_host = m_host;
    fresh.m_port = m_port;
    fresh.m_user = m_user;
    fresh.m_password = m_password;
    return fresh;
}

void CFleetwarden::Adopt(const CFleetwarden& other)
{
    Guard guard(m_lock);
    *this = other;
}

// The modules are copied under the lock and asked outside it: _is_a and
// _narrow may each go to the server, and a silent server must hold up no
// reader of the session.
CORBA::Object_ptr CFleetwarden::FindModule(const char* repositoryId)
{
    VxCore::WardenModuleSeq modules;
    {
        Guard guard(m_lock);
        if (CORBA::is_nil(m_server) || !m_modules || repositoryId == nullptr) {
            return CORBA::Object::_nil();
        }
        // Copying the sequence gives each reference a count of its own, so a Connect on another
        // thread can drop the session's list while this loop runs.
        modules = *m_modules;
    }
    try {
        for (CORBA::ULong i = 0; i < modules.length(); ++i) {
            CORBA::Object_var module = CORBA::Object::_duplicate(modules[i].in());
            // The first match in the server's order wins. A WardenException from one module ends
            // the search with nil, without asking those after it.
            if (!CORBA::is_nil(module) && module->_is_a(repositoryId)) {
                return module._retn();
            }
        }
    } catch (const CORBA::SystemException& e) {
        throw new CCorbaException(e);
    } catch (const omniORB::fatalException& e) {
        throw new CCorbaException(e);
    } catch (const VxCore::WardenException&) {
    }
    return CORBA::Object::_nil();
}

template <class T>
typename T::_ptr_type CFleetwarden::GetModule(const char* repositoryId)
{
    // A module narrowed once is the answer until the next login: finding and
    // narrowing may each ask the server, and every remote call of the client
    // starts here. What was found is kept only if no login came meanwhile.
    unsigned long login = 0;
    {
        Guard guard(m_lock);
        if (auto found = m_found.find(repositoryId); found != m_found.end()) {
            return T::_narrow(found->second.in());
        }
        login = m_login;
    }
    CORBA::Object_var module = FindModule(repositoryId);
    if (CORBA::is_nil(module)) {
        return T::_nil();
    }
    try {
        typename T::_var_type typed = T::_narrow(module);
        if (!CORBA::is_nil(typed)) {
            Guard guard(m_lock);
            // If login was 5 when the search began and a Connect has since made it 6, the module
            // still goes to this caller but is not cached for the next.
            if (m_login == login) {
                m_found[repositoryId] = CORBA::Object::_duplicate(typed.in());
            }
        }
        return typed._retn();
    } catch (const CORBA::SystemException& e) {
        throw new CCorbaException(e);
    } catch (const omniORB::fatalException& e) {
        throw new CCorbaException(e);
    }
}

VxCore::UnitCollectionEx_ptr CFleetwarden::GetUnitCollectionEx()
{
    // The repository id serves both as the _is_a question and as the cache key, so it must name
    // the same interface as the template argument.
    return GetModule<VxCore::UnitCollectionEx>("IDL:VxCore/UnitCollectionEx:1.0");
}

VxCore::SnmpAbstraction_ptr CFleetwarden::GetSnmpAbstraction()
{
    return GetModule<VxCore::SnmpAbstraction>("IDL:VxCore/SnmpAbstraction:1.0");
}

VxCore::MibManager_ptr CFleetwarden::GetMibManager()
{
    return GetModule<VxCore::MibManager>("IDL:VxCore/MibManager:1.0");
}

VxCore::SnmpQuery_ptr CFleetwarden::GetSnmpQuery()
{
    return GetModule<VxCore::SnmpQuery>("IDL:VxCore/SnmpQuery:1.0");
}

bool CFleetwarden::IsConnected() const
{
    Guard guard(m_lock);
    return !CORBA::is_nil(m_server);
}

bool CFleetwarden::IsLoggedIn() const
{
    Guard guard(m_lock);
    return !CORBA::is_nil(m_server) && m_modules != nullptr;
}
