// Client side of the remote-interface suite: a test server runs in its own
// process on a loopback port; every call below crosses IIOP.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "FwTest.h"
#include "idl/OrbInit.h"
#include "idl/ServerReference.h"
#include "tests/fixtures/process/ChildProcess.h"
#include "tests/idl/DynValues.h"
#include "tests/idl/IorParse.h"
#include "tests/idl/TestConstants.h"

namespace {

constexpr int kStartTimeoutMs = 20000;
constexpr int kToolTimeoutMs = 10000;

// Returns a new reference that the caller owns, or nil when the object is not a Fleetwarden.
// Narrowing may ask the server when the reference names no type, as with corbaloc, so system
// exceptions can come out of here.
VxCore::Fleetwarden_ptr RootFrom(CORBA::ORB_ptr orb, const std::string& reference)
{
    CORBA::Object_var obj = orb->string_to_object(reference.c_str());
    return VxCore::Fleetwarden::_narrow(obj);
}

std::string Describe(const CORBA::Exception& e)
{
    // A system exception also gets its minor code, which separates causes that share one name; for
    // a user exception _downcast gives null and the name stands alone.
    std::string text = e._name();
    if (auto* sys = CORBA::SystemException::_downcast(&e)) {
        text += std::string(" minor ") + std::to_string(sys->minor());
    }
    return text;
}

// The login callback: answers with a user name and the digest the test
// server expects for its challenge.
class ChallengeServant : public POA_VxCore::SecurityChallenge {
public:
    explicit ChallengeServant(std::string user) : m_user(std::move(user)) {}
    void Challenge(CORBA::Long challenge, CORBA::String_out user, CORBA::Long& kind,
                   VxCore::ChallengeDigest_out digest) override
    {
        // Ownership of an out string passes to the caller's side, which frees it with string_free;
        // hence string_dup and not a pointer into m_user.
        user = CORBA::string_dup(m_user.c_str());
        kind = 1;
        const std::string text = TestChallengeDigest(challenge);
        // The constructor argument only reserves room and leaves the length at 0. length() must
        // follow, or an empty digest would be sent.
        digest = new VxCore::ChallengeDigest(static_cast<CORBA::ULong>(text.size()));
        digest->length(static_cast<CORBA::ULong>(text.size()));
        std::memcpy(digest->get_buffer(), text.data(), text.size());
    }

private:
    std::string m_user;
};

// The client's ORB, the server process and its echo object, shared by all
// tests of this binary.
struct Remote {
    CORBA::ORB_var orb;
    PortableServer::POA_var poa;
    DynamicAny::DynAnyFactory_var factory;
    fwtest::ChildProcess server;
    int port = 0;
    std::string echoIor;
    FwTest::Echo_var echo;
};
// Set by the environment's SetUp and cleared by its TearDown. The tests run between the two, so
// they use it without a null check.
Remote* g_remote = nullptr;

// Brings up the client ORB, then the server, then logs in to get the echo object. A failed ASSERT
// leaves SetUp early; GoogleTest then runs no tests but still calls TearDown, which therefore has
// to cope with a half-built Remote.
class RemoteEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        g_remote = new Remote;
        Remote& r = *g_remote;
        int argc = 1;
        char name[] = "idl_tests";
        char* argv[] = {name, nullptr};
        // The client serves the login callback, on loopback only.
        r.orb = InitOrb(argc, argv, "giop:tcp:127.0.0.1:0");
        r.poa = PortableServer::POA::_narrow(r.orb->resolve_initial_references("RootPOA"));
        // A POA manager starts out holding requests; without activate() the login callback would
        // wait and GetWardenModules could not finish.
        r.poa->the_POAManager()->activate();
        r.factory = DynamicAny::DynAnyFactory::_narrow(r.orb->resolve_initial_references("DynAnyFactory"));

