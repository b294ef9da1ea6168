/*
 * Encrypts texts for storage and turns them back, with AES-256-GCM and a key kept in a file.
 * Protect and Unprotect both get the key through ReadKey, which answers from a process-wide cache
 * while the file's status is unchanged and otherwise calls ReadKeyFile; only Protect makes a
 * missing key, through CreateKey. Key copies live in KeyBytes, which wipes them on destruction.
 * Both directions must agree on prefix, sizes and kAad, or values stored earlier can no longer be
 * read.
 */
#include "platform/protect/Protect.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/paths/Paths.h"

namespace fw::protect {
namespace {

constexpr const char kPrefix[] = "enc1:";
// sizeof counts the terminating zero: 6 - 1 = 5.
constexpr size_t kPrefixLen = sizeof kPrefix - 1;
constexpr size_t kKeyLen = 32;
constexpr size_t kIvLen = 12;
constexpr size_t kTagLen = 16;

// Wiped when it goes out of scope.
struct KeyBytes {
    // Not initialised: the content counts only after a read that returned 1.
    unsigned char bytes[kKeyLen];
    // A plain memset before the end of an object's life may be optimised away; OPENSSL_cleanse is
    // not.
    ~KeyBytes() { OPENSSL_cleanse(bytes, sizeof bytes); }
};

// Returns false so that a caller can report and fail in one statement.
bool SetError(std::string* error, std::string text) {
    if (error) *error = std::move(text);
    return false;
}

// Reads errno, so it has to run before any other call that may change it, close included.
std::string SysError(const std::string& what, const std::string& file) {
    return what + " " + file + ": " + std::strerror(errno);
}

// "/etc/fw/a.key" gives "/etc/fw", "/a.key" gives "/", and a bare "a.key" gives ".".
std::string DirOf(const std::string& file) {
    size_t slash = file.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : file.substr(0, slash);
}

// 1 read, 0 missing, -1 failed (error set). `seen` receives the file's status.
int ReadKeyFile(const std::string& file, KeyBytes& key, std::string* error, struct stat& seen) {
    // With O_NOFOLLOW a link at this name is an error, not a missing file, so Protect does not go
    // on to create a key.
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        if (errno == ENOENT) return 0;
        SetError(error, SysError("cannot open key file", file));
        return -1;
    }
    struct stat st {};
    // fstat looks at the opened file itself, so the checks hold for the very file that is read
    // below.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size != static_cast<off_t>(kKeyLen)) {
        ::close(fd);
        SetError(error, "key file " + file + " is damaged (expected 32 bytes)");
        return -1;
    }
    // A key that someone else could have planted or swapped is no key. Root
    // may use a key the service account owns: root-run tools share it with
    // the installed server.
    const uid_t me = ::geteuid();
    // 022 is write access for group and others: 0600 passes, 0620 is refused.
    if ((st.st_mode & 022) != 0 || (me != 0 && st.st_uid != me && st.st_uid != 0)) {
        ::close(fd);
        SetError(error, "key file " + file + " is refused: it is writable by others or owned by another user");
        return -1;
    }
    size_t got = 0;
    // read may deliver less than asked, so it repeats until all 32 bytes are in; an end of file
    // before that is a failure.
    while (got < kKeyLen) {
        ssize_t n = ::read(fd, key.bytes + got, kKeyLen - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ::close(fd);
            SetError(error, "cannot read key file " + file);
            return -1;
        }
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    seen = st;
    return 1;
}

// ctime is compared as well because, unlike mtime, it cannot be set back with utimes, so a rewrite
// that restores mtime still shows.
bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mode == b.st_mode && a.st_uid == b.st_uid && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
           a.st_mtim.tv_nsec == b.st_mtim.tv_nsec && a.st_ctim.tv_sec == b.st_ctim.tv_sec &&
           a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

struct CachedKey {
    struct stat seen {};
    KeyBytes key;
};

// Never destroyed, so a value protected during exit still finds it; the keys
// themselves are wiped at exit.
struct KeyCache {
    // Guards `keys`. ReadKey does not hold it while reading the file, so a slow disk does not
    // block users of other keys.
    std::mutex lock;
    std::map<std::string, CachedKey> keys;

