// The export tool's job on real data sources of the suite's engine.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>

#include "platform/protect/Protect.h"
#include "tests/db/DbTestSupport.h"
#include "tests/fixtures/process/ChildProcess.h"
#include "tests/fixtures/qt/ScriptedPrompter.h"
#include "common/qt/Prompter.h"
#include "tools/export/ExportFile.h"
#include "tools/export/ExportJob.h"
#include "tools/export/ExportWindow.h"

namespace {

// Two hex digits make one byte: "d007" gives 0xd0 0x07. A single digit left over at the end is
// dropped, and stoi throws when a pair does not start with a hex digit.
std::string Hex(const std::string& text) {
    std::string bytes;
    for (size_t i = 0; i + 1 < text.size(); i += 2) bytes.push_back(static_cast<char>(std::stoi(text.substr(i, 2), nullptr, 16)));
    return bytes;
}

// The data file of the two preference rows and two unit rows the tests
// insert, with -s and -u.
const std::string kExpectedFile = Hex(
    "01000000"
    // SNMP_PREF_ID 1: SNMPv2c, "private", no SNMPv3 values
    "01000000" "a1000000" "01000000" "d0070000" "02000000" "07" "70726976617465" "0a000000" "00000000" "00" "00"
    "ffffffff" "00" "ffffffff" "00" "ffffffff"
    // SNMP_PREF_ID 6: SNMPv3 with authentication and privacy
    "06000000" "213f0000" "03000000" "f4010000" "03000000" "03" "707562" "05000000" "01000000" "07" "667761646d696e"
    "03" "637478" "01000000" "09" "617574682d70617373" "00000000" "09" "707269762d70617373" "03000000"
    // terminator preference record (45 bytes)
    "ffffffff" "00000000" "00000000" "00000000" "00000000" "00" "00000000" "00000000" "00" "00" "00000000" "00"
    "00000000" "00" "00000000"
    // units 1 (supported) and 2 (not), then the terminator
    "01000000" "01000000" "02000000" "00000000" "ffffffff" "00000000");

// Stands in for the window and keeps what the job reports. The map holds the last text set for
// each row, so tests see the final state, and an empty map means the job ended before it touched a
// row.
class CRecordingProgress : public IExportProgress {
public:
    void SetTitle(const std::string& title) override { titles.push_back(title); }
    void SetRowText(ERow row, EText text) override { rows[row] = text; }
    void StepIt() override { ++steps; }

    std::map<ERow, EText> rows;
    std::vector<std::string> titles;
    int steps = 0;
};

// Gives each test two data sources with known rows that match kExpectedFile, and an empty folder
// for the data file and the log. Jobs run inside the test process through Run; the reading helpers
// open the data sources anew, so they see what was committed.
class ExportTest : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        // The slash at the end matters: the text after the last slash is taken as the start of the
        // file names, not as a folder, as the "prefix-" case of the command line tests shows.
        m_dir = RootPath() + "/exports/";
        std::filesystem::create_directories(m_dir);
        // These numbers appear in kExpectedFile low byte first: port 161 as a1000000, time-out
        // 2000 as d0070000, and -1 as ffffffff. Change both places together.
        InsertPref({1, 161, 1, 2000, 2, std::string("private"), 10, 0, std::string(), std::string(), -1,
                    std::string(), -1, std::string(), -1});
        // Port 16161 is 0x3f21, in the file as 213f0000. The secrets go into the table as plain
        // text here; an import stores them protected.
        InsertPref({6, 16161, 3, 500, 3, std::string("pub"), 5, 1, std::string("fwadmin"), std::string("ctx"), 1,
                    std::string("auth-pass"), 0, std::string("priv-pass"), 3});
        // Type 1 is supported and type 2 is not, so the flags differ and an import that mixed up
        // the two rows would be noticed.
        for (int32_t id : {1, 2})
            Exec(App(),
                 "INSERT INTO \"UNIT_IDENTITY\" (\"UNIT_ID\", \"MIB_VERSION_ID\", \"PRODUCT_ID\", \"SNMP_PREF_ID\", "
                 "\"UNIT_DESCRIPTION\", \"UNIT_DEFAULT_NAME_CONFIG_FILE\", \"UNIT_FORMAT_CONFIG_FILE\", "
                 "\"UNIT_SUPPORTED\") VALUES (?, 1, 1, 1, ?, '', 0, ?)",
                 {id, std::string("type ") + std::to_string(id), id == 1 ? 1 : 0});
        // One unit and one group make it visible whether an import cleared or kept the operator's
        // tables: their counts drop to 0 or stay at 1.
        Exec(User(), "INSERT INTO \"UNIT_COLLECTION\" (\"UNIT_MAC_ADDRESS\", \"UNIT_ID\") VALUES ('02005EA1B2C3', 1)");
        Exec(User(), "INSERT INTO \"GROUP_INFO\" (\"NAME\") VALUES ('north')");
    }

    void InsertPref(const std::vector<Value>& values) {
        Exec(App(),
             "INSERT INTO \"SNMP_PREF_GENERAL\" (\"SNMP_PREF_ID\", \"REMOTE_PORT\", \"SNMP_VERSION\", \"TIMEOUT\", "
             "\"RETRIES\", \"COMMUNITY_NAME\", \"MAX_REPETITION\", \"NON_REPETEARS\", \"SECURITY_NAME\", "
             "\"CONTEXT_NAME\", \"AUTH_PROTOCOL\", \"AUTH_PASSWORD\", \"PRIV_PROTOCOL\", \"PRIV_PASSWORD\", "
             "\"SECURITY_LEVEL\") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
             values);
    }

    // Each letter of `flags` is the program option of the same name, in any order. "sug" applies
    // both sections and keeps the groups, so the unit collection is still cleared.
    CExportJobSettings Settings(bool exportJob, const std::string& flags) const {
        CExportJobSettings s;
        s.bExport = exportJob;
        s.appDataSource = App();
        s.userDataSource = User();
        s.directory = m_dir;
        s.keepUnits = flags.find('c') != std::string::npos;
        s.keepGroups = flags.find('g') != std::string::npos;
        s.snmpPrefs = flags.find('s') != std::string::npos;
        s.unitsSupported = flags.find('u') != std::string::npos;
        return s;
    }

    // Builds a fresh job for each run. The local recorder takes the reports when the caller does
    // not want them.
    bool Run(const CExportJobSettings& settings, CRecordingProgress* progress = nullptr) {
        CRecordingProgress local;
        CExportJob job(settings, progress ? *progress : local);
        return settings.bExport ? job.RunExport() : job.RunImport();
    }

    std::string DataFile() const { return BuildDataFileName(m_dir, App()); }
    // The log is continued from run to run, so a search can also hit lines of an earlier job in
    // the same test.
    std::string Log() const { return fwtest::ReadFile(BuildLogFileName(m_dir)); }

    // What the tools would read back: the rows through the table layer.
    std::vector<CSnmpPrefRecord> Prefs() {
        CDatabase database;
        database.Open(App());
        CExportSnmpPrefRecordSet records(&database);
        // Sorted by id, so index 0 is record 1 and index 1 is record 6, and two readings can be
        // compared by position. Secrets come back readable from this layer even when the table
        // holds them protected.
        records.SetSort("SNMP_PREF_ID");
        records.Open();
        std::vector<CSnmpPrefRecord> rows;
        for (; !records.IsEOF(); records.MoveNext()) rows.push_back(records.GetRow());
        return rows;
    }
    // One text per unit type in order of id, {"1", "0"} after SetUp.
    std::vector<std::string> Supported() { return Column(App(), "SELECT \"UNIT_SUPPORTED\" FROM \"UNIT_IDENTITY\" ORDER BY \"UNIT_ID\""); }

    // Makes the tables differ from an exported file, so a later import has something to restore.
    // The flags are swapped, {1, 0} to {0, 1}, so a second call would swap them back, while the
    // community and the time-out stay changed.
    void ChangeReferenceRows() {
        Exec(App(), "UPDATE \"SNMP_PREF_GENERAL\" SET \"COMMUNITY_NAME\" = 'changed', \"TIMEOUT\" = 1");
        Exec(App(), "UPDATE \"UNIT_IDENTITY\" SET \"UNIT_SUPPORTED\" = 1 - \"UNIT_SUPPORTED\"");
    }

    std::string m_dir;
};

