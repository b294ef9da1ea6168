#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "server/config/traps/TrapServices.h"

// A unit's configuration file as the download finds it: its own (MAC.cfg,
// or MacMAC.cfg of older versions, moved to MAC.cfg before it is sent), else
// its type's default file.
class CTrapConfigFiles {
public:
    static constexpr int64_t kMaxConfigFileSize = 0x80000;

    // The services are the processor's (their two folders).
    explicit CTrapConfigFiles(const CTrapServices& services) : m_services(services) {}

    bool HasConfigFile(const std::string& defaultName, const std::string& mac) const;
    // The size of the file that would be sent; -1 when there is none.
    int64_t GetConfigFileSize(const std::string& defaultName, const std::string& mac) const;
    static bool IsConfigFileSizeValid(int64_t size) { return size >= 1 && size <= kMaxConfigFileSize; }

private:
    // The candidates, in the order they are tried.
    std::vector<std::string> Candidates(const std::string& defaultName, const std::string& mac) const;

    const CTrapServices& m_services;
};
