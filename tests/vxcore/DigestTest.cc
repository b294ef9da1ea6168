/*
 * Checks MD5 and SHA-1 helpers against published digests, with a null text counting as an empty
 * one. Further tests cover the digest of three joined parts, including their order and the cut at
 * 1023 characters. One test forks a child that computes a digest during its own exit and reports
 * the outcome through its exit status.
 */
#include "common/vxcore/Digest.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// The two-digit format keeps leading zeros, so 0x0c becomes "0c" and 16 bytes give 32 digits. The
// buffer has a third place for the terminator snprintf writes.
std::string Hex(const std::array<unsigned char, 16>& bytes) {
    std::string out;
    char two[3];
    for (unsigned char b : bytes) {
        std::snprintf(two, sizeof two, "%02x", b);
        out += two;
    }
    return out;
}

// Set in a forked child only: digests once more at the very end of its exit,
// after every exit handler ran, as a thread still ending then may.
std::atomic<bool> g_digestAtTheEnd{false};
// Runs at the end of the test program as well, where the flag is still false and it returns at
// once. In the child, _exit ends the process on the spot with the result as its status.
__attribute__((destructor)) void DigestAtTheEnd() {
    if (!g_digestAtTheEnd) return;
    try {
        _exit(Hex(Md5Digest("abc")) == "900150983cd24fb0d6963f7d28e17f72" ? 0 : 4);
    } catch (...) {
        _exit(3);
    }
}

TEST(Md5Digest, StillWorksWhileTheProcessExits) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // A first digest before the exit makes the later one a repeated use, not a first.
        Md5Digest("abc");
        // Fork gave the child its own copy of memory, so the parent's flag stays false.
        g_digestAtTheEnd = true;
        // std::exit runs the exit handlers and destructor functions; _exit here would skip
        // DigestAtTheEnd and report 0 without testing anything.
        std::exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A child killed by a signal has no exit status, so this must hold before WEXITSTATUS is read.
    ASSERT_TRUE(WIFEXITED(status)) << "the digest at exit crashed, signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "3: the digest at exit failed; 4: it was wrong";
}

TEST(Sha1HexDigest, PublishedVectorsAsFortyLowerCaseDigits) {
    struct Case { std::string text; const char* digest; };
    const Case cases[] = {
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
    };
    for (const Case& c : cases) {
        const std::string digest = Sha1HexDigest(c.text.c_str());
        EXPECT_EQ(digest.size(), kSha1HexLength);
        EXPECT_EQ(digest, c.digest) << c.text.substr(0, 20);
    }
    EXPECT_EQ(Sha1HexDigest(nullptr), Sha1HexDigest(""));
}

TEST(Sha1HexDigestOfParts, JoinsThirdSecondFirstAndSkipsNullParts) {
    // Arguments are joined last to first: "a", then "b", with the null first part adding nothing,
    // gives "ab".
    EXPECT_EQ(Sha1HexDigestOfParts(nullptr, "b", "a"), Sha1HexDigest("ab"));
    // The login answer: user name, password, challenge -> challenge password user.
    EXPECT_EQ(Sha1HexDigestOfParts("operator", "secret", "12345"),
              Sha1HexDigest("12345secretoperator"));
    EXPECT_EQ(Sha1HexDigestOfParts("user", nullptr, "7"), Sha1HexDigest("7user"));
    EXPECT_EQ(Sha1HexDigestOfParts(nullptr, nullptr, nullptr), Sha1HexDigest(""));
    // Comparing with a literal digest ties the result to a published value, not just to
    // Sha1HexDigest.
    EXPECT_EQ(Sha1HexDigestOfParts("", "", "abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
}

TEST(Sha1HexDigestOfParts, JoinIsCutAt1023Characters) {
    struct Case { std::string first, second, third; std::string joined; };
    const std::string c1000(1000, 'c'), p100(100, 'p'), u50(50, 'u');
    // The third part comes first, so the cut falls on the others: 1000 c's leave room for 23 p's
    // and no u. With 22 p's, one u still fits.
    const Case cases[] = {
        {u50, p100, c1000, c1000 + std::string(23, 'p')},
        {u50, std::string(23, 'p'), c1000, c1000 + std::string(23, 'p')},   // exactly 1023
        {u50, std::string(22, 'p'), c1000, c1000 + std::string(22, 'p') + "u"},
        {"", "", std::string(2000, 'c'), std::string(1023, 'c')},
    };
    for (const Case& c : cases) {
        // Checking the joined text separately shows whether a failure lies in the join or in the
        // hashing.
        const std::string joined =
            JoinDigestParts(c.first.c_str(), c.second.c_str(), c.third.c_str());
        EXPECT_EQ(joined, c.joined);
        EXPECT_EQ(Sha1HexDigestOfParts(c.first.c_str(), c.second.c_str(), c.third.c_str()),
                  Sha1HexDigest(c.joined.c_str()));
    }
}

TEST(Md5Digest, PublishedVectors) {
    struct Case { const char* text; const char* digest; };
    const Case cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const Case& c : cases) EXPECT_EQ(Hex(Md5Digest(c.text)), c.digest) << c.text;
    EXPECT_EQ(Md5Digest(nullptr), Md5Digest(""));
}

} // namespace
