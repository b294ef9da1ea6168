/*
 * Builds the text form of a CORBA object reference from a repository id, a host, a port and one
 * word of the object key. The key goes into an IIOP profile, the profile into an outer
 * encapsulation, and those bytes are written as hexadecimal after "IOR:". Input that is refused at
 * any stage yields an empty result, which the next stage passes on.
 */
#include "idl/ServerReference.h"

namespace {

// Little-endian CDR writer; alignment is relative to the start of the
// encapsulation, whose first octet is the byte-order flag.
class CdrWriter {
public:
    void Octet(uint8_t v) { m_bytes.push_back(v); }
    // Pads with zeros up to a multiple of n: a ULong after the single flag octet gets three of
    // them.
    void Align(size_t n)
    {
        while (m_bytes.size() % n != 0) {
            m_bytes.push_back(0);
        }
    }
    void UShort(uint16_t v)
    {
        Align(2);
        Raw(v, 2);
    }
    void ULong(uint32_t v)
    {
        Align(4);
        Raw(v, 4);
    }
    // CDR string: length including the terminating zero, text, zero.
    void String(const std::string& s)
    {
        ULong(static_cast<uint32_t>(s.size() + 1));
        m_bytes.insert(m_bytes.end(), s.begin(), s.end());
        m_bytes.push_back(0);
    }
    void Octets(const std::vector<uint8_t>& v)
    {
        ULong(static_cast<uint32_t>(v.size()));
        m_bytes.insert(m_bytes.end(), v.begin(), v.end());
    }
    const std::vector<uint8_t>& Bytes() const { return m_bytes; }

private:
    // Low byte first: port 1002, 0x03EA, is written as EA 03.
    void Raw(uint32_t v, int n)
    {
        for (int i = 0; i < n; ++i) {
            m_bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
        }
    }
    std::vector<uint8_t> m_bytes;
};

bool IsUsableHost(const std::string& host)
{
    if (host.empty() || host.size() > 255) {
        return false;
    }
    for (unsigned char c : host) {
        if (c <= 0x20 || c == 0x7F) {
            return false;
        }
    }
    return true;
}

constexpr uint32_t kTagInternetIop = 0;

}  // namespace

// Twelve octets: eight zeros, then lowWord with its low byte first, so 1 ends the key as 01 00 00
// 00.
std::vector<uint8_t> BuildServerObjectKey(uint32_t lowWord)
{
    std::vector<uint8_t> key(12, 0);
    for (int i = 0; i < 4; ++i) {
        key[8 + i] = static_cast<uint8_t>(lowWord >> (8 * i));
    }
    return key;
}

std::vector<uint8_t> BuildServerProfileData(const std::string& host, int port, uint32_t lowWord)
{
    // The port check also ensures that the cast to 16 bits below loses nothing.
    if (!IsUsableHost(host) || port < 1 || port > 65535) {
        return {};
    }
    CdrWriter w;
    w.Octet(1);  // little-endian
    w.Octet(1);  // IIOP 1.0
    w.Octet(0);
    w.String(host);
    w.UShort(static_cast<uint16_t>(port));
    w.Octets(BuildServerObjectKey(lowWord));
    return w.Bytes();
}

std::string BuildServerObjectReference(const std::string& repositoryId, const std::string& host, int port,
                                       uint32_t lowWord)
{
    // A CDR string ends at its zero byte, so an id with one inside would contradict its own
    // length.
    if (repositoryId.empty() || repositoryId.find('\0') != std::string::npos) {
        return {};
    }
    // The profile is an encapsulation with its own flag octet and alignment, so it is built in a
    // separate writer and then copied in as plain octets.
    const std::vector<uint8_t> profile = BuildServerProfileData(host, port, lowWord);
    if (profile.empty()) {
        return {};
    }
    CdrWriter w;
    w.Octet(1);  // little-endian
    w.String(repositoryId);
    w.ULong(1);  // one tagged profile
    w.ULong(kTagInternetIop);
    w.Octets(profile);

    static const char kHex[] = "0123456789abcdef";
    std::string ior = "IOR:";
    for (uint8_t b : w.Bytes()) {
        ior.push_back(kHex[b >> 4]);
        ior.push_back(kHex[b & 0x0F]);
    }
    return ior;
}
