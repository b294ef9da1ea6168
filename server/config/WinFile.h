#pragma once

#include "common/vxcore/VxString.h"
#include "server/runtime/BaseObject.h"

#include <cstdint>

// Thin object around one file descriptor: unbuffered reads and writes (one
// system call each, the caller picks the block size), 32-bit positions and
// the open flags below. Used by one thread at a time; no lock of its own.
//
// Sharing is honoured between opens that go through this class, with an
// advisory flock on the open file description:
//   no sharing (0x00, 0x10, any value but 0x20/0x30/0x40)  -> LOCK_EX
//   others may read / write / read and write (0x20/0x30/0x40) -> LOCK_SH
// so an open without sharing fails while any other object has the file open,
// and any open fails while another object holds it without sharing. Opens
// that all allow sharing always coexist. The lock is tried without waiting;
// a refused open fails with errno EBUSY. Programs that do not take the lock
// are not kept out.
class CWinFile : public CBaseObject {
public:
    // Access (flags & 3).
    static constexpr std::uint32_t kModeRead = 0x0;
    static constexpr std::uint32_t kModeWrite = 0x1;
    static constexpr std::uint32_t kModeReadWrite = 0x2;
    static constexpr std::uint32_t kModeNoAccess = 0x3;
    // Sharing (flags & 0x70).
    static constexpr std::uint32_t kShareExclusive = 0x10;
    static constexpr std::uint32_t kShareRead = 0x20;       // others may read
    static constexpr std::uint32_t kShareWrite = 0x30;      // others may write
    static constexpr std::uint32_t kShareReadWrite = 0x40;  // others may read and write
    // Not inherited by child processes (close-on-exec); clear: inherited.
    static constexpr std::uint32_t kNoInherit = 0x80;
    // Create anew, emptying an existing file; with kNoTruncate as well: open,
    // creating the file when missing. Without kCreate the file must exist.
    static constexpr std::uint32_t kCreate = 0x1000;
    static constexpr std::uint32_t kNoTruncate = 0x2000;
    // A symbolic link at the name is refused (ELOOP), never followed.
    static constexpr std::uint32_t kNoFollow = 0x4000;

    // Returned by Seek and the calls built on it when they fail.
    static constexpr std::uint32_t kSeekFailed = 0xFFFFFFFF;

    CWinFile() = default;
    CWinFile(const CWinFile&) = delete;
    CWinFile& operator=(const CWinFile&) = delete;
    ~CWinFile() override;

    // Seek(0, 1).
    virtual std::uint32_t GetPosition();
    // The name given to the last Open.
    virtual VxCore::CString GetFileName() const;
    // Keeps the name (null: empty), then opens. On failure returns false with
    // errno set and keeps whatever file was open before; on success a file
    // opened before is closed. A directory is refused (EISDIR), and so is
    // anything else but a regular file (EINVAL), without waiting on it. A file to be
    // created anew is emptied only once the sharing check has passed.
    virtual bool Open(const char* name, std::uint32_t flags);
    // Method 0 from the beginning, 1 from the current position, 2 from the
    // end. The new position, or kSeekFailed (position unchanged) for a bad
    // method, a position before the start or one past 32 bits.
    virtual std::uint32_t Seek(std::int32_t distance, std::uint32_t method);
    // Seek(n, 0), then ends the file there.
    virtual bool SetLength(std::uint32_t length);
    // Seek(0, 2): the length, with the position left at the end.
    virtual std::uint32_t GetLength();
    // One read of up to n bytes; 0 for n = 0 (no system call), at the end of
    // the file, or on failure.
    virtual std::uint32_t Read(void* buffer, std::uint32_t n);
    // One write; the count written, 0 for n = 0 (no system call) or failure.
    virtual std::uint32_t Write(const void* buffer, std::uint32_t n);
    // fsync; false while closed.
    virtual bool Flush();
    // False only when closing an open file fails; the object is closed after.
    virtual bool Close();

    std::uint32_t SeekToBegin() { return Seek(0, 0); }
    std::uint32_t SeekToEnd() { return Seek(0, 2); }

    bool IsOpen() const { return m_fd >= 0; }

private:
    VxCore::CString m_fileName;
    int m_fd = -1;
    std::uint32_t m_access = kModeRead;
};

// Renames or moves a file; fails when newName exists (EEXIST) or existing is
// missing (ENOENT), leaving both untouched. errno tells why.
bool RenameFile(const char* existing, const char* newName);
// Deletes a file; errno tells why when it fails.
bool RemoveFile(const char* name);

namespace winfile_detail {
// The rename used where the file system cannot refuse to replace a target:
// a hard link under the new name, then the old name removed.
bool RenameByLink(const char* existing, const char* newName);
}
