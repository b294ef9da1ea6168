/*
 * Checks the TFTP packet builders byte for byte and feeds hand-written datagrams to ParsePacket. A
 * CTftpSession carries the state both ways: the builders take names, options and data from it, and
 * the parser stores what it reads in it. Built packets belong to the caller, so each test deletes
 * them; a builder that cannot work from the session returns null. Lit keeps embedded zeros but
 * drops the literal's own terminator.
 */
#include <gtest/gtest.h>

#include <string>

#include "server/config/tftp/TftpSession.h"
#include "tests/tftp/TftpBytes.h"

namespace {

std::string Bytes(const CByteBuffer* packet) {
    return std::string(reinterpret_cast<const char*>(packet->GetData()), packet->GetLength());
}

const unsigned char* U(const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); }

TEST(TftpPacket, RequestsCarryTheirOptionsInOrder) {
    CTftpSession session;
    session.fileName = "cfg";
    // The test sets no option flag, yet a read request asks for all three options. The literals
    // are split where a digit follows \0, because \0 and the 10 of 1020 would otherwise merge into
    // one octal escape.
    CByteBuffer* rrq = BuildRequestPacket(session, kTftpRrq);
    ASSERT_NE(rrq, nullptr);
    EXPECT_EQ(Bytes(rrq), Lit("\0\1cfg\0octet\0tsize\0" "0\0blksize\0" "1020\0timeout\0" "32\0"));
    delete rrq;

    session.fileName = "02005EA1B2C3.cfg";
    session.blockSizeOption = true;
    session.timeoutOption = true;
    session.transferSize = 77;
    // A write request carries just the options whose flags are set, so the size 77 stays out until
    // transferSizeOption is set below.
    CByteBuffer* wrq = BuildRequestPacket(session, kTftpWrq);
    EXPECT_EQ(Bytes(wrq), Lit("\0\2" "02005EA1B2C3.cfg\0octet\0blksize\0" "1020\0timeout\0" "32\0"));
    delete wrq;

    session.transferSizeOption = true;
    session.netascii = 1;
    wrq = BuildRequestPacket(session, kTftpWrq);
    EXPECT_EQ(Bytes(wrq), Lit("\0\2" "02005EA1B2C3.cfg\0netascii\0tsize\0" "77\0blksize\0" "1020\0timeout\0" "32\0"));
    delete wrq;

    // A refused retry carries no options at all, even as a read request.
    session.DropOptions();
    CByteBuffer* plain = BuildRequestPacket(session, kTftpRrq);
    EXPECT_EQ(Bytes(plain), Lit("\0\1" "02005EA1B2C3.cfg\0netascii\0"));
    delete plain;
}

TEST(TftpPacket, RequestWithBadValuesIsNotBuilt) {
    CTftpSession session;
    CResult why;
    session.timeout = 0;
    EXPECT_EQ(BuildRequestPacket(session, kTftpWrq, &why), nullptr);
    EXPECT_EQ(why.GetCode(), CResult::kError + 6017);
    session.timeout = 32;
    EXPECT_EQ(BuildRequestPacket(session, kTftpData, &why), nullptr);
}

TEST(TftpPacket, DataBlocksCutTheTransferByBlockSize) {
    struct Case {
        size_t size;
        uint16_t block;
        size_t expected;
    };
    // Block n starts at (n - 1) * 1020, so 2500 bytes leave 2500 - 2040 = 460 for block 3. An
    // exact multiple such as 2040 still needs an empty block 3, since a TFTP receiver takes a
    // short block as the end.
    const Case cases[] = {{2500, 3, 460}, {2500, 2, 1020}, {2040, 2, 1020}, {2040, 3, 0}, {0, 1, 0}, {1, 1, 1}};
    for (const Case& c : cases) {
        CChunkBuffer data(0x20000);
        std::string bytes(c.size, 'x');
        // The pattern repeats every 256 bytes and 1020 is no multiple of that, so taking a
        // neighbouring block by mistake fails the comparison.
        for (size_t i = 0; i < c.size; ++i) bytes[i] = static_cast<char>(i * 7);
        data.Append(bytes.data(), bytes.size());
        CTftpSession session;
        session.data = &data;
        session.transferSize = static_cast<uint32_t>(c.size);
        session.blockNumber = c.block;
        CByteBuffer* packet = BuildDataPacket(session);
        ASSERT_NE(packet, nullptr);
        const std::string got = Bytes(packet);
        ASSERT_EQ(got.size(), c.expected + 4) << c.size << " block " << c.block;
        EXPECT_EQ(got.substr(0, 4), Lit("\0\3\0") + static_cast<char>(c.block));
        EXPECT_EQ(got.substr(4), bytes.substr(std::min<size_t>(bytes.size(), (c.block - 1u) * 1020u), c.expected));
        delete packet;
    }
    CTftpSession none;
    EXPECT_EQ(BuildDataPacket(none), nullptr);
}

