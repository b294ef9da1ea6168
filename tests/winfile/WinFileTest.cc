/*
 * Runs the file class and the rename and remove helpers against real files on Linux. Each test
 * gets a fresh temporary folder, prepares files with standard streams, acts through the class, and
 * then checks the disk contents or the process's descriptor table independently of it. The flag
 * numbers combine access, sharing, inheritance and creation bits, and the tables pin down what
 * each combination does. Failures are judged by errno as well as by the result, so errno is
 * cleared before those calls.
 */
#include "server/config/WinFile.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

class WinFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "fw-winfile-XXXXXX").string();
        // mkdtemp writes the generated name over the X characters in place, so it needs the
        // string's own writable buffer; the folder is taken from that buffer afterwards.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    void TearDown() override { fs::remove_all(dir); }

    std::string PathOf(const char* leaf) const { return (dir / leaf).string(); }

    std::string MakeFile(const char* leaf, const std::string& content) const {
        const std::string path = PathOf(leaf);
        // The stream is a temporary and closes at the end of this statement, so the content is on
        // hand before the path is returned.
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }

    static std::string Content(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }

    // The descriptor of this process that refers to path, or -1.
    static int FindDescriptor(const std::string& path) {
        // Each entry in this folder is a link named after a descriptor and pointing at the open
        // file. An entry may vanish while the loop runs; the error code turns that into an empty
        // path, which matches nothing, instead of an exception.
        for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
            std::error_code ec;
            if (fs::read_symlink(entry.path(), ec) == path) return std::stoi(entry.path().filename());
        }
        return -1;
    }

    fs::path dir;
};

TEST_F(WinFileTest, OpeningAMissingFileWithoutCreateFails) {
    const std::string path = PathOf("missing.cfg");
    // None of these flags asks for creation. 0x2000 alone does not create either; it has an effect
    // only together with 0x1000, as the next test shows.
    for (std::uint32_t flags : {0x0u, 0x10u, 0x2000u, 0x32u, 0x2u, 0x1u}) {
        CWinFile file;
        errno = 0;
        EXPECT_FALSE(file.Open(path.c_str(), flags)) << std::hex << flags;
        EXPECT_EQ(errno, ENOENT);
        EXPECT_FALSE(file.IsOpen());
        // The name is kept even though the open failed, so a caller can still report which file
        // was meant.
        EXPECT_EQ(file.GetFileName(), path.c_str());
        char buffer[4];
        EXPECT_EQ(file.Read(buffer, sizeof buffer), 0u);
        EXPECT_EQ(file.GetLength(), CWinFile::kSeekFailed);
        EXPECT_FALSE(file.Flush());
        // Closing a file that never opened counts as success, while reading, measuring and
        // flushing it fail.
        EXPECT_TRUE(file.Close());
    }
    EXPECT_FALSE(fs::exists(path));

    CWinFile unnamed;
    EXPECT_FALSE(unnamed.Open(nullptr, 0));
    EXPECT_EQ(unnamed.GetFileName(), "");
}

TEST_F(WinFileTest, CreateFlagsCreateEmptyOrKeep) {
    struct Case { std::uint32_t flags; bool existed; std::uint32_t length; };
    // 0x1000 creates the file and empties one that exists. Adding 0x2000 keeps the content: 0x1002
    // turns the 5 bytes of "hello" into 0, 0x3002 leaves 5. Without 0x1000 the file must exist
    // already.
    const Case cases[] = {
        {0x1002, false, 0}, {0x1002, true, 0},   // created anew: emptied
        {0x1011, true, 0}, {0x1032, true, 0},
        {0x3002, false, 0}, {0x3002, true, 5},   // open always: kept
        {0x0002, true, 5},
    };
    int i = 0;
    for (const Case& c : cases) {
        const std::string path = PathOf(("f" + std::to_string(i++)).c_str());
        if (c.existed) MakeFile(fs::path(path).filename().c_str(), "hello");
        CWinFile file;
        ASSERT_TRUE(file.Open(path.c_str(), c.flags)) << std::hex << c.flags;
        EXPECT_EQ(file.GetLength(), c.length) << std::hex << c.flags;
        EXPECT_TRUE(file.Close());
        EXPECT_EQ(fs::file_size(path), c.length);
    }
}

