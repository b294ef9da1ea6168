#include "platform/registry/Registry.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <map>
#include <mutex>
#include <ctime>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/paths/Paths.h"
#include "platform/registry/RegistryTesting.h"

namespace fw::registry {

bool Status::missing() const { return code == ENOENT; }

namespace testing {
namespace {
BeforeRenameHook g_beforeRename = nullptr;
}
void SetBeforeRenameHook(BeforeRenameHook hook) { g_beforeRename = hook; }
} // namespace testing

namespace {

Status Fail(int code, std::string detail) { return Status{code, std::move(detail)}; }

// Beyond these a file is refused (and a path is malformed) rather than
// read into a tree no reader can handle.
constexpr size_t kMaxKeyDepth = 512;
constexpr size_t kMaxLineLength = 1 << 20;
// A whole file beyond this is refused unread (EFBIG), and never written.
constexpr off_t kMaxFileSize = off_t(32) << 20;

Status Errno(const std::string& what, const std::string& file) {
    int e = errno;
    return Fail(e ? e : EIO, what + " " + file + ": " + std::strerror(e ? e : EIO));
}

// ---- in-memory tree -------------------------------------------------------

struct Node {
    std::map<std::string, Value> values;
    std::map<std::string, std::unique_ptr<Node>> keys;

    Node() = default;
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;
    // Frees the subtree level by level: a deep chain of keys must not
    // overflow the stack.
    ~Node() {
        std::vector<std::unique_ptr<Node>> pending;
        for (auto& kv : keys) pending.push_back(std::move(kv.second));
        keys.clear();
        while (!pending.empty()) {
            std::unique_ptr<Node> n = std::move(pending.back());
            pending.pop_back();
            for (auto& kv : n->keys) pending.push_back(std::move(kv.second));
            n->keys.clear();
        }
    }
};

bool SplitPath(const std::string& path, std::vector<std::string>& parts) {
    parts.clear();
    if (path.empty()) return true;
    size_t start = 0;
    for (;;) {
        size_t end = path.find('\\', start);
        std::string part = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (part.empty() || parts.size() >= kMaxKeyDepth || part.find('\0') != std::string::npos) return false;
        parts.push_back(std::move(part));
        if (end == std::string::npos) return true;
        start = end + 1;
    }
}

const Node* Find(const Node& root, const std::vector<std::string>& parts) {
    const Node* n = &root;
    for (const auto& p : parts) {
        auto it = n->keys.find(p);
        if (it == n->keys.end()) return nullptr;
        n = it->second.get();
    }
    return n;
}

Node* Find(Node& root, const std::vector<std::string>& parts) {
    return const_cast<Node*>(Find(static_cast<const Node&>(root), parts));
}

Node* FindOrCreate(Node& root, const std::vector<std::string>& parts, bool* created = nullptr) {
    Node* n = &root;
    for (const auto& p : parts) {
        auto& slot = n->keys[p];
        if (!slot) {
            slot = std::make_unique<Node>();
            if (created) *created = true;
        }
        n = slot.get();
    }
    return n;
}

// ---- text form ------------------------------------------------------------
//
// ; comment
// [SYSTEM\CurrentControlSet\Services\Warden_3_2\Settings]
// "SystemMgrIp"=sz:"127.0.0.1"
// "SystemMgrPort"=dword:1001
// "Blob"=hex:00,ff
//
// Quoted texts escape \ " and control bytes (\\ \" \xHH); key components
// escape % [ ] \ and control bytes as %HH. Every other byte is written as is.
// A key without values is written only when it has no sub-keys (the
// headers below it create it again).

const char kHex[] = "0123456789abcdef";

void AppendHexByte(std::string& out, unsigned char c) {
    out += kHex[c >> 4];
    out += kHex[c & 15];
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

void AppendQuoted(std::string& out, const std::string& s) {
    out += '"';
    for (unsigned char c : s) {
        if (c == '\\' || c == '"') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7f) {
            out += "\\x";
            AppendHexByte(out, c);
        } else {
            out += static_cast<char>(c);
        }
    }
    out += '"';
}

void AppendKeyComponent(std::string& out, const std::string& s) {
    for (unsigned char c : s) {
        if (c == '%' || c == '[' || c == ']' || c == '\\' || c < 0x20 || c == 0x7f) {
            out += '%';
            AppendHexByte(out, c);
        } else {
            out += static_cast<char>(c);
        }
    }
}

void AppendValue(std::string& out, const std::string& name, const Value& v) {
    AppendQuoted(out, name);
    switch (v.type) {
    case Type::String:
        out += "=sz:";
        AppendQuoted(out, v.bytes);
        break;
    case Type::Dword:
        out += "=dword:" + std::to_string(v.dword);
        break;
    case Type::Binary:
        out += "=hex:";
        for (size_t i = 0; i < v.bytes.size(); ++i) {
            if (i) out += ',';
            AppendHexByte(out, static_cast<unsigned char>(v.bytes[i]));
        }
        break;
    }
    out += '\n';
}

// Depth first with a stack of its own, sharing one path text that grows
// and shrinks, so a deep tree costs neither stack nor a copy per level.
void SerializeTree(std::string& out, const Node& root) {
    struct Frame {
        const Node* node;
        std::map<std::string, std::unique_ptr<Node>>::const_iterator next;
        size_t pathLength;
    };
    std::string path;
    std::vector<Frame> stack{{&root, root.keys.begin(), 0}};
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.next == top.node->keys.end()) {
            path.resize(top.pathLength);
            stack.pop_back();
            continue;
        }
        const std::string& name = top.next->first;
        const Node& child = *top.next->second;
        ++top.next;
        const size_t parentLength = path.size();
        if (stack.size() > 1) path += '\\';
        AppendKeyComponent(path, name);
        if (!child.values.empty() || child.keys.empty()) {
            out += '[' + path + "]\n";
            for (const auto& [vn, v] : child.values) AppendValue(out, vn, v);
        }
        stack.push_back({&child, child.keys.begin(), parentLength});
    }
}

