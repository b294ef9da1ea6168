// Test helper: runs in a network namespace of its own and takes commands on
// standard input, one a line, answering "ok[ text]" or "error text":
//   add A/P | del A/P | replace A/P   change an IPv4 address on lo
//   list                              the IPv4 addresses as "A@interface"
//   same A/P                          replace A/P and check that a notification
//                                     came while the address set stayed equal
//   watch                             start the address watcher the way the
//                                     server does
//   quit                              stop as the server's stop request does
// It exits 77 when no namespace can be made, else with the status the server
// would: CAddressChangeWatcher::kRestartExitStatus after an address change,
// 0 after quit.
#include "platform/netwatch/NetWatch.h"
#include "server/runtime/AddressChangeWatcher.h"

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <sched.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

std::atomic<bool> g_restart{false};
CSemaphoreObject g_stop(0, 1);
CAddressChangeWatcher* g_watcher = nullptr;

bool EnterNamespace(std::string& why) {
    if (unshare(CLONE_NEWNET) == 0) return true;
    why = std::string("unshare(CLONE_NEWNET): ") + std::strerror(errno);
    // Without privileges a user namespace may still allow it.
    if (unshare(CLONE_NEWUSER | CLONE_NEWNET) == 0) return true;
    why += std::string("; unshare(CLONE_NEWUSER|CLONE_NEWNET): ") + std::strerror(errno);
    return false;
}

bool LoopbackUp(std::string& error) {
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    ifreq ifr{};
    std::strncpy(ifr.ifr_name, "lo", IFNAMSIZ - 1);
    bool ok = ioctl(fd, SIOCGIFFLAGS, &ifr) == 0;
    if (ok) {
        ifr.ifr_flags = static_cast<short>(ifr.ifr_flags | IFF_UP);
        ok = ioctl(fd, SIOCSIFFLAGS, &ifr) == 0;
    }
    if (!ok) error = std::strerror(errno);
    close(fd);
    return ok;
}

void AddAttribute(nlmsghdr* h, unsigned short type, const void* data, size_t length) {
    auto* attribute = reinterpret_cast<rtattr*>(reinterpret_cast<char*>(h) + NLMSG_ALIGN(h->nlmsg_len));
    attribute->rta_type = type;
    attribute->rta_len = static_cast<unsigned short>(RTA_LENGTH(length));
    std::memcpy(RTA_DATA(attribute), data, length);
    h->nlmsg_len = NLMSG_ALIGN(h->nlmsg_len) + RTA_ALIGN(attribute->rta_len);
}

// Sends one address request for lo and waits for the kernel's answer.
bool ChangeAddress(unsigned short type, unsigned short flags, const std::string& cidr, std::string& error) {
    const size_t slash = cidr.find('/');
    in_addr address{};
    if (slash == std::string::npos || inet_pton(AF_INET, cidr.substr(0, slash).c_str(), &address) != 1) {
        error = "bad address " + cidr;
        return false;
    }
    const int prefix = std::stoi(cidr.substr(slash + 1));

    struct {
        nlmsghdr header;
        ifaddrmsg message;
        char attributes[64];
    } request{};
    request.header.nlmsg_len = NLMSG_LENGTH(sizeof(ifaddrmsg));
    request.header.nlmsg_type = type;
    request.header.nlmsg_flags = static_cast<unsigned short>(NLM_F_REQUEST | NLM_F_ACK | flags);
    request.header.nlmsg_seq = 1;
    request.message.ifa_family = AF_INET;
    request.message.ifa_prefixlen = static_cast<unsigned char>(prefix);
    request.message.ifa_scope = (ntohl(address.s_addr) >> 24) == 127 ? RT_SCOPE_HOST : RT_SCOPE_UNIVERSE;
    request.message.ifa_index = if_nametoindex("lo");
    AddAttribute(&request.header, IFA_LOCAL, &address, sizeof address);
    AddAttribute(&request.header, IFA_ADDRESS, &address, sizeof address);

    int fd = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    bool ok = sendto(fd, &request, request.header.nlmsg_len, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) >= 0;
    if (!ok) error = std::string("send: ") + std::strerror(errno);
    alignas(nlmsghdr) char answer[4096];
    ssize_t n = ok ? recv(fd, answer, sizeof answer, 0) : -1;
    close(fd);
    if (!ok) return false;
    auto* h = reinterpret_cast<nlmsghdr*>(answer);
    if (n < static_cast<ssize_t>(NLMSG_LENGTH(sizeof(nlmsgerr))) || h->nlmsg_type != NLMSG_ERROR) {
        error = "no answer";
        return false;
    }
    const int code = static_cast<nlmsgerr*>(NLMSG_DATA(h))->error;
    if (code != 0) {
        error = std::strerror(-code);
        return false;
    }
    return true;
}

