// Records, text rules, code tables and preference rules: no unit needed.
#include <gtest/gtest.h>

#include "server/snmp/MacAddress.h"
#include "server/snmp/SnmpPreferences.h"
#include "server/snmp/SnmpRequest.h"
#include "server/snmp/SnmpSession.h"
#include "server/snmp/SnmpVariable.h"

// A default-built variable holds a single space in each text field, while one built from an OID
// and a type holds empty strings for value and label. Code that tests for a field not yet filled
// in has to allow for both.
TEST(SnmpVariable, DefaultsAreSingleSpacesAndCopiesAreDeep)
{
    CSnmpVariable empty;
    EXPECT_STREQ(empty.GetOid(), " ");
    EXPECT_STREQ(empty.GetValue(), " ");
    EXPECT_STREQ(empty.GetLabel(), " ");
    EXPECT_EQ(empty.GetType(), 0);

    CSnmpVariable fromOid(".1.3.6.1.2.1.1.5.0", 2);
    EXPECT_STREQ(fromOid.GetValue(), "");
    EXPECT_STREQ(fromOid.GetLabel(), "");

    // The check after SetValue reads the source, not the copy: if the two shared one text buffer,
    // it would find "changed" there.
    CSnmpVariable copy = fromOid;
    copy.SetValue("changed");
    EXPECT_STREQ(fromOid.GetValue(), "");
}

// Prefix, suffix and module are filled first so that their clearing can be seen. Parts left over
// from an earlier OID would no longer match the one SetVariable brings in.
TEST(ConfigValue, SetVariableClearsTheOidParts)
{
    CConfigValue value;
    value.SetPrefix("p");
    value.SetSuffix("s");
    value.SetModule("m");
    value.SetVariable(CSnmpVariable(".1.2.3", 3, "7", "l"));
    EXPECT_STREQ(value.GetPrefix(), "");
    EXPECT_STREQ(value.GetSuffix(), "");
    EXPECT_STREQ(value.GetModule(), "");
    EXPECT_STREQ(value.GetExtra(), "");
    EXPECT_STREQ(value.GetValue(), "7");
}

TEST(ConfigValue, SplitOidAndInstance)
{
    // The base has to match from the first character. When it does, it becomes the prefix and the
    // rest the suffix; otherwise both stay empty. An empty base matches trivially, so the whole
    // OID ends up in the suffix.
    struct Case {
        const char* oid;
        const char* base;
        const char* prefix;
        const char* suffix;
    } cases[] = {
        {".1.3.6.1.2.1.1.5.0", ".1.3.6.1.2.1.1.5", ".1.3.6.1.2.1.1.5", ".0"},
        {".1.3.6.1.2.1.1.5.0", ".6.1.2", "", ""},            // inside, not at the start
        {".1.3.6.1.2.1.1.5.0", ".9.9", "", ""},
        {".1.3.6.1.2.1.1.5.0", "", "", ".1.3.6.1.2.1.1.5.0"},
    };
    for (const Case& c : cases) {
        CConfigValue value;
        value.SetOid(c.oid);
        value.SplitOid(c.base);
        EXPECT_STREQ(value.GetPrefix(), c.prefix) << c.base;
        EXPECT_STREQ(value.GetSuffix(), c.suffix) << c.base;
    }

    // SplitInstance takes a trailing ".0" off as the suffix. An OID ending in another number is
    // not split, nor is a bare ".0", which would leave nothing for the prefix; both parts are then
    // empty.
    struct InstanceCase {
        const char* oid;
        const char* prefix;
        const char* suffix;
    } instances[] = {
        {".1.3.6.1.2.1.1.5.0", ".1.3.6.1.2.1.1.5", ".0"},
        {".0", "", ""},
        {".1.3.6.5.1", "", ""},
    };
    for (const InstanceCase& c : instances) {
        CConfigValue value;
        value.SetOid(c.oid);
        value.SplitInstance();
        EXPECT_STREQ(value.GetPrefix(), c.prefix) << c.oid;
        EXPECT_STREQ(value.GetSuffix(), c.suffix) << c.oid;
    }
}

