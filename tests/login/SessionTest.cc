// The client's session against the suite's server.
#include <gtest/gtest.h>

#include <memory>
#include <openssl/evp.h>
#include <string>

#include "client/session/Fleetwarden.h"
#include "tests/login/LoginFixture.h"

namespace {

constexpr const char* kUser = "operator";
constexpr const char* kPassword = "s3cret-pass";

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
        PortableServer::Servant_var<CFleetwarden::CorbaChallenge> challenge =
            new CFleetwarden::CorbaChallenge(kUser, c.password);
        CORBA::String_var user;
        CORBA::Long kind = -1;
        VxCore::ChallengeDigest_var digest;
        challenge->Challenge(c.challenge, user.out(), kind, digest.out());
        EXPECT_STREQ(user.in(), kUser);
        EXPECT_EQ(kind, 1);
        ASSERT_EQ(digest->length(), 40u);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(digest->get_buffer()), 40), Sha1Hex(c.joined));
    }
}

class SessionLoginTest : public ::testing::Test {
protected:
    void SetUp() override { ConfigureLogin(kUser, kPassword); }
    PortableServer::POA_ptr Poa() { return Suite().poa.in(); }
};

TEST_F(SessionLoginTest, LogsInAndHandsOutEveryModule)
{
    CFleetwarden session;
    ASSERT_TRUE(session.Connect("127.0.0.1", Suite().port));
    EXPECT_TRUE(session.IsConnected());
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
    EXPECT_NO_THROW(abstraction->ClearOidsCache());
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
    VxCore::SnmpQuery_var query = session.GetSnmpQuery();
    EXPECT_TRUE(CORBA::is_nil(query));

    // The stored values are the last ones given, wrong or not.
    ConfigureLogin(kUser, "wrong");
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
    EXPECT_FALSE(session.IsConnected());
    EXPECT_FALSE(session.Login(kUser, kPassword, Poa()));
    VxCore::UnitCollectionEx_var units = session.GetUnitCollectionEx();
    EXPECT_TRUE(CORBA::is_nil(units));
    EXPECT_FALSE(session.Connect("", Suite().port));

    // A new connect drops the modules until the next login.
    ASSERT_TRUE(session.Connect("127.0.0.1", Suite().port));
    EXPECT_FALSE(session.IsLoggedIn());
}

TEST_F(SessionLoginTest, CopyOutlivesItsSource)
{
    CFleetwarden copy;
    {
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
    ConfigureLogin("", "");
    CFleetwarden session;
    ASSERT_TRUE(session.Connect("127.0.0.1", Suite().port));
    EXPECT_FALSE(session.Login("", "", Poa()));
    EXPECT_FALSE(NextServerLog().empty());
}

}  // namespace
