// fleet_sim: many simulated units in one process, each on its own loopback
// address (127.NET.X.Y) and one shared UDP port. A live unit answers SNMPv2c
// GET and GETNEXT as an agent whose ifTable holds one Ethernet interface
// (index 1) with its MAC address (02 00 5E NET X Y) does: the MAC check
// walks the two columns once, then GETs the two cells; any other object is
// noSuchObject to a GET and the end of the view to a GETNEXT. A dead unit
// reads and drops every request. Prints "READY NET PORT" once
// every socket is bound, and runs until it is killed. Every (count/dead)-th
// unit, from the first, is dead.
//
// usage: fleet_sim --count N --dead N [--net NET] [--port PORT]
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string Address(int net, int index)
{
    return "127." + std::to_string(net) + "." + std::to_string(index / 250) + "." + std::to_string(index % 250 + 2);
}

// A BER element at `at`: tag, content offset and length; false when cut.
bool Element(const std::vector<uint8_t>& in, size_t at, uint8_t& tag, size_t& content, size_t& length)
{
    if (at + 2 > in.size()) return false;
    tag = in[at];
    size_t n = in[at + 1];
    size_t pos = at + 2;
    if (n & 0x80) {
        const size_t bytes = n & 0x7F;
        if (bytes == 0 || bytes > 2 || pos + bytes > in.size()) return false;
        n = 0;
        for (size_t i = 0; i < bytes; ++i) n = (n << 8) | in[pos + i];
        pos += bytes;
    }
    if (pos + n > in.size()) return false;
    content = pos;
    length = n;
    return true;
}

void Put(std::vector<uint8_t>& out, uint8_t tag, const std::vector<uint8_t>& content)
{
    out.push_back(tag);
    if (content.size() < 128) {
        out.push_back(static_cast<uint8_t>(content.size()));
    } else {
        out.push_back(0x82);
        out.push_back(static_cast<uint8_t>(content.size() >> 8));
        out.push_back(static_cast<uint8_t>(content.size()));
    }
    out.insert(out.end(), content.begin(), content.end());
}

std::vector<uint8_t> Slice(const std::vector<uint8_t>& in, size_t from, size_t length)
{
    return std::vector<uint8_t>(in.begin() + from, in.begin() + from + length);
}

using Oid = std::vector<uint32_t>;

// BER OID content as sub-identifiers (the first byte holds two).
Oid DecodeOid(const std::vector<uint8_t>& in, size_t from, size_t length)
{
    Oid out;
    uint32_t value = 0;
    for (size_t i = from; i < from + length; ++i) {
        value = (value << 7) | (in[i] & 0x7F);
        if (in[i] & 0x80) continue;
        if (out.empty()) {
            out.push_back(value < 80 ? value / 40 : 2);
            out.push_back(value < 80 ? value % 40 : value - 80);
        } else {
            out.push_back(value);
        }
        value = 0;
    }
    return out;
}

std::vector<uint8_t> EncodeOid(const Oid& name)
{
    std::vector<uint8_t> out{static_cast<uint8_t>(name[0] * 40 + name[1])};
    for (size_t i = 2; i < name.size(); ++i) {
        uint8_t groups[5];
        int n = 0;
        uint32_t v = name[i];
        do {
            groups[n++] = static_cast<uint8_t>(v & 0x7F);
            v >>= 7;
        } while (v != 0);
        while (n > 1) out.push_back(static_cast<uint8_t>(groups[--n] | 0x80));
        out.push_back(groups[0]);
    }
    return out;
}

struct Cell {
    Oid name;
    uint8_t tag;
    std::vector<uint8_t> value;
};

// The unit's objects, in OID order: ifType.1, ifPhysAddress.1.
std::vector<Cell> Cells(const uint8_t mac[6])
{
    return {{{1, 3, 6, 1, 2, 1, 2, 2, 1, 3, 1}, 0x02, {6}},
            {{1, 3, 6, 1, 2, 1, 2, 2, 1, 6, 1}, 0x04, std::vector<uint8_t>(mac, mac + 6)}};
}

