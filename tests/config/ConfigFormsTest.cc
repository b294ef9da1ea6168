/*
 * Checks the text forms in which configuration values are written and read back, and the two
 * filters applied around them. Values are built by one helper, written as colon-separated lines,
 * XML or assignments, and compared byte for byte or run through the parser again. The remaining
 * tests remove values by OID through an exclusion table and clean up a script while collecting its
 * warnings. Everything works on memory alone, so the tests need no set-up and no order among
 * themselves.
 */
#include <gtest/gtest.h>

#include <string>

#include "server/config/ConfigForms.h"
#include "server/config/MibExclusionTable.h"
#include "server/config/ScriptConversion.h"

namespace {

// The OID is the prefix and suffix joined as they stand, so ".1.2" and ".7" give ".1.2.7". The
// suffix has to bring its own leading dot.
CConfigValue Value(const char* module, const char* label, const char* prefix, const char* suffix, int32_t type,
                   const char* value) {
    CConfigValue v;
    v.SetModule(module);
    v.SetLabel(label);
    v.SetPrefix(prefix);
    v.SetSuffix(suffix);
    v.SetOid(VxCore::CString(std::string(prefix) + suffix));
    v.SetType(type);
    v.SetValue(value);
    return v;
}

// The written text may be spread over several chunks, so they are joined in order. Each is
// appended with its length, which keeps NUL bytes that a C string would stop at.
std::string Text(const CChunkBuffer& buffer) {
    std::string all;
    for (size_t i = 0; i < buffer.GetChunkCount(); ++i)
        all.append(reinterpret_cast<const char*>(buffer.GetChunk(i)->GetData()), buffer.GetChunk(i)->GetLength());
    return all;
}

// The whole text goes to a fresh parser in one call, so no state carries over from one parse to
// the next.
CConfigValueList ParseText(const std::string& text) {
    CConfigTextParser parser;
    CConfigValueList list;
    parser.Parse(reinterpret_cast<const unsigned char*>(text.data()), text.size(), list);
    return list;
}

TEST(ConfigForms, LineFormBytesAndReadBack) {
    const CConfigValue v = Value("MOD", "sysLocation", ".1.3.6.1.2.1.1.6", ".0", 4, "x");
    EXPECT_EQ(config_form::ConfigLine(v), "MOD::sysLocation : .1.3.6.1.2.1.1.6 : .0 : 4=\"x\"\r\n");
    // The value holds both quotes and a backslash, the characters that could end it early or be
    // changed on the way out and back in.
    const CConfigValue quoted = Value("MOD", "l", ".1.2", ".3.4", 2, "say \"hi\" \\ ok");
    const CConfigValueList back = ParseText(config_form::ConfigLine(v) + config_form::ConfigLine(quoted));
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].GetModule().str(), "MOD");
    EXPECT_EQ(back[0].GetLabel().str(), "sysLocation");
    EXPECT_EQ(back[0].GetOid().str(), ".1.3.6.1.2.1.1.6.0");
    EXPECT_EQ(back[0].GetPrefix().str(), ".1.3.6.1.2.1.1.6");
    EXPECT_EQ(back[0].GetSuffix().str(), ".0");
    EXPECT_EQ(back[0].GetValue().str(), "x");
    // The line carries type 4, yet the value read back has type 0: the type does not survive the
    // round trip.
    EXPECT_EQ(back[0].GetType(), 0);
    EXPECT_EQ(back[1].GetValue().str(), "say \"hi\" \\ ok");
    EXPECT_EQ(back[1].GetOid().str(), ".1.2.3.4");
}

TEST(ConfigForms, BadLinesAreSkippedAndTheOthersRead) {
    const std::string good = "M::a : .1 : .0 : 4=\"v\"";
    const std::string lines[] = {
        "M:a : .1 : .0 : 4=\"v\"",        // one field too few
        "M:: : .1 : .0 : 4=\"v\"",        // empty label
        "M::a :  : .0 : 4=\"v\"",         // empty prefix
        "M::a : .1 : : 4=\"v\"",          // empty suffix
        "M::a : .1 : .0 : 4 \"v\"",       // no '='
        "M::a : .1 : .0 : 4=\"v",         // one quote only
        "M",                              // module only
    };
    for (const std::string& bad : lines) {
        // A good line follows each bad one, so a single result labelled "a" shows both that the
        // bad line was dropped and that the parser picked up again at the next line.
        const CConfigValueList list = ParseText(bad + "\r\n" + good + "\r\n");
        ASSERT_EQ(list.size(), 1u) << bad;
        EXPECT_EQ(list[0].GetLabel().str(), "a");
    }
}

