#include "server/config/WinFile.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::uint32_t kAccessMask = 0x3;
constexpr std::uint32_t kShareMask = 0x70;

bool CanRead(std::uint32_t access) {
    return access == CWinFile::kModeRead || access == CWinFile::kModeReadWrite;
}

bool CanWrite(std::uint32_t access) {
    return access == CWinFile::kModeWrite || access == CWinFile::kModeReadWrite;
}

bool AllowsSharing(std::uint32_t flags) {
    const std::uint32_t share = flags & kShareMask;
    return share == CWinFile::kShareRead || share == CWinFile::kShareWrite
        || share == CWinFile::kShareReadWrite;
}

} // namespace

CWinFile::~CWinFile() {
    if (m_fd >= 0) Close();
}

std::uint32_t CWinFile::GetPosition() { return Seek(0, 1); }

VxCore::CString CWinFile::GetFileName() const { return m_fileName; }

bool CWinFile::Open(const char* name, std::uint32_t flags) {
    m_fileName = name;
    if (!name) {
        errno = ENOENT;
        return false;
    }

    const std::uint32_t access = flags & kAccessMask;
    const bool create = (flags & kCreate) != 0;
    const bool createAnew = create && (flags & kNoTruncate) == 0;

    int oflags = O_NOCTTY;
    switch (access) {
    case kModeWrite: oflags |= O_WRONLY; break;
    case kModeReadWrite: oflags |= O_RDWR; break;
    default: oflags |= O_RDONLY; break;  // read, or no access: Read and Write refuse
    }
    // Emptying happens after the sharing check (O_TRUNC would empty a file
    // that another object holds), so it needs a writable descriptor even when
    // only reading was asked for; Write still refuses then.
    if (createAnew && !CanWrite(access)) oflags = (oflags & ~O_ACCMODE) | O_RDWR;
    if (create) oflags |= O_CREAT;
    if (flags & kNoInherit) oflags |= O_CLOEXEC;
    if (flags & kNoFollow) oflags |= O_NOFOLLOW;

    // Without waiting: opening a FIFO for reading would block until some
    // writer came along (while the caller holds its store's lock).
    oflags |= O_NONBLOCK;
    // The server's files hold unit settings: not for other users.
    const int fd = ::open(name, oflags, 0640);
    if (fd < 0) return false;

    auto fail = [fd](int error) {
        ::close(fd);
        errno = error;
        return false;
    };
    struct stat st;
    if (::fstat(fd, &st) != 0) return fail(errno);
    if (S_ISDIR(st.st_mode)) return fail(EISDIR);
    if (!S_ISREG(st.st_mode)) return fail(EINVAL);
    // Reads and writes of a regular file block as usual.
    if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) return fail(errno);
    const int lock = AllowsSharing(flags) ? LOCK_SH : LOCK_EX;
    if (::flock(fd, lock | LOCK_NB) != 0) return fail(errno == EWOULDBLOCK ? EBUSY : errno);
    if (createAnew && ::ftruncate(fd, 0) != 0) return fail(errno);

    if (m_fd >= 0) ::close(m_fd);
    m_fd = fd;
    m_access = access;
    return true;
}

std::uint32_t CWinFile::Seek(std::int32_t distance, std::uint32_t method) {
    if (m_fd < 0) {
        errno = EBADF;
        return kSeekFailed;
    }
    off_t base = 0;
    switch (method) {
    case 0:
        break;
    case 1:
        base = ::lseek(m_fd, 0, SEEK_CUR);
        if (base < 0) return kSeekFailed;
        break;
    case 2: {
        struct stat st;
        if (::fstat(m_fd, &st) != 0) return kSeekFailed;
        base = st.st_size;
        break;
    }
    default:
        errno = EINVAL;
        return kSeekFailed;
    }
    const off_t target = base + distance;
    if (target < 0) {
        errno = EINVAL;
        return kSeekFailed;
    }
    // kSeekFailed itself is no position either.
    if (target >= static_cast<off_t>(kSeekFailed)) {
        errno = EOVERFLOW;
        return kSeekFailed;
    }
    if (::lseek(m_fd, target, SEEK_SET) < 0) return kSeekFailed;
    return static_cast<std::uint32_t>(target);
}

bool CWinFile::SetLength(std::uint32_t length) {
    if (m_fd < 0) {
        errno = EBADF;
        return false;
    }
    if (!CanWrite(m_access)) {
        errno = EBADF;
        return false;
    }
    // The distance of a seek is signed 32-bit.
    if (length > static_cast<std::uint32_t>(INT32_MAX)) {
        errno = EINVAL;
        return false;
    }
    if (Seek(static_cast<std::int32_t>(length), 0) == kSeekFailed) return false;
    return ::ftruncate(m_fd, static_cast<off_t>(length)) == 0;
}

std::uint32_t CWinFile::GetLength() { return Seek(0, 2); }

std::uint32_t CWinFile::Read(void* buffer, std::uint32_t n) {
    if (n == 0) return 0;
    if (m_fd < 0 || !CanRead(m_access)) {
        errno = EBADF;
        return 0;
    }
    ssize_t got;
    do {
        got = ::read(m_fd, buffer, n);
    } while (got < 0 && errno == EINTR);
    return got < 0 ? 0 : static_cast<std::uint32_t>(got);
}

std::uint32_t CWinFile::Write(const void* buffer, std::uint32_t n) {
    if (n == 0) return 0;
    if (m_fd < 0 || !CanWrite(m_access)) {
        errno = EBADF;
        return 0;
    }
    ssize_t put;
    do {
        put = ::write(m_fd, buffer, n);
    } while (put < 0 && errno == EINTR);
    return put < 0 ? 0 : static_cast<std::uint32_t>(put);
}

bool CWinFile::Flush() {
    if (m_fd < 0) {
        errno = EBADF;
        return false;
    }
    return ::fsync(m_fd) == 0;
}

bool CWinFile::Close() {
    if (m_fd < 0) return true;
    const int fd = m_fd;
    m_fd = -1;
    // Never retried: the descriptor is gone whatever close answers.
    return ::close(fd) == 0;
}

bool RenameFile(const char* existing, const char* newName) {
    if (!existing || !newName) {
        errno = EINVAL;
        return false;
    }
    if (::renameat2(AT_FDCWD, existing, AT_FDCWD, newName, RENAME_NOREPLACE) == 0) return true;
    // File systems (or kernels) that cannot refuse to replace.
    if (errno == EINVAL || errno == ENOSYS) return winfile_detail::RenameByLink(existing, newName);
    return false;
}

bool RemoveFile(const char* name) {
    if (!name) {
        errno = EINVAL;
        return false;
    }
    return ::unlink(name) == 0;
}

namespace winfile_detail {

bool RenameByLink(const char* existing, const char* newName) {
    if (::link(existing, newName) != 0) return false;
    if (::unlink(existing) != 0) {
        const int error = errno;
        ::unlink(newName);
        errno = error;
        return false;
    }
    return true;
}

} // namespace winfile_detail
