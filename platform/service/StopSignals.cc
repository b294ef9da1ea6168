/*
 * Blocks SIGINT and SIGTERM, then polls a signalfd for them next to an eventfd that Cancel() makes
 * readable. Set-up stops at the first step that fails and keeps its error, so Wait() returns -1 at
 * once. The destructor closes just the descriptors that were opened.
 */
#include "platform/service/StopSignals.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace fw::service {

StopSignals::StopSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    // The error number is the return value here; errno is not used, unlike for the two calls
    // below.
    if (int rc = pthread_sigmask(SIG_BLOCK, &set, nullptr)) {
        m_error = rc;
        return;
    }
    m_signalFd = ::signalfd(-1, &set, SFD_CLOEXEC);
    if (m_signalFd < 0) {
        m_error = errno;
        return;
    }
    m_cancelFd = ::eventfd(0, EFD_CLOEXEC);
    if (m_cancelFd < 0) m_error = errno;
}

StopSignals::~StopSignals() {
    if (m_signalFd >= 0) ::close(m_signalFd);
    if (m_cancelFd >= 0) ::close(m_cancelFd);
}

int StopSignals::Wait() {
    if (m_error) return -1;
    for (;;) {
        pollfd fds[2] = {{m_cancelFd, POLLIN, 0}, {m_signalFd, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        // Cancel wins, and stays readable for later calls.
        if (fds[0].revents & POLLIN) return 0;
        if (fds[1].revents & POLLIN) {
            signalfd_siginfo info {};
            ssize_t n = ::read(m_signalFd, &info, sizeof info);
            if (n == static_cast<ssize_t>(sizeof info)) return static_cast<int>(info.ssi_signo);
            // An interrupted or empty read goes back to poll; other errors end the wait.
            if (n < 0 && errno != EINTR && errno != EAGAIN) return -1;
        }
    }
}

void StopSignals::Cancel() {
    if (m_cancelFd < 0) return;
    uint64_t one = 1;
    while (::write(m_cancelFd, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

} // namespace fw::service
