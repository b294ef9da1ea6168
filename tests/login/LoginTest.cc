// Login against the real root servant in a server process of its own.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <cstring>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <ifaddrs.h>
#include <net/if.h>
#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <openssl/evp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include "fw_version.h"
#include "idl/OrbInit.h"
#include "idl/ServerReference.h"
#include "platform/paths/Paths.h"
#include "platform/protect/Protect.h"
#include "server/runtime/RegistryHelper.h"
#include "server/units/FleetwardenServant.h"
#include "tests/fixtures/net/FreePort.h"
#include "tests/idl/IorParse.h"
#include "tests/login/LoginFixture.h"
#include "tests/login/TcpRelay.h"

namespace {

constexpr int kStartTimeoutMs = 20000;
constexpr int kLogTimeoutMs = 10000;
constexpr const char* kLogPrefix = "fw-login-server: ";

LoginSuite* g_suite = nullptr;

class LoginEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        g_suite = new LoginSuite;
        LoginSuite& s = *g_suite;
        char tmpl[] = "/tmp/fw-login-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        s.root = tmpl;
        fw::paths::SetRoot(s.root);
        ASSERT_TRUE(CMFCRegistryHelper("Warden_3_2", true).SetDword("Settings", "MibPack", kTestMibPack));

        int argc = 1;
        char name[] = "login_tests";
        char* argv[] = {name, nullptr};
        s.orb = InitOrb(argc, argv, "giop:tcp:127.0.0.1:0");
        CORBA::Object_var obj = s.orb->resolve_initial_references("RootPOA");
        s.poa = PortableServer::POA::_narrow(obj);
        PortableServer::POAManager_var manager = s.poa->the_POAManager();
        manager->activate();

        std::string line;
        // A callback that never answers is given up quickly here, and the
        // many refusals of the suite are neither slowed down nor summed up.
        ASSERT_TRUE(StartLoginServer(s.server, {"--host", "127.0.0.1", "--challenge-timeout-ms", "1000",
                                                "--failure-delay-ms", "0", "--refusal-lines", "1000000"},
                                     line));
        ASSERT_EQ(line.compare(0, 5, "PORT "), 0) << line;
        s.port = std::stoi(line.substr(5));
        ASSERT_GT(s.port, 0);
    }

    void TearDown() override
    {
        LoginSuite& s = *g_suite;
        if (s.server.Pid() > 0) {
            kill(s.server.Pid(), SIGTERM);
            EXPECT_EQ(s.server.Wait(kStartTimeoutMs), 0);
        }
        s.poa = PortableServer::POA::_nil();
        s.orb->destroy();
        fw::paths::SetRoot("");
        std::filesystem::remove_all(s.root);
        delete g_suite;
        g_suite = nullptr;
    }
};

const auto* const g_env = ::testing::AddGlobalTestEnvironment(new LoginEnvironment);

std::string Hex(const unsigned char* bytes, size_t n)
{
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < n; ++i) {
        out.push_back(kHex[bytes[i] >> 4]);
        out.push_back(kHex[bytes[i] & 0x0F]);
    }
    return out;
}

enum class Form { Right, UpperHex, OneShort, OneLong };

// A client's answer computed here with OpenSSL alone: challenge in decimal,
// password, user name, cut at 1023 bytes.
struct AnswerSpec {
    std::string user;
    std::string password;
    CORBA::Long kind;
    Form form;
};

std::string AnswerDigest(const AnswerSpec& a, CORBA::Long challenge)
{
    const std::string joined = (std::to_string(challenge) + a.password + a.user).substr(0, 1023);
    std::string digest;
    if (a.kind == 0) {
        unsigned char md[EVP_MAX_MD_SIZE];
        unsigned int n = 0;
        EVP_Digest(joined.data(), joined.size(), md, &n, EVP_md5(), nullptr);
        digest.assign(reinterpret_cast<const char*>(md), n);
    } else {
        unsigned char md[EVP_MAX_MD_SIZE];
        unsigned int n = 0;
        EVP_Digest(joined.data(), joined.size(), md, &n, EVP_sha1(), nullptr);
        digest = Hex(md, n);
    }
    switch (a.form) {
    case Form::Right:
        break;
    case Form::UpperHex:
        for (char& c : digest) {
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
        break;
    case Form::OneShort:
        digest.pop_back();
        break;
    case Form::OneLong:
        digest.push_back('0');
        break;
    }
    return digest;
}

class TestChallenge : public POA_VxCore::SecurityChallenge {
public:
    explicit TestChallenge(AnswerSpec answer) : m_answer(std::move(answer)) {}
    void Challenge(CORBA::Long challenge, CORBA::String_out user, CORBA::Long& kind,
                   VxCore::ChallengeDigest_out digest) override
    {
        ++calls;
        lastChallenge = challenge;
        const std::string d = AnswerDigest(m_answer, challenge);
        digest = new VxCore::ChallengeDigest(static_cast<CORBA::ULong>(d.size()));
        digest->length(static_cast<CORBA::ULong>(d.size()));
        std::memcpy(digest->get_buffer(), d.data(), d.size());
        user = CORBA::string_dup(m_answer.user.c_str());
        kind = m_answer.kind;
    }
    std::atomic<int> calls{0};
    std::atomic<CORBA::Long> lastChallenge{-1};

private:
    AnswerSpec m_answer;
};

struct LoginOutcome {
    bool accepted = false;
    CORBA::ULong modules = 0;
    int challengeCalls = 0;
    CORBA::Long challenge = -1;
};

VxCore::Fleetwarden_ptr RootAt(int port)
{
    const std::string ior = BuildServerObjectReference(kFleetwardenRepositoryId, "127.0.0.1", port, kRootObjectKeyLowWord);
    CORBA::Object_var obj = Suite().orb->string_to_object(ior.c_str());
    return VxCore::Fleetwarden::_narrow(obj);
}

LoginOutcome TryLogin(const AnswerSpec& answer, int port = 0)
{
    LoginOutcome out;
    VxCore::Fleetwarden_var root = RootAt(port ? port : Suite().port);
    PortableServer::Servant_var<TestChallenge> servant = new TestChallenge(answer);
    PortableServer::ObjectId_var id = Suite().poa->activate_object(servant);
    CORBA::Object_var obj = Suite().poa->id_to_reference(id);
    VxCore::SecurityChallenge_var callback = VxCore::SecurityChallenge::_narrow(obj);
    try {
        VxCore::WardenModuleSeq_var modules = root->GetWardenModules(callback);
        out.accepted = true;
        out.modules = modules->length();
    } catch (const VxCore::SecurityChallengeException&) {
    }
    Suite().poa->deactivate_object(id);
    out.challengeCalls = servant->calls;
    out.challenge = servant->lastChallenge;
    return out;
}

}  // namespace

LoginSuite& Suite()
{
    return *g_suite;
}

