#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "client/snmptools/mib/MibNode.h"

// One cache file per MIB module, "<module>.arc", in one folder per server.
// A missing, outdated or damaged file only means that the module is fetched
// from the server again.
class CMibModuleCache {
public:
    static constexpr int32_t kFormatVersion = 1;
    static constexpr int32_t kMaxNodeCount = 10000;

    // The folder of one server's modules under the user's cache folder:
    // mibs/<host>_<port>.
    static std::string ServerFolder(const std::string& host, int port);
    // The root above every server's folder (what Clear MIB Cache empties).
    static std::string CacheRoot();

    explicit CMibModuleCache(std::string folder) : m_folder(std::move(folder)) {}
    virtual ~CMibModuleCache() = default;

    // A name that can stand as one file name; others are never cached.
    static bool IsCacheableName(const std::string& moduleName);
    // Empty for a name that is not cacheable.
    std::string GetFilePath(const std::string& moduleName) const;

    // Writes the nodes from `first` on as the module's file (through a temp
    // file renamed over it); true when the whole file was written.
    bool Write(const std::string& moduleName, int32_t moduleId, int32_t version, const std::vector<CMibNode>& nodes,
               size_t first) const;
    // Appends the file's nodes to the table; on false the table is as before.
    bool Read(const std::string& moduleName, int32_t moduleId, int32_t version, std::vector<CMibNode>& nodes) const;

private:
    static void ReadNodes(class CMibArchive& ar, std::vector<CMibNode>& nodes);
    std::string m_folder;
};
