#pragma once

#include <cstddef>
#include <mutex>

namespace kyd::detail {

// Equal blocks for objects that a load makes by the thousand and drops again
// before it ends, such as the placeholders of shared sub-scenes. A pool that
// keeps freed blocks for later (the scene objects' own) would keep all of
// them resident for the rest of the session, since nothing else of their
// size comes after them; this one gives its pages back to the system as soon
// as its last block is freed, and reuses freed blocks until then.
//
// Thread-safe: blocks are made on the load thread and freed on the GUI
// thread. Under AddressSanitizer every block comes from the global allocator,
// so that a use after free is still caught.
class DMTransientPool {
public:
    // The blocks are blockSize bytes, aligned as any scalar.
    explicit DMTransientPool(std::size_t blockSize);
    DMTransientPool(const DMTransientPool&) = delete;
    DMTransientPool& operator=(const DMTransientPool&) = delete;
    ~DMTransientPool();

    // Throws std::bad_alloc when the system has no memory left.
    void* allocate();
    void release(void* block) noexcept;

    std::size_t blockSize() const { return mBlockSize; }
    // Blocks handed out and not released yet.
    std::size_t liveBlocks() const;
    // Bytes of pages held from the system.
    std::size_t heldBytes() const;

private:
    struct Chunk;
    struct FreeBlock;

    void releaseChunks() noexcept;

    mutable std::mutex mMutex;
    std::size_t mBlockSize;
    Chunk* mChunks = nullptr;
    FreeBlock* mFree = nullptr;
    char* mCursor = nullptr;
    char* mEnd = nullptr;
    std::size_t mLive = 0;
    std::size_t mHeld = 0;
};

} // namespace kyd::detail
