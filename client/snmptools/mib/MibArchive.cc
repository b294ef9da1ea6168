/*
 * Runs one set of calls in both directions: Int32 and Text write or read by m_storing, with Put
 * appending the low byte first and Take moving m_pos past what it read.
 */
#include "client/snmptools/mib/MibArchive.h"

void CMibArchive::Put(uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i) m_bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

uint64_t CMibArchive::Take(int bytes)
{
    // m_pos never passes the end, so the subtraction cannot wrap.
    if (m_bytes.size() - m_pos < static_cast<size_t>(bytes)) throw CEndOfFile();
    uint64_t value = 0;
    for (int i = 0; i < bytes; ++i) value |= uint64_t(static_cast<unsigned char>(m_bytes[m_pos + i])) << (8 * i);
    m_pos += bytes;
    return value;
}

void CMibArchive::Int32(int32_t& value)
{
    if (m_storing) {
        Put(static_cast<uint32_t>(value), 4);
    } else {
        value = static_cast<int32_t>(static_cast<uint32_t>(Take(4)));
    }
}

void CMibArchive::Text(std::string& value)
{
    if (m_storing) {
        const uint64_t n = value.size();
        if (n < 0xFF) {
            Put(n, 1);
        } else if (n < 0xFFFE) {
            // 0xFF announces a 2-byte length: 300 is stored as FF 2C 01. A length of 0xFFFE
            // already takes the long form, though the loading side would accept it in two bytes.
            Put(0xFF, 1);
            Put(n, 2);
        } else {
            Put(0xFF, 1);
            Put(0xFFFF, 2);
            Put(n, 4);
        }
        m_bytes += value;
        return;
    }
    uint64_t n = Take(1);
    if (n == 0xFF) {
        n = Take(2);
        if (n == 0xFFFF) n = Take(4);
    }
    if (m_bytes.size() - m_pos < n) throw CEndOfFile();
    value.assign(m_bytes, m_pos, n);
    m_pos += n;
}
