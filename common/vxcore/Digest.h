#pragma once

#include <array>
#include <cstddef>
#include <string>

// Digests of the login answer. The digest is taken by OpenSSL; these add the
// text forms and the joining of the answer's parts. A failure inside OpenSSL
// throws std::runtime_error: a caller must never compare against a digest
// that was not computed.

// Length of the hexadecimal SHA-1 text.
constexpr std::size_t kSha1HexLength = 40;
// Longest join of the answer's parts; what would pass it is cut.
constexpr std::size_t kDigestJoinMax = 1023;

// SHA-1 of the text's bytes (terminator excluded; a null text digests as ""),
// as 40 lower-case hexadecimal digits: the five 32-bit words in order, 8
// digits each. The string holds exactly those 40 characters.
std::string Sha1HexDigest(const char* text);

// third + second + first, each only when not null, cut at 1023 bytes.
std::string JoinDigestParts(const char* first, const char* second, const char* third);

// Sha1HexDigest of JoinDigestParts(first, second, third). The login answer
// passes the user name, the password and the challenge in decimal.
std::string Sha1HexDigestOfParts(const char* first, const char* second, const char* third);

// MD5 (RFC 1321) of the text's bytes (terminator excluded; null as ""), raw.
std::array<unsigned char, 16> Md5Digest(const char* text);