        // The server reports itself in two lines on stdout, PORT and then ECHO. Both tags are five
        // characters with the blank, so substr(5) yields the bare value: "PORT 4711" gives 4711.
        ASSERT_TRUE(r.server.Start({FW_IDL_TEST_SERVER})) << "cannot start " << FW_IDL_TEST_SERVER;
        std::string line;
        ASSERT_TRUE(r.server.ReadLine(line, kStartTimeoutMs)) << "test server printed no port";
        ASSERT_EQ(line.compare(0, 5, "PORT "), 0) << line;
        r.port = std::stoi(line.substr(5));
        ASSERT_TRUE(r.server.ReadLine(line, kStartTimeoutMs)) << "test server printed no reference";
        ASSERT_EQ(line.compare(0, 5, "ECHO "), 0) << line;
        r.echoIor = line.substr(5);

        // Reach the echo object the way the client will reach its modules:
        // hand-built root reference, a first call over it (GIOP 1.0), login,
        // module list. Every later call then shows that module traffic after
        // that start still carries UTF-8.
        try {
            VxCore::Fleetwarden_var root = RootFrom(
                r.orb, BuildServerObjectReference(kFleetwardenRepositoryId, "127.0.0.1", r.port, kRootObjectKeyLowWord));
            ASSERT_FALSE(CORBA::is_nil(root));
            VxCore::WardenServerInfo_var info = root->GetWardenServerInfo();
            PortableServer::Servant_var<ChallengeServant> challenge = new ChallengeServant(kTestUser);
            // Activation must precede id_to_reference, which raises ObjectNotActive for an unknown
            // id. The POA takes its own reference to the servant, and Servant_var drops the one
            // from new at the end of the scope.
            PortableServer::ObjectId_var id = r.poa->activate_object(challenge);
            CORBA::Object_var challengeObj = r.poa->id_to_reference(id);
            VxCore::SecurityChallenge_var challengeRef = VxCore::SecurityChallenge::_narrow(challengeObj);
            VxCore::WardenModuleSeq_var modules = root->GetWardenModules(challengeRef);
            // The callback is needed only while GetWardenModules runs, so the servant leaves the
            // POA once that call is back.
            r.poa->deactivate_object(id);
            ASSERT_EQ(modules->length(), 1u);
            r.echo = FwTest::Echo::_narrow(modules[0]);
        } catch (const CORBA::Exception& e) {
            FAIL() << "connecting to the test server raised " << Describe(e);
        }
        ASSERT_FALSE(CORBA::is_nil(r.echo));
    }

    void TearDown() override
    {
        Remote& r = *g_remote;
        // echo is nil when SetUp broke off before the login finished; then there is nothing to
        // send Shutdown through.
        if (!CORBA::is_nil(r.echo)) {
            r.echo->Shutdown();
            // EXPECT and not ASSERT, so that the ORB is still destroyed when the server ends
            // badly.
            EXPECT_EQ(r.server.Wait(kStartTimeoutMs), 0) << "test server did not end cleanly";
        }
        r.echo = FwTest::Echo::_nil();
        r.orb->destroy();
        delete g_remote;
        g_remote = nullptr;
    }
};
// Initialising this variable registers the environment before main runs the tests. GoogleTest owns
// and deletes the object; the pointer only gives the call a place at namespace scope.
const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new RemoteEnvironment);

class RemoteTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(CORBA::is_nil(g_remote->echo)) << "test server not running"; }
    Remote& R() { return *g_remote; }
};

// ---------------------------------------------------------------------------
// Every structure through an any, both ways.

struct StructCase {
    // Also the last part of the repository id and of the test name, so it must match the IDL name
    // exactly.
    const char* name;
    // Expected StructSignature text; a change in member order, name or kind fails the test.
    const char* signature;
    CORBA::TypeCode_ptr (*typeCode)();  // a new reference
    void (*insertDefault)(CORBA::Any&);
    bool (*extract)(const CORBA::Any&);
};

// Builds one StructCase from a structure name and its signature. The lambdas capture nothing,
// which lets them convert to plain function pointers, and the closing comma lets the .def files
// list entries one after another.
#define FW_STRUCT(N, SIG)                                            \
    {#N, SIG, [] { return CORBA::TypeCode::_duplicate(VxCore::_tc_##N); }, \
     [](CORBA::Any& a) { a <<= VxCore::N(); },                       \
     [](const CORBA::Any& a) {                                       \
         const VxCore::N* p = nullptr;                               \
         return (a >>= p) && p != nullptr;                           \
     }},