TEST(SnmpRequestText, ParseOid)
{
    std::vector<oid> ids;
    ASSERT_TRUE(SnmpRequest::ParseOid("1.3.6.1.2.1.1.5.0", ids));
    std::vector<oid> dotted;
    ASSERT_TRUE(SnmpRequest::ParseOid(".1.3.6.1.2.1.1.5.0.", dotted));
    EXPECT_EQ(ids, dotted);
    // Empty parts between dots are skipped, so "1..3" gives {1, 3}. The vector still holds nine
    // ids from the first parse, so the equality also shows that ParseOid replaces its contents and
    // does not append.
    ASSERT_TRUE(SnmpRequest::ParseOid("1..3", ids));
    EXPECT_EQ(ids, (std::vector<oid>{1, 3}));
    // Empty text is a success with no ids, so a caller that needs a real OID must check for an
    // empty vector itself.
    ASSERT_TRUE(SnmpRequest::ParseOid("", ids));
    EXPECT_TRUE(ids.empty());
    // 4294967295 is 2^32 - 1, the largest sub-id accepted; one more, in the list below, is
    // refused.
    ASSERT_TRUE(SnmpRequest::ParseOid(".1.4294967295", ids));

    for (const char* bad : {"1.3.6.1.2.1.1.x", "1.3.-6", "1.3 .6", ".1.4294967296"})
        EXPECT_FALSE(SnmpRequest::ParseOid(bad, ids)) << bad;

    // Builds an OID of exactly kMaxSubIds parts, the longest one accepted; a single further ".1"
    // makes it fail.
    std::string longest;
    for (size_t i = 0; i < SnmpRequest::kMaxSubIds; ++i)
        longest += ".1";
    EXPECT_TRUE(SnmpRequest::ParseOid(longest.c_str(), ids));
    EXPECT_FALSE(SnmpRequest::ParseOid((longest + ".1").c_str(), ids));
}

// Only a quote or a backslash is unescaped. Before another letter, as in a\nb, the backslash stays
// and no newline is made, and a lone backslash at the end is dropped.
TEST(SnmpRequestText, Unescape)
{
    EXPECT_STREQ(SnmpRequest::Unescape("a\\\"b"), "a\"b");
    EXPECT_STREQ(SnmpRequest::Unescape("a\\\\b"), "a\\b");
    EXPECT_STREQ(SnmpRequest::Unescape("a\\nb"), "a\\nb");
    EXPECT_STREQ(SnmpRequest::Unescape("ab\\"), "ab");
}

// Several codes share a letter, so a letter can't be turned back into its code. Codes 0 and 10
// have none and give a zero char. Codes beyond the table give their low byte: 0x100 + 'd' is
// 0x164, which leaves 0x64, 'd'.
TEST(SnmpRequestText, TypeLetters)
{
    struct Case {
        int32_t code;
        char letter;
    } cases[] = {{0, 0},    {10, 0},   {1, 'o'},  {2, 's'},  {12, 's'}, {3, 'i'}, {16, 'i'},
                 {4, 'a'},  {5, 'a'},  {13, 'a'}, {6, 'c'},  {7, 'u'},  {14, 'u'}, {15, 'u'},
                 {8, 't'},  {9, 'U'},  {11, 'U'}, {'x', 'x'}, {0x100 + 'd', 'd'}};
    for (const Case& c : cases)
        EXPECT_EQ(SnmpRequest::GetTypeLetter(c.code), c.letter) << c.code;
}