std::string Serialize(const Node& root) {
    std::string out =
        "; Fleetwarden registry. [key\\path], then \"name\"=sz:\"text\" | dword:N | hex:bytes.\n"
        "; In quotes: \\\\ \\\" \\xHH; in key paths: %HH.\n";
    if (!root.values.empty()) {
        out += "[]\n";
        for (const auto& [vn, v] : root.values) AppendValue(out, vn, v);
    }
    SerializeTree(out, root);
    return out;
}

class Parser {
public:
    explicit Parser(const std::string& text) : m_text(text) {}

    bool Parse(Node& root, std::string& error) {
        Node* current = &root;
        size_t pos = 0;
        int lineNo = 0;
        while (pos < m_text.size()) {
            size_t end = m_text.find('\n', pos);
            if (end == std::string::npos) end = m_text.size();
            ++lineNo;
            if (end - pos > kMaxLineLength) {
                error = "line " + std::to_string(lineNo) + ": longer than " + std::to_string(kMaxLineLength) +
                        " bytes";
                return false;
            }
            m_line = m_text.substr(pos, end - pos);
            pos = end + 1;
            if (!m_line.empty() && m_line.back() == '\r') m_line.pop_back();
            m_i = 0;
            while (m_i < m_line.size() && (m_line[m_i] == ' ' || m_line[m_i] == '\t')) ++m_i;
            if (m_i == m_line.size() || m_line[m_i] == ';' || m_line[m_i] == '#') continue;
            bool ok = m_line[m_i] == '[' ? ParseHeader(root, current) : ParseValue(*current);
            if (!ok) {
                error = "line " + std::to_string(lineNo) + ": " + m_why;
                return false;
            }
        }
        return true;
    }

private:
    bool Bad(const char* why) {
        m_why = why;
        return false;
    }

