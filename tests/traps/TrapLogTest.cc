// The trap log: line bytes, rotation by size, and a folder that cannot be
// written.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "server/config/traps/TrapLogWriter.h"
#include "tests/fixtures/process/ChildProcess.h"

namespace {

TrapLogRecord Record(int32_t version, int32_t generic, int32_t specific, uint32_t timeStamp, const char* agent)
{
    TrapLogRecord r;
    r.macAddress = "02005EA1B2C3";
    r.agentAddress = agent;
    r.enterprise = ".1.3.6.1.4.1.4935";
    r.genericTrap = generic;
    r.specificTrap = specific;
    r.timeStamp = timeStamp;
    r.version = version;
    r.year = 2005;
    r.month = 7;
    r.day = 3;
    r.hour = 9;
    r.minute = 5;
    r.second = 7;
    return r;
}

TEST(TrapLogLine, HasTheExactBytes)
{
    const struct {
        const char* name;
        TrapLogRecord record;
        const char* line;
    } cases[] = {
        {"v1 enterprise-specific", Record(1, 6, 700, 12345, "10.0.0.5"),
         "02005EA1B2C3  10.0.0.5  6  700  12345  v1  -->9:5:7-3/7/2005\r\n"},
        {"v2c with time stamp 0", Record(2, 6, 800, 0, "127.0.0.9"),
         "02005EA1B2C3  127.0.0.9  6  800  0  v2  -->9:5:7-3/7/2005\r\n"},
        {"empty agent address", Record(2, 0, 0, 0, ""), "02005EA1B2C3    0  0  0  v2  -->9:5:7-3/7/2005\r\n"},
        {"negative generic trap", Record(2, -1, 0, 5, "1.2.3.4"),
         "02005EA1B2C3  1.2.3.4  -1  0  5  v2  -->9:5:7-3/7/2005\r\n"},
        // TimeTicks are unsigned: a unit up for more than 248 days.
        {"time stamp past the signed range", Record(1, 6, 700, 4000000000u, "10.0.0.5"),
         "02005EA1B2C3  10.0.0.5  6  700  4000000000  v1  -->9:5:7-3/7/2005\r\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CTrapLogWriter::FormatLine(c.record), c.line) << c.name;
    TrapLogRecord late = Record(1, 6, 700, 1, "10.0.0.5");
    late.hour = 23;
    late.minute = 59;
    late.second = 58;
    late.day = 31;
    late.month = 12;
    EXPECT_EQ(CTrapLogWriter::FormatLine(late), "02005EA1B2C3  10.0.0.5  6  700  1  v1  -->23:59:58-31/12/2005\r\n");
}

// A started writer on a temp log folder.
class TrapLogWriterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_folder = m_dir.Path() + "/TrapLog";
        std::filesystem::create_directory(m_folder);
        m_writer = std::make_unique<CTrapLogWriter>(m_folder);
        ASSERT_TRUE(m_writer->Start(&m_end));
    }
    void TearDown() override
    {
        m_writer->Abort();
        m_end.Wait();
        m_writer.reset();
    }
    // Posts and waits until the writer has dealt with the line.
    void Write(const TrapLogRecord& record)
    {
        const uint64_t done = m_writer->GetWrittenCount() + m_writer->GetFailedCount();
        ASSERT_TRUE(m_writer->PostTrapRecord(record));
        ASSERT_TRUE(fwtest::Eventually(
            [&] { return m_writer->GetWrittenCount() + m_writer->GetFailedCount() > done; }));
    }
    std::string LogPath() const { return m_folder + "/Traplog.txt"; }
    void MakeLogOfSize(size_t size) const { std::ofstream(LogPath(), std::ios::binary) << std::string(size, 'x'); }

    fwtest::TempDir m_dir;
    std::string m_folder;
    CSemaphoreObject m_end{0, 1};
    std::unique_ptr<CTrapLogWriter> m_writer;
};

TEST_F(TrapLogWriterTest, AppendsOneLinePerRecord)
{
    Write(Record(1, 6, 700, 12345, "10.0.0.5"));
    Write(Record(2, 6, 900, 0, "127.0.0.9"));
    EXPECT_EQ(fwtest::ReadFile(LogPath()), "02005EA1B2C3  10.0.0.5  6  700  12345  v1  -->9:5:7-3/7/2005\r\n"
                                           "02005EA1B2C3  127.0.0.9  6  900  0  v2  -->9:5:7-3/7/2005\r\n");
    EXPECT_EQ(m_writer->GetWrittenCount(), 2u);
}

// The writer keeps the log open between lines; a log deleted or moved away
// meanwhile is not written on under its old name: the next line starts a
// new Traplog.txt.
TEST_F(TrapLogWriterTest, ALogRemovedBetweenLinesIsStartedAgain)
{
    const std::string line = CTrapLogWriter::FormatLine(Record(1, 6, 700, 1, "10.0.0.5"));
    for (const char* how : {"deleted", "moved away", "replaced"}) {
        Write(Record(1, 6, 700, 1, "10.0.0.5"));
        const std::string kept = m_folder + "/kept.txt";
        if (std::string(how) == "deleted") {
            std::filesystem::remove(LogPath());
        } else {
            std::filesystem::rename(LogPath(), kept);
            if (std::string(how) == "replaced")
                std::ofstream(LogPath(), std::ios::binary) << "new\r\n";
        }
        Write(Record(1, 6, 700, 1, "10.0.0.5"));
        EXPECT_EQ(fwtest::ReadFile(LogPath()), (std::string(how) == "replaced" ? "new\r\n" : "") + line) << how;
        std::filesystem::remove(LogPath());
        std::filesystem::remove(kept);
    }
    EXPECT_EQ(m_writer->GetFailedCount(), 0u);
}

TEST_F(TrapLogWriterTest, RotatesOnlyPastTheLimit)
{
    const std::string line = CTrapLogWriter::FormatLine(Record(1, 6, 700, 1, "10.0.0.5"));
    const std::string rotated = m_folder + "/Traplog9_5-3_7_2005.txt";

    MakeLogOfSize(CTrapLogWriter::kRotationSize);
    Write(Record(1, 6, 700, 1, "10.0.0.5"));
    EXPECT_FALSE(std::filesystem::exists(rotated));
    EXPECT_EQ(std::filesystem::file_size(LogPath()), CTrapLogWriter::kRotationSize + line.size());

    // Now past the limit: moved to the dated name before the next line, which
    // starts a new log.
    Write(Record(1, 6, 700, 1, "10.0.0.5"));
    EXPECT_EQ(std::filesystem::file_size(rotated), CTrapLogWriter::kRotationSize + line.size());
    EXPECT_EQ(fwtest::ReadFile(LogPath()), line);

    // Further rotations within the same minute take the next suffix: none
    // replaces an earlier one and none is skipped.
    for (const char* suffix : {"-2", "-3"}) {
        MakeLogOfSize(CTrapLogWriter::kRotationSize + 1);
        Write(Record(1, 6, 700, 1, "10.0.0.5"));
        EXPECT_EQ(std::filesystem::file_size(LogPath()), line.size()) << suffix;
        EXPECT_EQ(std::filesystem::file_size(m_folder + "/Traplog9_5-3_7_2005" + suffix + ".txt"),
                  CTrapLogWriter::kRotationSize + 1)
            << suffix;
    }
    EXPECT_EQ(std::filesystem::file_size(rotated), CTrapLogWriter::kRotationSize + line.size());
    EXPECT_EQ(m_writer->GetFailedCount(), 0u);
}

// Links planted at the log's name or at the name it is rotated to are never
// written through nor replaced: the log's own link fails the line with a
// report, a taken rotation name is passed over; the link's target keeps its
// bytes, and a missing target is not created.
TEST_F(TrapLogWriterTest, LinksAtTheLogsNamesAreNotFollowed)
{
    const std::string victim = m_dir.Path() + "/victim.txt";
    const std::string missing = m_dir.Path() + "/missing.txt";
    const std::string rotated = m_folder + "/Traplog9_5-3_7_2005.txt";
    const std::string line = CTrapLogWriter::FormatLine(Record(1, 6, 700, 1, "10.0.0.5"));
    std::ofstream(victim, std::ios::binary) << "victim\n";

    for (const std::string& target : {victim, missing}) {
        std::filesystem::create_symlink(target, LogPath());
        testing::internal::CaptureStderr();
        Write(Record(1, 6, 700, 1, "10.0.0.5"));
        const std::string reported = testing::internal::GetCapturedStderr();
        EXPECT_NE(reported.find("trap log: cannot write " + LogPath() + ": it is a symbolic link"), std::string::npos)
            << reported;
        EXPECT_TRUE(std::filesystem::is_symlink(LogPath())) << target;
        // The link gone, the next line starts a log of its own.
        std::filesystem::remove(LogPath());
        Write(Record(1, 6, 700, 1, "10.0.0.5"));
        EXPECT_EQ(fwtest::ReadFile(LogPath()), line) << target;
        std::filesystem::remove(LogPath());
    }
    EXPECT_EQ(m_writer->GetFailedCount(), 2u);
    EXPECT_EQ(fwtest::ReadFile(victim), "victim\n");
    EXPECT_FALSE(std::filesystem::exists(missing));

    // A full log with a link at its dated name goes to the next suffix.
    std::filesystem::create_symlink(victim, rotated);
    MakeLogOfSize(CTrapLogWriter::kRotationSize + 1);
    testing::internal::CaptureStderr();
    Write(Record(1, 6, 700, 1, "10.0.0.5"));
    const std::string reported = testing::internal::GetCapturedStderr();
    EXPECT_NE(reported.find(rotated + " is a symbolic link"), std::string::npos) << reported;
    EXPECT_TRUE(std::filesystem::is_symlink(rotated));
    EXPECT_EQ(std::filesystem::file_size(m_folder + "/Traplog9_5-3_7_2005-2.txt"), CTrapLogWriter::kRotationSize + 1);
    EXPECT_EQ(fwtest::ReadFile(LogPath()), line);
    EXPECT_EQ(fwtest::ReadFile(victim), "victim\n");
}

TEST_F(TrapLogWriterTest, ABurstArrivesWholeAndInOrderAcrossARotation)
{
    // Just below the limit: the burst's first line takes the log past it and
    // the second one starts a new log.
    MakeLogOfSize(CTrapLogWriter::kRotationSize - 10);
    const int32_t lines = 3 * CTrapLogWriter::kFlushBatch;
    std::string first;
    std::string expected;
    for (int32_t i = 0; i < lines; ++i) {
        const TrapLogRecord record = Record(2, 6, 700, i, "127.0.0.9");
        ASSERT_TRUE(m_writer->PostTrapRecord(record));
        (i == 0 ? first : expected) += CTrapLogWriter::FormatLine(record);
    }
    ASSERT_TRUE(fwtest::Eventually([&] { return m_writer->GetWrittenCount() == static_cast<uint64_t>(lines); }));
    EXPECT_EQ(fwtest::ReadFile(LogPath()), expected);
    const std::string rotated = fwtest::ReadFile(m_folder + "/Traplog9_5-3_7_2005.txt");
    EXPECT_EQ(rotated, std::string(CTrapLogWriter::kRotationSize - 10, 'x') + first);
    EXPECT_EQ(m_writer->GetFailedCount(), 0u);
}

TEST_F(TrapLogWriterTest, AFolderThatCannotBeWrittenIsReportedAndTheWriterGoesOn)
{
    std::filesystem::remove_all(m_folder);
    // A file where the folder should be: nothing can be created below it.
    std::ofstream(m_folder) << "not a folder";
    testing::internal::CaptureStderr();
    Write(Record(1, 6, 700, 1, "10.0.0.5"));
    Write(Record(1, 6, 700, 2, "10.0.0.5"));
    const std::string reported = testing::internal::GetCapturedStderr();
    EXPECT_EQ(m_writer->GetFailedCount(), 2u);
    EXPECT_EQ(m_writer->GetWrittenCount(), 0u);
    // Reported once for the run of failures, naming the file.
    EXPECT_NE(reported.find("trap log: cannot write " + LogPath()), std::string::npos) << reported;
    EXPECT_EQ(reported.find("cannot write", reported.find("cannot write") + 1), std::string::npos) << reported;

    std::filesystem::remove(m_folder);
    std::filesystem::create_directory(m_folder);
    Write(Record(1, 6, 700, 3, "10.0.0.5"));
    EXPECT_EQ(m_writer->GetWrittenCount(), 1u);
    EXPECT_EQ(fwtest::ReadFile(LogPath()), CTrapLogWriter::FormatLine(Record(1, 6, 700, 3, "10.0.0.5")));
}

}  // namespace