TEST_F(WinFileTest, ReadWriteAndSeek) {
    const std::string path = PathOf("data.cfg");
    CWinFile file;
    ASSERT_TRUE(file.Open(path.c_str(), 0x1002));
    EXPECT_EQ(file.Write("hello world", 11), 11u);
    EXPECT_EQ(file.Write("ignored", 0), 0u);

    char buffer[1024] = {};
    EXPECT_EQ(file.GetLength(), 11u);
    EXPECT_EQ(file.Read(buffer, sizeof buffer), 0u);  // GetLength left the position at the end

    EXPECT_EQ(file.SeekToBegin(), 0u);
    EXPECT_EQ(file.Read(buffer, sizeof buffer), 11u);  // short read at the end
    EXPECT_EQ(std::string(buffer, 11), "hello world");
    EXPECT_EQ(file.Read(buffer, sizeof buffer), 0u);
    EXPECT_EQ(file.Read(buffer, 0), 0u);

    // The second argument picks the origin: 0 the start, 1 the current position, 2 the end. From
    // 9, -2 gives 7; from the end at 11, -5 gives 6.
    EXPECT_EQ(file.Seek(6, 0), 6u);
    EXPECT_EQ(file.Read(buffer, 3), 3u);
    EXPECT_EQ(std::string(buffer, 3), "wor");
    EXPECT_EQ(file.GetPosition(), 9u);
    EXPECT_EQ(file.Seek(-2, 1), 7u);
    EXPECT_EQ(file.Seek(-5, 2), 6u);
    EXPECT_EQ(file.SeekToEnd(), 11u);
    EXPECT_EQ(file.Seek(100, 0), 100u);  // past the end is allowed; reads find nothing
    EXPECT_EQ(file.Read(buffer, sizeof buffer), 0u);

    EXPECT_EQ(file.Seek(3, 0), 3u);
    struct Bad { std::int32_t distance; std::uint32_t method; };
    // The first three would land at -1, counted from the start, from position 3 and from the end
    // at 11; the last names an unknown origin. A refused seek must leave the position at 3.
    for (const Bad& b : {Bad{-1, 0}, Bad{-4, 1}, Bad{-12, 2}, Bad{0, 3}}) {
        EXPECT_EQ(file.Seek(b.distance, b.method), CWinFile::kSeekFailed) << b.distance << "," << b.method;
        EXPECT_EQ(file.GetPosition(), 3u);
    }
    // Positions stop short of 0xFFFFFFFF, which means failure.
    EXPECT_EQ(file.Seek(INT32_MAX, 0), static_cast<std::uint32_t>(INT32_MAX));
    // 2147483647 twice is 4294967294, or 0xFFFFFFFE, the highest position that can be told from
    // the failure value. One step more is refused.
    EXPECT_EQ(file.Seek(INT32_MAX, 1), 0xFFFFFFFEu);
    EXPECT_EQ(file.Seek(1, 1), CWinFile::kSeekFailed);
    EXPECT_EQ(file.GetPosition(), 0xFFFFFFFEu);
    EXPECT_TRUE(file.Flush());
    EXPECT_TRUE(file.Close());
    // Seeking far past the end does not lengthen the file; without a write it keeps its 11 bytes.
    EXPECT_EQ(Content(path), "hello world");
}

TEST_F(WinFileTest, SetLengthGrowsAndCutsAndLeavesThePositionThere) {
    const std::string path = MakeFile("len.cfg", "0123456789");
    CWinFile file;
    ASSERT_TRUE(file.Open(path.c_str(), 0x2));
    EXPECT_TRUE(file.SetLength(4));
    EXPECT_EQ(file.GetPosition(), 4u);
    EXPECT_TRUE(file.SetLength(6));
    EXPECT_EQ(file.GetLength(), 6u);
    // The largest length accepted is below 2^31. A refusal must leave the file as long as it was.
    EXPECT_FALSE(file.SetLength(0x80000000u));
    EXPECT_EQ(file.GetLength(), 6u);
    file.Close();
    // Cutting to 4 drops "456789" for good, so growing to 6 adds two zero bytes, not the old
    // digits.
    EXPECT_EQ(Content(path), std::string("0123") + std::string(2, '\0'));

    CWinFile reader;
    ASSERT_TRUE(reader.Open(path.c_str(), 0));
    EXPECT_FALSE(reader.SetLength(1));
    EXPECT_EQ(reader.GetLength(), 6u);
}

