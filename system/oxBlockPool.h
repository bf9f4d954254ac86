#pragma once

#include "system/oxSystemApi.h"

#include <cstddef>
#include <new>
#include <type_traits>

namespace ox {

// Equal blocks for records that a process holds by the million. A block that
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
class OX_SYSTEM_API oxBlockPool {
public:
    // The blocks of a pool are blockSize bytes, aligned as any scalar, or as
    // alignment asks (a power of two up to that of any scalar): a record of
    // 104 bytes aligned to 8 then takes 104, not 112.
    explicit oxBlockPool(std::size_t blockSize, std::size_t alignment = alignof(std::max_align_t))
        : mBlockSize(roundedSize(blockSize, alignment))
    {
    }
    oxBlockPool(const oxBlockPool&) = delete;
    oxBlockPool& operator=(const oxBlockPool&) = delete;

    // Throws std::bad_alloc when the system has no memory left.
    void* allocate() { return allocateRounded(mBlockSize); }
    void release(void* block) noexcept { releaseRounded(block, mBlockSize); }

    std::size_t blockSize() const { return mBlockSize; }

    // The same lists without a pool object: blockSize as given to the constructor.
    static void* allocateOfSize(std::size_t blockSize) { return allocateRounded(roundedSize(blockSize)); }
    static void releaseOfSize(void* block, std::size_t blockSize) noexcept
    {
        releaseRounded(block, roundedSize(blockSize));
    }

    // True under AddressSanitizer, where blocks come from the global allocator.
#if defined(OX_ADDRESS_SANITIZER)
    static constexpr bool kFromGlobalAllocator = true;
#else
    static constexpr bool kFromGlobalAllocator = false;
#endif

    // A block size: room for the free-list link, aligned as any scalar or as
    // the given alignment, never below that of the link. Blocks are carved
    // one after another from slabs aligned as any scalar, so a block size
    // that is a multiple of the alignment keeps every block aligned.
    static constexpr std::size_t roundedSize(std::size_t size,
                                             std::size_t alignment = alignof(std::max_align_t))
    {
        if (alignment < alignof(void*))
            alignment = alignof(void*);
        if (alignment > alignof(std::max_align_t))
            alignment = alignof(std::max_align_t);
        const std::size_t atLeast = size < sizeof(void*) ? sizeof(void*) : size;
        return (atLeast + alignment - 1) / alignment * alignment;
    }

private:
    static void* allocateRounded(std::size_t size);
    static void releaseRounded(void* block, std::size_t size) noexcept;

    std::size_t mBlockSize;
};

// Standard allocator over the pools for node containers (std::map, std::list):
// single elements come from the pool of their size, arrays from the global
// allocator.
template <class T>
class oxPoolAllocator {
public:
    using value_type = T;
    using is_always_equal = std::true_type;
    using propagate_on_container_move_assignment = std::true_type;

    oxPoolAllocator() noexcept = default;
    template <class U>
    oxPoolAllocator(const oxPoolAllocator<U>&) noexcept
    {}

    T* allocate(std::size_t count)
    {
        static_assert(alignof(T) <= alignof(std::max_align_t));
        if (count == 1)
            return static_cast<T*>(oxBlockPool::allocateOfSize(sizeof(T)));
        return static_cast<T*>(::operator new(count * sizeof(T)));
    }
    void deallocate(T* block, std::size_t count) noexcept
    {
        if (count == 1)
            oxBlockPool::releaseOfSize(block, sizeof(T));
        else
            ::operator delete(block);
    }

    template <class U>
    bool operator==(const oxPoolAllocator<U>&) const noexcept
    {
        return true;
    }
};

} // namespace ox