int Mode(const std::string& path) {
    struct stat st {};
    // Only the permission bits are kept, for comparison with values such as 0600. A path that
    // cannot be read gives -1, which equals no mode.
    return ::stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 0777) : -1;
}

// The lengths sit on both sides of each change of form. Up to 254 one byte holds the length; from
// 255 an ff byte and 16 bits follow; from 65534 ff ffff and 32 bits. 65534 cannot use the 16-bit
// form, because ff feff is the mark of a wide string. 70000 is 0x11170, written 70110100.
TEST(ExportArchive, CountedStringsTakeThePrefixOfTheirLength) {
    const struct {
        size_t length;
        std::string prefix;
    } cases[] = {
        {0, Hex("00")},
        {254, Hex("fe")},
        {255, Hex("ffff00")},
        {65533, Hex("fffdff")},
        {65534, Hex("ffffff" "feff0000")},
        {70000, Hex("ffffff" "70110100")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        CArchiveWriter writer;
        const std::string text(c.length, 'x');
        writer.WriteString(text);
        EXPECT_EQ(writer.Bytes(), c.prefix + text);
        CArchiveReader reader(writer.Bytes());
        EXPECT_EQ(reader.ReadString(), text);
        // The reader must have consumed prefix and text exactly, or the next field of a real file
        // would be read from the wrong place.
        EXPECT_TRUE(reader.AtEnd());
    }
}

TEST(ExportArchive, WideStringsAreReadAsUtf8AndShortDataThrows) {
    CArchiveReader wide(Hex("fffeff" "03" "41006900ac20"));  // "Ai€" in 16-bit units
    EXPECT_EQ(wide.ReadString(), "Ai\xE2\x82\xAC");
    // Each input ends too early: a length of 5 with 3 characters, a 16-bit length with one byte, a
    // 32-bit number with three bytes, and a wide string of 2 units with one present.
    for (const std::string& bytes : {Hex("05414243"), Hex("ff10"), Hex("010000"), Hex("fffeff" "02" "4100")}) {
        CArchiveReader reader(bytes);
        // Only the number case is 3 bytes long; the others have 4, 2 and 6, so the size picks the
        // reading function. The casts give both branches the same type.
        EXPECT_THROW(bytes.size() == 3 ? (void)reader.ReadLong() : (void)reader.ReadString(), CArchiveException);
    }
}

// Options are neither bundled nor shortened: "-cg" is not -c with -g, "-import" is not -i, and a
// blank after "-c" is enough to refuse it. The refused argument is handed back word for word.
TEST(ExportCommandLine, OptionsMatchExactlyAndValuesReplace) {
    struct Case {
        std::vector<std::string> args;
        bool ok;
        std::string bad;
    } cases[] = {
        {{"-oa:A", "-ou:U", "-d:/x/", "-i", "-c", "-g", "-s", "-u"}, true, ""},
        {{"-cg"}, false, "-cg"},
        {{"-import"}, false, "-import"},
        {{"-s", "-x"}, false, "-x"},
        {{"-c "}, false, "-c "},
        {{"--headless", "-oa:"}, true, ""},
    };
    for (const Case& c : cases) {
        CExportJobSettings s;
        std::string bad;
        EXPECT_EQ(ParseExportCommandLine(c.args, s, bad), c.ok) << c.args[0];
        EXPECT_EQ(bad, c.bad);
    }
    // Options absent from this line must stay off, which is why -g, -s and --headless are left out
    // of it.
    CExportJobSettings s;
    std::string bad;
    ASSERT_TRUE(ParseExportCommandLine({"-oa:First", "-oa:", "-oa:Second", "-d:/a/", "-i", "-c", "-u"}, s, bad));
    EXPECT_EQ(s.appDataSource, "Second");  // a later value replaces, an empty one is ignored
    EXPECT_FALSE(s.bExport);
    EXPECT_TRUE(s.keepUnits && s.unitsSupported);
    EXPECT_FALSE(s.keepGroups || s.snmpPrefs || s.headless);
}

// A data source name ends up in a connection string, where a semicolon or brace could add
// attributes such as a driver or user. Names with these characters or with a path are refused.
TEST(ExportCommandLine, NamesThatCouldCarryConnectionAttributesAreRefused) {
    fwtest::TempDir folder;
    const std::string d = folder.Path() + "/";
    // An ordinary file, so that "file/x" has a parent that exists but is not a folder.
    std::ofstream(folder.Path() + "/file") << "x";
    const struct {
        std::string app, user, dir, error;
        // True unless a case says otherwise, so one row alone tests the export with nothing
        // selected.
        bool sections = true;
    } cases[] = {
        {"A", "U", d, ""},
        {"A", "U", d + "prefix-", ""},
        {"A", "U", d, "Nothing to export: give -s (SNMP preferences), -u (units supported) or both", false},
        {"A", "U", d + "none/", "Invalid Directory: the folder " + d + "none/ cannot be used: No such file or directory"},
        {"A", "U", d + "file/x", "Invalid Directory: the folder " + d + "file/ cannot be used: Not a directory"},
        {"", "U", "/d/", "Invalid Application Database Name (ODBC)"},
        {"A;Driver=x", "U", "/d/", "Invalid Application Database Name (ODBC)"},
        {"{A}", "U", "/d/", "Invalid Application Database Name (ODBC)"},
        {"../A", "U", "/d/", "Invalid Application Database Name (ODBC)"},
        {"A", "U;UID=postgres", "/d/", "Invalid User Database Name (ODBC)"},
        {"A", "", "/d/", "Invalid User Database Name (ODBC)"},
        {"A", "U", "", "Invalid Directory"},
    };
    // An empty result means accepted. The cases with a bad name also have the folder "/d/", and
    // the message expected is the one about the name, so names are checked before the folder.
    // CheckNames alone is called; no job runs.
    for (const auto& c : cases) {
        CExportJobSettings s;
        s.appDataSource = c.app;
        s.userDataSource = c.user;
        s.directory = c.dir;
        s.snmpPrefs = c.sections;
        CRecordingProgress progress;
        EXPECT_EQ(CExportJob(s, progress).CheckNames(), c.error) << c.app << " " << c.user << " " << c.dir;
    }
}

// Export, change the tables, import, then export again. The first file is compared with fixed
// bytes, which pins the format. The second shows that nothing was lost on the way through the
// tables.
TEST_F(ExportTest, ExportWritesTheExpectedBytesAndRoundTrips) {
    CRecordingProgress progress;
    ASSERT_TRUE(Run(Settings(true, "su"), &progress)) << Log();
    EXPECT_EQ(fwtest::ReadFile(DataFile()), kExpectedFile);
    // Both files are readable and writable by their owner alone.
    EXPECT_EQ(Mode(DataFile()), 0600);
    EXPECT_EQ(Mode(BuildLogFileName(m_dir)), 0600);
    // One step for each of the four rows, also in an export, which has nothing to clear for units
    // and groups.
    EXPECT_EQ(progress.steps, 4);
    for (auto row : {IExportProgress::kRowUnits, IExportProgress::kRowGroups, IExportProgress::kRowSnmpPrefs,
                     IExportProgress::kRowUnitsSupported})
        EXPECT_EQ(progress.rows[row], IExportProgress::kDone);

    const std::vector<CSnmpPrefRecord> before = Prefs();
    const std::vector<std::string> supportedBefore = Supported();
    // Without this change the import could do nothing and the comparisons below would still hold.
    ChangeReferenceRows();
    ASSERT_TRUE(Run(Settings(false, "su"))) << Log();
    const std::vector<CSnmpPrefRecord> after = Prefs();
    // Has to stop the test when it fails, since the loop indexes both vectors with the same i.
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); ++i) {
        EXPECT_EQ(after[i].m_COMMUNITY_NAME, before[i].m_COMMUNITY_NAME);
        EXPECT_EQ(after[i].m_TIMEOUT, before[i].m_TIMEOUT);
        EXPECT_EQ(after[i].m_PRIV_PASSWORD, before[i].m_PRIV_PASSWORD);
    }
    EXPECT_EQ(Supported(), supportedBefore);
    // The file carries the secrets in clear (it moves between machines); the
    // table holds them protected again.
    const std::vector<std::string> stored =
        Column(App(), "SELECT \"PRIV_PASSWORD\" FROM \"SNMP_PREF_GENERAL\" WHERE \"SNMP_PREF_ID\" = 6");
    ASSERT_EQ(stored.size(), 1u);
    // Read straight from the column, past the table layer that Prefs uses, because that layer
    // hands out the readable value.
    EXPECT_TRUE(fw::protect::IsProtected(stored[0]));
    // Exported again, the restored rows give the same file.
    ASSERT_TRUE(Run(Settings(true, "su")));
    // Protecting the secrets on import must not change what an export writes.
    EXPECT_EQ(fwtest::ReadFile(DataFile()), kExpectedFile);
    const std::string log = Log();
    // One log holds the lines of the export and of the import, so both are searched for in the
    // same text.
    for (const char* line : {"] ===Begin Export=== \n", "] Open Database VxFleetwardenAppData: Success \n",
                             "] ===End Export Success=== \n", "] ===Import=== \n", "] Units collection Success \n",
                             "] Groups/Hierarchies/Filters Success \n", "] ===End Import Success=== \n"})
        EXPECT_NE(log.find(line), std::string::npos) << line;
}

