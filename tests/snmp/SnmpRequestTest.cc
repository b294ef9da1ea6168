// Single exchanges against a simulated unit, cross-checked with snmpget.
#include <gtest/gtest.h>

#include "server/snmp/SnmpRequest.h"
#include "tests/mib/MibTestSupport.h"
#include "tests/snmp/SnmpTestSupport.h"

using namespace snmptest;

using fwtest::kSysDescr;
using fwtest::kSysObjectId;
using fwtest::kSysName;

namespace {
constexpr const char* kWritableText = ".1.3.6.1.4.1.4935.2.1.0";
constexpr const char* kWritableInt = ".1.3.6.1.4.1.4935.2.9.0";
// Four bytes on the unit: a, backslash, quote, b. They separate the printed text, which drops the
// backslash, from the raw octets, which keep it.
constexpr const char* kEscapedText = ".1.3.6.1.4.1.4935.3.1.0";
constexpr const char* kBinaryText = ".1.3.6.1.4.1.4935.3.2.0";
constexpr const char* kReadOnlyInt = ".1.3.6.1.4.1.4935.3.3.0";
// Config() has no row for this OID, and the tests count on that: v1 answers it with noSuchName,
// v2c and v3 with noSuchObject. Registering a value here would break both.
constexpr const char* kMissing = ".1.3.6.1.4.1.4935.77.0";

// Numbers under FW-PRINT-MIB's objects: what the unit holds and what each
// prints as while that module is read.
const struct PrintedNumber {
    const char* oid;
    const char* type;   // as the unit's agent names it
    const char* value;
    // The module changes the text by what it declares for the object: a label turns 1 into up, a
    // two-decimal hint turns 1234 into 12.34, units are appended to 30, and a declared type that
    // differs from the received one puts a warning before 7. The counter row is the largest 32-bit
    // value, 4294967295, which would come out as -1 through a signed conversion.
    const char* withModule;
} kPrintedNumbers[] = {
    {".1.3.6.1.4.1.99998.1.0", "integer", "-5", "-5"},
    {".1.3.6.1.4.1.99998.2.0", "integer", "1", "up"},
    {".1.3.6.1.4.1.99998.3.0", "integer", "1234", "12.34"},
    {".1.3.6.1.4.1.99998.4.0", "unsigned", "30", "30 seconds"},
    {".1.3.6.1.4.1.99998.5.0", "integer", "7", "Wrong Type (should be OCTET STRING): 7"},
    {".1.3.6.1.4.1.99998.6.0", "counter", "4294967295", "4294967295"},
};

// Pairs the library's settings with the snmpget arguments that carry the same credentials. The two
// halves must stay in step, or the cross-check compares exchanges made under different rights.
struct Protocol {
    const char* name;
    // A function rather than ready preferences, because the table is built at program start while
    // the port is known once the suite's unit is running.
    CSnmpPreferences (*prefs)(uint16_t port);
    std::vector<std::string> tool;
    // The values 1 to 6 match the loop in Config() that registers .2.1.0 to .2.6.0. An OID of its
    // own keeps one protocol's write from satisfying another's check, so a seventh row needs a
    // seventh writable object.
    int index;   // selects the writable OID this case sets
};

// Tests also pick rows by position: 1 is v2c and 5 is v3 with SHA and DES. Inserting a row before
// them changes what those tests cover, so add new rows at the end.
const Protocol kProtocols[] = {
    {"v1", [](uint16_t p) { return Community(0, "private", p); }, {"-v1", "-c", "private"}, 1},
    {"v2c", [](uint16_t p) { return Community(1, "private", p); }, {"-v2c", "-c", "private"}, 2},
    {"v3 MD5 authNoPriv", [](uint16_t p) { return User(kMd5User, 0, kMd5Auth, "", p); },
     {"-v3", "-u", kMd5User, "-l", "authNoPriv", "-a", "MD5", "-A", kMd5Auth}, 3},
    {"v3 SHA authNoPriv", [](uint16_t p) { return User(kShaUser, 1, kShaAuth, "", p); },
     {"-v3", "-u", kShaUser, "-l", "authNoPriv", "-a", "SHA", "-A", kShaAuth}, 4},
    {"v3 MD5 DES authPriv", [](uint16_t p) { return User(kMd5User, 0, kMd5Auth, kMd5Priv, p); },
     {"-v3", "-u", kMd5User, "-l", "authPriv", "-a", "MD5", "-A", kMd5Auth, "-x", "DES", "-X",
      kMd5Priv},
     5},
    {"v3 SHA DES authPriv", [](uint16_t p) { return User(kShaUser, 1, kShaAuth, kShaPriv, p); },
     {"-v3", "-u", kShaUser, "-l", "authPriv", "-a", "SHA", "-A", kShaAuth, "-x", "DES", "-X",
      kShaPriv},
     6},
};

std::string Unquote(std::string text)
{
    // The size test comes first because front() and back() need a non-empty string, and because a
    // lone quote would otherwise count as both ends of a pair.
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
        return text.substr(1, text.size() - 2);
    return text;
}
} // namespace

