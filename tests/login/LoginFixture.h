#pragma once

#include <string>

#include "VxCore.h"
#include "tests/fixtures/process/ChildProcess.h"

// What the suite shares: a temp data root with the server's settings, the
// client's ORB with an active adapter for the login callback, and one test
// server process on loopback.
struct LoginSuite {
    std::string root;
    CORBA::ORB_var orb;
    PortableServer::POA_var poa;
    fwtest::ChildProcess server;
    int port = 0;
};
LoginSuite& Suite();

constexpr long kTestMibPack = 7;

// The account the suite's servers are set up with.
constexpr const char* kUser = "operator";
constexpr const char* kPassword = "s3cret-pass";

// Starts a test server under the suite's root; its first line of output
// ("PORT <n>" or "ERROR <text>") comes back in firstLine.
bool StartLoginServer(fwtest::ChildProcess& server, const std::vector<std::string>& extraArgs, std::string& firstLine);

// Writes User and Password (protected) to the server's settings.
void ConfigureLogin(const std::string& user, const std::string& password);
// Writes a Password value as it is stored.
void StorePasswordValue(const std::string& stored);

// The next line the server logged (without its "ident: " prefix), skipping
// the ORB's own output; "" when none came.
std::string NextServerLog();
// The same for another test server.
std::string NextServerLog(fwtest::ChildProcess& server);

// The root reference built by hand for the suite's server.
VxCore::Fleetwarden_ptr SuiteRoot();
