/*
 * Finds a unit's configuration file by trying MAC.cfg, MacMAC.cfg and the default file, in the
 * order Candidates lists them. HasConfigFile only looks, while GetConfigFileSize, although const,
 * may also rename a file on disk.
 */
#include "server/config/traps/TrapConfigFiles.h"

#include <sys/stat.h>

#include "platform/paths/Paths.h"
#include "server/config/WinFile.h"
#include "server/snmp/MacAddress.h"

namespace {

// `size` is written only on success. stat follows links, so a link to a regular file passes, while
// a folder does not.
bool IsRegularFile(const std::string& path, int64_t* size = nullptr)
{
    struct stat info {};
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    if (size != nullptr)
        *size = static_cast<int64_t>(info.st_size);
    return true;
}

// An empty folder stays empty, which makes the path relative instead of starting at the root.
std::string WithSlash(std::string folder)
{
    if (!folder.empty() && folder.back() != '/')
        folder.push_back('/');
    return folder;
}

}  // namespace

std::vector<std::string> CTrapConfigFiles::Candidates(const std::string& defaultName,
                                                              const std::string& mac) const
{
    std::vector<std::string> candidates;
    if (IsValidMacKey(mac.c_str())) {
        const std::string folder = WithSlash(m_services.configFolder);
        candidates.push_back(folder + mac + ".cfg");
        candidates.push_back(folder + "Mac" + mac + ".cfg");
    }
    // An empty name would name the folder itself, which exists.
    if (fw::paths::IsPlainFileName(defaultName))
        candidates.push_back(WithSlash(m_services.defaultConfigFolder) + defaultName);
    return candidates;
}

bool CTrapConfigFiles::HasConfigFile(const std::string& defaultName, const std::string& mac) const
{
    for (const std::string& path : Candidates(defaultName, mac)) {
        if (IsRegularFile(path))
            return true;
    }
    return false;
}

int64_t CTrapConfigFiles::GetConfigFileSize(const std::string& defaultName, const std::string& mac) const
{
    const std::vector<std::string> candidates = Candidates(defaultName, mac);
    int64_t size = -1;
    if (IsValidMacKey(mac.c_str())) {
        // candidates[0] is MAC.cfg, candidates[1] MacMAC.cfg.
        if (IsRegularFile(candidates[0], &size))
            return size;
        if (IsRegularFile(candidates[1])) {
            if (RenameFile(candidates[1].c_str(), candidates[0].c_str()) && IsRegularFile(candidates[0], &size))
                return size;
            // A failed rename ends the search; the default file is not tried.
            return -1;
        }
    }
    // The name is tested again because only then is the last candidate the default file. Otherwise
    // back() would be a MAC path, or the list would be empty.
    if (fw::paths::IsPlainFileName(defaultName) && IsRegularFile(candidates.back(), &size))
        return size;
    return -1;
}
