/*
 * Lists the host's interface addresses and waits for the kernel to announce that one was added or
 * removed. AddressMonitor pairs a netlink socket with an eventfd: Open creates both, Wait polls
 * both without a time limit, Drain empties the socket, and Stop writes to the eventfd to wake a
 * waiter. The addresses inside a notification are not read, so a caller learns the new state by
 * calling TakeSnapshot again.
 */
#include "platform/netwatch/NetWatch.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <ifaddrs.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace fw::netwatch {
namespace {

// The error number is an argument, so it is taken before the string building here can change
// errno.
void SetError(std::string* error, const char* what, int err) {
    if (error) *error = std::string(what) + ": " + std::strerror(err);
}

} // namespace

// All 16 bytes are compared for IPv4 too; this works because TakeSnapshot leaves the 12 unused
// ones zero.
bool Address::SameAddress(const Address& other) const {
    return family == other.family && bytes == other.bytes;
}

// The default family 0 is refused by inet_ntop and gives an empty text.
std::string Address::ToString() const {
    char text[INET6_ADDRSTRLEN] = "";
    if (!inet_ntop(family, bytes.data(), text, sizeof text)) return std::string();
    return text;
}

bool TakeSnapshot(int family, std::vector<Address>& addresses, std::string* error) {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
        SetError(error, "getifaddrs", errno);
        return false;
    }
    // Built aside and swapped in at the end: the caller's old entries are replaced, not added to,
    // and stay as they were on failure.
    std::vector<Address> found;
    for (ifaddrs* a = list; a; a = a->ifa_next) {
        // getifaddrs also lists interfaces that have no address, with a null pointer here.
        if (!a->ifa_addr) continue;
        const int f = a->ifa_addr->sa_family;
        if (f != AF_INET && f != AF_INET6) continue;
        if (family != AF_UNSPEC && f != family) continue;
        Address address;
        address.family = f;
        if (f == AF_INET) {
            const auto* in = reinterpret_cast<const sockaddr_in*>(a->ifa_addr);
            std::memcpy(address.bytes.data(), &in->sin_addr, 4);
        } else {
            const auto* in6 = reinterpret_cast<const sockaddr_in6*>(a->ifa_addr);
            std::memcpy(address.bytes.data(), &in6->sin6_addr, 16);
        }
        if (a->ifa_name) address.interfaceName = a->ifa_name;
        found.push_back(std::move(address));
    }
    // The names were copied into strings above, so nothing in `found` points into the list any
    // more.
    freeifaddrs(list);
    addresses.swap(found);
    return true;
}

AddressMonitor::AddressMonitor() = default;

AddressMonitor::~AddressMonitor() { Close(); }

bool AddressMonitor::Open(std::string* error) {
    if (IsOpen()) return true;
    // Non-blocking, because Drain reads until EAGAIN; a blocking recvmsg would hang there, out of
    // reach of Stop.
    int fd = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
    if (fd < 0) {
        SetError(error, "netlink socket", errno);
        return false;
    }
    sockaddr_nl local{};
    local.nl_family = AF_NETLINK;
    local.nl_groups = RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR;
    if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        SetError(error, "netlink bind", errno);
        close(fd);
        return false;
    }
    int stop = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (stop < 0) {
        SetError(error, "eventfd", errno);
        close(fd);
        return false;
    }
    // Set only after every step has succeeded, so IsOpen means that both descriptors are valid.
    m_socket = fd;
    m_stopEvent = stop;
    return true;
}

// The reset to -1 makes a second call, such as the destructor's, harmless. Closing is no wake-up
// for a running Wait; that takes Stop.
void AddressMonitor::Close() {
    if (m_socket >= 0) close(m_socket);
    if (m_stopEvent >= 0) close(m_stopEvent);
    m_socket = -1;
    m_stopEvent = -1;
}

// Without an open monitor the request is dropped, not remembered for a later Open. The event is
// never read back, so waiting again after a Stop takes Close and Open.
void AddressMonitor::Stop() {
    if (m_stopEvent < 0) return;
    const uint64_t one = 1;
    // Only fails when the counter would overflow, i.e. it is set already.
    ssize_t written = write(m_stopEvent, &one, sizeof one);
    (void)written;
}

AddressMonitor::WaitResult AddressMonitor::Wait(std::string* error) {
    if (!IsOpen()) {
        if (error) *error = "not open";
        return WaitResult::Failed;
    }
    for (;;) {
        pollfd fds[2] = {{m_stopEvent, POLLIN, 0}, {m_socket, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            SetError(error, "poll", errno);
            return WaitResult::Failed;
        }
        // The stop event stays set, so every later Wait returns at once too.
        if (fds[0].revents) return WaitResult::Stopped;
        if (fds[1].revents & (POLLERR | POLLNVAL)) {
            if (error) *error = "netlink socket failed";
            return WaitResult::Failed;
        }
        if (fds[1].revents & POLLIN) {
            // Drain returns whether something changed, so a failure comes back through `reason`,
            // and it outranks changes seen before it. With neither, only ignored messages were
            // queued and the loop polls again.
            std::string reason;
            bool changed = Drain(&reason);
            if (!reason.empty()) {
                if (error) *error = reason;
                return WaitResult::Failed;
            }
            if (changed) return WaitResult::Changed;
        }
    }
}

// True when an address notification from the kernel was among the messages.
bool AddressMonitor::Drain(std::string* error) {
    bool changed = false;
    // Aligned because the message headers are read in place.
    alignas(nlmsghdr) char buffer[16384];
    for (;;) {
        sockaddr_nl sender{};
        iovec iov{buffer, sizeof buffer};
        msghdr msg{};
        msg.msg_name = &sender;
        msg.msg_namelen = sizeof sender;
        msg.msg_iov = &iov;
        msg.msg_iovlen = 1;
        ssize_t n = recvmsg(m_socket, &msg, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) return changed;
            // Overrun: notifications were lost, so something may have changed.
            if (errno == ENOBUFS) {
                // The socket stays usable after an overrun, so reading goes on until the queue is
                // empty.
                changed = true;
                continue;
            }
            SetError(error, "netlink receive", errno);
            return changed;
        }
        // Only the kernel speaks on these groups; ignore anything else.
        if (sender.nl_pid != 0 || (msg.msg_flags & MSG_TRUNC)) continue;
        unsigned int left = static_cast<unsigned int>(n);
        // One datagram can hold several messages; NLMSG_NEXT lowers `left` by each one's aligned
        // length, and NLMSG_OK ends the loop when no whole message remains.
        for (auto* h = reinterpret_cast<nlmsghdr*>(buffer); NLMSG_OK(h, left); h = NLMSG_NEXT(h, left)) {
            if (h->nlmsg_type == RTM_NEWADDR || h->nlmsg_type == RTM_DELADDR) changed = true;
        }
    }
}

} // namespace fw::netwatch
