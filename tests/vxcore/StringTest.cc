/*
 * Checks the string class through its public calls: how blocks are sized and released, what
 * assigning, appending and reserving do to text and length, and how comparing and joining treat
 * null, empty and zero-byte input. Each test builds its own strings, so no state passes from one
 * to the next and their order does not matter. Many checks look at the capacity beside the text,
 * because the 32-byte steps are part of the expected behaviour, and a different growth policy
 * fails here even when the texts stay right.
 */
#include "common/vxcore/VxString.h"

#include <gtest/gtest.h>

#include <climits>
#include <stdexcept>
#include <string>
#include <vector>

using VxCore::CString;

namespace {

TEST(CString, CapacityIsRoundedUpToMultiplesOf32) {
    // A row holds the length asked for, the capacity expected and the result of the call. A length
    // of 32 still fits a capacity of 32, so the capacity does not count the terminating zero; 33
    // needs the next step, 64.
    struct Case { int length; int capacity; bool hasBlock; };
    const Case cases[] = {
        {0, 0, false}, {1, 32, true}, {31, 32, true}, {32, 32, true},
        {33, 64, true}, {64, 64, true}, {65, 96, true},
    };
    for (const Case& c : cases) {
        CString s;
        EXPECT_EQ(s.PrepareBuffer(c.length), c.hasBlock) << c.length;
        EXPECT_EQ(s.GetCapacity(), c.capacity) << c.length;
        EXPECT_EQ(s.GetLength(), 0) << c.length;
    }
}

TEST(CString, AssignOfNothingLeavesNoBlock) {
    struct Case { const char* bytes; int length; };
    const Case cases[] = {{nullptr, 5}, {"abc", 0}, {"abc", -1}};
    for (const Case& c : cases) {
        CString s("some text");
        // The string owns a block before this call, so a capacity of 0 afterwards shows that null,
        // zero and negative lengths give the block up rather than just shorten the text.
        s.Assign(c.bytes, c.length);
        EXPECT_EQ(s.GetCapacity(), 0);
        EXPECT_EQ(s.GetLength(), 0);
        // Without a block the text pointer must still be a readable empty C string, never null.
        ASSERT_NE(s.GetText(), nullptr);
        EXPECT_STREQ(s.GetText(), "");
    }
    CString fromNull(static_cast<const char*>(nullptr));
    EXPECT_EQ(fromNull.GetCapacity(), 0);
    EXPECT_STREQ(fromNull.GetText(), "");
}

TEST(CString, AssignReusesALargeEnoughBlockAndKeepsEmbeddedZeros) {
    CString s(std::string(40, 'a'));
    EXPECT_EQ(s.GetCapacity(), 64);
    s.Assign("xyz", 3);
    EXPECT_EQ(s.GetCapacity(), 64);
    EXPECT_EQ(s, "xyz");

    const char bytes[] = {'a', '\0', 'b'};
    // The length comes from the caller, so the zero in the middle is data; a copy that looked for
    // a terminator would stop after one byte.
    s.Assign(bytes, 3);
    EXPECT_EQ(s.GetLength(), 3);
    EXPECT_EQ(s.str(), std::string(bytes, 3));

    // Bytes from the string itself, short and past the small-text size.
    for (const std::string& text : {std::string("abcdef"), std::string(50, 'q') + "tail"}) {
        CString self(text);
        // Source and target overlap. For "abcdef" this takes 3 bytes from offset 2 and must leave
        // "cde", so the old bytes have to stay readable until they are moved.
        self.Assign(self.GetText() + 2, static_cast<int>(text.size()) - 3);
        EXPECT_EQ(self.str(), text.substr(2, text.size() - 3));
    }
}

TEST(CString, AppendCharOfZeroChangesNothing) {
    CString empty;
    empty.AppendChar('\0');
    EXPECT_EQ(empty.GetCapacity(), 0);
    EXPECT_EQ(empty.GetLength(), 0);

    CString s("ab");
    s.AppendChar('\0');
    EXPECT_EQ(s.GetLength(), 2);
    s.AppendChar('c');
    EXPECT_EQ(s, "abc");
}

TEST(CString, AppendGrowsIn32ByteStepsAndKeepsTheText) {
    CString s(std::string(31, 'a'));
    EXPECT_EQ(s.GetCapacity(), 32);
    // 31 + 2 = 33 no longer fits 32, so the block moves to 64 and the old text has to move with
    // it.
    s.Append("bc", 2);
    EXPECT_EQ(s.GetCapacity(), 64);
    EXPECT_EQ(s.str(), std::string(31, 'a') + "bc");

    s.Append("ignored", 0);
    s.Append(nullptr, 3);
    EXPECT_EQ(s.GetLength(), 33);

    CString twice("ab");
    twice.Append(twice);  // from its own text
    EXPECT_EQ(twice, "abab");
}

TEST(CString, ReserveKeepsTheTextAndZeroMeansAtLeastOne) {
    CString empty;
    // On a string without a block, 0 is treated as 1, which rounds up to 32.
    empty.Reserve(0);
    EXPECT_EQ(empty.GetCapacity(), 32);
    EXPECT_STREQ(empty.GetText(), "");

    CString s("hello");
    s.Reserve(100);
    EXPECT_EQ(s.GetCapacity(), 128);
    EXPECT_EQ(s, "hello");
    s.Reserve(0);
    EXPECT_EQ(s.GetCapacity(), 128);
    s.Reserve(10);  // already large enough
    EXPECT_EQ(s.GetCapacity(), 128);
}

TEST(CString, LengthsBeyondAnIntCapacityAreRefusedBeforeReading) {
    CString s("a");
    // Only one byte is readable: the check must come before any copy.
    EXPECT_THROW(s.Append("b", INT_MAX), std::length_error);
    // INT_MAX - 1 fits an int, but rounding it up to a multiple of 32 gives 2147483648, which does
    // not. The check has to cover the rounded value, not just the length.
    EXPECT_THROW(s.Assign("b", INT_MAX - 1), std::length_error);
    EXPECT_THROW(s.Reserve(INT_MAX), std::length_error);
    EXPECT_EQ(s, "a");
}

TEST(CString, CopiesAreEqualAndIndependent) {
    CString a("shared text");
    CString b(a);
    EXPECT_EQ(a, b);
    EXPECT_EQ(b.GetCapacity(), a.GetCapacity());
    b.Append("!", 1);
    EXPECT_EQ(a, "shared text");
    EXPECT_EQ(b, "shared text!");

    CString c;
    c = a;
    a.Assign("other", 5);
    EXPECT_EQ(c, "shared text");

    c = c;  // to itself
    EXPECT_EQ(c, "shared text");

    c = CString();  // from the empty string
    EXPECT_EQ(c.GetCapacity(), 0);
    EXPECT_STREQ(c.GetText(), "");
}

TEST(CString, ManyCopiesAllHoldTheText) {
    const CString source("many copies");
    std::vector<CString> copies;
    for (int i = 0; i < 256; ++i) copies.emplace_back(source);
    // Changing the first copy and emptying the last must leave the 254 between them, and the
    // source, as they were.
    copies[0].AppendChar('x');
    copies[255].Empty();
    for (int i = 1; i < 255; ++i) EXPECT_EQ(copies[static_cast<size_t>(i)], "many copies") << i;
    EXPECT_EQ(copies[0], "many copiesx");
    EXPECT_EQ(source, "many copies");
}

TEST(CString, ComparesTextsNotPointers) {
    CString s("abc");
    const char* other = "abc";
    std::string same("abc");
    EXPECT_TRUE(s == same.c_str());
    EXPECT_TRUE(same.c_str() == s);
    EXPECT_TRUE(s != "abd");
    // Null compares as the empty text, so callers need no null check before comparing.
    EXPECT_TRUE(CString() == static_cast<const char*>(nullptr));
    EXPECT_TRUE(s == other);
}

TEST(CString, ConcatStringAndText) {
    const CString base("dir/");
    EXPECT_EQ(VxCore::ConcatStringAndText(base, "file.cfg"), "dir/file.cfg");
    EXPECT_EQ(VxCore::ConcatStringAndText(base, nullptr), "dir/");
    EXPECT_EQ(VxCore::ConcatStringAndText(base, ""), "dir/");
    EXPECT_EQ(VxCore::ConcatStringAndText(CString(), "x"), "x");
    EXPECT_EQ(base, "dir/");
}

} // namespace

