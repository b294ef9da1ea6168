/*
 * Exercises a Blowfish cipher at three levels: single blocks held as two 32-bit words, byte
 * buffers, and a text helper that takes its key with each call. Published vectors fix the
 * word-level results, and the byte-level tests reach the same vectors by reversing the bytes
 * within each word. The remaining cases pin down the edges: rounding up to 8-byte blocks, zero
 * padding, in-place work, and refused keys and lengths. A cipher object is given its key through
 * Initialize before it handles data, and the tests assert that this succeeded before going on.
 */
#include "common/vxcore/BlowFish.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Takes two digits at a time, so "4EF9" gives the bytes 4E and F9. An odd last digit is dropped,
// because the loop needs a full pair.
std::vector<unsigned char> FromHex(const std::string& hex) {
    std::vector<unsigned char> out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<unsigned char>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return out;
}

// The casts come before the shifts because an unsigned char promotes to signed int, where a first
// byte of 0x80 or more shifted by 24 would not fit. Bytes 4E F9 97 45 give 0x4EF99745.
std::uint32_t BigEndianWord(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16
        | static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}

// Reverses the bytes of each 4-byte word: big-endian words <-> little-endian.
std::vector<unsigned char> SwapWords(std::vector<unsigned char> bytes) {
    // The bound i + 3 leaves a tail shorter than four bytes as it is. Swapping outer and inner
    // pairs turns 01 23 45 67 into 67 45 23 01, and a second call restores it.
    for (size_t i = 0; i + 3 < bytes.size(); i += 4) {
        std::swap(bytes[i], bytes[i + 3]);
        std::swap(bytes[i + 1], bytes[i + 2]);
    }
    return bytes;
}

// All three are hex text. Plain and cipher are one block of 16 digits, while the key may be 1 to
// 24 bytes long.
struct Vector { std::string key, plain, cipher; };

// Published ECB test vectors (Schneier / Eric Young), big-endian words.
std::vector<Vector> PublishedVectors() {
    std::vector<Vector> v = {
        {"0000000000000000", "0000000000000000", "4EF997456198DD78"},
        {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"},
        {"3000000000000000", "1000000000000001", "7D856F9A613063F2"},
        {"1111111111111111", "1111111111111111", "2466DD878B963C9D"},
        {"0123456789ABCDEF", "1111111111111111", "61F9C3802281B096"},
        {"1111111111111111", "0123456789ABCDEF", "7D0CC630AFDA1EC7"},
        {"FEDCBA9876543210", "0123456789ABCDEF", "0ACEAB0FC6A0A28D"},
        {"7CA110454A1A6E57", "01A1D6D039776742", "59C68245EB05282B"},
        {"0131D9619DC1376E", "5CD54CA83DEF57DA", "B1B8CC0B250F09A0"},
        {"07A1133E4A0B2686", "0248D43806F67172", "1730E5778BEA1DA4"},
    };
    // Variable key lengths: the key is used cyclically.
    const std::string longKey = "F0E1D2C3B4A5968778695A4B3C2D1E0F0011223344556677";
    const struct { size_t bytes; const char* cipher; } lengths[] = {
        {1, "F9AD597C49DB005E"}, {2, "E91D21C1D961A6D6"}, {7, "8BB77032F960629D"},
        {8, "E87A244E2CC85E82"}, {9, "15750E7A4F4EC577"}, {16, "93142887EE3BE15C"},
        {24, "05044B62FA52D080"},
    };
    // A byte is two hex digits, so l.bytes = 7 takes the first 14 digits, F0E1D2C3B4A596, and 24
    // takes all 48 digits of longKey.
    for (const auto& l : lengths) v.push_back({longKey.substr(0, 2 * l.bytes), "FEDCBA9876543210", l.cipher});
    return v;
}

TEST(CBlowFish, PublishedVectorsOnWords) {
    for (const Vector& t : PublishedVectors()) {
        const auto key = FromHex(t.key), plain = FromHex(t.plain), cipher = FromHex(t.cipher);
        CBlowFish bf;
        ASSERT_TRUE(bf.Initialize(key.data(), static_cast<int>(key.size())));
        std::uint32_t left = BigEndianWord(plain.data()), right = BigEndianWord(plain.data() + 4);
        // The words are changed in place, so DecipherBlock below works on the enciphered result
        // and has to lead back to the plain words.
        bf.EncipherBlock(left, right);
        EXPECT_EQ(left, BigEndianWord(cipher.data())) << t.key;
        EXPECT_EQ(right, BigEndianWord(cipher.data() + 4)) << t.key;
        bf.DecipherBlock(left, right);
        EXPECT_EQ(left, BigEndianWord(plain.data())) << t.key;
        EXPECT_EQ(right, BigEndianWord(plain.data() + 4)) << t.key;
    }
}

// The stored form reads each word little-endian: with the bytes of each word
// reversed on the way in and out, the published vectors come out unchanged.
TEST(CBlowFish, BytesDifferFromPublishedByWordByteOrderOnly) {
    for (const Vector& t : PublishedVectors()) {
        const auto key = FromHex(t.key);
        CBlowFish bf;
        ASSERT_TRUE(bf.Initialize(key.data(), static_cast<int>(key.size())));
        std::vector<unsigned char> block = SwapWords(FromHex(t.plain));
        // Source and destination are the same buffer, so the vectors also cover in-place use. The
        // returned count is the number of bytes written, one block here.
        EXPECT_EQ(bf.Encode(block.data(), block.data(), 8), 8u);
        EXPECT_EQ(SwapWords(block), FromHex(t.cipher)) << t.key;
        bf.Decode(block.data(), block.data(), 8);
        EXPECT_EQ(SwapWords(block), FromHex(t.plain)) << t.key;
    }
}

TEST(CBlowFish, OutputLengthRoundsUpToWholeBlocks) {
    // Lengths round up to a multiple of 8, so 9 becomes 16. 0xFFFFFFF8 is the largest multiple
    // that fits 32 bits; anything above it would round to 2^32, and the result is 0 instead.
    const struct { std::uint32_t n, out; } cases[] = {
        {0, 0}, {1, 8}, {7, 8}, {8, 8}, {9, 16}, {16, 16}, {2047, 2048}, {2048, 2048},
        {0xFFFFFFF8u, 0xFFFFFFF8u}, {0xFFFFFFF9u, 0}, {0xFFFFFFFFu, 0}};
    for (const auto& c : cases) EXPECT_EQ(CBlowFish::GetOutputLength(c.n), c.out) << c.n;
}

// GoogleTest builds a fresh fixture for each test, so no key state passes between them. A failed
// assertion in SetUp keeps the test body from running.
class BlowFishKeyed : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(bf.Initialize(reinterpret_cast<const unsigned char*>("k3yT3xt!"), 8));
    }
    CBlowFish bf;
};

