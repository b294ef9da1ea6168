#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Minimal BER for the datagrams the tools refuse to build and for the peers
// the tests play.
namespace fwtest {

inline std::string Tlv(unsigned char tag, const std::string& content)
{
    std::string out(1, static_cast<char>(tag));
    if (content.size() < 128) {
        out.push_back(static_cast<char>(content.size()));
    } else {
        out.push_back(static_cast<char>(0x82));
        out.push_back(static_cast<char>(content.size() >> 8));
        out.push_back(static_cast<char>(content.size() & 0xFF));
    }
    return out + content;
}

inline std::string Int(uint32_t value)
{
    std::string bytes;
    do {
        bytes.insert(bytes.begin(), static_cast<char>(value & 0xFF));
        value >>= 8;
    } while (value != 0);
    if (static_cast<unsigned char>(bytes[0]) & 0x80)
        bytes.insert(bytes.begin(), '\0');
    return bytes;
}

// Reads the element at `at` (advanced past it): its tag, its content and,
// when asked, its whole encoding. False when the bytes end too early.
inline bool ReadTlv(const std::string& bytes, size_t& at, unsigned char& tag, std::string& content,
                    std::string* whole = nullptr)
{
    const size_t start = at;
    if (at + 2 > bytes.size())
        return false;
    tag = static_cast<unsigned char>(bytes[at++]);
    size_t length = static_cast<unsigned char>(bytes[at++]);
    if (length & 0x80) {
        const size_t octets = length & 0x7F;
        if (octets == 0 || octets > 2 || at + octets > bytes.size())
            return false;
        length = 0;
        for (size_t i = 0; i < octets; ++i)
            length = (length << 8) | static_cast<unsigned char>(bytes[at++]);
    }
    if (at + length > bytes.size())
        return false;
    content = bytes.substr(at, length);
    at += length;
    if (whole != nullptr)
        *whole = bytes.substr(start, at - start);
    return true;
}

}  // namespace fwtest

namespace fwtest {

inline std::string Oid(const std::vector<uint32_t>& arcs)
{
    std::string out(1, static_cast<char>(arcs[0] * 40 + arcs[1]));
    for (size_t i = 2; i < arcs.size(); ++i) {
        std::string part;
        uint32_t v = arcs[i];
        part.insert(part.begin(), static_cast<char>(v & 0x7F));
        while ((v >>= 7) != 0)
            part.insert(part.begin(), static_cast<char>(0x80 | (v & 0x7F)));
        out += part;
    }
    return Tlv(0x06, out);
}

// A message: version, community, PDU of the given type.
inline std::string Message(uint32_t version, unsigned char pduType, const std::string& pduBody)
{
    return Tlv(0x30, Tlv(0x02, Int(version)) + Tlv(0x04, "public") + Tlv(pduType, pduBody));
}

// The body of an SNMPv2-Trap: sysUpTime.0, snmpTrapOID.0 (a standard trap's,
// or enterprise-specific trap `specific` of the units' enterprise) and the
// further bindings given, encoded.
inline std::string V2TrapBody(const std::vector<uint32_t>& trapOid, const std::string& more = std::string(),
                              uint32_t uptime = 42)
{
    const std::string uptimeBinding = Tlv(0x30, Oid({1, 3, 6, 1, 2, 1, 1, 3, 0}) + Tlv(0x43, Int(uptime)));
    const std::string trapOidBinding = Tlv(0x30, Oid({1, 3, 6, 1, 6, 3, 1, 1, 4, 1, 0}) + Oid(trapOid));
    return Tlv(0x02, Int(77)) + Tlv(0x02, Int(0)) + Tlv(0x02, Int(0)) + Tlv(0x30, uptimeBinding + trapOidBinding + more);
}

inline std::string V2PduBody(uint32_t specific)
{
    return V2TrapBody({1, 3, 6, 1, 4, 1, 4935, 0, specific});
}

inline const std::vector<uint32_t> kColdStartArcs = {1, 3, 6, 1, 6, 3, 1, 1, 5, 1};

// The binding that names a unit: its MAC address's six octets, from the
// twelve hex digits of its key.
inline std::string MacBinding(const std::string& key)
{
    std::string octets;
    for (size_t i = 0; i + 1 < key.size(); i += 2)
        octets.push_back(static_cast<char>(std::stoi(key.substr(i, 2), nullptr, 16)));
    return Tlv(0x30, Oid({1, 3, 6, 1, 4, 1, 4935, 10, 15, 1, 1, 0}) + Tlv(0x04, octets));
}

}  // namespace fwtest