TEST_F(ExportTest, SectionsFollowTheirOptions) {
    // -u only: the preference section is its terminator alone.
    ASSERT_TRUE(Run(Settings(true, "u")));
    const std::string unitsOnly = fwtest::ReadFile(DataFile());
    // kExpectedFile ends with the 45-byte terminator of the preferences and 24 bytes of units.
    // With the 4 bytes at the start, 73 of the 201 bytes remain.
    EXPECT_EQ(unitsOnly, kExpectedFile.substr(0, 4) + kExpectedFile.substr(kExpectedFile.size() - 24 - 45));
    // Importing that file with -s only reads past the unit records and changes nothing.
    ChangeReferenceRows();
    const std::vector<std::string> changed = Supported();
    // The file holds no preference record, and -s still succeeds. This differs from a file whose
    // records match no row, which is refused. -c and -g keep the operator's tables out of it.
    ASSERT_TRUE(Run(Settings(false, "scg"))) << Log();
    EXPECT_EQ(Supported(), changed);
    EXPECT_EQ(Prefs().at(0).m_COMMUNITY_NAME, "changed");

    // Neither -s nor -u: nothing is opened and no file is written.
    std::filesystem::remove(DataFile());
    // The log already holds the lines of two runs that did open the data sources, so the search
    // below starts at this length.
    const size_t logged = Log().size();
    CRecordingProgress progress;
    ASSERT_TRUE(Run(Settings(true, ""), &progress));
    EXPECT_FALSE(std::filesystem::exists(DataFile()));
    // The bar still reaches its end when no section is selected.
    EXPECT_EQ(progress.steps, 4);
    EXPECT_EQ(Log().find("Open Database", logged), std::string::npos);
}

