#pragma once

#include <atomic>
#include <chrono>
#include <sys/types.h>
#include <cstdint>
#include <string>
#include <vector>

#include "server/config/WinFile.h"
#include "server/config/traps/TrapDropReport.h"
#include "server/runtime/MessageThread.h"

// One line of the trap log.
struct TrapLogRecord {
    std::string macAddress;
    std::string agentAddress;
    std::string enterprise;   // carried, not written
    int32_t genericTrap = 0;
    int32_t specificTrap = 0;
    uint32_t timeStamp = 0;   // TimeTicks: unsigned
    int32_t version = 0;      // 1 SNMPv1, 2 SNMPv2c
    int32_t year = 0;         // full year
    int32_t month = 0;        // 1..12
    int32_t day = 0;
    int32_t hour = 0;
    int32_t minute = 0;
    int32_t second = 0;
};

// The file "Traplog.txt" of the log folder. Kept open from one line to the
// next while lines keep coming; opened again when the name no longer leads
// to the open file (moved away, deleted, replaced).
class CTrapLogFile : public CBaseObject {
public:
    void SetPath(const std::string& path) { m_path = path; }
    const std::string& GetPath() const { return m_path; }
    bool Open();
    void Close() { m_file.Close(); }
    static bool Rename(const std::string& from, const std::string& to);
    // Appends the record's line; true when all of it was written (and,
    // with `flush`, flushed to the disk together with every line before it).
    bool WriteLine(const TrapLogRecord& record, bool flush = true);
    // Appends formatted lines in one write; the same outcome for all of them.
    bool WriteLines(const std::string& lines, bool flush);
    // Flushes the lines written without a flush; true when that succeeded.
    bool Flush();

private:
    // The open file, still under its name; false when it cannot be opened.
    bool EnsureOpen();

    std::string m_path;
    CWinFile m_file;
    dev_t m_device = 0;
    ino_t m_inode = 0;
};

// Writes the trap log on a thread of its own, so that trap processing never
// waits for the disk. The lines of a short interval share one flush to the
// disk: once the queue is empty the writer waits out the rest of
// kFlushInterval since the last flush, so more lines can join, then flushes
// (and at most kFlushBatch lines apart in a long run); a burst is thus not
// held to one disk flush per trap. The lines waiting in the queue are written
// together (up to kWriteBatch at a time), so a storm costs one write and one
// rotation check per batch, not per line. The file stays open while lines
// come.
// Rotates "Traplog.txt" to a dated name once it has grown past
// kRotationSize. The folder is not created here; links at the log's name are
// not followed. A line that cannot be
// written is counted and reported (once per run of failures); the writer
// goes on with the next.
class CTrapLogWriter : public CMessageThread {
public:
    static constexpr uint32_t kRotationSize = 2000000;
    static constexpr uint32_t kQueueLimit = 0xFFFF;
    static constexpr uint32_t kFlushBatch = 256;
    static constexpr uint32_t kWriteBatch = 64;
    static constexpr std::chrono::milliseconds kFlushInterval{50};
    // Suffixes tried for one rotation before it counts as failed.
    static constexpr uint32_t kRotationAttempts = 1000;

    explicit CTrapLogWriter(const std::string& logFolder);
    ~CTrapLogWriter() override;

    // The writer made last (null when none lives).
    static CTrapLogWriter* GetInstance();

    // Queues the record; false (counted as dropped and reported) when the
    // queue is full or the writer has stopped. Records discarded unwritten
    // at stop are counted and reported too.
    bool PostTrapRecord(const TrapLogRecord& record);

    // The line of a record, CR LF included.
    static std::string FormatLine(const TrapLogRecord& record);
    // The name a full log is moved to, in the log folder; a later attempt
    // within the same minute adds "-2", "-3", ... before ".txt".
    std::string RotatedPath(const TrapLogRecord& record, uint32_t attempt = 1) const;

    bool NeedsRotation() const;
    bool RotateLog(const TrapLogRecord& record);

    const std::string& GetLogFolder() const { return m_folder; }
    uint64_t GetWrittenCount() const { return m_written.load(); }
    uint64_t GetFailedCount() const { return m_failed.load(); }
    uint64_t GetDroppedCount() const { return m_dropped.load(); }

protected:
    void OnMessage(int32_t id, CMessageBlock* message) override;
    void OnRejected(int32_t id, CMessageBlock* message, CBaseObject* object) override;
    void OnStop(CMessageBlock* message) override;

private:
    // Writes the lines gathered so far.
    void WriteBatch();
    void WriteLines(const std::string& text, uint32_t lines, bool flush);
    void FlushPending();
    // The queue ran empty: the lines written since the last flush reach the
    // disk within kFlushInterval, and the file is closed while idle.
    void FlushLater();
    void ReportRotationFailure(const std::string& to, const std::string& why);

    std::string m_folder;
    CTrapLogFile m_file;
    bool m_failing = false;
    bool m_rotationFailing = false;
    uint32_t m_unflushed = 0;   // lines written since the last flush
    std::string m_batch;                     // formatted lines not written yet
    std::vector<size_t> m_batchEnds;         // where each of them ends
    std::vector<TrapLogRecord> m_batchRecords;  // each names a rotation before it
    bool m_flushQueued = false;
    std::chrono::steady_clock::time_point m_lastFlush{};
    std::atomic<uint32_t> m_pending{0};
    std::atomic<uint64_t> m_written{0};
    std::atomic<uint64_t> m_failed{0};
    std::atomic<uint64_t> m_dropped{0};
    CTrapDropReport m_drops{"trap log"};
};