    static KeyCache& Get() {
        static KeyCache* cache = [] {
            auto* made = new KeyCache;
            // Registered inside the one-time initialisation, so it happens once; by the time
            // ForgetKeys runs at exit, Get returns the finished object.
            std::atexit(ForgetKeys);
            return made;
        }();
        return *cache;
    }
};

// ReadKeyFile, or the key kept from an earlier read of the same file.
int ReadKey(const std::string& file, KeyBytes& key, std::string* error) {
    KeyCache& cache = KeyCache::Get();
    struct stat now {};
    // lstat matches the O_NOFOLLOW of ReadKeyFile: a link put in the file's place has another
    // inode, misses the cache and is then refused.
    if (::lstat(file.c_str(), &now) == 0) {
        std::lock_guard<std::mutex> lock(cache.lock);
        auto found = cache.keys.find(file);
        if (found != cache.keys.end() && SameFile(found->second.seen, now)) {
            std::memcpy(key.bytes, found->second.key.bytes, kKeyLen);
            return 1;
        }
    }
    struct stat seen {};
    // `seen` comes from the descriptor that was read, not from the lstat above, so a file replaced
    // in between is not cached under the wrong status.
    int got = ReadKeyFile(file, key, error, seen);
    std::lock_guard<std::mutex> lock(cache.lock);
    if (got == 1) {
        CachedKey& kept = cache.keys[file];
        kept.seen = seen;
        std::memcpy(kept.key.bytes, key.bytes, kKeyLen);
    } else {
        // A key whose file is gone or refused must not be served later.
        cache.keys.erase(file);
    }
    return got;
}

// Makes a new key file without ever replacing one: the key is written under
// a temp name and linked into place, so two processes creating it at once
// end up sharing whichever came first.
bool CreateKey(const std::string& file, std::string* error) {
    std::string dir = DirOf(file);
    if (!fw::paths::MakeDirs(dir)) return SetError(error, SysError("cannot create folder", dir));
    KeyBytes key;
    if (RAND_bytes(key.bytes, kKeyLen) != 1) return SetError(error, "no random source for a new key");
    // In the same folder as the target, because a hard link cannot cross file systems.
    std::string temp = file + ".tmp.XXXXXX";
    // Replaces the X characters in place, so `temp` holds the real name from here on.
    int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return SetError(error, SysError("cannot create key file in", dir));
    // Synced before it is linked, so after a crash the final name does not stand for a
    // half-written key. A short write counts as a failure.
    bool ok = ::fchmod(fd, 0600) == 0 && ::write(fd, key.bytes, kKeyLen) == static_cast<ssize_t>(kKeyLen) &&
              ::fsync(fd) == 0;
    // The text is built before close, which could change errno.
    std::string why = ok ? "" : SysError("cannot write key file", temp);
    ::close(fd);
    // EEXIST is success: another process was first, and its key is the one to use. The key made
    // here is then dropped.
    if (ok && ::link(temp.c_str(), file.c_str()) != 0 && errno != EEXIST) {
        ok = false;
        why = SysError("cannot create key file", file);
    }
    ::unlink(temp.c_str());
    if (!ok) return SetError(error, why);
    // Syncing the folder makes the new name itself durable; a failure here is ignored, as the key
    // is already usable.
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

std::string Base64Encode(const unsigned char* data, size_t n) {
    // Every started group of 3 bytes takes 4 characters: 28 bytes give 4 * 10 = 40. The encoder's
    // closing zero lands on the string's own terminator.
    std::string out(4 * ((n + 2) / 3), '\0');
    int len = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), data, static_cast<int>(n));
    out.resize(static_cast<size_t>(len));
    return out;
}

// Checks the alphabet and padding itself, because EVP_DecodeBlock skips surrounding blanks and
// counts padding as data.
bool Base64Decode(const std::string& in, std::string& out) {
    if (in.size() % 4 != 0) return false;
    size_t pad = 0;
    for (size_t i = 0; i < in.size(); ++i) {
        char c = in[i];
        bool alnum = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (alnum || c == '+' || c == '/') {
            // Data after a '=' is refused, as in "ab=c".
            if (pad) return false;
        } else if (c == '=' && i + 2 >= in.size()) {
            ++pad;
        } else {
            return false;
        }
    }
    // 40 characters ending in "==" decode to 30 bytes; taking off the 2 for padding leaves 28.
    out.assign(3 * in.size() / 4, '\0');
    int len = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                              reinterpret_cast<const unsigned char*>(in.data()), static_cast<int>(in.size()));
    if (len < 0) return false;
    out.resize(static_cast<size_t>(len) - pad);
    return true;
}

struct CtxFree {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using Ctx = std::unique_ptr<EVP_CIPHER_CTX, CtxFree>;

// Authenticated with each value but not stored in it; decryption fails if these bytes differ from
// those used to encrypt.
const unsigned char kAad[] = {'e', 'n', 'c', '1'};

} // namespace

// Not final: the next ReadKey finds no entry and reads the file again.
void ForgetKeys() {
    KeyCache& cache = KeyCache::Get();
    std::lock_guard<std::mutex> lock(cache.lock);
    cache.keys.clear();   // KeyBytes wipes itself
}