TEST_F(ExportTest, KeepOptionsChooseWhichOperatorTablesAreCleared) {
    ASSERT_TRUE(Run(Settings(true, "su")));
    // The numbers are the rows left after the import. The last case shows that an import without
    // any option still clears both operator tables, while "cg" alone changes nothing.
    const struct {
        std::string flags;
        int units;
        int groups;
    } cases[] = {{"su", 0, 0}, {"suc", 1, 0}, {"sug", 0, 1}, {"sucg", 1, 1}, {"cg", 1, 1}, {"", 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        // Brings each pass back to one unit and one group, whatever the case before it left.
        Exec(User(), "DELETE FROM \"UNIT_COLLECTION\"");
        Exec(User(), "DELETE FROM \"GROUP_INFO\"");
        Exec(User(), "INSERT INTO \"UNIT_COLLECTION\" (\"UNIT_MAC_ADDRESS\", \"UNIT_ID\") VALUES ('02005EA1B2C3', 1)");
        Exec(User(), "INSERT INTO \"GROUP_INFO\" (\"NAME\") VALUES ('north')");
        CRecordingProgress progress;
        EXPECT_TRUE(Run(Settings(false, c.flags), &progress)) << Log();
        EXPECT_EQ(Count(User(), "UNIT_COLLECTION"), c.units);
        EXPECT_EQ(Count(User(), "GROUP_INFO"), c.groups);
        EXPECT_EQ(progress.steps, 4);
        // A kept section says so; only what was cleared is "Done".
        EXPECT_EQ(progress.rows[IExportProgress::kRowUnits], c.units ? IExportProgress::kKept : IExportProgress::kDone);
        EXPECT_EQ(progress.rows[IExportProgress::kRowGroups],
                  c.groups ? IExportProgress::kKept : IExportProgress::kDone);
        // -s and -u come together in these cases, so looking for either letter tells whether the
        // preference section was applied.
        const bool applied = c.flags.find_first_of("su") != std::string::npos;
        EXPECT_EQ(progress.rows[IExportProgress::kRowSnmpPrefs],
                  applied ? IExportProgress::kDone : IExportProgress::kKept);
    }
}

// Each damaged file is imported over tables that differ from it. An import that wrote one section
// or cleared a table before it had checked the whole file would therefore show in the comparisons.
TEST_F(ExportTest, ABadFileLeavesEveryTableAsItWas) {
    ASSERT_TRUE(Run(Settings(true, "su")));
    std::string otherSet = kExpectedFile;
    // 0x63 is 99. Offset 4 is the id of the first preference record, right after the file's
    // opening 4 bytes.
    otherSet[4] = 0x63;  // the preference rows of ids 99 and 102 exist nowhere
    // The first record is 52 bytes long, so the second id stands at offset 56; 0x66 is 102.
    otherSet[4 + 52] = 0x66;
    // The last 24 bytes are three unit records of 8 bytes: 0x50 replaces id 1 with 80, and the
    // line below replaces id 2 with 81.
    otherSet[otherSet.size() - 24] = 0x50;  // nor units 80 and 81
    otherSet[otherSet.size() - 16] = 0x51;
    // Byte 70 lies 14 bytes into the second preference record. Cutting 5 of the 201 bytes leaves
    // 196, which ends 3 bytes into the last unit record, so the preferences still load and the
    // failure is reported for the units.
    const struct {
        const char* label;
        std::string bytes;
        std::string logLine;
    } cases[] = {
        {"truncated", kExpectedFile.substr(0, 70), "Load SNMP Preferences Failed : Archive Exception - "},
        {"cut in the unit section", kExpectedFile.substr(0, kExpectedFile.size() - 5),
         "Load Units Supported Failed : Archive Exception - "},
        {"count 0", Hex("00000000") + kExpectedFile.substr(4), "===End Import Failed==="},
        {"bytes after the end", kExpectedFile + "x", "Load Units Supported Failed : Archive Exception - 1 bytes"},
        {"another table set", otherSet, "no record of the file matches a row of SNMP_PREF_GENERAL"},
        {"empty", std::string(), "Load SNMP Preferences Failed : Archive Exception - "},
    };
    // Done before the state is saved, so "as it was" means the changed rows and not the ones in
    // the file.
    ChangeReferenceRows();
    const std::vector<CSnmpPrefRecord> prefs = Prefs();
    const std::vector<std::string> supported = Supported();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::ofstream(DataFile(), std::ios::binary | std::ios::trunc) << c.bytes;
        CRecordingProgress progress;
        EXPECT_FALSE(Run(Settings(false, "su"), &progress));
        EXPECT_EQ(Count(User(), "UNIT_COLLECTION"), 1);
        EXPECT_EQ(Count(User(), "GROUP_INFO"), 1);
        EXPECT_EQ(Prefs().at(0).m_COMMUNITY_NAME, prefs.at(0).m_COMMUNITY_NAME);
        EXPECT_EQ(Supported(), supported);
        // Both sections are marked as failed, even when the fault is in just one of them, because
        // neither was applied.
        EXPECT_EQ(progress.rows[IExportProgress::kRowSnmpPrefs], IExportProgress::kFailed);
        EXPECT_EQ(progress.rows[IExportProgress::kRowUnitsSupported], IExportProgress::kFailed);
        // The clearing may not be reported as done, since the rows are still there.
        EXPECT_NE(progress.rows[IExportProgress::kRowUnits], IExportProgress::kDone);
        EXPECT_NE(Log().find(c.logLine), std::string::npos);
    }
}

TEST_F(ExportTest, AFailedClearingRollsTheWholeImportBack) {
    ASSERT_TRUE(Run(Settings(true, "su")));
    ChangeReferenceRows();
    // Makes the clearing fail midway: by the order the tool lists its tables in, the unit tables
    // are emptied before GROUP_INSTANCE is reached.
    Exec(User(), "DROP TABLE \"GROUP_INSTANCE\"");
    CRecordingProgress progress;
    EXPECT_FALSE(Run(Settings(false, "su"), &progress));
    EXPECT_EQ(Count(User(), "UNIT_COLLECTION"), 1);  // its delete ran, then was rolled back
    EXPECT_EQ(Count(User(), "GROUP_INFO"), 1);
    // The reference rows live in the other data source, and they must be taken back together with
    // the operator's tables.
    EXPECT_EQ(Prefs().at(0).m_COMMUNITY_NAME, "changed");
    EXPECT_EQ(progress.rows[IExportProgress::kRowGroups], IExportProgress::kFailed);
    // The units were deleted without an error, but the rollback undid that, so their row may not
    // end as done.
    EXPECT_EQ(progress.rows[IExportProgress::kRowUnits], IExportProgress::kFailed);
    const std::string log = Log();
    EXPECT_NE(log.find("Delete Table GROUP_INSTANCE: Failed : "), std::string::npos);
    EXPECT_EQ(log.find("Groups/Hierarchies/Filters Success"), std::string::npos);
    EXPECT_NE(log.find("Import rolled back"), std::string::npos);
}

