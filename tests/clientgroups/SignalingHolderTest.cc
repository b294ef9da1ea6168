// Display rules of the signalling and telephony holders that do not follow
// one member's rule: H.323 alias texts, dial maps, FXO permissions, end
// points, SIP prefixes.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "client/access/AccessPattern.h"
#include "client/model/GroupHolders.h"
#include "tests/clientgroups/LoadedHolder.h"

namespace {

// Checks holder rules that depend on more than one value or on the form of a text. The alias tests
// carry the two type and alias pairs of an H.323 text in CParts: Split fills one from a text,
// JoinAliases goes the other way, and comparing whole CParts values covers all four strings at
// once. The other tests load a structure, or leave a holder fresh, and compare what its getters
// return with fixed texts.
struct CParts {
    std::string type1, alias1, type2, alias2;
    bool operator==(const CParts& o) const
    {
        return type1 == o.type1 && alias1 == o.alias1 && type2 == o.type2 && alias2 == o.alias2;
    }
};

// gtest uses this operator to print a CParts value when a comparison fails. The bars and brackets
// make empty parts and outer blanks visible, as in "[t | a||]".
std::ostream& operator<<(std::ostream& out, const CParts& p)
{
    return out << "[" << p.type1 << "|" << p.alias1 << "|" << p.type2 << "|" << p.alias2 << "]";
}

// SplitAliases returns its result through four string references, and this wrapper turns them into
// one value that a table can compare.
CParts Split(const char* text)
{
    CParts p;
    CH323Aliases::SplitAliases(text, p.type1, p.alias1, p.type2, p.alias2);
    return p;
}

// The first ";" parts the two entries and the first "=" in each parts type from alias. Later
// separators stay in the alias: "t=a;u=b;v=c" gives the second alias "b;v=c". Blanks go only at
// the outer ends of an entry, so " t = a " becomes "t " and " a".
TEST(H323Aliases, SplitTakesTheFirstSeparatorsAndTrimsOnlyTheEntryEnds)
{
    const struct {
        const char* text;
        CParts parts;
    } cases[] = {
        {"t=a", {"t", "a", "", ""}},
        {" t = a ", {"t ", " a", "", ""}},
        {";u=b", {"", "", "u", "b"}},
        {"t=a;u=b;v=c", {"t", "a", "u", "b;v=c"}},
        {"t", {"t", "", "", ""}},
        {"t==a", {"t", "=a", "", ""}},
        {"", {"", "", "", ""}},
        {"t=a;", {"t", "a", "", ""}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Split(c.text), c.parts) << c.text;
    }
    CParts p;
    // A null text is accepted and gives the same four empty parts as an empty one.
    CH323Aliases::SplitAliases(nullptr, p.type1, p.alias1, p.type2, p.alias2);
    // The extra parentheses keep the macro from reading the commas inside the braces as separators
    // of its own arguments.
    EXPECT_EQ(p, (CParts{"", "", "", ""}));
}

// The "=" is written only when there is an alias, so type "t" alone gives "t", while an alias
// without a type gives "=b". An empty entry takes its ";" with it: a filled second entry alone
// becomes "u=b", which splits back as the first entry.
TEST(H323Aliases, JoinedPartsSplitBackAndSeparatorsInAPartAreRefused)
{
    const struct {
        CParts parts;
        const char* text;
    } joins[] = {
        {{"t", "a", "u", "b"}, "t=a;u=b"},
        {{"", "", "u", "b"}, "u=b"},
        {{"t", "", "", ""}, "t"},
        {{"t", "a", "", "b"}, "t=a;=b"},
        {{"", "", "", ""}, ""},
        {{"H323-ID", "gw 1", "E164", "1234"}, "H323-ID=gw 1;E164=1234"},
    };
    for (const auto& c : joins) {
        const std::string text = CH323Aliases::JoinAliases(c.parts.type1, c.parts.alias1, c.parts.type2, c.parts.alias2);
        EXPECT_EQ(text, c.text) << c.parts;
    }
    // Round trip of two full entries.
    EXPECT_EQ(Split(CH323Aliases::JoinAliases("t", "a", "u", "b").c_str()), (CParts{"t", "a", "u", "b"}));

    // A part holding a separator would be read back as other parts.
    const CParts refused[] = {
        {"t;x", "a", "", ""}, {"t", "a;x", "", ""}, {"t=x", "a", "", ""}, {"t", "a=x", "", ""},
        {"t", "a", "u;x", "b"}, {"t", "a", "u", "b=c"},
    };
    for (const CParts& p : refused) {
        // A try block is used instead of EXPECT_THROW because the message has to be checked too.
        // Reaching ADD_FAILURE means that the parts were joined without complaint.
        try {
            CH323Aliases::JoinAliases(p.type1, p.alias1, p.type2, p.alias2);
            ADD_FAILURE() << "joined " << p;
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find("holds \";\" or \"=\""), std::string::npos) << e.what();
        }
    }
    // The single-entry function refuses a separator by itself, so callers that build one entry get
    // the same protection.
    EXPECT_THROW(CH323Aliases::JoinAliasEntry("t", "a;b"), std::invalid_argument);
}

