// The hierarchy and filter files of the group store.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <new>

#include "platform/paths/Paths.h"
#include "server/config/WinFile.h"
#include "server/db/DbResults.h"
#include "server/db/FilterRecords.h"
#include "server/db/GroupStore.h"

namespace {

// Neither mode shares the file, so opening one that is held elsewhere fails; AddFile recognises
// that case by EBUSY.
constexpr uint32_t kOpenExisting = CWinFile::kModeRead | CWinFile::kShareExclusive;  // 0x10
constexpr uint32_t kOpenNew = CWinFile::kModeWrite | CWinFile::kShareExclusive | CWinFile::kCreate;  // 0x1011
// Must stay a multiple of 4 and larger than 4: GetHierarchyGroups carries up to 3 bytes over to
// the next read and still needs room behind them.
constexpr size_t kHierarchyBlock = 64 * 1024;

// The hidden name of a rewrite's temp file in a kind's folder: ".new" and
// the extension without its dot, then mkstemp's six characters.
std::string TempPrefix(const char* extension) {
    // The extension must begin with its dot, which + 1 skips: ".hie" gives ".newhie." and ".fil"
    // gives ".newfil.".
    return std::string(".new") + (extension + 1) + ".";
}

std::string PathOf(const std::string& folder, const std::string& name, const char* extension) {
    return folder + "/" + name + extension;
}

// The existence test: opens for reading without sharing, closes again;
// `error` says why it did not open.
bool Exists(const std::string& path, int& error) {
    CWinFile file;
    if (!file.Open(path.c_str(), kOpenExisting)) {
        // Taken at once, before another call can change errno. On success error is not written, so
        // callers start it at 0.
        error = errno;
        return false;
    }
    file.Close();
    return true;
}

bool Exists(const std::string& path) {
    int error = 0;
    return Exists(path, error);
}

// The system refused the name itself (or the folder is missing).
bool IsNameError(int error) {
    return error == ENOENT || error == ENAMETOOLONG || error == EINVAL || error == EILSEQ || error == ENOTDIR;
}

// Four bytes per id in list order, without a count or header; the file length alone gives the
// number of ids. The ids 1 and 258 become 01 00 00 00 02 01 00 00.
std::vector<uint8_t> HierarchyBytes(const std::vector<int32_t>& groupIds) {
    std::vector<uint8_t> bytes;
    bytes.reserve(groupIds.size() * 4);
    for (int32_t id : groupIds) AppendInt32Le(bytes, id);
    return bytes;
}

} // namespace

// Keeps a name from leaving the kind's folder, as PathOf joins it into a path unchecked. The byte
// is compared as unsigned because a plain char may be signed: 0xC3 from a UTF-8 letter would then
// be negative and be refused as a control character. Length is not tested here; the file system
// reports that.
bool CGroupStore::IsValidName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (char c : name) {
        unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F || c == '/' || c == '\\' || c == ':') return false;
    }
    return true;
}

// The result refers to the store's folder string and does not copy it, so it must not outlive the
// store.
CGroupStore::CFileKind CGroupStore::Hierarchies() const {
    return {m_hierarchyFolder, ".hie", DbResult::kHierarchyNameInvalid, DbResult::kHierarchyExists};
}

CGroupStore::CFileKind CGroupStore::Filters() const {
    return {m_filterFolder, ".fil", DbResult::kFilterNameInvalid, DbResult::kFilterExists};
}

// Relies on WriteTemp putting the temp file in the target's own folder, since rename() cannot
// cross file systems.
bool CGroupStore::ReplaceFile(const std::string& tempPath, const std::string& targetPath) {
    // rename() swaps the names atomically: the old content stays whole until
    // the new one is in place.
    return std::rename(tempPath.c_str(), targetPath.c_str()) == 0;
}