TEST_F(ExportTest, AFailedExportKeepsTheLastGoodFile) {
    ASSERT_TRUE(Run(Settings(true, "su")));
    // The preferences can still be read, so the export fails in its second section, after part of
    // its data has been gathered.
    Exec(App(), "DROP TABLE \"UNIT_IDENTITY\"");
    CRecordingProgress progress;
    EXPECT_FALSE(Run(Settings(true, "su"), &progress));
    // The earlier file is untouched, byte for byte, though the failed run had the same file name
    // to write to.
    EXPECT_EQ(fwtest::ReadFile(DataFile()), kExpectedFile);
    EXPECT_EQ(progress.rows[IExportProgress::kRowSnmpPrefs], IExportProgress::kDone);
    EXPECT_EQ(progress.rows[IExportProgress::kRowUnitsSupported], IExportProgress::kFailed);
    EXPECT_NE(Log().find("Save Units Supported Failed : Database Exception - "), std::string::npos);
    // Counts names beginning with .fwnexport, the temporary files of an export; the failed run
    // must have removed its own.
    int temps = 0;
    for (const auto& entry : std::filesystem::directory_iterator(m_dir))
        temps += entry.path().filename().string().rfind(".fwnexport", 0) == 0;
    EXPECT_EQ(temps, 0);
}

// The log comes first: when its folder is missing, the job ends before it reports a row or clears
// a table.
TEST_F(ExportTest, TheLogCannotBeOpenedAndNothingIsTouched) {
    CExportJobSettings s = Settings(false, "su");
    s.directory = RootPath() + "/missing-folder/";
    CRecordingProgress progress;
    EXPECT_FALSE(Run(s, &progress));
    EXPECT_TRUE(progress.rows.empty());
    EXPECT_EQ(Count(User(), "UNIT_COLLECTION"), 1);
}

// ---- the program ----------------------------------------------------------------

class ExportProgramTest : public ExportTest {
protected:
    // Runs the real program instead of the job class and collects its exit code and both outputs.
    // By default the child sees no display, so it takes its headless path; `display` gives it Qt's
    // offscreen platform, on which a window could open.
    fwtest::Outcome Program(std::vector<std::string> args, bool display = false,
                            const std::vector<std::string>& extraEnv = {}) {
        args.insert(args.begin(), {FWNEXPORT_BIN, "--root", RootPath()});
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            std::string v = *e;
            // Taken out so that the result does not depend on the desktop the tests are run from.
            // rfind with position 0 tests for a prefix only.
            if (v.rfind("DISPLAY=", 0) == 0 || v.rfind("WAYLAND_DISPLAY=", 0) == 0 ||
                v.rfind("QT_QPA_PLATFORM=", 0) == 0)
                continue;
            env.push_back(v);
        }
        if (display) env.push_back("QT_QPA_PLATFORM=offscreen");
        env.insert(env.end(), extraEnv.begin(), extraEnv.end());
        fwtest::TempDir outDir;
        const std::string out = outDir.Path() + "/out", err = outDir.Path() + "/err";
        fwtest::Outcome o;
        // The shell only redirects the output; exec then replaces it, so the exit status and a
        // kill signal are those of the tool itself. The last "sh" fills $0, and the arguments
        // appended after it become "$@".
        std::vector<std::string> argv = {"/bin/sh", "-c", "exec \"$@\" >" + out + " 2>" + err, "sh"};
        argv.insert(argv.end(), args.begin(), args.end());
        fwtest::SpawnOptions options;
        // A pointer to the local vector, which stays alive until the child has ended below.
        options.env = &env;
        o.exitCode = fwtest::WaitForExit(fwtest::Spawn(argv, options));
        o.out = fwtest::ReadFile(out);
        o.err = fwtest::ReadFile(err);
        return o;
    }
};

// Both data sources in one line: the preference rows, the unit types'
// selection, and how many units and groups there are.
std::string StateOf(const std::vector<CSnmpPrefRecord>& prefs, const std::vector<std::string>& supported, int units,
                    int groups) {
    // After SetUp this gives "1:private:2000 6:pub:500 10 units 1 groups 1". One string lets a
    // whole state be compared at once and printed in full when it differs.
    std::string text;
    for (const CSnmpPrefRecord& r : prefs)
        text += std::to_string(r.m_SNMP_PREF_ID) + ":" + r.m_COMMUNITY_NAME + ":" + std::to_string(r.m_TIMEOUT) + " ";
    for (const std::string& flag : supported) text += flag;
    return text + " units " + std::to_string(units) + " groups " + std::to_string(groups);
}

