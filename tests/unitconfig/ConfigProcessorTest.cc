/*
 * Runs the configuration processor against real files in a temporary folder and checks both the
 * result codes and the exact bytes left on disk. A test puts a unit's {MAC}.cfg in place, or
 * leaves it out, then asks for a save, an upload, a delete, a script conversion or a TFTP send.
 * The fixture starts a fresh processor for each test on its own copy of the shipped defaults and
 * style sheets, so a test may spoil or remove them. Unit types come from an in-memory lookup that
 * tests change while the processor runs. A change of TFTP peer port needs Stop() and then Start().
 */
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "server/config/ConfigProcessor.h"
#include "server/config/MibExclusionTable.h"
#include "server/config/ScriptConversion.h"
#include "tests/fixtures/process/ChildProcess.h"
#include "tests/fixtures/tftp/TftpPeer.h"

namespace {

namespace fs = std::filesystem;

// The accepted key form: twelve hex digits in upper case without separators.
// SaveUnitConfigFindsTheUnitsFile shows that the same digits in lower case are refused.
const char* const kMac = "02005EA1B2C3";

// The processor holds a pointer to this object, so a type changed in the map between two calls is
// what the next lookup returns.
class FakeTypes : public IUnitConfigTypeLookup {
public:
    bool FindUnitConfigType(const std::string& mac, SUnitConfigType& type) override {
        const auto found = types.find(mac);
        if (found == types.end()) return false;
        type = found->second;
        return true;
    }
    std::map<std::string, SUnitConfigType> types;
};

// Binary mode keeps the \r\n that the expected texts spell out. A file that cannot be opened gives
// an empty string, so tests that care whether a file exists ask fs::exists as well.
std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

// Replaces the whole file. The stream closes when the function returns, so the bytes are on disk
// before the processor is called.
void Put(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// One entry of the line form: module::label, prefix, suffix, then type=value in quotes. The
// ampersand is there because the XML form has to escape it while the other forms keep it.
const std::string kLine1 = "VANTRELIX-DEMO-MIB::vxmSyslogStaticHost : .1.3.6.1.4.1.4935.20.1.1.6.3 : .0 : 4=\"a&b\"\r\n";
// The inner quotes are not escaped in the line form: the value is say "x", ending at the last
// quote of the line. Each output form has to deal with them in its own way.
const std::string kLine2 = "VANTRELIX-DEMO-MIB::vxmPortName : .1.3.6.1.4.1.4935.20.1.2.9.1.1.2 : .3 : 4=\"say \"x\"\"\r\n";

class ConfigProcessorTest : public ::testing::Test {
protected:
    // The shipped files are copied, not used in place, because tests overwrite and delete
    // templates and style sheets. The type must be in the lookup before a test's first save, or
    // the unit counts as unknown.
    void SetUp() override {
        folders.cfgFiles = dir.Path() + "/CfgFile";
        folders.defaultFiles = dir.Path() + "/DefaultCfgFile";
        folders.styleSheets = dir.Path() + "/StyleSheets";
        fs::create_directories(folders.cfgFiles);
        fs::copy(std::string(FW_SOURCE_DIR) + "/data/DefaultCfgFile", folders.defaultFiles);
        fs::copy(std::string(FW_SOURCE_DIR) + "/data/StyleSheets", folders.styleSheets);
        types.types[kMac] = SUnitConfigType{"vx5800-default.cfg", 2, 2};
        Start();
    }
    void TearDown() override { Stop(); }
    // Also called from test bodies after Stop(), since the peer port is part of the settings the
    // processor is built with. The default is the standard TFTP port.
    void Start(uint16_t peerPort = 69) {
        CConfigProcessor::SSettings settings;
        // Long enough that a busy machine does not make the unit's first
        // answer look late (a repeated request empties its file again).
        settings.tftp.tickMs = 500;
        settings.tftp.firstLocalPort = 0;
        settings.tftp.defaultPeerPort = peerPort;
        processor = std::make_unique<CConfigProcessor>(folders, &types, settings);
        // A failure here returns from Start() alone. Called through SetUp it also keeps the test
        // body from running.
        ASSERT_TRUE(processor->Start(&agentEnd));
    }
    // The order matters: ask the agent to stop, wait for its end signal, and only then destroy the
    // processor. Without a processor it returns at once, as waiting for a signal nobody will give
    // would hang.
    void Stop() {
        if (!processor) return;
        processor->Stop();
        agentEnd.Wait();
        processor.reset();
    }
    std::string Cfg() const { return processor->ConfigPath(kMac); }

    fwtest::TempDir dir;
    SConfigFolders folders;
    FakeTypes types;
    // Handed to each Start(). Stop() takes the signal of that run, so the same object serves the
    // next one.
    CSemaphoreObject agentEnd{0, 1};
    // Declared after the lookup and the semaphore it points to, so it is destroyed before them.
    std::unique_ptr<CConfigProcessor> processor;
};

// Opens the root element without closing it. Expected texts add either the end element or the SNMP
// template, which brings its own.
const std::string kXmlHead = "<VX_Config_File VersionNumber=\"1.0\" FileId=\"ConfigFile\">\r\n";
// What kLine1 becomes: "::" turns into "_", the leading dots of prefix and suffix go, the type
// number is dropped and a&b is written a&amp;b.
const std::string kObject1 =
    "<Object Name=\"VANTRELIX-DEMO-MIB_vxmSyslogStaticHost\" Prefix=\"1.3.6.1.4.1.4935.20.1.1.6.3\" Suffix=\"0\" "
    "Value=\"a&amp;b\"/>\r\n";

TEST_F(ConfigProcessorTest, SaveUnitConfigWritesTheXmlForm) {
    Put(Cfg(), kLine1);
    // Whatever the form the unit itself takes (1: assignments), the file is
    // the XML form a parser reads.
    for (const int32_t format : {1, 2}) {
        SCOPED_TRACE(format);
        types.types[kMac].format = format;
        ASSERT_EQ(processor->SaveUnitConfig(kMac, false).GetCode(), 0u);
        const std::string xml = Slurp(processor->XmlPath(kMac));
        EXPECT_EQ(xml, kXmlHead + kObject1 + "</VX_Config_File>\r\n");
        std::string why;
        EXPECT_TRUE(IsWellFormedXml(xml, why)) << why;
    }

    // With the SNMP-specific settings the template supplies the end element.
    ASSERT_EQ(processor->SaveUnitConfig(kMac, true).GetCode(), 0u);
    EXPECT_EQ(Slurp(processor->XmlPath(kMac)),
              kXmlHead + kObject1 + Slurp(folders.defaultFiles + "/SnmpGenericTemplate.xml"));

    fs::remove(folders.defaultFiles + "/SnmpGenericTemplate.xml");
    // Unlike a template that is present but malformed, a missing one is reported after the file
    // has been rewritten: head and object are there, the end element is not.
    EXPECT_EQ(processor->SaveUnitConfig(kMac, true).GetCode(), config_result::kSnmpSpecificFailed);
    EXPECT_EQ(Slurp(processor->XmlPath(kMac)), kXmlHead + kObject1);
}

// Widens the ASCII text to 16-bit units, puts extra in place of the '@' and writes each unit in
// the byte order asked for. The text must hold an '@', or insert() throws; extra must hold none,
// or the wrong one is erased. With a mark, U+FEFF leads: bytes FF FE in little-endian, FE FF in
// big-endian.
std::string Utf16(const std::string& ascii, bool bigEndian, bool mark, const std::u16string& extra = u"") {
    std::u16string units(ascii.begin(), ascii.end());
    units.insert(units.find(u'@'), extra);
    units.erase(units.find(u'@'), 1);
    if (mark) units.insert(units.begin(), u'\uFEFF');
    std::string bytes;
    for (char16_t u : units) {
        const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
        bytes += bigEndian ? hi : lo;
        bytes += bigEndian ? lo : hi;
    }
    return bytes;
}

// Whatever bytes the configuration file holds, the saved file is XML that
// Xerces reads, and the value comes out as it went in where XML can carry it.
TEST_F(ConfigProcessorTest, SavedXmlIsWellFormedWhateverTheValuesHold) {
    const std::string line = "VANTRELIX-DEMO-MIB::vxmPortName : .1.3.6.1.4.1.4935.20.1.2.9.1.1.2 : .3 : 4=\"@\"\r\n";
    // Fills the '@' in a copy, so line itself keeps its placeholder for the UTF-16 cases.
    auto with = [&](const std::string& value) {
        std::string text = line;
        return text.replace(text.find('@'), 1, value);
    };
    // U+FFFD, the replacement character, in UTF-8.
    const std::string fffd = "\xEF\xBF\xBD";
    struct Case {
        const char* what;
        std::string cfg;
        std::string value;  // as written in the Value attribute
    };
    // In UTF-8 input each byte that cannot be kept becomes one U+FFFD: the three bytes ED A0 80
    // give three, while in C3 28 only C3 is replaced and "(" stays. U+FFFF is valid UTF-8 but no
    // XML character, so it goes too. A tab is written &#9; because a parser turns a raw tab in an
    // attribute into a space. Literals such as "a\x01" "b" are split so that the b is not read as
    // another hex digit.
    const Case cases[] = {
        {"control characters", with("a\x01" "b\x1F\x0B"), "a" + fffd + "b" + fffd + fffd},
        {"tab kept as a reference", with("a\tb"), "a&#9;b"},
        {"a lone byte of another code page", with("caf\xE9"), "caf" + fffd},
        {"a cut sequence", with("\xC3("), fffd + "("},
        {"an encoded surrogate", with("\xED\xA0\x80"), fffd + fffd + fffd},
        {"U+FFFF", with("\xEF\xBF\xBF"), fffd + fffd + fffd},
        {"valid UTF-8 stays", with("Gr\xC3\xBC\xC3\x9F \xF0\x9F\x98\x80"), "Gr\xC3\xBC\xC3\x9F \xF0\x9F\x98\x80"},
        {"UTF-8 with a mark", "\xEF\xBB\xBF" + with("x"), "x"},
        {"UTF-16LE with a mark", Utf16(line, false, true, u"Gr\u00FC\u00DF \U0001F600"), "Gr\xC3\xBC\xC3\x9F \xF0\x9F\x98\x80"},
        {"UTF-16BE with a mark", Utf16(line, true, true, u"Gr\u00FC\u00DF"), "Gr\xC3\xBC\xC3\x9F"},
        {"UTF-16LE without a mark", Utf16(line, false, false, u"\u00E9t\u00E9"), "\xC3\xA9t\xC3\xA9"},
        {"UTF-16 lone surrogate", Utf16(line, false, true, u"a\xD800" u"b"), "a" + fffd + "b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Put(Cfg(), c.cfg);
        ASSERT_EQ(processor->SaveUnitConfig(kMac, false).GetCode(), 0u);
        const std::string xml = Slurp(processor->XmlPath(kMac));
        std::string why;
        EXPECT_TRUE(IsWellFormedXml(xml, why)) << why << "\n" << xml;
        // The search runs from the suffix to the closing "/>", so anything left over before or
        // after the expected value fails the case.
        EXPECT_NE(xml.find("Suffix=\"3\" Value=\"" + c.value + "\"/>"), std::string::npos) << xml;
    }
}

TEST_F(ConfigProcessorTest, MarkupInNamesIsEscapedAndABrokenTemplateFailsTheSave) {
    // Module A&B<MIB and label x"y put each character that an attribute must escape into the name
    // instead of the value.
    Put(Cfg(), "A&B<MIB::x\"y : .1.3.6.1.4.1.4935.1 : .0 : 4=\"v\"\r\n");
    ASSERT_EQ(processor->SaveUnitConfig(kMac, false).GetCode(), 0u);
    const std::string good = Slurp(processor->XmlPath(kMac));
    std::string why;
    EXPECT_TRUE(IsWellFormedXml(good, why)) << why << "\n" << good;
    EXPECT_NE(good.find("Name=\"A&amp;B&lt;MIB_x&quot;y\""), std::string::npos) << good;

    // A template that does not close what it opens: the save fails and the
    // file saved before stays.
    Put(folders.defaultFiles + "/SnmpGenericTemplate.xml", "<Object Name=\"x\"\r\n</VX_Config_File>\r\n");
    // The malformed text is found before the saved file is replaced, hence the same bytes as after
    // the good save.
    EXPECT_EQ(processor->SaveUnitConfig(kMac, true).GetCode(), config_result::kSavedFileFailed);
    EXPECT_EQ(Slurp(processor->XmlPath(kMac)), good);
}

TEST_F(ConfigProcessorTest, SaveUnitConfigFindsTheUnitsFile) {
    // Unknown unit, or a key that is not a MAC key.
    EXPECT_EQ(processor->SaveUnitConfig("02005EA1B2C4", false).GetCode(), config_result::kFormatNotFound);
    EXPECT_EQ(processor->SaveUnitConfig("../../etc/x", false).GetCode(), config_result::kFormatNotFound);
    // Registered under the lower-case key, so the lookup would succeed: the refusal comes from the
    // form of the key itself.
    types.types["02005ea1b2c3"] = types.types[kMac];
    EXPECT_EQ(processor->SaveUnitConfig("02005ea1b2c3", false).GetCode(), config_result::kFormatNotFound);

    // Neither file: the type's default is copied.
    ASSERT_EQ(processor->SaveUnitConfig(kMac, false).GetCode(), 0u);
    // The default is copied byte for byte under the unit's name first, and the XML is then made
    // from that copy.
    EXPECT_EQ(Slurp(Cfg()), Slurp(folders.defaultFiles + "/vx5800-default.cfg"));
    EXPECT_NE(Slurp(processor->XmlPath(kMac)).find("syslog.example.net"), std::string::npos);

    // An older Mac{MAC}.cfg is renamed once.
    fs::remove(Cfg());
    Put(processor->OldConfigPath(kMac), kLine1);
    ASSERT_EQ(processor->SaveUnitConfig(kMac, false).GetCode(), 0u);
    EXPECT_FALSE(fs::exists(processor->OldConfigPath(kMac)));
    EXPECT_EQ(Slurp(Cfg()), kLine1);

    // A unit type whose default file is missing, or named with a path.
    fs::remove(Cfg());
    // The second name leads to a file that does exist, so it is refused for its path and not for
    // being missing. No attempt may leave a {MAC}.cfg behind, or the next save would take it for
    // the unit's own.
    for (const char* name : {"missing.cfg", "../DefaultCfgFile/vx410-default.cfg", ""}) {
        types.types[kMac].defaultFileName = name;
        EXPECT_EQ(processor->SaveUnitConfig(kMac, false).GetCode(), config_result::kConfigNotFound) << name;
        EXPECT_FALSE(fs::exists(Cfg()));
    }

    // A type whose units take the assignment form (1) still gets the XML form.
    types.types[kMac] = SUnitConfigType{"vx410-default.cfg", 1, 1};
    // No {MAC}.cfg exists at this point, so the newly set type's default is what gets copied and
    // converted.
    ASSERT_EQ(processor->SaveUnitConfig(kMac, false).GetCode(), 0u);
    const std::string xml = Slurp(processor->XmlPath(kMac));
    EXPECT_EQ(xml.substr(0, kXmlHead.size()), kXmlHead);
    EXPECT_NE(xml.find("_vxmSyslogMsgSeverity\""), std::string::npos);
}

TEST_F(ConfigProcessorTest, UploadedValuesBecomeTheLineForm) {
    CMibExclusionTable exclusions;
    exclusions.Insert(2, {".1.3.6.1.4.1.4935.20.1.1.1.1"});
    // Builds one uploaded value. Its full OID is prefix and suffix joined, for example
    // .1.3.6.1.4.1.4935.20.1.1.1.1 and .0, while the exclusion above names the prefix alone.
    auto value = [](const char* label, const char* prefix, const char* suffix, const char* text) {
        CConfigValue v;
        v.SetModule("VANTRELIX-DEMO-MIB");
        v.SetLabel(label);
        v.SetPrefix(prefix);
        v.SetSuffix(suffix);
        v.SetOid(VxCore::CString(std::string(prefix) + suffix));
        v.SetType(4);
        v.SetValue(text);
        return v;
    };
    // If the third text were written as it is, its line breaks would make the rest read as an
    // entry of its own, X::y. It is left out of the file but stays in the list, which is why two
    // values remain.
    CConfigValueList values{value("vxmSyslogStaticHost", ".1.3.6.1.4.1.4935.20.1.1.6.3", ".0", "a&b"),
                            value("vxmFirmware", ".1.3.6.1.4.1.4935.20.1.1.1.1", ".0", "4.2.1"),
                            value("vxmBanner", ".1.3.6.1.4.1.4935.20.1.1.6.9", ".0", "two\r\nlines\"\r\nX::y : .1 : .0 : 4=\"z")};
    Put(processor->OldConfigPath(kMac), kLine2);
    // A successful upload becomes the unit's only file: the older Mac{MAC}.cfg goes, and its
    // kLine2 is not merged in.
    ASSERT_EQ(processor->SaveUploadedConfig(kMac, values).GetCode(), 0u);
    EXPECT_EQ(values.size(), 2u);  // the excluded firmware version is gone
    // The value with line breaks cannot be carried by the line form.
    EXPECT_EQ(Slurp(Cfg()), "VANTRELIX-DEMO-MIB::vxmSyslogStaticHost : .1.3.6.1.4.1.4935.20.1.1.6.3 : .0 : 4=\"a&b\"\r\n");
    EXPECT_FALSE(fs::exists(processor->OldConfigPath(kMac)));

    // Nothing left after the filter, or an unknown unit: the file stays.
    CConfigValueList excluded{value("vxmFirmware", ".1.3.6.1.4.1.4935.20.1.1.1.1", ".0", "4.2.1")};
    // Code 0 here means nothing went wrong, not that a file was written.
    EXPECT_EQ(processor->SaveUploadedConfig(kMac, excluded).GetCode(), 0u);
    CConfigValueList other{value("vxmSyslogStaticHost", ".1.3.6.1.4.1.4935.20.1.1.6.3", ".0", "b")};
    EXPECT_EQ(processor->SaveUploadedConfig("02005EA1B2C4", other).GetCode(), 0u);
    EXPECT_FALSE(fs::exists(processor->ConfigPath("02005EA1B2C4")));
    EXPECT_EQ(Slurp(Cfg()), "VANTRELIX-DEMO-MIB::vxmSyslogStaticHost : .1.3.6.1.4.1.4935.20.1.1.6.3 : .0 : 4=\"a&b\"\r\n");

    // A folder that cannot be written leaves the old file whole.
    ::chmod(folders.cfgFiles.c_str(), 0500);
    const bool enforced = ::access(folders.cfgFiles.c_str(), W_OK) != 0;  // root ignores the mode
    if (enforced) {
        EXPECT_EQ(processor->SaveUploadedConfig(kMac, other).GetCode(), config_result::kCreateUploadFailed);
    }
    ::chmod(folders.cfgFiles.c_str(), 0700);
    EXPECT_NE(Slurp(Cfg()).find("a&b"), std::string::npos);
}

TEST_F(ConfigProcessorTest, DeleteRemovesOneFile) {
    Put(Cfg(), kLine1);
    Put(processor->OldConfigPath(kMac), kLine1);
    // Each call removes a single file, the current name before the older one. A caller that wants
    // both gone must call until kConfigNotFound comes back.
    EXPECT_EQ(processor->DeleteUnitConfigFile(kMac).GetCode(), 0u);
    EXPECT_FALSE(fs::exists(Cfg()));
    EXPECT_TRUE(fs::exists(processor->OldConfigPath(kMac)));
    EXPECT_EQ(processor->DeleteUnitConfigFile(kMac).GetCode(), 0u);
    EXPECT_FALSE(fs::exists(processor->OldConfigPath(kMac)));
    EXPECT_EQ(processor->DeleteUnitConfigFile(kMac).GetCode(), config_result::kConfigNotFound);
    EXPECT_EQ(processor->DeleteUnitConfigFile("../CfgFile").GetCode(), config_result::kConfigNotFound);
}

TEST_F(ConfigProcessorTest, ScriptConversionWithOurStyleSheet) {
    Put(Cfg(), kLine1 + kLine2);
    std::vector<std::string> warnings;
    // The script is made through the XML file, so this call writes both.
    ASSERT_EQ(processor->SaveUnitTgxScript(kMac, &warnings).GetCode(), 0u);
    const std::string script = Slurp(processor->ScriptPath(kMac));
    EXPECT_EQ(script,
              "# Vantrelix unit script\r\n"
              "set vxmSyslogStaticHost \"a&b\"\r\n"
              "#WARNING vxmPortName: a value holding a double quote cannot be written in the script; left out\r\n"
              "# end\r\n");
    ASSERT_EQ(warnings.size(), 1u);
    // A warning is the text after "#WARNING" in the script, with its leading space kept.
    EXPECT_EQ(warnings[0], " vxmPortName: a value holding a double quote cannot be written in the script; left out");
    // The XML file is written whatever the unit type's format.
    EXPECT_EQ(Slurp(processor->XmlPath(kMac)).substr(0, kXmlHead.size()), kXmlHead);

    // A broken style sheet fails and leaves the last good script.
    Put(folders.styleSheets + "/Sip2TgxStyleSheet.xsl", "<xsl:stylesheet version=\"1.0\"");
    EXPECT_EQ(processor->SaveUnitTgxScript(kMac, &warnings).GetCode(), config_result::kScriptFailed);
    // The list is emptied on failure too, so warnings of the run before are not taken for this
    // one's.
    EXPECT_TRUE(warnings.empty());
    EXPECT_EQ(Slurp(processor->ScriptPath(kMac)), script);
    fs::remove(folders.styleSheets + "/Sip2TgxStyleSheet.xsl");
    EXPECT_EQ(processor->SaveUnitTgxScript(kMac, &warnings).GetCode(), config_result::kScriptFailed);

    // No {MAC}.cfg: not found, even with an older file or a default.
    fs::remove(Cfg());
    Put(processor->OldConfigPath(kMac), kLine1);
    // Conversion neither renames an older file nor copies a default, unlike SaveUnitConfig.
    EXPECT_EQ(processor->SaveUnitTgxScript(kMac, &warnings).GetCode(), config_result::kConfigNotFound);
}

TEST_F(ConfigProcessorTest, SendGoesToTheUnitsTftpServer) {
    struct Case {
        int32_t format;
        std::string expected;
    };
    // Both inputs are the same two lines. Form 1 keeps a&b and puts a backslash before the inner
    // quotes; form 2 escapes both the XML way. The form is the call's argument, whatever the
    // lookup holds.
    const Case cases[] = {
        {1, "vxmSyslogStaticHost=\"a&b\"\r\nvxmPortName=\"say \\\"x\\\"\"\r\n"},
        {2, kXmlHead + kObject1 +
                "<Object Name=\"VANTRELIX-DEMO-MIB_vxmPortName\" Prefix=\"1.3.6.1.4.1.4935.20.1.2.9.1.1.2\" "
                "Suffix=\"3\" Value=\"say &quot;x&quot;\"/>\r\n</VX_Config_File>\r\n"},
    };
    for (const Case& c : cases) {
        fwtest::TftpPeer peer;
        ASSERT_TRUE(peer.Start());
        // The peer's port is known only once it runs, and the processor takes it at construction,
        // so the processor is restarted for each peer.
        Stop();
        Start(peer.Port());
        Put(Cfg(), kLine1 + kLine2);
        // Returns no result: whether the send worked shows only in what the peer receives.
        processor->SendUnitConfigFile(kMac, peer.Address(), c.format, "vx5800-default.cfg");
        std::string received;
        ASSERT_TRUE(peer.WaitForFile(std::string(kMac) + ".cfg", c.expected.size(), received)) << c.format;
        EXPECT_EQ(received, c.expected);
        // The peer may have the last byte before the agent has closed the transfer, so the count
        // is polled. Waiting here also ends the transfer before the peer goes away.
        EXPECT_TRUE(fwtest::Eventually([&] { return processor->Agent().GetPendingCount() == 0; }));
    }
    // The default file when the unit has none.
    fwtest::TftpPeer peer;
    ASSERT_TRUE(peer.Start());
    Stop();
    Start(peer.Port());
    fs::remove(Cfg());
    // The default named in the call is sent, not the vx5800 one the lookup holds for this unit.
    processor->SendUnitConfigFile(kMac, peer.Address(), 1, "vx410-default.cfg");
    const std::string expected =
        "vxmSyslogMsgSeverity=\"4\"\r\nvxmSyslogUseDhcp=\"0\"\r\nvxmSyslogStaticPort=\"514\"\r\n"
        "vxmSyslogStaticHost=\"192.0.2.10\"\r\n";
    std::string received;
    ASSERT_TRUE(peer.WaitForFile(std::string(kMac) + ".cfg", expected.size(), received));
    EXPECT_EQ(received, expected);
}

}  // namespace
