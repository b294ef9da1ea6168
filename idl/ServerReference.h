#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A server object reference built by hand from host, port and a fixed object
// key, with no naming service: the client reaches the root object this way,
// and the server activates the root object at the same key.

// Low word of the root object's key.
constexpr uint32_t kRootObjectKeyLowWord = 2;
constexpr const char* kFleetwardenRepositoryId = "IDL:VxCore/Fleetwarden:1.0";

// The 12-octet object key: the 32-bit words 0, 0 and lowWord, little-endian
// (00 00 00 00 00 00 00 00 02 00 00 00 for the root object).
std::vector<uint8_t> BuildServerObjectKey(uint32_t lowWord);

// Body of an IIOP 1.0 profile (a little-endian CDR encapsulation): version,
// host with its terminating zero, 16-bit port, then the object key. Empty
// when host or port is unusable: host empty, longer than 255 bytes or holding
// a blank or control character; port outside 1..65535.
std::vector<uint8_t> BuildServerProfileData(const std::string& host, int port, uint32_t lowWord);

// Stringified IOR ("IOR:" + hex) with the given repository id and that one
// profile; CORBA::ORB::string_to_object turns it into a reference. Empty on
// the same bad input, or for an empty repository id.
std::string BuildServerObjectReference(const std::string& repositoryId, const std::string& host, int port,
                                       uint32_t lowWord);