// The tool killed at each step of an import: both data sources stay as they
// were, or a journal stays that only the next import completes.
TEST_F(ExportProgramTest, AnImportKilledAtAnyStepIsLeftUndoneOrCompletedByTheNextRun) {
    const std::string d = "-d:" + m_dir;
    const std::string oa = std::string("-oa:") + App(), ou = std::string("-ou:") + User();
    ASSERT_EQ(Program({oa, ou, d, "-s", "-u"}).exitCode, 0);
    const std::string dataFile = fwtest::ReadFile(DataFile());
    // The state a completed import must reach, built before anything is changed: the reference
    // rows as exported, with no units and no groups.
    const std::string after = StateOf(Prefs(), Supported(), 0, 0);
    auto current = [&] { return StateOf(Prefs(), Supported(), Count(User(), "UNIT_COLLECTION"), Count(User(), "GROUP_INFO")); };
    // The journal divides the cases. Killed before it exists, the import has changed nothing;
    // killed later, the journal stays, whichever of the two commits had been made.
    const struct {
        const char* step;
        bool journal;
    } cases[] = {{"prepared", false}, {"journal", true}, {"app-committed", true}, {"user-committed", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        Exec(App(), "UPDATE \"SNMP_PREF_GENERAL\" SET \"COMMUNITY_NAME\" = 'changed', \"TIMEOUT\" = 1");
        // Sets the flags from the id and not from their old value: id 1 gets 0 and id 2 gets 1.
        // The result is the same whether the pass before left them changed or restored.
        Exec(App(), "UPDATE \"UNIT_IDENTITY\" SET \"UNIT_SUPPORTED\" = 1 - \"UNIT_ID\" % 2");
        // The row is still there after a pass that was left undone, and gone after one that was
        // completed, so it is inserted only when missing.
        if (Count(User(), "UNIT_COLLECTION") == 0)
            Exec(User(), "INSERT INTO \"UNIT_COLLECTION\" (\"UNIT_MAC_ADDRESS\", \"UNIT_ID\") VALUES ('02005EA1B2C3', 1)");
        if (Count(User(), "GROUP_INFO") == 0) Exec(User(), "INSERT INTO \"GROUP_INFO\" (\"NAME\") VALUES ('north')");
        // In the pass without a journal the export further down succeeds and overwrites this file
        // with the changed rows, so each pass puts the original bytes back.
        std::ofstream(DataFile(), std::ios::binary | std::ios::trunc) << dataFile;
        // Otherwise the "Committed" lines of an earlier pass would be found in this one.
        std::filesystem::remove(BuildLogFileName(m_dir));
        const std::string before = current();
        // If both states were equal, a completed import could not be told from one left undone.
        ASSERT_NE(before, after);

        // The variable names the step at which the tool is to be killed.
        fwtest::Outcome o = Program({oa, ou, d, "-i", "-s", "-u"}, false, {std::string("FWNEXPORT_KILL_AT=") + c.step});
        EXPECT_EQ(o.exitCode, 128 + SIGKILL);
        EXPECT_EQ(std::filesystem::exists(ImportJournalPath()), c.journal);
        if (!c.journal) {
            EXPECT_EQ(current(), before);
        }
        // The log says what went in, and never "rolled back" for a commit made.
        const std::string log = Log();
        EXPECT_EQ(log.find("rolled back"), std::string::npos) << log;
        // The application data source is committed first, so its line must also be in the log when
        // the kill came after the second commit.
        const bool appCommitted = std::string(c.step) == "app-committed" || std::string(c.step) == "user-committed";
        // Compares "found" with "expected", so the line must be missing in the other cases, not
        // merely present in these.
        EXPECT_EQ(log.find(std::string("Committed ") + App() + ": SNMP preferences, units supported") != std::string::npos,
                  appCommitted) << log;
        EXPECT_EQ(log.find(std::string("Committed ") + User() + ": units collection cleared, groups cleared") !=
                      std::string::npos,
                  std::string(c.step) == "user-committed") << log;

        // An export leaves a pending import alone and says what to run.
        const std::string left = current();
        o = Program({oa, ou, d, "-s", "-u"});
        // With a journal pending the export fails with 1; without one it runs as usual.
        EXPECT_EQ(o.exitCode, c.journal ? 1 : 0) << o.out;
        EXPECT_EQ(o.out.find(std::string("did not finish (journal ") + ImportJournalPath() +
                             "): nothing is exported. Run that import again (fwnexport -oa:" + App() + " -ou:" +
                             User() + " -d:DIR -i -s -u, DIR holding its data file) to complete it, then export") !=
                      std::string::npos,
                  c.journal)
            << o.out;
        EXPECT_EQ(std::filesystem::exists(ImportJournalPath()), c.journal);
        EXPECT_EQ(current(), left);
        if (!c.journal) {
            EXPECT_EQ(current(), before);
            // Nothing is pending here, so there is no import to complete.
            continue;
        }
        std::ofstream(DataFile(), std::ios::binary | std::ios::trunc) << dataFile;
        // The same command line as the killed run. It finds the journal, finishes the earlier
        // import and ends in the state of an import that was not interrupted.
        o = Program({oa, ou, d, "-i", "-s", "-u"});
        EXPECT_EQ(o.exitCode, 0) << o.out;
        EXPECT_NE(o.out.find("did not finish: completing it"), std::string::npos) << o.out;
        EXPECT_NE(o.out.find("The earlier import is complete"), std::string::npos) << o.out;
        EXPECT_FALSE(std::filesystem::exists(ImportJournalPath()));
        EXPECT_EQ(current(), after);
    }
}

TEST(ImportJournal, ReadsBackWhatItWroteAndRefusesAnythingElse) {
    CImportJournal journal;
    journal.appDataSource = "A";
    journal.userDataSource = "U";
    journal.keepGroups = true;
    journal.snmpPrefs = true;
    // The length is given because the data contains a NUL, which would end a plain C string. The
    // line breaks and "x=1" look like a line of the journal itself, and must come back as data all
    // the same.
    journal.data = std::string("\x01\0\nx=1\n", 7);
    const std::string text = FormatImportJournal(journal);
    CImportJournal back;
    std::string error;
    ASSERT_TRUE(ParseImportJournal(text, back, error)) << error;
    // Comparing the formatted texts covers all that the format writes, the binary data included.
    EXPECT_EQ(FormatImportJournal(back), text);
    EXPECT_TRUE(back.keepGroups && back.snmpPrefs && !back.keepUnits && !back.unitsSupported);
    // Besides the empty text: one byte too few, one too many, the first 27 characters replaced by
    // another heading, and the six characters after those 27 left out.
    const std::string bad[] = {"", text.substr(0, text.size() - 1), text + "x", "other file\n" + text.substr(27),
                               text.substr(0, 27) + text.substr(33)};
    for (const std::string& b : bad) EXPECT_FALSE(ParseImportJournal(b, back, error)) << b;
}

TEST_F(ExportProgramTest, ExitCodesAndTheHeadlessLog) {
    const std::string d = "-d:" + m_dir;
    const std::string oa = std::string("-oa:") + App(), ou = std::string("-ou:") + User();
    fwtest::Outcome o = Program({oa, ou, d, "-s", "-u"});  // no display: headless
    EXPECT_EQ(o.exitCode, 0) << o.err;
    EXPECT_NE(o.out.find("] ===Begin Export=== \n"), std::string::npos);
    EXPECT_NE(o.out.find("The export procedure was successful.\n"), std::string::npos);
    EXPECT_EQ(fwtest::ReadFile(DataFile()), kExpectedFile);

    // 2 means the command line was refused and the usage text follows; 0 means the job succeeded.
    // A job that starts and then fails gives 1, which is checked after the loop.
    const struct {
        std::vector<std::string> args;
        int code;
        std::string err;
        bool display;  // with one, only --headless keeps the window away
    } cases[] = {
        {{oa, ou, d, "-cg"}, 2, "unknown option \"-cg\"", true},
        {{oa, d}, 2, "Invalid User Database Name (ODBC)", false},
        {{"-oa:A;Driver=SQLite3", ou, d}, 2, "Invalid Application Database Name (ODBC)", false},
        {{oa, ou, "-d:" + RootPath() + "/nowhere/", "-s"}, 2,
         "Invalid Directory: the folder " + RootPath() + "/nowhere/ cannot be used: No such file or directory", false},
        {{oa, ou, d}, 2, "Nothing to export: give -s (SNMP preferences), -u (units supported) or both", false},
        {{}, 2, "", false},
        {{oa, ou, d, "-i", "-s", "-u", "--headless"}, 0, "", true},
    };
    // The last case is an import that succeeds and keeps nothing, so the operator's tables are
    // empty after the loop.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.empty() ? "no arguments" : c.args.back());
        o = Program(c.args, c.display);
        EXPECT_EQ(o.exitCode, c.code) << o.err;
        EXPECT_NE(o.err.find(c.err), std::string::npos) << o.err;
        if (c.code == 2) {
            EXPECT_NE(o.err.find("usage: fwnexport"), std::string::npos);
        }
    }
    // Puts a unit back after that import, so the failing one below has a row it could wrongly
    // delete.
    Exec(User(), "INSERT INTO \"UNIT_COLLECTION\" (\"UNIT_MAC_ADDRESS\", \"UNIT_ID\") VALUES ('02005EA1B2C4', 1)");
    // Replaces the opening 4 bytes with zeros, which an import refuses although the rest of the
    // file is intact.
    std::ofstream(DataFile(), std::ios::binary | std::ios::trunc) << Hex("00000000") + kExpectedFile.substr(4);
    o = Program({oa, ou, d, "-i", "-s"});
    EXPECT_EQ(o.exitCode, 1);
    EXPECT_NE(o.out.find("The import procedure failed.\n"), std::string::npos);
    // Before clearing, the tables are named.
    EXPECT_NE(o.out.find("] The import clears the operator tables GROUP_UNIT_INSTANCE, UNIT_COLLECTION, "
                         "SNMP_PREF_GENERAL, GROUP_INSTANCE, GROUP_INFO \n"),
              std::string::npos)
        << o.out;
    // The tables were announced in the log, but the failed import left them alone.
    EXPECT_EQ(Count(User(), "UNIT_COLLECTION"), 1);
}

