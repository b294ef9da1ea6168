#pragma once

#include <string>

// Protected values: secrets kept in settings files are stored as
// "enc1:<base64 of IV | ciphertext | tag>", AES-256-GCM under a random key
// held in a 0600 key file that is created on first use. A stored value
// without the "enc1:" prefix is a plain legacy value and reads as it is.
// Failures say what went wrong; no message ever holds the value.
namespace fw::protect {

enum class Scope {
    Machine,   // <SettingsDir>/machine.key: server, configuration helper, export tool
    User,      // <UserConfigDir>/user.key: the client
};

// Key file of the scope below the current fw::paths root.
std::string KeyFile(Scope scope);

// True when the stored text carries the "enc1:" prefix.
bool IsProtected(const std::string& stored);

// A key read is kept per key file while the file stays the same one (same
// inode, size, times, mode and owner), so a value costs a stat, not a read.
// This wipes the kept keys; it also runs at exit.
void ForgetKeys();

class Protector {
public:
    explicit Protector(std::string keyFile) : m_keyFile(std::move(keyFile)) {}
    static Protector For(Scope scope) { return Protector(KeyFile(scope)); }

    const std::string& GetKeyFile() const { return m_keyFile; }

    // Creates the key file when missing.
    bool Protect(const std::string& plain, std::string& stored, std::string* error = nullptr) const;
    // A damaged value or a value protected under another key fails; `plain`
    // is then left empty.
    bool Unprotect(const std::string& stored, std::string& plain, std::string* error = nullptr) const;

private:
    std::string m_keyFile;
};

} // namespace fw::protect