bool StartLoginServer(fwtest::ChildProcess& server, const std::vector<std::string>& extraArgs, std::string& firstLine)
{
    std::vector<std::string> argv = {FW_LOGIN_TEST_SERVER, "--root", Suite().root};
    argv.insert(argv.end(), extraArgs.begin(), extraArgs.end());
    if (!server.Start(argv)) {
        return false;
    }
    // Skip the ORB's own complaints; the first line of ours decides.
    while (server.ReadLine(firstLine, kStartTimeoutMs)) {
        if (firstLine.compare(0, 5, "PORT ") == 0 || firstLine.compare(0, 6, "ERROR ") == 0) {
            return true;
        }
    }
    return false;
}

void ConfigureLogin(const std::string& user, const std::string& password)
{
    std::string stored;
    ASSERT_TRUE(fw::protect::Protector::For(fw::protect::Scope::Machine).Protect(password, stored));
    ASSERT_TRUE(CMFCRegistryHelper("Warden_3_2", true).SetString("Settings", "User", user.c_str()));
    StorePasswordValue(stored);
}

void StorePasswordValue(const std::string& stored)
{
    ASSERT_TRUE(CMFCRegistryHelper("Warden_3_2", true).SetString("Settings", "Password", stored.c_str()));
}

std::string NextServerLog()
{
    return NextServerLog(Suite().server);
}

std::string NextServerLog(fwtest::ChildProcess& server)
{
    std::string line;
    while (server.ReadLine(line, kLogTimeoutMs)) {
        if (line.compare(0, std::strlen(kLogPrefix), kLogPrefix) == 0) {
            return line.substr(std::strlen(kLogPrefix));
        }
    }
    return {};
}

VxCore::Fleetwarden_ptr SuiteRoot()
{
    return RootAt(Suite().port);
}