// On success the caller owns the file at tempPath and must rename or remove it. When opening,
// writing, flushing or closing fails, the file is removed here, so no failure leaves a partial one
// to the caller.
CResult CGroupStore::WriteTemp(const CFileKind& kind, const std::vector<uint8_t>& bytes, size_t chunk,
                               std::string& tempPath) {
    // A name of our own per write (a hidden name without the kind's
    // extension, so it is never listed or taken for a hierarchy or filter).
    std::string pattern = kind.folder + "/" + TempPrefix(kind.extension) + "XXXXXX";
    // mkstemp fills in the six X characters in place and creates the file, which reserves the
    // name. Its descriptor is closed because the writing goes through CWinFile, which opens the
    // same path again.
    int fd = ::mkstemp(pattern.data());
    if (fd < 0) return IsNameError(errno) ? kind.nameInvalid : DbResult::kFileCreateError;
    ::close(fd);
    tempPath = pattern;
    CWinFile file;
    if (!file.Open(tempPath.c_str(), kOpenNew)) {
        RemoveFile(tempPath.c_str());
        return DbResult::kFileCreateError;
    }
    // A chunk of 0 means one write of everything. With no bytes the step is 0 too, but the loop
    // does not run then, so it cannot spin. For 12 bytes and chunk 4 the writes start at 0, 4 and
    // 8.
    size_t step = chunk ? chunk : bytes.size();
    for (size_t at = 0; at < bytes.size(); at += step) {
        uint32_t n = static_cast<uint32_t>(std::min(step, bytes.size() - at));
        if (file.Write(bytes.data() + at, n) != n) {
            file.Close();
            RemoveFile(tempPath.c_str());
            return DbResult::kFileWriteError;
        }
    }
    bool flushed = file.Flush();
    // Close is called first in the condition, so the file is closed even when the flush failed.
    // Both must succeed before the temp file may take the place of a real one.
    if (!file.Close() || !flushed) {
        RemoveFile(tempPath.c_str());
        return DbResult::kFileWriteError;
    }
    return 0;
}

// The content is written completely under a temp name and only then renamed, so a half-written
// file never appears under the real name. The early existence test spares the write in the usual
// case; the rename decides if a file turns up in between.
CResult CGroupStore::AddFile(const CFileKind& kind, const std::string& name, const std::vector<uint8_t>& bytes,
                             size_t chunk) {
    if (!IsValidName(name)) return kind.nameInvalid;
    std::string path = PathOf(kind.folder, name, kind.extension);
    int error = 0;
    if (Exists(path, error)) return kind.exists;
    if (error == EBUSY) return DbResult::kFileCreateError;  // there, but held by someone else
    if (error == ENAMETOOLONG) return kind.nameInvalid;
    std::string temp;
    CResult result = WriteTemp(kind, bytes, chunk, temp);
    if (result.IsFailure()) return result;
    // Never over a file that appeared meanwhile.
    if (!RenameFile(temp.c_str(), path.c_str())) {
        // Saved before RemoveFile, which may change errno.
        int error = errno;
        RemoveFile(temp.c_str());
        if (error == EEXIST) return kind.exists;
        return IsNameError(error) ? kind.nameInvalid : DbResult::kFileCreateError;
    }
    return 0;
}

// Replaces a file that must already exist. The old content stays in place until ReplaceFile, so a
// failed write loses nothing. A file that cannot be opened, for whatever reason, is reported as
// kFileNotFound.
CResult CGroupStore::SetFile(const CFileKind& kind, const std::string& name, const std::vector<uint8_t>& bytes,
                             size_t chunk) {
    if (!IsValidName(name)) return kind.nameInvalid;
    std::string path = PathOf(kind.folder, name, kind.extension);
    if (!Exists(path)) return DbResult::kFileNotFound;
    std::string temp;
    CResult result = WriteTemp(kind, bytes, chunk, temp);
    // The file has just been opened under this name, so the name is not at fault; an error about
    // the temp path is reported as kFileCreateError instead.
    if (result.IsFailure()) return result.GetCode() == kind.nameInvalid ? CResult(DbResult::kFileCreateError) : result;
    if (!ReplaceFile(temp, path)) {
        RemoveFile(temp.c_str());
        return DbResult::kFileCreateError;
    }
    return 0;
}

// Any failed removal is reported as kFileNotFound, whatever its cause.
CResult CGroupStore::DeleteFile(const CFileKind& kind, const std::string& name) {
    if (!IsValidName(name)) return kind.nameInvalid;
    if (!RemoveFile(PathOf(kind.folder, name, kind.extension).c_str())) return DbResult::kFileNotFound;
    return 0;
}

