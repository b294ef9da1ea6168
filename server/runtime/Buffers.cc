/*
 * Holds bytes either in one contiguous growing block or spread over a list of such blocks, with
 * the buffer objects themselves drawn from a shared pool. CChunkBuffer fills its chunks in order,
 * each up to the chunk size before the next, and PointerAt and CopyTo rely on that when they turn
 * an offset into chunk and position by division. No method locks a buffer's contents, so callers
 * must keep threads apart.
 */
#include "server/runtime/Buffers.h"

#include <cstring>
#include <new>

#include "server/runtime/Singleton.h"

namespace {

// Smallest multiple of the step that is greater than size.
size_t GrownCapacity(size_t size) { return (size / CByteBuffer::kGrowStep + 1) * CByteBuffer::kGrowStep; }

} // namespace

CByteBufferPool* CByteBufferPool::Instance() {
    return CSingleton<CByteBufferPool>::Get(true);
}

void* CByteBuffer::operator new(size_t size) {
    // Pool blocks have exactly this size, so a request for any other is refused.
    if (size != sizeof(CByteBuffer)) throw std::bad_alloc();
    void* block = CByteBufferPool::Instance()->Allocate(true);
    if (!block) throw std::bad_alloc();
    return block;
}

void CByteBuffer::operator delete(void* block) {
    CByteBufferPool::Instance()->Release(block);
}

CByteBuffer::CByteBuffer(size_t initialCapacity)
    : m_begin(m_inline), m_end(m_inline), m_capacityEnd(m_inline + kInlineCapacity) {
    if (initialCapacity > kInlineCapacity) Reserve(initialCapacity);
}

CByteBuffer::~CByteBuffer() {
    if (m_begin != m_inline) delete[] m_begin;
}

void CByteBuffer::Reserve(size_t size) {
    if (GetCapacity() >= size) return;
    // Exact multiples are passed as well: 5000 gives 5120, while 5120 gives 6144.
    const size_t capacity = GrownCapacity(size);
    const size_t length = GetLength();
    // Allocated before any member changes, so a throwing new leaves the buffer as it was.
    auto* storage = new unsigned char[capacity];
    if (length) std::memcpy(storage, m_begin, length);
    if (m_begin != m_inline) delete[] m_begin;
    // The read position is an offset, so it moves with the data.
    m_begin = storage;
    m_end = storage + length;
    m_capacityEnd = storage + capacity;
}

void CByteBuffer::Insert(const void* bytes, size_t count, size_t offset) {
    if (count == 0) return;
    const size_t length = GetLength();
    Reserve(length + count);
    if (offset > length) offset = length;
    // The tail slides up by count; its old and new places overlap when it is longer than count,
    // hence memmove.
    if (offset < length) std::memmove(m_begin + offset + count, m_begin + offset, length - offset);
    std::memcpy(m_begin + offset, bytes, count);
    m_end += count;
}

void CByteBuffer::AppendByte(unsigned char value) {
    // A full inline buffer asks for 4096 + 1024 = 5120 bytes and, by the rounding in Reserve, gets
    // 6144.
    if (m_end == m_capacityEnd) Reserve(GetCapacity() + kGrowStep);
    *m_end++ = value;
}

// Bytes gained by a longer length keep whatever the storage held, so the caller fills them through
// GetData.
bool CByteBuffer::SetLength(size_t n) {
    if (n > GetCapacity()) return false;
    m_end = m_begin + n;
    return true;
}

CChunkBuffer::CChunkBuffer(size_t chunkSize) : m_chunkSize(chunkSize ? chunkSize : 1) {}

CChunkBuffer::~CChunkBuffer() = default;

CByteBuffer& CChunkBuffer::AddChunk(size_t capacity) {
    m_chunks.emplace_back(new CByteBuffer(capacity));
    return *m_chunks.back();
}

void CChunkBuffer::Append(const void* bytes, size_t count) {
    auto* source = static_cast<const unsigned char*>(bytes);
    while (count > 0) {
        if (m_index >= m_chunks.size()) AddChunk(CByteBuffer::kInlineCapacity);
        CByteBuffer& chunk = *m_chunks[m_index];
        const size_t room = chunk.GetLength() < m_chunkSize ? m_chunkSize - chunk.GetLength() : 0;
        if (count <= room) {
            chunk.Append(source, count);
            return;
        }
        // Room may be 0 when an earlier call filled the chunk exactly; then only m_index moves on.
        // With chunk size 1000 and 900 bytes stored, 250 more split into 100 here and 150 in the
        // next chunk.
        chunk.Append(source, room);
        source += room;
        count -= room;
        ++m_index;
    }
}

size_t CChunkBuffer::GetLength() const {
    size_t total = 0;
    for (const auto& chunk : m_chunks) total += chunk->GetLength();
    return total;
}

size_t CChunkBuffer::GetCapacity() const {
    size_t total = 0;
    for (const auto& chunk : m_chunks) total += chunk->GetCapacity();
    return total;
}

unsigned char* CChunkBuffer::PointerAt(size_t offset) {
    const size_t index = offset / m_chunkSize;
    const size_t position = offset % m_chunkSize;
    // Tested against the length, not the capacity, because reserved chunks may still be empty.
    if (index >= m_chunks.size() || position >= m_chunks[index]->GetLength()) return nullptr;
    return m_chunks[index]->GetData() + position;
}

void CChunkBuffer::CopyTo(CByteBuffer& target, size_t offset, size_t count) const {
    size_t index = offset / m_chunkSize;
    size_t position = offset % m_chunkSize;
    while (count > 0 && index < m_chunks.size()) {
        const CByteBuffer& chunk = *m_chunks[index];
        if (position >= chunk.GetLength()) break;
        size_t n = chunk.GetLength() - position;
        if (n > count) n = count;
        target.Append(chunk.GetData() + position, n);
        count -= n;
        ++index;
        position = 0;
    }
}

void CChunkBuffer::Reserve(size_t size) {
    size_t capacity = GetCapacity();
    if (capacity >= size) return;
    if (!m_chunks.empty()) {
        CByteBuffer& last = *m_chunks.back();
        capacity -= last.GetCapacity();
        // The last chunk may have been reserved short, so it is brought up to the chunk size
        // before others follow it.
        last.Reserve(m_chunkSize);
        capacity += last.GetCapacity();
    }
    while (capacity < size && size - capacity >= m_chunkSize) capacity += AddChunk(m_chunkSize).GetCapacity();
    // The remainder gets a smaller chunk: with chunk size 10000, Reserve(25000) on an empty store
    // gives 10240 + 10240 + 5120 bytes.
    if (capacity < size) AddChunk(size - capacity);
}
