#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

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
