#pragma once

#include <string>

#include "VxCore.h"

// What the test server and its client agree on.
constexpr CORBA::Long kTestChallenge = 12345;
constexpr const char* kTestUser = "operator";
constexpr const char* kTestProductName = "Fleetwarden Network";
constexpr const char* kTestProductVersion = "9.8.7";
// Non-ASCII on purpose. The root object is reached over GIOP 1.0, whose
// only char transmission code set in omniORB is ISO-8859-1, so its texts
// stay within Latin-1; everything else negotiates UTF-8.
constexpr const char* kTestComputerName = "h\xC3\xB4te-\xC3\xA9";
constexpr CORBA::Long kTestMibPack = 7;

// The challenge's decimal text repeated to 40 octets.
inline std::string TestChallengeDigest(CORBA::Long challenge)
{
    const std::string text = std::to_string(challenge);
    std::string digest;
    while (digest.size() < 40) {
        digest += text;
    }
    return digest.substr(0, 40);
}
