/*
 * Supplies the SNMP suites with a simulated unit, matching credentials and an independent reader.
 * StandardConfig() gives the unit its users from the same constants that the tests pass to User(),
 * so both ends agree. SharedUnitTest starts one unit per suite and points sessions at it through
 * Prepare(), while ToolGet() runs snmpget against a unit to check the library from outside.
 */
#pragma once

#include <string>

#include <gtest/gtest.h>

#include "server/snmp/SnmpPreferences.h"
#include "server/snmp/SnmpSession.h"
#include "tests/fixtures/snmp/SimulatedUnit.h"

namespace snmptest {

// Short waits: every exchange in these suites is on loopback.
constexpr int32_t kTimeoutMs = 1000;
constexpr int32_t kRetries = 1;

inline const char* kMd5User = "md5user";
inline const char* kMd5Auth = "md5-auth-pass";
inline const char* kMd5Priv = "md5-priv-pass";
inline const char* kShaUser = "shauser";
inline const char* kShaAuth = "sha-auth-pass";
inline const char* kShaPriv = "sha-priv-pass";
inline const char* kMd5OnlyUser = "md5only";
inline const char* kMd5OnlyAuth = "md5-only-pass";

// A unit with both communities and three v3 users.
inline fwtest::SnmpUnitConfig StandardConfig()
{
    fwtest::SnmpUnitConfig config;
    config.users = {{kMd5User, "MD5", kMd5Auth, "DES", kMd5Priv, "fwAdmin"},
                    {kShaUser, "SHA", kShaAuth, "DES", kShaPriv, "fwAdmin"},
                    {kMd5OnlyUser, "MD5", kMd5OnlyAuth, "", "", "fwReadOnly"}};
    return config;
}

inline CSnmpPreferences Community(int32_t version, const char* community, uint16_t port)
{
    CSnmpPreferences prefs;
    prefs.version = version;
    prefs.timeout = kTimeoutMs;
    prefs.retries = kRetries;
    prefs.port = port;
    prefs.community = community;
    prefs.maxRepetitions = 10;
    return prefs;
}

// authProtocol 0 MD5, 1 SHA; privPass empty for authNoPriv.
inline CSnmpPreferences User(const char* name, int32_t authProtocol, const char* authPass,
                             const char* privPass, uint16_t port)
{
    CSnmpPreferences prefs;
    prefs.version = 3;
    prefs.timeout = kTimeoutMs;
    prefs.retries = kRetries;
    prefs.port = port;
    prefs.securityName = name;
    prefs.authProtocol = authProtocol;
    prefs.authPassword = authPass;
    // The privacy pass phrase alone picks the level: with one it is 3 (authPriv) and privProtocol
    // is set, without one it is 2 and the privacy fields keep their defaults.
    if (privPass != nullptr && *privPass != '\0') {
        prefs.privProtocol = 0;
        prefs.privPassword = privPass;
        prefs.securityLevel = 3;
    } else {
        prefs.securityLevel = 2;
    }
    prefs.maxRepetitions = 10;
    return prefs;
}

// A suite whose tests share one simulated unit, made from Suite::Config().
template <class Suite>
class SharedUnitTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_unit = new fwtest::SimulatedUnit(Suite::Config());
        std::string error;
        // If the start fails, s_unit stays set but not running, so SetUp() fails each test and
        // TearDownTestSuite() still frees it.
        ASSERT_TRUE(s_unit->Start(&error)) << error;
    }
    static void TearDownTestSuite()
    {
        delete s_unit;
        s_unit = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(s_unit != nullptr && s_unit->IsRunning()); }

    // Takes the base session type so that kept sessions and requests are set up alike.
    static void Prepare(SnmpSession& request, const CSnmpPreferences& prefs)
    {
        CSnmpPreferenceRules::ApplyPreferences(false, s_unit->Address().c_str(), prefs, request);
    }

    // A static of a template, so each Suite has a unit pointer of its own.
    inline static fwtest::SimulatedUnit* s_unit = nullptr;
};

// snmpget's numeric, value-only output for one OID, or "" when it failed.
inline std::string ToolGet(const std::vector<std::string>& auth, const std::string& peer,
                           const std::string& oid, int* status = nullptr)
{
    std::vector<std::string> args{"-On", "-Oqv", "-t", "1", "-r", "1"};
    args.insert(args.end(), auth.begin(), auth.end());
    args.push_back(peer);
    args.push_back(oid);
    fwtest::ToolResult r = fwtest::RunSnmpTool("snmpget", args);
    if (status != nullptr)
        *status = r.status;
    // An empty text can also be a real value; pass status to tell it from a failure.
    if (r.status != 0)
        return "";
    // Trailing blanks go with the newline, so a value that ends in spaces comes back shorter.
    while (!r.output.empty() && (r.output.back() == '\n' || r.output.back() == ' '))
        r.output.pop_back();
    return r.output;
}

} // namespace snmptest
