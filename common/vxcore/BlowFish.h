#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

struct bf_key_st;

// Blowfish (64-bit block, 16 rounds) in ECB mode. The block cipher is
// OpenSSL's; this class adds the stored form: each 8-byte block is read and
// written as two little-endian 32-bit words (left half first), so ciphertexts
// differ from the published big-endian vectors by byte order only.
class CBlowFish {
public:
    CBlowFish();
    virtual ~CBlowFish();
    CBlowFish(const CBlowFish&) = delete;
    CBlowFish& operator=(const CBlowFish&) = delete;

    // Key schedule from the key bytes (used cyclically; at most 72 count).
    // False, and nothing changed, for a null or empty key: an unkeyed cipher
    // must not be used.
    bool Initialize(const unsigned char* key, int keyLength);

    void EncipherBlock(std::uint32_t& left, std::uint32_t& right) const;
    void DecipherBlock(std::uint32_t& left, std::uint32_t& right) const;

    // n rounded up to a multiple of 8; 0 when that does not fit 32 bits
    // (n above kMaxInputLength), so callers refuse such lengths.
    static constexpr std::uint32_t kMaxInputLength = 0xFFFFFFF8u;
    static std::uint32_t GetOutputLength(std::uint32_t n);

    // Enciphers n bytes; the last partial block is completed with zero bytes,
    // so output holds GetOutputLength(n) bytes. Input and output may be the
    // same buffer (then it must hold GetOutputLength(n) bytes).
    std::uint32_t Encode(const unsigned char* input, unsigned char* output, std::uint32_t n) const;
    // Deciphers ceil(n / 8) blocks into GetOutputLength(n) output bytes. Only
    // n input bytes are read: a partial last block is completed with zeros.
    void Decode(const unsigned char* input, unsigned char* output, std::uint32_t n) const;

private:
    std::unique_ptr<bf_key_st> m_key;  // P-array and S-boxes
};

// Enciphers and deciphers the stored SNMPv3 pass phrases. The key is a
// setting with no built-in value; every call takes it and builds its own
// cipher. An empty key is refused.
class CBlowFishHelper {
public:
    static constexpr std::size_t kBufferSize = 2048;
    using Buffer = std::array<unsigned char, kBufferSize>;

    virtual ~CBlowFishHelper() = default;

    // Enciphers the text's bytes, zero-padded to a multiple of 8, into output;
    // outLength is the enciphered length. False, and nothing written, for a
    // text of fewer than 8 or more than 2047 characters.
    bool Encrypt(const char* text, Buffer& output, std::uint32_t& outLength,
                 std::string_view key) const;

    // Deciphers n bytes; text receives every deciphered byte, padding zeros
    // included, so the pass phrase is the text up to its first zero byte.
    // False for a length whose whole blocks do not fit 32 bits.
    bool Decrypt(const unsigned char* bytes, std::uint32_t n, std::string& text,
                 std::string_view key) const;
};