// The unit is started once for the suite and keeps what tests write, so a test must not rely on a
// writable object still holding its first value. LongestValueIsSent and the v2c row of the
// protocol test both write .2.2.0; each sets its value before reading it back, so their order does
// not matter.
class SnmpRequestTest : public SharedUnitTest<SnmpRequestTest> {
public:
    static fwtest::SnmpUnitConfig Config()
    {
        fwtest::SnmpUnitConfig config = StandardConfig();
        for (int i = 1; i <= 6; ++i)
            config.overrides.push_back(
                {".1.3.6.1.4.1.4935.2." + std::to_string(i) + ".0", "octet_str", "start", true});
        config.overrides.push_back({kWritableInt, "integer", "5", true});
        config.overrides.push_back({kEscapedText, "octet_str", "0x615C2262", false});
        config.overrides.push_back({kBinaryText, "octet_str", "0x41004243", false});
        config.overrides.push_back({kReadOnlyInt, "integer", "42", false});
        for (const PrintedNumber& number : kPrintedNumbers)
            config.overrides.push_back({number.oid, number.type, number.value, false});
        return config;
    }
};

// Each operation uses a fresh request, so results or settings of one cannot leak into the next.
// The ASSERT lines leave the whole test at the first protocol that fails; SCOPED_TRACE names it.
TEST_F(SnmpRequestTest, GetGetNextGetBulkSetOnEveryVersion)
{
    for (const Protocol& protocol : kProtocols) {
        SCOPED_TRACE(protocol.name);
        CSnmpPreferences prefs = protocol.prefs(s_unit->Port());

        SnmpSimpleRequest get;
        Prepare(get, prefs);
        ASSERT_TRUE(get.Get({CSnmpVariable(kSysObjectId, 0), CSnmpVariable(kSysDescr, 0)})
                        .IsSuccess());
        CSnmpVariableList results;
        ASSERT_EQ(get.GetResults(results), 2);
        EXPECT_STREQ(results[0].GetOid(), kSysObjectId);
        EXPECT_EQ(results[0].GetType(), kSnmpTypeObjectId);
        EXPECT_STREQ(results[0].GetValue(),
                     ToolGet(protocol.tool, s_unit->Peer(), kSysObjectId).c_str());
        EXPECT_STREQ(results[1].GetValue(),
                     Unquote(ToolGet(protocol.tool, s_unit->Peer(), kSysDescr)).c_str());
        // The literal guards against both sides failing alike: ToolGet returns an empty string on
        // failure, which an empty library value would match.
        EXPECT_STREQ(results[1].GetValue(), "Simulated unit");
        EXPECT_STREQ(results[1].GetLabel(), " ");

        SnmpSimpleRequest next;
        Prepare(next, prefs);
        // The OID names the sysDescr column without an instance, so its successor in OID order is
        // the .0 instance.
        ASSERT_TRUE(next.GetNext({CSnmpVariable(".1.3.6.1.2.1.1.1", 0)}).IsSuccess());
        ASSERT_EQ(next.Results().size(), 1u);
        EXPECT_STREQ(next.Results()[0].GetOid(), kSysDescr);

        SnmpSimpleRequest bulk;
        Prepare(bulk, prefs);
        // Set after Prepare, because the preferences carry 10 repetitions. One OID repeated 3
        // times gives the 3 results expected below.
        bulk.Settings().maxRepetitions = 3;
        CResult bulkResult = bulk.GetBulk(".1.3.6.1.2.1.1");
        if (prefs.version == 0) {
            // GETBULK does not exist in SNMPv1; the library refuses to send it.
            EXPECT_EQ(bulkResult.GetNumber(), 15007u);
        } else {
            ASSERT_TRUE(bulkResult.IsSuccess());
            ASSERT_EQ(bulk.Results().size(), 3u);
            EXPECT_STREQ(bulk.Results()[0].GetOid(), kSysDescr);
            EXPECT_STREQ(bulk.Results()[1].GetOid(), kSysObjectId);
        }

        std::string oid = ".1.3.6.1.4.1.4935.2." + std::to_string(protocol.index) + ".0";
        std::string value = std::string("set by ") + protocol.name;
        SnmpSimpleRequest set;
        Prepare(set, prefs);
        ASSERT_TRUE(set.Set({CSnmpVariable(oid.c_str(), kSnmpTypeOctetStr, value.c_str())})
                        .IsSuccess());
        // Reading back with snmpget checks the unit's state rather than the library's own view of
        // the SET. A failed read gives an empty text, which cannot equal the value.
        EXPECT_EQ(Unquote(ToolGet(protocol.tool, s_unit->Peer(), oid)), value);
    }
}