TEST_F(WinFileTest, AccessModeDecidesWhatReadAndWriteMayDo) {
    struct Case { std::uint32_t flags; bool canRead; bool canWrite; };
    // The two lowest bits choose the access: 0 read, 1 write, 2 both, 3 neither. The value 3 still
    // opens the file, but transfers nothing.
    const Case cases[] = {
        {0x0, true, false}, {0x1, false, true}, {0x2, true, true}, {0x3, false, false},
        {0x1000, true, false},   // read, created anew: emptied, still read-only
    };
    for (const Case& c : cases) {
        const std::string path = MakeFile("access.cfg", "abc");
        CWinFile file;
        ASSERT_TRUE(file.Open(path.c_str(), c.flags)) << std::hex << c.flags;
        char buffer[8];
        // A readable file yields its 3 bytes unless 0x1000 emptied it on opening.
        const std::uint32_t expectRead = c.canRead && (c.flags & 0x1000) == 0 ? 3 : 0;
        EXPECT_EQ(file.Read(buffer, sizeof buffer), expectRead) << std::hex << c.flags;
        EXPECT_EQ(file.Write("xy", 2), c.canWrite ? 2u : 0u) << std::hex << c.flags;
        file.Close();
    }
}

TEST_F(WinFileTest, CloseIsTrueTwiceAndTheDestructorReleasesTheFile) {
    const std::string path = MakeFile("close.cfg", "x");
    {
        CWinFile file;
        ASSERT_TRUE(file.Open(path.c_str(), 0));
        EXPECT_TRUE(file.Close());
        EXPECT_TRUE(file.Close());
        EXPECT_FALSE(file.Flush());
        EXPECT_EQ(file.Write("y", 1), 0u);
    }
    {
        CWinFile held;
        ASSERT_TRUE(held.Open(path.c_str(), 0));
        // Proves that the search finds an open file, so the -1 expected after the block means
        // released and not overlooked.
        EXPECT_NE(FindDescriptor(path), -1);
    }
    EXPECT_EQ(FindDescriptor(path), -1);
    CWinFile again;
    EXPECT_TRUE(again.Open(path.c_str(), 0));  // no lock left behind
}

TEST_F(WinFileTest, SharingDecidesWhetherASecondOpenSucceeds) {
    struct Case { std::uint32_t first, second; bool secondOpens; };
    // Sharing is settled between both opens, so order does not help: 0x0 is refused after 0x40,
    // and 0x40 after 0x1011. Two opens coexist here only when both carry a sharing bit, 0x20 or
    // 0x40.
    const Case cases[] = {
        {0x0, 0x0, false},         // no sharing keeps out even readers
        {0x10, 0x10, false},
        {0x1002, 0x0, false},
        {0x0, 0x1002, false},
        {0x1011, 0x40, false},
        {0x40, 0x0, false},        // a no-sharing open needs the file to itself
        {0x32, 0x32, true},        // the trap log's own flags
        {0x20, 0x20, true},
        {0x40, 0x42, true},
    };
    for (const Case& c : cases) {
        const std::string path = MakeFile("shared.log", "keep me");
        CWinFile first, second;
        ASSERT_TRUE(first.Open(path.c_str(), c.first));
        errno = 0;
        EXPECT_EQ(second.Open(path.c_str(), c.second), c.secondOpens)
            << std::hex << c.first << " then " << c.second;
        if (!c.secondOpens) {
            EXPECT_EQ(errno, EBUSY);
            EXPECT_FALSE(second.IsOpen());
            // The same open now succeeds, which shows that the holder was the sole obstacle and
            // that the failed attempt left nothing locked.
            first.Close();
            EXPECT_TRUE(second.Open(path.c_str(), c.second));
        }
        second.Close();
        first.Close();
    }
}

TEST_F(WinFileTest, RefusedCreateAnewLeavesTheHeldFileIntact) {
    const std::string path = MakeFile("held.cfg", "unit settings");
    CWinFile holder;
    ASSERT_TRUE(holder.Open(path.c_str(), 0));
    CWinFile writer;
    // These flags would empty the file. The sharing check must therefore come before the
    // truncation, or a refused open would already have destroyed the holder's content.
    EXPECT_FALSE(writer.Open(path.c_str(), 0x1002));
    EXPECT_EQ(Content(path), "unit settings");
}

