#include "server/config/traps/TrapLogWriter.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sys/stat.h>

#include "server/runtime/MessageBlock.h"

namespace {

std::atomic<CTrapLogWriter*> g_instance{nullptr};

class CQueuedLogRecord : public CBaseObject {
public:
    TrapLogRecord record;
};

constexpr int32_t kRecordMessage = 0;

}  // namespace

bool CTrapLogFile::Open()
{
    // Others may write but not read while a line goes in; the file is made
    // when it does not exist.
    if (m_file.Open(m_path.c_str(), CWinFile::kModeReadWrite | CWinFile::kShareWrite))
        return true;
    return m_file.Open(m_path.c_str(), CWinFile::kModeReadWrite | CWinFile::kShareWrite | CWinFile::kCreate);
}

bool CTrapLogFile::Rename(const std::string& from, const std::string& to)
{
    return RenameFile(from.c_str(), to.c_str());
}

bool CTrapLogFile::WriteLine(const TrapLogRecord& record, bool flush)
{
    const std::string line = CTrapLogWriter::FormatLine(record);
    if (!Open())
        return false;
    bool written = false;
    if (m_file.SeekToEnd() != CWinFile::kSeekFailed &&
        m_file.Write(line.data(), static_cast<uint32_t>(line.size())) == line.size())
        written = !flush || m_file.Flush();
    const int error = errno;
    Close();
    errno = error;
    return written;
}

bool CTrapLogFile::Flush()
{
    // A flush reaches every line of the file, whichever opening wrote it.
    if (!m_file.Open(m_path.c_str(), CWinFile::kModeReadWrite | CWinFile::kShareWrite))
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
        const uint64_t dropped = ++m_dropped;
        if (dropped == 1 || dropped % 10000 == 0)
            std::fprintf(stderr, "trap log: queue full, %" PRIu64 " line(s) dropped so far\n", dropped);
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
    if (id != kRecordMessage) {
        CMessageThread::OnMessage(id, message);
        return;
    }
    std::unique_ptr<CQueuedLogRecord> queued = TakeRecord(message);
    --m_pending;
    if (!queued)
        return;
    // The last of the lines waiting now, or of a long run, is flushed.
    const bool flush = GetQueuedCount() == 0 || m_unflushed + 1 >= kFlushBatch;
    WriteTrapRecord(queued->record, flush);
}

void CTrapLogWriter::OnStop(CMessageBlock* message)
{
    FlushPending();
    CMessageThread::OnStop(message);
}

void CTrapLogWriter::FlushPending()
{
    if (m_unflushed == 0)
        return;
    m_unflushed = 0;
    if (!m_file.Flush())
        std::fprintf(stderr, "trap log: cannot flush %s: %s\n", m_file.GetPath().c_str(), std::strerror(errno));
}

void CTrapLogWriter::OnRejected(int32_t id, CMessageBlock* message, CBaseObject* object)
{
    if (id == kRecordMessage && TakeRecord(message))
        --m_pending;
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

std::string CTrapLogWriter::RotatedPath(const TrapLogRecord& r) const
{
    return m_folder + "Traplog" + std::to_string(r.hour) + "_" + std::to_string(r.minute) + "-" +
           std::to_string(r.day) + "_" + std::to_string(r.month) + "_" + std::to_string(r.year) + ".txt";
}

bool CTrapLogWriter::NeedsRotation() const
{
    struct stat info {};
    if (stat(m_file.GetPath().c_str(), &info) != 0)
        return false;
    return static_cast<uint64_t>(info.st_size) > kRotationSize;
}

bool CTrapLogWriter::RotateLog(const TrapLogRecord& record)
{
    return CTrapLogFile::Rename(m_file.GetPath(), RotatedPath(record));
}

void CTrapLogWriter::WriteTrapRecord(const TrapLogRecord& record, bool flush)
{
    // A failed rotation (the dated name taken) leaves the log in place; the
    // next line tries again. The moved file takes all its lines to the disk.
    if (NeedsRotation()) {
        FlushPending();
        RotateLog(record);
    }
    if (m_file.WriteLine(record, flush)) {
        ++m_written;
        m_unflushed = flush ? 0 : m_unflushed + 1;
        m_failing = false;
        return;
    }
    const int error = errno;
    ++m_failed;
    if (!m_failing)
        std::fprintf(stderr, "trap log: cannot write %s: %s\n", m_file.GetPath().c_str(), std::strerror(error));
    m_failing = true;
}
