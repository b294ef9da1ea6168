/*
 * Exercises the storage under the message threads: fixed pools of blocks, a byte buffer that
 * grows, a list of chunks, and message blocks that chain when their payload runs over. Buffers and
 * message blocks are created with new and draw on process-wide pools, so the tests compare free
 * counts before and after instead of expecting fixed numbers. The message block tests write first
 * and then read back from the same block, which keeps its own read position. Most checks sit on a
 * size boundary, where growth or chaining sets in.
 */
#include "server/runtime/Buffers.h"
#include "server/runtime/MessageBlock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Since 31 is odd, 256 successive bytes are all different, so data that is shifted or copied from
// the wrong place does not compare equal. The seed varies the start.
std::vector<unsigned char> Pattern(size_t n, unsigned seed = 1) {
    std::vector<unsigned char> bytes(n);
    for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<unsigned char>((i * 31 + seed) & 0xFF);
    return bytes;
}

TEST(ByteBufferPool, ReusesArenaBlocksAndFallsBackToTheHeap) {
    CByteBufferPool pool;
    ASSERT_TRUE(pool.Initialise());
    EXPECT_FALSE(pool.Initialise()) << "initialised once only";

    std::vector<void*> blocks;
    for (size_t i = 0; i < CByteBufferPool::kDefaultCount; ++i) {
        blocks.push_back(pool.Allocate(false));
        ASSERT_TRUE(pool.IsArenaBlock(blocks.back()));
    }
    EXPECT_EQ(pool.GetFreeCount(), 0u);
    // With the arena empty, the argument decides: false gives null, true takes a block from the
    // heap. Release has to tell the two kinds apart, or a heap block would end up in the free
    // list.
    EXPECT_EQ(pool.Allocate(false), nullptr);

    void* heap = pool.Allocate(true);
    ASSERT_NE(heap, nullptr);
    EXPECT_FALSE(pool.IsArenaBlock(heap));
    pool.Release(heap);
    EXPECT_EQ(pool.GetFreeCount(), 0u) << "a heap block goes back to the heap";

    void* some = blocks[17];
    pool.Release(some);
    EXPECT_EQ(pool.GetFreeCount(), 1u);
    EXPECT_EQ(pool.Allocate(false), some) << "the released block is handed out again";
    // blocks[17] was released and handed out again, so every pointer in the list is in use exactly
    // once and can be released once.
    for (void* b : blocks) pool.Release(b);
    EXPECT_EQ(pool.GetFreeCount(), CByteBufferPool::kDefaultCount);
}

TEST(ByteBufferPool, BuffersAndMessageBlocksComeFromTheProcessPools) {
    CByteBufferPool* buffers = CByteBufferPool::Instance();
    // The pool is shared by the whole process, so only the change against this count means
    // anything.
    const size_t buffersFree = buffers->GetFreeCount();
    auto* buffer = new CByteBuffer();
    EXPECT_TRUE(buffers->IsArenaBlock(buffer));
    EXPECT_EQ(buffers->GetFreeCount(), buffersFree - 1);
    delete buffer;
    EXPECT_EQ(buffers->GetFreeCount(), buffersFree);

    CMessageBlockPool* blocks = CMessageBlockPool::Instance();
    auto* first = new CMessageBlock();
    EXPECT_TRUE(blocks->IsArenaBlock(first));
    delete first;
    auto* second = new CMessageBlock();
    EXPECT_EQ(second, first) << "the freed block is reused";
    delete second;
}