TEST(TftpPacket, ErrorPacketCarriesCodeAndText) {
    // 6015 goes out as code 14, written in octal as \16: its distance from 6001.
    CByteBuffer* error = BuildErrorPacket(CResult::Error(6015));
    EXPECT_EQ(Bytes(error), Lit("\0\5\0\16Could not parse received packet.\0"));
    delete error;
    CByteBuffer* ack = BuildAckPacket(0x1234);
    EXPECT_EQ(Bytes(ack), Lit("\0\4\x12\x34"));
    delete ack;
}

TEST(TftpPacket, OptionAnswersSettleTheSession) {
    struct Case {
        std::string oack;
        bool parses;
        uint16_t blockSize;
        uint8_t timeout;
        uint32_t transferSize;
    };
    // An answer without blksize puts the block size at 512, the protocol's default, while the
    // timeout stays at 32. 65465 is one above the largest block size, 4 is below the smallest, and
    // 256 does not fit the one-byte timeout. The other columns of refused rows are not compared.
    const Case cases[] = {
        {Lit("\0\6tsize\0" "99\0"), true, 512, 32, 99},
        {Lit("\0\6blksize\0" "1020\0timeout\0" "5\0"), true, 1020, 5, 0},
        {Lit("\0\6blksize\0" "65465\0"), false, 0, 0, 0},
        {Lit("\0\6blksize\0" "4\0"), false, 0, 0, 0},
        {Lit("\0\6timeout\0" "256\0"), false, 0, 0, 0},
        // A name without its value, or without its end, is left alone.
        {Lit("\0\6blksize"), true, 512, 32, 0},
        {Lit("\0\6BLKSIZE\0" "600\0"), true, 512, 32, 0},
    };
    for (const Case& c : cases) {
        CTftpSession session;
        EXPECT_EQ(ParsePacket(session, U(c.oack), c.oack.size()), c.parses) << c.oack.size();
        if (!c.parses) continue;
        EXPECT_EQ(session.lastOpcodeReceived, kTftpOack);
        EXPECT_EQ(session.blockSize, c.blockSize);
        EXPECT_EQ(session.timeout, c.timeout);
        EXPECT_EQ(session.transferSize, c.transferSize);
        EXPECT_TRUE(session.blockSizeCheck);
    }
}

TEST(TftpPacket, ShortOrOversizedDatagramsAreRefused) {
    const std::string refused[] = {std::string(), Lit("\0"), Lit("\0\3\0"),
                                   Lit("\0\4\0"), Lit("\0\5\0"),
                                   Lit("\0\2name"), Lit("\0\2name\0OCTE\0"),
                                   Lit("\0\2name\0bin\0")};
    for (const std::string& packet : refused) {
        CTftpSession session;
        EXPECT_FALSE(ParsePacket(session, U(packet), packet.size())) << packet.size();
    }
    CTftpSession checked;
    // With the check on, the payload without its four header bytes is held against blockSize: 513
    // is refused, 512 passes.
    checked.blockSizeCheck = true;
    checked.blockSize = 512;
    const std::string big = Lit("\0\3\0\1") + std::string(513, 'a');
    EXPECT_FALSE(ParsePacket(checked, U(big), big.size()));
    const std::string fits = Lit("\0\3\0\1") + std::string(512, 'a');
    EXPECT_TRUE(ParsePacket(checked, U(fits), fits.size()));
    EXPECT_EQ(checked.receivedPayloadLength, 512);
}

TEST(TftpPacket, ReceivedRequestsAndErrors) {
    CTftpSession session;
    // The explicit length keeps the zeros; without it the string would end before its first byte.
    // The mode is matched regardless of case.
    const std::string wrq("\0\2name\0OCTET\0", 13);
    ASSERT_TRUE(ParsePacket(session, U(wrq), wrq.size()));
    EXPECT_EQ(session.fileName, "name");
    EXPECT_EQ(session.netascii, 0u);
    const std::string error("\0\5\0\1nope\0", 10);
    ASSERT_TRUE(ParsePacket(session, U(error), error.size()));
    EXPECT_EQ(session.receivedErrorCode, 1u);
    // A known code becomes 6001 plus the code, and an unknown one such as 9 falls back to 6001.
    // The way back subtracts: 6013 gives 12.
    EXPECT_EQ(tftp_result::FromTftpErrorCode(1), 6002u);
    EXPECT_EQ(tftp_result::FromTftpErrorCode(0), 6001u);
    EXPECT_EQ(tftp_result::FromTftpErrorCode(9), 6001u);
    EXPECT_EQ(tftp_result::ToTftpErrorCode(CResult::Error(6013)), 12u);
}

}  // namespace
