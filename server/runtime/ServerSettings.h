#pragma once

#include <cstdint>
#include <string>

#include "common/vxcore/VxString.h"
#include "server/runtime/RegistryHelper.h"

// The server's settings in the "Settings" section of its service key.
// ReadSettings runs once at start-up and repairs missing or out-of-range
// values by writing their defaults back; the login values are re-read for
// every login so a change applies without a restart.
class CServerSettings {
public:
    static constexpr const char* kServiceKeyName = "Warden_3_2";
    static constexpr const char* kSection = "Settings";
    // Defaults that the server and the configuration helper both apply.
    static constexpr uint32_t kDefaultTrapPort = 162;
    static constexpr uint32_t kDefaultWardenPort = 1002;
    static constexpr uint32_t kDefaultPollingTime = 10;
    static constexpr uint32_t kDefaultConfigProcessingEnable = 1;
    static constexpr uint32_t kDefaultTrapRequestsPerSecond = 90;
    static constexpr uint32_t kDefaultTrapBackoffFirstSeconds = 60;
    static constexpr uint32_t kDefaultTrapBackoffMostSeconds = 3600;
    static constexpr uint32_t kDefaultTrapKeptMinutes = 10;

    explicit CServerSettings(const char* keyName = kServiceKeyName);
    explicit CServerSettings(const CMFCRegistryHelper& helper);

    // False when the service key or its Settings section cannot be opened;
    // nothing is read then.
    bool ReadSettings();

    // Reads User and Password (empty when missing); the password is stored
    // protected, a plain legacy value is taken as it is (with a warning in
    // the system log, once per process). False, with neither
    // text written, when the section cannot be opened or the password cannot
    // be decrypted; `error` then says why (never with the value).
    bool ReadLoginSettings(VxCore::CString& user, VxCore::CString& password, std::string* error = nullptr) const;

    // Older settings files may hold Password in clear: at start the server
    // stores it protected. Nothing when it is missing, empty or protected
    // already; Failed, with `error` saying why (never the value), when it
    // cannot be rewritten.
    enum class PasswordRewrite { Nothing, Rewritten, Failed };
    PasswordRewrite ProtectClearPassword(std::string* error = nullptr) const;

    // The SNMP session defaults a unit without its own preferences starts
    // from: optional values "SnmpDefaultCommunity" (stored protected, like the
    // password; a plain value is taken as it is) and "SnmpDefaultSecurityName".
    // Missing values give the built-in defaults and are not written. False,
    // with the defaults kept, when a stored community cannot be decrypted.
    bool ReadSnmpDefaults(VxCore::CString& community, VxCore::CString& securityName,
                          std::string* error = nullptr) const;

    // Install-time defaults: writes each of them only where no value exists.
    // True when every one existed or was written.
    bool WriteInstallDefaults() const;

    // Values from the last ReadSettings (the defaults before it).
    uint32_t GetSystemMgrPort() const { return m_systemMgrPort; }
    const VxCore::CString& GetSystemMgrIp() const { return m_systemMgrIp; }
    uint32_t GetSnmpTrapPort() const { return m_snmpTrapPort; }
    uint32_t GetUnitTftpPort() const { return m_unitTftpPort; }
    uint32_t GetWardenPort() const { return m_wardenPort; }
    uint32_t GetPollingTime() const { return m_pollingTime; }   // minutes
    uint32_t GetPollingEnable() const { return m_pollingEnable; }
    bool IsPollingEnabled() const { return m_pollingEnable == 1; }
    // The polling period in milliseconds: the optional "PollingIntervalMs"
    // when present and not 0, else PollingTime minutes.
    unsigned long GetPollingIntervalMs() const;
    // The wait after a pass that took the whole period: the optional
    // "PollingPauseMs", else 10 seconds.
    unsigned long GetPollingPauseMs() const { return m_pollingPauseMs; }
    // How long one database statement may run: the optional
    // "DbStatementTimeoutMs" when present and not 0, else 30 seconds.
    unsigned long GetDbStatementTimeoutMs() const { return m_dbStatementTimeoutMs; }
    uint32_t GetConfigProcessingEnable() const { return m_configProcessingEnable; }
    bool IsConfigProcessingEnabled() const { return m_configProcessingEnable == 1; }
    long GetMibPack() const { return m_mibPack; }
    // Senders of traps no unit is registered for: the requests they are
    // asked with a second in all ("TrapRequestsPerSecond"), the first and
    // longest back-off of an address where nothing answered
    // ("TrapBackoffFirstSeconds", "TrapBackoffMostSeconds"), and how long a
    // silent sender's boot trap is kept ("TrapKeptMinutes").
    uint32_t GetTrapRequestsPerSecond() const { return m_trapRequestsPerSecond; }
    uint32_t GetTrapBackoffFirstSeconds() const { return m_trapBackoffFirstSeconds; }
    uint32_t GetTrapBackoffMostSeconds() const { return m_trapBackoffMostSeconds; }
    uint32_t GetTrapKeptMinutes() const { return m_trapKeptMinutes; }

    const CMFCRegistryHelper& GetRegistryHelper() const { return m_registry; }

private:
    uint32_t ReadPort(const char* name, uint32_t defaultPort);

    CMFCRegistryHelper m_registry;
    uint32_t m_systemMgrPort = 1001;
    VxCore::CString m_systemMgrIp = "127.0.0.1";
    uint32_t m_snmpTrapPort = 162;
    uint32_t m_unitTftpPort = 69;
    uint32_t m_wardenPort = 1002;
    uint32_t m_pollingTime = 10;
    uint32_t m_pollingEnable = 0;
    uint32_t m_pollingIntervalMs = 0;
    uint32_t m_pollingPauseMs = 10000;
    uint32_t m_dbStatementTimeoutMs = 30000;
    uint32_t m_configProcessingEnable = 1;
    long m_mibPack = 0;
    uint32_t m_trapRequestsPerSecond = kDefaultTrapRequestsPerSecond;
    uint32_t m_trapBackoffFirstSeconds = kDefaultTrapBackoffFirstSeconds;
    uint32_t m_trapBackoffMostSeconds = kDefaultTrapBackoffMostSeconds;
    uint32_t m_trapKeptMinutes = kDefaultTrapKeptMinutes;
};