namespace {


// A refusal as the suite's server logs it for this client.
std::string Refusal(const std::string& text)
{
    return text + " (client 127.0.0.1)";
}

struct LoginCase {
    const char* name;
    std::string configuredUser;
    std::string configuredPassword;
    AnswerSpec answer;
    bool accepted;
    const char* log;   // what a refusal logs
};

TEST(LoginTest, ChallengeAnswersAreJudgedByUserKindLengthAndDigest)
{
    const std::string longUser(600, 'u');
    const std::string longPassword(600, 'p');
    const LoginCase cases[] = {
        {"sha1", kUser, kPassword, {kUser, kPassword, 1, Form::Right}, true, nullptr},
        {"md5", kUser, kPassword, {kUser, kPassword, 0, Form::Right}, true, nullptr},
        {"wrong password", kUser, kPassword, {kUser, "s3cret-pasS", 1, Form::Right}, false,
         "login refused: wrong digest"},
        {"wrong password md5", kUser, kPassword, {kUser, "", 0, Form::Right}, false, "login refused: wrong digest"},
        {"user differs in case", kUser, kPassword, {"Operator", kPassword, 1, Form::Right}, false,
         "login refused: unknown user name"},
        {"upper-case hex", kUser, kPassword, {kUser, kPassword, 1, Form::UpperHex}, false,
         "login refused: wrong digest"},
        {"sha1 one octet short", kUser, kPassword, {kUser, kPassword, 1, Form::OneShort}, false,
         "login refused: the digest has the wrong length"},
        {"sha1 one octet long", kUser, kPassword, {kUser, kPassword, 1, Form::OneLong}, false,
         "login refused: the digest has the wrong length"},
        {"md5 one octet short", kUser, kPassword, {kUser, kPassword, 0, Form::OneShort}, false,
         "login refused: the digest has the wrong length"},
        {"unknown kind", kUser, kPassword, {kUser, kPassword, 2, Form::Right}, false,
         "login refused: unknown digest kind"},
        {"join cut at 1023", longUser, longPassword, {longUser, longPassword, 1, Form::Right}, true, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ConfigureLogin(c.configuredUser, c.configuredPassword);
        const LoginOutcome out = TryLogin(c.answer);
        EXPECT_EQ(out.challengeCalls, 1);
        EXPECT_GE(out.challenge, 0);
        EXPECT_EQ(out.accepted, c.accepted);
        if (out.accepted) {
            EXPECT_EQ(out.modules, 4u);
        } else {
            // One line per refusal; an extra or missing line shows here or
            // at the next case.
            const std::string log = NextServerLog();
            EXPECT_EQ(log, Refusal(c.log));
            EXPECT_EQ(log.find(c.configuredPassword.empty() ? std::string("\x01") : c.configuredPassword),
                      std::string::npos);
        }
    }
}

TEST(LoginTest, ChallengesDiffer)
{
    ConfigureLogin(kUser, kPassword);
    const LoginOutcome first = TryLogin({kUser, kPassword, 1, Form::Right});
    const LoginOutcome second = TryLogin({kUser, kPassword, 1, Form::Right});
    ASSERT_TRUE(first.accepted && second.accepted);
    EXPECT_NE(first.challenge, second.challenge);
}

// A missing or empty user or password keeps everyone out, before any
// challenge: an empty password must never be a valid answer.
TEST(LoginTest, MissingUserOrPasswordRefusesEveryoneWithoutChallenge)
{
    const struct {
        const char* name;
        std::string user;
        std::string storedPassword;  // as stored; protected when marked
        bool protect;
        const char* log;
    } cases[] = {
        {"no user", "", "", true, kNoLoginUserMessage},
        {"empty password, protected", kUser, "", true, kNoLoginPasswordMessage},
        {"empty password, clear", kUser, "", false, kNoLoginPasswordMessage},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ConfigureLogin(c.user, "x");
        if (c.protect) {
            ConfigureLogin(c.user, c.storedPassword);
        } else {
            StorePasswordValue(c.storedPassword);
        }
        for (const AnswerSpec& answer : {AnswerSpec{c.user, "", 1, Form::Right}, AnswerSpec{c.user, "", 0, Form::Right}}) {
            const LoginOutcome out = TryLogin(answer);
            EXPECT_FALSE(out.accepted);
            EXPECT_EQ(out.challengeCalls, 0);
            EXPECT_EQ(NextServerLog(), Refusal(c.log));
        }
    }
}

TEST(LoginTest, UndecryptablePasswordRefuses)
{
    ConfigureLogin(kUser, kPassword);
    StorePasswordValue("enc1:bm90IGEgcHJvdGVjdGVkIHZhbHVl");
    const LoginOutcome out = TryLogin({kUser, kPassword, 1, Form::Right});
    EXPECT_FALSE(out.accepted);
    EXPECT_EQ(out.challengeCalls, 0);
    const std::string log = NextServerLog();
    EXPECT_EQ(log.rfind("login refused: the login settings cannot be read", 0), 0u) << log;
    EXPECT_NE(log.find("(client 127.0.0.1)"), std::string::npos) << log;
}

// Answers only once the test lets it.
class StallingChallenge : public POA_VxCore::SecurityChallenge {
public:
    void Challenge(CORBA::Long, CORBA::String_out user, CORBA::Long& kind, VxCore::ChallengeDigest_out digest) override
    {
        m_released.wait();
        user = CORBA::string_dup(kUser);
        kind = 1;
        digest = new VxCore::ChallengeDigest;
    }
    void Release() { m_release.set_value(); }

private:
    std::promise<void> m_release;
    std::shared_future<void> m_released = m_release.get_future().share();
};

TEST(LoginTest, CallbackThatNeverAnswersIsRefused)
{
    ConfigureLogin(kUser, kPassword);
    VxCore::Fleetwarden_var root = SuiteRoot();
    PortableServer::Servant_var<StallingChallenge> servant = new StallingChallenge;
    PortableServer::ObjectId_var id = Suite().poa->activate_object(servant);
    CORBA::Object_var obj = Suite().poa->id_to_reference(id);
    VxCore::SecurityChallenge_var callback = VxCore::SecurityChallenge::_narrow(obj);
    EXPECT_THROW(root->GetWardenModules(callback), VxCore::SecurityChallengeException);
    servant->Release();
    Suite().poa->deactivate_object(id);
    EXPECT_EQ(NextServerLog(), Refusal("login refused: the client's challenge callback failed"));
}

// A listening socket that holds a port on an address (host byte order).
class BusyPort {
public:
    explicit BusyPort(in_addr_t address)
    {
        m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(address);
        socklen_t len = sizeof a;
        if (m_fd >= 0 && bind(m_fd, reinterpret_cast<sockaddr*>(&a), len) == 0 && listen(m_fd, 1) == 0 &&
            getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &len) == 0) {
            port = ntohs(a.sin_port);
        }
    }
    ~BusyPort()
    {
        if (m_fd >= 0) {
            close(m_fd);
        }
    }
    // Whether a connection waits to be accepted, within waitMs.
    bool Contacted(int waitMs) const
    {
        pollfd p{m_fd, POLLIN, 0};
        return poll(&p, 1, waitMs) > 0;
    }
    // Accepts one connection and returns the GIOP message type of the first
    // message on it (0 Request, 3 LocateRequest), -1 when none came; the
    // connection is closed then.
    int FirstMessageType(int waitMs) const
    {
        if (!Contacted(waitMs)) {
            return -1;
        }
        const int c = accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
        unsigned char header[8] = {};
        size_t got = 0;
        while (c >= 0 && got < sizeof header) {
            pollfd p{c, POLLIN, 0};
            const ssize_t n = poll(&p, 1, waitMs) > 0 ? read(c, header + got, sizeof header - got) : 0;
            if (n <= 0) {
                break;
            }
            got += static_cast<size_t>(n);
        }
        if (c >= 0) {
            close(c);
        }
        return got == sizeof header && std::memcmp(header, "GIOP", 4) == 0 ? header[7] : -1;
    }
    int port = 0;

private:
    int m_fd = -1;
};

// A callback that breaks the connection opened for its challenge is refused
// after that one call: only a call on a kept connection is made again.
TEST(LoginTest, CallbackThatDropsTheChallengeIsRefusedWithoutASecondCall)
{
    ConfigureLogin(kUser, kPassword);
    BusyPort dropping(INADDR_LOOPBACK);
    ASSERT_GT(dropping.port, 0);
    const std::string ior =
        BuildServerObjectReference("IDL:VxCore/SecurityChallenge:1.0", "127.0.0.1", dropping.port, 1);
    CORBA::Object_var obj = Suite().orb->string_to_object(ior.c_str());
    VxCore::SecurityChallenge_var callback = VxCore::SecurityChallenge::_unchecked_narrow(obj);
    auto login = std::async(std::launch::async, [&] {
        VxCore::Fleetwarden_var root = SuiteRoot();
        try {
            VxCore::WardenModuleSeq_var modules = root->GetWardenModules(callback);
            return true;
        } catch (const VxCore::SecurityChallengeException&) {
            return false;
        }
    });
    EXPECT_EQ(dropping.FirstMessageType(kLogTimeoutMs), 0) << "the challenge request";
    EXPECT_FALSE(login.get());
    EXPECT_EQ(NextServerLog(), Refusal("login refused: the client's challenge callback failed"));
    EXPECT_FALSE(dropping.Contacted(0)) << "the challenge was sent again";
}

// Before anyone is authenticated the server must not call out to a place the
// client names: the callback has to lead back to the client's own address.
TEST(LoginTest, CallbackAtAnotherAddressIsRefusedWithoutContact)
{
    ConfigureLogin(kUser, kPassword);
    BusyPort elsewhere(INADDR_LOOPBACK + 77);  // 127.0.0.78
    ASSERT_GT(elsewhere.port, 0);
    const std::string ior =
        BuildServerObjectReference("IDL:VxCore/SecurityChallenge:1.0", "127.0.0.78", elsewhere.port, 1);
    CORBA::Object_var obj = Suite().orb->string_to_object(ior.c_str());
    VxCore::SecurityChallenge_var callback = VxCore::SecurityChallenge::_unchecked_narrow(obj);
    VxCore::Fleetwarden_var root = SuiteRoot();
    EXPECT_THROW(root->GetWardenModules(callback), VxCore::SecurityChallengeException);
    EXPECT_EQ(NextServerLog(), Refusal("login refused: the challenge callback at 127.0.0.78 is not at the client's address"));
    EXPECT_FALSE(elsewhere.Contacted(200));

    // A host name, even one that names this machine, is refused as such.
    CORBA::Object_var named = Suite().orb->string_to_object(
        BuildServerObjectReference("IDL:VxCore/SecurityChallenge:1.0", "localhost", elsewhere.port, 1).c_str());
    VxCore::SecurityChallenge_var namedCallback = VxCore::SecurityChallenge::_unchecked_narrow(named);
    EXPECT_THROW(root->GetWardenModules(namedCallback), VxCore::SecurityChallengeException);
    EXPECT_EQ(NextServerLog(), Refusal("login refused: the challenge callback names no literal IP address over TCP "
                                       "(host names are refused)"));
    EXPECT_FALSE(elsewhere.Contacted(200));

    // The same client with its own callback still gets in.
    EXPECT_TRUE(TryLogin({kUser, kPassword, 1, Form::Right}).accepted);
}

// The challenge is the first thing the server sends the callback: a locate
// request before it could be answered with a forward that the confinement
// of the call never sees.
TEST(LoginTest, CallbackGetsNoLocateRequestFirst)
{
    ConfigureLogin(kUser, kPassword);
    BusyPort callbackPort(INADDR_LOOPBACK);
    ASSERT_GT(callbackPort.port, 0);
    CORBA::Object_var obj = Suite().orb->string_to_object(
        BuildServerObjectReference("IDL:VxCore/SecurityChallenge:1.0", "127.0.0.1", callbackPort.port, 1).c_str());
    VxCore::SecurityChallenge_var callback = VxCore::SecurityChallenge::_unchecked_narrow(obj);
    VxCore::Fleetwarden_var root = SuiteRoot();
    auto login = std::async(std::launch::async, [&] {
        try {
            VxCore::WardenModuleSeq_var modules = root->GetWardenModules(callback);
            return true;
        } catch (const CORBA::Exception&) {
            return false;
        }
    });
    EXPECT_EQ(callbackPort.FirstMessageType(10000), 0) << "a Request, not a LocateRequest (3)";
    EXPECT_FALSE(login.get());
    EXPECT_EQ(NextServerLog(), Refusal("login refused: the client's challenge callback failed"));
}

// Answers every call on its adapter with a location-forward to target.
class ForwardingLocator : public PortableServer::ServantLocator {
public:
    PortableServer::Servant preinvoke(const PortableServer::ObjectId&, PortableServer::POA_ptr, const char*,
                                      PortableServer::ServantLocator::Cookie&) override
    {
        ++calls;
        throw PortableServer::ForwardRequest(target);
    }
    void postinvoke(const PortableServer::ObjectId&, PortableServer::POA_ptr, const char*,
                    PortableServer::ServantLocator::Cookie, PortableServer::Servant) override
    {
    }
    CORBA::Object_var target;
    std::atomic<int> calls{0};
};

// A callback at the client's own address that answers with a forward must
// not lead the server anywhere else: the server's own port, another host.
TEST(LoginTest, CallbackForwardIsNotFollowed)
{
    ConfigureLogin(kUser, kPassword);
    BusyPort elsewhere(INADDR_LOOPBACK + 78);  // 127.0.0.79
    ASSERT_GT(elsewhere.port, 0);

    CORBA::PolicyList policies;
    policies.length(2);
    policies[0] = Suite().poa->create_request_processing_policy(PortableServer::USE_SERVANT_MANAGER);
    policies[1] = Suite().poa->create_servant_retention_policy(PortableServer::NON_RETAIN);
    PortableServer::POAManager_var manager = Suite().poa->the_POAManager();
    PortableServer::POA_var poa = Suite().poa->create_POA("forwarding", manager, policies);
    auto* locator = new ForwardingLocator;
    PortableServer::ServantLocator_var held = locator;
    poa->set_servant_manager(locator);
    CORBA::Object_var obj = poa->create_reference("IDL:VxCore/SecurityChallenge:1.0");
    VxCore::SecurityChallenge_var callback = VxCore::SecurityChallenge::_unchecked_narrow(obj);

    const struct {
        const char* name;
        std::string host;
        int port;
        bool watched;  // whether elsewhere is the target
    } cases[] = {
        {"another address", "127.0.0.79", elsewhere.port, true},
        {"the server's own port", "127.0.0.1", Suite().port, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        locator->target = Suite().orb->string_to_object(
            BuildServerObjectReference("IDL:VxCore/SecurityChallenge:1.0", c.host, c.port, 1).c_str());
        locator->calls = 0;
        VxCore::Fleetwarden_var root = SuiteRoot();
        EXPECT_THROW(root->GetWardenModules(callback), VxCore::SecurityChallengeException);
        EXPECT_EQ(locator->calls, 1) << "asked once, never retried";
        EXPECT_EQ(NextServerLog(), Refusal("login refused: the challenge callback at 127.0.0.1 redirects the call to " +
                                           c.host));
        if (c.watched) {
            EXPECT_FALSE(elsewhere.Contacted(200));
        }
    }
    poa->destroy(true, true);
    // The same client with a plain callback still gets in.
    EXPECT_TRUE(TryLogin({kUser, kPassword, 1, Form::Right}).accepted);
}

// Answers only once the test lets it, counting the calls that wait.
class GateChallenge : public POA_VxCore::SecurityChallenge {
public:
    void Challenge(CORBA::Long, CORBA::String_out user, CORBA::Long& kind, VxCore::ChallengeDigest_out digest) override
    {
        ++waiting;
        m_released.wait();
        user = CORBA::string_dup(kUser);
        kind = 1;
        digest = new VxCore::ChallengeDigest;
    }
    void Release() { m_release.set_value(); }
    std::atomic<int> waiting{0};

private:
    std::promise<void> m_release;
    std::shared_future<void> m_released = m_release.get_future().share();
};

// The root reference at port, on a connection of its own.
VxCore::Fleetwarden_ptr FreshRootAt(int port)
{
    CORBA::Object_var fresh = Suite().orb->string_to_object(
        BuildServerObjectReference(kFleetwardenRepositoryId, "127.0.0.1", port, kRootObjectKeyLowWord).c_str());
    return VxCore::Fleetwarden::_narrow(fresh);
}

// Logins through the gate, each on a connection of its own as separate
// clients would be; true for each that got in.
std::vector<std::future<bool>> GateLogins(int count, int port, VxCore::SecurityChallenge_ptr callback)
{
    std::vector<std::future<bool>> pending;
    for (int i = 0; i < count; ++i) {
        VxCore::SecurityChallenge_var held = VxCore::SecurityChallenge::_duplicate(callback);
        pending.push_back(std::async(std::launch::async, [port, held] {
            VxCore::Fleetwarden_var root = FreshRootAt(port);
            try {
                VxCore::WardenModuleSeq_var modules = root->GetWardenModules(held);
                return true;
            } catch (const CORBA::Exception&) {
                return false;
            }
        }));
    }
    return pending;
}

int StartServerOrFail(fwtest::ChildProcess& server, const std::vector<std::string>& args)
{
    std::string line;
    if (!StartLoginServer(server, args, line) || line.compare(0, 5, "PORT ") != 0) {
        ADD_FAILURE() << line;
        return 0;
    }
    return std::stoi(line.substr(5));
}

void StopServer(fwtest::ChildProcess& server)
{
    kill(server.Pid(), SIGTERM);
    EXPECT_EQ(server.Wait(kStartTimeoutMs), 0);
}

// A callback servant active on the suite's adapter for a scope.
template <typename Servant>
struct ActiveCallback {
    ActiveCallback() : servant(new Servant)
    {
        id = Suite().poa->activate_object(servant);
        CORBA::Object_var obj = Suite().poa->id_to_reference(id);
        reference = VxCore::SecurityChallenge::_narrow(obj);
    }
    ~ActiveCallback() { Suite().poa->deactivate_object(id); }
    ActiveCallback(const ActiveCallback&) = delete;
    ActiveCallback& operator=(const ActiveCallback&) = delete;

    PortableServer::Servant_var<Servant> servant;
    PortableServer::ObjectId_var id;
    VxCore::SecurityChallenge_var reference;
};

// Each waiting login pins a server thread, so one address gets only a share
// of the places: past it, its logins are refused without a challenge, while
// a login from another address still gets in.
TEST(LoginTest, OneAddressCannotTakeEveryPlace)
{
    ConfigureLogin(kUser, kPassword);
    fwtest::ChildProcess server;
    const int port = StartServerOrFail(server, {"--host", "127.0.0.1", "--max-pending", "3", "--per-address", "2",
                                                "--per-address-waiting", "0", "--challenge-timeout-ms", "20000",
                                                "--failure-delay-ms", "0"});
    ASSERT_GT(port, 0);

    ActiveCallback<GateChallenge> active;
    GateChallenge* gate = active.servant.in();
    std::vector<std::future<bool>> pending = GateLogins(2, port, active.reference);
    ASSERT_TRUE(fwtest::Eventually([&] { return gate->waiting == 2; }));

    const LoginOutcome third = TryLogin({kUser, kPassword, 1, Form::Right}, port);
    EXPECT_FALSE(third.accepted);
    EXPECT_EQ(third.challengeCalls, 0);
    EXPECT_EQ(NextServerLog(server), Refusal("login refused: too many logins are waiting for their challenge answer"));

    TcpRelay other("127.0.0.9", port);
    ASSERT_GT(other.port, 0);
    EXPECT_TRUE(TryLogin({kUser, kPassword, 1, Form::Right}, other.port).accepted) << "another address gets in";

    gate->Release();
    for (auto& p : pending) {
        EXPECT_FALSE(p.get());  // the gate's empty digest is wrong
    }
    // The places are free again.
    EXPECT_TRUE(TryLogin({kUser, kPassword, 1, Form::Right}, port).accepted);
    StopServer(server);
}

// An honest burst past an address's share waits for a place instead of
// being refused.
TEST(LoginTest, BurstPastTheShareWaitsForAPlace)
{
    ConfigureLogin(kUser, kPassword);
    fwtest::ChildProcess server;
    const int port = StartServerOrFail(server, {"--host", "127.0.0.1", "--max-pending", "4", "--per-address", "1",
                                                "--queue-wait-ms", "20000", "--challenge-timeout-ms", "20000",
                                                "--failure-delay-ms", "0"});
    ASSERT_GT(port, 0);
    ActiveCallback<GateChallenge> active;
    GateChallenge* gate = active.servant.in();
    std::vector<std::future<bool>> pending = GateLogins(1, port, active.reference);
    ASSERT_TRUE(fwtest::Eventually([&] { return gate->waiting == 1; }));

    auto waiting = std::async(std::launch::async, [&] { return TryLogin({kUser, kPassword, 1, Form::Right}, port); });
    EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout) << "it waits";
    gate->Release();
    const LoginOutcome outcome = waiting.get();
    EXPECT_TRUE(outcome.accepted);
    EXPECT_EQ(outcome.challengeCalls, 1);
    EXPECT_FALSE(pending[0].get());
    EXPECT_EQ(NextServerLog(server), Refusal("login refused: the digest has the wrong length"));
    StopServer(server);
}

// An address that sleeps its back-off holds no place meanwhile: with one
// place in all, a login from elsewhere still gets in while it sleeps.
TEST(LoginTest, BackOffHoldsNoPlace)
{
    ConfigureLogin(kUser, kPassword);
    fwtest::ChildProcess server;
    const int port = StartServerOrFail(server, {"--host", "127.0.0.1", "--max-pending", "1", "--queue-wait-ms", "0",
                                                "--failure-delay-ms", "3000", "--failure-delay-max-ms", "3000"});
    ASSERT_GT(port, 0);
    const AnswerSpec wrong{kUser, "guess", 1, Form::Right};
    for (int i = 0; i < 4; ++i) {  // the free failures and the one that starts the delay
        EXPECT_FALSE(TryLogin(wrong, port).accepted);
        EXPECT_EQ(NextServerLog(server), Refusal("login refused: wrong digest"));
    }
    auto sleeper = std::async(std::launch::async, [&] { return TryLogin(wrong, port); });
    EXPECT_EQ(sleeper.wait_for(std::chrono::milliseconds(500)), std::future_status::timeout) << "it sleeps";

    TcpRelay other("127.0.0.9", port);
    ASSERT_GT(other.port, 0);
    const LoginOutcome outcome = TryLogin({kUser, kPassword, 1, Form::Right}, other.port);
    EXPECT_TRUE(outcome.accepted);
    EXPECT_EQ(outcome.challengeCalls, 1);
    EXPECT_FALSE(sleeper.get().accepted);
    StopServer(server);
}

// A Password in clear (older settings files) still lets the right answer in,
// with one warning per server process, never showing the value.
TEST(LoginTest, ClearPasswordIsAcceptedWithOneWarning)
{
    ConfigureLogin(kUser, kPassword);
    StorePasswordValue(kPassword);
    fwtest::ChildProcess server;
    const int port = StartServerOrFail(server, {"--host", "127.0.0.1", "--failure-delay-ms", "0"});
    ASSERT_GT(port, 0);
    EXPECT_TRUE(TryLogin({kUser, kPassword, 1, Form::Right}, port).accepted);
    EXPECT_TRUE(TryLogin({kUser, kPassword, 0, Form::Right}, port).accepted);
    EXPECT_FALSE(TryLogin({kUser, "guess", 1, Form::Right}, port).accepted);
    const std::string warning = NextServerLog(server);
    EXPECT_EQ(warning,
              "the login Password in the Settings key is stored in clear text; the server stores it protected at its "
              "start");
    EXPECT_EQ(NextServerLog(server), Refusal("login refused: wrong digest")) << "warned once only";
    StopServer(server);
    ConfigureLogin(kUser, kPassword);
}

// Repeated failures from one address cost a growing wait; the right answer
// still gets in (no lock-out) and clears the count.
TEST(LoginTest, RepeatedFailuresFromOneAddressAreSlowedNotLockedOut)
{
    ConfigureLogin(kUser, kPassword);
    fwtest::ChildProcess server;
    std::string line;
    ASSERT_TRUE(StartLoginServer(server, {"--host", "127.0.0.1", "--failure-delay-ms", "400", "--failure-delay-max-ms",
                                          "800"},
                                 line));
    ASSERT_EQ(line.compare(0, 5, "PORT "), 0) << line;
    const int port = std::stoi(line.substr(5));
    using Clock = std::chrono::steady_clock;
    auto timed = [&](const AnswerSpec& answer, bool& accepted) {
        const auto start = Clock::now();
        accepted = TryLogin(answer, port).accepted;
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    };
    const AnswerSpec wrong{kUser, "guess", 1, Form::Right};
    const AnswerSpec right{kUser, kPassword, 1, Form::Right};
    bool accepted = true;
    for (int i = 0; i < 3; ++i) {  // free failures
        timed(wrong, accepted);
        EXPECT_FALSE(accepted);
        EXPECT_EQ(NextServerLog(server), Refusal("login refused: wrong digest"));
    }
    timed(wrong, accepted);  // the fourth failure starts the delay for the next try
    EXPECT_FALSE(accepted);
    EXPECT_GE(timed(wrong, accepted), 400);
    EXPECT_GE(timed(right, accepted), 800) << "the delay doubles up to its cap";
    EXPECT_TRUE(accepted);
    EXPECT_LT(timed(wrong, accepted), 400) << "a success clears the address's failures";
    kill(server.Pid(), SIGTERM);
    EXPECT_EQ(server.Wait(kStartTimeoutMs), 0);
}

// A flood of refused logins from one address, wrong answers and logins
// turned away past the address's share alike, writes a few lines: the first
// of the minute in full, then one line with the count of the rest.
TEST(LoginTest, RefusalFloodWritesAFewLinesWithTheCount)
{
    ConfigureLogin(kUser, kPassword);
    fwtest::ChildProcess server;
    const int port = StartServerOrFail(server, {"--host", "127.0.0.1", "--failure-delay-ms", "0", "--queue-wait-ms",
                                                "0", "--per-address-waiting", "0"});
    ASSERT_GT(port, 0);
    constexpr int kRefusals = 10000;
    constexpr int kThreads = 8;
    std::atomic<int> next{0};
    std::atomic<int> accepted{0};
    std::atomic<bool> flooding{true};
    // The log is read while it is written, so a server that logs every
    // refusal is not held up by a full pipe.
    std::string log;
    std::thread reader([&] {
        std::string line;
        while (flooding) {
            if (server.ReadLine(line, 100)) {
                log += line + "\n";
            }
        }
    });
    std::vector<std::thread> flooders;
    for (int t = 0; t < kThreads; ++t) {
        flooders.emplace_back([&] {
            while (next++ < kRefusals) {
                accepted += TryLogin({kUser, "guess", 1, Form::Right}, port).accepted ? 1 : 0;
            }
        });
    }
    for (auto& f : flooders) {
        f.join();
    }
    flooding = false;
    reader.join();
    EXPECT_EQ(accepted.load(), 0);
    StopServer(server);
    log += server.ReadAll(kLogTimeoutMs);

    std::istringstream out(log);
    int full = 0;
    long summed = 0;
    int summaries = 0;
    std::string line;
    while (std::getline(out, line)) {
        if (line.compare(0, std::strlen(kLogPrefix), kLogPrefix) != 0) {
            continue;
        }
        line = line.substr(std::strlen(kLogPrefix));
        unsigned count = 0;
        if (std::sscanf(line.c_str(), "login refused %u more times within a minute", &count) == 1) {
            EXPECT_EQ(line, "login refused " + std::to_string(count) +
                                " more times within a minute, not logged one by one (client 127.0.0.1)");
            ++summaries;
            summed += count;
        } else if (line.compare(0, 15, "login refused: ") == 0) {
            ++full;
        }
    }
    EXPECT_LE(full + summaries, 30);
    EXPECT_GE(summaries, 1);
    EXPECT_EQ(full + summed, kRefusals) << "every refusal is counted";
}

// The count of an address's held refusals is written once its window is
// over, by the server itself: no later login is needed to bring it out.
TEST(LoginTest, RefusalCountIsWrittenWhenTheWindowEndsWithoutAnotherLogin)
{
    ConfigureLogin(kUser, kPassword);
    fwtest::ChildProcess server;
    const int port = StartServerOrFail(server, {"--host", "127.0.0.1", "--failure-delay-ms", "0",
                                                "--refusal-lines", "1", "--refusal-window-ms", "1000"});
    ASSERT_GT(port, 0);
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(TryLogin({kUser, "guess", 1, Form::Right}, port).accepted);
    }
    EXPECT_EQ(NextServerLog(server), Refusal("login refused: wrong digest"));
    // The wait is only a guard against a server that never writes it.
    EXPECT_EQ(NextServerLog(server),
              Refusal("login refused 2 more times within a minute, not logged one by one"));
    StopServer(server);
}