TEST(H323Aliases, EntriesOfARowShowEmptyPartsAndPlaceholders)
{
    const auto row = Loaded<CH323Aliases>([](VxCore::H323Aliases& s) {
        s.strAliases = "t=a";
        s.strCurrentAliases = ";u=b";
    });
    CParts p;
    // The getter overwrites all four strings, which is why `p` can be reused without clearing it.
    // In a loaded row an empty part shows "<empty>", which keeps it apart from the "n/a" and
    // "Loading" of a row without data.
    row.GetAliasEntries(p.type1, p.alias1, p.type2, p.alias2);
    EXPECT_EQ(p, (CParts{"t", "a", "<empty>", "<empty>"}));
    row.GetCurrentAliasEntries(p.type1, p.alias1, p.type2, p.alias2);
    EXPECT_EQ(p, (CParts{"<empty>", "<empty>", "u", "b"}));
    CH323Aliases fresh;
    fresh.GetAliasEntries(p.type1, p.alias1, p.type2, p.alias2);
    EXPECT_EQ(p, (CParts{"n/a", "n/a", "n/a", "n/a"}));
    fresh.SetLoadState(CUnitData::kLoading);
    fresh.GetCurrentAliasEntries(p.type1, p.alias1, p.type2, p.alias2);
    EXPECT_EQ(p, (CParts{"Loading", "Loading", "Loading", "Loading"}));

    // A write sends the aliases in use empty and the configured ones as held.
    const VxCore::H323Aliases sent = WrittenStruct(row);
    EXPECT_STREQ(sent.strCurrentAliases.in(), "");
    EXPECT_STREQ(sent.strAliases.in(), "t=a");
    // The text is emptied only in the structure being sent. The row keeps its aliases in use and
    // can go on showing them after a write.
    EXPECT_STREQ(row.GetStruct().strCurrentAliases.in(), ";u=b");
}

// A usable dial map is not empty, has balanced brackets and is at most 511 characters long. The
// two long cases sit on either side of that limit: 509 characters plus two brackets make 511, and
// one more makes 512.
TEST(DialMaps, ValidityOfDialMapTexts)
{
    const struct {
        const char* label;
        std::string text;
        bool valid;
    } cases[] = {
        {"one element", "1", true},
        {"alternatives", "(0T|00T|[1-7]xxx|8xxxxxxx|#xxxxxxx|*xx|91xxxxxxxxxx|9011x.T)", true},
        {"empty", "", false},
        {"unbalanced", "(1xx", false},
        {"511 characters", "(" + std::string(509, 'x') + ")", true},
        {"512 characters", "(" + std::string(510, 'x') + ")", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CDialMapRule_v2::IsValidDialMap(c.text.c_str()), c.valid) << c.label;
    }
    // Null counts as invalid, like an empty text, so callers need no check of their own.
    EXPECT_FALSE(CDialMapRule_v2::IsValidDialMap(nullptr));
}

