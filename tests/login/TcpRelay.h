/*
 * Relays bytes between TCP clients and a local server, with one accepting thread and one pumping
 * thread per connection. The constructor listens and starts Accept, which pairs each client with a
 * new server socket and hands both to Pump, which copies in both directions until one side ends.
 * The threads share m_stop, looked at between polls of at most 50 ms, and m_lock guards the list
 * of pumps.
 */
#pragma once

#include <arpa/inet.h>
#include <atomic>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Passes TCP connections from a port of its own on 127.0.0.1 to a port on
// 127.0.0.1, opening its side from another loopback address: the server then
// sees the client as coming from that address.
class TcpRelay {
public:
    TcpRelay(const std::string& sourceHost, int targetPort) : m_source(sourceHost), m_target(targetPort)
    {
        m_listen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // Port 0 lets the kernel choose a free port; getsockname then writes the chosen one back
        // into this address.
        sockaddr_in a = Address("127.0.0.1", 0);
        socklen_t len = sizeof a;
        if (m_listen >= 0 && bind(m_listen, reinterpret_cast<sockaddr*>(&a), len) == 0 && listen(m_listen, 64) == 0 &&
            getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &len) == 0) {
            port = ntohs(a.sin_port);
            m_acceptor = std::thread([this] { Accept(); });
        }
    }
    ~TcpRelay()
    {
        m_stop = true;
        // The acceptor is joined first because it is the one that adds pumps; a pump added after
        // the loop below would be destroyed unjoined and end the process. Pump never takes m_lock,
        // so joining under it cannot deadlock.
        if (m_acceptor.joinable()) {
            m_acceptor.join();
        }
        std::lock_guard<std::mutex> lock(m_lock);
        for (auto& t : m_pumps) {
            t.join();
        }
        if (m_listen >= 0) {
            close(m_listen);
        }
    }
    TcpRelay(const TcpRelay&) = delete;
    TcpRelay& operator=(const TcpRelay&) = delete;

    // Stays 0 when the constructor could not listen, so test it before connecting.
    int port = 0;

private:
    static sockaddr_in Address(const std::string& host, int port)
    {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        inet_pton(AF_INET, host.c_str(), &a.sin_addr);
        return a;
    }

    void Accept()
    {
        while (!m_stop) {
            pollfd p{m_listen, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0) {
                continue;
            }
            const int client = accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) {
                continue;
            }
            const int server = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in from = Address(m_source, 0);
            sockaddr_in to = Address("127.0.0.1", m_target);
            // Binding before connecting fixes the source address the server sees; port 0 leaves
            // the port to the kernel.
            if (server < 0 || bind(server, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
                connect(server, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
                close(client);
                if (server >= 0) {
                    close(server);
                }
                continue;
            }
            std::lock_guard<std::mutex> lock(m_lock);
            // From here on Pump owns both sockets and closes them.
            m_pumps.emplace_back([this, client, server] { Pump(client, server); });
        }
    }

    void Pump(int a, int b)
    {
        char buf[65536];
        while (!m_stop) {
            pollfd p[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
            if (poll(p, 2, 50) <= 0) {
                continue;
            }
            bool closed = false;
            for (int i = 0; i < 2 && !closed; ++i) {
                if (p[i].revents == 0) {
                    continue;
                }
                const ssize_t n = read(p[i].fd, buf, sizeof buf);
                // The test for n <= 0 comes first, so the cast never sees a negative count. Data
                // read from a goes to b and the reverse.
                closed = n <= 0 || !WriteAll(i == 0 ? b : a, buf, static_cast<size_t>(n));
            }
            if (closed) {
                break;
            }
        }
        close(a);
        close(b);
    }

    static bool WriteAll(int fd, const char* data, size_t n)
    {
        // A write may take only part of the data: if 4 of 10 bytes go out, the next round starts 4
        // further on with 6 left.
        while (n > 0) {
            const ssize_t w = write(fd, data, n);
            if (w <= 0) {
                return false;
            }
            data += w;
            n -= static_cast<size_t>(w);
        }
        return true;
    }

    const std::string m_source;
    const int m_target;
    int m_listen = -1;
    std::atomic<bool> m_stop{false};
    std::thread m_acceptor;
    std::mutex m_lock;
    std::vector<std::thread> m_pumps;
};
