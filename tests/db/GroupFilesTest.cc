/*
 * Checks the files in which a group store keeps hierarchies and filters: their exact bytes, the
 * result code of refused operations, and what the folders hold afterwards. The fixture supplies a
 * temporary root and a store, and lists both kinds once so that their folders exist before a test
 * writes there. Tests often go round the store: raw helpers plant files for it to read, or read
 * back what it wrote, so a mistake shared by its reading and writing would still show. Folder
 * listings then prove that no stray or temporary file remains.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <future>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/paths/Paths.h"
#include "server/db/DbResults.h"
#include "server/db/FilterRecords.h"
#include "server/db/GroupStore.h"
#include "tests/fixtures/db/TempRoot.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A file that cannot be opened gives an empty result, just as an empty file does, so an empty
// result alone does not prove that the file exists.
Bytes ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Opening truncates, so a loop can reuse one file name for case after case. The stream closes on
// return, which puts all bytes in the file before the store reads it.
void WriteBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Every entry of a folder, to see that nothing else was left behind.
std::vector<std::string> Entries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    // Directory iteration has no fixed order, so the names are sorted before they are compared
    // with a literal list. Names that start with a dot are included, which is how leftover temp
    // files show up.
    std::sort(names.begin(), names.end());
    return names;
}

// A store whose final rename over the old file fails.
class CFailingReplaceStore : public CGroupStore {
protected:
    // Nothing is moved here, so the old file still stands when the store gets control back. errno
    // is set as a failed system call would set it.
    bool ReplaceFile(const std::string&, const std::string&) override {
        errno = EIO;
        return false;
    }
};

class GroupFiles : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so no test works on folders that were
    // not created.
    void SetUp() override {
        std::vector<std::string> names;
        ASSERT_EQ(m_store.GetHierarchies(names), CResult(0));  // creates the folder
        ASSERT_EQ(m_store.GetFilters(names), CResult(0));
        EXPECT_TRUE(names.empty());
    }
    std::string Hie(const std::string& name) const { return fw::paths::HierarchiesDir() + "/" + name + ".hie"; }
    std::string Fil(const std::string& name) const { return fw::paths::FiltersDir() + "/" + name + ".fil"; }

    // Members are built in this order and destroyed in reverse, so the temporary root is in place
    // before the store exists and outlives it.
    fw::test::CTempRoot m_root;
    CGroupStore m_store;
};

TEST_F(GroupFiles, HierarchyFilesAreLittleEndianIdsAndNothingElse) {
    ASSERT_EQ(m_store.AddHierarchy("By site", {7, 3, 12}), CResult(0));
    // Three ids make exactly 12 bytes, with no header or count, and they keep the order given: 7,
    // 3, 12 is not sorted.
    EXPECT_EQ(ReadBytes(Hie("By site")), (Bytes{0x07, 0, 0, 0, 0x03, 0, 0, 0, 0x0C, 0, 0, 0}));
    ASSERT_EQ(m_store.AddHierarchy("Empty", {}), CResult(0));
    EXPECT_TRUE(ReadBytes(Hie("Empty")).empty());
    ASSERT_EQ(m_store.AddHierarchy("by site", {-2}), CResult(0));  // names are case-sensitive
    // -2 is 0xFFFFFFFE in two's complement, so its lowest byte FE comes first. The file named with
    // a capital letter is a separate one and keeps its own ids.
    EXPECT_EQ(ReadBytes(Hie("by site")), (Bytes{0xFE, 0xFF, 0xFF, 0xFF}));

    std::vector<int32_t> ids;
    ASSERT_EQ(m_store.GetHierarchyGroups("By site", ids), CResult(0));
    EXPECT_EQ(ids, (std::vector<int32_t>{7, 3, 12}));
    // Cleared so that ids from the previous call cannot influence the check for an empty
    // hierarchy.
    ids.clear();
    ASSERT_EQ(m_store.GetHierarchyGroups("Empty", ids), CResult(0));
    EXPECT_TRUE(ids.empty());

    EXPECT_EQ(m_store.AddHierarchy("By site", {1}), CResult(DbResult::kHierarchyExists));
    // Still three ids of four bytes: the refused add wrote nothing into the existing file.
    EXPECT_EQ(ReadBytes(Hie("By site")).size(), 12u);
    EXPECT_EQ(m_store.SetHierarchy("Nope", {1}), CResult(DbResult::kFileNotFound));
    EXPECT_FALSE(std::filesystem::exists(Hie("Nope")));
    EXPECT_EQ(m_store.GetHierarchyGroups("Nope", ids), CResult(DbResult::kFileNotFound));

    // The new list is shorter than the old one. The file shrinks from 12 bytes to 4, so no tail of
    // the old ids survives.
    ASSERT_EQ(m_store.SetHierarchy("By site", {5}), CResult(0));
    EXPECT_EQ(ReadBytes(Hie("By site")), (Bytes{0x05, 0, 0, 0}));

    // A rename onto a taken name reports a create error, not the "exists" code that an add gives.
    // The source keeps its name, since the next rename still finds it.
    ASSERT_EQ(m_store.RenameHierarchy("Empty", "By site"), CResult(DbResult::kFileCreateError));
    ASSERT_EQ(m_store.RenameHierarchy("Empty", "Flat"), CResult(0));
    ASSERT_EQ(m_store.DeleteHierarchy("by site"), CResult(0));
    EXPECT_EQ(m_store.DeleteHierarchy("by site"), CResult(DbResult::kFileNotFound));
    std::vector<std::string> names;
    ASSERT_EQ(m_store.GetHierarchies(names), CResult(0));
    // The listing promises no order here, so the test sorts before comparing.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"By site", "Flat"}));
    EXPECT_EQ(Entries(fw::paths::HierarchiesDir()), (std::vector<std::string>{"By site.hie", "Flat.hie"}));
}

TEST_F(GroupFiles, AHierarchyOfBrokenLengthGivesItsWholeIdsThenAReadError) {
    // Ten bytes are two whole ids and half of a third. The caller gets 1 and 2 together with the
    // error, so the result code must be checked even when ids came back.
    WriteBytes(Hie("Cut"), Bytes{1, 0, 0, 0, 2, 0, 0, 0, 3, 0});
    std::vector<int32_t> ids;
    EXPECT_EQ(m_store.GetHierarchyGroups("Cut", ids), CResult(DbResult::kFileReadError));
    EXPECT_EQ(ids, (std::vector<int32_t>{1, 2}));
}

TEST_F(GroupFiles, HierarchiesLongerThanOneReadBlockComeBackWhole) {
    struct Case {
        size_t ids;
        size_t extraBytes;  // a cut last id
    };
    // At four bytes an id, 16384 ids fill 65536 bytes exactly, and 16383 and 16385 lie one id to
    // either side. 40000 ids take 160000 bytes and so need several blocks of that size. The last
    // two cases end in a partial id, once right after 65536 bytes and once further on.
    const Case cases[] = {{16383, 0}, {16384, 0}, {16385, 0}, {40000, 0}, {16384, 3}, {40001, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.ids) + " ids + " + std::to_string(c.extraBytes));
        std::vector<int32_t> written(c.ids);
        // The cast keeps the low 32 bits of the product. As the multiplier is odd, each index
        // gives a different id, negative ones included (index 1 gives -1640531535), so a lost,
        // repeated or swapped block cannot go unnoticed.
        for (size_t i = 0; i < c.ids; ++i) written[i] = static_cast<int32_t>(i * 2654435761u);
        Bytes bytes;
        // Shifting out the lowest byte first builds the file's byte order whatever the host's own
        // order is.
        for (int32_t id : written)
            for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<uint8_t>(uint32_t(id) >> shift));
        bytes.insert(bytes.end(), c.extraBytes, 0x7F);
        WriteBytes(Hie("Big"), bytes);
        std::vector<int32_t> ids;
        EXPECT_EQ(m_store.GetHierarchyGroups("Big", ids),
                  CResult(c.extraBytes ? DbResult::kFileReadError : 0));
        // The whole ids must match even in the cases that end in a read error.
        EXPECT_EQ(ids, written);
    }
}

TEST_F(GroupFiles, NamesThatAreNoRegularFileAreNeitherReadNorListed) {
    // A plain open of a FIFO for reading waits until some writer opens it, so a store that opens a
    // name without care would hang here.
    ASSERT_EQ(mkfifo(Hie("Pipe").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo(Fil("Pipe").c_str(), 0600), 0);
    ASSERT_TRUE(std::filesystem::create_directory(Hie("Folder")));
    ASSERT_TRUE(std::filesystem::create_directory(Fil("Folder")));
    // Each call runs on a thread, so that one that waits on a FIFO fails the
    // test instead of hanging the suite (the FIFOs' other ends let it go).
    auto promptly = [&](auto call) {
        // The async policy forces a thread of its own. A deferred call would not start until
        // get(), and the timed wait below could not watch it.
        auto result = std::async(std::launch::async, call);
        if (result.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
            ADD_FAILURE() << "the call waits on the FIFO";
            // A blocked call must be let go even after the failure is recorded, because both get()
            // and the future's destructor wait for its thread. Opening a FIFO for reading and
            // writing does not block on Linux and supplies the missing end, and closing it then
            // gives a waiting reader end of file. This repeats because the call may block again,
            // or may not yet have reached its open.
            do {
                for (const std::string& fifo : {Hie("Pipe"), Fil("Pipe")})
                    ::close(::open(fifo.c_str(), O_RDWR | O_NONBLOCK));
            } while (result.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready);
        }
        return result.get();
    };
    // A FIFO and a folder both count as "not found", the same answer as for a name that does not
    // exist, and not as a read error.
    for (const char* name : {"Pipe", "Folder"}) {
        SCOPED_TRACE(name);
        std::vector<int32_t> ids;
        Bytes content;
        EXPECT_EQ(promptly([&] { return m_store.GetHierarchyGroups(name, ids); }), CResult(DbResult::kFileNotFound));
        EXPECT_EQ(promptly([&] { return m_store.GetFilterConditions(name, content); }),
                  CResult(DbResult::kFileNotFound));
    }
    std::vector<std::string> names;
    ASSERT_EQ(m_store.GetHierarchies(names), CResult(0));
    ASSERT_EQ(m_store.GetFilters(names), CResult(0));
    EXPECT_TRUE(names.empty());
    // The name is taken all the same: an add does not replace what is there.
    EXPECT_EQ(promptly([&] { return m_store.AddHierarchy("Pipe", {1}); }), CResult(DbResult::kHierarchyExists));
    // Sixteen zero bytes are a well-formed filter, a lone AND root, so only the taken name can be
    // the reason for the refusal.
    EXPECT_EQ(promptly([&] { return m_store.AddFilter("Pipe", Bytes(16, 0)); }), CResult(DbResult::kFilterExists));
}

TEST_F(GroupFiles, TempFilesLeftByACrashAreRemovedAtStart) {
    ASSERT_EQ(m_store.AddHierarchy("Main", {1}), CResult(0));
    ASSERT_EQ(m_store.AddFilter("Main", Bytes(16, 0)), CResult(0));
    // The temp names here are a prefix for the kind of file followed by six letters or digits.
    for (const char* stale : {".newhie.Ab12Cd", ".newhie.zzzzzz"})
        WriteBytes(fw::paths::HierarchiesDir() + "/" + stale, Bytes{1, 0, 0, 0});
    WriteBytes(fw::paths::FiltersDir() + "/.newfil.q1W2e3", Bytes(16, 0));
    // Not of the temp names' form: kept.
    WriteBytes(fw::paths::HierarchiesDir() + "/.newhie.long-name", Bytes{});
    // This name has the right form but the hierarchy prefix, and it lies in the filters folder,
    // where it is not treated as a temp file. The one before it has the right prefix but nine
    // characters after it.
    WriteBytes(fw::paths::FiltersDir() + "/.newhie.Ab12Cd", Bytes{});

    m_store.RemoveStaleTempFiles();
    EXPECT_EQ(Entries(fw::paths::HierarchiesDir()), (std::vector<std::string>{".newhie.long-name", "Main.hie"}));
    EXPECT_EQ(Entries(fw::paths::FiltersDir()), (std::vector<std::string>{".newhie.Ab12Cd", "Main.fil"}));
    std::vector<int32_t> ids;
    EXPECT_EQ(m_store.GetHierarchyGroups("Main", ids), CResult(0));
    EXPECT_EQ(ids, std::vector<int32_t>{1});
}

TEST_F(GroupFiles, FilterFilesHoldTheNodeRecordsByteForByte) {
    // AND root with one condition: virtual group 5 Is instance 9.
    std::vector<CFilterRecord> tree(2);
    tree[1].eKind = CFilterRecord::kVirtualGroup;
    tree[1].lDepth = 1;
    tree[1].lGroupId = 5;
    tree[1].lInstanceId = 9;
    Bytes packed;
    // The root is left at its defaults and packs to sixteen zero bytes.
    ASSERT_TRUE(PackFilterRecords(tree, packed));
    // Each record starts with four little-endian 32-bit fields: kind, depth, operator and group
    // id. A virtual group adds its instance id, so the root takes 16 bytes and the condition 20,
    // 36 in all.
    const Bytes golden = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                          1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0, 9, 0, 0, 0};
    EXPECT_EQ(packed, golden);

    // Built-in group -11 Is Not "abc" at depth 1.
    CFilterRecord builtIn;
    builtIn.eKind = CFilterRecord::kBuiltInGroup;
    builtIn.lDepth = 1;
    builtIn.lOperator = 1;
    builtIn.lGroupId = -11;
    builtIn.strValue = "abc";
    Bytes second;
    ASSERT_TRUE(PackFilterRecords({builtIn}, second));
    // A built-in group carries text in place of the instance id, closed by a zero byte. The group
    // id -11 is 0xFFFFFFF5, stored as F5 FF FF FF, and the record is 16 + 4 = 20 bytes long.
    EXPECT_EQ(second, (Bytes{2, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0xF5, 0xFF, 0xFF, 0xFF, 'a', 'b', 'c', 0}));

    ASSERT_EQ(m_store.AddFilter("Paris only", golden), CResult(0));
    EXPECT_EQ(ReadBytes(Fil("Paris only")), golden);
    EXPECT_EQ(m_store.AddFilter("Paris only", second), CResult(DbResult::kFilterExists));
    // Set replaces the 36 bytes with 20, where the add just before was refused because the name
    // exists.
    ASSERT_EQ(m_store.SetFilter("Paris only", second), CResult(0));
    Bytes content;
    ASSERT_EQ(m_store.GetFilterConditions("Paris only", content), CResult(0));
    EXPECT_EQ(content, second);
    std::vector<CFilterRecord> nodes;
    ASSERT_EQ(UnpackFilterRecords(content.data(), content.size(), nodes), CResult(0));
    ASSERT_EQ(nodes.size(), 1u);
    EXPECT_EQ(nodes[0].lGroupId, -11);
    EXPECT_EQ(nodes[0].strValue, "abc");

    ASSERT_EQ(m_store.AddFilter("Other", golden), CResult(0));
    EXPECT_EQ(m_store.RenameFilter("Other", "Paris only"), CResult(DbResult::kFileCreateError));
    // A refused rename changes neither side: the source keeps its content and the target is not
    // overwritten.
    EXPECT_EQ(ReadBytes(Fil("Other")), golden);
    EXPECT_EQ(ReadBytes(Fil("Paris only")), second);
    EXPECT_EQ(Entries(fw::paths::FiltersDir()), (std::vector<std::string>{"Other.fil", "Paris only.fil"}));
}

TEST_F(GroupFiles, DamagedFilterFilesAreRefused) {
    const Bytes damaged[] = {
        {0, 0, 0, 0, 0, 0, 0, 0, 0, 0},                                          // record cut short
        {1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0, 9, 0},                  // instance id cut
        {2, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0xF5, 0xFF, 0xFF, 0xFF, 'a', 'b'},  // text without its end
    };
    for (const Bytes& bytes : damaged) {
        WriteBytes(Fil("Broken"), bytes);
        // The 42 is a marker. A refused filter leaves the caller's buffer as it was, unlike a
        // hierarchy, which hands over its whole ids.
        Bytes content = {42};
        EXPECT_EQ(m_store.GetFilterConditions("Broken", content), CResult(DbResult::kFileReadError));
        EXPECT_EQ(content, Bytes{42});
        std::vector<CFilterRecord> nodes;
        // Unpacking refuses the same bytes by itself, so it does not depend on the store having
        // checked them first.
        EXPECT_EQ(UnpackFilterRecords(bytes.data(), bytes.size(), nodes), CResult(DbResult::kFileReadError));
        EXPECT_TRUE(nodes.empty());
    }
    CFilterRecord zero;
    zero.eKind = CFilterRecord::kBuiltInGroup;
    // The length is given because a plain literal would stop at the zero. Such a text cannot be
    // packed: its inner zero would be read back as the end, giving "a".
    zero.strValue = std::string("a\0b", 3);
    Bytes packed;
    EXPECT_FALSE(PackFilterRecords({zero}, packed));
}

TEST_F(GroupFiles, AFailedReplaceKeepsTheOldContentAndLeavesNoTempFile) {
    ASSERT_EQ(m_store.AddHierarchy("Main", {1, 2}), CResult(0));
    ASSERT_EQ(m_store.AddFilter("Main", Bytes(16, 0)), CResult(0));
    // A second store on the same root sees the files written by the first, as both work on the
    // same folders.
    CFailingReplaceStore failing;
    EXPECT_EQ(failing.SetHierarchy("Main", {9}), CResult(DbResult::kFileCreateError));
    EXPECT_EQ(failing.SetFilter("Main", Bytes{}), CResult(DbResult::kFileCreateError));
    EXPECT_EQ(ReadBytes(Hie("Main")), (Bytes{1, 0, 0, 0, 2, 0, 0, 0}));
    EXPECT_EQ(ReadBytes(Fil("Main")), Bytes(16, 0));
    // Only the old file is listed, so whatever was written for the new content has been removed
    // after the failure.
    EXPECT_EQ(Entries(fw::paths::HierarchiesDir()), std::vector<std::string>{"Main.hie"});
    EXPECT_EQ(Entries(fw::paths::FiltersDir()), std::vector<std::string>{"Main.fil"});
}

// The real replace: a reader that opened the old file before the write
// still reads it whole (a new file took the name; nothing was written into
// the old one), and no temp file stays behind.
TEST_F(GroupFiles, ReplacingLeavesTheOldFileWholeForItsReaders) {
    const Bytes oldFilter(64, 0x11);
    ASSERT_EQ(m_store.AddHierarchy("Main", {1, 2}), CResult(0));
    ASSERT_EQ(m_store.AddFilter("Main", oldFilter), CResult(0));
    // Both streams are opened before the replacement and read after it; that order is the point of
    // the test.
    std::ifstream hierarchyReader(Hie("Main"), std::ios::binary);
    std::ifstream filterReader(Fil("Main"), std::ios::binary);
    ASSERT_TRUE(hierarchyReader && filterReader);

    ASSERT_EQ(m_store.SetHierarchy("Main", {9}), CResult(0));
    // Eight bytes are less than one 16-byte record, yet they are accepted: the form of a filter is
    // checked when it is read, not when it is written.
    ASSERT_EQ(m_store.SetFilter("Main", Bytes(8, 0x22)), CResult(0));

    // On POSIX systems an open file stays readable after another takes its name, so these streams
    // still yield the old 8 and 64 bytes, while a fresh open below sees the new ones.
    EXPECT_EQ(Bytes(std::istreambuf_iterator<char>(hierarchyReader), std::istreambuf_iterator<char>()),
              (Bytes{1, 0, 0, 0, 2, 0, 0, 0}));
    EXPECT_EQ(Bytes(std::istreambuf_iterator<char>(filterReader), std::istreambuf_iterator<char>()), oldFilter);
    EXPECT_EQ(ReadBytes(Hie("Main")), (Bytes{9, 0, 0, 0}));
    EXPECT_EQ(ReadBytes(Fil("Main")), Bytes(8, 0x22));
    EXPECT_EQ(Entries(fw::paths::HierarchiesDir()), std::vector<std::string>{"Main.hie"});
    EXPECT_EQ(Entries(fw::paths::FiltersDir()), std::vector<std::string>{"Main.fil"});
}

TEST_F(GroupFiles, NamesThatAreNoPlainFileNameAreRefused) {
    // Separators of both styles, colons and control characters are refused as well as the special
    // folder names. The embedded zero needs its explicit length; without it the string would be
    // "nul", a different case altogether.
    const std::string bad[] = {"", ".", "..", "a/b", "../escape", "a\\b", "c:x", "line\nbreak", "tab\there",
                               std::string("nul\0x", 5), "del\x7f"};
    for (const std::string& name : bad) {
        std::vector<int32_t> ids;
        Bytes content;
        EXPECT_EQ(m_store.AddHierarchy(name, {1}), CResult(DbResult::kHierarchyNameInvalid)) << name;
        EXPECT_EQ(m_store.SetHierarchy(name, {1}), CResult(DbResult::kHierarchyNameInvalid)) << name;
        EXPECT_EQ(m_store.DeleteHierarchy(name), CResult(DbResult::kHierarchyNameInvalid)) << name;
        EXPECT_EQ(m_store.GetHierarchyGroups(name, ids), CResult(DbResult::kHierarchyNameInvalid)) << name;
        // No hierarchy "x" exists, yet the answer is "name invalid" and not "file not found", so a
        // bad new name is noticed before the missing source matters.
        EXPECT_EQ(m_store.RenameHierarchy("x", name), CResult(DbResult::kHierarchyNameInvalid)) << name;
        EXPECT_EQ(m_store.RenameHierarchy(name, "x"), CResult(DbResult::kHierarchyNameInvalid)) << name;
        EXPECT_EQ(m_store.AddFilter(name, Bytes(16, 0)), CResult(DbResult::kFilterNameInvalid)) << name;
        EXPECT_EQ(m_store.SetFilter(name, Bytes(16, 0)), CResult(DbResult::kFilterNameInvalid)) << name;
        EXPECT_EQ(m_store.DeleteFilter(name), CResult(DbResult::kFilterNameInvalid)) << name;
        EXPECT_EQ(m_store.GetFilterConditions(name, content), CResult(DbResult::kFilterNameInvalid)) << name;
        EXPECT_EQ(m_store.RenameFilter(name, "x"), CResult(DbResult::kFilterNameInvalid)) << name;
    }
    EXPECT_TRUE(Entries(fw::paths::HierarchiesDir()).empty());
    EXPECT_TRUE(Entries(fw::paths::FiltersDir()).empty());
    // "../escape" would land one level above the hierarchies or filters folder, so that level is
    // listed too.
    EXPECT_EQ(Entries(fw::paths::StateDir()), (std::vector<std::string>{"Filters", "Hierarchies"}));
    // A name the system cannot take as a file name.
    EXPECT_EQ(m_store.AddHierarchy(std::string(300, 'h'), {1}), CResult(DbResult::kHierarchyNameInvalid));
}

// This does not use the fixture, whose setup would already have created the folders.
TEST(GroupFilesFolders, ListingCreatesAMissingFolderAndOtherOperationsNeedIt) {
    fw::test::CTempRoot root;
    CGroupStore store;
    EXPECT_EQ(store.AddHierarchy("Main", {1}), CResult(DbResult::kHierarchyNameInvalid));  // no folder yet
    std::vector<int32_t> ids;
    // Reading without the folder reports a missing file, while the add above reports an invalid
    // name. The listing below creates the folder, after which the same add succeeds.
    EXPECT_EQ(store.GetHierarchyGroups("Main", ids), CResult(DbResult::kFileNotFound));
    std::vector<std::string> names;
    ASSERT_EQ(store.GetHierarchies(names), CResult(0));
    EXPECT_TRUE(names.empty());
    EXPECT_TRUE(std::filesystem::is_directory(fw::paths::HierarchiesDir()));
    EXPECT_EQ(store.AddHierarchy("Main", {1}), CResult(0));
}

} // namespace