std::string SameAddress(const std::string& cidr) {
    fw::netwatch::AddressMonitor monitor;
    std::string error;
    std::vector<fw::netwatch::Address> before, after;
    if (!monitor.Open(&error) || !fw::netwatch::TakeSnapshot(AF_INET, before, &error)) return "error " + error;
    if (!ChangeAddress(RTM_NEWADDR, NLM_F_CREATE | NLM_F_REPLACE, cidr, error)) return "error " + error;
    if (monitor.Wait(&error) != fw::netwatch::AddressMonitor::WaitResult::Changed) return "error no notification " + error;
    if (!fw::netwatch::TakeSnapshot(AF_INET, after, &error)) return "error " + error;
    if (CAddressChangeWatcher::AddressesDiffer(before, after)) return "error the sets differ";
    return "ok";
}

std::string Run(const std::string& line) {
    const size_t space = line.find(' ');
    const std::string command = line.substr(0, space);
    const std::string argument = space == std::string::npos ? "" : line.substr(space + 1);
    std::string error;
    if (command == "add" || command == "del" || command == "replace") {
        unsigned short type = command == "del" ? RTM_DELADDR : RTM_NEWADDR;
        unsigned short flags = command == "add" ? NLM_F_CREATE | NLM_F_EXCL
                               : command == "replace" ? NLM_F_CREATE | NLM_F_REPLACE : 0;
        return ChangeAddress(type, flags, argument, error) ? "ok" : "error " + error;
    }
    if (command == "list") {
        std::vector<fw::netwatch::Address> addresses;
        if (!fw::netwatch::TakeSnapshot(AF_INET, addresses, &error)) return "error " + error;
        std::string text = "ok";
        for (const auto& a : addresses) text += " " + a.ToString() + "@" + a.interfaceName;
        return text;
    }
    if (command == "same") return SameAddress(argument);
    if (command == "watch") {
        // As the server does: the watcher's stop request is the service's stop.
        g_watcher = new CAddressChangeWatcher(&g_restart, [] { g_stop.Release(); });
        return g_watcher->Start() ? "ok" : "error " + g_watcher->GetError();
    }
    if (command == "quit") {
        g_stop.Release();
        return "ok";
    }
    return "error unknown command " + command;
}

} // namespace

int main() {
    std::string why;
    if (!EnterNamespace(why)) {
        std::fprintf(stderr, "no network namespace: %s\n", why.c_str());
        return 77;
    }
    if (!LoopbackUp(why)) {
        std::fprintf(stderr, "lo not up: %s\n", why.c_str());
        return 77;
    }
    std::thread commands([] {
        std::string line;
        while (std::getline(std::cin, line)) {
            const std::string answer = Run(line);
            std::printf("%s\n", answer.c_str());
            std::fflush(stdout);
        }
    });
    commands.detach();

    g_stop.Wait();
    // Orderly shut-down, then the status the service manager acts on.
    if (g_watcher) {
        g_watcher->Stop();
        delete g_watcher;
    }
    std::fflush(stdout);
    _exit(g_restart ? CAddressChangeWatcher::kRestartExitStatus : 0);
}
