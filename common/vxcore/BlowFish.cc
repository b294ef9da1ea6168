/*
 * Enciphers and deciphers byte buffers with Blowfish, 8 bytes at a time, and wraps this for text
 * under a caller's key. Encode and Decode load each block as two words, pass them through
 * EncipherBlock or DecipherBlock, and store them back in the same byte order. The key schedule is
 * the only state, so Initialize must succeed before any block is processed. CBlowFishHelper checks
 * its input, then keys a new cipher for each call.
 */
#include "common/vxcore/BlowFish.h"

// The low-level Blowfish calls are deprecated in OpenSSL 3 but still built in
// (no provider module needed) and work on the words this class exposes.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/blowfish.h>
#include <openssl/crypto.h>

#include <cstring>
#include <new>
#include <vector>

static_assert(sizeof(BF_LONG) == sizeof(std::uint32_t), "Blowfish words are 32 bits");

namespace {

// The bytes 01 02 03 04 load as 0x04030201. Each byte is widened before its shift, as a byte of
// 0x80 or more shifted by 24 would overflow an int.
std::uint32_t LoadLittle(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8
        | static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

void StoreLittle(std::uint32_t v, unsigned char* p) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
}

} // namespace

CBlowFish::CBlowFish() : m_key(new bf_key_st()) {}

// Defined here, where bf_key_st is complete, as unique_ptr needs to delete it. The schedule is
// wiped first because it is derived from the key.
CBlowFish::~CBlowFish() { OPENSSL_cleanse(m_key.get(), sizeof(BF_KEY)); }

bool CBlowFish::Initialize(const unsigned char* key, int keyLength) {
    if (!key || keyLength <= 0) return false;
    BF_set_key(m_key.get(), keyLength, key);
    return true;
}

void CBlowFish::EncipherBlock(std::uint32_t& left, std::uint32_t& right) const {
    BF_LONG data[2] = {left, right};
    BF_encrypt(data, m_key.get());
    left = data[0];
    right = data[1];
}

void CBlowFish::DecipherBlock(std::uint32_t& left, std::uint32_t& right) const {
    BF_LONG data[2] = {left, right};
    BF_decrypt(data, m_key.get());
    left = data[0];
    right = data[1];
}

std::uint32_t CBlowFish::GetOutputLength(std::uint32_t n) {
    if (n > kMaxInputLength) return 0;
    // 13 gives 13 + (8 - 5) = 16, while 16 and 0 stay as they are. Above the limit the sum would
    // wrap round 32 bits.
    return n % 8 == 0 ? n : n + (8 - n % 8);
}

std::uint32_t CBlowFish::Encode(const unsigned char* input, unsigned char* output,
                                std::uint32_t n) const {
    const std::uint32_t total = GetOutputLength(n);
    for (std::uint32_t at = 0; at < total; at += 8) {
        unsigned char block[8] = {};
        // For n = 13 the second block takes 5 bytes and keeps 3 zeros. Copying the block out
        // before anything is stored is what lets input and output be the same buffer.
        std::memcpy(block, input + at, n - at < 8 ? n - at : 8);
        std::uint32_t left = LoadLittle(block), right = LoadLittle(block + 4);
        EncipherBlock(left, right);
        StoreLittle(left, output + at);
        StoreLittle(right, output + at + 4);
    }
    return total;
}

void CBlowFish::Decode(const unsigned char* input, unsigned char* output, std::uint32_t n) const {
    // A length above the limit gives 0 here, so nothing is written, and with no return value the
    // caller must check it first.
    const std::uint32_t total = GetOutputLength(n);
    for (std::uint32_t at = 0; at < total; at += 8) {
        unsigned char block[8] = {};
        std::memcpy(block, input + at, n - at < 8 ? n - at : 8);
        std::uint32_t left = LoadLittle(block), right = LoadLittle(block + 4);
        DecipherBlock(left, right);
        StoreLittle(left, output + at);
        StoreLittle(right, output + at + 4);
    }
}

bool CBlowFishHelper::Encrypt(const char* text, Buffer& output, std::uint32_t& outLength,
                              std::string_view key) const {
    if (!text || key.empty()) return false;
    // Refused past 2047 characters: the enciphered form must fit the buffer.
    const std::size_t length = strnlen(text, kBufferSize);
    // 2047 characters pad to 2048, exactly the buffer. A length of 2048 means strnlen stopped at
    // its bound, so the text may be longer still.
    if (length < 8 || length >= kBufferSize) return false;

    CBlowFish cipher;
    if (!cipher.Initialize(reinterpret_cast<const unsigned char*>(key.data()),
                           static_cast<int>(key.size())))
        return false;
    outLength = cipher.Encode(reinterpret_cast<const unsigned char*>(text), output.data(),
                              static_cast<std::uint32_t>(length));
    return true;
}

bool CBlowFishHelper::Decrypt(const unsigned char* bytes, std::uint32_t n, std::string& text,
                              std::string_view key) const {
    // Null bytes are accepted with n = 0, which succeeds and leaves text empty.
    if ((!bytes && n > 0) || key.empty()) return false;
    // Without this check GetOutputLength would give 0 and an oversized input would pass as an
    // empty text.
    if (n > CBlowFish::kMaxInputLength) return false;
    CBlowFish cipher;
    if (!cipher.Initialize(reinterpret_cast<const unsigned char*>(key.data()),
                           static_cast<int>(key.size())))
        return false;

    std::vector<unsigned char> work;
    try {
        work.resize(CBlowFish::GetOutputLength(n));
    } catch (const std::bad_alloc&) {
        return false;
    }
    cipher.Decode(bytes, work.data(), n);
    // Assigned with its size, since the deciphered bytes may hold zeros and have no terminator.
    text.assign(reinterpret_cast<const char*>(work.data()), work.size());
    // Wipes the working copy of the plain text before its memory is freed; the caller's text keeps
    // its own.
    OPENSSL_cleanse(work.data(), work.size());
    return true;
}