// Sets the printed text of a result against its raw octets: GetValue() may drop or render bytes,
// GetResultOctets() returns them unchanged.
TEST_F(SnmpRequestTest, OctetStringTexts)
{
    SnmpSimpleRequest get;
    Prepare(get, Community(1, "public", s_unit->Port()));
    ASSERT_TRUE(get.Get({CSnmpVariable(kEscapedText, 0), CSnmpVariable(kBinaryText, 0)})
                    .IsSuccess());
    // a, backslash, quote, b comes back as a, quote, b.
    EXPECT_STREQ(get.Results()[0].GetValue(), "a\"b");
    // With a zero byte the library's hex rendering stands, without quotes.
    std::string binary = get.Results()[1].GetValue().str();
    EXPECT_NE(binary.find("41 00 42 43"), std::string::npos) << binary;
    EXPECT_EQ(binary.find('"'), std::string::npos);
    // The bytes as they came, whatever the text made of them.
    std::string octets;
    ASSERT_TRUE(get.GetResultOctets(0, octets));
    EXPECT_EQ(octets, "a\\\"b");
    ASSERT_TRUE(get.GetResultOctets(1, octets));
    // The length of 4 is needed: from the bare literal std::string would stop at the zero byte and
    // hold just A.
    EXPECT_EQ(octets, std::string("A\0BC", 4));
}