TEST(DialMaps, GettersOfTheTwoVersions)
{
    // The first version has no switch for the digit count and shows the stored number as it is,
    // even -3. The prefix digit is left unset here and shows as an empty text.
    const auto v1 = Loaded<CDialMapRule>([](VxCore::DialMapRule& s) {
        s.bEnable = true;
        s.bIsValid = false;
        s.lRemDigitCount = -3;
        s.strDialMap = "9xxx";
    });
    EXPECT_EQ(v1.GetEnableText(), "Enabled");
    EXPECT_EQ(v1.GetIsValidText(), "Invalid");
    EXPECT_EQ(v1.GetRemDigitCountText(), "-3");
    EXPECT_EQ(v1.GetPrefixDigitText(), "");
    EXPECT_EQ(v1.GetDialMapText(), "9xxx");

    auto v2 = Loaded<CDialMapRule_v2>([](VxCore::DialMapRule_v2& s) {
        s.bRemDigitEnable = false;
        s.lRemDigitCount = 4;
        s.bPrefixEnable = false;
        s.lPrefixDigit = 7;
    });
    EXPECT_EQ(v2.GetRemDigitCountText(), "0");
    // No description is asked: the holder has no metadata cache at all.
    EXPECT_EQ(v2.GetPrefixDigitText(1), "<none>");
    // The getters read the structure at each call, so a change made through GetStruct() shows at
    // once without another load. The count is now "4", and the prefix digit needs a lookup that
    // ends in "n/a".
    v2.GetStruct().bRemDigitEnable = true;
    v2.GetStruct().bPrefixEnable = true;
    EXPECT_EQ(v2.GetRemDigitCountText(), "4");
    EXPECT_EQ(v2.GetPrefixDigitText(1), "n/a");
    EXPECT_EQ(CDialMapRuleRefused().GetDialMapText(), "n/a");
    EXPECT_EQ(CDialMapRule_v2().GetRemDigitCountText(), "n/a");
}

TEST(Fxo, PermissionModesAndRedirectTexts)
{
    const struct {
        long mode;
        bool redirect;
        const char* address;
        const char* modeText;
        const char* redirectText;
    } cases[] = {
        {0, true, "10.0.0.1", "PSTN <= Network", "<none>"},
        {1, true, "10.0.0.1", "PSTN => Network", "10.0.0.1"},
        {2, false, "10.0.0.1", "PSTN <=> Network", "Disabled (IP dial tone)"},
        {2, true, "", "PSTN <=> Network", ""},
        {-1, true, "10.0.0.1", "Unknown (-1)", "<none>"},
        {3, true, "10.0.0.1", "Unknown (3)", "10.0.0.1"},
    };
    for (const auto& c : cases) {
        const auto row = Loaded<CFxoNetworkPermission>([&](VxCore::FxoNetworkPermission& s) {
            s.lPermissionMode = c.mode;
            s.bRedirectEnable = c.redirect;
            s.strRedirectToAddress = c.address;
        });
        EXPECT_EQ(row.GetPermissionModeText(), c.modeText) << c.mode;
        EXPECT_EQ(row.GetRedirectToAddressText(), c.redirectText) << c.mode << " " << c.redirect;
    }
    EXPECT_EQ(CFxoNetworkPermission::PermissionModeToText(3), "Unknown (3)");
    EXPECT_EQ(CFxoNetworkPermission().GetRedirectToAddressText(), "n/a");

    const struct {
        const char* prefix;
        const char* shown;
    } dials[] = {{"", "<none>"}, {" ", " "}, {"0", "0"}};
    for (const auto& c : dials) {
        EXPECT_EQ(Loaded<CFxoGatewayGeneralDial>([&](VxCore::FxoGatewayGeneralDial& s) { s.strPrefix = c.prefix; })
                      .GetPrefixText(),
                  c.shown);
    }
    CFxoGatewayGeneralDial loading;
    loading.SetLoadState(CUnitData::kLoading);
    EXPECT_EQ(loading.GetPrefixText(), "Loading");
}

