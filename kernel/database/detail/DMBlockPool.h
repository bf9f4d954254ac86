#pragma once

#include <cstddef>

namespace kyd::detail {

// Equal blocks for records that a model holds by the million. A block that
// is freed stays with the process for the next one instead of going back to
// the system: on a virtual machine the first touch of a fresh page costs
// more than all the work done on it, and a model that is cleared and loaded
// again would pay it for every record. The pool keeps at most the peak it
// reached, in slabs of 1 MiB.
//
// Each thread allocates from and frees to a list of its own, so the common
// path takes no lock; a block may be freed on another thread than the one
// that made it. A thread that ends hands its free blocks to the others.
//
// Pools of one block size draw on the same lists.
//
// Under AddressSanitizer every block comes from the global allocator, so that
// a use after free is still caught.
class DMBlockPool {
public:
    // The blocks of a pool are blockSize bytes, aligned as any scalar.
    explicit DMBlockPool(std::size_t blockSize);
    DMBlockPool(const DMBlockPool&) = delete;
    DMBlockPool& operator=(const DMBlockPool&) = delete;

    // Throws std::bad_alloc when the system has no memory left.
    void* allocate();
    void release(void* block) noexcept;

    std::size_t blockSize() const { return mBlockSize; }

private:
    std::size_t mBlockSize;
};

} // namespace kyd::detail