std::string KeyFile(Scope scope) {
    return scope == Scope::Machine ? fw::paths::SettingsDir() + "/machine.key"
                                   : fw::paths::UserConfigDir() + "/user.key";
}

bool IsProtected(const std::string& stored) { return stored.compare(0, kPrefixLen, kPrefix) == 0; }

// `stored` is assigned only on success. The same text gives a different result each time, because
// the IV is random.
bool Protector::Protect(const std::string& plain, std::string& stored, std::string* error) const {
    KeyBytes key;
    int got = ReadKey(m_keyFile, key, error);
    if (got == 0) {
        if (!CreateKey(m_keyFile, error)) return false;
        // Read back, not taken from CreateKey, since another process's key may have won.
        got = ReadKey(m_keyFile, key, error);
        if (got == 0) return SetError(error, "key file " + m_keyFile + " vanished");
    }
    if (got < 0) return false;

    // IV, ciphertext and tag in one buffer. A 5-byte text takes 12 + 5 + 16 = 33 bytes, 44
    // characters in Base64 and 49 with the prefix.
    std::string blob(kIvLen + plain.size() + kTagLen, '\0');
    auto* iv = reinterpret_cast<unsigned char*>(blob.data());
    unsigned char* ct = iv + kIvLen;
    // A new IV for each value: GCM loses its protection when one repeats under the same key.
    if (RAND_bytes(iv, kIvLen) != 1) return SetError(error, "no random source");
    Ctx ctx(EVP_CIPHER_CTX_new());
    int len = 0, fin = 0;
    // The order matters: the IV length before the IV, kAad before the text, and the tag only after
    // the final step. GCM ciphertext is as long as its text, so the tag goes at plain.size().
    bool ok = ctx && EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
              EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kIvLen, nullptr) == 1 &&
              EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, key.bytes, iv) == 1 &&
              EVP_EncryptUpdate(ctx.get(), nullptr, &len, kAad, sizeof kAad) == 1 &&
              EVP_EncryptUpdate(ctx.get(), ct, &len, reinterpret_cast<const unsigned char*>(plain.data()),
                                static_cast<int>(plain.size())) == 1 &&
              EVP_EncryptFinal_ex(ctx.get(), ct + len, &fin) == 1 &&
              EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagLen, ct + plain.size()) == 1;
    if (!ok) return SetError(error, "encryption failed");
    stored = kPrefix + Base64Encode(iv, blob.size());
    return true;
}

bool Protector::Unprotect(const std::string& stored, std::string& plain, std::string* error) const {
    // Cleared before `stored` is read, so the two must not be the same string.
    plain.clear();
    if (!IsProtected(stored)) {
        plain = stored;
        return true;
    }
    std::string blob;
    // 28 bytes, an IV and a tag, are the least possible and stand for an empty text; the check
    // also keeps the subtraction for ctLen from wrapping.
    if (!Base64Decode(stored.substr(kPrefixLen), blob) || blob.size() < kIvLen + kTagLen)
        return SetError(error, "protected value is damaged");
    KeyBytes key;
    int got = ReadKey(m_keyFile, key, error);
    // No key is created here, as a new one could not decrypt an old value.
    if (got == 0) return SetError(error, "key file " + m_keyFile + " is missing; the value cannot be decrypted");
    if (got < 0) return false;

    const auto* iv = reinterpret_cast<const unsigned char*>(blob.data());
    const unsigned char* ct = iv + kIvLen;
    size_t ctLen = blob.size() - kIvLen - kTagLen;
    std::string out(ctLen, '\0');
    Ctx ctx(EVP_CIPHER_CTX_new());
    int len = 0, fin = 0;
    // The tag has to be set before the final step, which compares it; until that succeeds, `out`
    // is unverified.
    bool ok = ctx && EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
              EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kIvLen, nullptr) == 1 &&
              EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, key.bytes, iv) == 1 &&
              EVP_DecryptUpdate(ctx.get(), nullptr, &len, kAad, sizeof kAad) == 1 &&
              EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &len, ct,
                                static_cast<int>(ctLen)) == 1 &&
              EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagLen,
                                  const_cast<unsigned char*>(ct + ctLen)) == 1 &&
              EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(out.data()) + len, &fin) == 1;
    if (!ok) {
        // Whatever was decrypted failed the tag check, so it is wiped and does not reach `plain`.
        OPENSSL_cleanse(out.data(), out.size());
        return SetError(error, "protected value cannot be decrypted: it is damaged or was protected with another key");
    }
    plain = std::move(out);
    return true;
}

} // namespace fw::protect
