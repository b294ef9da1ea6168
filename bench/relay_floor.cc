// relay_floor: the least a read through a server can cost on this machine. A
// client process sends a small request over TCP on loopback to a relay
// process, which makes one GET of the given OIDs on a Net-SNMP session kept
// open and sends the values back: the same processes, hops and system calls
// as a group read through the server, with no ORB and no other work. Times
// COUNT such reads after a few warm-up reads and prints "MEAN_US MEDIAN_US".
// Pinned by whoever starts it: both processes inherit its CPUs.
//
// usage: relay_floor PEER COUNT (v2c COMMUNITY | v3 USER AUTHPASS PRIVPASS) OID...
#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "DirectGet.h"
#include "server/snmp/SnmpLibrary.h"

namespace {

// About the size of the remote call's request without its Any.
constexpr size_t kRequestBytes = 128;

bool ReadAll(int fd, void* data, size_t size)
{
    auto* bytes = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t n = recv(fd, bytes, size, 0);
        if (n <= 0) return false;
        bytes += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

void NoDelay(int fd)
{
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// The values of a response, each as type, length and raw bytes, behind the
// reply's length.
void PackValues(const netsnmp_pdu* response, std::vector<char>& reply)
{
    reply.assign(sizeof(uint32_t), 0);
    for (const netsnmp_variable_list* v = response->variables; v != nullptr; v = v->next_variable) {
        const uint16_t length = static_cast<uint16_t>(v->val_len);
        reply.push_back(static_cast<char>(v->type));
        reply.insert(reply.end(), reinterpret_cast<const char*>(&length), reinterpret_cast<const char*>(&length) + 2);
        if (v->val.string != nullptr)
            reply.insert(reply.end(), reinterpret_cast<const char*>(v->val.string),
                         reinterpret_cast<const char*>(v->val.string) + v->val_len);
    }
    const uint32_t body = static_cast<uint32_t>(reply.size() - sizeof(uint32_t));
    std::memcpy(reply.data(), &body, sizeof body);
}

// Serves one connection until the client closes it: 0, or 1 when a GET failed.
int Relay(int listener, fwbench::CDirectGetArgs& get)
{
    const int fd = accept(listener, nullptr, nullptr);
    close(listener);
    if (fd < 0) return 1;
    NoDelay(fd);
    void* handle = snmp_sess_open(&get.record);
    if (handle == nullptr) return 1;
    char request[kRequestBytes];
    std::vector<char> reply;
    int status = 0;
    while (ReadAll(fd, request, sizeof request)) {
        netsnmp_pdu* pdu = snmp_pdu_create(SNMP_MSG_GET);
        for (const std::vector<oid>& name : get.names) snmp_add_null_var(pdu, name.data(), name.size());
        netsnmp_pdu* response = nullptr;
        if (snmp_sess_synch_response(handle, pdu, &response) != STAT_SUCCESS || response == nullptr ||
            response->errstat != SNMP_ERR_NOERROR) {
            status = 1;
            reply.assign(sizeof(uint32_t), 0);
        } else {
            PackValues(response, reply);
        }
        if (response != nullptr) snmp_free_pdu(response);
        if (send(fd, reply.data(), reply.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(reply.size()) || status != 0)
            break;
    }
    snmp_sess_close(handle);
    close(fd);
    return status;
}

bool ReadOnce(int fd)
{
    char request[kRequestBytes] = {};
    if (send(fd, request, sizeof request, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof request)) return false;
    uint32_t body = 0;
    if (!ReadAll(fd, &body, sizeof body) || body == 0) return false;
    static std::vector<char> values;
    values.resize(body);
    return ReadAll(fd, values.data(), body);
}

} // namespace

int main(int argc, char** argv)
{
    CSnmpLibrary::Initialise();
    fwbench::CDirectGetArgs get;
    if (!get.ParseCommandLine(argc, argv, "relay_floor"))
        return 2;
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener, 1) != 0 || getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        std::perror("relay_floor: listening socket");
        return 1;
    }
    const pid_t relay = fork();
    if (relay < 0) {
        std::perror("relay_floor: fork");
        return 1;
    }
    if (relay == 0) _exit(Relay(listener, get));
    close(listener);
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    bool done = fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    if (done) {
        NoDelay(fd);
        done = fwbench::TimeAndPrint(get.count, [fd] { return ReadOnce(fd); });
    }
    if (fd >= 0) close(fd);
    int status = 0;
    waitpid(relay, &status, 0);
    if (!done) {
        std::fprintf(stderr, "relay_floor: a read through the relay to %s failed\n", get.peer.c_str());
        return 1;
    }
    return 0;
}
