/*
 * Wraps a sockaddr_in and converts between it and dotted text, host names and host-order numbers.
 * Port and address are swapped to network order when stored, so that Raw() can go straight to the
 * socket calls and into message blocks.
 */
#include "server/config/tftp/SocketAddress.h"

#include <arpa/inet.h>
#include <netdb.h>

#include <cstring>

CSocketAddress::CSocketAddress() { Clear(); }

// A text that is not an address leaves INADDR_NONE in place, which CTftpClient::StartTransfer
// refuses as an unknown host.
CSocketAddress::CSocketAddress(const char* dotted, uint16_t port) {
    Clear();
    m_address.sin_family = AF_INET;
    m_address.sin_port = htons(port);
    m_address.sin_addr.s_addr = inet_addr(dotted != nullptr ? dotted : "");
}

// The address is given in host order: 0x7F000001 becomes 127.0.0.1.
CSocketAddress::CSocketAddress(uint16_t family, uint32_t hostOrderAddress, uint16_t port) {
    Clear();
    m_address.sin_family = family;
    m_address.sin_port = htons(port);
    m_address.sin_addr.s_addr = htonl(hostOrderAddress);
}

// Both checks come before the first write, so a failure leaves the object as it was.
bool CSocketAddress::SetAddress(const char* dotted, uint16_t port) {
    if (dotted == nullptr) return false;
    const in_addr_t address = inet_addr(dotted);
    if (address == INADDR_NONE) return false;
    m_address.sin_family = AF_INET;
    if (port != 0) m_address.sin_port = htons(port);
    m_address.sin_addr.s_addr = address;
    return true;
}

// Dotted text is tried first and needs no lookup. Otherwise getaddrinfo() may block the caller,
// and the first IPv4 address found is used.
bool CSocketAddress::Resolve(const char* host, uint16_t port) {
    if (host == nullptr || *host == '\0') return false;
    if (SetAddress(host, port)) return true;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host, nullptr, &hints, &found) != 0 || found == nullptr) return false;
    const auto* address = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
    m_address.sin_family = AF_INET;
    if (port != 0) m_address.sin_port = htons(port);
    m_address.sin_addr = address->sin_addr;
    ::freeaddrinfo(found);
    return true;
}

void CSocketAddress::SetPort(uint16_t port) {
    m_address.sin_family = AF_INET;
    m_address.sin_port = htons(port);
}

uint16_t CSocketAddress::GetPort() const { return ntohs(m_address.sin_port); }

void CSocketAddress::Clear() { std::memset(&m_address, 0, sizeof m_address); }

// For AF_INET the padding bytes of sockaddr_in are left out, since they say nothing about the
// address.
bool CSocketAddress::IsEqual(const CSocketAddress& other) const {
    if (m_address.sin_family == AF_INET) {
        return other.m_address.sin_family == AF_INET && m_address.sin_port == other.m_address.sin_port &&
               m_address.sin_addr.s_addr == other.m_address.sin_addr.s_addr;
    }
    return std::memcmp(&m_address, &other.m_address, sizeof m_address) == 0;
}

bool CSocketAddress::IsSameHost(const CSocketAddress& other) const {
    return m_address.sin_addr.s_addr == other.m_address.sin_addr.s_addr;
}

bool CSocketAddress::ToText(char* buffer, size_t size) const {
    if (buffer == nullptr || size == 0) return false;
    std::memset(buffer, 0, size);
    char text[INET_ADDRSTRLEN] = {};
    if (inet_ntop(AF_INET, &m_address.sin_addr, text, sizeof text) == nullptr) return false;
    const size_t length = std::strlen(text);
    if (length >= size) return false;
    std::memcpy(buffer, text, length);
    return true;
}

std::string CSocketAddress::ToString() const {
    char text[INET_ADDRSTRLEN] = {};
    ToText(text, sizeof text);
    return std::string(text) + ":" + std::to_string(GetPort());
}

CResult WinsockStartup() { return CResult(0); }
