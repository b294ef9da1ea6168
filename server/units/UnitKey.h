#pragma once

#include <cstdint>
#include <string>

// A unit's MAC address as a client sends it, turned into the registry's key:
// exactly 12 hexadecimal digits, either case, no separators. The key is the
// digits in upper case. False (key untouched) for anything else: null,
// empty, too short or long, other characters.
bool CanonicalMacKey(const char* text, std::string& key);

// The result a client gets for a MAC address that is no key at all.
constexpr uint32_t kUnknownMacAddress = 0x80003E82u;  // "Unknown MacAddress."