    // Two hex digits at m_i as one byte, stepped past; false when there are
    // not two.
    bool TakeHexByte(char& byte) {
        if (m_i + 2 > m_line.size()) return false;
        int hi = HexDigit(m_line[m_i]), lo = HexDigit(m_line[m_i + 1]);
        if (hi < 0 || lo < 0) return false;
        byte = static_cast<char>(hi * 16 + lo);
        m_i += 2;
        return true;
    }

    bool ParseHeader(Node& root, Node*& current) {
        ++m_i;
        std::vector<std::string> parts;
        std::string part;
        bool any = false;
        for (;;) {
            if (m_i >= m_line.size()) return Bad("key header without ']'");
            char c = m_line[m_i++];
            if (c == ']') break;
            any = true;
            if (c == '\\') {
                if (part.empty()) return Bad("empty key name in path");
                if (parts.size() + 1 >= kMaxKeyDepth) return Bad("key path deeper than 512 keys");
                parts.push_back(std::move(part));
                part.clear();
            } else if (c == '%') {
                char byte;
                if (!TakeHexByte(byte)) return Bad("bad %HH escape in key path");
                // Such a name could be listed but never opened by its path.
                if (byte == '\0' || byte == '\\') return Bad("key name holds NUL or '\\'");
                part += byte;
            } else {
                part += c;
            }
        }
        if (any) {
            if (part.empty()) return Bad("empty key name in path");
            parts.push_back(std::move(part));
        }
        if (!RestIsBlank()) return Bad("text after key header");
        current = FindOrCreate(root, parts);
        return true;
    }

    bool ParseQuoted(std::string& out) {
        if (m_i >= m_line.size() || m_line[m_i] != '"') return Bad("expected '\"'");
        ++m_i;
        for (;;) {
            if (m_i >= m_line.size()) return Bad("unterminated quoted text");
            char c = m_line[m_i++];
            if (c == '"') return true;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (m_i >= m_line.size()) return Bad("unterminated quoted text");
            char e = m_line[m_i++];
            if (e == '\\' || e == '"') {
                out += e;
            } else if (e == 'x') {
                char byte;
                if (!TakeHexByte(byte)) return Bad("bad \\xHH escape");
                out += byte;
            } else {
                return Bad("unknown escape in quoted text");
            }
        }
    }

    bool Expect(const char* word) {
        size_t n = std::strlen(word);
        if (m_line.compare(m_i, n, word) != 0) return false;
        m_i += n;
        return true;
    }

    bool RestIsBlank() {
        while (m_i < m_line.size() && (m_line[m_i] == ' ' || m_line[m_i] == '\t')) ++m_i;
        return m_i == m_line.size();
    }

    bool ParseValue(Node& key) {
        std::string name;
        if (!ParseQuoted(name)) return false;
        Value v;
        if (Expect("=sz:")) {
            v.type = Type::String;
            if (!ParseQuoted(v.bytes)) return false;
        } else if (Expect("=dword:")) {
            v.type = Type::Dword;
            size_t start = m_i;
            uint64_t n = 0;
            while (m_i < m_line.size() && m_line[m_i] >= '0' && m_line[m_i] <= '9') {
                n = n * 10 + static_cast<uint64_t>(m_line[m_i] - '0');
                if (n > 0xFFFFFFFFull) return Bad("dword out of range");
                ++m_i;
            }
            if (m_i == start) return Bad("dword without digits");
            v.dword = static_cast<uint32_t>(n);
        } else if (Expect("=hex:")) {
            v.type = Type::Binary;
            while (m_i < m_line.size() && m_line[m_i] != ' ' && m_line[m_i] != '\t') {
                if (!v.bytes.empty()) {
                    if (m_line[m_i] != ',') return Bad("expected ',' between bytes");
                    ++m_i;
                }
                char byte;
                if (!TakeHexByte(byte)) return Bad("bad hex byte");
                v.bytes += byte;
            }
        } else {
            return Bad("expected =sz:, =dword: or =hex:");
        }
        if (!RestIsBlank()) return Bad("text after value");
        key.values[name] = std::move(v);
        return true;
    }