// GetJoined sends two lists as one GET and returns the head's results first, then the tail's, in
// one list. Its third argument limits the head's octet strings to raw bytes.
TEST_F(SnmpRequestTest, JoinedListsAreOneGetAndEachPrintedValueStandsAlone)
{
    // The printed values share one buffer: a long value first must not leave
    // its tail on the short one after it.
    SnmpSimpleRequest get;
    Prepare(get, Community(1, "public", s_unit->Port()));
    ASSERT_TRUE(get.GetJoined({CSnmpVariable(kSysObjectId, 0)},
                              {CSnmpVariable(kReadOnlyInt, 0), CSnmpVariable(kSysDescr, 0)})
                    .IsSuccess());
    const CSnmpVariableList& results = get.Results();
    ASSERT_EQ(results.size(), 3u);
    EXPECT_STREQ(results[0].GetOid(), kSysObjectId);
    EXPECT_STREQ(results[0].GetValue(), ToolGet({"-v2c", "-c", "public"}, s_unit->Peer(), kSysObjectId).c_str());
    EXPECT_STREQ(results[1].GetOid(), kReadOnlyInt);
    // The object identifier printed just before is longer than 42, so characters left in the
    // shared buffer would show after the 2.
    EXPECT_STREQ(results[1].GetValue(), "42");
    EXPECT_STREQ(results[2].GetValue(), "Simulated unit");

    // A head read as bytes only: its octet strings keep their bytes and get
    // no text; the rest of the head and the tail are printed as ever.
    SnmpSimpleRequest bytes;
    Prepare(bytes, Community(1, "public", s_unit->Port()));
    // The same two octet strings stand in the head and in the tail, so a difference in their texts
    // comes from their place. Results 0 to 2 are the head, 3 and 4 the tail.
    ASSERT_TRUE(bytes.GetJoined({CSnmpVariable(kBinaryText, 0), CSnmpVariable(kSysDescr, 0),
                                 CSnmpVariable(kReadOnlyInt, 0)},
                                {CSnmpVariable(kBinaryText, 0), CSnmpVariable(kSysDescr, 0)}, true)
                    .IsSuccess());
    const CSnmpVariableList& read = bytes.Results();
    ASSERT_EQ(read.size(), 5u);
    EXPECT_STREQ(read[0].GetOid(), kBinaryText);
    std::string octets;
    for (size_t i : {0, 1}) {
        EXPECT_STREQ(read[i].GetValue(), "");
        ASSERT_TRUE(bytes.GetResultOctets(i, octets));
        EXPECT_EQ(octets, i == 0 ? std::string("A\0BC", 4) : std::string("Simulated unit"));
    }
    EXPECT_STREQ(read[2].GetValue(), "42");
    // An integer has no octets to give, so the call returns false even though the value was
    // printed.
    EXPECT_FALSE(bytes.GetResultOctets(2, octets));
    EXPECT_NE(read[3].GetValue().str().find("41 00 42 43"), std::string::npos) << read[3].GetValue().str();
    ASSERT_TRUE(bytes.GetResultOctets(3, octets));
    EXPECT_EQ(octets, std::string("A\0BC", 4));
    EXPECT_STREQ(read[4].GetValue(), "Simulated unit");
    ASSERT_TRUE(bytes.GetResultOctets(4, octets));
    EXPECT_EQ(octets, "Simulated unit");

    // The tail taken without the head, in order; the request keeps nothing.
    EXPECT_TRUE(bytes.ResultsNameSentOids());
    CSnmpVariableList tail;
    // The first 3 results are left out and the rest go to the caller: 5 minus 3 leaves 2,
    // renumbered from 0.
    bytes.TakeResults(tail, 3);
    ASSERT_EQ(tail.size(), 2u);
    EXPECT_STREQ(tail[0].GetOid(), kBinaryText);
    EXPECT_STREQ(tail[1].GetValue(), "Simulated unit");
    EXPECT_TRUE(bytes.Results().empty());
    EXPECT_FALSE(bytes.ResultsNameSentOids());
}

TEST_F(SnmpRequestTest, RequestOnAKeptSessionTakesOnlyTheExchangeNumbers)
{
    // The kept session holds address, community and pass phrases; a request
    // on it carries none of them, yet its retries still reach the exchange.
    for (const Protocol& protocol : {kProtocols[1], kProtocols[5]}) {
        SCOPED_TRACE(protocol.name);
        CSnmpPreferences prefs = protocol.prefs(s_unit->Port());
        prefs.retries = 3;
        SnmpSession kept;
        Prepare(kept, prefs);
        // A kept session is made ready in this order before a request uses it: preferences,
        // PrepareSession(), PrepareV3() for version 3 alone, then Open().
        kept.PrepareSession();
        if (prefs.version == 3)
            kept.PrepareV3();
        ASSERT_TRUE(kept.Open());
        for (bool singleTry : {false, true}) {
            SCOPED_TRACE(singleTry);
            SnmpSimpleRequest request(&kept);
            CSnmpPreferenceRules::ApplyToRequest(singleTry, s_unit->Address().c_str(), prefs, request);
            ASSERT_TRUE(request.Get({CSnmpVariable(kSysDescr, 0)}).IsSuccess());
            EXPECT_STREQ(request.Results()[0].GetValue(), "Simulated unit");
            const CSnmpSessionSettings& settings = request.Settings();
            EXPECT_TRUE(settings.host.IsEmpty());
            EXPECT_TRUE(settings.community.IsEmpty());
            EXPECT_TRUE(settings.authPassPhrase.IsEmpty());
            EXPECT_TRUE(settings.privPassPhrase.IsEmpty());
            // The request's number is written to the kept library session itself: it reads 3 after
            // the first round and must have come down to 0 after the single try.
            EXPECT_EQ(kept.GetLibrarySession()->retries, singleTry ? 0 : 3);
        }
    }
    // Without a kept session the request opens its own from the full settings.
    SnmpSimpleRequest own(nullptr);
    CSnmpPreferences prefs = kProtocols[5].prefs(s_unit->Port());
    CSnmpPreferenceRules::ApplyToRequest(false, s_unit->Address().c_str(), prefs, own);
    // The reverse of the empty settings above: with no session to hold the pass phrases, the
    // request must carry them itself.
    EXPECT_EQ(own.Settings().privPassPhrase.str(), prefs.privPassword.str());
    ASSERT_TRUE(own.Get({CSnmpVariable(kSysDescr, 0)}).IsSuccess());
}