TEST(ByteBuffer, ReserveGrowsToTheNextKilobyteAboveAndKeepsData) {
    auto* b = new CByteBuffer();
    b->Reserve(4096);
    EXPECT_TRUE(b->IsInline());
    EXPECT_EQ(b->GetCapacity(), 4096u);

    const auto bytes = Pattern(100);
    b->Append(bytes.data(), bytes.size());
    b->SetReadPosition(40);
    // The inline storage ends at 4096. Growth goes to the next kilobyte strictly above the
    // request: 4097 gives 5120, and 5121 gives 6144. The data and the read position must survive
    // the move to the heap.
    b->Reserve(4097);
    EXPECT_FALSE(b->IsInline());
    EXPECT_EQ(b->GetCapacity(), 5120u);
    EXPECT_EQ(b->GetReadPosition(), 40u);
    ASSERT_EQ(b->GetLength(), 100u);
    EXPECT_EQ(std::memcmp(b->GetData(), bytes.data(), 100), 0);

    b->Reserve(5120);
    EXPECT_EQ(b->GetCapacity(), 5120u);
    b->Reserve(5121);
    EXPECT_EQ(b->GetCapacity(), 6144u);
    EXPECT_EQ(std::memcmp(b->GetData(), bytes.data(), 100), 0);
    delete b;

    // An exact multiple is rounded up as well when storage is allocated, so 5120 gives 6144. The
    // Reserve(5120) above changed nothing because that capacity was already there.
    auto* big = new CByteBuffer(5120);
    EXPECT_EQ(big->GetCapacity(), 6144u);
    delete big;
}

TEST(ByteBuffer, InsertAppendByteAndSetLength) {
    auto* b = new CByteBuffer();
    b->Insert("ad", 2, 0);
    b->Insert("bc", 2, 1);
    b->Insert("ef", 2, 999);  // past the end appends
    EXPECT_EQ(std::string(reinterpret_cast<char*>(b->GetData()), b->GetLength()), "abcdef");

    // Fills the inline storage completely, so the next byte must grow it. Asking for 4096 + 1024 =
    // 5120 then lands on 6144 by the rounding rule.
    ASSERT_TRUE(b->SetLength(4096));
    b->AppendByte('z');  // full: grows past capacity + 1024
    EXPECT_EQ(b->GetCapacity(), 6144u);
    EXPECT_EQ(b->GetLength(), 4097u);
    EXPECT_EQ(b->GetData()[4096], 'z');
    EXPECT_EQ(std::memcmp(b->GetData(), "abcdef", 6), 0);

    // SetLength does not grow the storage. One byte past the capacity of 6144 fails and leaves the
    // old length in place.
    EXPECT_FALSE(b->SetLength(6145)) << "a length past the storage is refused";
    EXPECT_EQ(b->GetLength(), 4097u);
    delete b;
}

TEST(ChunkBuffer, AppendFillsChunksToTheChunkSize) {
    CChunkBuffer chunks(100);
    const auto bytes = Pattern(250);
    // 120 bytes fill the first chunk and put 20 in the second; the next 130 top that up with 80
    // and leave 50 for a third. No chunk is left partly filled in the middle, so offset 150 is
    // byte 50 of chunk 1.
    chunks.Append(bytes.data(), 120);
    chunks.Append(bytes.data() + 120, 130);
    ASSERT_EQ(chunks.GetChunkCount(), 3u);
    EXPECT_EQ(chunks.GetChunk(0)->GetLength(), 100u);
    EXPECT_EQ(chunks.GetChunk(1)->GetLength(), 100u);
    EXPECT_EQ(chunks.GetChunk(2)->GetLength(), 50u);
    EXPECT_EQ(chunks.GetLength(), 250u);
    EXPECT_EQ(chunks.PointerAt(150), chunks.GetChunk(1)->GetData() + 50);
    EXPECT_EQ(*chunks.PointerAt(249), bytes[249]);
    EXPECT_EQ(chunks.PointerAt(250), nullptr);

    auto* target = new CByteBuffer();
    // The copy starts inside the first chunk and crosses both boundaries; 250 - 90 = 160 bytes
    // remain to be copied.
    chunks.CopyTo(*target, 90, 1000);  // only as many as are stored
    ASSERT_EQ(target->GetLength(), 160u);
    EXPECT_EQ(std::memcmp(target->GetData(), bytes.data() + 90, 160), 0);
    delete target;
}

