#include "server/config/traps/TrapLogWriter.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>
#include <sys/stat.h>

#include "server/runtime/MessageBlock.h"

namespace {

std::atomic<CTrapLogWriter*> g_instance{nullptr};

class CQueuedLogRecord : public CBaseObject {
public:
    TrapLogRecord record;
};

constexpr int32_t kRecordMessage = 0;
constexpr int32_t kFlushMessage = 1;

}  // namespace

bool CTrapLogFile::Open()
{
    // Others may write but not read while a line goes in; the file is made
    // when it does not exist. A link planted at the name is never written
    // through.
    constexpr uint32_t kFlags = CWinFile::kModeReadWrite | CWinFile::kShareWrite | CWinFile::kNoFollow;
    if (m_file.Open(m_path.c_str(), kFlags))
        return true;
    if (errno == ELOOP)
        return false;
    return m_file.Open(m_path.c_str(), kFlags | CWinFile::kCreate);
}

bool CTrapLogFile::Rename(const std::string& from, const std::string& to)
{
    return RenameFile(from.c_str(), to.c_str());
}

bool CTrapLogFile::EnsureOpen()
{
    struct stat info {};
    const bool named = lstat(m_path.c_str(), &info) == 0;
    if (m_file.IsOpen() && named && info.st_dev == m_device && info.st_ino == m_inode)
        return true;
    Close();
    if (!Open())
        return false;
    if (lstat(m_path.c_str(), &info) == 0) {
        m_device = info.st_dev;
        m_inode = info.st_ino;
    }
    return true;
}

bool CTrapLogFile::WriteLine(const TrapLogRecord& record, bool flush)
{
    return WriteLines(CTrapLogWriter::FormatLine(record), flush);
}

bool CTrapLogFile::WriteLines(const std::string& line, bool flush)
{
    if (!EnsureOpen())
        return false;
    bool written = false;
    // At the end each time: others may append, or empty the file, meanwhile.
    if (m_file.SeekToEnd() != CWinFile::kSeekFailed &&
        m_file.Write(line.data(), static_cast<uint32_t>(line.size())) == line.size())
        written = !flush || m_file.Flush();
    if (!written) {
        // Opened afresh for the next line.
        const int error = errno;
        Close();
        errno = error;
    }
    return written;
}

bool CTrapLogFile::Flush()
{
    if (m_file.IsOpen())
        return m_file.Flush();
    // A flush reaches every line of the file, whichever opening wrote it.
    if (!m_file.Open(m_path.c_str(), CWinFile::kModeReadWrite | CWinFile::kShareWrite | CWinFile::kNoFollow))
        return false;
    const bool flushed = m_file.Flush();
    const int error = errno;
    Close();
    errno = error;
    return flushed;
}

CTrapLogWriter::CTrapLogWriter(const std::string& logFolder) : CMessageThread(0, kQueueLimit), m_folder(logFolder)
{
    if (!m_folder.empty() && m_folder.back() != '/')
        m_folder.push_back('/');
    m_file.SetPath(m_folder + "Traplog.txt");
    CMessageThread::SetName("CTrapLogWriter");
    g_instance = this;
}

CTrapLogWriter::~CTrapLogWriter()
{
    Join();
    m_drops.Flush();
    CTrapLogWriter* self = this;
    g_instance.compare_exchange_strong(self, nullptr);
}

CTrapLogWriter* CTrapLogWriter::GetInstance()
{
    return g_instance.load();
}

namespace {
std::unique_ptr<CQueuedLogRecord> TakeRecord(CMessageBlock* message)
{
    void* object = nullptr;
    if (message == nullptr || !message->ReadPointer(object))
        return nullptr;
    return std::unique_ptr<CQueuedLogRecord>(static_cast<CQueuedLogRecord*>(object));
}
}  // namespace