// Creates the folder when it is missing, so a first listing is empty instead of an error. Names
// are appended to what the caller passes in, in the directory's own order, unsorted.
CResult CGroupStore::ListFiles(const CFileKind& kind, std::vector<std::string>& names) {
    if (!fw::paths::MakeDirs(kind.folder)) return DbResult::kFileCreateError;
    std::error_code ec;
    std::filesystem::directory_iterator it(kind.folder, ec);
    if (ec) return DbResult::kFileCreateError;
    const std::string extension = kind.extension;
    for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        std::string file = it->path().filename().string();
        // The <= also drops a file called just ".hie", which would give an empty name; it keeps
        // the subtraction from wrapping for shorter names as well.
        if (file.size() <= extension.size() || file.compare(file.size() - extension.size(), extension.size(), extension) != 0)
            continue;
        // A FIFO, device or folder under the name is no hierarchy or filter.
        if (!it->is_regular_file(ec)) continue;
        std::string name = file.substr(0, file.size() - extension.size());
        // A name no operation could use is not offered.
        if (IsValidName(name)) names.push_back(name);
    }
    return 0;
}

// Moves the file without reading it, so its content is not checked.
CResult CGroupStore::RenameFileOf(const CFileKind& kind, const std::string& oldName, const std::string& newName) {
    if (!IsValidName(oldName) || !IsValidName(newName)) return kind.nameInvalid;
    if (!RenameFile(PathOf(kind.folder, oldName, kind.extension).c_str(),
                    PathOf(kind.folder, newName, kind.extension).c_str())) {
        int error = errno;
        // ENOENT is left out here, unlike in IsNameError: with two paths it can mean that the old
        // file is missing, which does not make a name invalid.
        if (error == ENAMETOOLONG || error == EINVAL || error == EILSEQ) return kind.nameInvalid;
        return DbResult::kFileCreateError;
    }
    return 0;
}

// Takes the lock itself, so it must not be called by code that already holds it. A temp file of a
// running rewrite looks the same as a leftover one, which is why this belongs before the first
// rewrite. A folder that cannot be opened is passed over, as the error ends its loop at once.
void CGroupStore::RemoveStaleTempFiles() {
    CLockGuard guard(&m_lock);
    guard.Lock();
    for (const CFileKind& kind : {Hierarchies(), Filters()}) {
        const std::string prefix = TempPrefix(kind.extension);
        std::error_code ec;
        std::filesystem::directory_iterator it(kind.folder, ec);
        for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
            std::string file = it->path().filename().string();
            if (file.size() == prefix.size() + 6 && file.compare(0, prefix.size(), prefix) == 0 &&
                !it->is_directory(ec))
                RemoveFile(it->path().c_str());
        }
    }
}

CResult CGroupStore::AddHierarchy(const std::string& name, const std::vector<int32_t>& groupIds) {
    CLockGuard guard(&m_lock);
    guard.Lock();
    // The chunk of 4 writes one id at a time.
    return AddFile(Hierarchies(), name, HierarchyBytes(groupIds), 4);
}

CResult CGroupStore::SetHierarchy(const std::string& name, const std::vector<int32_t>& groupIds) {
    CLockGuard guard(&m_lock);
    guard.Lock();
    return SetFile(Hierarchies(), name, HierarchyBytes(groupIds), 4);
}

CResult CGroupStore::DeleteHierarchy(const std::string& name) {
    CLockGuard guard(&m_lock);
    guard.Lock();
    return DeleteFile(Hierarchies(), name);
}

CResult CGroupStore::GetHierarchies(std::vector<std::string>& names) {
    CLockGuard guard(&m_lock);
    guard.Lock();
    return ListFiles(Hierarchies(), names);
}

// Ids are appended to groupIds, not put in place of its content. When the file ends inside an id,
// the whole ids before it have already been added although the result is kFileReadError.
CResult CGroupStore::GetHierarchyGroups(const std::string& name, std::vector<int32_t>& groupIds) {
    CLockGuard guard(&m_lock);
    guard.Lock();
    if (!IsValidName(name)) return DbResult::kHierarchyNameInvalid;
    CWinFile file;
    if (!file.Open(PathOf(m_hierarchyFolder, name, ".hie").c_str(), kOpenExisting)) return DbResult::kFileNotFound;
    // Read in blocks; a block may end inside an id, which then completes
    // from the next one. Bytes left over at the end are a cut file.
    std::vector<uint8_t> block(kHierarchyBlock);
    const uint32_t length = file.GetLength();
    if (length == CWinFile::kSeekFailed || file.Seek(0, 0) == CWinFile::kSeekFailed) return DbResult::kFileReadError;
    try {
        // Reserving for the whole file up front lets a lack of memory for the ids come back as
        // kMemoryError before any id is added.
        groupIds.reserve(groupIds.size() + length / 4);
    } catch (const std::bad_alloc&) {
        return DbResult::kMemoryError;
    }
    size_t kept = 0;
    for (;;) {
        // New bytes go behind those carried over, so an id split between two reads is whole again
        // at the start of the block.
        uint32_t n = file.Read(block.data() + kept, static_cast<uint32_t>(block.size() - kept));
        if (n == 0) break;
        size_t filled = kept + n;
        // If 10 bytes are filled, whole is 8: two ids are decoded, and the 2 bytes left over move
        // to the front for the next read to complete.
        size_t whole = filled - filled % 4;
        const size_t first = groupIds.size();
        groupIds.resize(first + whole / 4);
        for (size_t i = 0; i < whole / 4; ++i) groupIds[first + i] = ReadInt32Le(block.data() + 4 * i);
        kept = filled - whole;
        std::copy(block.begin() + static_cast<std::ptrdiff_t>(whole), block.begin() + static_cast<std::ptrdiff_t>(filled),
                  block.begin());
    }
    file.Close();
    return kept == 0 ? CResult(0) : CResult(DbResult::kFileReadError);
}

