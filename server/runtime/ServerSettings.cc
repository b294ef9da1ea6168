/*
 * Loads the server's settings from one registry section, replaces unusable values with defaults
 * and handles the stored login and SNMP secrets. ReadSettings fills the members that getters such
 * as GetPollingIntervalMs work from, so it has to run before they are used. Some defaults are
 * written back to the registry while others exist in memory alone. The login and SNMP readers go
 * to the registry on each call and hand their results to the caller. WriteInstallDefaults fills in
 * absent values without changing stored ones.
 */
#include "server/runtime/ServerSettings.h"

#include "platform/protect/Protect.h"

#include "platform/service/SystemLog.h"

#include <mutex>

namespace {
constexpr const char* kDefaultIp = "127.0.0.1";
constexpr uint32_t kDefaultSystemMgrPort = 1001;
// Differs from what ReadSettings assumes: an installation stores 1, but a value that is absent at
// run time reads as 0.
constexpr uint32_t kInstallPollingEnable = 1;

void WarnClearPasswordOnce() {
    // One flag for the whole process, so the warning appears once even though ReadLoginSettings
    // and ProtectClearPassword can both raise it.
    static std::once_flag once;
    std::call_once(once, [] {
        fw::service::WriteSystemLog(fw::service::LogPriority::Warning,
                                    "the login Password in the Settings key is stored in clear text; the server "
                                    "stores it protected at its start");
    });
}

} // namespace

CServerSettings::CServerSettings(const char* keyName) : m_registry(keyName, true) {}

CServerSettings::CServerSettings(const CMFCRegistryHelper& helper) : m_registry(helper) {}

uint32_t CServerSettings::ReadPort(const char* name, uint32_t defaultPort) {
    long status = 0;
    uint32_t port = m_registry.GetDword(kSection, name, &status);
    // Port 65535 is kept; 0, 65536 or a value of the wrong type gives the default, which then
    // replaces what was stored.
    if (status != 0 || port == 0 || port > 65535) {
        port = defaultPort;
        // A failed write-back is not fatal: the default is used either way.
        m_registry.SetDword(kSection, name, port);
    }
    return port;
}

bool CServerSettings::ReadSettings() {
    // Opening creates the keys when they are absent, so this fails when they can be neither opened
    // nor made. The members then keep their earlier values.
    if (!m_registry.OpenRootKey() || !m_registry.OpenSectionKey(kSection)) return false;

    m_systemMgrPort = ReadPort("SystemMgrPort", kDefaultSystemMgrPort);

    bool missing = false;
    m_systemMgrIp = m_registry.GetString(kSection, "SystemMgrIp", &missing);
    if (missing || m_systemMgrIp.IsEmpty()) {
        m_systemMgrIp = kDefaultIp;
        m_registry.SetString(kSection, "SystemMgrIp", kDefaultIp);
    }

    m_snmpTrapPort = ReadPort("SnmpTrapPort", kDefaultTrapPort);
    m_wardenPort = ReadPort("WardenPort", kDefaultWardenPort);
    // The units' TFTP servers listen on 69. An optional value, never written
    // back, so that tests and demos can stand units in on a high port.
    long tftpStatus = 0;
    m_unitTftpPort = m_registry.GetDword(kSection, "UnitTftpPort", &tftpStatus);
    if (tftpStatus != 0 || m_unitTftpPort == 0 || m_unitTftpPort > 65535) m_unitTftpPort = 69;

    long status = 0;
    m_pollingTime = m_registry.GetDword(kSection, "PollingTime", &status);
    // The unit is minutes, as GetPollingIntervalMs shows; 0 is refused because it would leave no
    // interval.
    if (status != 0 || m_pollingTime == 0) {
        m_pollingTime = kDefaultPollingTime;
        m_registry.SetDword(kSection, "PollingTime", m_pollingTime);
    }

    // Shorter periods for tests and benchmarks; missing values stay missing.
    uint32_t value = m_registry.GetDword(kSection, "PollingIntervalMs", &status);
    // 0 means no override, and GetPollingIntervalMs then falls back to the minutes.
    m_pollingIntervalMs = status == 0 ? value : 0;
    value = m_registry.GetDword(kSection, "PollingPauseMs", &status);
    // A stored 0 is accepted here as no pause, whereas for the statement time-out below it gives
    // 30000.
    m_pollingPauseMs = status == 0 ? value : 10000;
    value = m_registry.GetDword(kSection, "DbStatementTimeoutMs", &status);
    m_dbStatementTimeoutMs = status == 0 && value != 0 ? value : 30000;

    // Unknown trap senders: optional, never written back; 0 or missing
    // gives the default.
    const auto optional = [&](const char* name, uint32_t fallback) {
        const uint32_t read = m_registry.GetDword(kSection, name, &status);
        return status == 0 && read != 0 ? read : fallback;
    };
    m_trapRequestsPerSecond = optional("TrapRequestsPerSecond", kDefaultTrapRequestsPerSecond);
    m_trapBackoffFirstSeconds = optional("TrapBackoffFirstSeconds", kDefaultTrapBackoffFirstSeconds);
    m_trapBackoffMostSeconds = optional("TrapBackoffMostSeconds", kDefaultTrapBackoffMostSeconds);
    m_trapKeptMinutes = optional("TrapKeptMinutes", kDefaultTrapKeptMinutes);

    // Missing reads as 0 (off) and stays missing; 2 is kept but is not "on".
    m_pollingEnable = m_registry.GetDword(kSection, "PollingEnable", &status);
    // A stored 3 becomes 0 here and in the registry; the status test keeps an absent value from
    // being written.
    if (status == 0 && m_pollingEnable > 2) {
        m_pollingEnable = 0;
        m_registry.SetDword(kSection, "PollingEnable", 0);
    }

    m_configProcessingEnable = m_registry.GetDword(kSection, "ConfigProcessingEnable", &status);
    if (status != 0 || m_configProcessingEnable > 1) {
        m_configProcessingEnable = kDefaultConfigProcessingEnable;
        m_registry.SetDword(kSection, "ConfigProcessingEnable", m_configProcessingEnable);
    }

    // Reported as 0 when negative, but left as stored.
    m_mibPack = static_cast<int32_t>(m_registry.GetDword(kSection, "MibPack", &status));
    // A stored 0xFFFFFFFF is -1 after the cast and so becomes 0.
    if (m_mibPack < 0) m_mibPack = 0;
    return true;
}