// The server on port with its descriptor limit set to fdLimit; 0 when it
// did not start.
int StartLimitedServer(fwtest::ChildProcess& server, int fdLimit, const std::vector<std::string>& extraArgs)
{
    std::vector<std::string> argv = {"/usr/bin/prlimit", "--nofile=" + std::to_string(fdLimit) + ":" +
                                     std::to_string(fdLimit), FW_LOGIN_TEST_SERVER, "--root", Suite().root,
                                     "--host", "127.0.0.1", "--failure-delay-ms", "0"};
    argv.insert(argv.end(), extraArgs.begin(), extraArgs.end());
    if (!server.Start(argv)) {
        return 0;
    }
    std::string line;
    while (server.ReadLine(line, kStartTimeoutMs)) {
        if (line.compare(0, 5, "PORT ") == 0) {
            return std::stoi(line.substr(5));
        }
    }
    return 0;
}

// Connections from 127.0.0.2 that send nothing; not waited for.
std::vector<int> OpenIdleConnections(int count, int port)
{
    std::vector<int> flood;
    sockaddr_in from{};
    from.sin_family = AF_INET;
    from.sin_addr.s_addr = htonl(INADDR_LOOPBACK + 1);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(static_cast<uint16_t>(port));
    for (int i = 0; i < count; ++i) {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            break;
        }
        flood.push_back(fd);
        if (bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
            (connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0 && errno != EINPROGRESS)) {
            ADD_FAILURE() << std::strerror(errno);
            break;
        }
    }
    return flood;
}