CResult CGroupStore::AddFilter(const std::string& name, const std::vector<uint8_t>& content) {
    CLockGuard guard(&m_lock);
    guard.Lock();
    // The content is stored as it comes, without a check of its records; that happens when
    // GetFilterConditions reads it. The chunk of 0 writes it in one piece.
    return AddFile(Filters(), name, content, 0);
}

CResult CGroupStore::SetFilter(const std::string& name, const std::vector<uint8_t>& content) {
    CLockGuard guard(&m_lock);
    guard.Lock();
    return SetFile(Filters(), name, content, 0);
}

CResult CGroupStore::DeleteFilter(const std::string& name) {
    CLockGuard guard(&m_lock);
    guard.Lock();
    return DeleteFile(Filters(), name);
}

CResult CGroupStore::GetFilters(std::vector<std::string>& names) {
    CLockGuard guard(&m_lock);
    guard.Lock();
    return ListFiles(Filters(), names);
}

// Returns the raw bytes, but only after they have passed as filter records. content is swapped in
// last, so an error leaves it as it was.
CResult CGroupStore::GetFilterConditions(const std::string& name, std::vector<uint8_t>& content) {
    CLockGuard guard(&m_lock);
    guard.Lock();
    if (!IsValidName(name)) return DbResult::kFilterNameInvalid;
    CWinFile file;
    if (!file.Open(PathOf(m_filterFolder, name, ".fil").c_str(), kOpenExisting)) return DbResult::kFileNotFound;
    uint32_t length = file.GetLength();
    if (length == CWinFile::kSeekFailed) return DbResult::kFileReadError;
    std::vector<uint8_t> bytes;
    try {
        // The 10 spare bytes give a read past the expected end somewhere to land, which is how a
        // file that grew shows up.
        bytes.resize(static_cast<size_t>(length) + 10);
    } catch (const std::bad_alloc&) {
        return DbResult::kMemoryError;
    }
    file.SeekToBegin();
    size_t total = 0;
    for (;;) {
        // Never past the length taken: a file that grew is a read error below.
        uint32_t want = static_cast<uint32_t>(std::min<size_t>(10, bytes.size() - total));
        uint32_t n = want ? file.Read(bytes.data() + total, want) : 0;
        total += n;
        // A short read ends the loop. A length of 25 reads 10, 10 and 5; a length of 20 reads 10,
        // 10 and 0. If a file taken as 20 bytes has grown to 23, the total is 23 and the
        // comparison below fails.
        if (n < 10) break;
    }
    file.Close();
    if (total != length) return DbResult::kFileReadError;
    bytes.resize(length);
    // The records serve only as a check and are dropped; a record that runs past the end makes the
    // whole read fail.
    std::vector<CFilterRecord> records;
    CResult parsed = UnpackFilterRecords(bytes.data(), bytes.size(), records);
    if (parsed.IsFailure()) return parsed;
    content.swap(bytes);
    return 0;
}

CResult CGroupStore::RenameFilter(const std::string& oldName, const std::string& newName) {
    CLockGuard guard(&m_lock);
    guard.Lock();
    return RenameFileOf(Filters(), oldName, newName);
}

CResult CGroupStore::RenameHierarchy(const std::string& oldName, const std::string& newName) {
    CLockGuard guard(&m_lock);
    guard.Lock();
    return RenameFileOf(Hierarchies(), oldName, newName);
}