bool CServerSettings::ReadLoginSettings(VxCore::CString& user, VxCore::CString& password, std::string* error) const {
    if (!m_registry.OpenSectionKey(kSection)) {
        if (error) *error = "the settings key cannot be opened";
        return false;
    }
    VxCore::CString storedUser = m_registry.GetString(kSection, "User");
    VxCore::CString stored = m_registry.GetString(kSection, "Password");
    std::string plain;
    // Runs before either output is assigned, so after a failure the caller's user and password are
    // unchanged.
    if (!fw::protect::Protector::For(fw::protect::Scope::Machine).Unprotect(stored.str(), plain, error)) return false;
    if (!stored.IsEmpty() && !fw::protect::IsProtected(stored.str())) WarnClearPasswordOnce();
    user = storedUser;
    password.Assign(plain.data(), static_cast<int>(plain.size()));
    return true;
}

CServerSettings::PasswordRewrite CServerSettings::ProtectClearPassword(std::string* error) const {
    bool missing = false;
    const VxCore::CString stored = m_registry.GetString(kSection, "Password", &missing);
    // A password that cannot be read counts as nothing to do, as does one already protected, so
    // the call can be repeated at each start.
    if (missing || stored.IsEmpty() || fw::protect::IsProtected(stored.str())) return PasswordRewrite::Nothing;
    WarnClearPasswordOnce();
    std::string protectedText;
    // Protecting comes before writing: if it fails, the stored password stays as it was and the
    // login still works.
    if (!fw::protect::Protector::For(fw::protect::Scope::Machine).Protect(stored.str(), protectedText, error))
        return PasswordRewrite::Failed;
    if (!m_registry.SetString(kSection, "Password", protectedText.c_str())) {
        if (error) *error = "the settings cannot be written";
        return PasswordRewrite::Failed;
    }
    return PasswordRewrite::Rewritten;
}

bool CServerSettings::ReadSnmpDefaults(VxCore::CString& community, VxCore::CString& securityName,
                                       std::string* error) const {
    // The outputs get their defaults first, so an absent value needs no further step. When a
    // stored community cannot be unprotected, false is returned with the default still in
    // `community`, so callers must check the result before using it.
    community = "kelvas";
    securityName = "initial";
    bool missing = false;
    VxCore::CString name = m_registry.GetString(kSection, "SnmpDefaultSecurityName", &missing);
    if (!missing && !name.IsEmpty()) securityName = name;
    VxCore::CString stored = m_registry.GetString(kSection, "SnmpDefaultCommunity", &missing);
    if (missing || stored.IsEmpty()) return true;
    std::string plain;
    if (!fw::protect::Protector::For(fw::protect::Scope::Machine).Unprotect(stored.str(), plain, error)) return false;
    community.Assign(plain.data(), static_cast<int>(plain.size()));
    return true;
}

bool CServerSettings::WriteInstallDefaults() const {
    bool ok = m_registry.EnsureString(kSection, "SystemMgrIp", kDefaultIp);
    // The call stands to the left of `&& ok` so that it runs even after an earlier failure; the
    // other way round, one failure would skip the remaining values.
    ok = m_registry.EnsureDword(kSection, "SystemMgrPort", kDefaultSystemMgrPort) && ok;
    ok = m_registry.EnsureDword(kSection, "SnmpTrapPort", kDefaultTrapPort) && ok;
    ok = m_registry.EnsureDword(kSection, "PollingTime", kDefaultPollingTime) && ok;
    ok = m_registry.EnsureDword(kSection, "PollingEnable", kInstallPollingEnable) && ok;
    ok = m_registry.EnsureDword(kSection, "ConfigProcessingEnable", kDefaultConfigProcessingEnable) && ok;
    return ok;
}

unsigned long CServerSettings::GetPollingIntervalMs() const {
    if (m_pollingIntervalMs != 0) return m_pollingIntervalMs;
    // A PollingTime of 5 gives 300000 ms.
    return static_cast<unsigned long>(m_pollingTime) * 60000UL;
}
