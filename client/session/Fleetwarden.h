#pragma once

#include <map>
#include <memory>
#include <string>
#include <mutex>

#include "VxCore.h"
#include "client/session/CorbaException.h"
#include "idl/CountedServant.h"
#include "common/vxcore/VxString.h"

// The client's session with one server: the root reference built from host
// and port, the login through a challenge callback served by the client,
// and the modules that the login hands out. Every remote call of the
// client starts from one of the module getters.
//
// Connect: not connected -> connected (or not connected); Login: connected
// -> logged in (or connected). The session's lock guards its members only;
// no lock is held across a remote call.
class CFleetwarden {
public:
    // The login callback, served on the client's object adapter for the
    // duration of one Login.
    class CorbaChallenge : public CountedServant<POA_VxCore::SecurityChallenge> {
    public:
        CorbaChallenge(const char* user, const char* password);
        // Answers kind 1: the SHA-1 hex text of the challenge in decimal,
        // the password and the user name. Takes no lock.
        void Challenge(CORBA::Long challenge, CORBA::String_out user, CORBA::Long& kind,
                       VxCore::ChallengeDigest_out digest) override;

    private:
        const VxCore::CString m_user;
        const VxCore::CString m_password;
    };

    CFleetwarden();
    CFleetwarden(const CFleetwarden& other);
    virtual ~CFleetwarden();

    // Copies references (with counts of their own), modules, server
    // information, user name, password, host and port; takes no lock.
    CFleetwarden& operator=(const CFleetwarden& other);

    // Builds the root reference and tests it with GetWardenServerInfo;
    // drops the modules of an earlier login first. True when the server
    // answered.
    bool Connect(const char* host, int port);
    // Logs in through a challenge object made ready on poa (whose manager
    // must be active). True when the server accepted and returned its
    // modules; false without a call when not connected.
    bool Login(const char* user, const char* password, PortableServer::POA_ptr poa);
    // Connect with the stored host and port, then Login with the stored
    // user name and password.
    bool Reconnect(PortableServer::POA_ptr poa);
    // A session not connected, with this one's host, port, user name and
    // password: a reconnection that may be given up works on it, so that
    // this session stays as it was until the reconnection is taken.
    CFleetwarden Unconnected() const;
    // Takes `other`'s references and modules under this session's lock;
    // `other` is one no other thread uses any more.
    void Adopt(const CFleetwarden& other);

    // The first module that narrows to the repository id (the caller owns
    // it), or nil. A CORBA system or ORB fatal exception is thrown as a new
    // CCorbaException.
    CORBA::Object_ptr FindModule(const char* repositoryId);

    // The modules by interface; nil when not available (caller owns).
    VxCore::UnitCollectionEx_ptr GetUnitCollectionEx();
    VxCore::SnmpAbstraction_ptr GetSnmpAbstraction();
    VxCore::MibManager_ptr GetMibManager();
    VxCore::SnmpQuery_ptr GetSnmpQuery();

    bool IsConnected() const;
    bool IsLoggedIn() const;
    const VxCore::CString& GetHost() const { return m_host; }
    int GetPort() const { return m_port; }
    const VxCore::CString& GetUserName() const { return m_user; }
    // What the server said of itself at the last Connect; null before.
    const VxCore::WardenServerInfo* GetServerInfo() const { return m_serverInfo.get(); }

private:
    template <class T>
    typename T::_ptr_type GetModule(const char* repositoryId);
    void DropModules();

    VxCore::Fleetwarden_var m_server;
    std::unique_ptr<VxCore::WardenModuleSeq> m_modules;
    // Modules already narrowed, by repository id (each holds a T_ptr).
    std::map<std::string, CORBA::Object_var> m_found;
    // Counts the drops of the modules: a module found across a login is
    // not kept.
    unsigned long m_login = 0;
    std::unique_ptr<VxCore::WardenServerInfo> m_serverInfo;
    VxCore::CString m_user;
    VxCore::CString m_password;
    VxCore::CString m_host;
    int m_port = 0;
    mutable std::recursive_mutex m_lock;
};