bool CTrapLogWriter::PostTrapRecord(const TrapLogRecord& record)
{
    // Bounded, so a disk slower than the traps cannot grow memory without
    // limit; a refused line is counted and reported.
    if (m_pending.fetch_add(1) >= kQueueLimit) {
        --m_pending;
        ++m_dropped;
        m_drops.Count("queue full, line not written", record.agentAddress);
        return false;
    }
    auto queued = std::make_unique<CQueuedLogRecord>();
    queued->record = record;
    auto* message = new CMessageBlock();
    message->WritePointer(queued.release());
    return Post(kRecordMessage, message).IsSuccess();
}

void CTrapLogWriter::OnMessage(int32_t id, CMessageBlock* message)
{
    if (id == kFlushMessage) {
        m_flushQueued = false;
        FlushLater();
        return;
    }
    if (id != kRecordMessage) {
        CMessageThread::OnMessage(id, message);
        return;
    }
    std::unique_ptr<CQueuedLogRecord> queued = TakeRecord(message);
    --m_pending;
    if (!queued)
        return;
    m_batch += FormatLine(queued->record);
    m_batchEnds.push_back(m_batch.size());
    m_batchRecords.push_back(std::move(queued->record));
    const bool more = GetQueuedCount() != 0;
    if (more && m_batchEnds.size() < kWriteBatch)
        return;
    WriteBatch();
    if (!more && !m_flushQueued) {
        m_flushQueued = true;
        if (Post(kFlushMessage, new CMessageBlock()).IsFailure())
            m_flushQueued = false;
    }
}

void CTrapLogWriter::FlushLater()
{
    // Lines queued behind this message were gathered while it waited.
    WriteBatch();
    const auto due = m_lastFlush + kFlushInterval;
    const auto now = std::chrono::steady_clock::now();
    // Lines arriving meanwhile wait in the queue and join the next flush.
    if (m_unflushed != 0 && now < due)
        std::this_thread::sleep_for(due - now);
    FlushPending();
    if (GetQueuedCount() == 0)
        m_file.Close();
}

void CTrapLogWriter::OnStop(CMessageBlock* message)
{
    WriteBatch();
    FlushPending();
    m_file.Close();
    CMessageThread::OnStop(message);
}

void CTrapLogWriter::FlushPending()
{
    m_lastFlush = std::chrono::steady_clock::now();
    if (m_unflushed == 0)
        return;
    m_unflushed = 0;
    if (!m_file.Flush())
        std::fprintf(stderr, "trap log: cannot flush %s: %s\n", m_file.GetPath().c_str(), std::strerror(errno));
}

void CTrapLogWriter::OnRejected(int32_t id, CMessageBlock* message, CBaseObject* object)
{
    if (id == kRecordMessage) {
        if (std::unique_ptr<CQueuedLogRecord> queued = TakeRecord(message)) {
            --m_pending;
            ++m_dropped;
            m_drops.Count("discarded unwritten at stop", queued->record.agentAddress);
        }
    }
    if (id == kFlushMessage)
        m_flushQueued = false;
    CMessageThread::OnRejected(id, message, object);
}

std::string CTrapLogWriter::FormatLine(const TrapLogRecord& r)
{
    std::string line = r.macAddress;
    line += "  " + r.agentAddress;
    line += "  " + std::to_string(r.genericTrap);
    line += "  " + std::to_string(r.specificTrap);
    line += "  " + std::to_string(r.timeStamp);
    line += "  v" + std::to_string(r.version);
    line += "  -->" + std::to_string(r.hour) + ":" + std::to_string(r.minute) + ":" + std::to_string(r.second);
    line += "-" + std::to_string(r.day) + "/" + std::to_string(r.month) + "/" + std::to_string(r.year);
    line += "\r\n";
    return line;
}

std::string CTrapLogWriter::RotatedPath(const TrapLogRecord& r, uint32_t attempt) const
{
    return m_folder + "Traplog" + std::to_string(r.hour) + "_" + std::to_string(r.minute) + "-" +
           std::to_string(r.day) + "_" + std::to_string(r.month) + "_" + std::to_string(r.year) +
           (attempt > 1 ? "-" + std::to_string(attempt) : std::string()) + ".txt";
}

