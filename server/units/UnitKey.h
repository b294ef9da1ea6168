#pragma once

#include <cstdint>
#include <string>

// A unit's MAC address as a client sends it, checked before it becomes the
// registry's key: exactly 12 upper-case hexadecimal digits, no separators.
// False (key untouched) for anything else: null, empty, too short or long,
// lower case, other characters.
bool CanonicalMacKey(const char* text, std::string& key);

// The result a client gets for a MAC address that is no key at all.
constexpr uint32_t kUnknownMacAddress = 0x80003E82u;  // "Unknown MacAddress."