TEST_F(SnmpRequestTest, OidTextsAskedAgainReadTheirOwnOids)
{
    // Asked twice over: the second pass finds what the first parsed. The
    // second row ends as the first does, in a text of the same length.
    const std::string dotted = std::string(300, '.') + "1.3.6.1.2.1.1.1.0";
    const struct Case {
        const char* name;
        std::string oid;
        // 0 is success. The text with a letter must give its code in both passes, so a failed
        // parse may not be remembered as a usable OID.
        uint32_t number;
    } cases[] = {
        {"sysDescr", kSysDescr, 0},
        {"same length and ending, not there", ".1.3.6.1.4.1.1.1.0", 15109},
        {"sysDescr again", kSysDescr, 0},
        {"without the leading dot", "1.3.6.1.2.1.1.1.0", 0},
        {"a letter", ".1.3.6.1.2.1.1.x.0", 15098},
        {"a long run of dots", dotted, 0},
    };
    for (int pass = 0; pass < 2; ++pass) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " pass " + std::to_string(pass));
            SnmpSimpleRequest get;
            Prepare(get, Community(1, "public", s_unit->Port()));
            CResult result = get.Get({CSnmpVariable(c.oid.c_str(), 0)});
            EXPECT_EQ(result.GetNumber(), c.number);
            if (c.number != 0)
                continue;
            ASSERT_EQ(get.Results().size(), 1u);
            EXPECT_STREQ(get.Results()[0].GetOid(), kSysDescr);
            EXPECT_STREQ(get.Results()[0].GetValue(), "Simulated unit");
        }
    }
}

TEST_F(SnmpRequestTest, NumberTextsFollowTheMibTreeAsItChanges)
{
    // A number is printed as the tree says at the time of the read: bare
    // before its module is read, with its label, hint, units or type warning
    // while it is, bare again once it is gone. Each stage reads twice, so the
    // second read finds what the first learnt.
    CSnmpVariableList variables;
    for (const PrintedNumber& number : kPrintedNumbers)
        variables.emplace_back(number.oid, 0);
    // An ASSERT inside the lambda returns from the lambda alone; the later stages of the test
    // still run.
    auto readAll = [&](bool withModule) {
        for (int round = 0; round < 2; ++round) {
            SnmpSimpleRequest get;
            Prepare(get, Community(1, "public", s_unit->Port()));
            ASSERT_TRUE(get.Get(variables).IsSuccess());
            ASSERT_EQ(get.Results().size(), std::size(kPrintedNumbers));
            for (size_t i = 0; i < std::size(kPrintedNumbers); ++i) {
                const PrintedNumber& number = kPrintedNumbers[i];
                EXPECT_STREQ(get.Results()[i].GetValue(), withModule ? number.withModule : number.value)
                    << number.oid << " round " << round;
            }
        }
    };
    CMibLibrary library;
    {
        // The block ends the write guard as soon as the tree has been changed, so readAll, whose
        // texts depend on the tree, runs without it.
        CMibTreeWriteGuard tree;
        library.Initialise(mibtest::MibFolder().c_str());
    }
    readAll(false);
    {
        CMibTreeWriteGuard tree;
        ASSERT_TRUE(library.ReadModule("FW-PRINT-MIB"));
    }
    readAll(true);
    {
        CMibTreeWriteGuard tree;
        ASSERT_TRUE(library.UnloadModule("FW-PRINT-MIB"));
    }
    // What the reads under the module learnt must not show here: 1234 has to print as 1234 again,
    // not as 12.34.
    readAll(false);
}

