#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "server/runtime/BaseObject.h"
#include "server/runtime/BlockPool.h"

// A growable byte buffer that keeps up to kInlineCapacity bytes inside the
// object and moves to the heap beyond that. The object itself is a block of
// the byte-buffer pool; delete gives it back.
class CByteBuffer final : public CBaseObject {
public:
    static constexpr size_t kInlineCapacity = 4096;
    static constexpr size_t kGrowStep = 1024;

    explicit CByteBuffer(size_t initialCapacity = kInlineCapacity);
    CByteBuffer(const CByteBuffer&) = delete;
    CByteBuffer& operator=(const CByteBuffer&) = delete;
    // Frees a heap block, never the inline storage.
    ~CByteBuffer() override;

    static void* operator new(size_t size);
    static void operator delete(void* block);

    // Grows the storage to the smallest multiple of kGrowStep above `size`
    // when the capacity is below it; the data and the read position move.
    void Reserve(size_t size);
    // Inserts at offset; an offset at or past the end appends.
    void Insert(const void* bytes, size_t count, size_t offset);
    void Append(const void* bytes, size_t count) { Insert(bytes, count, GetLength()); }
    void AppendByte(unsigned char value);
    // False, length unchanged, when n exceeds the capacity.
    bool SetLength(size_t n);

    unsigned char* GetData() { return m_begin; }
    const unsigned char* GetData() const { return m_begin; }
    size_t GetLength() const { return static_cast<size_t>(m_end - m_begin); }
    size_t GetCapacity() const { return static_cast<size_t>(m_capacityEnd - m_begin); }
    bool IsInline() const { return m_begin == m_inline; }

    // Offset of the next byte to read; it stays with the data when the
    // storage moves.
    size_t GetReadPosition() const { return m_readPosition; }
    void SetReadPosition(size_t offset) { m_readPosition = offset; }

private:
    unsigned char* m_begin;
    unsigned char* m_end;
    unsigned char* m_capacityEnd;
    size_t m_readPosition = 0;
    unsigned char m_inline[kInlineCapacity];
};

// Process-wide pool of byte-buffer objects, created and filled on first use.
class CByteBufferPool {
public:
    static constexpr size_t kBlockSize = sizeof(CByteBuffer);
    static constexpr size_t kDefaultCount = 200;

    CByteBufferPool() : m_pool(kBlockSize) {}
    explicit CByteBufferPool(bool fill) : m_pool(kBlockSize) {
        if (fill) Initialise();
    }

    static CByteBufferPool* Instance();

    // Only once; false when already initialised or out of memory.
    bool Initialise() { return m_pool.Initialise(kDefaultCount); }
    // With allowHeap a heap block stands in when the pool is empty;
    // otherwise null then.
    void* Allocate(bool allowHeap) { return m_pool.Allocate(allowHeap); }
    void Release(void* block) { m_pool.Release(block); }

    bool IsArenaBlock(const void* block) const { return m_pool.IsArenaBlock(block); }
    size_t GetFreeCount() const { return m_pool.GetFreeCount(); }

private:
    CFixedBlockPool m_pool;
};

// A byte store made of chunks of a fixed size, so that large files do not
// need one contiguous block.
class CChunkBuffer {
public:
    explicit CChunkBuffer(size_t chunkSize);
    CChunkBuffer(const CChunkBuffer&) = delete;
    CChunkBuffer& operator=(const CChunkBuffer&) = delete;
    virtual ~CChunkBuffer();

    void Append(const void* bytes, size_t count);
    size_t GetLength() const;
    size_t GetCapacity() const;
    // Address of the byte at offset; null past the stored bytes.
    unsigned char* PointerAt(size_t offset);
    // Appends to target `count` bytes from offset on, or as many as there are.
    void CopyTo(CByteBuffer& target, size_t offset, size_t count) const;
    void Reserve(size_t size);

    size_t GetChunkSize() const { return m_chunkSize; }
    size_t GetChunkCount() const { return m_chunks.size(); }
    const CByteBuffer* GetChunk(size_t i) const { return i < m_chunks.size() ? m_chunks[i].get() : nullptr; }

private:
    CByteBuffer& AddChunk(size_t capacity);

    size_t m_chunkSize;
    std::vector<std::unique_ptr<CByteBuffer>> m_chunks;
    size_t m_index = 0;
};
