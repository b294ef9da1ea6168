/*
 * Stores a message as a byte stream in a chain of fixed-size pool blocks and reads it back in the
 * order written. The typed writes and reads all end in Write and Read, which cross block borders
 * themselves, so a value may be split between two blocks. Both cursors stop at a link word, and
 * m_written minus m_read tells how much may still be read. Writer and reader must use the same
 * byte-order setting.
 */
#include "server/runtime/MessageBlock.h"

#include <cstring>
#include <new>

#include "server/runtime/Singleton.h"

namespace {

// The operands promote to int, so 0x1234 first gives 0x123412, which the cast cuts to 0x3412.
uint16_t Swap16(uint16_t v) { return static_cast<uint16_t>((v >> 8) | (v << 8)); }

uint32_t Swap32(uint32_t v) {
    return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

bool HostIsBigEndian() {
    const uint16_t probe = 1;
    unsigned char first;
    std::memcpy(&first, &probe, 1);
    return first == 0;
}

} // namespace

CMessageBlockPool* CMessageBlockPool::Instance() {
    return CSingleton<CMessageBlockPool>::Get(kDefaultCount);
}

void* CMessageBlock::operator new(size_t size) {
    if (size != CMessageBlockPool::kBlockSize) throw std::bad_alloc();
    void* block = CMessageBlockPool::Instance()->Allocate();
    if (!block) throw std::bad_alloc();
    return block;
}

void CMessageBlock::operator delete(void* block) {
    CMessageBlockPool::Instance()->Release(block);
}

CMessageBlock::CMessageBlock() {
    m_writePosition = m_payload;
    m_readPosition = m_payload;
    // The payload runs straight into m_link, so the limit is both the end of the data and the
    // address of the link.
    m_writeLimit = reinterpret_cast<unsigned char*>(&m_link);
    m_readLimit = m_writeLimit;
}

CMessageBlock::~CMessageBlock() {
    CMessageBlockPool* pool = CMessageBlockPool::Instance();
    unsigned char* block = m_link;
    while (block) {
        // The link is read before Release, since afterwards the block belongs to the pool. The
        // head is not part of this walk; operator delete returns it.
        unsigned char* next = NextBlock(block + kChainedPayload);
        pool->Release(block);
        block = next;
    }
    m_link = nullptr;
}

unsigned char* CMessageBlock::NextBlock(unsigned char* linkWord) {
    unsigned char* next;
    std::memcpy(&next, linkWord, sizeof next);
    return next;
}

void CMessageBlock::Write(const void* bytes, size_t count) {
    auto* source = static_cast<const unsigned char*>(bytes);
    while (count > 0) {
        // A block is added only when a byte needs it, so an exactly full last block keeps a null
        // link. With 8-byte pointers, 200 bytes written to a new message take 64 in the head, then
        // 120 and 16 in two chained blocks.
        if (m_writePosition == m_writeLimit) {
            auto* block = static_cast<unsigned char*>(CMessageBlockPool::Instance()->Allocate());
            if (!block) throw std::bad_alloc();
            unsigned char* none = nullptr;
            std::memcpy(block + kChainedPayload, &none, sizeof none);
            std::memcpy(m_writeLimit, &block, sizeof block);
            m_writePosition = block;
            m_writeLimit = block + kChainedPayload;
        }
        size_t room = static_cast<size_t>(m_writeLimit - m_writePosition);
        size_t n = count < room ? count : room;
        std::memcpy(m_writePosition, source, n);
        m_writePosition += n;
        m_written += n;
        source += n;
        count -= n;
    }
}

bool CMessageBlock::Read(void* buffer, size_t count) {
    // This also keeps the link followed below from being null: unread bytes past a limit mean that
    // Write has chained a block there.
    if (count > GetRemaining()) return false;
    auto* target = static_cast<unsigned char*>(buffer);
    while (count > 0) {
        if (m_readPosition == m_readLimit) {
            unsigned char* next = NextBlock(m_readLimit);
            m_readPosition = next;
            m_readLimit = next + kChainedPayload;
        }
        size_t available = static_cast<size_t>(m_readLimit - m_readPosition);
        size_t n = count < available ? count : available;
        std::memcpy(target, m_readPosition, n);
        m_readPosition += n;
        m_read += n;
        target += n;
        count -= n;
    }
    return true;
}

bool CMessageBlock::WriteField(const void* bytes, size_t length) {
    if (length > kMaxField) return false;
    uint16_t prefix = static_cast<uint16_t>(length);
    // With the flag set, length 300 (0x012C) is stored as the bytes 01 2C on either kind of host.
    if (m_byteOrder && !HostIsBigEndian()) prefix = Swap16(prefix);
    Write(&prefix, sizeof prefix);
    Write(bytes, length);
    return true;
}

bool CMessageBlock::ReadLength(uint16_t& length) {
    uint16_t prefix;
    if (!Read(&prefix, sizeof prefix)) return false;
    if (m_byteOrder && !HostIsBigEndian()) prefix = Swap16(prefix);
    length = prefix;
    return true;
}

bool CMessageBlock::ReadField(void* buffer, size_t capacity, uint16_t& length) {
    const SPosition start = SaveRead();
    if (!ReadLength(length)) return false;
    if (capacity < length || !Read(buffer, length)) {
        // The length stays set, so a caller whose buffer was too small can retry with a larger
        // one.
        RestoreRead(start);
        return false;
    }
    return true;
}

void CMessageBlock::WriteInt32(int32_t value) {
    uint32_t v = static_cast<uint32_t>(value);
    if (m_byteOrder && !HostIsBigEndian()) v = Swap32(v);
    Write(&v, sizeof v);
}

bool CMessageBlock::ReadInt32(int32_t& value) {
    uint32_t v;
    if (!Read(&v, sizeof v)) return false;
    if (m_byteOrder && !HostIsBigEndian()) v = Swap32(v);
    value = static_cast<int32_t>(v);
    return true;
}

bool CMessageBlock::WriteText(const char* text, size_t length) {
    // Checked before the integer goes out; the check in WriteField would come after four bytes
    // were already written.
    if (length > kMaxField) return false;
    WriteInt32(static_cast<int32_t>(length));
    return WriteField(text, length);
}

bool CMessageBlock::ReadText(std::string& text) {
    const SPosition start = SaveRead();
    int32_t declared;
    uint16_t length;
    // A negative declared length cannot equal the unsigned 16-bit one, so it is refused too.
    // Testing the remaining bytes here means that the Read below succeeds.
    if (!ReadInt32(declared) || !ReadLength(length) || declared != length || length > GetRemaining()) {
        RestoreRead(start);
        return false;
    }
    std::string value(length, '\0');
    Read(value.data(), length);
    text.swap(value);
    return true;
}

void CMessageBlock::SkipToEnd() {
    m_readPosition = m_writePosition;
    // The limit is taken along with the position, so bytes written later, even in a newly chained
    // block, can still be read.
    m_readLimit = m_writeLimit;
    m_read = m_written;
}