TEST_F(BlowFishKeyed, PartialLastBlockIsZeroPaddedAndInPlaceRoundTrips) {
    const std::string text = "nine char";
    std::vector<unsigned char> padded(16, 0);
    std::memcpy(padded.data(), text.data(), 9);
    std::vector<unsigned char> expected(16);
    // Enciphering 16 bytes that were zeroed by hand gives the reference that the 9-byte call must
    // match.
    bf.Encode(padded.data(), expected.data(), 16);

    std::vector<unsigned char> buffer(16, 0xEE);  // the padding must not take these
    std::memcpy(buffer.data(), text.data(), 9);
    // Nine bytes go in but 16 come out, so an in-place buffer needs room for the rounded length,
    // not just for the text.
    EXPECT_EQ(bf.Encode(buffer.data(), buffer.data(), 9), 16u);
    EXPECT_EQ(buffer, expected);

    bf.Decode(buffer.data(), buffer.data(), 16);
    EXPECT_EQ(buffer, padded);
}

TEST_F(BlowFishKeyed, DecodeReadsNoMoreThanNBytes) {
    std::vector<unsigned char> cipher(16);
    // Fifteen characters and the terminating zero fill the 16 bytes exactly.
    const unsigned char plain[16] = "0123456789abcde";
    bf.Encode(plain, cipher.data(), 16);

    std::vector<unsigned char> zeroTail(cipher), junkTail(cipher);
    // The copies agree up to index 8 and differ from index 9 on. With n = 9, a decoder that read a
    // whole second block would give different results for them.
    std::fill(zeroTail.begin() + 9, zeroTail.end(), 0x00);
    std::fill(junkTail.begin() + 9, junkTail.end(), 0xFF);
    std::vector<unsigned char> a(16), b(16);
    bf.Decode(zeroTail.data(), a.data(), 9);
    bf.Decode(junkTail.data(), b.data(), 9);
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::memcmp(a.data(), plain, 8), 0);  // the whole first block is intact
}

TEST(CBlowFish, EmptyKeyIsRefused) {
    CBlowFish bf;
    const unsigned char key[] = "x";
    // A null pointer is refused even with a nonzero length, and a valid pointer is refused with
    // length 0. The same object still accepts a one-byte key afterwards.
    EXPECT_FALSE(bf.Initialize(nullptr, 8));
    EXPECT_FALSE(bf.Initialize(key, 0));
    EXPECT_TRUE(bf.Initialize(key, 1));
}

