// Test server of the remote-interface suite: an echo object on the root POA
// and a root object on the INS POA at the fixed key. Prints "PORT <n>" and
// "ECHO <ior>" on stdout once it serves, then runs until Echo::Shutdown.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/prctl.h>

#include "FwTest.h"
#include "idl/OrbInit.h"
#include "idl/ServerReference.h"
#include "tests/idl/IorParse.h"
#include "tests/idl/TestConstants.h"

namespace {

// Sends values and exceptions back to the client, so a test can compare what returns with what it
// sent. The constructor duplicates both references because the _var members release them on
// destruction, while the caller keeps its own.
class EchoServant : public POA_FwTest::Echo {
public:
    EchoServant(CORBA::ORB_ptr orb, DynamicAny::DynAnyFactory_ptr factory)
        : m_orb(CORBA::ORB::_duplicate(orb)), m_factory(DynamicAny::DynAnyFactory::_duplicate(factory))
    {
    }

    // Takes the value apart into a DynAny and builds a new Any from it, instead of copying the
    // argument. The DynAny must be destroyed explicitly, as releasing its reference does not do
    // that. The returned Any belongs to the caller, here the skeleton, which frees it after the
    // reply.
    CORBA::Any* Bounce(const CORBA::Any& a) override
    {
        DynamicAny::DynAny_var dyn = m_factory->create_dyn_any(a);
        CORBA::Any* out = dyn->to_any();
        dyn->destroy();
        return out;
    }

    // The argument stays the ORB's property, so the result has to be a copy of its own.
    FwTest::PortRows* BounceRows(const FwTest::PortRows& rows) override { return new FwTest::PortRows(rows); }

    // Picks the exception by number: 0, 1 and 2 carry the text, and every other value, negative
    // ones included, raises the challenge exception, which takes none.
    void Raise(CORBA::Long which, const char* text) override
    {
        switch (which) {
        case 0:
            throw VxCore::WardenException(text);
        case 1:
            throw VxCore::SnmpTimeOutException(text);
        case 2:
            throw VxCore::Snmpv3Exception(text);
        default:
            throw VxCore::SecurityChallengeException();
        }
    }

    // Passing false returns without waiting for running requests. Waiting here would mean waiting
    // for this very call to end. The shutdown makes run() in main return.
    void Shutdown() override { m_orb->shutdown(false); }

private:
    CORBA::ORB_var m_orb;
    DynamicAny::DynAnyFactory_var m_factory;
};

// Accepts the login of kTestUser whose digest is the challenge's decimal
// text repeated to 40 octets; the module list holds the echo object.
class RootServant : public POA_VxCore::Fleetwarden {
public:
    explicit RootServant(FwTest::Echo_ptr echo) : m_echo(FwTest::Echo::_duplicate(echo)) {}

    // Calls back into the client before answering, so the client must be able to serve Challenge
    // while its own GetWardenModules call is pending. A callback that fails with a CORBA exception
    // and a wrong answer look alike to the client: both end in SecurityChallengeException.
    VxCore::WardenModuleSeq* GetWardenModules(VxCore::SecurityChallenge_ptr challenger) override
    {
        CORBA::String_var user;
        // Starts at a value the check below refuses; only 1 is accepted.
        CORBA::Long kind = -1;
        VxCore::ChallengeDigest_var digest;
        try {
            challenger->Challenge(kTestChallenge, user.out(), kind, digest.out());
        } catch (const CORBA::Exception&) {
            throw VxCore::SecurityChallengeException();
        }
        const std::string expected = TestChallengeDigest(kTestChallenge);
        // The digest's length is compared before its bytes, so memcmp reads 40 octets only from a
        // buffer that holds 40.
        if (std::strcmp(user.in(), kTestUser) != 0 || kind != 1 || digest->length() != expected.size() ||
            std::memcmp(digest->get_buffer(), expected.data(), expected.size()) != 0) {
            throw VxCore::SecurityChallengeException();
        }
        VxCore::WardenModuleSeq_var modules = new VxCore::WardenModuleSeq;
        modules->length(1);
        // The sequence releases its elements, so it gets a reference of its own and m_echo stays
        // valid for the next login.
        modules[0] = VxCore::WardenModule::_duplicate(m_echo.in());
        return modules._retn();
    }

    VxCore::WardenServerInfo* GetWardenServerInfo() override
    {
        VxCore::WardenServerInfo_var info = new VxCore::WardenServerInfo;
        info->strProductName = kTestProductName;
        info->strProductVersion = kTestProductVersion;
        info->strComputerName = kTestComputerName;
        info->lMibPack = kTestMibPack;
        return info._retn();
    }

private:
    FwTest::Echo_var m_echo;
};

}  // namespace

int main(int argc, char** argv)
{
    // Never outlive the test that started us, even if it crashes.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    try {
        // Port 0 lets the system choose a free port, so several test servers can run side by side.
        // The number chosen is read back from the echo reference further down.
        CORBA::ORB_var orb = InitOrb(argc, argv, "giop:tcp:127.0.0.1:0");
        PortableServer::POA_var rootPoa = PortableServer::POA::_narrow(orb->resolve_initial_references("RootPOA"));
        PortableServer::POA_var insPoa = PortableServer::POA::_narrow(orb->resolve_initial_references("omniINSPOA"));
        DynamicAny::DynAnyFactory_var factory =
            DynamicAny::DynAnyFactory::_narrow(orb->resolve_initial_references("DynAnyFactory"));

        PortableServer::Servant_var<EchoServant> echo = new EchoServant(orb, factory);
        PortableServer::ObjectId_var echoId = rootPoa->activate_object(echo);
        CORBA::Object_var echoObj = rootPoa->id_to_reference(echoId);
        FwTest::Echo_var echoRef = FwTest::Echo::_narrow(echoObj);

        PortableServer::Servant_var<RootServant> root = new RootServant(echoRef);
        const std::vector<uint8_t> key = BuildServerObjectKey(kRootObjectKeyLowWord);
        // The constructor argument only reserves room; length() then makes the 12 octets part of
        // the id, ready for the copy.
        PortableServer::ObjectId rootId(static_cast<CORBA::ULong>(key.size()));
        rootId.length(static_cast<CORBA::ULong>(key.size()));
        std::memcpy(rootId.get_buffer(), key.data(), key.size());
        // In omniORB's INS POA the object id is the complete object key, which lets a client reach
        // this servant by a reference built from host, port and key alone.
        insPoa->activate_object_with_id(rootId, root);

        // Requests are held until a POA's manager is active, so both are activated before the port
        // is announced.
        rootPoa->the_POAManager()->activate();
        insPoa->the_POAManager()->activate();

        CORBA::String_var ior = orb->object_to_string(echoObj);
        IorInfo info;
        if (!ParseIor(ior.in(), info) || info.iiopProfiles.empty()) {
            std::fprintf(stderr, "test server: cannot read own reference\n");
            return 2;
        }
        std::printf("PORT %u\nECHO %s\n", info.iiopProfiles[0].port, ior.in());
        // Output to a pipe is buffered and run() blocks, so without the flush the parent would
        // wait for lines that stay in this process.
        std::fflush(stdout);

        orb->run();
        orb->destroy();
        return 0;
    } catch (const CORBA::Exception& e) {
        std::fprintf(stderr, "test server: CORBA exception %s\n", e._name());
        return 1;
    }
}
