// A client that starts, logs in once and ends, as a short-lived client
// program does. Arguments: --server-port N (the root on 127.0.0.1),
// --callback-port N (where its login callback listens; 0: any), --user U,
// --password P. Prints "ACCEPTED", "REFUSED" or "FAILED <exception>" and
// exits 0, 1 or 2; "NOENDPOINT" and 3 when the callback port cannot be had.
#include <cstdio>
#include <string>
#include <sys/prctl.h>
#include <signal.h>
#include <vector>

#include "VxCore.h"
#include "idl/OrbInit.h"
#include "idl/ServerReference.h"
#include "server/units/FleetwardenServant.h"

namespace {

// Answers the server's login challenge from credentials fixed at construction. main registers one
// instance with the POA and passes its reference to GetWardenModules; the server calls Challenge
// back while main is still blocked in that call, so the ORB runs it on a thread of its own. The
// members are const, so the two threads need no lock.
class Answer : public POA_VxCore::SecurityChallenge {
public:
    Answer(std::string user, std::string password) : m_user(std::move(user)), m_password(std::move(password)) {}
    void Challenge(CORBA::Long challenge, CORBA::String_out user, CORBA::Long& kind,
                   VxCore::ChallengeDigest_out digest) override
    {
        const auto md5 = ComputeChallengeMd5(m_user.c_str(), m_password.c_str(), std::to_string(challenge).c_str());
        // The constructor argument sets only the capacity; the sequence stays empty until length()
        // is called, so that must come before the element writes. The ORB frees the sequence after
        // sending it.
        digest = new VxCore::ChallengeDigest(static_cast<CORBA::ULong>(md5.size()));
        digest->length(static_cast<CORBA::ULong>(md5.size()));
        for (CORBA::ULong i = 0; i < md5.size(); ++i) {
            digest[i] = md5[i];
        }
        // The ORB frees this string too, so it must be a copy and not m_user's own buffer.
        user = CORBA::string_dup(m_user.c_str());
        // Kind 0 announces a raw MD5 digest, matching the bytes filled in above.
        kind = 0;
    }

private:
    const std::string m_user;
    const std::string m_password;
};

int Say(const char* word, int code, const std::string& detail = {})
{
    // The space appears only with a detail: "FAILED TRANSIENT", but plain "ACCEPTED", which
    // LoginTest compares exactly.
    std::printf("%s%s%s\n", word, detail.empty() ? "" : " ", detail.c_str());
    std::fflush(stdout);
    return code;
}

}  // namespace

int main(int argc, char** argv)
{
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    int serverPort = 0;
    int callbackPort = 0;
    std::string user;
    std::string password;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--server-port") {
            serverPort = std::stoi(argv[i + 1]);
        } else if (a == "--callback-port") {
            callbackPort = std::stoi(argv[i + 1]);
        } else if (a == "--user") {
            user = argv[i + 1];
        } else if (a == "--password") {
            password = argv[i + 1];
        }
    }

    int orbArgc = 1;
    char name[] = "fw_login_once";
    char* orbArgv[] = {name, nullptr};
    CORBA::ORB_var orb;
    PortableServer::POA_var poa;
    try {
        orb = InitOrb(orbArgc, orbArgv, "giop:tcp:127.0.0.1:" + std::to_string(callbackPort));
        CORBA::Object_var obj = orb->resolve_initial_references("RootPOA");
        poa = PortableServer::POA::_narrow(obj);
    } catch (const CORBA::Exception& e) {
        return Say("NOENDPOINT", 3, e._name());
    }
    PortableServer::POAManager_var manager = poa->the_POAManager();
    // A POA manager starts out holding requests; without this the challenge would never reach the
    // servant and the login could not succeed.
    manager->activate();

    int code = 2;
    try {
        PortableServer::Servant_var<Answer> servant = new Answer(user, password);
        PortableServer::ObjectId_var id = poa->activate_object(servant);
        CORBA::Object_var obj = poa->id_to_reference(id);
        VxCore::SecurityChallenge_var callback = VxCore::SecurityChallenge::_narrow(obj);
        // obj can be reused because _narrow gave callback a reference of its own.
        obj = orb->string_to_object(
            BuildServerObjectReference(kFleetwardenRepositoryId, "127.0.0.1", serverPort, kRootObjectKeyLowWord).c_str());
        VxCore::Fleetwarden_var root = VxCore::Fleetwarden::_narrow(obj);
        // A refusal is also a CORBA::Exception, so it needs this inner handler or it would be
        // reported as FAILED with 2.
        try {
            VxCore::WardenModuleSeq_var modules = root->GetWardenModules(callback);
            code = Say("ACCEPTED", 0);
        } catch (const VxCore::SecurityChallengeException&) {
            code = Say("REFUSED", 1);
        }
    } catch (const CORBA::Exception& e) {
        code = Say("FAILED", 2, e._name());
    }
    orb->destroy();
    return code;
}
