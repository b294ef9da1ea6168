#pragma once

#include <cstddef>
#include <mutex>

// Fixed-size blocks cut from one arena and handed out from a free list. When
// the list is empty a block may come from the heap instead; such a block goes
// back to the heap on release, so the pool never grows.
class CFixedBlockPool {
public:
    explicit CFixedBlockPool(size_t blockSize);
    CFixedBlockPool(const CFixedBlockPool&) = delete;
    CFixedBlockPool& operator=(const CFixedBlockPool&) = delete;
    ~CFixedBlockPool();

    // Only once: false when already initialised or when the arena cannot be
    // allocated.
    bool Initialise(size_t count);
    // Null when the list is empty and the heap is not allowed (or refuses).
    void* Allocate(bool allowHeap);
    void Release(void* block);

    bool IsArenaBlock(const void* block) const;
    size_t GetFreeCount() const;
    size_t GetBlockSize() const { return m_blockSize; }
    size_t GetBlockCount() const { return m_count; }

private:
    bool InArenaLocked(const void* block) const;

    const size_t m_blockSize;
    mutable std::mutex m_lock;
    unsigned char* m_arena = nullptr;
    unsigned char* m_arenaEnd = nullptr;
    void* m_freeHead = nullptr;
    size_t m_count = 0;
    size_t m_free = 0;
};
