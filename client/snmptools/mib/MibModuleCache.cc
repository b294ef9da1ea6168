/*
 * Stores a module's nodes as one binary file and loads them back only if version and module id
 * both match. Write and Read share one layout: version, id, node count, then the nodes, each
 * through CMibNode::Serialize. Failures in either direction end as false, and Read then also
 * restores the caller's table to its old length.
 */
#include "client/snmptools/mib/MibModuleCache.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

#include "client/snmptools/mib/MibArchive.h"
#include "platform/paths/Paths.h"

namespace {

// A write may take only part of the bytes: if 4096 of 10000 go out, the next round sends the other
// 5904. An interrupted call is repeated; a result of 0 counts as failure, so the loop cannot spin
// without progress.
bool WriteAll(int fd, const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

} // namespace

std::string CMibModuleCache::CacheRoot()
{
    return fw::paths::UserCacheDir() + "/mibs";
}

std::string CMibModuleCache::ServerFolder(const std::string& host, int port)
{
    // The host text comes from the operator: only plain name characters
    // reach the folder name.
    std::string safe;
    // Works byte by byte, so "::1" with port 80 ends in "__1_80", and a two-byte UTF-8 character
    // becomes two underscores.
    for (char c : host) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                           c == '-';
        safe += plain ? c : '_';
    }
    if (safe.empty() || safe == "." || safe == "..") safe = "_" + safe;
    return CacheRoot() + "/" + safe + "_" + std::to_string(port);
}

bool CMibModuleCache::IsCacheableName(const std::string& name)
{
    if (name.empty() || name == "." || name == ".." || name.size() > 200) return false;
    // Read as unsigned so that UTF-8 bytes from 0x80 up pass; as negative chars they would fall
    // below 0x20 and be refused.
    for (unsigned char c : name) {
        if (c < 0x20 || c == 0x7F || c == '/' || c == '\\' || c == ':') return false;
    }
    return true;
}

std::string CMibModuleCache::GetFilePath(const std::string& moduleName) const
{
    if (!IsCacheableName(moduleName)) return std::string();
    return m_folder + "/" + moduleName + ".arc";
}

bool CMibModuleCache::Write(const std::string& moduleName, int32_t moduleId, int32_t version,
                            const std::vector<CMibNode>& nodes, size_t first) const
{
    const std::string path = GetFilePath(moduleName);
    // `first` is checked before the subtraction, which would wrap around if it were larger.
    // `first` equal to the size is allowed and writes a file with count 0. The upper limit is the
    // one ReadNodes enforces, so a larger file is never written.
    if (path.empty() || first > nodes.size() || nodes.size() - first > static_cast<size_t>(kMaxNodeCount)) {
        return false;
    }
    CMibArchive ar = CMibArchive::ForStoring();
    int32_t v = version, id = moduleId, count = static_cast<int32_t>(nodes.size() - first);
    ar.Int32(v);
    ar.Int32(id);
    ar.Int32(count);
    for (size_t i = first; i < nodes.size(); ++i) {
        // Serialize works in both directions and is not const, hence the copy.
        CMibNode copy = nodes[i];
        copy.Serialize(ar);
    }

    fw::paths::MakePrivateDir(m_folder);
    std::string temp = path + ".XXXXXX";
    // mkstemp puts the chosen name into `temp`. The file lies in the target's folder, so the
    // rename stays on one file system and replaces the old file in one step.
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) return false;
    // Synced before the rename, so that the final name does not come to stand for data that never
    // reached the disk.
    const bool ok = WriteAll(fd, ar.Bytes()) && ::fsync(fd) == 0;
    ::close(fd);
    if (!ok || ::rename(temp.c_str(), path.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

void CMibModuleCache::ReadNodes(CMibArchive& ar, std::vector<CMibNode>& nodes)
{
    int32_t count = 0;
    ar.Int32(count);
    // Checked before the resize, so a damaged count cannot demand a huge table; Read catches the
    // exception.
    if (count < 0 || count > kMaxNodeCount) {
        throw CArrayOverflowException("CArray overflow in CMibModuleCache for number of nodes parsed!");
    }
    const size_t first = nodes.size();
    nodes.resize(first + count);
    for (int32_t i = 0; i < count; ++i) nodes[first + i].Serialize(ar);
}

bool CMibModuleCache::Read(const std::string& moduleName, int32_t moduleId, int32_t version,
                           std::vector<CMibNode>& nodes) const
{
    const size_t before = nodes.size();
    const std::string path = GetFilePath(moduleName);
    if (path.empty()) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    bool ok = false;
    try {
        CMibArchive ar = CMibArchive::ForLoading(std::move(bytes));
        int32_t fileVersion = 0, fileId = 0;
        ar.Int32(fileVersion);
        ar.Int32(fileId);
        if (fileId == moduleId && fileVersion == version) {
            ReadNodes(ar, nodes);
            ok = true;
        }
    } catch (...) {
        ok = false;
    }
    // A failure in the middle of the nodes leaves new, partly filled ones at the end. Cutting back
    // to `before` removes just those.
    if (!ok && nodes.size() != before) nodes.resize(before);
    return ok;
}
