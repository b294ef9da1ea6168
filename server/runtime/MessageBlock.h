#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "server/runtime/BlockPool.h"

// Process-wide pool of message-block blocks, created and filled on first use.
class CMessageBlockPool {
public:
    static constexpr size_t kBlockSize = 128;
    static constexpr size_t kDefaultCount = 400;

    CMessageBlockPool() : m_pool(kBlockSize) {}
    explicit CMessageBlockPool(size_t count) : m_pool(kBlockSize) { Initialise(count); }

    static CMessageBlockPool* Instance();

    bool Initialise(size_t count) { return m_pool.Initialise(count); }
    // Falls back to the heap when the pool is empty; null only when the heap
    // refuses as well.
    void* Allocate() { return m_pool.Allocate(true); }
    void Release(void* block) { m_pool.Release(block); }

    bool IsArenaBlock(const void* block) const { return m_pool.IsArenaBlock(block); }
    size_t GetFreeCount() const { return m_pool.GetFreeCount(); }

private:
    CFixedBlockPool m_pool;
};

// A message payload in a chain of pool blocks: the head is this object, each
// further block holds kChainedPayload bytes followed by the link to the next.
// Separate write and read positions; integers and field lengths are in host
// order unless the byte-order flag is set, then most significant byte first.
//
// A field is a 16-bit length followed by that many bytes, so a field holds at
// most 65535 bytes: longer data is refused, never cut.
class CMessageBlock final {
public:
    static constexpr size_t kMaxField = 0xFFFF;

    CMessageBlock();
    CMessageBlock(const CMessageBlock&) = delete;
    CMessageBlock& operator=(const CMessageBlock&) = delete;
    // Gives every chained block back to the pool.
    ~CMessageBlock();

    // The object itself is a block of the message-block pool.
    static void* operator new(size_t size);
    static void operator delete(void* block);

    void SetByteOrder(uint32_t flag) { m_byteOrder = flag; }
    uint32_t GetByteOrder() const { return m_byteOrder; }

    // Appends raw bytes, chaining blocks as needed.
    void Write(const void* bytes, size_t count);
    // Reads raw bytes; false (nothing consumed) when fewer remain.
    bool Read(void* buffer, size_t count);

    // False, with nothing written, when length exceeds kMaxField.
    bool WriteField(const void* bytes, size_t length);
    // Reads the field's length into `length`; when the field fits in
    // `capacity` reads its bytes and returns true, otherwise leaves the read
    // position where the field begins and returns false.
    bool ReadField(void* buffer, size_t capacity, uint16_t& length);

    // A 4-byte integer in the block's byte order.
    void WriteInt32(int32_t value);
    bool ReadInt32(int32_t& value);
    // A text: its length as a 4-byte integer, then a field of its bytes.
    bool WriteText(const char* text, size_t length);
    bool WriteText(const std::string& text) { return WriteText(text.data(), text.size()); }
    // False, read position unchanged, when the two lengths disagree or the
    // data ends early.
    bool ReadText(std::string& text);
    // An object passed by address; the receiver owns it from then on.
    void WritePointer(const void* object) { Write(&object, sizeof object); }
    bool ReadPointer(void*& object) { return Read(&object, sizeof object); }

    // Skips whatever has not been read yet.
    void SkipToEnd();

    size_t GetLength() const { return m_written; }
    size_t GetRemaining() const { return m_written - m_read; }

    static constexpr size_t kHeadPayload = CMessageBlockPool::kBlockSize - 8 * sizeof(void*);
    static constexpr size_t kChainedPayload = CMessageBlockPool::kBlockSize - sizeof(void*);

private:
    struct SPosition {
        unsigned char* position;
        unsigned char* limit;
        size_t total;
    };
    SPosition SaveRead() const { return {m_readPosition, m_readLimit, m_read}; }
    void RestoreRead(const SPosition& p) {
        m_readPosition = p.position;
        m_readLimit = p.limit;
        m_read = p.total;
    }
    static unsigned char* NextBlock(unsigned char* linkWord);
    bool ReadLength(uint16_t& length);

    uint32_t m_reserved = 0;
    uint32_t m_byteOrder = 0;
    size_t m_written = 0;
    size_t m_read = 0;
    unsigned char* m_writePosition;
    unsigned char* m_writeLimit;   // the current write block's link word
    unsigned char* m_readPosition;
    unsigned char* m_readLimit;    // the link word of the block being read
    unsigned char m_payload[kHeadPayload];
    unsigned char* m_link = nullptr;
};

static_assert(sizeof(CMessageBlock) == CMessageBlockPool::kBlockSize, "a message block is one pool block");
