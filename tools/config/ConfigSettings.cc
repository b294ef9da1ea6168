/*
 * Reads the server's settings from one registry section and writes them back in a single batch.
 * Loading decrypts the password and notes in storedPasswordKept whether that failed; the flag must
 * travel with the values to SaveServerSettings, which then leaves the stored password alone. Both
 * save functions build a list of name and value pairs and end in WriteAll, which protects the
 * password before it touches the settings.
 */
#include "tools/config/ConfigSettings.h"

#include "platform/protect/Protect.h"
#include "server/runtime/RegistryHelper.h"
#include "server/runtime/ServerSettings.h"

namespace {

constexpr const char* kSection = CServerSettings::kSection;

// The status, not the value, decides: a 0 read with status 0 stays 0, and any other status gives
// missingValue.
uint32_t DwordOr(const CMFCRegistryHelper& registry, const char* name, uint32_t missingValue) {
    long status = 0;
    uint32_t value = registry.GetDword(kSection, name, &status);
    return status == 0 ? value : missingValue;
}

using Values = std::vector<std::pair<std::string, fw::registry::Value>>;

// The password as stored: protected with the machine key, "" for none.
bool ProtectPassword(const std::string& password, std::string& stored, std::string* error) {
    stored.clear();
    // An empty password succeeds without calling the protector, so `stored` stays empty and
    // `error` is untouched.
    return password.empty() || fw::protect::Protector::For(fw::protect::Scope::Machine).Protect(password, stored, error);
}

// One rewrite of the settings file for every value (the "Password" entry
// gets the protected form of `password`), so that a run cut short
// never leaves one run's user with another's password or ports. When the
// password cannot be protected nothing is written.
bool WriteAll(const CMFCRegistryHelper& registry, Values values, const std::string* password,
              std::vector<std::string>& failed, std::string* reason) {
    failed.clear();
    if (password) {
        std::string stored;
        if (!ProtectPassword(*password, stored, reason)) {
            failed.push_back("Password");
            return false;
        }
        // The entry is found by name, so a caller that passes a password must also put a
        // "Password" entry in the list; without one the password would be dropped silently.
        for (auto& [name, value] : values)
            if (name == "Password") value = fw::registry::Value::String(stored);
    }
    if (registry.SetValues(kSection, values, reason)) return true;
    // The write is all or nothing, so one failure puts every name in the list.
    for (const auto& entry : values) failed.push_back(entry.first);
    return false;
}

} // namespace

bool LoadServerSettings(const CMFCRegistryHelper& registry, CServerSettingsValues& values, std::string& error) {
    // Both ports are ensured before they are read, so the fallback 0 below applies only when a
    // port still cannot be read.
    registry.EnsureDword(kSection, "WardenPort", CServerSettings::kDefaultWardenPort);
    registry.EnsureDword(kSection, "SnmpTrapPort", CServerSettings::kDefaultTrapPort);
    values.wardenPort = DwordOr(registry, "WardenPort", 0);
    values.trapPort = DwordOr(registry, "SnmpTrapPort", 0);
    values.user = registry.GetString(kSection, "User").str();
    values.pollingTime = DwordOr(registry, "PollingTime", CServerSettings::kDefaultPollingTime);
    values.pollingIntervalMs = DwordOr(registry, "PollingIntervalMs", 0);
    values.pollingEnable = DwordOr(registry, "PollingEnable", 0);
    values.configProcessingEnable = DwordOr(registry, "ConfigProcessingEnable", CServerSettings::kDefaultConfigProcessingEnable);
    // The password comes last: when it cannot be decrypted and the function returns false, the
    // ports, user and polling values are already filled in.
    const std::string stored = registry.GetString(kSection, "Password").str();
    values.password.clear();
    values.storedPasswordKept =
        !fw::protect::Protector::For(fw::protect::Scope::Machine).Unprotect(stored, values.password, &error);
    // Whatever a failed Unprotect left in the password is discarded.
    if (values.storedPasswordKept) values.password.clear();
    return !values.storedPasswordKept;
}

bool SaveServerSettings(const CMFCRegistryHelper& registry, const CServerSettingsValues& values,
                        std::vector<std::string>& failed, std::string* reason) {
    using fw::registry::Value;
    // "Password" must stay the fourth entry, because the kept case below erases it by position
    // (index 3). Its empty string is a placeholder that WriteAll overwrites with the protected
    // form.
    Values written{{"WardenPort", Value::Dword(values.wardenPort)},
                   {"SnmpTrapPort", Value::Dword(values.trapPort)},
                   {"User", Value::String(values.user)},
                   {"Password", Value::String("")},
                   {"PollingTime", Value::Dword(values.pollingTime)},
                   {"PollingEnable", Value::Dword(values.pollingEnable)},
                   {"ConfigProcessingEnable", Value::Dword(values.configProcessingEnable)}};
    if (!values.storedPasswordKept) return WriteAll(registry, std::move(written), &values.password, failed, reason);
    // An unreadable password is not replaced by an empty one behind the
    // operator's back: every login would then be refused.
    written.erase(written.begin() + 3);
    // The null password makes WriteAll skip protection, as the list no longer has an entry for it.
    return WriteAll(registry, std::move(written), nullptr, failed, reason);
}

bool SaveCommandLineSettings(const CMFCRegistryHelper& registry, const std::string& user, const std::string& password,
                             uint32_t wardenPort, uint32_t trapPort, std::vector<std::string>& failed,
                             std::string* reason) {
    using fw::registry::Value;
    Values values;
    // Without a user the password argument is ignored. User "op" with ports 0 and 162 writes User,
    // Password and SnmpTrapPort, and WardenPort keeps its stored value.
    if (!user.empty()) {
        values.emplace_back("User", Value::String(user));
        values.emplace_back("Password", Value::String(""));
    }
    if (wardenPort) values.emplace_back("WardenPort", Value::Dword(wardenPort));
    if (trapPort) values.emplace_back("SnmpTrapPort", Value::Dword(trapPort));
    return WriteAll(registry, std::move(values), user.empty() ? nullptr : &password, failed, reason);
}
