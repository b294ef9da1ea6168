/*
 * Checks a hand-built object reference at three levels: the object key, the IIOP profile data
 * around it, and the stringified reference around the profile. The first two are held against
 * fixed bytes and offsets, while the last is read back through ParseIor. The same expected key,
 * kRootKey, runs through all three. Input that cannot form a reference must come back as an empty
 * result.
 */
#include <gtest/gtest.h>

#include "idl/ServerReference.h"
#include "tests/idl/IorParse.h"

namespace {

// Reads four octets, lowest first, whatever the byte order of the machine. The top octet is
// widened to unsigned before its shift, since as an int a value of 0x80 or more would run into the
// sign bit. The caller ensures that at + 3 lies inside the vector.
uint32_t ULongAt(const std::vector<uint8_t>& b, size_t at)
{
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

const std::vector<uint8_t> kRootKey = {0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0};

TEST(ServerReference, RootKeyIsThreeLittleEndianWords)
{
    EXPECT_EQ(BuildServerObjectKey(kRootObjectKeyLowWord), kRootKey);
    EXPECT_EQ(BuildServerObjectKey(0x01020304), (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 0, 4, 3, 2, 1}));
}

// Offsets follow the host length n: the port at (n + 9) rounded down to
// even, the key length at (port + 5) rounded down to a multiple of 4.
struct ProfileCase {
    const char* host;
    int port;
    // The whole profile: keyLengthAt, plus 4 octets of key length, plus the 12 octets of the key.
    // For "server1" that is 20 + 4 + 12 = 36.
    size_t size;
    size_t portAt;
    size_t keyLengthAt;
};

class ProfileLayout : public ::testing::TestWithParam<ProfileCase> {};

TEST_P(ProfileLayout, FieldsSitWhereTheByteTableSays)
{
    const ProfileCase& c = GetParam();
    const std::vector<uint8_t> p = BuildServerProfileData(c.host, c.port, kRootObjectKeyLowWord);
    const std::string host = c.host;
    // Fatal on a mismatch, because the reads below index the vector at offsets that are only known
    // to fit when the size is right.
    ASSERT_EQ(p.size(), c.size);
    EXPECT_EQ(p[0], 1);  // little-endian
    EXPECT_EQ(p[1], 1);  // IIOP 1.0
    EXPECT_EQ(p[2], 0);
    EXPECT_EQ(p[3], 0);
    // The length on the wire counts the terminating NUL, so "server1" is announced as 8.
    EXPECT_EQ(ULongAt(p, 4), host.size() + 1);
    EXPECT_EQ(std::string(p.begin() + 8, p.begin() + 8 + static_cast<long>(host.size())), host);
    EXPECT_EQ(p[8 + host.size()], 0);
    for (size_t i = 9 + host.size(); i < c.portAt; ++i) {
        EXPECT_EQ(p[i], 0) << "padding at " << i;
    }
    EXPECT_EQ(p[c.portAt] | p[c.portAt + 1] << 8, c.port);
    for (size_t i = c.portAt + 2; i < c.keyLengthAt; ++i) {
        EXPECT_EQ(p[i], 0) << "padding at " << i;
    }
    EXPECT_EQ(ULongAt(p, c.keyLengthAt), 12u);
    EXPECT_EQ(std::vector<uint8_t>(p.begin() + static_cast<long>(c.keyLengthAt) + 4, p.end()), kRootKey);
}

INSTANTIATE_TEST_SUITE_P(Hosts, ProfileLayout,
                         ::testing::Values(ProfileCase{"server1", 1002, 36, 16, 20},      // n = 8
                                           ProfileCase{"abc", 1002, 32, 12, 16},          // n = 4: no padding
                                           ProfileCase{"ab", 65535, 32, 12, 16},          // n = 3: one pad byte
                                           ProfileCase{"127.0.0.1", 1, 36, 18, 20},       // n = 10
                                           ProfileCase{"fleet.example.org", 50000, 44, 26, 28}));

TEST(ServerReference, StringifiedReferenceCarriesOneIiop10Profile)
{
    const std::string ior = BuildServerObjectReference(kFleetwardenRepositoryId, "server1", 1002, 2);
    IorInfo info;
    ASSERT_TRUE(ParseIor(ior, info)) << ior;
    EXPECT_EQ(info.typeId, "IDL:VxCore/Fleetwarden:1.0");
    ASSERT_EQ(info.iiopProfiles.size(), 1u);
    const IiopProfileInfo& p = info.iiopProfiles[0];
    EXPECT_EQ(p.major, 1);
    EXPECT_EQ(p.minor, 0);
    EXPECT_EQ(p.host, "server1");
    EXPECT_EQ(p.port, 1002);
    EXPECT_EQ(p.objectKey, kRootKey);
    EXPECT_EQ(p.componentCount, 0u);
}

TEST(ServerReference, UnusableInputGivesNoReference)
{
    struct Bad {
        const char* what;
        // A std::string rather than a char pointer, so the host with a NUL inside reaches the
        // builder with all 7 characters.
        std::string repositoryId;
        std::string host;
        int port;
    };
    const Bad cases[] = {
        {"empty host", kFleetwardenRepositoryId, "", 1002},
        {"blank in host", kFleetwardenRepositoryId, "server 1", 1002},
        {"control character in host", kFleetwardenRepositoryId, "server1\n", 1002},
        {"NUL in host", kFleetwardenRepositoryId, std::string("ser\0ver", 7), 1002},
        {"host too long", kFleetwardenRepositoryId, std::string(256, 'h'), 1002},
        {"port 0", kFleetwardenRepositoryId, "server1", 0},
        {"port above 16 bits", kFleetwardenRepositoryId, "server1", 65536},
        {"negative port", kFleetwardenRepositoryId, "server1", -1002},
        {"empty repository id", "", "server1", 1002},
    };
    for (const Bad& c : cases) {
        EXPECT_EQ(BuildServerObjectReference(c.repositoryId, c.host, c.port, 2), "") << c.what;
    }
    EXPECT_TRUE(BuildServerProfileData("", 1002, 2).empty());
    // 255 characters still pass while 256 are refused above, which pins the limit from both sides.
    EXPECT_FALSE(BuildServerProfileData(std::string(255, 'h'), 1002, 2).empty());
}

}  // namespace