TEST_F(WinFileTest, InheritFlagSetsCloseOnExec) {
    const std::string path = MakeFile("inherit.cfg", "x");
    for (std::uint32_t flags : {0x0u, 0x80u}) {
        CWinFile file;
        ASSERT_TRUE(file.Open(path.c_str(), flags));
        const int fd = FindDescriptor(path);
        ASSERT_NE(fd, -1);
        const bool closeOnExec = (::fcntl(fd, F_GETFD) & FD_CLOEXEC) != 0;
        // Descriptors pass to a started program by default; 0x80 turns that off for this file.
        EXPECT_EQ(closeOnExec, flags == 0x80u);
    }
}

TEST_F(WinFileTest, DirectoriesAreRefused) {
    CWinFile file;
    errno = 0;
    // A plain read-only open() of a folder succeeds on Linux, so the class has to refuse it
    // itself.
    EXPECT_FALSE(file.Open(dir.c_str(), 0));
    EXPECT_EQ(errno, EISDIR);
    EXPECT_FALSE(file.IsOpen());
}

TEST_F(WinFileTest, ReopenReplacesTheFileOnlyOnSuccess) {
    const std::string a = MakeFile("a.cfg", "first"), b = MakeFile("b.cfg", "second");
    CWinFile file;
    ASSERT_TRUE(file.Open(a.c_str(), 0));
    // The new file must be open before the old one is given up; otherwise a mistyped path would
    // cost the caller the file in hand.
    EXPECT_FALSE(file.Open(PathOf("none.cfg").c_str(), 0));
    char buffer[16];
    EXPECT_EQ(file.Read(buffer, sizeof buffer), 5u);  // still the first file

    ASSERT_TRUE(file.Open(b.c_str(), 0));
    EXPECT_EQ(file.Read(buffer, sizeof buffer), 6u);
    EXPECT_EQ(FindDescriptor(a), -1);  // the first one was closed
    CWinFile other;
    // Opening without sharing works only if the replaced file's lock went with its descriptor.
    EXPECT_TRUE(other.Open(a.c_str(), 0));
}

TEST_F(WinFileTest, RenameRefusesAnExistingTargetAndAMissingSource) {
    using RenameFn = bool (*)(const char*, const char*);
    // Both ways must behave alike. POSIX rename() silently replaces an existing target, so
    // refusing with EEXIST is a promise these functions add.
    const struct { const char* name; RenameFn rename; } ways[] = {
        {"RenameFile", &RenameFile},
        {"RenameByLink", &winfile_detail::RenameByLink},
    };
    for (const auto& way : ways) {
        const std::string from = MakeFile("from.cfg", "old"), to = MakeFile("to.cfg", "target");
        errno = 0;
        EXPECT_FALSE(way.rename(from.c_str(), to.c_str())) << way.name;
        EXPECT_EQ(errno, EEXIST) << way.name;
        EXPECT_EQ(Content(from), "old");
        EXPECT_EQ(Content(to), "target");

        const std::string fresh = PathOf("fresh.cfg");
        EXPECT_TRUE(way.rename(from.c_str(), fresh.c_str())) << way.name;
        EXPECT_FALSE(fs::exists(from));
        EXPECT_EQ(Content(fresh), "old");

        errno = 0;
        EXPECT_FALSE(way.rename(from.c_str(), PathOf("other.cfg").c_str())) << way.name;
        EXPECT_EQ(errno, ENOENT) << way.name;
        EXPECT_FALSE(fs::exists(PathOf("other.cfg")));
        // The second way uses the same names; a leftover fresh.cfg would make its valid rename
        // fail with EEXIST.
        fs::remove(to);
        fs::remove(fresh);
    }
}

TEST_F(WinFileTest, RemoveFile) {
    const std::string path = MakeFile("gone.cfg", "x");
    EXPECT_TRUE(RemoveFile(path.c_str()));
    EXPECT_FALSE(fs::exists(path));
    errno = 0;
    EXPECT_FALSE(RemoveFile(path.c_str()));
    EXPECT_EQ(errno, ENOENT);
    EXPECT_FALSE(RemoveFile(nullptr));
}

} // namespace
