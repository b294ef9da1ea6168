/*
 * Checks how result codes and plain texts become the CORBA exceptions a servant raises, and how
 * text bounds become 32-bit numbers. Convert runs one code through RaiseResultException and
 * flattens whatever was thrown into an Outcome, so that a table row can compare kind and text
 * together. The other tests call CheckServantResult, RaiseWardenException and MibNumber directly.
 */
#include <gtest/gtest.h>

#include <string>

#include "server/units/MibManagerServant.h"
#include "server/units/ServantResult.h"

namespace {

enum class Raised { Nothing, Warden, Timeout, Snmpv3 };

struct Outcome {
    Raised raised = Raised::Nothing;
    std::string text;
};

Outcome Convert(uint32_t code, bool asSnmpv3)
{
    // Handlers are tried in order, so the two specific kinds come before WardenException; placed
    // first, it would also take any kind derived from it.
    try {
        RaiseResultException(CResult(code), asSnmpv3);
    } catch (const VxCore::SnmpTimeOutException& e) {
        return {Raised::Timeout, e.strMessage.in()};
    } catch (const VxCore::Snmpv3Exception& e) {
        return {Raised::Snmpv3, e.strMessage.in()};
    } catch (const VxCore::WardenException& e) {
        return {Raised::Warden, e.strMessage.in()};
    }
    return {};
}

TEST(ServantResultTest, CodesBecomeTheirExceptions)
{
    // Codes with the top two bits clear raise nothing, up to 0x3FFFFFFF. The flag turns 0x80003AB3
    // from Warden into Snmpv3 but leaves the timeout and 0x80003ABC as they are.
    const struct {
        uint32_t code;
        bool asSnmpv3;
        Raised raised;
        const char* text;
    } cases[] = {
        {0x00000000, false, Raised::Nothing, ""},
        {0x3FFFFFFF, true, Raised::Nothing, ""},
        {0x40003AF8, false, Raised::Timeout, "Timeout error"},
        {0x80003AF8, true, Raised::Timeout, "Timeout error"},
        {0x80003AB3, false, Raised::Warden, "SNMPv3 error, Unable to determine securityName"},
        {0x80003AB3, true, Raised::Snmpv3, "SNMPv3 error, Unable to determine securityName"},
        {0x40003AB4, false, Raised::Warden, "SNMPv3 error, Unable to determine securityLevel"},
        {0xC0003ADF, true, Raised::Snmpv3,
         "SNMPv3 error, Privacy password must be greater than 8 characters in length."},
        {0x80003ABC, true, Raised::Warden, "Not in time window"},
        {0x80003B0C, false, Raised::Warden, "Unit not found in Fleetwarden collection"},
        {0x80000BB9, false, Raised::Warden, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.code << (c.asSnmpv3 ? " v3" : ""));
        const Outcome out = Convert(c.code, c.asSnmpv3);
        EXPECT_EQ(out.raised, c.raised);
        EXPECT_EQ(out.text, c.text);
    }
}

TEST(ServantResultTest, CheckServantResultNeverRaisesSnmpv3)
{
    EXPECT_THROW(CheckServantResult(CResult(0x80003AB3)), VxCore::WardenException);
    EXPECT_NO_THROW(CheckServantResult(CResult(0x00000001)));
}

TEST(ServantResultTest, PlainRaiseCarriesItsText)
{
    const char* const texts[] = {"Data not found.", nullptr};
    for (const char* text : texts) {
        try {
            RaiseWardenException(text);
            ADD_FAILURE() << "nothing raised";
        } catch (const VxCore::WardenException& e) {
            EXPECT_STREQ(e.strMessage.in(), text ? text : "");
        }
    }
}

TEST(ServantResultTest, MibBoundsBecome32BitValues)
{
    // Values past 32 bits signed wrap: 4294967295 becomes -1. The lowest value is written as
    // -2147483647 - 1 because 2147483648 does not fit an int literal. Reading stops at the first
    // non-digit, and null gives 0.
    const struct {
        const char* text;
        CORBA::Long value;
    } cases[] = {{"10", 10}, {"  -5", -5}, {"4294967295", -1}, {"2147483648", -2147483647 - 1},
                 {"12abc", 12}, {"abc", 0}, {"", 0}, {nullptr, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(MibNumber(c.text), c.value) << (c.text ? c.text : "(null)");
    }
}

}  // namespace