// Many codes follow a pattern, but not all: -35 gives 15035 and -100 to -108 give 15063 to 15071,
// while -24 gives 15096. Codes without a number of their own share 15073. Even 0 maps to a
// failure, so the mapping is for use only once a call has failed.
TEST(SnmpCodes, SessionErrors)
{
    struct Case {
        int32_t error;
        uint32_t number;
    } cases[] = {{-1, 15001},   {-24, 15096},  {-35, 15035},  {-62, 15062},  {-63, 15073},
                 {-100, 15063}, {-101, 15064}, {-102, 15065}, {-103, 15066}, {-104, 15067},
                 {-105, 15068}, {-106, 15069}, {-107, 15070}, {-108, 15071}, {-109, 15073},
                 {0, 15073},    {5, 15073}};
    for (const Case& c : cases) {
        CResult r = SnmpSession::MapSessionError(c.error);
        EXPECT_TRUE(r.IsFailure());
        EXPECT_EQ(r.GetNumber(), c.number) << c.error;
    }
}

TEST(SnmpCodes, ErrorStatusAndAsnTypes)
{
    // Statuses 1 to 18 are added to 15073, so 1 gives 15074 and 18 gives 15091. Values on either
    // side of that range, negative ones included, give 15094.
    for (long status = 1; status <= 18; ++status)
        EXPECT_EQ(SnmpRequest::MapErrorStatus(status).GetNumber(), 15073u + status);
    EXPECT_EQ(SnmpRequest::MapErrorStatus(19).GetNumber(), 15094u);
    EXPECT_EQ(SnmpRequest::MapErrorStatus(-3).GetNumber(), 15094u);

    struct Case {
        u_char asn;
        int32_t code;
    } types[] = {{ASN_INTEGER, 3}, {ASN_BIT_STR, 12}, {ASN_OCTET_STR, 2}, {ASN_NULL, 10},
                 {ASN_OBJECT_ID, 1}, {ASN_IPADDRESS, 5}, {ASN_COUNTER, 6}, {ASN_GAUGE, 7},
                 {ASN_TIMETICKS, 8}, {ASN_OPAQUE, 9}, {ASN_NSAP, 13}, {ASN_COUNTER64, 11},
                 {ASN_UINTEGER, 14}, {0x30, 0x30}};
    for (const Case& c : types) {
        // Preset to a value no row expects, so a mapping that reports success without writing the
        // code is caught. The last row, 0x30, shows that an unlisted type passes through unchanged
        // as a success.
        int32_t code = -5;
        EXPECT_TRUE(SnmpRequest::MapAsnType(c.asn, code).IsSuccess());
        EXPECT_EQ(code, c.code) << int(c.asn);
    }
    // These three are the exceptions an SNMPv2 agent returns in place of a value. They come back
    // as errors, each with its own number, and not as type codes.
    int32_t code = 0;
    EXPECT_EQ(SnmpRequest::MapAsnType(SNMP_NOSUCHOBJECT, code).GetNumber(), 15109u);
    EXPECT_EQ(SnmpRequest::MapAsnType(SNMP_NOSUCHINSTANCE, code).GetNumber(), 15110u);
    EXPECT_EQ(SnmpRequest::MapAsnType(SNMP_ENDOFMIBVIEW, code).GetNumber(), 15111u);
}

TEST(MacKey, CanonicalFromRawOctets)
{
    // The length is given because the second octet is zero: built from the literal alone, the
    // string would end after one byte.
    EXPECT_STREQ(FormatMacKey(std::string("\x02\x00\x5e\xa1\xb2\xc3", 6)), "02005EA1B2C3");
    // Bytes that happen to be printable, a quote and a backslash among them.
    EXPECT_STREQ(FormatMacKey(std::string("a\\\"b c", 6)), "615C22622063");

    // A valid key is exactly twelve hex digits, upper case and without separators. The refused
    // ones include lower case, colons, 11 and 13 digits and a G.
    for (const char* good : {"02005EA1B2C3", "FFFFFFFFFFFF"})
        EXPECT_TRUE(IsValidMacKey(good)) << good;
    for (const char* bad : {"02005ea1b2c3", "02:00:5E:A1:B2:C3", "02005EA1B2C", "02005EA1B2C3D",
                            "", "02005EA1B2G3", "../../etc/x"})
        EXPECT_FALSE(IsValidMacKey(bad)) << bad;
    EXPECT_FALSE(IsValidMacKey(nullptr));
}

