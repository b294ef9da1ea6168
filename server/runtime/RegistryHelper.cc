/*
 * Reads and writes the values in the sections below one service's key. Writers go through
 * OpenSectionKey, or in SetValues through the same two steps, and so create the keys they need.
 * Readers go through Get, which asks the hive by full path and calls neither of the creating
 * functions. The flag and the key name are checked before the hive is touched, so a helper that is
 * off or has no name fails in each access.
 */
#include "server/runtime/RegistryHelper.h"

#include <cerrno>
#include <cstring>

using fw::registry::Key;
using fw::registry::Registry;
using fw::registry::Status;
using fw::registry::Type;
using fw::registry::Value;

CMFCRegistryHelper::CMFCRegistryHelper(const char* keyName, bool on) : CMFCRegistryHelper(keyName, on, nullptr) {}

CMFCRegistryHelper::CMFCRegistryHelper(const char* keyName, bool on, std::shared_ptr<Registry> registry)
    : m_keyName(keyName), m_on(on), m_registry(std::move(registry)) {}

std::shared_ptr<Registry> CMFCRegistryHelper::Hive() const {
    // Resolved per call so a --root given after construction still counts.
    return m_registry ? m_registry : Registry::Open(fw::registry::Hive::Machine);
}

std::string CMFCRegistryHelper::SectionPath(const char* section) const {
    // A null section leaves a trailing backslash; Get rejects a null or empty section before it
    // comes here.
    return std::string(kServicesPath) + "\\" + m_keyName.str() + "\\" + (section ? section : "");
}

std::optional<Key> CMFCRegistryHelper::OpenRootKey() const {
    if (!m_on || m_keyName.IsEmpty()) return std::nullopt;
    return fw::registry::CreateKey(Hive(), std::string(kServicesPath) + "\\" + m_keyName.str());
}

std::optional<Key> CMFCRegistryHelper::OpenSectionKey(const char* section) const {
    // The root is opened before the section is checked, so a call with an empty section can still
    // create the service's key.
    std::optional<Key> root = OpenRootKey();
    if (!root || !section || !*section) return std::nullopt;
    return root->CreateSubKey(section);
}

bool CMFCRegistryHelper::Get(const char* section, const char* value, Value& out, long* status) const {
    Status s;
    if (!m_on || m_keyName.IsEmpty() || !section || !*section) {
        // Being off or having no section looks the same to a reader as a value that does not
        // exist.
        s.code = ENOENT;
    } else {
        s = Hive()->GetValue(SectionPath(section), value ? value : "", out);
    }
    if (status) *status = s.code;
    return s.ok();
}

VxCore::CString CMFCRegistryHelper::GetString(const char* section, const char* value, bool* missing) const {
    Value v;
    long status = 0;
    // A value of another type counts as missing, so a number is not handed out as text.
    bool ok = Get(section, value, v, &status) && v.type == Type::String;
    if (missing) *missing = !ok;
    if (!ok) return VxCore::CString();
    return VxCore::CString(v.bytes.data(), static_cast<int>(v.bytes.size()));
}

uint32_t CMFCRegistryHelper::GetDword(const char* section, const char* value, long* status) const {
    Value v;
    long s = 0;
    // A wrong type becomes EINVAL, which sets it apart from an absent value. As failures also
    // return 0, a stored 0 can be told from them by the status alone.
    if (Get(section, value, v, &s) && v.type != Type::Dword) s = EINVAL;
    if (status) *status = s;
    return s == 0 ? v.dword : 0;
}

bool CMFCRegistryHelper::SetString(const char* section, const char* value, const char* text) const {
    std::optional<Key> key = OpenSectionKey(section);
    return key && key->SetValue(value ? value : "", Value::String(text ? text : "")).ok();
}

bool CMFCRegistryHelper::SetDword(const char* section, const char* value, uint32_t data) const {
    std::optional<Key> key = OpenSectionKey(section);
    return key && key->SetValue(value ? value : "", Value::Dword(data)).ok();
}

bool CMFCRegistryHelper::SetValues(const char* section, const std::vector<std::pair<std::string, Value>>& values,
                                   std::string* reason) const {
    Status s;
    if (!m_on || m_keyName.IsEmpty() || !section || !*section) {
        s.code = EINVAL;
        s.detail = "no settings key";
    } else {
        // The section's key is made in the same rewrite as its values.
        std::optional<Key> root = fw::registry::CreateKey(Hive(), std::string(kServicesPath) + "\\" + m_keyName.str(), &s);
        // `s` is passed to each step, so the reason below can describe a key that could not be
        // made as well as a failed write.
        std::optional<Key> key = root ? root->CreateSubKey(section, &s) : std::nullopt;
        if (key) s = key->SetValues(values);
    }
    // The detail text wins over the plain error number's text; on success `reason` is not touched.
    if (!s.ok() && reason) *reason = s.detail.empty() ? std::strerror(s.code) : s.detail;
    return s.ok();
}

bool CMFCRegistryHelper::Ensure(const char* section, const char* value, const Value& v) const {
    std::optional<Key> key = OpenSectionKey(section);
    if (!key) return false;
    // Test and write under one lock: a value another process writes meanwhile
    // is kept, never overwritten by the default.
    Status s = key->CreateValue(value ? value : "", v);
    // EEXIST means the value was already there, which is just what the caller wants ensured.
    return s.ok() || s.code == EEXIST;
}

bool CMFCRegistryHelper::EnsureString(const char* section, const char* value, const char* defaultText) const {
    return Ensure(section, value, Value::String(defaultText ? defaultText : ""));
}

bool CMFCRegistryHelper::EnsureDword(const char* section, const char* value, uint32_t defaultValue) const {
    return Ensure(section, value, Value::Dword(defaultValue));
}
