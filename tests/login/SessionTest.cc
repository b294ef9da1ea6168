// The client's session against the suite's server.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <openssl/evp.h>
#include <string>

#include "client/session/CorbaException.h"
#include "client/session/Fleetwarden.h"
#include "tests/login/LoginFixture.h"

namespace {


// Hashes in one call and writes two lowercase digits per byte, high half first: 0xA3 becomes "a3".
// SHA-1 yields 20 bytes, so the result has 40 characters.
std::string Sha1Hex(const std::string& text)
{
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_Digest(text.data(), text.size(), md, &n, EVP_sha1(), nullptr);
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < n; ++i) {
        const unsigned char b = md[i];
        out.push_back(kHex[b >> 4]);
        out.push_back(kHex[b & 0x0F]);
    }
    return out;
}

TEST(SessionTest, ChallengeAnswerIsSha1HexOfChallengePasswordAndUser)
{
    // The hashed text is the challenge in decimal, then the password, then the user, with nothing
    // between them. A negative challenge keeps its sign, and an empty password simply drops out,
    // as in "0operator". The joined texts spell the user out, so they must change along with
    // kUser.
    const struct {
        CORBA::Long challenge;
        const char* password;
        std::string joined;
    } cases[] = {
        {12345, "pw", "12345pwoperator"},
        {-7, "pw", "-7pwoperator"},
        {0, "", "0operator"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.joined);
        // The servant is called directly, without a POA. Servant_var takes over the count that new
        // created and drops it at the end of each pass.
        PortableServer::Servant_var<CFleetwarden::CorbaChallenge> challenge =
            new CFleetwarden::CorbaChallenge(kUser, c.password);
        CORBA::String_var user;
        // Starts at a value the call should not give, so the check for 1 proves that Challenge
        // wrote it.
        CORBA::Long kind = -1;
        VxCore::ChallengeDigest_var digest;
        challenge->Challenge(c.challenge, user.out(), kind, digest.out());
        EXPECT_STREQ(user.in(), kUser);
        EXPECT_EQ(kind, 1);
        // This has to be an ASSERT: the next line reads 40 bytes from the buffer whatever its
        // length.
        ASSERT_EQ(digest->length(), 40u);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(digest->get_buffer()), 40), Sha1Hex(c.joined));
    }
}