// ---- the window -------------------------------------------------------------------

void Screenshot(QWidget& widget, const char* name) {
    SaveScreenshot(widget, FW_SCREENSHOT_DIR, name);
}

TEST_F(ExportTest, TheWindowShowsEachRowAndOffersTheLog) {
    // Qt needs its application object before the first widget is created.
    TestApplication();
    CScriptedPrompter prompter;
    CExportProgressDlg dialog(Settings(true, "su"), prompter, {0, 0});
    bool viewed = false;
    // Runs when all rows are final but the closing question has not been asked, so the picture
    // shows the finished window.
    dialog.SetBeforeEndBox([&] { Screenshot(dialog, "fwnexport-progress"); });
    dialog.SetLogViewer([&](const QString& directory) {
        CExportLogDlg viewer(directory, &dialog);
        // Shown without an event loop of its own, so the callback returns and the dialog can end.
        viewer.show();
        EXPECT_TRUE(viewer.Text().contains("===End Export Success=== \n"));
        Screenshot(viewer, "fwnexport-log");
        viewed = true;
    });
    dialog.exec();
    EXPECT_EQ(dialog.GetExitCode(), 0);
    EXPECT_TRUE(viewed);
    EXPECT_EQ(dialog.windowTitle().toStdString(), "Fleetwarden Network Export");
    EXPECT_EQ(dialog.ProgressValue(), 4);
    for (auto row : {IExportProgress::kRowUnits, IExportProgress::kRowSnmpPrefs, IExportProgress::kRowUnitsSupported})
        EXPECT_EQ(dialog.RowText(row).toStdString(), "Done");
    // Exactly one question, the closing one: an export clears nothing and so asks for no
    // confirmation. The index below relies on it.
    ASSERT_EQ(prompter.texts.size(), 1u);
    EXPECT_EQ(prompter.texts[0], "The export procedure was successful. Would you like to read the log file ?");
    EXPECT_EQ(prompter.captions[0], "fwnexport");

    // An import without names: the error box, no end box, nothing logged.
    CExportJobSettings bad = Settings(false, "su");
    bad.appDataSource.clear();
    CScriptedPrompter refused;
    CExportProgressDlg failing(bad, refused, {0, 0});
    failing.exec();
    // The same code the program gives for a refused command line.
    EXPECT_EQ(failing.GetExitCode(), 2);
    ASSERT_EQ(refused.texts.size(), 1u);
    EXPECT_EQ(refused.texts[0].rfind("Invalid Application Database Name (ODBC)\n\nusage: fwnexport", 0), 0u)
        << refused.texts[0];
    // The log holds the export from above, so only the import's opening line is looked for.
    EXPECT_EQ(Log().find("===Import==="), std::string::npos);

    // The viewer of a folder without a log.
    CExportLogDlg empty(QString::fromStdString(RootPath() + "/none/"));
    EXPECT_EQ(empty.Text().toStdString(), "Error loading log file");
}

TEST_F(ExportTest, TheImportWindowSaysImportAndAsksBeforeClearingOperatorTables) {
    TestApplication();
    ASSERT_TRUE(Run(Settings(true, "su")));
    // "No" comes first and leaves everything in place; the same import is then accepted on the
    // same data file.
    for (const CPrompter::EAnswer answer : {CPrompter::kAnswerNo, CPrompter::kAnswerYes}) {
        SCOPED_TRACE(answer == CPrompter::kAnswerYes ? "Yes" : "No");
        Exec(User(), "DELETE FROM \"UNIT_COLLECTION\"");
        // The row is made anew in each pass, so a count of 1 or 0 afterwards comes from this pass
        // alone.
        Exec(User(), "INSERT INTO \"UNIT_COLLECTION\" (\"UNIT_MAC_ADDRESS\", \"UNIT_ID\") VALUES ('02005EA1B2C3', 1)");
        CScriptedPrompter prompter;
        prompter.answer = answer;
        // "sug" keeps the groups, so the question lists the three unit tables and leaves out
        // GROUP_INSTANCE and GROUP_INFO.
        CExportProgressDlg dialog(Settings(false, "sug"), prompter, {0, 0});
        // The scripted answer also goes to the closing question about the log, so the viewer is
        // replaced by one that does nothing.
        dialog.SetLogViewer([](const QString&) {});
        if (answer == CPrompter::kAnswerYes) dialog.SetBeforeEndBox([&] { Screenshot(dialog, "fwnexport-import"); });
        dialog.exec();
        EXPECT_EQ(dialog.windowTitle().toStdString(), "Fleetwarden Network Import");
        ASSERT_GE(prompter.texts.size(), 1u);
        EXPECT_EQ(prompter.texts[0],
                  "The import deletes every row of these operator tables:\n  GROUP_UNIT_INSTANCE\n  UNIT_COLLECTION\n"
                  "  SNMP_PREF_GENERAL\n\nContinue ?");
        // No is the default button, so pressing Enter without reading deletes nothing.
        EXPECT_EQ(prompter.buttons[0], CPrompter::kYesNoDefaultNo);
        EXPECT_EQ(Count(User(), "UNIT_COLLECTION"), answer == CPrompter::kAnswerYes ? 0 : 1);
        // Declined: nothing changed, which is no failure.
        EXPECT_EQ(dialog.GetExitCode(), 0);
        ASSERT_EQ(prompter.texts.size(), 2u);
        EXPECT_EQ(prompter.texts[1], answer == CPrompter::kAnswerYes
                                         ? "The import procedure was successful. Would you like to read the log file ?"
                                         : "Import cancelled. Would you like to read the log file ?");
        // "Kept" is set while the import runs. After a refusal the row still shows its starting
        // text.
        EXPECT_EQ(dialog.RowText(IExportProgress::kRowGroups).toStdString(),
                  answer == CPrompter::kAnswerYes ? "Kept" : "Waiting");
    }
}

