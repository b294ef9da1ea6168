/*
 * Works out where settings, state, logs, read-only data and per-user files live, and creates,
 * checks or hands over the folders that hold them. The path functions depend on one process-wide
 * root, kept under a mutex: Under and UserDir choose between the usual system or user location and
 * a place below that root. The root comes from SetRoot or, if nothing has set it, from
 * FLEETWARDEN_ROOT, so InitFromArgs has to run before the first path is used, or earlier paths
 * point elsewhere.
 */
#include "platform/paths/Paths.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fw::paths {
namespace {

std::mutex g_mutex;
std::string g_root;
// Tells a root left empty on purpose from one not decided yet: after SetRoot("") the environment
// is no longer consulted.
bool g_rootSet = false;

// With the root /srv/t, SettingsDir gives /srv/t/etc; without one it gives /etc/fleetwarden.
std::string Under(const char* fhs, const char* belowRoot) {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!g_rootSet) {
        if (const char* env = std::getenv("FLEETWARDEN_ROOT"); env && *env) {
            g_root = env;
            g_rootSet = true;
        }
    }
    if (g_root.empty()) return fhs;
    return g_root + "/" + belowRoot;
}

} // namespace

void SetRoot(const std::string& root) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_root = root;
    while (g_root.size() > 1 && g_root.back() == '/') g_root.pop_back();
    g_rootSet = true;
}

const std::string& Root() {
    // Called only for its side effect of taking the root from the environment.
    Under("", "");
    return g_root;
}

bool InitFromArgs(std::vector<std::string>& args) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--root") {
            if (i + 1 >= args.size() || args[i + 1].empty()) return false;
            // Made absolute, so a later change of the working directory does not move the root.
            SetRoot(std::filesystem::absolute(args[i + 1]).string());
            // The end of the range is exclusive: with --root at index 1, words 1 and 2 go.
            args.erase(args.begin() + static_cast<long>(i), args.begin() + static_cast<long>(i) + 2);
            return true;
        }
        if (a.rfind("--root=", 0) == 0) {
            if (a.size() == 7) return false;
            // `a` refers into args, so it must be used before the erase below.
            SetRoot(std::filesystem::absolute(a.substr(7)).string());
            args.erase(args.begin() + static_cast<long>(i));
            return true;
        }
    }
    return true;
}

