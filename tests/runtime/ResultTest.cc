/*
 * Checks how a 32-bit result code splits into severity and message number. The top two bits hold
 * the severity and the rest the number that selects a text. The tests go from code to text through
 * the message table, from number to code through Error and Warning, and from two codes to one
 * through Combine.
 */
#include "server/runtime/Result.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

struct MessageCase {
    uint32_t code;
    const char* text;
};

// Severity bits never change the text; numbers without a row give "".
const MessageCase kMessageCases[] = {
    {0x80003A99u, "Generic error"},                       // error 15001
    {0x40003A99u, "Generic error"},                       // warning 15001
    {0x00003A99u, "Generic error"},                       // success 15001
    {0xC0000000u, "No Error"},
    {0x00000000u, "No Error"},
    {0x40000BB9u, ""},                                    // 3001: defined, no text
    {0x80000000u + 2001u, ""},                            // socket engine, no text
    {0x80000000u + 15120u, ""},                           // gap in the table
    {0x80000000u + 99999u, ""},
    {0x80003E81u, "Internal Error (SnmpAbstraction)."},  // 16001
    {0x80003E90u, "Could not load MIB module."},          // 16016
    {0x80003E91u, "Could not load MIB module."},          // 16017
    {0x80001771u, "Undefined error code."},               // 6001
    {0x80000000u + 15107u, "Config file not found "},     // trailing blank kept
    {0x80000000u + 15124u, "Internal polling error "},
    {0x80000000u + 15078u, "A general failure occured"},
    {0x80000000u + 15101u, "Ip adress is changed in remote unit"},
    {0x80000000u + 6022u, "Second request received from same peer ignored."},
    {0x80000000u + 15133u, "A filter with this name already exists"},
};

TEST(MessageTable, TextsBySeverityAndNumber) {
    for (const auto& c : kMessageCases) {
        const char* text = CResult(c.code).GetMessage();
        // A number without a text must still give an empty string, never null, so callers can
        // print the result unchecked.
        ASSERT_NE(text, nullptr) << std::hex << c.code;
        EXPECT_STREQ(text, c.text) << std::hex << c.code;
    }
}

TEST(MessageTable, RegisterReplacesExistingText) {
    // No row of kMessageCases uses this number, so replacing its text cannot disturb the table
    // test, whichever runs first.
    CMessageTable::Register(424242, "first");
    CMessageTable::Register(424242, "second");
    EXPECT_STREQ(CMessageTable::Lookup(424242), "second");
}

TEST(Result, SuccessIsBelowWarningBit) {
    EXPECT_TRUE(CResult().IsSuccess());
    // The highest code with both severity bits clear; adding one gives 0x40000000, the first
    // warning.
    EXPECT_TRUE(CResult(0x3FFFFFFFu).IsSuccess());
    EXPECT_FALSE(CResult(0x40000000u).IsSuccess());
    EXPECT_FALSE(CResult(0x80003E81u).IsSuccess());
    // 16001 is 0x3E81, and the error bit 0x80000000 on top gives 0x80003E81.
    EXPECT_EQ(CResult::Error(16001).GetCode(), 0x80003E81u);
    EXPECT_EQ(CResult::Warning(16004).GetCode(), 0x40003E84u);
}

TEST(Result, CombineKeepsHigherSeverityFirstOnTie) {
    struct Case {
        uint32_t first, second, kept;
    } cases[] = {
        {0x40000001u, 0x80000002u, 0x80000002u},  // warning then error
        {0x80000001u, 0x80000002u, 0x80000001u},  // two errors: the first
        {0x80000001u, 0x40000002u, 0x80000001u},
        {0x00000005u, 0x00000007u, 0x00000005u},
        {0x00000000u, 0x40000003u, 0x40000003u},
        {0xC0000001u, 0x80000002u, 0xC0000001u},  // compared as unsigned
    };
    // Severities are compared, not whole codes: 5 and 7 both have severity 0, so 5 is kept
    // although 7 is larger. Read as signed, the error 0x80000002 would be negative and lose to the
    // warning 0x40000001.
    for (const auto& c : cases)
        EXPECT_EQ(CResult::Combine(c.first, c.second).GetCode(), c.kept) << std::hex << c.first << " " << c.second;
}

} // namespace