    const std::string& m_text;
    std::string m_line;
    size_t m_i = 0;
    const char* m_why = "";
};

// ---- files ----------------------------------------------------------------

std::string DirOf(const std::string& file) {
    size_t slash = file.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return file.substr(0, slash);
}

std::string BaseOf(const std::string& file) {
    size_t slash = file.rfind('/');
    return slash == std::string::npos ? file : file.substr(slash + 1);
}

bool WriteAll(int fd, const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

class FileLock {
public:
    FileLock() = default;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock() {
        if (m_fd >= 0) ::close(m_fd);   // closing drops the flock
    }

    Status Acquire(const std::string& lockFile) {
        // Never through a link planted in its place: a tool run as root would
        // create or lock the link's target.
        m_fd = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (m_fd < 0) return Errno("cannot open lock file", lockFile);
        while (::flock(m_fd, LOCK_EX) != 0) {
            if (errno != EINTR) return Errno("cannot lock", lockFile);
        }
        return Status::Ok();
    }

private:
    int m_fd = -1;
};

// What identifies one state of the hive file: writers replace it by rename
// (a new inode); a hand edit in place changes its times or size.
struct FileStamp {
    bool exists = false;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    timespec mtime{};
    timespec ctime{};

    static FileStamp Of(const struct stat& st) {
        return {true, st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
    }
    friend bool operator==(const FileStamp& a, const FileStamp& b) {
        auto same = [](const timespec& x, const timespec& y) { return x.tv_sec == y.tv_sec && x.tv_nsec == y.tv_nsec; };
        return a.exists == b.exists && (!a.exists || (a.dev == b.dev && a.ino == b.ino && a.size == b.size &&
                                                      same(a.mtime, b.mtime) && same(a.ctime, b.ctime)));
    }
};

// The parsed tree of each hive file, shared by every instance in the process
// and parsed again only when the file changed. A file changed within the
// clock's granularity of the parse may change again unseen with the same
// stamp, so such a parse is used once and not kept as trusted.
struct ParsedFile {
    FileStamp stamp;
    std::shared_ptr<const Node> tree;
    bool trusted = false;
};

class ParseCache {
public:
    static ParseCache& Instance() {
        static ParseCache* cache = new ParseCache;  // outlives every static registry user
        return *cache;
    }
    std::shared_ptr<const Node> Find(const std::string& file, const FileStamp& stamp) {
        std::lock_guard<std::mutex> lock(m_lock);
        auto it = m_files.find(file);
        if (it == m_files.end() || !it->second.trusted || !(it->second.stamp == stamp)) return nullptr;
        return it->second.tree;
    }
    void Keep(const std::string& file, const FileStamp& stamp, std::shared_ptr<const Node> tree) {
        std::lock_guard<std::mutex> lock(m_lock);
        m_files[file] = ParsedFile{stamp, std::move(tree), Settled(stamp)};
    }
    void Forget(const std::string& file) {
        std::lock_guard<std::mutex> lock(m_lock);
        m_files.erase(file);
    }

private:
    // Whether the file's last change lies clearly before now.
    static bool Settled(const FileStamp& stamp) {
        if (!stamp.exists) return true;
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME, &now);
        auto ns = [](const timespec& t) { return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec; };
        constexpr long long kGranularity = 100000000LL;  // 100 ms, well above any timestamp tick
        return ns(stamp.mtime) + kGranularity < ns(now) && ns(stamp.ctime) + kGranularity < ns(now);
    }

    std::mutex m_lock;
    std::map<std::string, ParsedFile> m_files;
};

class FileRegistry final : public Registry {
public:
    explicit FileRegistry(std::string file)
        : m_file(std::move(file)), m_dir(DirOf(m_file)), m_lockFile(m_file + ".lock"),
          m_tempPrefix(BaseOf(m_file) + ".tmp.") {}

    const std::string& FilePath() const override { return m_file; }

    Status KeyExists(const std::string& path) override {
        return Read(path, [](const Node&) { return Status::Ok(); });
    }

    Status CreateKey(const std::string& path) override {
        std::vector<std::string> parts;
        if (!SplitPath(path, parts)) return BadPath(path);
        // Most opens find the key; only a missing one needs the write path.
        std::shared_ptr<const Node> root;
        if (Status s = Snapshot(root); !s.ok()) return s;
        if (Find(*root, parts)) return Status::Ok();
        return Modify([&](Node& r, bool& changed) {
            FindOrCreate(r, parts, &changed);
            return Status::Ok();
        });
    }

    Status DeleteKey(const std::string& path) override {
        std::vector<std::string> parts;
        if (!SplitPath(path, parts)) return BadPath(path);
        if (parts.empty()) return Fail(EINVAL, "the root key cannot be deleted");
        return Modify([&](Node& r, bool& changed) {
            std::vector<std::string> parentParts(parts.begin(), parts.end() - 1);
            Node* parent = Find(r, parentParts);
            if (!parent || parent->keys.erase(parts.back()) == 0) return Missing("key", path);
            changed = true;
            return Status::Ok();
        });
    }

    Status GetValue(const std::string& path, const std::string& name, Value& out) override {
        return Read(path, [&](const Node& key) {
            auto it = key.values.find(name);
            if (it == key.values.end()) return Missing("value", name);
            out = it->second;
            return Status::Ok();
        });
    }

    Status SetValue(const std::string& path, const std::string& name, const Value& value) override {
        return ModifyKey(path, [&](Node& key, bool& changed) {
            auto it = key.values.find(name);
            if (it != key.values.end() && it->second == value) return Status::Ok();
            key.values[name] = value;
            changed = true;
            return Status::Ok();
        });
    }

    Status SetValues(const std::string& path, const std::vector<std::pair<std::string, Value>>& values) override {
        return ModifyKey(path, [&](Node& key, bool& changed) {
            for (const auto& [name, value] : values) {
                auto it = key.values.find(name);
                if (it != key.values.end() && it->second == value) continue;
                key.values[name] = value;
                changed = true;
            }
            return Status::Ok();
        });
    }

    Status CreateValue(const std::string& path, const std::string& name, const Value& value) override {
        return ModifyKey(path, [&](Node& key, bool& changed) {
            if (key.values.count(name)) return Fail(EEXIST, "value exists");
            key.values[name] = value;
            changed = true;
            return Status::Ok();
        });
    }

    Status DeleteValue(const std::string& path, const std::string& name) override {
        return ModifyKey(path, [&](Node& key, bool& changed) {
            if (key.values.erase(name) == 0) return Missing("value", name);
            changed = true;
            return Status::Ok();
        });
    }

    Status EnumSubKeys(const std::string& path, std::vector<std::string>& names) override {
        names.clear();
        return Read(path, [&](const Node& key) {
            for (const auto& kv : key.keys) names.push_back(kv.first);
            return Status::Ok();
        });
    }

    Status EnumValues(const std::string& path, std::vector<std::pair<std::string, Value>>& values) override {
        values.clear();
        return Read(path, [&](const Node& key) {
            for (const auto& kv : key.values) values.emplace_back(kv.first, kv.second);
            return Status::Ok();
        });
    }

private:
    static Status BadPath(const std::string& path) {
        return Fail(EINVAL, "malformed key path \"" + path + "\"");
    }
    static Status Missing(const char* what, const std::string& name) {
        return Fail(ENOENT, std::string("no such ") + what + " \"" + name + "\"");
    }

    // Reads and parses the file; a missing file is an empty hive. stamp
    // receives the state of the file that was read.
    Status Load(Node& root, FileStamp& stamp) {
        stamp = FileStamp{};
        int fd = ::open(m_file.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            if (errno == ENOENT) return Status::Ok();
            return Errno("cannot open", m_file);
        }
        struct stat st {};
        if (::fstat(fd, &st) != 0) {
            Status s = Errno("cannot read", m_file);
            ::close(fd);
            return s;
        }
        stamp = FileStamp::Of(st);
        if (st.st_size > kMaxFileSize) {
            ::close(fd);
            return TooLarge();
        }
        std::string text;
        text.reserve(static_cast<size_t>(st.st_size));
        char buf[65536];
        for (;;) {
            ssize_t n = ::read(fd, buf, sizeof buf);
            if (n < 0) {
                if (errno == EINTR) continue;
                Status s = Errno("cannot read", m_file);
                ::close(fd);
                return s;
            }
            if (n == 0) break;
            text.append(buf, static_cast<size_t>(n));
            if (text.size() > static_cast<size_t>(kMaxFileSize)) {  // grew while being read
                ::close(fd);
                return TooLarge();
            }
        }
        ::close(fd);
        std::string error;
        if (!Parser(text).Parse(root, error)) return Fail(EBADMSG, "cannot parse " + m_file + ", " + error);
        return Status::Ok();
    }

    Status TooLarge() const {
        return Fail(EFBIG, m_file + " is larger than " + std::to_string(kMaxFileSize >> 20) + " MiB");
    }

    // The current tree, parsed only when the file changed since the last
    // parse in this process. Readers take no lock: the file is only ever
    // replaced whole by rename.
    Status Snapshot(std::shared_ptr<const Node>& out) {
        ParseCache& cache = ParseCache::Instance();
        struct stat st {};
        FileStamp now;
        if (::stat(m_file.c_str(), &st) == 0) {
            now = FileStamp::Of(st);
        } else if (errno != ENOENT) {
            return Errno("cannot open", m_file);
        }
        if ((out = cache.Find(m_file, now))) return Status::Ok();
        auto root = std::make_shared<Node>();
        FileStamp read;
        if (Status s = Load(*root, read); !s.ok()) {
            cache.Forget(m_file);
            return s;
        }
        out = root;
        cache.Keep(m_file, read, std::move(root));
        return Status::Ok();
    }

    Status Read(const std::string& path, const std::function<Status(const Node&)>& fn) {
        std::vector<std::string> parts;
        if (!SplitPath(path, parts)) return BadPath(path);
        std::shared_ptr<const Node> root;
        if (Status s = Snapshot(root); !s.ok()) return s;
        const Node* key = Find(*root, parts);
        if (!key) return Missing("key", path);
        return fn(*key);
    }

    Status ModifyKey(const std::string& path, const std::function<Status(Node&, bool&)>& fn) {
        std::vector<std::string> parts;
        if (!SplitPath(path, parts)) return BadPath(path);
        return Modify([&](Node& root, bool& changed) {
            Node* key = Find(root, parts);
            if (!key) return Missing("key", path);
            return fn(*key, changed);
        });
    }

    // Read-modify-write under the lock, so a change made by another process
    // since our last read is kept.
    Status Modify(const std::function<Status(Node&, bool&)>& fn) {
        if (!fw::paths::MakeDirs(m_dir)) return Errno("cannot create folder", m_dir);
        FileLock lock;
        if (Status s = lock.Acquire(m_lockFile); !s.ok()) return s;
        // A tree of its own to change, read from the file under the lock.
        auto root = std::make_shared<Node>();
        FileStamp stamp;
        if (Status s = Load(*root, stamp); !s.ok()) return s;
        bool changed = false;
        if (Status s = fn(*root, changed); !s.ok() || !changed) return s;
        if (Status s = Store(*root); !s.ok()) {
            ParseCache::Instance().Forget(m_file);
            return s;
        }
        // Still under the lock, the file is the one just written.
        struct stat st {};
        if (::stat(m_file.c_str(), &st) == 0) ParseCache::Instance().Keep(m_file, FileStamp::Of(st), std::move(root));
        return Status::Ok();
    }

    void RemoveStaleTemps() {
        // Under the lock no writer is mid-way, so any temp file is a leftover
        // of a crashed one.
        DIR* d = ::opendir(m_dir.c_str());
        if (!d) return;
        while (dirent* e = ::readdir(d)) {
            if (std::strncmp(e->d_name, m_tempPrefix.c_str(), m_tempPrefix.size()) == 0)
                ::unlinkat(::dirfd(d), e->d_name, 0);
        }
        ::closedir(d);
    }

    Status Store(const Node& root) {
        RemoveStaleTemps();
        std::string temp = m_dir + "/" + m_tempPrefix + "XXXXXX";
        int fd = ::mkostemp(temp.data(), O_CLOEXEC);
        if (fd < 0) return Errno("cannot create temp file in", m_dir);

        // Keep the mode and owner of the file we replace, so a helper run as
        // root does not lock the server's account out of its settings.
        struct stat old {};
        mode_t mode = 0600;
        if (::stat(m_file.c_str(), &old) == 0) {
            mode = old.st_mode & 07777;
            if (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) {
                if (::fchown(fd, old.st_uid, old.st_gid) != 0) { /* not root: we own it then */ }
            }
        }
        Status s;
        const std::string text = Serialize(root);
        if (text.size() > static_cast<size_t>(kMaxFileSize)) s = TooLarge();
        if (s.ok() && ::fchmod(fd, mode) != 0) s = Errno("cannot set mode of", temp);
        if (s.ok() && !WriteAll(fd, text)) s = Errno("cannot write", temp);
        if (s.ok() && ::fsync(fd) != 0) s = Errno("cannot sync", temp);
        if (::close(fd) != 0 && s.ok()) s = Errno("cannot close", temp);
        if (s.ok() && testing::g_beforeRename) testing::g_beforeRename(temp);
        if (s.ok() && ::rename(temp.c_str(), m_file.c_str()) != 0) s = Errno("cannot replace", m_file);
        if (!s.ok()) {
            ::unlink(temp.c_str());
            return s;
        }
        int dfd = ::open(m_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dfd >= 0) {
            ::fsync(dfd);
            ::close(dfd);
        }
        return Status::Ok();
    }

    std::string m_file;
    std::string m_dir;
    std::string m_lockFile;
    std::string m_tempPrefix;
};

} // namespace