// Takes the texts it is offered, or refuses them, and keeps what it saw.
class CRecordingTaker : public ISnmpValueTaker {
public:
    explicit CRecordingTaker(bool accept) : m_accept(accept) {}
    // Returning false refuses the texts, and the request then keeps results for the tail as if no
    // taker had been given.
    bool Take(size_t count, const char* const* texts) override
    {
        ++takes;
        // Copies the texts, so the recorded strings do not depend on the offered pointers after
        // the call. Each entry must be a valid C string, and a second offer replaces the first.
        // The member needs this-> because the parameter has the same name.
        this->texts.assign(texts, texts + count);
        return m_accept;
    }
    void Keep() override { ++keeps; }

    int takes = 0;
    int keeps = 0;
    std::vector<std::string> texts;

private:
    bool m_accept;
};

// GetJoined with a taker hands over the tail's printed texts instead of storing results for it,
// provided the received OIDs match the sent texts. A first run without a taker supplies the texts
// to compare with.
TEST_F(SnmpRequestTest, ATakerGetsTheTailsTextsOnlyWhenEveryOidComesBackAsSent)
{
    const CSnmpVariableList head{CSnmpVariable(kSysObjectId, 0), CSnmpVariable(kBinaryText, 0)};
    const CSnmpVariableList tail{CSnmpVariable(kReadOnlyInt, 0), CSnmpVariable(kBinaryText, 0),
                                 CSnmpVariable(kSysDescr, 0)};
    // What results hold for the tail when nothing takes it.
    SnmpSimpleRequest plain;
    Prepare(plain, Community(1, "public", s_unit->Port()));
    ASSERT_TRUE(plain.GetJoined(head, tail, true).IsSuccess());
    std::vector<std::string> expected;
    for (size_t i = head.size(); i < plain.Results().size(); ++i)
        expected.push_back(plain.Results()[i].ValueRef().str());
    ASSERT_EQ(expected.size(), 3u);
    EXPECT_EQ(expected[0], "42");

    for (bool accept : {true, false}) {
        SCOPED_TRACE(accept ? "taken" : "refused");
        CRecordingTaker taker(accept);
        SnmpSimpleRequest get;
        Prepare(get, Community(1, "public", s_unit->Port()));
        ASSERT_TRUE(get.GetJoined(head, tail, true, &taker).IsSuccess());
        EXPECT_EQ(taker.takes, 1);
        EXPECT_EQ(taker.texts, expected);
        EXPECT_EQ(get.TailTaken(), accept);
        // The head is read as ever; the tail too when it was refused.
        ASSERT_EQ(get.Results().size(), accept ? head.size() : head.size() + tail.size());
        std::string octets;
        // Index 1 is kBinaryText in the head, whose bytes must be readable whether or not the tail
        // was taken.
        ASSERT_TRUE(get.GetResultOctets(1, octets));
        EXPECT_EQ(octets, std::string("A\0BC", 4));
        EXPECT_EQ(taker.keeps, 0);   // keeping is the caller's to say
    }

    // A tail named otherwise than sent is not offered.
    CRecordingTaker taker(true);
    // The OID is sent without its leading dot and comes back with it. The object is the same but
    // the texts differ, so the taker stays unused and the value lands in the results at index 2.
    SnmpSimpleRequest other;
    Prepare(other, Community(1, "public", s_unit->Port()));
    ASSERT_TRUE(other.GetJoined(head, {CSnmpVariable("1.3.6.1.2.1.1.1.0", 0)}, true, &taker).IsSuccess());
    EXPECT_EQ(taker.takes, 0);
    EXPECT_FALSE(other.TailTaken());
    ASSERT_EQ(other.Results().size(), 3u);
    EXPECT_STREQ(other.Results()[2].GetValue(), "Simulated unit");
}