// After a server restart each connection the ORB still holds fails the first
// call made on it. A read is made again past them, a bounded number of
// times; a write only when its request was not sent (the server cannot have
// acted on it); a refused server or any other failure is said at once.
TEST(SessionTest, StaleConnectionsAreGonePastByReadsAndByWritesTheServerCannotHaveTaken)
{
    using Make = std::function<void()>;
    // The failures differ in two ways: the exception with its minor code says what happened to the
    // connection, and the completion status says whether the server may have run the request.
    // COMPLETED_NO rules that out, COMPLETED_MAYBE does not, and this is what decides whether a
    // write may be repeated.
    const Make closedUnsent = [] { throw CORBA::TRANSIENT(omni::TRANSIENT_ConnectionClosed, CORBA::COMPLETED_NO); };
    const Make closedAfterSending = [] {
        throw CORBA::TRANSIENT(omni::TRANSIENT_ConnectionClosed, CORBA::COMPLETED_MAYBE);
    };
    const Make lostUnsent = [] { throw CORBA::COMM_FAILURE(0, CORBA::COMPLETED_NO); };
    const Make lostAfterSending = [] { throw CORBA::COMM_FAILURE(0, CORBA::COMPLETED_MAYBE); };
    const Make refused = [] { throw CORBA::TRANSIENT(omni::TRANSIENT_ConnectFailed, CORBA::COMPLETED_NO); };
    const Make gone = [] { throw CORBA::OBJECT_NOT_EXIST(0, CORBA::COMPLETED_NO); };
    // With 3 failures a read needs 4 calls, the last one being answered. The row with 1000
    // failures never gets an answer and must stop after exactly kStaleConnectionTries calls, so
    // that bound has to stay at 1000 or below for the row to hold.
    const struct {
        const char* name;
        Make fail;
        bool readOnly;
        int failures;  // before the call goes through
        int calls;     // made in all
        bool answered;
    } cases[] = {
        {"read, closed before sending", closedUnsent, true, 3, 4, true},
        {"read, closed after sending", closedAfterSending, true, 3, 4, true},
        {"read, lost after sending", lostAfterSending, true, 2, 3, true},
        {"read, stale past the bound", closedUnsent, true, 1000, kStaleConnectionTries, false},
        {"read, server refuses", refused, true, 1, 1, false},
        {"read, object gone", gone, true, 1, 1, false},
        {"write, closed before sending", closedUnsent, false, 2, 3, true},
        {"write, lost before sending", lostUnsent, false, 2, 3, true},
        {"write, closed after sending", closedAfterSending, false, 1, 1, false},
        {"write, lost after sending", lostAfterSending, false, 1, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int calls = 0;
        bool answered = false;
        // When the helper gives up it throws, the assignment is skipped and answered stays false.
        // The exception is swallowed so that both outcomes are compared below in the same way.
        try {
            answered = CallPastStaleConnections(
                [&] {
                    // The count goes up on failing attempts too. With failures at 2, the attempts
                    // seeing 0 and 1 throw and the third returns true, leaving calls at 3.
                    if (calls++ < c.failures) {
                        c.fail();
                    }
                    return true;
                },
                c.readOnly);
        } catch (const CORBA::SystemException&) {
        }
        EXPECT_EQ(answered, c.answered);
        EXPECT_EQ(calls, c.calls);
    }
}

class SessionLoginTest : public ::testing::Test {
protected:
    // Runs before each test because the server is shared by the suite and some tests change the
    // accepted login to "wrong" or to nothing.
    void SetUp() override { ConfigureLogin(kUser, kPassword); }
    PortableServer::POA_ptr Poa() { return Suite().poa.in(); }
};

TEST_F(SessionLoginTest, LogsInAndHandsOutEveryModule)
{
    CFleetwarden session;
    ASSERT_TRUE(session.Connect("127.0.0.1", Suite().port));
    EXPECT_TRUE(session.IsConnected());
    // Connecting and logging in are separate states: a connected session is not logged in until
    // Login succeeds.
    EXPECT_FALSE(session.IsLoggedIn());
    ASSERT_TRUE(session.Login(kUser, kPassword, Poa()));
    EXPECT_TRUE(session.IsLoggedIn());

    VxCore::UnitCollectionEx_var units = session.GetUnitCollectionEx();
    VxCore::MibManager_var mibs = session.GetMibManager();
    VxCore::SnmpQuery_var query = session.GetSnmpQuery();
    VxCore::SnmpAbstraction_var abstraction = session.GetSnmpAbstraction();
    EXPECT_FALSE(CORBA::is_nil(units));
    EXPECT_FALSE(CORBA::is_nil(mibs));
    EXPECT_FALSE(CORBA::is_nil(query));
    ASSERT_FALSE(CORBA::is_nil(abstraction));
    // Makes a real call through the reference, since a reference that is not nil does not yet
    // prove that a servant answers behind it.
    EXPECT_NO_THROW(abstraction->ClearOidsCache());
    // An id that none of the modules answers to gives a nil reference, not an exception.
    CORBA::Object_var absent = session.FindModule("IDL:VxCore/Fleetwarden:1.0");
    EXPECT_TRUE(CORBA::is_nil(absent));
}

TEST_F(SessionLoginTest, RefusedLoginStaysConnectedWithoutModules)
{
    CFleetwarden session;
    ASSERT_TRUE(session.Connect("127.0.0.1", Suite().port));
    EXPECT_FALSE(session.Login(kUser, "wrong", Poa()));
    EXPECT_EQ(NextServerLog(), "login refused: wrong digest (client 127.0.0.1)");
    EXPECT_TRUE(session.IsConnected());
    EXPECT_FALSE(session.IsLoggedIn());
    // After a refused login the getters return nil, so callers must test for it before use.
    VxCore::SnmpQuery_var query = session.GetSnmpQuery();
    EXPECT_TRUE(CORBA::is_nil(query));

    // The stored values are the last ones given, wrong or not.
    ConfigureLogin(kUser, "wrong");
    // Reconnect is given only the POA; host, port, user and password come from the session. The
    // server now accepts just the password that failed before, so success shows which one was
    // kept.
    EXPECT_TRUE(session.Reconnect(Poa()));
    EXPECT_TRUE(session.IsLoggedIn());
}

TEST_F(SessionLoginTest, FailedConnectLeavesNothingToLogInTo)
{
    CFleetwarden session;
    ASSERT_TRUE(session.Connect("127.0.0.1", Suite().port));
    ASSERT_TRUE(session.Login(kUser, kPassword, Poa()));

    // Nothing listens on port 1 of loopback.
    EXPECT_FALSE(session.Connect("127.0.0.1", 1));
    // The failed connect also gave up the earlier working login: the session is neither connected
    // nor able to log in, and its getters return nil instead of the old references.
    EXPECT_FALSE(session.IsConnected());
    EXPECT_FALSE(session.Login(kUser, kPassword, Poa()));
    VxCore::UnitCollectionEx_var units = session.GetUnitCollectionEx();
    EXPECT_TRUE(CORBA::is_nil(units));
    // An empty host is refused even though the port is a good one.
    EXPECT_FALSE(session.Connect("", Suite().port));

    // A new connect drops the modules until the next login.
    ASSERT_TRUE(session.Connect("127.0.0.1", Suite().port));
    EXPECT_FALSE(session.IsLoggedIn());
}

TEST_F(SessionLoginTest, CopyOutlivesItsSource)
{
    CFleetwarden copy;
    {
        // The source sits on the heap in an inner block so that it is destroyed before the copy is
        // used. The copy must therefore hold its own references, address and login; the later
        // Reconnect tests the login part.
        auto source = std::make_unique<CFleetwarden>();
        ASSERT_TRUE(source->Connect("127.0.0.1", Suite().port));
        ASSERT_TRUE(source->Login(kUser, kPassword, Poa()));
        copy = *source;
    }
    EXPECT_EQ(copy.GetHost(), "127.0.0.1");
    EXPECT_EQ(copy.GetPort(), Suite().port);
    VxCore::SnmpAbstraction_var abstraction = copy.GetSnmpAbstraction();
    ASSERT_FALSE(CORBA::is_nil(abstraction));
    EXPECT_NO_THROW(abstraction->ClearOidsCache());
    EXPECT_TRUE(copy.Reconnect(Poa()));
}

TEST_F(SessionLoginTest, NoConfiguredUserRefusesTheSession)
{
    // The given user and password equal the configured ones here, both empty, and the login must
    // still fail. Matching values are not enough when no user is configured.
    ConfigureLogin("", "");
    CFleetwarden session;
    ASSERT_TRUE(session.Connect("127.0.0.1", Suite().port));
    EXPECT_FALSE(session.Login("", "", Poa()));
    EXPECT_FALSE(NextServerLog().empty());
}

}  // namespace
