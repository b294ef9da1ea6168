// Small pieces the service manager shares: what went wrong with a path, in
// words; running a tool such as systemctl; writing files safely.

#include "platform/service/ServiceDetail.h"

#include "platform/paths/Paths.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Shared helpers that create folders, write files, run external tools and put errors into words.
// Both file writers first fill a synced temp file beside the target and then give it the final
// name in one step, so the target path never shows a half-written text. The tool runner blocks
// until its child has ended, collecting standard output on request, and the systemctl wrapper
// turns its result into 0 or a positive errno.
extern char** environ;

namespace fw::service {

using namespace detail;

namespace {

// A spawned child starts with every signal at its default and none blocked,
// whatever the caller had set up for itself.
void DefaultSignals(posix_spawnattr_t& attr) {
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    // The action of these two signals cannot be changed, so they stay out of the set to reset.
    sigdelset(&all, SIGKILL);
    sigdelset(&all, SIGSTOP);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
}

// Writes `text` (mode 0644, synced) to a new temp file made from `tmpl` by
// mkostemp, whose unpredictable name and O_EXCL open follow nothing planted
// in the folder; `tmp` receives its name. 0 or an errno (no file left then).
int WriteTempFile(const std::string& tmpl, const std::string& text, std::string& tmp) {
    // mkostemp overwrites the X's in place, so it needs a writable, terminated copy of the
    // template.
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    int fd = ::mkostemp(buf.data(), O_CLOEXEC);
    if (fd < 0) return errno;
    tmp = buf.data();
    int err = 0;
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            err = errno;
            break;
        }
        // A write may take only part of the text; the loop goes on from there.
        done += static_cast<size_t>(n);
    }
    // mkostemp creates the file with mode 0600; fchmod sets 0644 exactly, whatever the umask.
    if (!err && ::fchmod(fd, 0644) != 0) err = errno;
    if (!err && ::fsync(fd) != 0) err = errno;
    if (::close(fd) != 0 && !err) err = errno;
    if (err) ::unlink(tmp.c_str());
    return err;
}

} // namespace

namespace detail {

int MakeDirsErr(const std::string& dir, mode_t mode) {
    if (dir.empty()) return ENOENT;
    // Makes one level per round, parents first: "/run/x" gives "/run", then the search finds no
    // further slash and substr yields the whole path, the last round.
    for (size_t end = dir.find('/', 1);; end = dir.find('/', end + 1)) {
        const std::string part = dir.substr(0, end);
        // These two folders are private even when they are only a parent of `dir`. A folder that
        // already exists keeps its mode.
        const mode_t made = part == paths::StateDir() || part == paths::SettingsDir() ? 0700 : mode;
        if (::mkdir(part.c_str(), made) != 0 && errno != EEXIST) return errno;
        if (end == std::string::npos) break;
    }
    // EEXIST above also covers a plain file of that name, so the end result is checked here.
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0) return errno;
    return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
}

std::string PathReason(const std::string& path, int err) {
    if (err == ELOOP) return path + " is a symbolic link, which is not followed";
    if (err == ENOTDIR) return path + " is not a folder";
    struct stat st {};
    // These codes say little by themselves, so the file's type is looked up to give a clearer
    // reason.
    if ((err == ENXIO || err == EINVAL) && ::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        const char* kind = S_ISFIFO(st.st_mode)  ? "a named pipe"
                           : S_ISSOCK(st.st_mode) ? "a socket"
                           : S_ISDIR(st.st_mode)  ? "a folder"
                                                  : "a device";
        return path + " is " + kind + ", not a plain file";
    }
    return path + ": " + std::strerror(err);
}

bool FileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// Returns the exit status, or a negative errno when the tool could not be run or waited for.
// `args` must hold at least the program name.
int RunTool(const std::vector<std::string>& args, std::string* out) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    int pipefd[2] = {-1, -1};
    if (out && ::pipe2(pipefd, O_CLOEXEC) != 0) return -errno;

    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    if (out) posix_spawn_file_actions_adddup2(&fa, pipefd[1], STDOUT_FILENO);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    DefaultSignals(attr);
    // Without these flags the mask and default set stored in `attr` would be ignored.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = -1;
    int rc = posix_spawnp(&pid, argv[0], &fa, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    posix_spawnattr_destroy(&attr);
    // The parent's write end must go before the read loop, which otherwise would never see end of
    // file.
    if (out) ::close(pipefd[1]);
    if (rc != 0) {
        if (out) ::close(pipefd[0]);
        return -rc;
    }
    // Output is drained before waiting: a child blocked on a full pipe would never exit.
    if (out) {
        char buf[512];
        for (;;) {
            ssize_t n = ::read(pipefd[0], buf, sizeof buf);
            if (n > 0) out->append(buf, static_cast<size_t>(n));
            else if (n == 0 || errno != EINTR) break;
        }
        ::close(pipefd[0]);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -errno;
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    // Death by signal is reported as a shell does: SIGTERM (15) gives 143.
    return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

int Systemctl(std::vector<std::string> args, std::string* out) {
    std::vector<std::string> full{"systemctl"};
    if (!paths::Root().empty()) full.push_back("--root=" + paths::Root());
    full.insert(full.end(), args.begin(), args.end());
    int rc = RunTool(full, out);
    // A negative result means systemctl did not run, for example ENOENT when it is not on PATH.
    if (rc < 0) return -rc;
    // systemctl explains its failure on standard error itself.
    return rc == 0 ? 0 : EIO;
}

std::string UnitFileName(const std::string& name) { return name + ".service"; }

int WriteNewFile(const std::string& path, const std::string& text) {
    std::string dir = path.substr(0, path.rfind('/'));
    std::string tmp;
    if (int err = WriteTempFile(dir + "/.fw-unit-XXXXXX", text, tmp)) return err;
    // link fails with EEXIST when the name is taken, where rename would replace the file. It needs
    // both names on one file system, hence the temp file in the same folder.
    int err = ::link(tmp.c_str(), path.c_str()) != 0 ? errno : 0;
    ::unlink(tmp.c_str());
    if (!err) {
        // Syncs the folder so that the new name itself reaches the disk; a failure here does not
        // change the result.
        int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dfd >= 0) {
            ::fsync(dfd);
            ::close(dfd);
        }
    }
    return err;
}

int WriteFileReplacing(const std::string& path, const std::string& text) {
    std::string tmp;
    if (int err = WriteTempFile(path + ".tmp.XXXXXX", text, tmp)) return err;
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        // Saved first, since unlink may overwrite errno.
        int err = errno;
        ::unlink(tmp.c_str());
        return err;
    }
    return 0;
}

std::string Printable(const std::string& text) {
    std::string r;
    // Bytes are read as unsigned so that UTF-8 bytes from 0x80 up do not count as negative and
    // turn into spaces.
    for (unsigned char c : text.substr(0, 1000)) r += (c < 0x20 || c == 0x7F) ? ' ' : static_cast<char>(c);
    while (!r.empty() && r.back() == ' ') r.pop_back();
    return r;
}

} // namespace detail

} // namespace fw::service
