#include "common/vxcore/Digest.h"

#include <openssl/err.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <cstring>
#include <stdexcept>

namespace {

// OpenSSL frees its state from an exit handler by default, while threads the
// ORB or the SNMP library have not quite ended may still be using it (an ORB
// thread that answered a login challenge frees its own OpenSSL state as it
// ends): a crash on the way out. The process's end frees it all anyway. Set
// before main, ahead of any other use, since only the first full
// initialisation decides.
const bool kOpenSslKeptUntilExit = OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr) == 1;

// One-shot digest through EVP; throws rather than hand back a digest that was
// never computed.
void Digest(const EVP_MD* md, const char* text, unsigned char* out, unsigned int expected) {
    const char* bytes = text ? text : "";
    unsigned int length = 0;
    if (md == nullptr
        || EVP_Digest(bytes, std::strlen(bytes), out, &length, md, nullptr) != 1
        || length != expected) {
        char reason[256] = "no reason given";
        if (unsigned long e = ERR_get_error()) ERR_error_string_n(e, reason, sizeof reason);
        ERR_clear_error();
        throw std::runtime_error(std::string("digest failed: ") + reason);
    }
}

} // namespace

std::string Sha1HexDigest(const char* text) {
    unsigned char digest[20];
    Digest(EVP_sha1(), text, digest, sizeof digest);
    // Byte by byte in order equals the five big-endian words as "%08lx".
    static const char kHex[] = "0123456789abcdef";
    std::string hex(kSha1HexLength, '0');
    for (std::size_t i = 0; i < sizeof digest; ++i) {
        hex[2 * i] = kHex[digest[i] >> 4];
        hex[2 * i + 1] = kHex[digest[i] & 0x0F];
    }
    return hex;
}

std::string JoinDigestParts(const char* first, const char* second, const char* third) {
    std::string joined;
    for (const char* part : {third, second, first}) {
        if (!part) continue;
        joined.append(part, strnlen(part, kDigestJoinMax - joined.size()));
        if (joined.size() >= kDigestJoinMax) break;
    }
    return joined;
}

std::string Sha1HexDigestOfParts(const char* first, const char* second, const char* third) {
    return Sha1HexDigest(JoinDigestParts(first, second, third).c_str());
}

std::array<unsigned char, 16> Md5Digest(const char* text) {
    std::array<unsigned char, 16> digest{};
    Digest(EVP_md5(), text, digest.data(), static_cast<unsigned int>(digest.size()));
    return digest;
}