// ResultsNameSentOids() is true for the one case where number, order and spelling of the OIDs
// agree. A numerically equal OID is not enough, and a failed GET gives false even if the results
// it kept bear the names sent.
TEST_F(SnmpRequestTest, ResultOidsAreTheSentTextsOnlyWhereTheUnitAnswersThem)
{
    const struct Case {
        const char* name;
        bool next;   // GETNEXT, else GET
        std::vector<const char*> sent;
        uint32_t number;
        // The expected OIDs in order. A missing object ends the list: of sysDescr, kMissing and
        // sysName just sysDescr is kept, though sysName exists.
        std::vector<const char*> received;
        bool namedAsSent;   // every result named by the text sent at its place
    } cases[] = {
        {"GET", false, {kSysDescr, kSysObjectId, kReadOnlyInt}, 0, {kSysDescr, kSysObjectId, kReadOnlyInt}, true},
        {"GET of a text in another form", false, {"1.3.6.1.2.1.1.1.0"}, 0, {kSysDescr}, false},
        {"GETNEXT of the value before", true, {kSysDescr, ".1.3.6.1.2.1.1.4.0"}, 0, {kSysObjectId, kSysName}, false},
        {"GETNEXT of a column head", true, {".1.3.6.1.2.1.1.1"}, 0, {kSysDescr}, false},
        {"GET of a missing object", false, {kSysDescr, kMissing, kSysName}, 15109, {kSysDescr}, false},
        {"GET of a missing instance", false, {kSysObjectId, ".1.3.6.1.2.1.1.1.7"}, 15110, {kSysObjectId}, false},
    };
    for (const Protocol& protocol : {kProtocols[1], kProtocols[5]}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(protocol.name) + ": " + c.name);
            CSnmpVariableList variables;
            for (const char* oid : c.sent)
                variables.emplace_back(oid, 0);
            SnmpSimpleRequest request;
            Prepare(request, protocol.prefs(s_unit->Port()));
            CResult result = c.next ? request.GetNext(variables) : request.Get(variables);
            EXPECT_EQ(result.GetNumber(), c.number);
            // An ASSERT, because the loop below indexes the results by the expected count.
            ASSERT_EQ(request.Results().size(), c.received.size());
            for (size_t i = 0; i < c.received.size(); ++i)
                EXPECT_STREQ(request.Results()[i].GetOid(), c.received[i]) << i;
            EXPECT_EQ(request.ResultsNameSentOids(), c.namedAsSent);
        }
    }
}

// Two kinds of refusal end as codes: an error status for the whole reply, and in v2c an exception
// value in place of one object's value while the others are answered.
TEST_F(SnmpRequestTest, ErrorStatusAndExceptionValuesBecomeCodes)
{
    struct Case {
        const char* name;
        int32_t version;
        const char* community;
        int pdu;   // 0 GET, 1 SET
        CSnmpVariableList variables;
        // In these rows an error status gives 15073 plus its SNMP number: noSuchName 2 gives
        // 15075, noAccess 6 gives 15079, wrongType 7 gives 15080, notWritable 17 gives 15090. The
        // exception values have codes of their own.
        uint32_t number;
        // An error status leaves the one variable sent in the results. An exception value cuts
        // them off before itself, so the GET of three OIDs keeps just sysDescr.
        size_t resultsKept;
    } cases[] = {
        {"v1 GET of an unknown OID: noSuchName", 0, "public", 0, {CSnmpVariable(kMissing, 0)},
         15075, 1},
        {"v2c GET of an unknown OID: noSuchObject", 1, "public", 0,
         {CSnmpVariable(kSysDescr, 0), CSnmpVariable(kMissing, 0), CSnmpVariable(kSysName, 0)},
         15109, 1},
        {"v2c GET of a missing instance: noSuchInstance", 1, "public", 0,
         {CSnmpVariable(kSysDescr, 0), CSnmpVariable(".1.3.6.1.2.1.1.1.7", 0)}, 15110, 1},
        {"v2c SET of a read-only value: notWritable", 1, "private", 1,
         {CSnmpVariable(kReadOnlyInt, kSnmpTypeInteger, "1")}, 15090, 1},
        {"v2c SET with the wrong type: wrongType", 1, "private", 1,
         {CSnmpVariable(kWritableInt, kSnmpTypeOctetStr, "x")}, 15080, 1},
        {"v2c SET through the read community: noAccess", 1, "public", 1,
         {CSnmpVariable(kWritableInt, kSnmpTypeInteger, "1")}, 15079, 1},
        {"v1 SET of a read-only value: noSuchName", 0, "private", 1,
         {CSnmpVariable(kReadOnlyInt, kSnmpTypeInteger, "1")}, 15075, 1},
    };
    for (const Case& c : cases) {
        SnmpSimpleRequest request;
        Prepare(request, Community(c.version, c.community, s_unit->Port()));
        CResult result = c.pdu == 0 ? request.Get(c.variables) : request.Set(c.variables);
        EXPECT_TRUE(result.IsFailure()) << c.name;
        EXPECT_EQ(result.GetNumber(), c.number) << c.name;
        EXPECT_EQ(request.Results().size(), c.resultsKept) << c.name;
    }
}

