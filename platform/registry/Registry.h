#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// Hierarchical keys holding named string, 32-bit and binary values, kept in
// one text file per hive. Server, configuration helper and client share the
// machine hive, so every change is applied under a file lock to a fresh read
// of the file and written back atomically: concurrent writers in separate
// processes never lose each other's values, and a crash mid-write leaves the
// previous file in place.
//
// Key paths are components joined by '\' (e.g.
// "SYSTEM\CurrentControlSet\Services\Warden_3_2\Settings"); a component is
// non-empty and holds no '\' and no NUL; a path has at most 512 components.
// The empty path is the hive's root. A file line longer than 1 MiB, a deeper
// key path or a key name with '\' or NUL in the file is refused as
// unparsable (EBADMSG); a file larger than 32 MiB is refused unread, and a
// change that would make it larger is refused (EFBIG). Names compare byte
// for byte. Value names and values may hold any byte.
//
// A process parses a hive file once and again only when the file changed
// (another inode, size or time stamp), so reads cost no parse.
namespace fw::registry {

// Outcome of an operation. `code` is 0 on success, ENOENT (2) when the key or
// value does not exist, EEXIST for CreateValue on an existing value, EINVAL
// for a malformed path, EBADMSG when the file cannot be parsed, EFBIG past the
// file size cap, otherwise the
// errno of the failing file operation. `detail` says what failed for an
// operator; it never holds a value.
struct Status {
    int code = 0;
    std::string detail;

    bool ok() const { return code == 0; }
    bool missing() const;
    static Status Ok() { return {}; }
};

enum class Type : uint32_t { String = 1, Binary = 3, Dword = 4 };

struct Value {
    Type type = Type::String;
    std::string bytes;   // String: the text without terminator; Binary: the bytes
    uint32_t dword = 0;  // Dword

    static Value String(std::string text) { return {Type::String, std::move(text), 0}; }
    static Value Binary(std::string data) { return {Type::Binary, std::move(data), 0}; }
    static Value Dword(uint32_t v) { return {Type::Dword, {}, v}; }

    friend bool operator==(const Value& a, const Value& b) {
        return a.type == b.type && (a.type == Type::Dword ? a.dword == b.dword : a.bytes == b.bytes);
    }
    friend bool operator!=(const Value& a, const Value& b) { return !(a == b); }
};

enum class Hive {
    Machine,   // <SettingsDir>/registry: server, configuration helper, export tool
    User,      // <UserConfigDir>/registry: the client
};

class Registry {
public:
    virtual ~Registry() = default;

    // The hive's file below the current fw::paths root.
    static std::shared_ptr<Registry> Open(Hive hive);
    // A hive kept in the given file (its folder holds the lock and temp files).
    static std::shared_ptr<Registry> OpenFile(const std::string& file);

    virtual const std::string& FilePath() const = 0;

    // ENOENT when the key does not exist.
    virtual Status KeyExists(const std::string& path) = 0;
    // Creates the key and any missing parents; success when it already exists.
    virtual Status CreateKey(const std::string& path) = 0;
    // Removes the key with its values and every sub-key below it.
    virtual Status DeleteKey(const std::string& path) = 0;

    virtual Status GetValue(const std::string& path, const std::string& name, Value& out) = 0;
    // The key must exist.
    virtual Status SetValue(const std::string& path, const std::string& name, const Value& value) = 0;
    // Sets several values of one key in one rewrite of the file: after a
    // crash either all of them or none are in place. The key must exist.
    virtual Status SetValues(const std::string& path, const std::vector<std::pair<std::string, Value>>& values) = 0;
    // Writes only when the value does not exist yet (EEXIST otherwise); the
    // test and the write happen under one lock.
    virtual Status CreateValue(const std::string& path, const std::string& name, const Value& value) = 0;
    virtual Status DeleteValue(const std::string& path, const std::string& name) = 0;

    // Names of the direct sub-keys, sorted by bytes.
    virtual Status EnumSubKeys(const std::string& path, std::vector<std::string>& names) = 0;
    // Values of the key, sorted by name.
    virtual Status EnumValues(const std::string& path, std::vector<std::pair<std::string, Value>>& values) = 0;
};

// An open key: a registry and a path below its root. Keeps no file open;
// every call sees the file as it is now.
class Key {
public:
    Key(std::shared_ptr<Registry> registry, std::string path)
        : m_registry(std::move(registry)), m_path(std::move(path)) {}

    const std::string& Path() const { return m_path; }
    Registry& GetRegistry() const { return *m_registry; }

    // Opens a sub-key (nullopt when missing or on failure, with `status` set).
    std::optional<Key> OpenSubKey(const std::string& name, Status* status = nullptr) const;
    std::optional<Key> CreateSubKey(const std::string& name, Status* status = nullptr) const;

    Status GetValue(const std::string& name, Value& out) const { return m_registry->GetValue(m_path, name, out); }
    Status SetValue(const std::string& name, const Value& v) const { return m_registry->SetValue(m_path, name, v); }
    Status SetValues(const std::vector<std::pair<std::string, Value>>& values) const {
        return m_registry->SetValues(m_path, values);
    }
    Status CreateValue(const std::string& name, const Value& v) const { return m_registry->CreateValue(m_path, name, v); }
    Status DeleteValue(const std::string& name) const { return m_registry->DeleteValue(m_path, name); }
    Status EnumSubKeys(std::vector<std::string>& names) const { return m_registry->EnumSubKeys(m_path, names); }
    Status EnumValues(std::vector<std::pair<std::string, Value>>& values) const {
        return m_registry->EnumValues(m_path, values);
    }

private:
    std::string SubPath(const std::string& name) const;

    std::shared_ptr<Registry> m_registry;
    std::string m_path;
};

// Opens an existing key / creates it with its parents; nullopt on failure.
std::optional<Key> OpenKey(const std::shared_ptr<Registry>& registry, const std::string& path, Status* status = nullptr);
std::optional<Key> CreateKey(const std::shared_ptr<Registry>& registry, const std::string& path, Status* status = nullptr);

} // namespace fw::registry