const StructCase kSettingsGroups[] = {
#include "tests/idl/SettingsGroups.def"
};
const StructCase kOtherStructures[] = {
#include "tests/idl/OtherStructures.def"
};
#undef FW_STRUCT

// The 133 settings groups and the three abstraction descriptions.
static_assert(sizeof kSettingsGroups / sizeof kSettingsGroups[0] == 136);

// Points into a static table, so refs stay valid for the whole run. Other() wraps around: index
// 135 of 136 gives 0. A table needs at least two entries, or Other() would be the case itself.
struct CaseRef {
    const StructCase* table;
    size_t size;
    size_t index;
    const StructCase& Case() const { return table[index]; }
    // Another structure of the table, for extraction that must fail.
    const StructCase& Other() const { return table[(index + 1) % size]; }
};

template <size_t N>
std::vector<CaseRef> CasesOf(const StructCase (&table)[N])
{
    std::vector<CaseRef> refs;
    for (size_t i = 0; i < N; ++i) {
        refs.push_back({table, N, i});
    }
    return refs;
}

size_t MemberCount(const std::string& signature)
{
    // Blanks separate the entries, so "a:long b:double" has one blank and two members. The empty
    // signature needs its own answer, as the sum would give 1.
    return signature.empty() ? 0 : static_cast<size_t>(std::count(signature.begin(), signature.end(), ' ')) + 1;
}

class StructThroughAny : public RemoteTest, public ::testing::WithParamInterface<CaseRef> {};

// Sends one structure to the server and back inside an any, and checks type code, values and
// compiled operators. The checks before Bounce cover the local side, so a failure that shows only
// after it points to the round trip.
TEST_P(StructThroughAny, ArrivesWithIdMembersAndValues)
{
    const StructCase& c = GetParam().Case();
    const std::string repositoryId = std::string("IDL:VxCore/") + c.name + ":1.0";

    CORBA::TypeCode_var tc = c.typeCode();
    EXPECT_STREQ(tc->id(), repositoryId.c_str());
    EXPECT_EQ(StructSignature(tc), c.signature);

    // Start from the compiled insertion, then give every member its own value.
    CORBA::Any empty;
    c.insertDefault(empty);
    DynamicAny::DynAny_var dyn = R().factory->create_dyn_any(empty);
    // Steps of 100 keep neighbouring cases apart as long as a structure uses at most 100 numbers:
    // index 3 counts from 301, index 4 from 401.
    CORBA::ULong counter = static_cast<CORBA::ULong>(GetParam().index * 100);
    const std::string expected = FillDistinct(dyn, counter, c.name);
    // to_any() copies the value, so the DynAny can go at once. destroy() is called explicitly
    // because releasing a reference is not what ends a DynAny.
    CORBA::Any_var sent = dyn->to_any();
    dyn->destroy();
    ASSERT_TRUE(c.extract(sent.in())) << "compiled extraction of the value built through DynAny";

    CORBA::Any_var back = R().echo->Bounce(sent.in());

    CORBA::TypeCode_var backTc = back->type();
    EXPECT_STREQ(backTc->id(), repositoryId.c_str());
    EXPECT_EQ(StructSignature(backTc), c.signature) << "member names and kinds travel in the type code";
    DynamicAny::DynAny_var received = R().factory->create_dyn_any(back.in());
    DynamicAny::DynStruct_var asStruct = DynamicAny::DynStruct::_narrow(received);
    ASSERT_FALSE(CORBA::is_nil(asStruct));
    EXPECT_EQ(asStruct->component_count(), MemberCount(c.signature));
    EXPECT_EQ(DescribeValue(received), expected);
    received->destroy();

    EXPECT_TRUE(c.extract(back.in()));
    // Extraction compares type codes, so the neighbour's type has to refuse this value.
    EXPECT_FALSE(GetParam().Other().extract(back.in())) << "extracted as " << GetParam().Other().name;
}