std::shared_ptr<Registry> Registry::Open(Hive hive) {
    std::string dir = hive == Hive::Machine ? fw::paths::SettingsDir() : fw::paths::UserConfigDir();
    return OpenFile(dir + "/registry");
}

std::shared_ptr<Registry> Registry::OpenFile(const std::string& file) {
    return std::make_shared<FileRegistry>(file);
}

std::string Key::SubPath(const std::string& name) const {
    return m_path.empty() ? name : m_path + "\\" + name;
}

std::optional<Key> Key::OpenSubKey(const std::string& name, Status* status) const {
    return OpenKey(m_registry, SubPath(name), status);
}

std::optional<Key> Key::CreateSubKey(const std::string& name, Status* status) const {
    return CreateKey(m_registry, SubPath(name), status);
}

std::optional<Key> OpenKey(const std::shared_ptr<Registry>& registry, const std::string& path, Status* status) {
    Status s = registry->KeyExists(path);
    if (status) *status = s;
    if (!s.ok()) return std::nullopt;
    return Key(registry, path);
}

std::optional<Key> CreateKey(const std::shared_ptr<Registry>& registry, const std::string& path, Status* status) {
    Status s = registry->CreateKey(path);
    if (status) *status = s;
    if (!s.ok()) return std::nullopt;
    return Key(registry, path);
}

} // namespace fw::registry