namespace {
// Plays the store of per-type preferences and knows type 7 only. Its values differ from the
// defaults the test passes in, so each resolved field shows where it came from.
class FakeTypeSource : public ISnmpTypePreferenceSource {
public:
    CResult GetTypeSnmpPref(int32_t unitTypeId, CSnmpPreferences& prefs) override
    {
        // Counted before the type is checked, so a refused lookup counts too.
        ++calls;
        if (unitTypeId != 7)
            return CResult::Error(15119);
        prefs = CSnmpPreferences();
        prefs.version = 1;
        prefs.port = 1161;
        prefs.community = "typecomm";
        prefs.timeout = 5000;
        prefs.retries = 3;
        return CResult();
    }
    int calls = 0;
};
} // namespace

// The third argument chooses the source: 0 takes the unit type's preferences, 1 the given ones,
// and 2 the type's with timeout and retries from the given ones.
TEST(SnmpPreferences, Resolve)
{
    FakeTypeSource source;
    CSnmpPreferences given;
    given.version = 3;
    given.timeout = 2000;
    // Zero is a real choice here: with mode 2 it must replace the type's 3 and not be read as "not
    // set".
    given.retries = 0;
    given.community = "given";

    CSnmpPreferences out;
    ASSERT_TRUE(CSnmpPreferenceRules::ResolvePreferences(source, 7, 0, nullptr, out).IsSuccess());
    EXPECT_STREQ(out.community, "typecomm");

    EXPECT_EQ(CSnmpPreferenceRules::ResolvePreferences(source, 8, 0, nullptr, out).GetNumber(),
              15119u);

    ASSERT_TRUE(CSnmpPreferenceRules::ResolvePreferences(source, 7, 1, &given, out).IsSuccess());
    EXPECT_EQ(out.version, 3);
    EXPECT_STREQ(out.community, "given");

    ASSERT_TRUE(CSnmpPreferenceRules::ResolvePreferences(source, 7, 2, &given, out).IsSuccess());
    EXPECT_EQ(out.version, 1);
    EXPECT_EQ(out.port, 1161);
    EXPECT_STREQ(out.community, "typecomm");
    EXPECT_EQ(out.timeout, 2000);
    EXPECT_EQ(out.retries, 0);

    // Given preferences together with mode 0 contradict each other. The unchanged count shows that
    // this is refused before the source is asked.
    int callsBefore = source.calls;
    EXPECT_EQ(CSnmpPreferenceRules::ResolvePreferences(source, 7, 0, &given, out).GetNumber(),
              15112u);
    EXPECT_EQ(source.calls, callsBefore);
}

// With version 1 the community is copied and the security name keeps its default, even though the
// preferences carry one; with version 3 it is the other way round.
TEST(SnmpPreferences, ApplyCopiesCommunityOrUserByVersion)
{
    CSnmpPreferences v2;
    v2.version = 1;
    v2.community = "comm";
    v2.retries = 4;
    v2.securityName = "ignored";
    SnmpSession a;
    CSnmpPreferenceRules::ApplyPreferences(false, "10.0.0.1", v2, a);
    EXPECT_STREQ(a.Settings().community, "comm");
    EXPECT_STREQ(a.Settings().securityName, CSnmpSessionDefaults().securityName);
    EXPECT_EQ(a.Settings().securityLevel, -1);
    EXPECT_EQ(a.Settings().retries, 4);
    EXPECT_STREQ(a.Settings().host, "10.0.0.1");

    CSnmpPreferences v3 = v2;
    v3.version = 3;
    v3.securityName = "user";
    v3.securityLevel = 2;
    SnmpSession b;
    // Retries end up 0 although v3 inherited 4 from v2. This call differs from the first in both
    // the flag and the version.
    CSnmpPreferenceRules::ApplyPreferences(true, "10.0.0.2", v3, b);
    EXPECT_STREQ(b.Settings().community, CSnmpSessionDefaults().community);
    EXPECT_STREQ(b.Settings().securityName, "user");
    EXPECT_EQ(b.Settings().retries, 0);
    EXPECT_TRUE(b.Settings().contextEngineId.IsEmpty());
    EXPECT_EQ(b.Settings().engineBoots, 0u);
}