// Eight characters, a count repeated as a literal where the same key goes straight to CBlowFish.
// Changing the key's length means changing that literal too.
constexpr const char* kKey = "8charKey";

TEST(CBlowFishHelper, EncryptWritesWholeBlocksOrNothing) {
    const struct { std::string text; bool ok; std::uint32_t length; } cases[] = {
        {"", false, 0},
        {"seven c", false, 0},
        {"eight ch", true, 8},
        {"nine char", true, 16},
        {std::string(2047, 'p'), true, 2048},
        {std::string(2048, 'p'), false, 0},   // would not fit the buffer
        {std::string(5000, 'p'), false, 0},
    };
    CBlowFishHelper helper;
    for (const auto& c : cases) {
        CBlowFishHelper::Buffer out;
        // Filling with a marker byte and presetting length to 12345 makes unwanted writes visible:
        // a refused call must leave both as they were.
        out.fill(0xAA);
        std::uint32_t length = 12345;
        EXPECT_EQ(helper.Encrypt(c.text.c_str(), out, length, kKey), c.ok) << c.text.size();
        if (c.ok) {
            EXPECT_EQ(length, c.length);
            // When the output fills the whole buffer, out[length] would lie past its end, so the
            // marker is checked only below that.
            if (length < out.size()) {
                EXPECT_EQ(out[length], 0xAA) << "wrote past the enciphered length";
            }
        } else {
            EXPECT_EQ(length, 12345u);
            EXPECT_EQ(out[0], 0xAA);
        }
    }
}

TEST(CBlowFishHelper, NineCharactersArePaddedWithSevenZeros) {
    CBlowFishHelper helper;
    CBlowFishHelper::Buffer out{};
    std::uint32_t length = 0;
    ASSERT_TRUE(helper.Encrypt("nine char", out, length, kKey));
    ASSERT_EQ(length, 16u);

    CBlowFish bf;
    // Decoding with the cipher class directly exposes the raw padding, and shows that the helper
    // keys with the eight characters alone, without the terminator.
    ASSERT_TRUE(bf.Initialize(reinterpret_cast<const unsigned char*>(kKey), 8));
    unsigned char plain[16];
    bf.Decode(out.data(), plain, 16);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(plain), 16), std::string("nine char") + std::string(7, '\0'));
}

TEST(CBlowFishHelper, DecryptGivesBackWhatEncryptWrote) {
    CBlowFishHelper helper;
    for (const std::string text : {"eight ch", "nine char", "a longer pass phrase of 33 chars!"}) {
        CBlowFishHelper::Buffer out{};
        std::uint32_t length = 0;
        ASSERT_TRUE(helper.Encrypt(text.c_str(), out, length, kKey));
        std::string back;
        ASSERT_TRUE(helper.Decrypt(out.data(), length, back, kKey));
        // The size still counts the padding: 33 characters come back as 40 bytes. Comparing the
        // strings as a whole would therefore fail, hence the C-string comparison.
        EXPECT_EQ(back.size(), length);
        EXPECT_STREQ(back.c_str(), text.c_str());  // the padding zeros end the text

        std::string wrong;
        // A wrong key still returns true; only the text differs. Success from Decrypt does not
        // confirm the key.
        ASSERT_TRUE(helper.Decrypt(out.data(), length, wrong, "otherKey"));
        EXPECT_STRNE(wrong.c_str(), text.c_str());
    }
    std::string text = "left";
    // Null input with length 0 counts as success and clears the old content of the output string.
    EXPECT_TRUE(helper.Decrypt(nullptr, 0, text, kKey));
    EXPECT_EQ(text, "");
}

TEST(CBlowFishHelper, EmptyKeyIsRefused) {
    CBlowFishHelper helper;
    CBlowFishHelper::Buffer out{};
    std::uint32_t length = 0;
    // The text is 16 characters, above the 8-character minimum, so the empty key is the only
    // reason left to refuse.
    EXPECT_FALSE(helper.Encrypt("long enough text", out, length, ""));
    std::string text;
    const unsigned char bytes[8] = {};
    EXPECT_FALSE(helper.Decrypt(bytes, 8, text, ""));
}

// The length is refused before anything is read: whole blocks for it would
// not fit 32 bits, and a wrapped length would report an empty success.
TEST(CBlowFishHelper, LengthsNearTwoToThe32AreRefused) {
    CBlowFishHelper helper;
    // Only 8 bytes exist behind the pointer, so reading as far as n claims would run off the
    // array.
    const unsigned char bytes[8] = {};
    for (std::uint32_t n : {0xFFFFFFF9u, 0xFFFFFFFFu}) {
        std::string text = "left";
        EXPECT_FALSE(helper.Decrypt(bytes, n, text, kKey)) << n;
    }
}

} // namespace
