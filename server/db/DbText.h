#pragma once

#include <cstddef>
#include <string>

// The first `maxChars` characters of a UTF-8 text. The cut never falls inside
// a multi-byte sequence; a stray byte that starts no sequence counts as one
// character.
std::string CutUtf8(const std::string& text, size_t maxChars);

// Secret columns (communities, SNMPv3 pass phrases) are stored in the
// protected form under the machine key ("enc1:..."); an empty value stays
// empty. Both throw CDBException when the key cannot be used or a stored
// value cannot be decrypted; no message holds the value.
std::string ProtectColumnValue(const char* column, const std::string& plain);
// A stored value without the "enc1:" prefix is a legacy clear value and
// reads as it is.
std::string RevealColumnValue(const char* column, const std::string& stored);
// The same without throwing: false, with why, when the stored value cannot
// be revealed.
bool TryRevealColumnValue(const std::string& stored, std::string& plain, std::string& why);
