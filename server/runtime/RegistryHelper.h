#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/vxcore/VxString.h"
#include "platform/registry/Registry.h"

// Registry helper, service form: reaches the machine hive's key
// SYSTEM\CurrentControlSet\Services\<key name> and its sections. With the flag
// off it reaches nothing. It keeps no key open; each call opens what it needs.
class CMFCRegistryHelper {
public:
    static constexpr const char* kServicesPath = "SYSTEM\\CurrentControlSet\\Services";

    CMFCRegistryHelper(const char* keyName, bool on);
    // Same, on a given hive instead of the machine hive below the current root.
    CMFCRegistryHelper(const char* keyName, bool on, std::shared_ptr<fw::registry::Registry> registry);
    virtual ~CMFCRegistryHelper() = default;

    // The service's key, created when missing; nullopt when off or on failure.
    std::optional<fw::registry::Key> OpenRootKey() const;
    // A section below the service's key, created when missing.
    std::optional<fw::registry::Key> OpenSectionKey(const char* section) const;

    // The REG_SZ text; empty when the key or value is missing or unreadable
    // (then `missing` is set).
    VxCore::CString GetString(const char* section, const char* value, bool* missing = nullptr) const;
    // The REG_DWORD value; 0 when it could not be read. `status` gets 0 or the
    // error number: 2 when the value (or its key) does not exist.
    uint32_t GetDword(const char* section, const char* value, long* status = nullptr) const;

    bool SetString(const char* section, const char* value, const char* text) const;
    bool SetDword(const char* section, const char* value, uint32_t data) const;
    // Several values of one section in one atomic rewrite: all or none.
    // `reason`, when given, says why nothing was written.
    bool SetValues(const char* section, const std::vector<std::pair<std::string, fw::registry::Value>>& values,
                   std::string* reason = nullptr) const;

    // Writes the default only when the value does not exist; true when it
    // existed or was written.
    bool EnsureString(const char* section, const char* value, const char* defaultText) const;
    bool EnsureDword(const char* section, const char* value, uint32_t defaultValue) const;

    const VxCore::CString& GetKeyName() const { return m_keyName; }
    bool IsOn() const { return m_on; }

private:
    std::shared_ptr<fw::registry::Registry> Hive() const;
    std::string SectionPath(const char* section) const;
    bool Get(const char* section, const char* value, fw::registry::Value& out, long* status) const;
    bool Ensure(const char* section, const char* value, const fw::registry::Value& v) const;

    VxCore::CString m_keyName;
    bool m_on;
    std::shared_ptr<fw::registry::Registry> m_registry;   // null: machine hive, resolved per call
};
