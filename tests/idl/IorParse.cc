/*
 * Turns the hex text of a stringified IOR into octets and decodes them as CDR. ParseIor reads the
 * type id and the tagged profiles and hands the IIOP ones to ParseIiopProfile, which opens the
 * components it knows. Each encapsulation gets a CdrReader of its own, since byte order and
 * alignment start afresh in it. Malformed data makes the reader throw, which ParseIor turns into
 * false.
 */
#include "tests/idl/IorParse.h"

#include <stdexcept>

namespace {

// CDR reader over one encapsulation (its first octet is the byte order).
class CdrReader {
public:
    explicit CdrReader(std::vector<uint8_t> bytes) : m_b(std::move(bytes))
    {
        // Reading the flag leaves m_pos at 1, so alignment counts from the flag octet, as CDR
        // demands.
        m_little = Octet() != 0;
    }
    uint8_t Octet()
    {
        Need(1);
        return m_b[m_pos++];
    }
    uint16_t UShort()
    {
        Align(2);
        Need(2);
        uint16_t v = m_little ? static_cast<uint16_t>(m_b[m_pos] | (m_b[m_pos + 1] << 8))
                               : static_cast<uint16_t>((m_b[m_pos] << 8) | m_b[m_pos + 1]);
        m_pos += 2;
        return v;
    }
    uint32_t ULong()
    {
        Align(4);
        Need(4);
        // Octets 00 00 00 05 give 5 in big-endian order and 0x05000000 in little-endian.
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            uint32_t byte = m_b[m_pos + i];
            v |= m_little ? byte << (8 * i) : byte << (8 * (3 - i));
        }
        m_pos += 4;
        return v;
    }
    std::string String()
    {
        uint32_t n = ULong();
        // The length counts the closing NUL, so 0 is invalid. Need() runs first to keep the index
        // of the last octet in bounds.
        Need(n);
        if (n == 0 || m_b[m_pos + n - 1] != 0) {
            throw std::runtime_error("bad string");
        }
        std::string s(m_b.begin() + m_pos, m_b.begin() + m_pos + n - 1);
        m_pos += n;
        return s;
    }
    std::vector<uint8_t> Octets()
    {
        uint32_t n = ULong();
        Need(n);
        std::vector<uint8_t> v(m_b.begin() + m_pos, m_b.begin() + m_pos + n);
        m_pos += n;
        return v;
    }
    bool AtEnd() const { return m_pos == m_b.size(); }

private:
    void Align(size_t n)
    {
        // From position 1, Align(4) skips three octets; going through Octet() makes truncated
        // padding throw.
        while (m_pos % n != 0) {
            Octet();
        }
    }
    void Need(size_t n) const
    {
        // m_pos never passes the size, so the subtraction cannot wrap, whatever length the data
        // claims.
        if (m_b.size() - m_pos < n) {
            throw std::runtime_error("short");
        }
    }
    std::vector<uint8_t> m_b;
    size_t m_pos = 0;
    bool m_little = false;
};

int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

IiopProfileInfo ParseIiopProfile(std::vector<uint8_t> data)
{
    CdrReader r(std::move(data));
    IiopProfileInfo p;
    p.major = r.Octet();
    p.minor = r.Octet();
    p.host = r.String();
    p.port = r.UShort();
    p.objectKey = r.Octets();
    // IIOP 1.0 profiles end after the object key; components exist from 1.1 on.
    if (p.minor >= 1) {
        uint32_t n = r.ULong();
        p.componentCount = n;
        for (uint32_t i = 0; i < n; ++i) {
            uint32_t tag = r.ULong();
            // Read for unknown tags too, as this moves the reader past their data.
            std::vector<uint8_t> comp = r.Octets();
            if (tag == 1) {  // TAG_CODE_SETS: char data first, native set first
                CdrReader c(std::move(comp));
                p.nativeCharCodeSet = c.ULong();
            } else if (tag == 3) {  // TAG_ALTERNATE_IIOP_ADDRESS: host, port
                CdrReader c(std::move(comp));
                std::string host = c.String();
                p.alternates.push_back(host + ":" + std::to_string(c.UShort()));
            }
        }
    }
    return p;
}

}  // namespace

bool ParseIor(const std::string& ior, IorInfo& out)
{
    // The prefix has four characters, so an even total means whole octets.
    if (ior.compare(0, 4, "IOR:") != 0 || ior.size() % 2 != 0) {
        return false;
    }
    std::vector<uint8_t> bytes;
    for (size_t i = 4; i < ior.size(); i += 2) {
        int hi = HexDigit(ior[i]);
        int lo = HexDigit(ior[i + 1]);
        if (hi < 0 || lo < 0) {
            return false;
        }
        bytes.push_back(static_cast<uint8_t>(hi << 4 | lo));
    }
    try {
        // A bare "IOR:" yields no octets and throws here, on the missing byte order flag.
        CdrReader r(std::move(bytes));
        IorInfo info;
        info.typeId = r.String();
        uint32_t count = r.ULong();
        for (uint32_t i = 0; i < count; ++i) {
            uint32_t tag = r.ULong();
            std::vector<uint8_t> data = r.Octets();
            if (tag == 0) {
                info.iiopProfiles.push_back(ParseIiopProfile(std::move(data)));
            }
        }
        // Leftover octets count as malformed. out is assigned only after this check, so it keeps
        // its old content on failure.
        if (!r.AtEnd()) {
            return false;
        }
        out = std::move(info);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}
