#include "tools/config/ConfigSettings.h"

#include "platform/protect/Protect.h"
#include "server/runtime/RegistryHelper.h"
#include "server/runtime/ServerSettings.h"

namespace {

constexpr const char* kSection = CServerSettings::kSection;

uint32_t DwordOr(const CMFCRegistryHelper& registry, const char* name, uint32_t missingValue) {
    long status = 0;
    uint32_t value = registry.GetDword(kSection, name, &status);
    return status == 0 ? value : missingValue;
}

bool WritePassword(const CMFCRegistryHelper& registry, const std::string& password) {
    std::string stored;
    if (!password.empty() &&
        !fw::protect::Protector::For(fw::protect::Scope::Machine).Protect(password, stored))
        return false;
    return registry.SetString(kSection, "Password", stored.c_str());
}

} // namespace

bool LoadServerSettings(const CMFCRegistryHelper& registry, CServerSettingsValues& values, std::string& error) {
    registry.EnsureDword(kSection, "WardenPort", CServerSettings::kDefaultWardenPort);
    registry.EnsureDword(kSection, "SnmpTrapPort", CServerSettings::kDefaultTrapPort);
    values.wardenPort = DwordOr(registry, "WardenPort", 0);
    values.trapPort = DwordOr(registry, "SnmpTrapPort", 0);
    values.user = registry.GetString(kSection, "User").str();
    values.pollingTime = DwordOr(registry, "PollingTime", CServerSettings::kDefaultPollingTime);
    values.pollingEnable = DwordOr(registry, "PollingEnable", 0);
    values.configProcessingEnable = DwordOr(registry, "ConfigProcessingEnable", CServerSettings::kDefaultConfigProcessingEnable);
    const std::string stored = registry.GetString(kSection, "Password").str();
    values.password.clear();
    return fw::protect::Protector::For(fw::protect::Scope::Machine).Unprotect(stored, values.password, &error);
}

bool SaveServerSettings(const CMFCRegistryHelper& registry, const CServerSettingsValues& values,
                        std::vector<std::string>& failed) {
    failed.clear();
    auto check = [&failed](bool ok, const char* name) {
        if (!ok) failed.push_back(name);
    };
    check(registry.SetDword(kSection, "WardenPort", values.wardenPort), "WardenPort");
    check(registry.SetDword(kSection, "SnmpTrapPort", values.trapPort), "SnmpTrapPort");
    check(registry.SetString(kSection, "User", values.user.c_str()), "User");
    check(WritePassword(registry, values.password), "Password");
    check(registry.SetDword(kSection, "PollingTime", values.pollingTime), "PollingTime");
    check(registry.SetDword(kSection, "PollingEnable", values.pollingEnable), "PollingEnable");
    check(registry.SetDword(kSection, "ConfigProcessingEnable", values.configProcessingEnable),
          "ConfigProcessingEnable");
    return failed.empty();
}

bool SaveLoginSettings(const CMFCRegistryHelper& registry, const std::string& user, const std::string& password,
                       std::vector<std::string>& failed) {
    failed.clear();
    if (!registry.SetString(kSection, "User", user.c_str())) failed.push_back("User");
    if (!WritePassword(registry, password)) failed.push_back("Password");
    return failed.empty();
}