TEST(SignalingHolders, EndPointsPortsAndPrefixChoices)
{
    // The end point text puts the second term before the first, so "A" and "B" give "BA".
    // Different letters are needed to notice a swap.
    const auto endPoint = Loaded<CMgcpEndPoint>([](VxCore::MgcpEndPoint& s) {
        s.strIdTerm1 = "A";
        s.strIdTerm2 = "B";
    });
    EXPECT_EQ(endPoint.GetEndPointText(), "BA");
    // Unset terms in a loaded row join to an empty text; "n/a" is kept for a row that is not
    // loaded.
    EXPECT_EQ(Loaded<CNcsEndPoint>([](VxCore::NcsEndPoint&) {}).GetEndPointText(), "");
    EXPECT_EQ(CNcsEndPoint().GetEndPointText(), "n/a");

    // Here the texts are computed while the array is built, from temporary holders that are gone
    // before the loop runs. That works because `shown` owns its string.
    const struct {
        const char* label;
        std::string shown;
        const char* expected;
    } texts[] = {
        {"sip listen port",
         Loaded<CSipServer_gen5>([](VxCore::SipServer_gen5& s) { s.usListenPort = 65535; }).GetListenPortText(), "65535"},
        {"stun port", Loaded<CStunIpConfig>([](VxCore::StunIpConfig& s) { s.usPort = 65535; }).GetPortText(), "65535"},
        {"pbx port", Loaded<CCorNetPbx>([](VxCore::CorNetPbx& s) { s.usCorNetPbxPort = 0; }).GetCorNetPbxPortText(),
         "0"},
        {"stun timeout", Loaded<CStun>([](VxCore::Stun& s) { s.lQueryTimeout = -5; }).GetQueryTimeoutText(), "-5"},
        {"no-answer time-out",
         Loaded<CServiceCallFwdOnNoAnswer>([](VxCore::ServiceCallFwdOnNoAnswer& s) { s.lTimeOut = -1; })
             .GetTimeOutText(),
         "-1"},
        {"dhcp", Loaded<CH323GatekeeperDHCP>([](VxCore::H323GatekeeperDHCP& s) { s.bCurrentUseDHCP = 1; })
                     .GetCurrentUseDHCPText(),
         "DHCP"},
        {"null address", Loaded<CTelephonyAttributeAutomaticCall>([](VxCore::TelephonyAttributeAutomaticCall&) {})
                             .GetAddressText(),
         ""},
        {"server host and dhcp",
         Loaded<CMgcpServer>([](VxCore::MgcpServer& s) {
             s.bUseDhcp = true;
             s.strHost = "ca.example";
         }).GetUseDhcpText() + " " + Loaded<CMgcpServer>([](VxCore::MgcpServer& s) { s.strHost = "ca.example"; })
                                             .GetHostText(),
         "DHCP ca.example"},
        {"not loaded", CCorNetSystemRegistration().GetSubscriberNumberText(), "n/a"},
        {"label, not loaded", CServicesCommonGroup().GetCallWaitingStatusText(1), "n/a"},
    };
    for (const auto& c : texts) {
        EXPECT_EQ(c.shown, c.expected) << c.label;
    }

    // This getter returns a number and has no placeholder to fall back on. A fresh holder gives 0,
    // so a caller that must tell "not loaded" from port 0 has to ask for the load state.
    EXPECT_EQ(CSipALG().GetListenPort(), 0);
    EXPECT_EQ(Loaded<CSipALG>([](VxCore::SipALG& s) { s.usListenPort = 5062; }).GetListenPort(), 5062);
    CSipUA_v2 ua;
    // The flag is set on a holder that was never loaded and is still read back, so this getter
    // does not depend on the load state.
    ua.GetStruct().bPrefixCcAc = true;
    EXPECT_TRUE(ua.GetPrefixCcAc());
    // The vector is compared in order, so swapping the two choices fails as well as renaming one.
    EXPECT_EQ(CSipUA_v2::GetPrefixChoices(), (std::vector<std::string>{"<none>", "CC+AC"}));

    // A security row keeps its password through copies; it has no text.
    const auto security = Loaded<CCorNetSystemSecurity>([](VxCore::CorNetSystemSecurity& s) { s.strPassword = "pw"; });
    const CCorNetSystemSecurity copy = security;
    EXPECT_STREQ(copy.GetStruct().strPassword.in(), "pw");
}

// The number goes exactly where "%d" stands, and no blank is added before "#". The format alone
// decides between "CorNetSystemSecurity#1" and "H323Aliases #12".
TEST(SignalingResultTexts, RowNumbersFollowTheFormatWithOrWithoutABlank)
{
    const std::string prefix = "02005EA1B2C3 : Success ";
    EXPECT_EQ(FillResultText("%s CorNetSystemSecurity#%d", prefix, 1),
              "02005EA1B2C3 : Success  CorNetSystemSecurity#1");
    EXPECT_EQ(FillResultText("WardenException %s - CorNetSystemSecurity#%d", "no such row", 3),
              "WardenException no such row - CorNetSystemSecurity#3");
    EXPECT_EQ(FillResultText("%s H323Aliases #%d", prefix, 12), "02005EA1B2C3 : Success  H323Aliases #12");
}

}  // namespace