TEST(ChunkBuffer, ReserveAddsWholeChunksThenTheRemainder) {
    CChunkBuffer chunks(10000);
    chunks.Append("x", 1);
    chunks.Reserve(35000);
    // The first chunk is raised to the chunk size, two whole chunks follow,
    // then one for what is still missing.
    ASSERT_EQ(chunks.GetChunkCount(), 4u);
    EXPECT_GE(chunks.GetChunk(0)->GetCapacity(), 10000u);
    EXPECT_GE(chunks.GetCapacity(), 35000u);
    const size_t capacity = chunks.GetCapacity();
    chunks.Reserve(capacity);
    EXPECT_EQ(chunks.GetCapacity(), capacity);

    // Appending uses the reserved chunks instead of adding more.
    const auto bytes = Pattern(25000);
    // The single x stored earlier shifts everything by one, so offset 20000 holds bytes[19999] and
    // the length is 25001.
    chunks.Append(bytes.data(), bytes.size());
    EXPECT_EQ(chunks.GetChunkCount(), 4u);
    EXPECT_EQ(chunks.GetLength(), 25001u);
    EXPECT_EQ(*chunks.PointerAt(20000), bytes[19999]);
}

// Sizes around the head's and the chained blocks' payloads.
class MessageBlockSizes : public ::testing::TestWithParam<size_t> {};

TEST_P(MessageBlockSizes, ReadsBackWhatWasWritten) {
    const size_t n = GetParam();
    const auto bytes = Pattern(n, static_cast<unsigned>(n));
    CMessageBlockPool* pool = CMessageBlockPool::Instance();
    const size_t freeBefore = pool->GetFreeCount();
    auto* block = new CMessageBlock();
    block->Write(bytes.data(), n);
    EXPECT_EQ(block->GetLength(), n);
    // Rounds the part beyond the head up to whole chained blocks: one byte over the head needs
    // one, and exactly one chained payload still needs one, but a byte more needs two.
    const size_t chained = n <= CMessageBlock::kHeadPayload
                               ? 0
                               : (n - CMessageBlock::kHeadPayload + CMessageBlock::kChainedPayload - 1) /
                                     CMessageBlock::kChainedPayload;
    // Past the pool's blocks the rest comes from the heap.
    EXPECT_EQ(freeBefore - pool->GetFreeCount(), std::min(freeBefore, 1 + chained));

    // The extra element gives data() real storage even when n is 0; it is cut off again before the
    // comparison.
    std::vector<unsigned char> back(n + 1);
    ASSERT_TRUE(block->Read(back.data(), n));
    back.resize(n);
    EXPECT_EQ(back, bytes);
    unsigned char extra;
    EXPECT_FALSE(block->Read(&extra, 1)) << "nothing is read past the written data";
    delete block;
    // Deleting the head must give back the whole chain, not just the first block.
    EXPECT_EQ(pool->GetFreeCount(), freeBefore);
}

INSTANTIATE_TEST_SUITE_P(Payload, MessageBlockSizes,
                         ::testing::Values(0, 1, CMessageBlock::kHeadPayload, CMessageBlock::kHeadPayload + 1,
                                           CMessageBlock::kHeadPayload + CMessageBlock::kChainedPayload,
                                           CMessageBlock::kHeadPayload + CMessageBlock::kChainedPayload + 1,
                                           1000, 70000));

TEST(MessageBlock, TextAndIntegersUseTheFieldLayout) {
    auto* block = new CMessageBlock();
    ASSERT_TRUE(block->WriteText("abc", 3));
    block->WriteInt32(-2);
    // 32-bit length, 16-bit field length, bytes, then the integer, host order.
    unsigned char raw[13];
    // The text takes 4 + 2 + 3 bytes, so the integer starts at offset 9 and the total is 13. The
    // values are copied out with memcpy because that offset is not aligned.
    ASSERT_TRUE(block->Read(raw, sizeof raw));
    int32_t declared;
    uint16_t field;
    int32_t value;
    std::memcpy(&declared, raw, 4);
    std::memcpy(&field, raw + 4, 2);
    std::memcpy(&value, raw + 9, 4);
    EXPECT_EQ(declared, 3);
    EXPECT_EQ(field, 3);
    EXPECT_EQ(std::memcmp(raw + 6, "abc", 3), 0);
    EXPECT_EQ(value, -2);
    delete block;

    block = new CMessageBlock();
    ASSERT_TRUE(block->WriteText(std::string("first")));
    // An empty text is still a record of its own: reading it replaces the y, and the integer
    // behind it stays in step.
    ASSERT_TRUE(block->WriteText(std::string()));
    block->WriteInt32(123456);
    std::string a = "x", b = "y";
    int32_t n = 0;
    ASSERT_TRUE(block->ReadText(a));
    ASSERT_TRUE(block->ReadText(b));
    ASSERT_TRUE(block->ReadInt32(n));
    EXPECT_EQ(a, "first");
    EXPECT_EQ(b, "");
    EXPECT_EQ(n, 123456);
    delete block;
}

