#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <mutex>
#include <set>
#include <string>

#include "tests/fixtures/snmp/SimulatedUnit.h"

namespace fwtest {

// A UDP socket on its own loopback address, sending to a local trap port.
class CTrapSender {
public:
    CTrapSender()
    {
        // An address of its own in this process: a test tells senders apart
        // by address.
        static std::mutex lock;
        static std::set<std::string> taken;
        uint16_t port = 0;
        do {
            PickLoopbackEndpoint(m_address, port);
        } while ([&] {
            std::lock_guard<std::mutex> guard(lock);
            return !taken.insert(m_address).second;
        }());
        m_socket = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        inet_pton(AF_INET, m_address.c_str(), &a.sin_addr);
        bind(m_socket, reinterpret_cast<sockaddr*>(&a), sizeof a);
    }
    ~CTrapSender() { close(m_socket); }
    CTrapSender(const CTrapSender&) = delete;
    CTrapSender& operator=(const CTrapSender&) = delete;
    void Send(uint16_t port, const std::string& datagram) const
    {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
        sendto(m_socket, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    }
    // True when anything came back within the time.
    bool Answered(int milliseconds) const
    {
        pollfd p{m_socket, POLLIN, 0};
        return poll(&p, 1, milliseconds) > 0;
    }
    const std::string& Address() const { return m_address; }

private:
    std::string m_address;
    int m_socket = -1;
};

// One UDP socket that sends each datagram from whichever loopback address it
// is told (every 127.0.0.0/8 address is this host's): a crowd of senders, or
// a spoofed one, without a socket each.
class CAnySourceSender {
public:
    CAnySourceSender() : m_socket(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {}
    ~CAnySourceSender() { close(m_socket); }
    CAnySourceSender(const CAnySourceSender&) = delete;
    CAnySourceSender& operator=(const CAnySourceSender&) = delete;
    bool Send(const std::string& from, uint16_t port, const std::string& datagram) const
    {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
        iovec data{const_cast<char*>(datagram.data()), datagram.size()};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
        msghdr message{};
        message.msg_name = &to;
        message.msg_namelen = sizeof to;
        message.msg_iov = &data;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        cmsghdr* header = CMSG_FIRSTHDR(&message);
        header->cmsg_level = IPPROTO_IP;
        header->cmsg_type = IP_PKTINFO;
        header->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
        in_pktinfo info{};
        inet_pton(AF_INET, from.c_str(), &info.ipi_spec_dst);
        std::memcpy(CMSG_DATA(header), &info, sizeof info);
        return sendmsg(m_socket, &message, 0) == static_cast<ssize_t>(datagram.size());
    }

private:
    int m_socket = -1;
};

// The n-th address of a crowd, in 127.S.x.y: S apart from the simulated
// units' 127.0.M.N.
inline std::string CrowdAddress(uint32_t subnet, uint32_t n)
{
    return "127." + std::to_string(subnet) + "." + std::to_string((n / 250) % 250) + "." + std::to_string(n % 250 + 2);
}

}  // namespace fwtest