TEST_F(SnmpRequestTest, RefusedBeforeSending)
{
    // Against a dead unit: a code other than the timeout shows nothing was sent.
    fwtest::DeadUnit dead;
    // One character over the limit; LongestValueIsSent shows that the limit itself still goes
    // through.
    std::string longValue(SnmpRequest::kMaxValueText + 1, 'v');
    struct Case {
        const char* name;
        int pdu;   // 0 GET, 1 SET
        CSnmpVariable variable;
        uint32_t number;
    } cases[] = {
        {"letter in the OID", 0, CSnmpVariable("1.3.6.1.2.1.1.x", 0), 15098},
        {"value of 2560 characters", 1, CSnmpVariable(kSysName, 2, longValue.c_str()), 15099},
        {"type code 0", 1, CSnmpVariable(kSysName, 0, "x"), 15097},
        {"value the type refuses", 1, CSnmpVariable(kSysName, kSnmpTypeIpAddr, "not-an-ip"),
         15097},
    };
    for (const Case& c : cases) {
        SnmpSimpleRequest request;
        CSnmpPreferences prefs = Community(1, "private", dead.Port());
        // ApplyPreferences is called directly because Prepare would put in the address of the
        // suite's running unit.
        CSnmpPreferenceRules::ApplyPreferences(false, dead.Address().c_str(), prefs, request);
        CResult result = c.pdu == 0 ? request.Get({c.variable}) : request.Set({c.variable});
        EXPECT_EQ(result.GetNumber(), c.number) << c.name;
    }
}

TEST_F(SnmpRequestTest, LongestValueIsSent)
{
    std::string value(SnmpRequest::kMaxValueText, 'w');
    SnmpSimpleRequest set;
    Prepare(set, Community(1, "private", s_unit->Port()));
    ASSERT_TRUE(set.Set({CSnmpVariable(".1.3.6.1.4.1.4935.2.2.0", 2, value.c_str())}).IsSuccess());
    SnmpSimpleRequest get;
    Prepare(get, Community(1, "public", s_unit->Port()));
    ASSERT_TRUE(get.Get({CSnmpVariable(".1.3.6.1.4.1.4935.2.2.0", 0)}).IsSuccess());
    EXPECT_EQ(get.Results()[0].GetValue().str(), value);
}

// Pass phrases of 7 characters are one short of the 8 that SNMPv3 requires, so they are refused
// locally. The wrong pass phrase and the unknown user need the running unit, whose reply carries
// the reason.
TEST_F(SnmpRequestTest, SecurityFailures)
{
    fwtest::DeadUnit dead;
    struct Case {
        const char* name;
        CSnmpPreferences prefs;
        // For the short pass phrases the dead unit shows that the check comes before sending,
        // since a request that was sent would end in the timeout code 15096.
        bool toDead;
        uint32_t number;
    } cases[] = {
        {"auth pass phrase of 7 characters", User(kMd5User, 0, "1234567", "", s_unit->Port()),
         true, 15070},
        {"priv pass phrase of 7 characters",
         User(kMd5User, 0, kMd5Auth, "1234567", s_unit->Port()), true, 15071},
        {"wrong auth pass phrase", User(kMd5User, 0, "wrong-pass-phrase", "", s_unit->Port()),
         false, 15035},
        {"unknown user", User("nobody", 0, "whatever-pass", "", s_unit->Port()), false, 15033},
        {"v2c to a dead unit", Community(1, "public", 0), true, 15096},
        {"v3 to a dead unit", User(kMd5User, 0, kMd5Auth, "", 0), true, 15096},
    };
    // Not const: the rows sent to the dead unit have their port and waits replaced below, which
    // also fills in the port 0 of the timeout rows.
    for (Case& c : cases) {
        SnmpSimpleRequest request;
        if (c.toDead) {
            c.prefs.port = dead.Port();
            c.prefs.timeout = 200;
            c.prefs.retries = 0;
        }
        CSnmpPreferenceRules::ApplyPreferences(
            false, c.toDead ? dead.Address().c_str() : s_unit->Address().c_str(), c.prefs, request);
        CResult result = request.Get({CSnmpVariable(kSysDescr, 0)});
        EXPECT_EQ(result.GetNumber(), c.number) << c.name;
    }
}