// GoogleTest wants these names unique and made of letters, digits and underscores, which structure
// names satisfy.
std::string CaseName(const ::testing::TestParamInfo<CaseRef>& info) { return info.param.Case().name; }

INSTANTIATE_TEST_SUITE_P(SettingsGroups, StructThroughAny, ::testing::ValuesIn(CasesOf(kSettingsGroups)), CaseName);
INSTANTIATE_TEST_SUITE_P(OtherStructures, StructThroughAny, ::testing::ValuesIn(CasesOf(kOtherStructures)),
                         CaseName);

// ---------------------------------------------------------------------------
// Compiled types on both ends.

TEST_F(RemoteTest, FleetwardenConfigKeepsItsMembersThroughCompiledOperators)
{
    VxCore::FleetwardenConfig cfg;
    cfg.bEnable = true;
    cfg.bUseDhcp = false;
    cfg.strStaticFleetwardenHost = "m\xC3\xA4nager.example";
    // Above 32767: taken as a signed short it would read as -536.
    cfg.usStaticFleetwardenTrapPort = 65000;
    CORBA::Any a;
    a <<= cfg;

    CORBA::Any_var back = R().echo->Bounce(a);
    const VxCore::FleetwardenConfig* got = nullptr;
    // got points into back, so it must not be deleted and is valid only while back holds the
    // value.
    ASSERT_TRUE(back.in() >>= got);
    EXPECT_TRUE(got->bEnable);
    EXPECT_FALSE(got->bUseDhcp);
    EXPECT_STREQ(got->strStaticFleetwardenHost.in(), "m\xC3\xA4nager.example");
    EXPECT_EQ(got->usStaticFleetwardenTrapPort, 65000);
    const VxCore::UnitVersion* wrong = nullptr;
    EXPECT_FALSE(back.in() >>= wrong);
}