std::string SettingsDir() { return Under("/etc/fleetwarden", "etc"); }
std::string StateDir() { return Under("/var/lib/fleetwarden", "var/lib"); }
std::string LogDir() { return Under("/var/log/fleetwarden", "var/log"); }
namespace {

// Follows links, unlike IsPrivateFolder.
bool IsDir(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The read-only data an installation put beside the running program
// (PREFIX/bin/x -> PREFIX/share/fleetwarden), so an installed tree works under
// any prefix and from a staging folder; empty when there is none.
std::string InstalledDataDir() {
    // Worked out once, on first use, and kept for the life of the process.
    static const std::string dir = [] {
        char buf[4096];
        // readlink adds no terminating zero, so the text is built from the returned length.
        ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
        if (n <= 0) return std::string();
        std::filesystem::path exe(std::string(buf, static_cast<size_t>(n)));
        // Two steps up from the program: /opt/fw/bin/x leads to /opt/fw, and the data folder is
        // looked for below that.
        std::string candidate = (exe.parent_path().parent_path() / FW_INSTALL_DATA_SUBDIR).string();
        return IsDir(candidate) ? candidate : std::string();
    }();
    return dir;
}

} // namespace

// Without a root, data found beside the program wins over the built-in path; with one, the root's
// own share folder wins if it exists. When no folder is found the result is still a path, so
// callers can't take it as proof of existence.
std::string DataDir() {
    std::string dir = Under(FW_INSTALL_DATADIR, "share");
    if (Root().empty()) {
        std::string installed = InstalledDataDir();
        return installed.empty() ? dir : installed;
    }
    // A root without read-only data of its own uses the installed data.
    if (!IsDir(dir)) {
        std::string installed = InstalledDataDir();
        if (!installed.empty()) return installed;
    }
    return dir;
}

namespace {

// Under the root's home, else the XDG folder, else the home's `fallback`.
std::string UserDir(const char* xdgVariable, const char* fallback) {
    std::string root = Root();
    if (!root.empty()) return root + "/home/" + fallback + "/fleetwarden";
    if (const char* xdg = std::getenv(xdgVariable); xdg && *xdg) return std::string(xdg) + "/fleetwarden";
    const char* home = std::getenv("HOME");
    // Without a usable HOME, the passwd entry of the user supplies the folder.
    if (!home || !*home) {
        if (const passwd* pw = getpwuid(getuid())) home = pw->pw_dir;
    }
    return std::string(home ? home : "/tmp") + "/" + fallback + "/fleetwarden";
}

} // namespace

std::string UserConfigDir() { return UserDir("XDG_CONFIG_HOME", ".config"); }
std::string UserCacheDir() { return UserDir("XDG_CACHE_HOME", ".cache"); }

std::string CfgFileDir() { return StateDir() + "/CfgFile"; }
std::string HierarchiesDir() { return StateDir() + "/Hierarchies"; }
std::string FiltersDir() { return StateDir() + "/Filters"; }
std::string TrapLogDir() { return LogDir() + "/TrapLog"; }
std::string MibDir() { return DataDir() + "/mibs"; }
std::string StyleSheetsDir() { return DataDir() + "/StyleSheets"; }
std::string DefaultCfgFileDir() { return DataDir() + "/DefaultCfgFile"; }

bool MakeDirs(const std::string& dir) {
    std::error_code ec;
    for (const std::string& own : {StateDir(), SettingsDir()}) {
        // The added slash keeps a sibling such as /var/lib/fleetwarden2 from counting as a folder
        // below /var/lib/fleetwarden.
        if (dir != own && dir.rfind(own + "/", 0) != 0) continue;
        // Only the parents are made here, with the default mode; the mkdir below then sets 0700 on
        // the folder itself. One that exists already keeps its mode.
        std::filesystem::create_directories(std::filesystem::path(own).parent_path(), ec);
        // mkdir, not create_directories: the folder is private from its first moment.
        if (::mkdir(own.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    std::filesystem::create_directories(dir, ec);
    // The final check decides, not the error of the creation.
    return std::filesystem::is_directory(dir, ec);
}

bool IsPlainFileName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    // Read as unsigned, so UTF-8 bytes from 0x80 up are not mistaken for control characters and
    // pass.
    for (unsigned char c : name)
        if (c == '/' || c == '\\' || c < 0x20 || c == 0x7F) return false;
    return true;
}

bool MakePrivateStateDir() {
    return MakePrivateDir(StateDir());
}

namespace {

// 077 covers every right of group and others: 0700 passes, 0750 leaves 050 and fails.
bool IsPrivate(const struct stat& st) {
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

} // namespace

bool IsPrivateFolder(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && IsPrivate(st);
}

// True does not mean private, since a link or another user's folder also passes; IsPrivateFolder
// answers that question.
bool MakePrivateDir(const std::string& dir) {
    if (!MakeDirs(dir)) return false;
    struct stat st {};
    // lstat sees a link as a link, so the chmod below, which would follow it, is not reached.
    if (::lstat(dir.c_str(), &st) != 0) return false;
    if (S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) != 0)
        return ::chmod(dir.c_str(), 0700) == 0;
    return true;
}

// On success the caller owns the descriptor and has to close it.
int OpenFolderForNames(const std::string& folder, bool mustBePrivate, std::string& error) {
    // O_NOFOLLOW: a link planted at the folder's name is refused, not
    // followed to a folder someone else chose.
    const int fd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC | (mustBePrivate ? O_NOFOLLOW : 0));
    if (fd < 0) {
        error = folder + ": " + std::strerror(errno);
        return -1;
    }
    struct stat st {};
    // Checked on the open descriptor, so the folder examined is the one later used, even if the
    // path is renamed meanwhile.
    if (mustBePrivate && (::fstat(fd, &st) != 0 || !IsPrivate(st))) {
        ::close(fd);
        error = folder + " is not a folder that only this user can enter";
        return -1;
    }
    return fd;
}

// The path works only inside this process and while the descriptor stays open.
std::string NameThroughFolder(int folder, const std::string& name) {
    return "/proc/self/fd/" + std::to_string(folder) + "/" + name;
}

const char* const kServiceAccount = "fleetwarden";

bool GiveToServiceAccount(const std::vector<std::string>& more, const std::string& name) {
    if (::geteuid() != 0 || !Root().empty()) return true;
    const passwd* account = ::getpwnam(name.c_str());
    if (account == nullptr) return true;
    const std::string settings = SettingsDir();
    // Covers the settings folder and the regular files directly in it; subfolders have to be named
    // in `more`.
    std::vector<std::string> owned{settings};
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(settings, ec))
        if (entry.is_regular_file(ec)) owned.push_back(entry.path().string());
    owned.insert(owned.end(), more.begin(), more.end());
    bool ok = true;
    // One failure does not stop the others, and a path that does not exist is no failure.
    for (const auto& path : owned) {
        // lchown: a link planted in the folder keeps its target's owner.
        if (::lchown(path.c_str(), account->pw_uid, account->pw_gid) != 0 && errno != ENOENT) ok = false;
    }
    return ok;
}

} // namespace fw::paths