// The response to a v2c GET or GETNEXT, or empty for anything else.
std::vector<uint8_t> Respond(const std::vector<uint8_t>& request, const uint8_t mac[6])
{
    uint8_t tag = 0;
    size_t c = 0, n = 0;
    if (!Element(request, 0, tag, c, n) || tag != 0x30) return {};
    size_t vc = 0, vn = 0, cc = 0, cn = 0, pc = 0, pn = 0, rc = 0, rn = 0, ec = 0, en = 0, ic = 0, in = 0,
           lc = 0, ln = 0;
    if (!Element(request, c, tag, vc, vn) || tag != 0x02) return {};
    if (!Element(request, vc + vn, tag, cc, cn) || tag != 0x04) return {};
    if (!Element(request, cc + cn, tag, pc, pn) || (tag != 0xA0 && tag != 0xA1)) return {};
    const bool next = tag == 0xA1;
    if (!Element(request, pc, tag, rc, rn) || tag != 0x02) return {};
    if (!Element(request, rc + rn, tag, ec, en) || tag != 0x02) return {};
    if (!Element(request, ec + en, tag, ic, in) || tag != 0x02) return {};
    if (!Element(request, ic + in, tag, lc, ln) || tag != 0x30) return {};

    const std::vector<Cell> cells = Cells(mac);
    std::vector<uint8_t> binds;
    for (size_t at = lc; at < lc + ln;) {
        size_t bc = 0, bn = 0, oc = 0, on = 0;
        if (!Element(request, at, tag, bc, bn) || tag != 0x30) return {};
        if (!Element(request, bc, tag, oc, on) || tag != 0x06 || on == 0) return {};
        at = bc + bn;
        const Oid asked = DecodeOid(request, oc, on);
        const Cell* found = nullptr;
        for (const Cell& cell : cells) {
            if (next ? asked < cell.name : asked == cell.name) {
                found = &cell;
                break;
            }
        }
        std::vector<uint8_t> bind;
        if (found != nullptr) {
            Put(bind, 0x06, EncodeOid(found->name));
            Put(bind, found->tag, found->value);
        } else {
            // noSuchObject to a GET, endOfMibView to a GETNEXT.
            Put(bind, 0x06, Slice(request, oc, on));
            Put(bind, next ? 0x82 : 0x80, {});
        }
        Put(binds, 0x30, bind);
    }
    std::vector<uint8_t> pdu, message;
    Put(pdu, 0x02, Slice(request, rc, rn));
    Put(pdu, 0x02, {0});
    Put(pdu, 0x02, {0});
    Put(pdu, 0x30, binds);
    Put(message, 0x02, Slice(request, vc, vn));
    Put(message, 0x04, Slice(request, cc, cn));
    Put(message, 0xA2, pdu);
    std::vector<uint8_t> out;
    Put(out, 0x30, message);
    return out;
}

}  // namespace

bool IsDead(int index, int count, int dead)
{
    return dead > 0 && index % (count / dead) == 0 && index / (count / dead) < dead;
}

int main(int argc, char** argv)
{
    int count = 0, dead = 0, net = 2, port = 0;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        const int value = std::atoi(argv[i + 1]);
        if (name == "--count") count = value;
        else if (name == "--dead") dead = value;
        else if (name == "--net") net = value;
        else if (name == "--port") port = value;
    }
    if (count <= 0 || count > 62500 || dead < 0 || dead > count || net < 1 || net > 254) {
        std::fprintf(stderr, "usage: fleet_sim --count N --dead N [--net NET] [--port PORT]\n");
        return 2;
    }
    const int epoll = epoll_create1(EPOLL_CLOEXEC);
    std::vector<int> sockets;
    for (int i = 0; i < count; ++i) {
        const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(static_cast<uint16_t>(port));
        inet_pton(AF_INET, Address(net, i).c_str(), &sa.sin_addr);
        socklen_t n = sizeof sa;
        if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 ||
            getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &n) != 0) {
            std::fprintf(stderr, "fleet_sim: cannot bind %s:%d: %s\n", Address(net, i).c_str(), port,
                         std::strerror(errno));
            return 1;
        }
        port = ntohs(sa.sin_port);
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.u32 = static_cast<uint32_t>(i);
        epoll_ctl(epoll, EPOLL_CTL_ADD, fd, &ev);
        sockets.push_back(fd);
    }
    std::printf("READY %d %d\n", net, port);
    std::fflush(stdout);

    std::vector<uint8_t> buffer(65536);
    epoll_event events[64];
    for (;;) {
        const int ready = epoll_wait(epoll, events, 64, -1);
        for (int e = 0; e < ready; ++e) {
            const uint32_t index = events[e].data.u32;
            sockaddr_in from{};
            socklen_t fromLength = sizeof from;
            const ssize_t got = recvfrom(sockets[index], buffer.data(), buffer.size(), 0,
                                         reinterpret_cast<sockaddr*>(&from), &fromLength);
            if (got <= 0 || IsDead(static_cast<int>(index), count, dead)) continue;
            const uint8_t mac[6] = {0x02, 0x00, 0x5E, static_cast<uint8_t>(net), static_cast<uint8_t>(index / 250),
                                    static_cast<uint8_t>(index % 250 + 2)};
            const std::vector<uint8_t> request(buffer.begin(), buffer.begin() + got);
            const std::vector<uint8_t> response = Respond(request, mac);
            if (!response.empty())
                sendto(sockets[index], response.data(), response.size(), 0, reinterpret_cast<sockaddr*>(&from),
                       fromLength);
        }
    }
}
