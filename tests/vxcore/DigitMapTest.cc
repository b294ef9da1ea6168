#include "common/vxcore/DigitMap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using VxCore::CDigitMap;
using VxCore::CString;

namespace {

std::vector<std::string> Alternatives(const CDigitMap& map) {
    std::vector<std::string> out;
    for (const CString& s : map.GetAlternatives()) out.push_back(s.str());
    return out;
}

TEST(CDigitMap, AcceptedMaps) {
    const char* maps[] = {
        "x.T",
        "[1-9]xxx",
        "[*#]x",
        "(0T|00T|[1-7]xxx|#xx|9011x.T)",
        "x.[12].",
        "x.T\r\n",
        "x.T\n",
        "(x.T)\r\n",
        "  \t x",
        "(x |1)",                // blanks after a sequence, before "|"
        "(1 )",                  // ... before ")"
        "1 [23]",                // ... before "["
        "x \r\n",                // ... before the line end
        "[T#]",                  // symbols in either case
        "[t*a]",
        "[123-5]",               // any run of digits before the dash
        "[1-57-9]",              // a digit after a range starts a new run
        "[1-5#]",
        "[#1-5]",
        "[1-5].",                // the dot rule starts afresh after "]"
        "x.[1].",
        "*#ABCDabcdTt",
        "0123456789",
    };
    for (const char* text : maps) {
        CDigitMap map;
        EXPECT_TRUE(map.Parse(text)) << '"' << text << '"';
    }
}

TEST(CDigitMap, RefusedMaps) {
    const char* maps[] = {
        "",
        "   ",
        "()",
        "[]",
        "[x]",          // no wildcards inside brackets
        "[1-]",
        "[1-5-7]",
        "[1a-3]",       // a range starts only after digits
        "[-3]",
        "[1-23-]",
        "[12",
        ".x",           // a dot never starts an alternative
        "x..",
        "x. .",
        "x|1",          // alternatives only inside parentheses
        "(x",
        "(x|",
        "(x|)",
        "(|x)",
        "(x| 1)",       // nor after "|"
        "x)",
        "( x)",         // a blank directly after "("
        "(x) ",         // nothing may follow ")"
        "((x))",
        "x\nx",
        "x\r\nx",
        "x\n\n",
        "x\r\r\n\n",
        "xE",
        "xZ",
        "x y",          // blanks only before "|", "[", ")" or the line end
        "x(",
        "x]",
        "[1-5]-",
        "x\r\n\r\n",
    };
    for (const char* text : maps) {
        CDigitMap map;
        EXPECT_FALSE(map.Parse(text)) << '"' << text << '"';
    }
    CDigitMap map;
    EXPECT_FALSE(map.Parse(static_cast<const char*>(nullptr)));
}

TEST(CDigitMap, LengthLimitCountsFromTheStartOfTheText) {
    struct Case { std::string text; bool accepted; };
    const std::string x511(511, 'x');
    const std::string x512(512, 'x');
    const Case cases[] = {
        {x511, true},
        {x512, false},
        {x511 + "\r\n", true},                            // the line end is not counted
        {x511 + "\n", true},
        {x512 + "\r\n", false},
        {" " + std::string(510, 'x'), true},              // leading blanks count
        {" " + x511, false},
        {"(" + std::string(509, 'x') + ")", true},        // so do the parentheses
        {"(" + std::string(510, 'x') + ")", false},
        {"(" + std::string(509, 'x') + ")\r\n", true},
        {std::string(510, 'x') + " ", true},              // blanks before the line end count
        {std::string(510, 'x') + "  \r\n", false},
    };
    for (const Case& c : cases) {
        CDigitMap map;
        EXPECT_EQ(map.Parse(c.text.c_str()), c.accepted) << c.text.size() << " chars";
    }
}

TEST(CDigitMap, KeepsTheFlagAndTheAlternativesAsWritten) {
    CDigitMap map;
    ASSERT_TRUE(map.Parse(" (0T |00t|[1-7]xXx|#xx |9011x.T)\r\n"));
    EXPECT_TRUE(map.IsParenthesised());
    EXPECT_EQ(Alternatives(map),
              (std::vector<std::string>{"0T", "00t", "[1-7]xXx", "#xx", "9011x.T"}));

    ASSERT_TRUE(map.Parse("x.[12]. [#3-4]\r\n"));
    EXPECT_FALSE(map.IsParenthesised());
    EXPECT_EQ(Alternatives(map), (std::vector<std::string>{"x.[12].[#3-4]"}));
}

TEST(CDigitMap, SecondParseStartsFresh) {
    CDigitMap map;
    ASSERT_TRUE(map.Parse("(1|2|3)"));
    ASSERT_EQ(map.GetAlternatives().GetCount(), 3);

    ASSERT_TRUE(map.Parse("4"));
    EXPECT_FALSE(map.IsParenthesised());
    EXPECT_EQ(Alternatives(map), (std::vector<std::string>{"4"}));

    ASSERT_TRUE(map.Parse("(5|6)"));
    EXPECT_FALSE(map.Parse("7|8"));
    EXPECT_FALSE(map.IsParenthesised());
}

TEST(CDigitMap, ZeroByteInsideAStringIsAnError) {
    CDigitMap map;
    EXPECT_FALSE(map.Parse(CString("x\0x", 3)));
    EXPECT_TRUE(map.Parse(CString("x.T")));
}

} // namespace