// The right answer from 127.0.0.1; the call's time-out only bounds a hang.
bool HonestLogin(int port)
{
    VxCore::Fleetwarden_var root = RootAt(port);
    omniORB::setClientCallTimeout(root, 60000);
    PortableServer::Servant_var<TestChallenge> servant = new TestChallenge({kUser, kPassword, 1, Form::Right});
    PortableServer::ObjectId_var id = Suite().poa->activate_object(servant);
    CORBA::Object_var obj = Suite().poa->id_to_reference(id);
    VxCore::SecurityChallenge_var callback = VxCore::SecurityChallenge::_narrow(obj);
    bool accepted = false;
    try {
        VxCore::WardenModuleSeq_var modules = root->GetWardenModules(callback);
        accepted = modules->length() > 0;
    } catch (const CORBA::Exception& e) {
        ADD_FAILURE() << e._name();
    }
    Suite().poa->deactivate_object(id);
    return accepted;
}

// User and system CPU time of a process so far, in clock ticks.
long CpuTicks(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    std::getline(in, stat);
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    long utime = 0;
    long stime = 0;
    for (int i = 3; i < 14; ++i) {
        fields >> field;
    }
    fields >> utime >> stime;
    return utime + stime;
}

bool RaiseOwnDescriptorLimit(rlim_t atLeast)
{
    rlimit own{};
    if (getrlimit(RLIMIT_NOFILE, &own) != 0 || own.rlim_max < atLeast) {
        return false;
    }
    own.rlim_cur = own.rlim_max;
    return setrlimit(RLIMIT_NOFILE, &own) == 0;
}

