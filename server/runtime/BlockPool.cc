/*
 * Hands out equal-sized blocks from one arena, keeping the free ones in a list whose links lie
 * inside the free blocks themselves. When the list is empty, or Initialise has not run, Allocate
 * can fall back to the heap, and Release tells the two kinds apart by address.
 */
#include "server/runtime/BlockPool.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace {

constexpr size_t kAlign = alignof(std::max_align_t);

// Copied bytewise because a block is raw storage with no pointer object in it.
void* LinkOf(void* block) {
    void* next;
    std::memcpy(&next, block, sizeof next);
    return next;
}

void SetLink(void* block, void* next) { std::memcpy(block, &next, sizeof next); }

size_t RoundBlockSize(size_t size) {
    if (size < sizeof(void*)) size = sizeof(void*);
    // Rounds up to a multiple of kAlign: with kAlign 16, size 20 gives (20 + 15) / 16 * 16 = 32,
    // so each block in the arena starts aligned.
    return (size + kAlign - 1) / kAlign * kAlign;
}

} // namespace

CFixedBlockPool::CFixedBlockPool(size_t blockSize) : m_blockSize(RoundBlockSize(blockSize)) {}

CFixedBlockPool::~CFixedBlockPool() {
    ::operator delete(m_arena, std::align_val_t(kAlign));
}

bool CFixedBlockPool::Initialise(size_t count) {
    std::lock_guard<std::mutex> lock(m_lock);
    // One arena per pool; a second call is refused and leaves blocks in use alone.
    if (m_arena || count == 0) return false;
    auto* arena = static_cast<unsigned char*>(::operator new(count * m_blockSize, std::align_val_t(kAlign), std::nothrow));
    if (!arena) return false;
    // Three blocks are linked 0, 1, 2, null, so a fresh pool hands them out in address order.
    for (size_t i = 0; i < count; ++i)
        SetLink(arena + i * m_blockSize, i + 1 < count ? arena + (i + 1) * m_blockSize : nullptr);
    m_arena = arena;
    m_arenaEnd = arena + count * m_blockSize;
    m_freeHead = arena;
    m_count = count;
    m_free = count;
    return true;
}

void* CFixedBlockPool::Allocate(bool allowHeap) {
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_freeHead) {
            void* block = m_freeHead;
            m_freeHead = LinkOf(block);
            --m_free;
            return block;
        }
    }
    // The heap is used outside the lock, and failure there also gives null.
    if (!allowHeap) return nullptr;
    return ::operator new(m_blockSize, std::align_val_t(kAlign), std::nothrow);
}

void CFixedBlockPool::Release(void* block) {
    if (!block) return;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // A block must be released only once; a second release would link it into the list twice.
        if (InArenaLocked(block)) {
            SetLink(block, m_freeHead);
            m_freeHead = block;
            ++m_free;
            return;
        }
    }
    ::operator delete(block, std::align_val_t(kAlign));
}

// The caller holds m_lock, which is not recursive, so Release uses this instead of IsArenaBlock.
bool CFixedBlockPool::InArenaLocked(const void* block) const {
    auto* p = static_cast<const unsigned char*>(block);
    return m_arena && p >= m_arena && p < m_arenaEnd;
}

bool CFixedBlockPool::IsArenaBlock(const void* block) const {
    std::lock_guard<std::mutex> lock(m_lock);
    return InArenaLocked(block);
}

size_t CFixedBlockPool::GetFreeCount() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_free;
}
