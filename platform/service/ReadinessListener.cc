// The runner's end of the readiness notification protocol.

#include "platform/service/ServiceDetail.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <sstream>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fw::service {

using namespace detail;
namespace detail {

// A failure is kept in m_error, not thrown, so Error() has to be checked before Name() is used;
// the name stays empty until a bind succeeds.
NotifySocket::NotifySocket() {
    m_fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (m_fd < 0) {
        m_error = errno;
        return;
    }
    int on = 1;
    // Must be on before the name is given out: without it no credentials arrive, and Drain would
    // drop each message as coming from pid 0.
    if (::setsockopt(m_fd, SOL_SOCKET, SO_PASSCRED, &on, sizeof on) != 0) {
        m_error = errno;
        return;
    }
    // Only a name already taken leads to another draw; after eight of those, m_error keeps
    // EADDRINUSE.
    for (int attempt = 0; attempt < 8; ++attempt) {
        unsigned char random[16];
        if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
            m_error = errno ? errno : EIO;
            return;
        }
        std::string name = "fleetwarden-notify-";
        // Two hex digits per byte, high half first: 0xA7 adds "a7". The name comes to 19 + 32 = 51
        // characters, which fits sun_path.
        for (unsigned char c : random) {
            name += "0123456789abcdef"[c >> 4];
            name += "0123456789abcdef"[c & 15];
        }
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path + 1, name.data(), name.size());
        // An abstract name is every byte up to this length, zeros included, so the length ends at
        // the last character; sizeof address would bind a different, longer name. The zero byte
        // left in front makes it abstract.
        const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
        if (::bind(m_fd, reinterpret_cast<sockaddr*>(&address), length) == 0) {
            m_name = "@" + name;
            m_error = 0;
            return;
        }
        m_error = errno;
        if (m_error != EADDRINUSE) return;
    }
}

// The caller keeps ready and status across calls: ready is only ever set to true, a later STATUS=
// replaces an earlier one, and an empty queue changes neither.
void NotifySocket::Drain(pid_t pid, bool& ready, std::string& status) {
    for (;;) {
        char buf[4096];
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred)) + CMSG_SPACE(8 * sizeof(int))];
        iovec iov{buf, sizeof buf - 1};
        msghdr msg {};
        msg.msg_iov = &iov;
        msg.msg_iovlen = 1;
        msg.msg_control = control;
        msg.msg_controllen = sizeof control;
        const ssize_t n = ::recvmsg(m_fd, &msg, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
        // An empty queue ends the loop here with EAGAIN; other errors end it the same way,
        // unreported.
        if (n < 0) {
            if (errno == EINTR) continue;
            return;
        }
        pid_t sender = 0;
        for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
            if (c->cmsg_level != SOL_SOCKET) continue;
            if (c->cmsg_type == SCM_CREDENTIALS && c->cmsg_len >= CMSG_LEN(sizeof(ucred))) {
                ucred cred {};
                std::memcpy(&cred, CMSG_DATA(c), sizeof cred);
                sender = cred.pid;
            } else if (c->cmsg_type == SCM_RIGHTS) {
                // Descriptors are not asked for: closed, never kept.
                const size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
                for (size_t i = 0; i < count; ++i) {
                    int fd = -1;
                    std::memcpy(&fd, CMSG_DATA(c) + i * sizeof(int), sizeof fd);
                    ::close(fd);
                }
            }
        }
        // Tested after the control data was walked, so that descriptors from a stranger are closed
        // too.
        if (sender != pid) continue;
        std::istringstream lines(std::string(buf, static_cast<size_t>(n)));
        std::string line;
        // One datagram may carry several lines: "STATUS=loading\nREADY=1" sets both results.
        while (std::getline(lines, line)) {
            if (line == "READY=1") ready = true;
            else if (line.rfind("STATUS=", 0) == 0) status = line.substr(7);
        }
    }
}

int WaitStarted(NotifySocket* notify, pid_t pid, std::chrono::milliseconds timeout, int logfd, off_t logStart,
                const std::string& logPath, std::string& reason) {
    using Clock = std::chrono::steady_clock;
    // The steady clock keeps the deadline fixed when the system time is changed.
    const auto deadline = Clock::now() + timeout;
    char waited[32];
    std::snprintf(waited, sizeof waited, "%.1f", std::chrono::duration<double>(timeout).count());
    bool ready = false;
    std::string status;
    for (;;) {
        if (notify) notify->Drain(pid, ready, status);
        if (ready) return 0;
        int wstatus = 0;
        const pid_t ended = ::waitpid(pid, &wstatus, WNOHANG);
        ProcessRecord alive;
        // ECHILD means there is no child to reap, so /proc decides whether the process lives; the
        // exit code is then unknown and left out of the reason.
        if (ended == pid || (ended < 0 && errno == ECHILD && !RecordOf(pid, alive))) {
            // What it said just before it ended is still queued.
            if (notify) notify->Drain(pid, ready, status);
            std::string how;
            if (ended == pid && WIFEXITED(wstatus)) how = ", with exit code " + std::to_string(WEXITSTATUS(wstatus));
            else if (ended == pid && WIFSIGNALED(wstatus))
                how = ", killed by signal " + std::to_string(WTERMSIG(wstatus));
            std::string said = Printable(status);
            // Reading from logStart keeps a line of an earlier run out of the reason.
            if (said.empty()) said = LastLogLine(logfd, logStart);
            reason = (notify ? std::string("it ended before it was ready")
                             : std::string("it ended within its first ") + waited + " s") +
                     how + (said.empty() ? "; its output is in " + logPath : ": " + said);
            return ESRCH;
        }
        // Checked after the end of the process, so one that died right at the deadline is reported
        // as ended, not as late.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            if (!notify) return 0;
            // The process is left running, and RunnerStart drops the pid file only on ESRCH, so
            // RunnerStop can still find it.
            reason = std::string("it is not ready yet after ") + waited + " s, pid " + std::to_string(pid) +
                     ": it goes on starting, its output is in " + logPath;
            return ETIMEDOUT;
        }
        // The end of the process shows only to waitpid: look again soon.
        // Without a socket the descriptor is -1, which poll ignores.
        pollfd p{notify ? notify->Fd() : -1, POLLIN, 0};
        ::poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 100)));
    }
}

} // namespace detail

} // namespace fw::service
