#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

// The cache files' byte layout: little-endian 32-bit integers and texts with
// a 1-, 3- or 7-byte length prefix. Storing appends to a buffer; loading
// reads a buffer and throws CEndOfFile when it ends early.
class CMibArchive {
public:
    class CEndOfFile : public std::runtime_error {
    public:
        CEndOfFile() : std::runtime_error("unexpected end of file") {}
    };

    static CMibArchive ForStoring() { return CMibArchive(true, std::string()); }
    static CMibArchive ForLoading(std::string bytes) { return CMibArchive(false, std::move(bytes)); }

    bool IsStoring() const { return m_storing; }
    const std::string& Bytes() const { return m_bytes; }
    bool AtEnd() const { return m_pos >= m_bytes.size(); }

    // Writes the value when storing, reads into it when loading.
    void Int32(int32_t& value);
    void Text(std::string& value);

private:
    CMibArchive(bool storing, std::string bytes) : m_storing(storing), m_bytes(std::move(bytes)) {}
    void Put(uint64_t value, int bytes);
    uint64_t Take(int bytes);

    bool m_storing;
    std::string m_bytes;
    size_t m_pos = 0;
};