bool CTrapLogWriter::NeedsRotation() const
{
    // Only the log itself is moved: a link at its name is not followed.
    struct stat info {};
    if (lstat(m_file.GetPath().c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    return static_cast<uint64_t>(info.st_size) > kRotationSize;
}

bool CTrapLogWriter::RotateLog(const TrapLogRecord& record)
{
    // The dated name has minute resolution: a name already taken (an earlier
    // rotation of the same minute, or anything else put there) gets the next
    // suffix. The move never replaces what is there.
    for (uint32_t attempt = 1; attempt <= kRotationAttempts; ++attempt) {
        const std::string to = RotatedPath(record, attempt);
        if (CTrapLogFile::Rename(m_file.GetPath(), to)) {
            m_rotationFailing = false;
            return true;
        }
        const int error = errno;
        struct stat info {};
        if (error == EEXIST && lstat(to.c_str(), &info) == 0 && S_ISLNK(info.st_mode))
            std::fprintf(stderr, "trap log: %s is a symbolic link; left as it is, not used\n", to.c_str());
        if (error != EEXIST) {
            ReportRotationFailure(to, std::strerror(error));
            return false;
        }
    }
    ReportRotationFailure(RotatedPath(record), "every suffix up to -" + std::to_string(kRotationAttempts) + " taken");
    return false;
}

void CTrapLogWriter::ReportRotationFailure(const std::string& to, const std::string& why)
{
    // Once for a run of failures: every further line tries again.
    if (!m_rotationFailing)
        std::fprintf(stderr, "trap log: cannot move %s to %s: %s\n", m_file.GetPath().c_str(), to.c_str(),
                     why.c_str());
    m_rotationFailing = true;
}

void CTrapLogWriter::WriteBatch()
{
    size_t from = 0;
    size_t begin = 0;
    while (from < m_batchEnds.size()) {
        // A failed rotation leaves the log in place; the next line tries
        // again. The moved file takes all its lines to the disk.
        if (NeedsRotation()) {
            FlushPending();
            m_file.Close();
            RotateLog(m_batchRecords[from]);
        }
        // One write up to the line that takes the log past its limit: the
        // next line goes to a new log, as if each were written alone.
        struct stat info {};
        const uint64_t size =
            lstat(m_file.GetPath().c_str(), &info) == 0 && S_ISREG(info.st_mode) ? info.st_size : 0;
        size_t to = from + 1;
        while (to < m_batchEnds.size() && size + (m_batchEnds[to - 1] - begin) <= kRotationSize)
            ++to;
        const uint32_t lines = static_cast<uint32_t>(to - from);
        // A long run is flushed every kFlushBatch lines; its end, or a
        // single line, once the interval is over.
        const bool flush = m_unflushed + lines >= kFlushBatch;
        WriteLines(m_batch.substr(begin, m_batchEnds[to - 1] - begin), lines, flush);
        begin = m_batchEnds[to - 1];
        from = to;
    }
    // The storage serves the next batch.
    m_batch.clear();
    m_batchEnds.clear();
    m_batchRecords.clear();
}

void CTrapLogWriter::WriteLines(const std::string& text, uint32_t lines, bool flush)
{
    if (m_file.WriteLines(text, flush)) {
        m_written += lines;
        m_unflushed = flush ? 0 : m_unflushed + lines;
        m_failing = false;
        return;
    }
    const int error = errno;
    if (!m_failing)
        std::fprintf(stderr, "trap log: cannot write %s: %s\n", m_file.GetPath().c_str(),
                     error == ELOOP ? "it is a symbolic link, which is not followed" : std::strerror(error));
    m_failing = true;
    // Counted once said: whoever sees the count sees the report too.
    m_failed += lines;
}