TEST(MessageBlock, ByteOrderFlagWritesMostSignificantFirst) {
    auto* block = new CMessageBlock();
    // The flag must be set before writing, as it governs both the 32-bit integer and the 16-bit
    // field length. Read returns the raw bytes, which shows the order.
    block->SetByteOrder(1);
    block->WriteInt32(0x01020304);
    ASSERT_TRUE(block->WriteField("q", 1));
    unsigned char raw[7];
    ASSERT_TRUE(block->Read(raw, sizeof raw));
    const unsigned char expected[7] = {1, 2, 3, 4, 0, 1, 'q'};
    EXPECT_EQ(std::memcmp(raw, expected, sizeof raw), 0);
    delete block;
}

TEST(MessageBlock, FieldTooLargeForTheBufferIsLeftInPlace) {
    auto* block = new CMessageBlock();
    const auto bytes = Pattern(80);
    ASSERT_TRUE(block->WriteField(bytes.data(), bytes.size()));
    unsigned char small[10];
    uint16_t length = 0;
    // The failed read reports the needed length, 80, and leaves the read position alone, so a
    // caller can come back with a larger buffer and get the whole field.
    EXPECT_FALSE(block->ReadField(small, sizeof small, length));
    EXPECT_EQ(length, 80);
    std::vector<unsigned char> big(100);
    ASSERT_TRUE(block->ReadField(big.data(), big.size(), length));
    EXPECT_EQ(length, 80);
    EXPECT_EQ(std::memcmp(big.data(), bytes.data(), 80), 0);
    delete block;
}

TEST(MessageBlock, FieldsAndTextsLongerThanTheLengthFieldAreRefused) {
    auto* block = new CMessageBlock();
    const auto bytes = Pattern(CMessageBlock::kMaxField + 1);
    EXPECT_FALSE(block->WriteField(bytes.data(), bytes.size()));
    // WriteText puts a 32-bit length ahead of the field, so the size has to be checked before that
    // length is written. Otherwise a refused text would leave four stray bytes.
    EXPECT_FALSE(block->WriteText(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    EXPECT_EQ(block->GetLength(), 0u) << "nothing is written, not even a cut length";

    ASSERT_TRUE(block->WriteText(reinterpret_cast<const char*>(bytes.data()), CMessageBlock::kMaxField));
    std::string text;
    ASSERT_TRUE(block->ReadText(text));
    ASSERT_EQ(text.size(), CMessageBlock::kMaxField);
    EXPECT_EQ(std::memcmp(text.data(), bytes.data(), text.size()), 0);
    delete block;
}

TEST(MessageBlock, InconsistentOrShortTextIsRefusedWithoutConsumingIt) {
    auto* block = new CMessageBlock();
    // Builds a text record by hand whose outer length, 5, contradicts its field length, 3.
    // ReadText must notice this before it changes the string or the read position.
    block->WriteInt32(5);
    ASSERT_TRUE(block->WriteField("abc", 3));
    std::string text = "keep";
    EXPECT_FALSE(block->ReadText(text));
    EXPECT_EQ(text, "keep");
    EXPECT_EQ(block->GetRemaining(), block->GetLength());
    block->SkipToEnd();
    EXPECT_EQ(block->GetRemaining(), 0u);
    int32_t n;
    EXPECT_FALSE(block->ReadInt32(n));
    delete block;
}

} // namespace