TEST_F(RemoteTest, RowsOfATableGroupTravelAsASequence)
{
    FwTest::PortRows rows;
    rows.length(3);
    for (CORBA::ULong i = 0; i < rows.length(); ++i) {
        // The columns follow different patterns, so swapped members show: row 2 holds 2, 12, 22,
        // 0, -3.0, 4.5 and -2. The doubles are exact in binary, which allows EXPECT_EQ.
        rows[i].lCurrentState = static_cast<CORBA::Long>(i);
        rows[i].lChangeState = static_cast<CORBA::Long>(10 + i);
        rows[i].lVoicePreferredCodec = static_cast<CORBA::Long>(20 + i);
        rows[i].lT38FaxEnable = static_cast<CORBA::Long>(i % 2);
        rows[i].dInputOffset = -1.5 * i;
        rows[i].dOutputOffset = 2.25 * i;
        rows[i].lSilenceSuppression = -static_cast<CORBA::Long>(i);
    }
    FwTest::PortRows_var back = R().echo->BounceRows(rows);
    ASSERT_EQ(back->length(), 3u);
    for (CORBA::ULong i = 0; i < back->length(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(back[i].lCurrentState, rows[i].lCurrentState);
        EXPECT_EQ(back[i].lChangeState, rows[i].lChangeState);
        EXPECT_EQ(back[i].lVoicePreferredCodec, rows[i].lVoicePreferredCodec);
        EXPECT_EQ(back[i].lT38FaxEnable, rows[i].lT38FaxEnable);
        EXPECT_EQ(back[i].dInputOffset, rows[i].dInputOffset);
        EXPECT_EQ(back[i].dOutputOffset, rows[i].dOutputOffset);
        EXPECT_EQ(back[i].lSilenceSuppression, rows[i].lSilenceSuppression);
    }
    FwTest::PortRows none;
    FwTest::PortRows_var empty = R().echo->BounceRows(none);
    EXPECT_EQ(empty->length(), 0u);
}

TEST_F(RemoteTest, FilterNodesKeepKindAndUnionValue)
{
    VxCore::SeqFilterCondition nodes;
    nodes.length(3);
    nodes[0].eKind = VxCore::FilterLogical;
    nodes[0].lDepth = 0;
    nodes[0].lOperator = 0;
    nodes[0].lGroupId = 0;
    // _default() selects a discriminator value that has no branch; the check after the trip
    // expects it to be FilterLogical.
    nodes[0].uValue._default();
    nodes[1].eKind = VxCore::FilterStaticGroup;
    nodes[1].lDepth = 1;
    nodes[1].lOperator = 1;
    nodes[1].lGroupId = -10;
    // The branch setter also sets the discriminator, so _d() becomes FilterStaticGroup without a
    // separate call.
    nodes[1].uValue.strValue("");
    nodes[2].eKind = VxCore::FilterVirtualGroup;
    nodes[2].lDepth = 1;
    nodes[2].lOperator = 0;
    nodes[2].lGroupId = 5;
    nodes[2].uValue.lInstanceId(9);
    CORBA::Any a;
    a <<= nodes;

    CORBA::Any_var back = R().echo->Bounce(a);
    CORBA::TypeCode_var tc = back->type();
    // The any keeps the type code of the typedef. A bare sequence has no id, and id() would raise
    // BadKind.
    EXPECT_STREQ(tc->id(), "IDL:VxCore/SeqFilterCondition:1.0");
    const VxCore::SeqFilterCondition* got = nullptr;
    ASSERT_TRUE(back.in() >>= got);
    ASSERT_EQ(got->length(), 3u);
    EXPECT_EQ((*got)[0].eKind, VxCore::FilterLogical);
    EXPECT_EQ((*got)[0].uValue._d(), VxCore::FilterLogical);
    EXPECT_EQ((*got)[1].eKind, VxCore::FilterStaticGroup);
    EXPECT_EQ((*got)[1].lOperator, 1);
    EXPECT_EQ((*got)[1].lGroupId, -10);
    // ASSERT, because reading a branch that the discriminator does not select is undefined.
    ASSERT_EQ((*got)[1].uValue._d(), VxCore::FilterStaticGroup);
    EXPECT_STREQ((*got)[1].uValue.strValue(), "");
    EXPECT_EQ((*got)[2].lDepth, 1);
    EXPECT_EQ((*got)[2].lGroupId, 5);
    ASSERT_EQ((*got)[2].uValue._d(), VxCore::FilterVirtualGroup);
    EXPECT_EQ((*got)[2].uValue.lInstanceId(), 9);
}

// ---------------------------------------------------------------------------
// User exceptions raised by the server arrive as themselves.

template <class E>
std::string RaisedText(FwTest::Echo_ptr echo, CORBA::Long which, const std::string& text)
{
    // The handler for E has to stand before the one for its base CORBA::Exception, which would
    // otherwise take it. CORBA outcomes become text, so a failed EXPECT_EQ shows what really
    // arrived.
    try {
        echo->Raise(which, text.c_str());
    } catch (const E& e) {
        return e.strMessage.in();
    } catch (const CORBA::Exception& e) {
        return std::string("wrong exception ") + e._name();
    }
    return "nothing raised";
}

TEST_F(RemoteTest, EachUserExceptionArrivesWithItsText)
{
    // The accented e fits Latin-1 but the euro sign does not, so a fallback to that code set could
    // not carry this text.
    const std::string text = "Timeout error \xC3\xA9\xE2\x82\xAC";
    EXPECT_EQ(RaisedText<VxCore::WardenException>(R().echo, 0, text), text);
    EXPECT_EQ(RaisedText<VxCore::SnmpTimeOutException>(R().echo, 1, text), text);
    EXPECT_EQ(RaisedText<VxCore::Snmpv3Exception>(R().echo, 2, "SNMPv3 error, x"), "SNMPv3 error, x");
    EXPECT_EQ(RaisedText<VxCore::WardenException>(R().echo, 0, ""), "");
    EXPECT_THROW(R().echo->Raise(3, ""), VxCore::SecurityChallengeException);
}

// ---------------------------------------------------------------------------
// The root object at the fixed key, reached by a reference built by hand.

void ExpectServerInfo(VxCore::Fleetwarden_ptr root)
{
    // This ASSERT leaves only the helper, not the calling test.
    ASSERT_FALSE(CORBA::is_nil(root));
    try {
        EXPECT_FALSE(root->_non_existent());
        VxCore::WardenServerInfo_var info = root->GetWardenServerInfo();
        EXPECT_STREQ(info->strProductName.in(), kTestProductName);
        EXPECT_STREQ(info->strProductVersion.in(), kTestProductVersion);
        EXPECT_STREQ(info->strComputerName.in(), kTestComputerName);
        EXPECT_EQ(info->lMibPack, kTestMibPack);
    } catch (const CORBA::Exception& e) {
        ADD_FAILURE() << "root object call raised " << Describe(e);
    }
}

TEST_F(RemoteTest, HandBuiltReferenceReachesTheRootObject)
{
    const std::string ior = BuildServerObjectReference(kFleetwardenRepositoryId, "127.0.0.1", R().port,
                                                       kRootObjectKeyLowWord);
    ASSERT_FALSE(ior.empty());
    VxCore::Fleetwarden_var root = RootFrom(R().orb, ior);
    ExpectServerInfo(root);
}

TEST_F(RemoteTest, CorbalocReachesTheRootObject)
{
    // The key is percent-encoded: eight zero octets, then 02 00 00 00, the same twelve that the
    // catior comparison expects. The URL carries no repository id, so the type has to come from
    // the server.
    const std::string corbaloc = "corbaloc:iiop:1.0@127.0.0.1:" + std::to_string(R().port) +
                                 "/%00%00%00%00%00%00%00%00%02%00%00%00";
    VxCore::Fleetwarden_var root = RootFrom(R().orb, corbaloc);
    ExpectServerInfo(root);
}

TEST_F(RemoteTest, ReferenceToAnotherKeyFindsNoObject)
{
    // Only the key differs from the working reference. _non_existent() gives true when the server
    // answers that it has no such object; an unreachable server would raise an exception instead.
    const std::string ior = BuildServerObjectReference(kFleetwardenRepositoryId, "127.0.0.1", R().port, 3);
    CORBA::Object_var obj = R().orb->string_to_object(ior.c_str());
    EXPECT_TRUE(obj->_non_existent());
}

// Both servants compute the digest alike and differ only in the user name, so the name is what
// decides between the module list and the exception.
TEST_F(RemoteTest, LoginCallsBackTheClientAndHandsOutModules)
{
    VxCore::Fleetwarden_var root = RootFrom(
        R().orb, BuildServerObjectReference(kFleetwardenRepositoryId, "127.0.0.1", R().port, kRootObjectKeyLowWord));
    ASSERT_FALSE(CORBA::is_nil(root));

    PortableServer::Servant_var<ChallengeServant> good = new ChallengeServant(kTestUser);
    PortableServer::ObjectId_var goodId = R().poa->activate_object(good);
    CORBA::Object_var goodObj = R().poa->id_to_reference(goodId);
    VxCore::SecurityChallenge_var goodRef = VxCore::SecurityChallenge::_narrow(goodObj);

    VxCore::WardenModuleSeq_var modules = root->GetWardenModules(goodRef);
    ASSERT_EQ(modules->length(), 1u);
    FwTest::Echo_var module = FwTest::Echo::_narrow(modules[0]);
    ASSERT_FALSE(CORBA::is_nil(module));
    EXPECT_EQ(RaisedText<VxCore::WardenException>(module, 0, "via module"), "via module");
    R().poa->deactivate_object(goodId);

    PortableServer::Servant_var<ChallengeServant> bad = new ChallengeServant("intruder");
    PortableServer::ObjectId_var badId = R().poa->activate_object(bad);
    CORBA::Object_var badObj = R().poa->id_to_reference(badId);
    VxCore::SecurityChallenge_var badRef = VxCore::SecurityChallenge::_narrow(badObj);
    EXPECT_THROW(root->GetWardenModules(badRef), VxCore::SecurityChallengeException);
    R().poa->deactivate_object(badId);
}

TEST_F(RemoteTest, BothSidesUseUtf8AsNativeCharCodeSet)
{
    // The server side is read from the reference it printed, the client side from one made here. A
    // profile without a code set component leaves 0 and fails the check.
    IorInfo server;
    ASSERT_TRUE(ParseIor(R().echoIor, server));
    ASSERT_FALSE(server.iiopProfiles.empty());
    EXPECT_EQ(server.iiopProfiles[0].nativeCharCodeSet, kCodeSetUtf8);

    PortableServer::Servant_var<ChallengeServant> servant = new ChallengeServant(kTestUser);
    PortableServer::ObjectId_var id = R().poa->activate_object(servant);
    CORBA::Object_var obj = R().poa->id_to_reference(id);
    CORBA::String_var ior = R().orb->object_to_string(obj);
    R().poa->deactivate_object(id);
    IorInfo client;
    ASSERT_TRUE(ParseIor(ior.in(), client));
    ASSERT_FALSE(client.iiopProfiles.empty());
    EXPECT_EQ(client.iiopProfiles[0].nativeCharCodeSet, kCodeSetUtf8);
}

// ---------------------------------------------------------------------------
// The hand-built reference against omniORB's own tools.

// "IIOP <major>.<minor> <host> <port> <key>" from catior's profile line.
std::string CatiorProfile(const std::string& catior, const std::string& ior)
{
    // Failures come back as text too, so the comparison in the caller prints catior's output.
    fwtest::ToolResult r = fwtest::RunTool({catior, ior}, kToolTimeoutMs);
    if (r.status != 0) {
        return "catior failed: " + r.output;
    }
    std::smatch m;
    // Takes version, host, port and the quoted key; [^"]* stops at the closing quote.
    static const std::regex line(R"((IIOP \d\.\d \S+ \d+ "[^"]*"))");
    return std::regex_search(r.output, m, line) ? m[1].str() : "no IIOP profile in: " + r.output;
}

TEST_F(RemoteTest, CatiorAndGeniorAgreeWithTheHandBuiltReference)
{
    const std::string catior = fwtest::FindInPath("catior");
    const std::string genior = fwtest::FindInPath("genior");
    if (catior.empty() || genior.empty()) {
        GTEST_SKIP() << "catior/genior (Debian package omniorb) not installed: comparison skipped";
    }
    const std::string port = std::to_string(R().port);
    const std::string ours = BuildServerObjectReference(kFleetwardenRepositoryId, "127.0.0.1", R().port,
                                                        kRootObjectKeyLowWord);
    // A raw string, since catior prints the escapes as text and the backslashes must be real
    // characters.
    const std::string key = R"("\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x00\x00")";
    EXPECT_EQ(CatiorProfile(catior, ours), "IIOP 1.0 127.0.0.1 " + port + " " + key);

    // With -x the key is given in hex: 24 digits for the same twelve octets.
    fwtest::ToolResult gen = fwtest::RunTool({genior, "-x", kFleetwardenRepositoryId, "127.0.0.1", port, "0x000000000000000002000000"},
                             kToolTimeoutMs);
    ASSERT_EQ(gen.status, 0) << gen.output;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(gen.output, m, std::regex("IOR:[0-9a-fA-F]+"))) << gen.output;
    const std::string theirs = m[0].str();
    // genior writes a newer profile version; host, port and key must match.
    std::string theirProfile = CatiorProfile(catior, theirs);
    // The search starts at 5, behind "IIOP ", and finds the blank after the version. Cutting there
    // drops the version and leaves host, port and key.
    EXPECT_EQ(theirProfile.substr(theirProfile.find(' ', 5)), " 127.0.0.1 " + port + " " + key);

    IorInfo a;
    IorInfo b;
    ASSERT_TRUE(ParseIor(ours, a));
    ASSERT_TRUE(ParseIor(theirs, b));
    EXPECT_EQ(a.typeId, b.typeId);
    ASSERT_EQ(b.iiopProfiles.size(), 1u);
    EXPECT_EQ(a.iiopProfiles[0].objectKey, b.iiopProfiles[0].objectKey);

    // Beyond equal fields, the reference made by genior must also reach the running server.
    VxCore::Fleetwarden_var root = RootFrom(R().orb, theirs);
    ExpectServerInfo(root);
}

}  // namespace
