#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CMFCRegistryHelper;

// The values of the server settings page, as the server reads them from the
// "Settings" section of its service key.
struct CServerSettingsValues {
    uint32_t wardenPort = 0;
    uint32_t trapPort = 0;
    std::string user;
    std::string password;  // plain; stored protected with the machine key
    // The stored password could not be read: it is written back as it is
    // stored until a new one is set.
    bool storedPasswordKept = false;
    uint32_t pollingTime = 0;
    uint32_t pollingIntervalMs = 0;  // read only: 0 when not set
    uint32_t pollingEnable = 0;
    uint32_t configProcessingEnable = 1;
};

// Writes WardenPort (1002) and SnmpTrapPort (162) when missing, then reads
// every value. Missing PollingTime and ConfigProcessingEnable read as the
// server's defaults, 10 and 1. False with `error` set when the stored
// password cannot be decrypted (the password then reads as empty and is
// marked kept).
bool LoadServerSettings(const CMFCRegistryHelper& registry, CServerSettingsValues& values, std::string& error);

// Writes every value (WardenPort, SnmpTrapPort, User, Password unless kept,
// PollingTime, PollingEnable, ConfigProcessingEnable) in one atomic rewrite of the
// settings file: all of them or none. The names of the values not written go
// to `failed`: "Password" alone when the password could not be protected
// (then nothing is written), every name when the file could not be written;
// `reason`, when given, says why.
bool SaveServerSettings(const CMFCRegistryHelper& registry, const CServerSettingsValues& values,
                        std::vector<std::string>& failed, std::string* reason = nullptr);

// The command line's values: User and Password when `user` is not empty,
// each port that is not 0; all of them in one rewrite, or none.
bool SaveCommandLineSettings(const CMFCRegistryHelper& registry, const std::string& user, const std::string& password,
                             uint32_t wardenPort, uint32_t trapPort, std::vector<std::string>& failed,
                             std::string* reason = nullptr);