TEST(CString, EqualsBytesComparesLengthAndBytes) {
    struct Case { const char* text; const char* bytes; int length; bool equal; };
    const Case cases[] = {
        {"SNMPv2-SMI", "SNMPv2-SMI", 10, true},
        {"SNMPv2-SMI", "SNMPv2-SMI", 9, false},
        {"SNMPv2-SMI", "SNMPv2-SMX", 10, false},
        {"", "", 0, true},
        {"", nullptr, 0, true},
        {"a", "a", 0, false},
    };
    // The length counts as much as the bytes: 9 bytes of a 10-byte text are a mere prefix and not
    // equal, while null with length 0 equals the empty string.
    for (const Case& c : cases)
        EXPECT_EQ(VxCore::CString(c.text).EqualsBytes(c.bytes, c.length), c.equal) << c.text << "/" << c.length;
    const char withZero[] = {'a', '\0', 'b'};
    EXPECT_TRUE(VxCore::CString(withZero, 3).EqualsBytes(withZero, 3));
}

TEST(CString, ConcatStringsJoinsWithoutSeparator) {
    // The unqualified name is found through the namespace of its arguments. No slash is put in, so
    // a caller joining a folder and a file name must supply it.
    EXPECT_EQ(ConcatStrings(VxCore::CString("/usr/share/fleetwarden/mibs"), VxCore::CString("IF-MIB.txt")),
              "/usr/share/fleetwarden/mibsIF-MIB.txt");
    EXPECT_EQ(ConcatStrings(VxCore::CString("folder"), VxCore::CString()), "folder");
    EXPECT_EQ(ConcatStrings(VxCore::CString(), VxCore::CString("name")), "name");
    const VxCore::CString first("kept");
    VxCore::CString joined = ConcatStrings(first, VxCore::CString("+"));
    EXPECT_EQ(first, "kept");
    EXPECT_EQ(joined, "kept+");
}