TEST(SnmpPreferences, BuiltInDefaultsComeFromOnePlaceAndCanBeReplaced)
{
    // The defaults are shared by the whole process, so they are kept here and put back at the end;
    // otherwise later tests would build their sessions with the site's values. The checks between
    // are EXPECTs, which let a failing test go on to the restore.
    CSnmpSessionDefaults saved = CSnmpSessionDefaults::Current();
    {
        SnmpSession session;
        EXPECT_STREQ(session.Settings().community, "kelvas");
        EXPECT_STREQ(session.Settings().securityName, "initial");
        EXPECT_EQ(session.Settings().retries, 5);
        EXPECT_EQ(session.Settings().remotePort, 161);
        EXPECT_EQ(session.Settings().trapPort, 162);
    }
    CSnmpSessionDefaults site = saved;
    site.community = "site-community";
    site.securityName = "site-user";
    CSnmpSessionDefaults::Replace(site);
    {
        SnmpSession session;
        EXPECT_STREQ(session.Settings().community, "site-community");
        EXPECT_STREQ(session.Settings().securityName, "site-user");
    }
    CSnmpSessionDefaults::Replace(saved);
}

// The prepare steps, seen through the code that refuses to open.
TEST(SnmpSessionPrepare, V3SettingsErrors)
{
    // Passphrases need at least 8 characters, but only where the level uses them: neither is
    // checked at level 1, and the privacy one only at level 3. Preparation goes on after an error
    // and a later one overwrites it: protocol 2 alone leaves -102, but with level 5 as well, -104
    // remains.
    struct Case {
        const char* name;
        int32_t authProtocol;
        int32_t privProtocol;
        int32_t level;
        const char* authPass;
        const char* privPass;
        const char* contextEngine;
        int32_t lastError;
    } cases[] = {
        {"auth pass of 8 accepted", 0, 0, 2, "12345678", "", "", 0},
        {"auth pass of 7", 0, 0, 2, "1234567", "", "", -107},
        {"priv pass of 7 at authPriv", 1, 0, 3, "12345678", "1234567", "", -108},
        {"short priv pass ignored at authNoPriv", 1, 0, 2, "12345678", "abc", "", 0},
        {"no keys at noAuthNoPriv", 0, 0, 1, "x", "y", "", 0},
        {"later step's code wins", 2, 0, 5, "12345678", "", "", -104},
        {"bad auth protocol", 2, 0, 2, "12345678", "", "", -102},
        {"bad priv protocol", 0, 1, 3, "12345678", "12345678", "", -103},
        {"bad context engine", 0, 0, 2, "12345678", "", "zz", -100},
        {"good context engine", 0, 0, 2, "12345678", "80001F8804AABB", "", 0},
    };
    for (const Case& c : cases) {
        // A new session for each row, so an error code left by the previous row can't be taken for
        // this one's.
        SnmpSession session;
        session.Settings().version = 3;
        session.Settings().authProtocol = c.authProtocol;
        session.Settings().privProtocol = c.privProtocol;
        session.Settings().securityLevel = c.level;
        session.Settings().authPassPhrase = c.authPass;
        session.Settings().privPassPhrase = c.privPass;
        session.Settings().contextEngineId = c.contextEngine;
        session.PrepareSession();
        session.PrepareV3();
        // These are codes MapSessionError takes: -107, for example, becomes 15070.
        EXPECT_EQ(session.GetLastError(), c.lastError) << c.name;
    }
}