// The operator presses Cancel while the import runs (here while the clearing
// is being confirmed): everything is rolled back and the run ends as
// cancelled, not failed.
class CCancellingPrompter : public CScriptedPrompter {
public:
    EAnswer MessageBox(QWidget* parent, const QString& text, const QString& caption, EIcon icon,
                       EButtons buttons) override {
        // Only the question about deleting triggers the click; the closing box passes straight
        // through. The base class still gives its scripted answer, so the cancel arrives before
        // the question is answered.
        if (text.startsWith("The import deletes") && dialog != nullptr) {
            // Recorded so the test can tell a button that was missing or disabled from a cancel
            // that had no effect.
            cancelOffered = dialog->CancelButton() != nullptr && dialog->CancelButton()->isEnabled();
            if (cancelOffered) dialog->CancelButton()->click();
        }
        return CScriptedPrompter::MessageBox(parent, text, caption, icon, buttons);
    }
    // Set after construction, because the dialog itself needs the prompter first. While it is null
    // the boxes are only answered.
    CExportProgressDlg* dialog = nullptr;
    bool cancelOffered = false;
};

TEST_F(ExportTest, CancelDuringAnImportRollsItBack) {
    TestApplication();
    ASSERT_TRUE(Run(Settings(true, "su")));
    // Gives the tables values that the data file does not have, so a part of the import left
    // behind would be seen.
    ChangeReferenceRows();
    const auto prefs = Prefs();
    const auto supported = Supported();
    CCancellingPrompter prompter;
    CExportProgressDlg dialog(Settings(false, "su"), prompter, {0, 0});
    prompter.dialog = &dialog;
    dialog.SetLogViewer([](const QString&) {});
    dialog.exec();
    EXPECT_TRUE(prompter.cancelOffered);
    // A cancelled run counts as neither failed nor refused, so its code is 0, as for a declined
    // one.
    EXPECT_EQ(dialog.GetExitCode(), 0);
    ASSERT_EQ(prompter.texts.size(), 2u);
    EXPECT_EQ(prompter.texts[1], "Import cancelled. Would you like to read the log file ?");
    EXPECT_EQ(Count(User(), "UNIT_COLLECTION"), 1);
    EXPECT_EQ(Count(User(), "GROUP_INFO"), 1);
    EXPECT_EQ(Prefs().size(), prefs.size());
    EXPECT_EQ(Prefs()[0].m_COMMUNITY_NAME, "changed");
    EXPECT_EQ(Supported(), supported);
    EXPECT_NE(Log().find("Import cancelled: rolled back, no table was changed"), std::string::npos) << Log();
    // With a journal left behind, the next import would complete what the operator had cancelled.
    EXPECT_FALSE(std::filesystem::exists(ImportJournalPath()));
    // An export offers no Cancel.
    CScriptedPrompter quiet;
    CExportProgressDlg exporting(Settings(true, "su"), quiet, {0, 0});
    EXPECT_EQ(exporting.CancelButton(), nullptr);
}

// ---- links and sizes ---------------------------------------------------------------

// A link planted at each name the tool writes: the run fails, says why, and
// the link's target keeps its bytes.
TEST_F(ExportTest, LinksPlantedAtTheToolsFileNamesAreRefused) {
    // Creates a real log and data file first; the loop then replaces one name at a time by a link.
    ASSERT_TRUE(Run(Settings(true, "su")));
    const std::string victim = RootPath() + "/victim";
    const struct {
        const char* what;
        bool exportJob;
        std::string link;
        std::string logged;  // in the log, or on standard error for the log itself
    } cases[] = {
        {"log", true, BuildLogFileName(m_dir), ""},
        {"data file", true, DataFile(), "Open File " + DataFile() + ": Failed : it is a symbolic link"},
        {"journal", false, ImportJournalPath(),
         "its journal " + ImportJournalPath() + " cannot be used (it is a symbolic link)"},
    };
    // Kept in memory because the data file case deletes the file to put a link in its place.
    const std::string data = fwtest::ReadFile(DataFile());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::ofstream(victim, std::ios::trunc) << "precious\n";
        std::filesystem::create_directories(std::filesystem::path(c.link).parent_path());
        // A link cannot be created over an existing file. The journal's folder may not exist yet,
        // so it is created above.
        std::filesystem::remove(c.link);
        std::filesystem::create_symlink(victim, c.link);
        // When the log itself is refused there is no log to write the reason to, so it appears on
        // standard error.
        testing::internal::CaptureStderr();
        EXPECT_FALSE(Run(Settings(c.exportJob, "su")));
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(fwtest::ReadFile(victim), "precious\n");
        if (c.logged.empty()) {
            EXPECT_NE(err.find("Open File " + c.link + ": Failed : it is a symbolic link"), std::string::npos) << err;
        } else {
            EXPECT_NE(Log().find(c.logged), std::string::npos) << Log();
        }
        // Removes the link and not its target. It has to come before the data file is written
        // again, or the stream would follow the link and overwrite the victim.
        std::filesystem::remove(c.link);
        std::ofstream(DataFile(), std::ios::binary | std::ios::trunc) << data;
    }
    // The journal case is an import that would have cleared this table, so it must have stopped
    // before the delete.
    EXPECT_EQ(Count(User(), "UNIT_COLLECTION"), 1);
}

TEST_F(ExportTest, AnOversizedDataFileIsRefusedBeforeItIsRead) {
    {
        std::ofstream(DataFile(), std::ios::binary | std::ios::trunc) << kExpectedFile;
    }
    // Sparse: 200 MB on paper, nothing on the disk.
    std::filesystem::resize_file(DataFile(), 200u * 1024 * 1024);
    EXPECT_FALSE(Run(Settings(false, "su")));
    // The exact message matters: a file with bytes after its end is refused too, but only after it
    // has been read.
    EXPECT_NE(Log().find("Open File " + DataFile() + ": Failed : it holds 209715200 bytes, more than the 16777216"),
              std::string::npos)
        << Log();
    EXPECT_EQ(Count(User(), "UNIT_COLLECTION"), 1);
}

} // namespace
