#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <string>

#include "server/runtime/BaseObject.h"
#include "server/runtime/Result.h"

// An IPv4 socket address: family, port and address in network order, as the
// system's sockaddr_in holds them. A new object is all zero.
class CSocketAddress : public CBaseObject {
public:
    CSocketAddress();
    // Family AF_INET; the text is converted without a check.
    CSocketAddress(const char* dotted, uint16_t port);
    CSocketAddress(uint16_t family, uint32_t hostOrderAddress, uint16_t port);
    CSocketAddress(const CSocketAddress& other) = default;
    CSocketAddress& operator=(const CSocketAddress& other) = default;

    // False for a text that is not a valid address (the limited broadcast
    // address included); a port of 0 keeps the previous port.
    bool SetAddress(const char* dotted, uint16_t port);
    // A dotted address or a host name looked up now (IPv4); false, the
    // object unchanged, when no address can be made of it.
    bool Resolve(const char* host, uint16_t port);
    void SetPort(uint16_t port);
    uint16_t GetPort() const;
    bool HasPort() const { return m_address.sin_port != 0; }
    void Clear();
    uint16_t GetFamily() const { return m_address.sin_family; }
    // For AF_INET: family, port and address; otherwise all 16 bytes.
    bool IsEqual(const CSocketAddress& other) const;
    // Same IPv4 address, whatever the port.
    bool IsSameHost(const CSocketAddress& other) const;
    // Dotted text; false when it does not fit below `size`.
    bool ToText(char* buffer, size_t size) const;
    std::string ToString() const;

    const sockaddr_in& Raw() const { return m_address; }
    sockaddr_in& Raw() { return m_address; }

private:
    sockaddr_in m_address;
};

static_assert(sizeof(sockaddr_in) == 16, "a socket address is 16 bytes");

// Nothing to start for POSIX sockets; kept so that callers see the same
// start-up step. Always succeeds.
CResult WinsockStartup();
