/*
 * Cuts equal blocks from mapped chunks and gives the chunks back when the last live block is
 * released. A request is served from the freed blocks first, then from the unused tail of the
 * newest chunk, and a new chunk is mapped when neither has room. One mutex guards these lists and
 * counters; releaseChunks does not lock, so release calls it with the mutex held.
 */
#include "kernel/database/detail/DMTransientPool.h"

#include "system/oxBlockPool.h"

#include <sys/mman.h>

#include <new>

namespace kyd::detail {

namespace {

// Small enough that a load of a few placeholders maps little, large enough
// that a load of a million maps a few thousand times.
constexpr std::size_t kChunkBytes = std::size_t(256) << 10;

} // namespace

struct DMTransientPool::Chunk {
    Chunk* next;
    std::size_t bytes;
};

struct DMTransientPool::FreeBlock {
    // The link lies in the freed block's own bytes, so a release needs no memory.
    FreeBlock* next;
};

DMTransientPool::DMTransientPool(std::size_t blockSize) : mBlockSize(ox::oxBlockPool::roundedSize(blockSize)) {}

DMTransientPool::~DMTransientPool()
{
    releaseChunks();
}

void* DMTransientPool::allocate()
{
    // This path changes no counter: liveBlocks and heldBytes stay 0.
    if (ox::oxBlockPool::kFromGlobalAllocator)
        return ::operator new(mBlockSize);
    const std::lock_guard<std::mutex> lock(mMutex);
    if (FreeBlock* block = mFree) {
        mFree = block->next;
        ++mLive;
        return block;
    }
    // Both pointers are null at first and after releaseChunks, so the difference is 0 and the next
    // request maps a chunk.
    if (std::size_t(mEnd - mCursor) < mBlockSize) {
        const std::size_t header = ox::oxBlockPool::roundedSize(sizeof(Chunk));
        // A block of 300000 bytes gets a chunk of its own size plus the header; small ones share
        // 262144 bytes.
        const std::size_t bytes = header + mBlockSize > kChunkBytes ? header + mBlockSize : kChunkBytes;
        void* pages = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (pages == MAP_FAILED)
            throw std::bad_alloc();
        auto* chunk = static_cast<Chunk*>(pages);
        chunk->next = mChunks;
        chunk->bytes = bytes;
        mChunks = chunk;
        mHeld += bytes;
        mCursor = static_cast<char*>(pages) + header;
        mEnd = static_cast<char*>(pages) + bytes;
    }
    void* block = mCursor;
    mCursor += mBlockSize;
    ++mLive;
    return block;
}

void DMTransientPool::release(void* block) noexcept
{
    if (!block)
        return;
    if (ox::oxBlockPool::kFromGlobalAllocator) {
        ::operator delete(block);
        return;
    }
    const std::lock_guard<std::mutex> lock(mMutex);
    auto* freed = static_cast<FreeBlock*>(block);
    freed->next = mFree;
    mFree = freed;
    if (--mLive == 0)
        releaseChunks();
}

std::size_t DMTransientPool::liveBlocks() const
{
    const std::lock_guard<std::mutex> lock(mMutex);
    return mLive;
}

std::size_t DMTransientPool::heldBytes() const
{
    const std::lock_guard<std::mutex> lock(mMutex);
    return mHeld;
}

void DMTransientPool::releaseChunks() noexcept
{
    while (Chunk* chunk = mChunks) {
        // The link is read before the unmapping, since the header lies in the pages that go.
        mChunks = chunk->next;
        ::munmap(chunk, chunk->bytes);
    }
    mFree = nullptr;
    mCursor = mEnd = nullptr;
    mHeld = 0;
}

} // namespace kyd::detail