// Many idle connections from one address, past the server's descriptor
// limit (systemd's default soft limit), keep an honest client out neither by
// taking every descriptor nor by a busy accept loop; the idle ones are
// closed after a few seconds.
TEST(LoginTest, IdleConnectionsFromOneAddressLeaveRoomForAnHonestLogin)
{
    constexpr int kFlood = 1100;
    if (!RaiseOwnDescriptorLimit(kFlood + 200)) {
        GTEST_SKIP() << "the test's own descriptor limit is too low";
    }
    ConfigureLogin(kUser, kPassword);
    fwtest::ChildProcess server;
    const int port = StartLimitedServer(server, 1024, {});
    ASSERT_GT(port, 0);

    std::vector<int> flood = OpenIdleConnections(kFlood, port);
    ASSERT_EQ(flood.size(), static_cast<size_t>(kFlood));
    EXPECT_TRUE(HonestLogin(port));

    // Every flooding connection is closed by the server: at once past the
    // address's share, the others once idle.
    int open = kFlood;
    const auto idleBound = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::vector<bool> closed(flood.size(), false);
    while (open > 0 && std::chrono::steady_clock::now() < idleBound) {
        for (size_t i = 0; i < flood.size(); ++i) {
            char byte = 0;
            if (!closed[i] && (recv(flood[i], &byte, 1, 0) == 0 || (errno != EAGAIN && errno != EINPROGRESS))) {
                closed[i] = true;
                --open;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    EXPECT_EQ(open, 0);
    for (int fd : flood) {
        close(fd);
    }
    StopServer(server);
    const std::string log = server.Output();
    EXPECT_NE(log.find("connection refused: this address's 112 connections are open already (client 127.0.0.2)"),
              std::string::npos);
}

// With connection bounds above what the descriptors allow, the server runs
// out of them: it says so once and waits between tries instead of spinning
// on the listener, and serves again once the connections are gone.
TEST(LoginTest, RunningOutOfDescriptorsBacksOffAndLogsOnce)
{
    constexpr int kFlood = 300;
    if (!RaiseOwnDescriptorLimit(kFlood + 200)) {
        GTEST_SKIP() << "the test's own descriptor limit is too low";
    }
    ConfigureLogin(kUser, kPassword);
    fwtest::ChildProcess server;
    const int port = StartLimitedServer(server, 128, {"--connections", "100000", "--connections-per-address", "100000"});
    ASSERT_GT(port, 0);
    std::vector<int> flood = OpenIdleConnections(kFlood, port);
    const std::string outOfDescriptors = "the server has no file descriptor left for a new connection";
    ASSERT_TRUE(server.ReadUntil(outOfDescriptors, std::chrono::seconds(60)));
    const long before = CpuTicks(server.Pid());
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const long busy = CpuTicks(server.Pid()) - before;
    EXPECT_LT(busy, sysconf(_SC_CLK_TCK) / 2) << "ticks of CPU in 2 s while out of descriptors";
    // Once while they are out. Closing the flood can run the server out
    // again while it takes in the connections left waiting, which is
    // another shortage and said again.
    server.ReadAll(100);
    const std::string whileOut = server.Output();
    EXPECT_EQ(whileOut.find(outOfDescriptors), whileOut.rfind(outOfDescriptors)) << "logged once";
    for (int fd : flood) {
        close(fd);
    }
    EXPECT_TRUE(HonestLogin(port));
    StopServer(server);
}

size_t OpenDescriptors(pid_t pid)
{
    const std::filesystem::directory_iterator fds("/proc/" + std::to_string(pid) + "/fd");
    return static_cast<size_t>(std::distance(fds, std::filesystem::directory_iterator()));
}

// Distinct loopback ports free a moment ago, for callbacks to listen on.
std::vector<int> FreeLoopbackPorts(size_t count)
{
    std::vector<int> ports;
    for (int attempt = 0; ports.size() < count && attempt < 100; ++attempt) {
        const int port = fwtest::FreePort(SOCK_STREAM, "127.0.0.1");
        if (port != 0 && std::find(ports.begin(), ports.end(), port) == ports.end()) {
            ports.push_back(port);
        }
    }
    return ports;
}

// Client programs that each log in once and end, their callbacks listening
// on the ports of clients that ended before them: the server's connection
// to an ended client's callback is no obstacle to the next client on its
// port, and none of them is kept once the clients are gone.
TEST(LoginTest, ShortLivedClientsReusingCallbackPortsAreAllAccepted)
{
    constexpr size_t kPorts = 3;
    constexpr int kRounds = 3;
    ConfigureLogin(kUser, kPassword);
    fwtest::ChildProcess server;
    const int port = StartServerOrFail(server, {"--host", "127.0.0.1", "--refusal-lines", "1000000"});
    ASSERT_GT(port, 0);
    const size_t before = OpenDescriptors(server.Pid());
    const std::vector<int> callbackPorts = FreeLoopbackPorts(kPorts);
    ASSERT_EQ(callbackPorts.size(), kPorts);

    int accepted = 0;
    for (int round = 0; round < kRounds; ++round) {
        for (int callbackPort : callbackPorts) {
            const fwtest::ToolResult client =
                fwtest::RunTool({FW_LOGIN_ONCE, "--server-port", std::to_string(port), "--callback-port",
                                 std::to_string(callbackPort), "--user", kUser, "--password", kPassword},
                                kStartTimeoutMs);
            EXPECT_EQ(client.output, "ACCEPTED\n") << "round " << round << ", callback port " << callbackPort;
            accepted += client.status == 0 ? 1 : 0;
        }
    }
    EXPECT_EQ(accepted, kRounds * static_cast<int>(kPorts));

    size_t after = 0;
    EXPECT_TRUE(fwtest::Eventually([&] {
        after = OpenDescriptors(server.Pid());
        return after <= before + 2;
    }, std::chrono::seconds(60)))
        << after << " descriptors open, " << before << " before the clients came";
    StopServer(server);
}

TEST(LoginTest, ServerInfoNeedsNoLogin)
{
    ConfigureLogin(kUser, kPassword);
    VxCore::Fleetwarden_var root = SuiteRoot();
    VxCore::WardenServerInfo_var info = root->GetWardenServerInfo();
    EXPECT_STREQ(info->strProductName.in(), "Fleetwarden Network");
    EXPECT_STREQ(info->strProductVersion.in(), FW_VERSION_STRING);
    EXPECT_EQ(info->strComputerName.in(), GetLocalComputerName());
    EXPECT_EQ(info->lMibPack, kTestMibPack);
}

// The module references of a right login as kUser at the server on port.
VxCore::WardenModuleSeq* LogIn(int port)
{
    VxCore::Fleetwarden_var root = RootAt(port);
    PortableServer::Servant_var<TestChallenge> servant = new TestChallenge({kUser, kPassword, 1, Form::Right});
    PortableServer::ObjectId_var id = Suite().poa->activate_object(servant);
    CORBA::Object_var obj = Suite().poa->id_to_reference(id);
    VxCore::SecurityChallenge_var callback = VxCore::SecurityChallenge::_narrow(obj);
    VxCore::WardenModuleSeq_var modules = root->GetWardenModules(callback);
    Suite().poa->deactivate_object(id);
    return modules._retn();
}

TEST(LoginTest, ModulesComeInServerOrder)
{
    ConfigureLogin(kUser, kPassword);
    VxCore::WardenModuleSeq_var modules = LogIn(Suite().port);

    const char* const order[] = {"IDL:VxCore/UnitCollectionEx:1.0", "IDL:VxCore/MibManager:1.0",
                                 "IDL:VxCore/SnmpAbstraction:1.0", "IDL:VxCore/SnmpQuery:1.0"};
    ASSERT_EQ(modules->length(), 4u);
    for (CORBA::ULong i = 0; i < 4; ++i) {
        EXPECT_TRUE(modules[i]->_is_a(order[i])) << order[i];
    }
    EXPECT_TRUE(modules[0]->_is_a("IDL:VxCore/UnitCollection:1.0"));
}

std::string CorbalocKey(const std::vector<uint8_t>& key)
{
    std::string out;
    char buf[4];
    for (uint8_t b : key) {
        std::snprintf(buf, sizeof buf, "%%%02x", b);
        out += buf;
    }
    return out;
}

TEST(LoginTest, ForgedModuleReferencesFindNoObject)
{
    ConfigureLogin(kUser, kPassword);
    VxCore::WardenModuleSeq_var modules = LogIn(Suite().port);
    ASSERT_EQ(modules->length(), 4u);

    VxCore::SnmpAbstraction_var real = VxCore::SnmpAbstraction::_narrow(modules[2]);
    ASSERT_FALSE(CORBA::is_nil(real));
    EXPECT_NO_THROW(real->ClearOidsCache());

    CORBA::String_var ior = Suite().orb->object_to_string(real);
    IorInfo info;
    ASSERT_TRUE(ParseIor(ior.in(), info));
    ASSERT_FALSE(info.iiopProfiles.empty());
    const std::vector<uint8_t> key = info.iiopProfiles[0].objectKey;
    ASSERT_GE(key.size(), 16u);

    std::vector<uint8_t> flipped = key;
    flipped.at(flipped.size() - 1) ^= 0x01;
    std::vector<uint8_t> zeroId = key;
    std::fill(zeroId.end() - 16, zeroId.end(), 0);
    const struct {
        const char* name;
        std::vector<uint8_t> key;
    } forgeries[] = {
        {"one bit of the id flipped", flipped},
        {"id zeroed", zeroId},
        {"next key after the root's", BuildServerObjectKey(kRootObjectKeyLowWord + 1)},
    };
    for (const auto& f : forgeries) {
        SCOPED_TRACE(f.name);
        const std::string loc =
            "corbaloc:iiop:1.2@127.0.0.1:" + std::to_string(Suite().port) + "/" + CorbalocKey(f.key);
        CORBA::Object_var forged = Suite().orb->string_to_object(loc.c_str());
        VxCore::SnmpAbstraction_var module = VxCore::SnmpAbstraction::_unchecked_narrow(forged);
        EXPECT_THROW(module->ClearOidsCache(), CORBA::OBJECT_NOT_EXIST);
    }
}

TEST(OrbHostTest, PortInUseFailsClearly)
{
    const struct {
        const char* name;
        in_addr_t busy;
        std::vector<std::string> hostArgs;
    } cases[] = {
        {"every interface", INADDR_ANY, {}},
        {"loopback", INADDR_LOOPBACK, {"--host", "127.0.0.1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BusyPort busy(c.busy);
        ASSERT_GT(busy.port, 0);
        fwtest::ChildProcess server;
        std::vector<std::string> args = {"--port", std::to_string(busy.port)};
        args.insert(args.end(), c.hostArgs.begin(), c.hostArgs.end());
        std::string line;
        ASSERT_TRUE(StartLoginServer(server, args, line));
        EXPECT_EQ(line.rfind("ERROR the interface endpoint giop:tcp:", 0), 0u) << line;
        EXPECT_NE(line.find(std::to_string(busy.port)), std::string::npos) << line;
        EXPECT_EQ(server.Wait(kStartTimeoutMs), 3);
    }
}

// A server on every interface names all of them in the module references, so
// a client that reached the root through loopback (or a tunnel ending there)
// reaches the modules the same way.
TEST(OrbHostTest, ModuleReferencesNameEveryListeningAddress)
{
    ConfigureLogin(kUser, kPassword);
    fwtest::ChildProcess server;
    std::string line;
    // A fixed port, as installed servers have: a port the system just
    // handed out and took back.
    int port = 0;
    {
        BusyPort probe(INADDR_ANY);
        port = probe.port;
    }
    ASSERT_GT(port, 0);
    ASSERT_TRUE(StartLoginServer(server, {"--port", std::to_string(port), "--failure-delay-ms", "0"}, line));
    ASSERT_EQ(line, "PORT " + std::to_string(port));

    VxCore::WardenModuleSeq_var modules = LogIn(port);
    ASSERT_GT(modules->length(), 0u);

    std::vector<std::string> interfaces;
    ifaddrs* list = nullptr;
    ASSERT_EQ(getifaddrs(&list), 0);
    for (const ifaddrs* a = list; a != nullptr; a = a->ifa_next) {
        if (a->ifa_addr != nullptr && a->ifa_addr->sa_family == AF_INET && (a->ifa_flags & IFF_UP)) {
            char text[INET_ADDRSTRLEN] = {};
            inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(a->ifa_addr)->sin_addr, text, sizeof text);
            interfaces.push_back(std::string(text) + ":" + std::to_string(port));
        }
    }
    freeifaddrs(list);
    ASSERT_FALSE(interfaces.empty());
    for (CORBA::ULong i = 0; i < modules->length(); ++i) {
        CORBA::String_var ior = Suite().orb->object_to_string(modules[i]);
        IorInfo info;
        ASSERT_TRUE(ParseIor(ior.in(), info));
        ASSERT_EQ(info.iiopProfiles.size(), 1u);
        const IiopProfileInfo& profile = info.iiopProfiles[0];
        std::vector<std::string> named = profile.alternates;
        named.push_back(profile.host + ":" + std::to_string(profile.port));
        for (const std::string& address : interfaces) {
            EXPECT_NE(std::find(named.begin(), named.end(), address), named.end()) << address << " missing from " << ior.in();
        }
    }
    kill(server.Pid(), SIGTERM);
    EXPECT_EQ(server.Wait(kStartTimeoutMs), 0);
}

TEST(OrbHostTest, StopsCleanlyWhileClientsHoldReferences)
{
    fwtest::ChildProcess server;
    std::string line;
    ASSERT_TRUE(StartLoginServer(server, {"--host", "127.0.0.1"}, line));
    ASSERT_EQ(line.compare(0, 5, "PORT "), 0) << line;
    const std::string ior =
        BuildServerObjectReference(kFleetwardenRepositoryId, "127.0.0.1", std::stoi(line.substr(5)), 2);
    CORBA::Object_var obj = Suite().orb->string_to_object(ior.c_str());
    VxCore::Fleetwarden_var root = VxCore::Fleetwarden::_narrow(obj);
    VxCore::WardenServerInfo_var info = root->GetWardenServerInfo();

    kill(server.Pid(), SIGTERM);
    bool stopped = false;
    while (server.ReadLine(line, kStartTimeoutMs)) {
        stopped = stopped || line == "STOPPED";
    }
    EXPECT_TRUE(stopped);
    EXPECT_EQ(server.Wait(kStartTimeoutMs), 0);
    EXPECT_THROW(root->GetWardenServerInfo(), CORBA::TRANSIENT);
}

TEST(ComputerNameTest, LatinOneNamesUpToFifteenCharacters)
{
    const struct {
        const char* raw;
        const char* expected;
    } cases[] = {
        {"gateway-mgr", "gateway-mgr"},
        {"a-rather-long-host-name", "a-rather-long-h"},
        {"h\xC3\xB4te-\xC3\xA9", "h\xC3\xB4te-\xC3\xA9"},                  // Latin-1 letters stay
        {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"  // cut on a character
         "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9",
         "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"
         "\xC3\xA9\xC3\xA9"},
        {"\xE4\xB8\xBB\xE6\x9C\xBA", "=Unknown="},   // beyond Latin-1
        {"bad\xC3", "=Unknown="},                    // broken UTF-8
        {"\xC0\xAF", "=Unknown="},                   // overlong form
        {"tab\there", "=Unknown="},
        {"", "=Unknown="},
        {nullptr, "=Unknown="},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MakeComputerName(c.raw), c.expected) << (c.raw ? c.raw : "(null)");
    }
}

}  // namespace