TEST(ConfigForms, LineEndsAndNulBytesDoNotMatter) {
    const std::string a = "M::a : .1 : .0 : 4=\"x\"";
    const std::string b = "M::b : .2 : .0 : 4=\"y\"";
    // In turn: CRLF, LF with an unterminated last line, CR alone, blank lines of mixed kinds, and
    // a NUL byte before the line end. Each must give the same two values.
    for (const std::string& text : {a + "\r\n" + b + "\r\n", a + "\n" + b, a + "\r" + b + "\r",
                                    a + "\n\n\r\n" + b, a + std::string(1, '\0') + "\n" + b}) {
        const CConfigValueList list = ParseText(text);
        ASSERT_EQ(list.size(), 2u);
        EXPECT_EQ(list[1].GetValue().str(), "y");
    }
}

TEST(ConfigForms, XmlAndAssignmentFormsByteForByte) {
    CConfigValueList list{Value("MOD", "sysLocation", ".1.3.6.1.2.1.1.6", ".0", 4, "5 < 6 & x"),
                          Value("MOD", "name", ".1.2", ".7", 2, "a\"b'c>")};
    CChunkBuffer xml(config_form::kChunkSize);
    // Form 2 is the XML one and form 1 the assignments. XML names join module and label with an
    // underscore, and prefix and suffix lose their leading dot. The last argument decides whether
    // the closing tag is written, as the empty list below shows.
    config_form::WriteConfigValues(list, 2, xml, true);
    EXPECT_EQ(Text(xml),
              "<VX_Config_File VersionNumber=\"1.0\" FileId=\"ConfigFile\">\r\n"
              "<Object Name=\"MOD_sysLocation\" Prefix=\"1.3.6.1.2.1.1.6\" Suffix=\"0\" Value=\"5 &lt; 6 &amp; x\"/>\r\n"
              "<Object Name=\"MOD_name\" Prefix=\"1.2\" Suffix=\"7\" Value=\"a&quot;b&apos;c&gt;\"/>\r\n"
              "</VX_Config_File>\r\n");
    CChunkBuffer open(config_form::kChunkSize);
    config_form::WriteConfigValues(CConfigValueList{}, 0, open, false);
    EXPECT_EQ(Text(open), "<VX_Config_File VersionNumber=\"1.0\" FileId=\"ConfigFile\">\r\n");
    CChunkBuffer assignments(config_form::kChunkSize);
    config_form::WriteConfigValues(list, 1, assignments, true);
    // Assignments use the label alone and escape only the double quote here; the characters that
    // XML replaces stay as they are.
    EXPECT_EQ(Text(assignments), "sysLocation=\"5 < 6 & x\"\r\nname=\"a\\\"b'c>\"\r\n");
    CChunkBuffer none(config_form::kChunkSize);
    config_form::WriteConfigValues(CConfigValueList{}, 1, none, true);
    EXPECT_EQ(none.GetLength(), 0u);
    // The length is passed explicitly because the text has a NUL in the middle, which the escaping
    // drops.
    EXPECT_EQ(config_form::EscapeXml(std::string("a\0b", 3)), "ab");
}

TEST(ConfigForms, ExclusionRemovesTheOidAndWhatLiesBelow) {
    CMibExclusionTable table;
    // Matching goes by whole OID components. Excluding the one ending in .9 also removes .9.1.3.1,
    // but .90.0 stays although its text begins the same way; likewise .5.0 goes and .50 stays.
    table.Insert(7, {".1.3.6.1.2.1.1.9", ".1.3.6.1.2.1.1.5"});
    CConfigValueList list;
    for (const char* oid : {".1.3.6.1.2.1.1.9", ".1.3.6.1.2.1.1.9.1.3.1", ".1.3.6.1.2.1.1.90.0", ".1.3.6.1.2.1.1.5.0",
                            ".1.3.6.1.2.1.1.50"}) {
        CConfigValue v;
        v.SetOid(oid);
        list.push_back(v);
    }
    CConfigValueList unchanged = list;
    // The exclusions belong to key 7 only, so filtering with key 8 leaves the five entries alone.
    table.Filter(8, unchanged);
    EXPECT_EQ(unchanged.size(), 5u);
    table.Filter(7, list);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].GetOid().str(), ".1.3.6.1.2.1.1.90.0");
    EXPECT_EQ(list[1].GetOid().str(), ".1.3.6.1.2.1.1.50");
    EXPECT_EQ(CMibExclusionTable::GetInstance(), &table);
}

TEST(ConfigForms, ScriptCleanUpDropsXmlLinesAndCollectsWarnings) {
    std::vector<std::string> warnings;
    const std::string cleaned =
        CleanScript("<?xml version=\"1.0\"?>\nset a \"1\"\nx <?xml y\n#WARNING first\r\n  #WARNING inner\nlast", warnings);
    // Two lines go, the second because the XML marker counts anywhere in a line and not only at
    // its start. The lines kept end in CRLF whatever they ended in before, and the unterminated
    // last line gains one.
    EXPECT_EQ(cleaned, "set a \"1\"\r\n#WARNING first\r\n  #WARNING inner\r\nlast\r\n");
    EXPECT_EQ(warnings, (std::vector<std::string>{" first", "NG inner"}));
}

}  // namespace
